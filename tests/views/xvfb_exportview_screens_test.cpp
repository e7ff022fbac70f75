// Screenshots of the export view in an X window: split 4 (four quarters) and split 7 (a corner
// picture in picture) over the synthetic panorama the view stitched from the synthetic camera's
// lenses. Kept in $ORVEX_BINARY_DIR/screenshots; checked by pixel samples: every shown window is
// lit with the scene, and the corner window of split 7
// sits 10 points inside the top-right corner of the letterboxed view.
#include <SDL.h>
#include <gtest/gtest.h>

#include "base/DeviceInfo.h"
#include "render/PanoCamera.h"
#include "tests/support/WindowShot.h"
#include "tests/views/ExportViewTestSupport.h"
#include "ui/UIRoot.h"

using StitchVideo::DecodeToStitch;

namespace {

constexpr int kW = 1280, kH = 640;

// Mean BGR of a rectangle of a top-row-first image.
cv::Scalar meanOf(const cv::Mat& image, const cv::Rect& r) {
    return cv::mean(image(r));
}

double lit(const cv::Mat& image, const cv::Rect& r) {
    cv::Mat gray;
    cv::cvtColor(image(r), gray, cv::COLOR_BGR2GRAY);
    return double(cv::countNonZero(gray > 20)) / double(r.area());
}

}  // namespace

TEST(ExportViewScreens, SplitsFourAndSevenOverThePanorama) {
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window = SDL_CreateWindow("export view", 0, 0, kW, kH, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    {
        synthcam::SynthCamera camera;
        ASSERT_TRUE(camera.init("", 0));
        StitchVideo::StitchInfo media;
        media.url = media.workDir = orvex::test::tempDir().string();
        media.param = camera.storedText();
        media.width = media.height = 512;
        gStitchParamText.clear();
        gKeyFrameManager.clear();
        currentPlayTime = 0;

        Editor::UIPrograme ctx;
        Editor::UIBase root(nullptr);
        root.setRect(Editor::UIRect(0, 0, 0, 0), Editor::UIRect(0, kW, 0, kH));
        gUIProjection.setOrtho(0, kW, 0, kH, -100, 100);
        Editor::ExportView view(&root, media);
        view.setLensProtected(-1);
        view.setAspectIndex(4);  // 7:3 would letterbox; 2:1 is the window
        view.mCustomAspect = 2.0f;
        view.updateLayout();

        const cv::Mat scene = synthcam::renderEquirect(synthcam::SceneKind::Smooth, 1024, 512, 1);
        const exportview_test::LensMaps maps(camera, 512, 1024, 512);
        DecodeToStitch set;
        ASSERT_TRUE(set.beginFill());
        exportview_test::fillSet(set, 1, maps.render(scene));
        set.publish(0);
        view.drawLensCorrectionFrame(&set, ctx);
        set.pts.store(DecodeToStitch::kFree);

        cv::Mat mainOnly;  // the shot of split 1 (one window)
        for (const int split : {1, 4, 7}) {
            SCOPED_TRACE("split " + std::to_string(split));
            gKeyFrameManager.clear();
            Editor::KeyFrame& k = gKeyFrameManager.mKeyFrames.emplace_back();
            k.type = KEYFRAME_SPLIT_SCREEN;
            k.wid = -1;
            k.t1 = KEYFRAME_POINT_SPAN;
            k.params[0] = float(split);
            gKeyFrameManager.publishSnapshot();
            view.arrangeWindows();
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, kW, kH);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            root.draw(ctx);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            SDL_GL_SwapWindow(window);
            SDL_Delay(200);
            const cv::Mat shot =
                orvex::test::windowShot(window, kW, kH, "exportview_split" + std::to_string(split));
            ASSERT_FALSE(shot.empty());

            // A window's rectangle (origin bottom left) as a region of the shot, 8 pixels in.
            const auto region = [&](const Editor::UIRect& r) {
                return cv::Rect(int(r.x0) + 8, kH - int(r.y1) + 8, int(r.x1 - r.x0) - 16,
                                int(r.y1 - r.y0) - 16);
            };
            if (split == 1) {
                EXPECT_GT(lit(shot, region(view.mPanoViews[0]->mRect)), 0.9);
            } else if (split == 4) {
                // Four lit quarters of the letterboxed view.
                const Editor::UIRect& v = view.mRect;
                for (int q = 0; q < 4; ++q) {
                    const Editor::UIRect& r = view.mPanoViews[size_t(q)]->mRect;
                    EXPECT_NEAR(r.x1 - r.x0, (v.x1 - v.x0) / 2, 1.0) << "quarter " << q;
                    EXPECT_NEAR(r.y1 - r.y0, (v.y1 - v.y0) / 2, 1.0) << "quarter " << q;
                    EXPECT_GT(lit(shot, region(r)), 0.9) << "quarter " << q;
                }
                // Outside the letterbox the window stays black.
                EXPECT_LT(lit(shot, cv::Rect(0, 0, kW, int(kH - v.y1))), 0.01);
            } else {
                // The corner window: a quarter of each side, 10 points in from the top-right corner.
                const int inset = int(10 * UI_SCALE);
                const Editor::UIRect& v = view.mRect;
                const Editor::UIRect& c = view.mPanoViews[1]->mRect;
                EXPECT_NEAR(c.x1, v.x1 - inset, 1.0);
                EXPECT_NEAR(c.y1, v.y1 - inset, 1.0);
                EXPECT_NEAR(c.x0, v.x0 + (v.x1 - v.x0) * 0.75 - inset, 1.0);
                EXPECT_GT(lit(shot, region(c)), 0.9);
                EXPECT_GT(lit(shot, region(view.mPanoViews[0]->mRect)), 0.9);
                // The corner shows the scene at its own size: not the main view's pixels there.
                const cv::Rect corner = region(c);
                cv::Mat diff;
                cv::absdiff(shot(corner), mainOnly(corner), diff);
                EXPECT_GT(cv::mean(diff)[0] + cv::mean(diff)[1] + cv::mean(diff)[2], 3.0);
                EXPECT_FALSE(view.mPanoViews[2]->mVisible);
                EXPECT_FALSE(view.mPanoViews[3]->mVisible);
            }
            if (split == 1) mainOnly = shot.clone();
        }
        gKeyFrameManager.clear();
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
