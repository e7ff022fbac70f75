/*
 * Builds a synthetic 360-degree street or room with people in it and returns frames of it together
 * with the box of each person. The constructor draws everything random once from the seed: first
 * the background, then the people, sorted so that the nearest come last. Rendering a frame clones
 * that background, paints each person into a small patch with a mask, and copies the masked pixels
 * in, wrapping across the left and right edges. The boxes are measured from the same masks, so
 * image and truth agree. Nothing is changed while rendering, so frames can be asked for in any
 * order and repeat exactly.
 */
#include "PeopleScene.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace orvex::peoplegen {

namespace {

constexpr int W = PeopleScene::kWidth;
constexpr int H = PeopleScene::kHeight;
// Walls, floors, skies and clutter keep this share of a random colour's saturation: the world
// people stand in is mostly greys and earth, and a real detector reads neon surroundings badly.
constexpr double kSceneKeep = 0.35;

// A colour taken part of the way to its own grey.
cv::Vec3b muted(cv::Vec3b c, double keep) {
    // The channels move towards their mean: with keep 0.35, (200, 60, 40) has the mean 100 and
    // becomes (135, 86, 79). A keep of 1 leaves the colour as it is and 0 gives pure grey.
    const double grey = (c[0] + c[1] + c[2]) / 3.0;
    return {cv::saturate_cast<uint8_t>(grey + (c[0] - grey) * keep),
            cv::saturate_cast<uint8_t>(grey + (c[1] - grey) * keep),
            cv::saturate_cast<uint8_t>(grey + (c[2] - grey) * keep)};
}

// The braced list fixes the order of the three draws, so a given generator state gives the same
// colour with any compiler.
cv::Vec3b randomColour(cv::RNG& rng) {
    return {uint8_t(rng.uniform(0, 256)), uint8_t(rng.uniform(0, 256)), uint8_t(rng.uniform(0, 256))};
}

// Factors above 1 brighten, and a channel that passes 255 stays there: 200 at 1.5 gives 255, not a
// wrapped 44. Clipping one channel before the others also shifts the hue a little.
cv::Vec3b shade(cv::Vec3b c, double f) {
    return {cv::saturate_cast<uint8_t>(c[0] * f), cv::saturate_cast<uint8_t>(c[1] * f),
            cv::saturate_cast<uint8_t>(c[2] * f)};
}

cv::Scalar sc(cv::Vec3b c) {
    return {double(c[0]), double(c[1]), double(c[2])};
}

// Both looks draw the same random numbers and differ only in what is done with them, so one seed
// gives the same layout in either look. Keep any new draw outside the choice of look.
cv::Vec3b sceneColour(cv::RNG& rng, Look look) {
    const cv::Vec3b c = randomColour(rng);
    return look == Look::Shaded ? muted(c, kSceneKeep) : c;
}

// Skin tones from dark to light, blue-green-red.
cv::Vec3b randomSkin(cv::RNG& rng) {
    static const cv::Vec3b tones[] = {{50, 70, 110},   {70, 100, 150},  {90, 130, 190},
                                      {120, 160, 220}, {150, 190, 235}, {60, 90, 140}};
    // The upper bound is exclusive and has to match the number of tones above.
    const cv::Vec3b t = tones[rng.uniform(0, 6)];
    return shade(t, rng.uniform(0.85, 1.15));
}

// Horizontal wrap: writes a patch's masked pixels into the panorama at column offset x0 (any
// integer), row offset y0, clipping rows.
void composite(cv::Mat& pano, const cv::Mat& patch, const cv::Mat& mask, int x0, int y0) {
    for (int r = 0; r < patch.rows; ++r) {
        const int y = y0 + r;
        // Rows outside the panorama are dropped, while columns wrap: the strip closes on itself
        // sideways but not at the top and bottom.
        if (y < 0 || y >= pano.rows) continue;
        const uint8_t* m = mask.ptr<uint8_t>(r);
        const cv::Vec3b* p = patch.ptr<cv::Vec3b>(r);
        cv::Vec3b* out = pano.ptr<cv::Vec3b>(y);
        for (int c = 0; c < patch.cols; ++c) {
            if (!m[c]) continue;
            // The remainder keeps the sign of a negative column, hence the correction below. With
            // 1000 columns, x0 = -30 and c = 10 give -20, which becomes 980.
            int x = (x0 + c) % pano.cols;
            if (x < 0) x += pano.cols;
            // The pixel is replaced, not blended, so whoever is composited later hides those
            // before.
            out[x] = p[c];
        }
    }
}

void fillGradient(cv::Mat& img, cv::Rect area, cv::Vec3b top, cv::Vec3b bottom) {
    // Clipping comes first, so the gradient runs from top to bottom colour over the rows that are
    // really inside the image. A rectangle wholly outside becomes empty and draws nothing.
    area &= cv::Rect(0, 0, img.cols, img.rows);
    for (int y = area.y; y < area.y + area.height; ++y) {
        // The last row reaches exactly 1. An area of a single row would divide by zero and takes
        // the top colour instead.
        const double t = area.height > 1 ? double(y - area.y) / (area.height - 1) : 0;
        // The differences are computed as ints, so a bottom darker than the top works: from 200 to
        // 100 at t = 0.5 gives 150. The result lies between the two ends and fits a byte.
        const cv::Vec3b c(uint8_t(top[0] + (bottom[0] - top[0]) * t),
                          uint8_t(top[1] + (bottom[1] - top[1]) * t),
                          uint8_t(top[2] + (bottom[2] - top[2]) * t));
        img(cv::Rect(area.x, y, area.width, 1)).setTo(sc(c));
    }
}

// Noise smoothed at a random scale, wrapped so the seam stays continuous enough.
cv::Mat noiseTexture(cv::RNG& rng, int rows, int cols, double amplitude, Look look) {
    // The cell is the grain's size in pixels, 2 to 39: the noise is drawn on a grid that much
    // coarser and enlarged. The grid keeps at least two points each way however large the cell.
    const int cell = rng.uniform(2, 40);
    cv::Mat small(std::max(2, rows / cell), std::max(2, cols / cell), CV_32FC3);
    rng.fill(small, cv::RNG::NORMAL, 0, amplitude);
    cv::Mat big;
    cv::resize(small, big, cv::Size(cols, rows), 0, 0, cv::INTER_CUBIC);
    if (look == Look::Flat) return big;
    // The same grain in every channel: light and shade, not coloured speckle.
    cv::Mat grey;
    // Averaging three independent channels also weakens the noise by the square root of 3, so an
    // amplitude of 30 acts like about 17 here.
    cv::transform(big, grey, cv::Matx13f(1 / 3.f, 1 / 3.f, 1 / 3.f));
    const cv::Mat channels[] = {grey, grey, grey};
    cv::merge(channels, 3, big);
    return big;
}

void drawBuildings(cv::Mat& img, cv::RNG& rng, int horizon, Look look) {
    int x = rng.uniform(0, 60);
    while (x < W) {
        // Heights stay below horizon - 10, so some sky is left above each building. The inner
        // maximum keeps the range from being empty for a low horizon value.
        const int bw = rng.uniform(40, 220), bh = rng.uniform(30, std::max(31, horizon - 10));
        const cv::Vec3b wall = sceneColour(rng, look);
        cv::rectangle(img, cv::Rect(x, horizon - bh, bw, bh), sc(wall), cv::FILLED);
        if (rng.uniform(0, 2)) {
            const cv::Vec3b window = rng.uniform(0, 2) ? shade(wall, 0.5) : cv::Vec3b(200, 220, 230);
            // The gap is the distance from one window's start to the next, so it includes the
            // window itself and leaves 3 to 11 pixels of wall between them.
            const int ws = rng.uniform(4, 14), gap = ws + rng.uniform(3, 12);
            // Windows are 1.4 times as tall as wide, yet the test uses the width. The 4 rows of
            // margin make up for it: the largest, 13 wide and 18 tall, ends at the horizon at the
            // lowest.
            for (int wy = horizon - bh + gap / 2; wy + ws < horizon - 4; wy += gap)
                for (int wx = x + gap / 2; wx + ws < x + bw; wx += gap)
                    cv::rectangle(img, cv::Rect(wx, wy, ws, int(ws * 1.4)), sc(window), cv::FILLED);
        }
        // The next building starts 0 to 49 pixels further on. One that runs past the last column
        // is cut there and not continued at column 0.
        x += bw + rng.uniform(0, 50);
    }
}

// The wall meets the floor 40 rows below the horizon passed in. Drawing goes from back to front:
// wall panels with their doors and pictures, then the floor, then the ceiling over the top of the
// walls.
void drawRoom(cv::Mat& img, cv::RNG& rng, int horizon, Look look) {
    int x = 0;
    while (x < W) {
        const int pw = rng.uniform(120, 400);
        const cv::Vec3b wall = sceneColour(rng, look);
        fillGradient(img, cv::Rect(x, 0, pw, horizon + 40), shade(wall, 0.8), wall);
        if (rng.uniform(0, 3) == 0) {  // a door or a cupboard
            // A door is at most 89 wide and a panel at least 120, so it fits its panel, and its
            // foot stands on the line where the floor begins.
            const int dw = rng.uniform(40, 90), dh = rng.uniform(90, 200);
            cv::rectangle(img, cv::Rect(x + rng.uniform(0, std::max(1, pw - dw)), horizon + 40 - dh, dw, dh),
                          sc(sceneColour(rng, look)), cv::FILLED);
        }
        if (rng.uniform(0, 3) == 0) {  // a picture
            const int fw = rng.uniform(30, 100), fh = rng.uniform(20, 80);
            // The picture's lower edge stays above the horizon passed in, which keeps it at least
            // 40 rows clear of the floor.
            cv::rectangle(img,
                          cv::Rect(x + rng.uniform(0, std::max(1, pw - fw)),
                                   rng.uniform(60, std::max(61, horizon - fh)), fw, fh),
                          sc(sceneColour(rng, look)), cv::FILLED);
        }
        x += pw;
    }
    // Floor with tiles or boards.
    const cv::Vec3b floor = sceneColour(rng, look);
    fillGradient(img, cv::Rect(0, horizon + 40, W, H - horizon - 40), shade(floor, 0.7), floor);
    // The lines are evenly spaced, without perspective.
    const int step = rng.uniform(16, 64);
    for (int y = horizon + 40; y < H; y += step) cv::line(img, {0, y}, {W, y}, sc(shade(floor, 0.6)), 1);
    // The ceiling.
    fillGradient(img, cv::Rect(0, 0, W, rng.uniform(20, 90)), sceneColour(rng, look), sceneColour(rng, look));
}

// Up to eight objects, each standing on a foot row between the horizon and the lower edge. They go
// into the background, so people are drawn in front of them even where a person's feet are higher
// up.
void drawClutter(cv::Mat& img, cv::RNG& rng, int horizon, Look look) {
    const int n = rng.uniform(0, 9);
    for (int i = 0; i < n; ++i) {
        const int x = rng.uniform(0, W), foot = rng.uniform(horizon, H - 20);
        const cv::Scalar colour = sc(sceneColour(rng, look));
        // Six equally likely kinds: five have their own case, and the default takes the value 5.
        switch (rng.uniform(0, 6)) {
            case 0: {  // a pole or a lamp post: tall and thin, like a person's outline
                const int ph = rng.uniform(60, 300), pw = rng.uniform(3, 14);
                cv::rectangle(img, cv::Rect(x, foot - ph, pw, ph), colour, cv::FILLED);
                if (rng.uniform(0, 2))
                    cv::circle(img, {x + pw / 2, foot - ph}, rng.uniform(4, 14), colour, cv::FILLED);
                break;
            }
            case 1: {  // a box or a bin
                const int bw = rng.uniform(15, 90), bh = rng.uniform(15, 90);
                cv::rectangle(img, cv::Rect(x, foot - bh, bw, bh), colour, cv::FILLED);
                break;
            }
            case 2: {  // a bush
                cv::ellipse(img, {x, foot - 15}, {rng.uniform(15, 60), rng.uniform(10, 40)}, 0, 0, 360,
                            colour, cv::FILLED);
                break;
            }
            case 3: {  // a tree: trunk and crown
                const int th = rng.uniform(50, 250);
                cv::rectangle(img, cv::Rect(x, foot - th, rng.uniform(6, 20), th), sc(cv::Vec3b(30, 60, 90)),
                              cv::FILLED);
                // The crown is centred 8 pixels in from the trunk's left edge, near the middle of
                // a trunk 6 to 19 wide.
                cv::circle(img, {x + 8, foot - th}, rng.uniform(20, 70),
                           sc(cv::Vec3b(uint8_t(rng.uniform(20, 80)), uint8_t(rng.uniform(80, 180)),
                                        uint8_t(rng.uniform(20, 90)))),
                           cv::FILLED);
                break;
            }
            case 4: {  // a ball or a round sign on a post
                // The centre lies one radius above the foot row, so the ball rests on it.
                const int r = rng.uniform(6, 30);
                cv::circle(img, {x, foot - r}, r, colour, cv::FILLED);
                break;
            }
            default: {  // a sign board on two legs
                const int bw = rng.uniform(30, 80), bh = rng.uniform(20, 60), leg = rng.uniform(20, 80);
                cv::rectangle(img, cv::Rect(x, foot - leg - bh, bw, bh), colour, cv::FILLED);
                cv::line(img, {x + 4, foot - leg}, {x + 4, foot}, colour, 3);
                cv::line(img, {x + bw - 4, foot - leg}, {x + bw - 4, foot}, colour, 3);
                break;
            }
        }
    }
}

cv::Mat randomBackground(cv::RNG& rng, Look look) {
    cv::Mat img(H, W, CV_8UC3);
    // The horizon is between 200 and 299 and is drawn for all four kinds of world, because the
    // clutter needs it even where no horizon is visible.
    const int horizon = rng.uniform(200, 300);
    switch (rng.uniform(0, 4)) {
        case 0:  // outdoors: sky, buildings, ground
            fillGradient(img, cv::Rect(0, 0, W, horizon), sceneColour(rng, look), sceneColour(rng, look));
            fillGradient(img, cv::Rect(0, horizon, W, H - horizon), sceneColour(rng, look),
                         sceneColour(rng, look));
            if (rng.uniform(0, 3)) drawBuildings(img, rng, horizon, look);
            break;
        case 1:
            // The room puts its floor 40 rows below the value it gets, so subtracting 40 here
            // brings that edge back to the horizon on which the clutter stands.
            drawRoom(img, rng, horizon - 40, look);
            break;
        case 2: {  // a flat textured world
            img.setTo(sc(sceneColour(rng, look)));
            break;
        }
        default: {  // stripes or checks
            img.setTo(sc(sceneColour(rng, look)));
            const cv::Scalar other = sc(sceneColour(rng, look));
            const int step = rng.uniform(8, 80);
            // Checks colour a cell when column and row index add up to an odd number; stripes look
            // at the column alone and so run vertically. With step 10, the cell at (20, 10) has 2
            // + 1 = 3 and is painted as a check, but as a stripe it has 2 and is not.
            const bool checks = rng.uniform(0, 2);
            for (int y = 0; y < H; y += step)
                for (int x = 0; x < W; x += step)
                    if (checks ? ((x / step + y / step) % 2) : ((x / step) % 2))
                        cv::rectangle(img, cv::Rect(x, y, step, step), other, cv::FILLED);
            break;
        }
    }
    // The noise is signed, so it is added in floating point; converting back rounds and clips to 0
    // to 255. Clutter is drawn afterwards and keeps flat colours without grain.
    cv::Mat f;
    img.convertTo(f, CV_32FC3);
    f += noiseTexture(rng, H, W, rng.uniform(0.0, 30.0), look);
    f.convertTo(img, CV_8UC3);
    drawClutter(img, rng, horizon, look);
    return img;
}

// A positive angle leans to the right, because rows grow downwards: length 10 at a quarter turn
// ends 10 pixels to the right on the same row.
cv::Point2f polar(cv::Point2f from, double length, double angle) {  // angle 0 = straight down
    return {float(from.x + length * std::sin(angle)), float(from.y + length * std::cos(angle))};
}

// Light from the upper left and the front: parts are drawn as rounded solids lit by it, with a
// fabric's grain on clothes, so that figures shade like people in a photograph.
const cv::Vec3f kLight = cv::normalize(cv::Vec3f(-0.35f, -0.55f, 0.76f));

// The normal has x to the right, y downwards and z towards the viewer, about unit length. A
// surface facing away from the light keeps 0.38, one facing it gets about 1.1, slightly brighter
// than its own colour.
float lit(cv::Vec3f normal) {
    return 0.38f + 0.72f * std::max(0.0f, normal.dot(kLight));
}

// A person's own cloth grain: smooth noise over the patch, from the person's colours alone so
// that a walker keeps its look from frame to frame.
cv::Mat fabricTexture(const Person& p, int cols, int rows) {
    // Heights are told apart to a 64th of a pixel. The generator made from this key is separate
    // from the scene's, so painting a figure uses up none of the scene's random numbers.
    uint64_t key = uint64_t(p.height * 64) * 0x9E3779B97F4A7C15ull;
    for (const cv::Vec3b& c : {p.skin, p.shirt, p.trousers, p.hair})
        key = (key ^ (uint64_t(c[0]) | uint64_t(c[1]) << 8 | uint64_t(c[2]) << 16)) * 0x100000001B3ull;
    cv::RNG rng(key);
    // The weave grows with the figure: cells of 7 pixels at height 290, and the minimum of 2 at
    // height 75.
    const int cell = std::max(2, int(p.height / 40));
    cv::Mat small(std::max(2, rows / cell), std::max(2, cols / cell), CV_32F), grain(rows, cols, CV_32F);
    rng.fill(small, cv::RNG::NORMAL, 0, 0.07);
    cv::resize(small, grain, grain.size(), 0, 0, cv::INTER_CUBIC);
    cv::Mat fine(rows, cols, CV_32F);
    rng.fill(fine, cv::RNG::NORMAL, 0, 0.025);
    return grain + fine;
}

// Draws parts into a patch and its mask, which it only refers to, so both must outlive it. The
// grain must have the patch's size, as it is read at the same pixel. There is no depth: a part
// hides whatever was painted before it, so the order of calls decides what is in front.
struct Painter {
    cv::Mat& patch;
    cv::Mat& mask;
    cv::Mat grain;

