#pragma once
// The X11 window of a process: the window below `parent` (down to `depth` levels, as a window
// manager puts each top-level window into a frame of its own) whose _NET_WM_PID is `pid`.
// Include after gtest where both are used: Xlib defines macros (None, Bool, Status).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/types.h>

namespace orvex::test::x11 {

inline Window windowOfProcess(Display* d, Window parent, Atom pidAtom, pid_t pid, int depth) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data) {
            if (items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) found = children[i];
            XFree(data);
        }
    }
    for (unsigned int i = 0; i < count && !found && depth > 1; ++i) {
        found = windowOfProcess(d, children[i], pidAtom, pid, depth - 1);
    }
    if (children) XFree(children);
    return found;
}

}  // namespace orvex::test::x11
