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
//   detector_check vtest-track --labels FILE [--video FILE] [--first F,G,...] [--frames N]
//       each returnable person the teacher is sure of in frame F (default 600) followed for N
//       frames (default 100) by the tracking step as the client drives it, and by OpenCV's CSRT
//       tracker on the same panoramas, against the teacher's boxes; a deep track that ends
//       (code 12) is reported with the frame and whether it was still on its person
//   detector_check photos [--data DIR] [--sheet PNG]
//       opencv-doc's people photos (messi5.jpg, basketball1.png, basketball2.png, people boxed
//       by eye) pasted into a panorama of a real people-free photo (building.jpg), in the middle
//       and across the seam; the library beside OpenCV's HOG people detector
//   detector_check empty [--data DIR]
//       people-free real photos of opencv-doc stretched into panoramas, as they are and rolled
//       by half: boxes from the library and from HOG (every box is false)
// Every HOG figure is OpenCV's default people detector on the same panorama, widened by a
// quarter of its width taken from its left so that it sees across the seam, at hit weight
// 0.5 and more ("all") and 1.5 and more ("sure").
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/tracking.hpp>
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


// OpenCV's HOG people detector on a BGR panorama as the teacher of label_vtest.py runs it: on
// the image scaled by 1.5 (its window wants people about 100 pixels tall), the boxes tightened
// from the 64 x 128 window to the person inside (half its width, 0.8 of its height). Across the
// seam: the panorama widened by a quarter of its width from its left; boxes starting in the
// copy are the copy's.
std::vector<Box> hogDetect(const cv::Mat& bgr, double minWeight) {
    constexpr double kUpscale = 1.5, kPersonW = 0.5, kPersonH = 0.8;
    static const cv::HOGDescriptor hog = [] {
        cv::HOGDescriptor h;
        h.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
        return h;
    }();
    cv::Mat wide, big;
    cv::hconcat(bgr, bgr.colRange(0, bgr.cols / 4), wide);
    cv::resize(wide, big, cv::Size(), kUpscale, kUpscale, cv::INTER_LINEAR);
    std::vector<cv::Rect> found;
    std::vector<double> weights;
    hog.detectMultiScale(big, found, weights, 0, cv::Size(8, 8), cv::Size(16, 16), 1.05, 2);
    std::vector<Box> out;
    for (size_t i = 0; i < found.size(); ++i) {
        const double x = found[i].x / kUpscale, y = found[i].y / kUpscale;
        const double w = found[i].width / kUpscale, h = found[i].height / kUpscale;
        if (weights[i] < minWeight || x >= bgr.cols) continue;
        const double cx = x + w / 2, cy = y + h / 2;
        out.push_back({float(cx - w * kPersonW / 2), float(cy - h * kPersonH / 2), float(w * kPersonW),
                       float(h * kPersonH)});
    }
    return out;
}

constexpr double kHogAll = 0.5, kHogSure = 1.5;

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
// client's roll and crops) and, on the same panoramas, with OpenCV's CSRT tracker; the truth of
// a frame is the teacher's sure box overlapping the previous truth most (IoU >= 0.3); frames
// without one are not counted. A deep track that ends (code 12) counts its remaining judged
// frames as lost; it is reported with whether its last box was still on the person.
struct TrackTally {
    int people = 0, counted = 0, deep = 0, csrt = 0, ended = 0, endedOnTarget = 0;
};

