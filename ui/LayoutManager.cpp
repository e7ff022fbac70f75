/*
 * Builds widget trees from layout text. createLayout has canonicalize number the repeated keys and
 * expand classes, picks the document section for the device form, and passes the members on to
 * createWidget, which recurses into the "ui" children. Finished widgets land in the binder,
 * children before their parent, and ids registered there beforehand receive their pointers. The
 * readers below turn single JSON values into colours, anchors, texture ids and sizes. The device
 * form, the player-mode flag and the include folder are looked up at build time, so a change
 * affects later builds only.
 */
#include "ui/LayoutManager.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assets/ResourceRegistry.h"
#include "base/DeviceInfo.h"
#include "base/Log.h"
#include "ui/BlurLabelBlockEvent.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ColorLabel.h"
#include "ui/ColorLabelBlockEvent.h"
#include "ui/HorizontalLayout.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutBase.h"
#include "ui/PopMenuBlockEvent.h"
#include "ui/ProgressBar.h"
#include "ui/ScrollBar.h"
#include "ui/ScrollBarVertical.h"
#include "ui/SeekBarSimple.h"
#include "ui/SettingToggle.h"
#include "ui/SliderBase.h"
#include "ui/TextLabel.h"
#include "ui/UIBase.h"
#include "ui/VerticalLayout.h"
#include "ui/Wheel.h"

bool gPlayerMode = false;

