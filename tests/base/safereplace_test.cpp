// The safe-replace writer: contents, mode and owner kept, links followed to their target,
// failures that leave the original, and many threads replacing one file at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/SafeReplace.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using orvex::test::readFile;

namespace {

// A fresh folder for one test.
fs::path folder(const std::string& name) {
    const fs::path dir = orvex::test::tempDir() / name;
    // Leftovers of an earlier run must go, because the tests compare the folder's complete list of
    // names.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void writeText(const fs::path& path, const std::string& text) {
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(replaceFileContents(path.string(), text)) << path;
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    // The mask keeps the set-id and sticky bits along with rwx. stat follows links, so a link
    // reports its target's mode, and a file that cannot be examined gives 0.
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Everything in the folder, by name.
std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    // The iterator does not descend into subfolders, but it lists leftover temporaries, which is
    // how the tests find them.
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

TEST(SafeReplace, NewAndReplacedFilesHoldExactlyTheData) {
    const fs::path dir = folder("sr_contents");
    const fs::path file = dir / "f.txt";
    const std::string big(300000, 'x');  // more than one stdio buffer
    // Shorter data follows longer data on purpose: a file overwritten in place without truncation
    // would keep the old tail. The explicit length 3 keeps the zero byte, where the plain literal
    // would end at "a".
    for (const std::string& data : {std::string("first\n"), std::string(), big, std::string("a\0b", 3)}) {
        ASSERT_TRUE(replaceFileContents(file.string(), data));
        EXPECT_EQ(readFile(file), data);
        EXPECT_EQ(entries(dir), std::set<std::string>{"f.txt"});
    }
}

TEST(SafeReplace, ModeAndOwnerAreKept) {
    const fs::path dir = folder("sr_mode");
    const fs::path file = dir / "f";
    // 02750 carries the set-group-id bit, so keeping only the nine rwx bits would not pass.
    for (const mode_t mode : {0600, 0640, 0755, 0604, 02750}) {
        SCOPED_TRACE(mode);
        writeText(file, "old");
        // The mode is set by chmod because, unlike a mode given at creation, it is not reduced by
        // the umask.
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        writeText(file, "new");
        EXPECT_EQ(modeOf(file), mode);
        EXPECT_EQ(readFile(file), "new");
    }

    // A new file gets what the umask leaves of rw for everyone.
    const mode_t saved = umask(027);
    writeText(dir / "fresh", "x");
    // The umask belongs to the whole process, so it is put back before the check can fail. The
    // expected mode is 0666 without the bits of 027, which is 0640.
    umask(saved);
    EXPECT_EQ(modeOf(dir / "fresh"), 0640u);

    if (geteuid() == 0) {
        // Only a privileged process can give the new file to the old owner.
        ASSERT_EQ(chown(file.c_str(), 4321, 4322), 0);
        writeText(file, "given away");
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        // The test runs as user 0 here, so a replacement that was merely created and renamed would
        // show owner 0.
        EXPECT_EQ(info.st_uid, 4321u);
        EXPECT_EQ(info.st_gid, 4322u);
    }
}

TEST(SafeReplace, LinksStayLinksAndTheirTargetIsReplaced) {
    const fs::path dir = folder("sr_links");
    fs::create_directories(dir / "media" / "deep");
    fs::create_directories(dir / "links");
    struct Case {
        const char* link;      // below dir
        const char* pointsTo;  // the link's own text
        const char* target;    // the file finally written, below dir
    } cases[] = {
        {"links/relative", "../media/a", "media/a"},
        {"links/absolute", "", "media/b"},  // filled in with the absolute path
        {"links/chain", "hop", "media/deep/c"},
        {"links/hop", "../media/deep/c", "media/deep/c"},
        {"links/dangling", "../media/created", "media/created"},
    };
    // "media/created" is left out, so that the dangling link has to bring its target into being.
    for (const char* existing : {"media/a", "media/b", "media/deep/c"}) {
        writeText(dir / existing, "old");
        chmod((dir / existing).c_str(), 0600);
    }
    for (const auto& c : cases) {
        // The absolute path is known only at run time; an empty text in the table asks for it.
        const std::string to = *c.pointsTo ? c.pointsTo : (dir / c.target).string();
        fs::create_symlink(to, dir / c.link);
    }
    // A link's text counts from the link's own folder, and links are followed until a name is no
    // link: links/chain leads to links/hop and from there to media/deep/c. That file is written
    // twice, once through each link.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const fs::path link = dir / c.link;
        const fs::path target = dir / c.target;
        const std::string text = std::string("through ") + c.link;
        ASSERT_TRUE(replaceFileContents(link.string(), text));
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link).string(), *c.pointsTo ? c.pointsTo : target.string());
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_EQ(readFile(target), text);
        // The created file had no earlier mode to keep, so its mode depends on the umask.
        if (std::string(c.target) != "media/created") {
            EXPECT_EQ(modeOf(target), 0600u);
        }
    }
    // A rename onto the link's own name would have turned the link into a plain file, and a
    // temporary placed beside the link would show up as an extra name.
    EXPECT_EQ(entries(dir / "links"),
              (std::set<std::string>{"relative", "absolute", "chain", "hop", "dangling"}));
    EXPECT_EQ(entries(dir / "media"), (std::set<std::string>{"a", "b", "created", "deep"}));
    EXPECT_EQ(entries(dir / "media" / "deep"), std::set<std::string>{"c"});

    SafeReplace replace((dir / "links/chain").string());
    ASSERT_TRUE(replace.open());
    // The path is the link's folder joined with the link's text, and ".." is not folded away.
    EXPECT_EQ(replace.targetPath(), (dir / "links/../media/deep/c").string());
    // The temporary lies beside the target, not beside the link, because rename cannot cross file
    // systems and the two may be on different ones.
    EXPECT_EQ(fs::path(replace.temporaryPath()).parent_path(), dir / "links/../media/deep");
}

