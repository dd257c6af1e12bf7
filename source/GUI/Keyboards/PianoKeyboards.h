#pragma once

#include "sdk/gui/base/CColor.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "source/GUI/Views/VellControl.h"

#include <array>
#include <cstdint>

// The layout of one octave of on-screen keys, 105 px wide and 56 px high: the upper 39 px hold
// a strip per semitone (black keys and the tops of the white keys), the lower 17 px the seven
// white keys, 15 px each.
namespace keyboard_layout {

inline constexpr double kOctaveWidth = 105.0;
inline constexpr double kKeyHeight = 56.0;
inline constexpr double kBlackKeyLength = 39.0;
// Left edges of the upper strips of semitones 0..11, then the octave's right edge.
inline constexpr std::array<double, 13> kUpperEdges = {0, 10, 19, 27, 36, 45, 54, 63, 71, 80, 88, 97, 105};
inline constexpr double kWhiteKeyWidth = 15.0;
// The semitone of white key 0..6.
inline constexpr std::array<int32_t, 7> kWhiteSemitones = {0, 2, 4, 5, 7, 9, 11};

bool isWhiteSemitone(int32_t semitone);
// The white key index 0..6 of a white semitone, -1 for a black one.
int32_t whiteIndexOf(int32_t semitone);

}  // namespace keyboard_layout

// The base of the on-screen keyboards: a row of keys from `baseNote` whose press, drag and
// release it reports to its listener (the held key, -1 once released, and the velocity of the
// hit as the control value). Its controller pushes what the keys show; it draws nothing itself.
class PianoKeyboardBase : public VellControl
{
public:
    static constexpr int32_t kNumNotes = 128;

