#pragma once
// The player panel as the main window holds it: the screen of the open media and, while it
// lives, the play-state host. It builds the panel over the main window's sound player, passes
// the main window's play-state calls, templates and view orientation to it, and routes the
// panel's back request (Escape) and dialogs to the main window.
//
// Threads: the UI thread, with the UI context current (the panel's GL objects and threads are
// made and released here).
#include <functional>
#include <memory>
#include <string>

#include "player/PlayerPanel.h"
#include "shell/MainWindowServices.h"

namespace Editor {

class PlayerPanelScreen : public PlayerScreen {
public:
    // audio: the main window's audio object (not owned; null without sound). back runs the main
    // window's back; it is called from a later loop turn, never from inside the panel. dialog
    // shows the main window's message dialog for the panel, toast its toast.
    PlayerPanelScreen(UIBase* parent, MainWindowAudio* audio, std::function<void()> back,
                      PlayerPanel::MessageDialog dialog, PlayerPanel::Toast toast);
    // Deletes the panel, which stops and joins its decoder threads first.
    ~PlayerPanelScreen() override;

    UIBase* widget() override;
    int init() override;
    void applyTemplate(const std::string& path) override;
    void setViewOrientation(const float* quaternion) override;

    // PlayStateHost.
    bool isPlaying() override;
    void storePlaying(bool playing) override;
    int editorStateType() override;
    // Whether the panel holds an exporting panel among its children (an export runs or its end
    // screen shows).
    bool hasExportingPanel() override;
    AudioPlayFlags* audio() override { return mAudio; }

    PlayerPanel* panel() { return mPanel.get(); }

private:
    std::unique_ptr<PlayerPanel> mPanel;
    MainWindowAudio* mAudio = nullptr;
    // Lives as long as this screen: a back request posted before it went is dropped.
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};

}  // namespace Editor
