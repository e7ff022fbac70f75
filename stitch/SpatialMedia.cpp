#include "stitch/SpatialMedia.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <regex>
#include <vector>

#include "base/Log.h"
#include "base/SafeReplace.h"
#include "stitch/CameraInfo.h"
#include "stitch/MediaMetadata.h"
#include "stitch/SpatialAudio.h"

using Mp4::Box;
using Mp4::fourCC;

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

bool isVideoTrack(const Box& trak) {
    for (const auto& mdia : trak.mChildren) {
        if (mdia->mName != fourCC("mdia")) continue;
        for (const auto& hdlr : mdia->mChildren)
            if (hdlr->mName == fourCC("hdlr") && hdlr->mContents.size() >= 12 &&
                memcmp(&hdlr->mContents[8], "vide", 4) == 0)
                return true;
    }
    return false;
}

void eraseFirst(std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    if (at != std::string::npos) text.erase(at, part.size());
}

// Writes the movie box over the old one at the end of the file. The old bytes are kept so that a
// failed write can be undone; a smaller new box cuts the file at its end.
int rewriteMoovInPlace(FILE* file, const Mp4::Mpeg4Container& container) {
    const Box& moov = *container.mMoov;
    if (fseeko(file, 0, SEEK_END) != 0) return kSpatialWriteFailed;
    const off_t oldEnd = ftello(file);
    const off_t start = off_t(moov.mPosition);
    std::vector<uint8_t> old(size_t(oldEnd - start));
    if (fseeko(file, start, SEEK_SET) != 0 || fread(old.data(), 1, old.size(), file) != old.size())
        return kSpatialWriteFailed;

    bool ok = fseeko(file, start, SEEK_SET) == 0 && moov.save(nullptr, file, 0);
    const off_t newEnd = ok ? ftello(file) : oldEnd;
    ok = ok && fflush(file) == 0;
    if (ok && newEnd < oldEnd) ok = ftruncate(fileno(file), newEnd) == 0;
    if (ok) return kSpatialOk;

    logError("Error writing the movie box in place: %s", strerror(errno));
    clearerr(file);
    if (fseeko(file, start, SEEK_SET) != 0 || fwrite(old.data(), 1, old.size(), file) != old.size() ||
        fflush(file) != 0 || ftruncate(fileno(file), oldEnd) != 0)
        logError("Error the old movie box could not be restored");
    return kSpatialWriteFailed;
}

// Saves the whole tree into a side file "<path>_s..." and renames it over `path` (atomic: the
// original stays until the complete new file takes its name). A linked media is followed to its
// target, which keeps its mode; two writes of one file at once never share a side file.
int rewriteThroughSideFile(const char* path, FILE* input, const Mp4::Mpeg4Container& container) {
    SafeReplace side(path, "_s");
    if (!side.open()) {
        logError("Error file: \"%s_s\" could not create or do not have permission.", path);
        return kSpatialSideFileFailed;
    }
    const std::string temporary = side.temporaryPath();
    if (!container.save(input, side.stream()) || !side.commit()) {
        if (side.failedStep() == SafeReplace::kRename) {
            logError("Error rename output file failed ret=%d %s", side.error(), path);
        } else {
            logError("Error writing \"%s\" failed", temporary.c_str());
        }
        return kSpatialSideFileFailed;
    }
    return kSpatialOk;
}

// The output is a stitched equirectangular panorama whatever the source said of itself (a
// camera's recording calls itself unstitched and names no projection, and players then refuse
// the whole box): its own four panorama elements replace the source's.
void markStitchedPanorama(std::string& xml) {
    static const std::regex kPanoramaElements(
        "<GSpherical:(Spherical|Stitched|StitchingSoftware|ProjectionType)>[^<]*</GSpherical:\\1>\n?");
    xml = std::regex_replace(xml, kPanoramaElements, "");
    const size_t root = xml.find("<rdf:SphericalVideo");
    const size_t open = root == std::string::npos ? std::string::npos : xml.find('>', root);
    if (open == std::string::npos) return;
    xml.insert(open + 1,
               "\n<GSpherical:Spherical>true</GSpherical:Spherical>\n"
               "<GSpherical:Stitched>true</GSpherical:Stitched>\n"
               "<GSpherical:StitchingSoftware>ZorithCamera</GSpherical:StitchingSoftware>\n"
               "<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>\n");
}

}  // namespace

std::string buildSphericalXml(bool spherical, const std::string& extraXml) {
    std::string xml =
        "<?xml version=\"1.0\"?><rdf:SphericalVideo\n"
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
        "xmlns:GSpherical=\"http://ns.google.com/videos/1.0/spherical/\">\n";
    if (spherical) {
        xml +=
            "<GSpherical:Spherical>true</GSpherical:Spherical>\n"
            "<GSpherical:Stitched>true</GSpherical:Stitched>\n"
            "<GSpherical:StitchingSoftware>ZorithCamera</GSpherical:StitchingSoftware>\n"
            "<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>\n";
    }
    xml += extraXml;
    xml += "</rdf:SphericalVideo>\n";
    return xml;
}

