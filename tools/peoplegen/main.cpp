// orvex_peoplegen: synthetic people on 1024 x 512 panoramas with exact boxes.
//   orvex_peoplegen frames --seed S --count N --out DIR [--people P] [--look shaded|flat]
//       N independent scenes from seeds S, S + 1, ...: DIR/<seed>.png and DIR/boxes.txt
//   orvex_peoplegen walk --seed S --frames N --out DIR [--people P] [--every K] [--look shaded|flat]
//       one scene whose people walk, frames 0 to N - 1 (every K-th only with --every):
//       DIR/<frame>.png and DIR/boxes.txt
// boxes.txt has one line per image: the file name, then "x,y,w,h" per person in panorama pixels
// (x in [0, 1024), x + w past 1024 for a person across the seam). P fixes the number of people
// (default: 0 to 5 at random). --look flat draws the paper-cut figures the Siamese tracker's
// networks were trained on (default: shaded).
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "PeopleScene.h"

using orvex::peoplegen::Frame;
using orvex::peoplegen::Look;
using orvex::peoplegen::PeopleScene;

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: orvex_peoplegen frames --seed S --count N --out DIR [--people P] [--look shaded|flat]\n"
        "       orvex_peoplegen walk --seed S --frames N --out DIR [--people P] [--every K] "
        "[--look shaded|flat]\n");
    return 2;
}

bool write(const std::string& dir, const std::string& name, const Frame& frame, std::ofstream& boxes) {
    if (!cv::imwrite(dir + "/" + name, frame.image)) {
        std::fprintf(stderr, "orvex_peoplegen: cannot write %s/%s\n", dir.c_str(), name.c_str());
        return false;
    }
    boxes << name;
    for (const auto& b : frame.boxes) boxes << ' ' << b.x << ',' << b.y << ',' << b.w << ',' << b.h;
    boxes << '\n';
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (argc - 2) % 2) return usage();
    const std::string command = argv[1];
    std::map<std::string, std::string> o;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key.rfind("--", 0) != 0) return usage();
        o[key.substr(2)] = argv[i + 1];
    }
    if (!o.count("seed") || !o.count("out")) return usage();
    const uint64_t seed = std::strtoull(o["seed"].c_str(), nullptr, 10);
    const int people = o.count("people") ? std::atoi(o["people"].c_str()) : -1;
    const std::string dir = o["out"];
    const std::string lookName = o.count("look") ? o["look"] : "shaded";
    if (lookName != "shaded" && lookName != "flat") return usage();
    const Look look = lookName == "flat" ? Look::Flat : Look::Shaded;
    std::ofstream boxes(dir + "/boxes.txt");
    if (!boxes) {
        std::fprintf(stderr, "orvex_peoplegen: cannot write %s/boxes.txt\n", dir.c_str());
        return 1;
    }
    char name[32];
    if (command == "frames") {
        const int count = o.count("count") ? std::atoi(o["count"].c_str()) : 0;
        if (count <= 0) return usage();
        for (int i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, "%llu.png", static_cast<unsigned long long>(seed + i));
            if (!write(dir, name, PeopleScene(seed + i, people, false, look).render(), boxes)) return 1;
        }
        return 0;
    }
    if (command == "walk") {
        const int frames = o.count("frames") ? std::atoi(o["frames"].c_str()) : 0;
        if (frames <= 0) return usage();
        const int every = o.count("every") ? std::atoi(o["every"].c_str()) : 1;
        if (every <= 0) return usage();
        const PeopleScene scene(seed, people, true, look);
        for (int f = 0; f < frames; f += every) {
            std::snprintf(name, sizeof name, "%05d.png", f);
            if (!write(dir, name, scene.render(f), boxes)) return 1;
        }
        return 0;
    }
    return usage();
}
