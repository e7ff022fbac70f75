#pragma once
// A one-frame decoder for thumbnails, outside the player's decode path: opens one media file,
// seeks near a requested media time, decodes up to the first frame at or after it and turns that
// frame into an 8-bit RGB picture, optionally rearranged and scaled for the timeline's strip.
// It keeps its decoder, its last frame and the last requested time between requests, so a
// request at most one second ahead of the previous one decodes on without seeking and a repeated
// request reuses the kept frame.
//
// Threads: one thread at a time uses an extractor (the timeline's thumbnail thread or the
// list-thumbnail worker); the running flag it is given may be cleared by any thread.
#include <opencv2/core/mat.hpp>

#include <atomic>
#include <cstdint>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace Editor {

class ThumbFrameExtractor {
public:
    // The result of one request.
    struct MatToUpdate {
        cv::Mat image;            // 8-bit RGB
        bool isStitched = true;   // a panorama or flat picture; false when it shows fisheye lenses
        int64_t time = 0;         // requested media time, microseconds
        int64_t frameTime = 0;    // media time of the frame shown, microseconds
        void* request = nullptr;  // the asking thumbnail cell, not owned
    };

    // Strip thumbnails are this many pixels square.
    static constexpr int kStripSize = 128;

    ThumbFrameExtractor() = default;
    ~ThumbFrameExtractor();
    ThumbFrameExtractor(const ThumbFrameExtractor&) = delete;
    ThumbFrameExtractor& operator=(const ThumbFrameExtractor&) = delete;

    // 0 ready; -1 the file could not be opened; -2 no video stream; -3 no decoder for its codec;
    // -4 no decoder context; -5 the decoder did not open. One red line for each failure.
    int init(const std::string& path);
    // Decodes the frame at result.time (microseconds on the media timeline) and fills `image`,
    // `frameTime` and, for the strip, `isStitched`. False at the end of the input, on a read or
    // decode error, for an empty frame, or when *running is or becomes false. `size` is the side
    // of square strip thumbnails; with forStrip false the frame keeps its own size.
    bool extract(MatToUpdate& result, const std::atomic<bool>* running, int size, bool forStrip);
    // Closes the input and frees the decoder (also done by the destructor).
    void close();

    // The chosen video stream; null before a successful init.
    const AVStream* videoStream() const { return mVideoStream; }

    // The centred square a thumbnail shows of a width x height picture: side 0.62 x the height
    // (single precision, truncated) for a square picture, else the shorter side; the corner at
    // half the leftover width and height, truncated.
    static cv::Rect centredSquare(int width, int height);
    // The strip's rule for one 4:2:0 picture given as its three planes without line padding
    // (Y width x height, U and V half of each): two fisheyes side by side (w = 2h, w at most
    // 1024) and panoramas (w = 2h, w above 1024) stay as they are; two stacked fisheyes (h = 2w)
    // become side by side, the lower lens on the right; any other picture is cut to its centred
    // square, Y scaled to size x size and U, V to size / 2. Returns isStitched.
    static bool arrangeForStrip(cv::Mat& y, cv::Mat& u, cv::Mat& v, int size);

    // Counters for callers that check how a request was served.
    int64_t packetsRead() const { return mPacketsRead; }
    int seeks() const { return mSeeks; }

private:
    // The kept frame as tightly packed 8-bit 4:2:0 planes (converted when decoded otherwise).
    bool framePlanes(cv::Mat& y, cv::Mat& u, cv::Mat& v);

    int64_t mTimeOffset = 0;  // added to requested times to get the file's own times
    AVFormatContext* mFormat = nullptr;
    AVCodecContext* mCodec = nullptr;
    AVStream* mVideoStream = nullptr;
    AVFrame* mFrame = nullptr;  // the last decoded frame, kept between requests
    AVPacket* mPacket = nullptr;
    int64_t mLastTime = 0;  // media time plus offset of the previous request
    SwsContext* mSws = nullptr;
    int64_t mPacketsRead = 0;
    int mSeeks = 0;
};

}  // namespace Editor
