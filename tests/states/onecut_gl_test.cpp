// The one-cut state under a root widget in the surfaceless GL context without a player: the
// template folders beside the test program (the program's own root rule), the stretch a template
// is moved onto, the stored stretch past 2^31 microseconds, the refusal of broken templates, the
// music handed to an audio hub, the picker and range editor screens, and the sprite names.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "media/AudioPacket.h"
#include "seekbar/SeekBarOneCut.h"
#include "states/EditorStateOneCut.h"
#include "tests/states/StateGlFixture.h"
#include "tests/support/TestSupport.h"
#include "timeline/KeptRanges.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ImageLabel.h"
#include "ui/SeekBarSimple.h"

using namespace Editor;
namespace fs = std::filesystem;

namespace {

// One second in the microseconds that the times here are counted in. It is 64-bit so that products
// such as 40 * 60 * kS, which is 2,400,000,000, do not overflow an int.
constexpr int64_t kS = 1'000'000;

// One record of template text that keeps the video from t0 to t1, in microseconds. It ends in a
// newline, so records can be joined with + to make a template body.
std::string cutLine(int64_t t0, int64_t t1) {
    return "type=ctvd;wid=0;t0=" + std::to_string(t0) + ";t1=" + std::to_string(t1) + "\n";
}
// A view record at a single point of time: t1 lies 1001 us after t0, and only the yaw, written to
// rx, differs between views.
std::string viewLine(int64_t t0, float yaw) {
    return "type=mkpt;wid=0;t0=" + std::to_string(t0) + ";t1=" + std::to_string(t0 + 1001) +
           ";trans=0;rx=" + std::to_string(yaw) + ";ry=0;rz=0;scale=100;fov=0;distance=0\n";
}

class OneCutState : public orvex::test::StateGlFixture {
protected:
    // The template folder sits beside the test program and the preferences outlast a test, so both
    // are emptied before the test too, in case an earlier run stopped before its TearDown.
    void SetUp() override {
        StateGlFixture::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that function, so it has
        // to be asked for here before anything else is prepared.
        if (HasFatalFailure() || IsSkipped()) return;
        // SDL hands over a string that the caller must release. The path takes its own copy first,
        // so the string can be freed right after.
        char* base = SDL_GetBasePath();
        ASSERT_NE(base, nullptr);
        mTemplates = fs::path(base) / "Template";
        SDL_free(base);
        fs::remove_all(mTemplates);
        clearMediaPreferences();
        setMedia(60 * kS);
        // The test starts with an empty event queue, so events posted during preparation are not
        // taken for something the state did.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        // The state goes first, before the templates and the base fixture it was opened with. The
        // two statics outlast the fixture, so they are reset lest the next test meet pointers to
        // locals of this one.
        leaveState();
        EditorStateOneCut::sAudioHubWithoutPlayer = nullptr;
        EditorStateOneCut::sAudioFlushWithoutPlayer = nullptr;
        fs::remove_all(mTemplates);
        StateGlFixture::TearDown();
    }
    // The media's preferences live in a file that outlasts each test.
    static void clearMediaPreferences() {
        // The entries are copied into a local map and removed by key from there, so the store is
        // not changed while it is being walked.
        std::map<std::string, std::string> all;
        gMediaPreferences.readAll(all);
        for (const auto& [key, value] : all) gMediaPreferences.remove(key);
    }
    // The length is held in two places, and both must agree for the stretch to be worked out. A
    // length of 0 stands for a media whose length is not known.
    void setMedia(int64_t durationUs) {
        gStitchInfo.durationUs = durationUs;
        gKeyFrameManager.mDuration = durationUs;
    }
    // A template "<type>/<name>.tem" with `text` after the head line.
    fs::path writeTemplate(const std::string& type, const std::string& name, const std::string& text) {
        const fs::path folder = mTemplates / type;
        fs::create_directories(folder);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete on disk before the path is returned.
        std::ofstream(folder / (name + ".tem")) << "type=head;desc=" << name << "\n" << text;
        return folder / (name + ".tem");
    }
    // A 20 s music track of a tone: AAC written by ffmpeg.
    void writeMusic(const fs::path& tem) {
        // The music lies beside the template under the same name, with .mp4 in place of .tem.
        fs::path mp4 = tem;
        mp4.replace_extension(".mp4");
        const auto r = orvex::test::run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=20 -c:a aac " +
                                        mp4.string());
        // A failed assertion leaves only this helper. The caller has to check HasFatalFailure()
        // itself before it goes on.
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    EditorStateOneCut& make() { return *makeState<EditorStateOneCut>(); }
    // Copies the first range out of the current list, so a value kept by a test stays the same
    // when the state stores new ranges later. The list must not be empty.
    static KeptRange firstKept() { return keptRanges.load()->front(); }
    // Start times of the key frames of one type, in the order the manager holds them. The order
    // counts, since the tests compare whole vectors.
    static std::vector<int64_t> starts(int type) {
        std::vector<int64_t> t;
        for (const KeyFrame& kf : gKeyFrameManager.mKeyFrames)
            if (kf.type == type) t.push_back(kf.t0);
        return t;
    }

