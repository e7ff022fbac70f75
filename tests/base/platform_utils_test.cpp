// Text conversions, thread names, JPEG frame sizes and the trash.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/PlatformUtils.h"
#include "base/RecycleBin.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Exercises text conversion, thread naming, the JPEG size reader and the move to the trash, mostly
// through tables of input and expected result. Text cases are built from raw numbers, so malformed
// sequences can be written out exactly. JPEG cases are either encoded by OpenCV or put together
// byte by byte, written to a temporary folder and read back by path. The trash tests move real
// files and then inspect the folder under XDG_DATA_HOME, which has to be set before they run.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (const int v : values) text.push_back(static_cast<char>(v));
    return text;
}

// Each wchar_t carries one UTF-16 unit. On Linux it is 32 bits wide, which is why a test can also
// put 0x110000, too large for a real unit, into a single element.
std::wstring units(std::initializer_list<int> values) {
    std::wstring text;
    for (const int v : values) text.push_back(static_cast<wchar_t>(v));
    return text;
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& data) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the reader opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

}  // namespace

// Characters above U+FFFF must come out as two units. F0 9F 98 80 is U+1F600; less 0x10000 that
// leaves 0xF600, whose upper ten bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
TEST(TextConversion, Utf8ToUtf16) {
    EXPECT_EQ(utf8ToUtf16(""), L"");
    EXPECT_EQ(utf8ToUtf16("abc"), L"abc");
    EXPECT_EQ(utf8ToUtf16(bytes({0xC3, 0xA9})), units({0xE9}));
    EXPECT_EQ(utf8ToUtf16(bytes({0xE2, 0x82, 0xAC})), units({0x20AC}));
    EXPECT_EQ(utf8ToUtf16(bytes({0xF0, 0x9F, 0x98, 0x80})), units({0xD83D, 0xDE00}));
    EXPECT_EQ(utf8ToUtf16(bytes({0xF4, 0x8F, 0xBF, 0xBF})), units({0xDBFF, 0xDFFF}));  // U+10FFFF
    // Continuation bytes are taken by their low six bits only.
    EXPECT_EQ(utf8ToUtf16(bytes({0xC3, 0x29})), units({0xE9}));

    // These cover sequences that end too early, text that starts with a continuation byte, and
    // 0xF8, which is no valid lead byte.
    const std::string invalid[] = {bytes({0xC3}),
                                   bytes({0x41, 0xE2, 0x82}),
                                   bytes({0x80}),
                                   bytes({0xBF, 0x41}),
                                   bytes({0xF8, 0x80, 0x80, 0x80, 0x80}),
                                   bytes({0xF0, 0x9F, 0x98})};
    for (const auto& text : invalid) {
        EXPECT_EQ(orvex::test::runtimeErrorOf([&] { utf8ToUtf16(text); }), "Invalid UTF-8") << text.size();
    }
    // F4 90 80 80 is well formed but decodes to 0x110000, one past the last code point, so it gets
    // a different message from the malformed input above.
    EXPECT_EQ(orvex::test::runtimeErrorOf([] {
                  utf8ToUtf16(bytes({0xF4, 0x90, 0x80, 0x80}));
              }),
              "Code point out of range");
}

