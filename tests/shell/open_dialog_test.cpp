// The open dialog. Whatever name the user picks, the open request gives back exactly the
// program path, "--player_mode", "-i" and that name (or its recording folder). The desktop's
// dialog program is started from an argument vector: stand-ins for zenity and kdialog, written
// here and put alone on PATH, record the arguments they receive.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/CommandLine.h"
#include "base/LocalizationTable.h"
#include "shell/FileDialog.h"
#include "shell/MainWindow.h"
#include "tests/support/TestSupport.h"

using Editor::MainWindow;
using orvex::test::readFile;
using orvex::test::tempDir;
namespace fs = std::filesystem;

namespace {

// Names a user can meet in a file system: quotes and backslashes that would end or escape a
// quoted value, spaces, option-looking text, shell syntax and non-ASCII letters.
const std::vector<std::string> kHostileNames = {
    "plain.mp4",
    "say \"hi\".mp4",
    "\"",
    "\"\"",
    "ends with backslash\\",
    "back\\\"slash.mp4",
    "\\\\server.mp4",
    "  two  spaces .mp4",
    "-leading.mp4",
    "-o x",
    "\" -o /tmp/x --export_plane \"",
    "--player_mode",
    "$(touch pwned).mp4",
    "`id`;rm -rf x&.jpg",
    "Ünïcødé 名前 カメラ.mp4",
    "tab\there.mp4",
};

// Random names over the bytes that matter to the request syntax, plus UTF-8 letters.
std::vector<std::string> randomNames(int count) {
    const std::vector<std::string> pieces = {"\"", "\\", " ", "-",    "-o", "$(", ")",
                                             "'",  "a",  "Z", ".mp4", "é",  "漢", "\xF0\x9F\x93\xB7",
                                             "=",  "--", ";", "|"};
    std::mt19937 random(1234);
    std::vector<std::string> names;
    for (int n = 0; n < count; ++n) {
        std::string name;
        const int length = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i) name += pieces[random() % pieces.size()];
        names.push_back(name);
    }
    return names;
}

class OpenDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        window = std::make_unique<MainWindow>();
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "";
    }
    void TearDown() override {
        window.reset();
        setenv("PATH", savedPath.c_str(), 1);
        SDL_Quit();
    }

    // The request the open dialog makes when the chooser returns `chosen`; "" when none.
    std::string requestFor(const std::string& chosen) {
        window->setFileChooser([chosen](const std::string&, const std::vector<std::string>&) {
            return std::optional<std::string>(chosen);
        });
        window->showOpenFileDialog();
        return window->takeOpenRequest();
    }

    // A folder holding only the given stand-in programs, made PATH.
    fs::path onlyOnPath(const std::map<std::string, std::string>& programs) {
        const fs::path bin = tempDir() / ("bin" + std::to_string(++sBinCount));
        fs::create_directories(bin);
        for (const auto& [name, script] : programs) {
            std::ofstream(bin / name) << script;
            fs::permissions(bin / name, fs::perms::owner_all);
        }
        setenv("PATH", bin.c_str(), 1);
        return bin;
    }

    // A stand-in dialog: writes its argument count and then each argument on a line of its own
    // into <bin>/<name>.args, prints the reply and exits with the status. Only shell built-ins:
    // PATH holds nothing else.
    static std::string standIn(const std::string& name, const fs::path& bin, const std::string& reply,
                               int status) {
        const fs::path log = bin / (name + ".args");
        return "#!/bin/sh\n{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
               log.string() + "'\nprintf '%s\\n' '" + reply + "'\nexit " + std::to_string(status) + "\n";
    }
    static std::vector<std::string> recorded(const fs::path& bin, const std::string& name) {
        std::ifstream in(bin / (name + ".args"));
        std::vector<std::string> lines;
        std::string line;
        if (!std::getline(in, line)) return lines;
        const int count = std::stoi(line);
        for (int i = 0; i < count && std::getline(in, line); ++i) lines.push_back(line);
        return lines;
    }
    static fs::path nextBin() { return tempDir() / ("bin" + std::to_string(sBinCount + 1)); }

    std::unique_ptr<MainWindow> window;
    std::string savedPath;
    static int sBinCount;
};
int OpenDialog::sBinCount = 0;

