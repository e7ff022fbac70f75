/*
 * Draws a cached texture, choosing image and tint from the widget's state and then one of three
 * shader programs from the texture and the corner radii. Spinning and sprite sheets change mMvp
 * and mTextureMatrix before the draw call and ask for another frame, so they keep running without
 * input. The two subclasses add a time limit checked on each draw, and an icon that follows the
 * playing state and restarts that limit when an event arrives.
 */
#include "ui/ImageLabel.h"

#include <algorithm>
#include <climits>
#include <nlohmann/json.hpp>

#include "base/FrameRequest.h"
#include "base/DeviceInfo.h"
#include "base/UserEvent.h"
#include "render/UIPrograme.h"
#include "ui/ColorRules.h"
#include "ui/LayoutManager.h"
#include "ui/TextureCache.h"
#include "ui/UIRoot.h"

namespace Editor {

namespace {
constexpr unsigned kPlayImage = 162;  // "menu_play_button"
constexpr unsigned kStopImage = 172;  // "menu_stop_button"
}  // namespace

ImageLabel::ImageLabel(UIBase* parent) : UIBase(parent) {}

ImageLabel::ImageLabel(UIBase* parent, const UIRect& relative, int posX, int posY, unsigned id, int width)
    : UIBase(parent) {
    mPosX = posX;
    mPosY = posY;
    // The width has to be set before the fetch, which passes it to the cache; 0 keeps the default.
    if (width != 0) textureWidth = width;
    if (id != 0) {
        textureId = id;
        texture = TextureCache::getTexture(id, textureWidth);
    }
    setRect(relative, mAbsoluteRect);
}

ImageLabel::~ImageLabel() = default;

std::string ImageLabel::className() {
    return UIBase::className() + "[" + std::to_string(textureId) + "]";
}

void ImageLabel::setTexture(unsigned id) {
    // Id 0 leaves the current image in place, so these setters cannot clear one. The same id is
    // fetched again, which picks up a changed textureWidth.
    if (id == 0) return;
    textureId = id;
    texture = TextureCache::getTexture(id, textureWidth);
}

void ImageLabel::setCheckTexture(unsigned id) {
    if (id == 0) return;
    checkTextureId = id;
    checkTexture = TextureCache::getTexture(id, textureWidth);
}

void ImageLabel::initLayout(LayoutBase& binder, nlohmann::json& node) {
    UIBase::initLayout(binder, node);
    const int width = LayoutManager::readSize(node, "textureWidth", 0);
    const unsigned id = LayoutManager::readTextureId(node, "textureId");
    // The width is taken over only together with a new id. Both images share textureWidth, so a
    // width read here also applies to later fetches of either.
    if (id != 0 && id != textureId) {
        if (width != 0) textureWidth = width;
        setTexture(id);
    }
    const unsigned checkId = LayoutManager::readTextureId(node, "checkTextureId");
    if (checkId != 0 && checkId != checkTextureId) {
        if (width != 0) textureWidth = width;
        setCheckTexture(checkId);
    }
    // Unlike the images, a missing key resets this one to 0 and stops a spin.
    rotateSpeed = node.value("rotateSpeed", 0.0f);
}

int ImageLabel::getWidth() {
    // A negative mWidth means no size was set; 0 is a real size. 40 points at scale 1.5 give 60
    // pixels, while texture sizes are returned without scaling.
    if (mWidth >= 0) return static_cast<int>(mWidth * UI_SCALE);
    if (texture) return static_cast<int>(texture->width);
    if (checkTexture) return static_cast<int>(checkTexture->width);
    return 0;
}

int ImageLabel::getHeight() {
    if (mHeight >= 0) return static_cast<int>(mHeight * UI_SCALE);
    if (texture) return static_cast<int>(texture->height);
    if (checkTexture) return static_cast<int>(checkTexture->height);
    return 0;
}

ImageBase::TextureInfo* ImageLabel::chooseImage(const std::vector<float>** tint) {
    // Disabled outranks checked: a disabled label shows the normal image even when it is checked.
    // The tint pointer refers to one of the label's own colours, so nothing is copied.
    if (!isDisabledInTree() && checkTexture && isCheckedInTree()) {
        *tint = &color;
        return checkTexture;
    }
    *tint = &currentColor();
    return texture;
}

void ImageLabel::drawSelf(UIPrograme& ctx) {
    const std::vector<float>* tint = nullptr;
    TextureInfo* chosen = chooseImage(&tint);
    if (!chosen || chosen->texture == 0) return;

    if (rotateSpeed != 0) {
        requestRedraw();  // a spinner turns on its own
        // The step covers just the last frame: a speed of 90 with a frame of 20000 microseconds
        // turns by -1.8 degrees.
        const float degrees = -rotateSpeed * static_cast<float>(gFrameTimeUs) / 1000000.0f;
        Matrix4 rotation;
        rotation.setRotate(degrees, 0, 0, 1);
        Matrix4 about;
        // Shifting by 0.5, rotating and shifting back keeps the point (0.5, 0.5) fixed, so the
        // image turns about its middle and not about a corner.
        about.translate(0.5f, 0.5f, 0);
        Matrix4 turned;
        about.multiply(turned, rotation);
        turned.translate(-0.5f, -0.5f, 0);
        Matrix4 product;
        mMvp.multiply(product, turned);
        // Stored back so that the next draw turns on from this angle, as long as mMvp is not
        // rebuilt in between.
        mMvp = product;
    }

    // Has to run before the draw calls below, which all pass mTextureMatrix.
    if (chosen->frameWidth > 0 && chosen->frameHeight > 0) showSpriteFrame(*chosen);

    const std::vector<float> size{mRect.x1 - mRect.x0, mRect.y1 - mRect.y0, 0, 0};
    // Tested before the radii, so a nine-patch ignores rounded corners.
    if (chosen->ninePatch) {
        ctx.mImage9Program.draw(mMvp.data(), mTextureMatrix.data(), chosen->texture, *tint, size, ctx.mPlane);
        return;
    }
    bool rounded = false;
    for (float r : mRadius) rounded = rounded || r > 1.1920929e-7f;
    if (rounded) {
        ctx.mShapeTextureProgram.drawTexture(mMvp.data(), mTextureMatrix.data(), chosen->texture, size,
                                             mRadius, ctx.mPlane);
        return;
    }
    ctx.mImageProgram.draw(mMvp.data(), mTextureMatrix.data(), chosen->texture, *tint, {}, ctx.mPlane);
}

void ImageLabel::showSpriteFrame(TextureInfo& sheet) {
    // Frames run row by row over the whole frames the sheet holds; a frame without a duration
    // lasts one drawn frame.
    const int columns = std::max(1, static_cast<int>(1.0f / sheet.frameWidth + 1e-4f));
    const int rows = std::max(1, static_cast<int>(1.0f / sheet.frameHeight + 1e-4f));
    const int frames = columns * rows;
    if (sheet.frameDurationUs <= 0) {
        ++sheet.frameIndex;
    } else {
        sheet.frameElapsedUs += gFrameTimeUs;
        // A slow frame may skip several images: 25000 microseconds elapsed at a duration of 10000
        // advance two frames and carry 5000 over. The position is kept in the texture record, not
        // in the label.
        while (sheet.frameElapsedUs >= sheet.frameDurationUs) {
            sheet.frameElapsedUs -= sheet.frameDurationUs;
            ++sheet.frameIndex;
        }
    }
    // Wraps at the end and also brings a negative index into range: -1 of 8 frames becomes 7.
    sheet.frameIndex = ((sheet.frameIndex % frames) + frames) % frames;
    mTextureMatrix.setIdentity();
    // Elements 0 and 5 scale the coordinates to one frame, 12 and 13 move them to it. Frame 5 on a
    // sheet of 4 by 2 is column 1, row 1, so the offset is 0.25 and 0.5.
    mTextureMatrix[0] = sheet.frameWidth;
    mTextureMatrix[5] = sheet.frameHeight;
    mTextureMatrix[12] = static_cast<float>(sheet.frameIndex % columns) * sheet.frameWidth;
    mTextureMatrix[13] = static_cast<float>(sheet.frameIndex / columns) * sheet.frameHeight;
    requestRedraw();
}

ImageLabelAutoHide::~ImageLabelAutoHide() = default;

void ImageLabelAutoHide::markShown() {
    shownAt = systemNowTicks();
}

void ImageLabelAutoHide::drawSelf(UIPrograme& ctx) {
    ImageLabel::drawSelf(ctx);
    // Ticks of 100 ns divided by 10000 are milliseconds. The test follows the draw, so the image
    // is still seen in the frame in which its time runs out.
    if ((systemNowTicks() - shownAt) / 10000 >= lifetime) setVisible(false);
    // It hides itself when its time is up, and the frame after that no longer shows it.
    if (lifetime != INT_MAX) requestRedraw();
}

bool (*ImageLabelPlayPause::sPlayingQuery)() = nullptr;

ImageLabelPlayPause::ImageLabelPlayPause(UIBase* parent)
    : ImageLabelAutoHide(parent, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0, kPlayImage, 0) {}

void ImageLabelPlayPause::drawSelf(UIPrograme& ctx) {
    // Set before the base class draws, since that call compares the elapsed time with it. INT_MAX
    // also stops its constant redraw requests.
    lifetime = gPlayerMode ? INT_MAX : 400;
    const unsigned wanted = (sPlayingQuery && sPlayingQuery()) ? kStopImage : kPlayImage;
    // Fetches only on a change, not on every frame. Without a query function the play image is
    // wanted.
    if (wanted != textureId) setTexture(wanted);
    ImageLabelAutoHide::drawSelf(ctx);
}

void ImageLabelPlayPause::onSDLMessage(const SDL_Event& e) {
    if (e.type != ON_PLAY_STATE_CHANGED) return;
    // Both calls are needed: with the old start time the next draw would hide the label again at
    // once. The icon is chosen in drawSelf, not here.
    setVisible(true);
    markShown();
}

}  // namespace Editor
