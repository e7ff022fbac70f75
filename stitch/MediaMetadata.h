#pragma once
// Reading the camera's own keys back from its media: the spherical-video XML ("uuid" box) of an
// MP4's tracks, the tail of an MP4, and the XMP packet of a JPEG photo. Every call opens, parses
// and frees its own file and tree; lookups may run on several threads at once. A returned text
// belongs to the calling thread and stays valid until that thread's next lookup of the same kind
// (MP4 or JPEG).

#include <mxml.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The spherical XML of every track of one MP4, by track ("Track 0", "Track 1", ... counting every
// "trak" of the movie box; or "Track0" from the scan of the file's tail), each by element local
// name.
class ParsedMetadata {
public:
    virtual ~ParsedMetadata() = default;
    std::map<std::string, std::map<std::string, std::string>> tracks;
    bool mHasSpatialAudio = false;
};

// The UUID of the Spherical Video V1 box.
extern const uint8_t kSphericalUuid[16];

// 0 parsed (with or without metadata); 1 no file; 2 the file could not be loaded. `xmlOut`, when
// given, receives the XML of the last spherical-video box in track order.
int parse_mpeg4(FILE* file, std::string* xmlOut, ParsedMetadata* metadata);
// Adds the child elements of the XML's "rdf:SphericalVideo" to `keys`, by local name.
void readSphericalXmlKeys(const std::string& xml, std::map<std::string, std::string>& keys);
// Puts the text between the first ">" and the first "<" after `key` (found at or after `start`)
// into keys[key] when there is at least one character between them.
void extractTagText(const std::string& buffer, size_t start, const std::string& key,
                    std::map<std::string, std::string>& keys);
// The parsed XMP packet of a JPEG photo (owned by the caller: mxmlDelete), or null.
mxml_node_t* getJpepMxmlNode(const char* path);

// The text of `key` in the media at `path` (an MP4 when the path contains ".mp4" or ".MP4", else
// a JPEG), or null.
const char* parseMediaMetadata(const char* path, const char* key);

extern "C" {
__attribute__((visibility("default"))) const char* getZuStitchParamC(const char* path);
const char* getZuDeviceSNC(const char* path);
const char* getPoseHeadingDegreesC(const char* path);
const char* getZuRotationVectorC(const char* path);
int64_t getZuFirstFrameUsUTCC(const char* path);
int64_t getZuLensProtectedC(const char* path);
bool getZuLockYawC(const char* path);
float getZuMemomotionTimeMultiC(const char* path);
}

// Writes ZuFirstFrameUs0 and ZuFirstFrameUs1 into elements 0 and 1 of `out` (grown to two when
// shorter); an element whose key is missing or out of range is left as it was.
void getZuFirstFrameUsC(const char* path, std::vector<int64_t>* out);
