#pragma once
// The tracking step's output smoothing: a new box against the one the caller had, in panorama
// fractions. A size change above the gate is damped; the corner that moved least stays where the
// new box has it, and the box is laid out from it, wrapping x and y back into [0, 1).
#include "tracker/ObjectBox.h"

// sizeRate a, positionWeight m, sizeGate g (the step passes 0.3, 1.0, 0.1). Score 0, label 1.
ObjectBox smoothBox(const ObjectBox& next, const ObjectBox& previous, float sizeRate, float positionWeight,
                    float sizeGate);
