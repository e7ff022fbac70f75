#pragma once
// Replacing a file's contents so that a reader, a crash or a full disk never meets a cut-down
// file: the new contents go to a temporary file beside it, which is synced and then renamed
// over it. The file keeps its permission bits (and its owner and group where the process may set
// them); a symbolic link is followed to its final target, which is replaced while the link stays
// a link. Any thread; two replacements of one file at once never share a temporary, and the
// later rename wins with a complete file.
#include <cstdio>
#include <string>

// One replacement: open() makes the temporary, the caller writes the new contents into
// stream(), commit() puts them in place. Until commit() succeeds the original is untouched; a
// failed commit() or destroying the object before it removes the temporary. The object logs
// nothing, so that each caller words its own failure line; failedStep() and error() say what
// went wrong. Used by one thread at a time.
class SafeReplace {
public:
    enum Step {
        kNone = 0,
        kResolve,  // the path or a link on the way to its target could not be read
        kCreate,   // the temporary could not be made or given the file's mode
        kWrite,    // writing, flushing, syncing or closing the temporary failed
        kRename,   // the temporary could not take the target's name
    };

    // `path` is the file to replace (it need not exist yet). The temporary is named after the
    // final target, followed by `temporaryStem` and a tag unique to this process and call.
    explicit SafeReplace(std::string path, std::string temporaryStem = ".tmp");
    ~SafeReplace();
    SafeReplace(const SafeReplace&) = delete;
    SafeReplace& operator=(const SafeReplace&) = delete;

    // Resolves the target and creates the temporary beside it (O_EXCL, so a name already taken
    // is never reused). A new file gets the modes the process umask allows; an existing one's
    // mode and, where permitted, owner are given to the temporary before anything is written.
    bool open();
    // The temporary, open for binary writing; null before a successful open().
    FILE* stream() const { return mStream; }
    // Flushes, syncs and closes the temporary, renames it over the target and syncs the folder.
    // A folder sync that fails after the rename is only logged as a warning: the new contents
    // are in place by then, and false would wrongly tell the caller they are not.
    bool commit();

    Step failedStep() const { return mFailedStep; }
    int error() const { return mError; }  // errno of the failed step
    const std::string& path() const { return mPath; }
    const std::string& targetPath() const { return mTarget; }  // the file actually replaced
    const std::string& temporaryPath() const { return mTemporary; }

private:
    bool fail(Step step, int error);
    void discard();

    std::string mPath;
    std::string mStem;
    std::string mTarget;
    std::string mTemporary;
    FILE* mStream = nullptr;
    Step mFailedStep = kNone;
    int mError = 0;
};

// Replaces the file at `path` by `data` through SafeReplace. On failure it logs one line naming
// the step, the error and the path, and returns false with the original left as it was.
bool replaceFileContents(const std::string& path, const std::string& data);
