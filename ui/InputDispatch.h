#pragma once
// Routing of one gesture event into the widget tree. UI thread only.

namespace Editor {
class UIBase;
}

// Offers the event to the widget's subtree, last child first, and then to the widget itself
// when (x, y) lies within its screen rectangle (hover goes by without a rectangle test). The
// first widget that returns true consumes it. x, y is the hit-test point, v1, v2 the values
// handed to the widget operation. Hidden widgets and their subtrees are skipped.
bool dispatchInput(Editor::UIBase* widget, int type, float x, float y, float v1, float v2);
