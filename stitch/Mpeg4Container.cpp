/*
 * Loads an MP4 into a tree of boxes that can be edited, and writes it back with corrected chunk
 * offsets. load runs a recursive Loader that keeps box contents in memory but leaves mdat payloads
 * in the file, then caches pointers to the top-level boxes it needs. Sizes are recomputed from the
 * tree, so an edit needs no size bookkeeping. save first works out how far the media data moves,
 * then writes the boxes in order, copying mdat payloads from the input and adding the shift to
 * stco and co64 entries. It requires a complete load.
 */
#include "stitch/Mpeg4Container.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/Log.h"

namespace Mp4 {

namespace {

// The types the loader descends into. The 12 sound sample descriptions close the list.
constexpr uint32_t SoundSampleDescriptionNames[] = {
    fourCC("NONE"), fourCC("raw "), fourCC("twos"), fourCC("sowt"), fourCC("fl32"), fourCC("fl64"),
    fourCC("in24"), fourCC("in32"), fourCC("ulaw"), fourCC("alaw"), fourCC("lpcm"), fourCC("mp4a"),
};
// Has to include the sound sample descriptions above: a type that is missing here is loaded as a
// leaf, and its children are not seen.
constexpr uint32_t ContainerBoxNames[] = {
    fourCC("mdia"), fourCC("minf"), fourCC("moov"), fourCC("stbl"), fourCC("stsd"), fourCC("trak"),
    fourCC("udta"), fourCC("meta"), fourCC("ilst"), fourCC("wave"), fourCC("NONE"), fourCC("raw "),
    fourCC("twos"), fourCC("sowt"), fourCC("fl32"), fourCC("fl64"), fourCC("in24"), fourCC("in32"),
    fourCC("ulaw"), fourCC("alaw"), fourCC("lpcm"), fourCC("mp4a"),
};

// Containers nest a few levels deep in real files; a crafted file could nest thousands.
constexpr int kMaxDepth = 32;
constexpr size_t kCopyBuffer = (1u << 20) + 1;

bool isContainerName(uint32_t type) {
    return std::find(std::begin(ContainerBoxNames), std::end(ContainerBoxNames), type) !=
           std::end(ContainerBoxNames);
}

// Text of a type for log messages, with unprintable bytes shown as question marks.
std::string typeText(uint32_t type) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = char((type >> (24 - 8 * i)) & 0xFF);
        s[i] = (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

bool seekTo(FILE* f, int64_t pos) {
    return pos >= 0 && fseeko(f, off_t(pos), SEEK_SET) == 0;
}

}  // namespace

// The read helpers return false on a short read and then leave v as it was. Numbers in the file
// are big-endian.
bool readU16(FILE* f, uint16_t& v) {
    uint8_t b[2];
    if (fread(b, 1, 2, f) != 2) return false;
    v = loadU16(b);
    return true;
}
bool readU32(FILE* f, uint32_t& v) {
    uint8_t b[4];
    if (fread(b, 1, 4, f) != 4) return false;
    v = loadU32(b);
    return true;
}
bool readU64(FILE* f, uint64_t& v) {
    uint8_t b[8];
    if (fread(b, 1, 8, f) != 8) return false;
    v = loadU64(b);
    return true;
}
bool writeU32(FILE* f, uint32_t v) {
    uint8_t b[4];
    storeU32(b, v);
    return fwrite(b, 1, 4, f) == 4;
}
bool writeU64(FILE* f, uint64_t v) {
    uint8_t b[8];
    storeU64(b, v);
    return fwrite(b, 1, 8, f) == 8;
}
// Assembled from single bytes, so the result depends neither on the host's byte order nor on the
// alignment of p.
uint16_t loadU16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}
uint32_t loadU32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint64_t loadU64(const uint8_t* p) {
    return (uint64_t(loadU32(p)) << 32) | loadU32(p + 4);
}
void storeU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
void storeU64(uint8_t* p, uint64_t v) {
    storeU32(p, uint32_t(v >> 32));
    storeU32(p + 4, uint32_t(v));
}

bool isSoundSampleDescription(uint32_t type) {
    return std::find(std::begin(SoundSampleDescriptionNames), std::end(SoundSampleDescriptionNames), type) !=
           std::end(SoundSampleDescriptionNames);
}

// ---------------------------------------------------------------------------------------------
// Loading

struct Loader {
    FILE* file;
    // Cleared by the first box that fails at whatever level, and not set again. load copies it to
    // mComplete, without which save refuses to write.
    bool complete = true;

