// The Orvex program in the app-host form ("simulator" purax) with "camera_ip" on the fake camera
// (loopback), clicked as a user would (xdotool): the camera page opens on the connect page, a
// click connects (the session request arrives byte for byte), the device page shows, the
// disconnect row closes the session as the last command and brings the connect page back, and
// closing the window with a camera connected closes the session too.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>

#include "base/PreferencesUtil.h"
#include "tests/camera/FakeOscCamera.h"
#include "tests/shell/XProgramWindow.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WindowShot.h"

namespace {

using namespace orvex::test;
using namespace orvex::test::x11;

// The blue of the page's main buttons.
bool isButtonBlue(const cv::Vec3b& p) {
    return std::abs(p[2] - 6) < 25 && std::abs(p[1] - 95) < 25 && std::abs(p[0] - 211) < 25;
}

struct Found {
    bool ok = false;
    int x = 0, y = 0;  // centre, window pixels from the top left
    int rows = 0;      // the button's height in pixels
};

// The big blue button of the window's lower half: rows with a long run of its blue.
Found blueButton(const cv::Mat& image) {
    Found f;
    long sumX = 0, sumY = 0, n = 0;
    for (int y = image.rows / 2; y < image.rows; ++y) {
        int inRow = 0;
        long rowX = 0;
        for (int x = 0; x < image.cols; ++x) {
            if (isButtonBlue(image.at<cv::Vec3b>(y, x))) {
                ++inRow;
                rowX += x;
            }
        }
        if (inRow < image.cols / 5) continue;
        ++f.rows;
        sumX += rowX;
        sumY += long(y) * inRow;
        n += inRow;
    }
    if (n == 0) return f;
    f.ok = true;
    f.x = int(sumX / n);
    f.y = int(sumY / n);
    return f;
}

// The window's pixels in window coordinates, kept as screenshots/<name>.png. A phone-shaped
// window is higher than the screen: what lies off the screen stays black.
cv::Mat shot(Display* d, Window w, const std::string& name) {
    int x = 0, y = 0;
    positionOf(d, w, &x, &y);
    const Geometry g = geometryOf(d, w);
    const int top = std::max(0, y);
    const int bottom = std::min(y + g.height, DisplayHeight(d, DefaultScreen(d)));
    if (g.width <= 0 || bottom <= top) return {};
    const cv::Mat seen = screenShot(x, top, g.width, bottom - top, name);
    if (seen.empty()) return {};
    cv::Mat whole(g.height, g.width, CV_8UC3, cv::Scalar(0, 0, 0));
    seen.copyTo(whole(cv::Rect(0, top - y, seen.cols, seen.rows)));
    return whole;
}

void click(Display* d, Window w, int x, int y) {
    int wx = 0, wy = 0;
    positionOf(d, w, &wx, &wy);
    const auto r = run("xdotool mousemove " + std::to_string(wx + x) + " " + std::to_string(wy + y) +
                       " sleep 0.2 click 1");
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

std::vector<std::string> commandNames(const FakeOscCamera& camera) {
    std::vector<std::string> names;
    for (const auto& r : camera.requestsTo("/osc/commands/execute")) {
        try {
            names.push_back(nlohmann::json::parse(r.body).value("name", ""));
        } catch (const nlohmann::json::exception&) {
            names.push_back("<unparsable>");
        }
    }
    return names;
}

// Waits up to `seconds` for the condition, looking every 50 ms.
template <typename F>
bool waitUntil(double seconds, F condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

class CameraProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The program reads the same per-user preferences: no welcome page, English, and the
        // notice about the camera's network already acknowledged.
        gAppPreferences.init("");
        gAppPreferences.setString("has_show_welcome_panel", "1");
        gAppPreferences.setString("language", "en");
        gAppPreferences.setString("user_option_no_use_this_wlan", "1");
        gAppPreferences.setString("camera_auth_code", "OLD-PLAIN-CODE");
        const auto folder = tempDir() / "camera_files";
        std::filesystem::create_directories(folder);
        mCamera = std::make_unique<FakeOscCamera>(folder);
        ASSERT_TRUE(mCamera->start());
    }
    void TearDown() override { mCamera->stop(); }
    std::unique_ptr<FakeOscCamera> mCamera;
};

TEST_F(CameraProgram, ConnectDisconnectAndCloseWhileConnected) {
    XDisplay x;
    ASSERT_NE(x.get(), nullptr);
    OrvexProcess orvex({"--simulator", "purax", "--camera_ip=" + mCamera->address()}, {}, "camera_program");
    const Window w = shownWindow(x, orvex);
    ASSERT_NE(w, 0u) << orvex.output();

    // The connect page with its blue connect button.
    Found connect;
    ASSERT_TRUE(waitUntil(10, [&] { return (connect = blueButton(shot(x.get(), w, "camera_program_connect"))).ok; }))
        << orvex.output();
    click(x.get(), w, connect.x, connect.y);
    ASSERT_TRUE(waitUntil(15, [&] { return orvex.output().find("camera.startSession: state[done]") != std::string::npos; }))
        << orvex.output();
    const auto commands = mCamera->requestsTo("/osc/commands/execute");
    ASSERT_FALSE(commands.empty());
    const std::string pad = ",\n" + std::string(20, ' ');
    EXPECT_EQ(commands[0].body, "{\"name\":\"camera.startSession\",\"parameters\":{\"_sessionAlone\": true" + pad +
                                    "\"_language\": \"zh\"" + pad + "\"_clientVersion\": 4" + pad +
                                    "\"_auth\": \"OLD-PLAIN-CODE\"" + pad + "\"timeout\":200}}");

    // The device page: its blue album button sits apart from where the connect button was.
    Found album;
    ASSERT_TRUE(waitUntil(10, [&] {
        album = blueButton(shot(x.get(), w, "camera_program_device"));
        return album.ok && std::abs(album.y - connect.y) > 5;
    })) << orvex.output();
    // The disconnect caption: 52 points under the album button's centre (the button is 46 high).
    const float points = float(album.rows) / 46.0f;
    click(x.get(), w, album.x, album.y + int(52 * points));
    ASSERT_TRUE(waitUntil(10, [&] {
        const auto names = commandNames(*mCamera);
        return !names.empty() && names.back() == "camera.closeSession";
    })) << orvex.output();
    Found back;
    ASSERT_TRUE(waitUntil(10, [&] {
        back = blueButton(shot(x.get(), w, "camera_program_disconnected"));
        return back.ok && std::abs(back.y - connect.y) <= 3;
    })) << "the connect page again";
    EXPECT_TRUE(waitUntil(5, [&] { return orvex.output().find("OscUtil run end") != std::string::npos; }));

    // Connected again, then the window is closed: the session is closed before the program ends.
    click(x.get(), w, back.x, back.y);
    ASSERT_TRUE(waitUntil(15, [&] {
        size_t done = 0;
        const std::string out = orvex.output();
        for (size_t at = out.find("camera.startSession: state[done]"); at != std::string::npos;
             at = out.find("camera.startSession: state[done]", at + 1))
            ++done;
        return done == 2;
    })) << orvex.output();
    ASSERT_TRUE(waitUntil(10, [&] {
        const Found device = blueButton(shot(x.get(), w, "camera_program_device_again"));
        return device.ok && std::abs(device.y - connect.y) > 5;
    }));
    x.requestClose(w);
    EXPECT_EQ(orvex.wait(30), 0) << orvex.output();
    const auto names = commandNames(*mCamera);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "camera.closeSession");

    // The credentials never reached the plain preferences or the log.
    std::ifstream file(gAppPreferences.path());
    const std::string plain((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(plain.find("camera_auth_code"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("last_connect_sessionid"), std::string::npos) << plain;
    const std::string log = orvex.output();
    EXPECT_EQ(log.find("OLD-PLAIN-CODE"), std::string::npos);
    EXPECT_EQ(log.find("\"SID_1\""), std::string::npos);
    EXPECT_EQ(log.find("\"SID_2\""), std::string::npos);
}

}  // namespace
