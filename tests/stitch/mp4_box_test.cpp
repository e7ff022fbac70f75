// The MP4 box tree: loading, byte-exact saving, chunk-offset moves, and the refusal to save what
// was not completely read or what would move the media data of a fragmented file.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "stitch/Mpeg4Container.h"
#include "tests/stitch/Mp4TestFixtures.h"

using namespace mp4test;
using Mp4::fourCC;

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;
// The returned File owns the stream and closes it on destruction, so a stream lives exactly as
// long as the local that holds it. A failed fopen gives an empty File, for which the deleter is
// not called; get() then hands a null FILE* to the caller.
File openFile(const fs::path& p, const char* mode) {
    return File(fopen(p.c_str(), mode), fclose);
}

// Builds one box with the short header: a 4-byte size that includes the 8 header bytes, then the
// 4-character type, then the payload. A 4-byte payload gives a 12-byte box with 12 in its size
// field. Passing one result as the payload of another call nests them, so each outer size already
// covers everything inside it.
std::vector<uint8_t> box(const char* type, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out(8);
    Mp4::storeU32(out.data(), uint32_t(8 + payload.size()));
    memcpy(out.data() + 4, type, 4);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}
// The order of the parts is their order in the file. Parts need not be well-formed boxes: the
// tests also slip in raw bytes with a bad size field, which box() cannot produce.
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Payload layout: 4 zero bytes for version and flags, the entry count at 4, then 4-byte entries
// from 8. Two entries make a 16-byte payload, with the second entry at 12. These are payload
// positions; in the returned box everything lies 8 bytes further on.
std::vector<uint8_t> stco(std::initializer_list<uint32_t> entries) {
    std::vector<uint8_t> p(8 + 4 * entries.size());
    Mp4::storeU32(&p[4], uint32_t(entries.size()));
    size_t at = 8;
    for (uint32_t e : entries) Mp4::storeU32(&p[at], e), at += 4;
    return box("stco", p);
}
// Same layout as stco() but with 8-byte entries, so two entries make a 24-byte payload and the
// second one starts at 16 instead of 12.
std::vector<uint8_t> co64(std::initializer_list<uint64_t> entries) {
    std::vector<uint8_t> p(8 + 8 * entries.size());
    Mp4::storeU32(&p[4], uint32_t(entries.size()));
    size_t at = 8;
    for (uint64_t e : entries) Mp4::storeU64(&p[at], e), at += 8;
    return box("co64", p);
}
// ftyp, moov(trak(mdia(minf(stbl(<table>))))), mdat; "moov" before "mdat".
std::vector<uint8_t> syntheticFile(const std::vector<uint8_t>& table) {
    return cat({box("ftyp", {'i', 's', 'o', 'm', 0, 0, 0, 0}),
                box("moov", box("trak", box("mdia", box("minf", box("stbl", table))))),
                box("mdat", std::vector<uint8_t>(16, 0xAB))});
}

// The path starts with a child of `b`, not with `b` itself. A missing step gives null, and so does
// a null start, so callers can try a path on boxes that may not have it. Each name must have at
// least four characters, because its first four bytes are loaded as the type code.
Mp4::Box* descend(Mp4::Box* b, std::initializer_list<const char*> path) {
    for (const char* t : path) {
        if (!b) return nullptr;
        b = b->findChild(Mp4::loadU32(reinterpret_cast<const uint8_t*>(t)));
    }
    return b;
}

// Loads `in`, saves it to `out`; returns the load result, fills `complete` and `saved`.
int loadSave(const fs::path& in, const fs::path& out, bool* complete, bool* saved, bool* moovLast = nullptr) {
    // The source stays open past load() because save() is given the same stream again.
    auto f = openFile(in, "rb");
    Mp4::Mpeg4Container c;
    const int r = c.load(f.get());
    *complete = c.isComplete();
    if (moovLast) *moovLast = c.mMoovIsLast;
    // Opening with "wb" empties `out` even when the load failed, so `out` must not be the same
    // file as `in`. Save is tried only after a load result of 0. The stream closes on return,
    // which is why the caller can compare the written bytes straight away.
    auto o = openFile(out, "wb");
    *saved = r == 0 && c.save(f.get(), o.get());
    return r;
}

}  // namespace

