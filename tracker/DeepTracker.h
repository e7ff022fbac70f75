#pragma once
// The tracker of a deep-tracking context: the Siamese tracker alone, frame by frame. It reports
// the target while the Siamese tracker is active and nothing once that has given up, for good.
#include "tracker/PANOTracker.h"

class DeepTracker : public PANOTracker {
public:
    using PANOTracker::PANOTracker;

    // The candidates are not used. A reported record's mean centre x is then set to 0.5: the
    // caller centres the next frame on the target.
    std::vector<TrackRecord> track(const QmzRenderView& renderView,
                                   const std::vector<TrackRecord>& candidates) override;
};
