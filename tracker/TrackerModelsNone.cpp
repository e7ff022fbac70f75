// This build embeds no tracker networks: the trained backbone and head are not part of the
// source yet. Every tracker then logs reason 1 and stays inactive, so a chosen target is reported
// lost (12) on the sixth tracking step.
#include "tracker/EmbeddedTrackerModels.h"

extern "C" const unsigned char gQmzBackboneModel[1] = {0};
extern "C" const uint64_t gQmzBackboneModelSize = 0;
extern "C" const unsigned char gQmzHeadModel[1] = {0};
extern "C" const uint64_t gQmzHeadModelSize = 0;
