// The Orvex program's window-less exports of a synthetic recording ("--console" with
// "--export_pano" or "--export_plane"): exit code 0 and a file that ffprobe, the frame-index
// marks and the synthetic scene find right; every export that cannot finish ends non-zero with
// one "console export" line and leaves no file behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/export/HeadlessExportJudge.h"
#include "tests/media/MediaTestUtil.h"
#include "tests/media/RecordingFolder.h"
#include "tests/shell/OrvexProcess.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

using orvex::test::OrvexProcess;

namespace {

const std::vector<std::string> kEnv = {"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=offscreen"};

class HeadlessExport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(orvex::test::loadRecording("h264", mRec)); }

    // Runs the program to its end; its exit code.
    int exportWith(const std::vector<std::string>& args, const std::string& tag) {
        OrvexProcess orvex(args, kEnv, tag);
        const int code = orvex.wait(300);
        mLog = orvex.output();
        return code;
    }

    orvex::test::RecordingFolder mRec;
    std::string mLog;
};

}  // namespace

TEST_F(HeadlessExport, APanoramaIsTheRecordingStitchedWithItsSoundAndSphericalMapping) {
    const auto out = orvex::test::tempDir() / "pano.mp4";
    ASSERT_EQ(exportWith({"--console", "--export_pano", "-i", mRec.dir.string(), "-o", out.string()}, "pano"),
              0)
        << mLog;
    const headless_export::Probe p = headless_export::probe(out);
    EXPECT_EQ(p.codec, "h264");
    EXPECT_EQ(p.width, 2 * mRec.size);
    EXPECT_EQ(p.height, mRec.size);
    EXPECT_EQ(p.rate, "30/1");
    // The whole recording, its last frame too (it starts after the media's duration), and all of
    // its sound.
    EXPECT_NEAR(p.durationS, mRec.frames / 30.0, 0.001);
    EXPECT_EQ(p.audioCodec, "aac");
    const double audioS =
        std::atof(media_test::probeValue(media_test::probeStream(out, "a:0"), "duration").c_str());
    std::printf("video %.4f s, audio %.4f s\n", p.durationS, audioS);
    EXPECT_NEAR(audioS, p.durationS, 1024.0 / 48000);
    EXPECT_TRUE(p.spherical);

    const headless_export::MarkReader reader(mRec, p.width, p.height);
    const std::vector<int> frames = headless_export::sourceFrames(out, reader, p.width, p.height);
    ASSERT_EQ(frames.size(), size_t(mRec.frames));
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], int(i));
    const cv::Mat frame = headless_export::decodedFrame(out, 30);
    ASSERT_FALSE(frame.empty());
    const double psnr = headless_export::scenePsnr(frame, reader, frames[30]);
    std::printf("frame 30: WS-PSNR against the scene %.2f dB\n", psnr);
    EXPECT_GT(psnr, 30.0);
}

TEST_F(HeadlessExport, ATemplateKeepsItsRangesInOrderAtTheirSpeedFlatAndPanorama) {
    const auto dir = orvex::test::tempDir();
    // 0.6 s, 0.2 s, 0.4 s at twice the speed, 0.4 s.
    const double expectedS = 1.4;
    {
        SCOPED_TRACE("flat");
        const auto out = dir / "flat.mp4";
        ASSERT_EQ(exportWith({"--console", "--export_plane", "-i", mRec.dir.string(), "-w", "640", "-h",
                              "360", "-r", "4", "-t", headless_export::kTemplate, "-o", out.string()},
                             "flat"),
                  0)
            << mLog;
        const headless_export::Probe p = headless_export::probe(out);
        EXPECT_EQ(p.codec, "h264");
        EXPECT_EQ(p.width, 640);
        EXPECT_EQ(p.height, 360);
        EXPECT_EQ(p.rate, "30/1");
        EXPECT_NEAR(p.durationS, expectedS, headless_export::kOneFrameS);
        EXPECT_EQ(p.audioCodec, "aac");
        EXPECT_FALSE(p.spherical);
    }
    {
        SCOPED_TRACE("panorama");
        const auto out = dir / "template.mp4";
        ASSERT_EQ(exportWith({"--console", "--export_pano", "-i", mRec.dir.string(), "-t",
                              headless_export::kTemplate, "-o", out.string()},
                             "template"),
                  0)
            << mLog;
        const headless_export::Probe p = headless_export::probe(out);
        EXPECT_NEAR(p.durationS, expectedS, headless_export::kOneFrameS);
        const headless_export::MarkReader reader(mRec, p.width, p.height);
        headless_export::expectTemplateFrames(headless_export::sourceFrames(out, reader, p.width, p.height),
                                              mRec.frames);
    }
}