    fs::path mTemplates;
};

TEST_F(OneCutState, ATemplateIsMovedOntoTheCentredStretchOfTheMedia) {
    writeTemplate("ski", "ski01", cutLine(0, 15 * kS) + viewLine(0, 0) + viewLine(5 * kS, 40));
    EditorStateOneCut& state = make();
    ASSERT_EQ(state.mTemplatePaths.size(), 1u);
    ASSERT_EQ(state.mOneCutLayout.tempBG->mItems.size(), 1u);
    EXPECT_EQ(state.mOneCutLayout.tempBG->getCheckIndex(), 0);
    EXPECT_EQ(state.mOneCutLayout.tempTypeBG->getCheckIndex(), 0);
    // 60 s of media, a 15 s template: [22.5 s, 37.5 s], every key frame moved by 22.5 s.
    EXPECT_EQ(firstKept(), KeptRange(22'500'000, 37'500'000));
    EXPECT_EQ(starts(KEYFRAME_MAKE_POINT), (std::vector<int64_t>{22'500'000, 27'500'000}));
    EXPECT_EQ(starts(KEYFRAME_CUT_VIDEO), (std::vector<int64_t>{22'500'000}));
    // The picked template is remembered per type, under the folder name followed by "_index".
    EXPECT_EQ(gMediaPreferences.getString("ski_index", ""), "0");
    // Nothing of the template is saved to the media's key-frame file.
    EXPECT_TRUE(gKeyFrameManager.mFilePath.empty());
    EXPECT_EQ(switches(), std::vector<int>{});
}

TEST_F(OneCutState, LeavingGivesTheMediaItsOwnKeyFramesBack) {
    // The media's own file keeps 1 s to 5 s and has no view, so a view found after leaving could
    // only come from the template.
    std::ofstream(mKeyFrameFile) << "type=head;desc=\n" << cutLine(1 * kS, 5 * kS);
    ASSERT_TRUE(gKeyFrameManager.read(mKeyFrameFile.string(), mKeyFrameFile.string()));
    writeTemplate("ski", "ski01", cutLine(0, 15 * kS) + viewLine(0, 0));
    make();
    // While the state is open the manager holds the template's frames: the view at 0 of a 15 s
    // template lands at (60 - 15) / 2 = 22.5 s.
    EXPECT_EQ(starts(KEYFRAME_MAKE_POINT), std::vector<int64_t>{22'500'000});
    leaveState();
    EXPECT_EQ(gKeyFrameManager.mFilePath, mKeyFrameFile.string());
    EXPECT_EQ(starts(KEYFRAME_MAKE_POINT), std::vector<int64_t>{});
    EXPECT_EQ(starts(KEYFRAME_CUT_VIDEO), std::vector<int64_t>{1 * kS});
    EXPECT_EQ(firstKept(), KeptRange(1 * kS, 5 * kS));
    // A media without a key-frame file: nothing of the template stays.
    std::filesystem::remove(mKeyFrameFile);
    // With the file gone there is nothing to read back, so leaving has to empty the list by
    // itself. The path is still restored, so later saves go to the media's file.
    make();
    leaveState();
    EXPECT_TRUE(gKeyFrameManager.mKeyFrames.empty());
    EXPECT_EQ(gKeyFrameManager.mFilePath, mKeyFrameFile.string());
}

TEST_F(OneCutState, StretchCases) {
    // Each case gives the media length and the template text, then the stretch, the views and the
    // cut start expected once the template has been applied.
    struct Case {
        const char* name;
        int64_t media;
        std::string text;
        KeptRange stretch;
        std::vector<int64_t> views;  // the make-point frames left, in order
        int64_t cutStart;
    };
    // In the second case the kept range of 2 s to 17 s is 15 s long, so the stretch begins at 22.5
    // s. The view at 3 s moves by 20.5 s to 23.5 s, while the cut at 2 s moves by 22.5 s to 24.5
    // s. In the third, the view at 16 s would land at 38.5 s, past the end at 37.5 s, and is
    // dropped.
    const Case cases[] = {
        {"a 12 s template over 10 s of media", 10 * kS, cutLine(0, 12 * kS) + viewLine(0, 0), {0, 10 * kS}, {0}, 0},
        {"a template whose kept range starts at 2 s: views move by begin - 2 s, cuts by begin",
         60 * kS,
         cutLine(2 * kS, 17 * kS) + viewLine(3 * kS, 10),
         {22'500'000, 37'500'000},
         {23'500'000},
         24'500'000},
        {"a view that lies wholly after the stretch goes",
         60 * kS,
         cutLine(0, 15 * kS) + viewLine(1 * kS, 0) + viewLine(16 * kS, 30),
         {22'500'000, 37'500'000},
         {23'500'000},
         22'500'000},
        {"a media of unknown length: the template's own", 0, cutLine(0, 15 * kS), {0, 15 * kS}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Templates and preferences of the previous case are removed, because a stored stretch is
        // used again on opening and would hide the one this case computes.
        fs::remove_all(mTemplates);
        clearMediaPreferences();
        setMedia(c.media);
        writeTemplate("ski", "ski01", c.text);
        make();
        EXPECT_EQ(firstKept(), c.stretch);
        EXPECT_EQ(starts(KEYFRAME_MAKE_POINT), c.views);
        EXPECT_EQ(starts(KEYFRAME_CUT_VIDEO), std::vector<int64_t>{c.cutStart});
        leaveState();
    }
}

TEST_F(OneCutState, AStoredStretchPast36MinutesComesBack) {
    // A 40-minute clip: the stretch the range editor stored at 36 min 40 s.
    setMedia(40 * 60 * kS);
    // Mode 3 selects the vlog type and index 1 its second template. The stored begin of
    // 2,200,000,000 us is above 2,147,483,647, so it survives only if it is parsed and kept as 64
    // bits.
    gMediaPreferences.setString("onecut_mode", "3");
    gMediaPreferences.setString("vlog_index", "1");
    gMediaPreferences.setString("vlog_index1_beginTime", "2200000000");
    gMediaPreferences.setString("vlog_index1_endTime", "2210000000");
    writeTemplate("vlog", "vlog01", cutLine(0, 10 * kS));
    writeTemplate("vlog", "vlog02", cutLine(0, 10 * kS) + viewLine(2 * kS, 0));
    EditorStateOneCut& state = make();
    EXPECT_EQ(state.mOneCutLayout.tempTypeBG->getCheckIndex(), 3);
    EXPECT_EQ(state.mOneCutLayout.tempBG->getCheckIndex(), 1);
    EXPECT_EQ(firstKept(), KeptRange(2'200'000'000, 2'210'000'000));
    // The view at 2 s moves with the stored begin, not with the centred one: 2,200 s + 2 s = 2,202
    // s.
    EXPECT_EQ(starts(KEYFRAME_MAKE_POINT), std::vector<int64_t>{2'202'000'000});
    // Reopening the media: the same stretch.
    leaveState();
    // The ranges are overwritten with a value no template gives, so the check after reopening
    // cannot pass on what the first opening left behind.
    keptRanges.store({{0, 1}});
    make();
    EXPECT_EQ(firstKept(), KeptRange(2'200'000'000, 2'210'000'000));
}

TEST_F(OneCutState, BrokenTemplatesAreRefusedAndChangeNothing) {
    writeTemplate("bicycle", "bike01", cutLine(0, 10 * kS) + viewLine(0, 5));
    // This one has a view but no cut record, so there is no kept range to take a stretch from.
    writeTemplate("bicycle", "bike02", viewLine(0, 0));
    const fs::path garbage = writeTemplate("bicycle", "bike03", "");
    // The valid head line is overwritten with bytes that are not a record. The length is passed
    // explicitly because the leading zero byte would otherwise end the string at once.
    std::ofstream(garbage, std::ios::binary) << std::string("\x00\xff\x10garbage;;==\n", 14);
    // A cut of a point's width keeps no stretch worth a clip.
    writeTemplate("bicycle", "bike04", cutLine(5 * kS, 5 * kS));
    // This template is sound when the state lists the folder and is deleted afterwards, which
    // covers a file that disappears between listing and picking.
    const fs::path gone = writeTemplate("bicycle", "bike05", cutLine(0, 10 * kS));
    gMediaPreferences.setString("onecut_mode", "2");
    EditorStateOneCut& state = make();
    ASSERT_EQ(state.mTemplatePaths.size(), 5u);
    // The first template is applied on opening: 10 s centred in 60 s gives 25 s to 35 s. Every
    // refusal below must leave exactly this in place.
    const KeptRange applied = firstKept();
    EXPECT_EQ(applied, KeptRange(25 * kS, 35 * kS));
    fs::remove(gone);
    for (int index : {1, 2, 3, 4}) {
        SCOPED_TRACE(index);
        // Cleared in each round, so that every refusal has to show its own message and show it
        // once.
        mToasts.clear();
        EXPECT_FALSE(state.onSelectTemplate(index));
        EXPECT_EQ(mToasts, std::vector<std::string>{"TemplateBrokenTip"});
        EXPECT_EQ(firstKept(), applied);
        EXPECT_EQ(starts(KEYFRAME_MAKE_POINT), std::vector<int64_t>{25 * kS});
    }
    // An index beyond the list changes nothing either.
    EXPECT_FALSE(state.onSelectTemplate(9));
    EXPECT_EQ(firstKept(), applied);
}

TEST_F(OneCutState, NoTemplatesOfTheTypeRefusesTheExport) {
    writeTemplate("ski", "ski01", cutLine(0, 10 * kS));
    // Mode 5 points to a type that has no template here, since only the ski folder was written.
    gMediaPreferences.setString("onecut_mode", "5");
    EditorStateOneCut& state = make();
    EXPECT_TRUE(state.mTemplatePaths.empty());
    EXPECT_TRUE(state.mOneCutLayout.tempBG->mItems.empty());
    // Only the message of the export itself is to count, not one shown while opening.
    mToasts.clear();
    state.onExport();
    EXPECT_EQ(mToasts, std::vector<std::string>{"TemplateMissingTip"});
    EXPECT_EQ(state.mExportDialog, nullptr);
}

TEST_F(OneCutState, TheMusicReplacesTheMediaSoundUntilTheStateGoes) {
    StitchVideo::AudioPacket hub;
    std::atomic<bool> flush{false};
    // Without a player the state hands its packets to this hub and raises this flag, so the test
    // can look at both directly.
    EditorStateOneCut::sAudioHubWithoutPlayer = &hub;
    EditorStateOneCut::sAudioFlushWithoutPlayer = &flush;
    setMedia(60 * kS);
    const fs::path tem = writeTemplate("ski", "ski01", cutLine(0, 20 * kS));
    writeMusic(tem);
    if (HasFatalFailure()) return;
    // A broken music file beside a second template: the media keeps its own sound, and says so.
    const fs::path broken = writeTemplate("ski", "ski02", cutLine(0, 20 * kS));
    std::ofstream(fs::path(broken).replace_extension(".mp4")) << "not a sound file";

    EditorStateOneCut& state = make();
    EXPECT_TRUE(flush.load());
    ASSERT_FALSE(state.mTemplateAudio.empty());
    // The packet times are in microseconds, so the last packet of a 20 s track lies close to
    // 20,000,000.
    EXPECT_NEAR(double(state.mTemplateAudio.back()->pts), 20.0 * kS, 0.1 * kS);
    // Flag and size are read under one lock so that they belong together. The lock is released on
    // return, which matters because the mutex cannot be taken twice by one thread.
    auto queued = [&hub] {
        std::lock_guard<std::mutex> lock(hub.mutex);
        return std::make_pair(hub.templateAudio, hub.playList.size());
    };
    // An empty queue gives -1, which makes the "not before 0" and "not before 10 s" checks fail
    // instead of reading a missing packet.
    auto firstQueued = [&hub] {
        std::lock_guard<std::mutex> lock(hub.mutex);
        return hub.playList.empty() ? int64_t(-1) : hub.playList.front()->pts;
    };
    {
        // The lock lives only in this block. If it were still held, the call of queued() below
        // would wait for it forever.
        std::lock_guard<std::mutex> lock(hub.mutex);
        ASSERT_NE(hub.codecPar, nullptr);
        EXPECT_EQ(hub.codecPar->codec_id, AV_CODEC_ID_AAC);
        EXPECT_EQ(hub.exportList.size(), hub.playList.size());
    }
    const size_t whole = queued().second;
    EXPECT_TRUE(queued().first);
    // Up to two packets may be left out of the queue. The first one queued must lie in the first
    // 25 ms, about one AAC packet: 1024 samples last some 23 ms at 44.1 kHz.
    EXPECT_GE(whole, state.mTemplateAudio.size() - 2);
    EXPECT_GE(firstQueued(), 0);
    EXPECT_LT(firstQueued(), 25'000);
    // Half way through the 20 s output: only the music from 10 s on.
    hub.clear();
    state.pushTemplateAudio(0.5f);
    EXPECT_GE(firstQueued(), 10 * kS);
    EXPECT_LT(firstQueued(), 10 * kS + 50'000);
    // Half the track is about half the packets. The limit of six tenths leaves room for rounding,
    // yet is well below the whole track.
    EXPECT_LT(queued().second, whole * 6 / 10);

    // Playing starts with the simple slider half way: the queue holds the music from 10 s on alone.
    state.mOneCutLayout.seekBarSimple->mValue = 0.5f;
    SDL_Event play{};
    play.type = ON_PLAY_STATE_CHANGED;
    play.user.code = 1;
    state.onSDLMessage(play);
    EXPECT_GE(firstQueued(), 10 * kS);
    EXPECT_LT(queued().second, whole * 6 / 10);
    // Pausing queues nothing.
    const size_t playing = queued().second;
    play.user.code = 0;
    state.onSDLMessage(play);
    EXPECT_EQ(queued().second, playing);

    mToasts.clear();
    // Picking the template with the unreadable music must also take the first template's packets
    // out of the hub and lower its flag, or the old music would go on over the new clip.
    state.mOneCutLayout.tempBG->mItems[1]->onClick(1);
    EXPECT_EQ(mToasts, std::vector<std::string>{"TemplateBrokenTip"});
    EXPECT_EQ(queued(), std::make_pair(false, size_t(0)));
    EXPECT_TRUE(state.mTemplateAudio.empty());

    state.mOneCutLayout.tempBG->mItems[0]->onClick(1);
    EXPECT_TRUE(queued().first);
    // The hub is a local of this test, so the state is left here, while the hub still exists, and
    // its clean-up can be checked.
    leaveState();
    EXPECT_EQ(queued(), std::make_pair(false, size_t(0)));
}

TEST_F(OneCutState, PickerRangeEditorAndBackWithScreenshots) {
    // The sprite sheets: 2 x 2 frames of 40 x 30, each a colour of its own (red first).
    const fs::path tem = writeTemplate("ski", "ski01", cutLine(0, 15 * kS));
    writeTemplate("ski", "ski02", cutLine(0, 10 * kS));
    // OpenCV orders the channels blue, green, red, so (0, 0, 255) is red. The first frame is the
    // upper left one.
    cv::Mat sheet(60, 80, CV_8UC3);
    sheet(cv::Rect(0, 0, 40, 30)).setTo(cv::Scalar(0, 0, 255));
    sheet(cv::Rect(40, 0, 40, 30)).setTo(cv::Scalar(0, 255, 0));
    sheet(cv::Rect(0, 30, 40, 30)).setTo(cv::Scalar(255, 0, 0));
    sheet(cv::Rect(40, 30, 40, 30)).setTo(cv::Scalar(255, 255, 255));
    // The name carries the frame size and rate: 40 x 30 at 1 frame per second. In an 80 x 60 sheet
    // a frame is 0.5 wide and 0.5 high, and lasts 1,000,000 us.
    ASSERT_TRUE(cv::imwrite((mTemplates / "ski" / "ski01.40_30_1.png").string(), sheet));
    // ski02's first candidate does not decode: the next one is taken, shown whole.
    std::ofstream(mTemplates / "ski" / "ski02.png") << "no image";
    cv::Mat plain(30, 40, CV_8UC3, cv::Scalar(255, 0, 255));
    ASSERT_TRUE(cv::imwrite((mTemplates / "ski" / "ski02b.jpg").string(), plain));

    EditorStateOneCut& state = make();
    ASSERT_EQ(state.mTemplateThumbnails.size(), 2u);
    EXPECT_NE(state.mTemplateThumbnails[0].texture, 0u);
    EXPECT_FLOAT_EQ(state.mTemplateThumbnails[0].frameWidth, 0.5f);
    EXPECT_FLOAT_EQ(state.mTemplateThumbnails[0].frameHeight, 0.5f);
    EXPECT_EQ(state.mTemplateThumbnails[0].frameDurationUs, 1'000'000);
    EXPECT_NE(state.mTemplateThumbnails[1].texture, 0u);
    // A width of 0 marks a picture without a frame size in its name, which is shown whole.
    EXPECT_EQ(state.mTemplateThumbnails[1].frameWidth, 0.0f);
    mRoot->updateLayout();
    draw();
    const std::vector<uint8_t> picker = shot("states_gl_onecut_picker");
    // Widget rectangles count y from the bottom and the screenshot's rows from the top, hence kH -
    // 1 - y. A pixel takes four bytes, of which the first three are compared.
    auto centreOf = [&](const UIBase& w) {
        const int x = int((w.mRect.x0 + w.mRect.x1) / 2), y = kH - 1 - int((w.mRect.y0 + w.mRect.y1) / 2);
        const uint8_t* p = &picker[(size_t(y) * kW + x) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    ImageLabel* first = state.mOneCutLayout.tempBG->mItems[0]->findChild<ImageLabel>();
    ImageLabel* second = state.mOneCutLayout.tempBG->mItems[1]->findChild<ImageLabel>();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The limits are loose because the pictures are scaled on screen and the second is a JPEG,
    // which does not keep colours exactly.
    const std::vector<int> red = centreOf(*first), magenta = centreOf(*second);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[1], 60);
    EXPECT_LT(red[2], 60);
    EXPECT_GT(magenta[0], 200);
    EXPECT_GT(magenta[2], 200);
    EXPECT_LT(magenta[1], 60);
    // The type strip's checked "Ski" in yellow.
    EXPECT_TRUE(state.mOneCutLayout.tempRoot->mVisible);

    // A click on the checked template opens the range editor, which applies the stretch again.
    state.mOneCutLayout.tempBG->mItems[0]->onClick(1);
    ASSERT_TRUE(state.rangeEditorOpen());
    EXPECT_EQ(state.mOneCutLayout.tempBG->getCheckIndex(), 0);
    EXPECT_FALSE(state.mOneCutLayout.tempRoot->mVisible);
    EXPECT_EQ(firstKept(), KeptRange(22'500'000, 37'500'000));
    // The range editor stores its stretch under type, template index and end, in the same form
    // that is read back on a later opening.
    EXPECT_EQ(gMediaPreferences.getString("ski_index0_beginTime", ""), "22500000");
    mRoot->updateLayout();
    draw();
    const std::vector<uint8_t> editor = shot("states_gl_onecut_range_editor");
    // The white window over the strip's middle, the shade beside it.
    const SeekBarOneCut& bar = *state.mSeekBarOneCut;
    const int y = kH - 1 - int((bar.mRect.y0 + bar.mRect.y1) / 2);
    // Sampled two pixels inside the window's left edge at half height. Pure white would sum to
    // 765, so 600 allows for some blending.
    const uint8_t* edge = &editor[(size_t(y) * kW + int(bar.mWindow.mRect.x0) + 2) * 4];
    EXPECT_GT(edge[0] + edge[1] + edge[2], 600) << "the window's white outline";

    // Back returns to the picker; back again leaves the editor.
    state.onBackButton(true);
    EXPECT_FALSE(state.rangeEditorOpen());
    EXPECT_TRUE(state.mOneCutLayout.tempRoot->mVisible);
    EXPECT_TRUE(state.mVisible);
    state.onBackButton(true);
    EXPECT_FALSE(state.mVisible);
}

TEST_F(OneCutState, OnAPhoneFormItLeavesForTheMakePointState) {
    // The form is set before the state is made, because the state decides on entry whether to
    // stay. It leaves before it lists a template.
    mDevice.form = FORM_ANDROID;
    EditorStateOneCut& state = make();
    EXPECT_TRUE(state.mTemplatePaths.empty());
    EXPECT_EQ(switches(), std::vector<int>{KEYFRAME_MAKE_POINT});
}

// A plain test without the fixture, since reading a name needs neither GL nor a state.
TEST(OneCutSpriteNames, TheNumbersAfterTheFirstDot) {
    struct Case {
        const char* stem;
        float w, h, fps;
        int parts;
    };
    // Reading stops at the first piece that is not a number, and parts counts those before it:
    // "120_90_fast" gives two and leaves fps at 0. Only the first dot separates the name, so
    // "12.5_9e1_2" reads as 12.5, 90 and 2.
    const Case cases[] = {
        {"ski01.120_90_10", 120, 90, 10, 3},
        {"ski01", 0, 0, 0, 0},
        {"ski01.x_90_10", 0, 0, 0, 0},
        {"ski01.120", 120, 0, 0, 1},
        {"ski01.120_90", 120, 90, 0, 2},
        {"ski01.120_90_fast", 120, 90, 0, 2},
        {"ski01.12.5_9e1_2", 12.5f, 90, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        const SpriteShape s = parseSpriteShape(c.stem);
        EXPECT_EQ(s.parts, c.parts);
        EXPECT_FLOAT_EQ(s.width, c.w);
        EXPECT_FLOAT_EQ(s.height, c.h);
        EXPECT_FLOAT_EQ(s.fps, c.fps);
    }
}

}  // namespace