    // Coordinates are not checked here; the callers clip their loops to the patch. Skin and shoes
    // get three tenths of the cloth's grain.
    void put(int x, int y, cv::Vec3b colour, float light, bool cloth) const {
        const float f = light * (cloth ? 1.0f + grain.at<float>(y, x) : 1.0f + 0.3f * grain.at<float>(y, x));
        patch.at<cv::Vec3b>(y, x) = shade(colour, f);
        mask.at<uint8_t>(y, x) = 255;
    }

    // A tapered limb from a (radius ra) to b (radius rb) with round ends, lit as a solid; rows
    // below `maxY` are left out.
    void capsule(cv::Point2f a, cv::Point2f b, float ra, float rb, cv::Vec3b colour, bool cloth,
                 float maxY = 1e9f) const {
        // The larger radius bounds both ends, so the loops cover the whole limb however it tapers.
        const float r = std::max(ra, rb);
        const int x0 = std::max(0, int(std::floor(std::min(a.x, b.x) - r)));
        const int x1 = std::min(patch.cols - 1, int(std::ceil(std::max(a.x, b.x) + r)));
        const int y0 = std::max(0, int(std::floor(std::min(a.y, b.y) - r)));
        // The default limit of 1e9 still fits an int; a much larger one would overflow in this
        // conversion.
        const int y1 =
            std::min({patch.rows - 1, int(std::ceil(std::max(a.y, b.y) + r)), int(std::floor(maxY))});
        const cv::Point2f ab = b - a;
        // Two equal end points would divide by zero. With the floor, t is 0 everywhere and the
        // limb becomes a disc of radius ra.
        const float len2 = std::max(1e-6f, ab.dot(ab));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const cv::Point2f q(x + 0.5f, y + 0.5f);
                // The position along the axis, 0 at a and 1 at b. Clamping it measures the
                // distance to the nearer end point beyond the ends, which is what rounds them.
                const float t = std::clamp((q - a).dot(ab) / len2, 0.0f, 1.0f);
                const cv::Point2f off = q - (a + ab * t);
                const float rt = ra + (rb - ra) * t, d2 = off.dot(off);
                if (rt <= 0 || d2 > rt * rt) continue;
                // The offset in radii gives the normal's x and y, and z completes it to unit
                // length. On the axis the light is about 0.93; at a vertical limb's left edge it
                // is about 0.63 and at its right edge 0.38.
                const float nx = off.x / rt, ny = off.y / rt;
                put(x, y, colour, lit({nx, ny, std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny))}), cloth);
            }
    }

    // A body part wider at one end, from row top to row bottom about column cx (half widths at
    // its ends), lit as a cylinder; with `stripe` rows, bands of the second colour across it.
    void trapezoid(float top, float bottom, float cx, float halfTop, float halfBottom, cv::Vec3b colour,
                   float stripe = 0, cv::Vec3b second = {}) const {
        const float hw = std::max(halfTop, halfBottom);
        const int y0 = std::max(0, int(std::floor(top))),
                  y1 = std::min(patch.rows - 1, int(std::ceil(bottom)));
        const int x0 = std::max(0, int(std::floor(cx - hw))),
                  x1 = std::min(patch.cols - 1, int(std::ceil(cx + hw)));
        for (int y = y0; y <= y1; ++y) {
            // Parts less than a pixel high divide by 1 instead, which keeps the slope bounded.
            const float t = std::clamp((y + 0.5f - top) / std::max(1.0f, bottom - top), 0.0f, 1.0f);
            const float half = halfTop + (halfBottom - halfTop) * t;
            // The first band keeps the main colour: with stripe 8, rows 8 to 15 below the top take
            // the second colour and rows 16 to 23 the first again. A stripe of 0 stops before the
            // division.
            const bool band = stripe > 0 && int((y - top) / stripe) % 2 == 1;
            for (int x = x0; x <= x1; ++x) {
                // The position across the part, from -1 at the left edge to 1 at the right. It
                // serves both as the outline test and as the normal's x; the fixed -0.15 tilts the
                // surface a little upwards, towards the light.
                const float u = (x + 0.5f - cx) / std::max(0.5f, half);
                if (std::abs(u) > 1) continue;
                put(x, y, band ? second : colour, lit({u, -0.15f, std::sqrt(std::max(0.0f, 1 - u * u))}),
                    true);
            }
        }
    }

    // Eyes, brows, a mouth and the hair over the crown and the back of the head, facing right.
    void face(cv::Point2f head, float r, cv::Vec3b skin, cv::Vec3b hair) const {
        // The row limit cuts the cap of hair off at its own axis, so only its upper half is
        // painted and the face stays free.
        capsule(cv::Point2f(head.x - r * 0.25f, head.y - r * 0.45f),
                cv::Point2f(head.x + r * 0.05f, head.y - r * 0.45f), r * 0.95f, r * 0.9f, hair, true,
                head.y - r * 0.45f);
        capsule(cv::Point2f(head.x - r * 0.55f, head.y - r * 0.3f),
                cv::Point2f(head.x - r * 0.5f, head.y + r * 0.5f), r * 0.5f, r * 0.35f, hair, true);
        // Below this radius, a height of about 53, the features would be thinner than a pixel, so
        // only the hair is drawn.
        if (r < 3) return;
        const cv::Vec3b dark = shade(skin, 0.35), lips = shade(skin, 0.7);
        // Both eyes lie right of the head's centre, which turns the face to the right. A pixel is
        // painted only when its centre falls inside a stroke, so on small heads these thin strokes
        // break up or vanish.
        for (const float ex : {0.05f, 0.55f}) {
            capsule(cv::Point2f(head.x + r * ex - r * 0.1f, head.y - r * 0.05f),
                    cv::Point2f(head.x + r * ex + r * 0.1f, head.y - r * 0.05f), r * 0.1f, r * 0.1f, dark,
                    false);
            capsule(cv::Point2f(head.x + r * ex - r * 0.15f, head.y - r * 0.3f),
                    cv::Point2f(head.x + r * ex + r * 0.15f, head.y - r * 0.32f), r * 0.06f, r * 0.06f,
                    shade(hair, 0.8), false);
        }
        // A short slanting stroke for the nose, between the eyes and the mouth.
        capsule(cv::Point2f(head.x + r * 0.5f, head.y + r * 0.05f),
                cv::Point2f(head.x + r * 0.62f, head.y + r * 0.3f), r * 0.09f, r * 0.1f, shade(skin, 0.8),
                false);
        capsule(cv::Point2f(head.x + r * 0.15f, head.y + r * 0.55f),
                cv::Point2f(head.x + r * 0.5f, head.y + r * 0.55f), r * 0.07f, r * 0.07f, lips, false);
    }
};

