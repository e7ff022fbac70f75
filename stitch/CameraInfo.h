#pragma once
// The camera-information user-data box ("udta" under "moov": make, model, optional artist,
// firmware) and the first-frame time the camera keeps in the reserved bytes of the movie header
// ("mvhd"; signed 64-bit microseconds, payload offset 28 in version 0, 40 otherwise).
// Every call opens and frees its own file and tree on the caller's thread.

#include <cstdint>
#include <cstdio>
#include <string>

#include "stitch/Mpeg4Container.h"

// Gives `box` the type "udta", an 8-byte header and the atoms "©mak", "©mod", "©ART" (only when
// `artist` is not empty) and "FIRM" (the first 9 bytes of `firmware`) as its raw payload.
void buildCameraInfoBox(Mp4::Box& box, const std::string& model, const std::string& make,
                        const std::string& firmware, const std::string& artist);

// Reads the camera texts and the first-frame time of an MP4. 0 read; -1 the path is not an MP4
// (no ".mp4" in any letter case); -4 the file cannot be opened; -5 it cannot be loaded. A text
// output is only written when its atom is present, the time only when there is a movie header.
int getModelFromMp4(const char* path, std::string* model, std::string* firmware, std::string* make,
                    std::string* artist, int64_t* firstFrameTime);

// The step behind getModelFromMp4 on an open file; every output may be null. 0 or -5.
int readCameraInfo(FILE* file, std::string* model, std::string* firmware, std::string* make,
                   std::string* artist, int64_t* firstFrameTime);

// Light reader of the movie header's first-frame time (microseconds) and of the first non-zero
// track width (pixels), walking the boxes without loading a tree. 0 both found; -1 only one found
// or the file cannot be opened; -2 neither found.
int getMp4Info(const char* path, int64_t* firstFrameTime, int* width);

// Media timing of a recording's MP4 ("preview.mp4", "0.mp4"): the camera's first-frame time from
// the movie header (microseconds on the camera clock, 0 for files other software wrote) and the
// movie duration (movie-header duration over its time scale, in microseconds). Either output may be
// null. True when the file loaded and has a movie header.
bool readMp4Timing(const char* path, int64_t* firstFrameUs, int64_t* durationUs);

extern "C" {
__attribute__((visibility("default"))) int getMp4InfoC(const char* path, int64_t* firstFrameTime, int* width);
}
