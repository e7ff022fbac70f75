// The key-frame text file and templates: the exact format, reading back, malformed lines, the
// C number forms under another locale, safe replacement of the file, and the path rule.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"
#include "tests/timeline/TimelineTestSupport.h"
#include "timeline/KeyFrameFile.h"
#include "timeline/KeyFrameManager.h"

namespace fs = std::filesystem;
using Editor::KeyFrame;
using Editor::KeyFrameManager;
using timeline_test::addKeyFrame;

namespace {

// Checks that key frames survive the way to disk and back, and that a save never damages a file it
// should leave alone. Most tests fill a KeyFrameManager, give it a path from fresh, save it and
// compare the text read by slurp, or write text with spill and read it in. The manager's read
// takes a source, either a file name or the text itself, and separately the path for later saves;
// that path stays empty when nothing may be written. Finished key frames and tracking samples sit
// in separate lists but share one file.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces any earlier contents. Binary mode writes line breaks as given, and the stream closes on
// return, so the text is in the file before the caller reads it.
void spill(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Clears what an earlier run left at this path, file or folder, and returns the path without
// creating anything. Tests that check whether a file exists depend on that clean start.
fs::path fresh(const std::string& name) {
    fs::path p = orvex::test::tempDir() / name;
    fs::remove_all(p);
    return p;
}

}  // namespace

TEST(KeyFrameFile, WritesTheExampleFileByteForByte) {
    const std::string golden = slurp(orvex::test::sourcePath("tests/timeline/data/example_key_frames.txt"));
    ASSERT_FALSE(golden.empty());

    KeyFrameManager m;
    m.mFilePath = fresh("example_key_frames").string();
    addKeyFrame(m, KEYFRAME_CUT_VIDEO, 0, 0, 5000000);
    addKeyFrame(m, KEYFRAME_FILTER, -1, 0, 1001, {1001, 0.7f});
    // The returned reference allows fields that addKeyFrame does not take to be set. Here trans
    // leaves its default of 3, so the line has to carry it.
    addKeyFrame(m, KEYFRAME_MAKE_POINT, 0, 0, 1001, {180, 0, 0, 100, 0, 0}).trans = 0;
    addKeyFrame(m, KEYFRAME_AI_TRACK, 0, 2000000, 3000000);
    KeyFrameBase s;
    s.type = KEYFRAME_TRACK_DATA;
    s.t0 = 2000000;
    s.t1 = 2000001;
    s.params[0] = 181.25f;
    s.params[1] = -4.5f;
    // Samples are kept in one list per window, outside mKeyFrames. That is why the file has five
    // entries after its head while the list read back below has four.
    m.mTrackSamples[0].push_back(s);
    m.save();
    EXPECT_EQ(slurp(m.mFilePath), golden);
    EXPECT_EQ(orvex::test::temporariesBeside(m.mFilePath), std::vector<std::string>{});

    // Read back and saved again: the same bytes.
    KeyFrameManager r;
    // Source and save path differ, so the save further down goes to a new file and the example in
    // the source tree is only read.
    ASSERT_TRUE(r.read(orvex::test::sourcePath("tests/timeline/data/example_key_frames.txt").string(),
                       fresh("again").string()));
    ASSERT_EQ(r.mKeyFrames.size(), 4u);
    EXPECT_EQ(r.mKeyFrames.front().type, KEYFRAME_CUT_VIDEO);
    EXPECT_EQ(std::next(r.mKeyFrames.begin())->wid, -1);
    EXPECT_EQ(std::next(r.mKeyFrames.begin(), 2)->trans, 0);
    EXPECT_TRUE(std::next(r.mKeyFrames.begin(), 2)->point);
    ASSERT_EQ(r.mTrackSamples[0].size(), 1u);
    EXPECT_EQ(r.mTrackSamples[0].front().type, KEYFRAME_TRACK_DATA);
    r.save();
    EXPECT_EQ(slurp(r.mFilePath), golden);
}

TEST(KeyFrameFile, EveryKindRoundTripsToTheSameBytes) {
    KeyFrameManager m;
    m.mFilePath = fresh("every_kind").string();
    m.mDescription = "odd values";
    int64_t t = -5;
    // Walks the registry of kinds, so a newly registered kind is tested without a change here.
    // Tracking data is skipped because it belongs in the sample lists, which the next loop fills.
    for (const auto& [type, info] : m.mTypes) {
        if (type == KEYFRAME_TRACK_DATA) continue;
        // Window numbers run from -1 to 3 and each length depends on the kind, so swapped lines or
        // fields would show. Times begin at -5 and grow by more than 32 bits can hold, which
        // covers negative and large values.
        KeyFrame& k = addKeyFrame(m, type, static_cast<int>(type % 5) - 1, t, t + 1001 + type);
        k.trans = static_cast<int>(type % 4);
        // Only the slots the kind names are filled, since the others have no key in the file and
        // could not come back.
        for (size_t i = 0; i < info.params.size(); ++i)
            k.params[i] = -1234.5678f + 77.123456f * static_cast<float>(i);
        t += 9876543210LL;
    }
    for (int w = 0; w < 4; ++w) {
        KeyFrameBase s;
        s.type = KEYFRAME_TRACK_DATA;
        s.wid = static_cast<int16_t>(w);
        s.t0 = 1000 * w;
        s.t1 = s.t0 + 1;
        s.params[0] = 359.99f;
        s.params[1] = 12.5f;
        // Small enough to be written with an exponent, a form that the file must also be able to
        // read.
        s.params[2] = -3.0001e-05f;
        m.mTrackSamples[w].push_back(s);
    }
    // Added last on purpose: the comparison below walks both lists in step, and an unwritten key
    // frame earlier in the list would shift every pair after it.
    KeyFrame& sensor = m.mKeyFrames.emplace_back();  // never written
    sensor.type = KEYFRAME_SENSOR_EVENT;
    sensor.t1 = 5000;
    m.save();
    const std::string first = slurp(m.mFilePath);
    EXPECT_EQ(first.find("type=head;desc=odd values\n"), 0u);
    EXPECT_NE(first.find(";rx=359.99;ry=12.5;rz=-3.0001e-05\n"), std::string::npos);
    EXPECT_NE(first.find("type=tkdt;wid=3;"), std::string::npos);
    // Window -1 is written as its unsigned 16-bit value.
    EXPECT_NE(first.find("wid=65535"), std::string::npos);
    // Some kinds above were given trans 3, but the default is left out of the file. Their
    // comparison below still holds because a line without the key reads as 3.
    EXPECT_EQ(first.find("trans=3"), std::string::npos);

    KeyFrameManager r;
    ASSERT_TRUE(r.read(m.mFilePath, fresh("every_kind_again").string()));
    EXPECT_EQ(r.mKeyFrames.size(), m.mKeyFrames.size() - 1);
    EXPECT_EQ(r.mDescription, "odd values");
    auto a = m.mKeyFrames.begin();
    for (const KeyFrame& k : r.mKeyFrames) {
        EXPECT_EQ(k.type, a->type);
        EXPECT_EQ(k.wid, a->wid);
        EXPECT_EQ(k.t0, a->t0);
        EXPECT_EQ(k.t1, a->t1);
        EXPECT_EQ(k.trans, a->trans);
        EXPECT_EQ(k.point, a->point);
        // Key-frame parameters are written with six decimals and pass through float, so they are
        // compared with a tolerance. The byte comparison at the end shows that a second save adds
        // no further change.
        for (int i = 0; i < KEYFRAME_PARAM_COUNT; ++i) EXPECT_NEAR(k.params[i], a->params[i], 1e-3);
        ++a;
    }
    for (int w = 0; w < 4; ++w) EXPECT_EQ(r.mTrackSamples[w].size(), 1u);
    r.save();
    EXPECT_EQ(slurp(r.mFilePath), first);
}

TEST(KeyFrameFile, SkipsMalformedLinesAndReadsOn) {
    struct Case {
        const char* line;
        int keyFrames;  // key frames the line itself gives
        int samples;    // samples it gives (window 2)
    };
    const Case cases[] = {
        {"type=filter;wid=0;t0=5;id=1;intensity=0.5", 0, 0},       // missing t1
        {"type=filter;wid=0;t0=abc;t1=9;id=1", 0, 0},              // no digits
        {"type=filter;wid=0;t0=99999999999999999999;t1=9", 0, 0},  // out of range
        {"type=filter;wid=x;t0=1;t1=9", 0, 0},
        {"type=filter;wid=0;t0=1;t1=9;intensity=none", 0, 0},
        {"type=filter;wid=0;t0=1;t1=9;trans=99999999999999999999", 0, 0},
        {"type=chsp;wid=0;t0=1;t1=9;speed=1e999", 0, 0},
        {"type=nothing;wid=0;t0=1;t1=9", 0, 0},  // not a registered kind
        {"wid=0;t0=1;t1=9", 0, 0},
        {"type=head;desc=again", 0, 0},
        {"", 0, 0},
        {"garbage without separators", 0, 0},
        {"type=tkdt;wid=7;t0=1;t1=2;rx=1;ry=2;rz=3", 0, 0},  // no sample list for window 7
        {"type=tkdt;wid=2;t0=1;t1=2;rx=1;ry=2", 0, 0},       // rz missing
        {"type=tkdt;wid=2;t0=1;t1=2;rx=1;ry=2;rz=3", 0, 1},
        {"type=filter;wid=0;t0=12abc;t1= 900;id=1", 1, 0},  // trailing text and leading blanks are fine
        {"type=filter;t0=1;t1=9;t1=20", 1, 0},              // later key wins, no wid gives 0
        {"type=filter;wid=0;t0=1;t1=9;extra", 1, 0},        // unpaired last piece ignored
        {"wid=0;t0=1;t1=9;type=filter\r", 1, 0},            // a line break written as CR LF
    };
    for (const Case& c : cases) {
        KeyFrameManager m;
        // The line under test sits between a head and a valid cut. Finding that cut as the last
        // key frame, with its t1 of 7, proves that a bad line costs only itself and does not end
        // the reading.
        const std::string text = std::string("type=head;desc=x\n") + c.line + "\ntype=ctvd;wid=0;t0=0;t1=7\n";
        m.read(text, "");
        ASSERT_EQ(m.mKeyFrames.size(), static_cast<size_t>(c.keyFrames + 1)) << c.line;
        EXPECT_EQ(m.mKeyFrames.back().type, KEYFRAME_CUT_VIDEO) << c.line;
        EXPECT_EQ(m.mKeyFrames.back().t1, 7) << c.line;
        EXPECT_EQ(m.mTrackSamples[2].size(), static_cast<size_t>(c.samples)) << c.line;
    }
    KeyFrameManager m;
    m.read("type=filter;wid=0;t0=12abc;t1= 900;id=1\ntype=filter;t0=1;t1=9;t1=20", "");
    EXPECT_EQ(m.mKeyFrames.front().t0, 12);
    EXPECT_EQ(m.mKeyFrames.front().t1, 900);
    EXPECT_EQ(m.mKeyFrames.back().t1, 20);
    EXPECT_EQ(m.mKeyFrames.back().wid, 0);
}

TEST(KeyFrameFile, ReadsFieldsByTheirRules) {
    KeyFrameManager m;
    // The text names no existing file, so it is parsed directly. Each line checks one field rule,
    // and the five key frames are then visited in the order of the lines.
    m.read(
        "type=head;desc=abc\n"
        "type=filter;wid=65535;t0=0;t1=1001;id=1001.000000\n"       // no intensity
        "type=chsp;wid=0;t0=9000000;t1=8000000;trans=-1;speed=2\n"  // a sign after "0": 0
        "type=chsp;wid=1;t0=100;t1=2000;trans=;speed=2\n"           // empty: 0
        "type=chsp;wid=2;t0=100;t1=2000;trans=7;speed=2\n"          // no curve 7: the default
        "type=chsp;wid=3;t0=100;t1=2000;trans=2;speed=2\n",
        "");
    EXPECT_EQ(m.mDescription, "abc");
    ASSERT_EQ(m.mKeyFrames.size(), 5u);
    auto it = m.mKeyFrames.begin();
    // 65535 does not fit a signed 16-bit window number and comes back as -1, the reverse of what
    // the writer does.
    EXPECT_EQ(it->wid, -1);
    EXPECT_EQ(it->params[0], 1001.0f);
    EXPECT_EQ(it->params[1], 0.0f);
    ++it;
    EXPECT_EQ(it->trans, 0);
    EXPECT_EQ(it->t0, 9000000) << "lines keep their order and values until the next finish";
    EXPECT_EQ((++it)->trans, 0);
    // An unknown curve number falls back to 3, while the valid 2 on the next line is kept.
    EXPECT_EQ((++it)->trans, 3);
    EXPECT_EQ((++it)->trans, 2);

    // Out of order until the next finished key frame sorts the list.
    ASSERT_NE(m.startAddKeyFrame(0, 20000000, KEYFRAME_CUT_VIDEO), nullptr);
    // Gives the open key frame a length before it is finished; one without a length would be
    // dropped.
    m.mEditingKeyFrame->t1 = 21000000;
    m.stopAddKeyFrame();
    int64_t last = INT64_MIN;
    for (const auto& k : m.mKeyFrames) {
        // Equal start times are allowed, as three of the lines begin at 100. After sorting, the
        // key frame at 9000000 that was read second comes after them.
        EXPECT_GE(k.t0, last);
        last = k.t0;
    }
}

TEST(KeyFrameFile, TemplatesFromTheCommandLineAndFromFiles) {
    KeyFrameManager m;
    // The bar stands for a line break, so a template fits in one command-line argument. This one
    // becomes a head line and a cut line, and only the cut gives a key frame.
    m.read(expandTemplateLineBreaks("type=head;desc=|type=ctvd;wid=0;t0=1000000;t1=4000000"), "");
    ASSERT_EQ(m.mKeyFrames.size(), 1u);
    EXPECT_EQ(m.mKeyFrames.front().t0, 1000000);
    EXPECT_TRUE(m.mFilePath.empty());

    // A source text that names an existing file is read as that file.
    const fs::path named = fresh("type=ctvd;wid=0;t0=0;t1=99");
    spill(named, "type=head;desc=\ntype=chsp;wid=0;t0=5;t1=50000;speed=2.000000\n");
    KeyFrameManager f;
    ASSERT_TRUE(f.read(named.string(), ""));
    ASSERT_EQ(f.mKeyFrames.size(), 1u);
    EXPECT_EQ(f.mKeyFrames.front().type, KEYFRAME_CHANGE_SPEED);
}

TEST(KeyFrameFile, SavingAnEmptyListRemovesTheFile) {
    KeyFrameManager m;
    m.mFilePath = fresh("emptied").string();
    spill(m.mFilePath, "type=head;desc=\n");
    // With no key frames there is nothing worth keeping, so save deletes the old file instead of
    // leaving one with only a head line.
    m.save();
    EXPECT_FALSE(fs::exists(m.mFilePath));
    m.save();  // absent: no error
    EXPECT_FALSE(fs::exists(m.mFilePath));

    KeyFrameManager none;  // no path: nothing is written
    addKeyFrame(none, KEYFRAME_CUT_VIDEO, 0, 0, 5000);
    none.save();
}

TEST(KeyFrameFile, SaveFinishesTheOpenKeyFrameFirst) {
    KeyFrameManager m;
    m.mFilePath = fresh("open_point").string();
    addKeyFrame(m, KEYFRAME_CUT_VIDEO, 0, 0, 9000000);
    // A view point key frame (an auto-save kind) left open: finishing it saves the same file.
    KeyFrame* k = m.startAddKeyFrame(0, 3000000, KEYFRAME_MAKE_POINT);
    ASSERT_NE(k, nullptr);
    k->t1 = k->t0 + KEYFRAME_POINT_SPAN;
    k->params[0] = 90;
    m.save();
    EXPECT_EQ(m.mEditingKeyFrame, nullptr);
    // The end is 3000000 + 1001, the span of a point key frame.
    const std::string text = slurp(m.mFilePath);
    EXPECT_NE(text.find("type=mkpt;wid=0;t0=3000000;t1=3001001;rx=90.000000"), std::string::npos) << text;
    EXPECT_EQ(orvex::test::temporariesBeside(m.mFilePath), std::vector<std::string>{});

    // The only key frame open and empty: dropped, and the list is empty, so no file.
    KeyFrameManager e;
    e.mFilePath = fresh("open_empty").string();
    spill(e.mFilePath, "type=head;desc=\ntype=ctvd;wid=0;t0=0;t1=5000\n");
    ASSERT_TRUE(e.read(e.mFilePath, e.mFilePath));
    e.deleteKeyFramesOfType(KEYFRAME_CUT_VIDEO);
    // This key frame never gets an end, so finishing it inside save drops it. The cut was deleted
    // just before, which leaves the list empty and the old file has to go.
    ASSERT_NE(e.startAddKeyFrame(0, 100, KEYFRAME_CHANGE_SPEED), nullptr);
    e.save();
    EXPECT_FALSE(fs::exists(e.mFilePath));
}

TEST(KeyFrameFile, AFailedWriteLeavesThePreviousFile) {
    KeyFrameManager m;
    m.mFilePath = fresh("kept_on_failure").string();
    const std::string before = "type=head;desc=\ntype=ctvd;wid=0;t0=0;t1=5000\n";
    spill(m.mFilePath, before);
    // An unusual mode, so that finding it again after the successful save means it was carried
    // over from the old file and did not come from the process defaults.
    chmod(m.mFilePath.c_str(), 0604);
    addKeyFrame(m, KEYFRAME_CUT_VIDEO, 0, 0, 7000);
    {
        // The disk fills up while the new file is written.
        orvex::test::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.active());
        m.save();
    }
    // The new contents are not written over the old file directly, so a write that stops halfway
    // leaves the earlier text complete and the partial file is removed.
    EXPECT_EQ(slurp(m.mFilePath), before);
    EXPECT_EQ(orvex::test::temporariesBeside(m.mFilePath), std::vector<std::string>{});
    // The failed save did not cost the manager its key frames or its path, so simply saving again
    // works.
    m.save();
    struct stat info {};
    ASSERT_EQ(stat(m.mFilePath.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions.
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_NE(slurp(m.mFilePath).find("t1=7000"), std::string::npos);
}

TEST(KeyFrameFile, AnUnreadableFileIsNeverReplaced) {
    // A folder stands for a file that exists but cannot be read (the tests may run as root, to
    // whom permissions are no obstacle).
    const fs::path unreadable = fresh("unreadable_key_frames");
    fs::create_directories(unreadable / "inside");
    KeyFrameManager m;
    // A failed read also leaves the save path unset. Otherwise the empty manager would treat the
    // next save as an emptied list and delete a file whose contents it never saw.
    EXPECT_FALSE(m.read(unreadable.string(), unreadable.string()));
    EXPECT_TRUE(m.mKeyFrames.empty());
    EXPECT_TRUE(m.mFilePath.empty()) << "saving stays off";
    m.save();
    // Finishing this kind saves without a call to save, so that way to the file is tried as well.
    // The list is not empty now, so this save would write and not delete.
    ASSERT_NE(m.startAddKeyFrame(0, 0, KEYFRAME_MAKE_POINT), nullptr);  // an auto-save kind
    m.mEditingKeyFrame->t1 = KEYFRAME_POINT_SPAN;
    m.stopAddKeyFrame();
    EXPECT_TRUE(fs::is_directory(unreadable / "inside"));

    // Root can read a file of mode 0, so the read would succeed and the case would test nothing.
    if (geteuid() != 0) {
        const fs::path locked = fresh("locked_key_frames");
        spill(locked, "type=head;desc=\ntype=ctvd;wid=0;t0=0;t1=5000\n");
        chmod(locked.c_str(), 0);
        KeyFrameManager l;
        EXPECT_FALSE(l.read(locked.string(), locked.string()));
        // The manager is empty, so a save with a path set would delete the file. Mode 0 would not
        // stop that, because deleting depends on the rights of the folder.
        l.save();
        // Makes the file readable again so that slurp can check its contents.
        chmod(locked.c_str(), 0600);
        EXPECT_NE(slurp(locked).find("ctvd"), std::string::npos);
    }
}

// Under a locale whose decimal mark is a comma the file still uses the C forms.
TEST(KeyFrameFile, NumbersUseTheCFormsUnderACommaLocale) {
    const fs::path locales = orvex::test::tempDir() / "locales";
    fs::create_directories(locales);
    const auto made =
        orvex::test::run("localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.utf8").string() + "'");
    // The C library looks for locales in this folder, so the variable has to be set before
    // setlocale is called. The test then does not depend on the locales installed on the machine.
    setenv("LOCPATH", locales.c_str(), 1);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        GTEST_SKIP() << "no de_DE locale could be made (the locales package provides its source): "
                     << made.output;
    }
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // Proves that ordinary formatting now writes a comma; without this the checks below could pass
    // with no foreign locale active.
    ASSERT_STREQ(probe, "1,5") << "the locale is in effect";

