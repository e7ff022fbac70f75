// TensorFlowObjectDetectionEngine on the contract models of tools/trackmodels: the init codes
// and their order, the shape table, forward's size and channel checks (the echo model hands back
// each input channel's mean), and the conversion of the network's floats to the detector bytes.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <string>

#include "tests/tracker/ContractModels.h"
#include "tests/tracker/TerminalLog.h"
#include "tracker/OnnxGraphInfo.h"
#include "tracker/TensorFlowObjectDetectionEngine.h"

namespace {

using namespace orvex::test;

// Hands back an engine that has not been initialised, so each test calls init itself. An empty
// model only records a failure here; construction still goes on.
std::unique_ptr<TensorFlowObjectDetectionEngine> engineOn(const std::string& model) {
    const ModelBytes bytes = contractModel(model);
    EXPECT_NE(bytes.size, 0u) << model;
    return std::make_unique<TensorFlowObjectDetectionEngine>(bytes.data, bytes.size);
}

// The codes fall into two failure groups: 9 when the number of inputs or outputs is wrong, 2 for
// the other refusals. Code 2 comes with or without a red line, so each case states both.
TEST(TrackerEngine, InitCodes) {
    // The unparsable case holds a pointer into this string's buffer, so the string has to outlive
    // the table and the engine built from it.
    static const std::string kNotAModel = "not a model at all";
    const ModelBytes rows = contractModel("rows");
    struct Case {
        const char* name;
        const uint8_t* data;
        size_t size;
        int32_t code;
        const char* redLine;  // the one error line, or null for none
    };
    const Case cases[] = {
        {"rows", rows.data, rows.size, 0, nullptr},
        // Its weights are listed among the inputs as well: still one input.
        {"echo", contractModel("echo").data, contractModel("echo").size, 0, nullptr},
        // Two outputs and a 3-D input: the outputs are checked first.
        {"two_outputs", contractModel("two_outputs").data, contractModel("two_outputs").size, 9, nullptr},
        {"two_inputs", contractModel("two_inputs").data, contractModel("two_inputs").size, 9, nullptr},
        {"input3d", contractModel("input3d").data, contractModel("input3d").size, 2, nullptr},
        {"wrong_shape", contractModel("wrong_shape").data, contractModel("wrong_shape").size, 2,
         "hexagon engine fail, tf code:3"},
        {"unparsable", reinterpret_cast<const uint8_t*>(kNotAModel.data()), kNotAModel.size(), 2,
         "hexagon engine fail, interpreter == nullptr check your model file"},
        {"cut short", rows.data, rows.size / 2, 2,
         "hexagon engine fail, interpreter == nullptr check your model file"},
        {"none", nullptr, 0, 2, "qmz person detector model missing: this library embeds no detector"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TensorFlowObjectDetectionEngine engine(c.data, c.size);
        // The log starts after the constructor and is stopped right after init, so neither
        // construction nor the release at the end of the pass can add lines to it.
        TerminalLog log;
        EXPECT_EQ(engine.init(nullptr), c.code);
        const auto lines = log.stop();
        const auto red = linesOf(lines, "red");
        if (c.redLine) {
            // Fatal because red[0] is read next; an empty list would be indexed out of range.
            ASSERT_EQ(red.size(), 1u);
            EXPECT_EQ(red[0].text, c.redLine);
        } else {
            // The streamed red[0] is evaluated only when the expectation fails, which is when the
            // list has an element.
            EXPECT_TRUE(red.empty()) << red[0].text;
        }
        // The white line marks success alone: exactly one when the code is 0, none after a
        // refusal.
        EXPECT_EQ(linesWith(lines, "white", "TensorFlowObjectDetectionEngine init").size(),
                  c.code == 0 ? 1u : 0u);
    }
}

TEST(TrackerEngine, ShapeTableAfterInit) {
    auto engine = engineOn("rows");
    ASSERT_EQ(engine->init(nullptr), 0);
    EXPECT_EQ(engine->shapes().at("images"), (std::vector<int32_t>{1, 3, 256, 256}));
    EXPECT_EQ(engine->shapes().at("output0"), (std::vector<int32_t>{1, 4080, 6}));

    // Two outputs: "output0" is recorded before the count fails, "images" never.
    auto two = engineOn("two_outputs");
    ASSERT_EQ(two->init(nullptr), 9);
    // Uses count because at would throw for the absent name. A failed init can leave entries
    // behind, so a filled table does not prove that init succeeded.
    EXPECT_EQ(two->shapes().count("images"), 0u);
}

TEST(TrackerEngine, ReleaseLogs) {
    TerminalLog log;
    // The engine is destroyed without init having run, so the release line does not depend on a
    // loaded model.
    engineOn("rows").reset();
    EXPECT_EQ(linesWith(log.stop(), "white", "TensorFlowObjectDetectionEngine release").size(), 1u);
}

// The empty image fails both checks, since an empty cv::Mat reports one channel, yet it gives 2
// and the size line: the size is checked before the channels.
TEST(TrackerEngine, ForwardChecks) {
    auto engine = engineOn("echo");
    ASSERT_EQ(engine->init(nullptr), 0);
    // cv::Mat takes rows first while the message prints width first, so Mat(255, 256) appears as
    // [256,255].
    struct Case {
        const char* name;
        cv::Mat image;
        int32_t code;
        const char* redLine;
    };
    const Case cases[] = {
        {"256 x 255", cv::Mat(255, 256, CV_8UC3, cv::Scalar::all(1)), 2,
         "TensorFlowObjectDetectionEngine::forward origin image size not right [256,255] != [256,256]"},
        {"255 x 256", cv::Mat(256, 255, CV_8UC3, cv::Scalar::all(1)), 2,
         "TensorFlowObjectDetectionEngine::forward origin image size not right [255,256] != [256,256]"},
        {"one channel", cv::Mat(256, 256, CV_8UC1, cv::Scalar::all(1)), 9, nullptr},
        {"two channels", cv::Mat(256, 256, CV_8UC2, cv::Scalar::all(1)), 9, nullptr},
        {"16-bit", cv::Mat(256, 256, CV_16UC3, cv::Scalar::all(1)), 2, nullptr},
        {"empty", cv::Mat(), 2,
         "TensorFlowObjectDetectionEngine::forward origin image size not right [0,0] != [256,256]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new map for each case, so the emptiness check at the end shows that a refused image
        // adds no output.
        DetectorOutputs outputs;
        TerminalLog log;
        EXPECT_EQ(engine->forward(c.image, outputs), c.code);
        const auto red = linesOf(log.stop(), "red");
        ASSERT_EQ(red.size(), c.redLine ? 1u : 0u);
        if (c.redLine) {
            EXPECT_EQ(red[0].text, c.redLine);
        }
        EXPECT_TRUE(outputs.empty());
    }
}

// The echo model's row 0: bytes of mean / 255 for each of the three channels it was given.
TEST(TrackerEngine, ChannelsReachTheNetworkInOrder) {
    auto engine = engineOn("echo");
    ASSERT_EQ(engine->init(nullptr), 0);
    // 30 / 255 / 0.010751248 = 10.9, 120 -> 43.8, 240 -> 87.5: bytes 17, 50, 94.
    const std::vector<uint8_t> expected = {17, 50, 94, 6, 6, 6};
    struct Case {
        const char* name;
        cv::Mat image;
    };
    // The fourth value, 77, would turn into byte 34 (77 / 255 is 28.1 steps, 28 + 6) if it took
    // the place of one of the three channels.
    for (const Case& c :
         {Case{"three channels unchanged", cv::Mat(256, 256, CV_8UC3, cv::Scalar(30, 120, 240))},
          Case{"four channels lose the fourth", cv::Mat(256, 256, CV_8UC4, cv::Scalar(30, 120, 240, 77))}}) {
        SCOPED_TRACE(c.name);
        DetectorOutputs outputs;
        ASSERT_EQ(engine->forward(c.image, outputs), 0);
        const cv::Mat& out = outputs.at("output0");
        ASSERT_EQ(out.type(), CV_8UC1);
        ASSERT_EQ(out.rows, 4080);
        ASSERT_EQ(out.cols, 6);
        // A byte is the rounded step count plus the zero point 6: 10.9 becomes 11 and then 17. The
        // last three values are 0 and so give 6.
        EXPECT_EQ(std::vector<uint8_t>(out.ptr<uint8_t>(0), out.ptr<uint8_t>(0) + 6), expected);
        // The comparison yields a mask that is nonzero where a byte differs from 6, so a count of
        // 0 means that the remaining rows hold only zeros of the network.
        EXPECT_EQ(cv::countNonZero(out.rowRange(1, 4080) != 6), 0);
    }
}

// With a step of 0.010751248 and zero point 6, the bytes span about -0.065 (6 steps below zero) to
// 2.677 (249 steps above). Values outside must stick to the ends and not wrap round.
TEST(TrackerEngine, OutputBytesRoundAndClamp) {
    auto engine = engineOn("rows");
    ASSERT_EQ(engine->init(nullptr), 0);
    DetectorOutputs outputs;
    ASSERT_EQ(engine->forward(cv::Mat(256, 256, CV_8UC4, cv::Scalar::all(0)), outputs), 0);
    const cv::Mat& out = outputs.at("output0");
    auto row = [&](int r) { return std::vector<uint8_t>(out.ptr<uint8_t>(r), out.ptr<uint8_t>(r) + 6); };
    // 0.5 -> 46.5 steps -> 47 -> 53; 0.1 -> 9.3 -> 15; 0.9 -> 83.7 -> 90.
    EXPECT_EQ(row(0), (std::vector<uint8_t>{53, 53, 15, 53, 90, 90}));
    // 46.4 and 46.6 steps: 52 and 53, on either side of the 0.5 band score; -1 and 10 clamp to
    // 0 and 255; 0 is the zero point 6; 0.2 is 18.6 steps.
    EXPECT_EQ(row(1), (std::vector<uint8_t>{52, 53, 0, 255, 6, 25}));
    EXPECT_EQ(cv::countNonZero(out.rowRange(2, 4080) != 6), 0);
}

TEST(TrackerEngine, AnOutputAlreadyInTheMapStays) {
    auto engine = engineOn("rows");
    ASSERT_EQ(engine->init(nullptr), 0);
    DetectorOutputs outputs;
    const cv::Mat mine(2, 2, CV_8UC1, cv::Scalar(1));
    outputs.emplace("output0", mine);
    // The call still reports 0, so the code does not tell a caller that an old entry was kept. A
    // map reused between frames has to be emptied first to receive new results.
    ASSERT_EQ(engine->forward(cv::Mat(256, 256, CV_8UC3, cv::Scalar::all(0)), outputs), 0);
    // Copies of a cv::Mat share their pixels, so an equal data pointer shows that the entry still
    // refers to the buffer put in above.
    EXPECT_EQ(outputs.at("output0").data, mine.data);
}

TEST(TrackerEngine, ForwardAfterAFailedInitGivesTwo) {
    // init gives 9 for the first of these models and 2 for the others; forward answers 2 for all
    // three, whatever the reason was.
    for (const char* model : {"two_inputs", "input3d", "wrong_shape"}) {
        SCOPED_TRACE(model);
        auto engine = engineOn(model);
        EXPECT_NE(engine->init(nullptr), 0);
        DetectorOutputs outputs;
        // The image has the right size, depth and channel count, so the refusal can only come from
        // the failed init.
        EXPECT_EQ(engine->forward(cv::Mat(256, 256, CV_8UC3, cv::Scalar::all(0)), outputs), 2);
    }
    TensorFlowObjectDetectionEngine none(nullptr, 0);
    EXPECT_EQ(none.init(nullptr), 2);
    DetectorOutputs outputs;
    EXPECT_EQ(none.forward(cv::Mat(256, 256, CV_8UC3, cv::Scalar::all(0)), outputs), 2);
}

TEST(TrackerOnnxGraphInfo, DeclaredInputsLessWeightsAndOutputs) {
    OnnxGraphInfo info;
    const ModelBytes echo = contractModel("echo");
    ASSERT_TRUE(readOnnxGraphInfo(echo.data, echo.size, info));
    ASSERT_EQ(info.inputs.size(), 1u);
    EXPECT_EQ(info.inputs[0].name, "images");
    // The dimensions are the ones declared in the model, with the channels last here.
    EXPECT_EQ(info.inputs[0].dims, (std::vector<int64_t>{1, 256, 256, 3}));
    ASSERT_EQ(info.outputs.size(), 1u);
    EXPECT_EQ(info.outputs[0].name, "output0");
    EXPECT_EQ(info.outputs[0].dims, (std::vector<int64_t>{1, 4080, 6}));

    const ModelBytes two = contractModel("two_outputs");
    ASSERT_TRUE(readOnnxGraphInfo(two.data, two.size, info));
    // info still holds the echo model's result from above. Two outputs, not three, show that a
    // read replaces the old lists and does not append to them.
    EXPECT_EQ(info.outputs.size(), 2u);
    EXPECT_EQ(info.inputs[0].dims, (std::vector<int64_t>{1, 256, 768}));
}

TEST(TrackerOnnxGraphInfo, EveryCutOfAModelIsReadSafely) {
    // A cut inside a field fails; a cut between fields may still read. Nothing reads past the
    // end (the sanitizer build watches that).
    const ModelBytes rows = contractModel("rows");
    OnnxGraphInfo info;
    for (size_t n = 0; n < rows.size; ++n) {
        // Each prefix gets its own buffer of exactly n bytes. Read in place, an overrun would land
        // in the rest of the model, where the sanitizer has nothing to report.
        std::vector<uint8_t> cut(rows.data, rows.data + n);
        if (readOnnxGraphInfo(cut.data(), cut.size(), info)) {
            // The whole model has one input and one output, so a prefix that still reads can list
            // at most those two.
            EXPECT_LE(info.inputs.size() + info.outputs.size(), 2u);
        }
    }
    EXPECT_FALSE(readOnnxGraphInfo(nullptr, 0, info));
    const uint8_t overlong[] = {0x3a, 0xff, 0xff, 0xff, 0xff, 0x0f};  // graph field longer than the buffer
    EXPECT_FALSE(readOnnxGraphInfo(overlong, sizeof overlong, info));
    const uint8_t noGraph[] = {0x08, 0x07};  // ir_version 7 only
    // A buffer whose fields read well but hold no graph is a failure, not an empty graph.
    EXPECT_FALSE(readOnnxGraphInfo(noGraph, sizeof noGraph, info));
}

}  // namespace
