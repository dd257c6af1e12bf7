// The note grid controller of the arpeggiator's piano roll: the twelve patterns, rows -26..23,
// strum steps that carry their value, moves that keep steps off the two special rows, and the
// grid fed with the notes the arpeggiator holds and the values the pattern plays with.
#pragma once

#include "source/GUI/PianoRoll/NoteGridController.h"
#include "source/GUI/PianoRoll/PianoRollFlavours.h"

#include <array>

class ArpNoteGrid;
class ControllerArpClip;

class ArpNoteGridController : public NoteGridController, public ArpPianoRollControllerBase
{
public:
    // The arp clip slot parameters the page follows.
    static constexpr int32_t kOffsetIndex = 1;
    static constexpr int32_t kGateIndex = 3;
    static constexpr int32_t kPlaybackModeIndex = 17;
    static constexpr int32_t kPlaybackModeTimeIndex = 18;
    static constexpr int32_t kRangeWrapModeIndex = 20;
    static constexpr int32_t kWrapTransposeIndex = 21;
    static constexpr int32_t kWrapRangeIndex = 22;
    static constexpr int32_t kWrapPhantomNoteIndex = 23;
    static constexpr int32_t kNumSlotParams = 41;
    static constexpr float kStepVelocity = 0.5f;

    ArpNoteGridController(vgui::IController* parent, INorvaController* controller,
                          const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    int32_t addNote(int32_t row, double time, double length, int32_t editOperation,
                    int32_t strumType) override;
    void moveSelectedNotes(double deltaTime, int32_t deltaRows, int32_t deltaOctaves,
                           const NoteRef& anchor) override;
    // The selected strum steps take the value; new strum steps take it from now on.
    void setSpecialStepValue(int32_t value) override;
    void setNoteAuditioned(uint64_t, bool) override {}
    float getDefaultVelocity() override { return kStepVelocity; }
    void updateVisibleRows() override;
    void scrollToPitchValue(const NoteRef& note, double value) override;
    // Only the step rows' content, with two rows of margin below for the special rows.
    void fitVertically(ControllerClipBase& clip) override;
    void refreshPlaybackMarkers() override;
    void lassoNoteGrid(double x, double width, double y, double height) override
    {
        NoteGridController::lassoNoteGrid(x, width, y, height);
    }

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void animate() override;
    // "VellArp" files dropped on the grid load into the patterns from the shown one on; the last
    // one loaded is shown.
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;
    // "Arp" reports with "ArpNotes" give the grid the held notes.
    void notify(const VstMessage& message) override;

    int32_t getSpecialStepValue() const { return specialStepValue_; }
    static vst3::ParamID slotParamId(int32_t slot, int32_t index)
    {
        return vst3::ParamID(113000000 + slot * 1000 + index);
    }

private:
    ArpNoteGrid* arpGrid() const;
    ControllerArpClip* currentArpClip();
    // The grid's held notes from 32 entries (negative and out-of-range ones skipped).
    void showHeldNotes(const std::array<int32_t, 32>& notes);

    int32_t specialStepValue_ = 1;
};
