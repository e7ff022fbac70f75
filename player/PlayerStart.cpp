/*
 * Turns the size and kind of a media, the command-line options and the form bits into start-up
 * choices by plain comparisons. Where several tests could apply, the first match returns, so the
 * order of the lines is the priority. chooseStartMode relies on isPlainSource, which in turn
 * relies on isPanoramicSource, so a change to the two-to-one test reaches the start mode too. No
 * state passes from one call to the next.
 */
#include "player/PlayerStart.h"

#include <array>

#include "base/DeviceInfo.h"
#include "base/Log.h"
#include "timeline/KeyFrameType.h"

namespace Editor {

namespace {

// Both equalities hold for a size of 0x0, so the width test keeps an unknown size from counting as
// two to one.
bool isTwoToOne(int width, int height) {
    return (width == 2 * height || height == 2 * width) && width > 0;
}

bool headlessExport(const CommandLine& options) {
    return options.has("export_plane") || options.has("export_pano");
}

}  // namespace

bool isPanoramicSource(const StitchVideo::StitchInfo& media) {
    if (!media.isJpg() && !media.isVideo()) return true;
    return isTwoToOne(media.width, media.height);
}

bool isPlainSource(const StitchVideo::StitchInfo& media) {
    if (!media.isJpg() && !media.isVideo()) return false;
    if (!isPanoramicSource(media)) return true;
    // The two classes overlap here: a 3840x1920 video is both panoramic and plain, while a
    // 1920x3840 video or a 3840x1920 photo is panoramic only.
    return media.isVideo() && media.width == 2 * media.height;
}

bool startsPreviewThread(bool previewReadable, const CommandLine& options, const std::string& deviceModel) {
    static const std::array<const char*, 6> kSingleDecoderModels = {"BLK-AL00", "ADA-AL00", "BLK-AL80",
                                                                    "MIS-AL00", "BRE-AL80", "PSD-AL00"};
    if (!previewReadable || headlessExport(options)) return false;
    for (const char* model : kSingleDecoderModels) {
        // Compares the whole model string, case included, so a longer name that merely starts with
        // an entry does not match.
        if (deviceModel == model) return false;
    }
    return true;
}

int defaultEditorModePreference(const StitchVideo::StitchInfo& media, int form) {
    return media.isJpg() && (form & FORM_DESKTOP) == 0 ? 3 : 0;
}

int chooseStartMode(const StitchVideo::StitchInfo& media, const CommandLine& options, int form,
                    int editorMode) {
    if (media.url == "usb_camera") return KEYFRAME_CAMERA_CONTROL_UVC;
    if (media.isJson()) return KEYFRAME_LAYOUT_EDIT;
    if (options.has("jpgtovideo_mode") || options.has("makepoint_mode")) return KEYFRAME_MAKE_POINT;
    if (options.has("gyro_editing_mode")) return KEYFRAME_GYRO_EDITING;
    if (options.has("track_mode")) return KEYFRAME_AI_TRACK;
    if (options.has("cut_video_mode")) return KEYFRAME_CUT_VIDEO;
    if (options.has("calibration_stab_mode")) return KEYFRAME_CALIBRATION_STAB;
    if (options.has("player_mode")) return media.isJpg() ? KEYFRAME_JPG_VIEW : KEYFRAME_VIDEO_VIEW;
    if (headlessExport(options)) return KEYFRAME_MAKE_POINT;
    // Overrides the preference only once the options above have had their turn.
    if (options.has("onecut_mode")) editorMode = 1;
    logInfo("editor_mode: %d", editorMode);
    if (editorMode == 1) return KEYFRAME_ONE_CUT;
    if (editorMode == 3) return KEYFRAME_JPG_VIEW;
    if ((form & FORM_CAMERA_SCREEN) != 0)
        return isPlainSource(media) ? KEYFRAME_CUT_VIDEO : KEYFRAME_MAKE_POINT;
    // Same condition as in defaultEditorModePreference, so a photo off the desktop form opens in
    // the photo view even with a stored preference of 0.
    return media.isJpg() && (form & FORM_DESKTOP) == 0 ? KEYFRAME_JPG_VIEW : KEYFRAME_MAKE_POINT;
}

float viewAreaTop(int form, float bottom, float topOffset, bool playerMode, float statusBarHeight) {
    float base = 0;
    if ((form & (FORM_ANDROID | FORM_IOS | FORM_HARMONY)) != 0) {
        // With a status bar of 20, a non-zero bottom and no extra offset the result is -64. The
        // phone bits are tested before the desktop bit and win if both are set.
        base = bottom != 0 ? -(statusBarHeight + 44) : 0;
    } else if ((form & FORM_DESKTOP) != 0) {
        base = playerMode ? 0 : -88;
    }
    return base + topOffset;
}

std::string playerWindowTitle(const std::string& mediaPath, const std::string& current) {
    const size_t separator = mediaPath.find_last_of("\\/");
    if (separator == std::string::npos) return current;
    // A path that ends in a separator gives an empty title.
    return mediaPath.substr(separator + 1);
}

}  // namespace Editor
