// The embedded image and font registries: lookups, the name table, and that the embedded files
// have the formats, natural sizes and per-form variants the interface relies on.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "assets/EmbeddedFont.h"
#include "assets/HudImages.h"
#include "assets/ResourceRegistry.h"

namespace {

// Pins the embedded image, HUD and font tables to exact counts, ids, formats and sizes. Most image
// tests walk the tables or look up a descriptor, then pass it to naturalSize, which detects the
// format and measures the picture, or to pngTypeAndDepth, which reads the PNG header. Ids are
// positions in the sorted name list, so adding or renaming an image can shift the ids after it,
// and the id-based tables and totals below must then be updated together.
struct NaturalSize {
    ImageFormat format;
    int width;
    int height;
};

// The natural size: for SVG the svg element's width and height, for raster files the decoded size.
NaturalSize naturalSize(const ResourceDescriptor& d) {
    // Bytes of no known raster format are also reported as Svg, so a damaged raster file takes the
    // SVG branch and ends with a width and height of -1.
    ImageFormat format = detectImageFormat(d);
    if (format == ImageFormat::Svg) {
        // The size counts the closing zero byte, which is left out of the text, so d.size must be
        // at least 1.
        std::string text(reinterpret_cast<const char*>(d.data), d.size - 1);
        std::smatch m;
        // Searching stops at the first '>' so that the width of a child element is not taken for
        // the picture's. The space that opens each pattern keeps stroke-width from matching.
        // std::stoi drops a fraction, so "26.5" would give 26.
        std::string head = text.substr(0, text.find('>'));
        int w = std::regex_search(head, m, std::regex(R"( width="([0-9.]+)\")")) ? std::stoi(m[1]) : -1;
        int h = std::regex_search(head, m, std::regex(R"( height="([0-9.]+)\")")) ? std::stoi(m[1]) : -1;
        return {format, w, h};
    }
    // The Mat wraps the embedded bytes as one row without copying them; the cast is there because
    // its constructor takes a non-const pointer, and imdecode only reads. If decoding fails the
    // image is empty and the size comes out as 0 by 0.
    cv::Mat image = cv::imdecode(cv::Mat(1, int(d.size), CV_8UC1, const_cast<unsigned char*>(d.data)),
                                 cv::IMREAD_UNCHANGED);
    return {format, image.cols, image.rows};
}

// PNG colour type and bit depth from the IHDR chunk.
std::pair<int, int> pngTypeAndDepth(const ResourceDescriptor& d) {
    // The 29 bytes are the 8 byte signature, 4 of chunk length, 4 of chunk type and 13 of IHDR
    // data. Width starts at 16 and height at 20, which puts the bit depth at 24 and the colour
    // type at 25. The pair holds the type first, the reverse of the file's order, and -1 matches
    // no expected value.
    if (d.size < 29) return {-1, -1};
    return {d.data[25], d.data[24]};
}

int nameToId(const std::string& name) {
    // Returning 0 for an unknown name is unambiguous because ids start at 1. Using find keeps the
    // lookup from adding an entry to the table.
    auto it = gTextureNames.find(name);
    return it == gTextureNames.end() ? 0 : it->second;
}

TEST(ImageRegistry, FindPicksTheVariantOrTheLastAndNullForUnknownIds) {
    const ResourceDescriptor* v0 = ResourceRegistry::find(25, 0);
    const ResourceDescriptor* v1 = ResourceRegistry::find(25, 1);
    const ResourceDescriptor* v2 = ResourceRegistry::find(25, 2);
    ASSERT_TRUE(v0 && v1 && v2);
    // Variants 0 and 2 of id 25 are both 512 by 1, so only the 375 by 25 of variant 1 shows by
    // size that the index was honoured.
    NaturalSize phone = naturalSize(*v1);
    EXPECT_EQ(phone.format, ImageFormat::Png);
    EXPECT_EQ(phone.width, 375);
    EXPECT_EQ(phone.height, 25);
    EXPECT_EQ(ResourceRegistry::find(25, 7), v2);
    EXPECT_EQ(ResourceRegistry::find(25, 3), v2);
    // A negative variant also falls back to the last entry, not to the first.
    EXPECT_EQ(ResourceRegistry::find(25, -1), v2);
    EXPECT_NE(v0, v2);
    // 0 and 265 lie just outside the valid range of 1 to 264.
    for (int id : {0, -1, 265, 100000}) EXPECT_EQ(ResourceRegistry::find(id, 2), nullptr) << id;
}

TEST(ImageRegistry, EveryIdHasThreeVariantsAndNoDescriptorIsShared) {
    ASSERT_EQ(gImageResources.size(), 264u);
    std::map<const ResourceDescriptor*, int> owner;
    std::map<ImageFormat, int> formats;
    for (const auto& [id, list] : gImageResources) {
        ASSERT_EQ(list.size(), 3u) << id;
        for (const ResourceDescriptor* d : list) {
            ASSERT_NE(d, nullptr) << id;
            // emplace leaves an existing entry alone and returns it. A descriptor met again under
            // its own id therefore passes, one met under another id fails, and each format is
            // counted once per descriptor rather than once per slot.
            auto [it, added] = owner.emplace(d, id);
            if (added) ++formats[detectImageFormat(*d)];
            EXPECT_EQ(it->second, id) << "descriptor shared between ids " << it->second << " and " << id;
        }
    }
    // Together with the count of 264, these two bounds prove that the ids run from 1 to 264
    // without a gap.
    EXPECT_EQ(gImageResources.begin()->first, 1);
    EXPECT_EQ(gImageResources.rbegin()->first, 264);
    // The 792 slots hold 314 descriptors: 232 ids use one file, 14 use two and 18 use three, so
    // 232 + 28 + 54. The four format counts below add up to the same number.
    EXPECT_EQ(owner.size(), 314u);
    EXPECT_EQ(formats[ImageFormat::Svg], 288);
    EXPECT_EQ(formats[ImageFormat::Png], 21);
    EXPECT_EQ(formats[ImageFormat::WebP], 3);
    EXPECT_EQ(formats[ImageFormat::Jpeg], 2);
}

TEST(TextureNames, IdsFollowTheSortedNamesAndCaseMatters) {
    ASSERT_EQ(gTextureNames.size(), 264u);
    int expected = 1;
    // Walking the map in key order must give 1, 2, 3 and so on, which ties each id to its name's
    // place in that order.
    for (const auto& [name, id] : gTextureNames) EXPECT_EQ(id, expected++) << name;
    // The rows that expect 0 show that a name must match exactly: neither a capital letter nor a
    // trailing space is forgiven.
    struct Case {
        const char* name;
        int id;
    } cases[] = {{"about_logo_144", 1},
                 {"aitrack_select_9", 3},
                 {"rotate", 189},
                 {"seekbar_default_image", 198},
                 {"watermarkpanel_background", 264},
                 {"Rotate", 0},
                 {"rotate ", 0},
                 {"", 0},
                 {"no_such_image", 0}};
    for (const Case& c : cases) EXPECT_EQ(nameToId(c.name), c.id) << '"' << c.name << '"';
}

TEST(TextureNames, BuildKeepsTheFirstIdOfARepeatedName) {
    // "b" comes with 2 and then with 7; four entries leave three keys, and the later 7 is dropped.
    auto table = buildTextureNameMap({{"b", 2}, {"a", 1}, {"b", 7}, {"c", 3}});
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(table.at("b"), 2);
    EXPECT_TRUE(buildTextureNameMap({}).empty());
}

TEST(ImageRegistry, SvgTextsEndInOneZeroByteThatTheSizeCounts) {
    int svgs = 0;
    for (const auto& [id, list] : gImageResources) {
        for (const ResourceDescriptor* d : list) {
            if (detectImageFormat(*d) != ImageFormat::Svg) continue;
            ++svgs;
            // Six bytes is the length of "<svg>" with its closing zero. The check must stop the
            // test, since the next line indexes with size - 1.
            ASSERT_GE(d->size, 6u) << id;
            EXPECT_EQ(d->data[d->size - 1], 0) << id;
            // An equal length means that no zero byte occurs earlier, which would cut the text
            // short for code reading it as a C string.
            EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(d->data)), d->size - 1) << id;
            // Svg is also the answer for unrecognised bytes, so the detected format alone does not
            // prove that this is an SVG text.
            EXPECT_EQ(std::memcmp(d->data, "<svg", 4), 0) << id;
        }
    }
    EXPECT_GT(svgs, 0);
}

