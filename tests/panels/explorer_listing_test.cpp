// The explorer's listing, grid, history, texts and card scan, without a window: small folders
// made here, dates handed in by a fake reader so the order is known.
#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "panels/CameraCardScanner.h"
#include "panels/ExplorerGrid.h"
#include "panels/ExplorerHistory.h"
#include "panels/ExplorerListing.h"
#include "panels/ExplorerPanel.h"
#include "panels/ExplorerTexts.h"
#include "base/LocalizationTable.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace Editor;

namespace {

// Makes missing parent folders first, because opening the stream would otherwise fail without a
// word. The stream is a temporary, so it is flushed and closed when the statement ends, and the
// one-byte file is on disk before a listing reads the folder.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Keeps the order of the entries, so the tests can check sorting by comparing plain names.
std::vector<std::string> names(const std::vector<ExplorerEntry>& entries) {
    std::vector<std::string> out;
    for (const ExplorerEntry& e : entries) out.push_back(e.path.filename().string());
    return out;
}

// Dates by name; unknown names are undated.
ExplorerDateReader datesOf(std::map<std::string, std::string> dates) {
    // The map is captured by copy because the reader outlives the parameter. The second argument
    // is ignored, so a file's real time on disk can't influence the order. The fallback is the
    // same text makeDateText gives when it finds no date.
    return [dates](const std::string& name, const std::string&) {
        auto it = dates.find(name);
        return it == dates.end() ? std::string("1901-01-01 00:00:00") : it->second;
    };
}

}  // namespace

TEST(ExplorerListing, KindsAndWhatGetsNoTile) {
    // Each test works in its own subfolder of the temp folder, so one test's files don't show up
    // in another's listing.
    const fs::path dir = orvex::test::tempDir() / "kinds";
    // b_s.MP4 checks the suffix together with an upper-case extension, and rec/0.mp4 makes a
    // folder that must count as a recording.
    for (const char* f :
         {"a.mp4", "b_s.MP4", "c.jpg", "d.txt", ".hidden.jpg", "x_preview.mp4", "rec/0.mp4", "e.jpeg"})
        touch(dir / f);
    const auto entries = listExplorerEntries(dir.string(), {}, datesOf({}));
    // Keyed by name, so the comparison below doesn't depend on the listing's order.
    std::map<std::string, int> kinds;
    for (const ExplorerEntry& e : entries) kinds[e.path.filename().string()] = explorerItemKind(e.path);
    // d.txt and e.jpeg are no media and are dropped by the listing; the hidden file and the
    // preview are listed but get no tile.
    const std::map<std::string, int> expected{{"a.mp4", FlatVideo}, {"b_s.MP4", PanoVideo},
                                              {"c.jpg", Photo},     {"rec", PanoVideo},
                                              {".hidden.jpg", -1},  {"x_preview.mp4", -1}};
    // Comparing whole maps catches a missing entry as well as an unexpected one. It also guards
    // the loop below, which would pass without checking anything if rec were not listed.
    EXPECT_EQ(kinds, expected);
    for (const ExplorerEntry& e : entries) {
        if (e.path.filename() == "rec") EXPECT_FALSE(e.isDir) << "a recording sits among the dated files";
    }
}

TEST(ExplorerListing, FoldersFirstCaseSensitiveThenNewestFirstUndatedLast) {
    const fs::path dir = orvex::test::tempDir() / "order";
    // The case of these two names matters: 'B' is 0x42 and 'a' is 0x61, so byte order puts B
    // first, where an order that ignores case would put a first.
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "B");
    for (const char* f : {"june20.mp4", "june03.jpg", "may31.mp4", "nodate.jpg"}) touch(dir / f);
    // may31 has the latest time of day but the earliest day, so it must still come after june03.
    // nodate.jpg is not in the map, gets the 1901 fallback and so falls to the end.
    const auto entries = listExplorerEntries(dir.string(), {},
                                             datesOf({{"june20.mp4", "2024-06-20 10:00:00"},
                                                      {"june03.jpg", "2024-06-03 09:00:00"},
                                                      {"may31.mp4", "2024-05-31 23:59:59"}}));
    EXPECT_EQ(names(entries),
              (std::vector<std::string>{"B", "a", "june20.mp4", "june03.jpg", "may31.mp4", "nodate.jpg"}));
}

