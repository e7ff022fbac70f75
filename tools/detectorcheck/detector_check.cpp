// detector_check: recall and precision of the shipped person detector at IoU 0.5 (on the
// 360-degree strip), counting the people the detection can return.
//   detector_check synthetic [--seed S] [--count N] [--sheet PNG]
//       held-out generator scenes (default seeds 900100 to 900199); --sheet draws some frames
//       with a miss or a false detection
//   detector_check vtest --labels FILE [--video FILE] [--first F] [--sheet PNG] [--truth FILE]
//       vtest.avi from frame F (default 600) to its end, each frame scaled by 1.25 into a
//       panorama filled with its mean colour, once in the middle and once across the seam;
//       the truth is the HOG teacher's sure boxes of FILE (label_vtest.py), its unsure ones
//       neither counted nor held against the detector. --sheet draws the first frames with the
//       teacher's (blue) and the detector's (red) boxes for checking by eye. --truth (same
//       format, vtest_eye.txt) holds people checked by eye on some frames: the detector and the
//       teacher are also measured against them there (the teacher's boxes cut to the panorama's
//       rows), and --sheet draws those frames instead, the people checked by eye green (thick
//       where they are counted) and the detector's boxes red.
//   detector_check vtest-track --labels FILE [--video FILE] [--first F] [--frames N]
//       each returnable person the teacher is sure of in frame F (default 600) followed for N
//       frames (default 100) by the tracking step as the client drives it, against the
//       teacher's boxes
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DetectionScore.h"
#include "PeopleScene.h"
#include "tests/tracker/WalkerScene.h"
#include "tracker/QmzApi.h"

using namespace orvex::peoplegen;

namespace {

constexpr double kScale = 1.25;
constexpr int kTop = 150;
constexpr double kSure = 1.5, kMaybe = 0.5;

std::vector<Box> detect(void* handle, const cv::Mat& bgr, int index) {
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    std::vector<Box> out;
    qmzDetection(handle, index, rgba, [&](std::vector<gf::Detection::ObjectInfo>& list) {
        for (const auto& o : list) out.push_back({o.x * 1024, o.y * 512, o.w * 1024, o.h * 512});
    });
    return out;
}

struct Labelled {
    Box box;
    double weight;
};

std::map<int, std::vector<Labelled>> readLabels(const std::string& path) {
    std::map<int, std::vector<Labelled>> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int index;
        fields >> index;
        std::string b;
        while (fields >> b) {
            Labelled l{};
            std::sscanf(b.c_str(), "%f,%f,%f,%f,%lf", &l.box.x, &l.box.y, &l.box.w, &l.box.h, &l.weight);
            out[index].push_back(l);
        }
    }
    return out;
}

void drawBoxes(cv::Mat& image, const std::vector<Box>& boxes, const cv::Scalar& colour, int thickness) {
    for (const Box& b : boxes)
        for (const float shift : {0.0f, -1024.0f})
            cv::rectangle(image, cv::Rect2f(b.x + shift, b.y, b.w, b.h), colour, thickness);
}

int synthetic(uint64_t seed, int count, const std::string& sheet, void* handle) {
    Score all;
    std::vector<cv::Mat> shown;
    for (int i = 0; i < count; ++i) {
        const Frame frame = PeopleScene(seed + i).render();
        const auto found = detect(handle, frame.image, i);
        const Score s = score(frame.boxes, found);
        all += s;
        // The frames with a miss or a false detection, truth blue, detections red.
        if (!sheet.empty() && shown.size() < 8 && (s.found < s.truth || s.correct < s.detections)) {
            cv::Mat drawn = frame.image.clone();
            drawBoxes(drawn, frame.boxes, {255, 0, 0}, 2);
            drawBoxes(drawn, found, {0, 0, 255}, 1);
            shown.push_back(drawn);
        }
    }
    std::printf("synthetic: %d scenes, %d people, recall %.3f, precision %.3f (%d detections)\n", count,
                all.truth, all.recall(), all.precision(), all.detections);
    if (!shown.empty()) {
        cv::Mat out;
        cv::vconcat(shown, out);
        cv::imwrite(sheet, out);
    }
    return 0;
}

