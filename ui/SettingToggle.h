#pragma once
// A single row of mutually exclusive option buttons (the option rows of the export dialogs): a
// column holding one button group built from the toggle's own built-in layout, which the toggle's
// record owns. UI thread only.
#include <functional>
#include <string>
#include <vector>

#include "ui/LayoutBase.h"
#include "ui/VerticalLayout.h"

namespace Editor {

class Button;
class ButtonGroup;

// One option: a localisation tag or a literal caption, and the value its button carries.
struct SettingToggleItem {
    std::string text;
    int userData = 0;
};

class SettingToggle : public VerticalLayout {
public:
    SettingToggle();

    // The column's keys, then "items" (an array of strings) as the options.
    void initLayout(LayoutBase& binder, nlohmann::json& node) override;
    // Replaces the options and checks the first one with notification. A caption that shrinks to
    // fit (warpLength -1) is fitted into its option's field, so a long text never runs past it.
    void setItems(const std::vector<SettingToggleItem>& items);
    int getCheckIndex() const;
    // The checked option's button, else the first; null without options.
    UIBase* getCheckedItem() const;
    void setCheckCallback(std::function<void(const UIBase* item, int index)> callback);

    // Points kept free on each side of a fitted caption.
    static constexpr int kCaptionMargin = 4;

    struct SettingToggleLayout : LayoutBase {
        ButtonGroup* settings = nullptr;
    } mLayout;

private:
    static void fitCaption(Button& button);
};

// The JSON snippet of one option, made with the JSON library so that any caption text stays a
// JSON string: {"ui001":{"text":...},"userData":...}.
std::string settingToggleSnippet(const SettingToggleItem& item);

}  // namespace Editor
