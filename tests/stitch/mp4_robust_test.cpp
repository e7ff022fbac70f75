// Damaged files: cut at many offsets, box sizes overwritten with 0, 1, 7 and huge values, and a
// fixed-seed byte-mutation loop. No reader or writer may crash or hang, and a writer that fails
// must leave the file exactly as it was.
#include <gtest/gtest.h>

#include <random>

#include "stitch/Mpeg4Container.h"
#include "stitch/SpatialMedia.h"
#include "tests/stitch/Mp4ReaderExercise.h"
#include "tests/stitch/Mp4TestFixtures.h"

using namespace mp4test;

namespace {

struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Seed> seeds() {
    const fs::path dir = orvex::test::tempDir();
    const fs::path xml = dir / "rb.xml";
    writeText(xml, cameraXml("<GSpherical:ZuDeviceSN>SN</GSpherical:ZuDeviceSN>\n"));
    const fs::path camera = patchClip(makeClip({"rb_stereo", "libx264", 2}), "rb_camera.mp4",
                                      "--track-xml 0:" + quote(xml) + " --udta 'Z|M|A|F' --first-frame-us 9");
    const fs::path jpeg = dir / "rb.jpg";
    mustRun(fixtureTool() + " jpeg " + quote(jpeg) +
            " --exif model=M --exif 'original=2024:01:01 00:00:00' --exif pixelx=64 --xmp ZuStitchParam=PE");
    return {{"camera_moov_last", readBytes(camera)},
            {"h265_moov_first", readBytes(makeClip({"rb_front", "libx265", 1, true}))},
            {"photo", readBytes(jpeg)}};
}

// Offsets of the box headers of an MP4 (top level and below), from the program's own loader on the
// intact file.
void headerOffsets(const Mp4::Box& box, std::vector<size_t>& out) {
    if (box.mPosition > 0 || box.mIsContainer) out.push_back(size_t(box.mPosition));
    for (const auto& child : box.mChildren) headerOffsets(*child, out);
}

std::vector<size_t> boxHeaders(const fs::path& file) {
    std::vector<size_t> out;
    FILE* f = fopen(file.c_str(), "rb");
    Mp4::Mpeg4Container c;
    if (f && c.load(f) == 0)
        for (const auto& b : c.mBoxes) headerOffsets(*b, out);
    if (f) fclose(f);
    return out;
}

// Rewrites a copy of the damaged bytes; on failure the copy must be unchanged.
void checkWriter(const std::vector<uint8_t>& bytes, const fs::path& path) {
    writeBytes(path, bytes);
    const int r = spatialMediaInject(path.c_str(), true, true, "M", "K", "F", "A", "");
    EXPECT_FALSE(fs::exists(path.string() + "_s"));
    if (r != kSpatialOk) {
        EXPECT_EQ(readBytes(path), bytes) << "result " << r;
    }
}

}  // namespace

TEST(Mp4Robustness, CutAndResizedFiles) {
    const fs::path dir = orvex::test::tempDir();
    const std::string scratch = (dir / "rb_scratch").string();
    for (const Seed& seed : seeds()) {
        SCOPED_TRACE(seed.name);
        const auto& b = seed.bytes;
        std::vector<size_t> cuts = {0,           1, 2, 7, 8, 9, 15, 16, 17, 100, b.size() / 3, b.size() / 2,
                                    b.size() - 1};
        std::mt19937 rng(1234);
        for (int i = 0; i < 24; ++i) cuts.push_back(rng() % b.size());
        for (size_t cut : cuts) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            const std::vector<uint8_t> part(b.begin(), b.begin() + std::ptrdiff_t(cut));
            exerciseMetadataReaders(part.data(), part.size(), scratch);
            checkWriter(part, dir / "rb_cut.mp4");
        }

        const fs::path original = dir / ("rb_" + seed.name + ".mp4");
        writeBytes(original, b);
        for (size_t at : boxHeaders(original)) {
            for (uint32_t size : {0u, 1u, 7u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
                SCOPED_TRACE("size " + std::to_string(size) + " at " + std::to_string(at));
                std::vector<uint8_t> damaged = b;
                Mp4::storeU32(&damaged[at], size);
                exerciseMetadataReaders(damaged.data(), damaged.size(), scratch);
                checkWriter(damaged, dir / "rb_sized.mp4");
                if (size == 1 && at + 16 <= damaged.size()) {
                    Mp4::storeU64(&damaged[at + 8], 0xFFFFFFFFFFFFFFF0ull);  // huge 64-bit size
                    exerciseMetadataReaders(damaged.data(), damaged.size(), scratch);
                    checkWriter(damaged, dir / "rb_sized.mp4");
                }
            }
        }
    }
}

// The same mutation loop a fuzzer runs from these seeds, with a fixed seed so that every build
// checks the same inputs.
TEST(Mp4Robustness, MutatedBytes) {
    const std::string scratch = (orvex::test::tempDir() / "rb_mutated").string();
    std::mt19937 rng(20240620);
    for (const Seed& seed : seeds()) {
        SCOPED_TRACE(seed.name);
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> m = seed.bytes;
            const int edits = 1 + int(rng() % 8);
            for (int e = 0; e < edits; ++e) {
                const size_t at = rng() % m.size();
                switch (rng() % 4) {
                    case 0:
                        m[at] = uint8_t(rng());
                        break;
                    case 1:
                        m[at] ^= uint8_t(1u << (rng() % 8));
                        break;
                    case 2:
                        m.erase(m.begin() + std::ptrdiff_t(at));
                        break;
                    default:
                        m.insert(m.begin() + std::ptrdiff_t(at), uint8_t(rng()));
                        break;
                }
                if (m.empty()) m.push_back(0);
            }
            exerciseMetadataReaders(m.data(), m.size(), scratch);
        }
    }
}