TEST_F(OpenDialog, AnyNameSplitsBackIntoExactlyTheFourArguments) {
    std::vector<std::string> names = kHostileNames;
    for (const std::string& n : randomNames(300)) names.push_back(n);
    const fs::path folder = tempDir() / "plain folder";
    fs::create_directories(folder);
    for (const std::string& name : names) {
        const std::string chosen = (folder / name).string();
        const std::string request = requestFor(chosen);
        const std::vector<std::string> expected = {"exe", "--player_mode", "-i", chosen};
        EXPECT_EQ(splitOpenRequest(request), expected) << request;

        // And the option store reads it as that input and nothing else.
        std::vector<std::string> args = splitOpenRequest(request);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        CommandLine store;
        store.prepare(static_cast<int>(args.size()), argv.data());
        EXPECT_EQ(store.getString("i"), chosen) << request;
        EXPECT_TRUE(store.has("player_mode"));
        EXPECT_FALSE(store.has("o")) << request;
        EXPECT_FALSE(store.has("export_plane")) << request;
        EXPECT_FALSE(store.has("?")) << request;
    }
}

TEST_F(OpenDialog, AFileBesideBothLensFilesOpensItsFolder) {
    const fs::path recording = tempDir() / "rec \"one\"";
    fs::create_directories(recording);
    std::ofstream(recording / "0.mp4") << "x";
    std::ofstream(recording / "1.mp4") << "x";
    std::ofstream(recording / "preview.mp4") << "x";
    const std::vector<std::string> asFolder = {"exe", "--player_mode", "-i", recording.string()};
    EXPECT_EQ(splitOpenRequest(requestFor((recording / "0.mp4").string())), asFolder);
    EXPECT_EQ(splitOpenRequest(requestFor((recording / "preview.mp4").string())), asFolder);

    // Only one lens file, or a "1.mp4" that is a folder: the file itself.
    const fs::path half = tempDir() / "half";
    fs::create_directories(half / "1.mp4");
    std::ofstream(half / "0.mp4") << "x";
    const std::string single = (half / "0.mp4").string();
    EXPECT_EQ(splitOpenRequest(requestFor(single)),
              (std::vector<std::string>{"exe", "--player_mode", "-i", single}));
}

TEST_F(OpenDialog, TheChooserIsAskedForMp4AndJpgUnderTheOpenTitle) {
    std::string title;
    std::vector<std::string> patterns;
    window->setFileChooser([&](const std::string& t, const std::vector<std::string>& p) {
        title = t;
        patterns = p;
        return std::optional<std::string>();
    });
    window->showOpenFileDialog();
    EXPECT_EQ(title, getLocalizedText("OpenTip"));
    EXPECT_FALSE(title.empty());
    EXPECT_EQ(patterns, (std::vector<std::string>{"*.mp4", "*.jpg"}));
    EXPECT_EQ(window->takeOpenRequest(), "") << "a cancelled dialog requests nothing";
}

TEST_F(OpenDialog, ZenityGetsEachArgumentWholeAndNothingRunsThroughAShell) {
    const std::string title =
        "Open $(/usr/bin/touch pwned1) `/usr/bin/touch pwned2`; /usr/bin/touch pwned3 | \"q\" 'x' *";
    const std::string chosen = "/media/card/Ünï \"cødé\" -o x.mp4";
    const fs::path bin = nextBin();
    onlyOnPath({{"zenity", standIn("zenity", bin, chosen, 0)}});

    const std::optional<std::string> got = chooseFileWithDesktopDialog(title, {"*.mp4", "*.jpg"});
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, chosen);
    EXPECT_EQ(recorded(bin, "zenity"), (std::vector<std::string>{"--file-selection", "--title=" + title,
                                                                 "--file-filter=*.mp4 *.jpg"}));
    for (const char* file : {"pwned1", "pwned2", "pwned3"}) {
        EXPECT_FALSE(fs::exists(file)) << file;
        EXPECT_FALSE(fs::exists(bin / file)) << file;
    }
}

TEST_F(OpenDialog, TheMainWindowOpensWhatZenityReturns) {
    const std::string chosen = (tempDir() / "say \"hi\" -o x.mp4").string();
    const fs::path bin = nextBin();
    onlyOnPath({{"zenity", standIn("zenity", bin, chosen, 0)}});
    window->setFileChooser(chooseFileWithDesktopDialog);
    window->showOpenFileDialog();
    EXPECT_EQ(splitOpenRequest(window->takeOpenRequest()),
              (std::vector<std::string>{"exe", "--player_mode", "-i", chosen}));
    const std::vector<std::string> args = recorded(bin, "zenity");
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[1], std::string("--title=") + getLocalizedText("OpenTip"));
}

