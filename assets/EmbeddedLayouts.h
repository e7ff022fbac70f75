#pragma once
// The built-in layout texts (assets/layouts/), embedded at build time, zero-terminated. The
// message dialog, toast, settings toggle, sliding tabs, exporting panel and export dialog
// layouts are canonical (numbered keys, no comments) and are built as they stand; the debug
// label's is authored text with one "%s" for the class path, formatted first and canonicalised
// when built; the explorer's, the editor menus', the rotation, more-information and settings
// panels' are authored text too, canonicalised when built. Read-only; any thread.
extern "C" {
extern const char orvexLayoutMessageDialog[];
extern const char orvexLayoutToast[];
extern const char orvexLayoutSettingToggle[];
extern const char orvexLayoutSlidingTabs[];
extern const char orvexLayoutDebugLabel[];
extern const char orvexLayoutExportingPanel[];
extern const char orvexLayoutExplorerPanel[];
extern const char orvexLayoutEditorMenu[];
extern const char orvexLayoutRotationZPanel[];
extern const char orvexLayoutMoreInfoPanel[];
extern const char orvexLayoutSettingPanel[];
extern const char orvexLayoutLanguagePanel[];
extern const char orvexLayoutGpuAccePanel[];
extern const char orvexLayoutExportSetting[];
}

inline const char* embeddedLayoutMessageDialog() {
    return orvexLayoutMessageDialog;
}
inline const char* embeddedLayoutToast() {
    return orvexLayoutToast;
}
inline const char* embeddedLayoutSettingToggle() {
    return orvexLayoutSettingToggle;
}
inline const char* embeddedLayoutSlidingTabs() {
    return orvexLayoutSlidingTabs;
}
inline const char* embeddedLayoutDebugLabel() {
    return orvexLayoutDebugLabel;
}
inline const char* embeddedLayoutExportingPanel() {
    return orvexLayoutExportingPanel;
}
inline const char* embeddedLayoutExplorerPanel() {
    return orvexLayoutExplorerPanel;
}
inline const char* embeddedLayoutEditorMenu() {
    return orvexLayoutEditorMenu;
}
inline const char* embeddedLayoutRotationZPanel() {
    return orvexLayoutRotationZPanel;
}
inline const char* embeddedLayoutMoreInfoPanel() {
    return orvexLayoutMoreInfoPanel;
}
inline const char* embeddedLayoutSettingPanel() {
    return orvexLayoutSettingPanel;
}
inline const char* embeddedLayoutLanguagePanel() {
    return orvexLayoutLanguagePanel;
}
inline const char* embeddedLayoutGpuAccePanel() {
    return orvexLayoutGpuAccePanel;
}
inline const char* embeddedLayoutExportSetting() {
    return orvexLayoutExportSetting;
}
