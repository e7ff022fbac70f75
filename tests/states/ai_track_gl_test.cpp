// The AI-tracking state and its marks without a player, in the surfaceless GL context: the
// selection rectangle turned into a panorama box (flat view with its margins, the sphere across
// the seam), a marker's selection copied at once, pausing ends tracking, the state without a
// usable library, and screenshots of the marks over a flat and a sphere pano view, checked at the
// places the placement gives.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "states/EditorStateAiTrack.h"
#include "tests/states/StateGlFixture.h"
#include "tests/views/PanoViewTestSupport.h"
#include "ui/Button.h"
#include "ui/TextLabel.h"
#include "views/Detection.h"
#include "views/DetectionBox.h"
#include "views/PanoView.h"

using gf::Detection::ObjectInfo;

namespace {

int32_t fakeInit(void** handle, bool, bool) {
    static int context = 0;
    *handle = &context;
    return 0;
}
int32_t fakeDetection(void*, int32_t, cv::Mat, QmzResultCallback) {
    return 0;
}
int32_t fakeTracking(void*, QmzRenderView, const ObjectInfo* box, ObjectInfo* result) {
    *result = *box;
    return 0;
}
void fakeRelease(void*) {}
const gf::Detection::QmzFunctions kFake{fakeInit, fakeDetection, fakeTracking, fakeRelease};
const gf::Detection::QmzFunctions kAbsent{};

class AiTrackGl : public orvex::test::StateGlFixture {
protected:
    void TearDown() override {
        leaveState();
        gDetection = nullptr;
        mClient.reset();
        StateGlFixture::TearDown();
    }
    void useClient(const gf::Detection::QmzFunctions* functions) {
        mClient = std::make_unique<gf::Detection::Detection>(functions);
        gDetection = mClient.get();
    }
    void send(int type, void* data) {
        SDL_Event e{};
        e.type = Uint32(type);
        e.user.data1 = data;
        mState->onSDLMessage(e);
    }
    std::unique_ptr<gf::Detection::Detection> mClient;
};

TEST(AiTrackSelection, FlatViewWithItsMargins) {
    // 1000 x 400: the panorama is 800 x 400 with 100 pixels on each side.
    struct Case {
        UIRect rect;  // x0, x1, y0 (bottom), y1 (top), pixels of the state's rectangle
        ObjectInfo expected;
    };
    const Case cases[] = {
        {UIRect(100, 900, 0, 400), {0, 0, 1, 1, 0}},
        {UIRect(500, 580, 100, 300), {0.5f, 0.25f, 0.1f, 0.5f, 0}},
        {UIRect(20, 180, 100, 300), {0, 0.25f, 0.1f, 0.5f, 0}},  // starts in the left margin
    };
    for (const Case& c : cases) {
        const ObjectInfo b = Editor::EditorStateAiTrack::flatSelection(c.rect, 1000, 400);
        EXPECT_NEAR(b.x, c.expected.x, 1e-6);
        EXPECT_NEAR(b.y, c.expected.y, 1e-6);
        EXPECT_NEAR(b.w, c.expected.w, 1e-6);
        EXPECT_NEAR(b.h, c.expected.h, 1e-6);
    }
    // Taller than wide: the panorama is 400 x 200, centred vertically.
    const ObjectInfo tall = Editor::EditorStateAiTrack::flatSelection(UIRect(0, 200, 100, 200), 400, 400);
    EXPECT_NEAR(tall.x, 0, 1e-6);
    EXPECT_NEAR(tall.w, 0.5f, 1e-6);
    EXPECT_NEAR(tall.y, 0.5f, 1e-6);
    EXPECT_NEAR(tall.h, 0.5f, 1e-6);
}

TEST(AiTrackSelection, SphereCornersAcrossTheSeamAreExchanged) {
    const ObjectInfo plain = Editor::EditorStateAiTrack::sphereSelection({{{0.4f, 0.3f}, {0.4f, 0.5f}, {0.45f, 0.3f}, {0.45f, 0.5f}}});
    EXPECT_NEAR(plain.x, 0.4f, 1e-6);
    EXPECT_NEAR(plain.w, 0.05f, 1e-6);
    EXPECT_NEAR(plain.y, 0.3f, 1e-6);
    EXPECT_NEAR(plain.h, 0.2f, 1e-6);
    const ObjectInfo seam = Editor::EditorStateAiTrack::sphereSelection({{{0.97f, 0.3f}, {0.97f, 0.5f}, {0.02f, 0.3f}, {0.02f, 0.5f}}});
    EXPECT_NEAR(seam.x, 0.97f, 1e-6);
    EXPECT_NEAR(seam.w, 0.05f, 1e-5);
}

TEST_F(AiTrackGl, AMarkerSelectionIsCopiedAtOnceAndPausingEndsTracking) {
    useClient(&kFake);
    makeState<EditorStateAiTrack>();
    ObjectInfo clicked{0.3f, 0.4f, 0.05f, 0.2f, 1};
    send(ON_TRACK_TARGET_SELECTED, &clicked);
    clicked.x = 0.9f;  // the sender's box changes on its next frame
    ASSERT_TRUE(mClient->hasTarget());
    EXPECT_NEAR(mClient->mTarget.x, 0.3f, 1e-6);
    ASSERT_NE(gKeyFrameManager.mEditingKeyFrame, nullptr);
    EXPECT_EQ(gKeyFrameManager.mEditingKeyFrame->type, KEYFRAME_AI_TRACK);
    EXPECT_TRUE(static_cast<EditorStateAiTrack*>(mState.get())->isTrackingActive());
    // No player here: playback is paused, so the next frame ends tracking and the range.
    draw();
    EXPECT_FALSE(mClient->hasTarget());
    EXPECT_EQ(gKeyFrameManager.mEditingKeyFrame, nullptr);
    // The listener goes with the state.
    leaveState();
    EXPECT_FALSE(bool(mClient->mListener));
}

TEST_F(AiTrackGl, WithoutTheLibraryNothingIsSelected) {
    useClient(&kAbsent);
    EXPECT_FALSE(mClient->available());
    EXPECT_FALSE(mClient->drawFboBegin([] { ADD_FAILURE() << "nothing is drawn without the library"; }));
    makeState<EditorStateAiTrack>();
    ObjectInfo clicked{0.3f, 0.4f, 0.05f, 0.2f, 1};
    send(ON_TRACK_TARGET_SELECTED, &clicked);
    EXPECT_FALSE(mClient->hasTarget());
    EXPECT_EQ(gKeyFrameManager.mEditingKeyFrame, nullptr);
    draw();
    shot("states_aitrack_unavailable");
}

// The marks over a pano view: the flat panorama and the sphere, paused (markers) and tracking
// (the target's green frame).
class AiTrackMarks : public AiTrackGl {
protected:
    void SetUp() override {
        AiTrackGl::SetUp();
        if (IsSkipped()) return;
        std::vector<uint8_t> grey(256 * 128 * 4, 90);
        for (size_t i = 3; i < grey.size(); i += 4) grey[i] = 255;
        panoview_test::fillSource(mSource, 256, 128, grey);
        mHost.frame = &mSource;
        mHost.mode = KEYFRAME_AI_TRACK;
        mView = std::make_unique<PanoView>(mRoot.get(), 0, &mHost);
        mView->setRect(UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0));
        useClient(&kFake);
    }
    void TearDown() override {
        mView.reset();
        AiTrackGl::TearDown();
    }
    // Where the placement puts a box in this view, in target pixels (y up).
    std::optional<UIRect> placed(const ObjectInfo& box) {
        const Matrix4 mvp = [this] {
            Matrix4 pv, out;
            mView->mCamera.mProjection.multiply(pv, mView->mCamera.mView);
            pv.multiply(out, mView->mCamera.mRotation);
            return out;
        }();
        std::optional<UIRect> r = Editor::placeDetectionBox(box, mView->mFlat, mvp, false);
        if (r) *r = UIRect(r->x0 * kW, r->x1 * kW, r->y0 * kH, r->y1 * kH);
        return r;
    }
    static cv::Vec3b at(const std::vector<uint8_t>& topFirst, float x, float yUp) {
        const int px = int(x), py = kH - 1 - int(yUp);
        const uint8_t* p = &topFirst[(size_t(py) * kW + size_t(px)) * 4];
        return {p[0], p[1], p[2]};
    }
    FboBuffer mSource{GL_RGBA};
    panoview_test::FakeHost mHost;
    std::unique_ptr<PanoView> mView;
};

