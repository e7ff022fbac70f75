// The one-cut range editor over the key-frame manager and the media preferences, no window: the
// strip's tiles and default place, the stretch it stores and makes the kept range, the drag limits,
// the release rule and the way a stored stretch comes back, also past 2^31 microseconds.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/DeviceInfo.h"
#include "base/PreferencesUtil.h"
#include "media/StitchInfo.h"
#include "seekbar/SeekBarOneCut.h"
#include "tests/seekbar/TimelineTestHost.h"
#include "timeline/KeptRanges.h"
#include "ui/UIBase.h"

namespace {

using Editor::SeekBarOneCut;
using Editor::UIBase;
using Editor::UIRect;

constexpr int64_t S = 1000000;

class OneCutBar : public ::testing::Test {
protected:
    void SetUp() override {
        mSavedDevice = gDeviceInfo;
        gDeviceInfo = &mDevice;
        UI_SCALE = 1;
        gMediaPreferences.init("seekbar_one_cut_test");
        std::remove(gMediaPreferences.path().c_str());
        mRoot.setRect(UIRect(0, 0, 0, 0), UIRect(0, 1000, 0, 800));
        // The holder the one-cut state gives the bar: the view's width, 100 pixels high.
        mHolder = std::make_unique<UIBase>(&mRoot);
        mHolder->setRect(UIRect(0, 1, 0, 0), UIRect(0, 0, 0, 100));
    }
    void TearDown() override {
        mBar.reset();
        mHolder.reset();
        std::remove(gMediaPreferences.path().c_str());
        gStitchInfo.durationUs = 0;
        gDeviceInfo = mSavedDevice;
    }
    SeekBarOneCut& makeBar(int64_t mediaUs, int64_t templateUs) {
        mBar.reset();
        gStitchInfo.durationUs = mediaUs;
        mBar = std::make_unique<SeekBarOneCut>(mHolder.get(), templateUs, [this] { ++mChanged; });
        return *mBar;
    }
    static std::string pref(const std::string& key) { return gMediaPreferences.getString(key, "-"); }

