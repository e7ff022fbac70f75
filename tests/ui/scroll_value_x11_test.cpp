// One screen with the scrolling and value widgets under Xvfb: a list scrolled half way with its
// handle, a list pulled down to its refresh hint, a slider with its default mark and handle dot,
// the sliding tabs mid-slide and a wheel. Drawn in an SDL window, taken from the X screen, judged
// by pixel samples and kept in the build folder's "screenshots".
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdio>
#include <filesystem>
#include <list>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "assets/EmbeddedFont.h"
#include "base/DeviceInfo.h"
#include "render/UIPrograme.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiWindowScreen.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ColorLabel.h"
#include "ui/LayoutBase.h"
#include "ui/LayoutManager.h"
#include "ui/ScrollBarVertical.h"
#include "ui/SliderBase.h"
#include "ui/SlidingTabs.h"
#include "ui/TextureCache.h"
#include "ui/UIRoot.h"
#include "ui/Wheel.h"

namespace {

using Editor::UIBase;
using Editor::UIRect;

using orvex::test::nearColour;

class ScrollValueScreen : public orvex::test::UiWindowScreen {
protected:
    ScrollValueScreen() : UiWindowScreen("scroll and value widgets") {}
    void TearDown() override {
        mOwned.clear();
        mTabs.reset();
        mLayout.reset();
        UiWindowScreen::TearDown();
    }
    // A pixel by interface coordinates (origin at the bottom left).
    static cv::Vec3b at(const cv::Mat& img, float x, float y) {
        return img.at<cv::Vec3b>(kH - 1 - static_cast<int>(y), static_cast<int>(x));
    }
    // A list of 12 rows of 40 pixels in alternating red and blue.
    Editor::ScrollBarVertical* makeList(float x0) {
        Editor::LayoutManager::createLayoutCanonical(
            *mLayout, mRoot.get(),
            (R"({"ui000":{"type":"ScrollBarVertical","relative":"left_bottom","posX":)" +
             std::to_string(static_cast<int>(x0)) + R"(,"posY":200,"width":140,"height":200}})")
                .c_str());
        auto* list = dynamic_cast<Editor::ScrollBarVertical*>(mRoot->mChildren.back());
        for (int i = 0; i < 12; ++i) {
            const std::vector<float> colour =
                i % 2 ? std::vector<float>{0.9f, 0.2f, 0.2f, 1} : std::vector<float>{0.1f, 0.3f, 0.9f, 1};
            mOwned.push_back(std::make_unique<Editor::ColorLabel>(
                &list->mContent, UIRect(0, 1, 1, 1), UIRect(0, 0, -(i + 1) * 40.0f, -i * 40.0f), colour));
        }
        list->updateContentExtent();
        return list;
    }

    std::unique_ptr<Editor::LayoutBase> mLayout = std::make_unique<Editor::LayoutBase>();
    std::unique_ptr<Editor::SlidingTabs> mTabs;
    std::vector<std::unique_ptr<UIBase>> mOwned;
};

TEST_F(ScrollValueScreen, ListsSliderTabsAndWheel) {
    // Left: a list scrolled to 140 of 480 (the thumb covers the middle of the track).
    auto* scrolled = makeList(20);
    scrolled->scrollBy(-140);
    // Next to it: a list pulled down to its refresh hint, held by the pointer.
    auto* pulled = makeList(170);
    pulled->mPullRefreshEnabled = true;
    pulled->scrollBy(100);
    pulled->mPressed = true;

    // Right top: the sliding tabs, three coloured pages, sliding from page 0 to page 1.
    mTabs = std::make_unique<Editor::SlidingTabs>(mRoot.get());
    mTabs->setRect(UIRect(0, 0, 0, 0), UIRect(400, 620, 200, 400));
    mTabs->mContents->setRect(UIRect(0, 3, 0, 1), UIRect(0, 0, 0, 0));
    const std::vector<std::vector<float>> pageColours = {
        {0.2f, 0.8f, 0.2f, 1}, {0.9f, 0.2f, 0.9f, 1}, {0.2f, 0.9f, 0.9f, 1}};
    std::list<std::string> tabs;
    for (int i = 0; i < 3; ++i) {
        mTabs->mPages.emplace_back(mTabs->mContents);
        mTabs->mPages.back().setRect(UIRect(i / 3.0f, (i + 1) / 3.0f, 0, 1), UIRect(0, 0, 0, 0));
        mOwned.push_back(std::make_unique<Editor::ColorLabel>(&mTabs->mPages.back(), UIRect(0, 1, 0, 1),
                                                              UIRect(0, 0, 0, 0), pageColours[i]));
        tabs.push_back(R"({"ui000":{"text":"Tab )" + std::to_string(i) + "\"}}");
    }
    mTabs->mTabButtonGroup->setItems(tabs);
    mTabs->updateLayout();
    mTabs->scrollBy(0);
    mTabs->mTabButtonGroup->onItemChecked(nullptr, 1);

