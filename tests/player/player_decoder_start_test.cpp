// The decoder threads' start-up always ends: a thread that cannot make its shared GL context
// reports a failure instead of leaving the UI thread waiting, and start then leaves no thread.
#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "player/PlayerDecodeState.h"
#include "tests/player/ThreadNames.h"

using orvex::test::threadsNamed;

TEST(PlayerDecoderStart, AThreadWithoutAContextFailsTheStartAndNoThreadStays) {
    for (const bool withPreview : {false, true}) {
        SCOPED_TRACE(withPreview);
        Editor::PlayerDecodeState state;
        state.resizePool(4);
        EXPECT_FALSE(state.start(EGL_NO_DISPLAY, EGL_NO_CONTEXT, withPreview));
        EXPECT_TRUE(state.mDecoderFailed.load());
        EXPECT_EQ(state.mPreviewFailed.load(), withPreview);
        EXPECT_EQ(threadsNamed("decorder"), 0);
        state.stop();  // a second stop is harmless
    }
}
