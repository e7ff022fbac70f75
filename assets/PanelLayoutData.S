// The layouts of the about, "me", welcome and watermark screens (layouts/*.json) and the parts
// of the privacy policy (privacy/*.txt), each copied byte for byte and followed by a zero byte.
// Both folders are on the assembler's include path (panellayouts.cmake).
    .section .rodata.orvex_panel_layouts, "a"
    .global orvexLayoutAboutPanel
    .type orvexLayoutAboutPanel, @object
orvexLayoutAboutPanel:
    .incbin "about_panel.json"
    .byte 0
    .size orvexLayoutAboutPanel, . - orvexLayoutAboutPanel
    .global orvexLayoutPhoneHomeMenu
    .type orvexLayoutPhoneHomeMenu, @object
orvexLayoutPhoneHomeMenu:
    .incbin "phone_home_menu.json"
    .byte 0
    .size orvexLayoutPhoneHomeMenu, . - orvexLayoutPhoneHomeMenu
    .global orvexLayoutMePanel
    .type orvexLayoutMePanel, @object
orvexLayoutMePanel:
    .incbin "me_panel.json"
    .byte 0
    .size orvexLayoutMePanel, . - orvexLayoutMePanel
    .global orvexLayoutLanguageSettingDialog
    .type orvexLayoutLanguageSettingDialog, @object
orvexLayoutLanguageSettingDialog:
    .incbin "language_setting_dialog.json"
    .byte 0
    .size orvexLayoutLanguageSettingDialog, . - orvexLayoutLanguageSettingDialog
    .global orvexLayoutMePanelAboutDialog
    .type orvexLayoutMePanelAboutDialog, @object
orvexLayoutMePanelAboutDialog:
    .incbin "me_about_dialog.json"
    .byte 0
    .size orvexLayoutMePanelAboutDialog, . - orvexLayoutMePanelAboutDialog
    .global orvexLayoutWelcomePanel
    .type orvexLayoutWelcomePanel, @object
orvexLayoutWelcomePanel:
    .incbin "welcome_panel.json"
    .byte 0
    .size orvexLayoutWelcomePanel, . - orvexLayoutWelcomePanel
    .global orvexLayoutWatermarkPanel
    .type orvexLayoutWatermarkPanel, @object
orvexLayoutWatermarkPanel:
    .incbin "watermark_panel.json"
    .byte 0
    .size orvexLayoutWatermarkPanel, . - orvexLayoutWatermarkPanel
    .global orvexLayoutMePanelWatermarkDialog
    .type orvexLayoutMePanelWatermarkDialog, @object
orvexLayoutMePanelWatermarkDialog:
    .incbin "me_watermark_dialog.json"
    .byte 0
    .size orvexLayoutMePanelWatermarkDialog, . - orvexLayoutMePanelWatermarkDialog
    .global orvexPrivacyEn1
    .type orvexPrivacyEn1, @object
orvexPrivacyEn1:
    .incbin "privacy_en_1.txt"
    .byte 0
    .size orvexPrivacyEn1, . - orvexPrivacyEn1
    .global orvexPrivacyEn2
    .type orvexPrivacyEn2, @object
orvexPrivacyEn2:
    .incbin "privacy_en_2.txt"
    .byte 0
    .size orvexPrivacyEn2, . - orvexPrivacyEn2
    .global orvexPrivacyEn3
    .type orvexPrivacyEn3, @object
orvexPrivacyEn3:
    .incbin "privacy_en_3.txt"
    .byte 0
    .size orvexPrivacyEn3, . - orvexPrivacyEn3
    .global orvexPrivacyEn4
    .type orvexPrivacyEn4, @object
orvexPrivacyEn4:
    .incbin "privacy_en_4.txt"
    .byte 0
    .size orvexPrivacyEn4, . - orvexPrivacyEn4
    .global orvexPrivacyZh1
    .type orvexPrivacyZh1, @object
orvexPrivacyZh1:
    .incbin "privacy_zh_1.txt"
    .byte 0
    .size orvexPrivacyZh1, . - orvexPrivacyZh1
    .global orvexPrivacyZh2
    .type orvexPrivacyZh2, @object
orvexPrivacyZh2:
    .incbin "privacy_zh_2.txt"
    .byte 0
    .size orvexPrivacyZh2, . - orvexPrivacyZh2
    .global orvexPrivacyZh3
    .type orvexPrivacyZh3, @object
orvexPrivacyZh3:
    .incbin "privacy_zh_3.txt"
    .byte 0
    .size orvexPrivacyZh3, . - orvexPrivacyZh3
    .global orvexPrivacyZh4
    .type orvexPrivacyZh4, @object
orvexPrivacyZh4:
    .incbin "privacy_zh_4.txt"
    .byte 0
    .size orvexPrivacyZh4, . - orvexPrivacyZh4

    .global orvexLayoutConnectCamera
    .type orvexLayoutConnectCamera, @object
orvexLayoutConnectCamera:
    .incbin "connect_camera.json"
    .byte 0
    .size orvexLayoutConnectCamera, . - orvexLayoutConnectCamera
    .global orvexLayoutCameraHelpDialog
    .type orvexLayoutCameraHelpDialog, @object
orvexLayoutCameraHelpDialog:
    .incbin "camera_help_dialog.json"
    .byte 0
    .size orvexLayoutCameraHelpDialog, . - orvexLayoutCameraHelpDialog
    .section .note.GNU-stack, "", @progbits
