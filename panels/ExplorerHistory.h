#pragma once
// The explorer's folder history: the plain folders panels were built on, with a position that
// back and forward move. Program-wide (it outlives every panel); UI thread only.
#include <cstddef>
#include <filesystem>
#include <vector>

namespace Editor {

class ExplorerHistory {
public:
    // A panel built on the plain folder `folder`: the first entry when empty; when the entry at
    // the position differs, every entry after the position goes and `folder` is appended as
    // the new position (a panel built by back or forward finds its folder there and changes
    // nothing).
    void visit(const std::filesystem::path& folder);
    // Moves the position one entry back (forward); false, changing nothing, at the first (last)
    // entry or with an empty history.
    bool back();
    bool forward();
    // The entry before (after) the position; null at the ends or when empty.
    const std::filesystem::path* previous() const;
    const std::filesystem::path* next() const;
    const std::filesystem::path* current() const;
    bool empty() const { return mEntries.empty(); }
    size_t size() const { return mEntries.size(); }
    // Exit empties it.
    void clear();

private:
    std::vector<std::filesystem::path> mEntries;
    size_t mPos = 0;
};

}  // namespace Editor
