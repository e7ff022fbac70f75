#pragma once
// The rules the player's export start applies before an export runs: the output extension, the
// name proposed in the desktop save dialog, the Desktop folder that replaces a camera card's
// folder, and the free-space check. Pure functions of their arguments except where a function
// says it reads the file system. Any thread.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace Editor {

// Step 5 of the export start: a path ending (any case) in neither ".jpg" nor ".mp4" gets ".mp4";
// then a video (frame rate above 1.1920929e-7) whose path does not end in ".mp4" has its extension
// replaced by ".mp4" on the desktop form (appended when the name has no stem) and ".mp4" appended
// on the other forms.
std::string exportPathWithExtension(const std::string& path, float frameRate, bool desktopForm);

// The save dialog's proposal: `base`'s folder joined with its stem, "_cut_s" for a panorama or
// "_cut" for a flat export, "_%02d" of `exportCount` when that is above 0, and `base`'s extension.
// "clip.MP4" flat after none gives "clip_cut.MP4", after three "clip_cut_03.MP4".
std::string proposeExportName(const std::string& base, bool pano, int exportCount);

// Whether a folder of `path` (not the file name itself) is named "DCIM": a camera card.
bool liesUnderDcimFolder(const std::string& path);

// The user's Desktop: XDG_DESKTOP_DIR of `home`/.config/user-dirs.dirs ("$HOME/..." or an absolute
// path), else `home`/Desktop. Empty when `home` is empty. Reads that one file.
std::string desktopFolder(const std::string& home);
// desktopFolder of $HOME.
std::string userDesktopFolder();

// A proposal on a camera card moves to the Desktop under the same file name; any other stays.
// Empty when it would move and there is no Desktop folder.
std::string proposalOutsideCameraCard(const std::string& proposal, const std::string& desktop);

// MiB an export needs: (duration in whole seconds) x bit rate / 8,388,608, in integers.
int64_t exportNeededMiB(int64_t outputDurationUs, int64_t bitrate);
// Whether `availableMiB` holds the export with 1024 MiB to spare.
bool exportFitsDisk(int64_t availableMiB, int64_t neededMiB);
// MiB free to the user on the volume of `folder`; INT64_MAX when that cannot be queried. Reads
// the file system.
int64_t availableDiskMiB(const std::string& folder);

// The app-host form's export folder made empty: `folder` is removed with all its content (the
// last removal tried up to 10 times while the system reports it as not empty or the access as
// denied, as when another process still writes into it) and created again. False, logged, when
// it could not be made empty or created. Reads and writes the file system.
bool resetExportFolder(const std::string& folder);
// The app-host form's output name in `folder`: "image_" for an output path whose extension is
// exactly ".jpg", else "video_", then the local time of `when` as "%Y%m%d_%H%M%S" and the output
// path's extension.
std::string appHostExportPath(const std::string& folder, const std::string& outputPath, std::time_t when);

// What an output file was before an export: whether it existed, its size and time.
struct OutputFileStamp {
    bool exists = false;
    uintmax_t size = 0;
    std::filesystem::file_time_type time{};
};
// Reads the file system.
OutputFileStamp stampOutputFile(const std::string& path);

// Where an export is written until it is complete: a hidden name beside `target`, in the same
// folder so that the final rename replaces the target in one step.
std::string partialOutputPath(const std::string& target);
// What keeps a file from being made at `target`, in words for the user ("" when nothing does):
// a missing folder, a folder that cannot be written.
std::string outputFolderProblem(const std::string& target);
// After a failed export: removes `path` when the export created or rewrote it (an incomplete file
// that must not pass for a result) and leaves a file it never touched, such as an earlier export
// the failed one could not open. True when it removed one. Reads and writes the file system.
bool removeIncompleteOutput(const std::string& path, const OutputFileStamp& before);

}  // namespace Editor
