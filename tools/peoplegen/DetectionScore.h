#pragma once
// Scoring a person detector on panoramas against known boxes: which true people the detection
// geometry can return at all, and recall and precision at an intersection over union of 0.5
// measured on the 360-degree strip (a box on the seam matches its other half). Plain data, any
// thread.
#include <vector>

#include "PeopleScene.h"

namespace orvex::peoplegen {

struct Score {
    int truth = 0;       // true people the detection can return
    int found = 0;       // of those, matched by a detection
    int detections = 0;  // detections not matching a person outside the returnable set
    int correct = 0;     // of those, matching a returnable person
    double recall() const { return truth ? double(found) / truth : 1.0; }
    double precision() const { return detections ? double(correct) / detections : 1.0; }
    Score& operator+=(const Score& o) {
        truth += o.truth, found += o.found, detections += o.detections, correct += o.correct;
        return *this;
    }
};

// A box in panorama pixels that the two-pass band detection can return: inside the band's rows
// (0.15 to 0.85 of the height), 0.4 % to 50 % of the panorama's area, and not wider than 1.1
// times its height in panorama fractions.
bool returnable(const Box& box);

// Intersection over union of two panorama-pixel boxes on the 360-degree strip.
float seamIoU(const Box& a, const Box& b);

// Greedy one-to-one matching, best overlap first, at IoU >= 0.5. Detections that match a true
// person who is not returnable are left out of the precision, and so is one detection left over
// on the part inside the band of each such person still unmatched (a person standing across the
// band's top or bottom edge, of whom the detector sees only that part).
Score score(const std::vector<Box>& truth, const std::vector<Box>& detections);

}  // namespace orvex::peoplegen
