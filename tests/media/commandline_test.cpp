// The option store: scanning, re-parsing, the numeric queries, the bare-argument rule, the media
// record it fills and the current folder it changes to.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/CommandLine.h"
#include "media/StitchInfo.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// An argument vector that owns its strings, as main would hand it over.
struct Args {
    // Strings are moved in first and pointed at afterwards, because each pointer aims into the
    // buffer of its string. Adding to strings later, or copying an Args, would leave pointers
    // aimed at the wrong memory. The closing null stands for argv[argc], which main also
    // guarantees.
    explicit Args(std::vector<std::string> list) : strings(std::move(list)) {
        for (std::string& s : strings) pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    // Counts strings rather than pointers, so the closing null is left out: {"orvex", "--play"}
    // gives 2 while pointers holds 3 entries.
    int argc() const { return static_cast<int>(strings.size()); }
    char** argv() { return pointers.data(); }
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

// parse() changes the process's current folder: every test gets its own scratch folder and the
// previous current folder back afterwards.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be read before the folder change below, since TearDown returns to it.
        mSaved = fs::current_path();
        // The running test's name is part of the folder, so tests do not see each other's files.
        mRoot = orvex::test::tempDir() /
                ("cmdline_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(mRoot);
        // Expectations compare paths with fs::current_path(), which comes back resolved. Without
        // this step a symbolic link in the temp path would make equal folders compare as
        // different. canonical() needs an existing path, hence the order.
        mRoot = fs::canonical(mRoot);
        fs::current_path(mRoot);
    }
    void TearDown() override {
        fs::current_path(mSaved);
        // gCommandLine and gStitchInfo are globals that outlive the fixture, so committing an
        // empty store keeps one test's options from reaching the next.
        CommandLine empty;
        StitchVideo::commitCommandLine(empty);
    }
    // Creates a one-byte file below mRoot, whatever the current folder is, and any parent folders
    // it needs. The stream is a temporary that closes at the end of its statement, so the file is
    // complete on return. It is not real media; the tests use its path and existence.
    fs::path touch(const std::string& relative) {
        const fs::path path = mRoot / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path;
    }
    // The argument strings die when this returns, so everything a test reads afterwards has to
    // come from the store's own data.
    void parse(std::vector<std::string> list) {
        Args args(std::move(list));
        StitchVideo::parseCommandLine(args.argc(), args.argv());
    }

    fs::path mSaved;
    fs::path mRoot;
};

}  // namespace

// Each case parses a whole list and checks one option in it. has() is tested beside getString()
// because a valueless option and an absent one both read as an empty string.
TEST_F(CommandLineTest, StoresLongShortAndValuelessOptions) {
    struct Case {
        std::vector<std::string> args;
        const char* name;
        const char* value;
    };
    // Covers a value as the next argument, after "=", and attached to a short letter, where
    // "-w1920" stores "1920" under "w". Bare words between options must not stop the scan:
    // "--mute" is still found after "bare".
    const Case cases[] = {
        {{"orvex", "--play"}, "play", ""},
        {{"orvex", "--aspect", "3"}, "aspect", "3"},
        {{"orvex", "--aspect=4"}, "aspect", "4"},
        {{"orvex", "--simulator", "purax"}, "simulator", "purax"},
        {{"orvex", "-o", "/out/a.mp4"}, "o", "/out/a.mp4"},
        {{"orvex", "-w1920"}, "w", "1920"},
        {{"orvex", "-f", "a", "-s", "b", "-b", "c", "-e", "d", "-m", "e"}, "m", "e"},
        {{"orvex", "--language", "de", "bare", "--mute"}, "mute", ""},
        {{"orvex", "bare", "--language", "fr"}, "language", "fr"},
        {{"orvex", "--gyro_editing_mode", "--is_file_collected", "1"}, "is_file_collected", "1"},
        {{"orvex", "--camera_ip=192.168.42.1"}, "camera_ip", "192.168.42.1"},
        // Unknown options and missing values land under "?" with an empty value.
        {{"orvex", "--no_such_option"}, "?", ""},
        {{"orvex", "-z"}, "?", ""},
        {{"orvex", "--aspect"}, "?", ""},
        {{"orvex", "-x"}, "?", ""},
        {{"orvex", "--play=1"}, "?", ""},
    };
    for (const Case& c : cases) {
        parse(c.args);
        SCOPED_TRACE(c.args.back());
        EXPECT_TRUE(gCommandLine.has(c.name)) << c.name;
        EXPECT_EQ(gCommandLine.getString(c.name), c.value);
    }
    // A null name is answered like an absent option instead of being dereferenced.
    EXPECT_FALSE(gCommandLine.has(nullptr));
    EXPECT_EQ(gCommandLine.getString(nullptr), "");
    EXPECT_EQ(gCommandLine.getString("absent"), "");
}

