// A build that embeds no person detector (the tests' build of the failure paths): no untrained
// network stands in for it. qmzInit then fails with 2, naming the missing model.
#include "tracker/EmbeddedDetectorModel.h"

extern "C" const unsigned char gQmzDetectorModel[1] = {0};
extern "C" const uint64_t gQmzDetectorModelSize = 0;
