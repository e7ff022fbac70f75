/*
 * Builds the lookup tables that the rest of the key-frame code shares: a row per stored kind, a
 * reverse map from short name to kind, and the transition curves. The constructor fills them, and
 * the two getters hand out pointers or references into them without copying. A row's parameter
 * names stand in the order of the params array, so reordering them breaks both the text file and
 * code that indexes params directly.
 */
#include "timeline/KeyFrameManagerBase.h"

namespace gf {

KeyFrameManagerBase::KeyFrameManagerBase() {
    mTypes = {
        {KEYFRAME_MAKE_POINT, {"mkpt", {"rx", "ry", "rz", "scale", "fov", "distance"}, true, true}},
        {KEYFRAME_CHANGE_SPEED, {"chsp", {"speed"}, false, false}},
        {KEYFRAME_AI_TRACK, {"trak", {}, false, false}},
        {KEYFRAME_CUT_VIDEO, {"ctvd", {}, false, false}},
        {KEYFRAME_STABILIZATION, {"stab", {"axis", "lerp"}, true, false}},
        {KEYFRAME_LOGO, {"logo", {"show"}, false, false}},
        {KEYFRAME_ACTIVE, {"acti", {"active", "rx", "ry", "rz", "scale"}, false, false}},
        {KEYFRAME_ASPECT, {"aspect", {"value"}, false, false}},
        {KEYFRAME_SPLIT_SCREEN, {"split_screen", {"split"}, true, false}},
        {KEYFRAME_SMALL_TEMPLATE, {"small_template", {"temp", "rotate_speed"}, false, true}},
        {KEYFRAME_HUD, {"hud", {"hud_type", "show_distance", "show_speed", "show_trajectory"}, false, false}},
        {KEYFRAME_FILTER, {"filter", {"id", "intensity"}, false, false}},
        {KEYFRAME_COLOR_CORRECTION,
         {"color",
          {"brightness", "exposure", "gamma", "contrast", "highlights", "shadows", "vibrance", "saturation",
           "temperature", "tint", "clarity", "sharpness"},
          false,
          false}},
        {KEYFRAME_TRACK_DATA, {"tkdt", {"rx", "ry", "rz"}, false, false}},
    };
    // Index order is the `trans` value: linear, ease in, ease out, ease in and out.
    mCurves.push_back(std::make_unique<Bezier::Bezier<2>>(
        std::initializer_list<Bezier::Point>{{0, 0}, {0.5f, 0.5f}, {1, 1}}));
    // Callers pass progress as t and use the y of the result: at t = 0.5 this curve gives 0.25,
    // the next one 0.75.
    mCurves.push_back(
        std::make_unique<Bezier::Bezier<2>>(std::initializer_list<Bezier::Point>{{0, 0}, {1, 0}, {1, 1}}));
    mCurves.push_back(
        std::make_unique<Bezier::Bezier<2>>(std::initializer_list<Bezier::Point>{{0, 0}, {0, 1}, {1, 1}}));
    mCurves.push_back(std::make_unique<Bezier::Bezier<4>>(
        std::initializer_list<Bezier::Point>{{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0.5f, 1}, {1, 1}}));
    // Has to follow the filling of mTypes; if two rows shared a name, the later kind would replace
    // the earlier.
    for (const auto& [type, info] : mTypes) mTypeByName[info.name] = type;
}

KeyFrameManagerBase::~KeyFrameManagerBase() = default;

const KeyFrameTypeInfo* KeyFrameManagerBase::typeInfo(int type) const {
    auto it = mTypes.find(static_cast<KeyFrameType>(type));
    return it == mTypes.end() ? nullptr : &it->second;
}

const Bezier::BezierBase& KeyFrameManagerBase::curve(int trans) const {
    // Both -1 and 7 end up at index 3, so the lookup stays inside the four curves.
    if (trans < 0 || trans >= static_cast<int>(mCurves.size())) trans = 3;
    return *mCurves[trans];
}

}  // namespace gf
