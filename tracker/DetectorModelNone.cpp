// This build embeds no person detector: the trained network is not part of the source yet, and
// no untrained network ships in its place. qmzInit then fails with 2, naming the missing model.
#include "tracker/EmbeddedDetectorModel.h"

extern "C" const unsigned char gQmzDetectorModel[1] = {0};
extern "C" const uint64_t gQmzDetectorModelSize = 0;
