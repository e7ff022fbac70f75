/*
 * Builds a label that is nothing but one box in the given colour, stretched over the label's whole
 * rectangle.
 */
#include "seekbar/KeyFrameLabelColorRange.h"

namespace Editor {

KeyFrameLabelColorRange::KeyFrameLabelColorRange(UIBase* layer, KeyFrame* keyFrame,
                                                 const std::vector<float>& colour)
    : KeyFrameLabelBase(layer, keyFrame), mFill(this, UIRect(0, 1, 0, 1), UIRect(), colour) {}

KeyFrameLabelColorRange::~KeyFrameLabelColorRange() = default;

}  // namespace Editor
