// The look of a clip in its export: a synthetic colour chart (a 2:1 panorama video of flat
// patches written by ffmpeg, limited range, no camera metadata) exported as a panorama through
// the player in process, once untouched and once with a filter or colour key frame as the filter
// and colour-correction states store them. Each patch of an export must match a CPU evaluation of
// the table mix (a preset at 50 %) or of the colour pass's formula (each adjustment at +50 and
// -50) applied to the colour the program reads from the chart file: the patch's mean Y, U and V
// as stored there, turned into RGB by the player's decoding of such a file (BT.601, limited
// range) and rounded to 8 bits as the stitched frame holds it. That is the colour pass's own
// input, so only the export's own 8-bit steps stand between the two (its RGB buffer, then Y and
// 4:2:0 chroma: at most 1.9/255 in blue, 1.8 in red, 1.3 in green); the bound is 2/255 per
// channel.
#include <SDL.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "assets/FilterPresets.h"
#include "export/ExportingPanel.h"
#include "media/AudioPacket.h"
#include "media/StitchInfo.h"
#include "player/PlayerPanel.h"
#include "render/UIPrograme.h"
#include "tests/media/MediaTestUtil.h"
#include "tests/player/TestOptions.h"
#include "tests/support/GlTestContext.h"
#include "tests/support/TestSupport.h"
#include "timeline/KeyFrameManager.h"

namespace {

constexpr int kW = 512, kH = 256, kCols = 8, kRows = 4;

using Rgb = std::array<double, 3>;  // 0..1

// The chart's patch colours, row by row: greys, primaries, secondaries, skin and sky tones.
Rgb patchColour(int col, int row) {
    static const unsigned char table[kRows][kCols][3] = {
        {{20, 20, 20}, {60, 60, 60}, {100, 100, 100}, {128, 128, 128}, {160, 160, 160}, {190, 190, 190},
         {215, 215, 215}, {235, 235, 235}},
        {{200, 40, 40}, {40, 180, 60}, {50, 70, 200}, {210, 200, 50}, {60, 190, 200}, {190, 60, 180},
         {230, 130, 40}, {110, 60, 30}},
        {{220, 170, 140}, {180, 120, 90}, {120, 80, 60}, {90, 140, 210}, {140, 180, 230}, {70, 110, 60},
         {150, 170, 90}, {100, 90, 140}},
        {{240, 90, 110}, {30, 90, 90}, {170, 150, 120}, {80, 40, 90}, {200, 220, 180}, {40, 40, 120},
         {120, 30, 40}, {250, 230, 200}},
    };
    const unsigned char* c = table[row][col];
    return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0};
}

// The chart video: 4 frames of 512 x 256 at 30 per second, at a high bit rate (as the exports,
// "-r" 40 Mbit/s) so that the encoders leave the flat patches nearly as they are.
std::filesystem::path chartVideo() {
    static std::filesystem::path made;
    if (!made.empty()) return made;
    cv::Mat chart(kH, kW, CV_8UC3);
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kCols; ++col) {
            const Rgb c = patchColour(col, row);
            chart(cv::Rect(col * kW / kCols, row * kH / kRows, kW / kCols, kH / kRows))
                .setTo(cv::Scalar(c[2] * 255, c[1] * 255, c[0] * 255));
        }
    const auto dir = orvex::test::tempDir() / "chart";
    std::filesystem::create_directories(dir);
    cv::imwrite((dir / "chart.png").string(), chart);
    made = dir / "chart.mp4";
    media_test::mustRun("ffmpeg -nostdin -v error -y -loop 1 -i " + media_test::quote(dir / "chart.png") +
                        " -frames:v 4 -r 30 -c:v libx264 -pix_fmt yuv420p -b:v 20M -minrate 20M -maxrate 20M -bufsize 2M -x264-params nal-hrd=cbr " + media_test::quote(made));
    return made;
}

double luma(const Rgb& c) {
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}