// A high surrogate with a unit after it must be followed by a low one, otherwise the call throws.
// Only at the very end of the text is it let through, as the three bytes of its own value.
TEST(TextConversion, Utf16ToUtf8) {
    EXPECT_EQ(utf16ToUtf8(L""), "");
    EXPECT_EQ(utf16ToUtf8(L"abc"), "abc");
    EXPECT_EQ(utf16ToUtf8(units({0xE9})), bytes({0xC3, 0xA9}));
    EXPECT_EQ(utf16ToUtf8(units({0x20AC})), bytes({0xE2, 0x82, 0xAC}));
    EXPECT_EQ(utf16ToUtf8(units({0xD83D, 0xDE00})), bytes({0xF0, 0x9F, 0x98, 0x80}));
    // A high surrogate at the end and a lone low surrogate stand for themselves.
    EXPECT_EQ(utf16ToUtf8(units({0xD83D})), bytes({0xED, 0xA0, 0xBD}));
    EXPECT_EQ(utf16ToUtf8(units({0xDE00, 0x41})), bytes({0xED, 0xB8, 0x80, 0x41}));
    EXPECT_EQ(orvex::test::runtimeErrorOf([] {
                  utf16ToUtf8(units({0xD83D, 0x41}));
              }),
              "Invalid UTF-16 surrogate pair");
    // A second high surrogate does not count as the missing low half.
    EXPECT_EQ(orvex::test::runtimeErrorOf([] {
                  utf16ToUtf8(units({0xD83D, 0xD83D}));
              }),
              "Invalid UTF-16 surrogate pair");
    EXPECT_EQ(orvex::test::runtimeErrorOf([] { utf16ToUtf8(units({0x110000})); }), "Code point out of range");
}

TEST(TextConversion, RoundTripAndAnsiIdentity) {
    // Mixes characters of one, two, three and four UTF-8 bytes, so the round trip passes through
    // each encoded length.
    const std::string text = "Kamera ü € 你好 😀 ./a\\b";
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(text)), text);
    EXPECT_EQ(utf8ToAnsi(text.c_str()), text);
    EXPECT_EQ(utf8ToAnsi(nullptr), "");
}

// Linux stores at most 15 bytes of a thread name plus the terminator, and rejects longer names
// instead of cutting them. The last case has 14 letters and a two-byte character, 16 bytes in all;
// a cut at 15 would split that character, so 14 remain.
TEST(ThreadName, LongNamesAreCutTo15Bytes) {
    struct Case {
        std::string name;
        std::string stored;
    };
    const Case cases[] = {
        {"MainWindow", "MainWindow"},
        {"FileItemThumbMaker", "FileItemThumbMa"},
        {"decorderPreviewRun", "decorderPreview"},
        {"abcdefghijklmn\xC3\xA9", "abcdefghijklmn"},  // no half character at the cut
    };
    for (const auto& c : cases) {
        bool ok = false;
        char stored[32] = {};
        // Names a thread of its own, so the test runner's thread keeps its name. The thread reads
        // the name back itself, and join makes ok and stored ready to check.
        std::thread worker([&] {
            ok = setThreadName(c.name);
            pthread_getname_np(pthread_self(), stored, sizeof stored);
        });
        worker.join();
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(std::string(stored), c.stored);
    }
}

namespace {

// A baseline JPEG of width x height as OpenCV writes it (SOI, APP0, ..., SOF0, ...).
std::vector<uint8_t> encodeJpeg(int width, int height, bool progressive = false) {
    // cv::Mat takes rows before columns, hence height first.
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(40, 80, 120));
    std::vector<uint8_t> data;
    // A progressive file carries its size in an SOF2 header instead of SOF0, and the reader is
    // expected to report such a file as not found.
    cv::imencode(".jpg", image, data, {cv::IMWRITE_JPEG_PROGRESSIVE, progressive ? 1 : 0});
    return data;
}

// The JPEG with the segments inserted right after SOI.
std::vector<uint8_t> withSegmentsFirst(std::vector<uint8_t> jpeg, const std::vector<uint8_t>& segments) {
    // The offset of 2 skips the SOI marker, which has to stay first in the file.
    jpeg.insert(jpeg.begin() + 2, segments.begin(), segments.end());
    return jpeg;
}

}  // namespace

