/*
 * Finds a synthetic recording's folder by its name under the build directory and copies the facts
 * in its recording.json into a RecordingFolder, which tests compare results against. Only the JSON
 * is read; whether the media files it lists exist is not checked.
 */
#include "tests/media/RecordingFolder.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace orvex::test {

const std::vector<std::string>& recordingNames() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<std::string> names = {"h264", "hevc", "mono", "pcm"};
    return names;
}

bool loadRecording(const std::string& name, RecordingFolder& r) {
    r.name = name;
    r.dir = std::filesystem::path(ORVEX_BINARY_DIR) / "recordings" / name;
    std::ifstream f(r.dir / "recording.json");
    // The name and dir are already set at this point, even when false is returned.
    if (!f) return false;
    try {
        const auto j = nlohmann::json::parse(f);
        r.size = j.at("size");
        r.frames = j.at("frames");
        r.fps = j.at("fps");
        r.codec = j.at("codec");
        r.audio = j.at("audio");
        r.container = j.at("container");
        r.lensFiles = j.at("lens_files").get<std::vector<std::string>>();
        r.firstFrameUs[0] = j.at("first_frame_us")[0];
        r.firstFrameUs[1] = j.at("first_frame_us")[1];
        r.lens1DelayUs = j.at("lens1_delay_us");
        r.lens1FrameOffset = j.at("lens1_frame_offset");
        r.previewWidth = j.at("preview_size")[0];
        r.previewHeight = j.at("preview_size")[1];
        r.param = j.at("param");
        r.make = j.at("make");
        r.model = j.at("model");
        r.memomotion = j.at("memomotion");
        r.toneBaseHz = j.at("tone_base_hz");
        r.toneStepHz = j.at("tone_step_hz");
        r.mediaStartNs = j.at("media_start_ns");
    } catch (const std::exception&) {
        // Malformed JSON, a missing key or a value of the wrong type ends here; fields assigned
        // before the throw keep their new values, so use r only after true.
        return false;
    }
    return true;
}

}  // namespace orvex::test