void vtestTracking(const std::vector<cv::Mat>& frames, const std::map<int, std::vector<Labelled>>& labels,
                   int first, TrackTally& tally) {
    for (const Labelled& start : labels.count(first) ? labels.at(first) : std::vector<Labelled>{}) {
        const Box box = vtestBox(start.box, 32);
        if (start.weight < kSure || !returnable(box)) continue;
        ++tally.people;
        void* handle = nullptr;
        if (qmzInit(&handle, true, false) != 0) return;
        orvex::test::TrackingClient client(
            [handle](const auto& render, const gf::Detection::ObjectInfo* in,
                     gf::Detection::ObjectInfo* out) { return qmzTracking(handle, render, in, out); },
            {box.x / 1024, box.y / 512, box.w / 1024, box.h / 512, 1});
        cv::Ptr<cv::TrackerCSRT> csrt = cv::TrackerCSRT::create();
        csrt->init(frames[0], cv::Rect(int(box.x), int(box.y), int(box.w), int(box.h)));
        Box truth = box;
        bool alive = true, lastOnTarget = true;
        int endFrame = -1, personDeep = 0, personCsrt = 0, personCounted = 0;
        for (size_t f = 0; f < frames.size(); ++f) {
            cv::Mat rgba;
            cv::cvtColor(frames[f], rgba, cv::COLOR_BGR2RGBA);
            if (alive && client.step(rgba) != 0) {
                alive = false, endFrame = first + int(f);
                ++tally.ended, tally.endedOnTarget += lastOnTarget;
            }
            cv::Rect csrtBox;
            const bool csrtFound = f > 0 && csrt->update(frames[f], csrtBox);
            if (f == 0) continue;
            float bestIoU = 0.3f;
            bool known = false;
            for (const Labelled& l :
                 labels.count(first + int(f)) ? labels.at(first + int(f)) : std::vector<Labelled>{}) {
                if (l.weight < kSure) continue;
                const Box b = vtestBox(l.box, 32);
                if (const float iou = seamIoU(b, truth); iou >= bestIoU) bestIoU = iou, truth = b, known = true;
            }
            if (!known) continue;
            ++personCounted;
            const auto& t = client.target();
            lastOnTarget = seamIoU({t.x * 1024, t.y * 512, t.w * 1024, t.h * 512}, truth) >= 0.5f;
            personDeep += alive && lastOnTarget;
            personCsrt += csrtFound && seamIoU({float(csrtBox.x), float(csrtBox.y), float(csrtBox.width),
                                                float(csrtBox.height)}, truth) >= 0.5f;
        }
        qmzRelease(handle);
        std::printf("vtest tracking from frame %d, person at %.0f,%.0f: IoU 0.5 or more in %d (deep) and %d (CSRT) "
                    "of %d judged frames%s\n",
                    first, box.x, box.y, personDeep, personCsrt, personCounted,
                    endFrame < 0 ? "" : (", deep track ended at frame " + std::to_string(endFrame) +
                                         (lastOnTarget ? " on its person" : " off its person")).c_str());
        tally.counted += personCounted, tally.deep += personDeep, tally.csrt += personCsrt;
    }
}

int vtestTracking(const std::string& video, const std::string& labelFile, const std::string& firsts, int length) {
    const auto labels = readLabels(labelFile);
    std::vector<cv::Mat> all;
    cv::VideoCapture capture(video);
    if (!capture.isOpened()) {
        std::fprintf(stderr, "detector_check: cannot read %s\n", video.c_str());
        return 1;
    }
    cv::Mat frame;
    while (capture.read(frame)) all.push_back(vtestPanorama(frame, 32));
    TrackTally tally;
    std::istringstream list(firsts);
    for (std::string item; std::getline(list, item, ',');) {
        const int first = std::atoi(item.c_str());
        if (first < 0 || first >= int(all.size())) continue;
        const std::vector<cv::Mat> frames(all.begin() + first, all.begin() + std::min<int>(all.size(), first + length));
        vtestTracking(frames, labels, first, tally);
    }
    const auto share = [&](int n) { return tally.counted ? double(n) / tally.counted : 0.0; };
    std::printf("vtest tracking: %d people, IoU 0.5 or more in %d (deep, %.3f) and %d (CSRT, %.3f) of %d judged "
                "frames; %d deep tracks ended, %d of them on their person\n",
                tally.people, tally.deep, share(tally.deep), tally.csrt, share(tally.csrt), tally.counted, tally.ended,
                tally.endedOnTarget);
    return 0;
}

