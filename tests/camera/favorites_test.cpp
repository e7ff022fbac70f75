// The favourites: the set of exact path texts, "collect.txt" in the per-user data folder (read at
// start-up, rewritten whole on every change), the toast after a change and the host's flag on
// the other forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/CommandLine.h"
#include "base/DeviceInfo.h"
#include "base/LocalizationTable.h"
#include "camera/Favorites.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> gToasts;
void recordToast(const char* text, bool showIcon) {
    EXPECT_TRUE(showIcon);
    gToasts.push_back(text);
}

struct HostCall {
    int code;
    float value;
};
std::vector<HostCall> gHostCalls;
void recordHost(int code, float value, const char*, int length) {
    EXPECT_EQ(length, 0);
    gHostCalls.push_back({code, value});
}
HostCallback gTestHost = recordHost;

class Favorites : public ::testing::Test {
protected:
    void SetUp() override {
        clearFavorites();
        gToasts.clear();
        gHostCalls.clear();
        setFavoritesHooks(recordToast, &gTestHost);
        mFile = getFavoritesFilePath();
        ASSERT_FALSE(mFile.empty());
        fs::remove(mFile);
        mDir = orvex::test::tempDir() / "media";
        fs::create_directories(mDir);
    }
    void TearDown() override {
        setFavoritesHooks(nullptr, nullptr);
        gDeviceInfo = nullptr;
    }
    std::string media(const std::string& name) {
        const fs::path p = mDir / name;
        std::ofstream(p) << name;
        return p.string();
    }
    std::string fileText() { return orvex::test::readFile(mFile); }

    std::string mFile;
    fs::path mDir;
};

TEST_F(Favorites, AddingAndRemovingAlwaysRewritesTheWholeFile) {
    const std::string a = media("a.mp4"), b = media("b.jpg");
    setFavorites(true, {b, a});
    EXPECT_EQ(fileText(), a + "\n" + b + "\n");  // in byte order
    // Adding one again keeps one entry and still writes the file.
    std::ofstream(mFile) << "stale";
    setFavorites(true, {a});
    EXPECT_EQ(getFavorites().size(), 2u);
    EXPECT_EQ(fileText(), a + "\n" + b + "\n");
    // Removing one that is no favourite changes nothing but the file is rewritten too.
    std::ofstream(mFile) << "stale";
    setFavorites(false, {mDir.string() + "/none.mp4"});
    EXPECT_EQ(fileText(), a + "\n" + b + "\n");
    setFavorites(false, {a});
    EXPECT_FALSE(isFavorite(a));
    EXPECT_TRUE(isFavorite(b));
    EXPECT_EQ(fileText(), b + "\n");
    EXPECT_TRUE(orvex::test::temporariesBeside(mFile).empty());
    // The file is replaced, never cut and rewritten in place: a second name of the old file
    // still holds the old list.
    const std::string keep = mFile + ".keep";
    fs::create_hard_link(mFile, keep);
    setFavorites(true, {a});
    EXPECT_EQ(orvex::test::readFile(keep), b + "\n");
    EXPECT_EQ(fileText(), a + "\n" + b + "\n");
    fs::remove(keep);
    setFavorites(false, {a});
    EXPECT_EQ(gToasts, (std::vector<std::string>{favoritesToastText(true, 2), "Favorited", "Unfavorited",
                                                 "Unfavorited", "Favorited", "Unfavorited"}));
    EXPECT_TRUE(gHostCalls.empty());
}

TEST_F(Favorites, PathsAreExactTexts) {
    const std::string a = media("Clip.mp4");
    const std::string variants[] = {a, mDir.string() + "/clip.mp4", mDir.string() + "//Clip.mp4",
                                    mDir.string() + "/./Clip.mp4"};
    setFavorites(true, {variants[0], variants[1], variants[2]});
    EXPECT_EQ(getFavorites().size(), 3u);
    EXPECT_TRUE(isFavorite(variants[2]));
    EXPECT_FALSE(isFavorite(variants[3]));
}

TEST_F(Favorites, LoadDropsVanishedPathsAndTheFileKeepsThemUntilTheNextChange) {
    const std::string a = media("a.mp4"), c = media("c.mp4");
    const std::string gone = mDir.string() + "/gone.mp4";
    fs::create_directories(mDir / "VID_1");
    const std::string folder = (mDir / "VID_1").string();
    // The last line has no line end; an empty line and a duplicate are in between.
    const std::string text = a + "\n" + gone + "\n\n" + a + "\n" + folder + "\n" + c;
    std::ofstream(mFile) << text;
    loadFavorites();
    EXPECT_EQ(getFavorites(), (std::set<std::string>{a, c, folder}));
    EXPECT_EQ(fileText(), text);
    const std::string d = media("d.mp4");
    setFavorites(true, {d});
    EXPECT_EQ(fileText(), folder + "\n" + a + "\n" + c + "\n" + d + "\n");  // "V" before "a"
}

TEST_F(Favorites, PathWithALineFeedIsSkippedWithALogLine) {
    const std::string a = media("a.mp4");
    const std::string split = mDir.string() + "/x\n" + a;
    ::testing::internal::CaptureStdout();
    setFavorites(true, {split, a});
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("setFavorites skips a path with a line feed"), std::string::npos) << log;
    EXPECT_FALSE(isFavorite(split));
    EXPECT_EQ(fileText(), a + "\n");  // not two entries, one of them a real file
    clearFavorites();
    loadFavorites();
    EXPECT_EQ(getFavorites(), (std::set<std::string>{a}));
}

TEST_F(Favorites, ToastTexts) {
    const struct {
        bool on;
        size_t count;
        std::string text;
    } cases[] = {
        {true, 0, "Favorited"},           {true, 1, "Favorited"},
        {false, 1, "Unfavorited"},        {true, 3, std::string(getLocalizedText("Favorited")) + "3file"},
        {false, 12, "Unfavorited12file"},
    };
    for (const auto& c : cases) EXPECT_EQ(favoritesToastText(c.on, c.count), c.text) << c.count;
    // English "Favorited" carries the toast's glyph in front.
    EXPECT_EQ(std::string(getLocalizedText("Favorited")).substr(3), "Favorited");
}

TEST_F(Favorites, OtherFormsStoreTheOptionAndTellTheHost) {
    DeviceInfo phone;
    phone.form = FORM_ANDROID;
    gDeviceInfo = &phone;
    const std::string a = media("a.mp4");
    setFavorites(true, {a});
    EXPECT_EQ(gCommandLine.getString("is_file_collected"), "1");
    EXPECT_TRUE(isFavorite("/any/other/path"));
    setFavorites(false, {a});
    EXPECT_EQ(gCommandLine.getString("is_file_collected"), "0");
    EXPECT_FALSE(isFavorite(a));
    ASSERT_EQ(gHostCalls.size(), 2u);
    EXPECT_EQ(gHostCalls[0].code, HOST_FAVORITE);
    EXPECT_EQ(gHostCalls[0].value, 1.0f);
    EXPECT_EQ(gHostCalls[1].value, 0.0f);
    EXPECT_TRUE(getFavorites().empty());
    EXPECT_FALSE(fs::exists(mFile));
    EXPECT_EQ(gToasts, (std::vector<std::string>{"Favorited", "Unfavorited"}));

    // The app-host form keeps its own set, like the desktop.
    phone.form = FORM_HARMONY;
    setFavorites(true, {a});
    EXPECT_TRUE(isFavorite(a));
    EXPECT_FALSE(isFavorite("/any/other/path"));
    EXPECT_EQ(gHostCalls.size(), 2u);
}

}  // namespace
