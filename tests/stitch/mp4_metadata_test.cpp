// Reading the camera's keys back: spherical XML of MP4 tracks, the tail scan, JPEG XMP, EXIF.
#include <gtest/gtest.h>

#include <thread>

#include "stitch/ExifReader.h"
#include "stitch/MediaMetadata.h"
#include "tests/stitch/Mp4TestFixtures.h"

using namespace mp4test;

namespace {

// Key and value go in unescaped, so callers must pass text that is already valid inside XML.
std::string el(const std::string& key, const std::string& value) {
    return "<GSpherical:" + key + ">" + value + "</GSpherical:" + key + ">\n";
}

// Turns a failed lookup into printable text, because building a std::string from a null pointer is
// undefined behaviour.
std::string text(const char* s) {
    return s ? s : "(null)";
}

fs::path xmlFile(const std::string& name, const std::string& xml) {
    const fs::path p = orvex::test::tempDir() / name;
    writeText(p, xml);
    return p;
}

// Video track 0 carries all the camera's keys.
fs::path cameraClip() {
    const fs::path out = orvex::test::tempDir() / "md_camera.mp4";
    // A clip that already exists is returned as it is, so tests sharing it must not write to it;
    // those that need another name copy it first.
    if (fs::exists(out)) return out;
    // The values mix notations on purpose: "0x10" must come back as 16 and "0x1" as 1, next to
    // plain decimal and fractional numbers.
    const auto xml = xmlFile(
        "md_camera.xml", cameraXml(el("ZuStitchParam", "PE0123456789abcdef") + el("ZuDeviceSN", "SN-42") +
                                   el("ZuFirstFrameUs0", "1000000") + el("ZuFirstFrameUs1", "1000250") +
                                   el("ZuFirstFrameUsUTC", "0x10") + el("ZuLensProtected", "0x1") +
                                   el("ZuLockYaw", "1") + el("ZuMemomotionTimeMulti", "0.5") +
                                   el("PoseHeadingDegrees", "12.5") + el("ZuRotationVector", "0.1,0.2,0.3")));
    return patchClip(makeClip({"md_base", "libx264", 2}), "md_camera.mp4", "--track-xml 0:" + quote(xml));
}

// The options reach a shell unchanged, so a value with spaces needs its own quotes, as in
// 'model=ONE X2'.
fs::path jpegFile(const std::string& name, const std::string& options) {
    const fs::path p = orvex::test::tempDir() / name;
    mustRun(fixtureTool() + " jpeg " + quote(p) + " " + options);
    return p;
}

}  // namespace

TEST(MediaMetadata, Mp4TrackXmlKeys) {
    const auto clip = cameraClip();
    const char* path = clip.c_str();
    EXPECT_EQ(text(getZuStitchParamC(path)), "PE0123456789abcdef");
    EXPECT_EQ(text(getZuDeviceSNC(path)), "SN-42");
    EXPECT_EQ(text(getPoseHeadingDegreesC(path)), "12.5");
    EXPECT_EQ(text(getZuRotationVectorC(path)), "0.1,0.2,0.3");
    EXPECT_EQ(text(parseMediaMetadata(path, "Spherical")), "true");
    EXPECT_EQ(parseMediaMetadata(path, "ZuMissing"), nullptr);
    EXPECT_EQ(getZuFirstFrameUsUTCC(path), 16);
    EXPECT_EQ(getZuLensProtectedC(path), 1);
    EXPECT_TRUE(getZuLockYawC(path));
    EXPECT_FLOAT_EQ(getZuMemomotionTimeMultiC(path), 0.5f);
    // The -7 presets tell an element that was written from one that was left alone.
    std::vector<int64_t> first = {-7, -7};
    getZuFirstFrameUsC(path, &first);
    EXPECT_EQ(first, (std::vector<int64_t>{1000000, 1000250}));

    std::string xml;
    ParsedMetadata md;
    FILE* f = fopen(path, "rb");
    ASSERT_EQ(parse_mpeg4(f, &xml, &md), 0);
    fclose(f);
    EXPECT_NE(xml.find("ZuDeviceSN"), std::string::npos);
    // Tracks are keyed by the text "Track " and a number counted from 0.
    ASSERT_EQ(md.tracks.count("Track 0"), 1u);
    EXPECT_FALSE(md.mHasSpatialAudio);
    EXPECT_EQ(parse_mpeg4(nullptr, nullptr, &md), 1);
}

