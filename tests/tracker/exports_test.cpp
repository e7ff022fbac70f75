// libQMZ.Windows.so is bound by name by the program's tracking client: its dynamic symbol
// table must hold exactly qmzInit, qmzDetection, qmzTracking and qmzRelease, unmangled, as
// functions, in the shipped build and in the build on the contract model alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

class TrackerExports : public testing::TestWithParam<const char*> {};

TEST_P(TrackerExports, ExactlyTheFourCFunctions) {
    const std::string library = std::string(std::getenv("ORVEX_BINARY_DIR")) + "/" + GetParam();
    const auto r = orvex::test::run("nm -D --defined-only '" + library + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;

    std::map<std::string, std::string> symbols;  // name -> type
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) symbols[name] = type;
    }
    const std::map<std::string, std::string> expected = {
        {"qmzDetection", "T"}, {"qmzInit", "T"}, {"qmzRelease", "T"}, {"qmzTracking", "T"}};
    EXPECT_EQ(symbols, expected) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Builds, TrackerExports,
                         testing::Values("libQMZ.Windows.so", "tests/tracker/contract/libQMZ.Windows.so"));

// The program does not name the library in its import table: a missing file must not stop it
// from starting. The tracking client binds the four functions by name when it needs them.
TEST(TrackerImport, TheProgramStartsWithoutTheLibrary) {
    const std::string program = std::string(std::getenv("ORVEX_BINARY_DIR")) + "/Orvex";
    const auto r = orvex::test::run("readelf -d '" + program + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("libQMZ.Windows.so"), std::string::npos) << r.output;
}

}  // namespace
