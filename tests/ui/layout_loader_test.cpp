// The layout loader: documents and their form and player-mode sections, node merging, ids,
// classes and comments, the value readers, failures, editor-mode includes from a media folder,
// and the ownership of what it builds. Only widget types that make no GL objects are built.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "assets/ResourceRegistry.h"
#include "base/DeviceInfo.h"
#include "tests/support/TestSupport.h"
#include "ui/Button.h"
#include "ui/ColorLabel.h"
#include "ui/LayoutBase.h"
#include "ui/LayoutManager.h"
#include "ui/TextLabel.h"
#include "ui/UIBase.h"

namespace {

using Editor::LayoutBase;
using Editor::UIBase;
using nlohmann::json;
namespace LM = Editor::LayoutManager;

// The tests count how often this text occurs in the captured console output, so it must match the
// loader's message exactly.
const char* const kFailure = "LayoutManager::createLayout json::parse failed";

// Base fixture of the loader tests. The loader depends on globals (device form, scale, player
// mode, bar heights and the include folder), so SetUp gives them known values and TearDown resets
// them, whatever a test has changed in between.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        mSavedDevice = gDeviceInfo;
        gDeviceInfo = &mDevice;
        UI_SCALE = 1;
        gPlayerMode = false;
        gNavBarHeight = 0;
        gStatusBarHeight = 0;
        // Anchors of 0 with these offsets make the root a plain rectangle of 800 x 600 pixels.
        mRoot.setRect(Editor::UIRect(0, 0, 0, 0), Editor::UIRect(0, 800, 0, 600));
    }
    void TearDown() override {
        gDeviceInfo = mSavedDevice;
        UI_SCALE = 1;
        gPlayerMode = false;
        gNavBarHeight = 0;
        gStatusBarHeight = 0;
        // The include tests install a provider that captures their fixture object, so it has to be
        // removed before that object is gone.
        LM::setIncludeFolderProvider(nullptr);
    }
    // gDeviceInfo points to mDevice, so the change is seen by the next call into the loader. Forms
    // are flags and can be combined.
    void form(int f) { mDevice.form = f; }

    // Builds `text` under a fresh parent and returns the class names of its children plus what
    // was written to the console.
    struct Built {
        std::vector<std::string> names;
        std::string log;
    };
    // Only the direct children of the parent are listed; widgets nested deeper do not appear in
    // the names. With canonical false, the loader first rewrites the text with numbered keys and
    // expanded classes.
    Built build(const std::string& text, bool canonical, bool editor = false) {
        LayoutBase binder;
        binder.mCanonical = canonical;
        binder.mEditorMode = editor;
        UIBase parent(&mRoot);
        ::testing::internal::CaptureStdout();
        LM::createLayout(&parent, binder, text.c_str());
        Built b;
        b.log = ::testing::internal::GetCapturedStdout();
        // The names are copied as strings because the widgets belong to binder and are deleted
        // when this function returns.
        for (UIBase* child : parent.mChildren) b.names.push_back(child->className());
        return b;
    }

    DeviceInfo mDevice;
    DeviceInfo* mSavedDevice = nullptr;
    UIBase mRoot;
};

// One document with the state it is loaded in and the result it must give. The built list holds
// the class names of the top-level widgets in order, so an empty list means that nothing was added
// to the parent.
struct DocumentCase {
    const char* name;
    int form;
    bool playerMode;
    bool canonical;
    bool editor;
    const char* text;
    std::vector<std::string> built;
    int failures;  // lines "LayoutManager::createLayout json::parse failed"
};

