#pragma once
// The "camera root" setting: camera-side absolute files ("/efs/...", "/sdcard/...") are looked up
// below this folder. The default is "/", or the environment variable ORVEX_CAMERA_ROOT when set,
// so tests and desktop runs can supply such files from an ordinary folder. Thread-safe.
#include <string>

namespace orvex {

std::string cameraRoot();
void setCameraRoot(const std::string& root);
// The camera-side absolute path mapped below the camera root.
std::string cameraPath(const std::string& absolute);

}  // namespace orvex
