#pragma once
// The rules of the gyro-editing state's flat recordings: the recorded size from the view's
// aspect, the half step for slow media, the running time text, the free-space check and the
// numbering that keeps earlier recordings. Pure functions except where a function says it reads
// the file system. Any thread.
#include <cstdint>
#include <functional>
#include <string>

namespace Editor {

struct GyroRecordSize {
    int width = 0;
    int height = 0;
    int bitrate = 0;  // width x height x 60 / 6
};

// 1440 on the short side: a wide aspect gives height 1440 and width aspect x 1440 rounded, a tall
// or square one width 1440 and height 1440 / aspect rounded.
GyroRecordSize gyroRecordSize(float viewAspect);

// The recording runs at 60 frames a second; media whose rate is half that (60 / fps rounds to
// 2) advance half a source frame per drawn frame.
bool gyroRecordHalfStep(float mediaFps);

// "%02d:%02d" (minutes, seconds) below an hour, else "%02d:%02d:%02d", of the seconds that
// `frameCount` frames at 60 a second make (truncated).
std::string gyroRecordTimeText(int64_t frameCount);

// Available bytes in the folder of a path; negative when the query fails.
using SpaceQuery = std::function<int64_t(const std::string& folder)>;
// std::filesystem::space of the folder.
int64_t availableBytes(const std::string& folder);
// False (logged) when the folder of `outputPath` has less than 1024 MiB available; a failed
// query lets the recording go on.
bool gyroRecordHasSpace(const std::string& outputPath, const SpaceQuery& query);

// `outputPath` when nothing lies there, else the first free of its stem + "_01", "_02", ... with
// its extension, so that a new recording never replaces an earlier one. Reads the file system.
std::string freeRecordingPath(const std::string& outputPath);

}  // namespace Editor
