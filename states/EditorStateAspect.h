#pragma once
// The aspect state (modes 8 and 99, the latter for photos): a bar of three output aspects (9:16,
// 16:9, 1:1) over covers that darken the top and bottom of the view. Choosing one sets the view's
// aspect and the aspect key frame at time 0; the done button or leaving on the desktop saves it.
//
// Threads: UI thread only.
#include "states/EditorStateEditBase.h"

namespace Editor {

class ImageLabel;

class EditorStateAspect : public EditorStateEditBase {
public:
    struct AspectBarLayout : LayoutBase {
        AspectBarLayout();
        ButtonGroup* aspectBG = nullptr;
        ImageLabel* coverButtom = nullptr;
        ImageLabel* coverTop = nullptr;
    };

    EditorStateAspect(UIBase* parent, KeyFrameType mode, EditorMode editorMode);
    ~EditorStateAspect() override;

    AspectBarLayout mBar;
};

}  // namespace Editor
