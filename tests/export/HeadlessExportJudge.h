#pragma once
// Judges of a panorama or flat export of a synthetic recording, shared by the in-process export
// test and the Orvex program's: what ffprobe reads of the file, which source frame each exported
// panorama frame shows (its frame-index mark, read back from lens 0's picture reconstructed out
// of the stabilised panorama), and the panorama against the synthetic scene with the marks left
// out. Any thread.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "SynthCamera.h"
#include "SynthScene.h"
#include "tests/media/MediaTestUtil.h"
#include "tests/media/RecordingFolder.h"
#include "tests/support/FrameBarcode.h"
#include "tests/support/ImageMetrics.h"

namespace headless_export {

// The template of the exports with a cut and a speed range: two kept ranges, 0 to 0.6 s and 1 s
// to the end (the gap between is cut), and twice the speed from 1.2 s to 1.6 s of the source.
inline const char kTemplate[] =
    "type=head;desc=cut and 2x|type=ctvd;wid=0;t0=0;t1=600000|type=ctvd;wid=0;t0=1000000;t1=2000000|"
    "type=chsp;wid=0;t0=1200000;t1=1600000;speed=2";

// One frame of the exports' 30 per second, and the millisecond the file's time stamps round to.
inline constexpr double kOneFrameS = 1.0 / 30 + 0.001;

struct Probe {
    std::string codec, rate, audioCodec;
    int width = 0, height = 0;
    double durationS = 0;    // of the video stream
    bool spherical = false;  // the video stream carries the spherical-video mapping
};

inline Probe probe(const std::filesystem::path& file) {
    Probe p;
    const std::string video = media_test::probeStream(file, "v:0");
    p.codec = media_test::probeValue(video, "codec_name");
    p.rate = media_test::probeValue(video, "r_frame_rate");
    p.width = std::atoi(media_test::probeValue(video, "width").c_str());
    p.height = std::atoi(media_test::probeValue(video, "height").c_str());
    p.spherical = video.find("side_data_type=Spherical Mapping") != std::string::npos;
    p.audioCodec = media_test::probeValue(media_test::probeStream(file, "a:0"), "codec_name");
    p.durationS = std::atof(media_test::probeValue(video, "duration").c_str());
    return p;
}

// Reads the source frame an exported panorama frame shows. The synthetic camera marks every lens
// picture at its centre and turns by a known yaw per frame; the player stabilises the turn away,
// so the mark moves along the panorama with the yaw. For a candidate source frame the reader
// rebuilds lens 0's picture from the panorama as the lens saw it at that frame's yaw, and the
// candidate is the answer when the mark read there names it.
class MarkReader {
public:
    MarkReader(const orvex::test::RecordingFolder& recording, int width, int height)
        : mWidth(width), mHeight(height), mSize(recording.size) {
        const auto truth = nlohmann::json::parse(std::ifstream(recording.dir / "recording.json"));
        mYaw = truth["yaw_deg"].get<std::vector<double>>();
        EXPECT_TRUE(mCamera.init("", 0));
        mLongitude.create(mSize, mSize, CV_32F);
        mLatitude.create(mSize, mSize, CV_32F);
        for (int y = 0; y < mSize; ++y)
            for (int x = 0; x < mSize; ++x) {
                synthcam::Vec3 d{};
                double lon = -1000, lat = -1000;
                if (mCamera.lens(0).direction((x + 0.5) / mSize, (y + 0.5) / mSize, d))
                    synthcam::directionAngles(d, lon, lat);
                mLongitude.at<float>(y, x) = float(lon);
                mLatitude.at<float>(y, x) = float(lat);
            }
    }

    int frames() const { return int(mYaw.size()); }

    // The source frame of a panorama frame (8-bit luma, width x height); -1 when no candidate's
    // mark names it. Frame 0's mark is all black, as any dark patch of the scene reads; it is
    // the answer only when no other candidate is.
    int sourceFrame(const cv::Mat& luma) const {
        for (int j = 1; j < frames(); ++j)
            if (readAt(luma, j) == j) return j;
        return readAt(luma, 0) == 0 ? 0 : -1;
    }

