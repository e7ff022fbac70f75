// The lens-parameter text: plain and cipher forms, the parser's edge cases, the exported round
// trip, and the mended faults (partial cipher blocks, short headers).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "stitch/AES.h"
#include "stitch/LensParams.h"
#include "stitch/MapPanoDouble.h"
#include "stitch/StitchSettings.h"

namespace {

constexpr float kUnset = -777.0f;

struct Parsed {
    bool ok = false;
    LensParams p;
};

Parsed parse(int lens, const char* text, float start = kUnset) {
    Parsed r;
    float* out[kLensParamCount];
    r.p.outputs(out);
    for (float* f : out) *f = start;
    r.ok = DecryptParams(lens, text, out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8],
                         out[9], out[10], out[11], out[12], out[13], out[14], out[15], out[16], out[17],
                         out[18], out[19], out[20], out[21]);
    return r;
}

int countEqual(const LensParams& p, float value) {
    LensParams copy = p;
    float* out[kLensParamCount];
    copy.outputs(out);
    int n = 0;
    for (float* f : out) n += (*f == value);
    return n;
}

TEST(LensParamText, ParserEdgeCases) {
    {
        const Parsed r = parse(1, "V200,A0.1;V201");
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.p.V, 201.0f);
        EXPECT_EQ(countEqual(r.p, kUnset), 21);
    }
    EXPECT_FALSE(parse(2, "V200,A0.1;V201").ok);
    EXPECT_FALSE(parse(-1, "V200,A0.1;V201").ok);
    {
        const Parsed r = parse(1, "V200,A0.1;");
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(countEqual(r.p, kUnset), 22);
    }
    {
        const Parsed r = parse(0, "V,v5,L3,W9;x");
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(countEqual(r.p, kUnset), 22);
    }
    {
        const Parsed r = parse(0, "");
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(countEqual(r.p, 0.0f), 22);
    }
    EXPECT_FALSE(parse(1, "").ok);
    {
        // Every upper-case letter inside a field starts a number of its own.
        const Parsed r = parse(0, "A1.5E-3,Hx,Z+4.25");
        EXPECT_FLOAT_EQ(r.p.A, 0.0015f);
        EXPECT_EQ(r.p.E, -3.0f);
        EXPECT_EQ(r.p.H, 0.0f);
        EXPECT_EQ(r.p.Z, 4.25f);
    }
    {
        // Each of the 22 tags lands in its own output, in tag order.
        std::string record;
        for (int i = 0; i < kLensParamCount; ++i)
            record += std::string(i ? "," : "") + kLensParamTags[i] + std::to_string(i + 1);
        const Parsed r = parse(0, record.c_str());
        LensParams p = r.p;
        float* out[kLensParamCount];
        p.outputs(out);
        for (int i = 0; i < kLensParamCount; ++i) EXPECT_EQ(*out[i], float(i + 1)) << kLensParamTags[i];
    }
    {
        // A number beyond the float range narrows to infinity, not to undefined behaviour.
        const Parsed r = parse(0, "V1e300,A-1e300");
        EXPECT_TRUE(std::isinf(r.p.V) && r.p.V > 0);
        EXPECT_TRUE(std::isinf(r.p.A) && r.p.A < 0);
    }
}

TEST(LensParamText, HexAndSplitHelpers) {
    uint8_t out[2] = {};
    hexToBytes("0aFF", 4, out);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0xFF);
    hexToBytes("G1", 2, out);
    EXPECT_EQ(out[0], 0xF1);

    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {{"", {""}},        {"a", {"a"}},    {"a;b", {"a", "b"}},       {"a;;b", {"a", "", "b"}},
                 {"a;", {"a", ""}}, {";", {"", ""}}, {"a,b;c", {"a", "b", "c"}}};
    for (const Case& c : cases) {
        std::vector<std::string> pieces;
        splitByAny(c.text, ";,", pieces);
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
}