// An empty patch and mask for a figure facing right, its foot point, and where its gait swings
// at `frame` (-1 to 1).
double startFigure(const Person& p, int frame, cv::Mat& patch, cv::Mat& mask, cv::Point& foot) {
    const float h = p.height;
    // The patch is square, with room for the limbs beside the body. Height 105 gives 116 + 4 = 120
    // pixels a side with the foot at (60, 118). The size depends on height alone, so it is the
    // same in each frame.
    const int side = int(std::ceil(h * 1.1f)) + 4;
    patch = cv::Mat(side, side, CV_8UC3, cv::Scalar(0, 0, 0));
    mask = cv::Mat(side, side, CV_8UC1, cv::Scalar(0));
    foot = {side / 2, side - 2};
    // Gait: one stride per 0.9 of the height walked.
    const double gait = p.phase + (p.speed != 0 ? frame * std::abs(p.speed) * 2 * CV_PI / (0.9 * h) : 0);
    // At height 200 and speed 3 a full swing takes 180 / 3 = 60 frames. Someone standing keeps the
    // pose given by their phase, whatever the frame.
    return std::sin(gait);
}

void faceLeft(cv::Mat& patch, cv::Mat& mask, cv::Point& foot) {
    cv::flip(patch, patch, 1);
    cv::flip(mask, mask, 1);
    // The foot has to be mirrored with the pixels, or the figure would land beside its place: in a
    // patch 120 wide, column 60 becomes 59.
    foot.x = patch.cols - 1 - foot.x;
}

