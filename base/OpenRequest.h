#pragma once
// Values in the main window's open requests ("exe -i" and the options of the command-line form).
// The request is split at spaces outside double quotes; inside quotes a backslash takes the next
// byte literally, so a quoted value can hold any text, spaces and quotes included. Any thread.
#include <string>

// Quotes a value for an open request so that the main window's splitter gives it back unchanged.
std::string quoteOpenRequestValue(const std::string& value);
