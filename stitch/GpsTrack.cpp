/*
 * Turns GPS fixes into a flat track in metres and into the picture drawn from it. addPoint
 * projects a fix, drops it when it adds little to the shape, and otherwise appends it and extends
 * the running distance. addSpeed stamps a sample with that distance, so points must be fed before
 * the speeds that belong to them. speedAndDistanceAt searches the speed records by time and
 * expects them in rising time order. drawImage works on the CPU, and calculateGpsTexture copies
 * its result into a GL texture.
 */
#include "stitch/GpsTrack.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "base/Log.h"

namespace algo {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kEarthCircumference = 40030173;  // metres
constexpr double kDegreesLatitudePerMetre = 8.993216e-6;
constexpr int64_t kSpeedStaleNs = 3000000000;

// A float from a double that may be out of float range (corrupt fixes) without undefined
// behaviour: out-of-range values become infinities, NaN stays NaN.
float toFloat(double v) {
    if (std::isnan(v)) return std::nanf("");
    if (v > 3.4e38) return INFINITY;
    if (v < -3.4e38) return -INFINITY;
    return static_cast<float>(v);
}

// Pixel coordinate, rounded to nearest with ties to even, kept far inside int range.
int toPixel(float v) {
    if (!std::isfinite(v)) return -100000;
    return static_cast<int>(std::nearbyint(std::clamp(v, -100000.0f, 100000.0f)));
}

struct StyleColours {
    cv::Scalar start, end;
};

StyleColours coloursOf(int style) {
    switch (style) {
        case 1:
        case 3:
            return {cv::Scalar(253, 125, 26, 255), cv::Scalar(253, 125, 26, 255)};
        case 2:
            return {cv::Scalar(255, 217, 1, 255), cv::Scalar(255, 1, 1, 255)};
        default:
            return {cv::Scalar(1, 255, 255, 255), cv::Scalar(217, 255, 62, 255)};
    }
}

void drawPositionMark(cv::Mat& image, cv::Point at, const cv::Scalar& start) {
    cv::circle(image, at, 7, cv::Scalar(255, 255, 255, 255), 5, cv::LINE_AA);
    cv::circle(image, at, 3, start, 5, cv::LINE_AA);
}

void checkGl(const char* label) {
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) logError("%s : glError 0x%x", label, error);
}
}  // namespace

GpsTrack::GpsTrack() {
    mPoints.reserve(8192);
}

void GpsTrack::addPoint(int64_t timeNs, double longitude, double latitude) {
    if (mDegreesPerMetre == 0) {
        mOriginLongitude = longitude;
        mOriginLatitude = latitude;
        // A degree of longitude shrinks with the cosine of the latitude, so the scale is fixed at
        // the first fix: at 60 degrees north one metre is 360 / (0.5 * 40030173), about 0.000018
        // degrees.
        mDegreesPerMetre = 360 / (std::cos(latitude * kPi / 180) * kEarthCircumference);
    }
    const float x = toFloat((longitude - mOriginLongitude) / mDegreesPerMetre);
    // Negated so that y grows to the south, as image rows do.
    const float y = toFloat(-((latitude - mOriginLatitude) / kDegreesLatitudePerMetre));
    const double ex = double(x) - mLastX, ey = double(y) - mLastY;
    const float d = toFloat(std::sqrt(ex * ex + ey * ey));
    // A fix exactly on the last kept point has no direction; it keeps the previous one instead
    // of dividing by zero.
    const bool hasDirection = d > 0;
    const float dx = hasDirection ? toFloat((x - mLastX) / d) : mLastDx;
    const float dy = hasDirection ? toFloat((y - mLastY) / d) : mLastDy;
    // Drops a fix closer than 0.5 m to the last kept one, or one whose direction is within about
    // 18 degrees of the last, where the dot product of the unit vectors exceeds 0.95. The absolute
    // value makes a straight reversal count as a match too. At most two fixes in a row are
    // dropped, so a long straight still keeps every third one.
    if (mSkippedCount < 2 &&
        (d < 0.5f || (mDirectionKnown && std::fabs(dx * mLastDx + dy * mLastDy) > 0.95f))) {
        ++mSkippedCount;
        return;
    }
    mSkippedCount = 0;
    if (hasDirection) {
        mDirectionKnown = true;
        mLastDx = dx;
        mLastDy = dy;
    }
    mLastX = x;
    mLastY = y;
    // Only the shared lists and the total need the lock; the fields used above are touched by this
    // method alone.
    std::lock_guard<std::mutex> lock(mLock);
    if (!mPoints.empty()) {
        const double sx = double(x) - mPoints.back().x, sy = double(y) - mPoints.back().y;
        mTotalDistance += toFloat(std::sqrt(sx * sx + sy * sy));
    }
    mPoints.push_back({timeNs, x, y});
}

