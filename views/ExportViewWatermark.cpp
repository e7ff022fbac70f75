// The export view's 2-D watermark logo: reloaded for each output, shown on flat exported frames.
// UI thread, its GL context current.
#include "export/WatermarkLogo.h"
#include "views/ExportView.h"

namespace Editor {

void ExportView::updateWatermarkLogo(bool isVideo, int outputWidth, int outputHeight) {
    loadWatermarkTexture(*mWatermarkLogo, isVideo, outputWidth, outputHeight, mMedia.getPreviewPath());
}

void ExportView::showWatermarkLogoIfExported() {
    const bool photoOrVideo = mMedia.isJpg() || mMedia.isVideo();
    const bool panoramic =
        !photoOrVideo || mMedia.width == 2 * mMedia.height || mMedia.height == 2 * mMedia.width;
    mWatermarkLogo->setVisible(!mParent && !mPanoViews[0]->mFlat && panoramic);
}

}  // namespace Editor
