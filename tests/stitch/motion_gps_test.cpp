// GPS track: thinning of fixes, speed and distance lookups, and the track picture drawn on the CPU.
#include <gtest/gtest.h>

#include <cmath>

#include "stitch/GpsTrack.h"

using algo::GpsTrack;

namespace {
constexpr double kOriginLongitude = 8.0, kOriginLatitude = 47.0;
constexpr double kPi = 3.14159265358979323846;

// A fix x metres east and y metres south of the origin.
void fixAt(GpsTrack& track, int64_t t, double x, double y) {
    const double degreesPerMetre = 360 / (std::cos(kOriginLatitude * kPi / 180) * 40030173);
    track.addPoint(t, kOriginLongitude + x * degreesPerMetre, kOriginLatitude - y * 8.993216e-6);
}

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

Rgba pixel(const std::vector<uint8_t>& image, int x, int y) {
    const uint8_t* p = image.data() + 4 * (y * algo::kGpsTextureSize + x);
    return {p[0], p[1], p[2], p[3]};
}

std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

const Rgba kTransparent{0, 255, 0, 0};
const Rgba kStyle0Start{1, 255, 255, 255};
const Rgba kOrange{253, 125, 26, 255};
const Rgba kFuture{220, 220, 220, 128};
}  // namespace

TEST(GpsTrack, FirstFixIsTheOriginAndIsSkipped) {
    GpsTrack track;
    fixAt(track, 1, 0, 0);
    EXPECT_TRUE(track.points().empty());
    fixAt(track, 2, 0.3, 0);  // closer than half a metre
    EXPECT_TRUE(track.points().empty());
    fixAt(track, 3, 3, 4);
    ASSERT_EQ(track.points().size(), 1u);
    EXPECT_NEAR(track.points()[0].x, 3, 1e-3);
    EXPECT_NEAR(track.points()[0].y, 4, 1e-3);
    EXPECT_EQ(track.totalDistance(), 0);
}

TEST(GpsTrack, StraightLineKeepsEveryThirdFix) {
    GpsTrack track;
    for (int i = 0; i <= 10; ++i) fixAt(track, i, 10.0 * i, 0);
    // Fix 0 is the origin; fix 1 is kept; then two skipped, the third kept: 1, 4, 7, 10.
    const auto points = track.points();
    ASSERT_EQ(points.size(), 4u);
    const int64_t kept[] = {1, 4, 7, 10};
    for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i].timeNs, kept[i]);
    EXPECT_NEAR(track.totalDistance(), 90, 1e-2);
}

TEST(GpsTrack, TurningFixesAreKeptAndRepeatsAtZeroDistanceStayFinite) {
    GpsTrack track;
    fixAt(track, 0, 0, 0);
    fixAt(track, 1, 10, 0);
    fixAt(track, 2, 10, 10);  // a right angle: kept at once
    ASSERT_EQ(track.points().size(), 2u);
    // The same fix again: two are skipped, the third is kept although it lies 0 m away.
    for (int i = 3; i <= 5; ++i) fixAt(track, i, 10, 10);
    const auto points = track.points();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[2].timeNs, 5);
    for (const auto& p : points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_NEAR(track.totalDistance(), 10, 1e-2);
    // The direction of the last real step survives: continuing straight is thinned again.
    fixAt(track, 6, 10, 20);
    EXPECT_EQ(track.points().size(), 3u);
    fixAt(track, 7, 0, 20);  // turning: kept
    EXPECT_EQ(track.points().size(), 4u);
    EXPECT_TRUE(std::isfinite(track.totalDistance()));
}

TEST(GpsTrack, SpeedAndDistanceLookups) {
    GpsTrack track;
    float speed = -1, km = -1;
    track.speedAndDistanceAt(5, &speed, &km);
    EXPECT_EQ(speed, -1);  // no records: outputs untouched
    fixAt(track, 0, 0, 0);
    fixAt(track, 1, 100, 0);
    track.addSpeed(1000000000, 2);
    fixAt(track, 2, 100, 300);
    track.addSpeed(3000000000, 4);
    track.addSpeed(20000000000, 6);
    struct Case {
        int64_t t;
        float speed, km;
    } cases[] = {
        {500000000, 0, 0},       // before the first record: 0 and its distance
        {1000000000, 2, 0},      // on a record
        {2000000000, 3, 0},      // between two close records: interpolated, distance of the earlier
        {3000000000, 0, 0.3f},   // on a record whose successor is 3 s or more away
        {10000000000, 0, 0.3f},  // the next record is 3 s or more away
        {18000000000, 5.76470613f, 0.3f},
        {20000000000, 6, 0.3f},  // at the last record
        {22000000000, 6, 0.3f},  // 2 s after the last: the last speed
        {24000000000, 0, 0.3f},  // 4 s after: 0, distance still the last value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        track.speedAndDistanceAt(c.t, &speed, &km);
        EXPECT_FLOAT_EQ(speed, c.speed);
        EXPECT_NEAR(km, c.km, 1e-6);
    }
}

