#pragma once

#include "source/GUI/Views/VellSwitches.h"

class MidiOutputDisplayData;

// Draws the notes of the MIDI output as a scrolling piano roll: a row per note of the range, a
// bar per stretch a note was held, older bars fading into the background on the left.
class MidiOutputDisplay : public VellRockerSwitch
{
public:
    MidiOutputDisplay(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);
    ~MidiOutputDisplay() override;

    // The notes to draw (not owned); the display joins its list of views and leaves it when it
    // goes away or another data is set.
    void setData(MidiOutputDisplayData* data);
    MidiOutputDisplayData* getData() const { return data_; }

    const vgui::CColor& getBackgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const vgui::CColor& color) { backgroundColor_ = color; }
    const vgui::CColor& getNoteActiveColor() const { return noteActiveColor_; }
    void setNoteActiveColor(const vgui::CColor& color) { noteActiveColor_ = color; }
    const vgui::CColor& getNoteColor() const { return noteColor_; }
    void setNoteColor(const vgui::CColor& color) { noteColor_ = color; }
    const vgui::CColor& getArpNoteColor() const { return arpNoteColor_; }
    void setArpNoteColor(const vgui::CColor& color) { arpNoteColor_ = color; }

    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;
    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

private:
    vgui::CColor colorOf(const char* name) const;

    MidiOutputDisplayData* data_ = nullptr;
    vgui::CRect drawRect_;
    vgui::CColor backgroundColor_ = vgui::kWhiteCColor;
    vgui::CColor noteActiveColor_;
    vgui::CColor noteColor_;
    vgui::CColor arpNoteColor_;
};