double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The colour pass on a flat colour (clarity and sharpness see no detail there), with the
// parameters as the pano view hands them over (the stored values scaled).
Rgb colourPass(Rgb c, const float p[12]) {
    const double brightness = p[0], exposure = p[1], gamma = p[2], contrast = p[3], highlights = p[4],
                 shadows = p[5], vibrance = p[6], saturation = p[7], temperature = p[8], tint = p[9];
    for (double& v : c) v *= std::pow(2.0, exposure / 2.0);
    for (double& v : c) v += 0.3 * brightness;
    for (double& v : c) v = (v - 0.5) * (0.5 * contrast + 1.0) + 0.5;
    for (double& v : c) v *= 1.0 + 0.3 * gamma;
    const double l = luma(c);
    for (double& v : c) v += smoothstep(0.5, 1.0, l) * 0.25 * highlights;
    const double k = std::clamp((0.4 - l) / 0.4, 0.0, 1.0);
    for (double& v : c) v += k * k * (3.0 - 2.0 * k) * 0.5 * shadows;
    c[0] += 0.05 * temperature;
    c[2] -= 0.05 * temperature;
    c[1] += 0.025 * tint;
    if (vibrance != 0) {
        const double avg = (c[0] + c[1] + c[2]) / 3, mx = std::max({c[0], c[1], c[2]});
        const double a = (mx - avg) * (-3.0 * vibrance);
        for (double& v : c) v = v + (mx - v) * a;
    }
    const double y = luma(c);
    for (double& v : c) v = y + (v - y) * (saturation + 1.0);
    for (double& v : c) v = std::clamp(v, 0.0, 1.0);
    return c;
}

// Half float to double.
double half(uint16_t h) {
    const int e = (h >> 10) & 0x1f, m = h & 0x3ff;
    const double v = e == 0 ? std::ldexp(m, -24) : std::ldexp(1024 + m, e - 25);
    return (h & 0x8000) ? -v : v;
}

// The preset's table sampled trilinearly at a colour, mixed in by `intensity`.
Rgb tableMix(const FilterPreset& preset, const Rgb& c, double intensity) {
    const int n = preset.lutSize;
    int i0[3];
    double fr[3];
    for (int a = 0; a < 3; ++a) {
        const double x = std::clamp(c[size_t(a)], 0.0, 1.0) * (n - 1);
        i0[a] = std::min(int(x), n - 2);
        fr[a] = x - i0[a];
    }
    Rgb out{0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        double w = 1;
        int idx[3];
        for (int a = 0; a < 3; ++a) {
            const int bit = (corner >> a) & 1;
            idx[a] = i0[a] + bit;
            w *= bit ? fr[a] : 1 - fr[a];
        }
        const size_t base = ((size_t(idx[2]) * n + size_t(idx[1])) * n + size_t(idx[0])) * 3;
        for (int ch = 0; ch < 3; ++ch) out[size_t(ch)] += w * half(preset.lutData[base + size_t(ch)]);
    }
    for (int ch = 0; ch < 3; ++ch)
        out[size_t(ch)] = std::clamp(c[size_t(ch)] + (out[size_t(ch)] - c[size_t(ch)]) * intensity, 0.0, 1.0);
    return out;
}

// A W x H full-range I420 picture back to BGR floats (0..255) through the inverse of
// Y = luma(c), U = c . (-0.1146, -0.3854, 0.5) + 0.5, V = c . (0.5, -0.4542, -0.0458) + 0.5.
cv::Mat yuvToBgr(const uint8_t* planes) {
    const cv::Matx33d toYuv(0.2126, 0.7152, 0.0722, -0.1146, -0.3854, 0.5, 0.5, -0.4542, -0.0458);
    const cv::Matx33d back = toYuv.inv();
    const uint8_t* y = planes;
    const uint8_t* u = planes + kW * kH;
    const uint8_t* v = u + kW * kH / 4;
    cv::Mat bgr(kH, kW, CV_32FC3);
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c) {
            const size_t ci = size_t(r / 2) * (kW / 2) + size_t(c / 2);
            const cv::Vec3d yuv(y[size_t(r) * kW + size_t(c)] / 255.0, u[ci] / 255.0 - 0.5, v[ci] / 255.0 - 0.5);
            const cv::Vec3d rgb = back * yuv;
            bgr.at<cv::Vec3f>(r, c) = cv::Vec3f(float(std::clamp(rgb[2], 0.0, 1.0) * 255),
                                                float(std::clamp(rgb[1], 0.0, 1.0) * 255),
                                                float(std::clamp(rgb[0], 0.0, 1.0) * 255));
        }
    return bgr;
}

class LookExport : public ::testing::Test {
protected:
    void SetUp() override {
        ORVEX_REQUIRE_GL(mGl);
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        mCtx = std::make_unique<Editor::UIPrograme>();
    }
    void TearDown() override {
        mCtx.reset();
        orvex::test::setProgramOptions({});
        gStitchInfo = StitchVideo::StitchInfo();
        gKeyFrameManager.clear();
        SDL_Quit();
    }