// Puts the whole option table into one list. A valued option taken as valueless would read back
// empty instead of "v_" plus its name, and a valueless one that wanted a value would swallow the
// option after it.
TEST_F(CommandLineTest, EveryLongOptionIsKnown) {
    const char* valueless[] = {"console",
                               "qmz_debug",
                               "play",
                               "loop_play",
                               "hide_seekbar",
                               "hide_seekbar_pause",
                               "hide_menu",
                               "preview_pano",
                               "export_plane",
                               "export_pano",
                               "player_mode",
                               "hide_share_pqv",
                               "hide_share_facebook",
                               "disable_haptic",
                               "hide_delete_button",
                               "use_ffmpeg_decoder",
                               "enable_play_times",
                               "no_stitch",
                               "onecut_mode",
                               "jpgtovideo_mode",
                               "track_mode",
                               "cut_video_mode",
                               "makepoint_mode",
                               "calibration_stab_mode",
                               "gyro_editing_mode",
                               "mute"};
    const char* valued[] = {
        "aspect",           "seekbar_pos",          "auto_rotate",      "language",           "simulator",
        "temp_dir",         "show_downlond_button", "menu_pos",         "use_ffmpeg_encoder", "camera_ip",
        "app_version",      "group_path",           "group_thumb_path", "group_names",        "filter",
        "is_file_collected"};
    std::vector<std::string> list = {"orvex"};
    for (const char* name : valueless) list.push_back(std::string("--") + name);
    for (const char* name : valued) {
        list.push_back(std::string("--") + name);
        list.push_back(std::string("v_") + name);
    }
    parse(list);
    // One unrecognised name anywhere in the list would set "?", so this single check covers both
    // tables.
    EXPECT_FALSE(gCommandLine.has("?"));
    for (const char* name : valueless) {
        EXPECT_TRUE(gCommandLine.has(name)) << name;
        EXPECT_EQ(gCommandLine.getString(name), "") << name;
    }
    for (const char* name : valued) EXPECT_EQ(gCommandLine.getString(name), std::string("v_") + name);
}

TEST_F(CommandLineTest, ReparseForgetsTheEarlierList) {
    touch("clip.mp4");
    parse({"orvex", "--track_mode", "-k", "/keys/a", "-v", "filename=a", "-c", "libx264", "-i", "clip.mp4"});
    ASSERT_TRUE(gCommandLine.has("track_mode"));
    ASSERT_EQ(gStitchInfo.keyFramePath, "/keys/a");

    // A parse may change the current folder, and the relative "clip.mp4" below has to be looked up
    // from mRoot.
    fs::current_path(mRoot);
    parse({"orvex", "--player_mode", "-i", "clip.mp4"});
    EXPECT_FALSE(gCommandLine.has("track_mode"));
    EXPECT_FALSE(gCommandLine.has("k"));
    EXPECT_FALSE(gCommandLine.has("c"));
    EXPECT_TRUE(gCommandLine.has("player_mode"));
    EXPECT_EQ(gStitchInfo.url, (mRoot / "clip.mp4").string());
    EXPECT_EQ(gStitchInfo.keyFramePath, "");
    EXPECT_EQ(gStitchInfo.extraInfo, "");

    // A list holding just the program name still counts as a new list: it clears the options and
    // the media record.
    parse({"orvex"});
    EXPECT_FALSE(gCommandLine.has("player_mode"));
    EXPECT_FALSE(gCommandLine.has("i"));
    EXPECT_EQ(gStitchInfo.url, "");
}

