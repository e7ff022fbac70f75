// The built-in layouts (layouts/*.json), each copied byte for byte and followed by a zero byte.
// The folder is on the assembler's include path (layouts.cmake).
    .section .rodata.orvex_layouts, "a"
    .global orvexLayoutMessageDialog
    .type orvexLayoutMessageDialog, @object
orvexLayoutMessageDialog:
    .incbin "message_dialog.json"
    .byte 0
    .size orvexLayoutMessageDialog, . - orvexLayoutMessageDialog
    .global orvexLayoutToast
    .type orvexLayoutToast, @object
orvexLayoutToast:
    .incbin "toast.json"
    .byte 0
    .size orvexLayoutToast, . - orvexLayoutToast
    .global orvexLayoutSettingToggle
    .type orvexLayoutSettingToggle, @object
orvexLayoutSettingToggle:
    .incbin "setting_toggle.json"
    .byte 0
    .size orvexLayoutSettingToggle, . - orvexLayoutSettingToggle
    .global orvexLayoutSlidingTabs
    .type orvexLayoutSlidingTabs, @object
orvexLayoutSlidingTabs:
    .incbin "sliding_tabs.json"
    .byte 0
    .size orvexLayoutSlidingTabs, . - orvexLayoutSlidingTabs
    .global orvexLayoutDebugLabel
    .type orvexLayoutDebugLabel, @object
orvexLayoutDebugLabel:
    .incbin "debug_label.json"
    .byte 0
    .size orvexLayoutDebugLabel, . - orvexLayoutDebugLabel
    .global orvexLayoutExportingPanel
    .type orvexLayoutExportingPanel, @object
orvexLayoutExportingPanel:
    .incbin "exporting_panel.json"
    .byte 0
    .size orvexLayoutExportingPanel, . - orvexLayoutExportingPanel
    .global orvexLayoutExplorerPanel
    .type orvexLayoutExplorerPanel, @object
orvexLayoutExplorerPanel:
    .incbin "explorer_panel.json"
    .byte 0
    .size orvexLayoutExplorerPanel, . - orvexLayoutExplorerPanel
    .global orvexLayoutEditorMenu
    .type orvexLayoutEditorMenu, @object
orvexLayoutEditorMenu:
    .incbin "editor_menu.json"
    .byte 0
    .size orvexLayoutEditorMenu, . - orvexLayoutEditorMenu
    .global orvexLayoutRotationZPanel
    .type orvexLayoutRotationZPanel, @object
orvexLayoutRotationZPanel:
    .incbin "rotationz_panel.json"
    .byte 0
    .size orvexLayoutRotationZPanel, . - orvexLayoutRotationZPanel
    .global orvexLayoutMoreInfoPanel
    .type orvexLayoutMoreInfoPanel, @object
orvexLayoutMoreInfoPanel:
    .incbin "more_info_panel.json"
    .byte 0
    .size orvexLayoutMoreInfoPanel, . - orvexLayoutMoreInfoPanel
    .global orvexLayoutSettingPanel
    .type orvexLayoutSettingPanel, @object
orvexLayoutSettingPanel:
    .incbin "setting_panel.json"
    .byte 0
    .size orvexLayoutSettingPanel, . - orvexLayoutSettingPanel
    .global orvexLayoutLanguagePanel
    .type orvexLayoutLanguagePanel, @object
orvexLayoutLanguagePanel:
    .incbin "language_panel.json"
    .byte 0
    .size orvexLayoutLanguagePanel, . - orvexLayoutLanguagePanel
    .global orvexLayoutGpuAccePanel
    .type orvexLayoutGpuAccePanel, @object
orvexLayoutGpuAccePanel:
    .incbin "gpu_acce_panel.json"
    .byte 0
    .size orvexLayoutGpuAccePanel, . - orvexLayoutGpuAccePanel

    .global orvexLayoutExportSetting
    .type orvexLayoutExportSetting, @object
orvexLayoutExportSetting:
    .incbin "export_setting.json"
    .byte 0
    .size orvexLayoutExportSetting, . - orvexLayoutExportSetting

    .section .note.GNU-stack, "", @progbits
