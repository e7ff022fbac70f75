/*
 * Keeps one background thread that holds an X connection and serves the CLIPBOARD selection to
 * other programs. The public functions go through a single shared object, whose offer starts the
 * thread on first use, leaves the new content under the mutex, writes a byte to a pipe and waits
 * for the thread's verdict. The thread sleeps on the X socket and the pipe together, copies
 * pending content into its own variables and answers requests from those copies. stop ends and
 * joins the thread, after which a later offer can start a new one.
 */
#include "ui/X11FileClipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "base/Log.h"

namespace Editor {

namespace {

class FileClipboard {
public:
    ~FileClipboard() { stop(); }

    bool offer(const std::vector<std::string>& uris, const std::string& text) {
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mThread.joinable()) {
            if (!std::getenv("DISPLAY") || pipe(mWake) != 0) return false;
            mStarted = mStopping = false;
            mThread = std::thread([this] { run(); });
            // Waiting releases the mutex, which run needs to report whether the display opened;
            // before mStarted is set, mDisplayOpen says nothing about this thread.
            mChanged.wait(lock, [this] { return mStarted; });
            if (!mDisplayOpen) {
                // stop locks the same non-recursive mutex, so it must be free here. The worker has
                // already returned; stop joins it and closes the pipe, so the next offer begins
                // afresh.
                lock.unlock();
                stop();
                return false;
            }
        }
        mPending = uris;
        mPendingText = text;
        mHasPending = true;
        // Cleared so that the result of an earlier offer can't pass for success in this one. The
        // worker sets it before it clears mHasPending, which is what ends the wait below.
        mOwned = false;
        const char byte = 1;
        if (write(mWake[1], &byte, 1) != 1) return false;
        return mChanged.wait_for(lock, std::chrono::seconds(1), [this] { return !mHasPending; }) && mOwned;
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (!mThread.joinable()) return;
            mStopping = true;
            const char byte = 0;
            if (write(mWake[1], &byte, 1) != 1) logWarning("X11Clipboard: the worker could not be woken");
        }
        // Joined without the lock, since the worker takes the mutex before it sees mStopping. The
        // pipe is closed only afterwards, because the worker polls its read end until it leaves
        // the loop.
        mThread.join();
        close(mWake[0]);
        close(mWake[1]);
    }

private:
    // The worker's whole life: open the display, report the outcome, then alternate between
    // hand-overs from the pipe and events from X until mStopping is seen. All X calls are made
    // here, so the connection is used by one thread only.
    void run() {
        pthread_setname_np(pthread_self(), "X11Clipboard");
        Display* d = XOpenDisplay(nullptr);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mDisplayOpen = d != nullptr;
            mStarted = true;
        }
        mChanged.notify_all();
        if (!d) return;
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
        const Atom targets = XInternAtom(d, "TARGETS", False);
        const Atom uriList = XInternAtom(d, "text/uri-list", False);
        const Atom gnome = XInternAtom(d, "x-special/gnome-copied-files", False);
        const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
        const Atom plainUtf8 = XInternAtom(d, "text/plain;charset=utf-8", False);
        const Atom plain = XInternAtom(d, "text/plain", False);
        const Atom offered[] = {targets, utf8, plainUtf8, plain, XA_STRING, uriList, gnome};
        const int textKinds = 5;  // the first five: what a text on offer answers
        std::vector<std::string> uris;
        std::string text;
        bool onOffer = false;
        for (;;) {
            pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {mWake[0], POLLIN, 0}};
            // Xlib may already have read events into its own queue, where poll on the socket would
            // not see them, so poll runs only when that queue is empty. Both revents start at 0
            // each round, so skipping poll reads as no wake-up.
            if (XPending(d) == 0) poll(fds, 2, 1000);
            if (fds[1].revents & POLLIN) {
                char byte;
                if (read(mWake[0], &byte, 1) != 1) byte = 0;
                std::lock_guard<std::mutex> lock(mMutex);
                if (mStopping) break;
                if (mHasPending) {
                    uris = mPending;
                    text = mPendingText;
                    onOffer = true;
                    XSetSelectionOwner(d, clipboard, w, CurrentTime);
                    // XSetSelectionOwner returns no result, so the owner is asked for; the round
                    // trip also makes sure the server has handled the request.
                    mOwned = XGetSelectionOwner(d, clipboard) == w;
                    mHasPending = false;
                    mChanged.notify_all();
                }
            }
            while (XPending(d) > 0) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == SelectionClear) {
                    onOffer = false;  // another program has the clipboard now
                    continue;
                }
                if (e.type != SelectionRequest) continue;
                const XSelectionRequestEvent& r = e.xselectionrequest;
                XSelectionEvent reply = {};
                reply.type = SelectionNotify;
                reply.display = d;
                reply.requestor = r.requestor;
                reply.selection = r.selection;
                reply.target = r.target;
                reply.time = r.time;
                // An old requestor names no property: the target is the property then.
                const Atom property = r.property == None ? r.target : r.property;
                // None tells the requestor that the conversion was refused. It stays so for
                // unknown targets, for file targets while only text is on offer, and after the
                // clipboard was lost.
                reply.property = None;
                const bool files = !uris.empty();
                const bool isText = r.target == utf8 || r.target == plainUtf8 || r.target == plain ||
                                    r.target == XA_STRING;
                std::string answer;
                if (onOffer && r.target == targets) {
                    // For format 32 Xlib reads an array of long, which is the size of Atom, so the
                    // array can be passed as it is. Seven targets are listed with files, five
                    // without.
                    XChangeProperty(d, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(offered),
                                    files ? int(sizeof offered / sizeof offered[0]) : textKinds);
                    reply.property = property;
                } else if (onOffer && (isText || (files && (r.target == uriList || r.target == gnome)))) {
                    if (isText) {
                        answer = text;
                    } else if (r.target == uriList) {
                        for (const std::string& uri : uris) answer += uri + "\r\n";
                    } else {
                        // For URIs a and b this gives "copy\na\nb" with no newline at the end,
                        // whereas the URI list above ends every line, the last included.
                        answer = "copy";
                        for (const std::string& uri : uris) answer += "\n" + uri;
                    }
                    XChangeProperty(d, r.requestor, property, r.target, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(answer.data()), int(answer.size()));
                    reply.property = property;
                }
                // Sent for refusals too, since the requestor waits for a SelectionNotify either
                // way.
                XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
                XFlush(d);
            }
        }
        XDestroyWindow(d, w);
        XCloseDisplay(d);
    }

    // Guards the flags and the pending content shared by offer, stop and run. The content being
    // served lives in locals of run and needs no lock.
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::thread mThread;
    int mWake[2] = {-1, -1};
    bool mStarted = false, mStopping = false, mDisplayOpen = false;
    std::vector<std::string> mPending;
    std::string mPendingText;
    bool mHasPending = false, mOwned = false;
};

FileClipboard& fileClipboard() {
    // Built on first use; its destructor runs at program exit and stops the worker.
    static FileClipboard clipboard;
    return clipboard;
}

}  // namespace

bool offerFilesOnX11Clipboard(const std::vector<std::string>& uris) {
    std::string text;
    for (const std::string& uri : uris) text += (text.empty() ? "" : "\n") + uri;
    return fileClipboard().offer(uris, text);
}

bool offerTextOnX11Clipboard(const std::string& text) {
    // The empty URI list is what marks the offer as text: run then leaves the two file targets
    // out.
    return fileClipboard().offer({}, text);
}

void stopX11FileClipboard() {
    fileClipboard().stop();
}

}  // namespace Editor
