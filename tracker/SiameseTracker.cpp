/*
 * Finds a stored template in a search image and turns the best grid position into a new centre and
 * size. The constructor loads and tests the networks and fills the window and grid tables; init
 * then stores the template features and the starting box. update asks for a view around the last
 * box and keeps the result, while scoreCandidate cuts its own square and keeps only the score.
 * Both go through trackCrop, which overwrites the shared search features, so calls on one tracker
 * must not overlap.
 */
#include "tracker/SiameseTracker.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/Log.h"

namespace {

constexpr float kContextAmount = 0.5f;
constexpr float kPenaltyFactor = 0.148f;
constexpr float kWindowInfluence = 0.462f;
constexpr float kLearningRate = 0.39f;
// Applied in two units: to the search side and the old size in panorama pixels, and to the target
// size in search units.
constexpr float kMinimumSize = 45.0f;
constexpr int kPanoramaWidth = 1024;
constexpr int kPanoramaHeight = 512;
// Network outputs are read plane by plane, so channel k of position i lies at k * kPositions + i.
constexpr int kPositions = SiameseTracker::kScoreSize * SiameseTracker::kScoreSize;

// Makes growth and shrinkage count alike: ratios of 2 and 0.5 both give 2, and no change gives 1.
float change(float r) {
    return std::max(r, 1.0f / r);
}

// The side of a square with the box's area after half of w + h is added to each side: 100 x 50
// gives sqrt(175 * 125), about 147.9.
float sizeMeasure(float w, float h) {
    const float p = (w + h) * 0.5f;
    return std::sqrt((w + p) * (h + p));
}

bool usableImage(const cv::Mat& image) {
    return !image.empty() && image.depth() == CV_8U && (image.channels() == 3 || image.channels() == 4);
}

// Three channels of float 0-255 in the order third, second, first channel of the image.
cv::Mat networkInput(const cv::Mat& image) {
    cv::Mat three = image;
    if (image.channels() == 4) cv::cvtColor(image, three, cv::COLOR_BGRA2BGR);
    // The empty size keeps the image's own dimensions, so the same conversion serves the 127
    // template and the 256 search image.
    return cv::dnn::blobFromImage(three, 1.0, cv::Size(), cv::Scalar(), true, false, CV_32F);
}

bool hasShape(const cv::Mat& blob, std::initializer_list<int> shape) {
    if (blob.dims != int(shape.size())) return false;
    int i = 0;
    for (int d : shape)
        if (blob.size[i++] != d) return false;
    return true;
}

bool parse(const uint8_t* bytes, size_t size, cv::dnn::Net& net) {
    if (!bytes || size == 0) return false;
    try {
        net = cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(bytes), size);
    } catch (const cv::Exception&) {
        return false;
    }
    return !net.empty();
}

bool backboneFits(cv::dnn::Net& net) {
    try {
        // Both sizes are tried because one network computes the template and the search features,
        // and the head needs exactly 8 and 16 cells a side from them.
        for (int side : {SiameseTracker::kExemplarSize, SiameseTracker::kInstanceSize}) {
            const int shape[] = {1, 3, side, side};
            net.setInput(cv::Mat(4, shape, CV_32F, cv::Scalar(0)), "input");
            const int cells = side == SiameseTracker::kExemplarSize ? 8 : 16;
            if (!hasShape(net.forward("output"), {1, 48, cells, cells})) return false;
        }
    } catch (const cv::Exception&) {
        return false;
    }
    return true;
}

bool headFits(cv::dnn::Net& net) {
    try {
        const int exemplar[] = {1, 48, 8, 8};
        const int instance[] = {1, 48, 16, 16};
        net.setInput(cv::Mat(4, exemplar, CV_32F, cv::Scalar(0)), "input1");
        net.setInput(cv::Mat(4, instance, CV_32F, cv::Scalar(0)), "input2");
        std::vector<cv::Mat> outputs;
        net.forward(outputs, std::vector<cv::String>{"output1", "output2"});
        // trackCrop reads these outputs through raw pointers with fixed offsets, so any smaller
        // shape would make it read past their end.
        return outputs.size() == 2 && hasShape(outputs[0], {1, 2, 16, 16}) &&
               hasShape(outputs[1], {1, 4, 16, 16});
    } catch (const cv::Exception&) {
        return false;
    }
}

}  // namespace

