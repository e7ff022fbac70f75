// The export dialogs' rules without a window: the software-encoder decision by device model and
// the option rows of "use_ffmpeg_encoder", the file-size estimate's text, the bit rate and flat
// size arithmetic, and the options offered by the media's frame rate and height.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "base/CommandLine.h"
#include "base/LocalizationTable.h"
#include "export/ExportSettingBase.h"
#include "export/ExportSettingPanoJpg.h"
#include "export/ExportSettingPanoMp4.h"
#include "export/SofterEncoderInfo.h"
#include "tests/player/TestOptions.h"

namespace {

// Feeds the export rules literal inputs and compares their results, mainly by looping over case
// tables whose failures are labelled with the row concerned. The encoder decision reads its option
// from the process-wide command line, so its test sets the option before each call and a guard
// clears it at the end. The texts depend on a process-wide language in the same way, which the
// text tests choose before they look anything up. Option lists are flattened into one string, so
// that captions, values and order are compared together.
void setOptions(const std::vector<std::string>& options) {
    orvex::test::setProgramOptions(options);
}

// The height follows from the width by integer division, so 5759 gives 2879. Flat cases get a 2:1
// size too, which leaves the pano flag as the only difference between a flat row and its panorama
// twin.
StitchVideo::ExportInfo exportOf(const std::string& codec, int width, float fps, bool pano) {
    StitchVideo::ExportInfo info;
    info.codec = codec;
    info.width = width;
    info.height = width / 2;
    info.fps = fps;
    info.isPano = pano;
    return info;
}

// Clears the options in its destructor, so they are reset however the test body is left and the
// last row's option does not reach the tests that run afterwards.
struct Options {
    ~Options() { setOptions({}); }
};

}  // namespace

TEST(SofterEncoder, DecisionTable) {
    Options restore;
    struct Case {
        const char* device;
        const char* option;  // "use_ffmpeg_encoder"; null: not given
        const char* codec;
        int width;
        float fps;
        bool pano;
        bool expected;
    };
    // Rows come in near pairs that pin each limit: 5760 passes and 5759 does not, 10 fps passes
    // and 9.9 does not. The built-in rows have no slack in width, unlike the option rows, where
    // 5760 - 20 = 5740 still passes. For kind 2 the limit is 2 * 1920 - 20 = 3820, and the written
    // 100 plays no part.
    const Case cases[] = {
        {"TFY-AN00", nullptr, "", 0, 0, false, true},  // always, even without a codec
        {"Pixel 5", nullptr, "h264", 5760, 10, true, true},
        {"Pixel 5", nullptr, "h264", 5760, 10, false, false},  // the rows are for panoramas
        {"Pixel 5", nullptr, "h264", 5759, 10, true, false},
        {"Pixel 5", nullptr, "h264", 5760, 9.9f, true, false},
        {"Pixel 5", nullptr, "H264", 5760, 10, true, false},  // codec names compare exactly
        {"PJV110", nullptr, "h265", 5760, 30, true, false},   // only an H.264 row
        {"PJV110", nullptr, "h264", 5760, 30, true, true},
        {"MAA-AN00", nullptr, "h265", 3840, 60, true, true},
        {"MAA-AN00", nullptr, "h265", 3840, 50, true, false},
        {"Unknown", nullptr, "h264", 7680, 120, true, false},
        {"", nullptr, "h264", 7680, 120, true, false},
        // Option rows apply to every model, with 20 pixels to spare.
        {"Unknown", "h264_1-5760*2880_1_30", "h264", 5740, 30, true, true},
        {"Unknown", "h264_1-5760*2880_1_30", "h264", 5739, 30, true, false},
        {"Unknown", "h264_1-5760*2880_1_30", "h264", 5760, 29, true, false},
        {"Unknown", "h264_1-5760*2880_0_30", "h264", 5760, 30, true, false},
        {"Unknown", "h264_1-5760*2880_0_30", "h264", 5760, 30, false, true},
        // Kind 2: the width is twice the height, whatever is written.
        {"Unknown", "h265_2-100*1920_1_10", "h265", 3820, 10, true, true},
        {"Unknown", "h265_2-100*1920_1_10", "h265", 3819, 10, true, false},
        {"Pixel 5", "[h265_1-9000*4500_1_10]", "h264", 5760, 10, true, true},  // the table still holds
    };
    for (const Case& c : cases) {
        // A null option is printed as "-", because appending a null pointer to a std::string is
        // undefined behaviour.
        SCOPED_TRACE(std::string(c.device) + " " + (c.option ? c.option : "-") + " " + c.codec + " " +
                     std::to_string(c.width) + " " + std::to_string(c.fps));
        if (c.option) {
            setOptions({std::string("--use_ffmpeg_encoder=") + c.option});
        } else {
            // An empty list is set explicitly, so a row without an option does not depend on which
            // row ran before it.
            setOptions({});
        }
        EXPECT_EQ(IsSofterEncoderType(c.device, exportOf(c.codec, c.width, c.fps, c.pano)), c.expected);
    }
}

