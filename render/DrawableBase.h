#pragma once
// Meshes the GL programs draw with glDrawElements: the vertex arrays stay in memory and are
// uploaded once into static buffers of one vertex array object. Attribute 0 is the position,
// attribute 2 the texture coordinate, attribute 1 an extra attribute few shaders read. Built,
// drawn and destroyed on the thread whose context is current. Never copied.
#include <GLES3/gl3.h>

#include <cstdint>
#include <vector>

namespace gf {

class DrawableBase {
public:
    DrawableBase() = default;
    virtual ~DrawableBase();
    DrawableBase(const DrawableBase&) = delete;
    DrawableBase& operator=(const DrawableBase&) = delete;

    // Uploads the arrays into a new vertex array (positionComponents and texcoordComponents
    // floats per vertex), replacing the GL objects of an earlier call.
    void initVAO(int positionComponents, int texcoordComponents);
    // Binds the vertex array and draws the triangle list; leaves the vertex array bound.
    void drawElements() const;
    // Replaces the triangle list drawElements draws (the vertex array made by initVAO), leaving
    // mIndices as they are; the vertex array is unbound after.
    void updateIndices(const std::vector<uint32_t>& indices);

    std::vector<float> mPositions;
    std::vector<float> mTexcoords;  // may be empty
    std::vector<float> mExtra;      // 3 floats per vertex, attribute 1; empty in most meshes
    std::vector<uint32_t> mIndices;
    int32_t mIndexCount = 0;
    // positions, extra attribute, texture coordinates, (unused), indices
    GLuint mBuffers[5] = {0, 0, 0, 0, 0};
    GLuint mVAO = 0;

private:
    void releaseGl();
};

// An axis-aligned rectangle given in fractions 0 to 1 of clip space, with v = 0 at its top edge
// (an image uploaded top row first is drawn upright). (0.5, 0.5, 0.5, 0.5) is the unit square
// from (0, 0) to (1, 1) that widgets scale with their own matrix.
class DrawablePlane : public DrawableBase {
public:
    DrawablePlane(float x, float y, float width, float height);
};

// The full clip-space quad of screen-filling passes, v = 1 at the top.
class DrawableQuad : public DrawableBase {
public:
    DrawableQuad();
};

}  // namespace gf
