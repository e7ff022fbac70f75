// The trained Siamese networks that libQMZ.Windows.so embeds (tools/trackmodels/siamese_*.onnx)
// against their manifest: sizes and SHA-256, the tensors, the tracker's own load checks, and
// the head's best position, logit and distances on a canned pair cut by the tracker's cropSquare
// from a generator scene.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <opencv2/dnn/dnn.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PeopleScene.h"
#include "tests/tracker/DetectorViews.h"
#include "tests/tracker/ModelFiles.h"
#include "tests/tracker/TerminalLog.h"
#include "tracker/OnnxGraphInfo.h"
#include "tracker/SiameseTracker.h"

namespace {

using orvex::test::readModelFile;
using orvex::test::sha256Hex;

// Planes in the order third, second, first channel of a client frame, as the tracker feeds them.
cv::Mat blob(const cv::Mat& rgba) {
    cv::Mat three;
    // Drops the fourth channel and keeps the order of the others; the swap to third, second, first
    // is done by the true flag in blobFromImage. Values stay in 0 to 255 and the size is
    // unchanged.
    cv::cvtColor(rgba, three, cv::COLOR_BGRA2BGR);
    return cv::dnn::blobFromImage(three, 1.0, cv::Size(), cv::Scalar(), true, false, CV_32F);
}

// Loads both networks and the manifest anew for each test. A fatal failure in SetUp keeps the test
// body from running, so the tests can rely on filled members.
class TrackerSiameseModel : public ::testing::Test {
protected:
    void SetUp() override {
        backbone = readModelFile(TRACKMODELS_DIR "/siamese_backbone.onnx");
        head = readModelFile(TRACKMODELS_DIR "/siamese_head.onnx");
        std::ifstream in(TRACKMODELS_DIR "/siamese.manifest.json");
        ASSERT_TRUE(in);
        // With exceptions turned off, malformed JSON comes back as a discarded value, which the
        // next line checks.
        manifest = nlohmann::json::parse(in, nullptr, false);
        ASSERT_FALSE(manifest.is_discarded());
        ASSERT_FALSE(backbone.empty());
        ASSERT_FALSE(head.empty());
    }
    std::vector<uint8_t> backbone, head;
    nlohmann::json manifest;
};

TEST_F(TrackerSiameseModel, BytesTensorsAndLoadChecks) {
    for (const auto& [name, bytes] : {std::pair{"backbone", &backbone}, std::pair{"head", &head}}) {
        SCOPED_TRACE(name);
        const auto& m = manifest[name];
        EXPECT_EQ(m["bytes"].get<size_t>(), bytes->size());
        EXPECT_EQ(m["sha256"].get<std::string>(), sha256Hex(*bytes));
        OnnxGraphInfo graph;
        ASSERT_TRUE(readOnnxGraphInfo(bytes->data(), bytes->size(), graph));
        // Fatal, as the loop indexes the manifest's list by the graph's count.
        ASSERT_EQ(graph.inputs.size(), m["inputs"].size());
        for (size_t i = 0; i < graph.inputs.size(); ++i) {
            EXPECT_EQ(graph.inputs[i].name, m["inputs"][i]["name"].get<std::string>());
            EXPECT_EQ(graph.inputs[i].dims, m["inputs"][i]["shape"].get<std::vector<int64_t>>());
        }
        ASSERT_EQ(graph.outputs.size(), m["outputs"].size());
        // Only the output names are compared here; their shapes are left to the tracker's load
        // checks below.
        for (size_t i = 0; i < graph.outputs.size(); ++i)
            EXPECT_EQ(graph.outputs[i].name, m["outputs"][i]["name"].get<std::string>());
    }
    orvex::test::TerminalLog log;
    const SiameseTracker tracker({backbone.data(), backbone.size(), head.data(), head.size()});
    EXPECT_EQ(tracker.loadFailure(), 0) << "the tracker's own checks of the output shapes";
}

TEST_F(TrackerSiameseModel, CannedPairGivesTheManifestsAnswer) {
    const auto& canned = manifest["canned"];
    const auto frame = orvex::peoplegen::PeopleScene(canned["seed"].get<uint64_t>(), 1, false, orvex::peoplegen::Look::Flat).render();
    ASSERT_EQ(frame.boxes.size(), 1u);
    const auto& b = frame.boxes[0];
    // The scene is drawn again from the seed and not stored. If the generator no longer gives this
    // box, the expected answers below mean nothing, so the test stops here.
    ASSERT_NEAR(b.x, canned["box"][0].get<float>(), 1e-3);
    ASSERT_NEAR(b.h, canned["box"][3].get<float>(), 1e-3);

    const cv::Mat rgba = orvex::test::clientFrame(frame);
    const cv::Scalar mean = cv::mean(rgba);
    // Adds context around the box: a 60 x 100 box has p = 80 and a side of sqrt(140 * 180) = 158.7
    // pixels.
    const float p = (b.w + b.h) * 0.5f, side = std::sqrt((b.w + p) * (b.h + p));
    const cv::Point2f centre(float(int(b.x + b.w / 2)), float(int(b.y + b.h / 2)));
    const cv::Mat exemplar = SiameseTracker::cropSquare(rgba, centre, 127, int(std::round(side)), mean);
    // The search square is larger by 256 / 127, so both crops show the person at nearly the same
    // scale: a side of 158.745 gives 319 after truncation.
    const cv::Mat search = SiameseTracker::cropSquare(rgba, centre, 256, int(side * 256 / 127), mean);

    cv::dnn::Net net =
        cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(backbone.data()), backbone.size());
    net.setInput(blob(exemplar), "input");
    // Cloned because the result may share the net's own memory, which the second forward would
    // overwrite.
    const cv::Mat templateFeatures = net.forward("output").clone();
    net.setInput(blob(search), "input");
    const cv::Mat searchFeatures = net.forward("output").clone();
    cv::dnn::Net correlation =
        cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(head.data()), head.size());
    correlation.setInput(templateFeatures, "input1");
    correlation.setInput(searchFeatures, "input2");
    std::vector<cv::Mat> outputs;
    correlation.forward(outputs, std::vector<cv::String>{"output1", "output2"});
    ASSERT_EQ(outputs.size(), 2u);

    const float* target = outputs[0].ptr<float>() + 256;  // channel 1
    // Picks the first of equal maxima. The index is row * 16 + column, so row 5, column 9 would be
    // 89. This is the raw logit, without the tracker's window or size penalty.
    const int best = int(std::max_element(target, target + 256) - target);
    EXPECT_EQ(best, canned["best"].get<int>());
    EXPECT_NEAR(target[best], canned["logit"].get<float>(), 1e-3);
    // The four distances lie in separate planes of 256 values; for best = 89 they are read at 89,
    // 345, 601 and 857.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(outputs[1].ptr<float>()[k * 256 + best], canned["distances"][k].get<float>(), 1e-2) << k;
}

}  // namespace
