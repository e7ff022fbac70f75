#pragma once
// The filter state (mode 18): the user picks one of the built-in colour filters from a strip of
// thumbnails grouped by category tabs, or none, and its intensity. The choice lives in one
// clip-wide key frame [0, 1001] of any window (id: the preset's id, 0 or less for none;
// intensity: 0..1), which the pano views' colour pass turns into a lookup-table mix over the
// whole clip. Holding the compare button shows the picture without the filter.
//
// Threads: UI thread only, with the GL context current (the thumbnails become textures).
#include <vector>

#include "states/EditorStateEditBase.h"
#include "ui/ImageBase.h"
#include "ui/TextureCache.h"

namespace Editor {

class Button;
class ButtonGroup;
class HorizontalLayout;
class ImageLabel;
class ScrollBar;
class SeekBarSimple;
class SliderBase;
class VerticalLayout;

// The thumbnails of a filter strip: one texture record per preset in list order; the records own
// their textures, which go when the vector shrinks or is destroyed.
class FilterThumbnails {
public:
    FilterThumbnails() = default;
    FilterThumbnails(const FilterThumbnails&) = delete;
    FilterThumbnails& operator=(const FilterThumbnails&) = delete;
    ~FilterThumbnails();
    void resize(size_t count);
    size_t size() const { return mEntries.size(); }
    ImageBase::TextureInfo& operator[](size_t i) { return mEntries[i]; }

private:
    std::vector<ImageBase::TextureInfo> mEntries;
};

// The filter key frame at time 0 (any window), by the clip rule; null when none.
KeyFrame* findClipFilterKeyFrame();

class EditorStateFilter : public EditorStateEditBase {
public:
    struct FilterLayout : LayoutBase {
        FilterLayout();
        ImageLabel* compareButton = nullptr;
        HorizontalLayout* intensityBack = nullptr;
        SliderBase* intensitySlider = nullptr;
        TextLabel* intensityText = nullptr;
        Button* noneFilterButton = nullptr;
        SeekBarSimple* seekBarSimple = nullptr;
        ButtonGroup* tempBG = nullptr;
        VerticalLayout* tempRoot = nullptr;
        ScrollBar* tempScrollBar = nullptr;
        ButtonGroup* tempTypeBG = nullptr;
        ScrollBar* tempTypeBGScrollBar = nullptr;
    };

    explicit EditorStateFilter(UIBase* parent);
    // Writes the slider's intensity back when the state is left while the compare button is
    // held, so the key frame keeps the user's value; then the thumbnails go.
    ~EditorStateFilter() override;

    // The intensity row, the compare button and the intensity from the slider (0 while the
    // compare button is held).
    void drawSelf(UIPrograme& ctx) override;
    void onPlaybackEnd() override;
    // Saves the key-frame file.
    int onConfirm() override;
    // The no-filter routine.
    void resetControls() override;

    // Builds the preset list of `list` with its thumbnails and wires the no-filter button, the
    // list's choice and the slider (also used by the gyro-editing state's strip).
    static void loadFilters(ButtonGroup* list, Button* noneButton, ScrollBar* listScroller, SliderBase* slider,
                            FilterThumbnails& textures);
    // A choice for the filter key frame: -1 deletes it; another id is stored (created with
    // intensity 0.7 when missing); the slider, when given, goes to its default for a new id or
    // to the stored intensity for the same one.
    static void onSelectFilter(int id, SliderBase* slider);
    // The category tab `item` (its id in the user data): the tab row and the preset list scroll.
    void onSelectTemplateType(const UIBase* tab);
    // The list scrolled: the tab of the category nearest to the list's left edge is checked.
    void onListScrolled();

    FilterLayout mFilterLayout;
    FilterThumbnails mThumbnails;
};

}  // namespace Editor