TEST_F(CommandLineTest, ReparseStartsTheScannerAfresh) {
    // Each scan starts at the first argument with no state left from the list before: attached
    // values, permuted bare arguments and errors of one list do not shift the next one.
    parse({"orvex", "--mute", "bare", "-zq"});
    // Everything after "x" is its value, so the "c" inside "25abcd" must not turn up as option -c.
    // The list before ended in the cluster "-zq", where a scanner position kept inside an argument
    // would spoil this one.
    parse({"orvex", "-x25abcd"});
    EXPECT_FALSE(gCommandLine.has("c"));
    EXPECT_FALSE(gCommandLine.has("?"));
    EXPECT_EQ(gCommandLine.getString("x"), "25abcd");
    // Bare words ahead of the options make a permuting scanner move arguments and advance its
    // index. The next list is shorter, so a leftover index would skip some of its options.
    parse({"orvex", "a", "b", "-w1920", "-h960"});
    parse({"orvex", "-x25", "-r", "8"});
    EXPECT_FALSE(gCommandLine.has("w"));
    EXPECT_FALSE(gCommandLine.has("h"));
    EXPECT_EQ(gCommandLine.getString("x"), "25");
    EXPECT_EQ(gCommandLine.getString("r"), "8");
}

TEST_F(CommandLineTest, CallersArgumentsKeepTheirOrder) {
    Args args({"orvex", "bare1", "--play", "bare2", "-o", "out.mp4"});
    const std::vector<std::string> before = args.strings;
    // Copies the pointer values, so a swap of two entries is noticed; the copy of strings notices
    // text edited in place.
    const std::vector<char*> pointers = args.pointers;
    // Calls the store directly, because the fixture's parse() destroys its Args before the order
    // could be checked.
    gCommandLine.parse(args.argc(), args.argv());
    EXPECT_EQ(args.pointers, pointers);
    EXPECT_EQ(args.strings, before);
    EXPECT_EQ(gCommandLine.arguments(), before);
    EXPECT_TRUE(gCommandLine.has("play"));
    EXPECT_EQ(gCommandLine.getString("o"), "out.mp4");
}

