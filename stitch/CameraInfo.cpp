/*
 * Writes and reads camera details and timing in the moov part of MP4 files. buildCameraInfoBox
 * lays the texts out as atoms in one udta payload, and readCameraInfo picks the same atom types
 * out of a loaded container. getMp4Info instead steps through the box headers on disk and reads
 * just the fields it needs, while readMp4Timing loads the container for the movie header. The byte
 * offsets in the writer, the loaded readers and the disk walk must stay in step.
 */
#include "stitch/CameraInfo.h"

#include <sys/types.h>

#include <cctype>
#include <cstring>

#include "base/Log.h"

using Mp4::fourCC;

namespace {

// 0xA9 is the "©" that starts the QuickTime text atom types.
constexpr uint32_t kMake = 0xA96D616Bu;    // ©mak
constexpr uint32_t kModel = 0xA96D6F64u;   // ©mod
constexpr uint32_t kArtist = 0xA9415254u;  // ©ART

// Layout: 4 bytes of size, 4 of type, 2 of text length, 2 of language, then the text with its NUL.
// "Cam" has a 4-byte body and an atom size of 16. The length field holds bodies up to 65,535
// bytes.
void appendTextAtom(std::vector<uint8_t>& out, uint32_t type, const std::string& text) {
    std::string body = text;
    if (body.empty() || body.back() != '\0') body.push_back('\0');
    const size_t at = out.size();
    out.resize(at + 12 + body.size());
    Mp4::storeU32(&out[at], uint32_t(12 + body.size()));
    Mp4::storeU32(&out[at + 4], type);
    out[at + 8] = uint8_t(body.size() >> 8);
    out[at + 9] = uint8_t(body.size());
    out[at + 10] = out[at + 11] = 0;  // language code
    memcpy(&out[at + 12], body.data(), body.size());
}

// The text from `offset` up to its first NUL (the payload's last byte counts as one).
std::string atomText(const std::vector<uint8_t>& payload, size_t offset) {
    if (offset >= payload.size()) return {};
    const char* begin = reinterpret_cast<const char*>(payload.data()) + offset;
    // The check above keeps this from wrapping below zero. A payload of 8 bytes read from offset 4
    // yields at most 3 characters.
    const size_t limit = payload.size() - 1 - offset;  // the last byte is read as the terminator
    return std::string(begin, strnlen(begin, limit));
}

bool mvhdFirstFrameTime(const Mp4::Box& mvhd, int64_t& out) {
    const auto& p = mvhd.mContents;
    if (p.empty()) return false;
    // The value occupies the 8 reserved bytes after rate and volume. They start later in a version
    // 1 header, whose times and duration are 64-bit.
    const size_t at = p[0] == 0 ? 28 : 40;
    if (p.size() < at + 8) return false;
    out = int64_t(Mp4::loadU64(&p[at]));
    return true;
}

}  // namespace

void buildCameraInfoBox(Mp4::Box& box, const std::string& model, const std::string& make,
                        const std::string& firmware, const std::string& artist) {
    box.mName = fourCC("udta");
    box.mHeaderSize = 8;
    // The atoms are kept as raw bytes in mContents rather than as child boxes, which is why the
    // children are cleared.
    box.mIsContainer = 0;
    box.mChildren.clear();
    std::vector<uint8_t> payload;
    appendTextAtom(payload, kMake, make);
    appendTextAtom(payload, kModel, model);
    if (!artist.empty()) appendTextAtom(payload, kArtist, artist);
    const size_t at = payload.size();
    // The atom is an 8-byte header and 10 zeroed bytes. At most 9 bytes of firmware are copied in,
    // so a zero remains to end the text.
    payload.resize(at + 18, 0);
    Mp4::storeU32(&payload[at], 18);
    Mp4::storeU32(&payload[at + 4], fourCC("FIRM"));
    memcpy(&payload[at + 8], firmware.data(), std::min<size_t>(firmware.size(), 9));
    box.mContents = std::move(payload);
}

// Leaves closing the file to the caller. An output whose atom is absent keeps its old value and
// the result is still 0; when an atom type repeats, the last one wins.
int readCameraInfo(FILE* file, std::string* model, std::string* firmware, std::string* make,
                   std::string* artist, int64_t* firstFrameTime) {
    Mp4::Mpeg4Container container;
    if (container.load(file) != 0) {
        logError("getModelFromMp4 error, file could not be opened");
        return -5;
    }
    for (const auto& child : container.mMoov->mChildren) {
        if (child->mName == fourCC("mvhd")) {
            int64_t t = 0;
            if (firstFrameTime && mvhdFirstFrameTime(*child, t)) *firstFrameTime = t;
        } else if (child->mName == fourCC("udta")) {
            for (const auto& atom : child->mChildren) {
                auto& payload = atom->mContents;
                // Text atoms carry 4 bytes of length and language before the text, so anything
                // shorter than 5 bytes has no text to give.
                if (payload.size() < 5) continue;
                payload.back() = 0;
                std::string* out = nullptr;
                size_t offset = 4;
                switch (atom->mName) {
                    case kModel:
                        out = model;
                        break;
                    case kMake:
                        out = make;
                        break;
                    case kArtist:
                        out = artist;
                        break;
                    case fourCC("FIRM"):
                        out = firmware;
                        // The firmware atom has no length and language fields; its text starts at
                        // once.
                        offset = 0;
                        break;
                    default:
                        break;
                }
                if (out) *out = atomText(payload, offset);
            }
        }
    }
    return 0;
}