TEST(ExplorerListing, DateComparisonTable) {
    // Sets just the name, the folder flag and the date text, so comparisons need no files on disk.
    auto entry = [](const char* name, bool dir, const char* date) {
        ExplorerEntry e;
        e.path = name;
        e.isDir = dir;
        e.dateText = date;
        return e;
    };
    struct Case {
        ExplorerEntry a, b;
        bool aFirst;
    };
    // The first case gives the file a date far ahead and the folder none, so the folder flag must
    // win before dates are looked at. In the fourth, one date is a prefix of the other, and the
    // longer text counts as newer.
    const Case cases[] = {
        {entry("z", true, ""), entry("a", false, "2030-01-01 00:00:00"), true},      // folders first
        {entry("B", true, ""), entry("a", true, ""), true},                          // byte order
        {entry("x", false, "2024-06-20"), entry("y", false, "2024-06-03"), true},    // newest first
        {entry("x", false, "2024-06-20 1"), entry("y", false, "2024-06-20"), true},  // longer first
        {entry("x", false, "2024-06-20"), entry("y", false, "2024-06-20"), false},   // equal: stable
    };
    for (const Case& c : cases) {
        // Equal dates must give false. A comparator that answered true for equal entries would
        // break the strict ordering that the standard sort functions require.
        EXPECT_EQ(compareEntriesByDate(c.a, c.b), c.aFirst) << c.a.path << " / " << c.b.path;
    }
}

TEST(ExplorerListing, CameraNamesAndNetworkPaths) {
    // The digits split as 24-06-20 and 08:37:05, the century is added and the trailing 123 is
    // dropped. The path does not exist, so the name alone has to supply the date.
    EXPECT_EQ(makeDateText("240620_083705123_u", "/none"), "2024-06-20 08:37:05");
    EXPECT_EQ(makeDateText("no_date_here.jpg", "/none/such.jpg"), "1901-01-01 00:00:00");
    EXPECT_TRUE(isNetworkPath("\\\\server\\share"));
    // The literal is two backslashes with no server name after them, which is not enough for a
    // network path.
    EXPECT_FALSE(isNetworkPath("\\\\"));
    // A share mounted through gvfs looks like a local absolute path but still has to count as a
    // network path.
    EXPECT_TRUE(isNetworkPath("/run/user/1/gvfs/smb://host/x"));
    EXPECT_FALSE(isNetworkPath("/home/user"));
}

TEST(ExplorerListing, CameraFolderListsItsThreeFoldersAndFavouritesOnlyWhatExists) {
    const fs::path card = orvex::test::tempDir() / "card";
    // The marker lies beside DCIM, in the card's root, while the folder being tested and listed is
    // DCIM itself.
    touch(card / ".panoramic_files_and_keep_me.txt");
    touch(card / "DCIM/video/v.mp4");
    touch(card / "DCIM/photo/p.jpg");
    touch(card / "DCIM/stitch/s_s.mp4");
    // This folder is not one of the three, so o.mp4 must be absent from the list below.
    touch(card / "DCIM/other/o.mp4");
    EXPECT_TRUE(isCameraStorageFolder(card / "DCIM"));
    auto listed = names(listExplorerEntries((card / "DCIM").string(), {}, datesOf({})));
    // The three files share the fallback date, so their order in the listing says nothing; sorting
    // the names makes the comparison steady.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"p.jpg", "s_s.mp4", "v.mp4"}));

    // Has to come after the listing above, which relies on DCIM being recognised as a camera
    // folder.
    fs::remove(card / ".panoramic_files_and_keep_me.txt");
    EXPECT_FALSE(isCameraStorageFolder(card / "DCIM")) << "a card without the marker file is no camera card";

    // The file itself is never created here. The path selects the favourites listing, and the
    // entries come from the second argument.
    const fs::path favorites = orvex::test::tempDir() / "data/collect.txt";
    EXPECT_EQ(names(listExplorerEntries(
                  favorites.string(), {(card / "DCIM/photo/p.jpg").string(), "/gone/away.mp4"}, datesOf({}))),
              (std::vector<std::string>{"p.jpg"}));
}

