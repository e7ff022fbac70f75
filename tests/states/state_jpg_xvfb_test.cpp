// The photo state through the Orvex binary on Xvfb: a photo group on the computer opened in the
// player, its strip of thumbnails, a click on another thumbnail showing that photo at once with
// no transfer dialog, and the cached thumbnail shown in place of the empty grey item.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "tests/states/StateSession.h"

using namespace orvex::test::states;
using namespace orvex::test::player;
namespace fs = std::filesystem;

namespace {

// Three 2:1 photos, each one colour (BGR), in a local interval group.
const cv::Scalar kColours[] = {{40, 40, 220}, {40, 200, 40}, {220, 60, 40}};

bool near(cv::Vec3b p, const cv::Scalar& c, int tolerance = 40) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(p[i]) - int(c[i])) > tolerance) return false;
    return true;
}

TEST_F(StateSession, LocalPhotoGroupShowsItsPhotosWithoutADialog) {
    const fs::path group = orvex::test::tempDir() / "IMG_20260101_itp";
    fs::create_directories(group);
    std::string names;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "p" + std::to_string(i) + ".jpg";
        ASSERT_TRUE(cv::imwrite((group / name).string(), cv::Mat(512, 1024, CV_8UC3, kColours[i])));
        names += name + "|";
    }
    // The second photo's thumbnail is already in the gallery's cache; the others are not.
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    const fs::path thumbs = fs::path(data) / "tessary" / "editor" / "gallerythumb" / group.filename();
    fs::create_directories(thumbs);
    ASSERT_TRUE(cv::imwrite((thumbs / "p1.jpg").string(), cv::Mat(64, 64, CV_8UC3, cv::Scalar(200, 0, 200))));

    auto w = std::make_unique<PlayerWindow>(
        std::vector<std::string>{"-i", (group / "p0.jpg").string(), "--player_mode", "--group_path", group.string(),
                                 "--group_names", names},
        "jpgview", env());
    ASSERT_TRUE(w->ok());
    pause(3000);
    const Geometry g = geometryOf(w->x().get(), w->window());
    cv::Mat first = w->keep("states_jpg_view_group");
    ASSERT_FALSE(first.empty());
    // The photo fills the view: its colour in the middle of the window.
    EXPECT_TRUE(near(pixel(first, {g.width / 2, g.height / 2}), kColours[0])) << pixel(first, {g.width / 2, g.height / 2});
    // The strip along the bottom: item i spans x 10 + 75 i to 80 + 75 i points, its middle
    // 110 points above the seek-bar position (0 here) from the bottom.
    const int stripY = g.height - 110;
    const Place second{10 + 75 + 35, stripY};
    EXPECT_TRUE(near(pixel(first, second), cv::Scalar(200, 0, 200), 60)) << "the cached thumbnail shows";
    const cv::Vec3b uncached = pixel(first, {10 + 150 + 35, stripY});
    EXPECT_FALSE(near(uncached, cv::Scalar(200, 0, 200), 60)) << "no thumbnail without a cached file";
    // The selection frame around the first item: yellow just outside its left edge.
    EXPECT_TRUE(yellowish(pixel(first, {9, stripY}))) << pixel(first, {9, stripY});

    click(*w, second);
    pause(1500);
    cv::Mat shown = w->keep("states_jpg_view_second");
    EXPECT_TRUE(near(pixel(shown, {g.width / 2, g.height / 2}), kColours[1])) << pixel(shown, {g.width / 2, g.height / 2});
    EXPECT_TRUE(yellowish(pixel(shown, {10 + 75 - 1, stripY})));
    EXPECT_FALSE(w->process().waitForOutput("downloadJpgFile fileUrl", 0)) << "a local photo is not fetched";
}

}  // namespace
