/*
 * Lets the user mark the stretches of a clip to keep, and switches the player between the whole
 * clip and those stretches. The constructor sets the shared keptRanges to the whole clip; the
 * destructor and onExport rebuild it from the cut key frames in gKeyFrameManager, and the message
 * that the export panel closed widens it again. The player learns of a change through
 * setRangesChanged, so the new ranges must be stored before that call. The dark gaps are not key
 * frames of the manager: showKeyFrameLabels derives them from the sorted cuts and keeps them in
 * mGaps.
 */
#include "states/EditorStateCutVideo.h"

#include <algorithm>
#include <cstdlib>

#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/FrameRequest.h"
#include "base/HostCode.h"
#include "base/Log.h"
#include "base/UserEvent.h"
#include "panels/PanelsHost.h"
#include "player/PlayerPanel.h"
#include "seekbar/KeyFrameLabelColorRange.h"
#include "seekbar/KeyFrameLabelCutVideo.h"
#include "seekbar/SeekBar.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/PlayState.h"

namespace Editor {

namespace {

// The gap overlays' fill: a dark veil over the removed parts.
const std::vector<float> kGapColour = {0, 0, 0, 0.7f};

// Without a host dialog the text is only logged and the result callback is dropped, so an action
// that waits for a yes does not happen.
void message(const char* text, std::function<void(bool)> result, const char* confirm, const char* cancel) {
    const PanelsHost& host = panelsHost();
    if (host.showMessageDialog) {
        host.showMessageDialog(nullptr, text, std::move(result), confirm, cancel);
    } else {
        logWarning("message dialog [%s] asked without a main window", text);
    }
}

// The picture is a child widget of the button, so each direct child that is an ImageLabel gets the
// new texture; deeper children are not searched.
void setBackImageQuit(EditorStateEditBase::EditLayout& layout) {
    if (!layout.backButton) return;
    for (UIBase* child : layout.backButton->mChildren) {
        if (auto* image = dynamic_cast<ImageLabel*>(child)) image->setTexture(163);  // "menu_quit_button"
    }
}

}  // namespace

// The base constructor has already built mLayout and chosen which buttons show, so the settings
// made in this body override its choices.
EditorStateCutVideo::EditorStateCutVideo(UIBase* parent)
    : EditorStateEditBase(parent, KEYFRAME_CUT_VIDEO, "trimOption", EDITOR_MODE_NORMAL) {
    if (gSeekBar) gSeekBar->setParent(this);
    // Widened before the seek to 0, because time 0 may lie in a part that the cuts remove.
    keepWholeClip();
    if (gPlayerPanel) gPlayerPanel->requestSeek(0);
    if (gSeekBar) gSeekBar->refresh();

    mEditStartImage = 197;   // "seekbar_cut_start"
    mEditDeleteImage = 196;  // "seekbar_cut_delete"
    mEditStopImage = 203;    // "seekbar_keyframe_stop"
    mResetTipTag = "clearClipCutKeyframeInfo";

    if (onCameraScreenForm() && isPlainSource()) setBackImageQuit(mLayout);
    // The seek bar is laid out first because the inset is taken from its new rectangle. The pixel
    // distance is divided by UI_SCALE: 240 pixels at a scale of 2 give an inset of 120.
    if (onDesktopForm() && !gPlayerMode && gPlayerPanel && gSeekBar) {
        gSeekBar->updateLayout();
        const float bottom = (gSeekBar->mRect.y1 - mRect.y0) / UI_SCALE;
        gPlayerPanel->setViewInsets(bottom, 0);
    }
    if (mLayout.cutVideoButton) mLayout.cutVideoButton->setVisible(false);
    // In this mode the export button takes the place of the save button. onBackButton therefore
    // saves the cuts itself and closes the player instead of switching to another editor mode.
    if (gCommandLine.has("cut_video_mode")) {
        setBackImageQuit(mLayout);
        if (mLayout.exportPanoButton) mLayout.exportPanoButton->setVisible(true);
        if (mLayout.saveEditButton) mLayout.saveEditButton->setVisible(false);
    }
    pushUserEvent(ON_SCREEN_TIP, 0, nullptr);
}

EditorStateCutVideo::~EditorStateCutVideo() {
    // With cuts from 2 s to 5 s and from 8 s to 9 s, the seek below goes to 2 s, the start of the
    // first kept range.
    gKeyFrameManager.getKeptRanges(keptRanges);
    if (gPlayerPanel) {
        gPlayerPanel->setRangesChanged();
        gPlayerPanel->requestSeek(keptRanges.load()->front().first);
    }
    if (gSeekBar) gSeekBar->refresh();
    // The cut labels live in this state's layer: they go with it, and the next state's timeline
    // makes them again in its own label layer.
    for (KeyFrame& k : gKeyFrameManager.mKeyFrames) {
        // Key frames outlive the state, so the pointer is cleared after the delete. The label is
        // recognised by its parent, which is why this loop must run before mCutLayer is reset;
        // labels in another layer are left alone.
        if (k.type == KEYFRAME_CUT_VIDEO && k.label && k.label->mParent == mCutLayer.get()) {
            delete k.label;
            k.label = nullptr;
        }
    }
    mGapLayer.reset();
    mCutLayer.reset();
    mGaps.clear();
}

// The cut key frames stay untouched, so getKeptRanges can rebuild the narrower ranges from them
// later.
void EditorStateCutVideo::keepWholeClip() {
    keptRanges.store({{0, gKeyFrameManager.mDuration}});
    if (gPlayerPanel) gPlayerPanel->setRangesChanged();
}

KeptRangeVector EditorStateCutVideo::gapRanges(const std::vector<const KeyFrameBase*>& cuts,
                                               int64_t duration) {
    KeptRangeVector gaps(cuts.size() + 1);
    for (size_t j = 0; j < gaps.size(); ++j) {
        // Gap j runs from the end of cut j - 1 to the start of cut j. In seconds, cuts 2-4 and 4-7
        // in a clip of 10 give {0, 2}, {4, 4} and {7, 10}; no cuts give {0, 10}. Taking max and
        // min handles a cut whose t1 lies before its t0.
        const int64_t t0 = j == 0 ? 0 : std::max(cuts[j - 1]->t0, cuts[j - 1]->t1);
        const int64_t t1 = j < cuts.size() ? std::min(cuts[j]->t0, cuts[j]->t1) : duration;
        gaps[j] = {t0, t1};
    }
    return gaps;
}

int64_t EditorStateCutVideo::keptDuration(const std::vector<KeyFrameBase>& cuts) {
    int64_t sum = 0;
    // Cuts from 1000000 to 1400000 and from 3000000 back to 2500000 add up to 900000, which
    // keptDurationAccepted refuses.
    for (const KeyFrameBase& k : cuts) sum += k.t1 == k.t0 ? 1 : std::llabs(k.t1 - k.t0);
    return sum;
}

int EditorStateCutVideo::onConfirm() {
    // With no cuts at all the check is skipped, so an untrimmed clip can be confirmed.
    if (gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_CUT_VIDEO) && !onDesktopForm()) {
        std::vector<KeyFrameBase> cuts;
        gKeyFrameManager.getKeyFramesOfType(KEYFRAME_CUT_VIDEO, cuts);
        const int64_t sum = keptDuration(cuts);
        if (!keptDurationAccepted(sum)) {
            logInfo("unSaveCutVideoDuration:%lld < 1s", static_cast<long long>(sum == 0 ? 1 : sum));
            message("trimInfo", nullptr, "getInfo", nullptr);
            return -1;
        }
    }
    // An unfinished range is closed only once the check has passed; a refused confirm leaves the
    // recording running.
    if (gKeyFrameManager.mEditingKeyFrame) gKeyFrameManager.stopAddKeyFrame();
    return 0;
}

