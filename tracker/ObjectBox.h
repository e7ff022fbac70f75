#pragma once
// The tracking library's own box, carried between the detection and tracking stages: ObjectInfo
// with the detector's confidence. Inside a detection pass the coordinates are fractions of the
// detector input; everywhere else fractions of the panorama.
#include <cstdint>

struct ObjectBox {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    float score = 0;  // detector confidence; 0 for boxes that come from tracking
    int32_t label = 0;
};
