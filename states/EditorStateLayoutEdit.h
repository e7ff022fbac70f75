#pragma once
// The layout tool (mode 16), for developers: shows the JSON layout file named as the opened
// media and builds it again whenever the file changes, or when the path of another ".json" file
// is copied to the clipboard (which it then empties). Keys: L cycles the language (zh, en, fr),
// M the display profile (desktop, phone, camera screen), P player mode, R reloads. It writes
// nothing.
//
// Threads: UI thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "editor/EditorStateBase.h"
#include "ui/ImageLabel.h"
#include "ui/LayoutBase.h"

namespace Editor {

class EditorStateLayoutEdit : public EditorStateBase {
public:
    explicit EditorStateLayoutEdit(UIBase* parent);
    ~EditorStateLayoutEdit() override;

    // About five times a second: the clipboard, then the file's write time.
    void drawSelf(UIPrograme& ctx) override;
    // Always false, so that other widgets still see the key.
    bool onKeyDown(SDL_Scancode key) override;

    // Builds the layout of the file named as the opened media again; a file that cannot be
    // opened keeps the previous layout.
    void reloadLayout();
    // A clipboard text as a layout path: without one pair of enclosing double quotes, and only
    // when it names an existing entry ending in ".json"; else empty.
    static std::string layoutPathFromClipboard(const std::string& text);
    // The file's last write time in the clock's ticks; the most negative value when unknown.
    static int64_t fileTime(const std::string& path);
    // The file name of a path: after its last slash or backslash.
    static std::string fileNameOf(const std::string& path);

    std::unique_ptr<UIBase> mLayoutRoot;
    std::unique_ptr<LayoutBase> mLayoutRecord;
    std::unique_ptr<ImageLabel> mBackground;
    int mLanguageIndex = 0;
    int64_t mPollTimeUs = 0;
    int64_t mFileTime = INT64_MIN;
    int mReloadCount = 0;  // layouts built so far

private:
    void nextDisplayProfile();
};

}  // namespace Editor
