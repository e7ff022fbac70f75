/*
 * Draws a key frame's value as a coloured bar with a text on a dark back, shortening the text
 * until it fits the bar. The constructor chooses between a full-height bar, for the kind being
 * edited, and a thin edge strip, and sets the text offsets that go with it. After that drawSelf
 * drives everything: it compares the value and the width with those last seen, rebuilds the text
 * through textFor and calls fitText when either changed. The width must therefore be laid out
 * before drawing.
 */
#include "seekbar/KeyFrameLabelChangeSpeed.h"

#include <cmath>
#include <cstdio>

#include "base/DeviceInfo.h"
#include "seekbar/TimelineHost.h"
#include "seekbar/TimelineUtil.h"
#include "timeline/KeyFrameType.h"

namespace Editor {

namespace {

constexpr const char* kSpeedGlyph = "\xEE\x80\x80";     // U+E000
constexpr const char* kTemplateGlyph = "\xEE\x80\x84";  // U+E004

}  // namespace

KeyFrameLabelChangeSpeed::KeyFrameLabelChangeSpeed(UIBase* layer, KeyFrame* keyFrame,
                                                   const std::vector<float>& colour, Style style)
    : KeyFrameLabelBase(layer, keyFrame),
      mFill(this, UIRect(0, 1, 0, 1), UIRect(), colour),
      mTextBack(this, UIRect(0, 0, 1, 1), UIRect(), {0, 0, 0, 0.5f}),
      mTextLabel(&mTextBack, UIRect(0, 0, 0.5f, 0.5f), onCameraScreen() ? 4 : 2, 0, nullptr,
                 onCameraScreen() ? 28 : 12, {1, 1, 1, 1}, 10000, 1, 0) {
    const bool camera = onCameraScreen();
    mTextBack.setRadius(3);
    mTextX = camera ? 12 : 6;
    mTextY = camera ? -12 : -6;
    if (keyFrame->type == currentStateType()) return;
    // Not the state's kind: a thin opaque strip along one edge.
    mFill.color[3] = 1;
    // Zero also tells fitText that this is the strip look, where a shortened text's back is not
    // stretched to the bar's end.
    mTextX = 0;
    if (style == SPEED) {
        mFill.setRadius(std::vector<float>{3, 3, 0, 0});
        // Both vertical anchors sit on the top edge and the offset reaches down from it; the other
        // style anchors at the bottom and reaches up.
        mFill.setRectScaled(UIRect(0, 1, 1, 1), UIRect(0, 0, camera ? -12.0f : -5.0f, 0));
        mTextY = camera ? -18 : -6;
    } else {
        mFill.setRadius(std::vector<float>{0, 0, 3, 3});
        mFill.setRectScaled(UIRect(0, 1, 0, 0), UIRect(0, 0, 0, camera ? 12.0f : 5.0f));
        const bool desktop = gDeviceInfo && gDeviceInfo->hasForm(FORM_DESKTOP);
        mTextY = camera ? -18 : (desktop ? -40 : -6);
    }
}

KeyFrameLabelChangeSpeed::~KeyFrameLabelChangeSpeed() = default;

// Returns false and leaves the text untouched for a kind or value it has no wording for, so the
// caller goes on showing the previous text.
bool KeyFrameLabelChangeSpeed::textFor(int type, float v, std::string& text) {
    if (type == KEYFRAME_CHANGE_SPEED) {
        // Values below 1000 are the speed itself, so 2 gives "2.0x" after the glyph. From 1000 up
        // the excess is an index into the curve names: 1002 gives BulletTimeOption, and 1006 is
        // rejected.
        if (v < 1000) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.1fx", v);
            text = std::string(kSpeedGlyph) + buf;
            return true;
        }
        static const char* const kCurves[] = {"MontageOption", "HeroMomentOption",   "BulletTimeOption",
                                              "JumpCutOption", "FlashForwardOption", "FlashOutOption"};
        const long k = std::lround(v - 1000);
        if (k < 0 || k > 5) return false;
        text = std::string(kSpeedGlyph) + TextLabel::displayText(kCurves[k]);
        return true;
    }
    if (type == KEYFRAME_SMALL_TEMPLATE) {
        static const char* const kAxes[] = {"Y轴正旋", "Y轴逆旋", "P轴正旋", "P轴逆旋", "R轴正旋", "R轴逆旋"};
        // Rounds to the nearest index, so 5.4 still picks the last entry and 5.5 becomes 6 and is
        // refused.
        const long k = std::lround(v);
        if (k < 0 || k > 5) return false;
        text = std::string(kTemplateGlyph) + kAxes[k];
        return true;
    }
    return false;
}

