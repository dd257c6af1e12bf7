#pragma once

// The editing surface of the pole-zero editor: the eight sections of one set as pole and zero
// handles over a logarithmic grid from 8 Hz to 20 kHz with dB guides, the response curve and the
// live spectrum of the filter display behind them, an info box under the hovered section (its
// type, frequency and Q) with inline text entry, and drags that move a section. The set belongs
// to the page controller, which is told after every change.
#include "source/DSP/Filters/VellFilterPZData.h"
#include "source/GUI/Views/FilterDisplay.h"

#include <functional>

namespace vgui {
class COptionMenu;
class CTextEdit;
}  // namespace vgui

class PZEditorGraph : public FilterDisplay, public vgui::IControlListener
{
public:
    static constexpr int32_t kNumHandles = 2 * VellFilterPZData::kNumSections;
    static constexpr double kHandleSize = 16.;
    static constexpr double kInfoWidth = 70.;
    static constexpr double kInfoHeight = 48.;
    static constexpr double kInfoLine = 16.;
    // Text entry lines of the info box (also the entry's tag).
    static constexpr int32_t kFrequencyLine = 1;
    static constexpr int32_t kQLine = 2;
    static constexpr const char* kSectionTypeNames[VellFilterPZData::kNumSectionTypes] = {
        "HPF", "LPF", "Bypass", "APF", "BPF", "Notch", "Bell", "Free"};

    PZEditorGraph(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~PZEditorGraph() override;

    // The set shown and edited (owned by the page; null shows no handles). A new set redraws.
    void setPointData(VellFilterPZData* data);
    VellFilterPZData* getPointData() const { return pointData_; }

    // The frequency of a position on the axis: 8 * 2500^position Hz.
    static double frequencyOf(double position);

    // Handle h: the pole of section h (h < 8), else the zero of section h - 8; 16 x 16 around it.
    vgui::CPoint getHandleCentre(int32_t handle) const;
    vgui::CRect getPointRect(int32_t handle) const;
    // The info box of the handle's section, placed at its pole (above it near the bottom edge),
    // inside the view.
    vgui::CRect getInfoBoxRect(int32_t handle) const;
    // The first handle whose rectangle holds the point (for the hovered one, its info box too);
    // -1 for none or without a set. `centre` receives the handle's centre.
    int32_t hitTestPoint(const vgui::CPoint& where, vgui::CPoint* centre = nullptr) const;

    void draw(vgui::CDrawContext* context) override;
    void drawPointInfo(vgui::CDrawContext* context);
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseExited(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseCancel() override;

    // The inline text entry's listener.
    using FilterDisplay::valueChanged;
    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;

    bool isTextEntryOpen() const;
    vgui::CTextEdit* getTextEntry() const { return textEntry_; }

    // Installed by the page: run by the handle gesture (Ctrl-click, or double-click when
    // "DoubleClick for Text Entry" is off) on a handle.
    std::function<void(int32_t handle)> handleAction;
    // Installed by the page: the section-type menu of the click position (null: none).
    std::function<vgui::COptionMenu*(const vgui::CPoint& where, const vgui::CButtonState& buttons)> kindMenu;

    int32_t draggedHandle = -1;
    int32_t hoveredHandle = -1;
    vgui::CPoint dragOffset;
    bool showSpectrum = false;

private:
    void drawGrid(vgui::CDrawContext& context);
    void drawPoints(vgui::CDrawContext& context);
    void openTextEntry(int32_t line, const vgui::CRect& box);
    void closeTextEntry();
    void applyText(int32_t line, std::string text);
    void flipValue();
    void setHovered(int32_t handle);

    VellFilterPZData* pointData_ = nullptr;
    vgui::CTextEdit* textEntry_ = nullptr;
};