    KeyFrameManager m;
    m.read("type=head;desc=\ntype=chsp;wid=0;t0=0;t1=2000000;speed=1.5\n", "");
    ASSERT_EQ(m.mKeyFrames.size(), 1u);
    // A parser that followed the locale would stop at the point and give 1.
    EXPECT_EQ(m.mKeyFrames.front().params[0], 1.5f);
    m.mFilePath = fresh("comma_locale").string();
    KeyFrameBase s;
    s.type = KEYFRAME_TRACK_DATA;
    s.t1 = 1;
    s.params[0] = 12.5f;
    m.mTrackSamples[0].push_back(s);
    m.save();
    const std::string text = slurp(m.mFilePath);
    // The locale belongs to the whole process, so it is set back once the file is written and
    // read, before the results are checked.
    std::setlocale(LC_ALL, "C");
    // Key frames are written with six decimals and samples in the shortest form, so both ways of
    // writing numbers are checked for the decimal point.
    EXPECT_NE(text.find("speed=1.500000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("rx=12.5;"), std::string::npos) << text;
}

TEST(KeyFrameFilePath, FollowsTheOptionsAndTheMediaName) {
    // A path given by the user wins even with the first flag set. Without one, either flag alone
    // means that no file is used.
    EXPECT_EQ(chooseKeyFrameFilePath("/tmp/given", true, false, "/media/VID_1.mp4"), "/tmp/given");
    EXPECT_EQ(chooseKeyFrameFilePath("", true, false, "/media/VID_1.mp4"), "");
    EXPECT_EQ(chooseKeyFrameFilePath("", false, true, "/media/VID_1.mp4"), "");
    // Without a given path the name is the media's file name plus "_key_frames", in a folder
    // called "keyframe" that the call creates if needed. The media itself does not have to exist.
    const std::string path = chooseKeyFrameFilePath("", false, false, "/media/DCIM/VID_0001");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::path(path).filename(), "VID_0001_key_frames");
    EXPECT_EQ(fs::path(path).parent_path().filename(), "keyframe");
    EXPECT_TRUE(fs::is_directory(fs::path(path).parent_path()));
}

// A file written by the program, edited by hand, dropped on a second media as a ".tem" template,
// saved there and read back.
TEST(KeyFrameFile, AHandEditedFileAppliesAsATemplateToAnotherMedia) {
    const std::string first = chooseKeyFrameFilePath("", false, false, "/media/clipA.mp4");
    const std::string second = chooseKeyFrameFilePath("", false, false, "/media/clipB.mp4");
    ASSERT_FALSE(first.empty());
    ASSERT_NE(first, second);

    KeyFrameManager a;
    // Reading with the same path as source and target ties the manager to that file for the save
    // below.
    a.read(first, first);
    ASSERT_NE(a.startAddKeyFrame(0, 1000000, KEYFRAME_CUT_VIDEO), nullptr);
    a.mEditingKeyFrame->t1 = 8000000;
    a.stopAddKeyFrame();
    KeyFrame* speed = a.startAddKeyFrame(0, 2000000, KEYFRAME_CHANGE_SPEED);
    ASSERT_NE(speed, nullptr);
    speed->t1 = 4000000;
    speed->params[0] = 2;
    a.stopAddKeyFrame();
    // Finishing a speed range does not write the file, so the save is explicit.
    a.save();

    const fs::path tem = orvex::test::tempDir() / "faster.tem";
    // The edited text goes to a new file, which leaves the first media's file as it was saved. One
    // edit changes a parameter and the other the end of the cut, and both are looked for after the
    // reload.
    const auto edit =
        orvex::test::run("sed -e 's/speed=2.000000/speed=4.000000/' -e 's/t1=8000000/t1=9000000/' '" + first +
                         "' > '" + tem.string() + "'");
    ASSERT_EQ(edit.exitCode, 0) << edit.output;

    KeyFrameManager b;
    ASSERT_TRUE(b.read(tem.string(), second));
    b.save();
    // A new manager holds nothing from b, so the values below can only have come from the second
    // media's file.
    KeyFrameManager reloaded;
    ASSERT_TRUE(reloaded.read(second, second));
    ASSERT_EQ(reloaded.mKeyFrames.size(), 2u);
    EXPECT_EQ(reloaded.mKeyFrames.front().t1, 9000000);
    EXPECT_EQ(reloaded.mKeyFrames.back().params[0], 4.0f);
    // The cut keeps 8000000. Of this, 2000000 to 4000000 plays at 4x and takes 500000, and the
    // other 6000000 plays at normal speed.
    EXPECT_EQ(reloaded.outputDurationAfterSpeed({{1000000, 9000000}}), 6000000 + 500000);
    // The first media's file is untouched by the template.
    EXPECT_NE(slurp(first).find("speed=2.000000"), std::string::npos);
}

TEST(KeyFrameFile, AutoSaveKindsSaveWhenFinishedOrDeleted) {
    KeyFrameManager m;
    m.mFilePath = fresh("auto_save").string();
    m.mSnapTolerance = 1000;
    KeyFrame* speed = m.startAddKeyFrame(0, 0, KEYFRAME_CHANGE_SPEED);
    ASSERT_NE(speed, nullptr);
    speed->t1 = 5000000;
    m.stopAddKeyFrame();
    EXPECT_FALSE(fs::exists(m.mFilePath)) << "a speed range is not saved by itself";
    KeyFrame* view = m.startAddKeyFrame(0, 2000000, KEYFRAME_MAKE_POINT);
    ASSERT_NE(view, nullptr);
    view->t1 = view->t0 + KEYFRAME_POINT_SPAN;
    // This save writes the whole list, so the speed range finished earlier reaches the file too.
    // The check after its deletion relies on that.
    m.stopAddKeyFrame();
    ASSERT_TRUE(fs::exists(m.mFilePath)) << "a view key frame saves at once";
    EXPECT_NE(slurp(m.mFilePath).find("type=mkpt"), std::string::npos);

    // The speed range from 0 to 5000000 is removed from the list only. The file still shows it
    // until something saves again.
    m.deleteKeyFrameAt(0, 2000000, KEYFRAME_CHANGE_SPEED);
    EXPECT_NE(slurp(m.mFilePath).find("type=chsp"), std::string::npos)
        << "deleting a speed range does not save";
    // 2000500 lies inside the point key frame, which runs from 2000000 to 2001001. It is the last
    // one in the list, so the save that follows its deletion removes the file.
    m.deleteKeyFrameAt(0, 2000500, KEYFRAME_MAKE_POINT);
    EXPECT_FALSE(fs::exists(m.mFilePath)) << "deleting the view key frame saved the now empty list";
}