TEST(ExplorerGrid, ColumnsAndStep) {
    struct Case {
        float width, scale;
        int columns;
        float step;
    };
    // Columns follow one per full 120 points times the scale, and never fewer than one: 479 gives
    // 3 and 500 gives 4. The step is the tile width plus an equal share of what is left. At scale
    // 2 a tile is 216 wide, so (1000 - 864) / 3 + 216 = 261.333.
    const Case cases[] = {
        {500, 1, 4, 130.667f},  // (500 - 432) / 3 + 108
        {479, 1, 3, 185.5f},   {1000, 2, 4, 261.333f},
        {239, 1, 1, 120.0f},  // below two columns: no gap to divide by
        {0, 1, 1, 120.0f},
    };
    for (const Case& c : cases) {
        const ExplorerGridColumns got = explorerGridColumns(c.width, c.scale);
        EXPECT_EQ(got.count, c.columns) << c.width;
        // The expected steps are thirds rounded to three decimals, so an exact comparison would
        // fail.
        EXPECT_NEAR(got.step, c.step, 0.01f) << c.width;
    }
}

TEST(ExplorerGrid, HeadersStartRowsAndHiddenRowsGoAway) {
    // header, 5 tiles (4 fit), hidden tile, header, tile — at 500 points.
    std::vector<ExplorerGridRow> rows = {{true, true},   {false, true}, {false, true},
                                         {false, true},  {false, true}, {false, true},
                                         {false, false}, {true, true},  {false, true}};
    const auto places = explorerGridPlaces(rows, 500, 1);
    // Heights run downwards from 0 into negative numbers: y1 is the top edge and y0 the bottom.
    // The header is 56 high, so the first tile row starts at -56.
    EXPECT_EQ(places[0].y1, 0);
    EXPECT_EQ(places[0].y0, -56);
    EXPECT_EQ(places[1].x0, 0);
    // The step of 130.667 is cut to 130 before it is multiplied. The fourth tile therefore starts
    // at 3 * 130 = 390, not 392, and ends 108 further on at 498.
    EXPECT_EQ(places[2].x0, 130);
    EXPECT_EQ(places[4].x0, 390);
    EXPECT_EQ(places[4].x1, 498);
    EXPECT_EQ(places[5].x0, 0) << "the fifth tile starts a new row";
    EXPECT_EQ(places[5].y1, -56 - 168);
    // A hidden row still has a place in the result, so indexes match the input, but it is parked
    // above the top edge at 0.
    EXPECT_EQ(places[6].y0, 1000);
    EXPECT_EQ(places[7].y1, -56 - 168 - 168) << "a header after a part row starts a new row";
    EXPECT_EQ(places[8].y1, -56 - 168 - 168 - 56);
    // One column: every tile its own row.
    const auto narrow = explorerGridPlaces({{false, true}, {false, true}}, 200, 1);
    EXPECT_EQ(narrow[1].x0, 0);
    EXPECT_EQ(narrow[1].y1, -168);
}

TEST(ExplorerHistory, VisitBackForwardAndLimits) {
    ExplorerHistory h;
    EXPECT_FALSE(h.back());
    EXPECT_FALSE(h.forward());
    EXPECT_EQ(h.previous(), nullptr);
    h.visit("/a");
    h.visit("/b");
    h.visit("/c");
    EXPECT_FALSE(h.forward()) << "forward on the last entry does nothing";
    // An assertion that stops the test, since the steps after it depend on the position having
    // moved.
    ASSERT_TRUE(h.back());
    EXPECT_EQ(*h.current(), "/b");
    // Visiting the folder that is already current must neither add an entry nor drop /c, which
    // still lies ahead; hence the size stays 3.
    h.visit("/b");  // the panel built by back finds its folder there
    EXPECT_EQ(h.size(), 3u);
    ASSERT_TRUE(h.back());
    EXPECT_FALSE(h.back()) << "back on the first entry does nothing";
    EXPECT_EQ(*h.next(), "/b");
    // The position is on /a here, so /b and /c are dropped and /d is added, leaving two entries.
    h.visit("/d");  // a new folder drops what lay ahead
    EXPECT_EQ(h.size(), 2u);
    EXPECT_EQ(*h.previous(), "/a");
    EXPECT_EQ(h.next(), nullptr);
    h.clear();
    EXPECT_TRUE(h.empty());
}

