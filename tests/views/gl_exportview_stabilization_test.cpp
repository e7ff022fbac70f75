// Stabilisation through the export view: the synthetic camera records its grid scene while it
// turns (its motion log beside the lens files says so); the decoded lens frames go through the
// view as I420 sets, and the first pano view's flat pass, with the view's sensor helper reading
// that log, must show every coloured marker of the scene back at its place at each frame time.
// With stabilisation off the markers travel with the camera, which is what shows the check can
// fail. A first recording turns about the vertical alone; a table of recordings turns about each
// axis and all three at once, with the sensor's axes on the camera's and turned off them, and
// the scene's turn left in the output is measured from the markers alone (a rotation fitted to
// where they are seen against where they belong, with this file's own arithmetic).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "tests/views/ExportViewTestSupport.h"
#include "tests/views/PanoReprojection.h"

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

// A synthetic recording of the grid scene, its lens frames decoded to I420.
struct Recording {
    std::string dir;
    int size = 0, frames = 0;
    std::vector<uint8_t> planes[2];  // every frame's I420 picture of each lens, back to back
    std::vector<double> yawDeg;
    std::vector<std::array<double, 4>> worldToCamera;  // per frame: x, y, z, w
};

// The recording `name` made by the synthetic camera with the extra arguments (once per test
// program).
const Recording& recording(const std::string& name, int size, int frames, const std::string& args) {
    static std::map<std::string, Recording> made;
    auto found = made.find(name);
    if (found != made.end()) return found->second;
    Recording& r = made[name];
    r.size = size;
    r.frames = frames;
    r.dir = (orvex::test::tempDir() / name).string();
    const auto run = orvex::test::run(orvex::test::binaryPath("tools/orvex_synthcam").string() +
                                      " recording --kind grid --size " + std::to_string(size) + " --frames " +
                                      std::to_string(frames) + " --audio none " + args + " --tools " +
                                      ORVEX_SOURCE_DIR + "/tools --out-dir " + r.dir);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (int lens = 0; lens < 2; ++lens) {
        const std::string raw = r.dir + "/lens" + std::to_string(lens) + ".yuv";
        const auto decoded = orvex::test::run("ffmpeg -v error -i " + r.dir + "/" + std::to_string(lens) +
                                              ".mp4 -f rawvideo -pix_fmt yuv420p -y " + raw);
        EXPECT_EQ(decoded.exitCode, 0) << decoded.output;
        std::ifstream in(raw, std::ios::binary);
        r.planes[lens].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto info = nlohmann::json::parse(std::ifstream(r.dir + "/recording.json"));
    r.yawDeg = info["yaw_deg"].get<std::vector<double>>();
    r.worldToCamera = info["world_to_camera"].get<std::vector<std::array<double, 4>>>();
    return r;
}

// The export view over a turning recording, as the player drives it: frame sets of its decoded
// I420 lens frames at their media times, the view drawn at a size into a frame buffer. The view
// shows its first pano view flat unless told otherwise.
struct TurningView {
    const Recording& rec;
    Editor::UIPrograme ctx;
    Editor::ExportView view;
    DecodeToStitch set;
    FboBuffer target{GL_RGBA};

    static StitchVideo::StitchInfo media(const Recording& r) {
        StitchVideo::StitchInfo m;
        m.url = m.workDir = r.dir;
        m.width = m.height = r.size;
        m.fps = 30;
        return m;
    }
    TurningView(const Recording& r, int width, int height) : rec(r), view(nullptr, media(r)) {
        view.setLensProtected(-1);
        view.setFlatView(true);
        resize(width, height);
        set.lensCount = 2;
    }
    void resize(int width, int height) {
        view.setRect(Editor::UIRect(0, 0, 0, 0), Editor::UIRect(0, float(width), 0, float(height)));
    }
    // Stitches frame `index` into the view.
    void stitch(int index) {
        const int lens = rec.size;
        const size_t frameBytes = size_t(lens) * lens * 3 / 2;
        EXPECT_TRUE(set.beginFill());
        for (int l = 0; l < 2; ++l) {
            AVFrame* f = av_frame_alloc();
            f->format = AV_PIX_FMT_YUV420P;
            f->width = f->height = lens;
            uint8_t* base = const_cast<uint8_t*>(rec.planes[l].data()) + size_t(index) * frameBytes;
            f->data[0] = base;
            f->data[1] = base + lens * lens;
            f->data[2] = base + lens * lens * 5 / 4;
            f->linesize[0] = lens;
            f->linesize[1] = f->linesize[2] = lens / 2;
            set.upload(l, lens, lens, lens, f);
            av_frame_free(&f);
        }
        const int64_t time = int64_t(index) * 1000000 / 30;
        set.publish(time);
        EXPECT_TRUE(sensorHelperWaitLoadedPast(view.mSensorHelper, time * 1000));
        view.drawLensCorrectionFrame(&set, ctx);
        set.pts.store(DecodeToStitch::kFree);
    }
    // The view drawn over its rectangle, BGR, top row first.
    cv::Mat draw() {
        const int width = int(view.mRect.x1 - view.mRect.x0), height = int(view.mRect.y1 - view.mRect.y0);
        const GLint previous = target.begin(width, height);
        glViewport(0, 0, width, height);
        glClear(GL_COLOR_BUFFER_BIT);
        view.draw(ctx);
        cv::Mat bgr = exportview_test::readBgr(width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        return bgr;
    }
    cv::Mat show(int index) {
        stitch(index);
        return draw();
    }
};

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
    const Recording& rec = recording("grid", kLens, kFrames, "");
    ASSERT_EQ(rec.planes[0].size(), size_t(kFrames) * kLens * kLens * 3 / 2);
    ASSERT_EQ(rec.yawDeg.size(), size_t(kFrames));
    TurningView player(rec, kPanoW, kPanoH);
    ASSERT_NE(player.view.mSensorHelper, nullptr);
    const auto show = [&](int index) { return player.show(index); };
    Editor::ExportView& view = player.view;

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

namespace {

// Directions as the camera names them: x right, y up, -z ahead; the scene's own frame has z
// ahead (longitude 180).
cv::Vec3d cameraAxes(const synthcam::Vec3& d) {
    return {d[0], d[1], -d[2]};
}

// The turn R = Ry(yaw) Rx(pitch) Rz(roll) (degrees, right-handed) of a rotation matrix.
cv::Vec3d yawPitchRoll(const cv::Matx33d& r) {
    const double deg = 180.0 / M_PI;
    return {std::atan2(r(0, 2), r(2, 2)) * deg, std::asin(std::clamp(-r(1, 2), -1.0, 1.0)) * deg,
            std::atan2(r(1, 0), r(1, 1)) * deg};
}

// The rotation matrix of a unit quaternion (x, y, z, w).
cv::Matx33d quaternionMatrix(const std::array<double, 4>& q) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    return {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
            2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
            2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
}

struct SeenMarker {
    cv::Vec3d direction;  // camera axes
    double area = 0;      // on the unit sphere
};

// Each grid marker's centroid on the sphere in a panorama (top row first), by its colour.
std::vector<SeenMarker> seenMarkers(const cv::Mat& pano) {
    std::vector<SeenMarker> out;
    for (const synthcam::Marker& m : synthcam::gridMarkers()) {
        const cv::Scalar colour(m.colour[2], m.colour[1], m.colour[0]);
        cv::Mat near;
        cv::inRange(pano, colour - cv::Scalar(60, 60, 60), colour + cv::Scalar(60, 60, 60), near);
        cv::Vec3d sum(0, 0, 0);
        SeenMarker seen;
        const double pixelArea = (2 * M_PI / pano.cols) * (M_PI / pano.rows);
        for (int y = 0; y < pano.rows; ++y)
            for (int x = 0; x < pano.cols; ++x) {
                if (!near.at<uint8_t>(y, x)) continue;
                const double lat = (y + 0.5) * 180.0 / pano.rows;
                const double w = std::sin(lat * M_PI / 180.0) * pixelArea;
                sum += w * cameraAxes(synthcam::worldDirection((x + 0.5) * 360.0 / pano.cols, lat));
                seen.area += w;
            }
        if (seen.area > 0) seen.direction = cv::normalize(sum);
        out.push_back(seen);
    }
    return out;
}

// The scene's turn in a panorama: the rotation that best carries the markers' true directions
// onto where they are seen (least squares over the markers seen whole, by the singular value
// decomposition), as yaw, pitch and roll; false when fewer than six markers are seen whole. A
// marker partly hidden by a frame mark or a lens's fading edge has its centroid pulled aside, so
// only markers with at least 60 % of their true area on the sphere count (the colour test leaves
// out the blurred rims: markers seen whole keep 65 to 95 %). horizonDeg: the
// largest distance from the horizon of a marker that belongs on it.
bool sceneTurn(const cv::Mat& pano, cv::Vec3d& ypr, double& horizonDeg, int& used) {
    const double markerArea = 2 * M_PI * (1 - std::cos(4.0 * M_PI / 180.0));
    cv::Matx33d h = cv::Matx33d::zeros();
    used = 0;
    horizonDeg = 0;
    const std::vector<SeenMarker> seen = seenMarkers(pano);
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].area < 0.6 * markerArea) continue;
        const synthcam::Marker& m = synthcam::gridMarkers()[i];
        const cv::Vec3d truth = cameraAxes(synthcam::worldDirection(m.longitude, m.latitude));
        h += truth * seen[i].direction.t();
        ++used;
        if (m.latitude == 90)
            horizonDeg = std::max(horizonDeg, std::abs(std::asin(seen[i].direction[1])) * 180.0 / M_PI);
    }
    if (used < 6) return false;
    cv::Mat w, u, vt;
    cv::SVD::compute(cv::Mat(h), w, u, vt);
    cv::Mat r = vt.t() * u.t();
    if (cv::determinant(r) < 0) {
        cv::Mat d = cv::Mat::eye(3, 3, CV_64F);
        d.at<double>(2, 2) = -1;
        r = vt.t() * d * u.t();
    }
    ypr = yawPitchRoll(cv::Matx33d(r));
    return true;
}