// The expected moovLast is false for the two clips made with the extra `true` flag, so both orders
// of "moov" and "mdat" go through the same round trip. Both flags start out false, so a load that
// fails cannot pass by leaving them untouched.
TEST(Mp4Box, EveryFixtureLoadsAndSavesByteIdentical) {
    const auto stereo = makeClip({"box_h264_stereo", "libx264", 2});
    struct Case {
        fs::path file;
        bool moovLast;
    } cases[] = {
        {makeClip({"box_h264", "libx264", 0}), true},
        {stereo, true},
        {makeClip({"box_h265_mono", "libx265", 1}), true},
        {makeClip({"box_h264_quad_front", "libx264", 4, true}), false},
        {makeClip({"box_h265_front", "libx265", 0, true}), false},
        {patchClip(stereo, "box_empty_udta.mp4", "--empty-udta"), true},
        {patchClip(stereo, "box_large_free.mp4", "--large-free"), true},
        {patchClip(stereo, "box_v1.mp4", "--mvhd-v1 --first-frame-us 123 --udta 'Z|One|Me|v1.2.3'"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const fs::path out = c.file.string() + ".saved";
        bool complete = false, saved = false, moovLast = false;
        EXPECT_EQ(loadSave(c.file, out, &complete, &saved, &moovLast), 0);
        EXPECT_TRUE(complete);
        EXPECT_TRUE(saved);
        EXPECT_EQ(moovLast, c.moovLast);
        EXPECT_EQ(readBytes(out), readBytes(c.file));
    }
}

// A container of only a header has no child to read. The two tracks must still be found beside it,
// and the box must count as exactly its 8 header bytes, or a later save would change the sizes
// around it.
TEST(Mp4Box, EmptyContainerKeepsItsSiblings) {
    const auto file =
        patchClip(makeClip({"box_h264_stereo", "libx264", 2}), "box_empty_udta2.mp4", "--empty-udta");
    auto f = openFile(file, "rb");
    Mp4::Mpeg4Container c;
    ASSERT_EQ(c.load(f.get()), 0);
    EXPECT_TRUE(c.isComplete());
    int traks = 0;
    Mp4::Box* udta = nullptr;
    for (const auto& b : c.mMoov->mChildren) {
        if (b->mName == fourCC("trak")) ++traks;
        if (b->mName == fourCC("udta")) udta = b.get();
    }
    EXPECT_EQ(traks, 2);
    ASSERT_NE(udta, nullptr);
    EXPECT_TRUE(udta->mChildren.empty());
    EXPECT_EQ(udta->size(), 8u);
}

TEST(Mp4Box, ContainerKindsKeepTheirDescriptionBytes) {
    const auto file = makeClip({"box_h264_stereo", "libx264", 2});
    auto f = openFile(file, "rb");
    Mp4::Mpeg4Container c;
    ASSERT_EQ(c.load(f.get()), 0);
    Mp4::Box* audio = nullptr;
    // The audio track is recognised by the "mp4a" entry in its "stsd", not by its position.
    // Children of "moov" that are not tracks drop out because descend() returns null for them.
    for (const auto& trak : c.mMoov->mChildren) {
        Mp4::Box* stsd = descend(trak.get(), {"mdia", "minf", "stbl", "stsd"});
        if (stsd && stsd->findChild(fourCC("mp4a"))) audio = stsd;
    }
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->mContents.size(), 8u);  // version, flags, entry count
    // Cannot be null: `audio` was set only for a box in which this same lookup succeeded.
    Mp4::Box* mp4a = audio->findChild(fourCC("mp4a"));
    EXPECT_EQ(mp4a->mIsContainer, 1);
    EXPECT_EQ(mp4a->mContents.size(), 28u);  // version-0 sound description
    EXPECT_NE(mp4a->findChild(fourCC("esds")), nullptr);
    // ffmpeg's "meta" under "udta" is a full box: 4 bytes of version and flags kept.
    Mp4::Box* meta = descend(c.mMoov, {"udta", "meta"});
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->mContents.size(), 4u);
    EXPECT_NE(meta->findChild(fourCC("hdlr")), nullptr);

    // A QuickTime "meta" without version and flags keeps none; the short "mp4a" in "wave" is a leaf.
    const auto qt = cat({box("ftyp", {}),
                         box("moov", cat({box("meta", box("hdlr", std::vector<uint8_t>(4, 1))),
                                          box("wave", box("mp4a", {0, 0, 0, 0}))})),
                         box("mdat", {1})});
    const fs::path qtFile = orvex::test::tempDir() / "box_qt.mp4";
    writeBytes(qtFile, qt);
    auto g = openFile(qtFile, "rb");
    Mp4::Mpeg4Container d;
    ASSERT_EQ(d.load(g.get()), 0);
    EXPECT_TRUE(d.isComplete());
    // The payload of this "meta" starts directly with the 12-byte "hdlr" box. Setting its first 4
    // bytes aside would shift the child header and lose "hdlr", so the next check belongs with
    // this one.
    EXPECT_TRUE(descend(d.mMoov, {"meta"})->mContents.empty());
    EXPECT_NE(descend(d.mMoov, {"meta", "hdlr"}), nullptr);
    Mp4::Box* shortMp4a = descend(d.mMoov, {"wave", "mp4a"});
    ASSERT_NE(shortMp4a, nullptr);
    // Four payload bytes cannot hold the 28-byte sound description, so the box keeps them as plain
    // contents and has no children to parse.
    EXPECT_EQ(shortMp4a->mIsContainer, 0);
    EXPECT_EQ(shortMp4a->mContents.size(), 4u);
}

