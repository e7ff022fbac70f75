/*
 * Runs the local file browser: navigation, selection, file commands and the grid they act on.
 * loadDirectory lists folder into pending, drawSelf turns a few entries a frame into rows, and
 * layoutRows places the children of content and applies the media filter. updateSelection derives
 * the visible command buttons from the selected rows. Requests to the program go out through host,
 * while the filter, the history, the last local folder and the last clicked path are globals and
 * outlast a panel. rows and content's children hold the same items in different orders: ownership
 * and selection follow rows, placement follows the children.
 */
#include "panels/ExplorerPanel.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <system_error>

#include "assets/EmbeddedLayouts.h"
#include "assets/ResourceRegistry.h"
#include "base/DeviceInfo.h"
#include "base/LocalizationTable.h"
#include "base/FrameRequest.h"
#include "base/Log.h"
#include "base/PreferencesUtil.h"
#include "base/RecycleBin.h"
#include "base/UserEvent.h"
#include "media/StitchInfo.h"
#include "panels/CameraCardScanner.h"
#include "panels/ExplorerGrid.h"
#include "panels/ExplorerItems.h"
#include "panels/FileInfoPanel.h"
#include "panels/SettingPanel.h"
#include "ui/Button.h"
#include "ui/ButtonGroup.h"
#include "ui/Clipboard.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutManager.h"
#include "ui/ScrollBarVertical.h"
#include "panels/ExplorerTexts.h"
#include "ui/TextLabel.h"

namespace fs = std::filesystem;

// Set by the constructor and cleared by the destructor. Code that runs later, such as a tile's
// click or the answer to the delete dialog, reads it and must allow for null.
Editor::ExplorerPanel* gExplorerPanel = nullptr;
// 0 shows all tiles, any other value one ExplorerItemKind. With 3 only photos stay; plain folders
// vanish too, as their kind is 0.
int gExplorerMediaFilter = 0;
std::string gLastLocalFolder;
// Set by a tile's click and cleared when updateSelection gets no clicked row. loadDirectory does
// that, so freshly listed tiles start unselected.
std::filesystem::path gLastClickedPath;
Editor::ExplorerHistory gFolderHistory;