struct TurnCase {
    const char* name;
    const char* args;
};

// Every recording starts level, the camera's axes on the scene's, and eases to its last key by
// 1 s (frame 30); frames 10 and 20 are taken while it turns, at up to 45 degrees a second. Lens 1
// exposes with lens 0: the view does not undo a delay between the lenses. The turned IMU has its
// axes 25 degrees off the camera's about a horizontal axis, so the level start that the reader's
// filter assumes is the camera's and the scene is held with no offset. Tilts stay at 8 to 10
// degrees, a hand's shake: the reader low-passes the accelerometer over a hundred samples and
// pulls the tilt towards that late gravity, which leaves about 0.05 degrees of every degree the
// camera has just tilted (1.3 degrees after a roll of 25; 0.2 without accelerometer records), on
// top of the stitch's 0.3 degrees of roll at rest.
const TurnCase kTurnCases[] = {
    {"yaw", "--trajectory 0:0:0:0,1:30:0:0"},
    {"pitch", "--trajectory 0:0:0:0,1:0:10:0"},
    {"roll", "--trajectory 0:0:0:0,1:0:0:8"},
    {"all", "--trajectory 0:0:0:0,1:30:-8:8"},
    {"all_turned_imu", "--trajectory 0:0:0:0,1:30:-8:8 --imu-to-camera 0.153046,0,0.153046,0.976296"},
};