// Each search starts one character after the last hit, so overlapping occurrences would be counted
// as well.
int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Widgets are built in the order of the sorted keys, because the JSON object keeps its keys
// sorted. Of two equal keys the parser keeps the later value, which is why authored text is
// numbered first: two "ui" keys become ui000 and ui001 and both survive, while the same text taken
// as canonical gives the TextLabel only.
TEST_F(LoaderTest, DocumentsBuildTheRightWidgetsInKeyOrder) {
    // The failure counts follow the loader's steps. Authored text that does not parse fails twice:
    // canonicalize reports it and returns an empty text, which then fails to parse as well. A
    // wrong value type stops the build at that node: ui000 stays, ui001 reports the error, and
    // ui002 is not reached. A missing or unknown type is no failure; the node is skipped with its
    // children.
    const std::vector<DocumentCase> cases = {
        {"numbered keys",
         FORM_DESKTOP,
         false,
         true,
         false,
         R"({"ui000":{"type":"UIBase"},"ui001":{"type":"TextLabel"}})",
         {"UIBase", "TextLabel"},
         0},
        {"repeated keys numbered by the loader",
         FORM_DESKTOP,
         false,
         false,
         false,
         R"({"ui":{"type":"UIBase"},"ui":{"type":"TextLabel"}})",
         {"UIBase", "TextLabel"},
         0},
        {"repeated keys taken as canonical",
         FORM_DESKTOP,
         false,
         true,
         false,
         R"({"ui":{"type":"UIBase"},"ui":{"type":"TextLabel"}})",
         {"TextLabel"},
         0},
        {"desktop section replaces the document",
         FORM_DESKTOP,
         false,
         true,
         false,
         R"({"pc":{"ui000":{"type":"UIBase"}},"ui000":{"type":"TextLabel"}})",
         {"UIBase"},
         0},
        {"camera screen has no section there",
         FORM_CAMERA_SCREEN,
         false,
         true,
         false,
         R"({"pc":{"ui000":{"type":"UIBase"}},"ui000":{"type":"TextLabel"}})",
         {"TextLabel"},
         0},
        {"phone section",
         FORM_ANDROID,
         false,
         true,
         false,
         R"({"ph":{"ui000":{"type":"Button"}},"px":{"ui000":{"type":"UIBase"}},"ui000":{"type":"TextLabel"}})",
         {"Button"},
         0},
        {"player mode prefers its section",
         FORM_DESKTOP,
         true,
         true,
         false,
         R"({"pc_player_mode":{"ui000":{"type":"Button"}},"pc":{"ui000":{"type":"UIBase"}}})",
         {"Button"},
         0},
        {"without player mode the plain section",
         FORM_DESKTOP,
         false,
         true,
         false,
         R"({"pc_player_mode":{"ui000":{"type":"Button"}},"pc":{"ui000":{"type":"UIBase"}}})",
         {"UIBase"},
         0},
        {"player mode without its section",
         FORM_DESKTOP,
         true,
         true,
         false,
         R"({"pc":{"ui000":{"type":"UIBase"}},"ui000":{"type":"Button"}})",
         {"UIBase"},
         0},
        {"node without type",
         FORM_DESKTOP,
         false,
         true,
         false,
         R"({"ui000":{"layout":"editor_state_base"}})",
         {},
         0},
        {"unknown type and its children",
         FORM_DESKTOP,
         false,
         true,
         false,
         R"({"ui000":{"type":"Nope","ui000":{"type":"UIBase"}}})",
         {},
         0},
        {"include outside editor mode",
         FORM_DESKTOP,
         false,
         true,
         false,
         R"({"layout":{"name":"x","layer":1},"ui000":{"type":"UIBase"}})",
         {"UIBase"},
         0},
        {"onlyEditor outside the editor",
         FORM_DESKTOP,
         false,
         true,
         false,
         R"({"ui000":{"type":"UIBase","onlyEditor":true},"ui001":{"type":"Button"}})",
         {"Button"},
         0},
        {"onlyEditor in the editor",
         FORM_DESKTOP,
         false,
         true,
         true,
         R"({"ui000":{"type":"UIBase","onlyEditor":true},"ui001":{"type":"Button"}})",
         {"UIBase", "Button"},
         0},
        {"children of a node",
         FORM_DESKTOP,
         false,
         true,
         false,
         R"({"ui000":{"type":"UIBase","ui000":{"type":"Button"},"u":{"type":"Button"},"ui":{"type":"Button"}}})",
         {"UIBase"},
         0},
        {"comments in authored text",
         FORM_DESKTOP,
         false,
         false,
         false,
         "{\n// a \"ui\" comment {\n\"ui\":{\"type\":\"Button\"} // trailing\n}",
         {"Button"},
         0},
        {"text that does not parse", FORM_DESKTOP, false, true, false, R"({"ui000":)", {}, 1},
        {"authored text that does not parse", FORM_DESKTOP, false, false, false, R"({"ui":)", {}, 2},
        {"a type error keeps what was built",
         FORM_DESKTOP,
         false,
         true,
         false,
         R"({"ui000":{"type":"Button"},"ui001":{"type":"UIBase","onlyEditor":"yes"},"ui002":{"type":"UIBase"}})",
         {"Button"},
         1},
        {"an entry that is not an object",
         FORM_DESKTOP,
         false,
         true,
         false,
         R"({"ui000":{"type":"Button"},"ui001":5})",
         {"Button"},
         1},
        {"a document that is a number", FORM_DESKTOP, false, true, false, "5", {}, 1},
        {"null builds nothing", FORM_DESKTOP, false, true, false, "null", {}, 0},
        {"an empty array builds nothing", FORM_DESKTOP, false, true, false, "[]", {}, 0},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Form and player mode must be set before the build, since the loader chooses the section
        // while it reads the document.
        form(c.form);
        gPlayerMode = c.playerMode;
        const Built b = build(c.text, c.canonical, c.editor);
        EXPECT_EQ(b.names, c.built);
        EXPECT_EQ(countOf(b.log, kFailure), c.failures) << b.log;
    }
}