void EditorStateCutVideo::onKeyFrameStart(KeyFrameBase* keyFrame) {
    // The base passes on whatever startAddKeyFrame returned, hence the null test.
    if (keyFrame) keyFrame->wid = 0;
}

void EditorStateCutVideo::deleteKeyFrame() {
    gKeyFrameManager.deleteKeyFrameAt(-1, currentPlayTime.load(), KEYFRAME_CUT_VIDEO);
}

bool EditorStateCutVideo::hasKeyFrames() {
    return gKeyFrameManager.hasKeyFrame(-1, KEYFRAME_CUT_VIDEO);
}

KeyFrame* EditorStateCutVideo::findKeyFrameAt(int64_t timeUs) {
    // The cut still being recorded is not found here, because keyFrameOfTypeAt skips
    // mEditingKeyFrame.
    return keyFrameOfTypeAt(KEYFRAME_CUT_VIDEO, -1, timeUs);
}

void EditorStateCutVideo::close() {
    setVisible(false);
    leavePlayer();
}

void EditorStateCutVideo::onBackButton(bool ask) {
    // This mode is tested first and wins when both switches are given. It goes back to tracking
    // without a question.
    if (gCommandLine.has("track_mode")) {
        pushUserEvent(ON_SWITCH_EDITOR_MODE, KEYFRAME_AI_TRACK, nullptr);
        return;
    }
    if (gCommandLine.has("cut_video_mode")) {
        gKeyFrameManager.save();
        close();
        return;
    }
    // Here back closes the player instead of switching the editor mode as the base does. With ask
    // false, as after the save button, the base handles it.
    if (onCameraScreenForm() && isPlainSource() && ask) {
        setPlayState(false);
        if (!hasUnsavedEdits()) {
            close();
            return;
        }
        message(
            "cancelEditPromptInfo",
            [](bool confirmed) {
                // The answer may come after this state has gone, so the callback captures nothing
                // and goes through gEditorState.
                if (!confirmed) return;
                if (gEditorState) gEditorState->setVisible(false);
                leavePlayer();
            },
            "ConfirmOption", "cancelOption");
        return;
    }
    EditorStateEditBase::onBackButton(ask);
}

