// Writing spherical-video, spatial-audio and camera metadata into finished MP4 files, judged by
// ffprobe, exiftool and the independent fixture reader.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "stitch/CameraInfo.h"
#include "stitch/MediaMetadata.h"
#include "stitch/SpatialAudio.h"
#include "stitch/SpatialMedia.h"
#include "tests/stitch/Mp4TestFixtures.h"
#include "tests/support/FileSizeLimit.h"

using namespace mp4test;

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;
// The file closes when the returned pointer goes out of scope. A failed fopen needs no special
// care, because unique_ptr does not call its deleter on null.
File openFile(const fs::path& p, const char* mode) {
    return File(fopen(p.c_str(), mode), fclose);
}

// The functions under test rewrite their file, and several tests use clips of the same name, so
// each works on its own copy. Overwriting lets a leftover from an earlier run be replaced.
fs::path copyOf(const fs::path& from, const std::string& name) {
    const fs::path to = orvex::test::tempDir() / name;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return to;
}

std::string probeStreams(const fs::path& p) {
    return mustRun("ffprobe -v error -show_streams " + quote(p));
}
std::string probeFormat(const fs::path& p) {
    return mustRun("ffprobe -v error -show_format " + quote(p));
}
// Callers compare the result with a flag, so one expectation covers both the presence and the
// absence of a text.
bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A source recording as the camera writes it: spherical XML with the camera's own keys, camera
// texts and a first-frame time.
fs::path cameraSource(const std::string& name, int channels, const std::string& options = "") {
    // Every file name derives from the given name: "sm_src" gives sm_src.xml, the unpatched
    // sm_src_raw and the finished sm_src.mp4. Tests that ask for the same name therefore share
    // these paths.
    const fs::path xml = orvex::test::tempDir() / (name + ".xml");
    writeText(xml, cameraXml("<GSpherical:ZuDeviceSN>SN-9</GSpherical:ZuDeviceSN>\n"
                             "<GSpherical:ZuStitchParam>PEsrc</GSpherical:ZuStitchParam>\n"));
    return patchClip(makeClip({name + "_raw", "libx264", channels}), name + ".mp4",
                     "--track-xml 0:" + quote(xml) +
                         " --udta 'Zorith|ONE R|Cam Op|V2.1.0' --first-frame-us 5000 " + options);
}

}  // namespace