TEST_F(AiTrackMarks, MarkersOnTheFlatPanorama) {
    mView->mFlat = true;
    const ObjectInfo person{0.2f, 0.3f, 0.06f, 0.3f, 1};
    const ObjectInfo seam{-0.03f, 0.4f, 0.06f, 0.3f, 1};
    mClient->setDetections({person, seam});
    draw();  // the view hands the boxes out, the next draw places them
    draw();
    const std::vector<uint8_t> image = shot("states_aitrack_flat_markers");
    ASSERT_EQ(mView->mDetectionBoxes.size(), 2u);
    for (const ObjectInfo& box : {person}) {
        const std::optional<UIRect> r = placed(box);
        ASSERT_TRUE(r);
        const cv::Vec3b centre = at(image, (r->x0 + r->x1) / 2, (r->y0 + r->y1) / 2);
        EXPECT_GT(int(centre[2]), int(centre[0]) + 60) << "the marker's blue dot " << centre;
    }
    // The seam box is drawn from u 0.97: its marker at u 1.0, the right edge.
    EXPECT_TRUE(mView->mDetectionBoxes[1]->mVisible);
    EXPECT_NEAR(mView->mDetectionBoxes[1]->mRect.x0, 0.97f * kW, 1);
    // Away from the marks the panorama's grey.
    const cv::Vec3b plain = at(image, 0.6f * kW, 0.5f * kH);
    EXPECT_NEAR(plain[0], 90, 8);
}

