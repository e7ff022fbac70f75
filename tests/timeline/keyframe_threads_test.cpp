// Decoder- and export-side readers hammer the published key-frame snapshot and the kept ranges
// while the UI side edits the list. Run under ThreadSanitizer (ORVEX_TSAN) to see any race; the
// checks below catch a reader seeing a half-changed list.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/PreferencesUtil.h"
#include "media/StitchInfo.h"
#include "tests/support/TestSupport.h"
#include "tests/timeline/TimelineTestSupport.h"
#include "timeline/KeyFrameFile.h"
#include "timeline/KeyFrameManager.h"

using timeline_test::addKeyFrame;
using timeline_test::QuietStdout;
namespace fs = std::filesystem;

// One thread edits the global manager while three readers check what they can see. Readers only
// count violations; the counters are judged after the threads are joined.
TEST(KeyFrameThreads, ReadersSeeWholeListsWhileTheUiEdits) {
    Editor::KeyFrameManager& m = gKeyFrameManager;
    m.read("", "");
    m.mDuration = 60000000;
    m.publishSnapshot();

    std::atomic<bool> stop{false};
    std::atomic<int> unsorted{0}, badSpeed{0}, badRanges{0}, badSnap{0}, changed{0}, badSegments{0};
    std::atomic<long> reads{0};

    auto reader = [&](unsigned seed) {
        std::mt19937 rng(seed);
        while (!stop.load(std::memory_order_relaxed)) {
            // Export side: one snapshot for the whole job.
            const std::shared_ptr<const KeyFrameSnapshot> s = m.snapshot();
            int64_t last = INT64_MIN;
            for (size_t i = 0; i < s->keyFrames.size(); ++i) {
                // The key frame being added stands outside the sorted order until it is finished,
                // so the order check skips it.
                if (static_cast<int>(i) == s->editingIndex) continue;
                if (s->keyFrames[i].t0 < last) ++unsorted;
                last = s->keyFrames[i].t0;
            }
            if (s->editingIndex >= static_cast<int>(s->keyFrames.size())) ++unsorted;
            KeptRangeVector kept;
            s->getKeptRanges(kept);
            // The length is computed twice from one snapshot. A different second answer would mean
            // that the snapshot changed while it was being held.
            const int64_t first = s->outputDurationAfterSpeed(kept);
            if (first < 1 || s->outputDurationAfterSpeed(kept) != first) ++changed;
            std::vector<SpeedSegment> segments;
            s->getSpeedSegments(segments);
            for (const SpeedSegment& g : segments) {
                if (g.keptLength < 0) ++badSegments;
            }

            // Decoder side: the program-wide ranges and the speed at a time.
            const int64_t t = static_cast<int64_t>(rng() % 60000) * 1000;
            const float speed = m.getSpeedAt(t);
            // Written as a negated comparison so that a NaN speed counts as bad too; a plain
            // less-than test would let it through.
            if (!(speed >= MIN_SPEED_FACTOR) || speed > 8) ++badSpeed;
            // Loaded once and reused below. A second load could return ranges stored in between,
            // and the inside test would then be compared with a snap on different ranges.
            const auto ranges = keptRanges.load();
            // Ranges come in list order (an open cut stands last), so they need not be sorted.
            if (ranges->empty()) ++badRanges;
            const bool inside = std::any_of(ranges->begin(), ranges->end(),
                                            [&](const KeptRange& r) { return r.first < t && t < r.second; });
            // A time strictly inside a kept range must come back unchanged; only times outside are
            // moved.
            if (inside && snapToKeptRange(*ranges, t) != t) ++badSnap;
            (void)snapToKeptRange(t);
            if (outputDurationAfterSpeed(*ranges) < 1) ++changed;
            ++reads;
        }
    };

    {
        QuietStdout quiet;
        std::vector<std::thread> readers;
        for (unsigned i = 0; i < 3; ++i) readers.emplace_back(reader, 100 + i);

        std::mt19937 rng(6101);
        // 1004 is far above the limit of 8 that readers accept, so it checks that getSpeedAt does
        // not pass a stored factor on unexamined.
        const float factors[] = {0.5f, 2, 0, 1004, 3};
        for (int step = 0; step < 20000; ++step) {
            const int op = static_cast<int>(rng() % 9);
            const int64_t time = static_cast<int64_t>(rng() % 600) * 100000;
            if (op < 3) {
                const int type = op == 0 ? KEYFRAME_CUT_VIDEO : KEYFRAME_CHANGE_SPEED;
                Editor::KeyFrame* k = m.startAddKeyFrame(0, time, type);
                if (k) {
                    k->params[0] = factors[rng() % 5];
                    // The playback clock moves the end of the open range frame by frame.
                    for (int f = 0; f < 5; ++f) {
                        // Writes to the live list element, which readers do not touch; they see
                        // the new end only once publishSnapshot has run. Five rounds lengthen the
                        // range by 1 s.
                        k->t1 += 200000;
                        m.publishSnapshot();
                    }
                }
            } else if (op < 5) {
                if (m.mEditingKeyFrame) m.stopAddKeyFrame();
            } else if (op == 5) {
                m.deleteKeyFrameAt(0, time, rng() % 2 ? KEYFRAME_CUT_VIDEO : KEYFRAME_CHANGE_SPEED);
            } else if (op == 6) {
                m.getKeptRanges(keptRanges);
            } else if (op == 7 && step % 40 == 7) {
                // Replaces the whole list while readers may still hold the previous snapshot,
                // which has to stay intact until they release it.
                m.read(expandTemplateLineBreaks(
                           "type=head;desc=|type=ctvd;wid=0;t0=0;t1=9000000|type=chsp;wid=0;"
                           "t0=1000000;t1=2000000;speed=2"),
                       "");
            } else if (step % 97 == 0) {
                m.deleteKeyFramesOfType(KEYFRAME_CHANGE_SPEED);
            }
        }
        // The readers loop until this flag is set, so it must come before the joins, and the joins
        // before the counters are read.
        stop = true;
        for (auto& r : readers) r.join();
    }

    // Guards against an empty pass: with no completed read the zero counts below would prove
    // nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(unsorted.load(), 0);
    EXPECT_EQ(badSpeed.load(), 0);
    EXPECT_EQ(badRanges.load(), 0);
    EXPECT_EQ(badSnap.load(), 0);
    EXPECT_EQ(changed.load(), 0);
    EXPECT_EQ(badSegments.load(), 0);
    m.clear();
    // The ranges are shared by the whole process, so a single plain range is left behind in place
    // of whatever the last edit stored.
    keptRanges.store({{0, 1}});
}

