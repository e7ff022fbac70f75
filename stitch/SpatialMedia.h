#pragma once
// Writing the metadata of a finished MP4 export: the Spherical Video V1 box ("uuid" with RDF/XML)
// in the first video track, the spatial-audio box when wanted, and the camera-information
// user-data box under "moov". Called on the export job's thread after the muxer closed the file.
//
// The file is rewritten in place when its movie box is the last box (only the movie box is
// written; the file is cut or restored so it never keeps a stale tail), otherwise through a side
// file "<path>_s<tag>" (SafeReplace), which replaces the original by an atomic rename, keeping its
// mode and, for a link, replacing the link's target. On every failure the original is left as it was.

#include <cstdio>
#include <string>

#include "stitch/Mpeg4Container.h"

// Results of injectSpatialMedia (and spatialMediaInject).
enum SpatialMediaResult {
    kSpatialOk = 0,
    kSpatialNoPath = 1,
    kSpatialCannotOpen = 20,      // the file does not exist or is not writable
    kSpatialCannotLoad = 21,      // not an MP4 with "moov" and "mdat"
    kSpatialIncomplete = 22,      // some boxes could not be read; rewriting would drop them
    kSpatialSideFileFailed = 23,  // the side file could not be written or put in place
    kSpatialWriteFailed = 24,     // the in-place write failed (the old movie box was put back)
    kSpatialFragmented = 25,      // movie fragments or a segment index; the file is left unchanged
};

// The spherical XML: header, the four panorama elements when `spherical`, `extraXml`, closing line.
std::string buildSphericalXml(bool spherical, const std::string& extraXml);

// Replaces every user-data box below "moov" by the camera-information box and gives the first
// video track the spherical-video box (earlier tracks lose their "uuid" boxes). False without a
// movie box.
bool insertSphericalMetadata(Mp4::Mpeg4Container& container, FILE* file, const std::string& xml,
                             const std::string& model, const std::string& make, const std::string& firmware,
                             const std::string& artist);

// The file step: loads the MP4 at `path`, inserts the metadata and writes it back.
int injectSpatialMedia(const char* path, const std::string& xml, const std::string& model,
                       const std::string& make, const std::string& firmware, const std::string& artist,
                       bool spatialAudio);

// For photo sources: builds the spherical XML from scratch. 1 without a path, else the file step's
// result. Null texts count as empty.
int spatialMediaInject(const char* path, bool spherical, bool spatialAudio, const char* model,
                       const char* make, const char* firmware, const char* artist, const char* extraXml);

// For video sources: carries the source MP4's spherical XML (without the panorama elements for a
// flat export), spatial-audio state and camera texts over to `outputPath`. 1 source cannot be
// opened; -1 it cannot be parsed; -2 it has no spherical XML; -3 the file step failed; 0 done.
int spatialMediaFromOldMp4(const char* sourcePath, const char* secondSourcePath, const char* outputPath,
                           int isPanorama);
