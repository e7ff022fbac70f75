#include "panels/ExplorerThumbRender.h"

#include <opencv2/imgproc.hpp>

#include "camera/FileItemThumbCache.h"
#include "gl/ProgramBase.h"
#include "render/PanoCamera.h"
#include "render/PanoRenderer.h"
#include "render/UIPrograme.h"
#include "stitch/BuiltinParamTexts.h"
#include "stitch/ParamSource.h"

namespace Editor {

namespace {

// A texture holding the bound frame buffer's width x height pixels.
GLuint copyBoundFramebuffer(int width, int height) {
    const GLuint texture = createTextureObject(GL_LINEAR);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 0, 0, width, height, 0);
    return texture;
}

// The two-lens picture (lens 0 left, lens 1 right) stitched into the bound panorama buffer with
// the lens text `param` (empty: the built-in thumbnail text). The meshes are built from the
// current text, which is lent to them and given back: the player's text stays as it was.
void stitchTwoLens(UIPrograme& ctx, GLuint texture, const std::string& param) {
    const std::string text = param.empty() ? std::string(builtinThumbnailParamText()) : param;
    if (ctx.mPanoList.empty() || ctx.mPanoListText != text) {
        ctx.mPanoList.clear();
        const std::string current = gStitchParamText;
        gStitchParamText = text;
        ctx.mPanoList.push_back(std::make_unique<gf::DrawablePano>(20, 1, 0, false, false));
        ctx.mPanoList.push_back(std::make_unique<gf::DrawablePano>(20, 1, 1, false, false));
        gStitchParamText = current;
        ctx.mPanoListText = text;
    }
    const Matrix4 mvp = stitchedFrameMvp();
    for (int lens : {1, 0}) {
        Matrix4 tex;
        tex[0] = 0.5f;
        tex[5] = -1.0f;
        tex[12] = lens == 1 ? 0.5f : 0.0f;
        tex[13] = 1.0f;
        ctx.mMakePanoProgram.draw(mvp.data(), tex.data(), texture, 0, 0, 0, *ctx.mPanoList[lens]);
    }
}

// The panorama in ctx.mFboRgba seen from inside the sphere, drawn into the bound buffer.
void drawSphereView(UIPrograme& ctx) {
    PanoCamera camera(0.1f);
    camera.mFov = 120;
    camera.mDistance = 400;
    camera.mYaw = camera.mTargetYaw = 180;
    camera.mPitch = camera.mTargetPitch = 90;
    camera.mZoom = camera.mTargetZoom = -1;
    camera.setViewport(1, 1);
    camera.update();
    Matrix4 pv, mvp;
    camera.mProjection.multiply(pv, camera.mView);
    pv.multiply(mvp, camera.mRotation);
    const float identity3[27] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1,
                                 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    ctx.mStabilizationProgram.draw(mvp.data(), identity3, 3, ctx.mFboRgba.mTexture, 0, ctx.mSphere);
}

}  // namespace

GLuint renderExplorerThumb(UIPrograme& ctx, const FileItemThumb& holder, int width, int height) {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    GLuint result = 0;
    if (holder.width == width && holder.height == height) {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, holder.texture, 0);
        result = copyBoundFramebuffer(width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
        glDeleteFramebuffers(1, &framebuffer);
        return result;
    }
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glDisable(GL_BLEND);
    if (holder.height > 0 && holder.width == 2 * holder.height) {
        ctx.mFboRgba.begin(holder.width, holder.height);
        glViewport(0, 0, holder.width, holder.height);
        if (holder.width == 640 && holder.height == 320) {
            stitchTwoLens(ctx, holder.texture, holder.paramText);
        } else {
            // The panorama frame holds the zenith at v = 1: a 1024 x 512 picture (a photo, uploaded
            // top row first) is turned over; the other 2:1 pictures arrive bottom row first.
            Matrix4 mvp;
            if (holder.width == 1024 && holder.height == 512) mvp[5] = -1.0f;
            const Matrix4 tex;
            ctx.mPlaneProgram.draw(mvp.data(), tex.data(), holder.texture, 0, 0, ctx.mQuad);
        }
        ctx.mFboRgb.begin(width, height);
        glViewport(0, 0, width, height);
        drawSphereView(ctx);
    } else {
        ctx.mFboRgb.begin(width, height);
        glViewport(0, 0, width, height);
        const Matrix4 identity;
        ctx.mPlaneProgram.draw(identity.data(), identity.data(), holder.texture, 0, 0, ctx.mQuad);
    }
    result = copyBoundFramebuffer(width, height);
    if (!holder.name.empty()) {
        cv::Mat rgba(height, width, CV_8UC4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data);
        cv::Mat rgb;
        cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
        ThumbMediaValues values;
        values.mediaWidth = holder.mediaWidth;
        values.mediaHeight = holder.mediaHeight;
        values.durationUs = holder.durationUs;
        writeThumbCacheFile(thumbCachePath(holder.name), rgb, values);
    }
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    return result;
}

}  // namespace Editor