    // Reads the boxes of [start, end) into `list`. A box that cannot be read ends this level and
    // marks the load incomplete; the levels above go on after their own declared end.
    void loadBoxRange(int64_t start, int64_t end, std::list<std::unique_ptr<Box>>& list, int depth) {
        int64_t offset = start;
        // Advances by the declared size and not by the file position, so trouble inside one box
        // does not shift the next. readHeader rejects sizes below 8, so each round moves forward
        // and the loop ends.
        while (offset < end) {
            uint64_t declared = 0;
            std::unique_ptr<Box> box = loadBox(offset, end, depth, declared);
            if (!box) {
                logError("Error, failed to load box");
                complete = false;
                return;
            }
            list.push_back(std::move(box));
            offset += int64_t(declared);
        }
    }

    // What readHeader learns about a box before loadBox decides between the leaf path and the
    // descent.
    struct Header {
        uint32_t type = 0;
        uint32_t length = 8;  // 8, or 16 when a 64-bit size follows a size field of 1
        uint64_t size = 0;
        bool container = false;
    };

    // Reads the header at `pos` and checks that its size holds the header and stays within `end`.
    // A leaf is any type the loader does not descend into, and also the short "mp4a" atom (size
    // 12) found inside a QuickTime "wave" box. On return the file stands after the header.
    bool readHeader(int64_t pos, int64_t end, Header& h) {
        uint32_t size32 = 0;
        if (!seekTo(file, pos) || !readU32(file, size32) || !readU32(file, h.type)) return false;
        h.container = isContainerName(h.type) && !(h.type == fourCC("mp4a") && size32 == 12);
        h.size = size32;
        // A size field of 1 announces a 64-bit size after the type, which makes the header 16
        // bytes long.
        if (size32 == 1) {
            if (!readU64(file, h.size)) return false;
            h.length = 16;
        }
        // The size counts the header itself, so a size of 4 cannot be right. Later code relies on
        // this when it computes size - header without wrapping.
        if (h.size < h.length) {
            logError("Error, invalid size %lld in %s at %lld", (long long)h.size, typeText(h.type).c_str(),
                     (long long)pos);
            return false;
        }
        // Compared with the space left instead of adding size to pos, which could overflow for a
        // huge 64-bit size. It also keeps the later casts to int64_t in range.
        if (h.size > uint64_t(end - pos)) {
            if (h.container)
                logError("Error, Container box size exceeds bounds pos[%lld] size[%lld] end[%lld]",
                         (long long)pos, (long long)h.size, (long long)end);
            else
                logError("Error, Leaf box size exceeds bounds name:%s pos:%lld size:%lld end:%lld",
                         typeText(h.type).c_str(), (long long)pos, (long long)h.size, (long long)end);
            return false;
        }
        return true;
    }

    // Loads the box at pos with its subtree. declared is set only on success. A container whose
    // children could not all be read is still returned; the loader's complete flag tells the
    // difference.
    std::unique_ptr<Box> loadBox(int64_t pos, int64_t end, int depth, uint64_t& declared) {
        Header h;
        if (!readHeader(pos, end, h)) return nullptr;
        if (!h.container) return loadLeafBox(pos, h, declared);
        const uint32_t type = h.type, header = h.length;
        const uint64_t size = h.size;
        // Each level of nesting is a level of recursion, so the limit bounds the stack used.
        if (depth >= kMaxDepth) {
            logError("Error, boxes nested deeper than %d at %lld", kMaxDepth, (long long)pos);
            return nullptr;
        }

        // Count of fixed bytes between the header and the first child. They are kept in mContents,
        // and save writes them back ahead of the children.
        uint32_t extra = 0;
        if (type == fourCC("stsd")) {
            extra = 8;
        } else if (isSoundSampleDescription(type)) {
            // The version follows 8 bytes of common sample-entry fields. It decides how long the
            // sound description is: 28 bytes, 28 + 16 = 44, or 28 + 36 = 64.
            uint16_t version = 0;
            if (!seekTo(file, pos + header + 8) || !readU16(file, version)) return nullptr;
            if (version == 0) {
                extra = 28;
            } else if (version == 1) {
                extra = 44;
            } else if (version == 2) {
                extra = 64;
            } else {
                logError("Unsupported sample description version:%d", version);
            }
        } else if (type == fourCC("meta")) {
            // An ISO "meta" box starts with four bytes of version and flags, a QuickTime one
            // directly with its first child. Four zero bytes mean the former, since a child would
            // start with a nonzero size.
            uint8_t vf[4];
            if (size - header >= 4 && seekTo(file, pos + header) && fread(vf, 1, 4, file) == 4 &&
                (vf[0] | vf[1] | vf[2] | vf[3]) == 0)
                extra = 4;
        }
        if (extra > size - header) {
            logError("Error, invalid size %lld in %s at %lld", (long long)size, typeText(type).c_str(),
                     (long long)pos);
            return nullptr;
        }

        auto box = std::make_unique<Box>();
        box->mIsContainer = 1;
        box->mName = type;
        box->mPosition = pos;
        box->mHeaderSize = header;
        if (extra) {
            box->mContents.resize(extra);
            // The seek is needed because reading the version or probing "meta" has moved the file
            // position.
            if (!seekTo(file, pos + header) || fread(box->mContents.data(), 1, extra, file) != extra)
                return nullptr;
        }
        // An empty container (an 8-byte "udta", say) stays as a box without children.
        loadBoxRange(pos + header + extra, pos + int64_t(size), box->mChildren, depth + 1);
        // The full declared size is reported even if the children ended early, so the caller goes
        // on at the right place.
        declared = size;
        return box;
    }