// The place of the movie box decides the route. When "moov" comes last it can be rewritten where
// it stands, since no sample data follows it; when it comes first, growth shifts the samples, so
// the file is rebuilt beside the original and the chunk offsets must move along. Both routes must
// give the same metadata and the same decoded frames.
TEST(SpatialMedia, PhotoSourceInjectionInPlaceAndThroughSideFile) {
    struct Case {
        const char* name;
        ClipOptions clip;
        bool spherical;
    } cases[] = {
        {"sm_pano_in_place", {"sm_last", "libx264", 2}, true},
        {"sm_flat_in_place", {"sm_last", "libx264", 2}, false},
        {"sm_pano_side_file", {"sm_front", "libx265", 1, true}, true},
        {"sm_flat_side_file", {"sm_front", "libx265", 1, true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path original = makeClip(c.clip);
        const fs::path out = copyOf(original, std::string(c.name) + ".mp4");
        // Taken before the write, from the untouched clip; equal hashes later mean that every
        // frame still decodes from the right bytes.
        const std::string md5 = frameMd5(original);
        ASSERT_EQ(spatialMediaInject(out.c_str(), c.spherical, false, "ONE X2", "Zorith", "v1.0.0.0.0.1",
                                     "Ann", ""),
                  0);
        // "_s" is the suffix of the side file, which must be gone after success whichever route
        // was taken.
        EXPECT_FALSE(fs::exists(out.string() + "_s"));
        EXPECT_EQ(frameMd5(out), md5);  // sample data and chunk offsets intact
        const std::string streams = probeStreams(out);
        EXPECT_EQ(has(streams, "Spherical Mapping"), c.spherical) << streams;
        if (c.spherical) {
            EXPECT_TRUE(has(streams, "projection=equirectangular")) << streams;
        }
        const std::string format = probeFormat(out);
        EXPECT_TRUE(has(format, "TAG:make=Zorith")) << format;
        EXPECT_TRUE(has(format, "TAG:model=ONE X2")) << format;
        EXPECT_TRUE(has(format, "TAG:artist=Ann")) << format;

        std::string model, firmware, make, artist;
        int64_t t = -1;
        ASSERT_EQ(getModelFromMp4(out.c_str(), &model, &firmware, &make, &artist, &t), 0);
        EXPECT_EQ(model, "ONE X2");
        EXPECT_EQ(make, "Zorith");
        // Only nine characters of firmware are stored, so "v1.0.0.0.0.1" is cut after its fourth
        // dot.
        EXPECT_EQ(firmware, "v1.0.0.0.");
        EXPECT_EQ(artist, "Ann");
        EXPECT_EQ(t, 0);  // the movie header is kept as muxed
        // A flat file must not merely lack a projection; it must have no "Spherical" element at
        // all.
        EXPECT_EQ(parseMediaMetadata(out.c_str(), "Spherical") != nullptr, c.spherical);
    }
    // exiftool lists the spherical elements of the panorama file.
    const std::string tags =
        mustRun("exiftool -G1 -s " + quote(orvex::test::tempDir() / "sm_pano_in_place.mp4"));
    EXPECT_TRUE(has(tags, "Spherical")) << tags;
    EXPECT_TRUE(has(tags, "ProjectionType")) << tags;
    EXPECT_TRUE(has(tags, "StitchingSoftware")) << tags;
}

TEST(SpatialMedia, InPlaceGrowthAndShrinkLeaveNoStaleTail) {
    // The source's user data is much larger than what is written, so the movie box shrinks.
    const std::string bigArtist(600, 'a');
    const fs::path fat = patchClip(makeClip({"sm_last", "libx264", 2}), "sm_fat.mp4",
                                   "--udta 'Make|Model|" + bigArtist + "|fw'");
    const std::string md5 = frameMd5(fat);
    const auto before = fs::file_size(fat);
    // The 600-character artist gives way to an empty one, so the new movie box ends well before
    // the old end of the file. Without truncation the rest of the old box would stay behind as
    // garbage.
    ASSERT_EQ(spatialMediaInject(fat.c_str(), false, false, "M", "K", "f", "", ""), 0);
    const auto after = fs::file_size(fat);
    EXPECT_LT(after, before);
    EXPECT_EQ(frameMd5(fat), md5);
    // Every byte is a box again: the tree loads completely and saves to the same bytes.
    auto f = openFile(fat, "rb");
    Mp4::Mpeg4Container c;
    ASSERT_EQ(c.load(f.get()), 0);
    EXPECT_TRUE(c.isComplete());
    // The sizes of the top-level boxes must add up to the file size exactly; a stale tail would
    // make the file longer than the sum.
    uint64_t total = 0;
    for (const auto& b : c.mBoxes) total += b->size();
    EXPECT_EQ(total, after);
}

// The metadata comes from the source recording and the media from the output clip. With pano set,
// the output also gets a projection; with two sources, it gets the first-frame times of both.
TEST(SpatialMedia, VideoSourceCarriesItsXmlAndCameraTexts) {
    const fs::path source = cameraSource("sm_src", 2);
    // The second source has a first-frame time but no spherical XML, so only the first source can
    // supply the XML and camera texts checked below.
    const fs::path second =
        patchClip(makeClip({"sm_src_raw", "libx264", 2}), "sm_src1.mp4", "--first-frame-us 5250");
    struct Case {
        const char* name;
        int pano;
        // Used only as a flag: any non-null text selects the second source built above, and the
        // text itself is never opened as a path.
        const char* secondSource;
    } cases[] = {
        {"sm_from_old_pano", 1, nullptr}, {"sm_from_old_flat", 0, nullptr}, {"sm_from_old_two", 1, "yes"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The output clip has its movie box first, so these cases also run through the side file.
        const fs::path out = copyOf(makeClip({"sm_front", "libx265", 1, true}), std::string(c.name) + ".mp4");
        const std::string md5 = frameMd5(out);
        ASSERT_EQ(spatialMediaFromOldMp4(source.c_str(), c.secondSource ? second.c_str() : nullptr,
                                         out.c_str(), c.pano),
                  0);
        EXPECT_EQ(frameMd5(out), md5);
        EXPECT_EQ(has(probeStreams(out), "Spherical Mapping"), c.pano == 1);
        // The GNU ?: operator yields "" for null, so a missing key fails the comparison instead of
        // crashing the test.
        EXPECT_EQ(std::string(getZuDeviceSNC(out.c_str()) ?: ""), "SN-9");
        EXPECT_EQ(parseMediaMetadata(out.c_str(), "ProjectionType") != nullptr, c.pano == 1);
        EXPECT_NE(parseMediaMetadata(out.c_str(), "Stitched"), nullptr);
        std::vector<int64_t> first = {-1, -1};
        getZuFirstFrameUsC(out.c_str(), &first);
        // The pair of times is written only when there are two sources: 5000 comes from the first
        // movie header and 5250 from the second. With one source the keys are absent and the
        // presets survive.
        if (c.secondSource) {
            EXPECT_EQ(first, (std::vector<int64_t>{5000, 5250}));
        } else {
            EXPECT_EQ(first, (std::vector<int64_t>{-1, -1}));
        }
        std::string model, firmware, make, artist;
        int64_t t = 0;
        ASSERT_EQ(getModelFromMp4(out.c_str(), &model, &firmware, &make, &artist, &t), 0);
        // Joined in the order of the fixture's --udta option, so one comparison catches texts that
        // were swapped as well as lost.
        EXPECT_EQ(make + "|" + model + "|" + artist + "|" + firmware, "Zorith|ONE R|Cam Op|V2.1.0");
        // exiftool, as an outside judge, lists the camera's own elements and texts.
        const std::string tags = mustRun("exiftool -G1 -s " + quote(out));
        // The spaces are exiftool's own column padding, so this check depends on its -s layout and
        // group label as well as on the value.
        EXPECT_TRUE(has(tags, "[XMP-GSpherical] ZuDeviceSN                     : SN-9")) << tags;
        EXPECT_TRUE(has(tags, "ZuStitchParam                  : PEsrc")) << tags;
        EXPECT_TRUE(has(tags, "Model                           : ONE R")) << tags;
        EXPECT_EQ(has(tags, "ProjectionType"), c.pano == 1) << tags;
    }
}

TEST(SpatialMedia, OnlyTheFirstVideoTrackGetsTheSphericalBox) {
    const fs::path dir = orvex::test::tempDir();
    // Audio track first, then two video tracks; every track already has an old spherical box.
    const fs::path raw = dir / "sm_tracks_raw.mp4";
    mustRun(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x32:rate=10 -f lavfi -i "
        "sine=sample_rate=48000 "
        "-frames:v 10 -t 1 -map 1:a -map 0:v -map 0:v -c:v libx264 -c:a aac " +
        quote(raw));
    const fs::path old = dir / "sm_old.xml";
    writeText(old, cameraXml("<GSpherical:ZuDeviceSN>OLD</GSpherical:ZuDeviceSN>\n"));
    const fs::path file = patchClip(
        raw, "sm_tracks.mp4",
        "--track-xml 0:" + quote(old) + " --track-xml 1:" + quote(old) + " --track-xml 2:" + quote(old));
    // All three tracks start with an old box, so each outcome can be told apart: removed, replaced
    // or left alone.
    ASSERT_EQ(spatialMediaInject(file.c_str(), true, false, "M", "K", "F", "",
                                 "<GSpherical:New>1</GSpherical:New>\n"),
              0);
    const std::string dump = dumpJson(file);
    const fs::path check = dir / "sm_tracks.py";
    writeText(check,
              "import json,sys\n"
              "t=json.load(sys.stdin)['tracks']\n"
              "print([x['handler'] for x in t], [len(x['uuid']) for x in t], "
              "['New' in u for u in t[1]['uuid']], ['OLD' in u for u in t[2]['uuid']])\n");
    writeText(dir / "sm_tracks.json", dump);
    // Expected per track: the audio track has lost its box, the first video track holds one box
    // with the new element, and the second video track keeps its old one.
    EXPECT_EQ(mustRun("/usr/bin/python3 " + quote(check) + " < " + quote(dir / "sm_tracks.json")),
              "['soun', 'vide', 'vide'] [0, 1, 1] [True] [True]\n");
}

// Each failure has its own result code, and each refused write must leave the output byte for byte
// as it was, with no temporary file beside it.
TEST(SpatialMedia, FailuresLeaveTheFileAsItWas) {
    const fs::path dir = orvex::test::tempDir();
    const fs::path plain = makeClip({"sm_last", "libx264", 2});

    // A source without spherical XML: -2, the output untouched.
    const fs::path out = copyOf(plain, "sm_untouched.mp4");
    EXPECT_EQ(spatialMediaFromOldMp4(plain.c_str(), nullptr, out.c_str(), 1), -2);
    EXPECT_EQ(readBytes(out), readBytes(plain));
    // The codes tell source trouble from output trouble: 1 for a source that cannot be opened, -1
    // for one that is not a movie, -2 for one without spherical XML, and -3 when writing the
    // output fails.
    EXPECT_EQ(spatialMediaFromOldMp4((dir / "missing.mp4").c_str(), nullptr, out.c_str(), 1), 1);
    writeText(dir / "sm_text.mp4", "not a movie");
    EXPECT_EQ(spatialMediaFromOldMp4((dir / "sm_text.mp4").c_str(), nullptr, out.c_str(), 1), -1);
    EXPECT_EQ(
        spatialMediaFromOldMp4(cameraSource("sm_src", 2).c_str(), nullptr, (dir / "missing.mp4").c_str(), 1),
        -3);

    EXPECT_EQ(spatialMediaInject(nullptr, true, false, "", "", "", "", ""), kSpatialNoPath);
    // The lower-level function has no code of its own for a null path and reports it as a file
    // that cannot be opened.
    EXPECT_EQ(injectSpatialMedia(nullptr, "", "", "", "", "", false), kSpatialCannotOpen);
    EXPECT_EQ(spatialMediaInject((dir / "missing.mp4").c_str(), true, false, "", "", "", "", ""),
              kSpatialCannotOpen);
    EXPECT_EQ(spatialMediaInject((dir / "sm_text.mp4").c_str(), true, false, "", "", "", "", ""),
              kSpatialCannotLoad);
    // Null texts are accepted. This call succeeds and changes the file, so the checks further down
    // start again from the plain clip.
    EXPECT_EQ(spatialMediaInject(out.c_str(), true, false, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

    // The disk fills up while the side file is written: an error, the original intact, no side file.
    const fs::path front = copyOf(makeClip({"sm_front", "libx265", 1, true}), "sm_blocked.mp4");
    const auto bytes = readBytes(front);
    {
        // The side file must hold all the media, so a limit of half the original size stops it
        // partway. The limit object lives in its own block so that the limit ends before the test
        // creates more files.
        orvex::test::FileSizeLimit limit(bytes.size() / 2);
        // If the limit were not in force, the write would succeed and the test would prove nothing
        // about a full disk.
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(spatialMediaInject(front.c_str(), true, false, "M", "K", "F", "", ""),
                  kSpatialSideFileFailed);
    }
    EXPECT_EQ(readBytes(front), bytes);
    EXPECT_EQ(orvex::test::temporariesBeside(front), std::vector<std::string>{});

    // A box inside "moov" that cannot be read: rewriting would drop what follows it.
    auto broken = readBytes(plain);
    {
        auto f = openFile(plain, "rb");
        Mp4::Mpeg4Container c;
        ASSERT_EQ(c.load(f.get()), 0);
        // The bad box is added by appending to the file, which puts it inside "moov" only if
        // "moov" is the last box.
        ASSERT_TRUE(c.mMoovIsLast);
        const size_t moovAt = size_t(c.mMoov->mPosition);
        // A size of 3 is smaller than the 8-byte header itself, so no reader can step over this
        // box.
        const std::vector<uint8_t> bad = {0, 0, 0, 3, 'b', 'a', 'd', '!'};
        broken.insert(broken.end(), bad.begin(), bad.end());
        // The movie box grows by the 8 appended bytes; otherwise they would lie after "moov" as a
        // top-level box and test something else.
        Mp4::storeU32(&broken[moovAt], Mp4::loadU32(&broken[moovAt]) + 8);
    }
    const fs::path brokenFile = dir / "sm_broken.mp4";
    writeBytes(brokenFile, broken);

    // Fragmented files: growing "moov" would move the fragments and leave their base offsets, the
    // random-access entries and the index references pointing at the wrong bytes.
    const fs::path fragments =
        copyOf(makeClip({"sm_frag", "libx264", 2, false, "-g 3 -movflags frag_keyframe+empty_moov"}),
               "sm_frag_copy.mp4");
    // Without empty_moov the movie box describes samples of its own and fragments follow it, so
    // this is a different case from the clip above. A keyframe every 3 frames makes ffmpeg start
    // several fragments.
    const fs::path moovThenFragments =
        copyOf(makeClip({"sm_frag_moov", "libx264", 0, false, "-g 3 -movflags frag_keyframe"}),
               "sm_frag_moov_copy.mp4");
    const fs::path indexOnly = patchClip(plain, "sm_sidx.mp4", "--sidx");
    // Checks the fixture itself: an empty first chunk-offset list would mean the movie box holds
    // no samples, and this case would only repeat the previous one.
    ASSERT_EQ(dumpJson(moovThenFragments).find("\"chunk_offsets\": [\n  []"), std::string::npos);

    struct Refused {
        const char* name;
        fs::path file;
        int result;
        bool decodes;  // ffmpeg reads it, so its frames are compared too
    } refused[] = {
        {"unreadable box in moov", brokenFile, kSpatialIncomplete, false},
        {"fragments after an empty moov", fragments, kSpatialFragmented, true},
        {"fragments after a moov with samples", moovThenFragments, kSpatialFragmented, true},
        {"segment index without fragments", indexOnly, kSpatialFragmented, true},
    };
    const fs::path source = cameraSource("sm_src", 2);
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const auto bytes = readBytes(c.file);
        const std::string md5 = c.decodes ? frameMd5(c.file) : "";
        // The refusal is reported on stdout, so it is captured around this one call and fetched
        // before the next call can add to it.
        testing::internal::CaptureStdout();
        EXPECT_EQ(spatialMediaInject(c.file.c_str(), true, false, "M", "K", "F", "", ""), c.result);
        const std::string log = testing::internal::GetCapturedStdout();
        if (c.result == kSpatialFragmented) {
            EXPECT_TRUE(
                has(log, "Error \"" + c.file.string() + "\" is a fragmented MP4; it is left unchanged"))
                << log;
        }
        // The copy from a source reports every refusal of the output as -3, whatever the more
        // detailed code was.
        EXPECT_EQ(spatialMediaFromOldMp4(source.c_str(), nullptr, c.file.c_str(), 1), -3);
        // Compared after both entry points have tried, so neither of them may have changed a byte.
        EXPECT_EQ(readBytes(c.file), bytes);
        if (c.decodes) {
            EXPECT_EQ(frameMd5(c.file), md5);
        }
        EXPECT_EQ(orvex::test::temporariesBeside(c.file), std::vector<std::string>{});
    }
}

// Replacing a file through a side file can easily lose its permissions, or replace a symbolic link
// with a regular file. Both routes are run on the file itself and through a link to it.
TEST(SpatialMedia, ModeAndLinksSurviveTheMetadataWrite) {
    struct Case {
        const char* name;
        ClipOptions clip;
        bool throughLink;
    } cases[] = {
        {"sm_mode_in_place", {"sm_last", "libx264", 2}, false},
        {"sm_mode_side_file", {"sm_front", "libx265", 1, true}, false},
        {"sm_link_in_place", {"sm_last", "libx264", 2}, true},
        {"sm_link_side_file", {"sm_front", "libx265", 1, true}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = orvex::test::tempDir() / c.name;
        // Leftovers must go first, since the copy and the link creation below fail if their names
        // already exist.
        fs::remove_all(dir);
        fs::create_directories(dir / "media");
        const fs::path media = dir / "media" / "clip.mp4";
        fs::copy_file(makeClip(c.clip), media);
        // Mode 0600 is narrower than what a newly created file usually gets, so a replacement that
        // did not take over the mode would show up.
        ASSERT_EQ(chmod(media.c_str(), 0600), 0);
        const fs::path link = dir / "link.mp4";
        // The target is relative and is resolved from the folder of the link, not from the working
        // directory.
        fs::create_symlink("media/clip.mp4", link);
        const std::string md5 = frameMd5(media);

        const fs::path written = c.throughLink ? link : media;
        ASSERT_EQ(spatialMediaInject(written.c_str(), true, false, "M", "K", "F", "", ""), 0);
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), "media/clip.mp4");
        // symlink_status does not follow links, so this checks the media entry itself and not
        // something it points to.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(media)));
        struct stat info {};
        ASSERT_EQ(stat(media.c_str(), &info), 0);
        // The mask drops the file-type bits and keeps the permissions with the set-id and sticky
        // bits.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_TRUE(has(probeStreams(media), "Spherical Mapping"));
        EXPECT_EQ(frameMd5(media), md5);
        // Both folders are listed because a side file could be left beside the link or beside its
        // target. The names are sorted since directory_iterator promises no order.
        std::vector<std::string> names;
        for (const auto& folder : {dir, dir / "media"})
            for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"clip.mp4", "link.mp4", "media"}));
    }
}

