#pragma once
// The decisions the player panel takes when it opens a media, kept apart from its widgets and
// threads so that they can be read and checked as tables: the two source classes, whether the
// scrub-preview thread runs, the editor mode the player starts in, the view area's insets and the
// window title. Pure functions of their arguments. Any thread.
#include <string>

#include "base/CommandLine.h"
#include "media/StitchInfo.h"

namespace Editor {

// A panoramic source: neither a photo nor a video (a lens folder or a list of lens files), or a
// photo or video whose width is twice its height or whose height is twice its width.
bool isPanoramicSource(const StitchVideo::StitchInfo& media);
// A plain source: a photo or video that is not panoramic, or a video whose width is twice its
// height.
bool isPlainSource(const StitchVideo::StitchInfo& media);

// Whether the scrub-preview thread starts for a video: its preview file opens for reading, no
// headless export is asked for, and the device is none of the phone models whose decoders cannot
// run a second stream.
bool startsPreviewThread(bool previewReadable, const CommandLine& options, const std::string& deviceModel);

// The "editor_mode" a media starts with when its preference file has none: 3 for a photo off
// the desktop form, else 0.
int defaultEditorModePreference(const StitchVideo::StitchInfo& media, int form);

// The editor mode the player starts in (a key-frame type number): the first of the media path
// "usb_camera", a layout (".json"), the mode options, the player mode and a headless export that
// applies; otherwise the media's "editor_mode" preference `editorMode` (1 with "onecut_mode").
int chooseStartMode(const StitchVideo::StitchInfo& media, const CommandLine& options, int form,
                    int editorMode);

// The view area's top edge, in points, for the bottom inset `bottom` and an extra `topOffset`: on
// the phone forms the status bar and 44 points above it when `bottom` is non-zero, on the desktop
// form 88 points unless in player mode, on the camera screen nothing. Negative upwards.
float viewAreaTop(int form, float bottom, float topOffset, bool playerMode, float statusBarHeight);

// The window title for `mediaPath`: the part after its last "\" or "/"; `current` when the path
// has no separator.
std::string playerWindowTitle(const std::string& mediaPath, const std::string& current);

}  // namespace Editor
