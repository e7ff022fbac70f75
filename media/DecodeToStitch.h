#pragma once
// One decoded picture time of the opened media on its way from a decoder thread to the
// renderer: GL textures holding the picture planes of every lens (one texture per plane, lens i
// a horizontal stripe of rows starting at row i x its plane height), the frame time, the plane
// layout, the texture matrices that cut each lens out of the shared textures, and the two fences
// of the hand-over.
//
// Threads: the filling thread (a decoder thread with its own EglSharedContext) and the UI
// thread share a set without a lock. `pts` is the hand-over: the filling thread writes every
// other field and its fence before it stores `pts` with release ordering (publish); the
// renderer loads `pts` with acquire ordering before it reads them, and stores renderDoneSync
// before it gives the set back with -1 (finishDraw). The GPU side is ordered by the fences: the
// filling thread's context waits for renderDoneSync before it overwrites the textures, the UI
// context waits for uploadDoneSync before it draws from them. All GL calls run on the calling
// thread's current context; the filling context unpacks rows with an alignment of 1 byte.
#include <GLES3/gl3.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace StitchVideo {

// Plane layouts of a set (`yuvType`); the renderer refuses values above kYuvNv12.
enum YuvType : int32_t {
    kYuvRgb = 0,   // one 8-bit RGB texture (photos)
    kYuvI420 = 1,  // Y, U, V
    kYuvNv12 = 2,  // Y, interleaved UV
};

// How a set's YUV values stand for colours (`yuvColour`).
enum YuvColour : int32_t {
    kYuvFull709 = 0,     // full range, BT.709: the camera's own files
    kYuvLimited709 = 1,  // 16-235 luma, 16-240 chroma, BT.709
    kYuvLimited601 = 2,  // the same range, BT.601
    kYuvFull601 = 3,     // full range, BT.601 (JPEG-style)
};
// The colour of a decoded frame from its tags. A stream that does not say its range is read as
// limited, as players read it, unless `untaggedFullRange` (the camera's own file); one that does
// not say its matrix is BT.709 from 720 rows on, else BT.601.
int32_t yuvColourOf(const AVFrame* frame, bool untaggedFullRange);

using TexMatrix = std::array<float, 16>;  // 4 x 4, column-major

struct DecodeToStitch {
    static constexpr int64_t kFree = -1;
    static constexpr int64_t kFilling = -2;
    static constexpr int64_t kEndOfStream = std::numeric_limits<int64_t>::max();

    // [0] Y (or the whole RGB picture), [1] U or interleaved UV, [2] V; 0 = not created. upload
    // always fills [0] and [1] as NV12 and leaves [2] at 0.
    std::vector<GLuint> textures{0, 0, 0};
    // -1 free, -2 being filled, 0 or more ready with the frame's media time in microseconds,
    // kEndOfStream at the end.
    std::atomic<int64_t> pts{kFree};
    int64_t sequence = 0;  // the pool's hand-out counter when the set was last handed out
    // The number of the renderer's seeks its filler had taken when it was handed out (the player
    // tells the sets filled for a seek from those filled before it).
    std::atomic<uint64_t> seekStamp{0};
    GLsync renderDoneSync = nullptr;
    GLsync uploadDoneSync = nullptr;
    int32_t yuvType = kYuvRgb;
    int32_t yuvColour = kYuvFull709;
    int32_t width = 0;       // picture width of one lens in pixels
    int32_t height = 0;      // texture height: one lens's picture height x lensCount
    bool isPano = false;     // already a panorama or flat picture, drawn as a plane
    bool isPreview = false;  // a scrub preview, shown outside the playback clock
    bool skipDepth = false;  // no seam depth is computed for this set
    int32_t lensCount = 0;   // lens pictures stacked in the textures (1 or 2)
    std::vector<TexMatrix> texMatrices;

    DecodeToStitch() = default;
    // Deletes the textures and the fences: call on a thread with a context of the share group.
    ~DecodeToStitch();
    DecodeToStitch(const DecodeToStitch&) = delete;
    DecodeToStitch& operator=(const DecodeToStitch&) = delete;

    // Stores one lens's planes into the set, always as NV12 (planar chroma is interleaved on the
    // way). `stride` is the frame's luma line size in bytes. Frames other than 8-bit 4:2:0
    // (planar with chroma lines of at least half the luma line, or semi-planar) are first
    // converted to I420 by libswscale, whose line size then replaces `stride`. A change of size or stride re-creates the textures. False when lensIndex is
    // outside 0 .. lensCount - 1 or a conversion fails.
    // `untaggedFullRange`: see yuvColourOf.
    bool upload(int lensIndex, int width, int height, int stride, const AVFrame* frame,
                bool untaggedFullRange = false);
    // Deletes the non-zero textures and zeroes their names.
    void releaseTextures();
    // The luma line size the textures were made for: the width of the luma texture in texels.
    int32_t stride() const { return mStride; }
    // Makes this set's planes a copy of another's NV12 planes as upload left them (a GPU copy,
    // textures made or re-made to fit) with its layout, colour, sizes and matrices; on the
    // thread of a context of the share group. Returns once the copy is done, so `other` may go
    // back to its producer at once. False, changing nothing, for a set that upload did not fill
    // as NV12.
    bool copyPlanesFrom(const DecodeToStitch& other);

    // Hand-over, filling thread: takes a set whose pts is negative (marks it -2) and makes the
    // context wait for the renderer's fence; false when the set is not free.
    bool beginFill();
    // Fences the uploads, flushes so the fence is visible to the other context, then stores
    // `time` into pts last.
    void publish(int64_t time);
    // Hand-over, renderer: waits (on the GPU) for the filling thread's fence; false when the set
    // is not ready.
    bool beginDraw();
    // Fences the draw and gives the set back (pts -1).
    void finishDraw();

    // The texture matrices of a picture: lensCount, one lens's width and height, the luma line
    // size; sets `pano` for a picture drawn as a plane. Empty for a lens count other than 1 or 2.
    static std::vector<TexMatrix> computeTexMatrices(int lensCount, int width, int height, int stride,
                                                     bool& pano);

private:
    void uploadPlane(int index, GLint internalFormat, GLenum format, int texWidth, int planeHeight,
                     int lensIndex, const uint8_t* data, int rowLength);
    void releaseConversion();

    int32_t mStride = 0;  // the line size the textures were made for
    SwsContext* mSws = nullptr;
    AVFrame* mConverted = nullptr;
    std::vector<uint8_t> mChroma;  // one lens's chroma planes interleaved for the upload
};

}  // namespace StitchVideo
