#pragma once
// A three-layer bar (frame, track, fill) with an optional percentage text; draws nothing itself,
// its layers do. Workers change it by posting a task to a widget. UI thread only.
#include "ui/ColorLabel.h"
#include "ui/UIBase.h"

namespace Editor {

class TextLabel;

class ProgressBar : public UIBase {
public:
    ProgressBar();
    ~ProgressBar() override;

    // Base keys; every object member whose key contains "progressText" is built, and a text
    // label among them becomes the percentage text (other widgets are deleted at once: they
    // belong to no record); then "progress".
    void initLayout(LayoutBase& layout, nlohmann::json& node) override;
    // The radii go to the three layers; the bar keeps none.
    void setRadius(const std::vector<float>& radii) override;
    using UIBase::setRadius;

    // The fill spans p of the track (not clamped); the text shows p x 100 with one decimal, two
    // on the phone forms.
    void setProgress(float p);

    ColorLabel mFrame{this, UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0), {0, 0, 0, 0}};
    ColorLabel mTrack{&mFrame, UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0), {0.91f, 0.91f, 0.91f, 1}};
    ColorLabel mFill{&mTrack, UIRect(0, 0, 0, 1), UIRect(0, 0, 0, 0), {0.1859f, 0.6662f, 1.0f, 1.0f}};
    TextLabel* mProgressText = nullptr;  // owned
};

}  // namespace Editor
