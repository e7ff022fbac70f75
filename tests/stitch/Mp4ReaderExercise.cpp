/*
 * Writes the given bytes to an .mp4 and a .jpg file and runs the metadata readers on them,
 * whatever the bytes hold. Results are discarded, so only a crash, a hang or a sanitizer report
 * can reveal a problem. The container steps, parse_mpeg4 and readCameraInfo share one open handle;
 * the later readers open the files by path or take the bytes directly.
 */
#include "tests/stitch/Mp4ReaderExercise.h"

#include <mxml.h>

#include <cstdio>
#include <vector>

#include "stitch/CameraInfo.h"
#include "stitch/ExifReader.h"
#include "stitch/MediaMetadata.h"
#include "stitch/Mpeg4Container.h"
#include "stitch/SpatialAudio.h"

namespace mp4test {

namespace {

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    // Empty input still creates an empty file, and its possibly null pointer never reaches fwrite.
    if (size) fwrite(data, 1, size, f);
    fclose(f);
}

}  // namespace

void exerciseMetadataReaders(const uint8_t* data, size_t size, const std::string& scratch) {
    const std::string mp4 = scratch + ".mp4";
    const std::string jpg = scratch + ".jpg";
    writeFile(mp4, data, size);
    writeFile(jpg, data, size);

    if (FILE* f = fopen(mp4.c_str(), "rb")) {
        Mp4::Mpeg4Container c;
        // Editing and saving need a successful load. Both flag values act on the same container,
        // so the second insertion meets what the first left.
        if (c.load(f) == 0) {
            bool found = false;
            insertSpatialAudio(c, f, false, &found);
            insertSpatialAudio(c, f, true, &found);
            if (FILE* sink = fopen("/dev/null", "wb")) {
                c.save(f, sink);
                fclose(sink);
            }
            for (const auto& b : c.mBoxes) b->print("   ├──");
        }
        std::string xml;
        ParsedMetadata md;
        parse_mpeg4(f, &xml, &md);
        std::string model, firmware, make, artist;
        int64_t t = 0;
        readCameraInfo(f, &model, &firmware, &make, &artist, &t);
        fclose(f);
    }
    int64_t t = 0, d = 0;
    int w = 0;
    getMp4Info(mp4.c_str(), &t, &w);
    readMp4Timing(mp4.c_str(), &t, &d);
    std::vector<int64_t> first(2, 0);
    getZuFirstFrameUsC(mp4.c_str(), &first);
    getZuMemomotionTimeMultiC(mp4.c_str());

    if (mxml_node_t* tree = getJpepMxmlNode(jpg.c_str())) mxmlDelete(tree);
    getZuStitchParamC(jpg.c_str());
    Exif::ExifInfo info;
    Exif::parseFromJpegFile(jpg, info);
    Exif::parseFromTiff(data, size, info);
}

}  // namespace mp4test