// A vtest frame scaled into the panorama at `column`, the rest its mean colour.
cv::Mat vtestPanorama(const cv::Mat& frame, int column) {
    cv::Mat scaled;
    cv::resize(frame, scaled, cv::Size(), kScale, kScale, cv::INTER_AREA);
    const cv::Mat rows = scaled.rowRange(int(kTop * kScale), std::min(scaled.rows, int(kTop * kScale) + 512));
    // The columns the video does not cover hold its mean colour: nothing there to find.
    cv::Mat pano(512, 1024, CV_8UC3, cv::mean(rows));
    for (int c = 0; c < rows.cols; ++c)
        rows.col(c).copyTo(pano(cv::Rect((column + c) % 1024, 0, 1, rows.rows)));
    return pano;
}

// Appends `b` cut to the panorama's rows, unless nothing of it is left.
void cutToPanorama(const Box& b, std::vector<Box>& out) {
    const float top = std::max(b.y, 0.0f), bottom = std::min(b.y + b.h, 512.0f);
    if (bottom > top) out.push_back({b.x, top, b.w, bottom - top});
}

Box vtestBox(const Box& b, int column) {
    return {float(std::fmod(b.x * kScale + column, 1024.0)), float((b.y - kTop) * kScale),
            float(b.w * kScale), float(b.h * kScale)};
}

// Follows each returnable teacher person of frame `first` for `length` frames (mode true, the
// client's roll and crops); the truth of a frame is the teacher's sure box overlapping the
// previous truth most (IoU >= 0.3); frames without one are not counted.
int vtestTracking(const std::string& video, const std::string& labelFile, int first, int length) {
    const auto labels = readLabels(labelFile);
    std::vector<cv::Mat> frames;
    cv::VideoCapture capture(video);
    cv::Mat frame;
    for (int index = 0; capture.read(frame) && index < first + length; ++index)
        if (index >= first) frames.push_back(vtestPanorama(frame, 32));
    int counted = 0, good = 0, people = 0;
    for (const Labelled& start : labels.count(first) ? labels.at(first) : std::vector<Labelled>{}) {
        const Box box = vtestBox(start.box, 32);
        if (start.weight < kSure || !returnable(box)) continue;
        ++people;
        void* handle = nullptr;
        if (qmzInit(&handle, true, false) != 0) return 1;
        orvex::test::TrackingClient client(
            [handle](const auto& render, const gf::Detection::ObjectInfo* in,
                     gf::Detection::ObjectInfo* out) { return qmzTracking(handle, render, in, out); },
            {box.x / 1024, box.y / 512, box.w / 1024, box.h / 512, 1});
        Box truth = box;
        int personGood = 0, personCounted = 0;
        for (size_t f = 0; f < frames.size(); ++f) {
            cv::Mat rgba;
            cv::cvtColor(frames[f], rgba, cv::COLOR_BGR2RGBA);
            if (client.step(rgba) != 0) break;
            if (f == 0) continue;
            float bestIoU = 0.3f;
            bool known = false;
            for (const Labelled& l :
                 labels.count(first + int(f)) ? labels.at(first + int(f)) : std::vector<Labelled>{}) {
                if (l.weight < kSure) continue;
                const Box b = vtestBox(l.box, 32);
                if (const float iou = seamIoU(b, truth); iou >= bestIoU)
                    bestIoU = iou, truth = b, known = true;
            }
            if (!known) continue;
            const auto& t = client.target();
            ++personCounted;
            if (seamIoU({t.x * 1024, t.y * 512, t.w * 1024, t.h * 512}, truth) > 0.5f) ++personGood;
        }
        qmzRelease(handle);
        std::printf(
            "vtest tracking from frame %d, person at %.0f,%.0f: IoU above 0.5 in %d of %d judged frames\n",
            first, box.x, box.y, personGood, personCounted);
        good += personGood, counted += personCounted;
    }
    std::printf("vtest tracking: %d people, IoU above 0.5 in %d of %d judged frames (%.3f)\n", people, good,
                counted, counted ? double(good) / counted : 0.0);
    return 0;
}