// Lookups are made key by key over the tracks: the lowest track that has the key supplies the
// value, and a key missing from track 0 is still found in track 1.
TEST(MediaMetadata, Mp4KeyConversionsAndTrackOrder) {
    const auto base = makeClip({"md_base", "libx264", 2});
    // Track 0 (video) and track 1 (audio) both carry XML; track 0 lacks ZuDeviceSN.
    const auto x0 =
        xmlFile("md_t0.xml", cameraXml(el("ZuLockYaw", "true") + el("ZuMemomotionTimeMulti", "0") +
                                       el("ZuFirstFrameUs0", "99999999999999999999") +
                                       el("ZuFirstFrameUs1", "-5") + el("ZuStitchParam", "first")));
    const auto x1 = xmlFile("md_t1.xml", cameraXml(el("ZuDeviceSN", "from-track-1") +
                                                   el("ZuStitchParam", "second") + el("ZuLockYaw", "01")));
    const auto clip =
        patchClip(base, "md_two.mp4", "--track-xml 0:" + quote(x0) + " --track-xml 1:" + quote(x1));
    EXPECT_EQ(text(getZuStitchParamC(clip.c_str())), "first");
    EXPECT_EQ(text(getZuDeviceSNC(clip.c_str())), "from-track-1");
    EXPECT_FALSE(getZuLockYawC(clip.c_str()));                       // "true" is not "1"
    EXPECT_FLOAT_EQ(getZuMemomotionTimeMultiC(clip.c_str()), 1.0f);  // 0 reads as 1
    std::vector<int64_t> first = {-7, -7};
    // The 20-digit value exceeds the int64_t maximum of 9223372036854775807, so element 0 must
    // keep its preset while element 1 is still converted.
    getZuFirstFrameUsC(clip.c_str(), &first);
    EXPECT_EQ(first[0], -7);  // out of range: left as it was
    EXPECT_EQ(first[1], 0);   // "0-5" reads as 0

    // No keys at all: every lookup is null and the numbers take their defaults.
    EXPECT_EQ(getZuStitchParamC(base.c_str()), nullptr);
    EXPECT_FLOAT_EQ(getZuMemomotionTimeMultiC(base.c_str()), 1.0f);
    EXPECT_EQ(getZuLensProtectedC(base.c_str()), 0);
}

TEST(MediaMetadata, Mp4TailScanAndExtensions) {
    const auto base = makeClip({"md_base", "libx264", 2});
    // The leading junk shows that the scan finds keys by their tags and does not expect the text
    // to begin with one.
    const auto tail = xmlFile("md_tail.txt",
                              "junk <GSpherical:ZuDeviceSN>SN-TAIL</GSpherical:ZuDeviceSN> "
                              "<GSpherical:ZuStitchParam>PEtail</GSpherical:ZuStitchParam>"
                              "<GSpherical:ZuLensProtected>1</GSpherical:ZuLensProtected>");
    const auto clip = patchClip(base, "md_tail.mp4", "--tail-text " + quote(tail));
    EXPECT_EQ(text(getZuDeviceSNC(clip.c_str())), "SN-TAIL");
    EXPECT_EQ(text(getZuStitchParamC(clip.c_str())), "PEtail");
    EXPECT_EQ(getZuLensProtectedC(clip.c_str()), 0);  // not one of the tail keys

    // ".MP4" is an MP4, ".Mp4" goes to the photo reader.
    const fs::path upper = orvex::test::tempDir() / "MD_CAMERA.MP4";
    const fs::path mixed = orvex::test::tempDir() / "md_camera.Mp4";
    // Both copies have the same bytes as the source clip, so any difference in the results comes
    // from the extension alone. The three names differ only in case, which needs a case-sensitive
    // file system.
    fs::copy_file(cameraClip(), upper, fs::copy_options::overwrite_existing);
    fs::copy_file(cameraClip(), mixed, fs::copy_options::overwrite_existing);
    EXPECT_EQ(text(getZuDeviceSNC(upper.c_str())), "SN-42");
    EXPECT_EQ(getZuDeviceSNC(mixed.c_str()), nullptr);
    EXPECT_EQ(getZuDeviceSNC((orvex::test::tempDir() / "missing.mp4").c_str()), nullptr);
    EXPECT_EQ(parseMediaMetadata(nullptr, "ZuDeviceSN"), nullptr);
}

