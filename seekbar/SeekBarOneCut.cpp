/*
 * Lets the user drag a thumbnail strip under a fixed window and turns the stretch under that
 * window into the single kept range. The constructor sizes strip and window from the media and
 * template lengths, then runs scrollBy(0), so a restored position passes through the same limits
 * and storing as a drag. Later onMove calls feed scrollBy, which limits the position, writes the
 * preferences, replaces keptRanges and requests a seek; onUp then reports the drag once, using
 * mMoved. When the window covers the strip or a length is unknown, scrollBy only pins the strip
 * and stores nothing.
 */
#include "seekbar/SeekBarOneCut.h"

#include <algorithm>
#include <string>

#include "base/PreferencesUtil.h"
#include "base/UserEvent.h"
#include "media/StitchInfo.h"
#include "seekbar/TimelineHost.h"
#include "timeline/KeptRanges.h"
#include "timeline/KeyFrameManager.h"
#include "ui/PlayState.h"

namespace Editor {

namespace {

const std::vector<float> kWhite{1, 1, 1, 1};
const std::vector<float> kShade{0, 0, 0, 0.5f};

float widthOf(const UIBase& w) {
    return w.mRect.x1 - w.mRect.x0;
}

}  // namespace

// The shades hang from the window's two edges and reach 10000 units outwards, so they darken what
// lies outside it without being moved themselves. The play head is a child of the strip and
// travels with it.
SeekBarOneCut::SeekBarOneCut(UIBase* parent, int64_t templateDuration, std::function<void()> onChanged)
    : UIBase(parent),
      mTemplateNames{"ski", "motorcycle", "bicycle", "vlog", "grasski", "utv"},
      mStrip(this, UIRect(0, 0, 0, 1), UIRect()),
      mWindow(this, UIRect(0.5f, 0.5f, 0, 1), UIRect(), kWhite),
      mLeftShade(&mWindow, UIRect(0, 0, 0, 1), UIRect(-10000, 0, 0, 0), kShade),
      mRightShade(&mWindow, UIRect(1, 1, 0, 1), UIRect(0, 10000, 0, 0), kShade),
      mDurationText(&mWindow, UIRect(0.5f, 0.5f, 1, 1), 0, 36, nullptr, 24, kWhite, 10000, 1, 0),
      mPlayHead(&mStrip, UIRect(0, 0, 0, 1), UIRect(-2, 2, 8, -8), kWhite),
      mOnChanged(std::move(onChanged)),
      mTemplateDuration(templateDuration) {
    mPlayHead.setRadius({2, 2, 2, 2});
    mMediaDuration = std::max<int64_t>(gStitchInfo.durationUs, 0);
    const int64_t D = mMediaDuration;
    const int64_t L = mTemplateDuration;

    // The strip's width is read further down, so the ranges and a layout pass have to come first.
    mStrip.setRanges({{0, D}}, static_cast<float>(tilesFor(D, L)));
    mStrip.updateLayout();

    // The window spans the template's length of the media; the whole strip when a length is
    // unknown.
    const int64_t l = (D > 0 && L > 0) ? std::min(L, D) : std::max<int64_t>(D, 0);
    const float S = widthOf(mStrip);
    // The window takes the template's share of the strip: 10 s of 60 s on a strip 1200 wide gives
    // 200. The product is formed in double because float cannot hold every microsecond count above
    // about 16.7 million.
    const float o = (D > 0 && L > 0) ? static_cast<float>(static_cast<double>(l) * S / static_cast<double>(D)) : S;
    if (S > o) {
        const float B = widthOf(*this);
        const std::string kind = templateKind();
        const std::string n = std::to_string(templateIndex(kind));
        // Without a stored position the strip is centred on the bar: a bar 1000 wide and a strip
        // 1200 wide give -100 to 1100.
        const float a0 = getMediaPrefFloat(kind + "onecut_begin" + n + "_begin", (B - S) / 2);
        const float a1 = getMediaPrefFloat(kind + "onecut_begin" + n + "_end", (B + S) / 2);
        mStrip.setRect(mStrip.mRelativeRect, UIRect(a0, a1, 0, 0));
    }
    mWindow.setRect(mWindow.mRelativeRect, UIRect(-o / 2, o / 2, 0, 0));
    mWindow.outLine = 12;
    // An unknown length is 0 or less, so the larger of the two is the known one. The text drops
    // fractions: 9.9 s shows as "9s".
    const int64_t shown = (D > 0 && L > 0) ? l : std::max<int64_t>(L, D);
    mDurationText.setLiteralText((std::to_string(shown / 1000000) + "s").c_str());

    // Must follow the window's final setRect, since the cover test and the limits in scrollBy both
    // read its rectangle.
    scrollBy(0);
    if (mOnChanged) mOnChanged();
    // The stretch just applied has been reported; only a drag makes the release report again.
    mMoved = false;
}

SeekBarOneCut::~SeekBarOneCut() = default;

std::string SeekBarOneCut::templateKind() {
    static const char* const kinds[] = {"ski", "motorcycle", "bicycle", "vlog", "grasski", "utv"};
    const int mode = getMediaPrefInt("onecut_mode", 0);
    return kinds[(mode < 0 || mode > 5) ? 5 : mode];
}

int SeekBarOneCut::templateIndex(const std::string& kind) {
    return getMediaPrefInt(kind + "_index", 0);
}

int SeekBarOneCut::tilesFor(int64_t mediaUs, int64_t templateUs) {
    if (mediaUs <= 0 || templateUs <= 0) return 2;
    // 60 s of media with a 10 s template gives 12 tiles; 5 s gives 1, raised to 2. Limiting
    // happens in double, before the cast, so a huge ratio cannot overflow int.
    const double tiles = static_cast<double>(mediaUs) / static_cast<double>(templateUs) * 2;
    return static_cast<int>(std::clamp(tiles, 2.0, 120.0));
}

bool SeekBarOneCut::windowCoversStrip() const {
    return mMediaDuration <= 0 || mTemplateDuration <= 0 || widthOf(mWindow) >= widthOf(mStrip);
}

void SeekBarOneCut::scrollBy(float dx) {
    const float a0 = mStrip.mAbsoluteRect.x0;
    const float a1 = mStrip.mAbsoluteRect.x1;
    const float S = a1 - a0;
    // The window's edges as offsets from the bar's left edge.
    const float w0 = mWindow.mRect.x0 - mRect.x0;
    const float w1 = mWindow.mRect.x1 - mRect.x0;
    if (windowCoversStrip()) {
        mStrip.setRect(mStrip.mRelativeRect, UIRect(w0, w0 + S, 0, 0));
        return;
    }
    mMoved = true;
    // With the window at 400 to 600 and a strip 1200 wide, the strip's left edge stays between
    // -601 and 400. The right side may stop one pixel short of the window's edge.
    float n0 = a0 - dx;
    float n1 = a1 - dx;
    if (n0 > w0) {
        n0 = w0;
        n1 = w0 + S;
    } else if (n1 < w1 - 1) {
        n0 = w1 - S - 1;
        n1 = w1 - 1;
    }
    mStrip.setRect(mStrip.mRelativeRect, UIRect(n0, n1, 0, 0));

    const int64_t D = mMediaDuration;
    // Pixels from the strip's start to the window's start, scaled to media time: 300 of 1200 on 60
    // s is 15 s. At the right limit 1001 pixels give 50.05 s, and the min below holds the end of a
    // 10 s stretch at 60 s.
    const int64_t g = static_cast<int64_t>(static_cast<double>(mWindow.mRect.x0 - mStrip.mRect.x0) *
                                           static_cast<double>(D) / static_cast<double>(widthOf(mStrip)));
    const int64_t e = std::min(g + mTemplateDuration, D);

    const std::string kind = templateKind();
    const std::string n = std::to_string(templateIndex(kind));
    setMediaPrefFloat(kind + "onecut_begin" + n + "_begin", mStrip.mRect.x0);
    setMediaPrefFloat(kind + "onecut_begin" + n + "_end", mStrip.mRect.x1);
    gMediaPreferences.setString(kind + "_index" + n + "_beginTime", std::to_string(g));
    gMediaPreferences.setString(kind + "_index" + n + "_endTime", std::to_string(e));

    keptRanges.store({{g, e}});
    TimelineHost::current().requestSeek(g);
}

void SeekBarOneCut::drawSelf(UIPrograme& ctx) {
    UIBase::drawSelf(ctx);
    // The strip holds one range from 0 to the media's end, so play time over duration is directly
    // a fraction of its width.
    const float f = mMediaDuration > 0 ? static_cast<float>(static_cast<double>(currentPlayTime.load()) /
                                                            static_cast<double>(mMediaDuration))
                                       : 0.0f;
    mPlayHead.setRect(UIRect(f, f, 0, 1), mPlayHead.mAbsoluteRect);
}

bool SeekBarOneCut::onDown(float, float) {
    return true;
}

bool SeekBarOneCut::onUp() {
    if (windowCoversStrip()) return true;
    // A press without movement leaves mMoved false and reports nothing. ThumbnailBar answers the
    // event by asking for its pictures again.
    if (mOnChanged && mMoved) {
        mMoved = false;
        mOnChanged();
        pushUserEvent(ON_VIEW_CHANGED, 0, nullptr);
    }
    return true;
}

bool SeekBarOneCut::onMove(float dx, float) {
    if (!windowCoversStrip()) setPlayState(false);
    scrollBy(dx);
    return true;
}

bool SeekBarOneCut::onFling(float, float) {
    return true;
}

bool SeekBarOneCut::onClick(float) {
    return true;
}

}  // namespace Editor