TEST(ImageRegistry, OnlyTheThreeFrameImagesAreNinePatches) {
    const std::set<int> frames = {nameToId("aitrack_select_9"), nameToId("aitrack_tracking_9"),
                                  nameToId("gyroediting_viewfinder_9")};
    // A renamed frame image would turn up here as id 0 and break the comparison.
    EXPECT_EQ(frames, (std::set<int>{3, 4, 121}));
    for (const auto& [id, list] : gImageResources)
        for (const ResourceDescriptor* d : list) EXPECT_EQ(d->ninePatch, frames.count(id) ? 1u : 0u) << id;
}

TEST(ImageFormats, RecognisedFromTheFirstBytes) {
    // The size is given separately because the RIFF case contains zero bytes, where strlen would
    // stop after 4. The SVG case has 16 characters plus its closing zero, hence 17. Truncated
    // signatures such as "RIF" must fall through to Svg.
    struct Case {
        const char* bytes;
        size_t size;
        ImageFormat format;
    } cases[] = {
        {"\x89PNG\r\n\x1a\n", 8, ImageFormat::Png},
        {"\xFF\xD8\xFF\xE0", 4, ImageFormat::Jpeg},
        {"RIFF\0\0\0\0WEBP", 12, ImageFormat::WebP},
        {"<svg width=\"1\"/>", 17, ImageFormat::Svg},
        {"\x89PX", 3, ImageFormat::Svg},
        {"RIF", 3, ImageFormat::Svg},
        {"\xFF", 1, ImageFormat::Svg},
        {"", 0, ImageFormat::Svg},
    };
    for (const Case& c : cases) {
        ResourceDescriptor d{c.size, reinterpret_cast<const unsigned char*>(c.bytes), 0};
        EXPECT_EQ(detectImageFormat(d), c.format) << c.bytes;
    }
}

