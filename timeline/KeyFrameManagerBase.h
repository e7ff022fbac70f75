#pragma once
// The base of the key-frame manager: the kinds of key frame and the transition curves.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "timeline/Bezier.h"
#include "timeline/KeyFrame.h"
#include "timeline/KeyFrameType.h"

namespace gf {

class KeyFrameManagerBase {
public:
    KeyFrameManagerBase();
    virtual ~KeyFrameManagerBase();
    KeyFrameManagerBase(const KeyFrameManagerBase&) = delete;
    KeyFrameManagerBase& operator=(const KeyFrameManagerBase&) = delete;

    // The registry row of a kind, or null for kinds that are modes only.
    const KeyFrameTypeInfo* typeInfo(int type) const;
    // The transition curve of a key frame; an index outside 0..3 uses the default curve 3.
    const Bezier::BezierBase& curve(int trans) const;

    std::map<KeyFrameType, KeyFrameTypeInfo> mTypes;           // the 14 stored kinds
    std::vector<std::unique_ptr<Bezier::BezierBase>> mCurves;  // indexed by KeyFrameBase::trans
    std::map<std::string, KeyFrameType> mTypeByName;           // short name -> kind
    std::string mDescription;       // "desc" of the head line of the file or template last read
    KeyFrameBase mTrackViewResult;  // filled and returned by getTrackViewAt
    KeyFrameBase mViewResult;       // filled and returned by getViewAt
};

}  // namespace gf