int vtest(const std::string& video, const std::string& labelFile, int first, const std::string& sheet,
          const std::string& truthFile, void* handle) {
    const auto labels = readLabels(labelFile);
    const auto eye = truthFile.empty() ? std::map<int, std::vector<Labelled>>{} : readLabels(truthFile);
    // On the frames checked by eye: the detector, the teacher's sure boxes and all its boxes.
    Score checked[2][3];
    // Boxes touching no person checked by eye at all: a box the score counts as wrong may still
    // lie on a person it does not count (one above the band's rows) or be a loose box on one.
    int onNoOne[2][3] = {};
    const auto touchingNoOne = [](const std::vector<Box>& truth, const std::vector<Box>& boxes) {
        int count = 0;
        for (const Box& b : boxes) {
            bool touches = false;
            for (const Box& t : truth) touches |= seamIoU(b, t) > 0;
            count += !touches;
        }
        return count;
    };
    cv::VideoCapture capture(video);
    if (!capture.isOpened()) {
        std::fprintf(stderr, "detector_check: cannot read %s\n", video.c_str());
        return 1;
    }
    Score all[2];
    std::vector<cv::Mat> shown;
    cv::Mat frame;
    for (int index = 0; capture.read(frame); ++index) {
        if (index < first) continue;
        cv::Mat scaled;
        cv::resize(frame, scaled, cv::Size(), kScale, kScale, cv::INTER_AREA);
        const cv::Mat rows =
            scaled.rowRange(int(kTop * kScale), std::min(scaled.rows, int(kTop * kScale) + 512));
        for (const int placement : {0, 1}) {
            const int column = placement ? 600 : 32;  // in the middle; across the seam
            // The columns the video does not cover hold its mean colour: nothing there to find.
            cv::Mat pano(512, 1024, CV_8UC3, cv::mean(rows));
            for (int c = 0; c < rows.cols; ++c)
                rows.col(c).copyTo(pano(cv::Rect((column + c) % 1024, 0, 1, rows.rows)));
            std::vector<Box> sure, unsure;
            for (const Labelled& l : labels.count(index) ? labels.at(index) : std::vector<Labelled>{}) {
                const Box b = vtestBox(l.box, column);
                if (l.weight >= kSure)
                    sure.push_back(b);
                else if (l.weight >= kMaybe)
                    unsure.push_back(b);
            }
            auto found = detect(handle, pano, index);
            // Detections on an unsure teacher box are neither right nor wrong.
            std::vector<Box> judged;
            for (const Box& d : found) {
                bool onUnsure = false;
                for (const Box& u : unsure) onUnsure |= seamIoU(d, u) >= 0.5f;
                bool onSure = false;
                for (const Box& s : sure) onSure |= seamIoU(d, s) >= 0.5f;
                if (!onUnsure || onSure) judged.push_back(d);
            }
            all[placement] += score(sure, judged);
            if (eye.count(index)) {
                std::vector<Box> truth;
                for (const Labelled& l : eye.at(index)) truth.push_back(vtestBox(l.box, column));
                // The teacher saw the whole video frame: judged as a detector of the panorama, its
                // boxes are cut to the rows the panorama holds, as the people checked by eye are,
                // and those wholly above or below them are not its answers.
                std::vector<Box> teacherSure, teacherAll;
                for (const Box& b : sure) cutToPanorama(b, teacherSure);
                teacherAll = teacherSure;
                for (const Box& b : unsure) cutToPanorama(b, teacherAll);
                checked[placement][0] += score(truth, found);
                checked[placement][1] += score(truth, teacherSure);
                checked[placement][2] += score(truth, teacherAll);
                onNoOne[placement][0] += touchingNoOne(truth, found);
                onNoOne[placement][1] += touchingNoOne(truth, teacherSure);
                onNoOne[placement][2] += touchingNoOne(truth, teacherAll);
            }
            const bool drawIt = eye.empty() ? shown.size() < 8 && index % 24 == 0 : eye.count(index) > 0;
            if (!sheet.empty() && placement == 0 && drawIt) {
                cv::Mat drawn = pano.clone();
                if (eye.count(index)) {
                    for (const Labelled& l : eye.at(index)) {
                        const Box b = vtestBox(l.box, column);
                        cv::rectangle(drawn, cv::Rect2f(b.x, b.y, b.w, b.h), {0, 255, 0},
                                      returnable(b) ? 3 : 1);
                    }
                } else {
                    for (const Box& b : sure)
                        cv::rectangle(drawn, cv::Rect2f(b.x, b.y, b.w, b.h), {255, 0, 0}, 2);
                    for (const Box& b : unsure)
                        cv::rectangle(drawn, cv::Rect2f(b.x, b.y, b.w, b.h), {255, 255, 0}, 1);
                }
                for (const Box& b : found)
                    cv::rectangle(drawn, cv::Rect2f(b.x, b.y, b.w, b.h), {0, 0, 255}, 1);
                cv::putText(drawn, std::to_string(index), {40, 30}, cv::FONT_HERSHEY_SIMPLEX, 1,
                            {0, 255, 255}, 2);
                shown.push_back(drawn);
            }
        }
    }
    for (const int placement : {0, 1})
        std::printf("vtest frames %d+, %s: %d teacher people, recall %.3f, precision %.3f (%d detections)\n",
                    first, placement ? "across the seam" : "in the middle", all[placement].truth,
                    all[placement].recall(), all[placement].precision(), all[placement].detections);
    const char* judged[] = {"detector", "teacher (sure)", "teacher (all)"};
    for (const int placement : {0, 1})
        for (int j = 0; j < 3 && !eye.empty(); ++j)
            std::printf(
                "%zu frames checked by eye, %s, %s: %d people, recall %.3f, precision %.3f (%d "
                "detections, %d on no one)\n",
                eye.size(), placement ? "across the seam" : "in the middle", judged[j],
                checked[placement][j].truth, checked[placement][j].recall(),
                checked[placement][j].precision(), checked[placement][j].detections, onNoOne[placement][j]);
    if (!shown.empty()) {
        cv::Mat out;
        cv::vconcat(shown, out);
        cv::imwrite(sheet, out);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (argc - 2) % 2) {
        std::fprintf(
            stderr,
            "usage: detector_check synthetic [--seed S] [--count N] [--sheet PNG]\n"
            "       detector_check vtest --labels FILE [--video FILE] [--first F] [--sheet PNG] [--truth "
            "FILE]\n"
            "       detector_check vtest-track --labels FILE [--video FILE] [--first F] [--frames N]\n");
        return 2;
    }
    std::map<std::string, std::string> o;
    for (int i = 2; i + 1 < argc; i += 2) o[std::string(argv[i]).substr(2)] = argv[i + 1];
    const auto get = [&](const char* key, const char* fallback) {
        return o.count(key) ? o[key] : std::string(fallback);
    };
    void* handle = nullptr;
    if (qmzInit(&handle, true, false) != 0) {
        std::fprintf(stderr, "detector_check: the library did not initialise\n");
        return 1;
    }
    const std::string command = argv[1];
    int code = 2;
    if (command == "synthetic")
        code = synthetic(std::strtoull(get("seed", "900100").c_str(), nullptr, 10),
                         std::atoi(get("count", "100").c_str()), get("sheet", ""), handle);
    else if (command == "vtest-track" && o.count("labels"))
        code = vtestTracking(get("video", "/usr/share/doc/opencv-doc/examples/data/vtest.avi"), o["labels"],
                             std::atoi(get("first", "600").c_str()), std::atoi(get("frames", "100").c_str()));
    else if (command == "vtest" && o.count("labels"))
        code = vtest(get("video", "/usr/share/doc/opencv-doc/examples/data/vtest.avi"), o["labels"],
                     std::atoi(get("first", "600").c_str()), get("sheet", ""), get("truth", ""), handle);
    qmzRelease(handle);
    return code;
}
