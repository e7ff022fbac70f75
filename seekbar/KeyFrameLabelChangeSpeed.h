#pragma once
// The label of a speed range or a small-template range: a coloured box over the range when the
// range is of the current editor state's kind, else a thin opaque strip along the top (speed)
// or bottom (template) edge; with the speed or template name on a dark back, shortened a UTF-16
// unit at a time until it fits the label. UI thread only.
#include <string>
#include <vector>

#include "seekbar/KeyFrameLabelBase.h"
#include "ui/ColorLabel.h"
#include "ui/TextLabel.h"

namespace Editor {

class KeyFrameLabelChangeSpeed : public KeyFrameLabelBase {
public:
    enum Style { SPEED, TEMPLATE };

    KeyFrameLabelChangeSpeed(UIBase* layer, KeyFrame* keyFrame, const std::vector<float>& colour,
                             Style style);
    ~KeyFrameLabelChangeSpeed() override;

    // Remakes the text when the key frame's value changed and fits it when the text or the
    // label's width changed.
    void drawSelf(UIPrograme& ctx) override;

    // The text for a value of a key-frame kind; false when the value names nothing (the previous
    // text stays).
    static bool textFor(int type, float value, std::string& text);
    // The first `units` UTF-16 units of a UTF-8 text (a code point is never split).
    static std::string utf16Prefix(const std::string& text, size_t units);
    static size_t utf16Length(const std::string& text);

    ColorLabel mFill;
    ColorLabel mTextBack;
    TextLabel mTextLabel;
    std::string mText;
    float mTextX = 0;
    float mTextY = 0;
    float mLastValue = -1;
    float mLastWidth = -1;

private:
    void fitText();
};

}  // namespace Editor