float fastExp(float t) {
    const double clamped = std::clamp(double(t), -87.0, 88.0);
    // The whole part of the sum lands in the float's exponent bits and the fraction in its
    // mantissa, which approximates the exponential by straight lines between powers of two. For t
    // = 0 the sum 126.934906 gives 1.934906 / 2, about 0.967 rather than 1, so a logit of 0 scores
    // about 0.508.
    const auto whole = int64_t((126.934906 + 1.4426950409 * clamped) * 8388608.0);
    const auto bits = uint32_t(uint64_t(whole) & 0xffffffffu);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

SiameseTracker::SiameseTracker(const SiameseNetworks& networks) {
    // The first failure ends the chain and later networks stay unloaded. A nonzero reason makes
    // init and scoreCandidate return before they run a network.
    if (!parse(networks.backbone, networks.backboneSize, mBackbone))
        mLoadFailure = 1;
    else if (!backboneFits(mBackbone))
        mLoadFailure = 2;
    else if (!parse(networks.head, networks.headSize, mHead))
        mLoadFailure = 3;
    else if (!headFits(mHead))
        mLoadFailure = 4;
    if (mLoadFailure) logError("pid network load model failed [%d]", mLoadFailure);

    std::array<float, kScoreSize> hann;
    for (int i = 0; i < kScoreSize; ++i)
        hann[i] = float(0.5 - 0.5 * std::cos(2 * M_PI * i / (kScoreSize - 1)));
    for (int r = 0; r < kScoreSize; ++r)
        for (int c = 0; c < kScoreSize; ++c) {
            // The window is 0 along the border and highest, about 0.978, in the four middle cells.
            // All three tables are row by row, like the network outputs.
            mWindow[r * kScoreSize + c] = hann[r] * hann[c];
            mGridX[r * kScoreSize + c] = float(16 * c);
            mGridY[r * kScoreSize + c] = float(16 * r);
        }
}

cv::Mat SiameseTracker::cropSquare(const cv::Mat& image, cv::Point2f centre, int outputSize, int squareSize,
                                   const cv::Scalar& fill) {
    if (squareSize < 1 || image.empty()) return {};
    const float c = (squareSize + 1) / 2.0f;
    // For a centre of 10 and a side of 21, c is 11 and xmin is -1, so one column is padded on the
    // left.
    const int xmin = int(std::round(centre.x - c));
    const int ymin = int(std::round(centre.y - c));
    const int left = std::max(0, -xmin);
    const int top = std::max(0, -ymin);
    const int right = std::max(0, xmin + squareSize - image.cols);
    const int bottom = std::max(0, ymin + squareSize - image.rows);
    cv::Mat square;
    if (left || top || right || bottom) {
        cv::Mat extended;
        cv::copyMakeBorder(image, extended, top, bottom, left, right, cv::BORDER_CONSTANT, fill);
        // Padding shifts the image by left and top, so the corner moves with it: an xmin of -1
        // becomes column 0.
        square = extended(cv::Rect(xmin + left, ymin + top, squareSize, squareSize));
    } else {
        // This is a view on the caller's pixels; the resize below gives the result its own.
        square = image(cv::Rect(xmin, ymin, squareSize, squareSize));
    }
    cv::Mat out;
    cv::resize(square, out, cv::Size(outputSize, outputSize), 0, 0, cv::INTER_LINEAR);
    return out;
}

bool SiameseTracker::runBackbone(const cv::Mat& image, cv::Mat& features) {
    try {
        mBackbone.setInput(networkInput(image), "input");
        // The network may reuse its output memory in the next run, so without the copy a search
        // run could overwrite the template features.
        features = mBackbone.forward("output").clone();
    } catch (const cv::Exception& error) {
        logError("pid network backbone run failed: %s", error.what());
        return false;
    }
    return true;
}

void SiameseTracker::init(const cv::Mat& image, float x, float y, float w, float h) {
    // Cleared first, so a failed init also ends any earlier tracking. The old template features
    // stay in place then, since they are replaced only after a successful run.
    mActive = false;
    if (mLoadFailure || !usableImage(image)) return;
    const int32_t cx = int32_t(x + w / 2);
    const int32_t cy = int32_t(y + h / 2);
    const float p = (w + h) * kContextAmount;
    // The template square includes surroundings: a 100 x 50 box gives a side of 148, which is
    // resized to 127.
    const int side = int(std::round(std::sqrt((w + p) * (h + p))));
    // The mean colour of the whole image fills the padding here and later in scoreCandidate, so
    // both squares are padded alike.
    const cv::Scalar mean = cv::mean(image);
    const cv::Mat exemplar = cropSquare(image, cv::Point2f(float(cx), float(cy)), kExemplarSize, side, mean);
    if (exemplar.empty() || !runBackbone(exemplar, mTemplateFeatures)) return;
    mActive = true;
    mLowScoreCount = 0;
    mRows = image.rows;
    mCols = image.cols;
    mMeanColour = mean;
    mCx = cx;
    mCy = cy;
    mW = w;
    mH = h;
}

void SiameseTracker::update(const QmzRenderView& renderView) {
    if (!mActive) return;
    const float p = (mW + mH) * kContextAmount;
    const float exemplarSide = std::sqrt((mW + p) * (mH + p));
    const float scale = kExemplarSize / exemplarSide;
    // Widens the square so that it has the template's scale at 256 pixels. For a 100 x 50 box the
    // scale is 127 / 147.9, about 0.859, and the side about 298, which is 256 / 0.859.
    const float searchSide =
        std::max(kMinimumSize, exemplarSide + 2 * ((kInstanceSize - kExemplarSize) * 0.5f / scale));
    // The extents are fractions of the panorama. The centre runs from 1 at pixel 0 through 0 in
    // the middle to -1 at the far edge.
    const cv::Mat search = renderView(searchSide / kPanoramaWidth, searchSide / kPanoramaHeight,
                                      1 - 2.0f * mCx / kPanoramaWidth, 1 - 2.0f * mCy / kPanoramaHeight);
    float score = 0;
    if (!usableImage(search) || search.cols != kInstanceSize || search.rows != kInstanceSize) {
        logError("pid search image not usable [%d,%d,%d]", search.cols, search.rows, search.channels());
    } else {
        std::array<int32_t, 2> centre{mCx, mCy};
        std::array<float, 2> size{std::max(kMinimumSize, scale * mW), std::max(kMinimumSize, scale * mH)};
        trackCrop(search, centre, size, scale, score);
        mCx = std::clamp(centre[0], 0, mCols);
        mCy = std::clamp(centre[1], 0, mRows);
        // The floor of 10 keeps the next exemplar side at 20 or more, so the scale never divides
        // by zero.
        mW = float(std::max(10, std::min(int(size[0]), mCols)));
        mH = float(std::max(10, std::min(int(size[1]), mRows)));
    }
    mScore = score;
    // Good frames do not reset the count: it is the total of low frames since init, and the 90th
    // ends tracking. The template stays available to scoreCandidate.
    if (score < kLowScore && ++mLowScoreCount >= kLowScoreLimit) mActive = false;
}

void SiameseTracker::trackCrop(const cv::Mat& search, std::array<int32_t, 2>& centre,
                               std::array<float, 2>& size, float scale, float& score) {
    // Set before anything can fail, so a failed network run reads as no match.
    score = 0;
    if (!runBackbone(search, mSearchFeatures)) return;
    std::vector<cv::Mat> outputs;
    try {
        mHead.setInput(mTemplateFeatures, "input1");
        mHead.setInput(mSearchFeatures, "input2");
        mHead.forward(outputs, std::vector<cv::String>{"output1", "output2"});
    } catch (const cv::Exception& error) {
        logError("pid network head run failed: %s", error.what());
        return;
    }
    const float* logits = outputs[0].ptr<float>() + kPositions;  // channel 1: the target
    const float* distances = outputs[1].ptr<float>();
    const float targetMeasure = sizeMeasure(size[0], size[1]);
    const float targetRatio = size[0] / size[1];

    int best = 0;
    float bestPscore = 0;
    std::array<float, kPositions> scores, penalties;
    for (int i = 0; i < kPositions; ++i) {
        scores[i] = 1.0f / (1.0f + fastExp(-logits[i]));
        const float wi = distances[i] + distances[2 * kPositions + i];
        const float hi = distances[kPositions + i] + distances[3 * kPositions + i];
        // The penalty is 1 for an unchanged size and shape. Twice the size with the same shape
        // gives exp(-0.148), about 0.86.
        penalties[i] =
            std::exp(-(change(sizeMeasure(wi, hi) / targetMeasure) * change(targetRatio / (wi / hi)) - 1) *
                     kPenaltyFactor);
        // A border cell with a perfect score reaches only 0.538, while a middle cell gets about
        // 0.452 from the window alone and so wins with a score above roughly 0.16.
        const float pscore =
            scores[i] * penalties[i] * (1 - kWindowInfluence) + kWindowInfluence * mWindow[i];
        // A NaN fails this comparison and is passed over, and of equal values the first is kept.
        if (pscore > bestPscore) {
            bestPscore = pscore;
            best = i;
        }
    }
    const float x1 = mGridX[best] - distances[best];
    const float y1 = mGridY[best] - distances[kPositions + best];
    const float x2 = mGridX[best] + distances[2 * kPositions + best];
    const float y2 = mGridY[best] + distances[3 * kPositions + best];
    const float tw = std::max(kMinimumSize, size[0] / scale);
    const float th = std::max(kMinimumSize, size[1] / scale);
    const float half = kInstanceSize / 2.0f;
    // The search image's middle is the old centre, so only the offset from 128 counts: a box
    // centre at 138 with scale 0.5 moves the target by 20 pixels.
    centre[0] = int32_t(centre[0] + ((x2 + x1) / 2 - half) / scale);
    centre[1] = int32_t(centre[1] + ((y2 + y1) / 2 - half) / scale);
    // The surer the match, the more of the measured size is taken, at most about 0.39. With a
    // score of 0.98 and no penalty, a width of 100 measured as 120 becomes about 107.6.
    const float lr = penalties[best] * scores[best] * kLearningRate;
    size[0] = lr * (x2 - x1) / scale + (1 - lr) * tw;
    size[1] = lr * (y2 - y1) / scale + (1 - lr) * th;
    // The plain score without penalty or window, which is what the callers' thresholds are
    // compared with.
    score = scores[best];
}

float SiameseTracker::scoreCandidate(const cv::Mat& image, int32_t x, int32_t y, int32_t w, int32_t h) {
    // Activity is not asked for, only a template, so this also works after update has given up on
    // the target.
    if (w <= 0 || h <= 0 || mLoadFailure || mTemplateFeatures.empty() || !usableImage(image)) return 0;
    const cv::Point2f centre(float(x + w / 2), float(y + h / 2));
    const float p = (w + h) * kContextAmount;
    const float exemplarSide = std::sqrt((w + p) * (h + p));
    const float scale = kExemplarSize / exemplarSide;
    const float searchSide = exemplarSide + 2 * ((kInstanceSize - kExemplarSize) * 0.5f / scale);
    const cv::Mat search = cropSquare(image, centre, kInstanceSize, int(searchSide), mMeanColour);
    if (search.empty()) return 0;
    // Local copies take trackCrop's new position and size and are dropped, so scoring candidates
    // does not move the tracked target.
    std::array<int32_t, 2> c{int32_t(centre.x), int32_t(centre.y)};
    std::array<float, 2> size{scale * w, scale * h};
    float score = 0;
    trackCrop(search, c, size, scale, score);
    return score;
}