// Calls the parser directly with the option's text, so the command line takes no part here and no
// guard is needed.
TEST(SofterEncoder, OptionRows) {
    struct Row {
        int width, height;
        std::string codec;
        int fps;
        bool pano;
    };
    struct Case {
        const char* text;
        std::vector<Row> rows;
    };
    // The second record is of kind 2: its written width 17 is dropped and 2 * 1920 = 3840 is
    // expected instead. Its flag 0 makes it a flat row.
    const std::vector<Row> two = {{5760, 2880, "h264", 30, true}, {3840, 1920, "h265", 60, false}};
    // The 32-bit limit is 2147483647. 99999999999 exceeds it as written, while 1500000000 fits and
    // only its double, 3000000000, does not. Records may be separated by a comma, a semicolon or
    // other text.
    const Case cases[] = {
        {"h264_1-5760*2880_1_30,h265_2-17*1920_0_60", two},
        {"[h264_1-5760*2880_1_30,h265_2-17*1920_0_60]", two},
        // Text between records is ignored.
        {"[h264_1-5760*2880_1_30] junk [h265_2-17*1920_0_60]", two},
        // One bracket comes off at each end, no more: "[[" leaves one, which the search skips.
        {"[[h264_1-5760*2880_1_30]]", {{5760, 2880, "h264", 30, true}}},
        {"h264_1-5760*2880_7_30", {{5760, 2880, "h264", 30, true}}},  // any non-zero flag: panorama
        {"no records here", {}},
        {"h264_1-5760*2880_1", {}},  // incomplete
        // Numbers beyond 32 bits are skipped (and logged), never thrown; the next record stays.
        {"h264_1-99999999999*2880_1_30;h265_1-3840*1920_1_60", {{3840, 1920, "h265", 60, true}}},
        {"h264_1-5760*2880_1_99999999999", {}},
        {"h264_2-1*1500000000_1_30", {}},  // twice the height does not fit either
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<SofterEncoderInfo> rows = parseSofterEncoderRows(c.text);
        // Must be fatal: the loop below indexes the expected rows by the parsed count, so a
        // surplus record would read past their end.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].width, c.rows[i].width) << i;
            EXPECT_EQ(rows[i].height, c.rows[i].height) << i;
            EXPECT_EQ(rows[i].codec, c.rows[i].codec) << i;
            EXPECT_EQ(rows[i].fps, c.rows[i].fps) << i;
            EXPECT_EQ(rows[i].pano, c.rows[i].pano) << i;
        }
    }
}