    // Where both lenses' marks of source frame j land in the panorama (255), a few pixels wide
    // of them.
    cv::Mat markMask(int j) const {
        cv::Mat mask = cv::Mat::zeros(mHeight, mWidth, CV_8U);
        const orvex::test::FrameBarcodeGrid grid = orvex::test::frameBarcodeGrid(mSize, mSize);
        for (int lens = 0; lens < 2; ++lens) {
            for (double y = grid.top - 2; y < grid.top + 5 * grid.cell + 2; y += 0.25)
                for (double x = grid.left - 2; x < grid.left + 4 * grid.cell + 2; x += 0.25) {
                    synthcam::Vec3 d{};
                    if (!mCamera.lens(lens).direction(x / mSize, y / mSize, d)) continue;
                    double lon = 0, lat = 0;
                    synthcam::directionAngles(d, lon, lat);
                    const double px = wrap(lon - mYaw[size_t(j)]) / 360.0 * mWidth;
                    const int ix = std::clamp(int(px), 0, mWidth - 1);
                    const int iy = std::clamp(int(lat / 180.0 * mHeight), 0, mHeight - 1);
                    mask.at<uint8_t>(iy, ix) = 255;
                }
        }
        cv::dilate(mask, mask, cv::Mat::ones(7, 7, CV_8U));
        return mask;
    }

private:
    static double wrap(double lon) {
        lon = std::fmod(lon, 360.0);
        return lon < 0 ? lon + 360.0 : lon;
    }
    int readAt(const cv::Mat& luma, int j) const {
        cv::Mat mapX(mSize, mSize, CV_32F), mapY(mSize, mSize, CV_32F);
        for (int y = 0; y < mSize; ++y)
            for (int x = 0; x < mSize; ++x) {
                const float lon = mLongitude.at<float>(y, x);
                mapX.at<float>(y, x) =
                    lon < -999 ? -1000.0f : float(wrap(lon - mYaw[size_t(j)]) / 360.0 * mWidth - 0.5);
                mapY.at<float>(y, x) = float(mLatitude.at<float>(y, x) / 180.0 * mHeight - 0.5);
            }
        cv::Mat lens;
        cv::remap(luma, lens, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_WRAP);
        return orvex::test::readFrameBarcode(lens.data, int(lens.step[0]), lens.cols, lens.rows);
    }

    int mWidth, mHeight, mSize;
    std::vector<double> mYaw;
    synthcam::SynthCamera mCamera;
    cv::Mat mLongitude, mLatitude;
};

// The source frame of every frame of an exported panorama, in order.
inline std::vector<int> sourceFrames(const std::filesystem::path& file, const MarkReader& reader, int width,
                                     int height) {
    std::vector<int> out;
    for (const std::vector<uint8_t>& frame : orvex::test::decodeLumaFrames(file.string(), width, height)) {
        const cv::Mat luma(height, width, CV_8U, const_cast<uint8_t*>(frame.data()));
        out.push_back(reader.sourceFrame(luma));
    }
    return out;
}

// The source frames of an export with kTemplate, in order: every one read, none of the cut
// (source frame j is at j / 30 s: 18 ends the first range, 30 starts the second), one frame a
// step but two from 36 to 48 (the double-speed range), from the first frame to the end.
inline void expectTemplateFrames(const std::vector<int>& frames, int sourceFrames) {
    ASSERT_FALSE(frames.empty());
    std::string shown;
    for (const int f : frames) shown += std::to_string(f) + " ";
    SCOPED_TRACE("source frames: " + shown);
    EXPECT_EQ(frames.front(), 0);
    EXPECT_GE(frames.back(), sourceFrames - 2);
    for (size_t i = 0; i < frames.size(); ++i) {
        const int f = frames[i];
        EXPECT_GE(f, 0) << "output frame " << i << " shows no source frame";
        EXPECT_FALSE(f > 18 && f < 30) << "output frame " << i << " shows the cut's frame " << f;
        if (i == 0 || f < 0 || frames[i - 1] < 0) continue;
        const int previous = frames[i - 1];
        if (previous <= 18 && f >= 30) continue;  // over the cut
        const int step = previous >= 36 && f <= 48 ? 2 : 1;
        EXPECT_EQ(f - previous, step) << "output frame " << i;
    }
}

// Frame `index` of a file as a BGR picture, decoded by ffmpeg.
inline cv::Mat decodedFrame(const std::filesystem::path& file, int index) {
    const auto png = file.parent_path() / (file.stem().string() + "_" + std::to_string(index) + ".png");
    media_test::mustRun("ffmpeg -nostdin -v error -y -i " + media_test::quote(file) + " -vf 'select=eq(n\\," +
                        std::to_string(index) + ")' -vsync 0 -frames:v 1 " + media_test::quote(png));
    return cv::imread(png.string());
}

// The latitude-weighted PSNR of an exported panorama frame showing source frame j against the
// synthetic scene, with both marks left out (taken from the scene there).
inline double scenePsnr(const cv::Mat& frame, const MarkReader& reader, int j) {
    const cv::Mat scene = synthcam::renderEquirect(synthcam::SceneKind::Smooth, frame.cols, frame.rows, 2);
    cv::Mat judged = frame.clone();
    scene.copyTo(judged, reader.markMask(j));
    return orvex::test::wsPsnr(judged, scene);
}

}  // namespace headless_export
