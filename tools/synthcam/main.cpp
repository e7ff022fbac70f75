// orvex_synthcam: the synthetic dual-fisheye camera that makes the project's media fixtures
// from a known truth.
//   orvex_synthcam scene --kind smooth|grid|chessboard --width W --height H [--ss N] --out FILE
//                        [--markers FILE] [--near LON,LAT,DIST,RADIUS]
//       the true equirectangular scene; --markers writes the grid scene's markers as
//       "longitude,latitude,radius,r,g,b" lines
//   orvex_synthcam photo --kind smooth|grid|chessboard --size S [--ss N] [--record TEXT]
//                        [--lens-protected F] [--plain] [--near LON,LAT,DIST,RADIUS]
//                        [--baseline B] --out-dir DIR
//       the two lens images DIR/lens0.png, DIR/lens1.png and the camera's DIR/param.txt
// --near adds a textured ball DIST metres from the rig centre towards (LON, LAT) (degrees,
// latitude 0 at the top), RADIUS metres in size; the scene shows it from the rig centre, a photo
// from each lens's position, which --baseline B puts B / 2 metres in front of the centre along
// the lens's axis (default 0: both lenses at the centre).
//   orvex_synthcam param [--record TEXT] [--plain]
//       prints the camera's lens-parameter text
//   orvex_synthcam recording --out-dir DIR [--kind K] [--ss N] [--record TEXT] [--size S]
//                            [--frames N] [--fps F] [--codec h264|hevc]
//                            [--audio aac48s|aac44m|pcm|none] [--container mp4|mov]
//                            [--lens1-delay-us US] [--preview-width W] [--memomotion M]
//                            [--still] [--trajectory KEYS] [--imu-to-camera X,Y,Z,W]
//                            [--header-imu-to-camera X,Y,Z,W] [--tools DIR]
//                            [--tone-step-frames N] [--tone-hz F] [--no-marks]
//       a whole recording folder (see SynthRecording.h); DIR/recording.json holds its truth;
//       --trajectory turns the camera through key orientations "seconds:yaw:pitch:roll,..."
//       (media seconds, degrees; yaw about up, pitch about the camera's right, roll about its
//       view axis, all right-handed) and --imu-to-camera writes that rotation from the sensor's
//       axes to the camera's into the motion log, whose samples then follow the sensor;
//       --header-imu-to-camera makes the log's header state another rotation than the true one
//       (a camera whose calibration is off);
//       --tone-step-frames N steps the sound's tone every N frames instead of every second;
//       --tone-hz F makes the sound one steady tone of F Hz instead of the steps;
//       --no-marks leaves out the frame-index marks over the lens centres;
//       --still holds the camera still (every frame the same pictures, only the marks change),
//       which renders the scene once and so makes long, large recordings quickly
// TEXT is a plain lens-parameter record of both lenses; without it the camera is the one the
// built-in device text describes.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "SynthCamera.h"
#include "SynthRecording.h"
#include "SynthScene.h"

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: orvex_synthcam scene --kind smooth|grid|chessboard --width W --height H [--ss N] --out FILE "
        "[--markers FILE] [--near LON,LAT,DIST,RADIUS]\n"
        "       orvex_synthcam photo --kind smooth|grid|chessboard --size S [--ss N] [--record TEXT] "
        "[--lens-protected F] [--plain] [--near LON,LAT,DIST,RADIUS] [--baseline B] --out-dir DIR\n"
        "       orvex_synthcam param [--record TEXT] [--plain]\n"
        "       orvex_synthcam recording --out-dir DIR [--kind K] [--ss N] [--record TEXT] [--size S] "
        "[--frames N] [--fps F] [--codec h264|hevc] [--audio aac48s|aac44m|pcm|none] "
        "[--container mp4|mov] [--lens1-delay-us US] [--preview-width W] [--memomotion M] "
        "[--still] [--trajectory KEYS] [--imu-to-camera X,Y,Z,W] [--header-imu-to-camera X,Y,Z,W] "
        "[--tools DIR] [--tone-step-frames N] [--tone-hz F] [--no-marks]\n");
    return 2;
}

