// The download worker against the fake camera's file server: the order of the callbacks, the
// outcomes of replies and failures, refused jobs, pause, cancel and write errors. The worker is
// one per process, so the cases share it and each waits for its own jobs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "camera/DownloadUtil.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/camera/DownloadRecorder.h"
#include "tests/camera/FakeOscCamera.h"
#include "tests/camera/StdoutCapture.h"

namespace {

using namespace std::chrono_literals;
using Editor::DownloadUtil;
using orvex::test::DownloadRecorder;
using orvex::test::FakeOscCamera;
using orvex::test::Injection;
using orvex::test::readFile;
using orvex::test::tempDir;
using orvex::test::waitFor;

// Shared ground for cases that use the one worker: the served files are made once for the suite,
// while each case gets its own camera. The camera is destroyed with the fixture, after TearDown
// has waited for the worker, so a job still running at the end of a case keeps its server until it
// is done.
class Download : public ::testing::Test {
protected:
    // The sizes are chosen for their use: 1 byte for the quick job in drain, 0 for a body that
    // never brings progress, 200000 for transfers long enough to be slowed and interrupted.
    static void SetUpTestSuite() {
        sFolder = orvex::test::makeCameraFiles(
            "served",
            {{"a.bin", 3000}, {"b.bin", 70000}, {"c.bin", 1}, {"big.bin", 200000}, {"empty.bin", 0}});
    }
    void SetUp() override {
        // A fresh camera per case keeps injected faults and the list of received requests from
        // carrying over into the next one.
        camera = std::make_unique<FakeOscCamera>(sFolder);
        ASSERT_TRUE(camera->start());
    }
    void TearDown() override {
        // A case that stops at a failed ASSERT between pausing and resuming would leave the worker
        // held, and the wait below would then run out its 5 s.
        DownloadUtil::setPause(false);
        // Nothing of this case may still run into the next one.
        ASSERT_TRUE(waitFor([] { return !DownloadUtil::isBusy(); }, 5s));
    }
    std::string local(const std::string& name) const { return (tempDir() / name).string(); }
    std::string source(const std::string& name) const { return readFile(sFolder / name); }
    // Queues a small job and waits for it: every job queued before it has been handled.
    void drain(DownloadRecorder& recorder, const std::string& job) {
        // This rests on the worker taking jobs in queue order. The job name is also the recorder's
        // key and the target's file name, so it must differ from the other jobs of the same case.
        DownloadUtil::download(camera->fileUrl("c.bin"), local(job), recorder.callback(job));
        // A failed ASSERT here leaves this helper alone, not the test that called it; the caller's
        // own checks on the job then fail as well.
        ASSERT_TRUE(waitFor([&] { return recorder.finished(job); }, 5s));
    }