TEST(SafeReplace, FailuresLeaveTheOriginalAndNoTemporary) {
    const fs::path dir = folder("sr_failures");
    const fs::path file = dir / "kept";
    const std::string before(4000, 'o');
    writeText(file, before);
    chmod(file.c_str(), 0640);

    {
        // A full disk while the temporary is written.
        orvex::test::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.active());
        // 5000 bytes do not fit under the limit of 1024, so the temporary cannot be completed. The
        // enclosing block ends the limit before the checks.
        EXPECT_FALSE(replaceFileContents(file.string(), std::string(5000, 'n')));
    }
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(modeOf(file), 0640u);
    EXPECT_EQ(entries(dir), std::set<std::string>{"kept"});

    // Links that lead in a circle, a folder that does not exist, a folder where the file should be.
    fs::create_symlink("loop_b", dir / "loop_a");
    fs::create_symlink("loop_a", dir / "loop_b");
    fs::create_directories(dir / "a_folder" / "inside");
    struct Case {
        std::string path;
        SafeReplace::Step step;
    } cases[] = {
        {(dir / "loop_a").string(), SafeReplace::kResolve},
        {(dir / "missing" / "f").string(), SafeReplace::kCreate},
        {(dir / "a_folder").string(), SafeReplace::kRename},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(replaceFileContents(c.path, "data"));
        // The call above reports only success or failure, so the same path is run again step by
        // step to learn where it stopped.
        SafeReplace replace(c.path);
        const bool opened = replace.open();
        // The first two cases already fail in open(). The folder case opens, since its temporary
        // goes beside the folder, and fails only in commit().
        if (opened) {
            EXPECT_FALSE(replace.commit());
        }
        EXPECT_EQ(replace.failedStep(), c.step);
        EXPECT_NE(replace.error(), 0);
    }
    EXPECT_TRUE(fs::is_directory(dir / "a_folder" / "inside"));
    EXPECT_EQ(entries(dir), (std::set<std::string>{"kept", "loop_a", "loop_b", "a_folder"}));

    if (geteuid() != 0) {
        // A folder the process may not write (no obstacle to root, so only tried without it).
        chmod(dir.c_str(), 0555);
        // The file itself stays writable for its owner; it is the new name for the temporary that
        // the folder refuses.
        EXPECT_FALSE(replaceFileContents(file.string(), "n"));
        // Write permission comes back so that the next run can clear the folder.
        chmod(dir.c_str(), 0755);
        EXPECT_EQ(readFile(file), before);
    }
}

TEST(SafeReplace, AnAbandonedReplacementRemovesItsTemporary) {
    const fs::path dir = folder("sr_abandoned");
    const fs::path file = dir / "movie.mp4";
    writeText(file, "original");
    // Declared outside the block, because the name is needed after the object is gone.
    std::string temporary;
    {
        // The second argument goes into the temporary's name right after the target's name:
        // movie.mp4_s and then whatever open() adds.
        SafeReplace replace(file.string(), "_s");
        ASSERT_TRUE(replace.open());
        temporary = replace.temporaryPath();
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(temporary.rfind(file.string() + "_s", 0), 0u) << temporary;
        std::fputs("half of it", replace.stream());
        // Pushes the buffered text out to the temporary, so the original is compared while a
        // half-written replacement really exists.
        std::fflush(replace.stream());
        EXPECT_TRUE(fs::exists(temporary));
        EXPECT_EQ(readFile(file), "original");
    }
    // The block ended without commit(), so the destructor had to delete the temporary.
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(readFile(file), "original");
    EXPECT_EQ(entries(dir), std::set<std::string>{"movie.mp4"});
}

TEST(SafeReplace, ThreadsReplacingOneFileAtOnceLeaveOneCompleteFile) {
    const fs::path dir = folder("sr_threads");
    const fs::path file = dir / "shared";
    constexpr int kThreads = 6;
    constexpr int kRounds = 60;
    std::vector<std::string> texts;
    // Each text has its own letter and its own length, from 20000 to 25000 bytes, so a mixture of
    // two writers or a cut-off file equals none of them.
    for (int t = 0; t < kThreads; ++t) texts.push_back(std::string(20000 + 1000 * t, char('a' + t)));
    // One counter per thread, so the threads need no lock; they are read only after the joins.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                if (!replaceFileContents(file.string(), texts[size_t(t)])) ++failures[size_t(t)];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    const std::string last = readFile(file);
    // Which of the 360 replacements comes last is left open; the file only has to equal one text
    // completely.
    EXPECT_NE(std::find(texts.begin(), texts.end(), last), texts.end()) << last.size();
    // Temporaries of different threads must not collide or stay behind, although all of them are
    // made for the same target.
    EXPECT_EQ(entries(dir), std::set<std::string>{"shared"});
}
