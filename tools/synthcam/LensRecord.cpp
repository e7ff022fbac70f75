/*
 * Splits the text at semicolons to pick one lens's record, then at commas, and lets each field's
 * letter choose the member that takes its number. A failure part way leaves the fields already
 * read in place, so the values count only after true.
 */
#include "LensRecord.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace synthcam {

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::istringstream in(text);
    std::string piece;
    while (std::getline(in, piece, separator)) pieces.push_back(piece);
    // getline yields nothing after a final separator. This adds the empty piece, so "V1;" has a
    // record for lens 1, with every value 0.
    if (text.empty() || text.back() == separator) pieces.emplace_back();
    return pieces;
}

}  // namespace

bool LensRecord::parse(const std::string& text, int lensIndex) {
    const std::vector<std::string> records = split(text, ';');
    if (lensIndex < 0 || static_cast<size_t>(lensIndex) >= records.size()) {
        std::fprintf(stderr, "synthcam: the parameter text has no record for lens %d\n", lensIndex);
        return false;
    }
    *this = LensRecord();
    // The pointers and the letters below must keep the same order, as one index serves both.
    double* const slots[] = {&V, &A, &B, &C, &D, &E, &Y, &P, &R, &M, &N, &H, &I, &J, &K, &X};
    const std::string letters = "VABCDEYPRMNHIJKX";
    const std::string inert = "STFGUZ";
    for (const std::string& field : split(records[lensIndex], ',')) {
        if (field.empty()) continue;
        const char* number = field.c_str() + 1;
        char* end = nullptr;
        const double value = std::strtod(number, &end);
        bool capital = false;
        // strtod would accept "1E3" whole; this scan rejects it, while "1e3" passes.
        for (const char* c = number; *c; ++c)
            capital = capital || std::isupper(static_cast<unsigned char>(*c));
        const size_t slot = letters.find(field[0]);
        const bool known = slot != std::string::npos || inert.find(field[0]) != std::string::npos;
        if (!known || end == number || *end != '\0' || capital) {
            std::fprintf(stderr, "synthcam: lens %d: cannot read the field \"%s\"\n", lensIndex,
                         field.c_str());
            return false;
        }
        if (slot != std::string::npos) *slots[slot] = value;
    }
    return true;
}

}  // namespace synthcam