// A section inside a node overrides the node's own values for the current form. When two forms are
// set, "pc" comes before "px", so the size is 20 and not 36. Unlike at document level,
// "pc_player_mode" has no effect in a node.
TEST_F(LoaderTest, NodeSectionsMergeIntoTheNodeAndStay) {
    struct Case {
        const char* name;
        int form;
        bool playerMode;
        const char* node;
        int size;
    } cases[] = {
        {"camera screen", FORM_CAMERA_SCREEN, false, R"({"type":"TextLabel","size":17,"px":{"size":36}})",
         36},
        {"desktop ignores px", FORM_DESKTOP, false, R"({"type":"TextLabel","size":17,"px":{"size":36}})", 17},
        {"node-level player section is ignored", FORM_DESKTOP, true,
         R"({"type":"TextLabel","size":17,"pc_player_mode":{"size":40}})", 17},
        {"desktop before camera", FORM_DESKTOP | FORM_CAMERA_SCREEN, false,
         R"({"type":"TextLabel","size":17,"pc":{"size":20},"px":{"size":36}})", 20},
        {"phone", FORM_HARMONY, false, R"({"type":"TextLabel","size":17,"ph":{"size":22}})", 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form(c.form);
        gPlayerMode = c.playerMode;
        LayoutBase binder;
        // The node is not const: createWidget merges the section into it, and the test looks at it
        // again afterwards.
        json node = json::parse(c.node);
        UIBase* w = LM::createWidget(&mRoot, binder, node);
        auto* label = dynamic_cast<Editor::TextLabel*>(w);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->mSize, c.size);
        // The merge copies the values out of the section but does not remove the section from the
        // node.
        EXPECT_TRUE(node.contains("px") || node.contains("pc_player_mode") || node.contains("pc") ||
                    node.contains("ph"));
        // A widget made directly by createWidget is the caller's to delete, unlike those that
        // createLayout puts into the record.
        delete w;
    }
    // Deep merge: nested objects are merged key by key.
    form(FORM_DESKTOP);
    // Here a.c changes from 2 to 3, a.b stays 1 because the section does not name it, and d is
    // new. Replacing "a" as a whole would lose b.
    json node = json::parse(R"({"a":{"b":1,"c":2},"pc":{"a":{"c":3},"d":4}})");
    LM::mergeFormSection(node);
    EXPECT_EQ(node, json::parse(R"({"a":{"b":1,"c":3},"d":4,"pc":{"a":{"c":3},"d":4}})"));
}

