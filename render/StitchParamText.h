#pragma once
// The lens-parameter text every new lens mesh is built from, kept by the stitching library.
#include <string>

// The device's lens-parameter text (cached by the library after the first call).
std::string getParamFromDevice();
// The one current lens-parameter text; filled from getParamFromDevice by the first lens mesh
// that finds it empty.
extern std::string gStitchParamText;
