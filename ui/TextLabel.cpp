/*
 * Turns a source text into a texture and keeps the layout in step with its size. Both setters
 * store the source and call render, which picks the point size, resolves the tag unless the text
 * is literal, works out the width limit, creates the texture and lays out this label and its
 * fitting ancestors. Drawing only reuses that texture, so a change to the size, warp length or
 * alignment fields shows no effect until the next render.
 */
#include "ui/TextLabel.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/DeviceInfo.h"
#include "base/LocalizationTable.h"
#include "base/UserEvent.h"
#include "gl/ProgramBase.h"
#include "render/UIPrograme.h"
#include "ui/ColorRules.h"
#include "ui/FontTexture.h"

namespace Editor {

namespace {

// Texts longer than this are never looked up as tags.
constexpr size_t kMaxTagBytes = 63;

// The first two bytes of a three-byte UTF-8 character in U+E000..U+E03F, the font's icon glyphs.
bool isIconGlyphAt(const std::string& s, size_t i) {
    return i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0xEE &&
           static_cast<unsigned char>(s[i + 1]) == 0x80;
}

}  // namespace

TextLabel::TextLabel(UIBase* parent) : UIBase(parent) {}

TextLabel::TextLabel(UIBase* parent, const UIRect& relative, int posX, int posY, const char* text, int size,
                     const std::vector<float>& color, int warpLength, int alignment, float outline)
    : UIBase(parent) {
    mPosX = posX;
    mPosY = posY;
    mSize = size;
    mWarpLength = warpLength;
    mAlignment = alignment;
    this->color = color;
    outLine = outline;
    // The text comes last, because setText renders at once with the fields set above.
    setRect(relative, mAbsoluteRect);
    if (text) setText(text);
}

TextLabel::~TextLabel() {
    releaseTexture(mTexture);
}

// Tries an icon in front, then an icon behind, then the whole source as a tag. An empty lookup
// result counts as no tag, so an icon followed by ordinary words falls through and is returned
// unchanged. The icon takes three bytes, hence at least four are needed for a tag beside it.
std::string TextLabel::displayText(const std::string& source) {
    const size_t n = source.size();
    if (n > kMaxTagBytes) return source;
    if (n >= 4) {
        if (isIconGlyphAt(source, 0)) {
            const char* text = getLocalizedText(source.c_str() + 3);
            if (*text) return source.substr(0, 3) + text;
        } else if (isIconGlyphAt(source, n - 3)) {
            const char* text = getLocalizedText(source.substr(0, n - 3).c_str());
            if (*text) return text + source.substr(n - 3);
        }
    }
    const char* text = getLocalizedText(source.c_str());
    return *text ? std::string(text) : source;
}

bool TextLabel::setText(const char* text) {
    const std::string next = text ? text : "";
    // The same bytes still render again when the label switches from literal to looked-up text,
    // since the result can differ.
    if (!mLiteral && next == mSourceText) return false;
    mLiteral = false;
    mSourceText = next;
    render();
    return true;
}

bool TextLabel::setLiteralText(const char* text) {
    const std::string next = text ? text : "";
    if (mLiteral && next == mSourceText) return false;
    mLiteral = true;
    mSourceText = next;
    render();
    return true;
}

int TextLabel::widthLimit() {
    // The sign only selects wrapping or shrinking, which render passes on separately; the limit
    // itself is the absolute width in pixels.
    const int plain = static_cast<int>(std::abs(mWarpLength) * UI_SCALE);
    if (mWarpLength != 1 && mWarpLength != -1) return plain;
    // Take the width of the first ancestor that does not size itself by its content, less the
    // side pads of every ancestor on the way (that one's included).
    float pads = 0;
    // With UI_SCALE 2, a fitting parent with pads 4 and 4 inside a fixed ancestor 300 pixels wide
    // with pads 10 and 10 leaves 300 - 28 * 2 = 244 pixels. An ancestor that fits its content
    // can't give the limit, as its own width depends on this label.
    for (UIBase* ancestor = mParent; ancestor; ancestor = ancestor->mParent) {
        pads += ancestor->mPad[0] + ancestor->mPad[1];
        if (!ancestor->mFitContent) {
            // Brings the ancestor's rectangle up to date before its width is read.
            ancestor->updateLayout();
            return static_cast<int>((ancestor->mRect.x1 - ancestor->mRect.x0) - pads * UI_SCALE);
        }
    }
    return plain;
}

void TextLabel::render() {
    const int points = (mEngSize != 0 && gNonChineseLanguage.load()) ? mEngSize : mSize;
    const int pointSize = static_cast<int>(points * UI_SCALE);
    releaseTexture(mTexture);

    // The source is resolved anew at each rendering, so mSourceText keeps the tag and not its
    // translation.
    const std::string text = mLiteral ? mSourceText : displayText(mSourceText);
    if (!text.empty()) {
        // Without the main window's record there is no font; the call then logs and fails.
        static const DeviceInfo kNoFont;
        const DeviceInfo& fontHolder = gDeviceInfo ? *gDeviceInfo : kNoFont;
        mTexture = createFontTexture(fontHolder, text.c_str(), pointSize, mWarpLength >= 0, widthLimit(),
                                     &mTextureWidth, &mTextureHeight, mAlignment,
                                     static_cast<int>(UI_SCALE * outLine));
    }

    // The new size reaches the layout: this label, and every ancestor that fits its content.
    updateLayout();
    // Goes from the inside out, since each fitting ancestor depends on the size of the one below
    // it, and stops at the first with a size of its own.
    for (UIBase* ancestor = mParent; ancestor && ancestor->mFitContent; ancestor = ancestor->mParent)
        ancestor->updateLayout();
}

void TextLabel::drawSelf(UIPrograme& ctx) {
    if (mTexture == 0) return;
    const std::vector<float>& tint = currentColor();
    // Skips the draw call for a tint that would leave nothing visible.
    if (colorDrawsNothing(tint)) return;
    ctx.mTextProgram.draw(mMvp.data(), mTexture, tint, ctx.mPlane);
}

void TextLabel::initLayout(LayoutBase& binder, nlohmann::json& node) {
    UIBase::initLayout(binder, node);
    const nlohmann::json& n = node;
    // Takes whole or fractional numbers, cutting 12.7 to 12; a missing key or a value of another
    // type gives the fallback.
    auto integer = [&](const char* key, int fallback) {
        auto it = n.find(key);
        if (it == n.end() || !it->is_number()) return fallback;
        return it->is_number_float() ? static_cast<int>(it->get<double>()) : it->get<int>();
    };
    mSize = integer("size", 12);
    mEngSize = integer("engSize", 0);
    std::string text;
    if (auto it = n.find("text"); it != n.end() && it->is_string()) text = it->get<std::string>();
    mWarpLength = integer("warpLength", 10000);
    mAlignment = 1;
    if (auto it = n.find("alignment"); it != n.end()) {
        if (it->is_string()) {
            // A name other than "left" or "right" leaves the centre alignment set above.
            const std::string& name = it->get_ref<const std::string&>();
            if (name == "left") mAlignment = 0;
            if (name == "right") mAlignment = 2;
        } else if (it->is_number()) {
            mAlignment = it->is_number_float() ? static_cast<int>(it->get<double>()) : it->get<int>();
        }
    }
    // Set after all other keys, so that the one rendering uses the sizes, warp length and
    // alignment just read.
    if (!text.empty()) setText(text.c_str());
}

bool TextLabel::onHover(float, float) {
    return false;
}

int TextLabel::getWidth() {
    return mTextureWidth;
}

int TextLabel::getHeight() {
    return mTextureHeight;
}

void TextLabel::onSDLMessage(const SDL_Event& e) {
    if (e.type != ON_LANGUAGE_CHANGED) return;
    const std::string text = mSourceText;
    // Without this, setText would find its text unchanged and return before looking up the new
    // language.
    mSourceText.clear();
    setText(text.c_str());
}

}  // namespace Editor
