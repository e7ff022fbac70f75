// The filter and colour-correction states on the desktop form without a player: entering with
// nothing stored, choices and values written into the clip-wide key frame, the compare button
// showing the untouched picture and giving the values back (also when the state is left while
// it is held), the category tabs following the preset strip, reset, and the choice saved by back
// and shown again on reopening. Each state's screen is kept as a screenshot and sampled.
#include <array>
#include <cmath>

#include "assets/FilterPresets.h"
#include "states/EditorStateColorCorrection.h"
#include "states/EditorStateFilter.h"
#include "tests/states/StateGlFixture.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ColorLabel.h"
#include "ui/HorizontalLayout.h"
#include "ui/ImageLabel.h"
#include "ui/InputBase.h"
#include "ui/ScrollBar.h"
#include "ui/SliderBase.h"
#include "ui/TextLabel.h"

namespace {

using orvex::test::StateGlFixture;

// Adding the comparison as 0 or 1 counts entries of one kind whatever their wid, so a duplicate
// clip-wide frame shows up as 2.
int keyFramesOf(int type) {
    int n = 0;
    for (const KeyFrame& k : gKeyFrameManager.mKeyFrames) n += k.type == type;
    return n;
}

// Holds or lets go of a widget as the pointer does.
void hold(UIBase* widget, bool down) {
    // No click handler runs here; the tests call draw() afterwards for the state to react. The
    // pointer goes to the middle of mRect, so the widget must have been laid out by an earlier
    // draw(). Letting go moves the pointer to -1.
    widget->mPressed = down;
    gf::gInputBase.mLastX = down ? (widget->mRect.x0 + widget->mRect.x1) / 2 : -1;
}

// The mean RGB of a rectangle (pixels, bottom-up y) of a shot (top row first).
std::array<double, 3> meanOf(const std::vector<uint8_t>& shot, int width, int height, const UIRect& r) {
    // Two pixels are left out on each side to keep edges out of the mean. A rectangle too small to
    // leave a sample gives 0 for each channel, because the divisor is at least 1. The rectangle
    // has to lie inside the shot, since the indices are not clamped.
    std::array<double, 3> sum{0, 0, 0};
    int n = 0;
    for (int y = int(r.y0) + 2; y < int(r.y1) - 2; ++y)
        for (int x = int(r.x0) + 2; x < int(r.x1) - 2; ++x) {
            // Turns the bottom-up y into a row counted from the top: with a height of 100, y = 0
            // reads row 99. A pixel takes four bytes, and the fourth is left out of the mean.
            const size_t i = (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
            for (int c = 0; c < 3; ++c) sum[size_t(c)] += shot[i + size_t(c)];
            ++n;
        }
    for (double& s : sum) s /= std::max(n, 1);
    return sum;
}

class FilterState : public StateGlFixture {
protected:
    // The pointer position is global, so a test that stops at a failed assertion while holding a
    // button would otherwise pass its pointer on to the next test.
    void TearDown() override {
        gf::gInputBase.mLastX = -1;
        StateGlFixture::TearDown();
    }
    EditorStateFilter* open() { return makeState<EditorStateFilter>(); }
    // Looks a button up by preset id, not by position. The callers use the result without a null
    // check, so the id must come from filterPresets().
    static Button* item(EditorStateFilter* s, int id) {
        for (Button* b : s->mFilterLayout.tempBG->mItems)
            if (int(b->mUserData) == id) return b;
        return nullptr;
    }
    // Gives the category number kept in the tab's mUserData, not the tab's index: the tab at index
    // 4 gives 5. No checked tab gives -1.
    static int checkedTab(EditorStateFilter* s) {
        const int i = s->mFilterLayout.tempTypeBG->getCheckIndex();
        return i < 0 ? -1 : int(s->mFilterLayout.tempTypeBG->mItems[size_t(i)]->mUserData);
    }
};

TEST_F(FilterState, EnteringWithoutAFilterShowsNoneAndTheStripOfThumbnails) {
    EditorStateFilter* s = open();
    draw();
    // The pixels are kept because the thumbnails are sampled from this same frame further down.
    const auto pixels = shot("states_filter_entry");
    EditorStateFilter::FilterLayout& l = s->mFilterLayout;
    ASSERT_NE(l.tempBG, nullptr);
    ASSERT_EQ(l.tempBG->mItems.size(), filterPresets().size());
    EXPECT_TRUE(l.noneFilterButton->mChecked);
    EXPECT_EQ(l.tempBG->getCheckIndex(), -1);
    EXPECT_FALSE(l.intensityBack->mVisible);
    EXPECT_EQ(checkedTab(s), 1);
    EXPECT_EQ(l.intensitySlider->mValue, 70);
    EXPECT_EQ(l.intensityText->mSourceText, "70%");
    // Showing the default 70% must not store anything; a key frame appears with the first choice.
    EXPECT_EQ(keyFramesOf(KEYFRAME_FILTER), 0);
    // The first preset of each category shows its separator, the others not.
    int previous = -1;
    for (Button* b : l.tempBG->mItems) {
        const ColorLabel* line = b->findChild<ColorLabel>();
        ASSERT_NE(line, nullptr);
        // The category is the id divided by 1000, remainder dropped, so 2999 and 3000 fall on two
        // sides of a separator. Starting previous at -1 makes the very first button count as a new
        // category.
        EXPECT_EQ(line->mVisible, int(b->mUserData) / 1000 != previous) << b->mUserData;
        previous = int(b->mUserData) / 1000;
    }
    // Every thumbnail became a texture, and the first visible ones look different from each other.
    ASSERT_EQ(s->mThumbnails.size(), 21u);
    for (size_t k = 0; k < 21; ++k) EXPECT_NE(s->mThumbnails[k].texture, 0u) << k;
    std::vector<std::array<double, 3>> means;
    for (size_t k = 0; k < 6; ++k) {
        const ImageLabel* thumb = l.tempBG->mItems[k]->findChild<ImageLabel>();
        // A thumbnail that was not laid out would leave meanOf() nothing to sample, and its zero
        // mean would say nothing about the picture.
        ASSERT_GT(thumb->mRect.x1 - thumb->mRect.x0, 20);
        means.push_back(meanOf(pixels, kW, kH, thumb->mRect));
    }
    for (size_t a = 0; a < means.size(); ++a)
        for (size_t b = a + 1; b < means.size(); ++b) {
            // Differences are summed over the three channels: means of (100, 80, 60) and (101, 81,
            // 61) give exactly 3 and count as the same.
            double d = 0;
            for (int c = 0; c < 3; ++c) d += std::fabs(means[a][size_t(c)] - means[b][size_t(c)]);
            EXPECT_GT(d, 3.0) << a << " and " << b << " look the same";
        }
    // Not the grey of an empty frame buffer.
    const auto m = means[0];
    // 25.5 is a tenth of 255. A mean of 35 in all three channels is 28.5 away in total and would
    // still fail.
    EXPECT_GT(std::fabs(m[0] - 25.5) + std::fabs(m[1] - 25.5) + std::fabs(m[2] - 25.5), 30.0);
}

TEST_F(FilterState, AChoiceStoresTheIdAndTheSlidersIntensity) {
    EditorStateFilter* s = open();
    EditorStateFilter::FilterLayout& l = s->mFilterLayout;
    // Set before any preset is chosen: the slider has to hold on to 35 until a choice makes the
    // key frame it is written to.
    l.intensitySlider->setValue(35);
    EXPECT_EQ(keyFramesOf(KEYFRAME_FILTER), 0) << "the slider alone stores nothing";
    const int first = filterPresets()[2].id, second = filterPresets()[9].id;
    item(s, first)->onClick(1);
    ASSERT_EQ(keyFramesOf(KEYFRAME_FILTER), 1);
    // This pointer is used again after the second choice, so changing the preset must rewrite the
    // same key frame, not delete it and add another.
    KeyFrame* k = findClipFilterKeyFrame();
    EXPECT_EQ(k->wid, -1);
    EXPECT_EQ(k->t0, 0);
    EXPECT_EQ(k->t1, 1001);
    EXPECT_EQ(k->params[0], first);
    draw();
    EXPECT_FLOAT_EQ(k->params[1], 0.35f) << "the next frame writes the slider's value";
    EXPECT_TRUE(l.intensityBack->mVisible);
    EXPECT_FALSE(l.noneFilterButton->mChecked);
    item(s, second)->onClick(1);
    draw();
    EXPECT_EQ(k->params[0], second);
    EXPECT_FLOAT_EQ(k->params[1], 0.35f);
    // The checked preset clicked again stays checked and changes nothing.
    item(s, second)->onClick(1);
    draw();
    // Index 9 is also the position of the second preset in filterPresets(), so the strip keeps
    // that list's order.
    EXPECT_EQ(l.tempBG->getCheckIndex(), 9);
    EXPECT_EQ(k->params[0], second);
    EXPECT_FLOAT_EQ(k->params[1], 0.35f);
    EXPECT_EQ(keyFramesOf(KEYFRAME_FILTER), 1);
    // The none button deletes the frame.
    l.noneFilterButton->onClick(1);
    EXPECT_EQ(keyFramesOf(KEYFRAME_FILTER), 0);
    EXPECT_TRUE(l.noneFilterButton->mChecked);
    EXPECT_EQ(l.tempBG->getCheckIndex(), -1);
}

TEST_F(FilterState, CompareShowsTheUnfilteredPictureAndLeavingWhileHeldKeepsTheIntensity) {
    EditorStateFilter* s = open();
    EditorStateFilter::FilterLayout& l = s->mFilterLayout;
    item(s, filterPresets()[0].id)->onClick(1);
    l.intensitySlider->setValue(60);
    draw();
    KeyFrame* k = findClipFilterKeyFrame();
    ASSERT_NE(k, nullptr);
    EXPECT_FLOAT_EQ(k->params[1], 0.6f);
    EXPECT_EQ(l.compareButton->color, (std::vector<float>{1, 1, 1, 1}));
    hold(l.compareButton, true);
    draw();
    // The compare button zeroes the stored intensity while the slider stays at 60, which is where
    // the value comes from on release.
    EXPECT_EQ(k->params[1], 0) << "held: no filter";
    hold(l.compareButton, false);
    draw();
    EXPECT_FLOAT_EQ(k->params[1], 0.6f) << "released: the slider's value again";
    hold(l.compareButton, true);
    draw();
    // No frame is drawn between holding and leaving, so the release path gets no chance to run:
    // leaving itself must put 0.6 back, or the 0 would stay in the key frame.
    leaveState();
    // Set directly, not through hold(), which would write to a button of the state just left.
    gf::gInputBase.mLastX = -1;
    EXPECT_FLOAT_EQ(findClipFilterKeyFrame()->params[1], 0.6f) << "left while held";
}

TEST_F(FilterState, TabsFollowTheStripAndATabScrollsTheStrip) {
    EditorStateFilter* s = open();
    draw();
    EditorStateFilter::FilterLayout& l = s->mFilterLayout;
    // Scroll until a preset of category 3 is the nearest to the strip's left edge.
    const Button* target = nullptr;
    for (const Button* b : l.tempBG->mItems)
        if (int(b->mUserData) / 1000 == 3) {
            target = b;
            break;
        }
    ASSERT_NE(target, nullptr);
    int notified = 0;
    // The state's handler is swapped for a counter and put back before the tab click below, which
    // needs the real one to scroll the strip. The counter refers to a local variable, so it must
    // not outlive the test.
    auto saved = l.tempTypeBG->onItemChecked;
    l.tempTypeBG->onItemChecked = [&](const UIBase*, int) { ++notified; };
    const float centre = (target->mRect.x0 + target->mRect.x1) / 2;
    // Brings the button's centre to the strip's left edge: a button from 900 to 980 with the edge
    // at 100 scrolls by 840.
    l.tempScrollBar->scrollBy(centre - l.tempScrollBar->mRect.x0);
    EXPECT_EQ(checkedTab(s), 3);
    EXPECT_EQ(notified, 0) << "the tab is checked without notification";
    l.tempTypeBG->onItemChecked = saved;
    // A tab puts its category's first preset at the strip's left and leaves the tab as it is.
    Button* tab5 = l.tempTypeBG->mItems[4];
    tab5->onClick(1);
    EXPECT_EQ(checkedTab(s), 5);
    const Button* firstOf5 = nullptr;
    for (const Button* b : l.tempBG->mItems)
        if (int(b->mUserData) / 1000 == 5) {
            firstOf5 = b;
            break;
        }
    ASSERT_NE(firstOf5, nullptr);
    // The offset goes negative as the strip scrolls. With 1500 pixels of buttons in a 600 pixel
    // view the end is -900, and -899.5 or less counts as reached. There the first preset of the
    // category may be unable to get to the left edge, so its position is not checked.
    const bool atEnd = l.tempScrollBar->mOffset <=
                       -(float(l.tempBG->getWidth()) - (l.tempScrollBar->mRect.x1 - l.tempScrollBar->mRect.x0)) + 0.5f;
    if (!atEnd) EXPECT_NEAR(firstOf5->mRect.x0, l.tempScrollBar->mRect.x0, 1.0f);
    draw();
    shot("states_filter_category5");
}

TEST_F(FilterState, ResetRemovesTheFilterAndBackSavesItForReopening) {
    EditorStateFilter* s = open();
    const int id = filterPresets()[12].id;
    item(s, id)->onClick(1);
    s->mFilterLayout.intensitySlider->setValue(45);
    draw();
    s->resetControls();
    EXPECT_EQ(keyFramesOf(KEYFRAME_FILTER), 0);
    EXPECT_TRUE(s->mFilterLayout.noneFilterButton->mChecked);

    // The intensity is not set again after the reset, so the 45 expected after reopening also
    // shows that reset leaves the slider's value alone.
    item(s, id)->onClick(1);
    draw();
    shot("states_filter_chosen");
    s->onBackClicked();
    EXPECT_NE(keyFrameFile().find("type=filter"), std::string::npos) << keyFrameFile();
    leaveState();
    saveAndReload();
    // The old state was left, so the pointer is replaced before anything is read through it.
    s = open();
    draw();
    shot("states_filter_reopened");
    EXPECT_EQ(s->mFilterLayout.tempBG->getCheckIndex(), 12);
    EXPECT_EQ(checkedTab(s), id / 1000);
    // An exact comparison: the stored fraction has to come back from the file as a whole 45.
    EXPECT_EQ(s->mFilterLayout.intensitySlider->mValue, 45);
    EXPECT_EQ(s->mFilterLayout.intensityText->mSourceText, "45%");
    EXPECT_FALSE(s->mFilterLayout.noneFilterButton->mChecked);
}

TEST_F(FilterState, AZeroSnapToleranceStillFindsTheFilterAtTheStart) {
    // If the lookup at time 0 depended on the tolerance, the second choice would miss the first
    // key frame and add another, making the count 2.
    gKeyFrameManager.mSnapTolerance = 0;
    EditorStateFilter* s = open();
    item(s, filterPresets()[1].id)->onClick(1);
    item(s, filterPresets()[3].id)->onClick(1);
    EXPECT_EQ(keyFramesOf(KEYFRAME_FILTER), 1);
    EXPECT_EQ(findClipFilterKeyFrame()->params[0], filterPresets()[3].id);
}

class ColorState : public StateGlFixture {
protected:
    void TearDown() override {
        gf::gInputBase.mLastX = -1;
        StateGlFixture::TearDown();
    }
    EditorStateColorCorrection* open() { return makeState<EditorStateColorCorrection>(); }
    // The button's index is also the index into the key frame's params: adjustment 3 is stored in
    // params[3].
    static void select(EditorStateColorCorrection* s, int k) { s->mColorLayout.tempBG->mItems[size_t(k)]->onClick(1); }
    static const std::vector<float>& ring(EditorStateColorCorrection* s, int k) {
        // The ring is an image nested in the button's icon image, hence the two lookups. The
        // returned reference points into the live widget and is good only while the state is open.
        ImageLabel* icon = s->mColorLayout.tempBG->mItems[size_t(k)]->findChild<ImageLabel>();
        return icon->findChild<ImageLabel>()->color;
    }
};

TEST_F(ColorState, EnteringWithoutACorrectionSelectsBrightnessAtZero) {
    EditorStateColorCorrection* s = open();
    draw();
    shot("states_color_entry");
    EditorStateColorCorrection::ColorLayout& l = s->mColorLayout;
    ASSERT_EQ(l.tempBG->mItems.size(), 12u);
    EXPECT_EQ(l.tempBG->getCheckIndex(), 0);
    EXPECT_EQ(l.intensitySlider->mMin, -100);
    EXPECT_EQ(l.intensitySlider->mMax, 100);
    EXPECT_EQ(l.intensitySlider->mValue, 0);
    EXPECT_EQ(l.intensityText->mSourceText, "0");
    EXPECT_EQ(keyFramesOf(KEYFRAME_COLOR_CORRECTION), 0);
    EXPECT_FALSE(s->hasKeyFrames());
    EXPECT_EQ(s->mResetTipTag, "ColorCorrectionResetTip");
}

TEST_F(ColorState, ValuesMakeAndRemoveTheKeyFrame) {
    EditorStateColorCorrection* s = open();
    SliderBase* slider = s->mColorLayout.intensitySlider;
    // Unlike the filter's slider, this one stores its value at once, with no draw() in between,
    // and as it is: 25, not 0.25.
    slider->setValue(25);
    ASSERT_EQ(keyFramesOf(KEYFRAME_COLOR_CORRECTION), 1);
    const KeyFrame* k = findClipColorKeyFrame();
    EXPECT_EQ(k->wid, -1);
    EXPECT_EQ(k->t0, 0);
    EXPECT_EQ(k->t1, 1001);
    EXPECT_EQ(k->params[0], 25);
    EXPECT_EQ(s->mColorLayout.intensityText->mSourceText, "+25");
    // All adjustments are now 0, so the key frame is removed and k must not be used after this.
    slider->setValue(0);
    EXPECT_EQ(keyFramesOf(KEYFRAME_COLOR_CORRECTION), 0);
    slider->setValue(-37);
    EXPECT_EQ(s->mColorLayout.intensityText->mSourceText, "-37");
    slider->setValue(0);

    // Two adjustments: one back to 0 keeps the frame with the other.
    slider->setValue(10);
    // Selecting moves the slider from 10 to 0. That move must not be stored as a new brightness,
    // which the return to adjustment 0 below checks.
    select(s, 3);
    EXPECT_EQ(slider->mValue, 0) << "contrast has no value yet";
    slider->setValue(-20);
    select(s, 0);
    EXPECT_EQ(slider->mValue, 10) << "brightness shows its stored value";
    slider->setValue(0);
    ASSERT_EQ(keyFramesOf(KEYFRAME_COLOR_CORRECTION), 1);
    EXPECT_EQ(findClipColorKeyFrame()->params[3], -20);
    EXPECT_EQ(findClipColorKeyFrame()->params[0], 0);
}

TEST_F(ColorState, RangesAndBackgroundsPerAdjustment) {
    EditorStateColorCorrection* s = open();
    SliderBase* slider = s->mColorLayout.intensitySlider;
    struct Case {
        int k;
        float min;
        bool image;
    };
    // The two adjustments with a background image come before two without, so the image also has
    // to be hidden again after it was shown.
    for (const Case c : {Case{2, 0, false}, Case{10, 0, false}, Case{11, 0, false}, Case{8, -100, true},
                         Case{9, -100, true}, Case{7, -100, false}, Case{1, -100, false}}) {
        select(s, c.k);
        EXPECT_EQ(slider->mMin, c.min) << c.k;
        EXPECT_EQ(slider->mMax, 100) << c.k;
        // A missing image and a hidden one both count as no background.
        EXPECT_EQ(slider->mBackgroundImage != nullptr && slider->mBackgroundImage->mVisible, c.image) << c.k;
    }
    select(s, 8);
    draw();
    shot("states_color_temperature");
    // With 12 adjustments the last valid index is 11, so 12 is the first one out of range.
    s->selectParameter(12);  // ignored
    EXPECT_EQ(s->mColorLayout.tempBG->getCheckIndex(), 8);
}

TEST_F(ColorState, CompareZeroesTheValuesAndLeavingWhileHeldKeepsThem) {
    EditorStateColorCorrection* s = open();
    SliderBase* slider = s->mColorLayout.intensitySlider;
    slider->setValue(30);
    select(s, 7);
    slider->setValue(-40);
    draw();
    EXPECT_EQ(ring(s, 0), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(ring(s, 7), (std::vector<float>{1, 1, 1, 1}));
    // Rings follow the values, not the selection: 0 and 7 are lit though only 7 is selected, while
    // 3 has no value and stays dark.
    EXPECT_EQ(ring(s, 3), (std::vector<float>{0.2f, 0.2f, 0.2f, 1}));
    KeyFrame* k = findClipColorKeyFrame();
    hold(s->mColorLayout.compareButton, true);
    draw();
    // Both values are 0 here, yet the key frame must survive: the usual removal at all zeros would
    // leave k dangling and nothing to restore into.
    EXPECT_EQ(k->params[0], 0);
    EXPECT_EQ(k->params[7], 0);
    // This second frame starts with the params already zeroed, so rings read straight from the key
    // frame would go dark in it.
    draw();
    EXPECT_EQ(ring(s, 0), (std::vector<float>{1, 1, 1, 1})) << "the rings keep the saved values";
    hold(s->mColorLayout.compareButton, false);
    draw();
    EXPECT_EQ(k->params[0], 30);
    EXPECT_EQ(k->params[7], -40);
    hold(s->mColorLayout.compareButton, true);
    draw();
    leaveState();
    gf::gInputBase.mLastX = -1;
    ASSERT_NE(findClipColorKeyFrame(), nullptr);
    EXPECT_EQ(findClipColorKeyFrame()->params[0], 30) << "left while held";
    EXPECT_EQ(findClipColorKeyFrame()->params[7], -40);
}

TEST_F(ColorState, BackSavesTheValuesForReopeningAndResetSelectsBrightness) {
    EditorStateColorCorrection* s = open();
    select(s, 1);
    s->mColorLayout.intensitySlider->setValue(50);
    draw();
    shot("states_color_exposure");
    s->onBackClicked();
    EXPECT_NE(keyFrameFile().find("type=color"), std::string::npos) << keyFrameFile();
    leaveState();
    saveAndReload();
    s = open();
    draw();
    shot("states_color_reopened");
    EXPECT_EQ(ring(s, 1), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_TRUE(s->hasKeyFrames());
    // Exposure is selected again first, because the slider shows one adjustment at a time.
    select(s, 1);
    EXPECT_EQ(s->mColorLayout.intensitySlider->mValue, 50);
    EXPECT_EQ(s->mColorLayout.intensityText->mSourceText, "+50");
    // The key frame is deleted by the test itself, so resetControls() is checked here for the
    // controls alone: the selection goes from exposure back to brightness and the slider from 50
    // to 0.
    gKeyFrameManager.deleteKeyFramesOfType(KEYFRAME_COLOR_CORRECTION);
    s->resetControls();
    draw();
    EXPECT_EQ(s->mColorLayout.tempBG->getCheckIndex(), 0);
    EXPECT_EQ(s->mColorLayout.intensitySlider->mValue, 0);
}

}  // namespace