    PianoKeyboardBase(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    int32_t getBaseNote() const { return baseNote_; }
    int32_t getNumKeys() const { return numKeys_; }
    // The base note is taken down to a multiple of 12 within 0..127 and the key count kept within
    // 1 .. 128 - base note, so that every key is a MIDI note.
    void setBaseNote(int32_t note);
    void setNumKeys(int32_t count);

    virtual void setKeyState(int32_t note, int32_t state);
    int32_t getKeyState(int32_t note) const;
    int32_t getHeldKey() const { return heldKey_; }
    void setHeldKey(int32_t note) { heldKey_ = note; }
    bool isChanged() const { return changed_; }

    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseUp(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

protected:
    // Marks the keys for drawing: now when the control is shown, else at its next draw.
    void markChanged();
    // Ends a draw: the control stays dirty when a change arrived while it drew.
    void finishDraw();
    // Whether key index i (0 .. numKeys - 1) is drawn pressed.
    bool isPressed(int32_t index) const;
    // The image row of a pressed key (0 for the leftmost key).
    int32_t imageRowOf(int32_t index) const;

    std::array<int8_t, kNumNotes> keyStates_{};

private:
    int32_t baseNote_ = 0;
    int32_t numKeys_ = 96;
    int32_t heldKey_ = -1;
    bool changed_ = true;
};

// The playing keyboard: shows the keys that sound (a white key pressed next to a pressed white
// key to its left from the image's second row), marks the keys of the pitch quantizer's scale,
// shades the octaves whose keys trigger clips and arp patterns, and labels middle C.
class PianoKeyboard : public PianoKeyboardBase
{
public:
    static constexpr int32_t kNoTriggerOctave = -3;

    PianoKeyboard(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    void setKeyState(int32_t note, int32_t state) override;
    void setInScale(int32_t note, bool inScale);
    bool isInScale(int32_t note) const;
    void setTriggerOctaves(int32_t clipOctave, int32_t arpOctave);
    int32_t getClipTriggerOctave() const { return clipOctave_; }
    int32_t getArpTriggerOctave() const { return arpOctave_; }

    const vgui::CFontDesc* getFont() const { return font_; }
    void setFont(vgui::CFontDesc* font);
    vgui::CColor getFontColor() const { return fontColor_; }
    void setFontColor(vgui::CColor colour);
    vgui::CColor getInScaleColor() const { return inScaleColour_; }
    void setInScaleColor(vgui::CColor colour);
    vgui::CColor getClipShade() const { return clipShade_; }
    void setClipShade(vgui::CColor colour);
    vgui::CColor getArpShade() const { return arpShade_; }
    void setArpShade(vgui::CColor colour);

    void draw(vgui::CDrawContext* context) override;

private:
    // Whether a note lies in the clip (first) and arp (second) trigger octaves, with the split of
    // an octave both cover.
    std::pair<bool, bool> shadingOf(int32_t note) const;
    void fillShades(vgui::CDrawContext* context, const vgui::CRect& rect, std::pair<bool, bool> shades);
    void drawTopC(vgui::CDrawContext* context, vgui::CBitmap* image, double rowHeight, int32_t index);

    std::array<bool, kNumNotes> inScale_{};
    int32_t clipOctave_ = kNoTriggerOctave;
    int32_t arpOctave_ = kNoTriggerOctave;
    vgui::SharedPointer<vgui::CFontDesc> font_;
    vgui::CColor fontColor_;
    vgui::CColor inScaleColour_;
    vgui::CColor clipShade_;
    vgui::CColor arpShade_;
};

// The one-octave strip of clip (or arp pattern) trigger keys: key n stands for slot n. A key
// shows whether its slot plays (steady) or waits to start (fading once per beat), holds content,
// is the span-keyboard clip or is being recorded into. A drag never moves to another slot.
class ClipTriggerKeyboard : public PianoKeyboardBase
{
public:
    static constexpr int32_t kNumSlots = 12;

    ClipTriggerKeyboard(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    void setClipSlotInfo(int32_t slot, int32_t playState, int32_t spanPlayState);
    void setClipSlotKind(int32_t slot, int32_t spanMode);
    void setClipHasContent(int32_t slot, bool hasContent);
    void setSpanClip(int32_t slot);
    void setRecordingClip(int32_t slot);
    void setThreeRowImage(bool threeRows) { threeRows_ = threeRows; }
    void setPlayheadPosition(double beats);

    int32_t getPlayState(int32_t slot) const { return validSlot(slot) ? playStates_[size_t(slot)] : 0; }
    int32_t getSpanPlayState(int32_t slot) const
    {
        return validSlot(slot) ? spanPlayStates_[size_t(slot)] : 0;
    }
    int32_t getSpanMode(int32_t slot) const { return validSlot(slot) ? spanModes_[size_t(slot)] : 0; }
    bool hasContent(int32_t slot) const { return validSlot(slot) && content_[size_t(slot)]; }
    int32_t getSpanClip() const { return spanClip_; }
    int32_t getRecordingClip() const { return recordingClip_; }
    bool hasThreeRowImage() const { return threeRows_; }
    double getPlayheadPosition() const { return beatPosition_; }
    // The opacity key index i is drawn with: 1, or 1 - the beat fraction while its slot waits.
    float keyAlpha(int32_t index) const;

    vgui::CColor getSpanHighlightColor() const { return spanHighlight_; }
    void setSpanHighlightColor(vgui::CColor colour);

    vgui::CMouseEventResult onMouseMoved(vgui::CPoint& where, const vgui::CButtonState& buttons) override;
    void draw(vgui::CDrawContext* context) override;

private:
    static bool validSlot(int32_t slot) { return slot >= 0 && slot < kNumSlots; }

    std::array<int32_t, kNumSlots> playStates_{};
    std::array<int32_t, kNumSlots> spanPlayStates_{};
    std::array<int32_t, kNumSlots> spanModes_{};
    std::array<bool, kNumSlots> content_{};
    double beatPosition_ = 0.0;
    int32_t spanClip_ = -1;
    bool threeRows_ = false;
    int32_t recordingClip_ = -1;
    vgui::CColor spanHighlight_;
};