    // The payload of a leaf is read whole, except that of "mdat", which stays in the file.
    std::unique_ptr<Box> loadLeafBox(int64_t pos, const Header& h, uint64_t& declared) {
        const uint32_t type = h.type, header = h.length;
        const uint64_t size = h.size;
        auto box = std::make_unique<Box>();
        box->mName = type;
        box->mPosition = pos;
        box->mHeaderSize = header;
        const uint64_t payload = size - header;
        if (type == fourCC("mdat")) {
            // Only the length is noted. A nonzero mContentSize marks a payload that is still in
            // the file, and save copies it from there.
            box->mContentSize = payload;
        } else if (payload) {
            // Reads on from where readHeader left the file, without a seek. The allocation is
            // bounded by the file's length, because the size was checked against the enclosing
            // range.
            box->mContents.resize(payload);
            if (fread(box->mContents.data(), 1, payload, file) != payload) return nullptr;
        }
        declared = size;
        return box;
    }
};

int Mpeg4Container::load(FILE* file) {
    // All state is reset first, so a container can be loaded again and a failed load leaves no
    // pointers to old boxes.
    mBoxes.clear();
    mMoov = mFree = mFtyp = mMdat = nullptr;
    mMdatContentStart = 0;
    mMoovIsLast = false;
    mComplete = false;
    if (!file || fseeko(file, 0, SEEK_END) != 0) {
        logError("Error, failed to load .mp4 file.");
        return 1;
    }
    const int64_t length = ftello(file);
    Loader loader{file};
    loader.loadBoxRange(0, length, mBoxes, 0);
    // A damaged file can still yield some boxes; loading goes on with those and fails only when a
    // needed one is absent.
    if (mBoxes.empty()) {
        logError("Error, failed to load .mp4 file.");
        return 1;
    }
    for (auto it = mBoxes.begin(); it != mBoxes.end(); ++it) {
        Box* box = it->get();
        if (box->mName == fourCC("moov")) {
            mMoov = box;
            mMoovIsLast = std::next(it) == mBoxes.end();
        } else if (box->mName == fourCC("free")) {
            mFree = box;
        } else if (box->mName == fourCC("mdat")) {
            // The first "mdat" is kept, while for "moov", "free" and "ftyp" the last one wins. The
            // pointers are owned by mBoxes and are valid while the box stays in that list.
            if (!mMdat) mMdat = box;
        } else if (box->mName == fourCC("ftyp")) {
            mFtyp = box;
        }
    }
    if (!mMoov) {
        logError("Error, file does not contain moov box");
        return 2;
    }
    if (!mMdat) {
        logError("Error, file does not contain mdat box.");
        return 3;
    }
    mMdatContentStart = mMdat->contentStart();
    // Set on the success path alone. A result of 0 can go with mComplete false: such a file can be
    // searched but not saved.
    mComplete = loader.complete;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Saving

uint64_t Box::bodySize() const {
    // A payload left in the file stands for the whole body; otherwise the body is the fixed bytes
    // plus the children.
    if (mContentSize) return mContentSize;
    uint64_t total = mContents.size();
    for (const auto& child : mChildren) total += child->size();
    return total;
}

// A 16-byte header is kept if the box was loaded with one, and chosen when the total no longer
// fits 32 bits. A body of 4294967287 bytes still fits with 8; one more byte needs 16.
uint32_t Box::writtenHeaderSize() const {
    return (mHeaderSize == 16 || bodySize() + 8 > UINT32_MAX) ? 16 : 8;
}

// Computed from the tree at each call, so adding or removing a child changes the sizes of its
// ancestors without further work.
uint64_t Box::size() const {
    return writtenHeaderSize() + bodySize();
}

// Contents are four bytes of version and flags, a 32-bit count, then the offsets, of 8 bytes each
// when wide and 4 otherwise. With a shift of 50 an offset of 1040 is written as 1090.
bool Box::writeChunkOffsets(FILE* output, bool wide, int64_t shift) const {
    const size_t n = mContents.size();
    if (n < 8) return fwrite(mContents.data(), 1, n, output) == n;
    // Changes a copy, so the tree keeps the loaded offsets and a second save does not add the
    // shift twice.
    std::vector<uint8_t> out(mContents);
    const uint32_t count = loadU32(out.data() + 4);
    const size_t entry = wide ? 8 : 4;
    size_t at = 8;
    // The count comes from the file, so the loop also stops at the last entry that fits in the
    // contents.
    for (uint32_t i = 0; i < count && at + entry <= n; ++i, at += entry) {
        if (wide) {
            const uint64_t v = loadU64(out.data() + at);
            int64_t moved = 0;
            if (v > uint64_t(INT64_MAX) || __builtin_add_overflow(int64_t(v), shift, &moved) || moved < 0) {
                logError("Error, chunk offset %llu cannot move by %lld", (unsigned long long)v,
                         (long long)shift);
                return false;
            }
            storeU64(out.data() + at, uint64_t(moved));
        } else {
            // Added in 64 bits so that the sum cannot wrap: 4294967000 + 500 is 4294967500, above
            // the 32-bit limit, and is refused.
            const int64_t moved = int64_t(loadU32(out.data() + at)) + shift;
            // A 32-bit offset that would pass 4 GiB (or drop below 0) cannot be written truthfully.
            if (moved < 0 || moved > int64_t(UINT32_MAX)) {
                logError("Error, chunk offset %u cannot move by %lld within 32 bits",
                         loadU32(out.data() + at), (long long)shift);
                return false;
            }
            storeU32(out.data() + at, uint32_t(moved));
        }
    }
    return fwrite(out.data(), 1, n, output) == n;
}

// Writes header, contents and children in the order that size() counts them. On failure part of
// the box may already be in the output, so the caller has to discard that file.
bool Box::save(FILE* input, FILE* output, int64_t shift) const {
    const uint64_t total = size();
    if (writtenHeaderSize() == 16) {
        if (!writeU32(output, 1) || !writeU32(output, mName) || !writeU64(output, total)) return false;
    } else {
        if (!writeU32(output, uint32_t(total)) || !writeU32(output, mName)) return false;
    }
    if (!mContents.empty()) {
        bool ok;
        if (mName == fourCC("stco")) {
            ok = writeChunkOffsets(output, false, shift);
        } else if (mName == fourCC("co64")) {
            ok = writeChunkOffsets(output, true, shift);
        } else {
            ok = fwrite(mContents.data(), 1, mContents.size(), output) == mContents.size();
        }
        if (!ok) return false;
    } else if (mContentSize) {
        // The payload is copied from input, which has to be the file the box was loaded from,
        // still unchanged.
        if (!input) return false;
        // With a contentStart() of 0 the copy begins at the input's current position.
        if (contentStart() != 0 && !seekTo(input, contentStart())) return false;
        std::vector<uint8_t> buffer(kCopyBuffer);
        uint64_t left = mContentSize;
        while (left > 0) {
            // Pieces of at most 1 MiB keep memory use constant: 2.5 MiB are copied as 1, 1 and
            // 0.5.
            const size_t piece = left > (1u << 20) ? size_t(1u << 20) : size_t(left);
            if (fread(buffer.data(), 1, piece, input) != piece) {
                logError("Error, media data of %s ends early", nameText());
                return false;
            }
            if (fwrite(buffer.data(), 1, piece, output) != piece) return false;
            left -= piece;
        }
    }
    for (const auto& child : mChildren)
        if (!child->save(input, output, shift)) return false;
    return true;
}

bool Mpeg4Container::save(FILE* input, FILE* output) const {
    if (!mComplete || !mMdat) {
        logError("Error, refusing to save an incompletely loaded file");
        return false;
    }
    // New payload offsets: each top-level box starts where the ones before it end. Every "mdat"
    // must move by the same amount, or one shift of the chunk offsets cannot describe the move.
    int64_t shift = 0;
    bool haveShift = false;
    // Running offset in the output, advanced by the sizes that Box::save will write.
    uint64_t at = 0;
    for (const auto& box : mBoxes) {
        // Loaded media data: the first "mdat" and every other one whose payload stays in the file.
        if (box.get() == mMdat || (box->mName == fourCC("mdat") && box->mContentSize > 0)) {
            // New payload offset minus the loaded one. With a 32-byte "ftyp", a "moov" of 1000 and
            // an 8-byte header the payload starts at 1040; if "moov" grows to 1050 it starts at
            // 1090 and the shift is 50.
            const int64_t moved = int64_t(at + box->writtenHeaderSize()) - box->contentStart();
            if (!haveShift) {
                shift = moved;
                haveShift = true;
            } else if (moved != shift) {
                logError("Error, media data boxes would move by different amounts");
                return false;
            }
        }
        at += box->size();
    }
    // Fragmented files hold further offsets outside "stco" and "co64", which Box::save does not
    // adjust, so they are written only if the media data stays in place.
    if (shift != 0 && isFragmented()) {
        logError("Error, refusing to move the media data of a fragmented file by %lld", (long long)shift);
        return false;
    }
    // The checks above are done before the first byte is written; an offset that cannot be moved
    // is still found only during writing.
    for (const auto& box : mBoxes)
        if (!box->save(input, output, shift)) return false;
    return true;
}

// Looks for fragment boxes at the top level and for "mvex" directly in "moov".
bool Mpeg4Container::isFragmented() const {
    for (const auto& box : mBoxes)
        if (box->mName == fourCC("moof") || box->mName == fourCC("mfra") || box->mName == fourCC("sidx"))
            return true;
    return mMoov && mMoov->findChild(fourCC("mvex"));
}

// ---------------------------------------------------------------------------------------------
// Editing and debugging

const char* Box::nameText() const {
    // One buffer per thread: the next call on the same thread overwrites the text, so copy it
    // before asking for another name.
    thread_local char text[5];
    for (int i = 0; i < 4; ++i) text[i] = char((mName >> (24 - 8 * i)) & 0xFF);
    text[4] = 0;
    return text;
}

void Box::removeDescendants(uint32_t type) {
    // Matching children are destroyed with their subtrees first, and the search then descends into
    // those that remain. The box itself is not tested.
    mChildren.remove_if([type](const std::unique_ptr<Box>& child) { return child->mName == type; });
    for (auto& child : mChildren) child->removeDescendants(type);
}

// Searches the direct children alone and returns the first match, still owned by this box, or
// null.
Box* Box::findChild(uint32_t type) const {
    for (const auto& child : mChildren)
        if (child->mName == type) return child.get();
    return nullptr;
}

void Box::print(const char* prefix) const {
    const unsigned long long body = size() - writtenHeaderSize();
    if (mIsContainer) {
        logInfo("%s %s [%u(%zu),%llu,%lld]", prefix, nameText(), writtenHeaderSize(), mContents.size(), body,
                (long long)mPosition);
    } else {
        logInfo("%s %s [%u,%llu,%lld]", prefix, nameText(), writtenHeaderSize(), body, (long long)mPosition);
    }
    if (!mIsContainer) return;
    std::string base = prefix;
    const std::string lastMark = "   └──", midMark = "   ├──";
    // The prefix ends with this box's own branch mark. For its children the mark becomes blanks
    // after a last child, or a vertical line when siblings follow, so the tree's lines stay
    // connected.
    if (base.size() >= lastMark.size() &&
        base.compare(base.size() - lastMark.size(), lastMark.size(), lastMark) == 0)
        base.replace(base.size() - lastMark.size(), lastMark.size(), "        ");
    else if (base.size() >= midMark.size() &&
             base.compare(base.size() - midMark.size(), midMark.size(), midMark) == 0)
        base.replace(base.size() - midMark.size(), midMark.size(), "   │   ");
    for (auto it = mChildren.begin(); it != mChildren.end(); ++it) {
        const bool last = std::next(it) == mChildren.end();
        (*it)->print((base + (last ? lastMark : midMark)).c_str());
    }
}

void Mpeg4Container::print(const char* prefix) const {
    // The total is the size the file would have if saved now, edits included.
    uint64_t total = 0;
    for (const auto& box : mBoxes) total += box->size();
    logInfo("%smpeg4 [%llu]", prefix ? prefix : "", (unsigned long long)total);
    for (auto it = mBoxes.begin(); it != mBoxes.end(); ++it) {
        const bool last = std::next(it) == mBoxes.end();
        (*it)->print(last ? "   └──" : "   ├──");
    }
}

}  // namespace Mp4
