// The message dialog, the toast and the waiting dialog, created under a root widget as the main
// window's services create them, and the five built-in layouts built under the desktop, phone
// and camera-screen forms; in the surfaceless GL context with the embedded font.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "assets/EmbeddedFont.h"
#include "assets/EmbeddedLayouts.h"
#include "assets/ResourceRegistry.h"
#include "base/DeviceInfo.h"
#include "base/PreferencesUtil.h"
#include "gl/FboBuffer.h"
#include "render/UIPrograme.h"
#include "tests/support/GlTestContext.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ColorLabel.h"
#include "ui/HorizontalLayout.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/MessageDialog.h"
#include "ui/SettingToggle.h"
#include "ui/TextLabel.h"
#include "ui/TextureCache.h"
#include "ui/Toast.h"
#include "ui/UIRoot.h"
#include "ui/VerticalLayout.h"
#include "ui/WaittingDialog.h"

namespace {

using Editor::MessageDialog;
using Colour = std::vector<float>;
using Editor::UIBase;
using Editor::UIRect;
namespace LM = Editor::LayoutManager;

// Size in pixels of the off-screen target, the viewport and the root widget. They have to agree
// for rects and drawn pixels to match.
constexpr int kW = 400;
constexpr int kH = 300;

// Sets up what the widgets take from globals, namely device, font, scale, status bar height,
// projection and root widget, and draws into an off-screen target. Tests build dialogs under mRoot
// and call frame() when something depends on drawing.
class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVEX_REQUIRE_GL(mGl);
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        SDL_RWops* stream = SDL_RWFromConstMem(gEmbeddedFontData, static_cast<int>(gEmbeddedFontSize));
        // The 1 hands the stream over to SDL_ttf, which closes it with the font. The stream reads
        // the embedded bytes in place, so they must stay available as long as the font is open.
        mDevice.font = TTF_OpenFontDPIRW(stream, 1, 10, 96, 96);
        ASSERT_NE(mDevice.font, nullptr) << TTF_GetError();
        mSavedDevice = gDeviceInfo;
        gDeviceInfo = &mDevice;
        UI_SCALE = 1;
        gStatusBarHeight = 24;
        gAppPreferences.init("");
        mCtx = std::make_unique<Editor::UIPrograme>();
        mTarget = std::make_unique<FboBuffer>(GL_RGBA);
        mTarget->begin(kW, kH);
        glViewport(0, 0, kW, kH);
        // One unit is one pixel with the origin at the bottom left, the same system as the
        // widgets' rects.
        gUIProjection.setOrtho(0, kW, 0, kH, -100, 100);
        mRoot->setRect(UIRect(0, 0, 0, 0), UIRect(0, kW, 0, kH));
        gRootWidget = mRoot.get();
    }
    // Widgets go first, then the target and the drawing context, then the cached textures, while
    // the GL context still exists. The font is closed after the widgets are gone and before
    // TTF_Quit, which must not run while a font is still to be closed.
    void TearDown() override {
        gRootWidget = nullptr;
        mRoot.reset();
        mTarget.reset();
        mCtx.reset();
        TextureCache::eraseTree();
        gDeviceInfo = mSavedDevice;
        if (mDevice.font) TTF_CloseFont(mDevice.font);
        TTF_Quit();
        UI_SCALE = 1;
        gStatusBarHeight = 0;
        // The toast test sets a frame time, which would otherwise make time pass in later tests.
        gFrameTimeUs = 0;
    }
    // Binds the target and the viewport again, so that a frame does not depend on the state the
    // code before it left behind.
    void frame() {
        glBindFramebuffer(GL_FRAMEBUFFER, mTarget->mFramebuffer);
        glViewport(0, 0, kW, kH);
        glClear(GL_COLOR_BUFFER_BIT);
        mRoot->draw(*mCtx);
    }
    // at() throws for an unknown name, so a misspelt image fails the test and does not compare as
    // texture 0.
    static unsigned image(const char* name) { return gTextureNames.at(name); }

    // Declared first and so destroyed last: members that hold GL objects need the context while
    // they are released.
    orvex::test::GlContext mGl;
    DeviceInfo mDevice;
    DeviceInfo* mSavedDevice = nullptr;
    std::unique_ptr<Editor::UIPrograme> mCtx;
    std::unique_ptr<FboBuffer> mTarget;
    std::unique_ptr<UIBase> mRoot = std::make_unique<UIBase>();
};

