// The detector's score on panoramas: a person is found at IoU 0.5 once, a box on someone the
// band detection cannot return is left out, and a person standing across the band's top or
// bottom edge is matched by the part of them inside the band, all the detector sees.
#include <gtest/gtest.h>

#include "DetectionScore.h"

namespace {

using orvex::peoplegen::Box;
using orvex::peoplegen::Score;

struct ScoreCase {
    const char* name;
    std::vector<Box> truth, detections;
    int people, found, detections_, correct;
};

TEST(DetectionScore, MatchesOnceAndLeavesOutWhatTheBandCannotReturn) {
    // The band holds rows 76.8 to 435.2 of the 512.
    const Box standing{500, 150, 40, 120};
    const Box belowEdge{300, 380, 57, 132};  // feet past the band: 55.2 rows of 132 inside
    const Box aboveEdge{700, 20, 36, 103};   // head above it: 46.2 rows of 103 inside
    const std::vector<ScoreCase> cases = {
        {"the person boxed", {standing}, {standing}, 1, 1, 1, 1},
        {"a loose box on them", {standing}, {{500, 150, 40, 50}}, 1, 0, 1, 0},
        {"two boxes on one person", {standing}, {standing, {502, 152, 40, 118}}, 1, 1, 2, 1},
        {"a box on no one", {standing}, {standing, {100, 200, 40, 120}}, 1, 1, 2, 1},
        {"the visible part of a person below the band", {belowEdge}, {{300, 380, 57, 55}}, 0, 0, 0, 0},
        {"the visible part of a person above the band", {aboveEdge}, {{700, 77, 36, 46}}, 0, 0, 0, 0},
        {"a person past the band boxed whole", {belowEdge}, {belowEdge}, 0, 0, 0, 0},
        {"two boxes on the visible part", {belowEdge}, {{300, 380, 57, 55}, {298, 381, 57, 54}}, 0, 0, 1, 0},
        {"a loose box on the visible part", {belowEdge}, {{300, 380, 57, 20}}, 0, 0, 1, 0},
        {"the visible part across the seam", {{1000, 380, 57, 132}}, {{1000, 380, 57, 55}}, 0, 0, 0, 0},
    };
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Score s = orvex::peoplegen::score(c.truth, c.detections);
        EXPECT_EQ(s.truth, c.people);
        EXPECT_EQ(s.found, c.found);
        EXPECT_EQ(s.detections, c.detections_);
        EXPECT_EQ(s.correct, c.correct);
    }
}

}  // namespace