// A photo is held to other rules than a movie: once its XMP node is accepted, a missing attribute
// reads as empty text, whereas a missing MP4 key reads as null.
TEST(MediaMetadata, JpegXmp) {
    const std::string keys =
        "--xmp ZuStitchParam=PEphoto --xmp ZuDeviceSN=SN-J --xmp ZuLensProtected=0x1 "
        "--xmp ZuFirstFrameUs0=77 --xmp PoseHeadingDegrees=90";
    const auto photo = jpegFile("md_photo.jpg", "--exif make=Zorith --exif model=ONE " + keys);
    EXPECT_EQ(text(getZuStitchParamC(photo.c_str())), "PEphoto");
    EXPECT_EQ(text(getZuDeviceSNC(photo.c_str())), "SN-J");
    EXPECT_EQ(text(getPoseHeadingDegreesC(photo.c_str())), "90");
    EXPECT_EQ(getZuLensProtectedC(photo.c_str()), 1);
    // Present node, missing attribute: empty text, numbers 0, both first-frame elements 0.
    EXPECT_EQ(text(getZuRotationVectorC(photo.c_str())), "");
    EXPECT_FALSE(getZuLockYawC(photo.c_str()));
    EXPECT_FLOAT_EQ(getZuMemomotionTimeMultiC(photo.c_str()), 1.0f);
    // With only ZuFirstFrameUs0 present, the second element becomes 0 instead of keeping its
    // preset.
    std::vector<int64_t> first = {-1, -1};
    getZuFirstFrameUsC(photo.c_str(), &first);
    EXPECT_EQ(first, (std::vector<int64_t>{77, 0}));

    struct Case {
        const char* name;
        std::string options;
    } unreadable[] = {
        {"md_no_stitch_param.jpg", "--xmp ZuDeviceSN=SN"},
        {"md_xmp_after_dqt.jpg", "--dqt-before-xmp " + keys},
        {"md_short_segment.jpg", "--bad-length 2 " + keys},
        {"md_length_5.jpg", "--bad-length 5 " + keys},
        {"md_cut.jpg", keys + " --cut 40"},
        {"md_no_xmp.jpg", "--exif model=X"},
    };
    // Each photo here must count as having no usable XMP. The first one does carry ZuDeviceSN, yet
    // the lookup gives null because ZuStitchParam is missing, so that key decides whether the node
    // is accepted.
    for (const auto& c : unreadable) {
        SCOPED_TRACE(c.name);
        const auto p = jpegFile(c.name, c.options);
        EXPECT_EQ(getZuDeviceSNC(p.c_str()), nullptr);
        EXPECT_EQ(getZuLensProtectedC(p.c_str()), 0);
    }
    const fs::path notJpeg = orvex::test::tempDir() / "md_text.jpg";
    writeText(notJpeg, "plain");
    EXPECT_EQ(getJpepMxmlNode(notJpeg.c_str()), nullptr);
    EXPECT_EQ(getJpepMxmlNode((orvex::test::tempDir() / "missing.jpg").c_str()), nullptr);
}

