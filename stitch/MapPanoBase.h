#pragma once
// The common base of the lens mesh builders. A builder owns a 181 x 91 grid over the
// equirectangular panorama (longitude 2 x column, latitude 2 x row degrees, latitude 0 at the
// top), reads one lens's record of the lens-parameter text and prepares, once at init, a ray per
// vertex: the vertex direction turned into the lens frame and flattened to equidistant
// coordinates around the lens axis. A derived builder's generateMesh turns the rays into texture
// coordinates and blend weights and ends with buildIndices.
//
// Every array lives inside the object: nothing is allocated after construction. One builder must
// not be used by two threads at once.
#include <cstdint>

#include "stitch/MeshGeometry.h"

namespace algo {

inline constexpr int kGridColumns = 181;
inline constexpr int kGridRows = 91;
inline constexpr int kGridVertices = kGridColumns * kGridRows;                // 16,471
inline constexpr int kGridFloats = kGridVertices * 3;                         // 49,413
inline constexpr int kMaxIndices = (kGridColumns - 1) * (kGridRows - 1) * 6;  // 97,200

class MapPanoBase {
public:
    // aspect: the class's image aspect at construction (lens image width / height).
    explicit MapPanoBase(float aspect);
    virtual ~MapPanoBase();
    MapPanoBase(const MapPanoBase&) = delete;
    MapPanoBase& operator=(const MapPanoBase&) = delete;

    // Reads the record of lensIndex from text (with or without the 16-character "PE" header) and
    // prepares the rays. 0 success, 1 text null, 2 no usable record for the lens index.
    int32_t init(int32_t type, int32_t lensIndex, const char* text, bool mount);
    // Builder specific; stores the index count of the new mesh and returns 0.
    virtual int32_t generateMesh(int32_t* indexCount) = 0;

    // The mesh in its current state (positions and texcoords 3 floats per vertex, indices the
    // first indexCount() entries). A null destination is skipped.
    void copyMesh(float* positions, float* texcoords, int32_t* indices) const;

    void setEditorMode(bool on) { mEditorMode = on; }
    void setImageAspect(float aspect) { mImageAspect = aspect; }
    void setLensProtected(int32_t flag) { mLensProtected = flag; }
    void setParamS(float s) { mS = s; }
    void setPostProcess(uint8_t flag) { mPostProcess = flag != 0; }

    int32_t indexCount() const { return mIndexCount; }
    int32_t type() const { return mType; }
    int32_t lensIndex() const { return mLensIndex; }
    bool editorMode() const { return mEditorMode; }
    float imageAspect() const { return mImageAspect; }
    int32_t lensProtected() const { return mLensProtected; }
    bool postProcess() const { return mPostProcess; }
    bool mount() const { return mMount; }

    // Read access for tests and tools: grid (longitude, latitude, third) and texture (u, v,
    // weight) of vertex n, ray (x, y, radius, cut-off factor).
    const float* gridVertex(int n) const { return mGrid[n]; }
    const float* textureVertex(int n) const { return mTexture[n]; }
    const double* ray(int n) const { return mRays[n]; }
    const int32_t* indices() const { return mIndices; }
    double lensCentreX() const { return mCentreX; }
    double lensCentreY() const { return mCentreY; }
    float paramS() const { return mS; }
    float paramT() const { return mT; }
    float paramX() const { return mX; }
    float paramY() const { return mY; }
    float paramD() const { return mD; }
    float paramE() const { return mE; }

protected:
    // The ray of one vertex; a = longitude / 180, b = latitude / 180.
    void buildRay(int n, double a, double b, double m, double nShear, double w, double rhoMax,
                  const Mat3d& rot);
    // Texture coordinates of vertex n under the polynomial lens model, written into mTexture[n].
    void projectToLens(int n, float fov, float p1, float p2, float p3);
    // Projects vertex n with V, A, B, C and returns d2 = (u - 0.5)^2 + (v - 0.5)^2 of the
    // projected point; then u and v become -1 when either lies outside 0..1.
    double projectInsideImage(int n);
    // The triangles of the quads whose four corners are all seen; stores and returns the count.
    int32_t buildIndices();
    // Radial blend weight from squared texture distances: 1 up to l, falling linearly to 0 at
    // l + 2/3 (e - l). d2 is (u - 0.5)^2 + (v - 0.5)^2 of the projected vertex.
    static float radialWeight(double d2, double e, double l);

    double mCentreX = 0.0;  // lens centre, image heights
    double mCentreY = 0.0;
    int32_t mLensIndex = 0;
    float mImageAspect = 1.0f;
    bool mMount = false;
    bool mPostProcess = false;
    int32_t mType = 0;
    int32_t mLensProtected = 0;
    bool mEditorMode = false;
    float mS = 0, mT = 0, mV = 0, mY = 0, mA = 0, mB = 0, mC = 0, mD = 0, mE = 0, mH = 0, mI = 0, mJ = 0,
          mK = 0, mF = 0, mX = 0;
    float mGrid[kGridVertices][3] = {};     // longitude, latitude (degrees), third (0, or -1 dropped)
    float mTexture[kGridVertices][3] = {};  // u, v, weight
    double mRays[kGridVertices][4] = {};    // x, y, radius, cut-off factor
    int32_t mIndices[kMaxIndices] = {};
    int32_t mIndexCount = 0;
};

}  // namespace algo
