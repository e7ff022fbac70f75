// The contact-sheet tool writes one PNG of every image and of every language column's texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

uint32_t bigEndian(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

TEST(ContactSheet, WritesOnePngOfTheWholeLayout) {
    const std::filesystem::path sheet = orvex::test::binaryPath("assets-contact-sheet.png");
    std::filesystem::remove(sheet);
    auto result = orvex::test::run(orvex::test::binaryPath("tools/orvex_contact_sheet").string() +
                                   " --out '" + sheet.string() + "'");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::ifstream file(sheet, std::ios::binary);
    ASSERT_TRUE(file) << sheet;
    unsigned char head[24] = {};
    file.read(reinterpret_cast<char*>(head), sizeof head);
    ASSERT_EQ(std::string(reinterpret_cast<char*>(head + 1), 3), "PNG");
    // 1920 wide; three 48-high title bands, 22 rows of 96-high cells, a 480-high HUD area, ten
    // 100-high language blocks and a 60-high glyph line.
    EXPECT_EQ(bigEndian(head + 16), 1920u);
    EXPECT_EQ(bigEndian(head + 20), uint32_t(3 * 48 + 22 * 96 + 480 + 10 * 100 + 60));
}

TEST(ContactSheet, RefusesAMissingOutputPath) {
    auto result = orvex::test::run(orvex::test::binaryPath("tools/orvex_contact_sheet").string());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("usage"), std::string::npos) << result.output;
}

}  // namespace