namespace Editor {
namespace LayoutManager {

namespace {

using nlohmann::json;

const char* const kFailure = "LayoutManager::createLayout json::parse failed";

// Without device info the desktop form applies. The result is a bit mask, so callers test bits and
// their test order decides when several are set.
int currentForm() {
    return gDeviceInfo ? gDeviceInfo->form : FORM_DESKTOP;
}

// A function-local static is constructed on first use, so a provider can be installed even during
// static initialisation. It is returned by reference for the setter to assign.
std::function<std::string()>& includeFolderProvider() {
    static std::function<std::string()> provider;
    return provider;
}

std::string includeFolder() {
    const auto& provider = includeFolderProvider();
    if (provider) return provider();
    // The error-code overload does not throw on a lookup failure; the folder is then empty and the
    // include path becomes relative.
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}

// An include names a layout file beside the opened media; anything that could leave that folder
// ("../", an absolute path, a sub-folder) is refused.
bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

// Type names match exactly, case included. Null for an unknown or empty name makes createWidget
// drop the node together with its children. The widgets start detached; createWidget sets the
// parent.
UIBase* makeWidget(const std::string& type) {
    if (type == "UIBase") return new UIBase();
    if (type == "VerticalLayout") return new VerticalLayout();
    if (type == "HorizontalLayout") return new HorizontalLayout();
    if (type == "TextLabel") return new TextLabel(nullptr);
    if (type == "ColorLabel") return new ColorLabel();
    if (type == "ColorLabelBlockEvent") return new ColorLabelBlockEvent();
    if (type == "PopMenuBlockEvent") return new PopMenuBlockEvent();
    if (type == "BlurLabelBlockEvent") return new BlurLabelBlockEvent(nullptr);
    if (type == "ImageLabel") return new ImageLabel(nullptr);
    if (type == "Button") return new Button();
    if (type == "ButtonGroup") return new ButtonGroup();
    if (type == "SettingToggle") return new SettingToggle();
    if (type == "ProgressBar") return new ProgressBar();
    if (type == "ScrollBar") return new ScrollBar();
    if (type == "ScrollBarVertical") return new ScrollBarVertical();
    if (type == "SeekBarSimple") return new SeekBarSimple();
    if (type == "SliderBase") return new SliderBase();
    if (type == "Wheel") return new Wheel();
    return nullptr;
}

// A non-object entry or a "name" that is not a string throws into createLayout's handler and ends
// the outer build, whereas a refused name or an unreadable file only skips this include.
void includeLayout(UIBase* parent, LayoutBase& binder, const json& entry) {
    const std::string name = entry.value("name", std::string());
    if (!isPlainFileName(name)) {
        logWarning("LayoutManager::createLayout include refused [%s]", name.c_str());
        return;
    }
    const std::filesystem::path path =
        std::filesystem::u8path(includeFolder()) / std::filesystem::u8path(name + ".json");
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();

    auto* nested = new LayoutBase();
    // Handed to the binder at once, so the record is already owned if reading "layer" below
    // throws.
    binder.mNested.push_back(nested);
    // Lets the included file build its "onlyEditor" nodes and contain further includes.
    nested->mEditorMode = true;
    const int layer = entry.value("layer", 0);
    // The include stands beside the target and fills the target's own parent.
    UIBase* container = new UIBase(parent ? (parent->mParent ? parent->mParent : parent) : nullptr);
    if (layer == -1) container->sendToBack();
    if (layer == 1) container->bringToFront();
    nested->mWidgets.push_back(container);
    // The inner call catches its own exceptions, so a broken included file does not stop the outer
    // build.
    createLayout(container, *nested, text.str().c_str());
}

}  // namespace

void setIncludeFolderProvider(std::function<std::string()> provider) {
    // Passing an empty function restores the current-folder default.
    includeFolderProvider() = std::move(provider);
}

// Exceptions from parsing, includes and widget building all end in the one handler below, so the
// first malformed node stops the members after it.
void createLayout(UIBase* parent, LayoutBase& binder, const char* text) {
    const std::string source =
        binder.mCanonical ? std::string(text ? text : "") : canonicalize(text ? text : "");
    try {
        json doc = json::parse(source);
        if (doc.is_object()) {
            const int form = currentForm();
            const char* section = nullptr;
            // The sections are tried in the order desktop, 0xE, camera screen, and only one name
            // is chosen; mergeFormSection tests the camera bit before 0xE and moves on when a
            // section is absent.
            if (form & FORM_DESKTOP) {
                section = "pc";
            } else if (form & 0xE) {
                section = "ph";
            } else if (form & FORM_CAMERA_SCREEN) {
                section = "px";
            }
            if (section) {
                // The chosen section replaces the whole document. With "pc" and "pc_player_mode"
                // both present on a desktop, player mode keeps only the latter and normal mode
                // only the former. If neither exists, the document is used as it stands.
                const std::string playerSection = std::string(section) + "_player_mode";
                if (gPlayerMode && doc.contains(playerSection)) {
                    json chosen = doc[playerSection];
                    doc = std::move(chosen);
                } else if (doc.contains(section)) {
                    json chosen = doc[section];
                    doc = std::move(chosen);
                }
            }
        }
        // The library's default object type iterates in key order, not text order. "parent"
        // therefore comes before "ui000", and the parent's own settings are applied before its
        // "ui" children are built.
        for (auto& [key, value] : doc.items()) {
            if (key == "parent") {
                mergeFormSection(value);
                // A throwaway record with an empty id map: configuring the existing parent binds
                // no ids of the real binder, and the record is destroyed at the end of this
                // branch.
                LayoutBase scratch;
                if (parent) {
                    parent->initLayout(scratch, value);
                    parent->updateLayout();
                }
            } else if (key == "layout" && binder.mEditorMode) {
                includeLayout(parent, binder, value);
            } else {
                // Outside editor mode a "layout" member also arrives here, and yields nothing
                // unless it carries a known "type".
                UIBase* widget = createWidget(parent, binder, value);
                if (widget) binder.mWidgets.push_back(widget);
            }
        }
    } catch (const std::exception&) {
        logError("%s\n", kFailure);
    }
    if (parent) parent->updateLayout();
}

void createLayoutCanonical(LayoutBase& binder, UIBase* parent, const char* text) {
    // The flag stays set, so later createLayout calls with this binder also skip canonicalisation.
    binder.mCanonical = true;
    createLayout(parent, binder, text);
}

UIBase* createWidget(UIBase* parent, LayoutBase& binder, json& node) {
    // Merged before anything is read, so a form section can override "type", "onlyEditor" or any
    // other key. A node that is not an object passes through the merge untouched and throws at the
    // next statement.
    mergeFormSection(node);
    if (node.value("onlyEditor", false) && !binder.mEditorMode) return nullptr;
    std::string type;
    // Checked by hand because value() would throw on a "type" of another kind; here it becomes an
    // empty name and the node is skipped.
    if (auto it = node.find("type"); it != node.end() && it->is_string()) type = it->get<std::string>();
    UIBase* widget = makeWidget(type);
    if (!widget) return nullptr;

    widget->setParent(parent);
    widget->initLayout(binder, node);

    // Applied after initLayout, so colours from the node replace whatever initLayout left in these
    // fields.
    if (auto* colors = dynamic_cast<ColorBase*>(widget)) {
        std::vector<float> c = readColor(node, "color");
        // An empty vector means the key is absent and keeps the current colour. A present but
        // unreadable value comes back as four zeros and does overwrite it. "normalColor" wins over
        // "color" because it is read second.
        if (!c.empty()) colors->color = c;
        c = readColor(node, "normalColor");
        if (!c.empty()) colors->color = c;
        // These three are assigned even when empty, so a missing key clears the field.
        colors->checkColor = readColor(node, "checkColor");
        colors->hoverColor = readColor(node, "hoverColor");
        colors->disableColor = readColor(node, "disableColor");
        // Points; whoever draws the rim multiplies by UI_SCALE once.
        colors->outLine = static_cast<float>(static_cast<int>(node.value("outLine", 0.0)));
    }

    std::string id;
    if (auto it = node.find("id"); it != node.end() && it->is_string()) id = it->get<std::string>();
    if (!id.empty()) {
        auto bound = binder.mIdMap.find(id);
        // Ids without a registered member are ignored. When two nodes share an id, the one built
        // later keeps the member; a parent is bound before its children.
        if (bound != binder.mIdMap.end()) *bound->second = widget;
    }

    for (auto& [key, value] : node.items()) {
        // The prefix must be followed by something, as in "ui000"; a bare "ui" is not a child
        // here. Values that are not objects are passed over instead of throwing.
        if (key.size() > 2 && key.compare(0, 2, "ui") == 0 && value.is_object()) {
            UIBase* child = createWidget(widget, binder, value);
            // The child is appended here and this widget later by the caller, so a parent A with
            // child B is stored as B, A. LayoutBase's destructor depends on that order.
            if (child) binder.mWidgets.push_back(child);
        }
    }
    // Runs once the whole subtree is attached.
    widget->updateLayout();
    return widget;
}

// Nested objects are merged key by key, other values are replaced. On a desktop, {"width": 10,
// "pc": {"width": 20}} ends with width 20.
void mergeFormSection(json& node) {
    if (!node.is_object()) return;
    const int form = currentForm();
    const char* section = nullptr;
    if ((form & FORM_DESKTOP) && node.contains("pc")) {
        section = "pc";
    } else if ((form & FORM_CAMERA_SCREEN) && node.contains("px")) {
        section = "px";
    } else if ((form & 0xE) && node.contains("ph")) {
        section = "ph";
    }
    if (!section) return;
    // Copied because update writes into the very object that holds the section.
    const json patch = node[section];
    if (patch.is_object()) {
        node.update(patch, true);
    }
}

namespace {

// The counter of the innermost open brace; the bottom entry serves text outside any brace.
struct CounterStack {
    std::vector<int> counters{0};
    void push() { counters.push_back(0); }
    void pop() {
        // The bottom entry is never removed, so a surplus closing brace cannot leave next()
        // without a counter.
        if (counters.size() > 1) counters.pop_back();
    }
    int next() { return counters.back()++; }
};

// Whether the complete quoted string `word` starts at the double quote at i, its closing quote
// inside the text.
bool quotedAt(const std::string& text, size_t i, const char* word) {
    const size_t len = std::char_traits<char>::length(word);
    // The closing quote is part of the match, so "item" is found but "items" is not. The length
    // test comes first and keeps the index within the text.
    return i + len + 1 < text.size() && text.compare(i + 1, len, word) == 0 && text[i + len + 1] == '"';
}

// Zero padding makes key order equal authored order: "ui002" sorts before "ui010", where "ui2"
// would sort after "ui10". This holds for numbers up to 999; "ui1000" sorts before "ui101".
std::string numberedKey(const char* word, int n) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "\"%s%03d\"", word, n);
    return buffer;
}

}  // namespace

