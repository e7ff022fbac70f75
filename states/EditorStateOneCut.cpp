/*
 * Applies a key-frame template to one stretch of the opened media, with the template's own music.
 * Checking a type lists its templates and thumbnails; checking a template runs onSelectTemplate,
 * which loads its key frames into gKeyFrameManager, moves them onto the stretch in keptRanges and
 * reads the matching .mp4 into mTemplateAudio. pushTemplateAudio queues copies of those packets in
 * the audio hub on selection, at play start and at playback end. The key-frame manager and the hub
 * are shared with the player, so the destructor returns both to the media's own state.
 */
#include "states/EditorStateOneCut.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <SDL.h>

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <system_error>

#include "assets/EmbeddedStateLayouts.h"
#include "base/DeviceInfo.h"
#include "base/Log.h"
#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "export/ExportSettingPanoMp4.h"
#include "gl/ProgramBase.h"
#include "media/AudioPacket.h"
#include "media/ImageFile.h"
#include "media/StitchInfo.h"
#include "panels/PanelsHost.h"
#include "player/PlayerPanel.h"
#include "seekbar/SeekBarOneCut.h"
#include "seekbar/TimelineHost.h"
#include "timeline/KeptRanges.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/PlayState.h"
#include "ui/ScrollBar.h"
#include "ui/SeekBarSimple.h"
#include "views/ExportView.h"

