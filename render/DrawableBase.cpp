/*
 * Keeps a mesh in CPU arrays and mirrors it into one vertex array object with its buffers. A
 * subclass constructor fills the arrays and then calls initVAO; only after that can drawElements
 * or updateIndices be used. mIndexCount follows the index buffer last uploaded, not mIndices, so
 * the two may differ after updateIndices.
 */
#include "render/DrawableBase.h"

#include "gl/ProgramBase.h"

namespace gf {

DrawableBase::~DrawableBase() {
    releaseGl();
}

void DrawableBase::releaseGl() {
    // A zero mVAO means no GL objects exist, so the destructor of a mesh that was never uploaded
    // makes no GL call.
    if (mVAO == 0) return;
    glDeleteVertexArrays(1, &mVAO);
    glDeleteBuffers(5, mBuffers);
    for (GLuint& b : mBuffers) b = 0;
    mVAO = 0;
}

void DrawableBase::initVAO(int positionComponents, int texcoordComponents) {
    releaseGl();
    glGenVertexArrays(1, &mVAO);
    glGenBuffers(5, mBuffers);
    glBindVertexArray(mVAO);

    glBindBuffer(GL_ARRAY_BUFFER, mBuffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mPositions.size() * sizeof(float)), mPositions.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // The attribute records the array buffer bound at this moment, so each buffer is bound before
    // its pointer is set. Stride 0 means tightly packed.
    glVertexAttribPointer(0, positionComponents, GL_FLOAT, GL_FALSE, 0, nullptr);

    if (!mExtra.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, mBuffers[1]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mExtra.size() * sizeof(float)), mExtra.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    if (!mTexcoords.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, mBuffers[2]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mTexcoords.size() * sizeof(float)), mTexcoords.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, texcoordComponents, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mBuffers[4]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mIndices.size() * sizeof(uint32_t)), mIndices.data(),
                 GL_STATIC_DRAW);
    mIndexCount = int32_t(mIndices.size());

    // The vertex array is unbound first because it stores the index buffer binding: clearing that
    // binding while it is still bound would leave drawElements without indices.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    checkGlError("DrawableBase initVAO");
}

void DrawableBase::drawElements() const {
    glBindVertexArray(mVAO);
    glDrawElements(GL_TRIANGLES, mIndexCount, GL_UNSIGNED_INT, nullptr);
}

void DrawableBase::updateIndices(const std::vector<uint32_t>& indices) {
    // Bound first so that the index buffer is attached to this mesh and not to whichever vertex
    // array was current.
    glBindVertexArray(mVAO);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mBuffers[4]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STREAM_DRAW);
    mIndexCount = int32_t(indices.size());
    glBindVertexArray(0);
}

DrawablePlane::DrawablePlane(float x, float y, float width, float height) {
    // Maps 0 to 1 onto -1 to 1: x 0.25 with width 0.5 spans -0.5 to 0.5. The corners run
    // counter-clockwise from the bottom right, and both triangles share the diagonal from corner 0
    // to corner 2.
    const float l = 2.0f * (x - 0.5f), r = 2.0f * (x + width - 0.5f);
    const float b = 2.0f * (y - 0.5f), t = 2.0f * (y + height - 0.5f);
    mPositions = {r, b, r, t, l, t, l, b};
    mTexcoords = {1, 1, 1, 0, 0, 0, 0, 1};
    mIndices = {0, 1, 2, 0, 2, 3};
    initVAO(2, 2);
}

DrawableQuad::DrawableQuad() {
    mPositions = {1, -1, 1, 1, -1, 1, -1, -1};
    // Same corner order as DrawablePlane but with v flipped.
    mTexcoords = {1, 0, 1, 1, 0, 1, 0, 0};
    mIndices = {0, 1, 2, 0, 2, 3};
    initVAO(2, 2);
}

}  // namespace gf
