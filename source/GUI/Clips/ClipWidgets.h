// The small views of a clip slot: the clip drawn in miniature with its playhead, the play buttons
// of a MIDI clip and of an arp pattern, the clip's name and the slot's transpose display. The slot
// pages feed them the clip and its play state; none owns its clip.
#pragma once

#include "sdk/gui/views/CView.h"
#include "source/GUI/Views/DraggableParamDisplays.h"
#include "source/GUI/Views/VellControl.h"
#include "source/GUI/Views/VellSwitches.h"
#include "source/GUI/Views/VellTextLabel.h"

#include <array>
#include <cstdint>

class ControllerClipBase;
class IVellControlListener;

// A clip in miniature: its notes as bars over the rows they use, the notes outside the region in
// their own colour, the notes sounding under the playhead lit, and the playhead. The bars are kept
// as an image until the clip, its region, the layout, the colours or the scale change, so a moving
// playhead only draws the lit notes and its line over that image.
class ClipOverview : public vgui::CView
{
public:
    static constexpr double kMinBeatsPerPixel = 2.6041666666666666e-6;
    static constexpr double kMinNoteLength = 0.00026041666666666666;
    static constexpr int32_t kMinRows = 4;
    static constexpr int32_t kStaticPlaybackMode = 8;

    // The colours come from the page's description by name (opaque white when missing).
    ClipOverview(const vgui::CRect& size, IVellControlListener* listener);

    ControllerClipBase* getClip() const { return clip_; }
    void setClip(ControllerClipBase* clip) { clip_ = clip; }
    int32_t getPlayLevel() const { return playLevel_; }
    void setPlayLevel(int32_t level) { playLevel_ = level; }
    double getPlayhead() const { return playhead_; }
    void setPlayhead(double beats) { playhead_ = beats; }
    // The content or the size changed: the next draw lays the clip out again.
    void setLayoutDirty() { layoutDirty_ = true; }
    bool isLayoutDirty() const { return layoutDirty_; }

    // The layout of the last draw.
    double getDisplayLength() const { return displayLength_; }
    int32_t getLowestRow() const { return lowestRow_; }
    int32_t getRowCount() const { return rowCount_; }
    double getRowHeight() const { return rowHeight_; }
    double getBeatsPerPixel() const { return beatsPerPixel_; }
    void setBeatsPerPixel(double beats) { beatsPerPixel_ = beats; }
    void setDisplayLength(double beats) { displayLength_ = beats; }
    bool isRowActive(int32_t row) const { return row >= 0 && row < 128 && activeRows_[size_t(row)] != 0; }

    vgui::CColor noteColour;
    vgui::CColor activeColour;
    vgui::CColor outsideColour;
    vgui::CColor playheadColour;

    void draw(vgui::CDrawContext* context) override;
    void setViewSize(const vgui::CRect& rect, bool invalid = true) override;

    // Draws the notes as bars into area (the view's rectangle, or an image of its size): every
    // note in the colour of its place in the region, or, with litOnly, only the notes sounding
    // under the playhead of the last draw, in the playing colour. Lays the clip out first when
    // needed.
    void drawNotes(vgui::CDrawContext* context, const vgui::CRect& area, bool litOnly);
    // The image of the bars the last draw showed; null before the first draw or without a clip.
    vgui::CBitmap* getNotesImage() const { return notesImage_.get(); }

private:
    void layOut();
    // What the image of the bars depends on, as one number.
    uint64_t notesImageKey(double scaleFactor) const;
    // An arp clip that plays a shape rather than its own pattern.
    bool isPlainArpClip() const;
    int32_t rowOffset() const;

    ControllerClipBase* clip_ = nullptr;
    bool layoutDirty_ = true;
    int32_t playLevel_ = 0;
    double playhead_ = -1.0;
    double displayLength_ = 0.0;
    int32_t lowestRow_ = 0;
    int32_t rowCount_ = kMinRows;
    double rowHeight_ = 0.0;
    double beatsPerPixel_ = 0.0;
    std::array<uint8_t, 128> activeRows_{};
    vgui::SharedPointer<vgui::CBitmap> notesImage_;
    uint64_t notesImageKey_ = 0;
};

// What both play buttons show: frame 0 (off) or 1 (on) of their three-frame bitmap, and while the
// clip waits to start (play state 1) frame 0 with frame 2 over it, fading once per beat.
struct ClipPlayState
{
    ControllerClipBase* clip = nullptr;
    int32_t playState = 0;
    double position = 0.0;
    bool hovered = false;

    // The frame shown when not waiting, and the drawing itself.
    static void drawFrames(vgui::CControl& button, vgui::CDrawContext* context, const ClipPlayState& state,
                           bool on);
};

// The start and stop button of a MIDI clip slot.
class ClipPlayButton : public VellOnOffButton
{
public:
    ClipPlayButton(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    ClipPlayState state;

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseEntered(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseExited(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    // A press opens the edit that the release inside the button completes.
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    void onKeyboardEvent(vgui::KeyboardEvent& event) override;

private:
    // Off turns on; on turns off, or stays on with Shift so that the clip starts again.
    void toggle(bool shift);
};

// The button of an arp pattern slot: one radio value of the active pattern.
class ArpPlayButton : public VellRadioButton
{
public:
    ArpPlayButton(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    ClipPlayState state;

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseEntered(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseExited(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
};

// A clip's name; blank rather than showing a name that cannot be read.
class ClipNameLabel : public VellTextLabel
{
public:
    static constexpr double kMinTextWidth = 3.0;
    using VellTextLabel::VellTextLabel;

    // Whether the label draws its text: not empty, starting with a printable character and at
    // least 3 pixels wide in the label's font.
    bool showsText(vgui::CDrawContext* context) const;
    void draw(vgui::CDrawContext* context) override;
};

// A slot's transpose, dragged vertically; with Shift it lands on whole octaves.
class ClipTransposeControl : public SimpleDraggableParamDisplay
{
public:
    // The value range counts 97 semitone steps, 12 to an octave.
    static constexpr int32_t kSemitoneSteps = 97;
    using SimpleDraggableParamDisplay::SimpleDraggableParamDisplay;

    // The value on the nearest whole octave (0, 0.125 .. 1).
    static float snapToOctave(float value);

    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
};
