#pragma once
// The desktop form's first screen: a browser of one folder, of the camera card attached as a
// USB drive, or of the favourites, as a grid of tiles under year-and-month headers. It filters
// by media kind, keeps a folder history, looks for a camera card once a second, and hands every
// opening to the main window as an open request: a panel never changes its folder, the main
// window replaces it by a new one on the folder it opens. The tiles and the actions on the
// selected tiles are in ExplorerItems.h.
//
// Threads: UI thread only. The list-thumbnail worker is reached through the host, which pauses,
// resumes and clears it.
#include <cstdint>
#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "panels/ExplorerHistory.h"
#include "panels/ExplorerHost.h"
#include "panels/ExplorerListing.h"
#include "ui/LayoutBase.h"
#include "ui/UIBase.h"

namespace Editor {

class Button;
class ButtonGroup;
class FileInfoPanel;
class SettingPanel;
class ImageLabel;
class ScrollBarVertical;
class TextLabel;

class ExplorerPanel : public UIBase {
public:
    class ItemBase;
    class DateItem;
    class FileItem;

    struct ExplorerPanelLayout : LayoutBase {
        explicit ExplorerPanelLayout(ExplorerPanel* panel);
        Button* quitButton = nullptr;
        Button* backDirButton = nullptr;
        Button* forwardDirButton = nullptr;
        Button* refreshButton = nullptr;
        ButtonGroup* fileFromBG = nullptr;
        ImageLabel* tfCardIcon = nullptr;
        Button* copyRight = nullptr;
        TextLabel* dropFileTextLable = nullptr;
        ScrollBarVertical* scrollBar = nullptr;
        Button* openFileButton = nullptr;
        Button* settingButton = nullptr;
        ImageLabel* versionUpdateTip = nullptr;
        ButtonGroup* mediaTypeBG = nullptr;
        Button* editButton = nullptr;
        Button* deleteButton = nullptr;
        Button* copyButton = nullptr;
        Button* collectButton = nullptr;
        Button* fileinfoButton = nullptr;
    };

    // `folder` (UTF-8): a plain folder, a camera "DCIM" folder, the favourites file, or empty.
    ExplorerPanel(UIBase* parent, const std::string& folder, ExplorerHost host);
    ~ExplorerPanel() override;

    void drawSelf(UIPrograme& ctx) override;
    bool onClick(float clickCount) override;
    bool onKeyDown(SDL_Scancode key) override;
    void onSDLMessage(const SDL_Event& e) override;
    void setVisible(bool visible) override;

    // Rebuilds the listing of `folder`: clears selection and rows, lists the entries anew; the
    // tiles are made over the next frames, ten a frame.
    void loadDirectory();
    void updateSelection(bool keepOthers, ItemBase* clicked);
    // Applies the filter and places the rows.
    void layoutRows();
    void switchView(int view, bool open);
    void goBack();
    void goForward();
    void updateHistoryButtons();
    // Looks for a camera card; true with cardFolder set when one is attached.
    bool scanCameraCard();
    // One tile for the entry; false when its name gets none.
    bool addRow(const std::filesystem::path& path, const std::tm& date);
    // Makes tiles of up to `count` pending entries (the draw makes ten a frame).
    void addPendingRows(size_t count);

    // Actions on the selected tiles.
    void copySelected(bool asPaths);
    void deleteFile();
    void setSelectedFavorite(bool on);
    // The file information of the first selected tile, over the window; the previous one goes.
    void showFileInfo();
    // A new settings panel over the window in place of the previous one.
    void showSettings();
    void editSelected();
    void exit();
    void openHomePage();

    // The UTF-8 paths of the selected tiles, in row order.
    std::vector<std::string> selectedPaths() const;

    // The delete question for `paths` (localised): "Delete3file(s)?" or "Deletename?".
    static std::string deleteQuestion(const std::vector<std::string>& paths);
    // The toast after a copy of `paths`.
    static std::string copyToast(const std::vector<std::string>& paths, bool asPaths);

    std::string folder;
    ExplorerPanelLayout layout;
    std::deque<ExplorerEntry> pending;
    std::vector<std::unique_ptr<ItemBase>> rows;
    int64_t lastCardCheck = 0;  // steady-clock ns of the last card scan
    std::filesystem::path cardFolder;
    bool cardPresent = false;
    ExplorerHost host;
    UIBase* content = nullptr;  // the scroll area's content, parent of the rows
    std::unique_ptr<FileInfoPanel> fileInfoPanel;
    std::unique_ptr<SettingPanel> settingPanel;

    // The home-page address the maker's notice opens (application preference "home_page_url");
    // empty, and then nothing opens, until the project has an address.
    static std::string homePageUrl();
};

}  // namespace Editor

// Program-wide explorer state of the UI thread; it outlives every panel.
extern Editor::ExplorerPanel* gExplorerPanel;
extern int gExplorerMediaFilter;
extern std::string gLastLocalFolder;
extern std::filesystem::path gLastClickedPath;
extern Editor::ExplorerHistory gFolderHistory;