TEST(ExplorerTexts, Durations) {
    // Times are in microseconds. Minutes are not carried into hours, and part seconds are cut, not
    // rounded: 61.5 seconds gives 01:01. The LL suffix is needed because 4987 * 1000000 does not
    // fit in 32 bits.
    const std::pair<int64_t, const char*> cases[] = {{(83 * 60 + 7) * 1000000LL, "83:07"},
                                                     {(100 * 60 + 5) * 1000000LL, "100:05"},
                                                     {999999, "00:00"},
                                                     {61500000, "01:01"}};
    for (const auto& [us, text] : cases) EXPECT_EQ(durationText(us), text) << us;
}

TEST(ExplorerTexts, MessagesAndMonthsAsEachLanguageWritesThem) {
    // The texts must be loaded before setLanguage can choose among them.
    loadLocalization();
    struct Case {
        const char* language;
        std::string deleteOne, deleteThree, copiedOne, month;
    } cases[] = {
        {"en", "Delete zz_delete_me.jpg?", "Delete 3 file(s)?", "holiday_beach.jpg Copied", "June 2025"},
        {"de", "Löschen zz_delete_me.jpg?", "Löschen 3 Datei(en)?", "holiday_beach.jpg kopiert", "Juni 2025"},
        {"fr", "Supprimer zz_delete_me.jpg?", "Supprimer 3 fichier(s) ?", "holiday_beach.jpg copié",
         "juin 2025"},
        {"es", "¿Eliminar zz_delete_me.jpg?", "¿Eliminar 3 archivo(s)?", "holiday_beach.jpg copiado",
         "junio de 2025"},
        {"zh-CN", "要删除zz_delete_me.jpg?", "要删除3个文件吗?", "holiday_beach.jpg 已复制", "2025年6月"},
        {"ja", "次を削除：zz_delete_me.jpg?", "次を削除：3個のファイル？", "holiday_beach.jpg をコピーしました",
         "2025年6月"},
        {"ko", "삭제: zz_delete_me.jpg?", "삭제: 3개 파일?", "holiday_beach.jpg 복사됨", "2025년 6월"},
    };
    std::tm june{};
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 5 mean June 2025.
    june.tm_year = 125;
    june.tm_mon = 5;
    for (const Case& c : cases) {
        setLanguage(c.language);
        // One path is shown by its file name without the folder; several are shown as a count.
        EXPECT_EQ(Editor::ExplorerPanel::deleteQuestion({"/media/zz_delete_me.jpg"}), c.deleteOne) << c.language;
        EXPECT_EQ(Editor::ExplorerPanel::deleteQuestion({"/a", "/b", "/c"}), c.deleteThree) << c.language;
        EXPECT_EQ(Editor::ExplorerPanel::copyToast({"/media/holiday_beach.jpg"}, false), c.copiedOne)
            << c.language;
        EXPECT_EQ(dateHeaderText(june), c.month) << c.language;
    }
    // The chosen language outlasts this test, so it is put back for whatever runs next in the same
    // process.
    setLanguage("en");
    // The join itself: a space unless one is there, before closing punctuation, or at Chinese
    // and Japanese script.
    const std::vector<std::array<std::string, 3>> joins = {
        {"Delete", "a.jpg", "Delete a.jpg"}, {"Löschen ", "a.jpg", "Löschen a.jpg"}, {"a.jpg", "?", "a.jpg?"},
        {"a.jpg", " Copied", "a.jpg Copied"}, {"要删除", "a.jpg", "要删除a.jpg"}, {"3", "个文件", "3个文件"},
        {"", "a", "a"},                       {"a", "", "a"},
    };
    for (const auto& [first, second, joined] : joins) EXPECT_EQ(joinedText(first, second), joined);
}

