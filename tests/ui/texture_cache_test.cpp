// The texture cache in the surfaceless GL context: display sizes by form and UI scale, the
// per-form file variant, sharing of records, failed decodes, clearing; SVG rasterisation with
// straight alpha. Fixture images are made here (OpenCV encodes them) and registered under ids the
// shipped images never use. Of the shipped images, all 264 must decode (three of them nine-patch),
// the speed wheel cover (25) is 512 x 1 on the camera and desktop forms and 375 x 25 on phones,
// and the two JPEG slider backgrounds (41, 43) are opaque 602 x 6.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "assets/ResourceRegistry.h"
#include "base/DeviceInfo.h"
#include "tests/support/GlTestContext.h"
#include "ui/TextureCache.h"

namespace {

using Editor::ImageBase;

// A 40 x 40 SVG: opaque white left half, half-transparent red right half.
const char kSvg40[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'>"
    "<rect x='0' y='0' width='20' height='40' fill='#ffffff'/>"
    "<rect x='20' y='0' width='20' height='40' fill='#ff0000' fill-opacity='0.5'/></svg>";
// Sized by its view box only, 30 x 10.
const char kSvgViewBox[] =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 30 10'>"
    "<rect width='30' height='10' fill='#00ff00'/></svg>";

constexpr int kFixtureBase = 60000;  // fixture ids, far from the shipped 1..264

// Owns fixture files and their registry entries for one test; removes them afterwards.
class Fixtures {
public:
    ~Fixtures() {
        for (int id : mIds) gImageResources.erase(id);
    }
    // Registers one image under `id` with one file per variant (camera, phone, other forms).
    void add(int id, std::vector<std::vector<unsigned char>> files, bool ninePatch = false) {
        std::vector<const ResourceDescriptor*> list;
        for (auto& bytes : files) {
            mFiles.push_back(std::make_unique<std::vector<unsigned char>>(std::move(bytes)));
            mDescriptors.push_back(std::make_unique<ResourceDescriptor>(
                ResourceDescriptor{mFiles.back()->size(), mFiles.back()->data(), ninePatch ? 1u : 0u}));
            list.push_back(mDescriptors.back().get());
        }
        gImageResources[id] = list;
        mIds.push_back(id);
    }

private:
    std::vector<int> mIds;
    std::vector<std::unique_ptr<std::vector<unsigned char>>> mFiles;
    std::vector<std::unique_ptr<ResourceDescriptor>> mDescriptors;
};

std::vector<unsigned char> svgFile(const char* text) {
    return std::vector<unsigned char>(text, text + std::strlen(text) + 1);  // with its zero
}

// A BGR(A) image whose pixel (x, y) encodes its position, encoded as `ext` (".png", ".jpg").
std::vector<unsigned char> rasterFile(int cols, int rows, int channels, const char* ext) {
    cv::Mat image(rows, cols, channels == 4 ? CV_8UC4 : CV_8UC3);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            unsigned char* p = image.ptr<unsigned char>(y) + x * channels;
            p[0] = 30;                                 // blue
            p[1] = static_cast<unsigned char>(y * 4);  // green
            p[2] = static_cast<unsigned char>(x * 4);  // red
            if (channels == 4) p[3] = 200;
        }
    std::vector<unsigned char> bytes;
    cv::imencode(ext, image, bytes);
    return bytes;
}

// RGBA of a texture, rows from the top (the upload's order), read through a frame buffer.
std::vector<uint8_t> textureRows(GLuint texture, int cols, int rows) {
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    std::vector<uint8_t> pixels;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        pixels = orvex::test::readPixels(0, 0, cols, rows);  // texture row 0 is read first
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return pixels;
}

class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVEX_REQUIRE_GL(mGl);
        mSavedDevice = gDeviceInfo;
        mSavedScale = UI_SCALE;
        gDeviceInfo = &mDevice;
        setForm(FORM_DESKTOP, 1.5f);
    }
    void TearDown() override {
        TextureCache::eraseTree();
        gDeviceInfo = mSavedDevice;
        UI_SCALE = mSavedScale;
    }
    void setForm(int32_t form, float scale) {
        TextureCache::eraseTree();
        mDevice.form = form;
        UI_SCALE = scale;
    }

    orvex::test::GlContext mGl;
    DeviceInfo mDevice;
    DeviceInfo* mSavedDevice = nullptr;
    float mSavedScale = 1.0f;
    Fixtures mFixtures;
};