// The lookups return plain char pointers, so a result must stay valid and unchanged while other
// threads look up other files. A buffer shared between threads would let "SN-T" appear where
// "SN-42" is expected.
TEST(MediaMetadata, LookupsOnSeveralThreadsKeepTheirOwnResults) {
    // Both files are made before any thread starts, so the threads only read them.
    const auto clip = cameraClip();
    const auto photo = jpegFile("md_thread.jpg", "--xmp ZuStitchParam=PEthreads --xmp ZuDeviceSN=SN-T");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < 20; ++k) {
                // Neighbouring threads work on different file types at the same step: at k = 0,
                // threads 0 and 2 read the movie while 1 and 3 read the photo, and at k = 1 they
                // swap.
                const bool mp4 = (i + k) % 2 == 0;
                const char* sn = getZuDeviceSNC(mp4 ? clip.c_str() : photo.c_str());
                const std::string expected = mp4 ? "SN-42" : "SN-T";
                // Null is tested first because comparing a std::string with a null pointer is
                // undefined. Mismatches are counted here and checked once after the join.
                if (!sn || expected != sn) ++wrong;
            }
        });
    }
    // The threads hold references to locals of this test, and destroying a joinable std::thread
    // ends the program, so all of them are joined first.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ExifReader, ReadsTheTagsTheFixtureWriterEmbedded) {
    // The two times differ by one second, so a reader that mixes up DateTime and DateTimeOriginal
    // is caught.
    const auto photo =
        jpegFile("exif_photo.jpg",
                 "--exif make=Zorith --exif 'model=ONE X2' --exif software=fw1.2 --exif artist=Ann "
                 "--exif 'datetime=2024:06:20 08:37:05' --exif 'original=2024:06:20 08:37:06' "
                 "--exif pixelx=5760 --exif pixely=2880 --xmp ZuStitchParam=PE");
    Exif::ExifInfo info;
    ASSERT_EQ(Exif::parseFromJpegFile(photo.string(), info), Exif::kOk);
    EXPECT_EQ(info.Make, "Zorith");
    EXPECT_EQ(info.Model, "ONE X2");
    EXPECT_EQ(info.Software, "fw1.2");
    EXPECT_EQ(info.Artist, "Ann");
    EXPECT_EQ(info.DateTime, "2024:06:20 08:37:05");
    EXPECT_EQ(info.DateTimeOriginal, "2024:06:20 08:37:06");
    EXPECT_EQ(info.PixelXDimension, 5760u);
    EXPECT_EQ(info.PixelYDimension, 2880u);
    // The offset indexes info.raw, so it is checked before use. The 19 is the length of
    // "YYYY:MM:DD HH:MM:SS".
    ASSERT_GE(info.dateTimeOriginal.offset, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&info.raw[size_t(info.dateTimeOriginal.offset)]), 19),
              "2024:06:20 08:37:06");
    // exiftool, as an outside judge, reads the same file the same way.
    EXPECT_EQ(mustRun("exiftool -s3 -Model -DateTimeOriginal -ExifImageWidth " + quote(photo)),
              "ONE X2\n2024:06:20 08:37:06\n5760\n");

    Exif::ExifInfo none;
    EXPECT_EQ(Exif::parseFromJpegFile(jpegFile("exif_none.jpg", "--xmp ZuStitchParam=PE").string(), none),
              Exif::kNoExif);
    EXPECT_EQ(Exif::parseFromJpegFile((orvex::test::tempDir() / "missing.jpg").string(), none),
              Exif::kNoFile);
    EXPECT_EQ(Exif::parseFromJpegFile(jpegFile("exif_bad_len.jpg", "--bad-length 1").string(), none),
              Exif::kNoExif);
}