bool positive(const std::map<std::string, std::string>& o, const char* key, int fallback, int& out) {
    const auto it = o.find(key);
    if (it == o.end()) {
        out = fallback;
        return fallback > 0;
    }
    char* end = nullptr;
    const long v = std::strtol(it->second.c_str(), &end, 10);
    if (*end || v <= 0 || v > 16384) {
        std::fprintf(stderr, "orvex_synthcam: --%s needs a whole number from 1 to 16384\n", key);
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    std::map<std::string, std::string> o;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) return usage();
        arg = arg.substr(2);
        if (arg == "plain" || arg == "still" || arg == "no-marks")
            o[arg] = "1";
        else if (i + 1 < argc)
            o[arg] = argv[++i];
        else
            return usage();
    }
    synthcam::SceneKind kind = synthcam::SceneKind::Smooth;
    if (o.count("kind") && !synthcam::parseSceneKind(o["kind"], kind)) {
        std::fprintf(stderr, "orvex_synthcam: unknown scene kind %s\n", o["kind"].c_str());
        return 2;
    }
    int ss;
    if (!positive(o, "ss", 2, ss)) return 2;
    synthcam::NearObject nearObject{};
    const synthcam::NearObject* near = nullptr;
    if (o.count("near")) {
        if (!synthcam::parseNearObject(o["near"], nearObject)) {
            std::fprintf(
                stderr,
                "orvex_synthcam: --near needs LON,LAT,DIST,RADIUS with RADIUS above 0 and DIST above "
                "RADIUS + 0.1\n");
            return 2;
        }
        near = &nearObject;
    }

    if (command == "scene") {
        int width, height;
        if (!positive(o, "width", 0, width) || !positive(o, "height", 0, height) || !o.count("out"))
            return usage();
        if (!synthcam::writeImage(o["out"], synthcam::renderEquirect(kind, width, height, ss, near)))
            return 1;
        if (o.count("markers")) {
            std::ofstream m(o["markers"]);
            for (const auto& k : synthcam::gridMarkers())
                m << k.longitude << "," << k.latitude << "," << k.radius << "," << k.colour[0] << ","
                  << k.colour[1] << "," << k.colour[2] << "\n";
            if (!m) {
                std::fprintf(stderr, "orvex_synthcam: cannot write %s\n", o["markers"].c_str());
                return 1;
            }
        }
        return 0;
    }

    synthcam::SynthCamera camera;
    int protector = 0;
    if (o.count("lens-protected")) protector = std::atoi(o["lens-protected"].c_str());
    if (!camera.init(o.count("record") ? o["record"] : std::string(), protector)) return 1;
    if (command == "param") {
        std::printf("%s\n", (o.count("plain") ? camera.plainText() : camera.storedText()).c_str());
        return 0;
    }
    if (command == "photo") {
        int size;
        if (!positive(o, "size", 0, size) || !o.count("out-dir")) return usage();
        if (o.count("baseline")) {
            // The lenses stay inside the 0.1 m the ball leaves free around the centre.
            char* end = nullptr;
            const double b = std::strtod(o["baseline"].c_str(), &end);
            if (*end || !(b >= 0 && b <= 0.2)) {
                std::fprintf(stderr, "orvex_synthcam: --baseline needs metres from 0 to 0.2\n");
                return 2;
            }
            camera.setBaseline(b);
        }
        return camera.writePhoto(o["out-dir"], kind, size, ss, o.count("plain") != 0, near) ? 0 : 1;
    }
    if (command == "recording") {
        synthcam::RecordingOptions r;
        if (!o.count("out-dir")) return usage();
        r.outDir = o["out-dir"];
        r.toolsDir = o.count("tools") ? o["tools"] : std::string(SYNTHCAM_TOOLS_DIR);
        r.kind = kind;
        r.ss = ss;
        if (!positive(o, "size", r.size, r.size) || !positive(o, "frames", r.frames, r.frames) ||
            !positive(o, "fps", r.fps, r.fps) ||
            !positive(o, "preview-width", r.previewWidth, r.previewWidth) ||
            (o.count("tone-step-frames") && !positive(o, "tone-step-frames", 0, r.toneStepFrames)))
            return 2;
        if (o.count("lens1-delay-us")) {
            char* end = nullptr;
            const long v = std::strtol(o["lens1-delay-us"].c_str(), &end, 10);
            if (*end || v < 0 || v > 10000000) {
                std::fprintf(stderr, "orvex_synthcam: --lens1-delay-us needs 0 to 10000000\n");
                return 2;
            }
            r.lens1DelayUs = v;
        }
        if (o.count("tone-hz")) {
            char* end = nullptr;
            r.toneHz = std::strtod(o["tone-hz"].c_str(), &end);
            if (*end || !(r.toneHz > 0 && r.toneHz < 20000)) {
                std::fprintf(stderr, "orvex_synthcam: --tone-hz needs a frequency between 0 and 20000\n");
                return 2;
            }
        }
        if (o.count("codec")) r.codec = o["codec"];
        if (o.count("audio")) r.audio = o["audio"];
        if (o.count("container")) r.container = o["container"];
        if (o.count("memomotion")) r.memomotion = o["memomotion"];
        r.still = o.count("still") != 0;
        r.marks = o.count("no-marks") == 0;
        if (o.count("trajectory")) r.trajectory = o["trajectory"];
        if (o.count("imu-to-camera")) r.imuToCamera = o["imu-to-camera"];
        if (o.count("header-imu-to-camera")) r.headerImuToCamera = o["header-imu-to-camera"];
        return synthcam::writeRecording(camera, r) ? 0 : 1;
    }
    return usage();
}