TEST(JpegSize, FindsTheBaselineFrameHeader) {
    const fs::path dir = orvex::test::tempDir();
    // A segment length counts its own two bytes: 2 plus 6 bytes of payload is the 8 written here.
    // A wrong count would make the scan miss the next marker.
    const std::vector<uint8_t> app1 = {0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0};
    const std::vector<uint8_t> emptySegment = {0xFF, 0xE2, 0x00, 0x02};  // length 2: no payload
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool found;
        int width;
        int height;
    };
    // Sizes above 255, such as 640 (0x0280) and 300 (0x012C), need both bytes of the field, so a
    // reader that used only the low byte would fail.
    const Case cases[] = {
        {"plain.jpg", encodeJpeg(37, 21), true, 37, 21},
        {"app1.jpg", withSegmentsFirst(encodeJpeg(640, 320), app1), true, 640, 320},
        {"empty-segment.jpg", withSegmentsFirst(encodeJpeg(3, 300), emptySegment), true, 3, 300},
        {"progressive.jpg", encodeJpeg(37, 21, true), false, 0, 0},
    };
    for (const auto& c : cases) {
        writeBytes(dir / c.name, c.data);
        int width = 0, height = 0;
        EXPECT_EQ(readJpegSize((dir / c.name).string(), &width, &height), c.found) << c.name;
        // The outputs are compared only on success; this test sets no rule for their values after
        // a failure.
        if (c.found) {
            EXPECT_EQ(width, c.width) << c.name;
            EXPECT_EQ(height, c.height) << c.name;
        }
    }
}

TEST(JpegSize, RejectsOtherAndCorruptFiles) {
    const fs::path dir = orvex::test::tempDir();
    std::vector<uint8_t> png;
    cv::imencode(".png", cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3)), png);
    // After the marker come the length 0x0011, the precision 8, the height 0x0015 (21) and then
    // the width 0x0025 (37). The bytes stop there, short of the stated length, yet that is enough
    // for the reader.
    const std::vector<uint8_t> sof0 = {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x15, 0x00, 0x25};
    auto jpegOf = [](std::vector<uint8_t> body) {
        body.insert(body.begin(), {0xFF, 0xD8});
        return body;
    };
    auto append = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    // Several corrupt segments are followed by the good frame header, so a scan that wrongly
    // carried on and reached it would report 37 x 21 and fail the test. The cut files end inside a
    // field, where the reader must not read past the data.
    const Case cases[] = {
        {"image.png", png},
        {"empty.jpg", {}},
        {"soi-only.jpg", jpegOf({})},
        // Segment lengths below 2 would step backwards; the scan has to end there.
        {"length-0.jpg", jpegOf(append({0xFF, 0xE0, 0x00, 0x00}, sof0))},
        {"length-1.jpg", jpegOf(append({0xFF, 0xE0, 0x00, 0x01}, sof0))},
        // Read as signed bytes this length would be -2 and step back onto its own marker.
        {"length-fffe.jpg", jpegOf(append({0xFF, 0xE0, 0xFF, 0xFE}, sof0))},
        {"no-marker.jpg", jpegOf(append({0x00, 0xE0, 0x00, 0x04, 0, 0}, sof0))},
        {"segment-past-end.jpg", jpegOf({0xFF, 0xE0, 0x10, 0x00, 1, 2, 3})},
        {"cut-in-length.jpg", jpegOf({0xFF, 0xE0, 0x00})},
        {"cut-in-frame-header.jpg", jpegOf({0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x15, 0x00})},
    };
    for (const auto& c : cases) {
        writeBytes(dir / c.name, c.data);
        int width = -1, height = -1;
        EXPECT_FALSE(readJpegSize((dir / c.name).string(), &width, &height)) << c.name;
    }
    int width = 0, height = 0;
    EXPECT_FALSE(readJpegSize((dir / "missing.jpg").string(), &width, &height));
    // The hand-made frame header itself is read right once the corrupt segment is gone.
    writeBytes(dir / "hand.jpg", jpegOf(sof0));
    EXPECT_TRUE(readJpegSize((dir / "hand.jpg").string(), &width, &height));
    EXPECT_EQ(width, 0x25);
    EXPECT_EQ(height, 0x15);
}

