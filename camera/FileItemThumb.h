#pragma once
// A list thumbnail on its way from the list-thumbnail worker (or the cache) to an explorer tile,
// and the tile's slot that receives it.
//
// Threads: the worker makes a holder on its own GL context and puts it into a tile's slot; the
// tile (UI thread) takes it out on its next draw. The texture belongs to the share group of the
// UI context, so the holder may be destroyed, and its texture deleted, on either thread.
#include <GLES3/gl3.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/FrameRequest.h"

namespace Editor {

struct FileItemThumb {
    std::string name;  // the cache key when the worker made it; empty when read from the cache
    int32_t width = 0;
    int32_t height = 0;
    GLuint texture = 0;      // 0 = none
    int64_t mediaWidth = 0;  // coded size of the video stream; 0 for photos
    int64_t mediaHeight = 0;
    int64_t durationUs = 0;  // of the video stream; 0 for photos
    // The lens text a two-lens picture is stitched with: the recording's own "param.txt" when it
    // has a usable one, else empty for the built-in thumbnail text.
    std::string paramText;

    FileItemThumb() = default;
    ~FileItemThumb();
    FileItemThumb(const FileItemThumb&) = delete;
    FileItemThumb& operator=(const FileItemThumb&) = delete;
};

// The holder slot of one tile: owns at most one holder. put() publishes a holder with release
// order (destroying the one that was there), take() hands it over with acquire order, so the
// tile sees everything the worker wrote, the texture's name among it. The tile's identity for
// the worker's requests is the address of its slot.
class FileItemThumbSlot {
public:
    FileItemThumbSlot() = default;
    ~FileItemThumbSlot() { delete mThumb.exchange(nullptr); }
    FileItemThumbSlot(const FileItemThumbSlot&) = delete;
    FileItemThumbSlot& operator=(const FileItemThumbSlot&) = delete;

    void put(std::unique_ptr<FileItemThumb> thumb) {
        delete mThumb.exchange(thumb.release(), std::memory_order_acq_rel);
        // The tile takes it at its next draw.
        requestRedraw();
    }
    std::unique_ptr<FileItemThumb> take() {
        return std::unique_ptr<FileItemThumb>(mThumb.exchange(nullptr, std::memory_order_acquire));
    }

private:
    std::atomic<FileItemThumb*> mThumb{nullptr};
};

}  // namespace Editor
