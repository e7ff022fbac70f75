/*
 * Finds how many channels an MP4 sound track has and, when asked, adds an SA3D box describing
 * first-order ambisonics to its mp4a entries. insertSpatialAudio first counts the sound tracks,
 * then walks the box tree down to each sample description table and asks get_num_audio_channels
 * for the count. That function goes to the AAC descriptors for mp4a and to the plain description
 * fields for other sound entries. Only the box tree in memory is changed here; the file is just
 * read. A true result means the walk was completed, not that a box was added.
 */
#include "stitch/SpatialAudio.h"

#include <sys/types.h>

#include <cstring>

#include "base/Log.h"

using Mp4::Box;
using Mp4::fourCC;

namespace {

// The number of channels first-order ambisonics carries (W, Y, Z, X).
constexpr int kAmbisonicChannels = 4;

// A bounded cursor over a payload held in memory.
struct Cursor {
    // Held by reference, so the payload must outlive the cursor. Once ok is false it stays false,
    // which lets a caller make several reads and test once.
    const std::vector<uint8_t>& data;
    size_t at;
    bool ok = true;
    uint8_t u8() {
        if (at >= data.size()) {
            ok = false;
            return 0;
        }
        return data[at++];
    }
    void skip(size_t n) {
        // The min keeps the subtraction from wrapping when an earlier skip has already moved past
        // the end.
        if (data.size() - std::min(at, data.size()) < n) ok = false;
        at += n;
    }
};

// The MPEG-4 expandable size: up to 4 bytes of 7 value bits, most significant first.
uint32_t readDescriptorLength(Cursor& c) {
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
        // A set top bit means another byte follows: 0x81 0x05 gives 1 * 128 + 5 = 133. The callers
        // here drop the result and use the call only to step over the field.
        const uint8_t b = c.u8();
        length = (length << 7) | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    return length;
}

std::unique_ptr<Box> makeSa3d(int channels) {
    auto box = std::make_unique<Box>();
    box->mName = fourCC("SA3D");
    box->mContents.assign(12 + 4 * size_t(channels), 0);
    auto& p = box->mContents;
    p[0] = 0;                 // version
    p[1] = 0;                 // ambisonic type: periphonic
    Mp4::storeU32(&p[2], 1);  // order
    p[6] = 0;                 // channel ordering: ACN
    p[7] = 0;                 // normalisation: SN3D
    Mp4::storeU32(&p[8], uint32_t(channels));
    // The channel map is the identity, 0 1 2 3 for four channels, so the audio keeps its order.
    // The box payload is then 12 + 16 = 28 bytes.
    for (int i = 0; i < channels; ++i) Mp4::storeU32(&p[12 + 4 * size_t(i)], uint32_t(i));
    return box;
}

}  // namespace

int getAacNumChannels(const Box& box, FILE* file) {
    if (box.mName != fourCC("mp4a") && box.mName != fourCC("wave")) return -1;
    // Stays 0 when there is neither an esds nor a wave child, unlike the -1 returned for a
    // malformed descriptor.
    int result = 0;
    for (const auto& child : box.mChildren) {
        // QuickTime files can nest the esds inside a wave box, hence the recursion.
        if (child->mName == fourCC("wave")) return getAacNumChannels(*child, file);
        if (child->mName != fourCC("esds")) continue;
        // Starts after the four version and flag bytes. The descriptors are nested, with tags 3, 4
        // and 5 expected in that order.
        Cursor c{child->mContents, 4};
        if (c.u8() != 3 || !c.ok) {
            logError("Error: failed to read elementary stream descriptor.");
            return -1;
        }
        readDescriptorLength(c);
        // Steps over the two-byte stream id and the flags byte.
        c.skip(3);
        if (c.u8() != 4 || !c.ok) {
            logError("Error: failed to read decoder config. descriptor.");
            return -1;
        }
        readDescriptorLength(c);
        // Steps over the fixed decoder fields: object type 1, stream type 1, buffer size 3 and two
        // bit rates of 4 bytes each.
        c.skip(13);
        if (c.u8() != 5 || !c.ok) {
            logError("Error: failed to read MP4 audio decoder specific config.");
            return -1;
        }
        readDescriptorLength(c);
        const uint16_t v = uint16_t((c.u8() << 8) | c.u8());
        if (!c.ok) {
            logError("Error: failed to read MP4 audio decoder specific config.");
            return -1;
        }
        if ((v & 0x0780) == 0) {
            logError("Error: Greater than 48khz audio is currently not supported.");
            return -1;
        }
        // The channel configuration sits in bits 3 to 6: 0x11A0 shifted by 3 is 0x234, and the
        // mask leaves 4.
        result = (v >> 3) & 0x0F;
    }
    return result;
}

