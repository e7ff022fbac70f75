// The export view's rules as tables: split-screen arrangements and the selection repair, motion
// markers turned into key frames, the camera-side logo under logo key frames over a fixture
// "setting" file, the watermark size index, aspect clamping and letterboxing, the lens-text
// chain, the media the lens protector and the sensor helper ignore, and the hot keys.
#include <gtest/gtest.h>

#include <fstream>

#include <opencv2/imgcodecs.hpp>

#include "base/DeviceInfo.h"
#include "base/PlatformUtils.h"
#include "editor/EditorStateBase.h"
#include "player/PlayerPanel.h"
#include "stitch/BuiltinParamTexts.h"
#include "stitch/CameraRoot.h"
#include "tests/media/RecordingFolder.h"
#include "tests/views/ExportViewTestSupport.h"
#include "ui/UIRoot.h"
#include "views/HudView.h"
#include "views/PanoramaWatermark.h"

using Editor::ExportView;
using Editor::UIRect;
using StitchVideo::DecodeToStitch;

namespace {

// Appends a key frame with window id -1 and its first parameter set, and returns it in place. The
// snapshot is published last so that it is taken from the finished fields.
Editor::KeyFrame& addKeyFrame(int type, int64_t t0, float p0) {
    Editor::KeyFrame& k = gKeyFrameManager.mKeyFrames.emplace_back();
    k.type = type;
    k.wid = -1;
    k.t0 = t0;
    k.t1 = t0 + KEYFRAME_POINT_SPAN;
    k.params[0] = p0;
    gKeyFrameManager.publishSnapshot();
    return k;
}

// Runs the body with standard output redirected and returns what it printed. GoogleTest allows one
// stdout capture at a time, so bodies must not nest another. The text no longer reaches the
// console, which is why the callers append it to their failure messages.
std::string capture(const std::function<void()>& body) {
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

class ExportViewTables : public exportview_test::ExportViewTest {
protected:
    // The camera root and the keyboard modifiers are process-wide, and some tests change them.
    // Resetting them here also covers a test that left early through an ASSERT, so the next one
    // does not inherit a temporary folder or a held Shift key.
    void TearDown() override {
        orvex::setCameraRoot("/");
        SDL_SetModState(KMOD_NONE);
        ExportViewTest::TearDown();
    }
    Editor::UIPrograme mCtx;
};

}  // namespace

// Drives arrangeWindows through split-screen key frames, then checks that it repairs a selection
// whose window has gone, and that an editor mode can override the key frame's split and give it
// back.
TEST_F(ExportViewTables, SplitScreens) {
    ExportView view(nullptr, mMedia);
    const float s = UI_SCALE;
    struct Case {
        int split;
        // The list's length is also the number of visible views: split 5 has two rectangles, so
        // views 2 and 3 must be hidden.
        std::vector<UIRect> rects;  // of views 0.. shown; the others hidden
    };
    const float t = 1.0f / 3, tt = 2.0f / 3;
    // Rectangles are x0, x1, y0, y1 as fractions of the parent, so in split 2 view 0 has y from
    // 0.5 to 1 and view 1 has y from 0 to 0.5. Split 9 has no arrangement of its own: it shows one
    // full window, yet mSplit must still report 9.
    const Case cases[] = {
        {0, {{0, 1, 0, 1}}},
        {1, {{0, 1, 0, 1}}},
        {2, {{0, 1, 0.5f, 1}, {0, 1, 0, 0.5f}}},
        {3, {{0, 1, tt, 1}, {0, 1, t, tt}, {0, 1, 0, t}}},
        {4, {{0, 0.5f, 0.5f, 1}, {0.5f, 1, 0.5f, 1}, {0, 0.5f, 0, 0.5f}, {0.5f, 1, 0, 0.5f}}},
        {5, {{0, 0.5f, 0, 1}, {0.5f, 1, 0, 1}}},
        {6, {{0, t, 0, 1}, {t, tt, 0, 1}, {tt, 1, 0, 1}}},
        {7, {{0, 1, 0, 1}, {0.75f, 1, 0.75f, 1}}},
        {9, {{0, 1, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("split " + std::to_string(c.split));
        // Each case starts from an empty list, or the previous split's key frame would still be in
        // force. Case 0 then tests having no split key frame at all.
        gKeyFrameManager.clear();
        if (c.split != 0) addKeyFrame(KEYFRAME_SPLIT_SCREEN, 0, float(c.split));
        view.arrangeWindows();
        EXPECT_EQ(view.mSplit, c.split);
        for (size_t i = 0; i < 4; ++i) {
            const bool shown = i < c.rects.size();
            EXPECT_EQ(view.mPanoViews[i]->mVisible, shown) << "view " << i;
            if (!shown) continue;
            EXPECT_EQ(view.mPanoViews[i]->mRelativeRect, c.rects[i]) << "view " << i;
            // Only the small window of split 7 has pixel offsets. All four are the same, so they
            // move the quarter-size box 10 scaled units along both axes without changing its size.
            const bool corner = c.split == 7 && i == 1;
            const float o = corner ? -10 * s : 0;
            EXPECT_EQ(view.mPanoViews[i]->mAbsoluteRect, UIRect(o, o, o, o)) << "view " << i;
        }
    }

    // From four windows to one: the selected view 3 is hidden, so view 0 takes the selection.
    gKeyFrameManager.clear();
    addKeyFrame(KEYFRAME_SPLIT_SCREEN, 0, 4);
    addKeyFrame(KEYFRAME_SPLIT_SCREEN, 2000000, 1);
    view.arrangeWindows();
    view.selectPanoWindow(3);
    EXPECT_EQ(view.currentPanoView(), view.mPanoViews[3].get());
    // 1999500 lies before the second key frame's start, yet its split of 1 must already apply. The
    // play time is left here, and the last arrangement of this test relies on it.
    currentPlayTime = 2000000 - 500;  // within the start slack
    view.arrangeWindows();
    EXPECT_EQ(view.mSplit, 1);
    EXPECT_FALSE(view.mPanoViews[3]->mVisible);
    EXPECT_FALSE(view.mPanoViews[3]->mSelected);
    EXPECT_TRUE(view.mPanoViews[0]->mSelected);
    EXPECT_EQ(view.currentPanoView(), view.mPanoViews[0].get());

    // The AI-tracking mode shows the selected window alone, over the whole view.
    view.selectPanoWindow(2);
    Editor::UIBase stateParent(nullptr);
    Editor::EditorStateBase tracking(&stateParent, KEYFRAME_AI_TRACK, "");
    // arrangeWindows sees the mode through this global, which now points at a local object. It has
    // to be cleared before the test ends, and clearing it right after the call also prepares the
    // check that the mode leaves nothing behind.
    gEditorState = &tracking;
    view.arrangeWindows();
    gEditorState = nullptr;
    EXPECT_EQ(view.mSplit, -2);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(view.mPanoViews[i]->mVisible, i == 2) << "view " << i;
    EXPECT_EQ(view.mPanoViews[2]->mRelativeRect, UIRect(0, 1, 0, 1));
    EXPECT_EQ(view.mPanoViews[2]->mAbsoluteRect, UIRect(0, 0, 0, 0));
    // The play time is still 1999500, so the split must go from the mode's -2 back to the second
    // key frame's 1.
    view.arrangeWindows();
    EXPECT_EQ(view.mSplit, 1) << "back to the key frame's split without the mode";
}

// Follows markers from the view to the key frame list: drawing must not touch the list, the player
// panel's call replaces the old sensor events, and a second call with equal markers does nothing.
TEST_F(ExportViewTables, MarkersBecomeSensorEventKeyFramesOnce) {
    ExportView view(nullptr, mMedia);
    // The markers as the helper hands them over; without a helper nothing replaces them.
    view.useGyroscope(0, 0, true, false);
    ASSERT_EQ(view.mSensorHelper, nullptr);
    addKeyFrame(KEYFRAME_SENSOR_EVENT, 5, 0);  // an old marker's key frame
    // Each marker is a start and a duration. The first has no duration and must still become a key
    // frame with some length, 1000000 to 1001001; the second runs from 3000000 to 3500000.
    view.mMarkers = {{1000000, 0}, {3000000, 500000}};
    // A draw only reads: the list stays as it was until the player panel takes the markers.
    view.drawSelf(mCtx);
    std::vector<KeyFrameBase> events;
    gKeyFrameManager.getKeyFramesOfType(KEYFRAME_SENSOR_EVENT, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].t0, 5);
    events.clear();
    // The result tells whether the list was rebuilt: true here, where the stale key frame at 5 is
    // replaced by two new ones, and false below for the same markers.
    EXPECT_TRUE(Editor::PlayerPanel::applySensorMarkers(view.sensorMarkers()));
    gKeyFrameManager.getKeyFramesOfType(KEYFRAME_SENSOR_EVENT, events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].wid, -1);
    EXPECT_EQ(events[0].t0, 1000000);
    EXPECT_EQ(events[0].t1, 1000000 + 1001);
    EXPECT_EQ(events[1].t0, 3000000);
    EXPECT_EQ(events[1].t1, 3500000);

    // Remembers where the first sensor event is stored. The address is only compared later and
    // never read through, because a rebuild could leave it dangling.
    const Editor::KeyFrame* first = nullptr;
    for (const auto& k : gKeyFrameManager.mKeyFrames)
        if (k.type == KEYFRAME_SENSOR_EVENT && !first) first = &k;
    EXPECT_FALSE(Editor::PlayerPanel::applySensorMarkers(view.sensorMarkers()));
    const Editor::KeyFrame* again = nullptr;
    for (const auto& k : gKeyFrameManager.mKeyFrames)
        if (k.type == KEYFRAME_SENSOR_EVENT && !again) again = &k;
    EXPECT_EQ(first, again) << "the same markers are not rebuilt on the next frame";
}

TEST_F(ExportViewTables, LogoKeyFramesOverAFixtureSettingFile) {
    const auto dir = orvex::test::tempDir();
    // 256 header bytes, then a 512 x 512 opaque magenta picture with alpha.
    std::vector<uint8_t> png;
    // OpenCV orders the channels blue, green, red, alpha, so this is full blue and red without
    // green.
    cv::imencode(".png", cv::Mat(512, 512, CV_8UC4, cv::Scalar(255, 0, 255, 255)), png);
    const std::string setting = (dir / "setting").string();
    {
        // The inner scope closes the stream, so the whole file is on disk before loadWatermarkFrom
        // opens it.
        std::ofstream out(setting, std::ios::binary);
        out << std::string(256, '\0');
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    ExportView view(nullptr, mMedia);
    EXPECT_EQ(view.mLogoTexture, 0u) << "no \"setting\" beside the test program";
    Editor::loadWatermarkFrom(setting, view.mLogoTexture);
    ASSERT_NE(view.mLogoTexture, 0u);

    const cv::Mat scene = synthcam::renderEquirect(synthcam::SceneKind::Smooth, 512, 256, 1);
    const exportview_test::LensMaps maps(mCamera, 256, 512, 256);
    const auto lenses = maps.render(scene);
    // Plays both ends of the frame exchange: it fills and publishes a set, has the view stitch it,
    // and marks the set free again. The scene is the same on each call, so two results differ only
    // through the logo's state.
    const auto draw = [&] {
        DecodeToStitch set;
        EXPECT_TRUE(set.beginFill());
        exportview_test::fillSet(set, 0, lenses);
        set.publish(0);
        view.drawLensCorrectionFrame(&set, mCtx);
        set.pts.store(DecodeToStitch::kFree);
        cv::Mat bgr = exportview_test::readStitched(view);
        // Pixels the magenta logo covers: strong red and blue, little green.
        std::vector<cv::Mat> c;
        cv::split(bgr, c);
        // After the split, index 2 is red, 1 is green and 0 is blue.
        return cv::countNonZero((c[2] > 200) & (c[0] > 200) & (c[1] < 60));
    };
    const int plain = draw();
    EXPECT_GT(plain, 100) << "without logo key frames the logo is drawn";

    addKeyFrame(KEYFRAME_LOGO, 0, 0);
    addKeyFrame(KEYFRAME_LOGO, 2000000, 1);
    // Halfway between the two key frames the first still rules: a logo state holds until the next
    // key frame takes over.
    currentPlayTime = 1000000;
    EXPECT_EQ(draw(), 0) << "\"show\" 0 hides it";
    // 999 before the second key frame's start already counts as reached, as with the split above.
    // The pixel count must then equal the baseline exactly.
    currentPlayTime = 2000000 - 999;
    EXPECT_EQ(draw(), plain) << "a later \"show\" 1 brings it back";

    // The file rules: too short, missing, a picture of another size.
    { std::ofstream(setting, std::ios::binary) << std::string(256, 'x'); }
    GLuint texture = 0;
    // The file is now exactly the 256 header bytes with no picture after them, the longest file
    // that can hold no picture data.
    std::string log = capture([&] { Editor::loadWatermarkFrom(setting, texture); });
    EXPECT_NE(log.find("loadWatermark error: file is too short"), std::string::npos) << log;
    EXPECT_EQ(texture, 0u);
    log = capture([&] { Editor::loadWatermarkFrom((dir / "absent").string(), texture); });
    EXPECT_NE(log.find("loadWatermark error: fopen failed " + (dir / "absent").string()), std::string::npos);
    // cv::Mat takes rows first, so this is a readable picture 512 wide and 256 high. Only its size
    // is wrong.
    cv::imencode(".png", cv::Mat(256, 512, CV_8UC4, cv::Scalar(1, 2, 3, 4)), png);
    {
        std::ofstream out(setting, std::ios::binary);
        out << std::string(256, '\0');
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    // The texture is still 0 from the failed loads above, so any other value here would mean that
    // the wrongly sized picture was accepted.
    Editor::loadWatermarkFrom(setting, texture);
    EXPECT_EQ(texture, 0u);
}

// Checks the order of sources for the size index: the "setting" file first, then LOGO_SIZE in the
// properties, then 0. Whatever the files hold, the index must lead to a text.
TEST_F(ExportViewTables, WatermarkSizeIndexAlwaysNamesAText) {
    const auto root = orvex::test::tempDir();
    orvex::setCameraRoot(root.string());
    // Opening an output stream does not create folders, so both must exist before the writers
    // below run.
    std::filesystem::create_directories(root / "sdcard/Watermarks");
    std::filesystem::create_directories(root / "efs");
    // Writes a 256-byte header whose last four bytes hold the value, lowest byte first: 27 becomes
    // 1b 00 00 00 and -1 becomes four ff bytes. The unsigned cast keeps the shifts well defined
    // for negative values.
    const auto writeSetting = [&](int32_t value) {
        std::ofstream out(root / "sdcard/Watermarks/setting", std::ios::binary);
        out << std::string(252, '\0');
        for (int i = 0; i < 4; ++i) out.put(char((uint32_t(value) >> (8 * i)) & 0xff));
    };
    const auto writeProperties = [&](const std::string& text) {
        std::ofstream(root / "efs/common.properties") << text;
    };
    struct Case {
        int32_t setting;  // -100: no file
        std::string properties;
        int index;
    };
    // 5 is usable and beats the properties' 12, while 27 is out of range and gives way to 12. In "
    // 7x" the leading space and the trailing letter are ignored, leaving 7. Text without a number,
    // a line without "=" and numbers out of range such as 99 or -3 all end at 0.
    const Case cases[] = {
        {5, "LOGO_SIZE=12\n", 5},        {27, "LOGO_SIZE=12\n", 12},
        {30, "A=1\nLOGO_SIZE= 7x\n", 7}, {-1, "LOGO_SIZE=abc\n", 0},
        {-100, "LOGO_SIZE=99\n", 0},     {-100, "LOGO_SIZE=-3\n", 0},
        {-100, "LOGO_SIZE\n", 0},        {-100, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + " / " + c.properties);
        // Removes the previous case's file, so that a case marked -100 really runs without one.
        std::filesystem::remove(root / "sdcard/Watermarks/setting");
        if (c.setting != -100) writeSetting(c.setting);
        writeProperties(c.properties);
        EXPECT_EQ(Editor::watermarkSizeIndex(), c.index);
        ASSERT_NE(Editor::getWatermarkMeshParam(), nullptr);
        EXPECT_STREQ(Editor::getWatermarkMeshParam(), watermarkParamText(c.index));
    }
    // Indices the library has no text for take entry 0.
    for (const int i : {-1, 27, 1000})
        EXPECT_STREQ(Editor::watermarkMeshParamOf(i), watermarkParamText(0)) << i;
}

TEST_F(ExportViewTables, AspectAndLetterboxing) {
    Editor::UIBase parent(nullptr);
    ExportView view(&parent, mMedia);
    struct AspectCase {
        int index;
        float aspect;
    };
    // The index is clamped at both ends: 7 gives the same 21:9 as index 4, and -3 the same 9:16 as
    // index 0.
    for (const AspectCase c :
         {AspectCase{0, 0.5625f}, {1, 1.7777778f}, {4, 2.3333333f}, {7, 2.3333333f}, {-3, 0.5625f}}) {
        view.setAspectIndex(c.index);
        EXPECT_FLOAT_EQ(view.getViewAspect(), c.aspect) << c.index;
    }

    struct LayoutCase {
        float w, h;
        int index;
        UIRect rect;  // expected screen rectangle
    };
    // For the wide parent the box is 360 * 16 / 9 = 640 wide, 320 either side of the centre at
    // 500. For the tall one it is 640 * 9 / 16 = 360 high, 180 either side of 500.
    const LayoutCase layouts[] = {
        // Wide parent, 16:9 view: a centred box H * a wide.
        {1000, 360, 1, {500 - 320, 500 + 320, 0, 360}},
        // Tall parent, 16:9: a centred box W / a high.
        {640, 1000, 1, {0, 640, 500 - 180, 500 + 180}},
        // A minimised window has no height: the whole parent, no NaN.
        {800, 0, 1, {0, 800, 0, 0}},
        {0, 0, 0, {0, 0, 0, 0}},
    };
    for (const LayoutCase& c : layouts) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        view.setAspectIndex(c.index);
        // With the relative part all zero, the parent's rectangle is just the absolute one, w by h
        // from the origin.
        parent.setRect(UIRect(0, 0, 0, 0), UIRect(0, c.w, 0, c.h));
        view.updateLayout();
        EXPECT_EQ(view.mRect, c.rect);
        for (const auto& v : view.mPanoViews) {
            // The inner views are checked too, hidden ones included, because a zero height could
            // reach their projection matrices through a width-to-height ratio even when the outer
            // rectangle is right.
            EXPECT_TRUE(std::isfinite(v->mRect.x0) && std::isfinite(v->mRect.x1) &&
                        std::isfinite(v->mRect.y0) && std::isfinite(v->mRect.y1));
            for (int i = 0; i < 16; ++i) ASSERT_TRUE(std::isfinite(v->mCamera.mProjection[size_t(i)])) << i;
        }
    }
    // Unlinks the view while both stack objects are still alive.
    view.setParent(nullptr);
}

TEST_F(ExportViewTables, LensTextChainSkipsDescriptorsAndPlaceholders) {
    // Descriptor addresses and names starting with an underscore are refused before anything is
    // read, so the global lens text must stay empty.
    EXPECT_FALSE(ExportView::setParamByMedia("fd://12"));
    EXPECT_FALSE(ExportView::setParamByMedia("_3"));
    EXPECT_TRUE(gStitchParamText.empty());

    // A descriptor set: the text, the thumbnail and the first lens are descriptors or
    // placeholders; the working folder's preview finds the param.txt beside it.
    const auto work = orvex::test::tempDir() / "work";
    std::filesystem::create_directories(work);
    // The added newline is not part of the lens text: the comparison below expects the stored text
    // without it. The temporary stream closes at the end of this statement.
    std::ofstream(work / "param.txt") << mCamera.storedText() << "\n";
    StitchVideo::StitchInfo media;
    media.url = "fd://file0=3&file1=4&preview=5";
    media.workDir = work.string();
    media.param = "_none";
    media.width = media.height = 1024;
    ExportView view(nullptr, media);
    const std::string log = capture([&] { view.setLensProtected(0); });
    EXPECT_EQ(gStitchParamText, mCamera.storedText());
    // The folder holds only param.txt, so the preview's path merely leads to the text beside it;
    // the video itself need not exist.
    EXPECT_NE(log.find("setParamByMedia " + (work / "preview.mp4").string()), std::string::npos) << log;
    EXPECT_EQ(log.find("setParamByMedia fd://"), std::string::npos) << log;
    EXPECT_EQ(log.find("setParamByMedia _"), std::string::npos) << log;
    EXPECT_EQ(log.find("setLensProtected["), std::string::npos) << "flag 0 is not logged";

    // The text given with the media wins at once.
    gStitchParamText.clear();
    // The first view's text was cleared just above, so a match can only come from this media's own
    // parameter.
    media.param = mCamera.storedText();
    ExportView direct(nullptr, media);
    const std::string first = capture([&] { direct.setLensProtected(1); });
    EXPECT_NE(first.find("setParamByMedia " + mCamera.storedText()), std::string::npos) << first;
    EXPECT_NE(first.find("setLensProtected[1]"), std::string::npos) << first;
    EXPECT_EQ(gLensProtected, 1);
}

// For each kind of media this checks two separate decisions: whether the constructor starts
// stabilisation, seen in its log line, and whether setLensProtected(1) takes effect, seen in the
// global flag and in a new row map.
TEST_F(ExportViewTables, IgnoredMedia) {
    struct Case {
        std::string url, workDir;
        int width, height;
        // "stitched" means that the lens protector applies to the media. The two flags are
        // independent: the 6000 x 3000 photo and the media with a descriptor or placeholder folder
        // take the protector but start no stabilisation.
        bool stitched, gyroscope;
    };
    const Case cases[] = {
        {"/m/clip.mp4", "/m/clip.mp4", 3840, 1920, false, false},  // already stitched, single file
        {"/m/clip.mp4", "/m/clip.mp4", 1920, 1080, false, false},  // flat video
        {"/m/a.jpg", "/m/a.jpg", 1920, 1080, false, false},        // flat photo
        {"/m/a.jpg", "/m/a.jpg", 6000, 3000, true, false},         // stitched photo, no "_u.jpg"
        {"/m/b_u.jpg", "/m/b_u.jpg", 3000, 6000, true, true},      // unstitched photo
        {"/m/layout.json", "/m/layout.json", 0, 0, false, false},
        {"/m/VID", "fd://7", 1024, 1024, true, false},
        {"/m/VID", "_placeholder", 1024, 1024, true, false},
        {"/m/VID", "/m/VID", 1024, 1024, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " in " + c.workDir);
        StitchVideo::StitchInfo media;
        media.url = c.url;
        media.workDir = c.workDir;
        media.width = c.width;
        media.height = c.height;
        media.param = mCamera.storedText();
        // The flag is global and would otherwise still be 1 from an earlier case, hiding a call
        // that was ignored.
        gLensProtected = 0;
        std::unique_ptr<ExportView> view;
        // The view is built inside the capture because the constructor itself prints the line
        // looked for. The pointer lives outside so that the view outlasts the lambda.
        const std::string built = capture([&] { view = std::make_unique<ExportView>(nullptr, media); });
        EXPECT_EQ(built.find("RootUI useGyroscope use: 3") != std::string::npos, c.gyroscope) << built;
        const GLuint rowMap = view->mRowMap;
        view->setLensProtected(1);
        EXPECT_EQ(gLensProtected, c.stitched ? 1 : 0);
        EXPECT_EQ(view->mRowMap != rowMap, c.stitched);
    }
}

TEST_F(ExportViewTables, GyroscopeModesAndHotKeys) {
    orvex::test::RecordingFolder recording;
    ASSERT_TRUE(orvex::test::loadRecording("h264", recording)) << "the recordings fixture is missing";
    StitchVideo::StitchInfo media;
    media.url = media.workDir = recording.dir.string();
    media.width = media.height = recording.size;
    media.fps = float(recording.fps);
    media.param = recording.param;
    ExportView view(nullptr, media);
    ASSERT_NE(view.mSensorHelper, nullptr) << "the recording's motion log makes a helper";
    EXPECT_EQ(view.mSensorHelper->mStabMode.load(), 3);

    // The number carries two settings: 21 gives mode 1 with sub mode 2, while the plain 3 used at
    // construction gives mode 3.
    const std::string log = capture([&] { view.useGyroscope(21, 0.5f, true, false); });
    ASSERT_NE(view.mSensorHelper, nullptr);
    EXPECT_EQ(view.mSensorHelper->mStabMode.load(), 1);
    EXPECT_EQ(view.mSensorHelper->mStabSubMode, 2);
    EXPECT_FLOAT_EQ(view.mSensorHelper->mStabSmoothing, 0.5f);
    EXPECT_NE(log.find("RootUI useGyroscope use: 21 lerp: 0.500000, filename: " + media.workDir),
              std::string::npos)
        << log;

    // S, C and P are swallowed without both modifiers and change nothing.
    SDL_SetModState(KMOD_LSHIFT);
    // Only Shift is held. The keys still report true, so nothing else handles them, whereas A,
    // which is no hot key, reports false and is passed on.
    for (const SDL_Scancode key : {SDL_SCANCODE_S, SDL_SCANCODE_C, SDL_SCANCODE_P})
        EXPECT_TRUE(view.onKeyDown(key));
    EXPECT_NE(view.mSensorHelper, nullptr);
    EXPECT_FALSE(view.mNoStitch);
    EXPECT_FALSE(view.mPanoViews[0]->mFlat);
    EXPECT_FALSE(view.onKeyDown(SDL_SCANCODE_A));

    // Left Alt with right Shift shows that the two modifiers may come from different sides of the
    // keyboard.
    SDL_SetModState(SDL_Keymod(KMOD_LALT | KMOD_RSHIFT));
    EXPECT_TRUE(view.onKeyDown(SDL_SCANCODE_S));
    EXPECT_EQ(view.mSensorHelper, nullptr) << "the first Alt+Shift+S turns stabilisation off";
    EXPECT_TRUE(view.onKeyDown(SDL_SCANCODE_S));
    ASSERT_NE(view.mSensorHelper, nullptr) << "the second turns it on again";
    // Switching on again starts in mode 3, not in the mode 1 that was active before the first
    // press.
    EXPECT_EQ(view.mSensorHelper->mStabMode.load(), 3);

    EXPECT_TRUE(view.onKeyDown(SDL_SCANCODE_C));
    EXPECT_TRUE(view.mNoStitch);
    // The flat view hides the HUD along with the sphere, and the second press must restore both.
    EXPECT_TRUE(view.onKeyDown(SDL_SCANCODE_P));
    EXPECT_TRUE(view.mPanoViews[0]->mFlat);
    EXPECT_FALSE(view.mHudView->mVisible);
    EXPECT_TRUE(view.onKeyDown(SDL_SCANCODE_P));
    EXPECT_FALSE(view.mPanoViews[0]->mFlat);
    EXPECT_TRUE(view.mHudView->mVisible);

    // Smoothing restarts from the orientation now.
    view.mSmoothingQuaternions[2] = {0.1f, 0.2f, 0.3f, 0.9f};
    view.resetStabSmoothing();
    // Four zeros are no valid rotation, since a unit quaternion has length 1, so they can stand
    // for "no history yet". One filled entry is enough to show that the reset clears it.
    for (const auto& q : view.mSmoothingQuaternions) EXPECT_EQ(q, (std::array<float, 4>{0, 0, 0, 0}));
}
