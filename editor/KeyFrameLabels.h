#pragma once
// The five kinds of key-frame label, for code that builds or inspects labels of any kind.
#include "editor/KeyFrameLabelBase.h"
#include "editor/KeyFrameLabelChangeSpeed.h"
#include "editor/KeyFrameLabelColorRange.h"
#include "editor/KeyFrameLabelCutVideo.h"
#include "editor/KeyFrameLabelIcon.h"
#include "editor/KeyFrameLabelTrack.h"
