#pragma once
// The MP4 (ISO base media) box tree that the metadata readers and writers edit. A file is loaded
// into a tree of boxes; every payload except the media data ("mdat") is held in memory. Saving
// writes the tree back, streams the media data from the source file and moves every chunk offset
// ("stco", "co64") by the amount the boxes before the media data grew or shrank. No other offset
// is moved, so a fragmented file is only saved when its media data stays where it was.
//
// Every object here is local to the operation that loads it and lives on the caller's thread.
// All numbers in the file are big-endian.

#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <vector>

namespace Mp4 {

// A box type as one 32-bit word, first character in the most significant byte.
constexpr uint32_t fourCC(const char (&t)[5]) {
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
           (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
}

// Big-endian helpers on a stdio handle. The readers return false at end of file.
bool readU16(FILE* f, uint16_t& v);
bool readU32(FILE* f, uint32_t& v);
bool readU64(FILE* f, uint64_t& v);
bool writeU32(FILE* f, uint32_t v);
bool writeU64(FILE* f, uint64_t v);
// Big-endian loads from memory; the caller checks the bounds.
uint16_t loadU16(const uint8_t* p);
uint32_t loadU32(const uint8_t* p);
uint64_t loadU64(const uint8_t* p);
void storeU32(uint8_t* p, uint32_t v);
void storeU64(uint8_t* p, uint64_t v);

class Box {
public:
    Box() = default;
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;
    virtual ~Box() = default;

    // Writes the box at the output's current position; the media data of an "mdat" is copied from
    // `input`. Chunk offsets move by `shift`. False when a write fails or a chunk offset would leave
    // the range of its field.
    virtual bool save(FILE* input, FILE* output, int64_t shift) const;
    // The full length in bytes, header included.
    virtual uint64_t size() const;
    virtual void print(const char* prefix) const;

    int64_t contentStart() const { return mPosition + mHeaderSize; }
    // The type as a four-character text; the buffer belongs to the calling thread and stays valid
    // until that thread's next call.
    const char* nameText() const;
    // Deletes every child of that type and, below the remaining children, every such box.
    void removeDescendants(uint32_t type);
    // The first direct child of that type, or null.
    Box* findChild(uint32_t type) const;
    // The header the box is written with: 16 bytes when it was read so or when its length no longer
    // fits the 32-bit size field.
    uint32_t writtenHeaderSize() const;

    int mIsContainer = 0;
    uint32_t mName = fourCC("    ");
    int64_t mPosition = 0;
    uint32_t mHeaderSize = 8;
    uint64_t mContentSize = 0;  // payload left in the source file; only a loaded "mdat"
    std::vector<uint8_t> mContents;
    std::list<std::unique_ptr<Box>> mChildren;

private:
    uint64_t bodySize() const;
    bool writeChunkOffsets(FILE* output, bool wide, int64_t shift) const;
};

class Mpeg4Container {
public:
    Mpeg4Container() = default;
    Mpeg4Container(const Mpeg4Container&) = delete;
    Mpeg4Container& operator=(const Mpeg4Container&) = delete;
    virtual ~Mpeg4Container() = default;

    // 0 loaded; 1 no box could be read; 2 no "moov"; 3 no "mdat". Replaces any tree held before.
    int load(FILE* file);
    virtual void print(const char* prefix) const;
    // Writes the whole tree at the output's current position, the media data copied from `input`.
    // Refuses (false, nothing meaningful written) a tree whose load was incomplete, since saving it
    // would drop the boxes that could not be read, and a fragmented tree whose media data would
    // move; false too when a write fails.
    virtual bool save(FILE* input, FILE* output) const;
    // Whether every byte of the file was accounted for by a box that was read.
    bool isComplete() const { return mComplete; }
    // Whether the file holds movie fragments or a segment index: "moof", "mfra" or "sidx" at the
    // top, or "mvex" in the movie box. Their absolute and relative byte offsets (track-fragment
    // base offsets, random-access entries, index references) are not rewritten by save, so moving
    // the media data of such a file would leave them pointing at the wrong bytes.
    bool isFragmented() const;

    Box* mMoov = nullptr;
    Box* mFree = nullptr;
    Box* mFtyp = nullptr;
    Box* mMdat = nullptr;
    int64_t mMdatContentStart = 0;
    bool mMoovIsLast = false;
    std::list<std::unique_ptr<Box>> mBoxes;

private:
    friend struct Loader;
    bool mComplete = false;
};

// Whether `type` is one of the sound sample descriptions the loader descends into.
bool isSoundSampleDescription(uint32_t type);

}  // namespace Mp4
