#pragma once

#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "source/GUI/Views/IControlUsesPlainValues.h"
#include "source/GUI/Views/VellControl.h"

#include <array>

// The voice panel's row of numbered buttons that selects how many voices are in use: its value is
// the number of the button (1 to 8), buttons above it are drawn disabled and one button may be
// highlighted as the voice sounding now. The background bitmap holds the buttons side by side in
// three states stacked vertically: normal, highlighted, disabled.
class VoiceModButtons : public vgui::CControl, public IControlUsesPlainValues
{
public:
    VoiceModButtons(const vgui::CRect& size, vgui::IControlListener* listener, int32_t tag);
    ~VoiceModButtons() override;

    const vgui::CColor& getFontColor() const { return fontColor_; }
    void setFontColor(const vgui::CColor& color) { fontColor_ = color; }
    const vgui::CColor& getFontColorActive() const { return fontColorActive_; }
    void setFontColorActive(const vgui::CColor& color) { fontColorActive_ = color; }
    const vgui::CColor& getFontColorDisabled() const { return fontColorDisabled_; }
    void setFontColorDisabled(const vgui::CColor& color) { fontColorDisabled_ = color; }
    vgui::CFontDesc* getFont() const { return font_; }
    void setFont(vgui::CFontDesc* font);
    int32_t getHighlightedIndex() const { return highlightedIndex_; }
    void setHighlightedIndex(int32_t index) { highlightedIndex_ = index; }

    // Clamped to the range; marks the view dirty when it changed.
    void setValue(float value) override;
    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;

private:
    int32_t lastButton() const { return static_cast<int32_t>(getMax() - getMin()); }

    vgui::CColor fontColor_{255, 255, 255, 255};
    vgui::CColor fontColorActive_{0, 255, 0, 255};
    vgui::CColor fontColorDisabled_{127, 127, 127, 255};
    vgui::CFontDesc* font_;
    int32_t highlightedIndex_ = -1;
};

// Eight bars that show and edit one per-voice value (0 to 1) of each voice. A drag sets the bar
// under the mouse to the mouse height, a drag with Shift moves the bar it starts on by a third of
// the mouse travel per view height, a Ctrl-click (or, unless double-clicks open text entry, a
// double-click) sets the middle. The page reads `lastTouchedIndex` and `values` when told of a
// change and sets the values, the active voice, the colour set and the voice count.
class VoiceModDisplay : public VellControl
{
public:
    static constexpr int32_t kNumVoices = 8;

    VoiceModDisplay(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    double getLineWidth() const { return lineWidth; }
    void setLineWidth(double width) { lineWidth = width; }

    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseMoveEvent(vgui::MouseMoveEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;

    double lineWidth = 2.;
    std::array<double, kNumVoices> values{};
    int32_t lastTouchedIndex = 0;
    int32_t fineDragIndex = -1;
    double fineDragStartY = 0.;
    double fineDragStartValue;
    int32_t activeIndex = -1;
    // 0-1 the oscillator colours, 2-5 the modulation colours.
    int32_t displayMode = 0;
    // Bars from this position on are drawn inactive; -1 for none.
    int32_t voiceCount = -1;

private:
    int32_t barAt(const vgui::CPoint& where) const;
    void editStep(const vgui::MouseDownUpMoveEvent& event);
    vgui::CColor namedColor(const char* name) const;
};
