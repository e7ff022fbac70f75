#pragma once
// Shared pieces of the export-view tests. The synthetic camera's two lenses turn any
// equirectangular picture into the fisheye images they would record (a remap table per lens,
// built once from the camera's own lens model), so a test can paint a mark into the true
// panorama and find it again in the stitched frame. Frame sets are filled the way the decoder
// thread fills them: I420 and NV12 planes made by libswscale (BT.709 full range) through
// DecodeToStitch::upload, RGBA pictures into one texture of stacked lens images. A fixture gives
// each test a context and the media record of a lens folder with the camera's text.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "SynthCamera.h"
#include "SynthScene.h"
#include "base/CommandLine.h"
#include "gl/ProgramBase.h"
#include "media/DecodeToStitch.h"
#include "media/StitchInfo.h"
#include "render/DrawablePano.h"
#include "render/UIPrograme.h"
#include "stitch/ParamSource.h"
#include "tests/render/SwscaleYuv.h"
#include "tests/support/GlTestContext.h"
#include "tests/support/TestSupport.h"
#include "timeline/KeyFrameManager.h"
#include "views/ExportView.h"

namespace exportview_test {

// Where each lens pixel looks in a panorama of a given size.
struct LensMaps {
    int lensSize = 0, panoWidth = 0, panoHeight = 0;
    cv::Mat mapX[2], mapY[2], seen[2];  // seen: 255 where the lens sees the scene

    LensMaps(const synthcam::SynthCamera& camera, int lens, int width, int height)
        : lensSize(lens), panoWidth(width), panoHeight(height) {
        for (int i = 0; i < 2; ++i) {
            mapX[i].create(lens, lens, CV_32F);
            mapY[i].create(lens, lens, CV_32F);
            seen[i] = cv::Mat::zeros(lens, lens, CV_8U);
            for (int y = 0; y < lens; ++y)
                for (int x = 0; x < lens; ++x) {
                    synthcam::Vec3 d;
                    float mx = 0, my = 0;
                    if (camera.lens(i).direction((x + 0.5) / lens, (y + 0.5) / lens, d)) {
                        double lon = 0, lat = 0;
                        synthcam::directionAngles(d, lon, lat);
                        // Two columns of wrapped border on each side (see render).
                        mx = float(lon / 360.0 * width - 0.5 + kBorder);
                        my = float(lat / 180.0 * height - 0.5 + kBorder);
                        seen[i].at<uint8_t>(y, x) = 255;
                    }
                    mapX[i].at<float>(y, x) = mx;
                    mapY[i].at<float>(y, x) = my;
                }
        }
    }

    // The two lens images (BGR) of a panorama of the maps' size.
    std::array<cv::Mat, 2> render(const cv::Mat& panorama) const {
        cv::Mat padded, rows;
        cv::copyMakeBorder(panorama, rows, kBorder, kBorder, 0, 0, cv::BORDER_REPLICATE);
        cv::copyMakeBorder(rows, padded, 0, 0, kBorder, kBorder, cv::BORDER_WRAP);
        std::array<cv::Mat, 2> out;
        for (int i = 0; i < 2; ++i) {
            cv::Mat lens;
            cv::remap(padded, lens, mapX[i], mapY[i], cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            out[size_t(i)] = cv::Mat::zeros(lens.size(), lens.type());
            lens.copyTo(out[size_t(i)], seen[i]);
        }
        return out;
    }

    static constexpr int kBorder = 2;
};

// Full-range BT.709 planes of a BGR picture (I420 or NV12), as a decoder's frame.
inline orvex::test::FramePtr yuvFrame(const cv::Mat& bgr, bool nv12) {
    return orvex::test::swscaleBgrToYuvFrame(bgr, nv12);
}

// Fills a set with two lens pictures in the given layout (0 RGBA, 1 I420, 2 NV12), on the
// filling thread with its context current. The RGBA texture stacks lens 0 over lens 1, top
// rows first, as the plane textures do.
inline void fillSet(StitchVideo::DecodeToStitch& set, int yuvType, const std::array<cv::Mat, 2>& lenses) {
    const int w = lenses[0].cols, h = lenses[0].rows;
    set.lensCount = 2;
    if (yuvType == 0) {
        if (set.textures[0] == 0) {
            set.textures[0] = createTextureObject(GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, 2 * h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
        glBindTexture(GL_TEXTURE_2D, set.textures[0]);
        for (int lens = 0; lens < 2; ++lens) {
            cv::Mat rgba;
            cv::cvtColor(lenses[size_t(lens)], rgba, cv::COLOR_BGR2RGBA);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, lens * h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        set.yuvType = 0;
        set.width = w;
        set.height = 2 * h;
        bool pano = false;
        set.texMatrices = StitchVideo::DecodeToStitch::computeTexMatrices(2, w, h, w, pano);
        set.isPano = pano;
        return;
    }
    for (int lens = 0; lens < 2; ++lens) {
        auto frame = yuvFrame(lenses[size_t(lens)], yuvType == 2);
        set.upload(lens, w, h, frame->linesize[0], frame.get());
    }
}

// A flat picture (one lens, drawn as a plane) in RGBA.
inline void fillFlatSet(StitchVideo::DecodeToStitch& set, const cv::Mat& bgr) {
    set.lensCount = 1;
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    if (set.textures[0] == 0) set.textures[0] = createTextureObject(GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, set.textures[0]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, bgr.cols, bgr.rows, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data);
    glBindTexture(GL_TEXTURE_2D, 0);
    set.yuvType = 0;
    set.width = bgr.cols;
    set.height = bgr.rows;
    bool pano = false;
    set.texMatrices = StitchVideo::DecodeToStitch::computeTexMatrices(1, bgr.cols, bgr.rows, bgr.cols, pano);
    set.isPano = pano;
}

// The bound frame buffer's width x height pixels from (0, 0) as BGR, the top row first (GL rows
// come bottom first).
inline cv::Mat readBgr(int width, int height) {
    const auto pixels = orvex::test::readPixels(0, 0, width, height);
    cv::Mat bgr;
    cv::cvtColor(cv::Mat(height, width, CV_8UC4, const_cast<uint8_t*>(pixels.data())), bgr, cv::COLOR_RGBA2BGR);
    cv::flip(bgr, bgr, 0);
    return bgr;
}

// The export view's stitched frame as BGR, the picture's top row first (the frame holds the
// zenith at v = 1, its last row).
inline cv::Mat readStitched(const Editor::ExportView& view) {
    const FboBuffer& f = *view.stitchedFrame();  // stitched now when the views fold the stitch
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, f.mFramebuffer);
    cv::Mat bgr = readBgr(f.mWidth, f.mHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return bgr;
}

// A GL test with the program-wide state an export view reads put back afterwards.
class ExportViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVEX_REQUIRE_GL(mGl);
        while (glGetError() != GL_NO_ERROR) {
        }
        ASSERT_TRUE(mCamera.init("", 0));
        mMedia.url = orvex::test::tempDir().string();
        mMedia.workDir = mMedia.url;
        mMedia.param = mCamera.storedText();
        mMedia.width = mMedia.height = 1024;
        mMedia.fps = 30;
        gStitchParamText.clear();
        gLensProtected = 0;
        gKeyFrameManager.clear();
        currentPlayTime = 0;
    }
    void TearDown() override {
        if (mGl.ok()) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        gStitchParamText.clear();
        gLensProtected = 0;
        gKeyFrameManager.clear();
        currentPlayTime = 0;
    }

    orvex::test::GlContext mGl;
    synthcam::SynthCamera mCamera;
    StitchVideo::StitchInfo mMedia;
};

}  // namespace exportview_test
