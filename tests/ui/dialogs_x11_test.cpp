// Screenshots of the dialogs, toasts and the waiting dialog under Xvfb, each drawn in an SDL
// window over a recognisable striped picture and taken from the X screen. The run judges them by
// pixel samples and keeps them in the build folder's "screenshots" for a look by hand.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "assets/EmbeddedFont.h"
#include "base/DeviceInfo.h"
#include "render/UIPrograme.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiWindowScreen.h"
#include "ui/ColorLabel.h"
#include "ui/MessageDialog.h"
#include "ui/TextureCache.h"
#include "ui/Toast.h"
#include "ui/UIRoot.h"
#include "ui/WaittingDialog.h"

namespace {

using Editor::UIBase;
using Editor::UIRect;

using orvex::test::nearColour;

class DialogScreens : public orvex::test::UiWindowScreen {
protected:
    DialogScreens() : UiWindowScreen("dialogs") {}
    void SetUp() override {
        UiWindowScreen::SetUp();
        if (HasFatalFailure()) return;
        // The picture behind: 8-pixel stripes in four colours, a pattern any blur flattens.
        const std::vector<std::vector<float>> colours = {
            {0.9f, 0.2f, 0.2f, 1}, {0.95f, 0.95f, 0.95f, 1}, {0.1f, 0.3f, 0.9f, 1}, {0.1f, 0.1f, 0.1f, 1}};
        for (int i = 0; i < kW / 8; ++i) {
            mStripes.push_back(std::make_unique<Editor::ColorLabel>(
                mRoot.get(), UIRect(0, 0, 0, 1), UIRect(i * 8.0f, i * 8.0f + 8, 0, 0), colours[i % 4]));
        }
    }
    void TearDown() override {
        mStripes.clear();
        UiWindowScreen::TearDown();
    }

    std::vector<std::unique_ptr<Editor::ColorLabel>> mStripes;
};

// Mean of the local variance over 9 x 9 windows of an area (grey levels).
double localVariance(const cv::Mat& img, const cv::Rect& area) {
    cv::Mat grey, f, mean, meanSq;
    cv::cvtColor(img(area), grey, cv::COLOR_BGR2GRAY);
    grey.convertTo(f, CV_64F);
    cv::blur(f, mean, cv::Size(9, 9));
    cv::blur(f.mul(f), meanSq, cv::Size(9, 9));
    return cv::mean(meanSq - mean.mul(mean))[0];
}

// Pixels close to the caption blue (0, 0.4883, 1) inside an area.
int captionPixels(const cv::Mat& img, const cv::Rect& area) {
    int n = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            const cv::Vec3b p = img.at<cv::Vec3b>(y, x);
            n += p[0] > 180 && p[2] < 120 && p[1] > 60 && p[1] < 170;
        }
    return n;
}

struct Box {
    int x0, x1, y0, y1;  // image coordinates, rows from the top
};

// The extent of the pure white pixels (every channel 250 or more; the picture's lightest stripe
// is 242) inside `area`: columns and rows holding at least three of them.
Box whiteBox(const cv::Mat& img, const cv::Rect& area) {
    std::vector<int> cols(img.cols, 0), rows(img.rows, 0);
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            const cv::Vec3b p = img.at<cv::Vec3b>(y, x);
            if (p[0] >= 250 && p[1] >= 250 && p[2] >= 250) {
                ++cols[x];
                ++rows[y];
            }
        }
    Box b{-1, -1, -1, -1};
    for (int x = 0; x < img.cols; ++x)
        if (cols[x] >= 3) {
            if (b.x0 < 0) b.x0 = x;
            b.x1 = x;
        }
    for (int y = 0; y < img.rows; ++y)
        if (rows[y] >= 3) {
            if (b.y0 < 0) b.y0 = y;
            b.y1 = y;
        }
    return b;
}