TEST_F(DialogsTest, MessageDialogTextAndButtonVariants) {
    // A null title, text, confirm or cancel hides that part. The text is black when it stands
    // without a title and grey otherwise. A non-null key, even an empty one, shows the check box.
    // The confirm button fills the whole bar (0 to 1) when it is alone and the right half (0.5 to
    // 1) in the other cases, the one without buttons included.
    struct Case {
        const char* name;
        const char* title;
        const char* text;
        const char* confirm;
        const char* cancel;
        const char* key;
        bool titleShown, textShown, textBlack, barShown, cancelShown, checkBoxShown;
        const char* bar;
        UIRect confirmRel;
    } cases[] = {
        {"title and text, two buttons", "Title", "Some text", "ConfirmOption", "cancelOption", nullptr, true,
         true, false, true, true, false, "messagebox_button_2", UIRect(0.5f, 1, 0, 1)},
        {"text only, one button", nullptr, "Some text", "ConfirmOption", nullptr, "k", false, true, true,
         true, false, true, "messagebox_button_1", UIRect(0, 1, 0, 1)},
        {"title only, no button", "Title", nullptr, nullptr, nullptr, nullptr, true, false, false, false,
         false, false, "messagebox_button_2", UIRect(0.5f, 1, 0, 1)},
        {"cancel only", "Title", "Some text", nullptr, "cancelOption", "", true, true, false, true, true,
         true, "messagebox_button_2", UIRect(0.5f, 1, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageDialog dialog(mRoot.get(), c.title, c.text, nullptr, c.confirm, c.cancel, c.key);
        const auto& l = dialog.mLayout;
        // These pointers are filled in by name when the layout loads, so a renamed node would show
        // up here as null before anything uses it.
        ASSERT_TRUE(l.buttonLabel && l.cancelImageButton && l.correctImageButton && l.infoLable &&
                    l.noLongerShowButton && l.titleLable);
        EXPECT_EQ(l.titleLable->mVisible, c.titleShown);
        if (c.titleShown) {
            EXPECT_EQ(l.titleLable->mSourceText, c.title);
        }
        EXPECT_EQ(l.infoLable->mVisible, c.textShown);
        if (c.textShown) {
            EXPECT_EQ(l.infoLable->mSourceText, c.text);
        }
        EXPECT_EQ(l.infoLable->color, (c.textBlack ? Colour{0, 0, 0, 1} : Colour{0.5f, 0.5f, 0.5f, 1}));
        EXPECT_EQ(l.titleLable->color, (Colour{0, 0, 0, 1}));
        EXPECT_EQ(l.titleLable->mSize, 17);
        EXPECT_EQ(l.buttonLabel->mVisible, c.barShown);
        EXPECT_EQ(l.buttonLabel->textureId, image(c.bar));
        // Without any button the bar is hidden as a whole, and the cancel button keeps its own
        // visible flag.
        EXPECT_EQ(l.cancelImageButton->mVisible, c.cancelShown || !c.barShown);
        EXPECT_EQ(l.correctImageButton->mRelativeRect, c.confirmRel);
        EXPECT_EQ(l.noLongerShowButton->mVisible, c.checkBoxShown);
        // A missing caption gives an empty text, also where the button is shown, as for confirm in
        // the last case.
        EXPECT_EQ(l.correctImageButton->findChildTextLabel()->mSourceText, c.confirm ? c.confirm : "");
        EXPECT_EQ(l.cancelImageButton->findChildTextLabel()->mSourceText, c.cancel ? c.cancel : "");
        dialog.setParent(nullptr);
    }
}

TEST_F(DialogsTest, MessageDialogResultsKeysAndTheRememberedChoice) {
    // Clears what an earlier run may have stored. The dialog puts "user_option_" in front of the
    // key it is given, so "quitTip" is kept under "user_option_quitTip".
    for (const char* key : {"user_option_quitTip", "user_option_deleteTip", "user_option_plainTip"})
        gAppPreferences.setString(key, "");  // an empty value reads as missing
    std::vector<bool> results;
    std::string storedDuringCallback = "unset";
    // Reads the preference from inside the callback, which is the one moment that tells whether
    // storing comes before or after it.
    auto callback = [&](bool r) {
        results.push_back(r);
        storedDuringCallback = gAppPreferences.getString("user_option_quitTip", "");
    };
    {
        MessageDialog dialog(mRoot.get(), "Title", "Text", callback, "ConfirmOption", "cancelOption",
                             "quitTip");
        EXPECT_TRUE(dialog.onKeyDown(SDL_SCANCODE_A));  // taken, and nothing else
        EXPECT_TRUE(dialog.mVisible);
        EXPECT_TRUE(results.empty());
        // Ticking the box stores nothing yet; the choice is written when the dialog is answered.
        dialog.mLayout.noLongerShowButton->onClick(1);  // tick the box
        // The menu key acts as confirm here: it reports true and hides the dialog.
        EXPECT_TRUE(dialog.onKeyDown(SDL_SCANCODE_MENU));
        EXPECT_EQ(results, std::vector<bool>{true});
        EXPECT_FALSE(dialog.mVisible);
        EXPECT_EQ(storedDuringCallback, "");  // stored after the callback
        EXPECT_EQ(gAppPreferences.getString("user_option_quitTip", ""), "1");
        dialog.setParent(nullptr);
    }
    {
        // Cancel stores it too; without the tick nothing is stored.
        MessageDialog ticked(mRoot.get(), "Title", "Text", callback, "ConfirmOption", "cancelOption",
                             "deleteTip");
        ticked.mLayout.noLongerShowButton->onClick(1);
        // The remembered "1" says only that the question was answered, not how: cancel reports
        // false and stores the same value as confirm.
        EXPECT_TRUE(ticked.mLayout.cancelImageButton->onClick(1));
        EXPECT_EQ(results.back(), false);
        EXPECT_EQ(gAppPreferences.getString("user_option_deleteTip", ""), "1");
        MessageDialog plain(mRoot.get(), "Title", "Text", nullptr, "ConfirmOption", "cancelOption",
                            "plainTip");
        // The box was left unticked, so the preference stays empty although the dialog has a key.
        EXPECT_TRUE(plain.mLayout.correctImageButton->onClick(1));  // no callback: still hides
        EXPECT_FALSE(plain.mVisible);
        EXPECT_EQ(gAppPreferences.getString("user_option_plainTip", ""), "");
        ticked.setParent(nullptr);
        plain.setParent(nullptr);
    }
    {
        // A notice without buttons closes on any click, without the callback.
        MessageDialog notice(mRoot.get(), "Title", nullptr, callback, nullptr, nullptr, nullptr);
        // The same callback has already been called above, so the count is compared with its value
        // before the click.
        const size_t before = results.size();
        EXPECT_TRUE(notice.onClick(1));
        EXPECT_FALSE(notice.mVisible);
        EXPECT_EQ(results.size(), before);
        notice.setParent(nullptr);
    }
}

// The screen under a dialog: Escape there would end the program, any key leaves a trace.
struct KeyTrace : UIBase {
    explicit KeyTrace(UIBase* parent) : UIBase(parent) {}
    bool onKeyDown(SDL_Scancode key) override {
        // Records the key and claims it, so any key that gets past the dialog leaves an entry.
        keys.push_back(key);
        return true;
    }
    std::vector<SDL_Scancode> keys;
};

TEST_F(DialogsTest, AShownDialogTakesTheKeyboard) {
    // Escape cancels when there is a cancel button and confirms when confirm is the only one.
    // Without buttons the dialog closes and the callback is not called. A key with no meaning is
    // still taken, but the dialog stays open.
    struct Case {
        const char* name;
        const char *confirm, *cancel;
        SDL_Scancode key;
        std::vector<bool> results;  // the callback's calls
        bool stillShown;
    } cases[] = {
        {"question, Escape cancels", "ConfirmOption", "cancelOption", SDL_SCANCODE_ESCAPE, {false}, false},
        {"question, Return confirms", "ConfirmOption", "cancelOption", SDL_SCANCODE_RETURN, {true}, false},
        {"question, keypad Enter confirms", "ConfirmOption", "cancelOption", SDL_SCANCODE_KP_ENTER, {true}, false},
        {"question, Delete is only taken", "ConfirmOption", "cancelOption", SDL_SCANCODE_DELETE, {}, true},
        {"notice, Escape acknowledges", "ConfirmOption", nullptr, SDL_SCANCODE_ESCAPE, {true}, false},
        {"notice, Return acknowledges", "ConfirmOption", nullptr, SDL_SCANCODE_RETURN, {true}, false},
        {"buttonless notice, Escape closes", nullptr, nullptr, SDL_SCANCODE_ESCAPE, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created before the dialog, so the dialog is the root's last child and is offered the key
        // first.
        KeyTrace below(mRoot.get());
        std::vector<bool> results;
        MessageDialog dialog(mRoot.get(), "Title", "Text", [&](bool r) { results.push_back(r); }, c.confirm,
                             c.cancel, nullptr);
        // As the main window offers a key: the tree, last child first.
        EXPECT_TRUE(mRoot->dispatchKeyDown(c.key));
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(dialog.mVisible, c.stillShown);
        EXPECT_TRUE(below.keys.empty()) << "a key reached the screen under the dialog";
        // Once the dialog is gone, keys go to the screen again.
        if (!c.stillShown) {
            // The dialog is still a child of the root here, only hidden, so this shows that an
            // invisible dialog lets keys through and does not answer a second time.
            mRoot->dispatchKeyDown(SDL_SCANCODE_ESCAPE);
            EXPECT_EQ(below.keys.size(), 1u);
            EXPECT_EQ(results, c.results);
        }
        // Both widgets live on the stack of one round and leave the root before the next round
        // builds its own.
        dialog.setParent(nullptr);
        below.setParent(nullptr);
    }
}

TEST_F(DialogsTest, ToastLivesThreeSecondsOfFramesAndIsReplacedAtOnce) {
    std::unique_ptr<Editor::Toast> toast(new Editor::Toast(mRoot.get(), "ConfirmOption", true));
    ASSERT_NE(toast->mLayout.icon, nullptr);
    ASSERT_NE(toast->mLayout.text, nullptr);
    EXPECT_TRUE(toast->mLayout.icon->mVisible);
    EXPECT_EQ(toast->mLayout.icon->textureId, image("export_save"));
    EXPECT_EQ(toast->mLayout.text->mSourceText, "ConfirmOption");
    // The toast adds up this frame time and does not read a clock, so three seconds pass without
    // waiting. The 180 frames fall 120 us short of 3,000,000, and one more crosses the limit.
    gFrameTimeUs = 16666;
    for (int i = 0; i < 180; ++i) frame();  // 2,999,880 us
    EXPECT_TRUE(toast->mVisible);
    frame();
    EXPECT_FALSE(toast->mVisible);
    // Whatever remains after the last counted frame must not change in a further one.
    const int64_t left = toast->mRemainingUs;
    frame();
    EXPECT_EQ(toast->mRemainingUs, left);  // a hidden toast stops counting

    // The next toast replaces the previous one at once, as the main window's service does.
    toast.reset(new Editor::Toast(mRoot.get(), "cancelOption", false));
    // The new toast is built before reset() destroys the old one, so both are children for a
    // moment. One child left means that the old toast took itself out of the root.
    ASSERT_EQ(mRoot->mChildren.size(), 1u);
    EXPECT_EQ(mRoot->mChildren[0], toast.get());
    EXPECT_TRUE(toast->mVisible);
    // The false passed as last argument hides the icon; the text is shown without it.
    EXPECT_FALSE(toast->mLayout.icon->mVisible);
    frame();
    EXPECT_TRUE(toast->mVisible);
}

TEST_F(DialogsTest, WaitingDialogProgressFromAWorker) {
    // Set before the dialog is built, since its rects are worked out in pixels: 80 points * 1.5 =
    // 120.
    UI_SCALE = 1.5f;
    Editor::WaittingDialog dialog(mRoot.get());
    EXPECT_EQ(dialog.mText.mSourceText, "opening");
    const float track = dialog.mTrack.mRect.x1 - dialog.mTrack.mRect.x0;
    EXPECT_FLOAT_EQ(track, 120);  // 80 points
    // A worker may report progress because setProgress only notes the value; the rects change on
    // the drawing thread. The join makes sure the value is there before the checks below.
    std::thread worker([&] { dialog.setProgress(0.25f); });
    worker.join();
    EXPECT_FLOAT_EQ(dialog.mFill.mRect.x1 - dialog.mFill.mRect.x0, 0);  // nothing before the draw
    frame();
    // A quarter of the 120 pixel track, starting at the track's left edge.
    EXPECT_FLOAT_EQ(dialog.mFill.mRect.x1 - dialog.mFill.mRect.x0, 30);
    EXPECT_FLOAT_EQ(dialog.mFill.mRect.x0, dialog.mTrack.mRect.x0);
    dialog.setParent(nullptr);
}

struct FormCase {
    const char* name;
    int form;
};
// One form for each set of values the layouts are checked against here.
const FormCase kForms[] = {
    {"desktop", FORM_DESKTOP}, {"phone", FORM_ANDROID}, {"camera screen", FORM_CAMERA_SCREEN}};

TEST_F(DialogsTest, BuiltInLayoutsPerForm) {
    for (const FormCase& f : kForms) {
        SCOPED_TRACE(f.name);
        // The form has to be set before the widgets are created, because the layouts pick their
        // values for it while they are built.
        mDevice.form = f.form;
        const bool camera = f.form == FORM_CAMERA_SCREEN;
        const bool phone = f.form == FORM_ANDROID;

        MessageDialog dialog(mRoot.get(), "Title", "Text", nullptr, "ConfirmOption", "cancelOption", nullptr);
        const auto& l = dialog.mLayout;
        ASSERT_TRUE(l.buttonLabel && l.cancelImageButton && l.correctImageButton && l.infoLable &&
                    l.noLongerShowButton && l.titleLable);
        // The box has no bound pointer of its own, so it is reached as the parent of the title.
        UIBase* box = l.titleLable->mParent;
        EXPECT_EQ(box->className(), "VerticalLayout");
        // On the camera screen the box is wider than the 400 pixel window. The centre checks below
        // still hold, since it then sticks out equally on both sides.
        EXPECT_EQ(box->mRect.x1 - box->mRect.x0, camera ? 450 : 280);
        EXPECT_FLOAT_EQ(box->mRadius[0], camera ? 15 : 8);
        EXPECT_EQ(l.titleLable->mSize, camera ? 36 : 17);
        EXPECT_EQ(l.infoLable->mWarpLength, camera ? 400 : 250);
        EXPECT_EQ(l.cancelImageButton->findChildTextLabel()->color,
                  (camera ? Colour{0.5f, 0.5f, 0.5f, 1} : Colour{0, 0.4883f, 1, 1}));
        auto* tick = l.noLongerShowButton->findChild<Editor::ImageLabel>();
        ASSERT_NE(tick, nullptr);
        // On the desktop the width stays 0, so this layout sets no size for the tick image there.
        EXPECT_EQ(tick->textureWidth, camera ? 28 : phone ? 14 : 0);
        EXPECT_EQ(tick->textureId, image("unselect_button"));
        EXPECT_EQ(tick->checkTextureId, image("select_button"));
        // The box stands centred in the window.
        EXPECT_NEAR((box->mRect.x0 + box->mRect.x1) / 2, kW / 2.0, 0.5);
        EXPECT_NEAR((box->mRect.y0 + box->mRect.y1) / 2, kH / 2.0, 0.5);
        // The dialog leaves the root before the toast is built, so the two are checked separately.
        dialog.setParent(nullptr);

        Editor::Toast toast(mRoot.get(), "ConfirmOption", true);
        ASSERT_TRUE(toast.mLayout.icon && toast.mLayout.text);
        UIBase* row = toast.mLayout.icon->mParent;
        EXPECT_EQ(row->className(), "HorizontalLayout");
        // The phone value adds the status bar height of 24 from SetUp to the distance of 68, which
        // gives -92. The other two forms leave the status bar out.
        EXPECT_EQ(row->mPosY, camera ? -108 : phone ? -24 - 68 : -60);
        EXPECT_FLOAT_EQ(toast.mPad[0], f.form == FORM_DESKTOP ? 50 : 20);
        EXPECT_EQ(dynamic_cast<Editor::ColorLabel*>(row)->color,
                  (phone ? Colour{0.95f, 0.95f, 0.95f, 1} : Colour{1, 1, 1, 1}));
        EXPECT_EQ(toast.mLayout.text->mSize, camera ? 24 : 14);
        EXPECT_EQ(toast.mLayout.icon->textureWidth, camera ? 24 : 16);
        // y grows upwards, so a negative posY lies below the window's top at 300: the phone row
        // has its upper edge at 208.
        EXPECT_NEAR(row->mRect.y1, kH + (camera ? -108 : phone ? -92 : -60), 0.5);  // below the top
        toast.setParent(nullptr);

        Editor::SettingToggle toggle;
        ASSERT_NE(toggle.mLayout.settings, nullptr);
        Editor::ButtonGroup* group = toggle.mLayout.settings;
        // The column places the group at its top (its own posY does not survive the column's
        // layout); the form's value is in the node.
        nlohmann::json node = nlohmann::json::parse(embeddedLayoutSettingToggle())["ui000"];
        // The merge writes the values of the current form over the common ones in the node, so it
        // must run before posY is read. Phone and desktop share -26.
        LM::mergeFormSection(node);
        EXPECT_EQ(node["posY"], camera ? -48 : -26);
        EXPECT_FLOAT_EQ(group->space, camera ? 15 : 18);
        ASSERT_EQ(group->mItems.size(), 3u);
        auto* caption = group->mItems[2]->findChildTextLabel();
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->mSourceText, "选项3");
        EXPECT_EQ(caption->mSize, camera ? 21 : 14);
        EXPECT_EQ(caption->checkColor,
                  (camera ? Colour{1, 0, 0, 1} : Colour{0.0235f, 0.37254f, 0.83137f, 1}));

        // A small stand-alone layout record that holds only the nodes checked here.
        struct TabsLayout : Editor::LayoutBase {
            UIBase* contents = nullptr;
            Editor::ColorLabel* selectLabel = nullptr;
            Editor::ButtonGroup* tabButtonGroup = nullptr;
        } tabs;
        // The names must be bound before the layout is created, because the pointers are filled in
        // while the nodes are built. boundMember serves the members whose type is narrower than
        // UIBase.
        tabs.bind({{"contents", &tabs.contents},
                   {"selectLabel", Editor::boundMember(tabs.selectLabel)},
                   {"tabButtonGroup", Editor::boundMember(tabs.tabButtonGroup)}});
        UIBase pager(mRoot.get());
        LM::createLayoutCanonical(tabs, &pager, embeddedLayoutSlidingTabs());
        ASSERT_TRUE(tabs.contents && tabs.selectLabel && tabs.tabButtonGroup);
        EXPECT_EQ(tabs.tabButtonGroup->mPosX, 7);
        // The selection mark is a child of the button group, yet it does not count as an item:
        // after setItems the group has two.
        EXPECT_EQ(tabs.selectLabel->mParent, tabs.tabButtonGroup);
        EXPECT_EQ(tabs.selectLabel->getWidth(), 25);
        // The height is in the item template and not in the snippets, so both new buttons get 40
        // from there.
        EXPECT_EQ(tabs.tabButtonGroup->mItemTemplate.value("height", 0), 40);
        tabs.tabButtonGroup->setItems({R"({"ui000":{"text":"All"}})", R"({"ui000":{"text":"Photos"}})"});
        EXPECT_EQ(tabs.tabButtonGroup->mItems.size(), 2u);
        EXPECT_EQ(tabs.tabButtonGroup->mItems[1]->getHeight(), 40);

        // The debug label's authored text canonicalises for every form.
        char text[1024];
        // The layout text is a printf format with one string argument. It has to fit into the
        // buffer, because a text cut off at 1023 characters would no longer parse as JSON.
        std::snprintf(text, sizeof text, embeddedLayoutDebugLabel(), "UIBase-Button");
        const nlohmann::json doc = nlohmann::json::parse(LM::canonicalize(text));
        EXPECT_EQ(doc["ui000"]["ui000"]["text"], "UIBase-Button");
        EXPECT_EQ(doc["ui000"]["type"], "VerticalLayout");
    }
    mDevice.form = FORM_DESKTOP;
}

TEST_F(DialogsTest, SettingToggleItemsAreBuiltWithTheJsonLibrary) {
    Editor::LayoutBase layout;
    UIBase parent(mRoot.get());
    LM::createLayoutCanonical(layout, &parent,
                              R"({"ui000":{"type":"SettingToggle","items":["flatOption","panoOption"]}})");
    auto* toggle = dynamic_cast<Editor::SettingToggle*>(parent.mChildren.at(0));
    ASSERT_NE(toggle, nullptr);
    ASSERT_EQ(toggle->mLayout.settings->mItems.size(), 2u);
    // The first item is checked right after the build, without a call to select it.
    EXPECT_EQ(toggle->getCheckIndex(), 0);
    EXPECT_EQ(toggle->getCheckedItem(), toggle->mLayout.settings->mItems[0]);

    std::vector<int> checked;
    // The callback is set after the first items were built, so the log below holds only what
    // setItems causes.
    toggle->setCheckCallback([&](const UIBase*, int index) { checked.push_back(index); });
    // Captions with quotes, braces and backslashes (file or camera names) stay captions.
    const std::string odd = R"(cam "A", {x}\ 1)";
    // Replacing the items checks the first one again and reports it, which gives the single 0 in
    // the log. The number beside a caption ends up in the item's mUserData.
    toggle->setItems({{"4K", 2160}, {odd, 7}});
    ASSERT_EQ(toggle->mLayout.settings->mItems.size(), 2u);
    EXPECT_EQ(checked, std::vector<int>{0});
    EXPECT_FLOAT_EQ(toggle->mLayout.settings->mItems[0]->mUserData, 2160);
    // Had the snippet been put together as plain text, the quote in this caption would end the
    // JSON string early. Getting it back unchanged shows that it was escaped.
    EXPECT_EQ(toggle->mLayout.settings->mItems[1]->findChildTextLabel()->mSourceText, odd);
    // Both sides are compared as parsed JSON, so key order and spacing in the snippet do not
    // matter.
    EXPECT_EQ(nlohmann::json::parse(Editor::settingToggleSnippet({odd, 3})),
              (nlohmann::json{{"userData", 3}, {"ui001", {{"text", odd}}}}));
}

}  // namespace