TEST(GpsTrackImage, EmptyTrackDrawsTheCentredMark) {
    GpsTrack track;
    const std::vector<uint8_t> image = track.drawImage(0, 0);
    ASSERT_EQ(image.size(), 256u * 256 * 4);
    EXPECT_EQ(pixel(image, 128, 128), kStyle0Start);
    EXPECT_EQ(pixel(image, 0, 0), kTransparent);
    // The white ring (radius 7, 5 thick, anti-aliased) around it.
    const Rgba ring = pixel(image, 128 + 8, 128);
    EXPECT_GE(ring.r, 230);
    EXPECT_EQ(ring.g, 255);
    EXPECT_EQ(ring.b, 255);
    EXPECT_EQ(pixel(image, 128 + 20, 128), kTransparent);
}

TEST(GpsTrackImage, StylesChooseTheColours) {
    GpsTrack track;
    struct Case {
        int style;
        Rgba start;
    } cases[] = {{0, kStyle0Start}, {5, kStyle0Start}, {-1, kStyle0Start},
                 {1, kOrange},      {3, kOrange},      {2, {255, 217, 1, 255}}};
    for (const Case& c : cases) EXPECT_EQ(pixel(track.drawImage(c.style, 0), 128, 128), c.start) << c.style;
}

TEST(GpsTrackImage, OnePointIsMarkedWhereItMapsTo) {
    GpsTrack track;
    fixAt(track, 0, 0, 0);
    fixAt(track, 1, 50, 0);
    ASSERT_EQ(track.points().size(), 1u);
    // Bounds include the origin: x 0..50 at the maximum scale 0.8, centred: x pixel 108 + 40.
    const std::vector<uint8_t> image = track.drawImage(0, 10);
    EXPECT_EQ(pixel(image, 148, 128), kStyle0Start);
    EXPECT_EQ(pixel(image, 108, 128), kTransparent);  // no line from the origin
}

TEST(GpsTrackImage, TrackScaleColoursAndTheFuturePart) {
    GpsTrack track;
    fixAt(track, 0, 0, 0);
    fixAt(track, 1000, 0, -10);  // north: kept
    fixAt(track, 2000, 500, -10);
    fixAt(track, 3000, 500, 490);
    const auto points = track.points();
    ASSERT_EQ(points.size(), 3u);
    // Bounds x 0..500, y -10..490: scale 204.8 / 500 = 0.4096 pixels per metre.
    const float scale = std::min(204.8f / (500 + 0.0001f), 0.8f);
    const float offX = 128 - 500 * scale / 2, offY = 128 - 480 * scale / 2;
    auto px = [&](float x, float y) {
        return std::pair<int, int>(int(std::nearbyint(scale * x + offX)),
                                   int(std::nearbyint(scale * y + offY)));
    };
    // At time 2500 the first segment is done (style-1 single colour), the second still to come.
    const std::vector<uint8_t> image = track.drawImage(1, 2500);
    const auto a = px(250, -10), b = px(500, 240);
    EXPECT_EQ(pixel(image, a.first, a.second), kOrange);
    EXPECT_EQ(pixel(image, b.first, b.second), kFuture);
    // The position mark sits on the second point, the last one reached.
    const auto mark = px(500, -10);
    EXPECT_EQ(pixel(image, mark.first, mark.second), kOrange);
    // Style 0 blends from the start colour towards the end colour by i / n: segment 1 of 3.
    const std::vector<uint8_t> blended = track.drawImage(0, 5000);
    const Rgba mid = pixel(blended, a.first, a.second);
    EXPECT_NEAR(mid.r, 1 + (217 - 1) / 3.0, 1);
    EXPECT_NEAR(mid.b, 255 + (62 - 255) / 3.0, 1);
}
