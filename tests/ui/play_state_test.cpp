// setPlayState's guards and what it writes: the player's flag, the announcement, the audio flags.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "base/UserEvent.h"
#include "ui/PlayState.h"

using namespace Editor;

namespace {

// Only setPlaying counts a write, so a test can tell that the audio was refreshed even when the
// value written equals the one already held.
struct Audio : AudioPlayFlags {
    void setPlaying(bool p) override { playing = p, writes++; }
    void setExporting(bool e) override { exporting = e; }
    bool playing = false;
    bool exporting = false;
    int writes = 0;
};

// storePlaying only stores, so an announcement seen by the test can't have come from this host.
// The sound pointer is borrowed and may stay null.
struct Player : PlayStateHost {
    bool isPlaying() override { return playing; }
    void storePlaying(bool p) override { playing = p; }
    int editorStateType() override { return state; }
    bool hasExportingPanel() override { return exporting; }
    AudioPlayFlags* audio() override { return sound; }
    bool playing = false;
    int state = 0;
    bool exporting = false;
    AudioPlayFlags* sound = nullptr;
};

// ON_PLAY_STATE_CHANGED codes waiting in SDL's queue.
std::vector<int> announcements() {
    // Polling removes events of other types too, so each call empties the queue and the next one
    // returns only newer codes, 1 for play and 0 for pause.
    std::vector<int> codes;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == ON_PLAY_STATE_CHANGED) codes.push_back(e.user.code);
    }
    return codes;
}

}  // namespace

TEST(PlayState, GuardsAnnouncementAndAudioFlags) {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // An unchanged request and a refused one both announce nothing; the audio count separates
    // them, 1 write against 0.
    struct Case {
        const char* name;
        int state;
        bool playing;  // before
        bool request;
        bool exporting;  // an exporting panel is up
        bool after;
        std::vector<int> announced;
        int audioWrites;
    } cases[] = {
        {"play", 0, false, true, false, true, {1}, 1},
        {"pause", 0, true, false, false, false, {0}, 1},
        {"unchanged still refreshes the audio", 0, true, true, true, true, {}, 1},
        {"photo view refuses play", kPhotoViewState, false, true, false, false, {}, 0},
        {"photo view refuses pause", kPhotoViewState, true, false, false, true, {}, 0},
        {"camera control refuses pause", kCameraControlUvcState, true, false, false, true, {}, 0},
        {"camera control plays", kCameraControlUvcState, false, true, false, true, {1}, 1},
    };
    for (const Case& c : cases) {
        Audio audio;
        Player player;
        player.playing = c.playing;
        player.state = c.state;
        player.exporting = c.exporting;
        player.sound = &audio;
        installPlayStateHost(&player);
        // Drops whatever is already queued, so the later read holds this case's codes alone.
        announcements();
        setPlayState(c.request);
        EXPECT_EQ(player.playing, c.after) << c.name;
        EXPECT_EQ(announcements(), c.announced) << c.name;
        EXPECT_EQ(audio.writes, c.audioWrites) << c.name;
        // After a refusal the audio fields still hold their initial false, which would not match a
        // refused play request of true.
        if (c.audioWrites) {
            EXPECT_EQ(audio.playing, c.request) << c.name;
            EXPECT_EQ(audio.exporting, c.exporting) << c.name;
        }
    }
    // No player open, or a player without sound: nothing breaks.
    installPlayStateHost(nullptr);
    setPlayState(true);
    EXPECT_TRUE(announcements().empty());
    // The sound stays null here, yet the flag and the announcement must still go through.
    Player silent;
    installPlayStateHost(&silent);
    setPlayState(true);
    EXPECT_TRUE(silent.playing);
    EXPECT_EQ(announcements(), std::vector<int>{1});
    // Uninstalls the host before the local it points to goes out of scope.
    installPlayStateHost(nullptr);
    SDL_Quit();
}