namespace Editor {

namespace fs = std::filesystem;

// Stand in for the player's hub and flush flag while gPlayerPanel is null; either may be null, and
// the users test for that.
StitchVideo::AudioPacket* EditorStateOneCut::sAudioHubWithoutPlayer = nullptr;
std::atomic<bool>* EditorStateOneCut::sAudioFlushWithoutPlayer = nullptr;

namespace {

StitchVideo::AudioPacket* audioHub() {
    return gPlayerPanel ? gPlayerPanel->decodeState().mAudioHub : EditorStateOneCut::sAudioHubWithoutPlayer;
}

void raiseAudioFlush() {
    std::atomic<bool>* flush =
        gPlayerPanel ? gPlayerPanel->decodeState().mAudioFlush : EditorStateOneCut::sAudioFlushWithoutPlayer;
    if (flush) *flush = true;
}

int64_t mediaDurationUs() {
    // The result can still be 0 when neither source knows a length; defaultTemplateStretch deals
    // with that.
    return gStitchInfo.durationUs > 0 ? gStitchInfo.durationUs : gKeyFrameManager.mDuration;
}

void showToast(const char* tag) {
    const PanelsHost& host = panelsHost();
    if (host.showToast) {
        host.showToast(tag);
    } else {
        logInfo("toast: %s", tag);
    }
}

// Why a template's key-frame text cannot be applied, or null when it can: it must read and keep
// some time of the media (a first kept range of positive length).
const char* templateFault(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return "missing";
    // Read on a scratch model, so the media's key frames stay as they are when it is refused.
    KeyFrameManager probe;
    if (!probe.read(path.string(), "")) return "unreadable";
    bool cut = false;
    for (const KeyFrame& kf : probe.mKeyFrames) cut = cut || kf.type == KEYFRAME_CUT_VIDEO;
    if (!cut) return "without a kept range";
    KeptRangeVector ranges;
    probe.getKeptRanges(ranges);
    // A cut of a point's width (1001 us) or less is no stretch to make a clip of.
    if (ranges.empty() || ranges.front().second - ranges.front().first <= 1001) return "without length";
    return nullptr;
}

}  // namespace

std::string getTemplateRoot() {
    char* base = SDL_GetBasePath();
    std::string root = base ? base : "";
    // SDL hands over ownership of the string, so it is freed once copied; SDL_free accepts the
    // null of a failed call.
    SDL_free(base);
    return root + "/Template/";
}

std::string getStorageTemplateRoot() {
    // The empty result makes addTemplate skip this root.
    if (!onCameraScreenForm()) return "";
    std::error_code ec;
    std::vector<fs::path> volumes;
    for (const fs::directory_entry& entry : fs::directory_iterator("/storage", ec)) {
        std::error_code typeError;
        if (entry.is_directory(typeError)) volumes.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the first volume by name win each time when
    // several hold a Template folder.
    std::sort(volumes.begin(), volumes.end());
    for (const fs::path& volume : volumes) {
        std::error_code typeError;
        if (fs::is_directory(volume / "Template", typeError)) return (volume / "Template").string();
    }
    return "";
}

// Reads the sprite size from a picture's name: "dance.320_180_12" gives width 320, height 180, fps
// 12 and parts 3, "dance.320" gives parts 1, and a stem without a dot keeps the defaults.
SpriteShape parseSpriteShape(const std::string& stem) {
    SpriteShape shape;
    const size_t dot = stem.find('.');
    if (dot == std::string::npos) return shape;
    auto number = [](const std::string& text, float& out) {
        try {
            // stof reads the leading number and stops at the underscore, so "320_180" gives 320;
            // with no number, or one out of range, it throws, which ends the parsing at the parts
            // read so far.
            out = std::stof(text);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    const std::string rest = stem.substr(dot + 1);
    if (!number(rest, shape.width)) return shape;
    const size_t first = rest.find('_');
    if (first == std::string::npos || !number(rest.substr(first + 1), shape.height)) {
        shape.parts = 1;
        return shape;
    }
    const size_t second = rest.find('_', first + 1);
    if (second == std::string::npos || !number(rest.substr(second + 1), shape.fps)) {
        shape.parts = 2;
        return shape;
    }
    shape.parts = 3;
    return shape;
}

KeptRange defaultTemplateStretch(int64_t mediaUs, int64_t templateUs) {
    // An unknown media length would make the stretch empty: the template's own length then.
    if (mediaUs <= 0) return {0, std::max<int64_t>(templateUs, 0)};
    // Centres the template: 20 s in a 60 s media gives 20 s to 40 s. In a 10 s media o is -5 s,
    // and the limits below turn 0 to 15 s into 0 to 10 s, the whole media.
    const int64_t o = (mediaUs - templateUs) / 2;
    return {std::max<int64_t>(o, 0), std::min(templateUs + o, mediaUs)};
}

EditorStateOneCut::OneCutLayout::OneCutLayout() {
    // Ties names in the embedded layout to the members that createLayout fills, so a renamed item
    // has to be changed in both places.
    bind({{"seekBarSimple", boundMember(seekBarSimple)},
          {"tempBG", boundMember(tempBG)},
          {"tempRoot", boundMember(tempRoot)},
          {"tempScrollBar", boundMember(tempScrollBar)},
          {"tempTypeBG", boundMember(tempTypeBG)},
          {"tempTypeBGScrollBar", boundMember(tempTypeBGScrollBar)}});
}

// The media's key-frame path is saved in the initializer list, before a template is read with an
// empty save path; restoreMediaKeyFrames depends on it.
EditorStateOneCut::EditorStateOneCut(UIBase* parent)
    : EditorStateEditBase(parent, KEYFRAME_ONE_CUT, "OneCutOption", EDITOR_MODE_ONE_CUT),
      mTemplateTypes{"ski", "motorcycle", "bicycle", "vlog", "grasski", "utv"},
      mSeekBarHolder(this),
      mMediaKeyFramePath(gKeyFrameManager.mFilePath) {
    mStripHeight = onCameraScreenForm() ? 120.0f : 80.0f;
    LayoutManager::createLayout(this, mOneCutLayout, embeddedLayoutOneCut());
    mSeekBarHolder.setRect(UIRect(0, 1, 0, 0), UIRect(0, 0, 0, mStripHeight * UI_SCALE));

    if (onPhoneForm()) {
        // The switch is only posted, so this object lives on for a while with no handlers,
        // templates or music set up, and its destructor has to cope with that.
        pushUserEvent(ON_SWITCH_EDITOR_MODE, KEYFRAME_MAKE_POINT, nullptr);
        return;
    }
    setPlayState(true);
    // A stretch of 30 s stands in until a template brings its own.
    keptRanges.store({{0, 30'000'000}});

    if (Button* save = mLayout.saveEditButton) {
        save->setVisible(false);
        if (onDesktopForm()) {
            // Shown only while the range editor is open. It swaps the export button back in and
            // then goes through onBackButton, which returns to the template list because tempRoot
            // is hidden at that point.
            save->mOnClick = [this, save] {
                save->setVisible(false);
                if (mLayout.exportPanoButton) mLayout.exportPanoButton->setVisible(true);
                onBackButton(false);
            };
        }
    }
    if (mLayout.exportPanoButton) mLayout.exportPanoButton->setVisible(true);
    setBackImage(onCameraScreenForm() ? 163 /* "menu_quit_button" */ : 145 /* "menu_back_button" */);
    if (SeekBarSimple* bar = mOneCutLayout.seekBarSimple) {
        bar->mTimeLabel.setVisible(true);
        bar->mDurationLabel.setVisible(true);
    }

    if (ButtonGroup* types = mOneCutLayout.tempTypeBG) {
        types->onItemChecked = [this](const UIBase* item, int index) {
            gMediaPreferences.setString("onecut_mode", std::to_string(index));
            centreItem(mOneCutLayout.tempTypeBGScrollBar, item);
            loadTemplates(index);
        };
    }
    if (ButtonGroup* templates = mOneCutLayout.tempBG) {
        templates->onItemChecked = [this](const UIBase* item, int index) {
            // Has to go before onSelectTemplate: while the range editor exists, that method keeps
            // the stretch in keptRanges instead of loading the one stored for the new template.
            mSeekBarOneCut.reset();
            if (mOneCutLayout.tempScrollBar) mOneCutLayout.tempScrollBar->scrollBy(0);
            centreItem(mOneCutLayout.tempScrollBar, item);
            onSelectTemplate(index);
            setPlayState(true);
        };
        // A click on the checked template: the group keeps it checked and reports it here.
        templates->onItemUnchecked = [this](const UIBase*, int index) { openRangeEditor(index); };
    }

    // Restored only now that the handlers are assigned, so that the checks made here can reach
    // them.
    const int t = getMediaPrefInt("onecut_mode", 0);
    if (mOneCutLayout.tempTypeBG) mOneCutLayout.tempTypeBG->setCheckIndex(t, true);
    // An index outside 0 to 5, negative ones included, falls back to the last type, as in
    // currentTypeName.
    const std::string type = mTemplateTypes[static_cast<size_t>((t < 0 || t > 5) ? 5 : t)];
    if (mOneCutLayout.tempBG) mOneCutLayout.tempBG->setCheckIndex(getMediaPrefInt(type + "_index", 0), true);

    if (gExportView) gExportView->setPanoViewsInteractive(false);
    if (onCameraScreenForm() && gExportView) {
        gExportView->setAspectIndex(0);
        gExportView->updateLayout();
    }
}

EditorStateOneCut::~EditorStateOneCut() {
    // Undoes the constructor's lock on the views, which would otherwise outlast this mode.
    if (gExportView) gExportView->setPanoViewsInteractive(true);
    releaseTemplateAudio();
    resetHubToMediaSound();
    mSeekBarOneCut.reset();
    // The template buttons show the thumbnail records: they go first.
    if (mOneCutLayout.tempBG) mOneCutLayout.tempBG->setItems({});
    deleteThumbnails();
    restoreMediaKeyFrames();
}

void EditorStateOneCut::restoreMediaKeyFrames() {
    // Templates are read without a save path, so the switch out of this mode found no key-frame
    // file to read again and would hand the template's key frames on as the media's own edit.
    if (!gKeyFrameManager.mFilePath.empty() || mMediaKeyFramePath.empty()) return;
    std::error_code ec;
    if (fs::exists(mMediaKeyFramePath, ec)) {
        gKeyFrameManager.read(mMediaKeyFramePath, mMediaKeyFramePath);
    } else {
        // The media has no key-frame file yet: it gets an empty edit, and its path is set again so
        // that later saves go to the right place.
        gKeyFrameManager.clear();
        gKeyFrameManager.mFilePath = mMediaKeyFramePath;
        gKeyFrameManager.publishSnapshot();
    }
    // keptRanges still holds the template's stretch; it is filled from the restored key frames
    // before the decoder is told of the change.
    gKeyFrameManager.getKeptRanges(keptRanges);
    TimelineHost::current().setRangesChanged();
}

void EditorStateOneCut::setBackImage(unsigned id) {
    if (!mLayout.backButton) return;
    if (ImageLabel* image = mLayout.backButton->findChild<ImageLabel>()) {
        image->setTexture(id);
        image->updateLayout();
    }
}

void EditorStateOneCut::centreItem(ScrollBar* bar, const UIBase* item) {
    if (!bar || !item) return;
    // An item from 300 to 400 has its centre at 350; in a bar 500 wide that gives 350 - 250 = 100,
    // cut to whole pixels.
    const float centre = (item->mRect.x0 + item->mRect.x1) / 2;
    bar->scrollBy(static_cast<float>(static_cast<int>(centre - (bar->mRect.x1 - bar->mRect.x0) / 2)));
}

std::string EditorStateOneCut::currentTypeName() const {
    const int t = getMediaPrefInt("onecut_mode", 0);
    return mTemplateTypes[static_cast<size_t>((t < 0 || t > 5) ? 5 : t)];
}

void EditorStateOneCut::openRangeEditor(int index) {
    // On the desktop the save button takes the export button's place while the range is edited;
    // the other forms keep export.
    if (mLayout.exportPanoButton) mLayout.exportPanoButton->setVisible(!onDesktopForm());
    if (mLayout.saveEditButton) mLayout.saveEditButton->setVisible(onDesktopForm());
    if (mOneCutLayout.tempRoot) mOneCutLayout.tempRoot->setVisible(false);
    const auto ranges = keptRanges.load();
    const int64_t length = ranges && !ranges->empty() ? ranges->front().second - ranges->front().first : 0;
    // Assigning the new editor alone would construct it while the old one still sat in the same
    // holder.
    mSeekBarOneCut.reset();
    mSeekBarOneCut = std::make_unique<SeekBarOneCut>(&mSeekBarHolder, length, [this, index] {
        // The editor is still open here, so onSelectTemplate keeps the edited stretch in
        // keptRanges and moves the template's key frames onto it.
        onSelectTemplate(index);
        setPlayState(true);
    });
    mSeekBarOneCut->setRect(UIRect(0, 1, 0, 1), UIRect());
    mSeekBarOneCut->updateLayout();
    setBackImage(145);  // "menu_back_button"
}

void EditorStateOneCut::loadTemplates(int typeIndex) {
    mTemplatePaths.clear();
    addTemplate(getTemplateRoot(), typeIndex);
    addTemplate(getStorageTemplateRoot(), typeIndex);
    ButtonGroup* group = mOneCutLayout.tempBG;
    // One blank button per template. The old buttons go first because their labels point into
    // mTemplateThumbnails, which is emptied next.
    if (group) group->setItems(std::list<std::string>(mTemplatePaths.size(), "{}"));
    deleteThumbnails();
    // Brought to full size before loading: loadThumbnail hands out addresses of these records, and
    // a vector that grew later would leave the labels with dangling pointers.
    mTemplateThumbnails.assign(mTemplatePaths.size(), ImageBase::TextureInfo());
    for (size_t i = 0; i < mTemplatePaths.size(); ++i) loadThumbnail(i);
    const std::string type = mTemplateTypes[static_cast<size_t>(std::clamp(typeIndex, 0, 5))];
    if (group) group->setCheckIndex(getMediaPrefInt(type + "_index", 0), true);
}

void EditorStateOneCut::addTemplate(const std::string& dirPath, int typeIndex) {
    std::error_code ec;
    if (dirPath.empty() || !fs::exists(dirPath, ec)) {
        logError("addTemplate dirPath[%s] not exists", dirPath.c_str());
        return;
    }
    if (typeIndex < 0 || typeIndex >= static_cast<int>(mTemplateTypes.size())) return;
    for (const fs::directory_entry& entry : fs::directory_iterator(dirPath, ec)) {
        std::error_code typeError;
        if (!entry.is_directory(typeError) || entry.path().filename() != mTemplateTypes[static_cast<size_t>(typeIndex)])
            continue;
        std::error_code walkError;
        for (const fs::directory_entry& file : fs::directory_iterator(entry.path(), walkError)) {
            std::error_code fileError;
            // The comparison is case-sensitive, so just the lower-case ".tem" counts.
            if (file.is_regular_file(fileError) && file.path().extension() == ".tem")
                mTemplatePaths.push_back(file.path());
        }
    }
    // Sorts the whole list, both roots together. Buttons, thumbnails and the stored index go by
    // position, and unsorted directory order could differ from run to run.
    std::sort(mTemplatePaths.begin(), mTemplatePaths.end());
}

// Needs the GL context current. Records without a loaded picture hold texture 0 and are passed
// over.
void EditorStateOneCut::deleteThumbnails() {
    for (ImageBase::TextureInfo& info : mTemplateThumbnails) {
        if (info.texture) {
            const GLuint texture = info.texture;
            glDeleteTextures(1, &texture);
        }
    }
    mTemplateThumbnails.clear();
}

void EditorStateOneCut::loadThumbnail(size_t index) {
    const fs::path& tem = mTemplatePaths[index];
    const std::string name = tem.stem().string();
    std::vector<fs::path> candidates;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(tem.parent_path(), ec)) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError)) continue;
        const std::string extension = entry.path().extension().string();
        if (extension != ".png" && extension != ".jpg") continue;
        // A name that starts with the template's is enough: "dance.tem" accepts
        // "dance.320_180_12.png", but also "dance2.jpg".
        if (entry.path().stem().string().rfind(name, 0) != 0) continue;
        candidates.push_back(entry.path());
    }
    std::sort(candidates.begin(), candidates.end());
    // The first picture in name order that can be decoded is used; unreadable ones are passed
    // over, and with none the button stays blank.
    for (const fs::path& candidate : candidates) {
        cv::Mat image = imreadUtf8(candidate.string(), cv::IMREAD_COLOR);
        if (image.empty()) continue;
        // OpenCV decodes to BGR, while the texture is made from RGB rows.
        cv::cvtColor(image, image, cv::COLOR_BGR2RGB);
        ImageBase::TextureInfo& info = mTemplateThumbnails[index];
        info.texture = createRgbTexture(image.cols, image.rows, image.data);
        ImageLabel* label = nullptr;
        if (mOneCutLayout.tempBG && index < mOneCutLayout.tempBG->mItems.size())
            label = mOneCutLayout.tempBG->mItems[index]->findChild<ImageLabel>();
        if (label) {
            // The size recorded is the label's, not the picture's. Negative extents are raised to
            // 0 first, since converting a negative float to unsigned is undefined.
            info.width = static_cast<uint32_t>(std::max(0.0f, label->mRect.x1 - label->mRect.x0));
            info.height = static_cast<uint32_t>(std::max(0.0f, label->mRect.y1 - label->mRect.y0));
        }
        const SpriteShape shape = parseSpriteShape(candidate.stem().string());
        if (shape.parts >= 2) {
            // A frame's share of the sheet: a 320 by 180 frame in a 1280 by 720 picture gives 0.25
            // both ways. A name with a width alone is treated as a still picture.
            info.frameWidth = shape.width / static_cast<float>(image.cols);
            info.frameHeight = shape.height / static_cast<float>(image.rows);
            info.frameDurationUs = 0;
        }
        // 12 frames a second give 83333 us; the test keeps an fps of 0 from dividing.
        if (shape.parts >= 3 && shape.fps > 0) info.frameDurationUs = static_cast<int32_t>(1000000.0f / shape.fps);
        if (label) {
            label->textureId = 0;
            label->texture = &info;
            label->updateLayout();
        }
        return;
    }
}