    // Exports the chart as a panorama with a template; its first frame (BGR), or empty when the
    // export failed.
    cv::Mat exportFrame(const std::string& name, const std::string& keyFrames) {
        return exportFrameOf(chartVideo().string(), name, keyFrames, 0);
    }
    // The same for any input, frame `index` of the export.
    cv::Mat exportFrameOf(const std::string& input, const std::string& name, const std::string& keyFrames,
                          int index) {
        const auto out = orvex::test::tempDir() / (name + ".mp4");
        std::filesystem::remove(out);
        orvex::test::setProgramOptions({"--console", "--export_pano", "-i", input, "-r", "40",
                                        "-t", "type=head;desc=look" + keyFrames, "-o", out.string()});
        gStitchInfo = StitchVideo::stitchInfoFromCommandLine(gCommandLine);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        StitchVideo::AudioPacket hub;
        int result = -1;
        {
            auto panel = std::make_unique<Editor::PlayerPanel>(nullptr, nullptr, [this] { return mNowNs; });
            panel->decodeState().mAudioHub = &hub;
            if (panel->init(gStitchInfo, mGl.display(), mGl.context()) != 0) return {};
            // The export ends the program when it is done; it waits on that, not on a time.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            bool quit = false;
            while (!quit && std::chrono::steady_clock::now() < deadline) {
                mNowNs += 34'000'000;
                const int64_t before = panel->shownFrames();
                panel->drawSelf(*mCtx);
                SDL_Event e;
                while (SDL_PollEvent(&e)) {
                    if (e.type == SDL_QUIT) quit = true;
                    if (panel->exportingPanel() && e.type >= 0x8003 && e.type <= 0x8FFF)
                        panel->exportingPanel()->dispatchSDLMessage(e);
                }
                if (panel->shownFrames() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (quit) result = Editor::ExportingPanel::consoleExportResult();
        }
        if (result != 0) return {};
        // The first frame's planes as written (BT.709, full range) and turned back into RGB
        // with the exact inverse of the export's conversion, so that no other decoder's matrix
        // stands between the two exports.
        const auto raw = out.parent_path() / (name + ".yuv");
        media_test::mustRun("ffmpeg -nostdin -v error -y -i " + media_test::quote(out) +
                            " -vf 'select=eq(n\\," + std::to_string(index) + ")' -vsync 0 -frames:v 1 -f rawvideo " +
                            media_test::quote(raw));
        const std::string planes = orvex::test::readFile(raw);
        if (planes.size() != size_t(kW) * kH * 3 / 2) return {};
        const cv::Mat frame = yuvToBgr(reinterpret_cast<const uint8_t*>(planes.data()));
        if (const char* dir = std::getenv("ORVEX_BINARY_DIR")) {
            std::filesystem::create_directories(std::filesystem::path(dir) / "screenshots");
            cv::Mat shown;
            frame.convertTo(shown, CV_8UC3);
            cv::imwrite((std::filesystem::path(dir) / "screenshots" / ("states_look_" + name + ".png")).string(), shown);
        }
        return frame;
    }
    // The chart's colours where they show flat in the untouched export (the single 2:1 video is
    // stitched as two lenses, so the patches are bent and blended at the seams): a mask per
    // colour of the pixels within 12 of it, shrunk by 3 pixels; colours with fewer than 40 such
    // pixels are left out. The masks' patches go into mMaskPatch.
    void makeMasks(const cv::Mat& reference) {
        for (int i = 0; i < kCols * kRows; ++i) {
            const Rgb c = patchColour(i % kCols, i / kCols);
            const cv::Scalar bgr(c[2] * 255, c[1] * 255, c[0] * 255);
            cv::Mat mask;
            cv::inRange(reference, bgr - cv::Scalar(12, 12, 12), bgr + cv::Scalar(12, 12, 12), mask);
            cv::erode(mask, mask, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7)));
            if (cv::countNonZero(mask) >= 40) {
                mMasks.push_back(mask);
                mMaskPatch.push_back(i);
            }
        }
    }
    // The mean colour of each mask's pixels in a frame.
    std::vector<Rgb> means(const cv::Mat& frame) const {
        std::vector<Rgb> out;
        for (const cv::Mat& mask : mMasks) {
            const cv::Scalar m = cv::mean(frame, mask);
            out.push_back({m[2] / 255.0, m[1] / 255.0, m[0] / 255.0});
        }
        return out;
    }
    std::vector<Rgb> exportPatches(const std::string& name, const std::string& keyFrames) {
        const cv::Mat frame = exportFrame(name, keyFrames);
        if (frame.empty()) return {};
        return means(frame);
    }
    // The untouched export's patches; it also makes the masks.
    const std::vector<Rgb>& untouched() {
        if (mUntouched.empty()) {
            const cv::Mat frame = exportFrame("untouched", "");
            if (frame.empty()) return mUntouched;
            makeMasks(frame);
            mUntouched = means(frame);
        }
        return mUntouched;
    }
    // Per patch of the chart, the colour the player reads from the chart file: the mean of the
    // patch's stored Y, U and V (8 pixels inside its edges left out) through the decoding of an
    // untagged limited-range picture under 720 lines, held with 8 bits a channel as the
    // stitched frame holds it before the colour pass.
    const std::vector<Rgb>& chartAsRead() {
        if (!mAsRead.empty()) return mAsRead;
        const auto raw = orvex::test::tempDir() / "chart" / "chart.yuv";
        media_test::mustRun("ffmpeg -nostdin -v error -y -i " + media_test::quote(chartVideo()) +
                            " -frames:v 1 -f rawvideo -pix_fmt yuv420p " + media_test::quote(raw));
        const std::string planes = orvex::test::readFile(raw);
        if (planes.size() != size_t(kW) * kH * 3 / 2) return mAsRead;
        const cv::Mat y(kH, kW, CV_8UC1, const_cast<char*>(planes.data()));
        const cv::Mat u(kH / 2, kW / 2, CV_8UC1, const_cast<char*>(planes.data()) + kW * kH);
        const cv::Mat v(kH / 2, kW / 2, CV_8UC1, const_cast<char*>(planes.data()) + kW * kH * 5 / 4);
        constexpr int pw = kW / kCols, ph = kH / kRows, inset = 8;
        for (int i = 0; i < kCols * kRows; ++i) {
            const cv::Rect patch((i % kCols) * pw + inset, (i / kCols) * ph + inset, pw - 2 * inset,
                                 ph - 2 * inset);
            const cv::Rect chroma(patch.x / 2, patch.y / 2, patch.width / 2, patch.height / 2);
            const double luma = (cv::mean(y(patch))[0] - 16) / 219;
            const double cb = (cv::mean(u(chroma))[0] - 128) / 224, cr = (cv::mean(v(chroma))[0] - 128) / 224;
            Rgb c{luma + 1.402 * cr, luma - 0.344136 * cb - 0.714136 * cr, luma + 1.772 * cb};
            for (double& x : c) x = std::round(std::clamp(x, 0.0, 1.0) * 255) / 255;
            mAsRead.push_back(c);
        }
        return mAsRead;
    }
    // The largest channel difference, in 1/255, between the exported patches and `expected` of
    // the chart's colours as read.
    template <typename Expected>
    double worst(const std::vector<Rgb>& exported, Expected expected, std::string* where) {
        double w = 0;
        for (size_t i = 0; i < exported.size(); ++i) {
            const Rgb e = expected(chartAsRead().at(size_t(mMaskPatch.at(i))));
            for (int ch = 0; ch < 3; ++ch) {
                const double d = std::fabs(exported[i][size_t(ch)] - e[size_t(ch)]) * 255;
                if (d > w) {
                    w = d;
                    char text[128];
                    std::snprintf(text, sizeof text, "patch %d channel %d: %.2f against %.2f", mMaskPatch[i], ch,
                                  exported[i][size_t(ch)] * 255, e[size_t(ch)] * 255);
                    *where = text;
                }
            }
        }
        return w;
    }