// Works in two passes. The text pass strips comments and numbers the repeated keys, which must
// happen before parsing because a JSON object keeps just one value per key. The second pass parses
// the result, collects the classes and expands them.
std::string canonicalize(const char* input) {
    const std::string text = input ? input : "";
    if (text.empty()) return {};
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    CounterStack ui, item, content;
    // Unlike the other three counters this one ignores braces and runs through the whole text.
    int classCounter = 0;
    bool inComment = false;
    size_t i = 0;
    // The loop stops one character early because the comment test reads text[i + 1]. The empty
    // text was returned above, so the subtraction cannot wrap.
    const size_t last = text.size() - 1;
    while (i < last) {
        const char c = text[i];
        if (inComment) {
            if (c == '\n') {
                out += c;
                inComment = false;
            }
            ++i;
            continue;
        }
        if (c == '/' && text[i + 1] == '/') {
            inComment = true;
            i += 2;
            continue;
        }
        if (c == '{') {
            // Each brace starts its own numbering, and closing it resumes the outer one:
            // {"ui":{"ui":{}},"ui":{}} becomes {"ui000":{"ui000":{}},"ui001":{}}.
            ui.push();
            item.push();
            content.push();
            out += c;
            ++i;
            continue;
        }
        if (c == '}') {
            ui.pop();
            item.pop();
            content.pop();
            out += c;
            ++i;
            continue;
        }
        if (c == '"') {
            const char* word = nullptr;
            int n = 0;
            if (quotedAt(text, i, "content")) {
                word = "content";
                n = content.next();
            } else if (quotedAt(text, i, "class")) {
                word = "class";
                n = classCounter++;
            } else if (quotedAt(text, i, "item")) {
                word = "item";
                n = item.next();
            } else if (quotedAt(text, i, "ui")) {
                word = "ui";
                n = ui.next();
            }
            if (word) {
                out += numberedKey(word, n);
                // Skips the word and both its quotes, so "item" advances by 6.
                i += std::char_traits<char>::length(word) + 2;
                continue;
            }
        }
        out += c;
        ++i;
    }
    // The last character is copied as it is, even inside a comment; a numbered key may have
    // consumed it already.
    if (i == last) out += text[last];

    try {
        json doc = json::parse(out);
        std::map<std::string, json> classes;
        // Only top-level members can define classes. Key order puts "class000" before "parent" and
        // "ui000", so the definitions are collected before those members are expanded. A top-level
        // array fails here, since key() exists only for objects.
        for (auto it = doc.begin(); it != doc.end();) {
            const std::string& key = it.key();
            if (key.size() > 4 && key.find("class") != std::string::npos) {
                if (it->is_object()) {
                    const std::string name = it->value("name", std::string());
                    if (!name.empty()) {
                        // The stored copy loses "name", so nodes using the class do not inherit
                        // it. A repeated class name keeps the last definition, and a class without
                        // a name is dropped.
                        json stored = *it;
                        stored.erase("name");
                        classes[name] = std::move(stored);
                    }
                }
                it = doc.erase(it);
                continue;
            }
            // Throws for a top-level member that is not an object, which fails the whole text.
            expandClasses(*it, classes);
            ++it;
        }
        return doc.dump();
    } catch (const std::exception&) {
        logError("%s\n", kFailure);
        // createLayout then tries to parse the empty text, which fails as well, so the same
        // message is logged twice.
        return {};
    }
}

