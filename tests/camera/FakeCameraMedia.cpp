/*
 * Builds the files of a demonstration card on disk together with the listing entries that describe
 * them, and hands both to the fake camera. The entry helper makes a plain photo-like record; the
 * card then overwrites the fields in which clips, recordings and groups differ. Sizes are read
 * back from the written files, so a file must exist before its entry is made. The hostile listing
 * uses the same helper but writes no files: its entries point at a photo that the caller already
 * has.
 */
#include "tests/camera/FakeCameraMedia.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace fs = std::filesystem;

namespace orvex::test {
namespace {

// An empty url means the entry's own file on the camera. The thumbnail address is derived from the
// name in either case, so callers whose name is no servable file must replace it. The addresses
// contain the camera's port, which is why the camera has to be listening first.
nlohmann::json entry(const FakeOscCamera& camera, const std::string& name, const std::string& type,
                     const std::string& time, int64_t size, const std::string& url) {
    return nlohmann::json{{"_childFilesNames", nlohmann::json::array({name})},
                          {"_duration", "0"},
                          {"dateTimeZone", time},
                          {"filePath", "/DCIM/Camera01/" + name},
                          {"_fileType", type},
                          {"fileUrl", url.empty() ? camera.fileUrl(name) : url},
                          {"name", name},
                          {"size", size},
                          {"thumbnailUrl", camera.fileUrl(name) + "?type=thumb"},
                          {"width", 5760},
                          {"height", 2880},
                          {"_groupCount", 0},
                          {"groupId", ""}};
}

// A missing or unreadable file counts as 0 instead of throwing.
int64_t sizeOf(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : static_cast<int64_t>(size);
}

// "2026:12:DD HH:MM:SS+01:00" of the n-th entry, newest first: five a day from the 24th down.
std::string stamp(int n) {
    // Nine entries share a day, an hour apart: n = 0 is the 24th at 20:00, n = 10 is the 23rd at
    // 19:10, and n = 44 is the 20th at 12:08. Times fall as n grows, which keeps the listing
    // newest first.
    char text[40];
    std::snprintf(text, sizeof text, "2026:12:%02d %02d:%02d:00+01:00", 24 - n / 9, 20 - (n % 9),
                  (n * 7) % 60);
    return text;
}

}  // namespace

void writeDemoPhoto(const fs::path& path, int index, int width, int height) {
    // Each channel stays within 40 to 239, so the white stripe remains visible. Index 1 gives 93,
    // 137, 69; indexes 200 apart give the same colour.
    const cv::Scalar colour((index * 53) % 200 + 40, (index * 97) % 200 + 40, (index * 29) % 200 + 40);
    cv::Mat image(height, width, CV_8UC3, colour);
    cv::line(image, {0, height}, {width, 0}, cv::Scalar(255, 255, 255), std::max(2, height / 8));
    cv::imwrite(path.string(), image);
}

bool writeDemoVideo(const fs::path& path, const std::string& creationTimeUtc) {
    std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=128x64:rate=5 -t 1 -pix_fmt yuv420p "
        "-c:v libx264 -preset ultrafast ";
    if (!creationTimeUtc.empty()) command += "-metadata creation_time=" + creationTimeUtc + " ";
    // With standard input taken from /dev/null, ffmpeg cannot wait for keys or swallow the
    // caller's input.
    command += "'" + path.string() + "' < /dev/null";
    return std::system(command.c_str()) == 0 && fs::exists(path);
}

// The folder must not yet hold these videos, because fs::copy_file throws when its target exists.
// The same call throws if ffmpeg made no pattern video.
DemoCard makeDemoCard(FakeOscCamera& camera, const fs::path& folder) {
    DemoCard card;
    fs::create_directories(folder);
    const fs::path video = folder / "pattern.mp4";
    // Encoded once and then copied for each lens file and clip, as encoding is the slow part.
    writeDemoVideo(video, "2026-12-23T09:00:00Z");
    card.recording = "VID_20261223_090000_00_nv_s";
    const fs::path recording = folder / card.recording;
    fs::create_directories(recording);
    for (const char* lens : {"0.mp4", "1.mp4", "preview.mp4"}) fs::copy_file(video, recording / lens);
    // The temporary stream closes at the end of this statement, so its bytes are on disk when the
    // recording's size is summed below.
    std::ofstream(recording / "stabilization") << "motion log\n";
    card.group = "IMG_20261222_120000_00_itp";
    for (int i = 0; i < 3; ++i) {
        card.groupMembers.push_back("IMG_20261222_1200" + std::to_string(10 + i) + "_itp.jpg");
        writeDemoPhoto(folder / card.groupMembers.back(), 90 + i);
    }
    // The group's listing entry carries the same "G1", by which a client asks for the members.
    camera.addGroup("G1", card.groupMembers);

    int n = 0;
    for (int i = 0; i < 45; ++i, ++n) {
        const std::string time = stamp(n);
        // 4 also satisfies i % 3 == 1, so the recording has to be tested before the clips. The
        // clip limit is reached at i = 37, and 40 and 43 therefore become photos.
        if (i == 4) {
            nlohmann::json rec = entry(camera, card.recording, "nv", time, 0, "");
            rec["_childFilesNames"] = {"0.mp4", "1.mp4", "preview.mp4", "stabilization"};
            rec["_duration"] = "1000";
            // A recording is a folder, so its size is the sum of its four children.
            int64_t size = 0;
            for (const auto& name : rec["_childFilesNames"])
                size += sizeOf(recording / name.get<std::string>());
            rec["size"] = size;
            // The recording holds no picture, so a group photo stands for it.
            rec["thumbnailUrl"] = camera.fileUrl(card.groupMembers[0]) + "?type=thumb";
            card.entries.push_back(rec);
        } else if (i == 9) {
            nlohmann::json group = entry(camera, card.group, "itp", time, 0, "");
            // The members are not named here; they are only found through the group id.
            group["_childFilesNames"] = nlohmann::json::array();
            group["groupId"] = "G1";
            group["_groupCount"] = 3;
            group["thumbnailUrl"] = camera.fileUrl(card.groupMembers[0]) + "?type=thumb";
            int64_t size = 0;
            for (const auto& name : card.groupMembers) size += sizeOf(folder / name);
            group["size"] = size;
            card.entries.push_back(group);
        } else if (i % 3 == 1 && card.videos.size() < 12) {
            char name[48];
            std::snprintf(name, sizeof name, "VID_202612%02d_%02d%02d00_00_%03d.mp4", 24 - n / 9, 20 - n % 9,
                          n, i);
            fs::copy_file(video, folder / name);
            nlohmann::json clip = entry(camera, name, "nv", time, sizeOf(folder / name), "");
            // The listed duration comes from i, not from the file: i = 7 gives 72000 although the
            // clip runs one second.
            clip["_duration"] = std::to_string(65000 + i * 1000);
            // The camera's thumbnail of a video is a small JPEG of its own.
            const std::string thumb = std::string(name) + "_thumb.jpg";
            writeDemoPhoto(folder / thumb, 200 + i);
            clip["thumbnailUrl"] = camera.fileUrl(thumb);
            card.entries.push_back(clip);
            card.videos.push_back(name);
        } else {
            char name[48];
            std::snprintf(name, sizeof name, "IMG_202612%02d_%02d%02d00_00_%03d.jpg", 24 - n / 9, 20 - n % 9,
                          n, i);
            writeDemoPhoto(folder / name, i);
            card.entries.push_back(entry(camera, name, "np", time, sizeOf(folder / name), ""));
            card.photos.push_back(name);
        }
    }
    camera.setEntries(card.entries);
    return card;
}

std::vector<nlohmann::json> hostileEntries(const FakeOscCamera& camera, const std::string& absoluteTarget,
                                           const std::string& photoName, size_t fillers) {
    std::vector<nlohmann::json> entries;
    const std::string time = "2026:12:24 10:00:00";
    // The explicit length 14 keeps the text after the NUL, which would otherwise end the string.
    for (const std::string& name : {std::string("../escaped.jpg"), absoluteTarget,
                                    std::string("nul\0hidden.jpg", 14), std::string(300, 'a') + ".jpg"}) {
        // The file address is a working one, so only the name is bad and a download gets as far as
        // using it.
        nlohmann::json bad = entry(camera, name, "np", time, 100, camera.fileUrl(photoName));
        bad["thumbnailUrl"] = camera.fileUrl(photoName);
        entries.push_back(bad);
    }
    nlohmann::json liar = entry(camera, "LIAR_size.jpg", "np", time, -5, camera.fileUrl(photoName));
    // Replaces the -5 with a floating-point number far beyond the int64_t range.
    liar["size"] = 1e300;
    entries.push_back(liar);
    // The fillers carry only what a row needs, so that the whole listing stays about a megabyte.
    for (size_t i = 0; i < fillers; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "FILL_%05zu.jpg", i);
        // The "?n=" part makes each address distinct, which paging and deletion need as they
        // compare whole addresses, while the path still leads to the same photo. Without a
        // "_fileType" these entries pass any kind filter.
        entries.push_back({{"name", name},
                           {"fileUrl", camera.fileUrl(photoName) + "?n=" + std::to_string(i)},
                           {"dateTimeZone", "2026:12:23 10:00:00"},
                           {"size", 100}});
    }
    return entries;
}

}  // namespace orvex::test
