#pragma once
// Fixtures of the MP4/JPEG metadata tests: tiny clips made by the ffmpeg command line, patched by
// the independent fixture writer tools/mp4fixture/mp4fixture.py, and outside tools as judges.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace mp4test {

namespace fs = std::filesystem;

inline std::string quote(const fs::path& p) {
    return "'" + p.string() + "'";
}

inline std::vector<uint8_t> readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void writeText(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Runs a command line; a failure fails the test with its output.
inline std::string mustRun(const std::string& cmd) {
    const auto r = orvex::test::run(cmd);
    EXPECT_EQ(r.exitCode, 0) << cmd << "\n" << r.output;
    return r.output;
}

struct ClipOptions {
    std::string name;
    std::string videoCodec = "libx264";  // or "libx265"
    int audioChannels = 0;               // 0: no audio
    bool faststart = false;              // "moov" before "mdat"
    std::string extra;                   // more output options ("-movflags frag_keyframe", say)
};

// A 64x32, 10-frame clip.
inline fs::path makeClip(const ClipOptions& clip) {
    const fs::path out = orvex::test::tempDir() / (clip.name + ".mp4");
    if (fs::exists(out)) return out;
    std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x32:rate=10";
    if (clip.audioChannels) cmd += " -f lavfi -i sine=frequency=440:sample_rate=48000";
    cmd += " -frames:v 10 -c:v " + clip.videoCodec + " -pix_fmt yuv420p";
    if (clip.videoCodec == "libx265") cmd += " -x265-params log-level=error -tag:v hvc1";
    if (clip.audioChannels) cmd += " -t 1 -c:a aac -ac " + std::to_string(clip.audioChannels);
    if (clip.faststart) cmd += " -movflags +faststart";
    if (!clip.extra.empty()) cmd += " " + clip.extra;
    cmd += " " + quote(out);
    mustRun(cmd);
    return out;
}

inline std::string fixtureTool() {
    return "/usr/bin/python3 " + quote(orvex::test::sourcePath("tools/mp4fixture/mp4fixture.py"));
}

// Patches `in` into `out` with the fixture writer's options (see mp4fixture.py patch --help).
inline fs::path patchClip(const fs::path& in, const std::string& outName, const std::string& options) {
    const fs::path out = orvex::test::tempDir() / outName;
    mustRun(fixtureTool() + " patch " + quote(in) + " " + quote(out) + " " + options);
    return out;
}

inline std::string dumpJson(const fs::path& file) {
    return mustRun(fixtureTool() + " dump " + quote(file));
}

// The decoded frames' checksums: equal for two files whose sample data and offsets agree.
inline std::string frameMd5(const fs::path& file) {
    return mustRun("ffmpeg -nostdin -v error -i " + quote(file) + " -f framemd5 -");
}

// The camera's spherical XML with its own elements, as a recording carries it.
inline std::string cameraXml(const std::string& extra) {
    return "<?xml version=\"1.0\"?><rdf:SphericalVideo\n"
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
           "xmlns:GSpherical=\"http://ns.google.com/videos/1.0/spherical/\">\n"
           "<GSpherical:Spherical>true</GSpherical:Spherical>\n"
           "<GSpherical:Stitched>true</GSpherical:Stitched>\n"
           "<GSpherical:StitchingSoftware>ZorithCamera</GSpherical:StitchingSoftware>\n"
           "<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>\n" +
           extra + "</rdf:SphericalVideo>\n";
}

}  // namespace mp4test
