#pragma once
// Files (and texts) on the X11 clipboard as Linux file managers read them: the CLIPBOARD selection is owned
// by a hidden window of our own, which offers "text/uri-list" (the URIs, each line ended by CR LF),
// "x-special/gnome-copied-files" ("copy", then one URI a line) and the URIs as plain text
// ("UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING"). SDL's clipboard offers
// text only.
//
// Threads: offerFiles may be called from any thread; a worker thread of its own ("X11Clipboard")
// holds the X connection, answers the requests of other programs and stops when the program ends
// (or at stopX11FileClipboard). Until another program takes the clipboard, the files stay on offer.
#include <string>
#include <vector>

namespace Editor {

// The URIs (already encoded, "file:///...") on the clipboard. False when there is no X display
// to own the clipboard on (the caller falls back to text), or the offer was not taken within a
// second.
bool offerFilesOnX11Clipboard(const std::vector<std::string>& uris);

// The text alone on the same clipboard, so that files and texts copied in turn replace each
// other there. False as above.
bool offerTextOnX11Clipboard(const std::string& text);

// Ends the worker and gives up the clipboard. Safe to call when nothing was offered.
void stopX11FileClipboard();

}  // namespace Editor