// Media data behind "moov" shifts by as much as "moov" grows, so each stored chunk offset has to
// grow by the same amount. The clip must therefore have "moov" in front, which the ASSERT_FALSE
// below secures.
TEST(Mp4Box, GrowingMoovBeforeMdatMovesEveryChunkOffset) {
    const auto file = makeClip({"box_h264_quad_front", "libx264", 4, true});
    const std::string before = dumpJson(file);
    auto f = openFile(file, "rb");
    Mp4::Mpeg4Container c;
    ASSERT_EQ(c.load(f.get()), 0);
    ASSERT_FALSE(c.mMoovIsLast);
    auto pad = std::make_unique<Mp4::Box>();
    pad->mName = fourCC("free");
    pad->mContents.assign(92, 0);  // a 100-byte box
    c.mMoov->mChildren.push_back(std::move(pad));
    const fs::path out = orvex::test::tempDir() / "box_grown.mp4";
    {
        // The inner scope closes the output before its size is measured; bytes still in the stdio
        // buffer would be missing from file_size().
        auto o = openFile(out, "wb");
        ASSERT_TRUE(c.save(f.get(), o.get()));
    }
    // Exactly the added box and nothing more: adjusting the offsets changes values in place and
    // leaves the tables' sizes alone.
    EXPECT_EQ(fs::file_size(out), fs::file_size(file) + 100);
    // The independent reader sees every entry of every track 100 larger.
    const std::string check =
        "import json,sys\n"
        "a=json.load(open(sys.argv[1]));b=json.load(open(sys.argv[2]))\n"
        "ok=[[x+100 for x in t] for t in a['chunk_offsets']]==b['chunk_offsets']\n"
        "print(len(a['chunk_offsets']), ok);sys.exit(0 if ok else 1)\n";
    const fs::path dir = orvex::test::tempDir();
    writeText(dir / "check.py", check);
    writeText(dir / "before.json", before);
    writeText(dir / "after.json", dumpJson(out));
    // "2" is the number of tracks compared. The nested lists must match in full, so a lost track
    // or entry fails just as a wrong offset does.
    EXPECT_EQ(mustRun("/usr/bin/python3 " + quote(dir / "check.py") + " " + quote(dir / "before.json") + " " +
                      quote(dir / "after.json")),
              "2 True\n");
    EXPECT_EQ(frameMd5(out), frameMd5(file));
}

// The results tell apart where loading stopped: 1 when no usable box is found, 2 without "moov", 3
// without "mdat". In "garbage" the size 3 is smaller than the 8-byte header. An "mdat" with size 0
// gives 3, the same result as having none.
TEST(Mp4Box, LoadResults) {
    const fs::path dir = orvex::test::tempDir();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    } cases[] = {
        {"empty", {}, 1},
        {"garbage", {0, 0, 0, 3, 'x', 'x', 'x', 'x'}, 1},
        {"no_moov", cat({box("ftyp", {}), box("mdat", {1, 2})}), 2},
        {"no_mdat", cat({box("ftyp", {}), box("moov", box("mvhd", {0}))}), 3},
        {"zero_size_box",
         cat({box("ftyp", {}), box("moov", box("mvhd", {0})), {0, 0, 0, 0, 'm', 'd', 'a', 't'}}), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir / (std::string("box_") + c.name);
        writeBytes(p, c.bytes);
        auto f = openFile(p, "rb");
        Mp4::Mpeg4Container container;
        EXPECT_EQ(container.load(f.get()), c.result);
    }
}

