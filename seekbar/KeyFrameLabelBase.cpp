/*
 * Turns key frame times into horizontal fractions of the label layer and picks the widget that
 * shows a key frame. createKeyFrameLabel first drops key frames that the current timeline leaves
 * out, then builds a label attached to the layer. A later updateLayout computes its rectangle
 * through timelineRanges and placement, so the layer needs its width by then. Key frame and label
 * point at each other, and the label's destructor clears the key frame's side.
 */
#include "seekbar/KeyFrameLabelBase.h"

#include <algorithm>
#include <cstdlib>

#include "base/DeviceInfo.h"
#include "seekbar/KeyFrameLabels.h"
#include "seekbar/TimelineHost.h"
#include "seekbar/TimelineUtil.h"
#include "timeline/KeyFrameManager.h"
#include "timeline/KeyFrameType.h"
#include "ui/SeekBarSimple.h"

namespace Editor {

namespace {

void deleteLabel(UIBase* label) {
    delete label;
}

}  // namespace

KeyFrameLabelBase::KeyFrameLabelBase(UIBase* layer, KeyFrame* keyFrame) : UIBase(layer), mKeyFrame(keyFrame) {
    gKeyFrameLabelDeleter = deleteLabel;
}

KeyFrameLabelBase::~KeyFrameLabelBase() {
    // A key frame that already points at another label keeps it.
    if (mKeyFrame && mKeyFrame->label == this) mKeyFrame->label = nullptr;
}

void KeyFrameLabelBase::setSelected(bool) {}

KeptRangeVector KeyFrameLabelBase::timelineRanges() {
    if (currentStateType() == KEYFRAME_ONE_CUT) return {{0, gKeyFrameManager.mDuration}};
    return *keptRanges.load();
}

std::pair<float, float> KeyFrameLabelBase::placement(const KeptRangeVector& ranges, int64_t t0, int64_t t1,
                                                     float layerWidth) {
    const float total = static_cast<float>(SeekBarSimple::total(ranges));
    // With kept ranges 0-4000 and 6000-10000 the total is 8000, so times 2000 and 7000 have 2000
    // and 5000 of kept time before them and give 0.25 and 0.625.
    float x0 = std::max(0.0f, static_cast<float>(keptTimeBefore(ranges, t0)) / total);
    // A point key frame gets zero width and skips the widening below; its icon is centred on that
    // position.
    if (std::llabs(t0 - t1) <= KEYFRAME_POINT_SPAN) return {x0, x0};
    float x1 = std::min(1.0f, static_cast<float>(keptTimeBefore(ranges, t1)) / total);
    // The times may come in either order, so the edges are sorted before the width is tested.
    if (x0 > x1) std::swap(x0, x1);
    const float g = 2 * UI_SCALE / layerWidth;
    if (x1 - x0 < g) {
        x0 -= g / 2;
        x1 += g;
    }
    return {x0, x1};
}

void KeyFrameLabelBase::updateLayout() {
    // A label without a key frame keeps the relative rectangle it was given. Otherwise the
    // rectangle must be set before the base call, which lays out from it.
    if (mKeyFrame && mParent) {
        const auto [x0, x1] =
            placement(timelineRanges(), mKeyFrame->t0, mKeyFrame->t1, mParent->mRect.x1 - mParent->mRect.x0);
        mRelativeRect = UIRect(x0, x1, 0, 1);
    }
    UIBase::updateLayout();
}

bool isBlockingKeyFrame(const KeyFrameBase& edited, const KeyFrameBase& other) {
    if (&edited == &other || edited.wid != other.wid) return false;
    // The relation is one-way: a tracking range is stopped by make-point key frames and not by
    // other tracking ranges, while an edited make-point ignores tracking ranges.
    const int blocker = edited.type == KEYFRAME_AI_TRACK ? KEYFRAME_MAKE_POINT : edited.type;
    return other.type == blocker;
}

KeyFrameLabelBase* createKeyFrameLabel(UIBase* layer, KeyFrame* kf) {
    if (!kf) return nullptr;
    const KeptRangeVector ranges = KeyFrameLabelBase::timelineRanges();
    const int type = kf->type;
    if (type == KEYFRAME_MAKE_POINT || type == KEYFRAME_SPLIT_SCREEN || type == KEYFRAME_SENSOR_EVENT) {
        // Points need this inclusive overlap test, since the kept-time comparison below would
        // reject a key frame whose two times are equal.
        const bool overlaps = std::any_of(ranges.begin(), ranges.end(), [kf](const KeptRange& r) {
            return r.first <= kf->t1 && kf->t0 <= r.second;
        });
        if (!overlaps) return nullptr;
    } else if (type != KEYFRAME_CUT_VIDEO) {
        // Equal kept time at both ends means the whole span lies in removed media: with 0-4000 and
        // 6000-10000 kept, 4500 to 5500 collapses to 4000 at both ends.
        if (keptTimeBefore(ranges, std::min(kf->t0, kf->t1)) ==
            keptTimeBefore(ranges, std::max(kf->t0, kf->t1)))
            return nullptr;
    }
    const UIRect centre(0.5f, 0.5f, 0.5f, 0.5f);
    switch (type) {
        case KEYFRAME_MAKE_POINT:
            if (kf->params[0] == -1)
                return new KeyFrameLabelIcon(layer, centre, kf, "makepoint_scaleprogress",
                                             "makepoint_scaleprogress");
            return new KeyFrameLabelIcon(layer, centre, kf, "seekbar_keyframe_label",
                                         "makepoint_keyframe_small");
        case KEYFRAME_CHANGE_SPEED:
            return new KeyFrameLabelChangeSpeed(layer, kf, {0, 0.95f, 1, 0.3f},
                                                KeyFrameLabelChangeSpeed::SPEED);
        case KEYFRAME_AI_TRACK:
            return new KeyFrameLabelTrack(layer, kf);
        case KEYFRAME_CUT_VIDEO:
            return new KeyFrameLabelCutVideo(layer, kf);
        case KEYFRAME_STABILIZATION:
            return new KeyFrameLabelIcon(layer, centre, kf, "seekbar_keyframe_label",
                                         "makepoint_keyframe_small");
        case 9:
            return new KeyFrameLabelColorRange(layer, kf, {1, 1, 0, 0.4f});
        case KEYFRAME_SPLIT_SCREEN:
            return new KeyFrameLabelIcon(layer, centre, kf, "splitscreen_keyframe",
                                         "splitscreen_keyframe_small");
        case KEYFRAME_SMALL_TEMPLATE:
            return new KeyFrameLabelChangeSpeed(layer, kf, {0, 0.95f, 0, 0.3f},
                                                KeyFrameLabelChangeSpeed::TEMPLATE);
        case KEYFRAME_SENSOR_EVENT: {
            auto* label = new KeyFrameLabelIcon(layer, UIRect(0.5f, 0.5f, 0, 0), kf,
                                                "seekbar_highlight_button", "seekbar_highlight_button");
            // Moved behind its siblings so that it does not cover the labels of other key frames.
            label->sendToBack();
            return label;
        }
        default:
            return nullptr;
    }
}

}  // namespace Editor
