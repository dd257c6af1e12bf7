// The keyboards beside a piano roll's note grid. `PianoRollKeyboard` shows the grid's rows as
// piano keys: its left half scrolls and zooms the rows (drag; Ctrl-click or a double click brings
// the default row count back), its right half plays the key under the pointer or, with Shift,
// selects the notes of the rows dragged over. `ArpPianoRollKeyboard` names the arpeggiator's
// strum and accent rows and numbers its step rows.
#pragma once

#include "sdk/gui/events/Events.h"
#include "source/GUI/Views/VellControl.h"

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

class ControllerClipBase;
class INoteGridController;
class IPianoRollController;

// A new shared "Arial" font of that size (the caller owns one reference).
vgui::CFontDesc* makeArialFont(double size);

class PianoRollKeyboard : public VellControl
{
public:
    enum DragMode : int32_t
    {
        kNoDrag = 0,
        kScrollZoom = 1,
        kSelectRows = 2,
        kPlayKeys = 3,
    };
    // The colours a description may set, in their attribute names' order.
    enum Colour : int32_t
    {
        kBackgroundLines,
        kBetweenKeys,
        kKeyBlackActive,
        kKeyBlack,
        kKeyBlackInputActive,
        kKeyBlackText,
        kKeyWhiteActive,
        kKeyWhite,
        kKeyWhiteInputActive,
        kKeyWhiteText,
        kScrollerAreaBackground,
        kScrollerAreaText,
        kNumColours,
    };
    struct ColourName
    {
        const char* attribute;
        const char* skin;
    };
    static const std::array<ColourName, kNumColours> kColourNames;
    static constexpr double kDefaultRows = 36.0;

    PianoRollKeyboard(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~PianoRollKeyboard() override;

    void setClip(ControllerClipBase* clip);
    ControllerClipBase* getClip() const { return clip_; }
    void setControllers(IPianoRollController* controller, INoteGridController* noteController);
    IPianoRollController* getController() const { return controller_; }
    INoteGridController* getNoteController() const { return noteController_; }
    // Row height from the view height and the clip's row count; redraws.
    void updateRowHeight();
    double getRowHeight() const { return rowHeight_; }
    vgui::CFontDesc* getFont() const { return labelFont_; }
    void setFont(vgui::CFontDesc* font);
    vgui::CColor getColour(Colour which) const { return colours_[size_t(which)]; }
    void setColour(Colour which, vgui::CColor colour);

    // Keys held on the clip player's input, one flag per row from the lowest pitch.
    std::vector<bool> inputKeys;

    // The key of a row index: the note controller's row, else the index within the pitch range,
    // else the lowest pitch - 1.
    int32_t keyOfRow(int32_t row) const;
    int32_t getDragMode() const { return dragMode_; }
    int32_t getActiveKey() const { return activeKey_; }
    int32_t getPreviousKey() const { return previousKey_; }

    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;
    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseMoveEvent(vgui::MouseMoveEvent& event) override;
    void onMouseUpEvent(vgui::MouseUpEvent& event) override;
    void onMouseCancelEvent(vgui::MouseCancelEvent& event) override;
    void onMouseWheelEvent(vgui::MouseWheelEvent& event) override;

protected:
    double firstRow() const;
    double visibleRows() const;
    double rowFraction() const;
    int32_t lowestPitch() const;
    // Whether a key shows as played or held.
    bool isKeyActive(int32_t key) const;
    bool isInputActive(int32_t key) const;
    // The left press that brings the default rows back: exactly Ctrl with the preference
    // "DoubleClick for Text Entry" on, else a double click.
    static bool isResetGesture(const vgui::MouseDownEvent& event);
    // Shows `rows` rows again (keeping the centre, or from `first` when given).
    void resetRows(double rows, double first, bool keepCentre);
    void beginDrag(vgui::MouseDownEvent& event, int32_t mode);
    void stopKey();

private:
    void drawKeys(vgui::CDrawContext* context);

    ControllerClipBase* clip_ = nullptr;
    IPianoRollController* controller_ = nullptr;
    INoteGridController* noteController_ = nullptr;
    int32_t dragMode_ = kNoDrag;
    double rowHeight_ = 0.0;
    vgui::CPoint downPos_{0.0, 0.0};
    vgui::CPoint lastPos_{-1.0, -1.0};
    int32_t previousKey_ = INT_MIN;
    int32_t activeKey_ = INT_MIN;
    vgui::CFontDesc* labelFont_ = nullptr;
    std::array<vgui::CColor, kNumColours> colours_{};
};

class ArpPianoRollKeyboard : public PianoRollKeyboard
{
public:
    using PianoRollKeyboard::PianoRollKeyboard;

    void draw(vgui::CDrawContext* context) override;
    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
};