TEST_F(AiTrackMarks, OnTheSphereABoxBehindTheCameraIsHidden) {
    mView->mFlat = false;
    draw();  // the camera's matrices
    // Straight ahead: the view centre as panorama u, v (the camera looks at yaw 180).
    Editor::EditorStateAiTrack* state = makeState<EditorStateAiTrack>();
    state->mSelectBox->mView = mView.get();
    const auto [u, v] = state->processDetectorCoord(kW / 2.0f, kH / 2.0f);
    leaveState();
    const ObjectInfo ahead{u - 0.03f, v - 0.1f, 0.06f, 0.2f, 1};
    ObjectInfo behind = ahead;
    behind.x = u + 0.47f;
    mClient->setDetections({ahead, behind});
    draw();
    draw();
    const std::vector<uint8_t> image = shot("states_aitrack_sphere_markers");
    ASSERT_EQ(mView->mDetectionBoxes.size(), 2u);
    EXPECT_TRUE(mView->mDetectionBoxes[0]->mVisible);
    EXPECT_FALSE(mView->mDetectionBoxes[1]->mVisible);
    const cv::Vec3b centre = at(image, kW / 2.0f, kH / 2.0f);
    EXPECT_GT(int(centre[2]), int(centre[0]) + 60) << centre;

    // Tracking: only the target, a green frame while its steps succeed, no marker.
    mClient->setSelected(&ahead);
    mHost.playing = true;
    draw();
    draw();
    const std::vector<uint8_t> tracking = shot("states_aitrack_sphere_target");
    const std::optional<UIRect> r = placed(ahead);
    ASSERT_TRUE(r);
    EXPECT_TRUE(mView->mDetectionBoxes[0]->mFrameLabel->mVisible);
    EXPECT_FALSE(mView->mDetectionBoxes[0]->mMarkerLabel->mVisible);
    EXPECT_FALSE(mView->mDetectionBoxes[1]->mVisible);
    // Somewhere on the frame's left edge the tint is green.
    bool green = false;
    for (float dx = 0; dx < 8 && !green; dx += 1) {
        const cv::Vec3b p = at(tracking, r->x0 + dx, (r->y0 + r->y1) / 2);
        green = p[1] > p[0] + 40 && p[1] > p[2] + 20;
    }
    EXPECT_TRUE(green);
}

}  // namespace

namespace {

// The selection rectangle's pointer geometry over a pano view filling the window.
TEST_F(AiTrackMarks, DoubleClickBoxDragOutAndTheSmallestSize) {
    EditorStateAiTrack* state = makeState<EditorStateAiTrack>();
    EditorStateAiTrack::SelectBox& box = *state->mSelectBox;
    box.mView = mView.get();
    const auto rectIs = [&box](float x0, float x1, float y0, float y1) {
        EXPECT_NEAR(box.mRect.x0, x0, 0.5f);
        EXPECT_NEAR(box.mRect.x1, x1, 0.5f);
        EXPECT_NEAR(box.mRect.y0, y0, 0.5f);
        EXPECT_NEAR(box.mRect.y1, y1, 0.5f);
    };
    // A double click: a 64-point square on the pointer, moved inside the view at the left edge.
    state->onDown(500, 300);
    state->onClick(2);
    EXPECT_TRUE(box.mVisible);
    rectIs(468, 532, 268, 332);
    state->onDown(10, 300);
    state->onClick(2);
    rectIs(0, 64, 268, 332);
    // Shown with the start button (yellow, at the bottom centre), the tip hidden.
    draw();
    draw();
    const std::vector<uint8_t> shown = shot("states_aitrack_select_box");
    EXPECT_TRUE(state->mTrackLayout.startTrackButton->mVisible);
    EXPECT_FALSE(state->mTrackLayout.selectTargetTipLabel->mVisible);
    const UIRect& start = state->mTrackLayout.startTrackButton->mRect;
    const cv::Vec3b button = at(shown, start.x0 + 6, (start.y0 + start.y1) / 2);
    EXPECT_GT(button[0], 200) << button;
    EXPECT_LT(button[2], 80) << button;

    // A tap, then a press close by: a 32-point box that grows with the drag (deltas are the
    // previous position minus the new one).
    state->onDown(200, 200);
    state->onUp();
    state->onClick(1);
    EXPECT_TRUE(state->onDown(205, 205));
    EXPECT_EQ(box.mDragMode, 10);
    rectIs(189, 221, 189, 221);
    state->onMove(-100, -50);
    rectIs(189, 305, 189, 255);
    state->onUp();
    EXPECT_EQ(box.mDragMode, 0);

    // The right edge dragged far left stops 64 points right of the left edge.
    state->mSelectBox->mLastClickTime = 0;
    EXPECT_TRUE(state->onDown(305, 220));
    EXPECT_EQ(box.mDragMode, 6);
    state->onMove(200, 0);
    rectIs(189, 253, 189, 255);
    state->onUp();
    // A press far from the box and from the last click picks nothing.
    EXPECT_FALSE(state->onDown(800, 500));
    EXPECT_EQ(box.mDragMode, 0);
}

}  // namespace
