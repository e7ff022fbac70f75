/*
 * Splits a bar-separated list and tests single names; splitting checks nothing, so each piece
 * needs its own test before it joins a path.
 */
#include "states/JpgGroupNames.h"

#include <sstream>

namespace Editor {

// "a|b|" gives two names, "a||b" three with an empty middle one, and empty text none.
std::vector<std::string> splitGroupNames(const std::string& text) {
    std::vector<std::string> names;
    std::istringstream in(text);
    std::string piece;
    while (std::getline(in, piece, '|')) names.push_back(piece);
    return names;
}

bool isSafeGroupName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\") == std::string::npos;
}

}  // namespace Editor
