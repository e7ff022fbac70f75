// Stabilisation through the export view: the synthetic camera records its grid scene while it
// turns 90 degrees about the vertical (its motion log beside the lens files says so); the decoded
// lens frames go through the view as I420 sets, and the first pano view's flat pass, with the
// view's sensor helper reading that log, must show every coloured marker of the scene back at its
// place at each frame time. With stabilisation off the markers travel with
// the camera, which is what shows the check can fail.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "tests/views/ExportViewTestSupport.h"

using StitchVideo::DecodeToStitch;

namespace {

constexpr int kLens = 512, kFrames = 60, kPanoW = 2 * kLens, kPanoH = kLens;
// Markers are discs of 4 degrees radius; the stitched frame has 2.8 pixels a degree. At rest the
// stitch and the centroids place them within 1.2 degrees (0.91 measured). While the camera
// turns at 90 degrees a second, two errors the view does not undo come on top: lens 1 exposes
// 16 ms after lens 0 (1.44 degrees on its markers), and the synthetic camera reads all rows out
// at once while the pass spreads each frame's rotation over the 31.5 ms rolling-shutter readout
// (up to 1.42 degrees at the rows farthest from the middle, less over a marker's rows). The
// bound while turning is 2.5 degrees (2.31 measured), well short of the 90 degrees the markers
// move without stabilisation.
constexpr double kRestToleranceDeg = 1.2, kTurnToleranceDeg = 2.5;

struct Recording {
    std::string dir;
    std::vector<uint8_t> planes[2];  // every frame's I420 picture of each lens, back to back
    int64_t firstFrameUs = 0;
    std::vector<double> yawDeg;
};

const Recording& recording() {
    static Recording rec = [] {
        Recording r;
        const auto dir = orvex::test::tempDir() / "grid";
        r.dir = dir.string();
        const std::string tool = orvex::test::binaryPath("tools/orvex_synthcam").string();
        auto made = orvex::test::run(tool + " recording --kind grid --size " + std::to_string(kLens) +
                                     " --frames " + std::to_string(kFrames) + " --audio none --tools " +
                                     ORVEX_SOURCE_DIR + "/tools --out-dir " + r.dir);
        EXPECT_EQ(made.exitCode, 0) << made.output;
        for (int lens = 0; lens < 2; ++lens) {
            const std::string raw = r.dir + "/lens" + std::to_string(lens) + ".yuv";
            const auto decoded = orvex::test::run("ffmpeg -v error -i " + r.dir + "/" + std::to_string(lens) +
                                                  ".mp4 -f rawvideo -pix_fmt yuv420p -y " + raw);
            EXPECT_EQ(decoded.exitCode, 0) << decoded.output;
            std::ifstream in(raw, std::ios::binary);
            r.planes[lens].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const auto info = nlohmann::json::parse(std::ifstream(r.dir + "/recording.json"));
        r.firstFrameUs = info["first_frame_us"][0].get<int64_t>();
        r.yawDeg = info["yaw_deg"].get<std::vector<double>>();
        return r;
    }();
    return rec;
}

// Frame i of a lens as a decoder's frame pointing into the decoded bytes.
AVFrame* lensFrame(int lens, int index) {
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = f->height = kLens;
    uint8_t* base =
        const_cast<uint8_t*>(recording().planes[lens].data()) + size_t(index) * kLens * kLens * 3 / 2;
    f->data[0] = base;
    f->data[1] = base + kLens * kLens;
    f->data[2] = base + kLens * kLens * 5 / 4;
    f->linesize[0] = kLens;
    f->linesize[1] = f->linesize[2] = kLens / 2;
    return f;
}

// Great-circle distance in degrees between two (longitude, latitude from the top) directions.
double angleBetween(double lon1, double lat1, double lon2, double lat2) {
    const synthcam::Vec3 a = synthcam::worldDirection(lon1, lat1), b = synthcam::worldDirection(lon2, lat2);
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::acos(std::clamp(dot, -1.0, 1.0)) * 180.0 / M_PI;
}

struct Place {
    double longitude = 0, latitude = 0;
    int pixels = 0;
};

// Where each coloured marker of the grid scene is in a panorama (top row first): the centroid on
// the sphere of the pixels of its colour (the twelve colours are far enough apart).
std::vector<Place> markerPlaces(const cv::Mat& pano) {
    std::vector<Place> places;
    for (const synthcam::Marker& m : synthcam::gridMarkers()) {
        const cv::Scalar colour(m.colour[2], m.colour[1], m.colour[0]);
        cv::Mat near;
        cv::inRange(pano, colour - cv::Scalar(60, 60, 60), colour + cv::Scalar(60, 60, 60), near);
        double sx = 0, sy = 0, sz = 0;
        Place p;
        for (int y = 0; y < pano.rows; ++y)
            for (int x = 0; x < pano.cols; ++x) {
                if (!near.at<uint8_t>(y, x)) continue;
                const double lat = (y + 0.5) * 180.0 / pano.rows;
                const synthcam::Vec3 d = synthcam::worldDirection((x + 0.5) * 360.0 / pano.cols, lat);
                const double w = std::sin(lat * M_PI / 180.0);  // pixel area on the sphere
                sx += w * d[0], sy += w * d[1], sz += w * d[2];
                ++p.pixels;
            }
        if (p.pixels > 0) {
            const double n = std::sqrt(sx * sx + sy * sy + sz * sz);
            synthcam::directionAngles({sx / n, sy / n, sz / n}, p.longitude, p.latitude);
        }
        places.push_back(p);
    }
    return places;
}

// The largest distance of a marker seen whole in the frame from its true place in the scene;
// 180 when fewer than six are. A marker partly hidden by a frame mark or a lens's fading edge
// has its centroid pulled aside, so only markers with at least 85 % of the pixels they have in
// the true panorama count.
double worstMiss(const std::vector<Place>& seen, std::string* detail) {
    static const std::vector<Place> whole =
        markerPlaces(synthcam::renderEquirect(synthcam::SceneKind::Grid, kPanoW, kPanoH, 2));
    double worst = 0;
    int compared = 0;
    const auto& truth = synthcam::gridMarkers();
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].pixels < 0.85 * whole[i].pixels) continue;
        ++compared;
        const double d =
            angleBetween(truth[i].longitude, truth[i].latitude, seen[i].longitude, seen[i].latitude);
        if (d > worst) {
            worst = d;
            *detail = "marker " + std::to_string(i) + " " + std::to_string(d) + " deg from its place (" +
                      std::to_string(seen[i].pixels) + " of " + std::to_string(whole[i].pixels) + " pixels)";
        }
    }
    if (compared < 6) {
        *detail = "only " + std::to_string(compared) + " markers seen whole";
        return 180.0;
    }
    return worst;
}