std::string readClassName(const json& node) {
    if (!node.is_object())
        throw json::type_error::create(306, "class name of a node that is not an object", &node);
    auto it = node.find("type");
    if (it == node.end()) return "UIBase";
    // A type that is not a string gives an empty name, which matches no class because only
    // non-empty names are stored.
    return it->is_string() ? it->get<std::string>() : std::string();
}

// The class serves as the base and the node's own keys win. With class "Title" {"type":
// "TextLabel", "size": 20}, a node {"type": "Title", "size": 30} becomes {"type": "TextLabel",
// "size": 30}. The type taken from the class is not looked up again.
void expandClasses(json& node, const std::map<std::string, json>& classes) {
    const std::string name = readClassName(node);
    if (auto cls = classes.find(name); cls != classes.end()) {
        // The node's type only names the class; left in place, it would overwrite the class's real
        // widget type in the update.
        node.erase("type");
        json expanded = cls->second;
        expanded.update(node, true);
        node = std::move(expanded);
    }
    // Runs on the expanded node, so children that came from the class body are expanded too.
    for (auto& [key, value] : node.items()) {
        if (!value.is_object()) continue;
        if (key.size() < 4 || key.find("item") == std::string::npos) {
            expandClasses(value, classes);
        } else if (node.contains("temp") && node["temp"].is_object()) {
            // Items keep their authored form: the template merge happens when they are built.
            // Expanding a merged copy only checks that they would expand.
            json merged = node["temp"];
            merged.update(value, true);
            expandClasses(merged, classes);
        }
    }
}