TEST(ExplorerTexts, NamesShortenedToFourLinesNeverInsideACharacter) {
    // A fake label: one line per 10 bytes shown.
    std::vector<std::string> shown;
    // Rounds up, so 41 bytes already need a fifth line. Each text tried is recorded, which lets
    // the test check the cuts along the way as well as the result.
    auto lines = [&shown](const std::string& text) {
        shown.push_back(text);
        return static_cast<int>((text.size() + 9) / 10);
    };
    // 5 lines (41..50 bytes): one byte at a time until it fits 4 lines with "...".
    const std::string five(45, 'a');
    // The dots count towards the length: 37 + 3 = 40 bytes, the most that four lines hold.
    EXPECT_EQ(shortenExplorerName(five, lines), std::string(37, 'a') + "...");
    EXPECT_EQ(shown.size(), 9u);  // the name, then one cut per byte from 44 down to 37
    shown.clear();
    // 7 lines: eight bytes a cut while above five lines.
    const std::string seven(65, 'b');
    const std::string result = shortenExplorerName(seven, lines);
    EXPECT_EQ(shown[1], std::string(57, 'b') + "...");
    EXPECT_LE(result.size(), 40u);
    EXPECT_EQ(result.substr(result.size() - 3), "...");
    shown.clear();
    // Chinese: three bytes a character; no cut leaves a partial character.
    std::string chinese;
    // A plain cut of eight bytes would leave 52, which is not a multiple of three, so the cut has
    // to move to a character boundary.
    for (int i = 0; i < 20; ++i) chinese += "\xE5\x85\xA8";  // 60 bytes
    const std::string cut = shortenExplorerName(chinese, lines);
    for (const std::string& s : shown) {
        // Takes the dots off before measuring. The first recorded text is the full name without
        // dots and is measured as it is.
        const std::string body =
            s.size() > 3 && s.substr(s.size() - 3) == "..." ? s.substr(0, s.size() - 3) : s;
        EXPECT_EQ(body.size() % 3, 0u) << "cut inside a character: " << body.size();
    }
    EXPECT_LE(lines(cut), 4);
}

TEST(CameraCard, MountTableRootsAndInjectedCards) {
    // The mount point is the fifth field, and \040 in it is an octal escape for a space. /mediax
    // starts with the same letters as /media but is not below it, so it must be left out, as are /
    // and /home/u.
    const std::string mountinfo =
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/user/CARD\\040ONE rw - vfat /dev/sdb1 rw\n"
        "41 22 8:33 / /run/media/u/X rw - exfat /dev/sdc1 rw\n"
        "42 22 8:49 / /mnt/card rw - vfat /dev/sdd1 rw\n"
        "43 22 0:5 / /mediax rw - tmpfs t rw\n"
        "44 22 0:6 / /home/u rw - ext4 /dev/sda2 rw\n";
    EXPECT_EQ(removableMountRoots(mountinfo),
              (std::vector<std::string>{"/media/user/CARD ONE", "/run/media/u/X", "/mnt/card"}));

    const fs::path plain = orvex::test::tempDir() / "roots/plain";
    const fs::path card = orvex::test::tempDir() / "roots/card";
    touch(plain / "DCIM/video/v.mp4");  // no marker: not a camera
    touch(card / ".panoramic_files_and_keep_me.txt");
    // An empty DCIM is enough: the marker and the folder decide, not the media inside.
    fs::create_directories(card / "DCIM");
    // The provider holds references to this test's local paths, so it must not be called after the
    // test ends.
    setCameraCardRootProvider([&] {
        // The card comes last, so the search has to get past a root that does not exist and one
        // without a marker.
        return std::vector<std::string>{"/no/such", plain.string(), card.string()};
    });
    EXPECT_EQ(findCameraCardFolder(), (card / "DCIM").string());
    setCameraCardRootProvider([&] { return std::vector<std::string>{plain.string()}; });
    EXPECT_EQ(findCameraCardFolder(), "");
    // Removes the provider before plain and card go out of scope; otherwise a later search would
    // read dead references.
    setCameraCardRootProvider(nullptr);
}
