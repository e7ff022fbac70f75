#pragma once
// The horizontal value slider: a rounded track with a background bar (or image), a fill from the
// value 0 to the current value, an optional mark at a default position and a round handle. The
// value follows the pointer while pressed; in integer mode it snaps to whole values, is drawn to
// the default position within one unit and gives a short haptic pulse on arriving there. UI
// thread only.
#include <functional>
#include <memory>

#include "ui/ColorLabel.h"
#include "ui/ImageLabel.h"
#include "ui/UIBase.h"

namespace Editor {

class ScrollBarBase;
class Wheel;

class SliderBase : public UIBase {
public:
    static constexpr float kNoDefault = -9999.0f;

    SliderBase();
    ~SliderBase() override;

    // Base keys, then "handleSize", "sliderHeight", "defaultPos", "intSlider", "range",
    // "progressColor", "backgroundColor" and "backgroundImage". A "range" whose second number is
    // not above the first is refused.
    void initLayout(LayoutBase& binder, nlohmann::json& node) override;
    // Jumps to the pointer at once.
    bool onDown(float x, float y) override;
    // Follows the pointer x of the gesture layer; the deltas are not used.
    bool onMove(float dx, float dy) override;
    bool onClick(float clickCount) override;
    // Points; a handle above 10 points gets a coloured dot in its centre.
    virtual void setHandleSize(float size);

    // Clamped to [mMin, mMax], placed, reported with fromUser false.
    void setValue(float v);
    void setSliderHeight(float height);
    // kNoDefault hides the mark.
    void setDefaultPos(float v);
    // A resource id replaces the bar and fill by that image; 0 brings them back.
    void setBackgroundImage(unsigned id);
    void updateHandle();

    // The callback setter the value widgets share: moves the callable in, dropping the old one.
    static void setValueCallback(SliderBase& widget, std::function<void(float, bool)> callback);
    static void setValueCallback(Wheel& widget, std::function<void(float)> callback);
    static void setValueCallback(ScrollBarBase& widget, std::function<void(float, float)> callback);

    std::function<void(float value, bool fromUser)> mValueCallback;
    float mMin = 0;
    float mMax = 1;
    float mDefaultPos = kNoDefault;
    bool mIntSlider = false;
    float mValue = 0;
    UIBase mTrack;
    ColorLabel mBackgroundBar;
    std::unique_ptr<ImageLabel> mBackgroundImage;
    ColorLabel mProgressBar;
    ColorLabel mDefaultMark;
    ColorLabel mHandleLabel;
    std::unique_ptr<ColorLabel> mHandleDot;
};

}  // namespace Editor