// Callers can tell two failures apart: an empty result means the key is missing, four zeros mean
// the value was present but unreadable. Components are red, green, blue, alpha.
std::vector<float> readColor(const json& node, const std::string& key) {
    if (!node.is_object()) return {};
    auto it = node.find(key);
    if (it == node.end()) return {};
    std::vector<float> c{0, 0, 0, 0};
    if (it->is_number()) {
        const float v = it->get<float>();
        // A single number is an opaque grey: 0.5 gives {0.5, 0.5, 0.5, 1}.
        return {v, v, v, 1};
    }
    if (it->is_array()) {
        if (it->size() != 4) return c;
        for (const auto& e : *it) {
            if (!e.is_number()) return c;
        }
        for (int i = 0; i < 4; ++i) c[i] = (*it)[i].get<float>();
        return c;
    }
    if (it->is_string()) {
        const std::string s = it->get<std::string>();
        // Needs all eight digits: "#FF800040" gives about {1, 0.502, 0, 0.251}. A six-digit form
        // falls through to the name lookup and ends as zeros.
        if (s.size() == 9 && s[0] == '#') {
            std::string hex;
            for (char ch : s.substr(1)) {
                // Dropping a bad character leaves fewer than eight digits, so the size test
                // rejects the string before stoi could throw.
                if (std::isxdigit(static_cast<unsigned char>(ch))) hex += static_cast<char>(std::toupper(ch));
            }
            if (hex.size() == 8) {
                for (int i = 0; i < 4; ++i) c[i] = std::stoi(hex.substr(i * 2, 2), nullptr, 16) / 255.0f;
            }
            return c;
        }
        static const std::map<std::string, std::vector<float>> kNamed = {{"none", {0, 0, 0, 0}},
                                                                         {"black", {0, 0, 0, 1}},
                                                                         {"white", {1, 1, 1, 1}},
                                                                         {"gray", {0.5f, 0.5f, 0.5f, 1}},
                                                                         {"yellow", {1, 0.797f, 0, 1}}};
        if (auto named = kNamed.find(s); named != kNamed.end()) return named->second;
    }
    return c;
}

std::vector<float> readRelative(const json& node) {
    // The horizontal pair comes first, then the vertical pair with 1 at the top: "right_top" is
    // {1, 1, 1, 1} and "left_full" is {0, 0, 0, 1}.
    static const std::map<std::string, std::vector<float>> kAnchors = {{"full", {0, 1, 0, 1}},
                                                                       {"full_top", {0, 1, 1, 1}},
                                                                       {"full_center", {0, 1, 0.5f, 0.5f}},
                                                                       {"full_bottom", {0, 1, 0, 0}},
                                                                       {"left_top", {0, 0, 1, 1}},
                                                                       {"left_center", {0, 0, 0.5f, 0.5f}},
                                                                       {"left_bottom", {0, 0, 0, 0}},
                                                                       {"left_full", {0, 0, 0, 1}},
                                                                       {"center_top", {0.5f, 0.5f, 1, 1}},
                                                                       {"center", {0.5f, 0.5f, 0.5f, 0.5f}},
                                                                       {"center_bottom", {0.5f, 0.5f, 0, 0}},
                                                                       {"center_full", {0.5f, 0.5f, 0, 1}},
                                                                       {"right_top", {1, 1, 1, 1}},
                                                                       {"right_center", {1, 1, 0.5f, 0.5f}},
                                                                       {"right_bottom", {1, 1, 0, 0}},
                                                                       {"right_full", {1, 1, 0, 1}}};
    std::vector<float> r{0, 1, 0, 1};
    auto it = node.find("relative");
    if (it == node.end()) return r;
    if (it->is_string()) {
        if (auto a = kAnchors.find(it->get<std::string>()); a != kAnchors.end()) return a->second;
        // An unknown anchor name behaves like "full".
        return r;
    }
    return readFloat4(node, "relative", r);
}