bool EditorStateOneCut::onSelectTemplate(int index) {
    if (index < 0 || index >= static_cast<int>(mTemplatePaths.size())) {
        logError("onSelectTemplate index >= mTemplatePaths.size()");
        return false;
    }
    const fs::path& path = mTemplatePaths[static_cast<size_t>(index)];
    if (const char* fault = templateFault(path)) {
        // Nothing of the media's edit or sound changes for a template that cannot be used.
        logError("onSelectTemplate refused [%s]: %s", path.string().c_str(), fault);
        showToast("TemplateBrokenTip");
        return false;
    }
    const std::string type = currentTypeName();
    // Remembered only after the check above, so a refused template is not chosen again on the next
    // visit.
    gMediaPreferences.setString(type + "_index", std::to_string(index));

    resetHubToMediaSound();
    logInfo("onSelectTemplate index[%d] filename[%s]", index, path.filename().string().c_str());

    // The empty save path detaches the key frames from the media's file, and restoreMediaKeyFrames
    // recognises by it that a template is loaded.
    gKeyFrameManager.read(path.string(), "");
    KeptRangeVector ranges;
    gKeyFrameManager.getKeptRanges(ranges);
    // front() needs no test here, because templateFault has refused templates without a range.
    const int64_t templateStart = ranges.front().first;
    // Makes the times relative to the template's kept range, and the loop further down adds the
    // stretch's start. With a range from 5 s, a point at 7 s becomes 2 s, and on a stretch from 40
    // s it lands at 42 s.
    for (KeyFrame& kf : gKeyFrameManager.mKeyFrames) {
        if (kf.type == KEYFRAME_CUT_VIDEO) continue;
        kf.t0 -= templateStart;
        kf.t1 -= templateStart;
    }

    // With the range editor open, keptRanges already holds the user's stretch and must not be
    // overwritten. Otherwise the stored stretch of this type and index is used, or the centred
    // default.
    if (!mSeekBarOneCut) {
        KeptRangeVector stretch;
        gKeyFrameManager.getKeptRanges(stretch);
        const int64_t length = stretch.front().second - stretch.front().first;
        const KeptRange fallback = defaultTemplateStretch(mediaDurationUs(), length);
        const std::string n = std::to_string(index);
        // 64-bit: a stretch that starts past 2^31 microseconds (35 min 47 s) must come back too.
        stretch.front() = {getMediaPrefInt64(type + "_index" + n + "_beginTime", fallback.first),
                           getMediaPrefInt64(type + "_index" + n + "_endTime", fallback.second)};
        keptRanges.store(stretch);
    }
    const auto current = keptRanges.load();
    const int64_t begin = current && !current->empty() ? current->front().first : 0;
    for (KeyFrame& kf : gKeyFrameManager.mKeyFrames) {
        kf.t0 += begin;
        kf.t1 += begin;
    }
    for (auto it = gKeyFrameManager.mKeyFrames.begin(); it != gKeyFrameManager.mKeyFrames.end();) {
        // Only make-point key frames can be dropped, when they touch none of the kept ranges (both
        // ends count as inside); other types stay wherever they are.
        bool overlaps = it->type != KEYFRAME_MAKE_POINT;
        for (size_t r = 0; current && r < current->size() && !overlaps; ++r)
            overlaps = it->t1 >= (*current)[r].first && it->t0 <= (*current)[r].second;
        it = overlaps ? std::next(it) : gKeyFrameManager.mKeyFrames.erase(it);
    }
    // The shifts and removals were done in place, so the snapshot is published once they are
    // complete.
    gKeyFrameManager.publishSnapshot();

    // The music sits beside the template under the same name: "dance.tem" goes with "dance.mp4".
    fs::path music = path;
    music.replace_extension(".mp4");
    openTemplateAudio(music);
    // The decoder takes the stretch, whether or not the template brings its own sound.
    TimelineHost::current().setRangesChanged();
    TimelineHost::current().requestSeek(begin);
    pushTemplateAudio(0);
    return true;
}

