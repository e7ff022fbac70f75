/*
 * Looks up text keys in an MP4 or JPEG. parseMediaMetadata picks the route from the path: an MP4
 * is loaded as a box tree and the uuid boxes directly under its tracks are parsed into one map per
 * track, with a scan of the file's tail when no track has one; a JPEG is walked to its XMP packet,
 * where the keys are attributes. The text found is copied into a per-thread string, because the
 * map or tree it came from is freed before the call returns. The numeric getters convert it, with
 * a default for a missing key.
 */
#include "stitch/MediaMetadata.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/Log.h"
#include "stitch/Mpeg4Container.h"
#include "stitch/SpatialAudio.h"

using Mp4::fourCC;

const uint8_t kSphericalUuid[16] = {0xFF, 0xCC, 0x82, 0x63, 0xF8, 0x55, 0x4A, 0x93,
                                    0x88, 0x14, 0x58, 0x7A, 0x02, 0x52, 0x1F, 0xDD};

namespace {

constexpr const char* kRdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
// Size of the block searched at the end of an MP4. A shorter file is not scanned, since the seek
// back would land before its start.
constexpr long kTailScanBytes = 25000;

// Deleting the top node frees the whole tree, so the early returns of the lookups need no cleanup
// of their own.
struct MxmlDeleter {
    void operator()(mxml_node_t* node) const { mxmlDelete(node); }
};
using MxmlTree = std::unique_ptr<mxml_node_t, MxmlDeleter>;

// Parses `xml` below a node of our own, so that every node the parser makes has an owner (with no
// parent given, top-level siblings after the first element would be lost and leak). Null when the
// text does not parse.
mxml_node_t* loadXml(const std::string& xml, mxml_load_cb_t types) {
    // Mini-XML keeps its error callback per thread; route its messages to the console log.
    mxmlSetErrorCallback([](const char* message) { logError("mxml: %s", message); });
    mxml_node_t* top = mxmlNewElement(MXML_NO_PARENT, "document");
    if (!top) return nullptr;
    if (!mxmlLoadString(top, xml.c_str(), types)) {
        mxmlDelete(top);
        return nullptr;
    }
    return top;
}

std::string& mp4Result() {
    thread_local std::string text;
    return text;
}
std::string& jpegResult() {
    thread_local std::string text;
    return text;
}

// The opaque text of an element: its own, else that of its first child, else empty.
std::string nodeText(mxml_node_t* node) {
    if (mxmlGetType(node) == MXML_OPAQUE) {
        const char* s = mxmlGetOpaque(node);
        return s ? s : "";
    }
    // With the opaque callback the text between two tags is a single child node. An element that
    // starts with a nested element therefore reads as empty.
    mxml_node_t* child = mxmlGetFirstChild(node);
    if (child && mxmlGetType(child) == MXML_OPAQUE) {
        const char* s = mxmlGetOpaque(child);
        return s ? s : "";
    }
    return {};
}

// Fallback that searches the raw bytes as plain text, without parsing XML. A failed seek or a
// short read leaves the metadata unchanged.
void tailScan(FILE* file, ParsedMetadata& metadata) {
    if (fseeko(file, 0, SEEK_END) != 0) return;
    const off_t length = ftello(file);
    if (length < kTailScanBytes || fseeko(file, length - kTailScanBytes, SEEK_SET) != 0) return;
    std::string buffer(kTailScanBytes, '\0');
    if (fread(buffer.data(), 1, buffer.size(), file) != buffer.size()) return;
    const size_t start = buffer.find("<GSpherical:");
    if (start == std::string::npos) return;
    std::map<std::string, std::string> keys;
    for (const char* key :
         {"ZuStitchParam", "ZuDeviceSN", "ZuFirstFrameUsUTC", "ZuMemomotionTimeMulti", "ZuRotationVector"})
        extractTagText(buffer, start, key, keys);
    // An entry is made only when a key was found, so tracks stays empty after a scan without
    // result.
    if (!keys.empty()) metadata.tracks["Track0"] = std::move(keys);
}

}  // namespace

void extractTagText(const std::string& buffer, size_t start, const std::string& key,
                    std::map<std::string, std::string>& keys) {
    const size_t at = buffer.find(key, start);
    if (at == std::string::npos) return;
    const size_t close = buffer.find('>', at);
    const size_t open = buffer.find('<', at);
    // With the key's closing bracket at 10 and the next opening bracket at 15, the value is the 15
    // - 10 - 1 = 4 characters between them. An empty element has a distance of 1 and is rejected;
    // testing the order first keeps the unsigned subtraction from wrapping.
    if (close == std::string::npos || open == std::string::npos || close >= open || open - close < 2) return;
    keys[key] = buffer.substr(close + 1, open - close - 1);
}