class ExportViewStabilization : public exportview_test::ExportViewTest {};

}  // namespace

TEST_F(ExportViewStabilization, MarkersStayAtTheirPlacesWhileTheCameraTurns) {
    const Recording& rec = recording();
    ASSERT_EQ(rec.planes[0].size(), size_t(kFrames) * kLens * kLens * 3 / 2);
    ASSERT_EQ(rec.yawDeg.size(), size_t(kFrames));
    StitchVideo::StitchInfo media;
    media.url = media.workDir = rec.dir;
    media.width = media.height = kLens;
    media.fps = 30;
    Editor::UIPrograme ctx;
    Editor::ExportView view(nullptr, media);
    ASSERT_NE(view.mSensorHelper, nullptr);
    view.setLensProtected(-1);
    view.setFlatView(true);
    view.setRect(Editor::UIRect(0, 0, 0, 0), Editor::UIRect(0, kPanoW, 0, kPanoH));
    FboBuffer target(GL_RGBA);

    DecodeToStitch set;
    set.lensCount = 2;
    const auto show = [&](int index) {
        EXPECT_TRUE(set.beginFill());
        for (int lens = 0; lens < 2; ++lens) {
            AVFrame* f = lensFrame(lens, index);
            set.upload(lens, kLens, kLens, kLens, f);
            av_frame_free(&f);
        }
        // Media time: the first frame at 0.
        const int64_t time = int64_t(index) * 1000000 / 30;
        set.publish(time);
        EXPECT_TRUE(sensorHelperWaitLoadedPast(view.mSensorHelper, time * 1000));
        view.drawLensCorrectionFrame(&set, ctx);
        set.pts.store(DecodeToStitch::kFree);
        const GLint previous = target.begin(kPanoW, kPanoH);
        glViewport(0, 0, kPanoW, kPanoH);
        glClear(GL_COLOR_BUFFER_BIT);
        view.draw(ctx);
        const auto pixels = orvex::test::readPixels(0, 0, kPanoW, kPanoH);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        cv::Mat bgr;
        cv::cvtColor(cv::Mat(kPanoH, kPanoW, CV_8UC4, const_cast<uint8_t*>(pixels.data())), bgr,
                     cv::COLOR_RGBA2BGR);
        // GL rows come bottom first; the markers are placed top row first.
        cv::flip(bgr, bgr, 0);
        return bgr;
    };

    // The log starts level with the camera's axes on the scene's, so the stabilised frames must
    // show every marker at its true place, before, while and after the camera turns 90 degrees
    // (frame 0 included: the view's reference is the log's first orientation).
    double worstOn = 0;
    int worstFrame = 0;
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<Place> places = markerPlaces(show(i));
        if (i == 0) {
            // The frame marks cover the two markers on the lens axes; the other ten must be seen.
            int seen = 0;
            for (const Place& p : places) seen += p.pixels > 300;
            EXPECT_GE(seen, 10);
        }
        std::string detail;
        const double miss = worstMiss(places, &detail);
        if (miss > worstOn) worstOn = miss, worstFrame = i;
        const bool turning = (i > 0 && rec.yawDeg[size_t(i - 1)] != rec.yawDeg[size_t(i)]) ||
                             (i + 1 < kFrames && rec.yawDeg[size_t(i + 1)] != rec.yawDeg[size_t(i)]);
        EXPECT_LE(miss, turning ? kTurnToleranceDeg : kRestToleranceDeg)
            << "frame " << i << ", camera turned " << rec.yawDeg[size_t(i)] << " deg: " << detail;
    }
    std::printf(
        "stabilised: markers within %.2f deg of their places (worst at frame %d) while the camera "
        "turned %.0f deg\n",
        worstOn, worstFrame, rec.yawDeg.back());

    // Off: at the end of the turn the markers have moved with the camera.
    view.setStabilizationEnabled(false);
    std::string detail;
    const double moved = worstMiss(markerPlaces(show(kFrames - 1)), &detail);
    std::printf("unstabilised: %s\n", detail.c_str());
    EXPECT_GT(moved, 45.0) << detail;
}
