// The generator behind the tracker's fixtures keeps its truth exact in both looks: a person's box
// is the extent of the pixels drawn over the background (people across the seam wrap), the same
// seed gives the same bytes, and the looks put the same people at the same feet.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "PeopleScene.h"

namespace {

using orvex::peoplegen::Box;
using orvex::peoplegen::Look;
using orvex::peoplegen::PeopleScene;

// The columns and rows where the frame differs from the background, as a box in the scene's
// convention (x in [0, 1024), a box across the seam runs past 1024).
Box drawnExtent(const cv::Mat& frame, const cv::Mat& background) {
    cv::Mat diff;
    cv::absdiff(frame, background, diff);
    cv::Mat any;
    cv::transform(diff, any, cv::Matx13f(1, 1, 1));
    std::vector<bool> column(size_t(frame.cols), false);
    int top = frame.rows, bottom = -1;
    for (int y = 0; y < frame.rows; ++y)
        for (int x = 0; x < frame.cols; ++x)
            if (any.at<uint8_t>(y, x) > 0) {
                column[size_t(x)] = true;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // The widest run of empty columns (wrapping) is outside the figure.
    int bestStart = 0, bestLength = 0;
    for (int start = 0; start < frame.cols; ++start) {
        if (column[size_t(start)] || !column[size_t((start + frame.cols - 1) % frame.cols)]) continue;
        int length = 0;
        while (length < frame.cols && !column[size_t((start + length) % frame.cols)]) ++length;
        if (length > bestLength) bestStart = start, bestLength = length;
    }
    const int left = (bestStart + bestLength) % frame.cols;
    return {float(left), float(top), float(frame.cols - bestLength), float(bottom - top + 1)};
}

TEST(TrackerPeopleScene, BoxesAreTheDrawnExtentInBothLooks) {
    int acrossSeam = 0;
    for (const Look look : {Look::Shaded, Look::Flat})
        for (uint64_t seed = 930000; seed < 930040; ++seed) {
            SCOPED_TRACE(seed);
            const PeopleScene scene(seed, 1, false, look);
            const auto frame = scene.render();
            ASSERT_EQ(frame.boxes.size(), 1u);
            const Box truth = frame.boxes[0], drawn = drawnExtent(frame.image, scene.background());
            EXPECT_EQ(drawn.x, truth.x);
            EXPECT_EQ(drawn.y, truth.y);
            EXPECT_EQ(drawn.w, truth.w);
            EXPECT_EQ(drawn.h, truth.h);
            if (truth.x + truth.w > PeopleScene::kWidth) ++acrossSeam;
        }
    EXPECT_GT(acrossSeam, 2) << "some of the people stand across the seam";
}

TEST(TrackerPeopleScene, SameSeedSameBytesAndTheLooksShareTheirPeople) {
    const auto first = PeopleScene(930100, 4, true).render(12),
               second = PeopleScene(930100, 4, true).render(12);
    EXPECT_EQ(cv::norm(first.image, second.image, cv::NORM_INF), 0);
    PeopleScene shaded(930100, 4, true), flat(930100, 4, true, Look::Flat);
    ASSERT_EQ(shaded.people().size(), flat.people().size());
    for (size_t i = 0; i < shaded.people().size(); ++i) {
        EXPECT_EQ(shaded.people()[i].footX, flat.people()[i].footX);
        EXPECT_EQ(shaded.people()[i].footY, flat.people()[i].footY);
        EXPECT_EQ(shaded.people()[i].height, flat.people()[i].height);
    }
    EXPECT_GT(cv::norm(shaded.render(12).image, flat.render(12).image, cv::NORM_INF), 0)
        << "the looks differ";
}

}  // namespace