TEST(RasterizeSvg, SizesAndStraightAlpha) {
    struct Case {
        const char* what;
        const char* svg;
        float scale;
        int width;
        int cols, rows;
    } cases[] = {
        {"natural size times the scale", kSvg40, 1.5f, 0, 60, 60},
        {"a width sets the scale", kSvg40, 1.5f, 36, 36, 36},
        {"natural size", kSvg40, 1.0f, 0, 40, 40},
        {"view box only", kSvgViewBox, 2.0f, 0, 60, 20},
        {"width on a wide image", kSvgViewBox, 1.0f, 15, 15, 5},
    };
    for (const Case& c : cases) {
        cv::Mat image = rasterizeSvg(c.svg, c.scale, c.width);
        EXPECT_EQ(image.cols, c.cols) << c.what;
        EXPECT_EQ(image.rows, c.rows) << c.what;
        EXPECT_EQ(image.type(), CV_8UC4) << c.what;
    }
    cv::Mat image = rasterizeSvg(kSvg40, 1.0f, 0);
    ASSERT_FALSE(image.empty());
    const cv::Vec4b white = image.at<cv::Vec4b>(20, 5);
    const cv::Vec4b red = image.at<cv::Vec4b>(20, 30);
    EXPECT_EQ(white, cv::Vec4b(255, 255, 255, 255));
    // Half-transparent red comes back as full red with alpha near 128, not premultiplied.
    EXPECT_EQ(red[0], 255);
    EXPECT_EQ(red[1], 0);
    EXPECT_EQ(red[2], 0);
    EXPECT_NEAR(red[3], 128, 1);
}

TEST(RasterizeSvg, TextThatIsNoSvgGivesAnEmptyImage) {
    for (const char* text :
         {"", "not an svg", "<svg xmlns='http://www.w3.org/2000/svg' width='0' height='0'/>",
          "<svg xmlns='http://www.w3.org/2000/svg'><rect"}) {
        EXPECT_TRUE(rasterizeSvg(text, 1.0f, 0).empty()) << text;
    }
    EXPECT_TRUE(rasterizeSvg(nullptr, 1.0f, 0).empty());
}

TEST_F(TextureCacheTest, DisplaySizesOnTheDesktop) {
    // UI scale 1.5 on the desktop: SVGs are rasterised at the size shown, raster files keep their
    // own size and get a display size by the form scale or the requested width.
    mFixtures.add(kFixtureBase + 1, {svgFile(kSvg40), svgFile(kSvg40), svgFile(kSvg40)});
    const auto png = rasterFile(48, 48, 4, ".png");
    mFixtures.add(kFixtureBase + 2, {png, png, png});
    struct Case {
        int id, width;
        uint32_t w, h;
    } cases[] = {
        {kFixtureBase + 1, 0, 60, 60},
        {kFixtureBase + 1, 24, 36, 36},
        {kFixtureBase + 2, 0, 72, 72},
        {kFixtureBase + 2, 20, 30, 30},
    };
    for (const Case& c : cases) {
        ImageBase::TextureInfo* record = TextureCache::getTexture(c.id, c.width);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->width, c.w) << c.id << " at " << c.width;
        EXPECT_EQ(record->height, c.h) << c.id << " at " << c.width;
        EXPECT_NE(record->texture, 0u);
        EXPECT_FALSE(record->ninePatch);
        EXPECT_EQ(record->frameWidth, 0.0f);
        EXPECT_EQ(record->frameDurationUs, 1);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureCacheTest, RasterPixelsGoUpAtTheirOwnSizeAsRgba) {
    mFixtures.add(kFixtureBase + 3, {rasterFile(48, 48, 4, ".png")});
    mFixtures.add(kFixtureBase + 4, {rasterFile(32, 8, 3, ".jpg")});
    ImageBase::TextureInfo* png = TextureCache::getTexture(kFixtureBase + 3, 0);
    ASSERT_NE(png, nullptr);
    std::vector<uint8_t> pixels = textureRows(png->texture, 48, 48);
    ASSERT_EQ(pixels.size(), 48u * 48u * 4u);
    const uint8_t* p = &pixels[(10 * 48 + 7) * 4];  // row 10 from the top, column 7
    EXPECT_EQ(p[0], 7 * 4);                         // red
    EXPECT_EQ(p[1], 10 * 4);                        // green
    EXPECT_EQ(p[2], 30);                            // blue
    EXPECT_EQ(p[3], 200);                           // the file's alpha

    // A JPEG has no alpha: the texture is opaque.
    ImageBase::TextureInfo* jpg = TextureCache::getTexture(kFixtureBase + 4, 0);
    ASSERT_NE(jpg, nullptr);
    EXPECT_EQ(jpg->width, 48u);  // 32 x 1.5
    EXPECT_EQ(jpg->height, 12u);
    pixels = textureRows(jpg->texture, 32, 8);
    ASSERT_EQ(pixels.size(), 32u * 8u * 4u);
    for (size_t i = 3; i < pixels.size(); i += 4) ASSERT_EQ(pixels[i], 255) << i / 4;
}