// Paper-cut figures: flat colours, straight limbs of one width.
void drawFlatPerson(const Person& p, int frame, cv::Mat& patch, cv::Mat& mask, cv::Point& foot) {
    const float h = p.height, b = p.build;
    const double swing = startFigure(p, frame, patch, mask, foot);
    // Runs each drawing step twice, on the patch in colour and on the mask in white, so that the
    // two outlines match.
    const auto both = [&](auto&& draw) {
        draw(patch, false);
        draw(mask, true);
    };
    const cv::Point2f hip(float(foot.x), foot.y - h * 0.48f);
    const cv::Point2f shoulder(float(foot.x), foot.y - h * 0.82f);
    const float legT = std::max(2.0f, h * 0.085f * b), armT = std::max(2.0f, h * 0.06f * b);
    // Thigh and shin add up to the hip's height of 0.48, less half a leg's thickness, which leaves
    // room for the shoe.
    const float thigh = h * 0.25f, shin = h * 0.23f - legT * 0.5f;
    const float upper = h * 0.19f, fore = h * 0.18f;
    const auto limb = [&](cv::Mat& img, bool isMask, cv::Point2f from, double a1, double l1, double a2,
                          double l2, float t, cv::Vec3b colour, cv::Vec3b end, float endSize) {
        const cv::Point2f mid = polar(from, l1, a1), tip = polar(mid, l2, a2);
        const cv::Scalar c = isMask ? cv::Scalar(255) : sc(colour);
        cv::line(img, from, mid, c, int(std::round(t)), cv::LINE_8);
        cv::line(img, mid, tip, c, int(std::round(t * 0.9f)), cv::LINE_8);
        cv::circle(img, tip, int(std::round(endSize)), isMask ? cv::Scalar(255) : sc(end), cv::FILLED);
    };
    // Far limbs first, a little darker.
    for (const int side : {-1, 1}) {
        // The side's sign makes the two legs swing in opposite directions.
        const double legA = side * p.legSwing * swing;
        // The leg swinging back bends at the knee.
        const double shinA = legA - (side * swing < 0 ? side * 0.8 * p.legSwing * std::abs(swing) : 0.0);
        // The opposite sign to the leg on the same side, as in walking.
        const double armA = -side * p.armSwing * swing;
        const double factor = side < 0 ? 0.8 : 1.0;
        const cv::Point2f legFrom(hip.x + side * h * 0.045f * b, hip.y);
        both([&](cv::Mat& img, bool m) {
            limb(img, m, legFrom, legA, thigh, shinA, shin, legT, shade(p.trousers, factor), p.shoes,
                 legT * 0.6f);
        });
        const cv::Point2f armFrom(shoulder.x + side * h * 0.11f * b, shoulder.y + h * 0.02f);
        both([&](cv::Mat& img, bool m) {
            limb(img, m, armFrom, armA + side * 0.08, upper, armA * 1.3 + side * 0.05, fore, armT,
                 shade(p.shirt, factor), p.skin, armT * 0.6f);
        });
    }
    // Torso, skirt, bag.
    const float torsoW = h * 0.24f * b;
    // The torso reaches 0.04 of the height below the hip, covering the tops of the legs drawn
    // before it.
    const cv::Rect torso(int(foot.x - torsoW / 2), int(shoulder.y), int(torsoW),
                         int(hip.y - shoulder.y + h * 0.04f));
    both([&](cv::Mat& img, bool m) {
        cv::rectangle(img, torso, m ? cv::Scalar(255) : sc(p.shirt), cv::FILLED);
        const cv::Point shoulders[] = {{torso.x - int(h * 0.02f), torso.y + int(h * 0.05f)},
                                       {torso.x + torso.width / 2, torso.y - 1},
                                       {torso.x + torso.width + int(h * 0.02f), torso.y + int(h * 0.05f)}};
        cv::fillConvexPoly(img, shoulders, 3, m ? cv::Scalar(255) : sc(p.shirt));
        // Stripes lie on the torso, which is in the mask already, so only the patch needs them.
        if (!m && p.stripes) {
            const int step = std::max(2, int(h * 0.04f));
            for (int y = torso.y + step; y < torso.y + torso.height; y += 2 * step)
                cv::rectangle(img, cv::Rect(torso.x, y, torso.width, step), sc(p.shirtStripe), cv::FILLED);
        }
        if (!m)
            cv::rectangle(img,
                          cv::Rect(torso.x, int(hip.y - h * 0.02f), torso.width, std::max(1, int(h * 0.06f))),
                          sc(p.trousers), cv::FILLED);
        if (p.skirt) {
            const cv::Point skirt[] = {{torso.x, int(hip.y)},
                                       {torso.x + torso.width, int(hip.y)},
                                       {torso.x + torso.width + int(h * 0.06f), int(hip.y + h * 0.2f)},
                                       {torso.x - int(h * 0.06f), int(hip.y + h * 0.2f)}};
            cv::fillConvexPoly(img, skirt, 4, m ? cv::Scalar(255) : sc(p.shirtStripe));
        }
        if (p.bag) {
            const cv::Rect bag(torso.x + torso.width - int(h * 0.03f), int(hip.y - h * 0.1f),
                               int(h * 0.09f) + 1, int(h * 0.12f) + 1);
            cv::rectangle(img, bag, m ? cv::Scalar(255) : sc(shade(p.shoes, 1.5)), cv::FILLED);
        }
    });
    // Neck and head with hair (and a hat).
    const float headR = h * 0.065f;
    const cv::Point2f head(float(foot.x), shoulder.y - h * 0.02f - headR * 1.05f);
    both([&](cv::Mat& img, bool m) {
        cv::rectangle(img,
                      cv::Rect(int(foot.x - h * 0.025f), int(head.y), std::max(1, int(h * 0.05f)),
                               int(shoulder.y - head.y) + 1),
                      m ? cv::Scalar(255) : sc(p.skin), cv::FILLED);
        cv::ellipse(img, head, cv::Size(int(headR * 0.85f) + 1, int(headR) + 1), 0, 0, 360,
                    m ? cv::Scalar(255) : sc(p.skin), cv::FILLED);
        // Angles run clockwise in image coordinates, so 180 to 360 degrees is the upper half of
        // the ellipse.
        cv::ellipse(img, cv::Point2f(head.x, head.y - headR * 0.2f),
                    cv::Size(int(headR * 0.9f) + 1, int(headR * 0.9f) + 1), 0, 180, 360,
                    m ? cv::Scalar(255) : sc(p.hair), cv::FILLED);
        if (p.hat)
            cv::rectangle(img,
                          cv::Rect(int(head.x - headR * 1.2f), int(head.y - headR * 1.1f),
                                   int(headR * 2.4f) + 1, std::max(2, int(headR * 0.4f))),
                          m ? cv::Scalar(255) : sc(p.shirtStripe), cv::FILLED);
    });
    // Mirroring comes last, since everything above is drawn facing right.
    if (p.facingLeft) faceLeft(patch, mask, foot);
}

}  // namespace

