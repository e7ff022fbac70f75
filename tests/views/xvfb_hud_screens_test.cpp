// Screenshots in a real X window: the synthetic smooth panorama through a pano view with each HUD
// style over it (landscape), and style 3 on a square and a portrait window. Kept in
// $ORVEX_BINARY_DIR/screenshots for a reviewer; checked by pixel samples: every element's place
// differs from the panorama without HUD, and a place no element covers does not.
#include <SDL.h>
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "SynthScene.h"
#include "render/HudBase.h"
#include "render/HudTypes.h"
#include "render/UIPrograme.h"
#include "tests/render/RenderTestUtil.h"
#include "tests/views/PanoReprojection.h"
#include "tests/views/PanoViewTestSupport.h"
#include "views/PanoView.h"

namespace {

struct Screen {
    const char* name;
    int style, width, height;
};
const Screen kScreens[] = {
    {"hud_style0_landscape", 0, 1280, 720}, {"hud_style1_landscape", 1, 1280, 720},
    {"hud_style2_landscape", 2, 1280, 720}, {"hud_style3_landscape", 3, 1280, 720},
    {"hud_style3_square", 3, 720, 720},     {"hud_style3_portrait", 3, 540, 960},
};

// RGBA of the back buffer, rows bottom first.
std::vector<uint8_t> readBack(int width, int height) {
    return orvex::test::readPixels(0, 0, width, height);
}

// Share of pixels of a rectangle (in pixels, origin bottom left) that differ between two read-backs.
double changedShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, float x0,
                    float y0, float w, float h) {
    int changed = 0, total = 0;
    for (int y = int(y0) + 1; y < int(y0 + h) - 1; ++y) {
        for (int x = int(x0) + 1; x < int(x0 + w) - 1; ++x) {
            const size_t i = (size_t(y) * width + x) * 4;
            ++total;
            if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 12)
                ++changed;
        }
    }
    return total ? double(changed) / total : 0;
}

void save(const std::string& name, const std::vector<uint8_t>& rgba, int width, int height) {
    const char* dir = std::getenv("ORVEX_BINARY_DIR");
    ASSERT_NE(dir, nullptr);
    const std::filesystem::path out = std::filesystem::path(dir) / "screenshots";
    std::filesystem::create_directories(out);
    const std::vector<uint8_t> top = orvex::test::flipRows(rgba, width, height);
    cv::Mat image(height, width, CV_8UC4, const_cast<uint8_t*>(top.data()));
    cv::Mat bgra;
    cv::cvtColor(image, bgra, cv::COLOR_RGBA2BGRA);
    EXPECT_TRUE(cv::imwrite((out / (name + ".png")).string(), bgra));
}

TEST(HudScreens, FourStylesOverAPanorama) {
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_Window* window = SDL_CreateWindow("hud", 0, 0, 1280, 720, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    {
        Editor::UIPrograme ctx;
        const cv::Mat scene = synthcam::renderEquirect(synthcam::SceneKind::Smooth, 1024, 512, 1);
        const std::vector<uint8_t> rgba = panoview_test::toRgba(scene);
        FboBuffer source{GL_RGBA};
        panoview_test::fillSource(source, scene.cols, scene.rows, rgba);

        for (const Screen& screen : kScreens) {
            SCOPED_TRACE(screen.name);
            SDL_SetWindowSize(window, screen.width, screen.height);
            for (int i = 0; i < 20; ++i) {
                SDL_PumpEvents();
                int w = 0, h = 0;
                SDL_GL_GetDrawableSize(window, &w, &h);
                if (w == screen.width && h == screen.height) break;
                SDL_Delay(50);
            }
            int w = 0, h = 0;
            SDL_GL_GetDrawableSize(window, &w, &h);
            ASSERT_EQ(w, screen.width);
            ASSERT_EQ(h, screen.height);

            auto drawPanorama = [&] {
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                glViewport(0, 0, w, h);
                glClearColor(0, 0, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT);
                Editor::PanoView view(nullptr, 0);
                view.mCamera.setViewport(w, h);
                view.mCamera.setProperty(PANO_CAMERA_ZOOM, 40);
                view.renderFrame(false, 0, &view.mCamera, &source, ctx);
            };
            drawPanorama();
            const auto plain = readBack(w, h);

            drawPanorama();
            std::unique_ptr<gf::HudBase> hud(gf::createHud(screen.style));
            hud->setViewport(0, 0, float(w), float(h));
            // A stand-in trajectory map: the sensor helper draws the real one.
            std::vector<uint8_t> map(64 * 64 * 4, 0);
            for (int i = 0; i < 64; ++i) {
                for (int d = -1; d <= 1; ++d) {
                    const int j = std::clamp(32 + int(20 * std::sin(i / 10.0)) + d, 0, 63);
                    uint8_t* p = &map[size_t(j * 64 + i) * 4];
                    p[0] = 255, p[1] = 220, p[2] = 40, p[3] = 255;
                }
            }
            const GLuint trajectory = orvex::test::makeTexture(64, 64, map, GL_RGBA, GL_LINEAR);
            hud->drawCommon(true, true, true, 12.345f, 30.0f, 36.0f, trajectory);
            GLuint t = trajectory;
            releaseTexture(t);
            const auto shot = readBack(w, h);
            save(screen.name, shot, w, h);
            SDL_GL_SwapWindow(window);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

            // Every common element shows over the panorama where it was placed.
            for (int slot : {gf::HudBase::SLOT_DISTANCE_PANEL, gf::HudBase::SLOT_SPEED_PANEL,
                             gf::HudBase::SLOT_TRAJECTORY_FRAME, gf::HudBase::SLOT_DISTANCE_DIGITS}) {
                const Matrix4& m = hud->mImages[slot].mvp;
                const float x = (m[12] + 1) * w / 2, y = (m[13] + 1) * h / 2, ew = m[0] * w / 2,
                            eh = m[5] * h / 2;
                // Panels and frames cover most of their place; digit strokes a part of theirs.
                const double least = slot == gf::HudBase::SLOT_DISTANCE_DIGITS ? 0.05 : 0.5;
                EXPECT_GT(changedShare(plain, shot, w, x, y, ew, eh), least) << "slot " << slot;
            }
            // The middle of the view stays the panorama.
            EXPECT_LT(changedShare(plain, shot, w, w * 0.45f, h * 0.45f, w * 0.1f, h * 0.1f), 0.01);
        }
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

}  // namespace
