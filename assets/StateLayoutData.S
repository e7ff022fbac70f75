// The layouts of the editing states (layouts/editor_state_edit.json, aspect_menu.json,
// seek_scale.json, make_point_panel.json, split_screen.json, change_speed.json, aspect_bar.json,
// stabilization.json, hud.json, ai_track.json, gyro_editing.json, filter.json,
// color_correction.json, onecut.json), each copied byte for byte and followed by a zero byte. The
// folder is on the assembler's include path (statelayouts.cmake).
    .section .rodata.orvex_state_layouts, "a"
    .global orvexLayoutEditorStateEdit
    .type orvexLayoutEditorStateEdit, @object
orvexLayoutEditorStateEdit:
    .incbin "editor_state_edit.json"
    .byte 0
    .size orvexLayoutEditorStateEdit, . - orvexLayoutEditorStateEdit
    .global orvexLayoutAspectMenu
    .type orvexLayoutAspectMenu, @object
orvexLayoutAspectMenu:
    .incbin "aspect_menu.json"
    .byte 0
    .size orvexLayoutAspectMenu, . - orvexLayoutAspectMenu
    .global orvexLayoutSeekScale
    .type orvexLayoutSeekScale, @object
orvexLayoutSeekScale:
    .incbin "seek_scale.json"
    .byte 0
    .size orvexLayoutSeekScale, . - orvexLayoutSeekScale
    .global orvexLayoutMakePointPanel
    .type orvexLayoutMakePointPanel, @object
orvexLayoutMakePointPanel:
    .incbin "make_point_panel.json"
    .byte 0
    .size orvexLayoutMakePointPanel, . - orvexLayoutMakePointPanel
    .global orvexLayoutSplitScreen
    .type orvexLayoutSplitScreen, @object
orvexLayoutSplitScreen:
    .incbin "split_screen.json"
    .byte 0
    .size orvexLayoutSplitScreen, . - orvexLayoutSplitScreen
    .global orvexLayoutChangeSpeed
    .type orvexLayoutChangeSpeed, @object
orvexLayoutChangeSpeed:
    .incbin "change_speed.json"
    .byte 0
    .size orvexLayoutChangeSpeed, . - orvexLayoutChangeSpeed
    .global orvexLayoutAspectBar
    .type orvexLayoutAspectBar, @object
orvexLayoutAspectBar:
    .incbin "aspect_bar.json"
    .byte 0
    .size orvexLayoutAspectBar, . - orvexLayoutAspectBar
    .global orvexLayoutStabilization
    .type orvexLayoutStabilization, @object
orvexLayoutStabilization:
    .incbin "stabilization.json"
    .byte 0
    .size orvexLayoutStabilization, . - orvexLayoutStabilization
    .global orvexLayoutHud
    .type orvexLayoutHud, @object
orvexLayoutHud:
    .incbin "hud.json"
    .byte 0
    .size orvexLayoutHud, . - orvexLayoutHud
    .global orvexLayoutAiTrack
    .type orvexLayoutAiTrack, @object
orvexLayoutAiTrack:
    .incbin "ai_track.json"
    .byte 0
    .size orvexLayoutAiTrack, . - orvexLayoutAiTrack
    .global orvexLayoutGyroEditing
    .type orvexLayoutGyroEditing, @object
orvexLayoutGyroEditing:
    .incbin "gyro_editing.json"
    .byte 0
    .size orvexLayoutGyroEditing, . - orvexLayoutGyroEditing
    .global orvexLayoutFilter
    .type orvexLayoutFilter, @object
orvexLayoutFilter:
    .incbin "filter.json"
    .byte 0
    .size orvexLayoutFilter, . - orvexLayoutFilter
    .global orvexLayoutColorCorrection
    .type orvexLayoutColorCorrection, @object
orvexLayoutColorCorrection:
    .incbin "color_correction.json"
    .byte 0
    .size orvexLayoutColorCorrection, . - orvexLayoutColorCorrection
    .global orvexLayoutOneCut
    .type orvexLayoutOneCut, @object
orvexLayoutOneCut:
    .incbin "onecut.json"
    .byte 0
    .size orvexLayoutOneCut, . - orvexLayoutOneCut
    .section .note.GNU-stack, "", @progbits