// The draws follow a fixed order from the scene's generator, so adding, removing or moving one
// changes this person and whatever is drawn after them. The speed is not set here.
Person randomPerson(cv::RNG& rng, float footX, float footY, float height) {
    Person p;
    p.skin = randomSkin(rng);
    // Three in four get a shade of brown, from (6, 12, 18) to about (50, 100, 150); the others get
    // any colour.
    p.hair = rng.uniform(0, 4) ? shade(cv::Vec3b(20, 40, 60), rng.uniform(0.3, 2.5)) : randomColour(rng);
    p.shirt = randomColour(rng);
    p.shirtStripe = randomColour(rng);
    p.trousers = rng.uniform(0, 3)
                     ? shade(cv::Vec3b(uint8_t(rng.uniform(40, 120)), uint8_t(rng.uniform(30, 90)),
                                       uint8_t(rng.uniform(20, 70))),
                             rng.uniform(0.4, 1.8))
                     : randomColour(rng);
    p.shoes = shade(cv::Vec3b(30, 30, 30), rng.uniform(0.5, 3.0));
    p.stripes = rng.uniform(0, 4) == 0;
    p.skirt = rng.uniform(0, 6) == 0;
    p.hat = rng.uniform(0, 6) == 0;
    p.bag = rng.uniform(0, 5) == 0;
    p.build = float(rng.uniform(0.75, 1.15));
    p.footX = footX;
    p.footY = footY;
    p.height = height;
    p.phase = float(rng.uniform(0.0, 2 * CV_PI));
    // Swings are in radians, at most about 17 degrees for the arms and 20 for the legs.
    p.armSwing = float(rng.uniform(0.02, 0.3));
    p.legSwing = float(rng.uniform(0.0, 0.35));
    p.facingLeft = rng.uniform(0, 2);
    return p;
}