// A returned 0 can be a real value, an absent option or an error, so the message on stdout is
// checked to tell the error apart.
TEST_F(CommandLineTest, GetIntTable) {
    struct Case {
        const char* value;  // null: option absent
        int expected;
        bool logged;
    };
    // Reading is decimal, skips leading blanks and stops at the first character that does not fit:
    // "12px" gives 12, and "0x10" gives 0 without a message because the 0 was read. "abc" and ""
    // have no digits, so they log. 99999999999 is above the int maximum of 2147483647 and gives 0
    // with a message, not a clamped value.
    const Case cases[] = {
        {nullptr, 0, false},      {"120", 120, false},       {"  42", 42, false}, {"-7", -7, false},
        {"+9", 9, false},         {"12px", 12, false},       {"abc", 0, true},    {"", 0, true},
        {"99999999999", 0, true}, {"-99999999999", 0, true}, {"0x10", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        if (c.value) {
            parse({"orvex", "--seekbar_pos", c.value});
        } else {
            parse({"orvex"});
        }
        ::testing::internal::CaptureStdout();
        const int got = gCommandLine.getInt("seekbar_pos");
        // This call also ends the capture, so it comes before the expectations, whose failure text
        // goes to stdout.
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(out.find("CommandLine::getInt error seekbar_pos") != std::string::npos, c.logged) << out;
    }
}

TEST_F(CommandLineTest, GetFloatTable) {
    struct Case {
        const char* value;  // null: option absent
        float expected;
    };
    // A leading sign gives 0, for "+3" as well as "-1", unlike getInt, which accepts both.
    // Trailing text is ignored, so "30fps" gives 30, and 1e60, beyond the float range of about
    // 3.4e38, gives 0.
    const Case cases[] = {
        {nullptr, 0.0f}, {".5", 0.5f},  {"25", 25.0f}, {"29.97", 29.97f}, {"-1", 0.0f},     {"+3", 0.0f},
        {"", 0.0f},      {"abc", 0.0f}, {"0", 0.0f},   {"1e60", 0.0f},    {"30fps", 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        if (c.value) {
            parse({"orvex", "-x", c.value});
        } else {
            // getFloat() takes no name. With -r set to 5 and -x missing, a result of 5 would show
            // that it read the wrong option.
            parse({"orvex", "-r", "5"});
        }
        EXPECT_FLOAT_EQ(gCommandLine.getFloat(), c.expected);
    }
}

TEST_F(CommandLineTest, SingleBareArgumentRule) {
    const fs::path file = touch("media/a.mp4");
    fs::create_directories(mRoot / "folder");
    struct Case {
        std::vector<std::string> args;
        std::string url;
    };
    // A bare argument becomes the source when it is the sole argument and names an existing file
    // or folder. A second argument of any kind, even the same path again, leaves the url empty, as
    // does a missing path.
    const Case cases[] = {
        {{"orvex", file.string()}, file.string()},
        {{"orvex", (mRoot / "folder").string()}, (mRoot / "folder").string()},
        {{"orvex", file.string(), "--play"}, ""},
        {{"orvex", file.string(), file.string()}, ""},
        {{"orvex", (mRoot / "missing.mp4").string()}, ""},
        {{"orvex", "--play"}, ""},
        {{"orvex", ""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "");
        fs::current_path(mRoot);
        parse(c.args);
        EXPECT_EQ(gStitchInfo.url, c.url);
        // Without --temp_dir the work folder takes the same text as the url, a file path included.
        EXPECT_EQ(gStitchInfo.workDir, c.url);
    }
}

TEST_F(CommandLineTest, FillsTheMediaRecord) {
    const fs::path file = touch("m/clip.insv");
    parse({"orvex", "-i", file.string(), "-k", "/k/file", "-p", "param text", "-t", "template", "-v",
           "filename=clip.insv&filenum=2", "-o", "/out.mp4"});
    EXPECT_EQ(gStitchInfo.url, file.string());
    EXPECT_EQ(gStitchInfo.keyFramePath, "/k/file");
    EXPECT_EQ(gStitchInfo.param, "param text");
    EXPECT_EQ(gStitchInfo.templateText, "template");
    EXPECT_EQ(gStitchInfo.extraInfo, "filename=clip.insv&filenum=2");
    EXPECT_EQ(gStitchInfo.workDir, file.string());
    // The short letters are in the map as well.
    EXPECT_EQ(gCommandLine.getString("i"), file.string());
    EXPECT_EQ(gCommandLine.getString("p"), "param text");

    parse({"orvex", "-i", file.string(), "--temp_dir", "/tmp/work"});
    // --temp_dir takes the place of the source path as the work folder.
    EXPECT_EQ(gStitchInfo.workDir, "/tmp/work");
    EXPECT_EQ(gStitchInfo.param, "");
    // Compared with a freshly built record, so the test does not depend on what the default width
    // is.
    EXPECT_EQ(gStitchInfo.width, StitchVideo::StitchInfo().width);
}

TEST_F(CommandLineTest, ChangesToTheMediaFolder) {
    const fs::path file = touch("shots/day1/a.mp4");
    fs::create_directories(mRoot / "rec");
    struct Case {
        std::vector<std::string> args;
        fs::path cwd;
    };
    // A folder as source becomes the current folder itself, while a file leads to its parent. The
    // relative case must end in the same place as the absolute one.
    const Case cases[] = {
        {{"orvex", "-i", (mRoot / "rec").string()}, mRoot / "rec"},
        {{"orvex", "-i", file.string()}, file.parent_path()},
        {{"orvex", "-i", "shots/day1/a.mp4"}, file.parent_path()},
        {{"orvex", file.string()}, file.parent_path()},
        // A source without a parent part, a failed change and no source at all stay put.
        {{"orvex", "-i", "a.mp4"}, mRoot},
        {{"orvex", "-i", (mRoot / "nowhere/b.mp4").string()}, mRoot},
        {{"orvex", "--play"}, mRoot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        // The case before may have moved the process, and the cases that stay put are judged
        // against mRoot.
        fs::current_path(mRoot);
        parse(c.args);
        EXPECT_EQ(fs::current_path(), c.cwd);
    }
}

// Relative paths mean the folder the program was run in, even though the program then changes
// into the media's folder.
TEST_F(CommandLineTest, RelativePathsAreTheCallersFolder) {
    touch("small/lens0.mp4");
    struct Case {
        std::vector<std::string> args;
        std::string url, output, keyFrames;
    };
    const std::string root = mRoot.string();
    // An output path becomes absolute though no such file exists yet, whereas a source is
    // completed when it is found on disk, so "usb_camera" stays as given. Dot parts are folded:
    // "./exports/../out.mp4" becomes "out.mp4" under the root, with no exports folder present.
    const Case cases[] = {
        {{"orvex", "-i", "small", "-o", "out.mp4"}, root + "/small", root + "/out.mp4", ""},
        {{"orvex", "-i", "./small", "-o", "./exports/../out.mp4", "-k", "cuts.txt"},
         root + "/small",
         root + "/out.mp4",
         root + "/cuts.txt"},
        {{"orvex", "-i", "small/lens0.mp4", "-o", "/abs/out.mp4"}, root + "/small/lens0.mp4", "/abs/out.mp4",
         ""},
        {{"orvex", "small/lens0.mp4"}, root + "/small/lens0.mp4", "", ""},
        // Names that are no file here and addresses stay as given.
        {{"orvex", "-i", "usb_camera"}, "usb_camera", "", ""},
        {{"orvex", "-i", "http://127.0.0.1:8080/a.mp4", "-o", "out.mp4"},
         "http://127.0.0.1:8080/a.mp4",
         root + "/out.mp4",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        // The first case leaves the process in "small", from where "small/lens0.mp4" would no
        // longer be found.
        fs::current_path(mRoot);
        parse(c.args);
        EXPECT_EQ(gStitchInfo.url, c.url);
        EXPECT_EQ(gCommandLine.getString("o"), c.output);
        EXPECT_EQ(gStitchInfo.keyFramePath, c.keyFrames);
        if (!c.output.empty()) EXPECT_EQ(gStitchInfo.getOutputPath(), c.output);
    }
}

TEST_F(CommandLineTest, PreparedStoreChangesNothingUntilCommitted) {
    const fs::path file = touch("next/b.mp4");
    // No old.mp4 was created, so the url stays the bare name and the folder does not move. That
    // gives a known state to compare with after prepare().
    parse({"orvex", "--track_mode", "-i", "old.mp4"});
    const fs::path cwdBefore = fs::current_path();

    CommandLine pending;
    Args args({"orvex", "--player_mode", "-i", file.string()});
    pending.prepare(args.argc(), args.argv());
    EXPECT_TRUE(pending.has("player_mode"));
    // Builds a record from the store it is given and leaves gStitchInfo alone, so the coming media
    // can be inspected before the switch.
    EXPECT_EQ(StitchVideo::stitchInfoFromCommandLine(pending).url, file.string());
    // The current store, the media record and the folder still describe the open media.
    EXPECT_TRUE(gCommandLine.has("track_mode"));
    EXPECT_FALSE(gCommandLine.has("player_mode"));
    EXPECT_EQ(gStitchInfo.url, "old.mp4");
    EXPECT_EQ(fs::current_path(), cwdBefore);

    // The switch happens here in one call: options, media record and current folder all move to
    // the new list.
    StitchVideo::commitCommandLine(pending);
    EXPECT_FALSE(gCommandLine.has("track_mode"));
    EXPECT_TRUE(gCommandLine.has("player_mode"));
    EXPECT_EQ(gStitchInfo.url, file.string());
    EXPECT_EQ(fs::current_path(), file.parent_path());
    // The new options have left pending, so a caller must read them from gCommandLine after the
    // commit.
    EXPECT_FALSE(pending.has("player_mode"));
}

TEST_F(CommandLineTest, ReadersOnOtherThreadsSeeWholeLists) {
    // Workers query while the UI thread commits new lists; each reader sees one list or the other.
    std::atomic<bool> stop{false};
    // Counts unexpected values from all four readers and is checked once after the join.
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                // Held as the reader's own string, so a commit between this line and the check
                // cannot change it.
                const std::string a = gCommandLine.getString("aspect");
                const int w = gCommandLine.getInt("show_downlond_button");
                (void)w;
                // Empty is allowed because a reader may run before the first commit, when "aspect"
                // is not set.
                if (!a.empty() && a != "1" && a != "2") torn.fetch_add(1);
            }
        });
    }
    // Alternates the value, "2" for even i and "1" for odd, so every commit changes what the
    // readers can see.
    for (int i = 0; i < 300; ++i) {
        CommandLine pending;
        Args args({"orvex", "--aspect", (i % 2) ? "1" : "2", "--show_downlond_button", "1"});
        pending.prepare(args.argc(), args.argv());
        gCommandLine.commit(pending);
    }
    // Has to come before the joins: the readers loop until they see it, so joining first would
    // wait forever.
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0);
}