    orvex::test::GlContext mGl;
    std::unique_ptr<Editor::UIPrograme> mCtx;
    int64_t mNowNs = 1'000'000'000;
    std::vector<Rgb> mUntouched;
    std::vector<Rgb> mAsRead;
    std::vector<cv::Mat> mMasks;
    std::vector<int> mMaskPatch;
};

// What the export may add to a patch's colour, in 1/255 per channel.
constexpr double kBound = 2.0;

TEST_F(LookExport, UntouchedIsTheChartAsRead) {
    // Most of the chart's colours show flat somewhere in the untouched export.
    ASSERT_GE(untouched().size(), 20u);
    ASSERT_EQ(chartAsRead().size(), size_t(kCols * kRows));
    std::string where;
    const double w = worst(untouched(), [](const Rgb& c) { return c; }, &where);
    std::printf("untouched: worst %.2f/255 (%s)\n", w, where.c_str());
    EXPECT_LE(w, kBound) << where;
}

TEST_F(LookExport, APresetAtHalfIsTheTableMix) {
    ASSERT_GE(untouched().size(), 20u);
    const int id = filterPresets()[4].id;
    const FilterPreset* preset = findFilterPreset(id);
    ASSERT_NE(preset, nullptr);
    const auto graded =
        exportPatches("preset", "|type=filter;wid=65535;t0=0;t1=1001;id=" + std::to_string(id) + ";intensity=0.5");
    ASSERT_EQ(graded.size(), untouched().size());
    std::string where;
    const double w = worst(graded, [&](const Rgb& c) { return tableMix(*preset, c, 0.5); }, &where);
    std::printf("preset %d at 50 %%: worst %.2f/255 (%s)\n", id, w, where.c_str());
    EXPECT_LE(w, kBound) << where;
    // The mix does change the picture, so the comparison can tell.
    std::string none;
    EXPECT_GT(worst(graded, [](const Rgb& c) { return c; }, &none), 3 * kBound);
}

