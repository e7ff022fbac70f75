#pragma once
// The known scenes of the synthetic camera, defined on the sphere of directions so that any
// renderer (the true equirectangular image, a fisheye lens, later video frames) samples the same
// truth. Directions are unit vectors in the panorama frame: x towards longitude 270, y up, z
// towards longitude 180 (the direction a lens of yaw 0 looks at); see worldDirection.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace synthcam {

using Vec3 = std::array<double, 3>;
using Rgb = std::array<double, 3>;  // 0..255

enum class SceneKind {
    Smooth,  // low-frequency colour waves with a sky-to-ground gradient, like a soft photograph
    Grid,    // latitude/longitude lines every 30 degrees with coloured disc markers
    // A black-and-white chessboard straight ahead of the identity camera (longitude 180 on the
    // horizon, the panorama's centre) on a plain light ground: kChessboardSquares squares a side,
    // each kChessboardSquareDeg degrees wide seen from the centre along the board's axes, so its
    // inner corners are a grid of (kChessboardSquares - 1) squared, the middle one on the horizon.
    Chessboard,
};

inline constexpr int kChessboardSquares = 4;
inline constexpr double kChessboardSquareDeg = 3.0;

bool parseSceneKind(const std::string& name, SceneKind& kind);

// A coloured disc of the grid scene: centre longitude / latitude (degrees, latitude 0 at the
// top) and angular radius (degrees).
struct Marker {
    double longitude, latitude, radius;
    Rgb colour;
};
const std::vector<Marker>& gridMarkers();

// Unit vector of a panorama direction (longitude 0..360, latitude 0 at the top to 180).
Vec3 worldDirection(double longitude, double latitude);
void directionAngles(const Vec3& d, double& longitude, double& latitude);

Rgb sampleScene(SceneKind kind, const Vec3& direction);

// A textured ball near the camera (metres, in the panorama frame); everything else of a scene
// is at infinity, so only the ball shows parallax between viewpoints.
struct NearObject {
    Vec3 centre;
    double radius;
};

// Parses "longitude,latitude,distance,radius": the ball's centre seen from the rig centre
// (degrees, latitude 0 at the top) at that distance, and its radius (metres). The ball must
// leave room around the rig centre: distance above radius plus 0.1.
bool parseNearObject(const std::string& text, NearObject& out);

// What a viewpoint at origin (metres) sees along direction: the ball's surface where the ray
// meets it first, else the scene at infinity. A null ball gives sampleScene.
Rgb sampleSceneFrom(SceneKind kind, const NearObject* near, const Vec3& origin, const Vec3& direction);

// An image of the scene (BGR), each pixel the mean of ss x ss samples over its area.
// toDirection maps a sample point in pixel units (x to the right, y down from the top-left
// corner) to the direction recorded there; a point it refuses adds black. Called on up to four
// threads at once. near and origin: an optional near ball and the viewpoint it is seen from.
cv::Mat renderSamples(SceneKind kind, int width, int height, int ss,
                      const std::function<bool(double x, double y, Vec3& direction)>& toDirection,
                      const NearObject* near = nullptr, const Vec3& origin = {0, 0, 0});

// The same with any scene: sample gives the colour (0..255, red first) seen along a direction.
cv::Mat renderSamplesWith(int width, int height, int ss,
                          const std::function<bool(double x, double y, Vec3& direction)>& toDirection,
                          const std::function<Rgb(const Vec3& direction)>& sample);

// The colour an equirectangular picture (BGR, longitude 0 at its left edge, latitude 0 at its top,
// wrapping left to right) shows along a direction, bilinear between its pixel centres.
Rgb samplePanorama(const cv::Mat& panorama, const Vec3& direction);

// The true equirectangular image, each pixel the mean of ss x ss samples over its area (BGR),
// seen from the rig centre.
cv::Mat renderEquirect(SceneKind kind, int width, int height, int ss, const NearObject* near = nullptr);

}  // namespace synthcam
