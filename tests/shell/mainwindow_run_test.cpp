// The whole run in this process on SDL's offscreen driver: start-up, a few loop turns that run a
// widget's tasks with the UI context current, and the shut-down that releases what they made.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "assets/ResourceRegistry.h"
#include "base/DeviceInfo.h"
#include "shell/MainWindow.h"
#include "ui/TextureCache.h"

using Editor::MainWindow;
using Editor::UIBase;

TEST(MainWindowRun, ShutDownEmptiesTheTextureCacheAndEndsNormally) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_FALSE(gImageResources.empty());
    const unsigned imageId = static_cast<unsigned>(gImageResources.begin()->first);

    int result = -1;
    bool drawn = false;
    bool cached = false;
    {
        MainWindow window;
        UIBase child(&window);
        // Runs at the child's first draw, on the UI thread with the UI context current.
        child.postTask([&] {
            drawn = true;
            const auto* record = TextureCache::getTexture(imageId, 0);
            cached = record && record->texture != 0 && !gTextureCache.empty();
            UIBase::pushUserEvent(SDL_QUIT, 0, nullptr);
        });
        std::vector<std::string> args = {"Orvex", "--console"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        result = window.run(static_cast<int>(args.size()), argv.data());

        EXPECT_EQ(window.mUIPrograme, nullptr);
        EXPECT_EQ(gDeviceInfo, nullptr);
        EXPECT_EQ(window.mDeviceInfo.font, nullptr);  // closed with the rest
    }
    EXPECT_EQ(result, MainWindow::RUN_OK);
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(cached);
    // Deleted with the UI context current, before the context went.
    EXPECT_TRUE(gTextureCache.empty());
    EXPECT_EQ(gMainWindow, nullptr);
}
