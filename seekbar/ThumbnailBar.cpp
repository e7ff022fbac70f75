/*
 * Fills a scrolling strip with frames fetched in the background. placeSlots and recycle position
 * the slots and flag them; each drawSelf hands a flagged, visible slot's cell to the worker when
 * no request is pending, and the worker's callback queues the finished image and asks for a
 * redraw. takeResult then matches the image to its slot by cell address and time and uploads it,
 * passing 2:1 images through showPanorama. All GL work stays in the drawing path; only mResults
 * and mResultCount are shared with the callback, under mResultsMutex.
 */
#include "seekbar/ThumbnailBar.h"

#include <algorithm>
#include <filesystem>

#include "base/DeviceInfo.h"
#include "base/FrameRequest.h"
#include "base/UserEvent.h"
#include "gl/ProgramBase.h"
#include "media/DecodeToStitch.h"
#include "render/PanoCamera.h"
#include "render/PanoRenderer.h"
#include "render/UIPrograme.h"
#include "seekbar/TimelineEditing.h"
#include "seekbar/TimelineUtil.h"
#include "stitch/CameraInfo.h"
#include "ui/LayoutManager.h"
#include "ui/SeekBarSimple.h"
#include "ui/UIRoot.h"
#include "views/ExportView.h"
#include "views/PanoView.h"

