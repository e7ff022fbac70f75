#pragma once
// A whole synthetic recording folder, as a dual-lens camera writes it to its card: the two
// fisheye videos "0.mp4" and "1.mp4" (or ".mov") of the known scene while the camera turns along
// the trajectory of the folder's motion log, "preview.mp4" (both lenses side by side) with the
// camera's keys, "param.txt" and the motion log "stabilization". Every frame carries the
// frame-index mark of FrameBarcode.h over each lens picture, unless the options leave the marks
// out; the index counts frame times of the common timeline (lens 0's), so both lenses of one
// frame time show the same number.
//
// Beside the media it writes "recording.json", the truth a test reads: sizes, frame count and
// rate, codec, sound, the first-frame times, lens 1's delay and, per frame, the camera's
// orientation at the middle of lens 0's exposure of that frame ("world_to_camera": quaternion
// x, y, z, w taking world vectors into the camera frame; world y up, camera x right, y up,
// looking along -z, the frames of the motion log and of the reader's filter) and its heading
// ("yaw_deg": degrees counter-clockwise seen from above, the right-handed turn about the up axis).
// Without a trajectory the camera is level and turns about the vertical alone; with one it turns
// about all three axes through the key orientations of the motion log tool's --trajectory. A
// frame shows the scene as the camera sees it at the middle of its exposure (its time stamp in
// the log plus half the exposure; lens 1 that much later by its delay), every row at once; the
// scene at the identity orientation is the true equirectangular scene (renderEquirect).
//
// The videos go through the ffmpeg command line (H.264 8-bit, or HEVC Main 10 tagged "hvc1");
// the motion log, the movie-header first-frame times and the preview's keys through the
// project's own fixture writers in tools/motionlog and tools/mp4fixture.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "SynthCamera.h"
#include "SynthScene.h"

namespace synthcam {

using Quat = std::array<double, 4>;  // x, y, z, w

struct RecordingOptions {
    std::string outDir;
    std::string toolsDir;  // the folder holding motionlog/ and mp4fixture/
    SceneKind kind = SceneKind::Smooth;
    // A moving scene instead of kind's still one: frame n's true equirectangular picture (BGR, 2:1,
    // longitude 0 at its left edge), as renderEquirect would give it for a still scene.
    std::function<cv::Mat(int frame)> panorama;
    int ss = 1;
    int size = 256;  // pixels per lens side
    int frames = 60;
    int fps = 30;
    std::string codec = "h264";     // "h264" or "hevc"
    std::string audio = "aac48s";   // "aac48s" (48 kHz stereo AAC), "aac44m", "pcm" (16-bit), "none"
    std::string container = "mp4";  // of the lens files: "mp4" or "mov"
    int64_t lens1DelayUs = 16000;   // lens 1's first frame after lens 0's
    int previewWidth = 512;         // the preview is previewWidth x previewWidth / 2
    bool still = false;             // the camera stands still: no turn in the motion log, yaw 0
    // Paints the frame-index marks; without them the lens centres show the scene (the
    // chessboard there).
    bool marks = true;
    // Key orientations "seconds:yaw:pitch:roll,..." (media seconds, degrees); empty: the turns
    // about the vertical.
    std::string trajectory;
    // The motion log header's IMU-to-camera quaternion "x,y,z,w": the sensor's axes turned by it
    // are the camera's, and the log's gyroscope, accelerometer and gravity follow the sensor.
    std::string imuToCamera = "0,0,0,1";
    // The rotation the log's header states when it is not the true one above (a camera whose
    // stored calibration is off); empty: the true one.
    std::string headerImuToCamera;
    std::string memomotion = "1.0";  // ZuMemomotionTimeMulti of the preview
    int toneStepFrames = 0;          // the tone steps every that many frames; 0: every second
    double toneHz = 0;               // a steady tone of this frequency instead of the steps; 0: steps
    std::string make = "Orvex";
    std::string model = "Orvex SynthCam";
    std::string firmware = "1.0.42";
};

// The tone in lens file 0: a sine of kToneBaseHz + kToneStepHz x floor(t) at source second t,
// so a listener can tell which second of the source it hears; with toneStepFrames N the step
// is floor(t x fps / N), so the tone steps exactly where frame k x N starts.
inline constexpr double kToneBaseHz = 500.0;
inline constexpr double kToneStepHz = 100.0;

// False with a message on any failure.
bool writeRecording(const SynthCamera& camera, const RecordingOptions& options);

}  // namespace synthcam