// Images whose files differ by form: natural size per variant and which variant's file each uses.
TEST(ImageRegistry, FormVariantsHaveTheirSizesAndShareFilesAsListed) {
    // Equal sizes do not imply a shared file: id 3 is 26 by 26 in all three variants, yet "002"
    // says that variant 2 has a file of its own.
    struct Case {
        int id;
        ImageFormat format[3];
        int size[3][2];
        const char* files;  // for variants 0, 1, 2: the variant whose file it uses
    };
    using F = ImageFormat;
    const F S = F::Svg, P = F::Png, W = F::WebP;
    const Case cases[] = {
        {3, {S, S, S}, {{26, 26}, {26, 26}, {26, 26}}, "002"},
        {4, {S, S, S}, {{39, 39}, {39, 39}, {39, 39}}, "002"},
        {25, {P, P, P}, {{512, 1}, {375, 25}, {512, 1}}, "012"},
        {60, {S, S, S}, {{100, 100}, {100, 100}, {100, 100}}, "002"},
        {69, {S, S, S}, {{32, 32}, {32, 32}, {30, 30}}, "002"},
        {70, {S, S, S}, {{78, 78}, {80, 80}, {28, 28}}, "012"},
        {71, {S, S, S}, {{300, 54}, {400, 96}, {200, 48}}, "012"},
        {72, {S, S, S}, {{120, 54}, {150, 80}, {75, 40}}, "012"},
        {73, {S, S, S}, {{120, 54}, {150, 80}, {75, 40}}, "012"},
        {74, {S, S, S}, {{72, 72}, {88, 88}, {40, 40}}, "012"},
        {75, {P, S, S}, {{78, 78}, {88, 88}, {40, 40}}, "012"},
        {77, {S, S, S}, {{96, 96}, {100, 100}, {100, 100}}, "011"},
        {78, {S, S, S}, {{96, 96}, {100, 100}, {100, 100}}, "011"},
        {132, {P, S, S}, {{72, 72}, {56, 56}, {28, 28}}, "012"},
        {136, {S, S, S}, {{72, 72}, {72, 72}, {34, 34}}, "002"},
        {138, {S, S, S}, {{64, 64}, {64, 64}, {30, 30}}, "002"},
        {145, {S, S, S}, {{90, 90}, {88, 88}, {40, 40}}, "012"},
        {153, {S, S, S}, {{90, 90}, {88, 88}, {72, 34}}, "012"},
        {158, {S, S, S}, {{88, 88}, {88, 88}, {40, 40}}, "002"},
        {162, {S, S, S}, {{116, 116}, {112, 112}, {90, 90}}, "012"},
        {163, {S, S, S}, {{90, 90}, {88, 88}, {40, 40}}, "012"},
        {165, {S, S, S}, {{72, 72}, {48, 48}, {34, 34}}, "012"},
        {166, {S, S, S}, {{90, 90}, {88, 88}, {34, 34}}, "012"},
        {172, {S, S, S}, {{116, 116}, {112, 112}, {90, 90}}, "012"},
        {174, {S, S, S}, {{444, 82}, {560, 97}, {280, 48}}, "012"},
        {175, {S, S, S}, {{444, 82}, {560, 97}, {280, 48}}, "012"},
        {179, {S, S, S}, {{56, 56}, {56, 56}, {28, 28}}, "002"},
        {190, {S, S, S}, {{72, 72}, {88, 88}, {88, 88}}, "011"},
        {200, {S, S, S}, {{36, 36}, {48, 48}, {24, 24}}, "012"},
        {204, {S, S, S}, {{24, 100}, {24, 100}, {12, 60}}, "002"},
        {205, {S, S, S}, {{24, 100}, {24, 100}, {12, 60}}, "002"},
        {264, {W, W, W}, {{562, 1000}, {562, 1000}, {1080, 1080}}, "002"},
    };
    std::set<int> varying;
    for (const Case& c : cases) {
        varying.insert(c.id);
        for (int v = 0; v < 3; ++v) {
            const ResourceDescriptor* d = ResourceRegistry::find(c.id, v);
            ASSERT_NE(d, nullptr) << c.id;
            NaturalSize n = naturalSize(*d);
            EXPECT_EQ(n.format, c.format[v]) << c.id << " variant " << v;
            EXPECT_EQ(n.width, c.size[v][0]) << c.id << " variant " << v;
            EXPECT_EQ(n.height, c.size[v][1]) << c.id << " variant " << v;
            // Subtracting '0' turns the digit into a variant index. For id 77 with "011", variant
            // 2 must return the same descriptor as variant 1.
            EXPECT_EQ(d, ResourceRegistry::find(c.id, c.files[v] - '0')) << c.id << " variant " << v;
        }
        // The comparison above proves sharing only. Here each pair with different digits must also
        // differ, so "012" checks three pairs and "002" checks two.
        for (int a = 0; a < 3; ++a) {
            for (int b = a + 1; b < 3; ++b) {
                if (c.files[a] != c.files[b]) {
                    EXPECT_NE(ResourceRegistry::find(c.id, a), ResourceRegistry::find(c.id, b)) << c.id;
                }
            }
        }
    }
    // An id without a row above must use one file throughout, so giving an image a second file
    // calls for a new row. Indexing up to 2 relies on each list having three entries.
    for (const auto& [id, list] : gImageResources) {
        if (varying.count(id)) continue;
        EXPECT_TRUE(list[0] == list[1] && list[1] == list[2]) << id << " should use one file for every form";
    }
}

