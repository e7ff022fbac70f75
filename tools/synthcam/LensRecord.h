#pragma once
// One lens's values in a plain lens-parameter text, as the synthetic camera reads it: records
// separated by ";" (record i for lens i), fields "<letter><number>" separated by ",". The camera
// models V (field of view, degrees), A, B, C, I, J, K, X (terms of the polynomial law), D, E
// (lens centre offset, 1/1024 image heights, right and up), Y, P, R (yaw, pitch, roll, degrees),
// M, N (shears, 1/1024) and H (radius-law variant); S, T, F, G, U and Z are accepted and have no
// effect on the picture. A letter the record does not name is 0. Numbers are plain decimals: a
// capital letter inside one would be read as a field of its own by a camera's parser.
#include <string>

namespace synthcam {

struct LensRecord {
    double V = 0, A = 0, B = 0, C = 0, D = 0, E = 0, Y = 0, P = 0, R = 0, M = 0, N = 0, H = 0, I = 0, J = 0,
           K = 0, X = 0;

    // False with a message when the text has no record for lensIndex or a field is not a known
    // letter followed by a number.
    bool parse(const std::string& text, int lensIndex);
};

}  // namespace synthcam
