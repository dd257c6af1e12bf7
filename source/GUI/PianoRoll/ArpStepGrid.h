// The note grid of the arpeggiator's pattern clips: its rows are steps through the notes the
// arpeggiator holds (-24..23) plus the strum (-26) and accent (-25) rows pinned at the bottom.
// Labels name the note a step plays under the pattern's range-wrap mode, rows are tinted by
// groups of held notes, steps show the gate and strum steps a hatch of their direction.
#pragma once

#include "source/GUI/PianoRoll/NoteGrid.h"

#include <cstdint>
#include <vector>

class ControllerArpClip;

class ArpNoteGrid : public NoteGrid
{
public:
    static constexpr int32_t kStrumRow = -26;
    static constexpr int32_t kAccentRow = -25;
    static constexpr int32_t kLowestStepRow = -24;
    // The slot parameters the grid reads of its pattern.
    static constexpr int32_t kPlaybackModeIndex = 17;
    static constexpr int32_t kRangeWrapModeIndex = 20;
    static constexpr int32_t kReversePlayback = 1;

    enum RangeWrapMode : int32_t
    {
        kWrapNormal = 0,
        kWrapPhantom = 1,
        kWrapMuted = 2,
    };
    enum class RowTint
    {
        Root,
        White,
        Black,
    };

    ArpNoteGrid(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    void setClip(ControllerClipBase* clip) override;
    void setPreviewNote(const NoteRef&) override {}
    bool isRowHidden(int32_t noteNum) const override { return noteNum == kStrumRow || noteNum == kAccentRow; }
    int32_t yToRow(double y) const override;
    bool getNoteRect(const MidiNote& note, bool includeHidden, vgui::CRect& rect) const override;
    vgui::CRect getNoteArea() const override;
    void clipToNoteArea(int32_t noteNum, vgui::CRect& rect) const override;
    double pitchPointY(const MidiNote& note, size_t point, const vgui::CRect& noteRect) const override;
    void draw(vgui::CDrawContext* context) override;
    void drawRows(vgui::CDrawContext* context) override;
    void drawNoteLabel(vgui::CDrawContext* context, const MidiNote& note, const vgui::CRect& rect,
                       const vgui::CRect& rounded, const vgui::CRect& inner, bool barShown) override;
    int32_t labelNumber(const MidiNote& note) const override;
    void drawNoteExtras(vgui::CDrawContext* context, const MidiNote& note, const vgui::CRect& rect,
                        const vgui::CRect& rounded, const vgui::CRect& inner) override;
    void previewMoveDrag(const vgui::CPoint& where) override;
    void moveSelectionPreview(double beats, int32_t rows, int32_t octaves, const NoteRef& anchor,
                              bool fromKey) override;

    // Every octave of every held note, ascending, in the Phantom mode; empty otherwise.
    void updateHighlightedRows();
    // The clip as a pattern (shape 0), or null.
    ControllerArpClip* patternClip() const;
    // The pattern's range-wrap mode 0..2 (0 without a pattern) and playback mode.
    int32_t rangeWrapMode() const;
    int32_t playbackMode() const;
    // The tint of a row whose step value (offset included) is `step` with `held` notes held.
    static RowTint rowTint(int32_t step, size_t held, bool folded);

    std::vector<int32_t> heldNotes;
    std::vector<int32_t> highlightedRows;
    int32_t offset = 0;
    double gate = 100.0;
    int32_t wrapTranspose = 12;
    int32_t wrapRange = 0;
    int32_t phantomNote = 60;

private:
    // What every note of one drawing reads, found once at its start: whether the clip is a
    // pattern and whether it plays in reverse.
    struct DrawPass
    {
        bool active = false;
        bool pattern = false;
        bool reverse = false;
    };

    bool allSelectedOnStrumRow() const;
    void drawStrumHatch(vgui::CDrawContext* context, const MidiNote& note, const vgui::CRect& rect,
                        const vgui::CRect& rounded, const vgui::CRect& inner);
    void drawGateShading(vgui::CDrawContext* context, const vgui::CRect& inner);

    DrawPass drawPass_;
};
