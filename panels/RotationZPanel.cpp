/*
 * Ties a wheel widget to the roll of the current view's camera in both directions. The constructor
 * reads the camera's roll and puts the wheel on it; after that, each value the wheel reports goes
 * through onWheelValue, which rewrites the label, the camera and the reset button's check. No
 * angle is stored in the panel, so the camera stays the one source of it.
 */
#include "panels/RotationZPanel.h"

#include <cmath>
#include <string>

#include "assets/EmbeddedLayouts.h"
#include "base/Log.h"
#include "panels/PanelsHost.h"
#include "render/PanoCamera.h"
#include "ui/Button.h"
#include "ui/LayoutManager.h"
#include "ui/SliderBase.h"
#include "ui/TextLabel.h"
#include "ui/Wheel.h"

namespace Editor {

namespace {

constexpr int kMaxValue = 180;

PanoCamera* currentCamera() {
    const PanelsHost& host = panelsHost();
    return host.currentViewCamera ? host.currentViewCamera() : nullptr;
}

// Writes the roll and its target as a pair, so the two agree after a change made here. Without a
// camera it does nothing.
void setRoll(float degrees) {
    if (PanoCamera* camera = currentCamera()) {
        camera->setProperty(PANO_CAMERA_ROLL, degrees);
        camera->setProperty(PANO_CAMERA_TARGET_ROLL, degrees);
    }
}

}  // namespace

RotationZPanel::RotationZPanelLayout::RotationZPanelLayout() {
    bind({{"degreesLabel", boundMember(degreesLabel)},
          {"resetButton", boundMember(resetButton)},
          {"wheel", boundMember(wheel)}});
}

RotationZPanel::RotationZPanel(UIBase* parent) {
    LayoutManager::createLayout(this, mLayout, embeddedLayoutRotationZPanel());
    setParent(parent);
    if (mLayout.resetButton) mLayout.resetButton->mOnClick = [this] { onReset(); };
    if (mLayout.wheel) {
        // The callable goes in before the first setValue, so a notification from that call already
        // reaches onWheelValue.
        SliderBase::setValueCallback(*mLayout.wheel, [this](float v) { onWheelValue(v); });
        PanoCamera* camera = currentCamera();
        mLayout.wheel->setValue(wheelValueOfRoll(camera ? camera->getProperty(PANO_CAMERA_ROLL) : 0.0f),
                                true);
    }
}

RotationZPanel::~RotationZPanel() = default;

int RotationZPanel::wheelValueOfRoll(float rollDegrees) {
    if (!std::isfinite(rollDegrees)) {
        logWarning("RotationZPanel: the view's roll %f is not a number, shown as 0", rollDegrees);
        return 0;
    }
    // A roll of 725 becomes 5 here, which shows the same view.
    if (std::fabs(rollDegrees) > 360.0f) rollDegrees = std::fmod(rollDegrees, 360.0f);
    // Integer division drops the half: a roll of -90 gives 45, a roll of 5 gives -2. After the
    // modulo step the result already lies within -180..180, and the clamp below only enforces it.
    const long v = std::lroundf(rollDegrees) / -2;
    return static_cast<int>(v < -kMaxValue ? -kMaxValue : v > kMaxValue ? kMaxValue : v);
}

void RotationZPanel::onWheelValue(float v) {
    if (!std::isfinite(v)) return;
    // Clamping comes before the cast so that the value fits an int; the cast then drops the
    // fraction, so 45.7 gives an angle of 90 and a roll of -90.
    const float clamped = v < -kMaxValue ? -kMaxValue : v > kMaxValue ? kMaxValue : v;
    const int angle = static_cast<int>(clamped) * 2;
    if (mLayout.degreesLabel) mLayout.degreesLabel->setText((std::to_string(angle) + "°").c_str());
    setRoll(static_cast<float>(-angle));
    if (mLayout.resetButton) mLayout.resetButton->setCheck(angle != 0, false);
}

void RotationZPanel::onReset() {
    // The camera is levelled directly, so the reset works even when the layout has no wheel.
    setRoll(0);
    if (mLayout.wheel) mLayout.wheel->setValue(0, true);
}

bool RotationZPanel::onClick(float) {
    return false;
}
bool RotationZPanel::onFling(float, float) {
    return true;
}
bool RotationZPanel::onScale(float, float) {
    return true;
}
bool RotationZPanel::onGestureEnd() {
    return true;
}
bool RotationZPanel::onCancel() {
    return true;
}
bool RotationZPanel::onWheel(float) {
    return true;
}

}  // namespace Editor