namespace Editor {

namespace {

constexpr int64_t kCardPollNs = 1000000000;
// Making a tile asks the disk several questions, so the work is spread over frames: 25 entries
// take three.
constexpr size_t kRowsPerFrame = 10;

// A steady clock keeps the card check regular when the system time is changed.
int64_t cardClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Layout members may be null; this and onClickOf then do nothing, so callers need no test of their
// own.
void show(UIBase* widget, bool visible) {
    if (widget) widget->setVisible(visible);
}

void onClickOf(UIBase* widget, std::function<void()> action) {
    if (widget) widget->mOnClick = std::move(action);
}

std::string lastComponent(const std::string& path) {
    return fs::path(path).filename().string();
}

bool isDirectory(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

}  // namespace

// Ties the widget names of the embedded layout to the members used by the panel, so a name changed
// on one side has to change on the other. The table is in place before createLayout builds the
// widgets.
ExplorerPanel::ExplorerPanelLayout::ExplorerPanelLayout(ExplorerPanel* panel) {
    bind({{"quitButton", boundMember(quitButton)},
          {"backDirButton", boundMember(backDirButton)},
          {"forwardDirButton", boundMember(forwardDirButton)},
          {"refreshButton", boundMember(refreshButton)},
          {"fileFromBG", boundMember(fileFromBG)},
          {"tfCardIcon", boundMember(tfCardIcon)},
          {"copyRight", boundMember(copyRight)},
          {"dropFileTextLable", boundMember(dropFileTextLable)},
          {"scrollBar", boundMember(scrollBar)},
          {"openFileButton", boundMember(openFileButton)},
          {"settingButton", boundMember(settingButton)},
          {"versionUpdateTip", boundMember(versionUpdateTip)},
          {"mediaTypeBG", boundMember(mediaTypeBG)},
          {"editButton", boundMember(editButton)},
          {"deleteButton", boundMember(deleteButton)},
          {"copyButton", boundMember(copyButton)},
          {"collectButton", boundMember(collectButton)},
          {"fileinfoButton", boundMember(fileinfoButton)}});
    LayoutManager::createLayout(panel, *this, embeddedLayoutExplorerPanel());
}

ExplorerPanel::ExplorerPanel(UIBase* parent, const std::string& shownFolder, ExplorerHost explorerHost)
    : UIBase(parent), folder(shownFolder), layout(this), host(std::move(explorerHost)) {
    // Takes over the pointer even if an earlier panel still exists; the destructor allows for
    // that.
    gExplorerPanel = this;
    ExplorerPanelLayout& l = layout;
    if (l.scrollBar) content = &l.scrollBar->mContent;

    const fs::path path(folder);
    // The favourites, the camera card and paths that are not folders are left out, so this panel
    // adds only plain folders to the steps of Back and Forward.
    if (!folder.empty() && !isFavoritesPath(path) && !isCameraStorageFolder(path) && isDirectory(path)) {
        gFolderHistory.visit(path);
    }

    onClickOf(l.settingButton, [this] { showSettings(); });
    onClickOf(l.quitButton, [this] { exit(); });
    onClickOf(l.refreshButton, [this] { loadDirectory(); });
    onClickOf(l.copyButton, [this] { copySelected(false); });
    onClickOf(l.deleteButton, [this] { deleteFile(); });
    onClickOf(l.collectButton, [this] {
        setSelectedFavorite(layout.collectButton && layout.collectButton->isCheckedInTree());
    });
    onClickOf(l.fileinfoButton, [this] { showFileInfo(); });
    onClickOf(l.editButton, [this] { editSelected(); });
    onClickOf(l.openFileButton, [this] {
        if (host.showOpenFileDialog) host.showOpenFileDialog();
    });
    for (UIBase* button : {static_cast<UIBase*>(l.copyButton), static_cast<UIBase*>(l.deleteButton),
                           static_cast<UIBase*>(l.collectButton), static_cast<UIBase*>(l.fileinfoButton),
                           static_cast<UIBase*>(l.editButton)}) {
        show(button, false);
    }

    show(l.versionUpdateTip, false);
    if (host.newerVersionKnown && host.newerVersionKnown()) show(l.versionUpdateTip, true);

    onClickOf(l.forwardDirButton, [this] { goForward(); });
    onClickOf(l.backDirButton, [this] { goBack(); });
    updateHistoryButtons();
    if (l.fileFromBG)
        l.fileFromBG->onItemChecked = [this](const UIBase*, int index) { switchView(index, true); };

    // Must come before any tile is made, or it would drop the requests of this panel's own tiles.
    if (host.clearThumbRequests) host.clearThumbRequests();

    onClickOf(l.copyRight, [this] { openHomePage(); });
    if (l.mediaTypeBG) {
        l.mediaTypeBG->onItemChecked = [this](const UIBase*, int index) {
            gExplorerMediaFilter = index;
            layoutRows();
        };
        // The filter outlasts the panel, so new buttons are brought in line with it; otherwise
        // they could show one kind while layoutRows filters by another.
        l.mediaTypeBG->setCheckIndex(gExplorerMediaFilter, false);
    }
    // Runs while rows is still empty: it remembers a local folder, sets the title and the hint,
    // and resumes the thumbnail worker.
    setVisible(true);
    loadDirectory();
}

// Each tile's destructor calls host->cancelThumbs, so the rows are emptied in the body, while host
// and content still exist.
ExplorerPanel::~ExplorerPanel() {
    // A newer panel may already have put itself here, and its entry must stay.
    if (gExplorerPanel == this) gExplorerPanel = nullptr;
    while (!rows.empty()) rows.pop_back();
    pending.clear();
}

void ExplorerPanel::drawSelf(UIPrograme&) {
    // Rows are added a few a frame until all are there; a camera card is looked for each second.
    if (!pending.empty()) {
        addPendingRows(kRowsPerFrame);
        requestRedraw();
    }
    // Asks for a frame in 1001 ms, one more than the poll period, so that the strict comparison
    // below can succeed even when nothing else causes a draw.
    requestRedrawIn(int(kCardPollNs / 1000000) + 1);
    const int64_t now = cardClockNs();
    if (now - lastCardCheck > kCardPollNs) {
        lastCardCheck = now;
        const bool present = scanCameraCard();
        if (present != cardPresent) {
            cardPresent = present;
            if (layout.tfCardIcon) {
                layout.tfCardIcon->setTexture(explorerImageId(
                    present ? "explorerpanel_typeitem_sdcard" : "explorerpanel_typeitem_sdcard_disconnect"));
            }
            // The card view follows the card: cardFolder names the folder after insertion and is
            // empty after removal, which empties the list.
            if (layout.fileFromBG && layout.fileFromBG->getCheckIndex() == CameraCard) {
                folder = cardFolder.string();
                loadDirectory();
            }
        }
    }
}

void ExplorerPanel::addPendingRows(size_t count) {
    for (size_t i = 0; i < count && !pending.empty(); ++i) {
        ExplorerEntry entry = std::move(pending.front());
        pending.pop_front();
        // Fetched before addRow so that it means the previous row. It stays valid when rows grows,
        // because rows holds pointers to the items.
        const ItemBase* last = rows.empty() ? nullptr : rows.back().get();
        std::tm date{};
        // strptime may have filled some fields before it failed, so the date is zeroed again.
        // Undated entries thus all compare as year 0, month 0 and share one header.
        if (!entry.dateText.empty() && !strptime(entry.dateText.c_str(), "%Y-%m-%d %H:%M:%S", &date))
            date = std::tm{};
        // An entry without a tile gets no header either, so hidden files alone never produce a
        // heading.
        if (!addRow(entry.path, date)) continue;
        // Two tiles of May and one of April give the children header, May, May, header, April,
        // while rows holds May, header, May, April, header. The test works with either type of
        // last row, since a header carries the date of its tile.
        if (!last || last->date.tm_year != date.tm_year || last->date.tm_mon != date.tm_mon) {
            rows.push_back(std::make_unique<DateItem>(content, date));
            // The header goes before the tile it announces; in rows it stays after it.
            auto& children = content->mChildren;
            // Relies on the tile and its header being the last two children, in the order they
            // were made.
            std::iter_swap(children.end() - 1, children.end() - 2);
        }
    }
    layoutRows();
}

bool ExplorerPanel::addRow(const fs::path& path, const std::tm& date) {
    if (!content) return false;
    const int kind = explorerItemKind(path);
    if (kind < 0) return false;
    // The tile keeps the address of the panel's host, so host must stay in place as long as tiles
    // exist.
    rows.push_back(std::make_unique<FileItem>(content, path, date, kind, &host));
    return true;
}

void ExplorerPanel::loadDirectory() {
    // Done while the old rows still exist: it deselects them, forgets the last clicked path and
    // hides the selection's buttons.
    updateSelection(false, nullptr);
    pending.clear();
    while (!rows.empty()) rows.pop_back();
    std::vector<std::string> favorites;
    // Read afresh on each load, so a change to the favourites must be stored before the list is
    // reloaded.
    if (isFavoritesPath(fs::path(folder)) && host.favorites) favorites = host.favorites();
    for (ExplorerEntry& entry : listExplorerEntries(folder, favorites)) pending.push_back(std::move(entry));
    layoutRows();
}

void ExplorerPanel::layoutRows() {
    if (!content) return;
    std::vector<ExplorerGridRow> grid;
    UIBase* lastHeader = nullptr;
    size_t lastHeaderIndex = 0;
    // Relies on a header standing before its tiles. It starts hidden and is shown by the first
    // tile below it that passes the filter, so a month without matches leaves no heading.
    for (UIBase* child : content->mChildren) {
        child->setVisible(false);
        auto* item = dynamic_cast<ItemBase*>(child);
        ExplorerGridRow row;
        row.header = item && item->isDateItem();
        if (row.header) {
            lastHeader = child;
            lastHeaderIndex = grid.size();
        } else if (auto* tile = dynamic_cast<FileItem*>(child)) {
            if (gExplorerMediaFilter == 0 || gExplorerMediaFilter == tile->kind) {
                row.shown = true;
                if (lastHeader) grid[lastHeaderIndex].shown = true;
            }
        }
        grid.push_back(row);
    }
    const float width = content->mRect.x1 - content->mRect.x0;
    // Hidden rows are passed along too, so that places, grid and the children share one index.
    const std::vector<ExplorerGridPlace> places = explorerGridPlaces(grid, width, UI_SCALE);
    size_t i = 0;
    for (UIBase* child : content->mChildren) {
        const ExplorerGridPlace& p = places[i];
        child->setVisible(grid[i].shown);
        child->setRect(child->mRelativeRect, UIRect(p.x0, p.x1, p.y0, p.y1));
        ++i;
    }
    if (layout.scrollBar) {
        layout.scrollBar->updateContentExtent();
        layout.scrollBar->scrollBy(0);
    }
    // Goes by the children, not by what is visible: a filter that hides every tile does not bring
    // up the hint.
    show(layout.dropFileTextLable, content->mChildren.empty());
}

void ExplorerPanel::updateSelection(bool keepOthers, ItemBase* clicked) {
    if (!clicked) gLastClickedPath.clear();
    if (!keepOthers) {
        for (auto& row : rows) {
            if (row.get() != clicked) row->setSelected(false);
        }
    }
    int selected = 0;
    ItemBase* lastSelected = nullptr;
    // Falls to false at the first selected row without a favourite mark, so a mixed selection
    // leaves the button unchecked. With nothing selected it stays true, but the button is hidden.
    bool allFavorite = true;
    for (auto& row : rows) {
        if (!row->isSelected()) continue;
        ++selected;
        lastSelected = row.get();
        auto* tile = dynamic_cast<FileItem*>(row.get());
        if (!tile || !tile->favoriteMark) allFavorite = false;
    }
    ExplorerPanelLayout& l = layout;
    show(l.copyButton, selected > 0);
    show(l.deleteButton, selected > 0);
    show(l.collectButton, selected > 0);
    if (l.collectButton) l.collectButton->setCheck(allFavorite, false);
    show(l.fileinfoButton, false);
    show(l.editButton, false);
    // Info and edit act on a single medium: one file or one recording folder. Two tiles or a plain
    // folder leave both buttons hidden.
    if (selected == 1 && !lastSelected->isDateItem()) {
        const fs::path& path = static_cast<FileItem*>(lastSelected)->path;
        if (!isDirectory(path) || hasFirstLensFile(path)) {
            show(l.fileinfoButton, true);
            show(l.editButton, true);
        }
    }
}

// With `open` false only the checked button, the hint and the window title are brought in line.
// With `open` true the view's folder is requested as well or, when there is none, the list is
// emptied.
void ExplorerPanel::switchView(int view, bool open) {
    if (layout.fileFromBG) layout.fileFromBG->setCheckIndex(view, false);
    std::string title = folder;
    const char* hint = "FileOpenTip";
    if (view == CameraCard) {
        if (!cardFolder.empty()) {
            hint = "NoFilesFound";
            if (open && host.open) host.open(cardFolder.string(), false);
        } else {
            hint = "ConnectTFInfo";
            if (open) {
                // The card view then stays empty until drawSelf notices a card and loads its
                // folder.
                folder.clear();
                loadDirectory();
            }
        }
        title = getLocalizedText("CameraTfTip");
    } else if (view == Favorites) {
        hint = "NoLocalFavorites";
        if (open && host.open && host.favoritesFilePath) host.open(host.favoritesFilePath(), false);
        title = getLocalizedText("FavoritesTip");
    } else {
        // Running as root does not block dropping files into the window on Linux, so the
        // administrator hint ("AdminTip") never replaces the drop hint here.
        if (open) {
            if (!gLastLocalFolder.empty()) {
                if (host.open) host.open(gLastLocalFolder, false);
            } else {
                folder.clear();
                loadDirectory();
            }
        }
        title = folder;
    }
    if (layout.dropFileTextLable) layout.dropFileTextLable->setText(hint);
    if (title.empty()) title = getLocalizedText("applicationName");
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) SDL_SetWindowTitle(window, title.c_str());
}

void ExplorerPanel::goBack() {
    // A successful back() has already moved the position, so current() is the folder to open.
    if (gFolderHistory.back() && host.open) host.open(gFolderHistory.current()->string(), true);
    updateHistoryButtons();
}

void ExplorerPanel::goForward() {
    if (gFolderHistory.forward() && host.open) host.open(gFolderHistory.current()->string(), true);
    updateHistoryButtons();
}

// The help tips name the folder each button would lead to. Has to run after every move in the
// history, or the buttons keep their old state.
void ExplorerPanel::updateHistoryButtons() {
    const fs::path* next = gFolderHistory.next();
    const fs::path* previous = gFolderHistory.previous();
    if (Button* forward = layout.forwardDirButton) {
        forward->mHelpTip = next ? next->string() : std::string();
        forward->mDisable = next == nullptr;
    }
    if (Button* back = layout.backDirButton) {
        back->mHelpTip = previous ? previous->string() : std::string();
        back->mDisable = previous == nullptr;
    }
}

bool ExplorerPanel::scanCameraCard() {
    // Also refreshes cardFolder, which switchView and drawSelf read; it is empty while no card is
    // found.
    cardFolder = findCameraCardFolder();
    return !cardFolder.empty();
}

void ExplorerPanel::setVisible(bool visible) {
    UIBase::setVisible(visible);
    // A hidden panel only pauses the worker; the title, the hint and the remembered folder stay as
    // they are.
    if (!visible) {
        if (host.setThumbsActive) host.setThumbsActive(false);
        return;
    }
    const fs::path path(folder);
    int view = Local;
    if (isFavoritesPath(path)) {
        view = Favorites;
    } else if (isCameraStorageFolder(path)) {
        view = CameraCard;
    } else {
        gLastLocalFolder = folder;
    }
    switchView(view, false);
    if (host.setThumbsActive) host.setThumbsActive(true);
    // Favourites and edit files may have changed while the panel was hidden, so a selected tile
    // gets its marks anew. refreshMarks keeps the selection only if the tile is the last clicked
    // one, and updateSelection then deselects the others.
    for (auto& row : rows) {
        if (row->isDateItem() || !row->isSelected()) continue;
        static_cast<FileItem*>(row.get())->refreshMarks();
        updateSelection(false, row.get());
    }
    // The set may have changed while another view was open, so the favourites are listed again.
    if (isFavoritesPath(path)) loadDirectory();
}

bool ExplorerPanel::onClick(float) {
    // A click without Ctrl clears the selection and gLastClickedPath; with Ctrl the selected tiles
    // stay.
    if ((SDL_GetModState() & KMOD_CTRL) == 0) updateSelection(false, nullptr);
    return true;
}

bool ExplorerPanel::onKeyDown(SDL_Scancode key) {
    const Uint16 mods = gKeyEventMod;
    const bool ctrl = (mods & KMOD_CTRL) != 0;
    switch (key) {
        case SDL_SCANCODE_A:
            if (ctrl) {
                // Headers ignore setSelected, so only tiles join the selection.
                for (auto& row : rows) row->setSelected(true);
                updateSelection(true, nullptr);
            }
            break;
        case SDL_SCANCODE_C:
            if (ctrl) {
                // Ctrl+C copies the files themselves, Ctrl+Shift+C their paths as text.
                copySelected((mods & KMOD_SHIFT) != 0);
            } else if ((mods & KMOD_GUI) != 0) {
                copySelected(false);
            }
            break;
        case SDL_SCANCODE_O:
            if (ctrl && host.showOpenFileDialog) host.showOpenFileDialog();
            break;
        case SDL_SCANCODE_ESCAPE:
            exit();
            break;
        case SDL_SCANCODE_F5:
            loadDirectory();
            break;
        case SDL_SCANCODE_DELETE:
            deleteFile();
            break;
        default:
            break;
    }
    return false;
}

void ExplorerPanel::onSDLMessage(const SDL_Event& e) {
    switch (e.type) {
        case ON_UPDATE_CHECKED:
            show(layout.versionUpdateTip, e.user.code == 1);
            break;
        case ON_WINDOW_RESIZED:
            // Rebuilds the tiles instead of only placing them anew, which drops the selection and
            // makes media tiles ask for their thumbnails again.
            loadDirectory();
            break;
        case ON_MOUSE_BUTTON:
            // The event reaches a hidden panel too, which must not move through the history.
            if (!isVisibleInTree()) break;
            if (e.user.code == 4) goBack();
            if (e.user.code == 5) goForward();
            break;
        default:
            break;
    }
}

std::vector<std::string> ExplorerPanel::selectedPaths() const {
    std::vector<std::string> paths;
    for (const auto& row : rows) {
        if (row->isDateItem() || !row->isSelected()) continue;
        paths.push_back(static_cast<const FileItem*>(row.get())->path.string());
    }
    return paths;
}

// Three paths give the "DeleteInfo" text, "3" and the "FilesTip" text; a single one gives
// "DeleteInfo", its last component and "?".
std::string ExplorerPanel::deleteQuestion(const std::vector<std::string>& paths) {
    if (paths.size() >= 2) {
        return joinedText(joinedText(getLocalizedText("DeleteInfo"), std::to_string(paths.size())),
                          getLocalizedText("FilesTip"));
    }
    return joinedText(joinedText(getLocalizedText("DeleteInfo"),
                                 paths.empty() ? std::string() : lastComponent(paths[0])),
                      "?");
}

std::string ExplorerPanel::copyToast(const std::vector<std::string>& paths, bool asPaths) {
    if (paths.size() == 1) {
        return joinedText(lastComponent(paths[0]), getLocalizedText(asPaths ? "AddressCopiedTip" : "CopiedTip"));
    }
    return joinedText(std::to_string(paths.size()),
                      getLocalizedText(asPaths ? "CopiedFileAddressTip" : "CopiedFileTip"));
}

void ExplorerPanel::copySelected(bool asPaths) {
    const std::vector<std::string> paths = selectedPaths();
    try {
        if (asPaths) {
            std::string text;
            // The line break goes between paths, not after the last, so a single path is copied
            // bare.
            for (size_t i = 0; i < paths.size(); ++i) text += (i ? "\r\n" : "") + paths[i];
            copyStringToClipboard(text);
        } else {
            copyFilesToClipboard(paths);
        }
    } catch (const std::exception& e) {
        logError("copySelected failed: %s", e.what());  // a name that is not UTF-8
    }
    if (host.showToast) host.showToast(copyToast(paths, asPaths));
}

void ExplorerPanel::deleteFile() {
    // Nothing is deleted in the camera folder's view; a dialog with a single button says so
    // instead.
    if (isCameraStorageFolder(fs::path(folder))) {
        if (host.showMessageDialog) host.showMessageDialog("DeletionTip", "getInfo", nullptr, {});
        return;
    }
    const std::vector<std::string> paths = selectedPaths();
    if (paths.empty()) return;
    if (!host.showMessageDialog) return;
    const std::string question = deleteQuestion(paths);
    // The answer comes later, when this panel may be gone. The lambda therefore holds its own copy
    // of the paths and looks the panel up in gExplorerPanel instead of capturing `this`.
    host.showMessageDialog(question.c_str(), "ConfirmOption", "cancelOption", [paths](bool confirmed) {
        if (!confirmed) return;
        ExplorerPanel* panel = gExplorerPanel;
        bool moved = false;
        try {
            moved = moveToRecycleBin(paths);
        } catch (const std::exception& e) {
            logError("moveToRecycleBin failed: %s", e.what());  // a name that is not UTF-8
        }
        // An exception leaves moved false, so it ends in the same toast as a failed move.
        if (moved) {
            if (panel) panel->loadDirectory();
        } else if (panel && panel->host.showToast) {
            panel->host.showToast("DeleleFailTip");
        }
    });
}

void ExplorerPanel::setSelectedFavorite(bool on) {
    std::vector<std::string> paths;
    for (auto& row : rows) {
        if (row->isDateItem() || !row->isSelected()) continue;
        auto* tile = static_cast<FileItem*>(row.get());
        // Sets the mark directly, so the tile shows the change without a reload.
        tile->setFavoriteMark(on);
        paths.push_back(tile->path.string());
    }
    const bool checked = layout.collectButton && layout.collectButton->isCheckedInTree();
    if (host.setFavorites) host.setFavorites(checked, paths);
    pushUserEvent(ON_LOCAL_FILES_CHANGED, checked ? 1 : 0, nullptr);
    // A tile that is no longer a favourite has to leave the favourites view. The reload comes
    // after setFavorites because it reads the set again.
    if (!on && isFavoritesPath(fs::path(folder))) loadDirectory();
}

void ExplorerPanel::showFileInfo() {
    const std::vector<std::string> paths = selectedPaths();
    if (paths.empty()) return;
    StitchVideo::StitchInfo info;
    info.url = paths.front();
    info.workDir = paths.front();
    // On failure no panel is made, and one already open stays.
    if (info.getMp4Info() != 0) {
        logError("getMp4Info failed");
        return;
    }
    // Removes the old panel before the new one is built; assigning alone would keep both as
    // children during construction.
    fileInfoPanel.reset();
    fileInfoPanel = std::make_unique<FileInfoPanel>(this, info);
}

void ExplorerPanel::showSettings() {
    settingPanel.reset();
    settingPanel = std::make_unique<SettingPanel>(this);
}

void ExplorerPanel::editSelected() {
    const std::vector<std::string> paths = selectedPaths();
    if (!paths.empty() && host.open) host.open(paths.front(), false);
}

void ExplorerPanel::exit() {
    // The history is global, so without this the folders visited would still be there for the next
    // explorer.
    gFolderHistory.clear();
    if (host.back) host.back();
}

std::string ExplorerPanel::homePageUrl() {
    // The project has no web address of its own yet: without the preference there is none.
    return gAppPreferences.getString("home_page_url", "");
}

void ExplorerPanel::openHomePage() {
    const std::string url = homePageUrl();
    if (url.empty()) {
        logInfo("the maker's notice has no home page to open");
        return;
    }
    if (host.openUrl) host.openUrl(url);
}

}  // namespace Editor
