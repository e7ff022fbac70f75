#pragma once
// Finds a camera card attached as a USB mass-storage drive: a mounted file system under /media,
// /run/media or /mnt whose root holds both ".panoramic_files_and_keep_me.txt" and "DCIM". The
// roots come from the mount table (/proc/self/mountinfo) unless a test hands in its own list.
//
// Threads: any thread; the root provider is replaced on the UI thread before any scan.
#include <functional>
#include <string>
#include <vector>

namespace Editor {

// The mount points of `mountinfo` (the text of /proc/self/mountinfo: the fifth field of each
// line, with its octal escapes such as "\040" undone) that lie under /media, /run/media or /mnt,
// in table order.
std::vector<std::string> removableMountRoots(const std::string& mountinfo);

using CardRootProvider = std::function<std::vector<std::string>()>;
// The roots the scan checks; null restores the mount table.
void setCameraCardRootProvider(CardRootProvider provider);
std::vector<std::string> cameraCardRoots();

// The "DCIM" folder of the first root that holds the marker file and "DCIM" (each as anything);
// empty when none does.
std::string findCameraCardFolder();

}  // namespace Editor
