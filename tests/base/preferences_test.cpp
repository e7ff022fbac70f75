// Preference files: format, round trips, media file names and many threads at once.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/PreferencesUtil.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using Editor::PreferencesUtil;

namespace {

// The tests drive preference files of key|value lines through the public calls and compare the
// results with the exact bytes on disk. The path tests build their own instances and expect files
// below the folder computed here, so XDG_DATA_HOME must be set before they run: a null getenv
// result cannot become a path. The fixture tests start from a deleted file named after the running
// test, write through setString or a raw stream, and read back through getString, readAll or the
// file's text. Further instances opened on the same name share the file, not any state in memory.
fs::path prefFolder() {
    return fs::path(std::getenv("XDG_DATA_HOME")) / "tessary/editor";
}

// A fresh per-media file for each test, so tests do not see each other's entries.
class Preferences : public ::testing::Test {
protected:
    // init has to come before the removal, because path() is empty until then. Removing a file
    // that does not exist is no error, so a first run and a rerun over old files start alike.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        mName = std::string(info->name()) + ".mp4";
        mPrefs.init(mName);
        fs::remove(mPrefs.path());
    }
    // Kept so that a test can open further instances on the same file.
    std::string mName;
    PreferencesUtil mPrefs;
};

}  // namespace

TEST(PreferencesPaths, ApplicationAndMediaFiles) {
    PreferencesUtil prefs;
    EXPECT_EQ(prefs.path(), "");
    EXPECT_EQ(prefs.getString("language", "none"), "none");  // not initialised: defaults
    // There is no file yet, so this call only has to return; the value must not turn up anywhere.
    prefs.setString("language", "en");
    // An empty name selects the application-wide file, any other name a file per media; a second
    // init moves the same instance to the new file.
    prefs.init("");
    EXPECT_EQ(prefs.path(), (prefFolder() / "preferences.txt").string());
    prefs.init("VID_0001.mp4");
    EXPECT_EQ(prefs.path(), (prefFolder() / "preferences/VID_0001.mp4_preferences.txt").string());
    // The folder has to exist although nothing has been written to the media file yet.
    EXPECT_TRUE(fs::is_directory(prefFolder() / "preferences"));
}

// Only the last component of the name goes into the file name. Both slash kinds separate
// components and trailing slashes are dropped first, so "/m/VID_1//" gives VID_1. A bare ".."
// becomes an ordinary name once the suffix is attached.
TEST(PreferencesPaths, MediaNamesStayInsideThePreferencesFolder) {
    const fs::path folder = prefFolder() / "preferences";
    struct Case {
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        {"../../evil", "evil_preferences.txt"},
        {"../preferences.txt", "preferences.txt_preferences.txt"},
        {"a\\..\\..\\b.mp4", "b.mp4_preferences.txt"},
        {"/abs/path/c.jpg", "c.jpg_preferences.txt"},
        {"..", ".._preferences.txt"},
        {"dir/", "dir_preferences.txt"},
        {"/m/VID_1//", "VID_1_preferences.txt"},
    };
    for (const auto& c : cases) {
        PreferencesUtil prefs;
        prefs.init(c.name);
        EXPECT_EQ(prefs.path(), (folder / c.file).string()) << c.name;
        // The write shows that the file is created where path() says, not only that the text
        // matches.
        prefs.setString("k", "v");
        EXPECT_TRUE(fs::exists(folder / c.file)) << c.name;
    }
    // This is where "../../evil" would land if it were joined unchanged: two levels up from the
    // preferences folder.
    EXPECT_FALSE(fs::exists(prefFolder().parent_path() / "evil_preferences.txt"));
}

TEST_F(Preferences, MissingFileGivesDefaultsAndFirstWriteCreatesIt) {
    std::map<std::string, std::string> all;
    mPrefs.readAll(all);
    EXPECT_TRUE(all.empty());
    EXPECT_EQ(mPrefs.getString("a", "def"), "def");
    EXPECT_EQ(mPrefs.getInt("a", 7), 7);
    mPrefs.setString("mirrorImage", "1");
    EXPECT_EQ(orvex::test::readFile(mPrefs.path()), "mirrorImage|1\n");
}

// Keys sort by byte value, so "Zeta" comes before "language". Setting "language" twice replaces
// its line and adds none.
TEST_F(Preferences, LinesAreSortedByKey) {
    mPrefs.setString("mirrorImage", "1");
    mPrefs.setString("language", "en");
    mPrefs.setString("Zeta", "z");
    mPrefs.setString("language", "de");
    EXPECT_EQ(orvex::test::readFile(mPrefs.path()), "Zeta|z\nlanguage|de\nmirrorImage|1\n");
    EXPECT_EQ(mPrefs.getString("language", ""), "de");
}