TEST(ImageRegistry, RasterImagesHaveTheirFormatAndSize) {
    using F = ImageFormat;
    // These 16 PNGs, the three of id 25 and variant 0 of ids 75 and 132 make up the 21 counted
    // elsewhere.
    struct Case {
        const char* name;
        F format;
        int width, height;
    } cases[] = {
        {"camerapanel_cameraitem_icon", F::Png, 100, 100},
        {"camerapanel_helpdialog_icon", F::Png, 200, 200},
        {"camerapanel_phone_preview", F::WebP, 440, 440},
        {"color_correction_temperature_slider", F::Jpeg, 602, 6},
        {"color_correction_tint_slider", F::Jpeg, 602, 6},
        {"export_play_start", F::Png, 48, 48},
        {"export_play_stop", F::Png, 48, 48},
        {"filter_icon_cover", F::Png, 8, 70},
        {"gyroediting_filter_cover", F::Png, 90, 64},
        {"hud_cover_buttom", F::Png, 2, 258},
        {"hud_cover_top", F::Png, 2, 258},
        {"seekbar_default_image", F::Png, 128, 128},
        {"setting_user_tip", F::Png, 161, 161},
        {"setting_watermark_0", F::Png, 120, 120},
        {"setting_watermark_1", F::Png, 120, 120},
        {"setting_watermark_2", F::Png, 120, 120},
        {"setting_watermark_3", F::Png, 120, 120},
        {"setting_watermark_4", F::Png, 120, 120},
        {"setting_watermark_5", F::Png, 120, 120},
    };
    for (const Case& c : cases) {
        int id = nameToId(c.name);
        // This must stop the test for an unknown name, because find returns null for id 0 and its
        // result is dereferenced next.
        ASSERT_NE(id, 0) << c.name;
        NaturalSize n = naturalSize(*ResourceRegistry::find(id, 2));
        EXPECT_EQ(n.format, c.format) << c.name;
        EXPECT_EQ(n.width, c.width) << c.name;
        EXPECT_EQ(n.height, c.height) << c.name;
    }
}