    DeviceInfo mDevice;
    DeviceInfo* mSavedDevice = nullptr;
    orvex::test::TimelineTestHost mHost;
    UIBase mRoot;
    std::unique_ptr<UIBase> mHolder;
    std::unique_ptr<SeekBarOneCut> mBar;
    int mChanged = 0;
};

TEST(OneCutBarTiles, TwoPerTemplateLengthWithinLimits) {
    struct Case {
        int64_t media, tmpl;
        int tiles;
    };
    const Case cases[] = {{60 * S, 15 * S, 8}, {10 * S, 15 * S, 2}, {3600 * S, 5 * S, 120},
                          {60 * S, 0, 2},      {0, 15 * S, 2},      {-1, 15 * S, 2}};
    for (const Case& c : cases) EXPECT_EQ(SeekBarOneCut::tilesFor(c.media, c.tmpl), c.tiles) << c.media << " " << c.tmpl;
}

TEST_F(OneCutBar, CentredStretchIsStoredKeptAndSought) {
    SeekBarOneCut& bar = makeBar(60 * S, 15 * S);
    EXPECT_FLOAT_EQ(bar.mStrip.mScale, 8);
    // A 800-pixel strip centred in the 1000-pixel bar under a 200-pixel window.
    EXPECT_FLOAT_EQ(bar.mStrip.mRect.x0, 100);
    EXPECT_FLOAT_EQ(bar.mStrip.mRect.x1, 900);
    EXPECT_FLOAT_EQ(bar.mWindow.mRect.x0, 400);
    EXPECT_FLOAT_EQ(bar.mWindow.mRect.x1, 600);
    EXPECT_EQ(bar.mDurationText.mSourceText, "15s");
    EXPECT_EQ(pref("skionecut_begin0_begin"), "100.000000");
    EXPECT_EQ(pref("skionecut_begin0_end"), "900.000000");
    EXPECT_EQ(pref("ski_index0_beginTime"), "22500000");
    EXPECT_EQ(pref("ski_index0_endTime"), "37500000");
    EXPECT_EQ(*keptRanges.load(), (KeptRangeVector{{22500000, 37500000}}));
    EXPECT_EQ(mHost.seeks, (std::vector<int64_t>{22500000}));
    EXPECT_EQ(mChanged, 1);
    // A release without a drag reports nothing.
    bar.onUp();
    EXPECT_EQ(mChanged, 1);
}

TEST_F(OneCutBar, KeysFollowTheChosenTemplate) {
    gMediaPreferences.setString("onecut_mode", "3");
    gMediaPreferences.setString("vlog_index", "2");
    makeBar(60 * S, 15 * S);
    EXPECT_EQ(pref("vlog_index2_beginTime"), "22500000");
    EXPECT_EQ(pref("ski_index0_beginTime"), "-");
    // Outside 0..5 the last kind.
    gMediaPreferences.setString("onecut_mode", "9");
    EXPECT_EQ(SeekBarOneCut::templateKind(), "utv");
}

TEST_F(OneCutBar, MediaShorterThanTheTemplateStoresNothing) {
    SeekBarOneCut& bar = makeBar(10 * S, 15 * S);
    EXPECT_EQ(bar.mDurationText.mSourceText, "10s");
    EXPECT_FLOAT_EQ(bar.mWindow.mRect.x1 - bar.mWindow.mRect.x0, bar.mStrip.mRect.x1 - bar.mStrip.mRect.x0);
    mHost.playing = true;
    bar.onMove(-300, 0);
    bar.onUp();
    EXPECT_TRUE(mHost.playing);
    EXPECT_EQ(pref("ski_index0_beginTime"), "-");
    EXPECT_EQ(pref("skionecut_begin0_begin"), "-");
    EXPECT_EQ(*keptRanges.load(), (KeptRangeVector{{0, 1}}));
    EXPECT_TRUE(mHost.seeks.empty());
    EXPECT_EQ(mChanged, 1);
}

TEST_F(OneCutBar, UnknownLengthsChangeNothing) {
    for (auto [media, tmpl] : {std::pair<int64_t, int64_t>{0, 15 * S}, {60 * S, 0}}) {
        SeekBarOneCut& bar = makeBar(media, tmpl);
        bar.onMove(50, 0);
        EXPECT_EQ(pref("ski_index0_beginTime"), "-") << media << " " << tmpl;
        EXPECT_EQ(*keptRanges.load(), (KeptRangeVector{{0, 1}}));
    }
}

TEST_F(OneCutBar, DragStopsAtTheWindowEdgesAndReleaseReportsOnce) {
    SeekBarOneCut& bar = makeBar(60 * S, 15 * S);
    mHost.playing = true;
    // Dragging right far past the window's left edge: the strip's left edge stops on it.
    bar.onMove(-1000, 0);
    EXPECT_FALSE(mHost.playing);
    EXPECT_FLOAT_EQ(bar.mStrip.mRect.x0, 400);
    EXPECT_EQ(*keptRanges.load(), (KeptRangeVector{{0, 15 * S}}));
    // Dragging left: the strip's right edge stops one pixel left of the window's right edge.
    bar.onMove(3000, 0);
    EXPECT_FLOAT_EQ(bar.mStrip.mRect.x1, 599);
    EXPECT_EQ(pref("ski_index0_beginTime"), "45075000");
    EXPECT_EQ(keptRanges.load()->back().second, 60 * S);
    bar.onUp();
    EXPECT_EQ(mChanged, 2);
    bar.onUp();
    EXPECT_EQ(mChanged, 2);
}

TEST_F(OneCutBar, StoredStretchComesBackAlsoPast36Minutes) {
    // A three-hour recording: the stretch dragged near its end starts past 2^31 microseconds.
    const int64_t media = 3 * 3600 * S;
    makeBar(media, 15 * S).onMove(1e6f, 0);
    const KeptRangeVector stored = *keptRanges.load();
    ASSERT_GT(stored.front().first, int64_t{1} << 31);
    EXPECT_EQ(getMediaPrefInt64("ski_index0_beginTime", -1), stored.front().first);
    EXPECT_EQ(getMediaPrefInt64("ski_index0_endTime", -1), stored.front().second);
    keptRanges.store({{0, 1}});
    // Reopening places the strip where it was and applies the same stretch.
    makeBar(media, 15 * S);
    EXPECT_EQ(*keptRanges.load(), stored);
}

TEST(MediaPreferenceNumbers, Int64ReadsWholeDecimalsOnly) {
    gMediaPreferences.init("seekbar_one_cut_numbers");
    struct Case {
        const char* text;
        long long value;
    };
    const Case cases[] = {{"2147483648", 2147483648LL}, {"-5", -5}, {"9223372036854775807", 9223372036854775807LL},
                          {"99999999999999999999", -1}, {"12x", -1}, {"abc", -1}};
    for (const Case& c : cases) {
        gMediaPreferences.setString("t", c.text);
        EXPECT_EQ(getMediaPrefInt64("t", -1), c.value) << c.text;
    }
    EXPECT_EQ(getMediaPrefInt64("missing", 7), 7);
    setMediaPrefFloat("f", 22.5f);
    EXPECT_EQ(gMediaPreferences.getString("f", ""), "22.500000");
    std::remove(gMediaPreferences.path().c_str());
}

}  // namespace