TEST_F(Preferences, ReadingRules) {
    // Written past setString, because it holds lines that setString would not produce. The unnamed
    // stream closes at the end of the statement, so the text is on disk before the read.
    std::ofstream(mPrefs.path()) << "a|1\n"
                                    "no separator\n"
                                    "\n"
                                    "empty|\n"
                                    "pipe|x|y\n"
                                    "dup|first\n"
                                    "dup|second\n"
                                    "|keyless\n"
                                    "two||\n"
                                    "crlf|v\r\n";
    std::map<std::string, std::string> all;
    mPrefs.readAll(all);
    const std::map<std::string, std::string> expected = {{"a", "1"},      {"pipe", "x"}, {"dup", "second"},
                                                         {"", "keyless"}, {"two", ""},   {"crlf", "v"}};
    // The value runs from the first separator to the second, so "pipe|x|y" gives "x". A line
    // without a separator is skipped, and so is "empty|", while "two||" stays as an entry with an
    // empty value.
    EXPECT_EQ(all, expected);
    EXPECT_EQ(mPrefs.getString("empty", "def"), "def");  // an empty value reads as missing

    // readAll adds to what the map already holds.
    std::map<std::string, std::string> merged = {{"a", "old"}, {"other", "kept"}};
    mPrefs.readAll(merged);
    EXPECT_EQ(merged["a"], "1");
    EXPECT_EQ(merged["other"], "kept");

    // The next write keeps the later duplicate and drops the empty value.
    mPrefs.setString("new", "n");
    // A write reads the file and puts back only what was understood: "y" of the pipe line is gone,
    // and "two||" has become "two|", which the next read takes as missing.
    EXPECT_EQ(orvex::test::readFile(mPrefs.path()),
              "|keyless\na|1\ncrlf|v\ndup|second\nnew|n\npipe|x\ntwo|\n");
}