namespace Editor {

namespace {

// Bounds the work of one draw after a long jump. Each move shifts the row by one slot, and the
// next draw carries on from where this one stopped.
constexpr int kMaxMovesPerDraw = 1000;

float heightOf(const UIBase& widget) {
    return widget.mRect.y1 - widget.mRect.y0;
}

// Lens `lens` of two fisheyes side by side in a texture uploaded top row first, the way the lens
// meshes count v.
StitchVideo::TexMatrix sideBySideLens(int lens) {
    // Column-major: u becomes 0.5u + 0.5 x lens, so lens 0 reads 0 to 0.5 and lens 1 reads 0.5 to
    // 1. For lens 1, u = 0.3 lands at 0.65; v passes through.
    StitchVideo::TexMatrix m{};
    m[0] = 0.5f;
    m[5] = 1.0f;
    m[10] = 1.0f;
    m[12] = 0.5f * float(lens);
    m[15] = 1.0f;
    return m;
}

}  // namespace

ThumbnailSlot::ThumbnailSlot(UIBase* bar)
    : label(bar, UIRect(0, 0, 0, 1), 0, 0, timelineImage("seekbar_default_image"), 0) {
    // A set width of 0: the slot's rectangle alone places the picture, not the image's own width.
    label.mWidth = 0;
}

ThumbnailSlot::~ThumbnailSlot() {
    // Stays 0 for a slot showing a panorama, whose label uses the texture of the `view` buffer
    // instead. Deleting needs the GL context current on the calling thread.
    if (texture != 0) glDeleteTextures(1, &texture);
}

ThumbnailBar::ThumbnailBar(UIBase* parent, const UIRect& relative, const UIRect& absolute)
    : TimelineStrip(parent, relative, absolute) {
    // Without device information the larger count is used.
    const int count = gDeviceInfo && !gDeviceInfo->hasForm(FORM_DESKTOP) ? 16 : 64;
    for (int i = 0; i < count; ++i) mSlots.push_back(std::make_unique<ThumbnailSlot>(this));
    // The slots were added as children after the label layer, so it has to be raised again to stay
    // above the pictures.
    mLabelLayer.bringToFront();
    placeSlots();
    // No media open, no worker.
    if (!gStitchInfo.url.empty()) startWorker(chooseSource(gStitchInfo));
}

ThumbnailBar::~ThumbnailBar() {
    releaseLabels();
    // The callback writes to mResults under mResultsMutex, and both are declared after mWorker, so
    // they would be destroyed before it. The worker therefore has to stop here, while they still
    // exist.
    mWorker.stop();
    std::lock_guard<std::mutex> lock(mResultsMutex);
    mResults.clear();
    mResultCount = 0;
}

// Replaces a running worker; an empty source leaves the bar without one. Slots are not flagged
// again here, so those already asked for keep their pictures until setRanges, a height change,
// recycling or ON_VIEW_CHANGED flags them.
void ThumbnailBar::startWorker(const std::string& source) {
    mWorker.stop();
    if (source.empty()) return;
    mWorker.start(source, [this](std::unique_ptr<ThumbFrameExtractor::MatToUpdate>& result) {
        {
            // Runs on the worker's thread. The lock covers only the list and its count, and is
            // released before the redraw request.
            std::lock_guard<std::mutex> lock(mResultsMutex);
            mResults.push_back(std::move(result));
            ++mResultCount;
        }
        requestRedraw();  // the bar takes the picture at its next draw
    });
}

std::string ThumbnailBar::chooseSource(const StitchVideo::StitchInfo& info) {
    const int32_t preview = info.getUrlParamInt("preview");
    // A preview value of 3 gives "_3"; a negative value falls through to the next rules.
    if (preview >= 0) return "_" + std::to_string(preview);
    if (info.isRemoteJpg()) return StitchVideo::getTempFilePath(info.url);
    if (info.isJpg()) return info.workDir;
    if (info.url.find("http://") != std::string::npos && info.url.find(".mp4") != std::string::npos)
        return info.url;
    if (info.isFdVideo()) return info.workDir + "/preview.mp4";
    std::string lens = info.getFirstLensPath();
    // A first lens path starting with an underscore yields an empty source, which startWorker
    // takes as no worker.
    if (!lens.empty() && lens[0] == '_') return {};
    int width = 0;
    // The reader also reports the width when the camera's first-frame time is missing (-1).
    if (!lens.empty()) getMp4InfoC(lens.c_str(), nullptr, &width);
    // Wide lenses are slow to decode: their preview serves when the recording has one; without
    // it the lens file does, slower, rather than no pictures at all.
    if (width > 300) {
        const std::string preview = info.getPreviewPath();
        // With an error code, exists returns false instead of throwing when the path cannot be
        // checked, and the lens file is kept.
        std::error_code error;
        if (std::filesystem::exists(preview, error)) lens = preview;
    }
    return lens;
}

int64_t ThumbnailBar::keptTimeAt(const KeptRangeVector& ranges, double f) {
    if (ranges.empty()) return 0;
    const int64_t total = SeekBarSimple::total(ranges);
    if (total <= 0) return ranges.front().first;
    // Walks the ranges, using up the kept time. For 0-4 s and 10-16 s the total is 10 s: f = 0.5
    // gives k = 5 s, the first range takes 4 s, and the remaining 1 s lands at 11 s. With f = 1
    // nothing contains k and the last range's end, 16 s, is returned.
    int64_t k = static_cast<int64_t>(static_cast<double>(total) * f);
    for (const auto& range : ranges) {
        const int64_t length = std::abs(range.second - range.first);
        // A time on the seam between two ranges shows the later range's first frame: the end of
        // a kept range is where the next one starts on the output timeline.
        if (length > k) return range.first + k;
        k -= length;
    }
    return ranges.back().second;
}

void ThumbnailBar::updateLayout() {
    TimelineStrip::updateLayout();
    const float h = heightOf(*this);
    // Slot side and spacing come from the height alone, so a change of width skips placeSlots,
    // which would fetch every picture again.
    if (h > 0 && h != mSlotHeight) placeSlots();
}

void ThumbnailBar::setRanges(const KeptRangeVector& ranges, float scale) {
    TimelineStrip::setRanges(ranges, scale);
    placeSlots();
}

void ThumbnailBar::placeSlots() {
    const float h = heightOf(*this);
    mSlotHeight = h;
    for (size_t i = 0; i < mSlots.size(); ++i) {
        ThumbnailSlot& slot = *mSlots[i];
        // Each slot is one pixel wider than its spacing, so neighbours overlap and no gap opens
        // between them: at h = 60 they span 0-61, 60-121 and so on. Places count from the strip's
        // left end; the next recycle brings them to the screen.
        slot.label.setRect(UIRect(0, 0, 0, 1), UIRect(i * h, (i + 1) * h + 1, 0, 0));
        slot.requested = true;
    }
}

void ThumbnailBar::recycle(float h) {
    // Written as a negation so that NaN is refused as well as zero and negative heights.
    if (mSlots.empty() || !(h > 0)) return;
    const UIBase* screen = gRootWidget ? gRootWidget : (mParent ? mParent : this);
    const float c = (screen->mRect.x0 + screen->mRect.x1) / 2;
    for (int moves = 0; moves < kMaxMovesPerDraw; ++moves) {
        const ImageLabel& middle = mSlots[mSlots.size() / 2]->label;
        const float m = (middle.mRect.x0 + middle.mRect.x1) / 2;
        // The middle slot may stray one slot width before anything moves, which keeps slots from
        // hopping back and forth. With h = 60 and c = 500, a middle at 580 sends the last slot to
        // the front; the new middle is at 520 and the loop ends.
        if (m > c + h) {
            std::unique_ptr<ThumbnailSlot> slot = std::move(mSlots.back());
            mSlots.pop_back();
            // New places are worked out from the neighbour's left edge, because drawSelf may have
            // cut its right edge. The moved slot keeps showing its old picture until the new one
            // arrives.
            const float x0 = mSlots.front()->label.mAbsoluteRect.x0;
            slot->label.setRect(UIRect(0, 0, 0, 1), UIRect(x0 - h, x0 + 1, 0, 0));
            slot->requested = true;
            mSlots.push_front(std::move(slot));
        } else if (m < c - h) {
            std::unique_ptr<ThumbnailSlot> slot = std::move(mSlots.front());
            mSlots.pop_front();
            const float x0 = mSlots.back()->label.mAbsoluteRect.x0;
            slot->label.setRect(UIRect(0, 0, 0, 1), UIRect(x0 + h, x0 + 2 * h + 1, 0, 0));
            slot->requested = true;
            mSlots.push_back(std::move(slot));
        } else {
            break;
        }
        // mSlots[size / 2] is the middle slot only while the queue is in left-to-right order.
        std::stable_sort(mSlots.begin(), mSlots.end(),
                         [](const auto& a, const auto& b) { return a->label.mRect.x0 < b->label.mRect.x0; });
    }
}

void ThumbnailBar::drawSelf(UIPrograme& ctx) {
    TimelineStrip::drawSelf(ctx);
    const float h = heightOf(*this);
    // Comes before the loop, so that visibility and requested times are taken from the slots' new
    // places.
    recycle(h);
    const float barW = mRect.x1 - mRect.x0;
    for (auto& owned : mSlots) {
        ThumbnailSlot& slot = *owned;
        ImageLabel& label = slot.label;
        label.setVisible(true);
        const float centre = (label.mRect.x0 + label.mRect.x1) / 2;
        if (centre < mRect.x0 || label.mRect.x0 > mRect.x1 - 0.01f) {
            label.setVisible(false);
            // Drops the request of a slot outside the strip. Its place within the strip changes
            // only in recycle or placeSlots, and both flag it again.
            slot.requested = false;
        } else if (label.mRect.x1 > mRect.x1 + 1.01f) {
            // The last picture is cut at the strip's end, not squeezed.
            label.setRect(label.mRelativeRect,
                          UIRect(label.mAbsoluteRect.x0, mRect.x1 + 1.02f - mRect.x0, 0, 0));
            label.mTextureMatrix = Matrix4();
            // Shows only the matching part of the picture: a slot 60 wide cut to 21 uses 0.35 of
            // it. The cut edge lies 1.02 past the strip, just over the 1.01 tested above, so the
            // next draw takes this branch again rather than resetting the matrix and squeezing the
            // picture.
            label.mTextureMatrix.m[0] = (label.mRect.x1 - label.mRect.x0) / h;
        } else {
            label.mTextureMatrix = Matrix4();
        }
        // Turns v into 1 - v. It follows the branches above because each visible case resets the
        // matrix.
        if (slot.bottomUp) {
            label.mTextureMatrix.m[5] = -1;
            label.mTextureMatrix.m[13] = 1;
        }
        // The cell is written only while no request is pending, so the worker is not reading it
        // meanwhile. The flag is cleared on asking, so a fetch that brings no picture is not
        // repeated until something flags the slot again.
        if (slot.requested && mWorker.mRequest.load() == nullptr && barW > 0) {
            slot.requested = false;
            slot.time = keptTimeAt(mRanges, (label.mRect.x0 - mRect.x0) / barW);
            slot.cell.time = slot.time;
            mWorker.request(&slot.cell);
        }
    }
    takeResult(ctx);
    if (!gPlayerMode) {
        if (TimelineEditing* state = editingState()) state->showKeyFrameLabels(&mLabelLayer);
    }
}

void ThumbnailBar::takeResult(UIPrograme& ctx) {
    std::unique_ptr<ThumbFrameExtractor::MatToUpdate> result;
    {
        // Only the removal happens under the lock, so the worker can queue its next picture during
        // the upload.
        std::lock_guard<std::mutex> lock(mResultsMutex);
        if (mResultCount == 0) return;
        result = std::move(mResults.front());
        mResults.pop_front();
        --mResultCount;
        if (mResultCount > 0) requestRedraw();  // one a frame: the next frame takes the next
    }
    ThumbnailSlot* slot = nullptr;
    for (auto& owned : mSlots) {
        // Cell addresses stay the same while recycle reorders the queue, since the deque holds
        // pointers to the slots.
        if (&owned->cell == result->request) slot = owned.get();
    }
    // A slot that moved on to another time since it asked drops the late picture.
    if (!slot || slot->time != result->time) return;
    const cv::Mat& image = result->image;
    // Only 8-bit, three-channel images match the upload format below; for others the slot keeps
    // what it showed.
    if (image.empty() || image.type() != CV_8UC3) return;

    const GLuint texture = createTextureObject(GL_LINEAR);
    // Rows of three-byte pixels need not end on a multiple of four: 126 pixels take 378 bytes,
    // where an alignment of 4 would step 380. The value 4 is put back afterwards.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The upload reads the rows as one block, so an image with gaps between its rows is copied
    // first; a continuous one shares its data.
    const cv::Mat packed = image.isContinuous() ? image : image.clone();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, packed.cols, packed.rows, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 packed.data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (slot->texture != 0) glDeleteTextures(1, &slot->texture);
    slot->picture = ImageBase::TextureInfo();
    if (packed.cols == 2 * packed.rows) {
        // Hands over the texture, which is deleted in there. In the other case the slot owns it
        // until its next picture or its destruction.
        showPanorama(*slot, *result, texture, ctx);
    } else {
        slot->texture = texture;
        slot->bottomUp = false;
        slot->picture.texture = texture;
        slot->picture.width = static_cast<uint32_t>(packed.cols);
        slot->picture.height = static_cast<uint32_t>(packed.rows);
    }
    slot->label.textureId = 0;
    slot->label.texture = &slot->picture;
    slot->label.updateLayout();
}

void ThumbnailBar::showPanorama(ThumbnailSlot& slot, const ThumbFrameExtractor::MatToUpdate& result,
                                GLuint texture, UIPrograme& ctx) {
    // This runs in the middle of a draw, so the viewport and framebuffer in use are saved here and
    // restored after both passes.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = result.image.cols, height = result.image.rows;
    if (!slot.frame) slot.frame = std::make_unique<FboBuffer>(GL_RGB);
    const GLint previous = slot.frame->begin(width, height);
    glViewport(0, 0, width, height);
    if (result.isStitched) {
        // No stabilisation for a picture that is already a panorama.
        slot.frame->mContentTime = -1;
        // Texture row 0 (the picture's top) lands at the frame's top (v = 1), where the sphere
        // pass reads the zenith, as the stitch writes a two-lens picture.
        Matrix4 flip;
        flip[5] = -1.0f;
        const Matrix4 identity;
        glClear(GL_COLOR_BUFFER_BIT);
        ctx.mPlaneProgram.draw(flip.data(), identity.data(), texture, 0, 0, ctx.mQuad);
    } else {
        slot.frame->mContentTime = result.frameTime * 1000;
        if (!mRenderer) mRenderer = std::make_unique<PanoRenderer>(gf::YUV_TYPE_RGBA, false, false);
        StitchVideo::DecodeToStitch set;
        // Both fisheyes sit in one texture, so it is set once and the two matrices pick each
        // lens's half.
        set.textures = {texture, 0, 0};
        set.lensCount = 2;
        static const std::vector<StitchVideo::TexMatrix> halves = {sideBySideLens(0), sideBySideLens(1)};
        mRenderer->draw(0x1111, &set, 0, &halves);
        set.textures.assign(3, 0);  // the texture is deleted below, not by the set
    }
    glDeleteTextures(1, &texture);

    if (!slot.view) slot.view = std::make_unique<FboBuffer>(GL_RGBA);
    // This begin's result is ignored: the framebuffer to return to is the one saved before the
    // first pass.
    slot.view->begin(kViewSize, kViewSize);
    glViewport(0, 0, kViewSize, kViewSize);
    PanoCamera camera(0.25f);
    camera.setViewport(kViewSize, kViewSize);
    if (gExportView && mWindowId >= 0 && size_t(mWindowId) < gExportView->mPanoViews.size() &&
        gExportView->mPanoViews[size_t(mWindowId)]) {
        PanoView& view = *gExportView->mPanoViews[size_t(mWindowId)];
        // A view showing the whole panorama flat would draw the thumbnail flat as well.
        const bool flat = view.mFlat;
        view.mFlat = false;
        view.renderFrame(true, result.frameTime, &camera, slot.frame.get(), ctx);
        view.mFlat = flat;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

    // The slot owns no plain texture now. The label reads the view buffer's texture, so `view` has
    // to live as long as the label shows it.
    slot.texture = 0;
    slot.bottomUp = true;
    slot.picture.texture = slot.view->mTexture;
    slot.picture.width = slot.picture.height = kViewSize;
}

void ThumbnailBar::onSDLMessage(const SDL_Event& e) {
    if (e.type != ON_VIEW_CHANGED) return;
    // Panorama pictures depend on the view's settings, so they are fetched and rendered anew. The
    // old ones stay visible meanwhile, and the next draw clears the flag of hidden slots.
    for (auto& slot : mSlots) slot->requested = true;
}

}  // namespace Editor
