/*
 * Lets the user pick one colour filter for the clip and set its strength, both kept in a single
 * filter key frame. A click in the filter list goes through the choose handler to onSelectFilter,
 * which creates, changes or deletes that key frame and publishes a snapshot. The category tabs and
 * the list follow each other through onSelectTemplateType and onListScrolled. The intensity slider
 * holds the user's strength, while drawSelf copies it into the key frame or writes 0 there as long
 * as the compare button is held. The constructor sets the handlers first, then fills the list,
 * then restores the stored choice, because restoring works through those handlers and items.
 */
#include "states/EditorStateFilter.h"

#include <GLES3/gl3.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <list>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "assets/EmbeddedStateLayouts.h"
#include "assets/FilterPresets.h"
#include "base/DeviceInfo.h"
#include "base/FrameRequest.h"
#include "base/LocalizationTable.h"
#include "base/Log.h"
#include "gl/ProgramBase.h"
#include "player/PlayerPanel.h"
#include "seekbar/SeekBar.h"
#include "states/ClipKeyFrame.h"
#include "timeline/KeyFrameManager.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/HorizontalLayout.h"
#include "ui/ImageLabel.h"
#include "ui/InputBase.h"
#include "ui/LayoutManager.h"
#include "ui/ScrollBar.h"
#include "ui/SeekBarSimple.h"
#include "ui/SliderBase.h"
#include "ui/TextLabel.h"
#include "ui/VerticalLayout.h"