class ExportViewStabilizationAxes : public exportview_test::ExportViewTest,
                                    public ::testing::WithParamInterface<TurnCase> {};

}  // namespace

// At every tenth frame the flat export holds the still scene to within 1 degree of yaw, pitch
// and roll, and the horizon (the markers that belong on it) within 1 degree: in the default mode
// 3 all three axes are locked, so the horizon stays level while the camera rolls and pitches.
// Left-over error: the view spreads each frame's rotation over its 31.5 ms rolling-shutter
// readout while the synthetic camera reads every row at once (up to 0.7 degrees at the top and
// bottom rows at 45 degrees a second, opposite on either side of the middle, so the fit over
// all markers keeps little of it), and the stitch itself (0.3 degrees at rest).
TEST_P(ExportViewStabilizationAxes, TheExportHoldsTheSceneOnEveryAxis) {
    const TurnCase& c = GetParam();
    const Recording& rec = recording(c.name, 256, 31, std::string("--lens1-delay-us 0 ") + c.args);
    const int lens = rec.size, panoW = 4 * lens, panoH = 2 * lens;
    const size_t frameBytes = size_t(lens) * lens * 3 / 2;
    ASSERT_EQ(rec.planes[0].size(), size_t(rec.frames) * frameBytes);
    ASSERT_EQ(rec.worldToCamera.size(), size_t(rec.frames));
    TurningView player(rec, panoW, panoH);
    ASSERT_NE(player.view.mSensorHelper, nullptr);
    const auto show = [&](int index) { return player.show(index); };
    Editor::ExportView& view = player.view;

    constexpr double kToleranceDeg = 1.0;
    for (int i = 0; i < rec.frames; i += 10) {
        // The camera's own turn out of the world, for the report.
        const cv::Vec3d camera = yawPitchRoll(quaternionMatrix(rec.worldToCamera[size_t(i)]).t());
        cv::Vec3d left;
        double horizon = 0;
        int used = 0;
        ASSERT_TRUE(sceneTurn(show(i), left, horizon, used))
            << c.name << " frame " << i << ": " << used << " markers seen whole";
        std::printf(
            "%s frame %2d: camera yaw/pitch/roll %6.2f %6.2f %6.2f, left %5.2f %5.2f %5.2f, "
            "horizon %.2f (%d markers)\n",
            c.name, i, camera[0], camera[1], camera[2], left[0], left[1], left[2], horizon, used);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_LE(std::abs(left[axis]), kToleranceDeg) << c.name << " frame " << i << " axis "
                                                           << "ypr"[axis] << ": " << left[axis] << " deg";
        EXPECT_LE(horizon, kToleranceDeg) << c.name << " frame " << i;
    }
    // Off: the last frame shows the scene turned with the camera.
    view.setStabilizationEnabled(false);
    cv::Vec3d moved;
    double horizon = 0;
    int used = 0;
    ASSERT_TRUE(sceneTurn(show(rec.frames - 1), moved, horizon, used));
    const cv::Vec3d camera = yawPitchRoll(quaternionMatrix(rec.worldToCamera.back()).t());
    EXPECT_GT(cv::norm(moved), 0.5 * cv::norm(camera)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Turns, ExportViewStabilizationAxes, ::testing::ValuesIn(kTurnCases),
                         [](const ::testing::TestParamInfo<TurnCase>& info) { return info.param.name; });

namespace {

// The markers seen whole in both pictures (BGR, same size), and the largest distance in pixels
// between where each shows them; -1 when fewer than `least` are.
double markerShift(const cv::Mat& got, const cv::Mat& want, int least, int* compared) {
    double worst = 0;
    *compared = 0;
    for (const synthcam::Marker& m : synthcam::gridMarkers()) {
        const panoview_test::Blob w = panoview_test::findBlob(want, m.colour);
        if (w.count < 12 || w.touchesEdge) continue;
        const panoview_test::Blob g = panoview_test::findBlob(got, m.colour);
        if (g.count < 12) return 1e9;
        ++*compared;
        worst = std::max(worst, std::hypot(g.x - w.x, g.y - w.y));
    }
    return *compared >= least ? worst : -1;
}

}  // namespace

// While the camera turns about all three axes, the player's live views show the stabilised
// picture as the export holds it: the sphere view shows each marker where the CPU model of the
// sphere pass puts that marker of the exported frame for the view's camera (a marker's place on
// screen against its place in the export), and the flat view at another size shows it at the
// export's place, scaled. A view that turned the frame over, or stabilised in a frame of its
// own, would move the markers by the 8 degrees the camera tilts.
TEST_F(ExportViewStabilization, TheLiveViewsShowWhatTheExportHolds) {
    const Recording& rec =
        recording(kTurnCases[3].name, 256, 31, std::string("--lens1-delay-us 0 ") + kTurnCases[3].args);
    ASSERT_EQ(rec.planes[0].size(), size_t(rec.frames) * rec.size * rec.size * 3 / 2);
    const int panoW = 4 * rec.size, panoH = 2 * rec.size;
    TurningView player(rec, panoW, panoH);
    ASSERT_NE(player.view.mSensorHelper, nullptr);
    for (const int frame : {20, 30}) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        const cv::Mat exported = player.show(frame);

        // The flat view, half the size.
        player.resize(panoW / 2, panoH / 2);
        cv::Mat flat, exportedHalf;
        flat = player.draw();
        cv::resize(exported, exportedHalf, flat.size(), 0, 0, cv::INTER_AREA);
        int compared = 0;
        const double flatShift = markerShift(flat, exportedHalf, 6, &compared);
        std::printf("frame %d: flat view markers within %.2f px of the export's (%d markers)\n", frame,
                    flatShift, compared);
        EXPECT_GE(flatShift, 0) << compared << " markers";
        EXPECT_LE(flatShift, 1.0);

        // The sphere view: 16:9 through the first pano view's camera, as the view key frames set
        // it (none: looking at longitude 180).
        constexpr int kW = 320, kH = 180;
        player.view.setFlatView(false);
        player.resize(kW, kH);
        const cv::Mat screen = player.draw();
        const PanoCamera& camera = player.view.mPanoViews[0]->mCamera;
        const panoview_test::Reference ref(camera.mYaw, camera.mPitch, camera.mRoll, camera.mFov,
                                           camera.mDistance, kW, kH);
        cv::Mat want;
        cv::flip(panoview_test::reproject(exported, ref, kW, kH, panoview_test::Surface::Mesh), want, 0);
        panoview_test::keep("stabilised_sphere_view_" + std::to_string(frame) + ".png", [&] {
            cv::Mat glRows;
            cv::flip(screen, glRows, 0);
            return glRows;
        }());
        const double sphereShift = markerShift(screen, want, 2, &compared);
        std::printf("frame %d: sphere view markers within %.2f px of the export's (%d markers)\n", frame,
                    sphereShift, compared);
        EXPECT_GE(sphereShift, 0) << compared << " markers";
        EXPECT_LE(sphereShift, 1.5);
        player.view.setFlatView(true);
        player.resize(panoW, panoH);
    }
}
