// Text labels and font textures in the surfaceless GL context with the embedded font, opened as
// the main window opens it (size 10 at 96 DPI). Font textures are judged by SDL_ttf's own
// rendering and measurements of the same text; labels by the font texture of the text and size
// they should show, so the tests hold whatever the font's metrics.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "assets/EmbeddedFont.h"
#include "base/DeviceInfo.h"
#include "base/LocalizationTable.h"
#include "base/UserEvent.h"
#include "render/UIPrograme.h"
#include "tests/support/GlTestContext.h"
#include "ui/FontTexture.h"
#include "ui/TextLabel.h"

namespace {

using Editor::TextLabel;
using Editor::UIBase;
using Editor::UIRect;

const std::string kGlyph = "\xEE\x80\x85";  // U+E005, one of the font's icon glyphs
const std::string kTag63(63, 'T');
const std::string kTag64(64, 'T');

std::string fixtureTable() {
    return "tag,en,zh-CN,zh-TW,de,es,fr,it,ja,ko,pt\n"
           "ConfirmOption,Confirm,确定,確定,Bestätigen,Confirmar,Confirmer,Conferma,確定,확인,Confirmar\n"
           "longTip,The quick brown fox jumps over the lazy dog while the camera keeps recording every "
           "moment of it,敏捷的棕色狐狸跳过了懒狗，相机记录下了每一个瞬间,,,,,,,,\n"
           "ab,Short,短,,,,,,,,\n" +
           kTag63 + ",Sixty-three,六十三,,,,,,,,\n" + kTag64 + ",Sixty-four,六十四,,,,,,,,\n" +
           "0end0,1,2,3,4,5,6,7,8,9,10";
}

// The labels read no binder; the layout loader's type is not needed here.
Editor::LayoutBase& noBinder() {
    alignas(16) static unsigned char storage[16];
    return *reinterpret_cast<Editor::LayoutBase*>(storage);
}

struct Size {
    int w = 0, h = 0;
    bool operator==(const Size&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Size& s) {
    return os << s.w << " x " << s.h;
}

// RGBA bytes of a picture as they lie in memory, top row first.
struct Picture {
    Size size;
    std::vector<uint8_t> pixels;
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * size.w + x) * 4]; }
    // Pixels covered more than half.
    int ink() const {
        int n = 0;
        for (size_t i = 3; i < pixels.size(); i += 4) n += pixels[i] > 128;
        return n;
    }
};

// SDL_ttf as the judge of the font textures: the embedded font opened a second time, rendered
// and measured directly.
class FontJudge {
public:
    bool open() {
        SDL_RWops* stream = SDL_RWFromConstMem(gEmbeddedFontData, static_cast<int>(gEmbeddedFontSize));
        mFont = TTF_OpenFontDPIRW(stream, 1, 10, 96, 96);
        return mFont != nullptr;
    }
    ~FontJudge() { close(); }
    // Before TTF_Quit.
    void close() {
        if (mFont) TTF_CloseFont(mFont);
        mFont = nullptr;
    }
    // White, centred lines (a wrap width of 0 breaks at line breaks only).
    Picture render(const std::string& text, int pointSize, int wrap, int outline = 0,
                   SDL_Color color = SDL_Color{255, 255, 255, 255}) {
        TTF_SetFontSize(mFont, pointSize);
        TTF_SetFontOutline(mFont, outline);
        TTF_SetFontWrappedAlign(mFont, TTF_WRAPPED_ALIGN_CENTER);
        Picture p;
        SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(mFont, text.c_str(), color, wrap);
        TTF_SetFontOutline(mFont, 0);
        if (!surface) return p;
        EXPECT_EQ(surface->format->BytesPerPixel, 4);
        p.size = {surface->w, surface->h};
        p.pixels.resize(size_t(surface->w) * surface->h * 4);
        for (int y = 0; y < surface->h; ++y)
            std::memcpy(&p.pixels[size_t(y) * surface->w * 4],
                        static_cast<const uint8_t*>(surface->pixels) + size_t(y) * surface->pitch,
                        size_t(surface->w) * 4);
        SDL_FreeSurface(surface);
        return p;
    }
    int width(const std::string& text, int pointSize) {
        TTF_SetFontSize(mFont, pointSize);
        int w = 0, h = 0;
        TTF_SizeUTF8(mFont, text.c_str(), &w, &h);
        return w;
    }
    int height(int pointSize) {
        TTF_SetFontSize(mFont, pointSize);
        return TTF_FontHeight(mFont);
    }

private:
    TTF_Font* mFont = nullptr;
};

