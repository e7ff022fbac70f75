/*
 * Runs the export settings card: it builds the layout, reacts to the option toggles and hands the
 * chosen settings to the host. A changed option leads to updateFileSize, which takes the bit rate
 * from fillExportInfo and the duration from the shared kept ranges. expand and collapse swap the
 * full option list with a one-line summary, and confirm fills a fresh ExportInfo and asks the host
 * to start. Leaving the card hides it and does not delete it. Option choices are kept between uses
 * as indexes in gMediaPreferences.
 */
#include "export/ExportSettingBase.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "assets/EmbeddedLayouts.h"
#include "base/DeviceInfo.h"
#include "base/HostCode.h"
#include "base/LocalizationTable.h"
#include "base/PreferencesUtil.h"
#include "timeline/KeptRanges.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/HorizontalLayout.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/ScrollBarVertical.h"
#include "ui/TextLabel.h"
#include "ui/VerticalLayout.h"

namespace Editor {

namespace {

constexpr SDL_Scancode kBackKey = static_cast<SDL_Scancode>(270);  // SDL_SCANCODE_AC_BACK
constexpr const char* kGlyphExpanded = "\xEE\x80\x81";             // U+E001 behind the list's title
constexpr const char* kGlyphCollapsed = "\xEE\x80\x82";            // U+E002 behind the summary
// The card's inner width on the desktop form, in points: the option rows wrap there.
constexpr int kListInnerWidth = 400 - 2 * 18;

}  // namespace

// 100 s at 10,000,000 bit/s is 125,000,000 bytes, shown as 119.21MB; from 1024 MB on the figure is
// divided once more and shown in GB.
std::string exportFileSizeText(int64_t durationUs, int64_t bitrate) {
    // In double: 12K at the top bit rates for an hour overflows 32-bit and loses single precision.
    double size =
        static_cast<double>(durationUs) / 1000000.0 * static_cast<double>(bitrate) * 0.125 / 1048576.0;
    const char* unit = "MB";
    if (size / 1024.0 >= 1.0) {
        size /= 1024.0;
        unit = "GB";
    }
    char text[256];
    std::snprintf(text, sizeof text, "%s %.2f%s", getLocalizedText("fileSizeToInfo"), size, unit);
    return text;
}

int32_t exportVideoBitrate(int width, int height, int fps, double factor, bool h264) {
    // The nudge keeps a product that is a whole number in decimals from truncating one below.
    constexpr double kNudge = 1e-6;
    // The cast on the width makes the whole product double, so large sizes cannot overflow int.
    // 3840 x 2160 at 30 frames per second and factor 1 gives 41,472,000, which the H.264 step
    // below raises to 66,355,200.
    double bitrate = std::trunc(static_cast<double>(width) * height * fps / 6.0 * factor + kNudge);
    if (h264) bitrate = std::trunc(bitrate * 1.6 + kNudge);
    // Limited before the cast, because converting a double outside the int32_t range is undefined.
    if (bitrate > INT32_MAX) return INT32_MAX;
    return bitrate < 0 ? 0 : static_cast<int32_t>(bitrate);
}

double exportBitrateFactor(int index) {
    static constexpr double kFactors[3] = {0.6, 0.75, 1.0};
    // An index outside the table, such as -1, gets the full rate.
    return index >= 0 && index < 3 ? kFactors[index] : 1.0;
}

void flatExportSize(int r, float aspect, bool rule43, int32_t& width, int32_t& height) {
    // Written as a negation so that NaN is caught along with zero and negative values, before the
    // division below.
    if (!(aspect > 0)) aspect = 1;  // a view without size counts as square
    if (aspect <= 1) {
        width = r;
        height = static_cast<int32_t>(std::lround(static_cast<float>(r) / aspect));
        return;
    }
    height = r;
    width = static_cast<int32_t>(std::lround(static_cast<float>(r) * aspect));
    // Under this rule a 4:3 view at 2160 gets 3840 x 2880 where the plain calculation gives 2880 x
    // 2160. Other heights keep the calculated size.
    if (rule43 && std::fabs(aspect - 1.3333f) < 0.01f && height == 2160) {
        width = 3840;
        height = 2880;
    }
}

ExportSettingBase::ExportSettingLayout::ExportSettingLayout() {
    // The strings are lookup keys, so a spelling changed here must be changed in the layout too.
    // The card's code tests the bound pointers for null before using them.
    bind({{"allParam", boundMember(allParam)},
          {"allParamLayout", boundMember(allParamLayout)},
          {"backgroud", boundMember(backgroud)},
          {"closeButton", boundMember(closeButton)},
          {"exportBitrate", boundMember(exportBitrate)},
          {"exportBitrateGroup", boundMember(exportBitrateGroup)},
          {"exportButton", boundMember(exportButton)},
          {"exportEncode", boundMember(exportEncode)},
          {"exportEncodeDesc", boundMember(exportEncodeDesc)},
          {"exportEncodeGroup", boundMember(exportEncodeGroup)},
          {"exportFps", boundMember(exportFps)},
          {"exportFpsGroup", boundMember(exportFpsGroup)},
          {"exportInfo", boundMember(exportInfo)},
          {"exportRes", boundMember(exportRes)},
          {"fileSizeDesc", boundMember(fileSizeDesc)},
          {"modeToggle", boundMember(modeToggle)},
          {"modeToggleDesc", boundMember(modeToggleDesc)},
          {"simpaleInfo", boundMember(simpaleInfo)},
          {"simpaleParam", boundMember(simpaleParam)},
          {"title", boundMember(title)}});
}

ExportSettingBase::ExportSettingBase(UIBase* parent, ExportDialogHost* host)
    : BlurLabelBlockEvent(parent), mHost(host) {
    ExportSettingLayout& l = mLayout;
    // Must run before the code below, which reads the member pointers that the layout fills.
    LayoutManager::createLayoutCanonical(l, this, embeddedLayoutExportSetting());
    if (hostCallback) hostCallback(HOST_ENTER_EDIT, 0, "", 0);
    mFileSizeLabel = l.fileSizeDesc;
    // The list and the summary both start hidden; expand() or collapse() decides which one
    // appears.
    if (l.allParam) l.allParam->setVisible(false);
    if (l.simpaleParam) l.simpaleParam->setVisible(false);
    if (hostCallback && mHost && mHost->exportSource().isIntervalOrBurstPhoto())
        hostCallback(HOST_INFO_PANEL, 0, "", 0);

    if (l.simpaleParam) l.simpaleParam->mOnClick = [this] { expand(); };
    if (l.closeButton) l.closeButton->mOnClick = [this] { close(); };
    // Reached through onClick, when a click arrives at the card itself.
    mOnClick = [this] { close(); };

    for (SettingToggle* toggle : {l.modeToggle, l.exportRes, l.exportFps, l.exportBitrate, l.exportEncode}) {
        // Long captions (translations, a long literal) wrap into further rows inside the card.
        if (toggle && toggle->mLayout.settings) toggle->mLayout.settings->mMaxRowWidth = kListInnerWidth;
    }
    for (SettingToggle* toggle : {l.exportFps, l.exportRes, l.exportBitrate}) {
        if (toggle) toggle->setCheckCallback([this](const UIBase*, int) { updateFileSize(); });
    }
    if (l.exportEncode) {
        // The codec has its own callback because it also changes the description: option 0 shows
        // the storage tip, any other the compatibility tip.
        l.exportEncode->setCheckCallback([this](const UIBase*, int index) {
            if (mLayout.exportEncodeDesc)
                mLayout.exportEncodeDesc->setText(index == 0 ? "save_storage_tip"
                                                             : "better_compatibility_tip");
            // The changed description is the list's last line: show it.
            if (mLayout.allParam) mLayout.allParam->scrollBy(-100000);
            // The codec matters for the size, as exportVideoBitrate gives H.264 1.6 times the
            // rate.
            updateFileSize();
        });
    }
}

ExportSettingBase::~ExportSettingBase() = default;

// This and the other handlers returning true report the event as handled, so that a gesture on the
// card does not act on what lies beneath it.
bool ExportSettingBase::onDown(float, float) {
    return true;
}
bool ExportSettingBase::onUp() {
    return true;
}
bool ExportSettingBase::onMove(float, float) {
    return true;
}
bool ExportSettingBase::onFling(float, float) {
    return true;
}
bool ExportSettingBase::onClick(float) {
    // mOnClick takes precedence. The constructor sets it, so mClickCallback runs only if it has
    // been cleared since.
    if (mOnClick) {
        mOnClick();
    } else if (mClickCallback) {
        mClickCallback(this);
    }
    return true;
}
bool ExportSettingBase::onScale(float, float) {
    return true;
}
bool ExportSettingBase::onGestureEnd() {
    return true;
}
bool ExportSettingBase::onCancel() {
    return true;
}
bool ExportSettingBase::onWheel(float) {
    return true;
}
// Hover and right click are reported as not handled, unlike the gestures above.
bool ExportSettingBase::onHover(float, float) {
    return false;
}
bool ExportSettingBase::onRightClick(float, float) {
    return false;
}

bool ExportSettingBase::onKeyDown(SDL_Scancode key) {
    if (key != kBackKey) return false;
    setVisible(false);
    return true;
}

void ExportSettingBase::updateFileSize() {
    // A temporary record filled from the current options; nothing is stored or sent to the host.
    StitchVideo::ExportInfo info;
    fillExportInfo(info);
    // Loaded once and held, so that the null test and the calculation see the same ranges. Without
    // ranges the size shown is 0.00MB.
    const auto ranges = keptRanges.load();
    const int64_t durationUs = ranges ? outputDurationAfterSpeed(*ranges) : 0;
    if (mFileSizeLabel) mFileSizeLabel->setText(exportFileSizeText(durationUs, info.bitrate).c_str());
}

void ExportSettingBase::expand() {
    if (mLayout.simpaleParam) mLayout.simpaleParam->setVisible(false);
    if (mLayout.allParam) mLayout.allParam->setVisible(true);
    if (mLayout.title) mLayout.title->setText((std::string("exportOption") + kGlyphExpanded).c_str());
    // Comes after the visibility and title changes so that the layout is worked out from the new
    // state.
    updateLayout();
    updateFileSize();
}

void ExportSettingBase::collapse(const std::function<void()>& summary) {
    if (mLayout.simpaleParam) mLayout.simpaleParam->setVisible(true);
    if (mLayout.allParam) mLayout.allParam->setVisible(false);
    if (mLayout.title) mLayout.title->setText("exportOption");
    // Runs before updateLayout so that the text it sets is included in the layout. An empty
    // function is allowed and leaves the old summary.
    if (summary) summary();
    updateLayout();
}

void ExportSettingBase::close() {
    if (hostCallback) {
        // Interval and burst photos send 1 here, the counterpart of the 0 sent by the constructor;
        // other media send 0.
        const bool group = mHost && mHost->exportSource().isIntervalOrBurstPhoto();
        hostCallback(HOST_INFO_PANEL, group ? 1.0f : 0.0f, "", 0);
    }
    setVisible(false);
}

void ExportSettingBase::confirm(bool resetViews) {
    StitchVideo::ExportInfo info;
    fillExportInfo(info);
    if (mHost) {
        if (resetViews) {
            const auto ranges = keptRanges.load();
            // The views are set to the start of the first kept range, or to 0 without ranges,
            // before the host is asked to start the export.
            mHost->updateViews(ranges && !ranges->empty() ? ranges->front().first : 0);
        }
        // The last argument makes the host keep the size, frame rate, bit rate and codec chosen on
        // this card.
        mHost->openExportingDialog(info, 1, true);
    }
    setVisible(false);
}

void ExportSettingBase::setSummary(bool pano) {
    std::string text = getLocalizedText(pano ? "panoOption" : "flatOption");
    text += " | ";
    if (mLayout.exportRes) {
        // Without a checked item the resolution is left out, and the text still ends with the
        // glyph.
        if (UIBase* item = mLayout.exportRes->getCheckedItem()) {
            if (TextLabel* caption = item->findChildTextLabel())
                text += TextLabel::displayText(caption->mSourceText);
        }
    }
    text += " ";
    text += kGlyphCollapsed;
    if (mLayout.simpaleInfo) mLayout.simpaleInfo->setText(text.c_str());
}

void ExportSettingBase::restoreCheck(SettingToggle* toggle, const std::string& key, int fallback) {
    if (!toggle || !toggle->mLayout.settings) return;
    const int count = static_cast<int>(toggle->mLayout.settings->mItems.size());
    // With no items the upper limit below would produce index -1.
    if (count == 0) return;
    int index = gMediaPreferences.getInt(key, INT_MIN);
    // INT_MIN means that nothing is stored. A negative fallback selects the last option: with
    // three options, -1 gives index 2. A stored 7 is also limited to 2, and a stored -4 becomes 0.
    if (index == INT_MIN) index = fallback < 0 ? count - 1 : fallback;
    // A hand-edited or foreign file may hold any number: the nearest option.
    if (index < 0) index = 0;
    if (index >= count) index = count - 1;
    toggle->mLayout.settings->setCheckIndex(index, true);
}

int ExportSettingBase::checkedValue(const SettingToggle* toggle) {
    if (!toggle) return 0;
    const UIBase* item = toggle->getCheckedItem();
    // The option's value travels in mUserData and is rounded to the nearest integer, not cut. 0
    // stands for no toggle or no checked item.
    return item ? static_cast<int>(std::lround(item->mUserData)) : 0;
}

void ExportSettingBase::storeCheck(const SettingToggle* toggle, const std::string& key) {
    // The index is stored, not the option's value, so reordering or inserting options changes what
    // an existing entry selects in restoreCheck.
    if (toggle) gMediaPreferences.setString(key, std::to_string(toggle->getCheckIndex()));
}

void ExportSettingBase::hideOption(SettingToggle* toggle, int index) {
    if (!toggle || !toggle->mLayout.settings) return;
    auto& items = toggle->mLayout.settings->mItems;
    // The item is hidden but stays in the list, so the indexes of the other options, including
    // stored ones, keep their meaning. An index out of range hides nothing.
    if (index >= 0 && index < static_cast<int>(items.size())) items[size_t(index)]->setVisible(false);
    toggle->updateLayout();
}

int ExportSettingBase::deviceForm() {
    // Without device information the card behaves as on the desktop form.
    return gDeviceInfo ? gDeviceInfo->form : FORM_DESKTOP;
}

}  // namespace Editor