TEST_F(OpenDialog, KdialogServesWhenZenityIsMissing) {
    const fs::path bin = nextBin();
    onlyOnPath({{"kdialog", standIn("kdialog", bin, "/home/u/a b.jpg", 0)}});
    EXPECT_EQ(chooseFileWithDesktopDialog("Open (Ctrl+O)", {"*.mp4", "*.jpg"}), "/home/u/a b.jpg");
    EXPECT_EQ(recorded(bin, "kdialog"), (std::vector<std::string>{"--title", "Open (Ctrl+O)",
                                                                  "--getopenfilename", ".", "*.mp4 *.jpg"}));
}

TEST_F(OpenDialog, CancelledWhenNoDialogIsInstalledOrItFails) {
    // The user hears of a missing dialog program; a cancel says nothing.
    int notices = 0;
    setNoDialogProgramNotice([&] { ++notices; });
    onlyOnPath({});
    EXPECT_EQ(chooseFileWithDesktopDialog("Open", {"*.mp4"}), std::nullopt) << "neither on PATH";
    EXPECT_EQ(notices, 1);
    window->setFileChooser(chooseFileWithDesktopDialog);
    window->showOpenFileDialog();
    EXPECT_EQ(window->takeOpenRequest(), "");
    EXPECT_EQ(notices, 2);
    // A zenity that cannot be started (not executable) and no kdialog: the same.
    fs::path unrunnable = nextBin();
    onlyOnPath({{"zenity", standIn("zenity", unrunnable, "/x.mp4", 0)}});
    fs::permissions(unrunnable / "zenity", fs::perms::owner_read);
    EXPECT_EQ(chooseFileWithDesktopDialog("Open", {"*.mp4"}), std::nullopt);
    EXPECT_EQ(notices, 3);

    // A non-zero exit is a cancel, whatever was printed, and kdialog is not asked then.
    fs::path bin = nextBin();
    onlyOnPath(
        {{"zenity", standIn("zenity", bin, "/x.mp4", 1)}, {"kdialog", standIn("kdialog", bin, "/y.mp4", 0)}});
    EXPECT_EQ(chooseFileWithDesktopDialog("Open", {"*.mp4"}), std::nullopt);
    EXPECT_FALSE(fs::exists(bin / "kdialog.args"));

    // Nothing printed with status 0 is no choice either.
    bin = nextBin();
    onlyOnPath({{"zenity", "#!/bin/sh\nexit 0\n"}});
    EXPECT_EQ(chooseFileWithDesktopDialog("Open", {"*.mp4"}), std::nullopt);
    EXPECT_EQ(notices, 3) << "a dialog that ran is no missing program";
    setNoDialogProgramNotice(nullptr);
}

TEST_F(OpenDialog, SaveDialogProposesThePathWithoutAShell) {
    const std::string proposal = "/home/u/Desktop/clip $(touch pwned) \"q\"_cut.mp4";
    const std::string chosen = "/home/u/Desktop/mine.mp4";
    fs::path bin = nextBin();
    onlyOnPath({{"zenity", standIn("zenity", bin, chosen, 0)}});
    EXPECT_EQ(saveFileWithDesktopDialog("Save", proposal, {"*.mp4"}), chosen);
    EXPECT_EQ(recorded(bin, "zenity"),
              (std::vector<std::string>{"--file-selection", "--save", "--title=Save",
                                        "--filename=" + proposal, "--file-filter=*.mp4"}));
    EXPECT_FALSE(fs::exists("pwned"));

    bin = nextBin();
    onlyOnPath({{"kdialog", standIn("kdialog", bin, chosen, 0)}});
    EXPECT_EQ(saveFileWithDesktopDialog("Save", proposal, {"*.jpg"}), chosen);
    EXPECT_EQ(recorded(bin, "kdialog"),
              (std::vector<std::string>{"--title", "Save", "--getsavefilename", proposal, "*.jpg"}));

    bin = nextBin();
    onlyOnPath({{"zenity", standIn("zenity", bin, chosen, 1)}});
    EXPECT_EQ(saveFileWithDesktopDialog("Save", proposal, {"*.mp4"}), std::nullopt) << "cancelled";
}

}  // namespace
