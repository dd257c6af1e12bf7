// What the slot pages of both strips share: the slot view with its name field, overview and
// transpose display bound to one clip of a bank, the strip's slot table, the clip's and the
// selection's notices, the playhead, and the geometry of drags between slots.
#pragma once

#include "source/GUI/Clips/ClipSlot.h"
#include "source/GUI/Clips/ClipSlotContainerController.h"
#include "source/GUI/NorvaSubController.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CBitmapTextEdit;
struct ClipPlayState;
class ClipOverview;
class ClipSelection;
class ControllerClipBase;
class SimpleDraggableParamDisplay;

class ClipSlotControllerBase : public NorvaModuleSubController, public IClipSlotDragListener
{
public:
    static constexpr int32_t kNumSlots = 12;
    static constexpr int32_t kPlayTag = 1000;
    // The clip's notices used here.
    static constexpr vst3::int32 kClipGoing = 3;
    static constexpr vst3::int32 kNameChanged = 4;
    static constexpr vst3::int32 kContentChanged = 5;
    static constexpr vst3::int32 kPlayStateChanged = 15;
    static constexpr vst3::int32 kLengthChanged = 20;
    static constexpr vst3::int32 kFilesDropped = 25;
    static constexpr vst3::int32 kFileStateRestored = 34;

    ClipSlotControllerBase(vgui::IController* parent, INorvaController* controller, const char* moduleType,
                           int32_t slot, ControllerClipBase* clip, ClipSelection* selection,
                           const char* stripName, vst3::ParamID selectedId,
                           const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~ClipSlotControllerBase() override;

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void onViewWillDelete(vgui::CView* view) override;
    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;
    // Drags between slots: the drop preview while the pointer moves, the drop on release (moved
    // down until the selection fits; nothing on the selection's own first slot), and outside the
    // editor's frame the page's drag out.
    void handleDragDrop(vgui::CView* view, vgui::IDataPackage* package, bool fromSlot,
                        const vgui::CPoint& where) override;

    // The slot commands both strips have: the clipboard copy of the selection, the paste from this
    // slot on and the erase of the selection, each change one undo step.
    virtual void copyClips() = 0;
    virtual void pasteClips(int32_t start) = 0;
    virtual void eraseClips() = 0;
    // The name field takes the clip's name (`unnamed` when it has none) and the keyboard focus;
    // nothing while it has the focus.
    void startRename(const std::string& unnamed);

    int32_t getSlot() const { return slot_; }
    ClipSlot* getSlotView() const { return slotView_; }
    CBitmapTextEdit* getNameField() const { return nameField_; }
    ClipOverview* getOverview() const { return overview_; }
    SimpleDraggableParamDisplay* getTransposeDisplay() const { return transposeDisplay_; }

protected:
    // The larger of the clip's play state and span play state.
    int32_t playLevel() const;
    // The page's current slot (the plain value of the selected-slot parameter; 0 without it).
    int32_t selectedSlot() const;
    void setSelectedSlot(int32_t slot);
    // The clip's name as the field shows it.
    virtual std::string nameFieldText() const = 0;
    void updateNameField();
    // Whether the transpose display shows (the clip has content to transpose or plays).
    virtual bool showsTranspose() const;
    void updateTransposeVisibility();
    // The overview's play level and, at 0, no playhead.
    void updateOverviewState();
    // The playhead: the clip's position from the processor while the overview plays, else -1;
    // redrawn only when it moved by more than half a pixel.
    void animateOverview(double position);
    // The slot under a point of the slot view's parent (-1 for none).
    int32_t targetSlotAt(const vgui::CPoint& where) const;
    // Whether a point of the slot view's parent lies inside the editor's frame.
    bool insideFrame(const vgui::CPoint& where) const;
    // A view of its own the page binds (play button, labels); true when it took it.
    virtual void verifyOwnView(vgui::CView* view, const vgui::UIAttributes& attributes) {}
    // The current modifiers of the slot view's frame (none without one).
    int32_t currentModifiers() const;
    // The selection (ascending) dropped on slot `target`: copy, swap or move.
    virtual void dropSelection(int32_t target, const std::vector<int32_t>& sorted) = 0;
    // The selection dragged out of the editor's frame; nothing here.
    virtual void dragOut() {}
    // A committed name as one undo step: the clip takes the text and forgets its file; the undo
    // gives back the old name (`unnamed` when it had none), file and flags. `endRecording` runs
    // first in both. The bank is then modified.
    void commitRename(const std::string& unnamed, std::function<void()> endRecording,
                      std::function<void()> markBank);
    // The keyboard commands both strips share (previous and next slot, cut, copy); false for the
    // others.
    bool handleSharedCommand(int32_t command);
    // "Copy <noun>", "Paste <noun>" ("s" for more than one clip held; off when none) and "Erase
    // <noun>", with their shortcut hints. `plural` names the selection of two or more.
    void addClipboardEntries(vgui::COptionMenu* menu, const std::string& noun, bool plural,
                             size_t clipboardSize);
    // The play button (either kind) shows the clip's play state; redrawn when it changed.
    void setPlayButton(vgui::CControl* button, ClipPlayState* state);
    void updatePlayButton();
    // The beat position of the processor for the button's pulse, redrawn while it waits.
    void animatePlayButton(double beat);

    int32_t slot_;
    ControllerClipBase* clip_;
    ClipSelection* selection_;
    const char* stripName_;
    vst3::ParamID selectedId_;
    ClipSlot* slotView_ = nullptr;
    // The strip whose slot table holds the slot view (kept alive while this page lives).
    vst3::IPtr<ClipSlotContainerController> strip_;
    CBitmapTextEdit* nameField_ = nullptr;
    ClipOverview* overview_ = nullptr;
    SimpleDraggableParamDisplay* transposeDisplay_ = nullptr;
    vgui::CControl* playButtonControl_ = nullptr;
    ClipPlayState* playButtonState_ = nullptr;
    double buttonPosition_ = -1.0;
    bool draggedOut_ = false;
};