void GpsTrack::addSpeed(int64_t timeNs, float speed) {
    std::lock_guard<std::mutex> lock(mLock);
    mSpeeds.push_back({timeNs, speed, mTotalDistance / 1000});
}

void GpsTrack::speedAndDistanceAt(int64_t t, float* speed, float* distanceKm) const {
    std::lock_guard<std::mutex> lock(mLock);
    if (mSpeeds.empty()) return;
    const auto next =
        std::upper_bound(mSpeeds.begin(), mSpeeds.end(), t,
                         [](int64_t value, const GpsSpeedRecord& r) { return value < r.timeNs; });
    float s = 0, dist = 0;
    if (next == mSpeeds.end()) {
        const GpsSpeedRecord& last = mSpeeds.back();
        // Subtracted as doubles, since the difference of two extreme 64-bit times could overflow.
        // A last sample 3 s old or older gives speed 0, while its distance still counts.
        s = double(t) - double(last.timeNs) < kSpeedStaleNs ? last.speed : 0;
        dist = last.distance;
    } else if (next == mSpeeds.begin()) {
        dist = next->distance;
    } else {
        const GpsSpeedRecord& p = *(next - 1);
        dist = p.distance;
        // Blends the speed linearly: 0.25 s into a 1 s gap from 2 to 4 m/s, l is 0.25 and the
        // result 2.5 m/s. The speed stays 0 while the next record is 3 s or more away; the
        // distance is not blended.
        if (double(next->timeNs) - double(t) < kSpeedStaleNs) {
            const float l =
                float(double(t) - double(p.timeNs)) / float(double(next->timeNs) - double(p.timeNs));
            s = (1 - l) * p.speed + l * next->speed;
        }
    }
    if (speed) *speed = s;
    if (distanceKm) *distanceKm = dist;
}

std::vector<uint8_t> GpsTrack::drawImage(int style, int64_t t) const {
    cv::Mat image(kGpsTextureSize, kGpsTextureSize, CV_8UC4, cv::Scalar(0, 255, 0, 0));
    const StyleColours colours = coloursOf(style);
    const int centre = kGpsTextureSize / 2;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mPoints.empty()) {
            drawPositionMark(image, {centre, centre}, colours.start);
        } else {
            // Starting from 0 keeps the origin inside the bounds even when the kept points all lie
            // to one side of it.
            float minX = 0, maxX = 0, minY = 0, maxY = 0;
            for (const GpsTrackPoint& p : mPoints) {
                minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
            }
            const float fill = kGpsTextureSize * 0.8f;
            // The longer side fills 80 % of the picture, at no more than 0.8 pixels per metre: an
            // extent of 1024 m gives 204.8 / 1024 = 0.2. The added 0.0001 avoids dividing by zero
            // for a track without width or height.
            const float scale =
                std::min({fill / (maxX - minX + 0.0001f), fill / (maxY - minY + 0.0001f), 0.8f});
            const float offX = centre - (maxX + minX) * scale / 2;
            const float offY = centre - (maxY + minY) * scale / 2;
            auto pixelOf = [&](const GpsTrackPoint& p) {
                return cv::Point(toPixel(scale * p.x + offX), toPixel(scale * p.y + offY));
            };
            size_t current = 0;
            const size_t n = mPoints.size();
            for (size_t i = 1; i < n; ++i) {
                cv::Scalar colour(220, 220, 220, 128);  // the part still to come
                // The colour follows the point's index, not the distance. current ends as the last
                // index reached by t and stays 0 when no later point was reached.
                if (mPoints[i].timeNs <= t) {
                    const float f = float(i) / float(n);
                    for (int c = 0; c < 4; ++c)
                        colour[c] = (1 - f) * float(colours.start[c]) + f * float(colours.end[c]);
                    current = i;
                }
                cv::line(image, pixelOf(mPoints[i - 1]), pixelOf(mPoints[i]), colour, 5, cv::LINE_8);
            }
            drawPositionMark(image, pixelOf(mPoints[current]), colours.start);
        }
    }
    return std::vector<uint8_t>(image.data, image.data + image.total() * image.elemSize());
}

std::vector<GpsTrackPoint> GpsTrack::points() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mPoints;
}

float GpsTrack::totalDistance() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mTotalDistance;
}

void calculateGpsTexture(const GpsTrack& track, int style, int64_t timeNs, GLuint* texture) {
    if (!texture) return;
    const std::vector<uint8_t> image = track.drawImage(style, timeNs);
    checkGl("calculateGpsVbo start");
    if (*texture == 0) {
        glGenTextures(1, texture);
        glBindTexture(GL_TEXTURE_2D, *texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Allocates storage only; the pixels come from the upload below, which later calls repeat
        // without allocating again.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kGpsTextureSize, kGpsTextureSize, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, *texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kGpsTextureSize, kGpsTextureSize, GL_RGBA, GL_UNSIGNED_BYTE,
                    image.data());
    checkGl("calculateGpsTexture end");
}

}  // namespace algo
