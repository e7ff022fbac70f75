#pragma once
// The media of the fake camera's demonstration card and of its hostile listings. Test and tool
// code (tools/fakecamera serves the same card by hand).
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/camera/FakeOscCamera.h"

namespace orvex::test {

// What the demonstration card holds.
struct DemoCard {
    std::vector<nlohmann::json> entries;  // listing order: newest first
    std::string recording;                // name of the dual-lens recording (a folder entry)
    std::string group;                    // name of the interval photo group
    std::vector<std::string> groupMembers;
    std::vector<std::string> photos;  // single photos, listing order
    std::vector<std::string> videos;  // single videos, listing order
};

// Writes the card's files into `folder` (served by `camera`, which must be listening) and hands
// its 45 entries to the camera: 31 photos, 12 videos (1 s, 128 x 64, made with ffmpeg), one
// dual-lens recording folder with "0.mp4", "1.mp4", "preview.mp4" and "stabilization", and one
// interval photo group of three photos. Entries are dated over five days in December 2026.
DemoCard makeDemoCard(FakeOscCamera& camera, const std::filesystem::path& folder);

// A small solid-colour JPEG photo with a diagonal stripe, for thumbnails one can tell apart.
void writeDemoPhoto(const std::filesystem::path& path, int index, int width = 96, int height = 48);
// A 1 s H.264 test-pattern video; an empty creation time writes none. False when ffmpeg fails.
bool writeDemoVideo(const std::filesystem::path& path, const std::string& creationTimeUtc);

// A listing a hostile camera might send: names that leave the downloads folder ("../x", an
// absolute "/tmp/...", one holding a NUL, one over 255 bytes), an entry whose size lies, then
// `fillers` harmless photo entries.
std::vector<nlohmann::json> hostileEntries(const FakeOscCamera& camera, const std::string& absoluteTarget,
                                           const std::string& photoName, size_t fillers);

}  // namespace orvex::test
