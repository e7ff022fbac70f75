// Which state colour a widget draws with, by its own and its ancestors' flags, and when a colour
// draws nothing.
#include <gtest/gtest.h>

#include <vector>

#include "ui/ColorRules.h"
#include "ui/UIBase.h"

namespace {

using Editor::ColorBase;
using Editor::UIBase;

TEST(ColorRules, StatePriorityOverTheTree) {
    const std::vector<float> normal{1, 1, 1, 1}, disabled{0.5f, 0.5f, 0.5f, 1}, checked{1, 1, 0, 1},
        hovered{0, 1, 1, 1};
    // With all four colours set, the result depends on priority alone. onlyHover leaves the
    // disabled and checked colours empty, so those states have to fall through to the next colour
    // that is set.
    ColorBase all;
    all.color = normal;
    all.disableColor = disabled;
    all.checkColor = checked;
    all.hoverColor = hovered;
    ColorBase onlyHover;
    onlyHover.color = normal;
    onlyHover.hoverColor = hovered;

    struct Case {
        const char* what;
        bool parentDisabled, parentChecked, parentHovered, selfChecked;
        const ColorBase* colors;
        std::vector<float> expected;
    } cases[] = {
        {"no state", false, false, false, false, &all, normal},
        {"disabled ancestor wins over all", true, true, true, true, &all, disabled},
        {"checked before hovered", false, true, true, false, &all, checked},
        {"own check flag", false, false, false, true, &all, checked},
        {"hovered ancestor", false, false, true, false, &all, hovered},
        {"unset colours are skipped", true, true, false, false, &onlyHover, normal},
        {"unset colours are skipped, hover set", true, true, true, false, &onlyHover, hovered},
    };
    for (const Case& c : cases) {
        // A new pair per case keeps flags from leaking into the next one. The parent is declared
        // first, so it outlives the widget that points at it.
        UIBase parent;
        UIBase widget(&parent);
        parent.mDisable = c.parentDisabled;
        parent.mChecked = c.parentChecked;
        parent.mHovered = c.parentHovered;
        widget.mChecked = c.selfChecked;
        EXPECT_EQ(Editor::currentColor(*c.colors, &widget), c.expected) << c.what;
    }
    // Without a widget there are no flags to read, so the normal colour is expected even though
    // the other three are set.
    EXPECT_EQ(Editor::currentColor(all, nullptr), normal) << "no widget";
}

TEST(ColorRules, WhatDrawsNothing) {
    // Fewer than four components draw nothing. Otherwise alpha alone decides: 1e-5 still counts as
    // nothing and 2e-5 draws, and opaque black draws because its RGB values play no part.
    struct Case {
        std::vector<float> color;
        bool nothing;
    } cases[] = {
        {{}, true},
        {{1, 1, 1}, true},
        {{1, 1, 1, 0}, true},
        {{1, 1, 1, 1e-5f}, true},
        {{1, 1, 1, 2e-5f}, false},
        {{0, 0, 0, 1}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Editor::colorDrawsNothing(c.color), c.nothing) << c.color.size();
}

}  // namespace
