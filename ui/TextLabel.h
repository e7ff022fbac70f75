#pragma once
// Every piece of text on screen: a widget that renders its text once into a GL texture with the
// embedded font and draws that texture as a tinted quad each frame. It resolves localisation tags
// itself (a text that is no tag is shown as written) and renders again when the language
// changes. Its layout size is the rendered texture's size.
//
// Threads: UI thread only (the font and the GL objects live there); other threads post a task to
// the widget to change its text.
#include <GLES3/gl3.h>

#include <string>
#include <vector>

#include "ui/ColorBase.h"
#include "ui/UIBase.h"

namespace Editor {

class TextLabel : public UIBase, public ColorBase {
public:
    // The widget factory's label: the table's defaults, white.
    explicit TextLabel(UIBase* parent);
    // A label made in code: relative rectangle and anchor offsets (points) inside `parent`, the
    // colour, and `outline` kept as given (the rim applies when UI_SCALE x outline, truncated, is
    // not 0). A non-null text is set at once.
    TextLabel(UIBase* parent, const UIRect& relative, int posX, int posY, const char* text, int size,
              const std::vector<float>& color, int warpLength, int alignment, float outline);
    ~TextLabel() override;

    void drawSelf(UIPrograme& ctx) override;
    // Keys after the base ones: "size", "engSize", "text", "warpLength", "alignment".
    void initLayout(LayoutBase& binder, nlohmann::json& node) override;
    // Never hovers and never takes the event: a label's hoverColor follows its ancestors.
    bool onHover(float x, float y) override;
    int getWidth() override;   // texture width, pixels
    int getHeight() override;  // texture height, pixels
    // ON_LANGUAGE_CHANGED: looks the text up again and re-renders.
    void onSDLMessage(const SDL_Event& e) override;

    // Shows `text` (a tag up to 63 bytes, optionally with a private-use icon glyph in front or
    // behind, or literal text); null is the empty text. False, and nothing done, when it equals
    // the current source text byte for byte.
    bool setText(const char* text);
    // Shows `text` exactly as given, never looked up as a tag (names and values read from media
    // files); null is the empty text. False when that literal text is already shown.
    bool setLiteralText(const char* text);
    // The text that setText would show for `source` in the current language.
    static std::string displayText(const std::string& source);

    GLuint mTexture = 0;    // the rendered text; 0: nothing to draw
    int mTextureWidth = 0;  // pixels of the last successful rendering
    int mTextureHeight = 0;
    std::string mSourceText;  // exactly what setText or setLiteralText was last given
    bool mLiteral = false;    // mSourceText is shown as it stands (setLiteralText)
    int mSize = 12;           // points
    int mEngSize = 0;         // points used instead of mSize under a non-Chinese language; 0 unused
    int mWarpLength = 10000;  // points; >= 0 wraps, < 0 shrinks to fit; 1 and -1 take the width of
                              // the first ancestor that does not fit its content
    int mAlignment = 1;       // wrapped lines: 0 left, 1 centre, 2 right

private:
    void render();
    int widthLimit();
};

}  // namespace Editor