namespace {

const char kUsersFile[] = "the user's earlier export";

// Puts the user's own file at `path`.
void placeUsersFile(const std::filesystem::path& path) {
    std::ofstream(path) << kUsersFile;
}

// Whether `path` still holds the user's file, and nothing was left beside it.
bool usersFileSurvived(const std::filesystem::path& path) {
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto partial = path.parent_path() / ("." + path.filename().string() + ".part");
    return text == kUsersFile && !std::filesystem::exists(partial);
}

// The names and sizes of a folder's files.
std::map<std::string, uintmax_t> listing(const std::filesystem::path& dir) {
    std::map<std::string, uintmax_t> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[e.path().lexically_relative(dir).string()] = e.file_size();
    return files;
}

// A copy of the recording folder to spoil.
std::filesystem::path copyOf(const orvex::test::RecordingFolder& rec, const std::string& name) {
    const auto dir = orvex::test::tempDir() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::copy(rec.dir, dir, std::filesystem::copy_options::recursive);
    return dir;
}

}  // namespace

// Relative paths are meant from the folder the program is run in, not from the media's; and a
// console template changes none of the media's files (a later export would inherit its cuts).
TEST_F(HeadlessExport, RelativePathsAreTheCallersFolderAndTheMediaStaysAsItWas) {
    const auto cwd = orvex::test::tempDir() / "caller";
    std::filesystem::create_directories(cwd / "exports");
    const auto media = copyOf(mRec, "caller/small");
    const auto before = listing(media);
    struct Case {
        const char* input;
        const char* output;
        const char* written;  // below cwd
    };
    const Case cases[] = {{"small", "out.mp4", "out.mp4"},
                          {"./small/", "exports/../exports/b.mp4", "exports/b.mp4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // The first fifth of a second is enough to show where the file went.
        OrvexProcess orvex(
            {"--console", "--export_pano", "-w", "256", "-h", "128", "-t",
             "type=head;desc=short|type=ctvd;wid=0;t0=0;t1=200000", "-i", c.input, "-o", c.output},
            kEnv, "relative", cwd.string());
        ASSERT_EQ(orvex.wait(300), 0) << orvex.output();
        EXPECT_TRUE(std::filesystem::exists(cwd / c.written));
        EXPECT_EQ(listing(media), before);
        EXPECT_EQ(headless_export::probe(cwd / c.written).width, 256);
    }
}

// Exports that cannot run say why in the one line the user sees, end with 1 and leave the file
// at the output path as it was.
TEST_F(HeadlessExport, ARefusedOrFailedExportNamesItsCause) {
    const auto dir = orvex::test::tempDir() / "refused";
    std::filesystem::create_directories(dir);
    const auto noSecondLens = copyOf(mRec, "zero_lens");
    std::filesystem::resize_file(noSecondLens / mRec.lensFiles[1], 0);
    // Cut off half-way, without the index at its end.
    const auto truncated = copyOf(mRec, "truncated_lens");
    const auto lens1 = truncated / mRec.lensFiles[1];
    std::filesystem::resize_file(lens1, std::filesystem::file_size(lens1) / 2);
    // A lens text that does not decipher: no stitching mesh, a black panorama.
    const auto garbled = copyOf(mRec, "garbled_param");
    std::ofstream(garbled / "param.txt") << "PE01GARBAGEGARBAGE0123456789abcdefZZZZ\n";
    // A photo whose EXIF segment says it runs far past the file's end.
    const auto photo = dir / "bad_app1.jpg";
    {
        const unsigned char bytes[] = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0, 'E', 'x', 'i', 'f', 0, 0,
                                       'M',  'M',  0,    0x2A, 0,    0,    0,   8,   0,   0,   0, 0};
        std::ofstream(photo, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof(bytes));
    }
    struct Case {
        const char* name;
        std::filesystem::path input, output;
        const char* cause;
        bool usersFile;
    };
    const Case cases[] = {
        {"a photo name for a video", mRec.dir, dir / "x.jpg", ".mp4 file", true},
        {"missing folder", mRec.dir, dir / "nowhere" / "out.mp4", "does not exist", false},
        {"zero-byte second lens", noSecondLens, dir / "zero.mp4", "could not be decoded", true},
        {"second lens without its index", truncated, dir / "truncated.mp4", "could not be decoded", true},
        {"lens text that does not decipher", garbled, dir / "garbled.mp4", "lens parameters", true},
        {"photo whose APP1 runs past its end", photo, dir / "photo.mp4", "could not be decoded", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.usersFile) placeUsersFile(c.output);
        OrvexProcess orvex({"--console", "--export_pano", "-i", c.input.string(), "-o", c.output.string()},
                           kEnv, "refused");
        // Well before the no-frame watchdog's minute.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(orvex.wait(120), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(45));
        const std::string log = orvex.output();
        EXPECT_EQ(orvex::test::linesStartingWith(log, "console export"), 1u) << log;
        const size_t line = log.find("console export");
        ASSERT_NE(line, std::string::npos);
        EXPECT_NE(log.substr(line, log.find('\n', line) - line).find(c.cause), std::string::npos) << log;
        if (c.usersFile)
            EXPECT_TRUE(usersFileSurvived(c.output));
        else
            EXPECT_FALSE(std::filesystem::exists(c.output));
    }
}

