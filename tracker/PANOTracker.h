#pragma once
// Base of the single-target trackers that a tracking step creates and a detection pass throws
// away. The trackers themselves (Siamese, deep, regular) come with the tracking networks; until
// then no tracker is ever created and the context's slot stays empty.
class PANOTracker {
public:
    virtual ~PANOTracker() = default;
};