TEST_F(LookExport, EachAdjustmentAtPlusAndMinusFiftyFollowsTheFormula) {
    ASSERT_GE(untouched().size(), 20u);
    static const char* kNames[12] = {"brightness", "exposure", "gamma",       "contrast", "highlights", "shadows",
                                     "vibrance",   "saturation", "temperature", "tint",   "clarity",    "sharpness"};
    // The factors by which the pano view scales a stored value before the pass.
    static const float kFactor[12] = {1, 1, 0.6f, 1, 1, 0.25f, 0.5f, 0.5f, 1, 0.5f, 1, 1};
    for (int k = 0; k < 12; ++k) {
        for (const int value : {50, -50}) {
            if (value < 0 && (k == 2 || k == 10 || k == 11)) continue;  // 0 to 100 only
            SCOPED_TRACE(std::string(kNames[k]) + " " + std::to_string(value));
            std::string frame = "|type=color;wid=65535;t0=0;t1=1001";
            float params[12] = {};
            for (int i = 0; i < 12; ++i) {
                const int v = i == k ? value : 0;
                frame += ";" + std::string(kNames[i]) + "=" + std::to_string(v);
                const float f = (i == 7 && v < 0) ? 1.0f : kFactor[i];
                params[i] = float(v) * f / 100.0f;
            }
            const auto graded = exportPatches(std::string(kNames[k]) + std::to_string(value), frame);
            ASSERT_EQ(graded.size(), untouched().size());
            std::string where;
            const double w = worst(graded, [&](const Rgb& c) { return colourPass(c, params); }, &where);
            std::printf("%s %+d: worst %.2f/255 (%s)\n", kNames[k], value, w, where.c_str());
            EXPECT_LE(w, kBound) << where;
        }
    }
}

// The tilt of the horizon in a panorama of the synthetic grid scene (sky above, ground below),
// in degrees: in each column the row where the picture turns from the sky's blue to the
// ground's brown (within 40 degrees of the middle), fitted as c + a sin(longitude) + b cos(longitude); the tilt is the amplitude
// sqrt(a^2 + b^2). -1 when fewer than half the columns show a horizon.
double horizonTiltDeg(const cv::Mat& bgr) {
    std::vector<double> lon, lat;
    const int h = bgr.rows, w = bgr.cols;
    auto isSky = [](const cv::Vec3f& p) { return p[0] > p[2] + 15 && p[0] < 160; };
    auto isGround = [](const cv::Vec3f& p) { return p[2] > p[0] + 15 && p[2] < 160; };
    for (int x = 0; x < w; ++x) {
        // The horizon lies under the scene's equator line: the first ground row with sky a few
        // rows above it (the constant offset goes into c).
        for (int y = h / 2 - h * 40 / 180; y < h / 2 + h * 40 / 180; ++y) {
            if (isGround(bgr.at<cv::Vec3f>(y, x)) && isSky(bgr.at<cv::Vec3f>(y - 5, x))) {
                lon.push_back((x + 0.5) * 2 * M_PI / w);
                lat.push_back((y + 0.5) * 180.0 / h - 90.0);
                break;
            }
        }
    }
    if (lon.size() < size_t(w) / 2) return -1;
    // Least squares over (1, sin, cos).
    cv::Mat A(int(lon.size()), 3, CV_64F), b(int(lon.size()), 1, CV_64F);
    for (size_t i = 0; i < lon.size(); ++i) {
        A.at<double>(int(i), 0) = 1;
        A.at<double>(int(i), 1) = std::sin(lon[i]);
        A.at<double>(int(i), 2) = std::cos(lon[i]);
        b.at<double>(int(i), 0) = lat[i];
    }
    cv::Mat fit;
    cv::solve(A, b, fit, cv::DECOMP_SVD);
    return std::hypot(fit.at<double>(1), fit.at<double>(2));
}