bool insertSphericalMetadata(Mp4::Mpeg4Container& container, FILE*, const std::string& xml,
                             const std::string& model, const std::string& make, const std::string& firmware,
                             const std::string& artist) {
    Box* moov = container.mMoov;
    if (!moov) return false;
    moov->removeDescendants(fourCC("udta"));
    auto udta = std::make_unique<Box>();
    buildCameraInfoBox(*udta, model, make, firmware, artist);
    moov->mChildren.push_back(std::move(udta));

    for (auto& trak : moov->mChildren) {
        if (trak->mName != fourCC("trak")) continue;
        trak->removeDescendants(fourCC("uuid"));
        if (!isVideoTrack(*trak)) continue;
        auto uuid = std::make_unique<Box>();
        uuid->mName = fourCC("uuid");
        uuid->mContents.assign(16 + xml.size() + 1, 0);  // UUID, XML, NUL
        memcpy(uuid->mContents.data(), kSphericalUuid, 16);
        memcpy(uuid->mContents.data() + 16, xml.data(), xml.size());
        trak->mChildren.push_back(std::move(uuid));
        break;
    }
    return true;
}

int injectSpatialMedia(const char* path, const std::string& xml, const std::string& model,
                       const std::string& make, const std::string& firmware, const std::string& artist,
                       bool spatialAudio) {
    File file(path ? fopen(path, "rb+") : nullptr, fclose);
    if (!file) {
        logError("Error \"%s\" does not exist or do not have permission.", path ? path : "");
        return kSpatialCannotOpen;
    }
    Mp4::Mpeg4Container container;
    const int r = container.load(file.get());
    if (r != 0) {
        logError("Error, file could not be opened [%d]", r);
        return kSpatialCannotLoad;
    }
    if (!container.isComplete()) {
        logError("Error \"%s\" has boxes that could not be read; it is left unchanged", path);
        return kSpatialIncomplete;
    }
    // Growing the movie box moves what follows it and only the chunk offsets are moved along; the
    // fragments' base offsets, random-access entries and index references would go stale and the
    // video would no longer decode. The exports are never fragmented, so such a file is refused
    // whole, before anything is written, even where an in-place write would move nothing.
    if (container.isFragmented()) {
        logError("Error \"%s\" is a fragmented MP4; it is left unchanged", path);
        return kSpatialFragmented;
    }
    if (!insertSphericalMetadata(container, file.get(), xml, model, make, firmware, artist))
        logError("Error failed to insert spherical data");
    if (spatialAudio) {
        bool found = false;
        if (!insertSpatialAudio(container, file.get(), true, &found))
            logError("Error failed to insert spatial audio data");
    }
    if (container.mMoovIsLast) {
        logInfo("Spatial Moov at last");
        return rewriteMoovInPlace(file.get(), container);
    }
    return rewriteThroughSideFile(path, file.get(), container);
}

int spatialMediaInject(const char* path, bool spherical, bool spatialAudio, const char* model,
                       const char* make, const char* firmware, const char* artist, const char* extraXml) {
    if (!path) {
        logError("Spatial Please provide an input file");
        return kSpatialNoPath;
    }
    logInfo("Spatial Begin file: %s", path);
    const std::string xml = buildSphericalXml(spherical, extraXml ? extraXml : "");
    const int ret = injectSpatialMedia(path, xml, model ? model : "", make ? make : "",
                                       firmware ? firmware : "", artist ? artist : "", spatialAudio);
    if (ret != 0) logInfo("Spatial Error ret = %d", ret);
    return ret;
}

int spatialMediaFromOldMp4(const char* sourcePath, const char* secondSourcePath, const char* outputPath,
                           int isPanorama) {
    File source(sourcePath ? fopen(sourcePath, "rb") : nullptr, fclose);
    if (!source) {
        logError("spatialMediaFromOldMp4 fopen failed");
        return 1;
    }
    File second(secondSourcePath ? fopen(secondSourcePath, "rb") : nullptr, fclose);
    if (!outputPath) {
        logError("Spatial Please provide an input file");
        return -3;
    }

    std::string xml;
    ParsedMetadata metadata;
    if (parse_mpeg4(source.get(), &xml, &metadata) != 0) {
        logError("parse_mpeg4 failed");
        return -1;
    }
    if (xml.size() < 2) {
        logError("Spatial Failed to generate metadata");
        return -2;
    }
    if (isPanorama == 0) {
        eraseFirst(xml, "<GSpherical:Spherical>true</GSpherical:Spherical>");
        eraseFirst(xml, "<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>");
    } else {
        markStitchedPanorama(xml);
    }
    std::string model, firmware, make, artist;
    int64_t t0 = 0;
    readCameraInfo(source.get(), &model, &firmware, &make, &artist, &t0);
    if (second) {
        int64_t t1 = 0;
        readCameraInfo(second.get(), nullptr, nullptr, nullptr, nullptr, &t1);
        eraseFirst(xml, "</rdf:SphericalVideo>");
        xml +=
            "<GSpherical:ZuFirstFrameUs0>" + std::to_string(uint64_t(t0)) + "</GSpherical:ZuFirstFrameUs0>\n";
        xml +=
            "<GSpherical:ZuFirstFrameUs1>" + std::to_string(uint64_t(t1)) + "</GSpherical:ZuFirstFrameUs1>\n";
        xml += "</rdf:SphericalVideo>\n";
    }
    const int ret =
        injectSpatialMedia(outputPath, xml, model, make, firmware, artist, metadata.mHasSpatialAudio);
    if (ret != 0) {
        logInfo("Spatial Error ret = %d", ret);
        return -3;
    }
    return 0;
}
