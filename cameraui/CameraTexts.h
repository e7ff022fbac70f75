#pragma once
// The texts the camera pages send, show and hand on, kept apart from the widgets so that their
// exact bytes can be checked on their own. Pure functions; any thread.
#include <optional>
#include <string>

namespace Editor {

// The short name of a camera from its Bluetooth name: "Zu-Orvex_300-30000002216" gives
// "Orvex V3_2216". Empty when the name is 3 characters or shorter or has no "-" or "_" after its
// 3-character prefix; a rest too short for its last 4 characters gives what it has.
std::string cameraDisplayName(const std::string& bluetoothName);

// The parameter members of "camera.startSession": "_sessionAlone", "_language", "_clientVersion",
// "_auth" (the pairing code as a JSON string) and "timeout", separated by a comma, a line feed and
// 20 spaces, one space after each colon except the last.
std::string startSessionParameters(const std::string& authCode);

// The pairing message the app host passes to the camera once it is paired:
// {"name":"auth", "parameters" : {"authCode":"C", "language" : "zh"}}.
std::string authMessage(const std::string& authCode);

// The prefix and suffix around the pairing code in the host's start-session message.
std::string startSessionMessage(const std::string& authCode);

// {"id":"I"}: the keep-waiting and revoke requests of the pairing dialog.
std::string authRequestIdMessage(const std::string& id);

// {"deviceName":"N","deviceId":"I"}: a scan-list row's choice.
std::string scanChoiceMessage(const std::string& name, const std::string& deviceId);

// The device card's texts: "80%" and "5.00GB" (bytes / 1024^3 in single precision).
std::string batteryText(long long level);
std::string freeSpaceText(long long bytes);

// The open request of the camera's live preview, "exe -itcp://" followed by the address the
// camera gave, quoted. Only host[:port][/path] is taken: no whitespace, quotes, backslashes or
// control characters, no scheme and a host of letters, digits, '.', '-' or '_' (or an IPv6
// address in brackets); anything else gives nothing.
std::optional<std::string> livePreviewOpenRequest(const std::string& previewUrl);

// A JSON string literal of the value made by the JSON library (invalid UTF-8 replaced), so that
// outside text can never end the string early.
std::string jsonString(const std::string& value);

}  // namespace Editor
