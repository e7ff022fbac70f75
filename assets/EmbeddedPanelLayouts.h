#pragma once
// The built-in layouts of the about, "me", welcome, watermark and camera screens (assets/layouts/,
// authored text, canonicalised when built) and the four parts of the privacy policy in English
// and in simplified Chinese (assets/privacy/, UTF-8 text shown as it stands), embedded at build
// time, zero-terminated. Read-only; any thread.
extern "C" {
extern const char orvexLayoutAboutPanel[];
extern const char orvexLayoutPhoneHomeMenu[];
extern const char orvexLayoutMePanel[];
extern const char orvexLayoutLanguageSettingDialog[];
extern const char orvexLayoutMePanelAboutDialog[];
extern const char orvexLayoutWelcomePanel[];
extern const char orvexLayoutWatermarkPanel[];
extern const char orvexLayoutMePanelWatermarkDialog[];
extern const char orvexLayoutConnectCamera[];
extern const char orvexLayoutCameraHelpDialog[];
extern const char orvexPrivacyEn1[];
extern const char orvexPrivacyEn2[];
extern const char orvexPrivacyEn3[];
extern const char orvexPrivacyEn4[];
extern const char orvexPrivacyZh1[];
extern const char orvexPrivacyZh2[];
extern const char orvexPrivacyZh3[];
extern const char orvexPrivacyZh4[];
}
