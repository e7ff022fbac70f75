#pragma once
// The timeline strip with pictures: a fixed set of square slots side by side that is recycled
// around the middle of the screen as the seek bar scrolls the strip, each showing the frame at
// the kept time of its left edge. One worker thread, "Mp4ThumbMaker", fetches one slot's frame
// at a time; the bar shows at most one finished picture per draw, so the strip fills over a few
// frames without stalling a draw. A picture that arrives for a slot that has since moved to
// another time is dropped.
//
// Threads: the UI thread does everything except the worker's fetching. The worker hands results
// over only through mResults under mResultsMutex; the pending request and the running flag are
// atomics of the worker (media/Mp4ThumbMaker.h). The worker is joined before any slot is freed.
// Pictures twice as wide as high (a panorama, or two fisheyes side by side, which are stitched
// first) are drawn into the slot's equirectangular frame buffer and shown as the 128 x 128 view
// the chosen pano view of the export view renders of it through a camera of the slot's own.
#include <GLES3/gl3.h>

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "gl/FboBuffer.h"
#include "media/Mp4ThumbMaker.h"
#include "media/StitchInfo.h"
#include "media/ThumbFrameExtractor.h"
#include "seekbar/TimelineStrip.h"
#include "ui/ImageLabel.h"
#include "ui/TextureCache.h"

class PanoRenderer;

namespace Editor {

// One square picture of the strip.
struct ThumbnailSlot {
    explicit ThumbnailSlot(UIBase* bar);
    ~ThumbnailSlot();
    ThumbnailSlot(const ThumbnailSlot&) = delete;
    ThumbnailSlot& operator=(const ThumbnailSlot&) = delete;

    bool requested = true;           // the slot needs a new picture
    int64_t time = 0;                // media time of the picture asked for, microseconds (UI thread)
    Mp4ThumbMaker::Request cell;     // what the worker reads while it fetches this slot
    ImageLabel label;                // shows the picture; "seekbar_default_image" until the first one
    GLuint texture = 0;              // the picture texture the slot owns; 0 = none
    ImageBase::TextureInfo picture;  // the record label.texture points at once a picture is shown
    // Made for the first panorama or two-lens picture: its equirectangular frame, then the view
    // the label shows. A frame buffer holds its rows bottom first, so the label turns it over.
    std::unique_ptr<FboBuffer> frame;  // GL_RGB, the picture's size
    std::unique_ptr<FboBuffer> view;   // GL_RGBA, kViewSize square
    bool bottomUp = false;             // the label shows `view`
};

class ThumbnailBar : public TimelineStrip {
public:
    // The side of the rendered view of a panorama or two-lens picture.
    static constexpr int kViewSize = 128;

    // The absolute rectangle is in points. Starts the worker on the source chooseSource picks
    // from gStitchInfo (none when it is empty).
    ThumbnailBar(UIBase* parent, const UIRect& relative, const UIRect& absolute);
    ~ThumbnailBar() override;

    void drawSelf(UIPrograme& ctx) override;
    // ON_VIEW_CHANGED asks every slot for its picture again.
    void onSDLMessage(const SDL_Event& e) override;
    // Slots follow the height like the strip's width does.
    void updateLayout() override;

    // The strip's ranges and scale, then every slot back in its place and asked for again.
    void setRanges(const KeptRangeVector& ranges, float scale);

    // The worker's source for a media record (the first rule that holds): a "preview"
    // descriptor; a remote photo's local copy; a local photo's working folder; an "http://"
    // ".mp4" source itself; an fd video's "<working folder>/preview.mp4"; else the first lens
    // file, or the preview when that file's video is wider than 300 pixels and the preview
    // exists (without one the lens file serves, so that the strip still gets its pictures).
    static std::string chooseSource(const StitchVideo::StitchInfo& info);
    // The media time at fraction f of the kept time T of `ranges` (0 without ranges).
    static int64_t keptTimeAt(const KeptRangeVector& ranges, double f);
    // Starts the worker on `source`; the constructor does this for gStitchInfo.
    void startWorker(const std::string& source);

    std::deque<std::unique_ptr<ThumbnailSlot>> mSlots;
    Mp4ThumbMaker mWorker;
    std::list<std::unique_ptr<ThumbFrameExtractor::MatToUpdate>> mResults;
    int mResultCount = 0;
    std::mutex mResultsMutex;
    // The pano view of gExportView whose camera settings and view key frames render panorama
    // pictures; set by the seek bar. Outside the export view's views the picture is stitched
    // but the view keeps what it held.
    int mWindowId = 0;
    std::unique_ptr<PanoRenderer> mRenderer;  // made for the first two-lens picture

private:
    // Slot i at (i x h, (i + 1) x h + 1) in queue order, each asked for again.
    void placeSlots();
    // At most 1000 moves of an end slot to the other end, keeping the slots around the screen
    // centre.
    void recycle(float h);
    // Shows one finished picture when there is one.
    void takeResult(UIPrograme& ctx);
    // A panorama or two-lens picture in `texture` (deleted here) into the slot's frame, then
    // the slot's view of it.
    void showPanorama(ThumbnailSlot& slot, const ThumbFrameExtractor::MatToUpdate& result, GLuint texture,
                      UIPrograme& ctx);

    float mSlotHeight = 0;  // the height placeSlots last worked with
};

}  // namespace Editor
