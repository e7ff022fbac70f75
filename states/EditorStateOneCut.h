#pragma once
// The one-cut state (mode 10): turns a media into a short clip in one step. The user picks an
// activity type and then a template, a key-frame text that comes with an optional music track and
// an optional animated thumbnail. Choosing a template replaces every key frame by the template's,
// moves them onto a stretch of the media as long as the template, replaces the media's own sound
// by the template's music, seeks to the start of the stretch and plays it. Choosing the checked
// template again opens the range editor (SeekBarOneCut), with which the user moves the stretch;
// the stretch is remembered per media and per template.
//
// Templates live in a folder "Template" beside the program (on the camera screen also in the first
// "/storage/*/Template"), one sub-folder per activity type, as "<name>.tem" with "<name>.mp4" and a
// thumbnail "<name>[.<w>_<h>_<fps>].png|jpg" beside it. A template that cannot be read, or that
// keeps no time of the media, is refused with a message and changes nothing.
//
// Threads: UI thread only (GL context current: thumbnails are textures).
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "states/EditorStateEditBase.h"
#include "timeline/KeptRanges.h"
#include "ui/ImageBase.h"
#include "ui/LayoutBase.h"
#include "ui/TextureCache.h"

struct AVPacket;
namespace StitchVideo {
struct AudioPacket;
}

namespace Editor {

class ButtonGroup;
class ScrollBar;
class SeekBarOneCut;
class SeekBarSimple;

// The program's own template folder: SDL's base path followed by "/Template/".
std::string getTemplateRoot();
// The camera screen's second folder: the first "Template" inside a directory of "/storage" (in
// name order); empty on the other forms or when there is none.
std::string getStorageTemplateRoot();

// The sprite shape of a thumbnail's stem "<name>.<w>_<h>_<fps>": the numbers read as std::stof
// reads them (the leading number of the text after the first dot, after the first underscore
// behind it and after the next one). `parts` counts the numbers read in order (0..3).
struct SpriteShape {
    float width = 0;
    float height = 0;
    float fps = 0;
    int parts = 0;
};
SpriteShape parseSpriteShape(const std::string& stem);

// The stretch of a media of `mediaUs` a template of `templateUs` covers by default: centred, then
// clipped to the media; [0, templateUs] when the media's length is unknown.
KeptRange defaultTemplateStretch(int64_t mediaUs, int64_t templateUs);

class EditorStateOneCut : public EditorStateEditBase {
public:
    struct OneCutLayout : LayoutBase {
        OneCutLayout();
        SeekBarSimple* seekBarSimple = nullptr;
        ButtonGroup* tempBG = nullptr;
        UIBase* tempRoot = nullptr;
        ScrollBar* tempScrollBar = nullptr;
        ButtonGroup* tempTypeBG = nullptr;
        ScrollBar* tempTypeBGScrollBar = nullptr;
    };

    explicit EditorStateOneCut(UIBase* parent);
    // Gives the media its own sound and its own key frames back.
    ~EditorStateOneCut() override;

    void onSDLMessage(const SDL_Event& e) override;
    // Playback starts over from the stretch's start: the music is queued again from its start.
    void onPlaybackEnd() override;
    // Back from the range editor returns to the picker; back from the picker leaves the editor.
    void onBackButton(bool ask) override;
    // Applies the checked template afresh, then opens the video export dialog ("onecut").
    void onExport() override;
    void showKeyFrameLabels(UIBase* labelLayer) override;

    // Rebuilds the template list and buttons of a type (index into mTemplateTypes).
    void loadTemplates(int typeIndex);
    // Appends the ".tem" files of the type's sub-folder of one root, then sorts the whole list.
    void addTemplate(const std::string& dirPath, int typeIndex);
    // Applies template `index` of the current type. False (with a message) when it is refused.
    bool onSelectTemplate(int index);
    // Loads the sound track of a template into mTemplateAudio and hands its codec to the audio hub.
    void openTemplateAudio(const std::filesystem::path& mp4Path);
    // Queues the sound track from `fraction` of the output on.
    void pushTemplateAudio(float fraction);

    // The type folder of the "onecut_mode" preference (outside 0..5: the last type).
    std::string currentTypeName() const;
    bool rangeEditorOpen() const { return mSeekBarOneCut != nullptr; }

    std::vector<std::string> mTemplateTypes;
    float mStripHeight = 80;
    OneCutLayout mOneCutLayout;
    UIBase mSeekBarHolder;
    std::unique_ptr<SeekBarOneCut> mSeekBarOneCut;
    std::vector<std::filesystem::path> mTemplatePaths;
    std::vector<ImageBase::TextureInfo> mTemplateThumbnails;
    std::deque<AVPacket*> mTemplateAudio;

    // The audio player's hub and flush flag: the open player's; tests without a player may point
    // them at their own before the state is made.
    static StitchVideo::AudioPacket* sAudioHubWithoutPlayer;
    static std::atomic<bool>* sAudioFlushWithoutPlayer;

private:
    void openRangeEditor(int index);
    void releaseTemplateAudio();
    // Flush request, template flag cleared, both queues emptied: the media's own sound again.
    void resetHubToMediaSound();
    void deleteThumbnails();
    void loadThumbnail(size_t index);
    // Scrolls `bar` so that `item` comes to its middle.
    static void centreItem(ScrollBar* bar, const UIBase* item);
    void setBackImage(unsigned id);
    // Reads the media's key-frame file again when a template replaced the list.
    void restoreMediaKeyFrames();

    std::string mMediaKeyFramePath;  // the key-frame file of the media on entry
};

}  // namespace Editor