// The texture cache uploads PNGs as 8-bit RGBA; only the seek bar's placeholder is palette-based.
TEST(ImageRegistry, PngFilesAreEightBitRgbaExceptThePalettePlaceholder) {
    const int palette = nameToId("seekbar_default_image");
    std::set<const ResourceDescriptor*> checked;
    for (const auto& [id, list] : gImageResources) {
        for (const ResourceDescriptor* d : list) {
            // The format is tested first so that only PNGs enter the set, and the insert skips
            // files that several variants share. The final count is thus one of distinct files.
            if (detectImageFormat(*d) != ImageFormat::Png || !checked.insert(d).second) continue;
            auto [type, depth] = pngTypeAndDepth(*d);
            EXPECT_EQ(depth, 8) << id;
            // In a PNG header, colour type 3 means palette and 6 means RGBA.
            EXPECT_EQ(type, id == palette ? 3 : 6) << id;
        }
    }
    EXPECT_EQ(checked.size(), 21u);
}

TEST(ImageRegistry, EveryImageDecodesAtItsNaturalSize) {
    for (const auto& [id, list] : gImageResources) {
        for (const ResourceDescriptor* d : list) {
            // An undecodable raster file gives 0 and an SVG without a numeric width or height
            // gives -1, so both fail the checks below.
            NaturalSize n = naturalSize(*d);
            EXPECT_GT(n.width, 0) << id;
            EXPECT_GT(n.height, 0) << id;
        }
    }
}

TEST(FontRegistry, HoldsTheInterfaceFontAsIdOne) {
    ASSERT_EQ(gFontResources.size(), 1u);
    ASSERT_EQ(gFontResources.count(1), 1u);
    const auto& list = gFontResources.at(1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->size, gEmbeddedFontSize);
    // Comparing the pointers shows that the registry refers to the embedded array itself and not
    // to a copy.
    EXPECT_EQ(list[0]->data, gEmbeddedFontData);
    EXPECT_EQ(list[0]->ninePatch, 0u);
    const unsigned char sfnt[4] = {0, 1, 0, 0};
    EXPECT_EQ(std::memcmp(list[0]->data, sfnt, 4), 0);
}

TEST(HudImages, TwentyPngsOfTheirExactSizes) {
    const int sizes[20][2] = {{171, 30},  {114, 68}, {117, 108}, {117, 27},  {120, 120},
                              {170, 90},  {114, 3},  {115, 278}, {35, 278},  {20, 21},
                              {120, 120}, {106, 66}, {254, 33},  {129, 161}, {125, 125},
                              {120, 120}, {480, 42}, {447, 25},  {161, 161}, {126, 122}};
    ASSERT_EQ(gHudImages.size(), 20u);
    // Ids start at 1 and rows at 0, so id 6 is checked against sizes[5], 170 by 90. Finding each
    // of 1 to 20 in a table of 20 entries also rules out other ids.
    for (int id = 1; id <= 20; ++id) {
        ASSERT_EQ(gHudImages.count(id), 1u) << id;
        const auto& list = gHudImages.at(id);
        ASSERT_EQ(list.size(), 1u) << id;
        NaturalSize n = naturalSize(*list[0]);
        EXPECT_EQ(n.format, ImageFormat::Png) << id;
        EXPECT_EQ(n.width, sizes[id - 1][0]) << id;
        EXPECT_EQ(n.height, sizes[id - 1][1]) << id;
        EXPECT_EQ(pngTypeAndDepth(*list[0]), std::make_pair(6, 8)) << id;
    }
}

}  // namespace