void EditorStateOneCut::releaseTemplateAudio() {
    // av_packet_free nulls just the loop's copy of the pointer; the vector must be cleared
    // afterwards, or it would keep freed packets.
    for (AVPacket* packet : mTemplateAudio) av_packet_free(&packet);
    mTemplateAudio.clear();
}

void EditorStateOneCut::resetHubToMediaSound() {
    // Raised even without a hub, because the flag is reached separately from it.
    raiseAudioFlush();
    StitchVideo::AudioPacket* hub = audioHub();
    if (!hub) return;
    {
        // The lock covers the flag alone. A std::mutex cannot be taken twice by one thread, so
        // look at what clear() locks before moving it into this block.
        std::lock_guard<std::mutex> lock(hub->mutex);
        hub->templateAudio = false;
    }
    hub->clear();
}

void EditorStateOneCut::openTemplateAudio(const fs::path& mp4Path) {
    releaseTemplateAudio();
    std::error_code ec;
    // A template without music is no fault: the hub stays on the media's sound, as
    // resetHubToMediaSound left it.
    if (!fs::exists(mp4Path, ec)) {
        TimelineHost::current().setRangesChanged();
        return;
    }
    AVFormatContext* input = nullptr;
    // On failure FFmpeg frees the context itself, so this early return has nothing to close; the
    // later one does.
    const int opened = avformat_open_input(&input, mp4Path.string().c_str(), nullptr, nullptr);
    if (opened < 0) {
        char text[64] = {0};
        av_strerror(opened, text, sizeof(text));
        logError("onSelectTemplate avformat_open_input failed error[%d] %s", opened, text);
        showToast("TemplateBrokenTip");
        return;
    }
    // A failed stream probe is turned into a negative code too, so one test below covers both
    // failures.
    const int found = avformat_find_stream_info(input, nullptr) < 0
                          ? AVERROR_STREAM_NOT_FOUND
                          : av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (found < 0) {
        logError("onSelectTemplate av_find_best_stream return AVERROR_DECODER_NOT_FOUND");
        showToast("TemplateBrokenTip");
        avformat_close_input(&input);
        return;
    }
    const AVStream* stream = input->streams[found];
    // Microseconds per time-base unit: 1/1000 gives 1000, so a pts of 2500 becomes 2500000 us.
    const float tick = static_cast<float>(stream->time_base.num) * 1000000.0f / static_cast<float>(stream->time_base.den);
    raiseAudioFlush();
    if (StitchVideo::AudioPacket* hub = audioHub()) {
        {
            std::lock_guard<std::mutex> lock(hub->mutex);
            // Must be set before packets are queued, as pushTemplateAudio gives up while the flag
            // is off. The media's queued sound is cleared before the template's codec parameters
            // are set.
            hub->templateAudio = true;
        }
        hub->clear();
        hub->setCodecPar(stream->codecpar);
    }
    AVPacket* packet = av_packet_alloc();
    while (packet && av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == found) {
            packet->pts = packet->dts = static_cast<int64_t>(static_cast<float>(packet->pts) * tick);
            // The list takes over the packet, so a fresh one is allocated for the next read;
            // packets of other streams are just unreferenced and used again.
            mTemplateAudio.push_back(packet);
            packet = av_packet_alloc();
        } else {
            av_packet_unref(packet);
        }
    }
    // Frees the packet left over when reading stops; after a failed allocation it is null, which
    // av_packet_free accepts.
    av_packet_free(&packet);
    avformat_close_input(&input);
}