int vtest(const std::string& video, const std::string& labelFile, int first, const std::string& sheet,
          const std::string& truthFile, void* handle) {
    const auto labels = readLabels(labelFile);
    const auto eye = truthFile.empty() ? std::map<int, std::vector<Labelled>>{} : readLabels(truthFile);
    // On the frames checked by eye: the detector, the teacher's sure boxes and all its boxes.
    Score checked[2][5];
    // Boxes touching no person checked by eye at all: a box the score counts as wrong may still
    // lie on a person it does not count (one above the band's rows) or be a loose box on one.
    int onNoOne[2][5] = {};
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
                // HOG on the panorama itself, as the library sees it.
                const auto hogAll = hogDetect(pano, kHogAll), hogSure = hogDetect(pano, kHogSure);
                checked[placement][3] += score(truth, hogAll);
                checked[placement][4] += score(truth, hogSure);
                onNoOne[placement][3] += touchingNoOne(truth, hogAll);
                onNoOne[placement][4] += touchingNoOne(truth, hogSure);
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
    const char* judged[] = {"detector", "teacher (sure)", "teacher (all)", "HOG on the panorama (all)",
                            "HOG on the panorama (sure)"};
    for (const int placement : {0, 1})
        for (int j = 0; j < 5 && !eye.empty(); ++j)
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


// opencv-doc's people photos, their people boxed by eye (photo pixels) and the regions where
// people too small or too blurred to box stand (a box there is neither right nor wrong).
struct Photo {
    const char* file;
    std::vector<Box> people;
    std::vector<Box> crowd;
};

const std::vector<Photo>& peoplePhotos() {
    static const std::vector<Photo> photos = {
        {"messi5.jpg", {{68, 58, 392, 280}}, {{0, 0, 548, 265}}},
        {"basketball1.png", {{35, 80, 127, 400}, {432, 20, 208, 460}}, {}},
        {"basketball2.png", {{35, 80, 132, 400}, {428, 20, 212, 460}}, {}},
    };
    return photos;
}

// A photo of `rows` rows pasted into `background` with its centre at column `centre` (wrapping
// at the seam), its top at row 96 and 320 rows high; the boxes mapped along.
cv::Mat pastePhoto(const cv::Mat& background, const cv::Mat& photo, int centre, const std::vector<Box>& in,
                   std::vector<Box>& out) {
    const double scale = 320.0 / photo.rows;
    cv::Mat scaled;
    cv::resize(photo, scaled, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::Mat pano = background.clone();
    const int left = ((centre - scaled.cols / 2) % 1024 + 1024) % 1024;
    for (int c = 0; c < scaled.cols; ++c) scaled.col(c).copyTo(pano(cv::Rect((left + c) % 1024, 96, 1, scaled.rows)));
    for (const Box& b : in)
        out.push_back({float(std::fmod(left + b.x * scale, 1024.0)), float(96 + b.y * scale), float(b.w * scale),
                       float(b.h * scale)});
    return pano;
}

// The detections that match no person and lie mostly in a crowd region are left out.
std::vector<Box> withoutCrowd(const std::vector<Box>& found, const std::vector<Box>& people,
                              const std::vector<Box>& crowd) {
    std::vector<Box> out;
    for (const Box& d : found) {
        bool onPerson = false, inCrowd = false;
        for (const Box& p : people) onPerson |= seamIoU(d, p) >= 0.5f;
        for (const Box& c : crowd) {
            const float iw = std::min(d.x + d.w, c.x + c.w) - std::max(d.x, c.x);
            const float ih = std::min(d.y + d.h, c.y + c.h) - std::max(d.y, c.y);
            inCrowd |= iw > 0 && ih > 0 && iw * ih > 0.5f * d.w * d.h;
        }
        if (onPerson || !inCrowd) out.push_back(d);
    }
    return out;
}

cv::Mat panoramaOf(const cv::Mat& photo) {
    cv::Mat pano;
    cv::resize(photo, pano, cv::Size(1024, 512), 0, 0, cv::INTER_AREA);
    return pano;
}

int photos(const std::string& data, const std::string& sheet, void* handle) {
    const cv::Mat background = cv::imread(data + "/building.jpg", cv::IMREAD_COLOR);
    if (background.empty()) {
        std::fprintf(stderr, "detector_check: cannot read %s/building.jpg\n", data.c_str());
        return 1;
    }
    const cv::Mat pano0 = panoramaOf(background);
    const char* judged[] = {"library", "HOG (all)", "HOG (sure)"};
    Score all[2][3];
    std::vector<cv::Mat> shown;
    int index = 0;
    for (const Photo& photo : peoplePhotos()) {
        const cv::Mat image = cv::imread(data + "/" + photo.file, cv::IMREAD_COLOR);
        if (image.empty()) {
            std::fprintf(stderr, "detector_check: cannot read %s/%s\n", data.c_str(), photo.file);
            return 1;
        }
        for (const int placement : {0, 1}) {
            std::vector<Box> people, crowd;
            const cv::Mat pano = pastePhoto(pano0, image, placement ? 0 : 512, photo.people, people);
            pastePhoto(pano0, image, placement ? 0 : 512, photo.crowd, crowd);
            const std::vector<Box> found[3] = {withoutCrowd(detect(handle, pano, index++), people, crowd),
                                               withoutCrowd(hogDetect(pano, kHogAll), people, crowd),
                                               withoutCrowd(hogDetect(pano, kHogSure), people, crowd)};
            for (int j = 0; j < 3; ++j) {
                const Score sc = score(people, found[j]);
                all[placement][j] += sc;
                std::printf("%s, %s, %s: %d of %d people, %d of %d boxes right\n", photo.file,
                            placement ? "across the seam" : "in the middle", judged[j], sc.found, sc.truth,
                            sc.correct, sc.detections);
            }
            if (!sheet.empty()) {
                cv::Mat drawn = pano.clone();
                drawBoxes(drawn, people, {0, 255, 0}, 3);
                drawBoxes(drawn, found[1], {255, 0, 0}, 1);
                drawBoxes(drawn, found[0], {0, 0, 255}, 2);
                shown.push_back(drawn);
            }
        }
    }
    for (const int placement : {0, 1})
        for (int j = 0; j < 3; ++j)
            std::printf("people photos, %s, %s: %d people, recall %.3f, precision %.3f (%d detections)\n",
                        placement ? "across the seam" : "in the middle", judged[j], all[placement][j].truth,
                        all[placement][j].recall(), all[placement][j].precision(), all[placement][j].detections);
    if (!shown.empty()) {
        cv::Mat out;
        cv::vconcat(shown, out);
        cv::imwrite(sheet, out);
    }
    return 0;
}

// opencv-doc's photos with nobody in them (checked by eye).
const char* const kEmptyPhotos[] = {"building.jpg", "home.jpg",    "leuvenA.jpg", "leuvenB.jpg",
                                    "aero1.jpg",    "aero3.jpg",   "fruits.jpg",  "stuff.jpg",
                                    "graf1.png",    "box_in_scene.png", "aloeL.jpg", "baboon.jpg"};

int empty(const std::string& data, const std::string& sheet, void* handle) {
    int panoramas = 0, library = 0, hogAll = 0, hogSure = 0, withBox = 0;
    std::vector<cv::Mat> shown;
    for (const char* file : kEmptyPhotos) {
        const cv::Mat image = cv::imread(data + "/" + file, cv::IMREAD_COLOR);
        if (image.empty()) {
            std::fprintf(stderr, "detector_check: cannot read %s/%s\n", data.c_str(), file);
            return 1;
        }
        const cv::Mat pano0 = panoramaOf(image);
        for (const double roll : {0.0, 0.5}) {
            cv::Mat pano = pano0;
            if (roll > 0) cv::hconcat(pano0.colRange(512, 1024), pano0.colRange(0, 512), pano);
            const auto found = detect(handle, pano, panoramas);
            const int h1 = int(hogDetect(pano, kHogAll).size()), h2 = int(hogDetect(pano, kHogSure).size());
            std::printf("%s rolled by %.1f: library %zu boxes, HOG %d (all) %d (sure)\n", file, roll, found.size(), h1, h2);
            ++panoramas;
            library += int(found.size()), hogAll += h1, hogSure += h2, withBox += !found.empty();
            if (!sheet.empty() && !found.empty()) {
                cv::Mat drawn = pano.clone();
                drawBoxes(drawn, found, {0, 0, 255}, 2);
                shown.push_back(drawn);
            }
        }
    }
    std::printf("people-free panoramas: %d, library %d boxes (%d panoramas with a box), HOG %d (all) %d (sure)\n",
                panoramas, library, withBox, hogAll, hogSure);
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
            "       detector_check vtest-track --labels FILE [--video FILE] [--first F,G,...] [--frames N]\n"
            "       detector_check photos [--data DIR] [--sheet PNG]\n"
            "       detector_check empty [--data DIR] [--sheet PNG]\n");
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
                             get("first", "600"), std::atoi(get("frames", "100").c_str()));
    else if (command == "photos")
        code = photos(get("data", "/usr/share/doc/opencv-doc/examples/data"), get("sheet", ""), handle);
    else if (command == "empty")
        code = empty(get("data", "/usr/share/doc/opencv-doc/examples/data"), get("sheet", ""), handle);
    else if (command == "vtest" && o.count("labels"))
        code = vtest(get("video", "/usr/share/doc/opencv-doc/examples/data/vtest.avi"), o["labels"],
                     std::atoi(get("first", "600").c_str()), get("sheet", ""), get("truth", ""), handle);
    qmzRelease(handle);
    return code;
}