// Two managers on one key-frame file (the editor and an export of the same media) save it at
// once while the media's preferences are written and a reader keeps opening the file.
TEST(KeyFrameThreads, SavesAtOnceLeaveCompleteFilesAndNoTemporaries) {
    const std::string path = StitchVideo::StitchInfo::getKeyFrameFilePath("/card/DCIM/VID_7/");
    ASSERT_FALSE(path.empty());
    Editor::KeyFrameManager a, b;
    a.mFilePath = b.mFilePath = path;
    // The two managers hold different kinds and numbers of key frames, 40 cuts against 70 speed
    // changes, so a file mixed from both would match neither expected text.
    for (int i = 0; i < 40; ++i) addKeyFrame(a, KEYFRAME_CUT_VIDEO, 0, i * 100000, i * 100000 + 5000);
    for (int i = 0; i < 70; ++i) addKeyFrame(b, KEYFRAME_CHANGE_SPEED, 0, i * 100000, i * 100000 + 9000, {2});
    std::string textA, textB;
    {
        QuietStdout quiet;
        // Each manager saves once alone to record its complete text. This also leaves a whole file
        // in place before the reader thread starts.
        a.save();
        textA = orvex::test::readFile(path);
        b.save();
        textB = orvex::test::readFile(path);
    }
    // If both texts were equal, the checks below could not tell whose save they were looking at.
    ASSERT_NE(textA, textB);
    ASSERT_GT(textA.size(), 1000u);

    Editor::PreferencesUtil prefs;
    prefs.init("VID_7");
    constexpr int kRounds = 150;
    std::atomic<bool> saving{true};
    std::atomic<int> torn{0}, prefFailures{0};
    {
        QuietStdout quiet;
        std::thread reader([&] {
            while (saving) {
                const std::string seen = orvex::test::readFile(path);
                // Saves may finish in either order, so both texts are right at each moment; other
                // content means the reader opened a partly written file.
                if (seen != textA && seen != textB) ++torn;
            }
        });
        std::thread preferences([&] {
            for (int i = 0; i < kRounds; ++i) {
                // Each round writes a key of its own, so a lost update shows up later as a missing
                // entry.
                if (!prefs.setString("k" + std::to_string(i), std::to_string(i))) ++prefFailures;
            }
        });
        std::thread saverA([&] {
            for (int i = 0; i < kRounds; ++i) a.save();
        });
        std::thread saverB([&] {
            for (int i = 0; i < kRounds; ++i) b.save();
        });
        saverA.join();
        saverB.join();
        preferences.join();
        // Cleared only after the writers are joined, so the reader keeps opening the file through
        // the last save.
        saving = false;
        reader.join();
    }

    const std::string last = orvex::test::readFile(path);
    EXPECT_TRUE(last == textA || last == textB) << last.size();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(prefFailures.load(), 0);
    std::map<std::string, std::string> entries;
    prefs.readAll(entries);
    // All 150 entries must survive, which shows that saving the key-frame file beside them did not
    // overwrite or drop preferences.
    EXPECT_EQ(entries.size(), size_t(kRounds));
    for (int i = 0; i < kRounds; ++i) EXPECT_EQ(entries["k" + std::to_string(i)], std::to_string(i));
    // No temporary file may remain beside either target once all the writers have finished.
    EXPECT_EQ(orvex::test::temporariesBeside(path), std::vector<std::string>{});
    EXPECT_EQ(orvex::test::temporariesBeside(prefs.path()), std::vector<std::string>{});
}