TEST_F(HeadlessExport, AnExportThatCannotFinishEndsNonZeroAndLeavesTheUsersFile) {
    const auto dir = orvex::test::tempDir();
    {
        SCOPED_TRACE("unwritable output");
        const auto out = dir / "no folder" / "out.mp4";
        EXPECT_EQ(exportWith({"--console", "--export_pano", "-i", mRec.dir.string(), "-o", out.string()},
                             "unwritable"),
                  1);
        EXPECT_EQ(orvex::test::linesStartingWith(mLog, "console export"), 1u) << mLog;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    {
        // The program inherits a file-size limit its output outgrows: the encoder's writes fail
        // half-way (its log is cut at the limit too, so only the outcome is judged).
        SCOPED_TRACE("encoder stopped by a full disk");
        const auto out = dir / "full.mp4";
        placeUsersFile(out);
        std::unique_ptr<OrvexProcess> orvex;
        {
            orvex::test::FileSizeLimit limit(32 * 1024);
            ASSERT_TRUE(limit.active());
            orvex = std::make_unique<OrvexProcess>(
                std::vector<std::string>{"--console", "--export_pano", "-i", mRec.dir.string(), "-o",
                                         out.string()},
                kEnv, "full");
        }
        EXPECT_EQ(orvex->wait(300), 1);
        EXPECT_TRUE(usersFileSurvived(out));
    }
    {
        SCOPED_TRACE("program ended while exporting");
        const auto out = dir / "ended.mp4";
        placeUsersFile(out);
        OrvexProcess orvex({"--console", "--export_pano", "-i", mRec.dir.string(), "-o", out.string()}, kEnv,
                           "ended");
        ASSERT_TRUE(orvex.waitForOutput("use encoder [", 120)) << orvex.output();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        orvex.terminate();
        EXPECT_EQ(orvex.wait(120), 1);
        const std::string log = orvex.output();
        EXPECT_EQ(orvex::test::linesStartingWith(log, "console export"), 1u) << log;
        EXPECT_TRUE(usersFileSurvived(out));
    }
    {
        SCOPED_TRACE("program killed while exporting");
        const auto out = dir / "killed.mp4";
        placeUsersFile(out);
        OrvexProcess orvex({"--console", "--export_pano", "-i", mRec.dir.string(), "-o", out.string()}, kEnv,
                           "killed");
        ASSERT_TRUE(orvex.waitForOutput("use encoder [", 120)) << orvex.output();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        orvex.killHard();
        EXPECT_EQ(orvex.wait(120), 128 + SIGKILL);
        std::ifstream in(out);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, kUsersFile);
    }
}

