// The rules of the about page, the installer download and the watermark choice without a window:
// the update button's table, the version label, the digest checks and the rename retries of a
// finished download, the privacy address per language, and the marker files the choice writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "base/LocalizationTable.h"
#include "base/PreferencesUtil.h"
#include "base/UserDataFolder.h"
#include "panels/AboutPanel.h"
#include "panels/Languages.h"
#include "panels/MePanel.h"
#include "panels/WatermarkChoice.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace Editor;

namespace {

// Parent folders are made first because an ofstream does not create them. The stream is a
// temporary, so it is closed at the end of the statement and the bytes can be read back at once.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Lists a folder as a set, so the order of the directory entries does not matter. With the error
// code a missing folder does not throw but gives an empty set, the same as an empty folder.
std::set<std::string> fileNames(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

UpdateInfo record(int32_t result, int32_t build, const std::string& version) {
    UpdateInfo info;
    info.result = result;
    info.buildNumber = build;
    info.version = version;
    return info;
}

}  // namespace

// A percent of -1 means that no download runs, and only then do the record and the installer's
// presence decide the text. From 0 upwards the percent wins, even over a newer build or a null
// record.
TEST(AboutButton, FollowsTheDownloadAndTheLastCheck) {
    setLanguage("en");
    const UpdateInfo failed = record(-404, 0, "");
    const UpdateInfo nothingOffered = record(kUpdateNoNewVersion, 0, "");
    // Builds 1880 and 1881 sit on either side of the comparison: 1880 counts as nothing newer even
    // with an installer present, 1881 as an offer.
    const UpdateInfo latest = record(0, 1880, "");
    const UpdateInfo newer = record(0, 1881, "V1.9.0");
    const UpdateInfo longName = record(0, 1881, std::string(80, 'x'));
    struct Case {
        const char* what;
        float percent;
        // Null stands for a check that has not answered yet, which disables the button while no
        // download runs.
        const UpdateInfo* info;
        bool present;
        bool enabled;
        std::string text;
    } cases[] = {
        {"a check runs", -1, nullptr, false, false, "CheckingUpdatesTip"},
        {"failed check", -1, &failed, false, true, "Failed to detect version update[-404]"},
        {"nothing offered", -1, &nothingOffered, false, true, "VersionTip"},
        {"nothing newer", -1, &latest, true, true, "VersionTip"},
        {"newer, no installer", -1, &newer, false, true, "Download V1.9.0"},
        {"newer, installer here", -1, &newer, true, true, "Install V1.9.0"},
        {"queued", 0, &newer, false, false, "0.0%"},
        {"a quarter in", 25, &newer, false, false, "25.0%"},
        {"running without a record", 42.5f, nullptr, false, false, "42.5%"},
        {"a long version is cut", -1, &longName, false, true, "Download " + std::string(54, 'x')},
    };
    for (const Case& c : cases) {
        const AboutButtonState state = aboutButtonState(c.percent, c.info, c.present);
        EXPECT_EQ(state.enabled, c.enabled) << c.what;
        EXPECT_EQ(state.text, c.text) << c.what;
        // The text is limited to 63 bytes: "Download " takes 9, so 54 of the 80 letters of the
        // long version remain.
        EXPECT_LE(state.text.size(), 63u) << c.what;
    }
}

// The label puts the text between "commitid[" and the next "]" in round brackets after the
// version, so "commitid[3b41e3c]" gives "(3b41e3c)".
TEST(AboutButton, VersionLabelTakesTheCommitOfTheBuildLine) {
    EXPECT_EQ(aboutVersionText("Orvex build info commitid[3b41e3c]time[Dec 27 2026]branch[main]"),
              "V1.8.80 (3b41e3c)");
    // Without a usable commit the round brackets stay, but empty. A missing closing bracket counts
    // as no commit, so the rest of the line is not shown.
    EXPECT_EQ(aboutVersionText("Orvex build info time[Dec 27 2026]branch[main]"), "V1.8.80 ()");
    EXPECT_EQ(aboutVersionText("commitid[unterminated"), "V1.8.80 ()");
    EXPECT_EQ(aboutVersionText("a commitid[first] b commitid[second]"), "V1.8.80 (first)");
}

TEST(AboutButton, PrivacyLinkFollowsTheLanguage) {
    gAppPreferences.init("");
    gAppPreferences.setString(kWebHostPreference, "https://site.example");
    gAppPreferences.setString(kEnglishPrivacyPreference, "https://policy.example/en.html");
    // Traditional Chinese takes a fixed page below the web host, while English takes a complete
    // address from a preference of its own. The download page still comes from the web host when
    // the language is English.
    setLanguage("zh-TW");
    EXPECT_EQ(privacyPolicyAddress(), "https://site.example/pc_privacy.html");
    setLanguage("en");
    EXPECT_EQ(privacyPolicyAddress(), "https://policy.example/en.html");
    EXPECT_EQ(downloadPageAddress(), "https://site.example/download");
    // The preferences are global to the process, so the example addresses are removed before
    // another test can read them.
    gAppPreferences.remove(kWebHostPreference);
    gAppPreferences.remove(kEnglishPrivacyPreference);
}

TEST(InstallerDigest, MatchesIgnoringCaseAndNeverWithoutAnExpectation) {
    const fs::path file = orvex::test::tempDir() / "digest" / "abc.bin";
    writeFile(file, "abc");
    // RFC 1321's test suite: MD5("abc").
    EXPECT_EQ(fileMd5(file), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(md5Matches(file, "900150983CD24FB0D6963F7D28E17F72"));
    // Only the last digit differs from the true digest, so a comparison that stops early would be
    // caught here.
    EXPECT_FALSE(md5Matches(file, "900150983cd24fb0d6963f7d28e17f73"));
    EXPECT_FALSE(md5Matches(file, ""));
    // The first 16 digits of the right digest are not enough: a shortened expectation must fail
    // like an empty one.
    EXPECT_FALSE(md5Matches(file, "900150983cd24fb0"));
    // A file that cannot be read fails even against a digest of full length.
    EXPECT_FALSE(md5Matches(file.parent_path() / "absent", "d41d8cd98f00b204e9800998ecf8427e"));
}

// A finished download: a matching file is renamed to the final name, one that does not match is
// deleted; progress before that is the received share of the announced total.
TEST(InstallerDownload, FinishedDownloadsAreCheckedThenRenamedOrDeleted) {
    const fs::path folder = orvex::test::tempDir() / "download";
    const std::string body(4000, 'i');
    // The probe lies outside the "upd" folder that each case clears. Its digest comes from fileMd5
    // itself, so the cases test the decision taken on a digest; the hash is checked against a
    // known value in InstallerDigest.
    writeFile(folder / "probe", body);
    const std::string digest = fileMd5(folder / "probe");
    struct Case {
        const char* what;
        std::string expected;
        bool renamed;
    } cases[] = {{"match", digest, true},
                 {"match in capitals", "", true},
                 {"tampered", std::string(32, '0'), false},
                 {"no digest sent", "", false}};
    // The assignment yields the string it has just filled, so the loop turns that copy into
    // capitals in place and the digest of the first case keeps its small letters.
    for (char& c : cases[1].expected = digest) c = char(std::toupper(c));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder; otherwise the installer renamed by the first case
        // would still stand at the final name when a later one checks that nothing does.
        fs::remove_all(folder / "upd");
        AboutPanel::DownloadJob job{folder / "upd" / "1881_downloading.exe", folder / "upd" / "1881.exe",
                                    c.expected};
        // No download runs here. The complete body is placed under the temporary name and the
        // calls below replay what a download would report: state 0, then 1 with byte counts, then
        // 2 for finished.
        writeFile(job.temporaryPath, body);
        gUpdateDownloadPercent = 0;
        AboutPanel::onDownloadProgress(job, 0, 0, 0);
        EXPECT_EQ(gUpdateDownloadPercent.load(), 0.0f);
        AboutPanel::onDownloadProgress(job, 1, 1000, 0);  // no total announced: unchanged
        EXPECT_EQ(gUpdateDownloadPercent.load(), 0.0f);
        // 1000 of 4000 bytes is 25 percent. The call before it had a total of 0, which cannot be
        // divided by, so the percent stayed at 0.
        AboutPanel::onDownloadProgress(job, 1, 1000, 4000);
        EXPECT_EQ(gUpdateDownloadPercent.load(), 25.0f);
        AboutPanel::onDownloadProgress(job, 2, 4000, 4000);
        // The percent returns to -1 whether or not the digest matched, so only the files show the
        // outcome.
        EXPECT_EQ(gUpdateDownloadPercent.load(), -1.0f);
        // The temporary name is free in every case, either because the file was renamed or because
        // it was deleted.
        EXPECT_FALSE(fs::exists(job.temporaryPath));
        EXPECT_EQ(fs::exists(job.finalPath), c.renamed);
    }
}

TEST(InstallerDownload, AFailedDownloadOrAMissingFileReturnsToIdle) {
    const fs::path folder = orvex::test::tempDir() / "failed";
    // The folder is never created, so there is no file under the temporary name when the second
    // call reports a finished download.
    AboutPanel::DownloadJob job{folder / "1881_downloading.exe", folder / "1881.exe", std::string(32, 'a')};
    gUpdateDownloadPercent = 40;
    AboutPanel::onDownloadProgress(job, -1, 0, 0);
    EXPECT_EQ(gUpdateDownloadPercent.load(), -1.0f);
    // The percent is set to 40 again because the failed download has already put it to -1, and the
    // next check would otherwise pass without the call doing anything.
    gUpdateDownloadPercent = 40;
    AboutPanel::onDownloadProgress(job, 2, 10, 10);
    EXPECT_EQ(gUpdateDownloadPercent.load(), -1.0f);
    EXPECT_FALSE(fs::exists(job.finalPath));
}

// A directory in the final name's place: ten attempts a wait apart, then idle with the
// downloaded file kept.
TEST(InstallerDownload, TenFailedRenamesKeepTheDownload) {
    // The counter is static because the hook's lambda captures nothing. The initializer runs once
    // per process, so the count is also set to 0 below for a repeated run of the test.
    static int waits = 0;
    waits = 0;
    // The hook replaces the pause between two attempts, so the test counts the pauses and does not
    // sit through them.
    AboutPanel::sRenameWait = [] { ++waits; };
    const fs::path folder = orvex::test::tempDir() / "blocked";
    AboutPanel::DownloadJob job{folder / "1881_downloading.exe", folder / "1881.exe", ""};
    writeFile(job.temporaryPath, "installer");
    // A file inside the final path turns that path into a directory that is not empty, so renaming
    // a file onto it fails at each attempt.
    writeFile(job.finalPath / "occupied", "x");
    // The digest has to match, or the download would be deleted before any rename is tried.
    job.expectedMd5 = fileMd5(job.temporaryPath);
    gUpdateDownloadPercent = 100;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    AboutPanel::onDownloadProgress(job, 2, 9, 9);
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    size_t failures = 0;
    // Counts the log lines by searching on from one character after the last hit, until find
    // reports npos.
    for (size_t at = log.find("std::filesystem::rename failed ["); at != std::string::npos;
         at = log.find("std::filesystem::rename failed [", at + 1))
        ++failures;
    EXPECT_EQ(failures, 10u) << log;
    // Ten attempts have nine gaps between them: there is no wait after the last failure.
    EXPECT_EQ(waits, 9);
    EXPECT_EQ(gUpdateDownloadPercent.load(), -1.0f);
    EXPECT_TRUE(fs::exists(job.temporaryPath));
}

// Each choice leaves at most one marker of its kind and never touches the other kind's.
TEST(WatermarkChoice, AChoiceReplacesTheKindsMarker) {
    const std::string folder = watermarkChoiceFolder();
    // The folder is deleted recursively on the next line, so an empty name must end the test
    // first.
    ASSERT_FALSE(folder.empty());
    fs::remove_all(folder);
    // The steps build on each other, since each expected set includes what the other kind's last
    // choice left behind. Button and type numbers differ: button 1 writes type5, button 3 type1,
    // and button 0 writes nothing.
    struct Step {
        bool isVideo;
        int index;
        std::set<std::string> after;
    } steps[] = {
        {false, 1, {"watermark_picture_type5.png"}},
        {true, 3, {"watermark_picture_type5.png", "watermark_video_type1.png"}},
        {true, 5, {"watermark_picture_type5.png", "watermark_video_type2.png"}},
        {false, 2, {"watermark_picture_type4.png", "watermark_video_type2.png"}},
        {true, 0, {"watermark_picture_type4.png"}},
        {false, 6, {}},  // outside the buttons: none for photos
        {true, 4, {"watermark_video_type3.png"}},
    };
    for (const Step& s : steps) {
        onSelectWatermark(s.isVideo, s.index);
        EXPECT_EQ(fileNames(folder), s.after) << s.isVideo << " " << s.index;
        // The markers are empty files; the choice is carried by the name alone. Joining the two
        // strings relies on the folder ending in a separator.
        for (const std::string& name : s.after) EXPECT_EQ(fs::file_size(folder + name), 0u) << name;
    }
    // The two tables must be inverse to each other for buttons 0 to 5, or a stored choice would
    // come back as a different button.
    for (int index = 0; index < 6; ++index)
        EXPECT_EQ(gWatermarkTypeToIndex[gWatermarkIndexToType[index]], index);
}

// The choosing screens pre-check from names matched loosely; the export view's reader
// (loadWatermarkLogo) takes exact names only, so the two may differ on odd files.
TEST(WatermarkChoice, ThePreCheckReadsNamesLoosely) {
    const fs::path folder = orvex::test::tempDir() / "loose";
    // The results are button indexes, not type numbers: picture type5 gives 1 and video type1
    // gives 3. When no name holds a known type the result is -1, as for type6.
    struct Case {
        std::set<std::string> files;
        int picture;
        int video;
    } cases[] = {
        {{}, -1, -1},
        {{"watermark_picture_type5.png", "watermark_video_type1.png"}, 1, 3},
        {{"old_picture_type2.jpg"}, 5, -1},
        {{"watermark_video_type6.png"}, -1, -1},
        {{"x_picture_type1_picture_type3"}, 4, -1},  // a later type wins for photos
        {{"x_video_type4_video_type2"}, -1, 5},      // the first type found for videos
    };
    for (const Case& c : cases) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const std::string& name : c.files) writeFile(folder / name, "");
        // The folder is passed with its trailing slash, in the same form as the real choice
        // folder.
        const std::string dir = folder.string() + "/";
        const std::string first = c.files.empty() ? "none" : *c.files.begin();
        EXPECT_EQ(watermarkCheckedIndex(dir, false), c.picture) << first;
        EXPECT_EQ(watermarkCheckedIndex(dir, true), c.video);
    }
}

TEST(MePage, LanguageRowShowsTheStoredLanguageWithItsGlyph) {
    gAppPreferences.init("");
    // A missing key and an empty value both mean following the system. A language outside the
    // list, such as "de", shows no name, but the bytes of the glyph still follow.
    struct Case {
        const char* stored;  // null: no key
        std::string desc;
    } cases[] = {{nullptr, "FollowSystemTip\xEE\x80\x83"},
                 {"", "FollowSystemTip\xEE\x80\x83"},
                 {"en", "English\xEE\x80\x83"},
                 {"zh-TW", "繁體中文\xEE\x80\x83"},
                 {"de", "\xEE\x80\x83"}};
    for (const Case& c : cases) {
        if (c.stored)
            gAppPreferences.setString("language", c.stored);
        else
            gAppPreferences.remove("language");
        EXPECT_EQ(languageDescription(), c.desc) << (c.stored ? c.stored : "absent");
    }
    // Removed so that the last stored value, "de", does not become the language of a later test.
    gAppPreferences.remove("language");
    EXPECT_EQ(languageIndexOf("zh-CN"), 1);
    // The lookup wants the whole tag: "zh" alone does not find "zh-CN" and gives -1.
    EXPECT_EQ(languageIndexOf("zh"), -1);
}
