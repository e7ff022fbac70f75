// Clipboard text and file lists, through whichever SDL video driver the test is run with.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/PlatformUtils.h"
#include "tests/support/TestSupport.h"
#include "ui/Clipboard.h"

namespace fs = std::filesystem;

// The order of the steps matters: the first call has to come before SDL_Init, because it expects
// false while no video subsystem runs.
TEST(Clipboard, TextAndFileListsAsUris) {
    EXPECT_FALSE(copyStringToClipboard("without video"));  // no video subsystem yet
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // SDL hands out a buffer that the caller must release with SDL_free, so the text is copied
    // first.
    auto clipboard = [] {
        char* text = SDL_GetClipboardText();
        std::string copy = text ? text : "";
        SDL_free(text);
        return copy;
    };
    EXPECT_TRUE(copyStringToClipboard("Grüße 你好"));
    EXPECT_EQ(clipboard(), "Grüße 你好");
    EXPECT_FALSE(copyStringToClipboard(""));
    EXPECT_EQ(clipboard(), "Grüße 你好");  // unchanged
    // 0xC3 opens a two-byte UTF-8 sequence that ends here without its second byte.
    EXPECT_EQ(orvex::test::runtimeErrorOf([] { copyStringToClipboard(std::string("A\xC3")); }),
              "Invalid UTF-8");

    // A space becomes %20 and # becomes %23; a relative path is resolved against the working
    // directory; "/x/../y" collapses to "/y".
    EXPECT_TRUE(copyFilesToClipboard({"/media/card/DCIM/a b#1.mp4", "rel/ü.jpg", "/x/../y"}));
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(clipboard(), "file:///media/card/DCIM/a%20b%231.mp4\nfile://" + percentEncodePath(cwd) +
                               "/rel/%C3%BC.jpg\nfile:///y");
    SDL_Quit();
}