TEST_F(DialogScreens, MessageDialogsOverABlurredBackdrop) {
    const cv::Mat picture = shot("picture");
    const cv::Rect corner(20, 20, 120, 120);
    const double pictureVariance = localVariance(picture, corner);
    EXPECT_GT(pictureVariance, 1000);

    struct Case {
        const char* name;
        const char* confirm;
        const char* cancel;
        int buttons;
    } cases[] = {{"message_dialog_two_buttons", "ConfirmOption", "cancelOption", 2},
                 {"message_dialog_one_button", "ConfirmOption", nullptr, 1},
                 {"message_dialog_no_button", nullptr, nullptr, 0}};
    int twoButtonHeight = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor::MessageDialog dialog(mRoot.get(), "Delete the file?", "The file is moved to the recycle bin.",
                                     nullptr, c.confirm, c.cancel, "deleteTip");
        const cv::Mat img = shot(c.name);
        const Box box = whiteBox(img, cv::Rect(0, 0, kW, kH));
        EXPECT_NEAR(box.x1 - box.x0 + 1, 280, 3);
        EXPECT_NEAR((box.x0 + box.x1) / 2.0, kW / 2.0, 2);
        EXPECT_NEAR((box.y0 + box.y1) / 2.0, kH / 2.0, 2);
        const int height = box.y1 - box.y0 + 1;
        if (c.buttons == 2) twoButtonHeight = height;
        if (c.buttons == 1) {
            EXPECT_NEAR(height, twoButtonHeight, 2);
        }
        if (c.buttons == 0) {
            EXPECT_NEAR(height, twoButtonHeight - 48, 3);  // no bar
        }

        // The bar's 48 rows at the bottom of the box: captions in the halves, or in the middle.
        // Captions are centred: in the halves at a quarter and three quarters of the box.
        const cv::Rect leftHalf(box.x0 + 35, box.y1 - 40, 70, 32);
        const cv::Rect rightHalf(box.x1 - 105, box.y1 - 40, 70, 32);
        const cv::Rect middle(kW / 2 - 20, box.y1 - 40, 40, 32);
        const int left = captionPixels(img, leftHalf), right = captionPixels(img, rightHalf),
                  mid = captionPixels(img, middle);
        // The divider between the halves, just above the bar's bottom edge.
        const bool divider = nearColour(img.at<cv::Vec3b>(box.y1 - 6, kW / 2), 228, 231, 237, 14);
        EXPECT_EQ(divider, c.buttons == 2);
        if (c.buttons == 2) {
            EXPECT_GT(left, 10);
            EXPECT_GT(right, 10);
            EXPECT_EQ(mid, 0);
        } else if (c.buttons == 1) {
            EXPECT_EQ(left, 0);
            EXPECT_EQ(right, 0);
            EXPECT_GT(mid, 10);
        } else {
            EXPECT_EQ(left + right + mid, 0);
        }

        // The backdrop: veiled (darker) and blurred (far less local variance).
        EXPECT_LT(localVariance(img, corner), pictureVariance * 0.2);
        EXPECT_LT(cv::mean(img(corner))[1], cv::mean(picture(corner))[1] * 0.8);
        dialog.setParent(nullptr);
    }
}

TEST_F(DialogScreens, ToastsWithAndWithoutIcon) {
    int widths[2] = {0, 0};
    for (bool icon : {true, false}) {
        SCOPED_TRACE(icon);
        Editor::Toast toast(mRoot.get(), "ConfirmOption", icon);
        const cv::Mat img = shot(icon ? "toast_with_icon" : "toast_without_icon");
        // A white box at the top centre, its top edge 60 points below the window's top.
        const Box box = whiteBox(img, cv::Rect(0, 0, kW, 160));
        EXPECT_NEAR(box.y0, 60, 2);
        EXPECT_NEAR((box.x0 + box.x1) / 2.0, kW / 2.0, 2);
        widths[icon ? 0 : 1] = box.x1 - box.x0 + 1;
        // The caption's dark pixels inside the box.
        int dark = 0;
        for (int y = box.y0; y <= box.y1; ++y)
            for (int x = box.x0; x <= box.x1; ++x) dark += cv::mean(img.at<cv::Vec3b>(y, x))[0] < 120;
        EXPECT_GT(dark, 40);
        toast.setParent(nullptr);
    }
    EXPECT_NEAR(widths[0] - widths[1], 16 + 5, 3);  // the icon and the row's space
}

TEST_F(DialogScreens, WaitingDialogAtAQuarter) {
    Editor::WaittingDialog dialog(mRoot.get());
    std::thread worker([&] { dialog.setProgress(0.25f); });
    worker.join();
    const cv::Mat img = shot("waiting_dialog_25");
    // The track, 80 x 6 pixels centred 10 pixels above the box centre: the first 20 filled.
    const int row = kH / 2 - 10;
    const int left = kW / 2 - 40;
    EXPECT_TRUE(nearColour(img.at<cv::Vec3b>(row, left + 10), 230, 230, 230, 8));
    EXPECT_TRUE(nearColour(img.at<cv::Vec3b>(row, left + 30), 153, 153, 153, 8));
    EXPECT_TRUE(nearColour(img.at<cv::Vec3b>(row, left + 70), 153, 153, 153, 8));
    // The box is darker than the veiled picture around it, the veil darker than the picture.
    EXPECT_LT(cv::mean(img(cv::Rect(kW / 2 - 50, kH / 2 + 5, 100, 40)))[1], 90);
    dialog.setParent(nullptr);
}

}  // namespace