// The tilt that stabilisation off leaves in frame `index` when it is smoothed with `lerp`: the
// correction starts at the first frame's and then moves, once a frame, towards the camera's own
// orientation by min(1, a / 60) x lerp of the way, a being half the angle still to go (the
// quaternions' angle) in degrees; lerp 1 jumps there. `rollDeg` is the camera's roll per frame.
// All turns share one axis, so angles add.
double glideTiltDeg(const std::vector<double>& rollDeg, size_t index, double lerp) {
    double tilt = rollDeg.at(0);
    for (size_t n = 1; n <= index; ++n) {
        const double a = std::fabs(rollDeg[n] - tilt) / 2;
        const double f = lerp > 0.9999 ? 1.0 : std::min(1.0, a / 60) * lerp;
        tilt += f * (rollDeg[n] - tilt);
    }
    return tilt;
}

// A recording of the grid scene by the synthetic camera whose motion log rolls it by 20 degrees
// about its view axis within the first 0.4 s and holds it there, exported as a panorama with a
// stabilisation key frame; the horizon of frame 18 (0.6 s) is measured. Full lock keeps it level.
// Off lets the camera's roll through, smoothed by the key frame's lerp: with lerp 1 at once (the
// whole 20 degrees), with the state's default 0.3 the correction glides towards the camera and
// has let through only about 7.5 of them by then. A key frame of window 65535 (all windows, as
// templates write it) is one of the view's own.
TEST_F(LookExport, StabilisationModesLevelOrFollowTheCameraRoll) {
    const auto dir = orvex::test::tempDir() / "rolling";
    const auto made = orvex::test::run(orvex::test::binaryPath("tools/orvex_synthcam").string() +
                                       " recording --kind grid --size 256 --frames 24 --audio none"
                                       " --trajectory 0:0:0:0,0.4:0:0:20,0.8:0:0:20 --tools " +
                                       std::string(ORVEX_SOURCE_DIR) + "/tools --out-dir " + dir.string());
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // The camera's roll per frame, from the recording's truth (turns about the view axis alone).
    std::vector<double> rollDeg;
    const auto truth = nlohmann::json::parse(orvex::test::readFile(dir / "recording.json"));
    for (const auto& q : truth.at("world_to_camera"))
        rollDeg.push_back(2 * std::acos(std::min(1.0, std::fabs(q.at(3).get<double>()))) * 180 / M_PI);
    ASSERT_GE(rollDeg.size(), 19u);
    ASSERT_NEAR(rollDeg[18], 20.0, 0.01);

    constexpr size_t kFrame = 18;
    struct Case {
        const char* name;
        int wid, axis;
        double lerp;
        double expectedDeg;
    };
    const Case cases[] = {
        {"roll_mode3", 0, 3, 0.3, 0.0},
        {"roll_mode0_lerp1", 0, 0, 1.0, glideTiltDeg(rollDeg, kFrame, 1.0)},
        {"roll_mode0_lerp03", 0, 0, 0.3, glideTiltDeg(rollDeg, kFrame, 0.3)},
        {"roll_mode0_all_windows", 65535, 0, 1.0, glideTiltDeg(rollDeg, kFrame, 1.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char frame[128];
        std::snprintf(frame, sizeof frame, "|type=stab;wid=%d;t0=0;t1=1001;axis=%d;lerp=%.2f", c.wid, c.axis,
                      c.lerp);
        const cv::Mat exported = exportFrameOf(dir.string(), c.name, frame, int(kFrame));
        ASSERT_FALSE(exported.empty());
        const double tilt = horizonTiltDeg(exported);
        std::printf("horizon tilt %s: %.2f deg, expected %.2f (camera roll %.2f)\n", c.name, tilt, c.expectedDeg,
                    rollDeg[kFrame]);
        // The panorama has 1.4 pixels a degree and the frame marks hide the horizon in a few
        // columns: level reads as 1.0 degrees (measured 1.03), so the bound is 1.5 degrees.
        EXPECT_GE(tilt, 0);
        EXPECT_NEAR(tilt, c.expectedDeg, 1.5);
    }
}

}  // namespace
