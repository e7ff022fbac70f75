#pragma once
// The names of a photo group as the gallery hands them to the photo viewer: each name followed
// by "|". Pure functions, any thread.
#include <string>
#include <vector>

namespace Editor {

// The pieces between the bars: an empty piece between two bars is kept, a final bar adds none.
std::vector<std::string> splitGroupNames(const std::string& text);

// Whether a name from a group listing may be joined to a local folder: not empty, not "." or
// "..", and holding neither "/" nor "\". The camera supplies these names.
bool isSafeGroupName(const std::string& name);

}  // namespace Editor
