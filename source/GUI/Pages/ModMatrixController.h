// The modulation matrix page: 64 rows, one per mod slot, each run by its own row controller; the
// list scrolls over the rows in use, rows reorder by their handle, and the options menu sorts,
// locks, makes two ready-made assignments and bakes the macros.
#pragma once

#include "source/GUI/NorvaSubController.h"
#include "source/GUI/Pages/ModSlotController.h"

#include <cstdint>
#include <vector>

class ListView;

class ModMatrixController : public NorvaSubController
{
public:
    static constexpr vst3::ParamID kOptionsMenuID = 441000000;
    // The corner of a row from which it is dragged.
    static constexpr double kHandleWidth = 27.;
    static constexpr double kHandleHeight = 34.;
    // Rows always covered, and the global parameters the ready-made assignments aim at.
    static constexpr int32_t kMinimumRows = 8;
    static constexpr vst3::ParamID kMasterTuningID = 1;
    static constexpr vst3::ParamID kVoiceAmpID = 2;
    static constexpr int32_t kModWheelSource = 1;
    static constexpr int32_t kVelocitySource = 16;
    static constexpr int32_t kFirstLFOSource = 6;
    static constexpr double kVibratoAmount = 0.51;

    ModMatrixController(vgui::IController* parent, INorvaController* controller,
                        const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~ModMatrixController() override;

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void notify(const VstMessage& message) override;
    void onViewWillDelete(vgui::CView* view) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    void onModMatrixChanged() override { updateListSize(); }

    // Sorts the slots by source (0) or destination (1), one undo step.
    void sort(int32_t by);
    // Moves a slot's contents to another position, one undo step.
    void moveModSlot(int32_t from, int32_t to);
    void toggleLockMatrix();
    // Routes a source (and aux source) to a destination index with an amount in the first free
    // slot, one undo step; nothing without a free slot.
    void createModSlot(int32_t source, int32_t aux, int32_t destination, double amount);
    void createVibrato();
    void createVelocityToAmp();
    // The position of a parameter in the destination list, or -1.
    int32_t findDestinationIndex(vst3::ParamID id) const;
    // The rows the list scrolls over: at least 8, and one empty row after the last used slot.
    int32_t coveredRows() const;
    void updateListSize();

    ListView* getListView() const { return listView_; }
    const std::vector<vst3::IPtr<ModSlotController>>& getSlotControllers() const { return slotControllers_; }

private:
    void releaseRows();

    vgui::IRunLoopService* runLoop_;
    ListView* listView_ = nullptr;
    std::vector<vst3::IPtr<ModSlotController>> slotControllers_;
};