namespace {

// A recording of 4 s whose tone steps by 100 Hz at every tenth frame: where a step lands in the
// exported sound shows where that source frame's sound went.
constexpr int kSyncFrames = 120, kToneStep = 10, kRate = 48000;

orvex::test::RecordingFolder steppedToneRecording() {
    orvex::test::RecordingFolder rec;
    rec.dir = orvex::test::tempDir() / "stepped_tone";
    std::filesystem::remove_all(rec.dir);
    const std::string binary = std::getenv("ORVEX_BINARY_DIR");
    media_test::mustRun(media_test::quote(binary + "/tools/orvex_synthcam") +
                        " recording --still --out-dir " + media_test::quote(rec.dir) + " --tools " +
                        media_test::quote(orvex::test::sourcePath("tools")) + " --frames " +
                        std::to_string(kSyncFrames) + " --tone-step-frames " + std::to_string(kToneStep));
    rec.size = 256;
    rec.frames = kSyncFrames;
    return rec;
}

// Power of one frequency over a stretch (Goertzel), relative to the stretch's energy.
double toneShare(const std::vector<double>& s, size_t from, size_t count, double frequency) {
    // Hann-weighted, so that neither tone of a step leaks more into the other's measure.
    const double w = 2 * M_PI * frequency / kRate;
    std::complex<double> acc = 0;
    double energy = 0;
    for (size_t i = 0; i < count && from + i < s.size(); ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * (double(i) + 0.5) / double(count));
        acc += hann * s[from + i] * std::polar(1.0, -w * double(i));
        energy += hann * hann * s[from + i] * s[from + i];
    }
    return energy <= 1e-9 ? 0 : std::norm(acc) / (double(count) * energy);
}

double toneHz(int sourceFrame) {
    return 500.0 + 100.0 * (sourceFrame / kToneStep);
}

// Where, near `around` (seconds), the sound turns from the tone `before` to `after` (a frequency,
// or 0 for silence): the centre of the first 1024-sample window that holds more of the new sound
// than of the old. -1 when it does not turn within 0.2 s.
double turnAt(const std::vector<double>& s, double around, double before, double after) {
    const size_t window = 1024;
    auto share = [&](size_t from, double hz) {
        if (hz > 0) return toneShare(s, from, window, hz);
        double energy = 0;
        for (size_t i = 0; i < window && from + i < s.size(); ++i) energy += s[from + i] * s[from + i];
        return std::sqrt(energy / window) < 0.02 ? 0.5 : 0.0;  // silence "holds" half, as a clean tone
    };
    const long first = long((around - 0.2) * kRate) - long(window / 2);
    const long last = long((around + 0.2) * kRate) - long(window / 2);
    for (long from = std::max(0L, first); from <= last && size_t(from) + window <= s.size(); from += 24) {
        const double now = share(size_t(from), after);
        if (now > 0.25 && now > share(size_t(from), before)) return (double(from) + window / 2.0) / kRate;
    }
    return -1;
}

}  // namespace