size_t KeyFrameLabelChangeSpeed::utf16Length(const std::string& text) {
    size_t units = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the character's length in bytes, which relies on valid UTF-8 with i
        // at the start of a character. Four-byte characters count as two units, a surrogate pair
        // in UTF-16; a glyph followed by "2.0x" counts 5.
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

std::string KeyFrameLabelChangeSpeed::utf16Prefix(const std::string& text, size_t units) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        const size_t need = len == 4 ? 2 : 1;
        // A character that needs two units is left out when one remains, so the cut never falls
        // inside a character.
        if (need > units) break;
        units -= need;
        i += len;
    }
    return text.substr(0, std::min(i, text.size()));
}

void KeyFrameLabelChangeSpeed::drawSelf(UIPrograme& ctx) {
    KeyFrameLabelBase::drawSelf(ctx);
    bool changed = false;
    if (mKeyFrame) {
        const float v = mKeyFrame->params[0];
        if (v != mLastValue) {
            // Stored even when textFor fails, so an unsupported value is not tried again on every
            // draw.
            mLastValue = v;
            changed = textFor(mKeyFrame->type, v, mText);
        }
    }
    const float width = mRect.x1 - mRect.x0;
    // Fitting sets and measures the text repeatedly, so it runs only after a change.
    if (width != mLastWidth || changed) {
        mLastWidth = width;
        fitText();
    }
}

void KeyFrameLabelChangeSpeed::fitText() {
    const float s = UI_SCALE;
    const float pad = onCameraScreen() ? 8 : 4;
    const size_t n = utf16Length(mText);
    // Counts i from n down to 0 without wrapping the unsigned index: the full text first, then one
    // unit less each time, and 0 for no text at all.
    for (size_t i = n + 1; i-- > 0;) {
        // Undoes what an earlier fit may have left, a hidden text or partly squared corners.
        mTextLabel.setVisible(true);
        mTextBack.setRadius(3);
        if (i > 0) {
            mTextLabel.setText(utf16Prefix(mText, i).c_str());
            // Text sizes are in pixels and the scaled offsets in points, hence the division.
            const float tw = static_cast<float>(mTextLabel.getWidth()) / s;
            const float th = static_cast<float>(mTextLabel.getHeight()) / s;
            mTextBack.setRectScaled(UIRect(0, 0, 1, 1),
                                    UIRect(mTextX, mTextX + tw + pad, mTextY - th, mTextY));
        } else {
            mTextLabel.setVisible(false);
            // Only the dark back remains, across the label, at the height the text last had.
            const float bottom = mTextBack.mAbsoluteRect.y0 / s;
            const float top = mTextBack.mAbsoluteRect.y1 / s;
            mTextBack.setRectScaled(UIRect(0, 0, 1, 1),
                                    UIRect(mTextX, (mRect.x1 - mRect.x0) / s, bottom, top));
        }
        // Both edges are in pixels. With mTextX 6, pad 4 and a 40-point bar, a text up to 30
        // points wide fits; one of 34 would end at 44, so a shorter prefix is tried.
        if (mTextBack.mRect.x1 <= mRect.x1) {
            // A shortened text in the full-height look has its back stretched to the bar's right
            // edge, keeping its height and only two round corners. A text that fits whole keeps a
            // back of its own width.
            if (mTextX != 0 && i < n) {
                mTextBack.setRadius(std::vector<float>{3, 0, 0, 3});
                const float top = mTextBack.mAbsoluteRect.y1 / s;
                const float bottom = mTextBack.mAbsoluteRect.y0 / s;
                mTextBack.setRectScaled(UIRect(0, 0, 1, 1),
                                        UIRect(mTextX, (mRect.x1 - mRect.x0) / s, bottom, top));
            }
            break;
        }
    }
}

}  // namespace Editor