// The fraction is a place within the kept time: with 20 s kept, 0.25 gives a threshold of 5 s, and
// earlier packets are left out.
void EditorStateOneCut::pushTemplateAudio(float fraction) {
    StitchVideo::AudioPacket* hub = audioHub();
    if (mTemplateAudio.empty() || !hub) return;
    {
        std::lock_guard<std::mutex> lock(hub->mutex);
        if (!hub->templateAudio) return;
    }
    const auto ranges = keptRanges.load();
    int64_t total = 0;
    if (ranges) {
        for (const KeptRange& r : *ranges) total += std::llabs(r.second - r.first);
    }
    // With nothing kept the total becomes 1 us, so the loop stops at the first packet later than
    // that instead of queueing the whole music.
    if (total == 0) total = 1;
    const int64_t threshold = static_cast<int64_t>(static_cast<float>(total) * fraction);
    for (AVPacket* packet : mTemplateAudio) {
        // The hub gets a clone, so the stored packets remain for the next start or round.
        if (packet->pts >= threshold) hub->push(av_packet_clone(packet));
        // Tested after the push, so the first packet past the end is still queued and covers the
        // last moment. Stopping here relies on the packets being in rising time order.
        if (packet->pts > total) break;
    }
}

void EditorStateOneCut::onSDLMessage(const SDL_Event& e) {
    EditorStateEditBase::onSDLMessage(e);
    if (e.type == ON_PLAY_STATE_CHANGED && e.user.code == 1) {
        const float fraction =
            (mSeekBarOneCut || !mOneCutLayout.seekBarSimple) ? 0.0f : mOneCutLayout.seekBarSimple->mValue;
        // The queues still hold the music queued before: playing goes on from the slider's place
        // alone (an export's queue is the export's).
        StitchVideo::AudioPacket* hub = audioHub();
        bool exporting = false;
        if (hub) {
            std::lock_guard<std::mutex> lock(hub->mutex);
            exporting = hub->exportRunning;
        }
        // Emptied only when there is template music to queue in its place; without it, the media's
        // own packets are left in the queue.
        if (hub && !exporting && !mTemplateAudio.empty()) {
            raiseAudioFlush();
            hub->clear();
        }
        pushTemplateAudio(fraction);
    } else if (e.type == ON_EXPORT_FINISHED) {
        // Selecting again reloads the key frames, reopens the music, seeks to the start of the
        // stretch and queues the music from its beginning.
        if (mOneCutLayout.tempBG) onSelectTemplate(mOneCutLayout.tempBG->getCheckIndex());
        setPlayState(true);
    }
}

