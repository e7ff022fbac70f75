#pragma once
// The five kinds of key-frame label, for code that builds or inspects labels of any kind.
#include "seekbar/KeyFrameLabelBase.h"
#include "seekbar/KeyFrameLabelChangeSpeed.h"
#include "seekbar/KeyFrameLabelColorRange.h"
#include "seekbar/KeyFrameLabelCutVideo.h"
#include "seekbar/KeyFrameLabelIcon.h"
#include "seekbar/KeyFrameLabelTrack.h"
