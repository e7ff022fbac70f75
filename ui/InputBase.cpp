/*
 * Turns raw pointer actions into down, move, up, click, fling, scale and gesture-end events for
 * one listener. A press fixes mDownX and mDownY, which later events carry as their position, and
 * mClickPending stays set until movement or a multi-finger gesture rules a click out. On release,
 * up is sent first, then a click or a fling, then the end of a pending gesture.
 */
#include "ui/InputBase.h"

#include <algorithm>

#include "base/DeviceInfo.h"

namespace gf {

InputBase gInputBase;

namespace {

constexpr float kMoveSlopSquared = 64.0f;           // 8 pixels
constexpr int64_t kClickMaxNs = 250000000;          // a press shorter than this may be a click
constexpr int64_t kMultiClickMaxNs = 500000000;     // gap that continues a click series
constexpr float kMultiClickDistancePoints = 20.0f;  // distance that continues a click series
constexpr float kMaxFling = 100.0f;

}  // namespace

void InputBase::emit(int type, float x, float y, float v1, float v2) {
    // Without a listener events are dropped, but the callers still update their state.
    if (mListener) mListener->onInput(type, x, y, v1, v2);
}

void InputBase::onTouchEvent(int action, int64_t t, const float* p) {
    // Actions are 0 for down, 1 for up and 2 for move; p holds x and y.
    mTracker.addMovement(action, t, static_cast<int>(p[0]), static_cast<int>(p[1]));
    if (action == 0) {
        mClickPending = true;
        mDownTime = t;
        mLastX = mDownX = p[0];
        mLastY = mDownY = p[1];
        emit(INPUT_DOWN, p[0], p[1], p[0], p[1]);
    } else if (action == 2) {
        // -1 marks that there is no previous position, after a release or a multi-finger gesture.
        // The first move then only records one, which prevents a jump.
        if (mLastX == -1) {
            mLastX = p[0];
            mLastY = p[1];
            return;
        }
        const float dx = p[0] - mDownX;
        const float dy = p[1] - mDownY;
        // Distance is measured from the press point, and exactly 8 pixels does not yet count as a
        // move.
        if (dx * dx + dy * dy > kMoveSlopSquared) {
            mClickPending = false;
            // The values are previous minus current position: going from x 100 to 110 reports -10.
            emit(INPUT_MOVE, mDownX, mDownY, mLastX - p[0], mLastY - p[1]);
        }
        mLastX = p[0];
        mLastY = p[1];
        return;
    } else if (action == 1) {
        emit(INPUT_UP, mDownX, mDownY, 0, 0);
        if (mClickPending && t - mDownTime < kClickMaxNs) {
            mDownTime = 0;
            const float cx = mLastClickX - mLastX;
            const float cy = mLastClickY - mLastY;
            const float limit = mScale * kMultiClickDistancePoints;
            int count = 1;
            // Both conditions must hold to continue a series; otherwise the count restarts at 1.
            // With mScale 2 the distance limit is 40 pixels, and time runs from release to
            // release, so three quick clicks in one place report 1, 2 and 3.
            if (cx * cx + cy * cy < limit * limit && t - mLastClickTime < kMultiClickMaxNs)
                count = mClickCount + 1;
            mLastClickX = mLastX;
            mLastClickY = mLastY;
            mClickCount = count;
            mLastClickTime = t;
            emit(INPUT_CLICK, mDownX, mDownY, static_cast<float>(count), 0);
        } else {
            VelocityTracker::Estimator estimator;
            float vx = 0, vy = 0;
            // The velocity is the linear coefficient of the fitted curve, which exists only from
            // degree 1 on. A long press without motion also comes here and sends nothing, as its
            // speed is 0.
            if (mTracker.getEstimator(estimator) && estimator.degree >= 1) {
                vx = estimator.xCoeff[1];
                vy = estimator.yCoeff[1];
            }
            vx = std::clamp(vx, -kMaxFling, kMaxFling);
            vy = std::clamp(vy, -kMaxFling, kMaxFling);
            if (vx != 0 || vy != 0) emit(INPUT_FLING, mDownX, mDownY, vx, vy);
        }
        mTracker.clear();
        mLastX = -1;
        mLastY = -1;
    }
    if (mGesturePending) {
        emit(INPUT_GESTURE_END, mDownX, mDownY, 0, 0);
        mGesturePending = false;
    }
}

void InputBase::hover(float x, float y) {
    mHoverX = x;
    mHoverY = y;
    // The position sent is still the press point; the hover point travels in the two values,
    // leaving mDownX and mDownY untouched.
    emit(INPUT_HOVER, mDownX, mDownY, x, y);
}

void InputBase::wheel(float x, float y, float wheelX, float wheelY) {
    mDownX = x;
    mDownY = y;
    emit(INPUT_WHEEL, x, y, wheelX, wheelY);
}

void InputBase::rightClick(float x, float y) {
    mDownX = x;
    mDownY = y;
    emit(INPUT_RIGHT_CLICK, x, y, x, y);
}

void InputBase::multiGesture(float x, float y, int fingers, float distanceDelta, float angleDelta) {
    if (fingers != 2 && fingers != 3) return;
    mDownX = x;
    mDownY = y;
    // Forgets the single-pointer position, so the first move after the gesture is not measured
    // from before it.
    mLastX = -1;
    mLastY = -1;
    mGesturePending = true;
    mClickPending = false;
    if (fingers == 2) {
        // Two fingers only scale and three only rotate. A distance change of 0.01 at UI_SCALE 2 is
        // sent as 20.
        emit(INPUT_SCALE, x, y, UI_SCALE * distanceDelta * 1000.0f, 0);
    } else {
        emit(INPUT_SCALE, x, y, 0, angleDelta);
    }
}

}  // namespace gf
