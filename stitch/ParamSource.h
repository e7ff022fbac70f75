#pragma once
// Where the lens-parameter text of the opened media comes from: the camera's own parameter file,
// a text or file given with the media, a "param.txt" beside a recording, the media's metadata,
// and the built-in default as the last resort. The current text is read and written on the UI
// thread only; the device text is filled once and may be asked from any thread.
#include <string>

// The one current lens-parameter text every new lens mesh is built from; empty at start.
extern std::string gStitchParamText;

// The device's text: the first word of the camera's "/efs/param.txt", else "/sdcard/param.txt"
// (below the camera root), else the built-in default; read once and cached for the process.
std::string getParamFromDevice();
// Finds the text of a media (a tagged text, a ".txt" file, the "param.txt" beside an ".mp4", or
// the media's metadata) and makes it current; false leaves the current text as it was.
bool getParamFromMedia(const char* media);
// Reads the first word of a parameter file into the current text.
bool loadParamFile(const char* path);
// The first word of a parameter file, leaving the current text alone; false when the file
// cannot be opened or holds no lens-parameter text (its header begins "PE"). Any thread.
bool readParamFile(const std::string& path, std::string& text);