// TFY-AN00 must be absent from the table although the decision test expects true for it, so that
// model is decided apart from the rows. A model added to the table changes the count here.
TEST(SofterEncoder, TheTableHoldsElevenModels) {
    const auto& table = gSofterEncoderTable();
    EXPECT_EQ(table.size(), 11u);
    EXPECT_EQ(table.count("TFY-AN00"), 0u);
    for (const auto& [model, rows] : table) {
        for (const SofterEncoderInfo& row : rows) EXPECT_TRUE(row.pano) << model;
    }
    // The size is asserted before index 1 is used. A missing model makes at() throw, which gtest
    // reports as a failure of this test.
    ASSERT_EQ(table.at("OXF-AN00").size(), 2u);
    EXPECT_EQ(table.at("OXF-AN00")[1].codec, "h265");
    EXPECT_EQ(table.at("OXF-AN00")[1].fps, 10);
    EXPECT_EQ(table.at("OXF-AN00")[1].width, 3840);
}

TEST(ExportFileSize, Text) {
    setLanguage("en");
    // The prefix is looked up after the language is set and ends in the space that separates it
    // from the number. Checking it against the literal text keeps a missing translation from
    // passing unnoticed on both sides of the later comparison.
    const std::string prefix = std::string(getLocalizedText("fileSizeToInfo")) + " ";
    EXPECT_EQ(prefix, "File size is approximately: ");
    struct Case {
        int64_t durationUs;
        int64_t bitrate;
        const char* text;
    };
    // The size is microseconds / 1000000 * bits per second / 8, in binary units: 8 s at 1048576
    // bit/s is 1048576 bytes, shown as 1.00MB. 10486 bytes are about 0.01 MiB, which gives
    // 1023.99. In the last row the product of duration and rate is about 7.7e18, which still fits
    // in a signed 64-bit integer.
    const Case cases[] = {
        {10'000'000, 0, "0.00MB"},  // the photo dialog's record
        {0, 100'000'000, "0.00MB"},
        {8'000'000, 1'048'576, "1.00MB"},
        // 1023.99 MiB stays in MiB; exactly 1024 MiB is 1.00 GiB.
        {1'000'000, 8LL * 1024 * 1024 * 1024 - 8 * 10486, "1023.99MB"},
        {1'000'000, 8LL * 1024 * 1024 * 1024, "1.00GB"},
        {2'000'000, 8LL * 1024 * 1024 * 1024, "2.00GB"},
        // An hour of the largest panorama at the top H.264 rate: no overflow, no lost digits.
        {3'600'000'000LL, 442'368'000, "185.39GB"},
        {3'600'000'000LL, INT32_MAX, "900.00GB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Editor::exportFileSizeText(c.durationUs, c.bitrate), prefix + c.text)
            << c.durationUs << " " << c.bitrate;
    }
}

TEST(ExportArithmetic, BitRateAndFlatSize) {
    struct Rate {
        int w, h, fps;
        double factor;
        bool h264;
        int32_t expected;
    };
    // The expected rates are width * height * fps / 6, times the factor, and times 1.6 for H.264:
    // 5760 * 2880 * 30 / 6 = 82944000, and 132710400 with H.264. In the 100 fps row the quotient
    // is cut to 1193608533 before the 1.6, which is why the result ends in 652 and not 653. At 120
    // fps the result would be 2291728384, so it is capped.
    const Rate rates[] = {
        {5760, 2880, 30, 1.0, false, 82'944'000},
        {5760, 2880, 30, 1.0, true, 132'710'400},
        {3840, 1920, 30, 0.75, false, 27'648'000},
        {3840, 2160, 60, 0.6, false, 49'766'400},
        {11968, 5984, 100, 1.0, true, 1'909'773'652},
        {11968, 5984, 120, 1.0, true, INT32_MAX},  // beyond 32 bits: the largest rate
        {0, 0, 0, 1.0, true, 0},
    };
    for (const Rate& r : rates)
        EXPECT_EQ(Editor::exportVideoBitrate(r.w, r.h, r.fps, r.factor, r.h264), r.expected)
            << r.w << "x" << r.h;

    // An index outside the known choices, negative ones included, falls back to the full rate
    // instead of failing.
    for (int i : {-1, 3, 100}) EXPECT_EQ(Editor::exportBitrateFactor(i), 1.0) << i;
    EXPECT_EQ(Editor::exportBitrateFactor(0), 0.6);
    EXPECT_EQ(Editor::exportBitrateFactor(1), 0.75);

    struct Size {
        int r;
        float aspect;
        bool rule43;
        int w, h;
    };
    // The resolution is normally the shorter side: 1080 at 0.5625 gives 1080 wide and 1080 /
    // 0.5625 = 1920 high. With the 4:3 rule, 2160 becomes 3840x2880 rather than 2880x2160, while
    // 1440 keeps its plain 1920x1440. 1080 * 2.333333 is just under 2520, so cutting off the
    // fraction would miss the expected width.
    const Size sizes[] = {
        {1080, 1.7777778f, true, 1920, 1080},  {2160, 1.3333334f, true, 3840, 2880},
        {2160, 1.3333334f, false, 2880, 2160}, {1440, 1.3333334f, true, 1920, 1440},
        {1080, 0.5625f, true, 1080, 1920},     {1080, 1.0f, true, 1080, 1080},
        {2160, 3.0f, true, 6480, 2160},        {1080, 2.333333f, true, 2520, 1080},
    };
    for (const Size& s : sizes) {
        int32_t w = 0, h = 0;
        Editor::flatExportSize(s.r, s.aspect, s.rule43, w, h);
        EXPECT_EQ(w, s.w) << s.r << " " << s.aspect;
        EXPECT_EQ(h, s.h) << s.r << " " << s.aspect;
    }
}

namespace {

// Joins the items as "text=value" with commas, for example "30fps=30,60fps=60", so one comparison
// covers the captions, the stored values, their order and their number.
std::string captions(const std::vector<Editor::SettingToggleItem>& items) {
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : ",") + item.text + "=" + std::to_string(item.userData);
    return out;
}

}  // namespace

TEST(ExportOptions, ByTheMediasFrameRateAndHeight) {
    struct Fps {
        float f;
        const char* flat;
        const char* pano;
    };
    // Flat video gets a second, doubled rate for media around 25 and 30 fps, whereas a panorama is
    // offered one rate throughout. The step to 100 lies just above 80: 80 still gives 60, and 80.5
    // gives 100.
    const Fps rates[] = {
        {120, "100fps=100", "100fps=100"},     {80.5f, "100fps=100", "100fps=100"},
        {80, "60fps=60", "60fps=60"},          {50, "60fps=60", "60fps=60"},
        {45, "30fps=30,60fps=60", "30fps=30"}, {29.97f, "30fps=30,60fps=60", "30fps=30"},
        {26, "25fps=25,50fps=50", "25fps=25"}, {20, "10fps=10", "10fps=10"},
        {0, "10fps=10", "10fps=10"},  // a probe that found no rate
    };
    for (const Fps& r : rates) {
        EXPECT_EQ(captions(Editor::videoExportFpsItems(r.f, false)), r.flat) << r.f;
        EXPECT_EQ(captions(Editor::videoExportFpsItems(r.f, true)), r.pano) << r.f;
    }
    struct Res {
        int h;
        bool pano, ios;
        const char* items;
    };
    // The limits are exclusive: 1500 and 2500 stay in the lower group, 1501 and 2501 move up. The
    // value is the output height, so 4K means 1920 for a 2:1 panorama but 2160 for flat video. The
    // ios flag removes 5.7K from the panorama list and leaves the flat list as it is.
    const Res sizes[] = {
        {0, false, false, "1080P=1080"},
        {1500, true, false, "2.5K=1280"},
        {1501, false, false, "1080P=1080,2.7K=1440"},
        {2500, true, false, "4K=1920"},
        {2501, false, false, "1080P=1080,2.7K=1440,4K=2160"},
        {2880, true, false, "4K=1920,5.7K=2880"},
        {2880, true, true, "4K=1920"},
        {2880, false, true, "1080P=1080,2.7K=1440,4K=2160"},
    };
    // On failure the height and the panorama flag are printed without a gap, so 28801 means height
    // 2880 with the flag set.
    for (const Res& s : sizes)
        EXPECT_EQ(captions(Editor::videoExportResolutionItems(s.h, s.pano, s.ios)), s.items) << s.h << s.pano;

    EXPECT_EQ(captions(Editor::photoExportResolutionItems(5760, false)), "2.7K=1440,4K=2160");
    // 5460 is the smallest value that brings the 12K entry; 5459 below must not offer it.
    EXPECT_EQ(captions(Editor::photoExportResolutionItems(5460, true)), "4K=1920,5.7K=2880,12K=5984");
    EXPECT_EQ(captions(Editor::photoExportResolutionItems(5459, true)), "4K=1920,5.7K=2880");
    EXPECT_EQ(captions(Editor::photoExportResolutionItems(2501, true)), "4K=1920,5.7K=2880");
    EXPECT_EQ(captions(Editor::photoExportResolutionItems(2000, true)), "4K=1920");
}

// Every text the dialogs show is translated: the CJK columns carry no Latin words (but "HD"),
// the European ones differ from English but for words the languages share.
TEST(ExportDialogTexts, EveryLanguageHasItsOwnText) {
    const char* tags[] = {"PreExportInfo",
                          "exportOption",
                          "exportTypeInfo",
                          "flatOption",
                          "panoOption",
                          "resolutionInfo",
                          "hdResMemoryCostInfo",
                          "fpsInfo",
                          "fpsBoostedFluencyInfo",
                          "bitrateInfo",
                          "lowInfo",
                          "mediumInfo",
                          "highInfo",
                          "bitrateQualityInfo",
                          "video_encode_tip",
                          "save_storage_tip",
                          "better_compatibility_tip",
                          "notifiInfo",
                          "hdExportCompatibilityInfo",
                          "hdExportDeviceinfo",
                          "fileSizeToInfo",
                          "ExportFlatVideoTip",
                          "ExportPanoVideoTip",
                          "ExportFlatJpgTip",
                          "ExportPanoJpgTip"};
    // Holds English texts, not tags, since the comparison below looks up english[i]. A European
    // translation may equal these words and still pass.
    const std::vector<std::string> shared = {"Panorama", "FPS", "Bitrate"};
    std::vector<std::string> english;
    setLanguage("en");
    // Stored as std::string copies, because the language is switched before they are compared.
    for (const char* tag : tags) english.push_back(getLocalizedText(tag));
    for (const char* language : {"zh-CN", "zh-TW", "ja", "ko", "de", "es", "fr", "it", "pt"}) {
        setLanguage(language);
        // Decided by the first letter of the language tag alone, so a new language starting with
        // z, j or k would be held to the no-Latin-letters rule.
        const bool cjk = language[0] == 'z' || language[0] == 'j' || language[0] == 'k';
        for (size_t i = 0; i < english.size(); ++i) {
            std::string text = getLocalizedText(tags[i]);
            SCOPED_TRACE(std::string(language) + " " + tags[i] + ": " + text);
            // Needed on its own, because an empty text would pass both the letter scan and the
            // comparison with English.
            EXPECT_FALSE(text.empty());
            if (cjk) {
                // Searches from the start after each removal until no "HD" is left, so the scan
                // below sees only letters that are not allowed.
                for (size_t at; (at = text.find("HD")) != std::string::npos;) text.erase(at, 2);
                // Scanning bytes is enough for UTF-8: the bytes of a multi-byte character all have
                // the high bit set and cannot fall in the ASCII letter ranges.
                for (char ch : text) EXPECT_FALSE((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'));
            } else if (std::find(shared.begin(), shared.end(), english[i]) == shared.end()) {
                EXPECT_NE(text, english[i]);
            }
        }
    }
    // The language outlives this test, so English is put back for whatever runs next in the
    // process.
    setLanguage("en");
}