namespace {

fs::path trashRoot() {
    return fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
}

// Returns the still encoded value of the Path line, or an empty string if there is none. "\nPath="
// is 6 characters long: in "[Trash Info]\nPath=/a\n" it is found at 12, the value starts at 18 and
// the line ends at 20, which leaves 20 - 12 - 6 = 2 characters.
std::string infoPath(const std::string& trashInfo) {
    const size_t at = trashInfo.find("\nPath=");
    if (at == std::string::npos) return "";
    const size_t end = trashInfo.find('\n', at + 1);
    return trashInfo.substr(at + 6, end - at - 6);
}

}  // namespace

TEST(RecycleBin, MovesFilesAndFoldersToTheUserTrash) {
    const fs::path dir = orvex::test::tempDir();
    std::ofstream(dir / "clip 1.mp4") << "one";
    fs::create_directories(dir / "folder/inner");
    std::ofstream(dir / "folder/inner/x.txt") << "x";

    // One path is absolute and one relative. "folder" is found only if the current directory is
    // dir, and its info file must still record the absolute path.
    ASSERT_TRUE(moveToRecycleBin({(dir / "clip 1.mp4").string(), "folder"}));
    EXPECT_FALSE(fs::exists(dir / "clip 1.mp4"));
    EXPECT_FALSE(fs::exists(dir / "folder"));
    EXPECT_EQ(orvex::test::readFile(trashRoot() / "files/clip 1.mp4"), "one");
    EXPECT_EQ(orvex::test::readFile(trashRoot() / "files/folder/inner/x.txt"), "x");

    const std::string info = orvex::test::readFile(trashRoot() / "info/clip 1.mp4.trashinfo");
    // Searching backwards from position 0 can match only there, so this is a starts-with test.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
    EXPECT_EQ(infoPath(info), percentEncodePath((dir / "clip 1.mp4").string()));
    // Checks the encoding against a literal, since the line above uses percentEncodePath for its
    // expected value.
    EXPECT_NE(infoPath(info).find("clip%201.mp4"), std::string::npos);
    const size_t date = info.find("\nDeletionDate=");
    ASSERT_NE(date, std::string::npos);
    // The time of deletion varies, so only the length is compared. The sample date stands for the
    // fixed-width format, and the equal length also shows that nothing follows the date line.
    EXPECT_EQ(info.size() - date, std::string("\nDeletionDate=2026-12-21T18:40:00\n").size());
    EXPECT_EQ(infoPath(orvex::test::readFile(trashRoot() / "info/folder.trashinfo")),
              percentEncodePath((dir / "folder").string()));

    // A second item of the same name gets a name of its own.
    std::ofstream(dir / "clip 1.mp4") << "two";
    // The number goes after the whole file name, extension included, and the info file takes the
    // same new name so that the two still belong together. The earlier item must keep its content.
    ASSERT_TRUE(moveToRecycleBin({(dir / "clip 1.mp4").string()}));
    EXPECT_EQ(orvex::test::readFile(trashRoot() / "files/clip 1.mp4"), "one");
    EXPECT_EQ(orvex::test::readFile(trashRoot() / "files/clip 1.mp4.2"), "two");
    EXPECT_TRUE(fs::exists(trashRoot() / "info/clip 1.mp4.2.trashinfo"));
}

TEST(RecycleBin, NothingMovesWhenAnItemIsMissing) {
    const fs::path dir = orvex::test::tempDir();
    std::ofstream(dir / "keep.jpg") << "k";
    // The existing file is listed first, so moving items one by one until one fails would already
    // have put it in the trash.
    EXPECT_FALSE(moveToRecycleBin({(dir / "keep.jpg").string(), (dir / "missing.jpg").string()}));
    EXPECT_TRUE(fs::exists(dir / "keep.jpg"));
    EXPECT_FALSE(fs::exists(trashRoot() / "files/keep.jpg"));
    // The root directory is refused, while an empty list counts as success.
    EXPECT_FALSE(moveToRecycleBin({"/"}));
    EXPECT_TRUE(moveToRecycleBin({}));
}