TEST_F(Preferences, EntriesThatWouldSplitOnTheNextReadAreRefused) {
    ASSERT_TRUE(mPrefs.setString("kept", "1"));
    const std::string before = orvex::test::readFile(mPrefs.path());
    // A line break of either kind is refused in key and value, a separator in the key. "a|b" with
    // "v" would otherwise come back as key "a" with value "b".
    struct Case {
        std::string key, value;
    } cases[] = {
        {"a\nb", "v"}, {"a\rb", "v"}, {"ab\n", "v"}, {"a|b", "v"},   {"|", "v"},
        {"k", "1\n2"}, {"k", "1\r"},  {"k", "\r\n"}, {"k\n", "1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " = " + c.value);
        EXPECT_FALSE(mPrefs.setString(c.key, c.value));
        // Comparing the whole file also catches a refused entry that was written in part or that
        // disturbed "kept".
        EXPECT_EQ(orvex::test::readFile(mPrefs.path()), before);
    }
    // What the format can hold still goes in.
    EXPECT_TRUE(mPrefs.setString("path", "/a b/c;d=e\tf"));
    EXPECT_EQ(mPrefs.getString("path", ""), "/a b/c;d=e\tf");
    EXPECT_TRUE(mPrefs.setString("", "keyless"));
    EXPECT_EQ(mPrefs.getString("", ""), "keyless");

    PreferencesUtil none;  // never initialised: nothing to write to
    EXPECT_FALSE(none.setString("k", "v"));
}

TEST_F(Preferences, EmptyValueIsDroppedByTheNextWrite) {
    // The line does reach the file; it is the reading that leaves it out, so the next read and
    // rewrite loses it.
    mPrefs.setString("gone", "");
    EXPECT_EQ(orvex::test::readFile(mPrefs.path()), "gone|\n");
    EXPECT_EQ(mPrefs.getString("gone", "def"), "def");
    mPrefs.setString("b", "2");
    EXPECT_EQ(orvex::test::readFile(mPrefs.path()), "b|2\n");
}

TEST_F(Preferences, RemoveTakesOnlyThatEntryOut) {
    mPrefs.setString("a", "1");
    mPrefs.setString("b", "2");
    EXPECT_TRUE(mPrefs.remove("a"));
    EXPECT_EQ(orvex::test::readFile(mPrefs.path()), "b|2\n");
    // Removing an absent key counts as success and leaves the file's text as it was.
    EXPECT_TRUE(mPrefs.remove("missing"));
    EXPECT_EQ(orvex::test::readFile(mPrefs.path()), "b|2\n");
}

TEST_F(Preferences, IntegerAndFloatConversions) {
    struct Case {
        const char* text;
        int asInt;
        float asFloat;
    };
    // Parsing skips leading blanks and stops at the first character that does not fit. The
    // default, -1, is returned when no number is found or it is out of range. The two readings can
    // differ: "1e999" is 1 as an integer but overflows a float, and "0x1A" stops after the 0 as a
    // decimal integer but is hexadecimal 26 as a float.
    const Case cases[] = {
        {"42", 42, 42.0f},
        {"  -7", -7, -7.0f},
        {"+3", 3, 3.0f},
        {"12abc", 12, 12.0f},
        {"abc", -1, -1.0f},
        {"", -1, -1.0f},
        {"2147483647", 2147483647, 2147483647.0f},
        {"2147483648", -1, 2147483648.0f},
        {"-99999999999", -1, -99999999999.0f},
        {"1.5", 1, 1.5f},
        {"1e999", 1, -1.0f},
        {"0x1A", 0, 26.0f},
    };
    // Binds the global instance to the fixture's file, so the getMediaPref functions read what
    // mPrefs writes in the loop.
    gMediaPreferences.init(mName);
    for (const auto& c : cases) {
        mPrefs.setString("v", c.text);
        EXPECT_EQ(mPrefs.getInt("v", -1), c.asInt) << c.text;
        EXPECT_EQ(getMediaPrefInt("v", -1), c.asInt) << c.text;
        // The comparison allows for rounding: a float cannot hold 2147483647 exactly and stores
        // 2147483648.
        EXPECT_FLOAT_EQ(getMediaPrefFloat("v", -1.0f), c.asFloat) << c.text;
    }
    EXPECT_EQ(getMediaPrefInt("distortionCorrection", 1), 1);
    EXPECT_FLOAT_EQ(getMediaPrefFloat("missing", 0.25f), 0.25f);
}

TEST_F(Preferences, ManyThreadsWritingAtOnceLoseNoKey) {
    constexpr int kThreads = 8;
    constexpr int kKeysEach = 40;
    // Written before the reader starts and not changed afterwards, so a read without it means the
    // file was missing or incomplete at that moment.
    mPrefs.setString("anchor", "present");
    std::atomic<bool> writing{true};
    std::atomic<int> tornReads{0};
    // A reader that must always see whole files while the writers replace them.
    std::thread reader([&] {
        PreferencesUtil prefs;
        prefs.init(mName);
        while (writing) {
            if (prefs.getString("anchor", "") != "present") ++tornReads;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            // Each thread has its own instance on the same file: the lock belongs to the file.
            PreferencesUtil prefs;
            prefs.init(mName);
            for (int k = 0; k < kKeysEach; ++k) {
                // Each value names its writer and step: thread 3, key 5 writes t3_5 = 3005. An
                // entry lost to another thread's rewrite or stored under a wrong key shows.
                prefs.setString("t" + std::to_string(t) + "_" + std::to_string(k),
                                std::to_string(t * 1000 + k));
                // Five times per thread (k = 0, 8, 16, 24, 32) all writers also go through the one
                // fixture object, which tests sharing an instance as well as sharing a file.
                if (k % 8 == 0) mPrefs.setString("shared", std::to_string(t));
            }
        });
    }
    for (auto& w : writers) w.join();
    // Cleared only after the writers have finished, so the reader overlaps all of their work, and
    // before its join, which would otherwise never return.
    writing = false;
    reader.join();

    std::map<std::string, std::string> all;
    mPrefs.readAll(all);
    EXPECT_EQ(tornReads.load(), 0);
    // 8 * 40 = 320 thread keys plus "anchor" and "shared" make 322. The size is checked before the
    // loop below, because all[...] adds an entry for a key that is not there.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kKeysEach + 2));
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeysEach; ++k) {
            EXPECT_EQ(all["t" + std::to_string(t) + "_" + std::to_string(k)], std::to_string(t * 1000 + k));
        }
    }
    // Nothing but the preference files is left in the folder (no temporary files).
    for (const auto& entry : fs::directory_iterator(fs::path(mPrefs.path()).parent_path())) {
        EXPECT_NE(entry.path().string().find("_preferences.txt"), std::string::npos) << entry.path();
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST_F(Preferences, AFullDiskKeepsTheOldFile) {
    // Ten lines of 26 bytes and ninety of 27 make 2690 bytes, well past the 1024 byte limit set
    // below.
    for (int k = 0; k < 100; ++k) mPrefs.setString("key" + std::to_string(k), std::string(20, 'v'));
    const std::string before = orvex::test::readFile(mPrefs.path());
    ASSERT_GT(before.size(), 2048u);
    // A file size limit stands in for a full disk: writes beyond 1 KiB fail (EFBIG).
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process; with the signal ignored, the write returns
    // an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard limit
    // again.
    limited.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    EXPECT_FALSE(mPrefs.setString("key0", "changed"));
    // The limit holds for the whole process, so it is lifted before the checks, whose failure
    // messages may themselves go to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(orvex::test::readFile(mPrefs.path()), before);
    for (const auto& entry : fs::directory_iterator(fs::path(mPrefs.path()).parent_path())) {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
    // The same write works once there is room, so the failure left no lock or error state behind.
    EXPECT_TRUE(mPrefs.setString("key0", "changed"));
    EXPECT_EQ(mPrefs.getString("key0", ""), "changed");
}
