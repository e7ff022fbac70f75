// The download worker on a small disk of its own: a tmpfs of 1 MiB, mounted in a mount namespace
// private to this process (so it goes away with it). A file announced larger than the free
// space is refused before a byte is written; a body without a length that fills the disk ends
// in a failure with its partial file removed and the space free again; a file that fits lands.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cstring>

#include "camera/DownloadUtil.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/camera/DownloadRecorder.h"
#include "tests/camera/FakeOscCamera.h"
#include "tests/camera/StdoutCapture.h"

namespace {

using namespace std::chrono_literals;
using Editor::DownloadUtil;
using orvex::test::DownloadRecorder;
using orvex::test::Injection;
using orvex::test::tempDir;
using orvex::test::waitFor;

constexpr size_t kDiskBytes = 1 << 20;
std::string gMountError;

std::filesystem::path disk() {
    return tempDir() / "small-disk";
}

int64_t freeBytes() {
    struct statvfs info {};
    if (statvfs(disk().c_str(), &info) != 0) return -1;
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

// Before any thread exists: a private mount namespace and the small disk in it.
void mountSmallDisk() {
    std::filesystem::create_directories(disk());
    const std::string options = "size=" + std::to_string(kDiskBytes);
    if (unshare(CLONE_NEWNS) != 0) {
        gMountError = std::string("unshare: ") + std::strerror(errno);
    } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        gMountError = std::string("private mounts: ") + std::strerror(errno);
    } else if (mount("tmpfs", disk().c_str(), "tmpfs", 0, options.c_str()) != 0) {
        gMountError = std::string("mount: ") + std::strerror(errno);
    }
}

class SmallDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(gMountError, "") << "the tests need to mount a tmpfs (they run as root)";
        camera = std::make_unique<orvex::test::FakeOscCamera>(
            orvex::test::makeCameraFiles("served", {{"fits.bin", 300000}, {"large.bin", 3 * kDiskBytes}}));
        ASSERT_TRUE(camera->start());
    }
    // Runs one job to its end.
    orvex::test::DownloadEvent fetch(const std::string& name, const std::string& job) {
        DownloadUtil::download(camera->fileUrl(name), (disk() / job).string(), recorder.callback(job));
        EXPECT_TRUE(waitFor([&] { return recorder.finished(job); }, 10s)) << job;
        return recorder.final(job);
    }
    std::unique_ptr<orvex::test::FakeOscCamera> camera;
    DownloadRecorder recorder;
};

TEST_F(SmallDisk, ALargerAnnouncedFileIsRefusedBeforeAByteIsWritten) {
    orvex::test::StdoutCapture log;
    const int64_t before = freeBytes();
    EXPECT_EQ(fetch("large.bin", "announced").state, -1);
    EXPECT_TRUE(log.contains("DownloadUtil download refused " + camera->fileUrl("large.bin") + ": it needs " +
                             std::to_string(3 * kDiskBytes) + " bytes"));
    EXPECT_EQ(recorder.countOf("announced", 1), 0u);
    EXPECT_FALSE(std::filesystem::exists(disk() / "announced"));
    EXPECT_FALSE(std::filesystem::exists(disk() / "announced_temp"));
    EXPECT_EQ(freeBytes(), before);
}

TEST_F(SmallDisk, ABodyThatFillsTheDiskFailsAndLeavesNothingBehind) {
    Injection chunked;
    chunked.chunked = true;
    camera->inject("/files/large.bin", chunked);
    orvex::test::StdoutCapture log;
    const int64_t before = freeBytes();
    EXPECT_EQ(fetch("large.bin", "filled").state, -1);
    EXPECT_TRUE(log.contains("DownloadUtil download write failed: " + (disk() / "filled").string()));
    EXPECT_GT(recorder.countOf("filled", 1), 0u);
    EXPECT_FALSE(std::filesystem::exists(disk() / "filled"));
    EXPECT_FALSE(std::filesystem::exists(disk() / "filled_temp"));
    EXPECT_EQ(freeBytes(), before);
    // The disk is usable again at once.
    EXPECT_EQ(fetch("fits.bin", "fits").state, 2);
    EXPECT_EQ(orvex::test::readFile(disk() / "fits"),
              orvex::test::readFile(tempDir() / "served" / "fits.bin"));
}

}  // namespace

int main(int argc, char** argv) {
    mountSmallDisk();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