TEST(LensParamText, EncipheredRoundTripWithAndWithoutHeader) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(-300.0f, 300.0f);
    for (int trial = 0; trial < 40; ++trial) {
        // Two random records naming a random subset of the tags.
        std::string text;
        LensParams expected[2];
        for (int lens = 0; lens < 2; ++lens) {
            float* out[kLensParamCount];
            expected[lens].outputs(out);
            std::string record;
            for (int i = 0; i < kLensParamCount; ++i) {
                if (rng() % 3 == 0) continue;
                char number[32];
                std::snprintf(number, sizeof number, "%.3f", value(rng));
                record += std::string(record.empty() ? "" : ",") + kLensParamTags[i] + number;
                *out[i] = std::stof(number);
            }
            text += (lens ? ";" : "") + record;
        }
        const std::string hex = EncryptorString(text.c_str());
        EXPECT_EQ(hex.size() % 32, 0u);
        for (int lens = 0; lens < 2; ++lens) {
            const Parsed r = parse(lens, hex.c_str());
            ASSERT_TRUE(r.ok) << text;
            LensParams got = r.p, want = expected[lens];
            float* g[kLensParamCount];
            float* w[kLensParamCount];
            got.outputs(g);
            want.outputs(w);
            for (int i = 0; i < kLensParamCount; ++i)
                EXPECT_EQ(*g[i], *w[i]) << text << " tag " << kLensParamTags[i];
        }
        EXPECT_FALSE(parse(2, hex.c_str()).ok);

        // With its header the text is read by the mesh builder, which skips the header.
        const std::string withHeader = "PE0123456789abcd" + hex;
        algo::MapPanoDouble builder;
        ASSERT_EQ(builder.init(20, 1, withHeader.c_str(), false), 0);
        EXPECT_EQ(builder.paramS(), expected[1].S);
        EXPECT_EQ(builder.paramY(), expected[1].Y);
        EXPECT_EQ(builder.paramX(), expected[1].X);
        // DecryptParams itself expects no header: the header's letters spoil the hex digits.
        const Parsed spoiled = parse(1, withHeader.c_str());
        if (spoiled.ok) {
            EXPECT_NE(
                spoiled.p.S == expected[1].S && spoiled.p.Y == expected[1].Y && spoiled.p.V == expected[1].V,
                true);
        }
    }
}

TEST(LensParamText, CipherTextOfPartialBlocksDropsTheTail) {
    const std::string hex = EncryptorString("V200,H2;V201,Y180");
    // 1, 2 and 15 stray bytes after the whole blocks, and an odd digit: the whole blocks still
    // parse and nothing past the buffer is touched.
    for (const std::string& tail : std::vector<std::string>{"AB", "ABCD", std::string(30, 'F'), "A"}) {
        const Parsed r = parse(1, (hex + tail).c_str());
        EXPECT_TRUE(r.ok) << tail;
        EXPECT_EQ(r.p.V, 201.0f) << tail;
        EXPECT_EQ(r.p.Y, 180.0f) << tail;
    }
    // Fewer than 16 bytes: nothing to decipher, an empty text.
    const Parsed shortText = parse(0, "0123456789");
    EXPECT_TRUE(shortText.ok);
    EXPECT_EQ(countEqual(shortText.p, 0.0f), 22);
    // Characters that are not hexadecimal count as 255 and decipher to garbage without harm.
    const Parsed garbage = parse(0, std::string(64, 'z').c_str());
    EXPECT_TRUE(garbage.ok);
}

TEST(LensParamText, ShortHeaderIsRefusedWithoutReadingPastTheEnd) {
    for (const char* text : {"PE", "PE1", "PE0123456789abc"}) {
        algo::MapPanoDouble builder;
        EXPECT_EQ(builder.init(20, 0, text, false), 2) << text;
    }
    // A text whose first letters are P and X has no header: it is parsed whole, and the header
    // of a real "PE" text is skipped.
    algo::MapPanoDouble whole;
    ASSERT_EQ(whole.init(20, 0, "PX0123456789ABCD,V123", false), 0);
    EXPECT_EQ(whole.paramX(), 123456789.0f);
    algo::MapPanoDouble skipped;
    ASSERT_EQ(skipped.init(20, 0, "PE0123456789ABCDX7,V123", false), 0);
    EXPECT_EQ(skipped.paramX(), 7.0f);
}

TEST(LensParamText, OtherKeyGivesGarbageButNoFailure) {
    const std::string hex = EncryptorString("V200,H2,S90;V201");
    ASSERT_TRUE(setParamCipherKeyText("000102030405060708090a0b0c0d0e0f"));
    const Parsed r = parse(0, hex.c_str());
    resetParamCipherKey();
    EXPECT_NE(r.p.V, 200.0f);
    EXPECT_EQ(parse(0, hex.c_str()).p.V, 200.0f);
}

}  // namespace