TEST_F(TextureCacheTest, SameKeySharesOneRecordAndUnknownIdsCacheNothing) {
    mFixtures.add(kFixtureBase + 5, {svgFile(kSvg40)});
    ImageBase::TextureInfo* a = TextureCache::getTexture(kFixtureBase + 5, 0);
    ImageBase::TextureInfo* b = TextureCache::getTexture(kFixtureBase + 5, 0);
    ImageBase::TextureInfo* c = TextureCache::getTexture(kFixtureBase + 5, 24);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(a, c);
    EXPECT_NE(a->texture, c->texture);
    EXPECT_EQ(gTextureCache.size(), 2u);

    for (unsigned id : {0u, 265u, unsigned(kFixtureBase + 99)})
        EXPECT_EQ(TextureCache::getTexture(id, 0), nullptr);
    EXPECT_EQ(gTextureCache.size(), 2u);
}

TEST_F(TextureCacheTest, EachFormTakesItsOwnVariant) {
    // Three PNGs of different widths; the form scale is 1 on each form chosen here, so the record
    // width is the file's width.
    mFixtures.add(kFixtureBase + 6,
                  {rasterFile(10, 2, 4, ".png"), rasterFile(20, 2, 4, ".png"), rasterFile(30, 2, 4, ".png")});
    struct Case {
        const char* what;
        int32_t form;
        float scale;
        uint32_t width;
    } cases[] = {
        {"camera screen, whatever the UI scale", FORM_CAMERA_SCREEN, 3.0f, 10},
        {"Android phone at UI scale 2", FORM_ANDROID, 2.0f, 20},
        {"iOS phone at UI scale 2", FORM_IOS, 2.0f, 20},
        {"desktop at UI scale 1", FORM_DESKTOP, 1.0f, 30},
    };
    for (const Case& c : cases) {
        setForm(c.form, c.scale);
        ImageBase::TextureInfo* record = TextureCache::getTexture(kFixtureBase + 6, 0);
        ASSERT_NE(record, nullptr) << c.what;
        EXPECT_EQ(record->width, c.width) << c.what;
    }
    // Phone forms halve the UI scale for raster images.
    setForm(FORM_ANDROID, 3.0f);
    EXPECT_EQ(TextureCache::getTexture(kFixtureBase + 6, 0)->width, 30u);
}