    static std::filesystem::path sFolder;
    std::unique_ptr<FakeOscCamera> camera;
};
std::filesystem::path Download::sFolder;

TEST(DownloadUrl, SplitsAtTheFirstSlashFromIndexEight) {
    const struct {
        std::string url;
        std::string host;
        std::string path;
    } cases[] = {
        {"http://192.168.1.1/DCIM/a.jpg", "http://192.168.1.1", "/DCIM/a.jpg"},
        {"http://127.0.0.1:8080/x?y=/z", "http://127.0.0.1:8080", "/x?y=/z"},
        {"https://host.example/a/b", "https://host.example", "/a/b"},
        {"https://h/", "https://h", "/"},
        {"http://a/b", "http://a", "/b"},  // the slash sits exactly at index 8
        {"http://a", "", ""},              // 8 characters
        {"http://127.0.0.1:8080", "", ""},
        {"https://", "", ""},
        {"", "", ""},
    };
    orvex::test::StdoutCapture log;
    for (const auto& c : cases) {
        EXPECT_EQ(DownloadUtil::getHostByUrl(c.url), c.host) << c.url;
        EXPECT_EQ(DownloadUtil::getPathByUrl(c.url), c.path) << c.url;
    }
    EXPECT_TRUE(log.contains("DownloadUtil::getHostByUrl can not find host\n"));
    EXPECT_TRUE(log.contains("openUnstitchFile can not find path\n"));
}

TEST_F(Download, ThreeJobsRunInQueueOrderEachFromStartToItsEnd) {
    DownloadRecorder recorder;
    const char* names[] = {"a.bin", "b.bin", "c.bin"};
    // The recorder keeps the events of all three jobs in one list, which is what lets the order
    // between jobs be checked as well as the order within each.
    for (const char* name : names)
        DownloadUtil::download(camera->fileUrl(name), local(name), recorder.callback(name));
    ASSERT_TRUE(waitFor([&] { return recorder.finished("c.bin"); }, 5s));
    const auto events = recorder.events();
    // Cursor over that list. Each job must use up one state 0, its run of state 1 and one state 2
    // before the next job's name may appear; the single byte of c.bin, for instance, gives 0, then
    // 1 with 1 of 1, then 2 with 1 of 1.
    size_t at = 0;
    for (const char* name : names) {
        const int64_t size = static_cast<int64_t>(source(name).size());
        ASSERT_LT(at, events.size());
        EXPECT_EQ(events[at].job, name);
        EXPECT_EQ(events[at].state, 0);
        EXPECT_EQ(events[at].received, 0);
        ++at;
        // Starting from 0 with a strict comparison rules out a progress event without new bytes,
        // and the check after the loop demands that the last one reached the full size.
        int64_t last = 0;
        while (at < events.size() && events[at].state == 1) {
            EXPECT_EQ(events[at].job, name);
            EXPECT_GT(events[at].received, last);
            EXPECT_EQ(events[at].total, size);
            last = events[at].received;
            ++at;
        }
        EXPECT_EQ(last, size) << name;
        // Guards the index: a list that ends after the progress events would otherwise be read
        // past its end.
        ASSERT_LT(at, events.size());
        EXPECT_EQ(events[at].job, name);
        EXPECT_EQ(events[at].state, 2);
        EXPECT_EQ(events[at].received, size);
        EXPECT_EQ(events[at].total, size);
        ++at;
        EXPECT_EQ(readFile(local(name)), source(name)) << name;
    }
    // Nothing may follow the last job's end, such as a second final event.
    EXPECT_EQ(at, events.size());
}

TEST_F(Download, OutcomesOfRepliesAndBrokenTransfers) {
    Injection chunked;
    chunked.chunked = true;
    // The 70000 bytes go out in 14 pieces of 5000, so progress comes in several steps. The check
    // below asks for just two, as pieces can arrive joined together.
    chunked.slowPieceBytes = 5000;
    camera->inject("/files/b.bin", chunked);
    Injection cut;
    cut.cutShort = true;
    camera->inject("/files/big.bin", cut);
    Injection dropped;
    dropped.drop = true;
    camera->inject("/files/a.bin", dropped);
    orvex::test::StdoutCapture log;
    DownloadRecorder recorder;
    DownloadUtil::download(camera->fileUrl("b.bin"), local("chunked"), recorder.callback("chunked"));
    DownloadUtil::download(camera->fileUrl("missing.bin"), local("missing"), recorder.callback("missing"));
    DownloadUtil::download(camera->fileUrl("big.bin"), local("cut"), recorder.callback("cut"));
    DownloadUtil::download(camera->fileUrl("a.bin"), local("dropped"), recorder.callback("dropped"));
    DownloadUtil::download(camera->fileUrl("empty.bin"), local("empty"), recorder.callback("empty"));
    // The empty file is queued last, so its end means the four jobs before it are over too, and
    // that the worker survived three failures in a row.
    ASSERT_TRUE(waitFor([&] { return recorder.finished("empty"); }, 10s));

    // A body without a length reports its bytes as they come, against a total of 0, and its
    // size once it is all there.
    const auto chunkedEvents = recorder.eventsOf("chunked");
    const int64_t chunkedSize = static_cast<int64_t>(source("b.bin").size());
    ASSERT_GE(recorder.countOf("chunked", 1), 2u);
    int64_t last = 0;
    for (const auto& event : chunkedEvents) {
        if (event.state != 1) continue;
        EXPECT_GT(event.received, last);
        EXPECT_EQ(event.total, 0);
        last = event.received;
    }
    // The last progress event already has the whole size, although the total was still reported as
    // 0 at that point.
    EXPECT_EQ(last, chunkedSize);
    const auto chunkedEnd = recorder.final("chunked");
    EXPECT_EQ(chunkedEnd.state, 2);
    EXPECT_EQ(chunkedEnd.received, chunkedSize);
    EXPECT_EQ(chunkedEnd.total, chunkedSize);
    EXPECT_EQ(readFile(local("chunked")), source("b.bin"));

    // A failed job leaves neither its target nor its temporary file.
    const auto missing = recorder.final("missing");
    EXPECT_EQ(missing.state, -1);
    // The server did answer this job, but nothing of an error reply counts as received.
    EXPECT_EQ(missing.received, 0);
    EXPECT_EQ(missing.total, 0);
    EXPECT_TRUE(log.contains("DownloadUtil download error [404]"));
    // The temporary file is the target's name with "_temp" added. Both names are checked, since a
    // partial body could be left under either.
    for (const char* job : {"missing", "cut", "dropped"}) {
        EXPECT_FALSE(std::filesystem::exists(local(job))) << job;
        EXPECT_FALSE(std::filesystem::exists(local(job) + "_temp")) << job;
    }

    EXPECT_EQ(recorder.final("cut").state, -1);
    EXPECT_EQ(recorder.final("dropped").state, -1);
    // No bytes at all is still a success when the reply says so, and the target is created with
    // nothing in it.
    EXPECT_EQ(recorder.final("empty").state, 2);
    EXPECT_TRUE(std::filesystem::exists(local("empty")));
}

TEST_F(Download, RefusedJobsGetNoCallbackAndTheWorkerGoesOn) {
    orvex::test::StdoutCapture log;
    DownloadRecorder recorder;
    const std::string noFolder = (tempDir() / "no-such-folder" / "x.bin").string();
    DownloadUtil::download("http://" + camera->address(), local("nohost"), recorder.callback("nohost"));
    DownloadUtil::download(camera->fileUrl("a.bin"), noFolder, recorder.callback("nofolder"));
    // The host and path of this URL split without trouble, because the split does not look at the
    // scheme; the refusal has to come from a later step. The same goes for the next job, whose
    // port is far above 65535 and does not even fit a 32-bit integer.
    DownloadUtil::download("ftp://" + camera->address() + "/files/a.bin", local("ftp"),
                           recorder.callback("ftp"));
    DownloadUtil::download("http://127.0.0.1:99999999999/files/a.bin", local("port"),
                           recorder.callback("port"));
    // Without this wait the empty event lists below would prove nothing, as the refused jobs might
    // simply not have been reached yet.
    drain(recorder, "next");
    EXPECT_EQ(recorder.final("next").state, 2);
    // Not even the state 0 that opens a normal job is reported.
    for (const char* job : {"nohost", "ftp", "port"}) EXPECT_TRUE(recorder.eventsOf(job).empty()) << job;
    // A file that cannot be made is a failure the caller hears of.
    ASSERT_EQ(recorder.eventsOf("nofolder").size(), 1u);
    EXPECT_EQ(recorder.final("nofolder").state, -1);
    EXPECT_TRUE(log.contains("DownloadUtil::getHostByUrl can not find host"));
    EXPECT_TRUE(log.contains("host.empty() || path.empty() http://" + camera->address() + "\n"));
    EXPECT_TRUE(log.contains("DownloadUtil download open file failed: " + noFolder + "\n"));
    EXPECT_FALSE(std::filesystem::exists(local("ftp")));
    // Covers two jobs: the target is opened before the request goes out, so the missing folder
    // costs the camera no request, and the ftp URL is not fetched over HTTP instead.
    EXPECT_TRUE(camera->requestsTo("/files/a.bin").empty());
}

TEST_F(Download, PauseHoldsTheTransferAndResumesItInPlace) {
    Injection slow;
    // 200000 bytes in pieces of 2000 every 10 ms take about a second, so a pause after ten
    // progress events falls well inside the transfer.
    slow.slowPieceBytes = 2000;
    slow.slowIntervalMs = 10;
    camera->inject("/files/big.bin", slow);
    DownloadRecorder recorder;
    DownloadUtil::download(camera->fileUrl("big.bin"), local("paused"), recorder.callback("paused"));
    ASSERT_TRUE(waitFor([&] { return recorder.countOf("paused", 1) >= 10; }, 5s));
    DownloadUtil::setPause(true);
    EXPECT_TRUE(DownloadUtil::isPaused());
    // A piece already on its way may still be reported just after the pause, so the count is taken
    // once that has settled. In the 400 ms that follow, a transfer that was not held would add
    // about 40 pieces.
    std::this_thread::sleep_for(150ms);
    const size_t held = recorder.countOf("paused", 1);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(recorder.countOf("paused", 1), held);
    EXPECT_FALSE(recorder.finished("paused"));
    DownloadUtil::setPause(false);
    ASSERT_TRUE(waitFor([&] { return recorder.finished("paused"); }, 10s));
    EXPECT_GT(recorder.countOf("paused", 1), held);
    EXPECT_EQ(recorder.final("paused").state, 2);
    // Equal contents show that no bytes were lost or written twice across the pause.
    EXPECT_EQ(readFile(local("paused")), source("big.bin"));
}

TEST_F(Download, CancelAllStopsTheTransferSilentlyAndDropsTheQueue) {
    Injection slow;
    // 200 pieces at 20 ms make about 4 s, so the cancel after three progress events meets a
    // transfer that is far from done.
    slow.slowPieceBytes = 1000;
    slow.slowIntervalMs = 20;
    camera->inject("/files/big.bin", slow);
    orvex::test::StdoutCapture log;
    DownloadRecorder recorder;
    DownloadUtil::download(camera->fileUrl("big.bin"), local("running"), recorder.callback("running"));
    DownloadUtil::download(camera->fileUrl("a.bin"), local("queued"), recorder.callback("queued"));
    ASSERT_TRUE(waitFor([&] { return recorder.countOf("running", 1) >= 3; }, 5s));
    EXPECT_TRUE(DownloadUtil::isBusy());
    // The running job has left the queue and is not counted, so just the second one is pending.
    EXPECT_EQ(DownloadUtil::pendingCount(), 1u);
    DownloadUtil::cancelAll();
    EXPECT_EQ(DownloadUtil::pendingCount(), 0u);
    // The queue is empty as soon as cancelAll returns, but the transfer stops a little later on
    // the worker's side. A cancelled job makes no final callback, so the log line is the sign to
    // wait for.
    ASSERT_TRUE(waitFor([&] { return log.contains("DownloadUtil mStopCurrentDownload: "); }, 2s));
    drain(recorder, "later");
    EXPECT_EQ(recorder.final("later").state, 2);
    // Checked after a later job has ended, when a late callback of the cancelled one would already
    // have been recorded.
    EXPECT_FALSE(recorder.finished("running"));
    EXPECT_TRUE(recorder.eventsOf("queued").empty());
    EXPECT_FALSE(std::filesystem::exists(local("running")));
    EXPECT_FALSE(std::filesystem::exists(local("running") + "_temp"));

    // With nothing running a cancel leaves later jobs alone.
    DownloadUtil::cancelAll();
    // A stop request that stayed set while the worker was idle would end this job instead.
    drain(recorder, "after");
    EXPECT_EQ(recorder.final("after").state, 2);
}

TEST_F(Download, TargetsAreWrittenOnlyWhereTheirFolderSays) {
    namespace fs = std::filesystem;
    const fs::path folder = tempDir() / "targets";
    fs::create_directories(folder / "sub");
    const fs::path victim = tempDir() / "victim.txt";
    const std::string victimText = "the user's own file\n";
    std::FILE* out = std::fopen(victim.c_str(), "wb");
    std::fwrite(victimText.data(), 1, victimText.size(), out);
    std::fclose(out);
    // A link standing where the temporary file goes, one standing at the target, a fifo and a
    // folder at the target.
    fs::create_symlink(victim, folder / "linked-temp.bin_temp");
    fs::create_symlink(victim, folder / "linked.bin");
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    fs::create_directories(folder / "folder");
    // The first ".." path resolves to the victim itself, one level above the folder.
    // "sub/../escape.bin" and "./dot.bin" would stay inside it and are refused all the same, so
    // such parts are rejected as they stand, not resolved first. A name of 300 characters exceeds
    // the 255 that Linux file systems commonly allow, and the path ending in a slash has no file
    // name.
    const struct {
        std::string path;
        int state;
    } cases[] = {
        {(folder / "linked-temp.bin").string(), 2},
        {(folder / "linked.bin").string(), 2},
        {(folder / "sub" / ".." / ".." / "victim.txt").string(), -1},
        {(folder / "sub/../escape.bin").string(), -1},
        {(folder / "./dot.bin").string(), -1},
        {(folder / std::string(300, 'n')).string(), -1},
        {(folder / "fifo").string(), -1},
        {(folder / "folder").string(), -1},
        {folder.string() + "/", -1},
    };
    DownloadRecorder recorder;
    for (const auto& c : cases)
        DownloadUtil::download(camera->fileUrl("a.bin"), c.path, recorder.callback(c.path));
    // The paths serve as job names, so each case has its own events. A worker stuck on one of
    // them, for example blocked opening the fifo, would show here as a timeout.
    drain(recorder, "after-targets");
    for (const auto& c : cases) {
        EXPECT_EQ(recorder.final(c.path).state, c.state) << c.path;
        if (c.state == 2) {
            // Success means the link was replaced by a regular file; the untouched victim below
            // shows that it was not written through.
            EXPECT_FALSE(fs::is_symlink(c.path)) << c.path;
            EXPECT_EQ(readFile(c.path), source("a.bin")) << c.path;
        }
    }
    EXPECT_EQ(readFile(victim), victimText);
    // The name is looked for where the path really leads and also one level up.
    EXPECT_FALSE(fs::exists(folder / "escape.bin"));
    EXPECT_FALSE(fs::exists(tempDir() / "escape.bin"));
    // A rename onto a fifo succeeds and replaces it, so the failed state alone would not show that
    // it survived.
    EXPECT_TRUE(fs::is_fifo(folder / "fifo"));
    EXPECT_TRUE(fs::is_directory(folder / "folder"));
    for (const auto& item : fs::directory_iterator(folder)) {
        const std::string name = item.path().filename().string();
        // The length test comes first because size() - 5 would wrap around for a shorter name and
        // substr would throw. The loop also requires the planted link ending in "_temp" to be
        // gone.
        EXPECT_TRUE(name.size() < 5 || name.substr(name.size() - 5) != "_temp") << name;
    }
}

TEST_F(Download, BusyFromTheTakenJobUntilTheQueueIsFoundEmpty) {
    Injection slow;
    // Ten pieces at 20 ms give each job about 200 ms, so polling every millisecond takes many
    // samples, including around the change from the first job to the second, where the flag must
    // not drop.
    slow.slowPieceBytes = 20000;
    slow.slowIntervalMs = 20;
    camera->inject("/files/big.bin", slow);
    ASSERT_FALSE(DownloadUtil::isBusy());
    DownloadRecorder recorder;
    DownloadUtil::download(camera->fileUrl("big.bin"), local("one"), recorder.callback("one"));
    DownloadUtil::download(camera->fileUrl("big.bin"), local("two"), recorder.callback("two"));
    // Queueing a job does not make the worker busy at once; it has to take the job first.
    ASSERT_TRUE(waitFor([&] { return DownloadUtil::isBusy(); }, 1s));
    // The flag is read before the finish is looked at: read after, it may already see the
    // worker idle once the last callback has run.
    bool alwaysBusy = true;
    for (;;) {
        const bool busy = DownloadUtil::isBusy();
        if (recorder.finished("two")) break;
        alwaysBusy = alwaysBusy && busy;
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(alwaysBusy);
    // The last callback runs before the worker finds its queue empty, so idleness is waited for
    // and not expected immediately.
    EXPECT_TRUE(waitFor([] { return !DownloadUtil::isBusy(); }, 1s));
}

}  // namespace