TEST_F(LoaderTest, IdsColoursAndTheParentEntry) {
    form(FORM_DESKTOP);
    // With a scale other than 1, the check of outLine below can tell a stored value in points from
    // one that was already multiplied.
    UI_SCALE = 2;
    // The pointers start as null, so an id that no node carries can be recognised after loading.
    struct Binder : LayoutBase {
        Editor::Button* first = nullptr;
        Editor::ColorLabel* colour = nullptr;
        UIBase* missing = nullptr;
    } binder;
    // The bindings must exist before the layout is created, because the loader fills in the
    // members while it builds the nodes. They refer to members of this binder, which therefore has
    // to stay in place.
    binder.bind({{"first", Editor::boundMember(binder.first)},
                 {"colour", Editor::boundMember(binder.colour)},
                 {"missing", Editor::boundMember(binder.missing)}});
    UIBase parent(&mRoot);
    // The "parent" entry sets values on the given parent and builds no widget. Its "pc" section is
    // merged first, so the pad is 5, 6, 7, 8 and not 1, 1, 1, 1. Two nodes share the id "first",
    // and the id "unregistered" has no binding, which is no error.
    LM::createLayoutCanonical(binder, &parent, R"({
        "parent": {"pad": [1, 1, 1, 1], "pc": {"pad": [5, 6, 7, 8]}},
        "ui000": {"type": "Button", "id": "first"},
        "ui001": {"type": "Button", "id": "first", "ui000": {"type": "UIBase", "id": "unregistered"}},
        "ui002": {"type": "ColorLabel", "id": "colour", "color": "black", "normalColor": [0, 0, 1, 1],
                  "checkColor": 0.5, "outLine": 10}})");
    ASSERT_EQ(parent.mChildren.size(), 3u);
    EXPECT_EQ(binder.first, parent.mChildren[1]);  // the later node wins
    EXPECT_EQ(binder.missing, nullptr);
    ASSERT_NE(binder.colour, nullptr);
    // "normalColor" wins over "color". A single number makes an opaque grey, so 0.5 becomes (0.5,
    // 0.5, 0.5, 1), and a colour that is not given stays empty.
    EXPECT_EQ(binder.colour->color, (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(binder.colour->checkColor, (std::vector<float>{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_TRUE(binder.colour->hoverColor.empty());
    EXPECT_FLOAT_EQ(binder.colour->outLine, 10);  // points; the rim is scaled where it is drawn
    EXPECT_EQ(std::vector<float>(parent.mPad, parent.mPad + 4), (std::vector<float>{5, 6, 7, 8}));
    // The record counts nested widgets too: three children of the parent and the UIBase inside the
    // second button.
    EXPECT_EQ(binder.mWidgets.size(), 4u);
}

TEST_F(LoaderTest, ValueReaders) {
    // A hex colour needs exactly eight digits, in either case, with alpha last: 80 is 128, so
    // alpha is 128 / 255, about 0.502. Six digits, a wrong digit, an unknown name, an array of
    // three or a boolean all give four zeros.
    struct ColorCase {
        const char* value;
        std::vector<float> expected;
    } colors[] = {
        {R"("#FF000080")", {1, 0, 0, 128 / 255.0f}},
        {R"("#ff000080")", {1, 0, 0, 128 / 255.0f}},
        {R"("#FF0000")", {0, 0, 0, 0}},
        {R"("#FF00008G")", {0, 0, 0, 0}},
        {"0.2", {0.2f, 0.2f, 0.2f, 1}},
        {"[1, 2, 3]", {0, 0, 0, 0}},
        {"[0.1, 0.2, 0.3, 0.4]", {0.1f, 0.2f, 0.3f, 0.4f}},
        {R"("yellow")", {1, 0.797f, 0, 1}},
        {R"("gray")", {0.5f, 0.5f, 0.5f, 1}},
        {R"("none")", {0, 0, 0, 0}},
        {R"("mauve")", {0, 0, 0, 0}},
        {"true", {0, 0, 0, 0}},
    };
    for (const ColorCase& c : colors) {
        SCOPED_TRACE(c.value);
        // The value is pasted in as raw JSON, so strings in the table carry their own quotes.
        const json node = json::parse(std::string(R"({"c":)") + c.value + "}");
        const std::vector<float> got = LM::readColor(node, "c");
        ASSERT_EQ(got.size(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-6);
    }
    // A missing key gives an empty list, not four zeros, so a caller can tell "not given" from
    // "fully transparent".
    EXPECT_TRUE(LM::readColor(json::parse("{}"), "c").empty());
    EXPECT_TRUE(LM::readColor(json::parse("[1]"), "c").empty());

    // The order is left, right, bottom, top. "center_top" puts both x anchors at 0.5 and both y
    // anchors at 1, while "right_full" fixes x at 1 and spans y from 0 to 1. An unknown word or an
    // array of the wrong length falls back to the full parent.
    EXPECT_EQ(LM::readRelative(json::parse(R"({"relative":"center_top"})")),
              (std::vector<float>{0.5f, 0.5f, 1, 1}));
    EXPECT_EQ(LM::readRelative(json::parse(R"({"relative":"right_full"})")),
              (std::vector<float>{1, 1, 0, 1}));
    EXPECT_EQ(LM::readRelative(json::parse(R"({"relative":"middle"})")), (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(LM::readRelative(json::parse(R"({"relative":[1,2,3]})")), (std::vector<float>{0, 1, 0, 1}));
    // One number is used for all four sides; an array that does not hold four numbers gives the
    // default.
    EXPECT_EQ(LM::readFloat4(json::parse(R"({"p":3})"), "p", {9, 9, 9, 9}), (std::vector<float>{3, 3, 3, 3}));
    EXPECT_EQ(LM::readFloat4(json::parse(R"({"p":[1,2]})"), "p", {9, 9, 9, 9}),
              (std::vector<float>{9, 9, 9, 9}));

    // A name is looked up in the registry, and a number is taken as the id itself with its
    // fraction cut off, so 7.9 gives 7. Unknown names and other types give 0.
    const int known = gTextureNames.at("messagebox_button_2");
    EXPECT_EQ(LM::readTextureId(json::parse(R"({"t":"messagebox_button_2"})"), "t"), unsigned(known));
    EXPECT_EQ(LM::readTextureId(json::parse(R"({"t":"no_such_image"})"), "t"), 0u);
    EXPECT_EQ(LM::readTextureId(json::parse(R"({"t":7})"), "t"), 7u);
    EXPECT_EQ(LM::readTextureId(json::parse(R"({"t":7.9})"), "t"), 7u);
    EXPECT_EQ(LM::readTextureId(json::parse(R"({"t":true})"), "t"), 0u);
}

// The names in an expression stand for heights that depend on the form. With a navigation bar of
// 24, menu_height is 0 on the desktop (24 + 0 + 10 = 34) and 70 on Android (24 + 70 + 10 = 104).
// seek_bar_height is 60 on the desktop, 50 on iOS and 120 on the camera screen. The status bar
// comes from its global: -30 - 68 = -98.
TEST_F(LoaderTest, SizeExpressionsPerForm) {
    gNavBarHeight = 24;
    gStatusBarHeight = 30;
    // Numbers are cut towards zero, so -3.5 gives -3, and "fill" is stored as -2. Only plus and
    // minus are understood: "10*2" stops at the star and gives 10. A value that is neither a
    // number nor a string gives the default, 7.
    struct Case {
        int form;
        const char* value;
        int expected;
    } cases[] = {
        {FORM_DESKTOP, R"("fill")", -2},
        {FORM_DESKTOP, "12.9", 12},
        {FORM_DESKTOP, "-3.5", -3},
        {FORM_DESKTOP, R"("nav_bar_height+menu_height+10")", 34},
        {FORM_ANDROID, R"("nav_bar_height+menu_height+10")", 24 + 80},
        {FORM_CAMERA_SCREEN, R"("nav_bar_height+menu_height+10")", 34},
        {FORM_DESKTOP, R"("seek_bar_height+25")", 85},
        {FORM_IOS, R"("seek_bar_height+25")", 75},
        {FORM_CAMERA_SCREEN, R"("seek_bar_height+25")", 145},
        {FORM_HARMONY, R"("-status_bar_height-68")", -98},
        {FORM_DESKTOP, R"("10*2")", 10},
        {FORM_DESKTOP, R"("seek_bar_height+seek_bar_height")", 60},  // only the first is replaced
        {FORM_DESKTOP, R"("width")", 0},
        {FORM_DESKTOP, "true", 7},
        {FORM_DESKTOP, "null", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        form(c.form);
        EXPECT_EQ(LM::readSize(json::parse(std::string(R"({"w":)") + c.value + "}"), "w", 7), c.expected);
    }
    EXPECT_EQ(LM::readSize(json::parse("{}"), "w", 7), 7);
    // Spaces are ignored, and a trailing operator adds nothing. Evaluation ends at the first thing
    // it cannot read, so "x+3" gives 0 and not 3.
    EXPECT_EQ(LM::evalExpression(" 5 + 3 - 2"), 6);
    EXPECT_EQ(LM::evalExpression("x+3"), 0);
    EXPECT_EQ(LM::evalExpression("5+3-"), 8);
    EXPECT_EQ(LM::evalExpression(""), 0);

    // The widget base reads its sizes and anchors through the loader's readers.
    form(FORM_DESKTOP);
    // On the desktop posY is 60 + 25 = 85. The width of 10 shows that the widget uses the same
    // expression reader, with its stop at the star.
    UIBase w;
    json node = json::parse(R"({"relative":"center","posY":"seek_bar_height+25","width":"10*2"})");
    LayoutBase unused;
    w.initLayout(unused, node);
    EXPECT_EQ(w.mRelativeRect, Editor::UIRect(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(w.mPosY, 85);
    EXPECT_EQ(w.mWidth, 10);
}

// The order of the steps matters: comments are dropped and keys numbered in the raw text, because
// a JSON parser would refuse the first and merge repeated keys. The results are compared as text,
// with their keys sorted.
TEST_F(LoaderTest, CanonicalizeNumbersKeysDropsCommentsAndExpandsClasses) {
    // The numbering looks at the quoted word and not at its role, so the value "ui" becomes
    // "ui000" as well. It is counted in its own object, which is why the second key is still
    // ui001. The word and the brace inside the comment must not disturb either count.
    EXPECT_EQ(LM::canonicalize("{\"ui\":{\"type\":\"ui\"},\n// ui: \"ui\" {\n\"ui\":{}}"),
              R"({"ui000":{"type":"ui000"},"ui001":{}})");
    // Each word has its own count, and the counts start again in every object: the second item's
    // only child is ui000.
    EXPECT_EQ(
        LM::canonicalize(R"({"item":{"ui":{},"ui":{}},"item":{"ui":{}},"content":{},"content":{}})"),
        R"({"content000":{},"content001":{},"item000":{"ui000":{},"ui001":{}},"item001":{"ui000":{}}})");
    // The class fills in what the node lacks, here the pad, and its type replaces the class name.
    // The node's own colour, black, wins over the class's white. "C" matches no class and is left
    // as it is, and the class entry itself does not appear in the result.
    EXPECT_EQ(LM::canonicalize(R"({"class":{"name":"B","type":"Button","color":"white","pad":3},
                                    "ui":{"type":"B","color":"black"},
                                    "ui":{"type":"C"}})"),
              R"({"ui000":{"color":"black","pad":3,"type":"Button"},"ui001":{"type":"C"}})");
    // A class applies to keys sorting after it only, and nested nodes are expanded too.
    EXPECT_EQ(LM::canonicalize(R"({"class":{"name":"UIBase","color":"red"},"ui":{"ui":{}}})"),
              R"({"ui000":{"color":"red","ui000":{"color":"red"}}})");
    // "name"less classes are dropped without a trace.
    EXPECT_EQ(LM::canonicalize(R"({"class":{"type":"Button"},"ui":{}})"), R"({"ui000":{}})");

    ::testing::internal::CaptureStdout();
    // On failure the result is an empty text and one line in the log; no exception reaches the
    // caller.
    EXPECT_EQ(LM::canonicalize(R"({"ui":)"), "");
    EXPECT_EQ(LM::canonicalize(R"({"ui":[1]})"), "");  // a node that is not an object
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(countOf(log, kFailure), 2) << log;
    EXPECT_EQ(LM::canonicalize(""), "");
}

// A media folder with layout files for the editor-mode includes.
class IncludeTest : public LoaderTest {
protected:
    void SetUp() override {
        // The base set-up comes first, and its TearDown, which is inherited, removes the provider
        // installed below.
        LoaderTest::SetUp();
        mMedia = orvex::test::tempDir() / "media";
        std::filesystem::create_directories(mMedia);
        write(mMedia / "outer.json", R"({"ui":{"type":"ColorLabel"},"layout":{"name":"inner","layer":1}})");
        write(mMedia / "inner.json", R"({"ui":{"type":"Button"}})");
        // This file really exists next to the media folder, so "../secret" tests the refusal of
        // the path and not just a missing file.
        write(orvex::test::tempDir() / "secret.json", R"({"ui":{"type":"TextLabel"}})");
        // The loader asks for the folder through this function, so it reads mMedia at the time of
        // the call and needs the fixture to be alive.
        LM::setIncludeFolderProvider([this] { return mMedia.string(); });
    }
    // The stream is a temporary that is closed at the end of the statement, so the text is on disk
    // before a test loads it.
    static void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }
    std::filesystem::path mMedia;
};

TEST_F(IncludeTest, IncludesComeFromTheMediaFolderOnly) {
    // Include containers are placed beside the target and not inside it, so the target needs a
    // parent of its own in which they can be counted.
    UIBase stage(&mRoot);
    UIBase target(&stage);
    {
        LayoutBase binder;
        binder.mEditorMode = true;
        ::testing::internal::CaptureStdout();
        // The negative layer puts the outer container before the target, and the layer of 1 inside
        // outer.json puts the inner container behind it. The target itself receives only its own
        // button.
        LM::createLayout(&target, binder, R"({"layout":{"name":"outer","layer":-1},"ui":{"type":"Button"}})");
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(log, "");
        // outer's container stands first beside the target; inner's beside outer's, last.
        ASSERT_EQ(stage.mChildren.size(), 3u);
        UIBase* outer = stage.mChildren[0];
        EXPECT_EQ(stage.mChildren[1], &target);
        UIBase* inner = stage.mChildren[2];
        ASSERT_EQ(outer->mChildren.size(), 1u);
        EXPECT_EQ(outer->mChildren[0]->className(), "ColorLabel");
        ASSERT_EQ(inner->mChildren.size(), 1u);
        EXPECT_EQ(inner->mChildren[0]->className(), "Button");
        // Each include has its own record, held by the record of the document that named it:
        // binder holds outer's, which holds inner's. Editor mode must be passed down, because
        // includes are followed in that mode only; without it inner.json would not be loaded.
        ASSERT_EQ(binder.mNested.size(), 1u);
        EXPECT_TRUE(binder.mNested.front()->mEditorMode);
        EXPECT_EQ(binder.mNested.front()->mNested.size(), 1u);
        ASSERT_EQ(target.mChildren.size(), 1u);
    }
    // The record took its include containers and their widgets with it.
    ASSERT_EQ(stage.mChildren.size(), 1u);
    EXPECT_EQ(target.mChildren.size(), 0u);

    // A valid name without a file is passed over silently, while a name with a path in it, or an
    // empty one, is refused with a message. None of them may leave a container in the stage or a
    // nested record in the binder.
    struct Case {
        const char* name;
        const char* include;
        bool logged;
    } refused[] = {{"missing file", "nothing_here", false},
                   {"parent folder", "../secret", true},
                   {"sub-folder", "sub/inner", true},
                   {"absolute", "/etc/passwd", true},
                   {"empty name", "", true}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        LayoutBase binder;
        binder.mEditorMode = true;
        // Building the document as a JSON value quotes the name correctly, whatever characters it
        // holds.
        const json doc = {{"layout", {{"name", c.include}}}};
        ::testing::internal::CaptureStdout();
        LM::createLayout(&target, binder, doc.dump().c_str());
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(stage.mChildren.size(), 1u);
        EXPECT_TRUE(binder.mNested.empty());
        EXPECT_EQ(log.find("include refused") != std::string::npos, c.logged) << log;
    }
}

// The record deletes each widget it built exactly once, even when the widget has been taken out of
// the tree or given another parent in the meantime.
TEST_F(LoaderTest, TheRecordOwnsWhatItBuiltChildrenFirst) {
    // Declared outside the block, so it outlives the record and can be inspected after the
    // deletion.
    UIBase otherParent;
    {
        struct Binder : LayoutBase {
            Editor::Button* detached = nullptr;
            Editor::Button* moved = nullptr;
        } binder;
        binder.bind({{"detached", Editor::boundMember(binder.detached)},
                     {"moved", Editor::boundMember(binder.moved)}});
        // Declared after binder and therefore destroyed before it: the record deletes its widgets
        // when their first parent is already gone.
        UIBase parent(&mRoot);
        // In the group, "temp" is the pattern for the items: item000 and item001 each become a
        // button with a text label of its own.
        LM::createLayoutCanonical(binder, &parent, R"({
            "ui000": {"type": "VerticalLayout", "ui000": {"type": "Button", "id": "detached",
                      "ui000": {"type": "UIBase"}}, "ui001": {"type": "HorizontalLayout"}},
            "ui001": {"type": "ButtonGroup", "temp": {"type": "Button", "ui000": {"type": "TextLabel"}},
                      "item000": {}, "item001": {}},
            "ui002": {"type": "Button", "id": "moved"}})");
        // Every widget stands after all of its descendants the record owns.
        std::vector<UIBase*> order(binder.mWidgets.begin(), binder.mWidgets.end());
        // The record's list runs from children to parents, so deleting from the front removes a
        // widget before its ancestors. The inner loop climbs from each widget to the common parent
        // and checks that every ancestor found in the list stands later.
        for (size_t i = 0; i < order.size(); ++i) {
            for (UIBase* p = order[i]->mParent; p && p != &parent; p = p->mParent) {
                auto it = std::find(order.begin(), order.end(), p);
                // Group items are ancestors that the record does not own, so they are not in the
                // list. The climb goes on past them to the group, which is.
                if (it != order.end()) {
                    EXPECT_GT(it - order.begin(), long(i));
                }
            }
        }
        // Group items belong to the group, their children to the record: 4 + (1 + 2) + 1.
        EXPECT_EQ(order.size(), 8u);
        ASSERT_NE(binder.detached, nullptr);
        ASSERT_NE(binder.moved, nullptr);
        // The button is now unreachable from the parent, so only the record's own list can still
        // lead to its deletion.
        binder.detached->setParent(nullptr);  // taken out of the tree, still owned
        binder.moved->setParent(&otherParent);
    }
    // The moved widget left its new parent when the record deleted it (once: the sanitizer build
    // reports a second delete or a leak).
    EXPECT_TRUE(otherParent.mChildren.empty());
}

}  // namespace