// The pixels of a texture, read through a frame buffer (row 0 is the first row uploaded).
std::vector<uint8_t> texturePixels(GLuint texture, int w, int h) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> pixels = orvex::test::readPixels(0, 0, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(1, &fbo);
    return pixels;
}

class TextLabelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVEX_REQUIRE_GL(mGl);
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        SDL_RWops* stream = SDL_RWFromConstMem(gEmbeddedFontData, static_cast<int>(gEmbeddedFontSize));
        mDevice.font = TTF_OpenFontDPIRW(stream, 1, 10, 96, 96);
        ASSERT_NE(mDevice.font, nullptr) << TTF_GetError();
        ASSERT_TRUE(mJudge.open()) << TTF_GetError();
        mSavedDevice = gDeviceInfo;
        mSavedScale = UI_SCALE;
        gDeviceInfo = &mDevice;
        UI_SCALE = 1.5f;
        loadLocalizationText(fixtureTable());
        setLanguage("en");
    }
    void TearDown() override {
        for (GLuint t : mTextures) glDeleteTextures(1, &t);
        gDeviceInfo = mSavedDevice;
        UI_SCALE = mSavedScale;
        if (mDevice.font) TTF_CloseFont(mDevice.font);
        mJudge.close();
        TTF_Quit();
        loadLocalization();
    }

    // The size createFontTexture gives `text` (0 x 0 when it fails).
    Size rendered(const std::string& text, int pointSize, bool wrap = true, int maxWidth = 0,
                  int outline = 0) {
        Size s;
        GLuint t =
            createFontTexture(mDevice, text.c_str(), pointSize, wrap, maxWidth, &s.w, &s.h, 1, outline);
        if (t) mTextures.push_back(t);
        return s;
    }
    // The texture createFontTexture gives `text`, read back (empty when it fails).
    Picture renderedPicture(const std::string& text, int pointSize, bool wrap, int maxWidth,
                            int outline = 0) {
        Picture p;
        GLuint t = createFontTexture(mDevice, text.c_str(), pointSize, wrap, maxWidth, &p.size.w, &p.size.h,
                                     1, outline);
        if (!t) return {};
        mTextures.push_back(t);
        p.pixels = texturePixels(t, p.size.w, p.size.h);
        return p;
    }
    static Size sizeOf(TextLabel& label) { return {label.getWidth(), label.getHeight()}; }
    static SDL_Event languageChanged() {
        SDL_Event e{};
        e.type = ON_LANGUAGE_CHANGED;
        return e;
    }

    orvex::test::GlContext mGl;
    FontJudge mJudge;
    DeviceInfo mDevice;
    DeviceInfo* mSavedDevice = nullptr;
    float mSavedScale = 1.0f;
    std::vector<GLuint> mTextures;
    const std::vector<float> mWhite{1, 1, 1, 1};
};