void EditorStateOneCut::onPlaybackEnd() {
    // Queues the music once more from its start, so that the next round has sound.
    pushTemplateAudio(0);
}

void EditorStateOneCut::showKeyFrameLabels(UIBase* labelLayer) {
    showKeyFrameRanges(KEYFRAME_SENSOR_EVENT, labelLayer);
}

void EditorStateOneCut::onExport() {
    // Without a usable template the export would write the whole media, not a one-cut clip.
    if (mTemplatePaths.empty() || !mOneCutLayout.tempBG) {
        logError("onExport: no template of type %s", currentTypeName().c_str());
        showToast("TemplateMissingTip");
        return;
    }
    // Applies the template afresh, so the export starts from its key frames and music; if it has
    // become unusable since, no dialog opens.
    if (!onSelectTemplate(mOneCutLayout.tempBG->getCheckIndex())) return;
    mExportDialog.reset();
    mExportDialog = std::make_unique<ExportSettingPanoMp4>(this, gPlayerPanel, "onecut");
}

void EditorStateOneCut::onBackButton(bool) {
    setPlayState(false);
    // Two levels: with the template list showing, back leaves the player; with the range editor in
    // its place, back closes the editor and shows the list again.
    if (mOneCutLayout.tempRoot && mOneCutLayout.tempRoot->isVisibleInTree()) {
        setVisible(false);
        leavePlayer();
        return;
    }
    if (mOneCutLayout.tempRoot) mOneCutLayout.tempRoot->setVisible(true);
    mSeekBarOneCut.reset();
    setBackImage(163);  // "menu_quit_button"
}

}  // namespace Editor