// Returns 0 on success, -1 for a null path or one without ".mp4" in it, -4 when the file cannot be
// opened and -5 when it cannot be loaded. The lower-cased copy serves the name test alone; the
// file is opened by the path as given.
int getModelFromMp4(const char* path, std::string* model, std::string* firmware, std::string* make,
                    std::string* artist, int64_t* firstFrameTime) {
    if (!path) return -1;
    std::string lower = path;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower.size() <= 3 || lower.find(".mp4") == std::string::npos) return -1;
    FILE* file = fopen(path, "rb");
    if (!file) {
        logError("getModelFromMp4 error \"%s\" does not exist or do not have permission", path);
        return -4;
    }
    const int result = readCameraInfo(file, model, firmware, make, artist, firstFrameTime);
    fclose(file);
    return result;
}

int getMp4Info(const char* path, int64_t* firstFrameTime, int* width) {
    if (!path) return -1;
    FILE* f = fopen(path, "rb");
    if (!f) return -1;
    // Counts up from -2, one step for the movie header and one for a track with a width: 0 means
    // both were found, -1 one of them. A null path or a failed open also gives -1.
    int result = -2;
    int64_t pos = 0;
    bool inMoov = false;
    for (;;) {
        uint32_t size32 = 0, type = 0;
        // Seeking to pos on each turn means that reads inside a box need not be undone. A failed
        // read, as at the end of the file, ends the walk.
        if (fseeko(f, off_t(pos), SEEK_SET) != 0 || !Mp4::readU32(f, size32) || !Mp4::readU32(f, type)) break;
        if (!inMoov) {
            if (type == fourCC("moov")) {
                inMoov = true;
                // Steps over the 8-byte header into the box, so the following turns visit its
                // children.
                pos += 8;
                continue;
            }
            uint64_t size = size32;
            if (size32 == 1 && !Mp4::readU64(f, size)) break;
            // A 64-bit size beyond the offset range would step backwards (or wrap) and could walk
            // the same boxes for ever; like a size of 0 it ends the search.
            if (size == 0 || size > uint64_t(INT64_MAX - pos)) break;
            pos += int64_t(size);
            continue;
        }
        if (type == fourCC("mvhd")) {
            uint8_t version = 0;
            uint64_t t = 0;
            // After the version byte come 3 bytes of flags and 24 or 36 more, reaching offsets 28
            // and 40 as in mvhdFirstFrameTime.
            if (fread(&version, 1, 1, f) != 1 || fseeko(f, 3 + (version == 0 ? 24 : 36), SEEK_CUR) != 0 ||
                !Mp4::readU64(f, t))
                break;
            if (firstFrameTime) *firstFrameTime = int64_t(t);
            result += 1;
        } else if (type == fourCC("trak")) {
            uint32_t childSize = 0, childType = 0;
            uint8_t version = 0;
            uint16_t w = 0;
            // The track's first child is read as its track header. The width is a 16.16
            // fixed-point number at offset 76 or 88, and its first two bytes are the whole pixels.
            if (!Mp4::readU32(f, childSize) || !Mp4::readU32(f, childType) || fread(&version, 1, 1, f) != 1 ||
                fseeko(f, 3 + (version == 0 ? 72 : 84), SEEK_CUR) != 0 || !Mp4::readU16(f, w))
                break;
            // Tracks without a picture, such as sound, have width 0 and are passed over. The first
            // one with a width ends the walk, so a movie header placed after it is not seen.
            if (w != 0) {
                if (width) *width = w;
                result += 1;
                break;
            }
        }
        if (size32 == 0) break;
        pos += size32;
    }
    fclose(f);
    return result;
}

bool readMp4Timing(const char* path, int64_t* firstFrameUs, int64_t* durationUs) {
    if (!path) return false;
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    Mp4::Mpeg4Container container;
    const bool loaded = container.load(file) == 0;
    fclose(file);
    if (!loaded) return false;
    const Mp4::Box* mvhd = container.mMoov->findChild(fourCC("mvhd"));
    if (!mvhd) return false;
    const auto& p = mvhd->mContents;
    int64_t first = 0;
    // The result is ignored on purpose of the default: a header too short for this value leaves
    // first at 0. It is handed on as stored, without the time scale.
    mvhdFirstFrameTime(*mvhd, first);
    // Version 0: time scale at 12, 32-bit duration at 16; version 1: time scale at 20, 64-bit at 24.
    uint32_t scale = 0;
    uint64_t duration = 0;
    if (!p.empty() && p[0] == 0 && p.size() >= 20) {
        scale = Mp4::loadU32(&p[12]);
        duration = Mp4::loadU32(&p[16]);
    } else if (!p.empty() && p[0] != 0 && p.size() >= 32) {
        scale = Mp4::loadU32(&p[20]);
        duration = Mp4::loadU64(&p[24]);
    } else {
        return false;
    }
    if (firstFrameUs) *firstFrameUs = first;
    // Converts to microseconds: 12500 units at scale 1000 give 12,500,000. An all-ones 64-bit
    // duration means unknown and gives 0, as do a zero scale and a duration whose product might
    // overflow.
    if (durationUs) {
        *durationUs = scale == 0 || duration == UINT64_MAX || duration > uint64_t(INT64_MAX) / 1000000u
                          ? 0
                          : int64_t(duration * 1000000u / scale);
    }
    return true;
}

extern "C" int getMp4InfoC(const char* path, int64_t* firstFrameTime, int* width) {
    return getMp4Info(path, firstFrameTime, width);
}
