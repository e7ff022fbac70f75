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
};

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

// An image of the scene (BGR), each pixel the mean of ss x ss samples over its area.
// toDirection maps a sample point in pixel units (x to the right, y down from the top-left
// corner) to the direction recorded there; a point it refuses adds black. Called on up to four
// threads at once.
cv::Mat renderSamples(SceneKind kind, int width, int height, int ss,
                      const std::function<bool(double x, double y, Vec3& direction)>& toDirection);

// The true equirectangular image, each pixel the mean of ss x ss samples over its area (BGR).
cv::Mat renderEquirect(SceneKind kind, int width, int height, int ss);

}  // namespace synthcam
