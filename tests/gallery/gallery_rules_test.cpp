// The gallery's rules without a window: reading one camera entry, ordering rows, the day titles
// (across a change of summer time), the grid geometry, the exact request texts the camera gets,
// which names from the camera may become local files, and the open road's companion files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/LocalizationTable.h"
#include "gallery/GalleryPanel.h"
#include "gallery/GalleryPaths.h"
#include "gallery/MediaList.h"
#include "gallery/MediaListFileItem.h"
#include "gallery/MediaListFromApp.h"
#include "gallery/MediaListFromCamera.h"
#include "tests/support/TestSupport.h"

using Editor::MediaList;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The year and month are given as people write them. Hour 24 stays as it is because nothing
// normalises the value, and the tests need it for day headers. The weekday stays 0, so code under
// test cannot rely on it.
std::tm day(int year, int month, int mday, int hour = 12, int minute = 0, int second = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = mday;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(GalleryRules, CameraEntriesAreReadByTheirConversionRules) {
    struct Case {
        const char* what;
        json entry;
        // Each row carries its own check, because the rows look at different fields of the record.
        std::function<void(const MediaList::FileItemData&)> check;
    };
    // Duration arrives as text and size as a number, and the wrong kind gives 0: "1500" is read as
    // 1500, but a size of "100" is not. Fractions are cut, so 5.7 becomes 5, and a width of 1e300
    // stops at INT32_MAX.
    const Case cases[] = {
        {"empty duration", {{"_duration", ""}}, [](auto& d) { EXPECT_EQ(d.duration, 0); }},
        {"duration text", {{"_duration", "1500"}}, [](auto& d) { EXPECT_EQ(d.duration, 1500); }},
        {"duration words", {{"_duration", "abc"}}, [](auto& d) { EXPECT_EQ(d.duration, 0); }},
        {"float size", {{"size", 1.9e3}}, [](auto& d) { EXPECT_EQ(d.size, 1900); }},
        {"text size", {{"size", "100"}}, [](auto& d) { EXPECT_EQ(d.size, 0); }},
        {"boolean width",
         {{"width", true}, {"height", false}},
         [](auto& d) {
             EXPECT_EQ(d.width, 1);
             EXPECT_EQ(d.height, 0);
         }},
        {"huge width", {{"width", 1e300}}, [](auto& d) { EXPECT_EQ(d.width, INT32_MAX); }},
        {"text of another type",
         {{"name", 5}, {"fileUrl", nullptr}},
         [](auto& d) {
             // A number or a null in place of a text leaves the field empty and does not throw.
             EXPECT_EQ(d.name, "");
             EXPECT_EQ(d.fileUrl, "");
         }},
        {"child names",
         {{"_childFilesNames", {"0.mp4", 3, "1.mp4"}}},
         [](auto& d) {
             // A child that is not a text becomes an empty name and is not dropped, so the names
             // after it keep their positions.
             EXPECT_EQ(d.childFilesNames, (std::vector<std::string>{"0.mp4", "", "1.mp4"}));
         }},
        {"capture time",
         {{"dateTimeZone", "2026:12:24 23:59:59+01:00"}},
         [](auto& d) {
             // std::tm counts years from 1900 and months from 0, so 2026 is 126 and December is
             // 11. The hour stays 23 as written; the +01:00 does not shift it.
             EXPECT_EQ(d.dateTime.tm_year, 126);
             EXPECT_EQ(d.dateTime.tm_mon, 11);
             EXPECT_EQ(d.dateTime.tm_mday, 24);
             EXPECT_EQ(d.dateTime.tm_hour, 23);
             EXPECT_EQ(d.dateTime.tm_sec, 59);
         }},
        // Hour 24 marks a day header: a camera entry must never pass for one.
        {"hour 24",
         {{"dateTimeZone", "2026:12:24 24:00:00"}},
         [](auto& d) { EXPECT_NE(d.dateTime.tm_hour, 24); }},
        {"group",
         {{"_fileType", "itp"}, {"groupId", "G1"}, {"_groupCount", 5.7}},
         [](auto& d) {
             EXPECT_EQ(d.fileType, "itp");
             EXPECT_EQ(d.groupId, "G1");
             EXPECT_EQ(d.groupCount, 5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record for each case keeps the values of one entry from passing for those of the
        // next.
        MediaList::FileItemData data;
        parseCameraFileEntry(data, c.entry);
        c.check(data);
    }
    MediaList::FileItemData data;
    // This is written out rather than left to EXPECT_THROW because the error's number is checked
    // too. In the JSON library, 306 is the error for asking a value that is not an object for a
    // member.
    try {
        parseCameraFileEntry(data, json::array({1, 2}));
        ADD_FAILURE() << "an array passed for an entry";
    } catch (const json::type_error& error) {
        EXPECT_EQ(error.id, 306);
    }
    // This is 2 to the power of 32, past the 32-bit range. Unlike a huge width it is not limited
    // but throws, so a caller reading camera entries has to expect the exception.
    EXPECT_THROW(parseCameraFileEntry(data, json{{"_duration", "4294967296"}}), std::out_of_range);
}

TEST(GalleryRules, DayTitlesCompareCalendarDates) {
    // A fixed zone with summer time makes the result independent of the machine. The clocks there
    // change on 29 March 2026, one of the dates below. tzset is needed for the C library to take
    // up the new value.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    setLanguage("en");
    struct Case {
        std::tm day;
        std::tm now;
        std::string title;
    };
    // The days are headers with hour 24. For 9 July that is the same instant as midnight on the
    // 10th, only half an hour before "now", so elapsed time would mislead and the dates must
    // decide. From two days back the title is the date, with a weekday that has to be worked out.
    const Case cases[] = {
        {day(2026, 12, 24, 24, 0, 0), day(2026, 12, 24, 8), "gallery_today"},
        {day(2026, 12, 23, 24, 0, 0), day(2026, 12, 24, 8), "gallery_yesterday"},
        // Summer time now, winter time never enters: the day before is still yesterday.
        {day(2026, 7, 9, 24, 0, 0), day(2026, 7, 10, 0, 30), "gallery_yesterday"},
        // The day of the change to summer time, and the day after it.
        {day(2026, 3, 29, 24, 0, 0), day(2026, 3, 30, 1), "gallery_yesterday"},
        {day(2026, 12, 31, 24, 0, 0), day(2027, 1, 1, 0), "gallery_yesterday"},
        {day(2026, 12, 22, 24, 0, 0), day(2026, 12, 24, 8), "Dec 22,2026 Tuesday"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(Editor::dayTitle(c.day, c.now), c.title);
    }
    // The zone applies to the whole process, so it is removed again before other tests run.
    unsetenv("TZ");
    tzset();
}

TEST(GalleryRules, RowsSortNewestFirstWithEachHeaderAboveItsDay) {
    Editor::UIBase parent;
    // Hour 24 puts the header after 23:59:59 of its own day and before 00:00:00 of the next. With
    // the newest first, it therefore lands directly above its day's rows.
    MediaList::ItemBase header(&parent, {}, day(2026, 12, 24, 24, 0, 0));
    MediaList::ItemBase late(&parent, {}, day(2026, 12, 24, 23, 59, 59));
    MediaList::ItemBase nextDay(&parent, {}, day(2026, 12, 25, 0, 0, 0));
    EXPECT_TRUE(Editor::compareItemTime(&header, &late));
    EXPECT_FALSE(Editor::compareItemTime(&late, &header));
    EXPECT_TRUE(Editor::compareItemTime(&nextDay, &header));
    // A row must not come before itself, since standard sorting needs a strict order and may
    // misbehave without one.
    EXPECT_FALSE(Editor::compareItemTime(&late, &late));

    std::deque<MediaList::FileItemData> records(3);
    // This record is given no capture time and starts in front, so it has to move past both dated
    // ones to the end.
    records[0].name = "undated";
    records[1].name = "older";
    records[1].dateTime = day(2025, 1, 1);
    records[2].name = "newer";
    records[2].dateTime = day(2026, 1, 1);
    Editor::sortNewestFirst(records);
    EXPECT_EQ(records[0].name, "newer");
    EXPECT_EQ(records[1].name, "older");
    EXPECT_EQ(records[2].name, "undated");
}

TEST(GalleryRules, GridColumnsAndHeaders) {
    // 0.8 exactly: 3 columns of 100; a header after a partly filled line starts one cell lower.
    auto places = Editor::mediaGridPlaces({true, false, false, false, false, true, false}, 300, 375, 1);
    // Headers are 43 high and y falls from 0. The first line of cells runs from -43 to -143, and
    // the fourth cell opens a second line at -143. That line is only partly filled, so the next
    // header goes one cell lower to -243 and its row to -286.
    ASSERT_EQ(places.size(), 7u);
    EXPECT_EQ(places[0].y1, 0);
    EXPECT_EQ(places[0].y0, -43);
    EXPECT_EQ(places[1].x0, 0);
    EXPECT_EQ(places[1].x1, 100);
    EXPECT_EQ(places[3].x0, 200);
    EXPECT_EQ(places[4].x0, 0);
    EXPECT_EQ(places[4].y1, -143);
    EXPECT_EQ(places[5].y1, -243);  // one cell below the open line's top
    EXPECT_EQ(places[6].y1, -286);
    // Just above 0.8: 4 columns; a header after a full line starts right below it.
    places = Editor::mediaGridPlaces({true, false, false, false, false, true}, 301, 375, 1);
    // 301 / 375 is just over 0.8, so four cells of 75.25 share the width. They fill the line
    // exactly, and the header follows at -43 - 75.25, cut to -118.
    EXPECT_FLOAT_EQ(places[1].x1 - places[1].x0, 301.0f / 4);
    EXPECT_EQ(places[5].y1, static_cast<int>(-43 - 301.0f / 4));
}

TEST(GalleryRules, RequestTextsAreExactAndEscapeCameraValues) {
    // The line breaks and spaces are part of the expected text. The file types stand in the list
    // without quotes, so the text cannot be parsed as JSON and has to be compared character by
    // character.
    const std::string indent = "\n                            ";
    EXPECT_EQ(Editor::MediaListFromCamera::listFilesParameters(MediaList::FILTER_ALL, ""),
              "\"entryCount\": 20," + indent + "\"maxThumbSize\": \"20\"," + indent + "\"order\": \"desc\"," +
                  indent + "\"lastFileUrl\": \"\"," + indent +
                  "\"fileTypes\":[np,nv,itp,plv,tlv,vlv,smv,lpv,ssv,plp,btp]");
    EXPECT_EQ(Editor::MediaListFromCamera::listFilesParameters(MediaList::FILTER_PHOTO, "http://c/a.jpg"),
              "\"entryCount\": 20," + indent + "\"maxThumbSize\": \"20\"," + indent + "\"order\": \"desc\"," +
                  indent + "\"lastFileUrl\": \"http://c/a.jpg\"," + indent +
                  "\"fileTypes\":[np,itp,plp,btp]");
    // The address contains a quote, a comma and another quote. Unescaped, it would end the value
    // early and begin a new field; escaped, it stays one value.
    const std::string video =
        Editor::MediaListFromCamera::listFilesParameters(MediaList::FILTER_VIDEO, "x\",\"y");
    EXPECT_NE(video.find("\"lastFileUrl\": \"x\\\",\\\"y\","), std::string::npos) << video;
    EXPECT_NE(video.find("\"fileTypes\":[nv,plv,tlv,vlv,smv,lpv,ssv]"), std::string::npos);
    // No request text exists for the collected filter, so the result is empty rather than a
    // request without types.
    EXPECT_EQ(Editor::MediaListFromCamera::listFilesParameters(MediaList::FILTER_COLLECTED, ""), "");
    EXPECT_EQ(Editor::MediaListFromCamera::deleteParameters({"http://c/a.jpg", "http://c/b\".jpg"}),
              "\"fileUrls\":[\"http://c/a.jpg\",\"http://c/b\\\".jpg\"]");
}

TEST(GalleryRules, OnlyOneSafePathComponentBecomesALocalName) {
    // 255 characters is the longest name accepted, and the list below refuses 256, so the two
    // lists fix the limit from both sides.
    for (const std::string& name :
         {std::string("IMG_1.jpg"), std::string("VID_20261224_nv_s"), std::string(255, 'a')})
        EXPECT_TRUE(Editor::isSafeEntryName(name)) << name;
    // The text with the zero byte is given its length of 3. Built from the literal alone it would
    // stop at that byte and become "a", which is a valid name.
    for (const std::string& name :
         {std::string(""), std::string("."), std::string(".."), std::string("../x"), std::string("/tmp/x"),
          std::string("a\\b"), std::string("a\0b", 3), std::string(256, 'a')})
        EXPECT_FALSE(Editor::isSafeEntryName(name)) << name;
}

TEST(GalleryRules, RowTextsAndBadges) {
    using Row = MediaList::FileItem;
    // The argument is in milliseconds: 65000 is 1 minute 5 seconds. The minutes are those within
    // the hour, so 3725000, which is 1 hour 2 minutes 5 seconds, shows "02:05".
    EXPECT_EQ(Row::durationText(65000), "01:05");
    EXPECT_EQ(Row::durationText(3725000), "02:05");
    // The kind is read from the name alone: a tag such as plv, nv or itp decides, then the .jpg
    // ending. A name with none of them counts as a panorama video.
    EXPECT_STREQ(Row::kindBadge("/DCIM/VID_x_plv_1.mp4"), "gallerypanel_fileitem_planevideo");
    EXPECT_STREQ(Row::kindBadge("/DCIM/VID_nv_s.mp4"), "gallerypanel_fileitem_panovideo");
    EXPECT_STREQ(Row::kindBadge("/DCIM/x_itp"), "gallerypanel_fileitem_intervalphoto");
    EXPECT_STREQ(Row::kindBadge("/DCIM/x.jpg"), "gallerypanel_fileitem_panophoto");
    EXPECT_STREQ(Row::kindBadge("/DCIM/x"), "gallerypanel_fileitem_panovideo");
}

TEST(GalleryRules, ARecordingFetchesOnlyItsMissingCompanionFiles) {
    const fs::path folder = orvex::test::tempDir() / "companions";
    fs::create_directories(folder);
    // The stream is a temporary that closes at the end of the statement, so the file is on disk
    // before the folder is examined.
    std::ofstream(folder / "preview.mp4") << "p";
    const std::vector<std::string> children{"0.mp4", "1.mp4", "preview.mp4", "stabilization"};
    // preview.mp4 is already there, and 0.mp4 and 1.mp4 are not reported although they are absent
    // too, so only stabilization is left to fetch.
    EXPECT_EQ(Editor::missingCompanionFiles(children, folder), (std::vector<std::string>{"stabilization"}));
    std::ofstream(folder / "stabilization") << "s";
    EXPECT_TRUE(Editor::missingCompanionFiles(children, folder).empty());
    // With nothing but the numbered videos in the list, the result is empty even for a folder that
    // does not exist, and no exception escapes.
    EXPECT_TRUE(Editor::missingCompanionFiles({"0.mp4", "1.mp4"}, fs::path("/nonexistent")).empty());
}

}  // namespace
