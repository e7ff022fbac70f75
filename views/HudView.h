#pragma once
// The heads-up display widget inside the export view: it follows the HUD key frames, asks the
// clip's sensor helper for the GPS distance and speed at the playback time, refreshes the
// trajectory texture at most once a second (at once after a seek of more than a second) and has
// the HUD object of the key frame's style draw over the views. UI thread only.
#include <GLES3/gl3.h>

#include <cstdint>

#include "render/HudBase.h"
#include "stitch/SensorHelperApi.h"
#include "ui/UIBase.h"
#include "views/PanoViewHost.h"

namespace Editor {

class ImageLabel;

class HudView : public UIBase {
public:
    // helperSlot: the export view's sensor-helper slot; it may hold null, the pointer itself must
    // outlive the view. host (may be null: no player, no editor state) tells the covers when to
    // give way.
    HudView(UIBase* parent, SensorHelperHandle* helperSlot, PanoViewHost* host = nullptr);
    // Deletes the covers, the HUD object and the trajectory texture the sensor helper made for
    // this view.
    ~HudView() override;
    void drawSelf(UIPrograme& ctx) override;
    void updateLayout() override;

    gf::HudBase* mHud = nullptr;  // owned; null while no HUD key frame applies
    SensorHelperHandle* mHelperSlot = nullptr;
    float mDistanceNow = 0;    // km
    float mTotalDistance = 0;  // km
    float mSpeed = 0;          // km/h
    GLuint mTrajectoryTexture = 0;
    int64_t mLastRefresh = 0;       // steady clock, ns
    int64_t mLastPlaybackTime = 0;  // us
    // Darkening covers at the top and bottom, shown only on the camera's own screen.
    ImageLabel* mTopCover = nullptr;
    ImageLabel* mBottomCover = nullptr;
    PanoViewHost* mHost = nullptr;
};

}  // namespace Editor
