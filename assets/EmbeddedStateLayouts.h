#pragma once
// The built-in layouts of the editing states (assets/layouts/, authored text, canonicalised when
// built), embedded at build time, zero-terminated. Read-only; any thread.
extern "C" {
extern const char orvexLayoutEditorStateEdit[];
extern const char orvexLayoutAspectMenu[];
extern const char orvexLayoutSeekScale[];
extern const char orvexLayoutMakePointPanel[];
extern const char orvexLayoutSplitScreen[];
extern const char orvexLayoutChangeSpeed[];
extern const char orvexLayoutAspectBar[];
extern const char orvexLayoutStabilization[];
extern const char orvexLayoutHud[];
extern const char orvexLayoutAiTrack[];
extern const char orvexLayoutGyroEditing[];
extern const char orvexLayoutFilter[];
extern const char orvexLayoutColorCorrection[];
extern const char orvexLayoutOneCut[];
}

// The editing chrome: blocks "pc", "pc_player_mode", "ph", "ph_player_mode", "px", "px_player_mode".
inline const char* embeddedLayoutEditorStateEdit() {
    return orvexLayoutEditorStateEdit;
}
// The aspect pop-up under the chrome's aspect button.
inline const char* embeddedLayoutAspectMenu() {
    return orvexLayoutAspectMenu;
}
// The zoom slider.
inline const char* embeddedLayoutSeekScale() {
    return orvexLayoutSeekScale;
}
// The make-point information panel.
inline const char* embeddedLayoutMakePointPanel() {
    return orvexLayoutMakePointPanel;
}
// The split-screen state's arrangements and hint.
inline const char* embeddedLayoutSplitScreen() {
    return orvexLayoutSplitScreen;
}
// The change-speed state's panel: type buttons, speed wheel and preset curves.
inline const char* embeddedLayoutChangeSpeed() {
    return orvexLayoutChangeSpeed;
}
// The aspect state's covers and its three-aspect bar.
inline const char* embeddedLayoutAspectBar() {
    return orvexLayoutAspectBar;
}
// The stabilisation state's choices, follow-speed button and pop-up.
inline const char* embeddedLayoutStabilization() {
    return orvexLayoutStabilization;
}
// The HUD state's styles, elements and play-control panel.
inline const char* embeddedLayoutHud() {
    return orvexLayoutHud;
}
// The AI-tracking state's tips and its start, stop and zoom-save buttons.
inline const char* embeddedLayoutAiTrack() {
    return orvexLayoutAiTrack;
}
// The gyro-editing state's record and play buttons, progress, time pill, hint, zoom scale and
// filter panel.
inline const char* embeddedLayoutGyroEditing() {
    return orvexLayoutGyroEditing;
}
// The filter state's panel: intensity, compare button, category tabs and the preset strip.
inline const char* embeddedLayoutFilter() {
    return orvexLayoutFilter;
}
// The colour-correction state's panel: the adjustment's slider, compare button and the twelve
// adjustments.
inline const char* embeddedLayoutColorCorrection() {
    return orvexLayoutColorCorrection;
}
// The one-cut state's template picker: activity types, simple seek slider and templates.
inline const char* embeddedLayoutOneCut() {
    return orvexLayoutOneCut;
}