namespace Editor {

namespace {

// Slots in the key frame's params: the preset id, stored as a float, and the strength as a
// fraction, so a slider value of 70 is stored as 0.7. Readers here treat an id of 0 or below as no
// filter.
constexpr int kId = 0;
constexpr int kIntensity = 1;
const std::vector<float> kGrey{0.5f, 0.5f, 0.5f, 1};
const std::vector<float> kWhite{1, 1, 1, 1};

// The number comes from "userData" in the item snippets: a preset id for list items, a category id
// for tabs.
int itemId(const UIBase* item) {
    return static_cast<int>(item->mUserData);
}

// The JSON text of a string value (quotes and escapes), for the snippets.
std::string jsonText(const std::string& s) {
    return nlohmann::json(s).dump();
}

// Scrolls `scroller` so that its content's offset starts again from 0, then by dx.
void scrollFromStart(ScrollBar* scroller, float dx) {
    if (!scroller) return;
    scroller->scrollBy(0);
    scroller->scrollBy(dx);
}

// Leaves the none button checked and the items unchecked, then passes -1 to onSelectFilter, which
// deletes the key frame. Either widget may be null; the key frame is still deleted.
void noFilter(ButtonGroup* list, Button* noneButton) {
    if (noneButton) noneButton->setCheck(true, false);
    if (list) {
        for (Button* b : list->mItems) b->setCheck(false, false);
    }
    EditorStateFilter::onSelectFilter(-1, nullptr);
}

}  // namespace

FilterThumbnails::~FilterThumbnails() {
    resize(0);
}

// Deletes the GL textures of the entries being dropped before the entries themselves go, so the GL
// context must be current. Entries whose texture is 0 never got an image and are skipped. The
// destructor uses a count of 0 to release them all.
void FilterThumbnails::resize(size_t count) {
    for (size_t i = count; i < mEntries.size(); ++i) {
        if (mEntries[i].texture != 0) glDeleteTextures(1, &mEntries[i].texture);
    }
    mEntries.resize(count);
}

// Null when the clip has no filter yet, so callers test the result.
KeyFrame* findClipFilterKeyFrame() {
    return findClipKeyFrame(KEYFRAME_FILTER, -1);
}

EditorStateFilter::FilterLayout::FilterLayout() {
    bind({{"compareButton", boundMember(compareButton)},
          {"intensityBack", boundMember(intensityBack)},
          {"intensitySlider", boundMember(intensitySlider)},
          {"intensityText", boundMember(intensityText)},
          {"noneFilterButton", boundMember(noneFilterButton)},
          {"seekBarSimple", boundMember(seekBarSimple)},
          {"tempBG", boundMember(tempBG)},
          {"tempRoot", boundMember(tempRoot)},
          {"tempScrollBar", boundMember(tempScrollBar)},
          {"tempTypeBG", boundMember(tempTypeBG)},
          {"tempTypeBGScrollBar", boundMember(tempTypeBGScrollBar)}});
}

// An id of -1 removes the filter and other negative ids are ignored. The slider may be null, as it
// is for both callers here; a change of filter then leaves the stored strength alone.
void EditorStateFilter::onSelectFilter(int id, SliderBase* slider) {
    logInfo("EditorStateFilter onSelectFilter %d", id);
    if (id == -1) {
        gKeyFrameManager.deleteKeyFrameAt(-1, 0, KEYFRAME_FILTER);
        gKeyFrameManager.publishSnapshot();
        requestRedraw();
        return;
    }
    if (id < 0) return;
    KeyFrame* k = findClipFilterKeyFrame();
    if (!k) {
        k = clipKeyFrame(KEYFRAME_FILTER, -1);
        if (!k) return;
        // Starting strength of a new key frame. When the layout has both the slider and the
        // compare button, the next drawSelf replaces it with the slider's value.
        k->params[kIntensity] = 0.7f;
    }
    // A newly chosen filter starts at the slider's default position, while choosing the same one
    // again shows its stored strength, 0.4 as 40.
    if (static_cast<int>(k->params[kId]) != id) {
        k->params[kId] = static_cast<float>(id);
        if (slider) slider->setValue(slider->mDefaultPos);
    } else if (slider) {
        slider->setValue(k->params[kIntensity] * 100);
    }
    gKeyFrameManager.publishSnapshot();
    requestRedraw();
}

void EditorStateFilter::loadFilters(ButtonGroup* list, Button* noneButton, ScrollBar* listScroller,
                                    SliderBase* slider, FilterThumbnails& textures) {
    (void)slider;
    if (noneButton) {
        noneButton->mOnClick = [list, noneButton] { noFilter(list, noneButton); };
        // No filter is the starting state; the constructor checks the stored filter's item
        // afterwards, and choose then unchecks this button.
        noneButton->setCheck(true, false);
    }
    if (!list) return;
    // A click on the checked item unchecks and checks it again: both report the choice.
    auto choose = [noneButton, listScroller](const UIBase* item, int) {
        if (noneButton) noneButton->setCheck(false, false);
        if (listScroller) {
            // Brings the item's centre to the middle of the visible strip. With a strip from 100
            // to 500 and an item centred at 550, the distance is 550 - 100 - 200 = 250. It is
            // worked out before scrollFromStart moves anything.
            const float centre = (item->mRect.x0 + item->mRect.x1) / 2;
            scrollFromStart(listScroller, centre - std::trunc(listScroller->mRect.x0) -
                                              std::trunc(listScroller->mRect.x1 - listScroller->mRect.x0) * 0.5f);
        }
        onSelectFilter(itemId(item), nullptr);
    };
    list->onItemChecked = choose;
    list->onItemUnchecked = choose;

    std::list<std::string> snippets;
    // No preset's category equals this value, so the first preset always counts as the start of a
    // category.
    int previousCategory = std::numeric_limits<int>::min();
    for (const FilterPreset& preset : filterPresets()) {
        // The thousands of a preset id are its category: 2003 belongs to 2. The snippet's second
        // part is visible where the category changes, so ids 1001, 1002, 2001 give true, false,
        // true. Presets of one category therefore have to stand together.
        const int category = preset.id / 1000;
        char snippet[512];
        std::snprintf(snippet, sizeof snippet, R"({"userData":%d,"ui000":{"ui001":{"text":%s}},"ui001":{"visable":%s}})",
                      preset.id, jsonText(pickLocalizedName(preset.names)).c_str(),
                      category != previousCategory ? "true" : "false");
        previousCategory = category;
        snippets.push_back(snippet);
    }
    list->setItems(snippets);

    const std::deque<FilterPreset>& presets = filterPresets();
    // Sized before the loop because the image labels keep pointers to these entries; resizing
    // while the labels are in use could leave those pointers dangling. Items and presets are
    // paired by index, so both must keep the same order.
    textures.resize(presets.size());
    for (size_t k = 0; k < list->mItems.size() && k < presets.size(); ++k) {
        const FilterPreset& preset = presets[k];
        if (!preset.thumbData || preset.thumbSize <= 0) continue;
        // The matrix wraps the embedded bytes without copying them. The const_cast only satisfies
        // the constructor, as imdecode just reads them.
        const cv::Mat bytes(1, preset.thumbSize, CV_8UC1, const_cast<uint8_t*>(preset.thumbData));
        cv::Mat bgr = cv::imdecode(bytes, cv::IMREAD_COLOR);
        if (bgr.empty()) continue;
        cv::Mat rgb;
        // OpenCV decodes to BGR order, while the texture is created from RGB data.
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
        ImageLabel* image = list->mItems[k]->findChild<ImageLabel>();
        if (!image) continue;
        ImageBase::TextureInfo& entry = textures[k];
        entry.texture = createRgbTexture(rgb.cols, rgb.rows, rgb.data);
        // The entry takes the label's size, not that of the decoded picture.
        entry.width = static_cast<uint32_t>(image->getWidth());
        entry.height = static_cast<uint32_t>(image->getHeight());
        image->texture = &entry;
        image->updateLayout();
    }
    list->setCheckIndex(-1, false);
}

EditorStateFilter::EditorStateFilter(UIBase* parent)
    : EditorStateEditBase(parent, KEYFRAME_FILTER, "FilterOption", EDITOR_MODE_NORMAL) {
    LayoutManager::createLayout(this, mFilterLayout, embeddedLayoutFilter());
    FilterLayout& l = mFilterLayout;
    if (SliderBase* slider = l.intensitySlider) {
        SliderBase::setValueCallback(*slider, [this](float value, bool) {
            // The strength is stored only while a filter is chosen; the percent text follows the
            // slider either way.
            KeyFrame* k = findClipFilterKeyFrame();
            if (k && k->params[kId] > 0) {
                k->params[kIntensity] = value / 100;
                gKeyFrameManager.publishSnapshot();
            }
            if (mFilterLayout.intensityText) {
                char text[16];
                std::snprintf(text, sizeof text, "%d%%", static_cast<int>(value));
                mFilterLayout.intensityText->setText(text);
            }
            requestRedraw();
        });
        const KeyFrame* k = findClipFilterKeyFrame();
        slider->setValue(k && k->params[kId] > 0 ? k->params[kIntensity] * 100 : slider->mDefaultPos);
    }

    if (ButtonGroup* tabs = l.tempTypeBG) {
        std::list<std::string> snippets;
        for (const FilterCategory& category : filterCategories()) {
            char snippet[256];
            std::snprintf(snippet, sizeof snippet, R"({"userData":%d,"ui000":{"text":%s}})", category.id,
                          jsonText(pickLocalizedName(category.names)).c_str());
            snippets.push_back(snippet);
        }
        tabs->setItems(snippets);
        tabs->onItemChecked = [this](const UIBase* tab, int) { onSelectTemplateType(tab); };
        // The list is filled later by loadFilters, so the handler run by this first check has no
        // loaded presets to scroll to.
        tabs->setCheckIndex(0, true);
    }
    if (l.tempScrollBar) SliderBase::setValueCallback(*l.tempScrollBar, [this](float, float) { onListScrolled(); });

    loadFilters(l.tempBG, l.noneFilterButton, l.tempScrollBar, l.intensitySlider, mThumbnails);

    if (const KeyFrame* k = findClipFilterKeyFrame()) {
        // Checking the stored item runs choose and so onSelectFilter with the id the key frame
        // already has, which leaves its strength unchanged.
        const int id = static_cast<int>(k->params[kId]);
        if (l.tempBG) {
            for (size_t i = 0; i < l.tempBG->mItems.size(); ++i) {
                if (itemId(l.tempBG->mItems[i]) == id) l.tempBG->setCheckIndex(int(i), true);
            }
        }
        // After the item was centred (which checks the tab nearest the strip's left edge), the
        // tab of the stored filter's own category.
        if (l.tempTypeBG) {
            for (size_t i = 0; i < l.tempTypeBG->mItems.size(); ++i) {
                if (itemId(l.tempTypeBG->mItems[i]) == id / 1000) l.tempTypeBG->setCheckIndex(int(i), false);
            }
        }
    }
    // The state has its own simple seek bar: the player's timeline stays hidden under it (held
    // here so that the player does not place it over the panel).
    if (gSeekBar) {
        // Being the parent also marks the bar as held by this state, which the destructor checks
        // before showing it again.
        gSeekBar->setParent(this);
        gSeekBar->setVisible(false);
    }
    // The inset is the distance from this state's y0 to the panel's y1 in unscaled units: 100 and
    // 700 at a scale of 2 give 300.
    if (gPlayerPanel && l.tempRoot) gPlayerPanel->setViewInsets((l.tempRoot->mRect.y1 - mRect.y0) / UI_SCALE, 0);
    if (onCameraScreenForm() && mLayout.resetEditButton) mLayout.resetEditButton->setVisible(false);
}

EditorStateFilter::~EditorStateFilter() {
    // If another parent has taken the bar over by now, its visibility is left to that parent. This
    // runs before the base destructor detaches the bar.
    if (gSeekBar && gSeekBar->mParent == this) gSeekBar->setVisible(true);
    // Left while the compare button was held: the key frame holds 0, put the user's value back.
    KeyFrame* k = findClipFilterKeyFrame();
    if (k && k->params[kId] > 0 && mFilterLayout.intensitySlider) {
        k->params[kIntensity] = mFilterLayout.intensitySlider->mValue / 100;
        gKeyFrameManager.publishSnapshot();
    }
}

// Centres the tab in its own scroller, then moves the list so that the category's first filter
// sits at the strip's left edge. A category without items leaves the list where it is.
void EditorStateFilter::onSelectTemplateType(const UIBase* tab) {
    const int category = itemId(tab);
    logInfo("EditorStateFilter onSelectTemplateType %d", category);
    FilterLayout& l = mFilterLayout;
    if (ScrollBar* tabScroller = l.tempTypeBGScrollBar) {
        const float centre = (tab->mRect.x0 + tab->mRect.x1) / 2;
        tabScroller->scrollBy(centre - std::trunc(tabScroller->mRect.x1 - tabScroller->mRect.x0) * 0.5f);
    }
    if (!l.tempBG || !l.tempScrollBar) return;
    const Button* first = nullptr;
    for (const Button* item : l.tempBG->mItems) {
        if (itemId(item) / 1000 == category) {
            first = item;
            break;
        }
    }
    if (!first) return;
    // The callback is taken out during the jump, since onListScrolled would otherwise pick a tab
    // by the nearest item and could replace the one just chosen. It is cleared explicitly because
    // a moved-from function has no specified content.
    auto callback = std::move(l.tempScrollBar->mScrollCallback);
    l.tempScrollBar->mScrollCallback = nullptr;
    scrollFromStart(l.tempScrollBar, first->mRect.x0 - l.tempScrollBar->mRect.x0);
    l.tempScrollBar->mScrollCallback = std::move(callback);
    requestRedraw();
}

// Picks the item whose centre is nearest to the strip's left edge and checks its category's tab.
// With the edge at 0 and centres at -30 and 70, the first wins; on a tie the earlier item stays.
void EditorStateFilter::onListScrolled() {
    FilterLayout& l = mFilterLayout;
    if (!l.tempBG || !l.tempScrollBar || !l.tempTypeBG) return;
    const Button* nearest = nullptr;
    float best = std::numeric_limits<float>::max();
    for (const Button* item : l.tempBG->mItems) {
        const float d = std::fabs((item->mRect.x0 + item->mRect.x1) / 2 - l.tempScrollBar->mRect.x0);
        if (d < best) {
            best = d;
            nearest = item;
        }
    }
    if (!nearest) return;
    for (size_t i = 0; i < l.tempTypeBG->mItems.size(); ++i) {
        if (itemId(l.tempTypeBG->mItems[i]) == itemId(nearest) / 1000) l.tempTypeBG->setCheckIndex(int(i), false);
    }
}

void EditorStateFilter::drawSelf(UIPrograme& ctx) {
    (void)ctx;
    FilterLayout& l = mFilterLayout;
    if (l.compareButton) l.compareButton->color = kGrey;
    // Hidden first in each frame, so the early return below leaves it hidden when no filter is
    // chosen.
    if (l.intensityBack) l.intensityBack->setVisible(false);
    KeyFrame* k = findClipFilterKeyFrame();
    if (!k || k->params[kId] <= 0) return;
    if (l.intensityBack && !l.intensityBack->mVisible) {
        l.intensityBack->setVisible(true);
        l.intensityBack->updateLayout();
    }
    if (!l.compareButton) return;
    // Drops the held state once the input reports no position, so that the comparison cannot stay
    // on.
    if (gf::gInputBase.mLastX == -1) l.compareButton->mPressed = false;
    const float before = k->params[kIntensity];
    if (l.compareButton->mPressed) {
        k->params[kIntensity] = 0;
    } else {
        // The strength comes back from the slider, which the comparison never changes. Without a
        // slider the key frame's value stays as it was.
        k->params[kIntensity] = l.intensitySlider ? l.intensitySlider->mValue / 100 : before;
        if (k->params[kIntensity] != 0) l.compareButton->color = kWhite;
    }
    // Publishing only on a change keeps this from requesting a redraw in every frame. With the
    // slider at 70, pressing goes from 0.7 to 0 and publishes once, holding stays at 0 and
    // publishes nothing, and releasing publishes 0.7.
    if (k->params[kIntensity] != before) {
        gKeyFrameManager.publishSnapshot();
        requestRedraw();
    }
}

void EditorStateFilter::onPlaybackEnd() {
    if (gPlayerPanel) gPlayerPanel->requestSeek(0);
}

// Saves the key frames and returns 0, which is not negative and so lets the done button go on to
// leave.
int EditorStateFilter::onConfirm() {
    gKeyFrameManager.save();
    return 0;
}

// Brings the list and the none button in line with the cleared key frames; the intensity slider
// keeps its position.
void EditorStateFilter::resetControls() {
    noFilter(mFilterLayout.tempBG, mFilterLayout.noneFilterButton);
}

}  // namespace Editor
