#pragma once
// The synthetic recording folders of the test run (made by the media_recordings_setup fixture)
// and the truth each one carries in its recording.json.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvex::test {

struct RecordingFolder {
    std::string name;
    std::filesystem::path dir;
    int size = 0, frames = 0, fps = 0;
    std::string codec, audio, container;
    std::vector<std::string> lensFiles;  // file names in dir
    int64_t firstFrameUs[2] = {0, 0};
    int64_t lens1DelayUs = 0;
    int lens1FrameOffset = 0;
    int previewWidth = 0, previewHeight = 0;
    std::string param, make, model, memomotion;
    double toneBaseHz = 0, toneStepHz = 0;
    int64_t mediaStartNs = 0;

    std::string lensPath(int i) const { return (dir / lensFiles[size_t(i)]).string(); }
    std::string previewPath() const { return (dir / "preview.mp4").string(); }
};

// The folder of that variant ("h264", "hevc", "mono", "pcm"); false when it is missing.
bool loadRecording(const std::string& name, RecordingFolder& out);
// Every variant's name.
const std::vector<std::string>& recordingNames();

}  // namespace orvex::test
