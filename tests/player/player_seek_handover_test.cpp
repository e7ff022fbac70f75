// The hand-over of the frame sets around a seek, the two threads' calls made in turn by hand: the
// sets filled before the renderer's seek go back, whenever the decoder published them, and the
// sets filled for the seek stay, whichever of the pool the decoder took for them and however soon
// it took the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "player/PlayerDecodeState.h"

namespace {

using StitchVideo::DecodeToStitch;

// Runs a script of steps, each "who what [time]":
//   hold       the decoder takes a set to fill (it keeps the one it holds)
//   publish T  the decoder publishes the set it holds with time T
//   take       the decoder takes the seek target (and drops the set it holds, as its loop does)
//   gap T      the decoder asks itself for a seek to T (over a cut gap)
//   ask T      the renderer asks for a seek to T
//   back       the renderer gives back the sets filled before its seek (the panel does so at the
//              ask and once the decoder took the target)
// and returns the times of the ready sets, smallest first.
std::vector<int64_t> run(const std::string& script) {
    Editor::PlayerDecodeState state;
    state.resizePool(4);
    DecodeToStitch* held = nullptr;
    std::istringstream steps(script);
    std::string step;
    while (steps >> step) {
        if (step == "hold") {
            held = state.takeFreeSet();
            if (!held) ADD_FAILURE() << "no free set";
            if (held) held->pts.store(DecodeToStitch::kFilling);
        } else if (step == "publish") {
            int64_t t = 0;
            steps >> t;
            if (held) held->pts.store(t, std::memory_order_release);
            held = nullptr;
        } else if (step == "take") {
            EXPECT_GE(state.takeSeek(), 0);
            for (auto& set : state.mFramePool) {
                int64_t filling = DecodeToStitch::kFilling;
                set->pts.compare_exchange_strong(filling, DecodeToStitch::kFree);
            }
            held = nullptr;
        } else if (step == "gap") {
            int64_t t = 0, none = -1;
            steps >> t;
            state.mSeekTarget.compare_exchange_strong(none, t);
        } else if (step == "ask") {
            int64_t t = 0;
            steps >> t;
            state.askSeek(t);
        } else if (step == "back") {
            state.giveBackSetsBeforeSeek();
        } else {
            ADD_FAILURE() << "unknown step " << step;
        }
    }
    std::vector<int64_t> ready;
    for (auto& set : state.mFramePool)
        if (const int64_t t = set->pts.load(); t >= 0) ready.push_back(t);
    std::sort(ready.begin(), ready.end());
    return ready;
}

TEST(PlayerSeekHandover, SetsFilledBeforeTheSeekGoBackAndTheSeeksOwnStay) {
    struct Case {
        const char* name;
        const char* script;
        std::vector<int64_t> ready;
    };
    const Case cases[] = {
        {"ready at the ask",
         "hold publish 900 hold publish 933 ask 0 back hold take hold publish 0 back",
         {0}},
        {"published from the old place before the take",
         "hold ask 0 back publish 1966 take hold publish 0 back",
         {0}},
        {"the target taken and a set filled before the renderer gave back",
         "hold publish 1966 ask 0 take hold back publish 0 hold publish 33 back",
         {0, 33}},
        {"the seek's first frame published before the renderer gave back",
         "ask 0 take hold publish 0 back back",
         {0}},
        {"a second seek before the first was taken",
         "ask 500 back hold ask 0 back publish 500 take hold publish 0 back",
         {0}},
        {"the first seek taken, the second not yet", "ask 500 back take hold publish 500 ask 0 back", {}},
        {"the decoder's own seek over a gap keeps what was filled",
         "hold publish 100 hold publish 133 gap 400 take hold publish 400 back",
         {100, 133, 400}},
        {"a seek after the decoder's own", "hold publish 100 gap 400 take hold publish 400 ask 0 back", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.script), c.ready);
    }
}

}  // namespace
