// The camera pages' texts byte for byte: the session request's parameters, the messages for the
// app host, a scan row's choice, the device card, the short camera names, and the live
// preview's open request, which must not let a camera's address add options.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/OpenRequest.h"
#include "cameraui/CameraTexts.h"

using namespace Editor;

TEST(CameraTexts, DisplayNames) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"Zu-Orvex_300-30000002216", "Orvex V3_2216"},
        {"ZU-Orvex_300-30000002216", "Orvex V3_2216"},
        {"Zu-Cam-9", "Cam V9_am-9"},
        {"Zu-A_1", "A V1_A_1"},  // a rest shorter than 4 characters gives all of it
        {"Zu-", ""},                  // exactly the prefix
        {"Zu", ""},
        {"", ""},
        {"Zu-NoSeparator", ""},
        {"Zu-A_", "A V_A_"},  // a separator as the last character
        {"Zu-_", " V__"},
    };
    for (const auto& c : cases) EXPECT_EQ(cameraDisplayName(c.name), c.shown) << c.name;
}

TEST(CameraTexts, SessionRequestIsByteExact) {
    const std::string pad = ",\n" + std::string(20, ' ');
    EXPECT_EQ(startSessionParameters("A1b2"), "\"_sessionAlone\": true" + pad + "\"_language\": \"zh\"" + pad +
                                                  "\"_clientVersion\": 4" + pad + "\"_auth\": \"A1b2\"" + pad +
                                                  "\"timeout\":200");
    EXPECT_NE(startSessionParameters("").find("\"_auth\": \"\","), std::string::npos);
    // A code holding a quote stays one string: the parameters read back as the same code.
    const std::string hostile = "x\", \"timeout\": 1, \"y\": \"";
    const nlohmann::json parsed = nlohmann::json::parse("{" + startSessionParameters(hostile) + "}");
    EXPECT_EQ(parsed["_auth"], hostile);
    EXPECT_EQ(parsed["timeout"], 200);
    EXPECT_EQ(parsed.size(), 5u);
}

TEST(CameraTexts, HostMessages) {
    EXPECT_EQ(authMessage("C0DE"), R"({"name":"auth", "parameters" : {"authCode":"C0DE", "language" : "zh"}})");
    EXPECT_EQ(authMessage(""), R"({"name":"auth", "parameters" : {"authCode":"", "language" : "zh"}})");
    EXPECT_EQ(startSessionMessage("C0DE"),
              R"({"name":"startSession", "parameters" : {"authCode":"C0DE", "language" : "zh","minIntervalTime":10}})");
    EXPECT_EQ(authRequestIdMessage("r-17"), R"({"id":"r-17"})");
    EXPECT_EQ(scanChoiceMessage("Zu-Orvex_300-1", "AA:BB"), R"({"deviceName":"Zu-Orvex_300-1","deviceId":"AA:BB"})");
    // Outside text (a radio name, a camera's id or code) cannot add members.
    const std::string name = "Zu-\",\"deviceId\":\"forged";
    const nlohmann::json choice = nlohmann::json::parse(scanChoiceMessage(name, "real"));
    EXPECT_EQ(choice["deviceName"], name);
    EXPECT_EQ(choice["deviceId"], "real");
    EXPECT_EQ(nlohmann::json::parse(authRequestIdMessage("a\"b\n"))["id"], "a\"b\n");
    EXPECT_EQ(nlohmann::json::parse(authMessage("\"}}"))["parameters"]["authCode"], "\"}}");
    // Bytes that are no UTF-8 are replaced, not thrown on.
    EXPECT_NO_THROW(nlohmann::json::parse(scanChoiceMessage("Zu-\xff", "\xc3")));
}

TEST(CameraTexts, DeviceCard) {
    EXPECT_EQ(batteryText(80), "80%");
    EXPECT_EQ(batteryText(0), "0%");
    EXPECT_EQ(freeSpaceText(5368709120LL), "5.00GB");
    EXPECT_EQ(freeSpaceText(0), "0.00GB");
    EXPECT_EQ(freeSpaceText(1610612736LL), "1.50GB");
}

TEST(CameraTexts, LivePreviewOpenRequest) {
    const struct {
        const char* url;
        const char* input;  // what the request's -i option carries; null: refused
    } cases[] = {
        {"127.0.0.1:8080/live", "tcp://127.0.0.1:8080/live"},
        {"192.168.42.1:6666", "tcp://192.168.42.1:6666"},
        {"camera.local/stream_0", "tcp://camera.local/stream_0"},
        {"[::1]:9000/x", "tcp://[::1]:9000/x"},
        {"cam", "tcp://cam"},
        {" -o /tmp/x", nullptr},
        {"127.0.0.1:1 -o /tmp/x", nullptr},
        {"127.0.0.1:1\" -o \"/tmp/x", nullptr},
        {"127.0.0.1:1\n-o", nullptr},
        {"127.0.0.1:1\t-o", nullptr},
        {"127.0.0.1:1/\\\"", nullptr},
        {"127.0.0.1:1/a'b", nullptr},
        {"http://127.0.0.1/live", nullptr},
        {"-o", nullptr},
        {"127.0.0.1:", nullptr},
        {"127.0.0.1:123456", nullptr},
        {"", nullptr},
        {"[::1", nullptr},
        {"host:80x", nullptr},
    };
    for (const auto& c : cases) {
        const auto request = livePreviewOpenRequest(c.url);
        if (!c.input) {
            EXPECT_FALSE(request) << c.url;
            continue;
        }
        ASSERT_TRUE(request) << c.url;
        const std::vector<std::string> args = splitOpenRequest(*request);
        ASSERT_EQ(args.size(), 2u) << *request;
        EXPECT_EQ(args[0], "exe");
        EXPECT_EQ(args[1], std::string("-i") + c.input);
    }
    EXPECT_EQ(*livePreviewOpenRequest("127.0.0.1:8080/live"), "exe -i\"tcp://127.0.0.1:8080/live\"");
}
