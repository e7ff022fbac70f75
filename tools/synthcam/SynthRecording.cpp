#include "SynthRecording.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "FrameBarcode.h"
#include "Subprocess.h"

namespace synthcam {

namespace {

namespace fs = std::filesystem;

// A unit quaternion (x, y, z, w) applied to a vector.
Vec3 rotate(const Quat& q, const Vec3& v) {
    // v + 2 u x (u x v + w v), u the vector part.
    const Vec3 u = {q[0], q[1], q[2]};
    const auto cross = [](const Vec3& a, const Vec3& b) {
        return Vec3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const Vec3 c = cross(u, v);
    const Vec3 t = cross(u, {c[0] + q[3] * v[0], c[1] + q[3] * v[1], c[2] + q[3] * v[2]});
    return {v[0] + 2 * t[0], v[1] + 2 * t[1], v[2] + 2 * t[2]};
}

// The lens as it looks while the camera has the orientation worldToCamera (the motion log's
// convention: world y up, camera x right, y up, looking along -z; the quaternion takes world
// vectors into the camera frame). A lens records directions of the camera's own panorama frame
// (x right, y up, z forward: longitude 180 ahead), which is the camera frame with z turned
// round; the scene is defined in the same way on the world, which the camera's frame matches at
// the identity orientation. So a recorded direction d is the camera vector (d.x, d.y, -d.z),
// the world vector w = worldToCamera^-1 of it, and the scene is sampled at (w.x, w.y, -w.z).
// A non-empty panorama is the scene instead of kind's.
cv::Mat renderTurned(const SynthLens& lens, SceneKind kind, const cv::Mat& panorama, int size, int ss,
                     const Quat& worldToCamera) {
    const Quat cameraToWorld = {-worldToCamera[0], -worldToCamera[1], -worldToCamera[2], worldToCamera[3]};
    const auto toDirection = [&](double x, double y, Vec3& d) {
        if (!lens.direction(x / size, y / size, d)) return false;
        const Vec3 w = rotate(cameraToWorld, {d[0], d[1], -d[2]});
        d = {w[0], w[1], -w[2]};
        return true;
    };
    if (panorama.empty()) return renderSamples(kind, size, size, ss, toDirection);
    return renderSamplesWith(size, size, ss, toDirection, [&](const Vec3& d) { return samplePanorama(panorama, d); });
}

// The heading of the camera in degrees counter-clockwise seen from above: where its forward
// axis points, projected on the horizontal.
double headingDeg(const Quat& worldToCamera) {
    const Vec3 f =
        rotate({-worldToCamera[0], -worldToCamera[1], -worldToCamera[2], worldToCamera[3]}, {0, 0, -1});
    return std::atan2(-f[0], -f[2]) * 180.0 / M_PI;
}

// One frame time's pictures before their frame-index marks, and the orientations they were
// rendered at.
struct TurnedPictures {
    Quat at0{}, at1{};
    cv::Mat lens0, lens1, preview;
};

std::string toneExpression(const RecordingOptions& o) {
    char text[160];
    if (o.toneHz > 0) {
        std::snprintf(text, sizeof(text), "0.4*sin(2*PI*%.9g*t)", o.toneHz);
        return text;
    }
    // The step number a hair after each frame's start, so that rounding never moves it a sample.
    const double perSecond = o.toneStepFrames > 0 ? double(o.fps) / o.toneStepFrames : 1.0;
    std::snprintf(text, sizeof(text), "0.4*sin(2*PI*(%g+%g*floor(t*%.9g+1e-9))*t)", kToneBaseHz, kToneStepHz,
                  perSecond);
    return text;
}

std::vector<std::string> encoderArgs(const RecordingOptions& o, int width, int height, bool withAudio,
                                     const std::string& out) {
    const double seconds = double(o.frames) / o.fps;
    std::vector<std::string> a = {"ffmpeg",
                                  "-hide_banner",
                                  "-loglevel",
                                  "error",
                                  "-y",
                                  "-f",
                                  "rawvideo",
                                  "-pix_fmt",
                                  "bgr24",
                                  "-s",
                                  std::to_string(width) + "x" + std::to_string(height),
                                  "-framerate",
                                  std::to_string(o.fps),
                                  "-i",
                                  "pipe:0"};
    withAudio = withAudio && o.audio != "none";
    if (withAudio) {
        const bool mono = o.audio == "aac44m";
        const std::string tone = toneExpression(o);
        const std::string source = "aevalsrc=exprs=" + (mono ? tone : tone + "|" + tone) +
                                   ":s=" + (mono ? "44100" : "48000") + ":d=" + std::to_string(seconds + 0.5);
        a.insert(a.end(), {"-f", "lavfi", "-i", source});
    }
    a.insert(a.end(), {"-map", "0:v"});
    // ffmpeg's conversion of the pictures gives limited-range BT.601 values: the streams say so,
    // so that every player (and the program) reads them as what they hold.
    a.insert(a.end(), {"-color_range", "tv", "-colorspace", "smpte170m", "-color_primaries", "smpte170m",
                       "-color_trc", "smpte170m"});
    if (o.codec == "hevc")
        a.insert(a.end(), {"-c:v", "libx265", "-preset", "veryfast", "-crf", "20", "-pix_fmt", "yuv420p10le",
                           "-tag:v", "hvc1", "-x265-params", "log-level=error"});
    else
        a.insert(a.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-pix_fmt", "yuv420p"});
    a.insert(a.end(), {"-g", std::to_string(o.fps)});
    if (withAudio) {
        a.insert(a.end(), {"-map", "1:a"});
        if (o.audio == "pcm")
            a.insert(a.end(), {"-c:a", "pcm_s16le"});
        else
            a.insert(a.end(), {"-c:a", "aac", "-b:a", "128k"});
    }
    a.insert(a.end(), {"-t", std::to_string(seconds), out});
    return a;
}

bool writeText(const fs::path& path, const std::string& text) {
    std::ofstream f(path);
    f << text;
    if (!f) std::fprintf(stderr, "synthcam: cannot write %s\n", path.c_str());
    return bool(f);
}

}  // namespace

bool writeRecording(const SynthCamera& camera, const RecordingOptions& o) {
    if (o.codec != "h264" && o.codec != "hevc") {
        std::fprintf(stderr, "synthcam: unknown codec %s\n", o.codec.c_str());
        return false;
    }
    if (o.audio != "aac48s" && o.audio != "aac44m" && o.audio != "pcm" && o.audio != "none") {
        std::fprintf(stderr, "synthcam: unknown audio %s\n", o.audio.c_str());
        return false;
    }
    if (o.container != "mp4" && o.container != "mov") {
        std::fprintf(stderr, "synthcam: unknown container %s\n", o.container.c_str());
        return false;
    }
    if (o.previewWidth < 2 || o.previewWidth % 4 || o.lens1DelayUs < 0 || o.size % 2) {
        std::fprintf(stderr, "synthcam: the preview width must be a multiple of 4, the lens size even\n");
        return false;
    }
    const fs::path dir(o.outDir);
    std::error_code error;
    fs::create_directories(dir, error);
    if (!writeText(dir / "param.txt", camera.storedText() + "\n")) return false;

    // The motion log first: its trajectory is the one the videos follow. It covers the frame
    // times of every lens-0 frame (the tool stamps frame n at media start + n / fps + 18 ms) and
    // gives, for each, the camera's orientation at the middle of the exposure of either lens.
    // Without a trajectory of keys the camera turns about the vertical alone, held level with its
    // sensor axes on the camera's.
    const fs::path tools(o.toolsDir);
    const double logSeconds = 0.5 + 0.018 + (o.frames - 0.5) / o.fps;
    std::vector<std::string> logArgs = {
        "python3",         (tools / "motionlog" / "write_motion_log.py").string(),
        "--out",           dir.string(),
        "--duration",      std::to_string(logSeconds),
        "--fps",           std::to_string(o.fps),
        "--markers",       "1000000:0",
        "--gravity",       "0,1,0",
        "--imu-to-camera", o.imuToCamera};
    logArgs.insert(logArgs.end(), {"--lens1-delay-ns", std::to_string(o.lens1DelayUs * 1000)});
    if (!o.headerImuToCamera.empty())
        logArgs.insert(logArgs.end(), {"--header-imu-to-camera", o.headerImuToCamera});
    // An empty turn list: the camera stands still for the whole log.
    if (o.still) logArgs.insert(logArgs.end(), {"--turns", ""});
    if (!o.still && !o.trajectory.empty()) logArgs.insert(logArgs.end(), {"--trajectory", o.trajectory});
    if (runProgram(logArgs) != 0) return false;
    nlohmann::json truth;
    int64_t mediaStartNs = 0;
    // Per frame, the camera's orientation while lens 0 and lens 1 expose it.
    std::vector<std::array<Quat, 2>> orientations;
    try {
        std::ifstream f(dir / "truth.json");
        truth = nlohmann::json::parse(f);
        mediaStartNs = truth.at("media_start_ns").get<int64_t>();
        for (const auto& frame : truth.at("frames")) {
            const Quat q0 = frame.at("world_to_camera").get<Quat>();
            orientations.push_back({q0, frame.value("world_to_camera_lens1", q0)});
        }
        if (orientations.size() < size_t(o.frames)) throw std::runtime_error("too few frame times");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "synthcam: cannot read the motion log's truth: %s\n", e.what());
        return false;
    }
    const int64_t firstFrameUs0 = mediaStartNs / 1000;
    const int64_t firstFrameUs1 = firstFrameUs0 + o.lens1DelayUs;
    const int lens1Offset = int(std::lround(double(o.lens1DelayUs) * o.fps / 1e6));

    const std::string ext = "." + o.container;
    const fs::path raw0 = dir / ("0.raw" + ext), raw1 = dir / ("1.raw" + ext),
                   rawPreview = dir / "preview.raw.mp4";
    const int pw = o.previewWidth, ph = o.previewWidth / 2;
    PipeWriter enc0, enc1, encPreview;
    if (!enc0.start(encoderArgs(o, o.size, o.size, true, raw0.string())) ||
        !enc1.start(encoderArgs(o, o.size, o.size, false, raw1.string())) ||
        !encPreview.start(encoderArgs(o, pw, ph, false, rawPreview.string())))
        return false;

    nlohmann::json yaws = nlohmann::json::array(), cameraOrientations = nlohmann::json::array();
    const size_t frameBytes = size_t(o.size) * o.size * 3;
    // A still scene's picture depends on the orientation alone, so a frame whose orientations
    // are those of the one before (the camera at rest) reuses that frame's pictures and only gets
    // its own marks: a still 1920-square recording is then rendered once, not once per frame.
    TurnedPictures previous;
    double heading = 0;
    for (int n = 0; n < o.frames; ++n) {
        const Quat& at0 = orientations[size_t(n)][0];
        const Quat& at1 = orientations[size_t(n)][1];
        // The heading unwrapped from frame to frame, so a long turn keeps counting.
        heading += std::remainder(headingDeg(at0) - heading, 360.0);
        yaws.push_back(heading);
        cameraOrientations.push_back(at0);
        const cv::Mat scene = o.panorama ? o.panorama(n) : cv::Mat();
        if (!scene.empty() || previous.lens0.empty() || previous.at0 != at0 || previous.at1 != at1) {
            previous.at0 = at0;
            previous.at1 = at1;
            previous.lens0 = renderTurned(camera.lens(0), o.kind, scene, o.size, o.ss, at0);
            previous.lens1 = renderTurned(camera.lens(1), o.kind, scene, o.size, o.ss, at1);
            // The preview is one stream: both of its halves show frame time n.
            const cv::Mat lens1AtT0 =
                at1 == at0 ? previous.lens1 : renderTurned(camera.lens(1), o.kind, scene, o.size, o.ss, at0);
            cv::Mat side;
            cv::hconcat(previous.lens0, lens1AtT0, side);
            cv::resize(side, previous.preview, cv::Size(pw, ph), 0, 0,
                       pw < side.cols ? cv::INTER_AREA : cv::INTER_LINEAR);
        }
        cv::Mat lens0 = previous.lens0.clone(), lens1 = previous.lens1.clone(),
                preview = previous.preview.clone();
        if (o.marks) {
            paintFrameBarcode(lens0, cv::Rect(0, 0, o.size, o.size), n);
            paintFrameBarcode(lens1, cv::Rect(0, 0, o.size, o.size), n + lens1Offset);
            paintFrameBarcode(preview, cv::Rect(0, 0, pw / 2, ph), n);
            paintFrameBarcode(preview, cv::Rect(pw / 2, 0, pw / 2, ph), n);
        }
        if (!enc0.write(lens0.data, frameBytes) || !enc1.write(lens1.data, frameBytes) ||
            !encPreview.write(preview.data, size_t(pw) * ph * 3)) {
            std::fprintf(stderr, "synthcam: an encoder stopped at frame %d\n", n);
            return false;
        }
    }
    if (!enc0.finish() || !enc1.finish() || !encPreview.finish()) return false;

    // The camera's keys: first-frame times in the lens files' movie headers, the spherical XML
    // keys and the camera texts in the preview.
    const std::string fixture = (tools / "mp4fixture" / "mp4fixture.py").string();
    const std::string xml =
        "<?xml version=\"1.0\"?><rdf:SphericalVideo\n"
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
        "xmlns:GSpherical=\"http://ns.google.com/videos/1.0/spherical/\">"
        "<GSpherical:Spherical>true</GSpherical:Spherical><GSpherical:Stitched>false</GSpherical:Stitched>"
        "<GSpherical:ZuStitchParam>" +
        camera.storedText() +
        "</GSpherical:ZuStitchParam>"
        "<GSpherical:ZuFirstFrameUs0>" +
        std::to_string(firstFrameUs0) +
        "</GSpherical:ZuFirstFrameUs0>"
        "<GSpherical:ZuFirstFrameUs1>" +
        std::to_string(firstFrameUs1) +
        "</GSpherical:ZuFirstFrameUs1>"
        "<GSpherical:ZuMemomotionTimeMulti>" +
        o.memomotion +
        "</GSpherical:ZuMemomotionTimeMulti>"
        "</rdf:SphericalVideo>";
    const fs::path xmlPath = dir / "preview.keys.xml";
    if (!writeText(xmlPath, xml)) return false;
    const fs::path out0 = dir / ("0" + ext), out1 = dir / ("1" + ext), outPreview = dir / "preview.mp4";
    if (runProgram({"python3", fixture, "patch", raw0.string(), out0.string(), "--first-frame-us",
                    std::to_string(firstFrameUs0)}) != 0 ||
        runProgram({"python3", fixture, "patch", raw1.string(), out1.string(), "--first-frame-us",
                    std::to_string(firstFrameUs1)}) != 0 ||
        runProgram({"python3", fixture, "patch", rawPreview.string(), outPreview.string(), "--track-xml",
                    "0:" + xmlPath.string(), "--udta", o.make + "|" + o.model + "||" + o.firmware}) != 0)
        return false;
    for (const auto& p : {raw0, raw1, rawPreview, xmlPath}) fs::remove(p, error);

    nlohmann::json record = {
        {"size", o.size},
        {"frames", o.frames},
        {"fps", o.fps},
        {"codec", o.codec},
        {"audio", o.audio},
        {"container", o.container},
        {"lens_files", {"0" + ext, "1" + ext}},
        {"first_frame_us", {firstFrameUs0, firstFrameUs1}},
        {"lens1_delay_us", o.lens1DelayUs},
        {"lens1_frame_offset", lens1Offset},
        {"marks", o.marks},
        {"preview_size", {pw, ph}},
        {"param", camera.storedText()},
        {"make", o.make},
        {"model", o.model},
        {"firmware", o.firmware},
        {"memomotion", o.memomotion},
        {"tone_base_hz", kToneBaseHz},
        {"tone_step_hz", kToneStepHz},
        {"tone_step_frames", o.toneStepFrames > 0 ? o.toneStepFrames : o.fps},
        {"tone_hz", o.toneHz},
        {"media_start_ns", mediaStartNs},
        {"yaw_deg", yaws},
        {"imu_to_camera", o.imuToCamera},
        {"header_imu_to_camera", o.headerImuToCamera.empty() ? o.imuToCamera : o.headerImuToCamera},
        {"trajectory", o.trajectory},
        {"world_to_camera", cameraOrientations},
    };
    return writeText(dir / "recording.json", record.dump(1) + "\n");
}

}  // namespace synthcam