    // Bottom: a slider at 30 with its default mark at 70, and a wheel at 5.
    Editor::LayoutManager::createLayoutCanonical(
        *mLayout, mRoot.get(),
        R"({"ui000":{"type":"SliderBase","relative":"left_bottom","posX":20,"posY":120,"width":316,"height":30,
             "range":[0,100],"defaultPos":70,"intSlider":true},
            "ui001":{"type":"Wheel","relative":"left_bottom","posX":20,"posY":20,"width":600,"height":60}})");
    auto* wheel = dynamic_cast<Editor::Wheel*>(mRoot->mChildren.back());
    auto* slider = dynamic_cast<Editor::SliderBase*>(mRoot->mChildren[mRoot->mChildren.size() - 2]);
    ASSERT_NE(wheel, nullptr);
    ASSERT_NE(slider, nullptr);
    slider->setValue(30);
    wheel->setValue(5, false);

    const cv::Mat img = shot("scroll_value_widgets");

    // Scrolled list: track dark grey on the right edge, the white thumb in its middle only.
    const float trackX = scrolled->mRect.x1 - 5;
    const float listMid = (scrolled->mRect.y0 + scrolled->mRect.y1) / 2;
    EXPECT_TRUE(nearColour(at(img, trackX, listMid), 255, 255, 255, 10));
    EXPECT_TRUE(nearColour(at(img, trackX, scrolled->mRect.y1 - 10), 32, 32, 32, 10));
    EXPECT_TRUE(nearColour(at(img, trackX, scrolled->mRect.y0 + 10), 32, 32, 32, 10));
    // Row 3 (120..160 below the content's top, red) reaches 20 pixels into the view; row 4 (blue)
    // follows.
    EXPECT_TRUE(nearColour(at(img, scrolled->mRect.x0 + 20, scrolled->mRect.y1 - 5), 230, 51, 51, 12));
    EXPECT_TRUE(nearColour(at(img, scrolled->mRect.x0 + 20, scrolled->mRect.y1 - 45), 25, 77, 230, 12));

    // Pulled list: the first row starts 60 pixels down; above it the hint's grey text and icon.
    EXPECT_TRUE(nearColour(at(img, pulled->mRect.x0 + 20, pulled->mRect.y1 - 65), 25, 77, 230, 12));
    int hintPixels = 0;
    for (float y = pulled->mRect.y1 - 58; y < pulled->mRect.y1 - 2; ++y) {
        for (float x = pulled->mRect.x0; x < pulled->mRect.x1 - 10; ++x) {
            const cv::Vec3b p = at(img, x, y);
            hintPixels += (p[0] > 60 || p[1] > 60 || p[2] > 60) ? 1 : 0;
        }
    }
    EXPECT_GT(hintPixels, 40);

    // Slider: the yellow fill up to 30 %, the dotted handle at 30 %, the white mark at 70 %.
    const float tx0 = slider->mTrack.mRect.x0;
    const float tw = slider->mTrack.mRect.x1 - tx0;
    const float ty = (slider->mTrack.mRect.y0 + slider->mTrack.mRect.y1) / 2;
    EXPECT_TRUE(nearColour(at(img, tx0 + tw * 0.15f, ty), 255, 204, 0, 12));
    EXPECT_TRUE(nearColour(at(img, tx0 + tw * 0.3f, ty), 255, 203, 0, 12));        // the dot
    EXPECT_TRUE(nearColour(at(img, tx0 + tw * 0.3f, ty + 6), 255, 255, 255, 12));  // the handle's rim
    EXPECT_TRUE(nearColour(at(img, tx0 + tw * 0.7f, ty + 6), 255, 255, 255, 12));  // the mark above the track
    EXPECT_FALSE(nearColour(at(img, tx0 + tw * 0.5f, ty + 6), 255, 255, 255, 40));

    // Tabs mid-slide: both the first and the second page in the page area, and the dark
    // indicator between the first two tab centres.
    const float pageY = mTabs->mRect.y0 + 50;
    EXPECT_TRUE(nearColour(at(img, mTabs->mRect.x0 + 5, pageY), 51, 204, 51, 12));
    EXPECT_TRUE(nearColour(at(img, mTabs->mRect.x1 - 5, pageY), 230, 51, 230, 12));
    const float indicatorY = mTabs->mSelectLabel->mRect.y0 + 1;
    float darkSum = 0;
    int dark = 0;
    for (float x = mTabs->mRect.x0; x < mTabs->mRect.x1; ++x) {
        const cv::Vec3b p = at(img, x, indicatorY);
        if (p[0] < 100 && p[1] < 100 && p[2] < 100) {
            darkSum += x;
            ++dark;
        }
    }
    ASSERT_GT(dark, 15);
    const float indicator = darkSum / dark;
    auto tabCentre = [&](int i) {
        const UIBase* b = mTabs->mTabButtonGroup->mItems[i];
        return (b->mRect.x0 + b->mRect.x1) / 2;
    };
    EXPECT_GT(indicator, tabCentre(0) + 3);
    EXPECT_LT(indicator, tabCentre(1) - 3);

    // Wheel: the big tick of 5's neighbour 0 is 50 pixels left of the centre, 24 high; the
    // centre tick (5) is a small one, 12 high.
    const float wc = (wheel->mRect.x0 + wheel->mRect.x1) / 2;
    const float wy = (wheel->mRect.y0 + wheel->mRect.y1) / 2;
    EXPECT_TRUE(nearColour(at(img, wc - 50, wy + 9), 255, 255, 255, 40));
    EXPECT_TRUE(nearColour(at(img, wc, wy + 3), 255, 255, 255, 60));
    EXPECT_FALSE(nearColour(at(img, wc, wy + 9), 255, 255, 255, 60));
    EXPECT_FALSE(nearColour(at(img, wc - 25, wy + 3), 255, 255, 255, 60));  // between ticks
}

}  // namespace
