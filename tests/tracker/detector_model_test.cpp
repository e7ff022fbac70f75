// The trained person detector that libQMZ.Windows.so embeds (tools/trackmodels/detector.onnx)
// against its manifest, through the library's own loading code: the bytes' size and SHA-256,
// the declared tensors as the ONNX reader and the engine see them, and the canned generator
// scene's output rows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "PeopleScene.h"
#include "tests/tracker/DetectorViews.h"
#include "tests/tracker/ModelFiles.h"
#include "tests/tracker/TerminalLog.h"
#include "tracker/OnnxGraphInfo.h"
#include "tracker/TensorFlowObjectDetectionEngine.h"

namespace {

using orvex::test::readModelFile;
using orvex::test::sha256Hex;

class TrackerDetectorModel : public ::testing::Test {
protected:
    void SetUp() override {
        model = readModelFile(TRACKMODELS_DIR "/detector.onnx");
        std::ifstream in(TRACKMODELS_DIR "/detector.manifest.json");
        ASSERT_TRUE(in) << "the manifest beside the model";
        manifest = nlohmann::json::parse(in, nullptr, false);
        ASSERT_FALSE(manifest.is_discarded());
        ASSERT_FALSE(model.empty());
    }
    std::vector<uint8_t> model;
    nlohmann::json manifest;
};

TEST_F(TrackerDetectorModel, BytesAndTensorsAreTheManifests) {
    EXPECT_EQ(manifest["file"], "detector.onnx");
    EXPECT_EQ(manifest["bytes"].get<size_t>(), model.size());
    EXPECT_EQ(manifest["sha256"].get<std::string>(), sha256Hex(model));

    OnnxGraphInfo graph;
    ASSERT_TRUE(readOnnxGraphInfo(model.data(), model.size(), graph));
    const auto same = [](const std::vector<OnnxTensorInfo>& got, const nlohmann::json& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, want[i]["name"].get<std::string>());
            EXPECT_EQ(got[i].dims, want[i]["shape"].get<std::vector<int64_t>>());
        }
    };
    same(graph.inputs, manifest["inputs"]);
    same(graph.outputs, manifest["outputs"]);
    // What the engine needs of any detector.
    ASSERT_EQ(graph.inputs.size(), 1u);
    EXPECT_EQ(graph.inputs[0].dims, (std::vector<int64_t>{1, 256, 256, 3}));
    ASSERT_EQ(graph.outputs.size(), 1u);
    EXPECT_EQ(graph.outputs[0].dims, (std::vector<int64_t>{1, 4080, 6}));

    orvex::test::TerminalLog log;
    TensorFlowObjectDetectionEngine engine(model.data(), model.size());
    ASSERT_EQ(engine.init(nullptr), 0);
    EXPECT_EQ(engine.shapes().at("images"), (std::vector<int32_t>{1, 3, 256, 256}));
    EXPECT_EQ(engine.shapes().at("output0"), (std::vector<int32_t>{1, 4080, 6}));
}

TEST_F(TrackerDetectorModel, CannedSceneGivesTheManifestsRows) {
    const auto& canned = manifest["canned"];
    const orvex::peoplegen::Frame frame =
        orvex::peoplegen::PeopleScene(canned["seed"].get<uint64_t>()).render();
    // The generator still makes the scene the rows were taken from.
    ASSERT_EQ(frame.boxes.size(), canned["people"].size());
    for (size_t i = 0; i < frame.boxes.size(); ++i) {
        EXPECT_NEAR(frame.boxes[i].x, canned["people"][i][0].get<float>(), 1e-3);
        EXPECT_NEAR(frame.boxes[i].h, canned["people"][i][3].get<float>(), 1e-3);
    }

    orvex::test::TerminalLog log;
    TensorFlowObjectDetectionEngine engine(model.data(), model.size());
    ASSERT_EQ(engine.init(nullptr), 0);
    DetectorOutputs outputs;
    ASSERT_EQ(engine.forward(orvex::test::bandView(orvex::test::clientFrame(frame)), outputs), 0);
    const cv::Mat& rows = outputs.at("output0");
    ASSERT_EQ(rows.rows, 4080);
    ASSERT_EQ(rows.cols, 6);

    // Each listed row within one step of the bytes the exporter saw (OpenCV's own thread split
    // may round a value on a half the other way), and no other row clearly above the row score.
    std::map<int, bool> listed;
    for (const auto& row : canned["rows"]) {
        const int index = row[0].get<int>();
        listed[index] = true;
        for (int c = 0; c < 6; ++c)
            EXPECT_NEAR(int(rows.at<uint8_t>(index, c)), row[c + 1].get<int>(), 1)
                << "row " << index << " byte " << c;
    }
    EXPECT_FALSE(listed.empty()) << "the canned scene has people the detector sees";
    for (int r = 0; r < rows.rows; ++r)
        if (!listed.count(r)) EXPECT_LT(int(rows.at<uint8_t>(r, 4)), 45) << "row " << r;
    EXPECT_NEAR(double(cv::sum(rows)[0]), canned["byteSum"].get<double>(), 50.0);
}

}  // namespace
