#pragma once
// Person detection on one equirectangular panorama. The detector sees the central band of the
// frame (x from 0.1 for 0.8 of the width, y from 0.15 for 0.7 of the height, where people
// stand) squeezed to 256 x 256; since one pass cuts a person on the left/right seam in two, the
// frame is detected twice, as it is and rolled by half its width, and the two sets are merged.
// Runs on whichever thread serves the request (the worker or the caller), with engine A alone.
#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <vector>

#include "tracker/ObjectBox.h"
#include "tracker/ObjectInfo.h"

class TrackerContext;

// The two-pass detection; appends one box per person (label 1, x wrapped into [0, 1), so a box
// may run past the right border) and always returns 0. A failed or empty pass is an error line.
int32_t detectPanorama(TrackerContext& context, int32_t frameIndex, const cv::Mat& image,
                       std::vector<gf::Detection::ObjectInfo>& out);
// One pass on one (possibly rolled) frame, boxes appended in panorama fractions. Discards the
// context's tracker first. 0; 2 for an image that is empty, too small for the band, not 8-bit
// or of an unusable engine; 9 for a channel count the engine cannot take; 12 when nobody is left.
int32_t detectBand(TrackerContext& context, const cv::Mat& image, std::vector<ObjectBox>& out);
// The detector's byte rows (8-bit, 6 columns: centre x, centre y, width, height, objectness,
// class) as boxes in fractions of a width x height input, rows scoring below 0.4 skipped and
// duplicates grouped. `boxes` is cleared first and stays empty for any other matrix.
void decodeOutput(const cv::Mat& output, std::vector<ObjectBox>& boxes, int width, int height);
// A new image whose column x is the source column (x - d) modulo the width, d = int(width * f).
cv::Mat rollImage(const cv::Mat& image, float fraction);

// Measures on two boxes as they stand (no wrapping at the seam). Both are 0 where the boxes do
// not overlap, and where the denominator is not positive.
float intersectionOverUnion(const ObjectBox& a, const ObjectBox& b);
float intersectionOverSmaller(const ObjectBox& a, const ObjectBox& b);

// Highest score first (stable for equal scores); each survivor drops every later box whose
// intersection over union with it exceeds `threshold`.
std::vector<ObjectBox> nmsByIoU(std::vector<ObjectBox> boxes, float threshold);
// As nmsByIoU, with intersection over the smaller area.
std::vector<ObjectBox> mergeByOverlap(std::vector<ObjectBox> boxes, float threshold);
// In list order, each box not yet marked against every later one: above `threshold` the later
// box is marked when the earlier has the larger area, else the earlier (so equal areas mark the
// earlier); score plays no part. Marked boxes are removed at the end, the rest keep their order.
void suppressOverlaps(std::vector<ObjectBox>& boxes, float threshold);
// As suppressOverlaps, with intersection over the smaller area.
void suppressContained(std::vector<ObjectBox>& boxes, float threshold);