// Paints one person from back to front: far leg and arm, near leg, hips, skirt, torso, bag, near
// arm, head. Patch, mask and foot are outputs and are replaced. Lengths are fractions of the
// height, and the build widens the body and limbs but not the head.
void PeopleScene::drawPerson(const Person& p, int frame, cv::Mat& patch, cv::Mat& mask, cv::Point& foot,
                             Look look) {
    if (look == Look::Flat) return drawFlatPerson(p, frame, patch, mask, foot);
    const float h = p.height, b = p.build;
    const double swing = startFigure(p, frame, patch, mask, foot);
    // This must follow the call above, which creates the patch and mask that the painter refers to
    // and the grain is sized by.
    const Painter paint{patch, mask, fabricTexture(p, patch.cols, patch.rows)};
    const cv::Point2f hip(float(foot.x), foot.y - h * 0.48f);
    const cv::Point2f shoulder(float(foot.x), foot.y - h * 0.82f);
    // The minimum radii keep the limbs of very small figures from breaking up.
    const float legR = std::max(1.5f, h * 0.048f * b), armR = std::max(1.2f, h * 0.03f * b);
    const float thigh = h * 0.245f, shin = h * 0.235f - legR * 0.5f;
    const float upper = h * 0.18f, fore = h * 0.17f;
    // Far limbs first, a little darker; then the near ones over the body.
    const auto leg = [&](int side) {
        const double legA = side * p.legSwing * swing;
        // The leg swinging back bends at the knee.
        const double shinA = legA - (side * swing < 0 ? side * 0.8 * p.legSwing * std::abs(swing) : 0.0);
        const float dim = side < 0 ? 0.82f : 1.0f;
        const cv::Point2f from(hip.x + side * h * 0.045f * b, hip.y);
        const cv::Point2f knee = polar(from, thigh, legA), ankle = polar(knee, shin, shinA);
        const cv::Vec3b cloth = shade(p.trousers, dim);
        // Under a skirt the legs are bare: skin colour, thinner, and with the weaker grain.
        if (p.skirt) {
            paint.capsule(from, knee, legR * 0.75f, legR * 0.6f, shade(p.skin, dim), false);
            paint.capsule(knee, ankle, legR * 0.6f, legR * 0.45f, shade(p.skin, dim), false);
        } else {
            paint.capsule(from, knee, legR, legR * 0.8f, cloth, true);
            paint.capsule(knee, ankle, legR * 0.8f, legR * 0.6f, cloth, true);
        }
        // The shoe points forwards, to the right before a left-facing figure is flipped.
        const cv::Point2f toe(ankle.x + h * 0.05f, ankle.y + legR * 0.35f);
        paint.capsule(cv::Point2f(ankle.x - h * 0.012f, ankle.y + legR * 0.2f), toe, legR * 0.55f,
                      legR * 0.45f, shade(p.shoes, dim), false);
    };
    const auto arm = [&](int side) {
        const double armA = -side * p.armSwing * swing;
        const float dim = side < 0 ? 0.82f : 1.0f;
        const cv::Point2f from(shoulder.x + side * h * 0.1f * b, shoulder.y + h * 0.03f);
        const cv::Point2f elbow = polar(from, upper, armA + side * 0.12);
        const cv::Point2f wrist = polar(elbow, fore, armA * 1.3 - side * 0.02 - 0.25 * std::abs(armA));
        paint.capsule(from, elbow, armR * 1.15f, armR, shade(p.shirt, dim), true);
        paint.capsule(elbow, wrist, armR, armR * 0.8f, shade(p.shirt, dim), true);
        const cv::Point2f hand = polar(wrist, h * 0.035f, armA * 1.3 - side * 0.02);
        paint.capsule(wrist, hand, armR * 0.75f, armR * 0.7f, shade(p.skin, dim), false);
    };
    // The near arm is missing here on purpose: it comes after the torso and the bag so that it
    // hangs in front of them.
    leg(-1);
    arm(-1);
    leg(1);
    // Hips and trousers' top, the torso tapering from the shoulders to the waist, the skirt.
    paint.capsule(cv::Point2f(hip.x - h * 0.05f * b, hip.y - h * 0.01f),
                  cv::Point2f(hip.x + h * 0.05f * b, hip.y - h * 0.01f), legR * 1.05f, legR * 1.05f,
                  p.skirt ? p.shirtStripe : p.trousers, true);
    // Drawn after the legs to hide their tops, and before the torso, which then covers its waist.
    if (p.skirt)
        paint.trapezoid(hip.y - h * 0.03f, hip.y + h * 0.2f, float(hip.x), h * 0.1f * b, h * 0.16f * b,
                        p.shirtStripe);
    const float waistY = hip.y - h * 0.04f;
    // A stripe height of 0 turns the bands off. The two rounded parts after this lie over the
    // upper edge in plain shirt colour and form the shoulders and collar.
    paint.trapezoid(shoulder.y + h * 0.03f, waistY, float(shoulder.x), h * 0.105f * b, h * 0.085f * b,
                    p.shirt, p.stripes ? std::max(2.0f, h * 0.04f) : 0.0f, p.shirtStripe);
    paint.capsule(cv::Point2f(shoulder.x - h * 0.08f * b, shoulder.y + h * 0.04f),
                  cv::Point2f(shoulder.x + h * 0.08f * b, shoulder.y + h * 0.04f), h * 0.032f * b,
                  h * 0.032f * b, p.shirt, true);
    paint.capsule(cv::Point2f(shoulder.x - h * 0.04f * b, shoulder.y + h * 0.03f),
                  cv::Point2f(shoulder.x + h * 0.04f * b, shoulder.y + h * 0.03f), h * 0.03f * b,
                  h * 0.03f * b, p.shirt, true);
    // The belt between shirt and trousers.
    if (!p.skirt)
        paint.trapezoid(waistY - h * 0.012f, waistY + h * 0.02f, float(hip.x), h * 0.097f * b, h * 0.098f * b,
                        shade(p.trousers, 0.6));
    if (p.bag)
        paint.capsule(cv::Point2f(shoulder.x + h * 0.12f * b, hip.y - h * 0.08f),
                      cv::Point2f(shoulder.x + h * 0.12f * b, hip.y + h * 0.0f), h * 0.045f, h * 0.045f,
                      shade(p.shoes, 1.5), true);
    arm(1);
    // Neck and head with face and hair (and a cap).
    const float headR = h * 0.057f;
    // The crown of a cap lies 1.7 head radii above this point, which brings a figure with one to
    // the full height: 0.82 + 0.02 + 0.063 + 0.097 = 1.0. A bare head ends slightly lower.
    const cv::Point2f head(float(foot.x), shoulder.y - h * 0.02f - headR * 1.1f);
    paint.capsule(cv::Point2f(head.x, head.y + headR * 0.5f), cv::Point2f(head.x, shoulder.y + h * 0.03f),
                  h * 0.028f, h * 0.032f, shade(p.skin, 0.85), false);
    paint.capsule(cv::Point2f(head.x, head.y - headR * 0.2f), cv::Point2f(head.x, head.y + headR * 0.2f),
                  headR, headR * 0.92f, p.skin, false);
    // The hair and features are painted onto the head, so it has to be there first.
    paint.face(head, headR, p.skin, p.hair);
    if (p.hat) {
        // The brim reaches further to the right, the way the face looks; the crown is cut off at
        // the brim's axis by its row limit.
        paint.capsule(cv::Point2f(head.x - headR * 0.9f, head.y - headR * 0.75f),
                      cv::Point2f(head.x + headR * 1.5f, head.y - headR * 0.75f), headR * 0.22f,
                      headR * 0.22f, p.shirtStripe, true);
        paint.capsule(cv::Point2f(head.x - headR * 0.2f, head.y - headR * 0.95f),
                      cv::Point2f(head.x + headR * 0.2f, head.y - headR * 0.95f), headR * 0.75f,
                      headR * 0.75f, p.shirtStripe, true, head.y - headR * 0.75f);
    }
    if (p.facingLeft) faceLeft(patch, mask, foot);
}