TEST_F(TextureCacheTest, UndecodableImagesAreCachedEmpty) {
    std::vector<unsigned char> brokenPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3, 4, 5};
    std::vector<unsigned char> brokenJpeg = {0xFF, 0xD8, 0xFF, 0, 0, 0};
    mFixtures.add(kFixtureBase + 7, {brokenPng});
    mFixtures.add(kFixtureBase + 8, {brokenJpeg});
    mFixtures.add(kFixtureBase + 9, {svgFile("<svg this is not")});
    for (int id : {kFixtureBase + 7, kFixtureBase + 8, kFixtureBase + 9}) {
        ImageBase::TextureInfo* record = TextureCache::getTexture(id, 0);
        ASSERT_NE(record, nullptr) << id;
        EXPECT_EQ(record->width, 0u) << id;
        EXPECT_EQ(record->height, 0u) << id;
        EXPECT_NE(record->texture, 0u) << id;
        EXPECT_EQ(TextureCache::getTexture(id, 0), record) << id << " is not retried";
    }
}

TEST_F(TextureCacheTest, NinePatchFlagAndClearing) {
    mFixtures.add(kFixtureBase + 10, {svgFile(kSvg40)}, true);
    ImageBase::TextureInfo* record = TextureCache::getTexture(kFixtureBase + 10, 0);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->ninePatch);
    const GLuint texture = record->texture;
    EXPECT_TRUE(glIsTexture(texture));

    TextureCache::eraseTree();
    EXPECT_TRUE(gTextureCache.empty());
    EXPECT_FALSE(glIsTexture(texture));
    // Asked again, the image is decoded anew.
    record = TextureCache::getTexture(kFixtureBase + 10, 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->width, 60u);
    EXPECT_TRUE(glIsTexture(record->texture));
}

TEST_F(TextureCacheTest, ShippedImages) {
    if (!ResourceRegistry::find(189, 2)) GTEST_SKIP() << "the image registry is empty in this build";
    // "rotate" (189): one record per width.
    setForm(FORM_DESKTOP, 1.0f);
    ImageBase::TextureInfo* rotate = TextureCache::getTexture(189, 0);
    ASSERT_NE(rotate, nullptr);
    EXPECT_EQ(TextureCache::getTexture(189, 0), rotate);
    EXPECT_NE(TextureCache::getTexture(189, 24), rotate);
    EXPECT_EQ(TextureCache::getTexture(0, 0), nullptr);
    EXPECT_EQ(TextureCache::getTexture(265, 0), nullptr);

    // Every image decodes; exactly the three "_9" frames are nine-patch.
    int ninePatches = 0;
    for (unsigned id = 1; id <= 264; ++id) {
        ImageBase::TextureInfo* record = TextureCache::getTexture(id, 0);
        ASSERT_NE(record, nullptr) << id;
        EXPECT_GT(record->width, 0u) << id;
        EXPECT_GT(record->height, 0u) << id;
        ninePatches += record->ninePatch;
    }
    EXPECT_EQ(ninePatches, 3);

    // The speed wheel cover (25) per form, at form scale 1: 512 x 1, 375 x 25, 512 x 1.
    struct Case {
        int32_t form;
        float scale;
        uint32_t w, h;
    } cases[] = {
        {FORM_CAMERA_SCREEN, 1.0f, 512, 1}, {FORM_ANDROID, 2.0f, 375, 25}, {FORM_DESKTOP, 1.0f, 512, 1}};
    for (const Case& c : cases) {
        setForm(c.form, c.scale);
        ImageBase::TextureInfo* record = TextureCache::getTexture(25, 0);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->width, c.w) << c.form;
        EXPECT_EQ(record->height, c.h) << c.form;
    }
    // The JPEG slider backgrounds are opaque 602 x 6.
    setForm(FORM_DESKTOP, 1.0f);
    for (unsigned id : {41u, 43u}) {
        ImageBase::TextureInfo* record = TextureCache::getTexture(id, 0);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->width, 602u) << id;
        EXPECT_EQ(record->height, 6u) << id;
        std::vector<uint8_t> pixels = textureRows(record->texture, 602, 6);
        ASSERT_EQ(pixels.size(), 602u * 6u * 4u);
        for (size_t i = 3; i < pixels.size(); i += 4) ASSERT_EQ(pixels[i], 255) << id;
    }
}

}  // namespace
