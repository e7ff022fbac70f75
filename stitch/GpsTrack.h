#pragma once
// The GPS fixes of a motion log as a thinned track in metres around the first fix, the speed
// samples with the distance travelled so far, and the small track picture the heads-up display
// shows. The reader thread adds points and speeds; the UI thread reads them; one lock guards the
// point list and the speed records.
#include <GLES3/gl3.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace algo {

struct GpsTrackPoint {
    int64_t timeNs = 0;  // sensor clock
    float x = 0;         // metres east of the origin
    float y = 0;         // metres south of the origin
};

struct GpsSpeedRecord {
    int64_t timeNs = 0;
    float speed = 0;     // metres per second, as recorded
    float distance = 0;  // kilometres travelled up to the last kept point
};

inline constexpr int kGpsTextureSize = 256;

class GpsTrack {
public:
    GpsTrack();

    // Reader thread.
    void addPoint(int64_t timeNs, double longitude, double latitude);
    void addSpeed(int64_t timeNs, float speed);

    // Speed (m/s) and distance (km) at a GPS time; outputs untouched without speed records.
    void speedAndDistanceAt(int64_t timeNs, float* speed, float* distanceKm) const;
    // The 256 x 256 RGBA picture of the track for a style at a GPS time, rows top first in
    // upload order; no GL needed.
    std::vector<uint8_t> drawImage(int style, int64_t timeNs) const;

    std::vector<GpsTrackPoint> points() const;
    float totalDistance() const;

private:
    double mOriginLongitude = 0, mOriginLatitude = 0;
    double mDegreesPerMetre = 0;  // of longitude at the origin; 0 = no origin yet
    std::vector<GpsTrackPoint> mPoints;
    std::deque<GpsSpeedRecord> mSpeeds;
    float mLastX = 0, mLastY = 0;
    int32_t mSkippedCount = 0;
    float mLastDx = 0, mLastDy = 0;
    bool mDirectionKnown = false;
    float mTotalDistance = 0;  // metres
    mutable std::mutex mLock;  // guards mPoints, mSpeeds and mTotalDistance
};

// Draws the track picture and uploads it into *texture (created on first use as 256 x 256 RGBA8,
// linear, clamp-to-edge; reused after). Needs the caller's GL context current.
void calculateGpsTexture(const GpsTrack& track, int style, int64_t timeNs, GLuint* texture);

}  // namespace algo
