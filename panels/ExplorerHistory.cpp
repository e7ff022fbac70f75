/*
 * Keeps visited folders in one vector with a current index; moving changes only the index, so
 * entries ahead survive until a different folder is visited.
 */
#include "panels/ExplorerHistory.h"

namespace Editor {

void ExplorerHistory::visit(const std::filesystem::path& folder) {
    if (mEntries.empty()) {
        mEntries.push_back(folder);
        mPos = 0;
    }
    if (mEntries[mPos] != folder) {
        // Visiting D at B in A, B, C drops C and gives A, B, D.
        mEntries.resize(mPos + 1);
        mEntries.push_back(folder);
        mPos = mEntries.size() - 1;
    }
}

bool ExplorerHistory::back() {
    if (mEntries.empty() || mPos == 0) return false;
    --mPos;
    return true;
}

bool ExplorerHistory::forward() {
    if (mEntries.empty() || mPos + 1 >= mEntries.size()) return false;
    ++mPos;
    return true;
}

const std::filesystem::path* ExplorerHistory::previous() const {
    // Points into the vector, so a later visit or clear can invalidate it.
    return mEntries.empty() || mPos == 0 ? nullptr : &mEntries[mPos - 1];
}

const std::filesystem::path* ExplorerHistory::next() const {
    return mEntries.empty() || mPos + 1 >= mEntries.size() ? nullptr : &mEntries[mPos + 1];
}

const std::filesystem::path* ExplorerHistory::current() const {
    return mEntries.empty() ? nullptr : &mEntries[mPos];
}

void ExplorerHistory::clear() {
    mEntries.clear();
    mPos = 0;
}

}  // namespace Editor
