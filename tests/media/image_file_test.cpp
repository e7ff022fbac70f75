// Reading a picture by a UTF-8 path, and the empty picture for a missing or broken file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>

#include "media/ImageFile.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

TEST(ImageReading, Utf8PathAndMissingFile) {
    const fs::path path = orvex::test::tempDir() / "bild-ü 你.png";
    // Seven columns by five rows, so swapped dimensions would fail the checks below.
    cv::Mat image(5, 7, CV_8UC3, cv::Scalar(10, 20, 30));
    ASSERT_TRUE(cv::imwrite(path.string(), image));
    const cv::Mat read = imreadUtf8(path.string(), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(read.cols, 7);
    EXPECT_EQ(read.rows, 5);
    // PNG keeps pixels exactly, so no tolerance is needed; the values are in OpenCV's blue, green,
    // red order.
    EXPECT_EQ(read.at<cv::Vec3b>(2, 3), cv::Vec3b(10, 20, 30));
    EXPECT_TRUE(imreadUtf8((orvex::test::tempDir() / "none.png").string(), cv::IMREAD_COLOR).empty());
    // The explicit length keeps the zero bytes, and the temporary stream closes before the file is
    // read.
    std::ofstream(orvex::test::tempDir() / "broken.png", std::ios::binary).write("\x89PNG\0\0", 6);
    EXPECT_TRUE(imreadUtf8((orvex::test::tempDir() / "broken.png").string(), cv::IMREAD_COLOR).empty());
}
