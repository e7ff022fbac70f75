#pragma once
// The calibration tool mode (mode 20) for the rotation between the camera's motion sensor and its
// lenses. While its capture toggle (bottom right) is checked it captures the stitched frame at
// two or three fixed times into buffers of its own, re-renders each captured frame on every draw
// through the first pano view with the current stabilisation settings, and shows their average
// over the view with a yaw grid of 10-degree lines and a horizon line: a change of the
// calibration shows at once. With the option "calibration_stab_mode" it measures the height of a
// 3 x 3-corner chessboard's centre corner in the first two frames and corrects the y component of
// the IMU-to-camera rotation until both agree, then reports the rotation through the host
// callback. Keys E, G and F switch the stabilisation, the use of gravity and the calibration
// filter; every other key and the wheel adjust the sensor helper's calibration by hand. The text
// at the top left lists the calibration values; a click on it copies them to the clipboard.
//
// Threads: UI thread only, inside the draw, with the GL context current.
#include <GLES3/gl3.h>

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <opencv2/core.hpp>
#include <string>

#include "gl/FboBuffer.h"
#include "render/PanoramaPrograms.h"
#include "states/CalibrationCorrection.h"
#include "states/EditorStateEditBase.h"
#include "ui/TextureCache.h"

namespace Editor {

class ColorLabel;
class ImageLabel;
class TextLabel;

// One captured frame of the calibration state.
struct CalibrationFrame {
    CalibrationFrame();
    int64_t targetTime = 0;   // media time to capture it at, microseconds
    FboBuffer viewFbo;        // the capture re-rendered through the first pano view
    FboBuffer frameFbo;       // the captured stitched frame; content time -1 before the capture
    cv::Mat crop;             // the centre block read back from viewFbo, corners drawn in
    float yPos = 0;           // the centre corner's height in the crop; negative: failure codes
};

// The clip-wide stabilisation key frame at time 0 of a window (any for -1), made with axis 3 when
// missing. A point key frame exactly at 0 counts even when the snap tolerance finds none, so the
// lookup after making one never comes back empty-handed; null only when none could be made.
KeyFrame* calibrationStabKeyFrame(int window);

// The proposed name of a calibration screenshot: "t<seconds>_x<q0>_y<q1>_z<q2>_w<q3>.jpg", the
// quaternion with four decimals.
std::string calibrationScreenshotName(int64_t frameTimeNs, const float q[4]);

class EditorStateCalibrationStab : public EditorStateEditBase {
public:
    static constexpr int kWidth = 5760;
    static constexpr int kHeight = 2880;

    explicit EditorStateCalibrationStab(UIBase* parent);
    ~EditorStateCalibrationStab() override;

    void drawSelf(UIPrograme& ctx) override;
    bool onKeyDown(SDL_Scancode key) override;
    bool onWheel(float delta) override;
    void takeScreenshot() override;
    int onConfirm() override { return 0; }

    // The capture step of the draw.
    void screenShotToFbo();
    // The measuring and correcting step of the draw.
    void calculateYPos(std::string& info);
    // Sets the frame's yPos and crop from its viewFbo.
    static void measureBoardY(CalibrationFrame& frame);
    KeyFrame* getCalibrationStabKeyFrame();
    // The toggle's click: the capture starts again from the first frame when it is now checked.
    void onCaptureToggled();
    // The capture starts again from the first frame, sought at the next draw.
    void restartCapture();
    // The info text's click.
    void copyInfo();

    int64_t mLastShotTime = -1;
    bool mUseGravity = true;
    bool mForCalibration = false;
    int mCaptureIndex = 0;
    std::deque<CalibrationFrame> mFrames;
    BlendPlaneProgram mBlendProgram;
    FboBuffer mBlendFbo{GL_RGB};
    ImageBase::TextureInfo mBlendTexture;
    ImageLabel* mPreview = nullptr;
    ImageLabel* mCaptureToggle = nullptr;
    UIBase* mGridRoot = nullptr;
    ColorLabel* mHorizonLine = nullptr;
    std::list<ColorLabel*> mGridLines;
    UIBase* mInfoRoot = nullptr;
    TextLabel* mInfoText = nullptr;
    CalibrationCorrection mCorrection;  // its retry count, last error and sign
    bool mMeasuring = false;            // "calibration_stab_mode" given

private:
    // The raw orientation at a frame time (zeros without a helper).
    static void rawOrientation(int64_t frameTimeNs, float q[4]);
    void report(float value, const std::string& text);
};

}  // namespace Editor