void EditorStateCutVideo::onExport() {
    // The ranges must be narrowed before the base opens its export, which is to see the kept parts
    // and not the whole clip.
    gKeyFrameManager.save();
    gKeyFrameManager.getKeptRanges(keptRanges);
    if (gPlayerPanel) gPlayerPanel->setRangesChanged();
    EditorStateEditBase::onExport();
}

void EditorStateCutVideo::onSDLMessage(const SDL_Event& e) {
    EditorStateEditBase::onSDLMessage(e);
    if (e.type == ON_EXPORT_PANEL_CLOSED) {
        // Undoes the narrowing done by onExport, so the removed parts can be reached again.
        keepWholeClip();
        if (gSeekBar) gSeekBar->refresh();
        requestRedraw();
    }
}

void EditorStateCutVideo::showKeyFrameLabels(UIBase* labelLayer) {
    for (KeyFrameType type : {KEYFRAME_SENSOR_EVENT, KEYFRAME_SMALL_TEMPLATE, KEYFRAME_MAKE_POINT,
                              KEYFRAME_AI_TRACK, KEYFRAME_CHANGE_SPEED, KEYFRAME_SPLIT_SCREEN})
        showKeyFrameRanges(type, labelLayer);
    if (!labelLayer) return;
    // Both layers are made once, the gap layer first, so that the cut labels lie over the veils.
    if (!mGapLayer) {
        mGapLayer = std::make_unique<UIBase>(labelLayer);
        mGapLayer->setRect(UIRect(0, 1, 0, 1), UIRect());
        mCutLayer = std::make_unique<UIBase>(labelLayer);
        mCutLayer->setRect(UIRect(0, 1, 0, 1), UIRect());
    }

    // The cut being recorded wins; otherwise the cut under the play time is selected, and just
    // that one shows its frame.
    const KeyFrameBase* selected = gKeyFrameManager.mEditingKeyFrame;
    if (!selected || selected->type != KEYFRAME_CUT_VIDEO)
        selected = keyFrameOfTypeAt(KEYFRAME_CUT_VIDEO, -1, currentPlayTime.load());
    std::vector<const KeyFrameBase*> cuts;
    for (KeyFrame& k : gKeyFrameManager.mKeyFrames) {
        if (k.type != KEYFRAME_CUT_VIDEO) continue;
        if (!k.label) {
            k.label = new KeyFrameLabelCutVideo(mCutLayer.get(), &k);
            k.label->updateLayout();
        }
        if (auto* label = dynamic_cast<KeyFrameLabelCutVideo*>(k.label))
            label->mFrame.setVisible(&k == selected);
        cuts.push_back(&k);
    }
    // gapRanges needs its cuts in order of t0. Sorting the pointers leaves the manager's own list
    // as it is.
    std::sort(cuts.begin(), cuts.end(),
              [](const KeyFrameBase* a, const KeyFrameBase* b) { return a->t0 < b->t0; });

    // n cuts need n + 1 gaps, so going from 2 cuts to 3 grows mGaps from 3 to 4. The labels are
    // made anew only when the count changes; deleting the null label of a new gap does nothing.
    if (mGaps.size() != cuts.size() + 1) {
        mGaps.resize(cuts.size() + 1);
        for (auto& gap : mGaps) {
            if (!gap) {
                gap = std::make_unique<KeyFrame>();
                gap->trans = 3;
            }
            delete gap->label;
            gap->label = new KeyFrameLabelColorRange(mGapLayer.get(), gap.get(), kGapColour);
        }
    }
    // The times are renewed on each call, even with an unchanged count, because the ends of a cut
    // can move.
    const KeptRangeVector gaps = gapRanges(cuts, gKeyFrameManager.mDuration);
    for (size_t j = 0; j < mGaps.size(); ++j) {
        KeyFrame& gap = *mGaps[j];
        gap.t0 = gaps[j].first;
        gap.t1 = gaps[j].second;
        // A cut that starts at 0 makes the first gap {0, 0}, which is hidden rather than removed
        // so that the count still fits.
        gap.label->setVisible(gap.t1 != gap.t0);
    }
    labelLayer->updateLayout();
}

}  // namespace Editor