TEST_F(TextLabelTest, FontTextureIsTheFontLibrarysRendering) {
    // Each texture, read back, is byte for byte what SDL_ttf itself renders for the text at that
    // size and wrap width, with a font of its own; the expected wrap widths come from SDL_ttf's
    // measurements.
    const std::string text = "The quick brown fox jumps over the lazy dog again and again";
    const std::string two = "Confirm\nThe lazy dog";
    const int lazyDog = mJudge.width("The lazy dog", 18);
    ASSERT_GT(lazyDog, mJudge.width("Confirm", 18));
    struct Case {
        const char* what;
        std::string text;
        bool wrap;
        int maxWidth;
        int judgeWrap;  // SDL_ttf's wrap width for the same picture, 0 for line breaks only
    } cases[] = {
        {"one line", text, true, 0, 0},
        {"wrapped at the limit", text, true, 300, 300},
        {"text that fits is not shrunk", "Confirm", false, 300, 0},
        {"text that fits is not wrapped", "Confirm", true, 300, 0},
        {"lines break at line breaks alone", two, true, 0, 0},
        {"a limit gives the widest line plus the point size", two, true, 1000, lazyDog + 18},
        {"and never more than the limit", two, true, lazyDog + 5, lazyDog + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture got = renderedPicture(c.text, 18, c.wrap, c.maxWidth);
        const Picture want = mJudge.render(c.text, 18, c.judgeWrap);
        EXPECT_EQ(got.size, want.size);
        EXPECT_TRUE(got.pixels == want.pixels) << "pixels differ from SDL_ttf's";
        EXPECT_GT(got.ink(), 0);
    }

    const Size line = rendered(text, 18);
    ASSERT_GT(line.w, 300);
    EXPECT_EQ(line, (Size{mJudge.width(text, 18), mJudge.height(18)})) << "the glyph box";
    EXPECT_GT(rendered(text, 36).h, line.h);
    const Size wrapped = rendered(text, 18, true, 300);
    EXPECT_LE(wrapped.w, 300);
    EXPECT_GE(wrapped.h, 2 * line.h - 2) << "wrapped onto more lines";
}

TEST_F(TextLabelTest, FontTextureShrinksOntoOneLine) {
    // Shrink mode: one line no wider than the limit, SDL_ttf's own one-line rendering at some
    // smaller size.
    const std::string text = "The quick brown fox jumps over the lazy dog again and again";
    const Size line = rendered(text, 18);
    const Picture got = renderedPicture(text, 18, false, 300);
    EXPECT_LE(got.size.w, 300);
    EXPECT_LT(got.size.h, line.h);
    int size = 0;
    for (int s = 1; s < 18 && size == 0; ++s) {
        const Picture candidate = mJudge.render(text, s, 0);
        if (candidate.size == got.size && candidate.pixels == got.pixels) size = s;
    }
    EXPECT_NE(size, 0) << "not SDL_ttf's one-line rendering at any size below 18";
    EXPECT_LE(mJudge.width(text, size), 300);

    // A limit that would give size 0 still renders, at size 1: SDL_ttf's width of the text there.
    const Size narrow = rendered(text, 18, false, 1);
    EXPECT_EQ(narrow.w, mJudge.width(text, 1));
    EXPECT_GT(narrow.h, 0);
    EXPECT_LT(narrow.h, line.h);
}

TEST_F(TextLabelTest, FontTextureOutlineIsAOnePixelRimAroundTheGlyphs) {
    // The rim is SDL_ttf's one-pixel outline rendering in faint black; the glyphs lie on it one
    // pixel in, so every fully covered glyph pixel stays opaque white, every pixel the glyphs do
    // not touch is the rim's own, and nothing is drawn where neither reaches.
    const Picture plain = mJudge.render("Confirm", 18, 0);
    const Picture rim = mJudge.render("Confirm", 18, 0, 1, SDL_Color{0, 0, 0, 32});
    ASSERT_EQ(rim.size, (Size{plain.size.w + 2, plain.size.h + 2}));
    for (int outline : {1, 7}) {
        SCOPED_TRACE(outline);
        const Picture got = renderedPicture("Confirm", 18, true, 0, outline);
        ASSERT_EQ(got.size, rim.size) << "the rim is always one pixel";
        int opaque = 0, rimOnly = 0, empty = 0, wrong = 0;
        for (int y = 0; y < got.size.h; ++y) {
            for (int x = 0; x < got.size.w; ++x) {
                const uint8_t* g = got.at(x, y);
                const bool inside = x >= 1 && y >= 1 && x <= plain.size.w && y <= plain.size.h;
                const uint8_t glyphAlpha = inside ? plain.at(x - 1, y - 1)[3] : 0;
                if (glyphAlpha == 255) {
                    ++opaque;
                    if (g[0] != 255 || g[1] != 255 || g[2] != 255 || g[3] != 255) ++wrong;
                } else if (glyphAlpha == 0) {
                    const uint8_t* r = rim.at(x, y);
                    if (r[3] == 0)
                        ++empty;
                    else
                        ++rimOnly;
                    if (!std::equal(g, g + 4, r)) ++wrong;
                    if (r[3] > 32 || r[0] != 0 || r[1] != 0 || r[2] != 0) ++wrong;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(opaque, 20);
        EXPECT_GT(rimOnly, 20);
        EXPECT_GT(empty, 20);
    }
}

TEST_F(TextLabelTest, FontTextureFailures) {
    // A negative limit in wrap mode is refused by the font library: no texture, sizes untouched.
    int w = -7, h = -7;
    EXPECT_EQ(createFontTexture(mDevice, "Confirm", 18, true, -5, &w, &h, 1, 0), 0u);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -7);
    // No font: no texture.
    DeviceInfo none;
    EXPECT_EQ(createFontTexture(none, "Confirm", 18, true, 0, &w, &h, 1, 0), 0u);
}

TEST_F(TextLabelTest, DisplayTextRules) {
    struct Case {
        const char* what;
        std::string source;
        std::string shown;
    } cases[] = {
        {"a tag", "ConfirmOption", "Confirm"},
        {"plain text", "1.0x", "1.0x"},
        {"a 63-byte tag is translated", kTag63, "Sixty-three"},
        {"a 64-byte text is never looked up", kTag64, kTag64},
        {"three bytes or fewer: looked up whole", "ab", "Short"},
        {"glyph in front of a tag", kGlyph + "ConfirmOption", kGlyph + "Confirm"},
        {"glyph behind a tag", "ConfirmOption" + kGlyph, "Confirm" + kGlyph},
        {"glyphs at both ends: shown as written", kGlyph + "ConfirmOption" + kGlyph,
         kGlyph + "ConfirmOption" + kGlyph},
        {"glyph and an unknown text", kGlyph + "nothing", kGlyph + "nothing"},
        {"the glyph alone", kGlyph, kGlyph},
    };
    for (const Case& c : cases) EXPECT_EQ(TextLabel::displayText(c.source), c.shown) << c.what;
}

TEST_F(TextLabelTest, LabelSizeIsTheRenderedText) {
    TextLabel label(nullptr, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0, "ConfirmOption", 12, mWhite, 10000, 1, 0);
    // English at UI scale 1.5: size 12 renders at 18 points.
    EXPECT_EQ(sizeOf(label), rendered("Confirm", 18));
    EXPECT_NE(label.mTexture, 0u);
    EXPECT_EQ(label.mRect.x1 - label.mRect.x0, label.getWidth()) << "the layout takes the texture size";

    // The same text again does nothing; a null text counts as empty.
    const GLuint before = label.mTexture;
    EXPECT_FALSE(label.setText("ConfirmOption"));
    EXPECT_EQ(label.mTexture, before);
    TextLabel fresh(nullptr);
    EXPECT_FALSE(fresh.setText(nullptr));
    EXPECT_FALSE(fresh.setText(""));

    // Emptying deletes the texture and keeps the last size.
    const Size last = sizeOf(label);
    EXPECT_TRUE(label.setText(nullptr));
    EXPECT_EQ(label.mTexture, 0u);
    EXPECT_FALSE(glIsTexture(before));
    EXPECT_EQ(sizeOf(label), last);

    // A glyph kept in front of the translated tag.
    EXPECT_TRUE(label.setText((kGlyph + "ConfirmOption").c_str()));
    EXPECT_EQ(sizeOf(label), rendered(kGlyph + "Confirm", 18));
}

TEST_F(TextLabelTest, EnglishSizeAndLanguageChange) {
    TextLabel tagged(nullptr, UIRect(0, 0, 0, 0), 0, 0, nullptr, 14, mWhite, 10000, 1, 0);
    tagged.mEngSize = 20;
    tagged.setText("ConfirmOption");
    EXPECT_EQ(sizeOf(tagged), rendered("Confirm", 30)) << "engSize 20 in English";

    // A literal text re-renders too: its point size follows the language.
    TextLabel literal(nullptr, UIRect(0, 0, 0, 0), 0, 0, nullptr, 14, mWhite, 10000, 1, 0);
    literal.mEngSize = 20;
    literal.setText("1.0x");
    EXPECT_EQ(sizeOf(literal), rendered("1.0x", 30));

    TextLabel plain(nullptr, UIRect(0, 0, 0, 0), 0, 0, "ConfirmOption", 14, mWhite, 10000, 1, 0);
    EXPECT_EQ(sizeOf(plain), rendered("Confirm", 21)) << "engSize 0 uses size";

    setLanguage("zh-CN");
    // Nothing changes until the event is delivered.
    EXPECT_EQ(sizeOf(tagged), rendered("Confirm", 30));
    const SDL_Event e = languageChanged();
    for (TextLabel* label : {&tagged, &literal, &plain}) label->onSDLMessage(e);
    EXPECT_EQ(sizeOf(tagged), rendered("确定", 21)) << "size 14 in Chinese";
    EXPECT_EQ(sizeOf(literal), rendered("1.0x", 21));
    EXPECT_EQ(sizeOf(plain), rendered("确定", 21));
    EXPECT_EQ(tagged.mSourceText, "ConfirmOption");

    // Other events are ignored.
    SDL_Event other{};
    other.type = ON_PLAY_STATE_CHANGED;
    setLanguage("en");
    tagged.onSDLMessage(other);
    EXPECT_EQ(sizeOf(tagged), rendered("确定", 21));
}

TEST_F(TextLabelTest, WrapAndShrinkLimits) {
    const std::string text =
        "The quick brown fox jumps over the lazy dog while the camera keeps recording every "
        "moment of it";
    // warpLength 200 at UI scale 1.5: wrapped at 300 pixels.
    TextLabel wrapped(nullptr, UIRect(0, 0, 0, 0), 0, 0, "longTip", 14, mWhite, 200, 0, 0);
    EXPECT_EQ(sizeOf(wrapped), rendered(text, 21, true, 300));
    EXPECT_LE(wrapped.getWidth(), 300);
    // warpLength -200: shrunk onto one line of at most 300 pixels.
    TextLabel shrunk(nullptr, UIRect(0, 0, 0, 0), 0, 0, "longTip", 14, mWhite, -200, 1, 0);
    EXPECT_EQ(sizeOf(shrunk), rendered(text, 21, false, 300));
    EXPECT_LE(shrunk.getWidth(), 300);
    EXPECT_LT(shrunk.getHeight(), rendered(text, 21).h);
    // A narrow limit still renders a line.
    TextLabel tiny(nullptr, UIRect(0, 0, 0, 0), 0, 0, "longTip", 14, mWhite, -1000000, 1, 0);
    EXPECT_NE(tiny.mTexture, 0u);
}

TEST_F(TextLabelTest, WrapLengthOneTakesTheFirstAncestorThatDoesNotFitItsContent) {
    // A panel 600 pixels wide with side pads of 20 points, a button that fits its content and has
    // no pads, and in it a label with warpLength 1: wrapped at 600 - 40 x 1.5 = 540 pixels.
    const std::string text =
        "The quick brown fox jumps over the lazy dog while the camera keeps recording every "
        "moment of it";
    UIBase panel;
    panel.mPad[0] = panel.mPad[1] = 20;
    panel.setRect(UIRect(0, 0, 0, 0), UIRect(0, 600, 0, 400));
    UIBase button(&panel);
    button.mFitContent = true;
    button.setRect(UIRect(0.5f, 0.5f, 0.5f, 0.5f), UIRect(0, 0, 0, 0));
    TextLabel label(&button, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0, "longTip", 14, mWhite, 1, 1, 0);
    EXPECT_EQ(sizeOf(label), rendered(text, 21, true, 540));
    EXPECT_LE(label.getWidth(), 540);
    // The button fitting its content took the label's size.
    EXPECT_EQ(static_cast<int>(button.mRect.x1 - button.mRect.x0), label.getWidth());

    // Without an ancestor the plain rule applies: |1| x 1.5 = 1 pixel.
    TextLabel alone(nullptr, UIRect(0, 0, 0, 0), 0, 0, "ConfirmOption", 14, mWhite, 1, 1, 0);
    EXPECT_EQ(sizeOf(alone), rendered("Confirm", 21, true, 1));
}

TEST_F(TextLabelTest, LayoutKeys) {
    struct Case {
        const char* what;
        const char* json;
        int size, engSize, warpLength, alignment;
        std::string text;
    } cases[] = {
        {"defaults", "{}", 12, 0, 10000, 1, ""},
        {"all keys",
         R"({"size": 16, "engSize": 14, "text": "ConfirmOption", "warpLength": -50, "alignment": "right"})",
         16, 14, -50, 2, "ConfirmOption"},
        {"alignment left", R"({"alignment": "left"})", 12, 0, 10000, 0, ""},
        {"unknown alignment name", R"({"alignment": "middle"})", 12, 0, 10000, 1, ""},
        {"numeric alignment", R"({"alignment": 2.7})", 12, 0, 10000, 2, ""},
        {"alignment of another type", R"({"alignment": [0]})", 12, 0, 10000, 1, ""},
        {"text that is not a string", R"({"text": 5})", 12, 0, 10000, 1, ""},
    };
    for (const Case& c : cases) {
        TextLabel label(nullptr);
        nlohmann::json node = nlohmann::json::parse(c.json);
        label.initLayout(noBinder(), node);
        EXPECT_EQ(label.mSize, c.size) << c.what;
        EXPECT_EQ(label.mEngSize, c.engSize) << c.what;
        EXPECT_EQ(label.mWarpLength, c.warpLength) << c.what;
        EXPECT_EQ(label.mAlignment, c.alignment) << c.what;
        EXPECT_EQ(label.mSourceText, c.text) << c.what;
        EXPECT_EQ(label.mTexture != 0, !c.text.empty()) << c.what;
    }
}

TEST_F(TextLabelTest, NeverTakesHover) {
    TextLabel label(nullptr, UIRect(0, 1, 0, 1), 0, 0, "ConfirmOption", 12, mWhite, 10000, 1, 0);
    EXPECT_FALSE(label.onHover(1, 1));
    EXPECT_FALSE(label.mHovered);
}

TEST_F(TextLabelTest, DrawsInItsStateColour) {
    // A label drawn into a 200 x 60 frame buffer: its glyphs take the selected colour; a colour
    // without alpha draws nothing.
    GLuint fbo = 0, target = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 200, 60, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 200, 60);
    const Matrix4 savedProjection = gUIProjection;
    gUIProjection.setOrtho(0, 200, 0, 60, -100, 100);
    {
        Editor::UIPrograme ctx;
        UIBase root;
        root.setRect(UIRect(0, 0, 0, 0), UIRect(0, 200, 0, 60));
        TextLabel label(&root, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0, "ConfirmOption", 20, {1, 0, 0, 1}, 10000,
                        1, 0);
        label.hoverColor = {0, 0, 1, 1};
        auto inkOf = [&](int channel) {
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            label.drawSelf(ctx);
            int ink = 0;
            const std::vector<uint8_t> px = orvex::test::readPixels(0, 0, 200, 60);
            for (size_t i = 0; i < px.size(); i += 4) ink += px[i + channel] > 128;
            return ink;
        };
        EXPECT_GT(inkOf(0), 20) << "red glyphs";
        root.mHovered = true;  // an ancestor's hover selects the hover colour
        EXPECT_GT(inkOf(2), 20) << "blue glyphs";
        EXPECT_EQ(inkOf(0), 0);
        label.hoverColor = {0, 0, 1, 0};
        EXPECT_EQ(inkOf(3), 0) << "alpha 0 draws nothing";
    }
    gUIProjection = savedProjection;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &target);
}

}  // namespace