PeopleScene::PeopleScene(uint64_t seed, int people, bool walkers, Look look) : mLook(look) {
    // The multiplication spreads neighbouring seeds far apart, and the addition gives seed 0 a
    // state other than zero.
    cv::RNG rng(seed * 0x9E3779B97F4A7C15ull + 12345);
    mBackground = randomBackground(rng, look);
    // A negative count means a random one: none in one case out of eight, otherwise 1 to 5. A
    // count given by the caller uses no random numbers here.
    if (people < 0) people = rng.uniform(0, 8) == 0 ? 0 : rng.uniform(1, 6);
    std::vector<cv::Rect2f> taken;
    for (int i = 0; i < people; ++i) {
        // A person who finds no free place in 30 tries is left out, so a crowded scene may hold
        // fewer people than asked for.
        for (int attempt = 0; attempt < 30; ++attempt) {
            // Even on a logarithmic scale: 75 to 150 is as likely as an equal ratio higher up, so
            // large figures do not dominate.
            const float height = float(std::exp(rng.uniform(std::log(75.0), std::log(290.0))));
            // The lower bound leaves at least 70 rows above the head: a person 290 tall stands
            // between rows 360 and 450.
            const float footY = float(rng.uniform(std::max(255.0, height + 70.0), 450.0));
            if (footY > 450) continue;
            float footX = float(rng.uniform(0.0, double(W)));
            // One in four is put within a quarter of their height of column 0, so that the assumed
            // box below, half as wide as it is high, crosses the seam.
            if (rng.uniform(0, 4) == 0) footX = float(rng.uniform(-0.25, 0.25) * height);  // across the seam
            const cv::Rect2f guess(footX - height * 0.25f, footY - height, height * 0.5f, height);
            bool clear = true;
            for (const auto& t : taken)
                for (const float shift : {-float(W), 0.0f, float(W)}) {
                    // Trying the earlier box one panorama to the left and right finds overlaps
                    // across the seam, where the plain coordinates lie far apart.
                    const cv::Rect2f moved(t.x + shift, t.y, t.width, t.height);
                    const float inter = (guess & moved).area();
                    // Some overlap is wanted, up to a quarter of the smaller box: for one of 50 by
                    // 100 pixels, anything over 1250 is refused.
                    if (inter > 0.25f * std::min(guess.area(), moved.area())) clear = false;
                }
            if (!clear) continue;
            // A person is drawn only once the place is accepted, so failed tries use up numbers
            // for the position alone. A negative foot column is brought back into the panorama
            // here.
            Person p = randomPerson(rng, footX < 0 ? footX + W : footX, footY, height);
            // Pixels per frame, with the sign following the way they face, so nobody walks
            // backwards. This is an extra draw, so with the same seed the people after the first
            // differ between walking and standing scenes.
            if (walkers) p.speed = float(rng.uniform(0.8, 3.5)) * (p.facingLeft ? -1 : 1);
            taken.push_back(guess);
            mPeople.push_back(p);
            break;
        }
    }
    // Nearer people (feet lower) are drawn last.
    std::stable_sort(mPeople.begin(), mPeople.end(),
                     [](const Person& a, const Person& b) { return a.footY < b.footY; });
}

