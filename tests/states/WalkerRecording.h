#pragma once
// A synthetic camera recording of a generator walker for the AI-tracking tests: a still camera,
// a walker in a shirt of a colour nothing else of the scene has, turning 90 degrees about the
// camera and crossing the panorama's seam half-way, and one person standing still in a brick-red
// shirt. Boxes are in pixels of the 1024 x 512 panorama, whose longitudes the recording's
// stitched panorama shares.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "PeopleScene.h"
#include "SynthRecording.h"
#include "tests/support/TestSupport.h"

namespace orvex::test::walker {

inline constexpr int kFrames = 90;  // three seconds at 30 fps
inline constexpr int kFps = 30;

inline orvex::peoplegen::PeopleScene scene() {
    orvex::peoplegen::PeopleScene scene(910002u, 2, true);
    auto& walker = scene.people()[0];
    walker.speed = 256.0f / float(kFrames);
    walker.footX = 1024 - 128;
    walker.shirt = walker.shirtStripe = cv::Vec3b(255, 0, 255);
    walker.stripes = walker.bag = false;
    auto& other = scene.people()[1];
    other.speed = 0;
    other.footX = 400;
    other.shirt = other.shirtStripe = cv::Vec3b(40, 70, 170);
    return scene;
}

// The walker's yaw (degrees, 0 to 360, as the panorama's u times 360) on a frame.
inline double yawAt(int frame) {
    const orvex::peoplegen::Box b = scene().render(frame).boxes[0];
    const double yaw = (b.x + b.w / 2) / 1024.0 * 360.0;
    return yaw - 360.0 * std::floor(yaw / 360.0);
}

// Writes the recording folder once per test folder; false (with a test failure) when it cannot.
inline bool writeRecording(const std::filesystem::path& folder) {
    if (std::filesystem::exists(folder / "recording.json")) return true;
    synthcam::SynthCamera camera;
    if (!camera.init("", 0)) {
        ADD_FAILURE() << "the synthetic camera";
        return false;
    }
    synthcam::RecordingOptions o;
    o.outDir = folder.string();
    o.toolsDir = orvex::test::sourcePath("tools").string();
    o.size = 512;
    o.frames = kFrames;
    o.fps = kFps;
    o.previewWidth = 256;
    o.still = true;
    const orvex::peoplegen::PeopleScene people = scene();
    o.panorama = [&people](int n) { return people.render(n).image; };
    const bool written = synthcam::writeRecording(camera, o);
    EXPECT_TRUE(written) << "the walker recording";
    return written;
}

}  // namespace orvex::test::walker
