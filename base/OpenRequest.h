#pragma once
// Open requests: the argument strings of the command-line form that screens hand to the main
// window (MainWindow::openFile). Pure functions; any thread.
#include <string>
#include <vector>

// An open request as arguments: a double quote toggles quoting and is dropped, a space outside
// quotes ends a non-empty argument, and a backslash inside quotes takes the next byte literally
// (so a name holding a quote cannot end its value early). The last argument stays even when
// empty.
std::vector<std::string> splitOpenRequest(const std::string& request);
// Quotes a value for an open request so that splitOpenRequest gives it back unchanged.
std::string quoteOpenRequestValue(const std::string& value);