Frame PeopleScene::render(int frame) const {
    Frame out;
    // A plain copy of the matrix would share its pixels, and people would stay in the background
    // from one frame to the next.
    out.image = mBackground.clone();
    for (const Person& p : mPeople) {
        cv::Mat patch, mask;
        cv::Point foot;
        drawPerson(p, frame, patch, mask, foot, mLook);
        float fx = p.footX + p.speed * frame;
        // Brings the walked position back into the panorama from either side: with a width of
        // 1000, -30 becomes 970 and 1030 becomes 30.
        fx -= std::floor(fx / W) * W;
        // Places the patch so that its foot point falls on the person's rounded position. The
        // start may be negative, which the compositing allows for.
        const int x0 = int(std::lround(fx)) - foot.x, y0 = int(std::lround(p.footY)) - foot.y;
        composite(out.image, patch, mask, x0, y0);
        // The box is measured from the whole figure before anyone nearer covers it, so a partly
        // hidden person still has a full box.
        const cv::Rect r = cv::boundingRect(mask);
        Box box{float(x0 + r.x), float(std::max(0, y0 + r.y)), float(r.width), 0};
        // The height follows from the clipped top and bottom, so the box stays within the rows
        // that were composited.
        box.h = float(std::min(H, y0 + r.y + r.height)) - box.y;
        // Only the left edge is wrapped. A person on the seam keeps one box of full width that
        // runs past the right edge, which is why comparing boxes has to try shifts of a whole
        // panorama.
        box.x -= std::floor(box.x / W) * W;
        out.boxes.push_back(box);
    }
    return out;
}

}  // namespace orvex::peoplegen
