/*
 * Shows the privacy policy as a full-screen page with a fixed title bar over scrolling text. The
 * constructor builds the frame and picks the texts by language; drawSelf then adds the four text
 * parts one per frame, each placed under the one before. The back image, the back key and the
 * mouse's back button only hide the page, so the parts already made are kept.
 */
#include "panels/PrivacyDialog.h"

#include "assets/EmbeddedPanelLayouts.h"
#include "assets/ResourceRegistry.h"
#include "base/DeviceInfo.h"
#include "base/LocalizationTable.h"
#include "panels/DialogClosing.h"
#include "ui/ColorLabel.h"
#include "ui/ColorLabelBlockEvent.h"
#include "ui/ImageLabel.h"
#include "ui/ScrollBarVertical.h"
#include "ui/TextLabel.h"

namespace Editor {

namespace {

constexpr int kTitleHeight = 45;  // points under the status bar
const std::vector<float> kWhite = {1, 1, 1, 1};
const std::vector<float> kBlack = {0, 0, 0, 1};
const std::vector<float> kText = {0.2f, 0.2f, 0.2f, 1};

// An unknown name gives 0 instead of an entry added to the table.
unsigned textureId(const char* name) {
    const auto it = gTextureNames.find(name);
    return it == gTextureNames.end() ? 0u : static_cast<unsigned>(it->second);
}

}  // namespace

std::array<const char*, 4> privacyPolicyParts(bool chinese) {
    if (chinese) return {orvexPrivacyZh1, orvexPrivacyZh2, orvexPrivacyZh3, orvexPrivacyZh4};
    return {orvexPrivacyEn1, orvexPrivacyEn2, orvexPrivacyEn3, orvexPrivacyEn4};
}

PrivacyDialog::PrivacyDialog(UIBase* parent) : UIBase(parent) {
    setRect(UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0));
    // With a status bar of 24 points the top bar is 69 high, and the scroll area is shortened by
    // the same amount.
    const int top = gStatusBarHeight + kTitleHeight;
    mBackground =
        std::make_unique<ColorLabelBlockEvent>(this, UIRect(0, 1, 0, 1), UIRect(0, 0, 0, 0), kWhite);
    mScrollBar = std::make_unique<ScrollBarVertical>(mBackground.get(), UIRect(0, 1, 0, 1),
                                                     UIRect(0, 0, 0, float(-top)));
    mTopBar = std::make_unique<ColorLabel>(mBackground.get(), UIRect(0, 1, 1, 1),
                                           UIRect(0, 0, float(-top), 0), kWhite);
    mTitleArea = std::make_unique<UIBase>(mTopBar.get());
    UIBase* titleArea = mTitleArea.get();
    titleArea->setRectScaled(UIRect(0, 1, 0, 0), UIRect(0, 0, 0, float(kTitleHeight)));
    mTitle = std::make_unique<TextLabel>(titleArea, UIRect(0.5f, 0.5f, 0.5f, 0.5f), 0, 0, "PrivacyPolicyTip",
                                         26, kBlack, 10000, 1, 0.0f);
    mBackImage = std::make_unique<ImageLabel>(titleArea, UIRect(0, 0, 0.5f, 0.5f), 18, 0,
                                              textureId("exporting_back_button"), 22);
    mBackImage->color = kBlack;
    mBackImage->mOnClick = [this] { setVisible(false); };
    // Any language code containing "zh" takes the Chinese text; all others take the English one.
    mTexts = privacyPolicyParts(gLanguage.find("zh") != std::string::npos);
    updateLayout();
    // The width comes from mRect, so it can only be measured after updateLayout.
    mWrapWidth = wrapWidth();
    mScrollBar->updateContentExtent();
}

PrivacyDialog::~PrivacyDialog() {
    // Children go before the widgets they hang from: the text parts before the scroll bar, the
    // title and back image before their area, and the background last.
    for (auto& part : mParts) part.reset();
    mBackImage.reset();
    mTitle.reset();
    mTitleArea.reset();
    mTopBar.reset();
    mScrollBar.reset();
    mBackground.reset();
}

// In points: a page 1080 pixels wide at a scale of 3 gives 360 - 20 = 340. As the text starts at
// 10, a margin of 10 is left on either side.
int PrivacyDialog::wrapWidth() const {
    return int((mRect.x1 - mRect.x0) / UI_SCALE) - 20;
}

void PrivacyDialog::drawSelf(UIPrograme&) {
    for (size_t i = 0; i < mParts.size(); ++i) {
        if (mParts[i]) continue;
        // If the page had no usable width at construction, it is measured again here before the
        // first label needs it.
        if (mWrapWidth <= 0) mWrapWidth = wrapWidth();
        int posY = -(50 + gStatusBarHeight);
        if (i > 0) {
            const TextLabel& above = *mParts[i - 1];
            // Positions grow downwards as negative points. A part at -74 that is 3000 pixels high
            // at a scale of 3 puts the next one at -74 - 1000 = -1074.
            posY = int(above.mPosY) - int(float(above.mRect.y1 - above.mRect.y0) / UI_SCALE);
        }
        // Written text, never a tag or a layout: shown exactly as the document gives it.
        mParts[i] = std::make_unique<TextLabel>(&mScrollBar->mContent, UIRect(0, 0, 1, 1), 10, posY, nullptr,
                                                12, kText, mWrapWidth, 0, 0.0f);
        mParts[i]->setText(mTexts[i]);
        // The next frame reads this label's height, so it must be laid out now; the scroll range
        // is then extended to cover it.
        mParts[i]->updateLayout();
        mScrollBar->updateContentExtent();
        // One part per call spreads the work on long texts over four frames; later frames find
        // every part made and do nothing.
        break;
    }
}

bool PrivacyDialog::onKeyDown(SDL_Scancode key) {
    if (!isBackKey(key)) return false;
    setVisible(false);
    return true;
}

void PrivacyDialog::onSDLMessage(const SDL_Event& e) {
    // A page already hidden leaves the mouse event alone.
    if (isMouseBack(e) && isVisibleInTree()) setVisible(false);
}

}  // namespace Editor
