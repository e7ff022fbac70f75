// The GPS track texture: what GL holds after the upload equals the picture drawn on the CPU.
#include <gtest/gtest.h>

#include <cmath>

#include "stitch/SensorHelperApi.h"
#include "tests/support/GlTestContext.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

// The texture's pixels, read through a frame buffer: row 0 is the first row uploaded.
std::vector<uint8_t> readTexture(GLuint texture) {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    std::vector<uint8_t> pixels = orvex::test::readPixels(0, 0, algo::kGpsTextureSize, algo::kGpsTextureSize);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return pixels;
}

// A lap of 40 m radius, one fix every 2 s at 5 m/s.
void driveLap(algo::GpsTrack& track) {
    const double degreesPerMetre = 360 / (std::cos(47 * kPi / 180) * 40030173);
    for (int i = 0; i <= 60; ++i) {
        const double a = 5.0 * 2 * i / 40;
        track.addPoint(int64_t(i) * 2000000000, 8 + 40 * std::cos(a) * degreesPerMetre,
                       47 + 40 * std::sin(a) * 8.993216e-6);
        track.addSpeed(int64_t(i) * 2000000000, 5);
    }
}
}  // namespace

TEST(GpsTexture, UploadEqualsTheCpuPictureAndReusesTheTexture) {
    orvex::test::GlContext gl;
    ORVEX_REQUIRE_GL(gl);
    algo::GpsTrack track;
    GLuint texture = 0;
    // The empty track, then a lap half driven, then fully driven, into the same texture.
    calculateGpsTexture(track, 0, 0, &texture);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(readTexture(texture), track.drawImage(0, 0));
    driveLap(track);
    const GLuint first = texture;
    for (int64_t t : {int64_t(30000000000), int64_t(200000000000)}) {
        SCOPED_TRACE(t);
        calculateGpsTexture(track, 2, t, &texture);
        EXPECT_EQ(texture, first);
        const std::vector<uint8_t> cpu = track.drawImage(2, t);
        EXPECT_EQ(readTexture(texture), cpu);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(1, &texture);
}

TEST(GpsTexture, HelperWithoutTrackGivesTheCentredMark) {
    orvex::test::GlContext gl;
    ORVEX_REQUIRE_GL(gl);
    SensorHelperHandle helper = nullptr;
    createSensorHelperWithRate(&helper, 0);
    GLuint texture = 0;
    sensorHelperCalculateGpsTexture(helper, 1, 0, &texture);
    ASSERT_NE(texture, 0u);
    const std::vector<uint8_t> pixels = readTexture(texture);
    const uint8_t* centre = pixels.data() + 4 * (128 * 256 + 128);
    EXPECT_EQ(centre[0], 253);
    EXPECT_EQ(centre[1], 125);
    EXPECT_EQ(centre[2], 26);
    EXPECT_EQ(centre[3], 255);
    glDeleteTextures(1, &texture);
    releaseSensorHelper(&helper);
}