void readSphericalXmlKeys(const std::string& xml, std::map<std::string, std::string>& keys) {
    MxmlTree tree(loadXml(xml, MXML_OPAQUE_CALLBACK));
    if (!tree) {
        logError("\t\tParser Error on XML %s", xml.c_str());
        return;
    }
    mxml_node_t* root = mxmlFindElement(tree.get(), tree.get(), "rdf:SphericalVideo", "xmlns:rdf",
                                        kRdfNamespace, MXML_DESCEND);
    // The first search demands the namespace attribute with its exact value. The second accepts
    // the element by name alone and adds the attribute to the tree.
    if (!root) {
        root = mxmlFindElement(tree.get(), tree.get(), "rdf:SphericalVideo", nullptr, nullptr, MXML_DESCEND);
        if (root) mxmlElementSetAttr(root, "xmlns:rdf", kRdfNamespace);
    }
    if (!root) {
        logError("\t\tError could not find tag : \"rdf:SphericalVideo\"");
        return;
    }
    for (mxml_node_t* child = mxmlGetFirstChild(root); child; child = mxmlGetNextSibling(child)) {
        // White space between the elements arrives as nodes too and carries no key.
        if (mxmlGetType(child) != MXML_ELEMENT) continue;
        const char* name = mxmlGetElement(child);
        if (!name) continue;
        // Drops the namespace prefix, so GSpherical:ZuDeviceSN is stored as ZuDeviceSN, the form
        // parseMediaMetadata looks up. When a name occurs twice the later element wins.
        const char* colon = strchr(name, ':');
        keys[colon ? colon + 1 : name] = nodeText(child);
    }
}

int parse_mpeg4(FILE* file, std::string* xmlOut, ParsedMetadata* metadata) {
    if (!file) {
        logError("parse_mpeg4 file is null");
        return 1;
    }
    Mp4::Mpeg4Container container;
    const int r = container.load(file);
    if (r != 0) {
        logError("Error, file could not be opened [%d]", r);
        return 2;
    }
    // Stands in when the caller wants no metadata, so the code below can write to out without null
    // tests.
    ParsedMetadata scratch;
    ParsedMetadata& out = metadata ? *metadata : scratch;
    insertSpatialAudio(container, file, false, &out.mHasSpatialAudio);
    int n = 0;
    // mMoov is set here, because load returns a nonzero code when it finds no moov box.
    for (const auto& trak : container.mMoov->mChildren) {
        if (trak->mName != fourCC("trak")) continue;
        for (const auto& child : trak->mChildren) {
            auto& payload = child->mContents;
            // A payload needs at least one byte after the 16 of the UUID, otherwise there is no
            // text to read and back() would be part of the UUID.
            if (child->mName != fourCC("uuid") || payload.size() <= 16 ||
                memcmp(payload.data(), kSphericalUuid, 16) != 0)
                continue;
            payload.back() = 0;
            const char* text = reinterpret_cast<const char*>(payload.data()) + 16;
            const std::string xml(text, strnlen(text, payload.size() - 16));
            if (xmlOut) *xmlOut = xml;
            readSphericalXmlKeys(xml, out.tracks["Track " + std::to_string(n)]);
        }
        // Counts tracks with and without metadata alike: XML found in the second track alone is
        // stored under "Track 1".
        ++n;
    }
    if (out.tracks.empty()) tailScan(file, out);
    return 0;
}

mxml_node_t* getJpepMxmlNode(const char* path) {
    if (!path) return nullptr;
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path, "rb"), fclose);
    if (!file) return nullptr;
    uint8_t soi[2];
    if (fread(soi, 1, 2, file.get()) != 2 || soi[0] != 0xFF || soi[1] != 0xD8) {
        logError("getJpepMxmlNode error 1");
        return nullptr;
    }
    for (;;) {
        // Eight bytes cover the marker (2), the length (2) and the first four payload bytes,
        // enough to tell an XMP segment, whose signature starts with "http", from an Exif one. A
        // marker other than APP0 or APP1 ends the walk, so the packet has to lie in the leading
        // run of those segments.
        uint8_t head[8];
        if (fread(head, 1, 8, file.get()) != 8 || head[0] != 0xFF || (head[1] != 0xE0 && head[1] != 0xE1))
            break;
        // Big-endian: the bytes 00 10 give 16, of which 16 - 6 = 10 are still to be read or
        // skipped.
        const int length = (head[2] << 8) | head[3];
        // The length counts itself; 6 bytes of the segment are already read. A shorter length
        // would step backwards and walk the same bytes for ever.
        if (length < 6) break;
        if (head[1] == 0xE0 || memcmp(head + 4, "http", 4) != 0) {
            if (fseeko(file.get(), length - 6, SEEK_CUR) != 0) break;
            continue;
        }
        const size_t n = size_t(length - 6);
        if (n == 0) break;
        // The spare byte stays zero, so the search for the end of the signature succeeds even
        // without a terminator in the file, and signatureEnd + 1 is at most the string's size,
        // which substr accepts.
        std::string payload(n + 1, '\0');
        if (fread(payload.data(), 1, n, file.get()) != n) break;
        const size_t signatureEnd = payload.find('\0');
        const std::string packet = payload.substr(signatureEnd + 1);
        const size_t open = packet.find("<x:xmpmeta");
        const size_t close = packet.find("</x:xmpmeta>");
        if (open == std::string::npos || close == std::string::npos || close < open) {
            logError("getJpepMxmlNode error 4");
            return nullptr;
        }
        const std::string xml = packet.substr(open, close + strlen("</x:xmpmeta>") - open);
        // The keys are attributes in this packet, so the element text needs no opaque loading.
        return loadXml(xml, MXML_NO_CALLBACK);
    }
    logError("getJpepMxmlNode error 3");
    return nullptr;
}

