#pragma once
// The motion log ("stabilization" in a recording folder) and the media timing that ties the
// media's time line to the sensor clock.
//
// File format, little-endian: a 64-bit StabFileHeader, then 32-byte ImuEvent records to the end of
// the file (a trailing partial record is ignored). Photos carry their orientation in their XMP
// instead and get no reader.
#include <string>

namespace algo {

class SensorHelperBase;

// Called once by the helper's construction for a media path (UI thread). For a photo (the path
// contains ".jpg" in any letter case) it reads the orientation and yaw lock from its metadata;
// for a video folder it sets mMp4Time and mMemomotionTimeMulti and starts the reader thread,
// which sets mLoading false when it has finished or failed. Throws when the thread cannot start.
void loadImuData(SensorHelperBase* helper, const char* mediaPath, int mediaHeight, float fps,
                 bool useGravity);

// Case-blind ".jpg" test of the motion-data path.
bool isPhotoMotionPath(const std::string& path);

// Parses "x,y,z,w" (each field read as a float from its start); false when the text holds fewer
// than three commas or a field does not begin with a number or is out of range.
bool parseRotationVector(const std::string& text, float out[4]);

}  // namespace algo