// Five cuts and a range at twice the speed: the tone steps (and the silence of the fast range)
// land within a frame of the frames that carry them, from the first cut to the end.
TEST_F(HeadlessExport, AfterFiveCutsAndAFastRangeTheSoundStaysWithItsFrames) {
    const orvex::test::RecordingFolder rec = steppedToneRecording();
    const auto out = orvex::test::tempDir() / "five_cuts.mp4";
    const std::string cuts =
        "type=head;desc=five cuts|type=ctvd;wid=0;t0=0;t1=850000|type=ctvd;wid=0;t0=1050000;t1=1590000|"
        "type=ctvd;wid=0;t0=1820000;t1=2290000|type=ctvd;wid=0;t0=2490000;t1=2990000|"
        "type=ctvd;wid=0;t0=3090000;t1=3490000|type=ctvd;wid=0;t0=3590000;t1=4000000|"
        "type=chsp;wid=0;t0=2590000;t1=2790000;speed=2";
    ASSERT_EQ(
        exportWith({"--console", "--export_pano", "-i", rec.dir.string(), "-t", cuts, "-o", out.string()},
                   "five_cuts"),
        0)
        << mLog;
    const headless_export::Probe p = headless_export::probe(out);
    const headless_export::MarkReader reader(rec, p.width, p.height);
    const std::vector<int> frames = headless_export::sourceFrames(out, reader, p.width, p.height);
    // The kept frames: 0-25, 32-47, 55-68, 75-77, 78-83 every second one, 84-89, 93-104, 108-119.
    std::vector<int> expected;
    auto keep = [&](int from, int to, int step) {
        for (int f = from; f <= to; f += step) expected.push_back(f);
    };
    keep(0, 25, 1), keep(32, 47, 1), keep(55, 68, 1), keep(75, 77, 1), keep(78, 83, 2), keep(84, 89, 1),
        keep(93, 104, 1), keep(108, 119, 1);
    std::string shown;
    for (const int f : frames) shown += std::to_string(f) + " ";
    std::printf("source frames: %s\n", shown.c_str());
    // The clock's step out of the fast range can show its last frame twice.
    std::vector<int> distinct = frames;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct, expected);
    EXPECT_LE(frames.size(), expected.size() + 1);

    // The measure itself, on the source's own steps (it hears a step 3 to 6 ms late).
    {
        std::vector<double> source;
        const std::vector<int16_t> pcm = media_test::decodeAudio(rec.dir / "0.mp4");
        for (size_t i = 0; i < pcm.size(); i += 2) source.push_back(pcm[i] / 32768.0);
        for (int f = kToneStep; f < kSyncFrames; f += kToneStep) {
            const double due = f / 30.0;
            const double at = turnAt(source, due, toneHz(f - 1), toneHz(f));
            std::printf("source step at frame %d: heard %+.1f ms off\n", f, (at - due) * 1000);
            EXPECT_NEAR(at, due, 0.008) << "the source's step at frame " << f;
        }
    }
    std::vector<double> sound;
    const std::vector<int16_t> pcm = media_test::decodeAudio(out);
    for (size_t i = 0; i < pcm.size(); i += 2) sound.push_back(pcm[i] / 32768.0);
    const double videoS = double(frames.size()) / 30;
    std::printf("video %.4f s, audio %.4f s\n", videoS, double(sound.size()) / kRate);
    EXPECT_NEAR(double(sound.size()) / kRate, videoS, 1024.0 / kRate);

    // Every change of sound between two output frames: a tone step, a cut, the fast range's
    // silence and back.
    auto soundOf = [](int f) { return f >= 78 && f <= 83 ? 0.0 : toneHz(f); };
    int measured = 0;
    double worst = 0;
    for (size_t j = 1; j < frames.size(); ++j) {
        const double before = soundOf(frames[j - 1]), after = soundOf(frames[j]);
        if (before == after) continue;
        const double due = double(j) / 30;
        const double at = turnAt(sound, due, before, after);
        std::printf("output frame %zu (source %d): %.0f -> %.0f Hz due %.4f s, heard %.4f s (%+.1f ms)\n", j,
                    frames[j], before, after, due, at, (at - due) * 1000);
        EXPECT_NEAR(at, due, 1.0 / 30) << "output frame " << j << " (source frame " << frames[j] << ")";
        worst = std::max(worst, std::fabs(at - due));
        ++measured;
    }
    std::printf("%d changes, worst %.1f ms\n", measured, worst * 1000);
    EXPECT_GE(measured, 12);
}

// A second lens file shorter than the first ends the export with it: the file is complete up to
// there, and the log says how long it is against the edit.
TEST_F(HeadlessExport, AShorterSecondLensEndsTheExportWithAWarningOfItsLength) {
    const auto dir = orvex::test::tempDir() / "short_lens";
    std::filesystem::remove_all(dir);
    std::filesystem::copy(mRec.dir, dir, std::filesystem::copy_options::recursive);
    const auto lens1 = dir / mRec.lensFiles[1];
    const auto half = dir / "half.mp4";
    media_test::mustRun("ffmpeg -nostdin -v error -y -i " + media_test::quote(lens1) +
                        " -map 0 -c copy -frames:v 30 " + media_test::quote(half));
    std::filesystem::rename(half, lens1);
    const auto out = orvex::test::tempDir() / "short_lens.mp4";
    ASSERT_EQ(exportWith({"--console", "--export_pano", "-w", "256", "-h", "128", "-i", dir.string(), "-o",
                          out.string()},
                         "short_lens"),
              0)
        << mLog;
    EXPECT_NE(mLog.find("the export ends early: it is 1.00 s long, the edit 1.96 s"), std::string::npos)
        << mLog;
    EXPECT_NEAR(headless_export::probe(out).durationS, 1.0, headless_export::kOneFrameS);
}
