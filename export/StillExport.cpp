/*
 * Produces a still in two passes over one output file: the JPEG with the source's metadata is
 * written first, then a small preview is encoded and inserted into it. writeStillExport runs both,
 * and a failed first pass ends the export because there is nothing to insert into. The two passes
 * share the pixel buffer, whose channel order the first one changes, so they cannot be swapped.
 */
#include "export/StillExport.h"

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <system_error>

#include "base/Log.h"
#include "media/JpegWriter.h"

namespace Editor {

std::string stillMetadataSource(const std::string& mediaPath) {
    // The error_code form does not throw: a path that cannot be examined counts as no folder and
    // is returned unchanged.
    std::error_code error;
    if (std::filesystem::is_directory(mediaPath, error))
        return (std::filesystem::path(mediaPath) / "0.mp4").string();
    return mediaPath;
}

cv::Size stillThumbnailSize(int width, int height) {
    // Keeps the division below from a zero height. The empty size makes cv::resize throw, which
    // encodeStillThumbnail turns into an empty result.
    if (width <= 0 || height <= 0) return {0, 0};
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    if (width > height) return {480, static_cast<int>(480 / ratio)};
    return {static_cast<int>(ratio * 480), 480};
}

std::vector<uint8_t> encodeStillThumbnail(const cv::Mat& bgr) {
    std::vector<uint8_t> out;
    try {
        cv::Mat small;
        cv::resize(bgr, small, stillThumbnailSize(bgr.cols, bgr.rows), 0, 0, cv::INTER_LINEAR);
        // imencode expects B, G, R. Shrinking first means that only the few remaining pixels are
        // converted.
        if (small.channels() == 4) cv::cvtColor(small, small, cv::COLOR_BGRA2BGR);
        cv::imencode(".jpg", small, out, {cv::IMWRITE_JPEG_QUALITY, 60});
        if (out.size() > StitchVideo::kMaxThumbnailBytes)
            cv::imencode(".jpg", small, out, {cv::IMWRITE_JPEG_QUALITY, 30});
    } catch (const cv::Exception& e) {
        logError("encodeStillThumbnail failed: %s", e.what());
        // Drops a partly filled buffer, so callers see a failure as an empty vector.
        out.clear();
    }
    return out;
}

int writeStillExport(const StitchVideo::ExportInfo& info, const std::string& mediaPath, cv::Mat& rgba) {
    logInfo("exportJpg.outFilename[%s] isPano[%d] size[%dx%d]", info.outputPath.c_str(), info.isPano ? 1 : 0,
            info.width, info.height);
    // The writer gets a bare pointer with a width, a height and 4 channels but no row stride, so
    // rows with gaps between them would be misread.
    if (rgba.empty() || rgba.type() != CV_8UC4 || !rgba.isContinuous()) {
        logError("exportJpg no picture to write");
        return StitchVideo::kJpegEncodeFailed;
    }
    const int written =
        StitchVideo::generateJPEGwithOldExif(info.outputPath, stillMetadataSource(mediaPath), rgba.data,
                                             rgba.cols, rgba.rows, 4, info.isPano ? 1 : 0);
    if (written != StitchVideo::kJpegWritten) return written;
    // Must follow the writer, which leaves the pixels in B, G, R, A order; encoded earlier, the
    // thumbnail would have red and blue swapped.
    const std::vector<uint8_t> thumbnail = encodeStillThumbnail(rgba);
    const int injected = StitchVideo::injectThumbnail(info.outputPath, thumbnail);
    // Without room beside the source's EXIF the still stays complete without a thumbnail.
    if (injected != StitchVideo::kThumbnailDone && injected != StitchVideo::kThumbnailNoRoom) {
        logError("exportJpg thumbnail not written result[%d] %s", injected, info.outputPath.c_str());
        return 100 + injected;
    }
    return 0;
}

}  // namespace Editor
