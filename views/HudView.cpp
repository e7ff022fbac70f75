/*
 * Each draw finds the HUD key frame in force, builds a matching mHud when the style differs, fills
 * the distance, speed and trajectory members from the sensor helper and passes them to drawCommon.
 * The style has to be settled first, because it also selects the trajectory picture that is
 * requested. The covers come last, since they depend on whether mHud is still there after the
 * draw. updateLayout hands the widget's rectangle on to mHud, so a newly built one needs another
 * call.
 */
#include "views/HudView.h"

#include <cstdlib>

#include "base/DeviceInfo.h"
#include "gl/ProgramBase.h"
#include "timeline/KeyFrameManager.h"
#include "ui/ImageLabel.h"
#include "ui/UIRoot.h"

namespace Editor {

namespace {
constexpr unsigned kCoverTopImage = 124;     // "hud_cover_top"
constexpr unsigned kCoverBottomImage = 123;  // "hud_cover_buttom"
}  // namespace

HudView::HudView(UIBase* parent, SensorHelperHandle* helperSlot, PanoViewHost* host)
    : UIBase(parent), mHelperSlot(helperSlot), mHost(host) {
    mDrawDebug = -1;
    // Each reaches one point past its edge of the view.
    mTopCover = new ImageLabel(this);
    mTopCover->setTexture(kCoverTopImage);
    mTopCover->setRectScaled(UIRect(0, 1, 0.7f, 1), UIRect(0, 0, 0, 1));
    mBottomCover = new ImageLabel(this);
    mBottomCover->setTexture(kCoverBottomImage);
    mBottomCover->setRectScaled(UIRect(0, 1, 0, 0.3f), UIRect(0, 0, -1, 0));
}

HudView::~HudView() {
    delete mTopCover;
    delete mBottomCover;
    delete mHud;
    mHud = nullptr;
    // The sensor helper makes the texture but keeps no record of it: it is this view's.
    releaseTexture(mTrajectoryTexture);
}

void HudView::updateLayout() {
    UIBase::updateLayout();
    if (mHud) mHud->setViewport(mRect.x0, mRect.y0, mRect.x1 - mRect.x0, mRect.y1 - mRect.y0);
}

void HudView::drawSelf(UIPrograme&) {
    const int64_t now = currentPlayTime.load();
    const KeyFrameBase* hud = nullptr;
    for (const KeyFrame& k : gKeyFrameManager.mKeyFrames) {
        if (k.type != KEYFRAME_HUD) continue;
        // Relies on the list being sorted by t0. At now = 5000000 a key frame at 5000900 already
        // applies, while one at 5001001 ends the search.
        if (k.t0 > now + 1000) break;
        hud = &k;
    }
    int style = 0;
    if (hud) {
        style = static_cast<int>(hud->params[0]);
        if (!mHud || mHud->mStyle != style) {
            // Backdated by two seconds so that the one-second test below passes and the new style
            // gets its picture in this same draw.
            mLastRefresh = steadyNowNs() - 2000000000LL;
            delete mHud;
            mHud = gf::createHud(style);
            updateLayout();
        }
    }
    SensorHelperHandle helper = mHelperSlot ? *mHelperSlot : nullptr;
    if (helper) {
        float speed = 0;
        sensorHelperGetGpsInfo(helper, gKeyFrameManager.mDuration * 1000, &speed, &mTotalDistance);
        // Overwrites the speed of the call before, which was made at the end of the media for the
        // total distance alone.
        sensorHelperGetGpsInfo(helper, now * 1000, &speed, &mDistanceNow);
        // Metres per second to km/h: 10 becomes 36.
        mSpeed = speed * 3.6f;
        const int64_t steady = steadyNowNs();
        if (steady - mLastRefresh > 1000000000LL || std::llabs(now - mLastPlaybackTime) > 1000000) {
            sensorHelperCalculateGpsTexture(helper, style, now * 1000, &mTrajectoryTexture);
            mLastRefresh = steady;
        }
        mLastPlaybackTime = now;
    }
    if (hud && mHud) {
        mHud->drawCommon(hud->params[1] != 0, hud->params[2] != 0, hud->params[3] != 0, mDistanceNow,
                         mTotalDistance, mSpeed, mTrajectoryTexture);
    }
    if (!hud) {
        delete mHud;
        mHud = nullptr;
    }

    const bool cameraScreen = gDeviceInfo && gDeviceInfo->hasForm(FORM_CAMERA_SCREEN);
    mTopCover->mVisible = mBottomCover->mVisible = cameraScreen;
    if (mHost && mHost->isPlaying()) mTopCover->mVisible = false;
    const bool hudMode = mHost && mHost->editorMode() == KEYFRAME_HUD;
    // Overrides both lines above: without a HUD, while HUD key frames are edited or during an
    // export, neither cover shows.
    if (!mHud || hudMode || (mHost && mHost->exportRunning()))
        mTopCover->mVisible = mBottomCover->mVisible = false;
}

}  // namespace Editor