int getSampleDescriptionNumChannels(const Box& box, FILE* file) {
    // The description fields the loader kept before the children: 6 reserved bytes, the
    // data-reference index, then version, revision and vendor. For a version the loader does not
    // know it kept nothing; the version is then read from the file (position put back).
    const auto& p = box.mContents;
    int version = -1;
    if (p.size() >= 10) {
        version = Mp4::loadU16(&p[8]);
    } else if (file && box.mPosition > 0) {
        const off_t was = ftello(file);
        uint16_t v = 0;
        if (fseeko(file, off_t(box.contentStart() + 8), SEEK_SET) == 0 && Mp4::readU16(file, v)) version = v;
        if (was >= 0) fseeko(file, was, SEEK_SET);
    }
    if ((version == 0 || version == 1) && p.size() >= 18) return Mp4::loadU16(&p[16]);
    // Version 2 has its real channel count in a 32-bit field further on, so the 16-bit one at
    // offset 16 is not used.
    if (version == 2 && p.size() >= 44) return int(Mp4::loadU32(&p[40]));
    if (version > 2) logError("Unsupported version for %s box", box.nameText());
    return -1;
}

int get_num_audio_channels(const Box& stsd, FILE* file) {
    // The first sound entry decides; later ones are not looked at.
    for (const auto& child : stsd.mChildren) {
        if (child->mName == fourCC("mp4a")) return getAacNumChannels(*child, file);
        if (Mp4::isSoundSampleDescription(child->mName)) return getSampleDescriptionNumChannels(*child, file);
    }
    return -1;
}

bool insertSpatialAudio(Mp4::Mpeg4Container& container, FILE* file, bool insert, bool* found) {
    Box* moov = container.mMoov;
    if (!moov) return false;
    if (moov->mChildren.empty()) return true;
    bool localFound = false;
    // The flag is only ever set, so the caller must pass it in as false. If it is already true,
    // nothing is inserted.
    bool& isFound = found ? *found : localFound;

    int audioTracks = 0;
    for (const auto& trak : moov->mChildren) {
        if (trak->mName != fourCC("trak")) continue;
        for (const auto& mdia : trak->mChildren) {
            if (mdia->mName != fourCC("mdia")) continue;
            for (const auto& hdlr : mdia->mChildren)
                if (hdlr->mName == fourCC("hdlr") && hdlr->mContents.size() >= 12 &&
                    memcmp(&hdlr->mContents[8], "soun", 4) == 0)
                    ++audioTracks;
        }
    }
    // Checked before the second walk, so a refusal leaves the tree unchanged. No sound track at
    // all is accepted.
    if (audioTracks > 1) {
        logError("Error: Expected 1 audio track. Found %d", audioTracks);
        return false;
    }

    for (const auto& trak : moov->mChildren) {
        if (trak->mName != fourCC("trak")) continue;
        for (const auto& mdia : trak->mChildren) {
            if (mdia->mName != fourCC("mdia")) continue;
            for (const auto& minf : mdia->mChildren) {
                if (minf->mName != fourCC("minf")) continue;
                for (const auto& stbl : minf->mChildren) {
                    if (stbl->mName != fourCC("stbl")) continue;
                    for (const auto& stsd : stbl->mChildren) {
                        if (stsd->mName != fourCC("stsd")) continue;
                        const int channels = get_num_audio_channels(*stsd, file);
                        for (const auto& mp4a : stsd->mChildren) {
                            if (mp4a->mName != fourCC("mp4a")) continue;
                            // A box added by an earlier call is found here too, so repeating the
                            // call does not add a second one.
                            if (mp4a->findChild(fourCC("SA3D"))) isFound = true;
                            if (!insert || isFound) continue;
                            // An unknown count, 0 or -1, also ends here; the entry is skipped and
                            // the function still returns true.
                            if (channels != kAmbisonicChannels) {
                                logWarning(
                                    "Spatial audio box not written: the track has %d channels, "
                                    "first-order ambisonics needs %d",
                                    channels, kAmbisonicChannels);
                                continue;
                            }
                            // This grows the entry's own child list, not the stsd list being
                            // iterated, so the loop stays valid.
                            mp4a->mChildren.push_back(makeSa3d(channels));
                        }
                    }
                }
            }
        }
    }
    return true;
}