const char* parseMediaMetadata(const char* path, const char* key) {
    if (!path) {
        logError("Parse Please provide an input file");
        return nullptr;
    }
    if (!key) return nullptr;
    const std::string p = path;
    if (p.size() > 3 && (p.find(".mp4") != std::string::npos || p.find(".MP4") != std::string::npos)) {
        ParsedMetadata metadata;
        // A failed open is not tested here: parse_mpeg4 answers a null file with 1.
        FILE* file = fopen(path, "rb");
        const int r = parse_mpeg4(file, nullptr, &metadata);
        if (file) fclose(file);
        if (r != 0) {
            logError("parse_mpeg4 failed");
            return nullptr;
        }
        // The map is sorted as text, so "Track 10" comes before "Track 2". The first track in that
        // order that holds the key wins.
        for (const auto& [track, keys] : metadata.tracks) {
            const auto it = keys.find(key);
            if (it == keys.end()) continue;
            mp4Result() = it->second;
            return mp4Result().c_str();
        }
        return nullptr;
    }

    MxmlTree tree(getJpepMxmlNode(path));
    if (!tree) {
        logError("parseMediaMetadata Parser Error on XML %s", key);
        return nullptr;
    }
    // The element is chosen by its GPano:ZuStitchParam attribute whatever key is asked for; a
    // photo without it gives null for each key.
    mxml_node_t* description = mxmlFindElement(tree.get(), tree.get(), "rdf:Description",
                                               "GPano:ZuStitchParam", nullptr, MXML_DESCEND);
    if (!description) {
        logError("parseMediaMetadata can't find node rdf:Description %s", key);
        return nullptr;
    }
    std::string& result = jpegResult();
    // Clearing first means that a missing attribute gives an empty text, where an MP4 lookup gives
    // null. It also removes the result of the thread's previous lookup.
    result.clear();
    if (const char* value = mxmlElementGetAttr(description, ("GPano:" + std::string(key)).c_str()))
        result = value;
    return result.c_str();
}

extern "C" {

const char* getZuStitchParamC(const char* path) {
    return parseMediaMetadata(path, "ZuStitchParam");
}
const char* getZuDeviceSNC(const char* path) {
    return parseMediaMetadata(path, "ZuDeviceSN");
}
const char* getPoseHeadingDegreesC(const char* path) {
    return parseMediaMetadata(path, "PoseHeadingDegrees");
}
const char* getZuRotationVectorC(const char* path) {
    return parseMediaMetadata(path, "ZuRotationVector");
}

int64_t getZuFirstFrameUsUTCC(const char* path) {
    const char* text = parseMediaMetadata(path, "ZuFirstFrameUsUTC");
    // Base 0 lets the prefix choose the number base: "0x10" reads as 16.
    return text ? strtoll(text, nullptr, 0) : 0;
}

int64_t getZuLensProtectedC(const char* path) {
    const char* text = parseMediaMetadata(path, "ZuLensProtected");
    return text ? strtoll(text, nullptr, 0) : 0;
}

bool getZuLockYawC(const char* path) {
    const char* text = parseMediaMetadata(path, "ZuLockYaw");
    return text && strcmp(text, "1") == 0;
}

float getZuMemomotionTimeMultiC(const char* path) {
    const char* text = parseMediaMetadata(path, "ZuMemomotionTimeMulti");
    if (!text) return 1.0f;
    const float v = strtof(text, nullptr);
    // An empty or non-numeric text reads as 0 and becomes 1, because loadImuData divides by this
    // value.
    return v == 0.0f ? 1.0f : v;
}

}  // extern "C"

void getZuFirstFrameUsC(const char* path, std::vector<int64_t>* out) {
    if (!out) return;
    if (out->size() < 2) out->resize(2, 0);
    const char* keys[2] = {"ZuFirstFrameUs0", "ZuFirstFrameUs1"};
    for (int i = 0; i < 2; ++i) {
        const char* text = parseMediaMetadata(path, keys[i]);
        if (!text) continue;
        // The leading "0" makes an empty text read as 0 and a text starting with "-" as 0.
        const std::string padded = std::string("0") + text;
        // strtoll sets errno on overflow but does not clear it, so an old ERANGE would reject a
        // good value.
        errno = 0;
        // Base 10 is needed because of the added zero: "0123" reads as 123 here, while base 0
        // would take it as octal and give 83.
        const long long v = strtoll(padded.c_str(), nullptr, 10);
        if (errno == ERANGE) {
            logWarning("%s value out of range: %s", keys[i], text);
            continue;
        }
        (*out)[size_t(i)] = v;
    }
}