// Only the four-channel tracks get the spatial box; one or two channels are counted and passed
// over. At 96 kHz the count itself fails with -1, while 88.2 kHz is still accepted.
TEST(SpatialAudio, ChannelCountsAndInsertion) {
    struct Case {
        const char* name;
        std::string make;  // ffmpeg audio options
        int channels;
        bool inserted;
    } cases[] = {
        {"sa_mono", "-ac 1 -c:a aac", 1, false},
        {"sa_stereo", "-ac 2 -c:a aac", 2, false},
        {"sa_quad", "-ac 4 -c:a aac", 4, true},
        {"sa_88k", "-ac 4 -ar 88200 -c:a aac", 4, true},
        {"sa_96k", "-ac 4 -ar 96000 -c:a aac", -1, false},
        {"sa_twos", "-ac 2 -c:a pcm_s16be -f mov", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = orvex::test::tempDir() / (std::string(c.name) + ".mp4");
        mustRun(
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x32:rate=10 -f lavfi -i "
            "sine=sample_rate=48000 -frames:v 10 -t 1 -c:v libx264 " +
            c.make + " " + quote(file));
        auto f = openFile(file, "rb");
        Mp4::Mpeg4Container tree;
        ASSERT_EQ(tree.load(f.get()), 0);
        // Lies outside the possible results, including the error value -1, so a loop that never
        // reaches the audio track cannot pass unnoticed.
        int channels = -100;
        for (const auto& trak : tree.mMoov->mChildren) {
            Mp4::Box* b = trak.get();
            // Descends one level at a time, turning each four-letter name into the code that
            // findChild expects. A missing level makes b null, and it stays null to the end.
            for (const char* t : {"mdia", "minf", "stbl", "stsd"})
                b = b ? b->findChild(Mp4::loadU32(reinterpret_cast<const uint8_t*>(t))) : nullptr;
            // The first sample entry tells the tracks apart: "avc1" is the video made by libx264,
            // so what remains is the audio.
            if (b && b->mChildren.size() && b->mChildren.front()->mName != Mp4::fourCC("avc1"))
                channels = get_num_audio_channels(*b, f.get());
        }
        EXPECT_EQ(channels, c.channels);

        bool found = false;
        // With the third argument false the call only looks for an existing box, and the fresh
        // ffmpeg file has none.
        EXPECT_TRUE(insertSpatialAudio(tree, f.get(), false, &found));
        EXPECT_FALSE(found);
        // Returns true even where nothing is inserted, as with mono; an unsuitable track is not an
        // error.
        EXPECT_TRUE(insertSpatialAudio(tree, f.get(), true, &found));
        const fs::path out = file.string() + ".sa3d.mp4";
        {
            // The output gets its own block so that it is flushed and closed before the dump reads
            // it back. The input stays open, because save takes it along with the output.
            auto o = openFile(out, "wb");
            ASSERT_TRUE(tree.save(f.get(), o.get()));
        }
        const std::string dump = dumpJson(out);
        EXPECT_EQ(has(dump, "\"00000000000100000000000400000000000000010000000200000003\""), c.inserted)
            << dump;
        if (!c.inserted) continue;
        // Reloaded, the box is found and a second insertion adds nothing.
        auto g = openFile(out, "rb");
        Mp4::Mpeg4Container again;
        ASSERT_EQ(again.load(g.get()), 0);
        // Reset so that the true expected below can only come from this call.
        found = false;
        EXPECT_TRUE(insertSpatialAudio(again, g.get(), true, &found));
        EXPECT_TRUE(found);
        EXPECT_EQ(frameMd5(out), frameMd5(file));
    }
}

// A spatial box in the source asks for one in the output, but the output's own channel count
// decides: four channels get it and two do not.
TEST(SpatialAudio, SourceStateTravelsToTheOutputAndTwoTracksAreRefused) {
    // A four-channel source that carries SA3D.
    const fs::path raw = cameraSource("sa_src", 4);
    const fs::path source = orvex::test::tempDir() / "sa_src_sa3d.mp4";
    {
        // Both files close at the end of this block, so the source is complete on disk before it
        // is parsed.
        auto f = openFile(raw, "rb");
        Mp4::Mpeg4Container tree;
        ASSERT_EQ(tree.load(f.get()), 0);
        bool found = false;
        ASSERT_TRUE(insertSpatialAudio(tree, f.get(), true, &found));
        auto o = openFile(source, "wb");
        ASSERT_TRUE(tree.save(f.get(), o.get()));
    }
    ParsedMetadata md;
    {
        auto f = openFile(source, "rb");
        ASSERT_EQ(parse_mpeg4(f.get(), nullptr, &md), 0);
    }
    EXPECT_TRUE(md.mHasSpatialAudio);

    const fs::path quadOut = copyOf(makeClip({"sa_quad_out", "libx264", 4}), "sa_quad_out_copy.mp4");
    const fs::path stereoOut = copyOf(makeClip({"sa_stereo_out", "libx264", 2}), "sa_stereo_out_copy.mp4");
    ASSERT_EQ(spatialMediaFromOldMp4(source.c_str(), nullptr, quadOut.c_str(), 1), 0);
    ASSERT_EQ(spatialMediaFromOldMp4(source.c_str(), nullptr, stereoOut.c_str(), 1), 0);
    // The compared text is the start of the box payload in hex, ending in the channel count 4; the
    // next check looks for the same prefix with 2.
    EXPECT_TRUE(has(dumpJson(quadOut), "\"sa3d\": [\n    \"000000000001000000000004"));
    EXPECT_FALSE(has(dumpJson(stereoOut), "000000000001000000000002"));

    const fs::path two = orvex::test::tempDir() / "sa_two.mp4";
    mustRun(
        "ffmpeg -nostdin -v error -y -f lavfi -i sine=sample_rate=48000 -f lavfi -i sine=sample_rate=44100 "
        "-t 0.3 -map 0 -map 1 -c:a aac " +
        quote(two));
    auto f = openFile(two, "rb");
    Mp4::Mpeg4Container tree;
    ASSERT_EQ(tree.load(f.get()), 0);
    bool found = false;
    // With two audio tracks the call reports failure, unlike the unsuitable channel counts above,
    // which return true.
    EXPECT_FALSE(insertSpatialAudio(tree, f.get(), true, &found));
}

// The four fixed elements are written only for a panorama, and the extra elements follow them
// unchanged, so the caller supplies their line breaks.
TEST(SpatialMedia, SphericalXmlText) {
    const std::string head =
        "<?xml version=\"1.0\"?><rdf:SphericalVideo\n"
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
        "xmlns:GSpherical=\"http://ns.google.com/videos/1.0/spherical/\">\n";
    EXPECT_EQ(buildSphericalXml(false, ""), head + "</rdf:SphericalVideo>\n");
    EXPECT_EQ(buildSphericalXml(true, "<GSpherical:X>1</GSpherical:X>\n"),
              head +
                  "<GSpherical:Spherical>true</GSpherical:Spherical>\n"
                  "<GSpherical:Stitched>true</GSpherical:Stitched>\n"
                  "<GSpherical:StitchingSoftware>ZorithCamera</GSpherical:StitchingSoftware>\n"
                  "<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>\n"
                  "<GSpherical:X>1</GSpherical:X>\n"
                  "</rdf:SphericalVideo>\n");
}

namespace {

// The first 8 bytes are reserved for size and type. The size is stored last because it counts the
// header and all parts, so nested boxes are built from the inside out: two parts of 8 bytes give a
// size of 24.
std::vector<uint8_t> atom(const char* type, std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out(8);
    memcpy(out.data() + 4, type, 4);
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    Mp4::storeU32(out.data(), uint32_t(out.size()));
    return out;
}

// The fields of a sound sample description before its children: reserved, data-reference index,
// version, revision, vendor, then the version's own fields with the channel count in them.
std::vector<uint8_t> soundFields(uint16_t version, uint32_t channels) {
    // Offsets here count from the end of the 8-byte box header. Version 1 adds 16 bytes to the 28
    // of version 0, version 2 needs 64, and an unknown version gets the shortest form.
    std::vector<uint8_t> p(version == 0 ? 28 : version == 1 ? 44 : version == 2 ? 64 : 28, 0);
    p[7] = 1;  // data-reference index
    p[9] = uint8_t(version);
    // Version 2 keeps its channel count as 32 bits at offset 40, the others as 16 bits at offset
    // 16, high byte first: 2 channels become the bytes 0 and 2.
    if (version == 2) {
        Mp4::storeU32(&p[40], channels);
    } else {
        p[16] = uint8_t(channels >> 8), p[17] = uint8_t(channels);
    }
    return p;
}

// An "esds" whose descriptor lengths take one byte each (ffmpeg writes the padded four-byte form).
std::vector<uint8_t> shortEsds(uint16_t audioConfig) {
    // The two bytes of audioConfig come last, high byte first, so 0x1220 ends the box as 0x12
    // 0x20.
    return atom("esds", {{0,
                          0,
                          0,
                          0,
                          3,
                          25,
                          0,
                          1,
                          0,
                          4,
                          17,
                          0x40,
                          0x15,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          5,
                          2,
                          uint8_t(audioConfig >> 8),
                          uint8_t(audioConfig)}});
}

// ftyp, moov(trak(mdia(hdlr "soun", minf(stbl(stsd(entry)))))), mdat.
std::vector<uint8_t> soundFile(const std::vector<uint8_t>& entry) {
    // The handler type sits 8 bytes into the payload, and "soun" there marks the track as audio.
    std::vector<uint8_t> hdlr(24, 0);
    memcpy(&hdlr[8], "soun", 4);
    // The 8 bytes before the entry end in the entry count 1, so exactly one sample description may
    // follow.
    const auto stsd = atom("stsd", {{0, 0, 0, 0, 0, 0, 0, 1}, entry});
    std::vector<uint8_t> file = atom("ftyp", {{'i', 's', 'o', 'm', 0, 0, 0, 0}});
    for (const auto& top :
         {atom("moov",
               {atom("trak", {atom("mdia", {atom("hdlr", {hdlr}), atom("minf", {atom("stbl", {stsd})})})})}),
          atom("mdat", {std::vector<uint8_t>(8, 0xAB)})})
        file.insert(file.end(), top.begin(), top.end());
    return file;
}

}  // namespace

// The raw formats are counted from the fields of the sample entry and "mp4a" from its decoder
// configuration. In the "wave" case the entry says 2 but the result is 4, as (0x1220 >> 3) & 15 =
// 4. In the 96 kHz case the rate index is (0x1020 >> 7) & 15 = 0, and the count is refused.
TEST(SpatialAudio, SampleDescriptionVersionsAndDescriptorForms) {
    // 0x1210: AAC LC, 48 kHz (index 3), 2 channels; 0x1020: index 0 (96 kHz), 4 channels.
    struct Case {
        const char* name;
        std::vector<uint8_t> entry;
        int channels;
        const char* message;
    } cases[] = {
        {"lpcm v0", atom("lpcm", {soundFields(0, 2)}), 2, nullptr},
        {"twos v1", atom("twos", {soundFields(1, 1)}), 1, nullptr},
        {"lpcm v2", atom("lpcm", {soundFields(2, 6)}), 6, nullptr},
        {"lpcm v3", atom("lpcm", {soundFields(3, 2)}), -1, "Unsupported version for lpcm box"},
        {"mp4a one-byte lengths", atom("mp4a", {soundFields(0, 2), shortEsds(0x1210)}), 2, nullptr},
        {"mp4a in wave", atom("mp4a", {soundFields(1, 2), atom("wave", {shortEsds(0x1220)})}), 4, nullptr},
        {"mp4a 96 kHz", atom("mp4a", {soundFields(0, 4), shortEsds(0x1020)}), -1,
         "Error: Greater than 48khz audio is currently not supported."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = orvex::test::tempDir() / "sa_versions.mp4";
        // Every case reuses this name; the handle opened below closes at the end of each pass,
        // before the file is written again.
        writeBytes(file, soundFile(c.entry));
        auto f = openFile(file, "rb");
        Mp4::Mpeg4Container tree;
        ASSERT_EQ(tree.load(f.get()), 0);
        // Starts at the movie box and takes the matching child at each level, which is enough
        // because the built file has a single track.
        Mp4::Box* stsd = tree.mMoov;
        for (const char* t : {"trak", "mdia", "minf", "stbl", "stsd"})
            stsd = stsd ? stsd->findChild(Mp4::loadU32(reinterpret_cast<const uint8_t*>(t))) : nullptr;
        ASSERT_NE(stsd, nullptr);
        // Only the call under test is captured, so the log cannot contain messages from loading
        // the file.
        testing::internal::CaptureStdout();
        const int channels = get_num_audio_channels(*stsd, f.get());
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(channels, c.channels);
        // Supported forms carry no message, and for them only the channel count is compared.
        if (c.message) {
            EXPECT_TRUE(has(log, c.message)) << log;
        }
    }
}