TEST(Mp4Box, IncompleteLoadIsNeverSaved) {
    // A child with an impossible size inside "moov": the tree lacks the boxes after it.
    auto bytes = syntheticFile(stco({40}));
    // The size 2 cannot even cover a header, so the start of the "trak" behind it is unknown. The
    // outer "moov" size is still right, which lets the loader go on to "mdat".
    const auto broken =
        cat({box("ftyp", {}),
             box("moov",
                 cat({box("mvhd", {0}), {0, 0, 0, 2, 'b', 'a', 'd', '!'}, box("trak", box("tkhd", {0}))})),
             box("mdat", {1})});
    const fs::path p = orvex::test::tempDir() / "box_broken.mp4";
    writeBytes(p, broken);
    auto f = openFile(p, "rb");
    Mp4::Mpeg4Container c;
    // The result is 0 because "moov" and "mdat" were both found. It says nothing about
    // completeness, so isComplete() has to be asked separately.
    ASSERT_EQ(c.load(f.get()), 0);
    EXPECT_FALSE(c.isComplete());
    auto o = openFile(orvex::test::tempDir() / "box_broken_out.mp4", "wb");
    EXPECT_FALSE(c.save(f.get(), o.get()));
}

// One entry that cannot take the move makes the whole save fail. 0xFFFFFF00 + 64 = 0xFFFFFF40
// still fits 32 bits; 0xFFFFFFF0 + 64 = 0x100000030 does not, yet is fine in a 64-bit table. The
// last case would fit an unsigned 64-bit value but passes INT64_MAX, which is the limit here. The
// offsets point far outside these tiny files, which load() and save() accept.
TEST(Mp4Box, ChunkOffsetsNeverWrap) {
    struct Case {
        const char* name;
        std::vector<uint8_t> table;
        // Size of the whole added box, so at least 8: a growth of 64 means 56 bytes of contents.
        int growth;
        bool saved;
        uint64_t second;  // the second entry after the move
    } cases[] = {
        {"stco_fits", stco({100, 0xFFFFFF00u}), 64, true, 0xFFFFFF00u + 64},
        {"stco_would_pass_4GiB", stco({100, 0xFFFFFFF0u}), 64, false, 0},
        {"co64_passes_4GiB", co64({100, 0xFFFFFFF0u}), 64, true, 0xFFFFFFF0ull + 64},
        {"co64_would_overflow", co64({100, uint64_t(INT64_MAX) - 8}), 64, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = orvex::test::tempDir() / (std::string("box_") + c.name);
        writeBytes(p, syntheticFile(c.table));
        auto f = openFile(p, "rb");
        Mp4::Mpeg4Container container;
        ASSERT_EQ(container.load(f.get()), 0);
        auto pad = std::make_unique<Mp4::Box>();
        pad->mName = fourCC("free");
        pad->mContents.assign(size_t(c.growth - 8), 0);
        container.mMoov->mChildren.push_back(std::move(pad));
        auto o = openFile(p.string() + ".out", "wb");
        EXPECT_EQ(container.save(f.get(), o.get()), c.saved);
        if (!c.saved) continue;
        // Closes and flushes the output so that the second container reads the finished file.
        o.reset();
        auto g = openFile(p.string() + ".out", "rb");
        Mp4::Mpeg4Container back;
        ASSERT_EQ(back.load(g.get()), 0);
        // `c.table` is a whole box, with its type at byte 4. `mContents` below has no header, so
        // there byte 4 is the entry count and the first entry is at 8.
        const bool wide = Mp4::loadU32(&c.table[4]) == fourCC("co64");
        const Mp4::Box* table = descend(back.mMoov, {"trak", "mdia", "minf", "stbl", wide ? "co64" : "stco"});
        ASSERT_NE(table, nullptr);
        const auto& entries = table->mContents;
        // The small entry must move as well: 100 + 64 = 164 in both table widths.
        EXPECT_EQ(wide ? Mp4::loadU64(&entries[8]) : Mp4::loadU32(&entries[8]), 100u + uint32_t(c.growth));
        EXPECT_EQ(wide ? Mp4::loadU64(&entries[16]) : Mp4::loadU32(&entries[12]), c.second);
    }
}

TEST(Mp4Box, FragmentedTreeIsSavedOnlyWhereItsMediaDataStays) {
    // Only chunk offsets follow a move; fragment base offsets, random-access entries and index
    // references do not, so a fragmented tree is saved only when nothing before its media moves.
    const auto plain = makeClip({"box_h264_stereo", "libx264", 2});
    const auto fragments =
        makeClip({"box_frag", "libx264", 2, false, "-g 3 -movflags frag_keyframe+empty_moov"});
    const auto moovThenFragments =
        makeClip({"box_frag_moov", "libx264", 0, false, "-g 3 -movflags frag_keyframe"});
    const auto synthetic = [](const char* name, const std::vector<uint8_t>& bytes) {
        const fs::path p = orvex::test::tempDir() / name;
        writeBytes(p, bytes);
        return p;
    };
    // A single "moof" after an otherwise ordinary file is enough to make the tree count as
    // fragmented; the next two files do the same with only "mfra" and only "mvex".
    const auto fragmentOnly = synthetic(
        "box_moof.mp4", cat({syntheticFile(stco({40})), box("moof", box("mfhd", std::vector<uint8_t>(8, 0))),
                             box("mdat", std::vector<uint8_t>(16, 0xCD))}));
    const auto randomAccessOnly =
        synthetic("box_mfra.mp4",
                  cat({syntheticFile(stco({40})), box("mfra", box("mfro", std::vector<uint8_t>(8, 0)))}));
    const auto fragmentDefaultsOnly =
        synthetic("box_mvex.mp4",
                  cat({box("ftyp", {'i', 's', 'o', 'm', 0, 0, 0, 0}),
                       box("moov", cat({box("mvex", box("trex", std::vector<uint8_t>(24, 0))),
                                        box("trak", box("mdia", box("minf", box("stbl", stco({56})))))})),
                       box("mdat", std::vector<uint8_t>(16, 0xAB))}));
    struct Case {
        const char* name;
        fs::path file;
        int growth;  // bytes added to "moov"
        // Also true for a file with just a segment index. Being fragmented does not decide the
        // save by itself: with "moov" at the end, growing it moves no media and the save is
        // allowed.
        bool fragmented;
        bool saved;
    } cases[] = {
        {"plain, grown", plain, 64, false, true},
        {"fragments, unchanged", fragments, 0, true, true},
        {"fragments, grown", fragments, 64, true, false},
        {"fragments after a moov with samples, grown", moovThenFragments, 64, true, false},
        {"index, moov at the end, grown", patchClip(plain, "box_sidx.mp4", "--sidx"), 64, true, true},
        {"index between moov and media, grown",
         patchClip(makeClip({"box_h264_quad_front", "libx264", 4, true}), "box_sidx_front.mp4", "--sidx"), 64,
         true, false},
        {"one fragment only, grown", fragmentOnly, 64, true, false},
        {"random-access index only, grown", randomAccessOnly, 64, true, false},
        {"fragment defaults only, grown", fragmentDefaultsOnly, 64, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = openFile(c.file, "rb");
        Mp4::Mpeg4Container container;
        ASSERT_EQ(container.load(f.get()), 0);
        EXPECT_TRUE(container.isComplete());
        EXPECT_EQ(container.isFragmented(), c.fragmented);
        // Without growth no box is added: the length size_t(0 - 8) would wrap to a huge number.
        if (c.growth) {
            auto pad = std::make_unique<Mp4::Box>();
            pad->mName = fourCC("free");
            pad->mContents.assign(size_t(c.growth - 8), 0);
            container.mMoov->mChildren.push_back(std::move(pad));
        }
        const fs::path out = c.file.string() + ".grown.mp4";
        auto o = openFile(out, "wb");
        EXPECT_EQ(container.save(f.get(), o.get()), c.saved);
        o.reset();
        if (!c.saved) continue;
        if (c.growth == 0) {
            EXPECT_EQ(readBytes(out), readBytes(c.file));
        }
        // Reached only by cases that save. The hand-built files hold no decodable frames, and all
        // of them are expected to be refused.
        EXPECT_EQ(frameMd5(out), frameMd5(c.file));
    }
}

// The short header must hold header plus payload. A payload of UINT32_MAX - 8 gives exactly
// UINT32_MAX and keeps 8 bytes; UINT32_MAX needs 16, which size() then includes. Only the length
// is set, so no 4 GiB buffer is needed.
TEST(Mp4Box, OutgrowingThe32BitSizeUsesTheLongHeader) {
    Mp4::Box b;
    b.mName = fourCC("free");
    b.mContentSize = uint64_t(UINT32_MAX);  // as a loaded "mdat" of that payload would be
    EXPECT_EQ(b.writtenHeaderSize(), 16u);
    EXPECT_EQ(b.size(), uint64_t(UINT32_MAX) + 16);
    b.mContentSize = uint64_t(UINT32_MAX) - 8;
    EXPECT_EQ(b.writtenHeaderSize(), 8u);
}
