// The note grid controller of the clip player's piano roll: the twelve MIDI clips, rows 0..127,
// audition marks on the processor's copy of the previewed note, the random-start step markers of
// the shown slot's playback mode, and the live recording clip drawn over the grid.
#pragma once

#include "source/GUI/PianoRoll/NoteGridController.h"
#include "source/GUI/PianoRoll/PianoRollFlavours.h"

class ClipPlayerNoteGridController : public NoteGridController, public ClipPlayerPianoRollControllerBase
{
public:
    static constexpr int32_t kAuditionMark = 4;
    static constexpr int32_t kPlaybackModeIndex = 0;
    static constexpr int32_t kPlaybackModeTimeIndex = 1;

    ClipPlayerNoteGridController(vgui::IController* parent, INorvaController* controller,
                                 const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    ~ClipPlayerNoteGridController() override;

    void setNoteAuditioned(uint64_t noteIndex, bool on) override;
    void refreshPlaybackMarkers() override;
    bool canPaste() override;
    void lassoNoteGrid(double x, double width, double y, double height) override
    {
        NoteGridController::lassoNoteGrid(x, width, y, height);
    }

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter) override;
    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;
    // "ClipPlayerInputNoteToGUI": a key held on the clip player's input shows on the keyboard.
    void notify(const VstMessage& message) override;
    // ".mid" and ".VellClip" files dropped on the grid load into the slots from the shown one on
    // (a recording stops first); the last slot loaded is shown, fitted to its content.
    bool onDrop(vgui::CView* view, vgui::DragEventData data) override;
    // The grid's menu with "Conform to Scale" before "Legato".
    vgui::COptionMenu* createContextMenu(vgui::CView* view, const vgui::CPoint& where,
                                         const vgui::CButtonState& buttons) override;

    // The slot parameter's id.
    static vst3::ParamID slotParamId(int32_t slot, int32_t index)
    {
        return vst3::ParamID(111000000 + slot * 1000 + index);
    }

private:
    ControllerClipBase* recordingClip_ = nullptr;
};