// One number fills all four places. A wrong length or a non-numeric element returns the fallback,
// not zeros as in readColor.
std::vector<float> readFloat4(const json& node, const std::string& key, std::vector<float> fallback) {
    auto it = node.find(key);
    if (it == node.end()) return fallback;
    if (it->is_number()) {
        const float v = it->get<float>();
        return {v, v, v, v};
    }
    if (it->is_array() && it->size() == 4) {
        for (const auto& e : *it) {
            if (!e.is_number()) return fallback;
        }
        return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>(), (*it)[3].get<float>()};
    }
    return fallback;
}

unsigned readTextureId(const json& node, const std::string& key) {
    if (!node.is_object()) return 0;
    auto it = node.find(key);
    if (it == node.end()) return 0;
    if (it->is_string()) {
        auto named = gTextureNames.find(it->get<std::string>());
        // An unregistered name gives 0, the same result as a missing key.
        return named == gTextureNames.end() ? 0u : static_cast<unsigned>(named->second);
    }
    if (it->is_number_integer()) return static_cast<unsigned>(it->get<int64_t>());
    // Goes through int64_t because converting a negative double straight to unsigned is undefined;
    // this way it wraps like the integer case above.
    if (it->is_number_float()) return static_cast<unsigned>(static_cast<int64_t>(it->get<double>()));
    return 0;
}

// Numbers are truncated, so 12.9 gives 12. "fill" must be the entire string and returns the marker
// -2; other strings are evaluated as expressions.
int readSize(const json& node, const std::string& key, int fallback) {
    auto it = node.find(key);
    if (it == node.end()) return fallback;
    if (it->is_number()) return static_cast<int>(it->get<double>());
    if (!it->is_string()) return fallback;
    std::string text = it->get<std::string>();
    if (text == "fill") return -2;
    const int form = currentForm();
    const bool desktop = (form & FORM_DESKTOP) != 0;
    // Exactly one form, or none, is picked here, with desktop ahead of camera screen and camera
    // screen ahead of phone.
    const bool camera = !desktop && (form & FORM_CAMERA_SCREEN);
    const bool phone = !desktop && !camera && (form & 0xE);
    // Ascending name order; only the first occurrence of each is replaced.
    const std::pair<const char*, int> names[] = {{"menu_height", phone ? 70 : 0},
                                                 {"nav_bar_height", gNavBarHeight},
                                                 {"seek_bar_height", camera  ? 120
                                                                     : phone ? 50
                                                                             : 60},
                                                 {"status_bar_height", gStatusBarHeight}};
    // Names become digits before evaluation: on a desktop "seek_bar_height+10" turns into "60+10"
    // and gives 70.
    for (const auto& [name, value] : names) {
        const size_t pos = text.find(name);
        if (pos != std::string::npos)
            text.replace(pos, std::char_traits<char>::length(name), std::to_string(value));
    }
    return evalExpression(text);
}

// Evaluates strictly left to right: "100-20+5" goes 100, 80, 85. Stream extraction skips spaces.
int evalExpression(const std::string& text) {
    std::istringstream in(text);
    int result = 0;
    if (!(in >> result)) return 0;
    for (;;) {
        char op = 0;
        int value = 0;
        // A dangling operator or a number outside the int range fails the read, and the sum
        // reached so far is returned: "10+" gives 10.
        if (!(in >> op >> value)) break;
        if (op == '+') result += value;
        if (op == '-') result -= value;
    }
    return result;
}

}  // namespace LayoutManager
}  // namespace Editor
