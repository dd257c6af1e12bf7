#include "source/GUI/Pages/ModMatrixController.h"

#include "sdk/gui/uidesc/UIDescription.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/ListView.h"
#include "source/GUI/Views/MiniCurve.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <algorithm>

using namespace vgui;

namespace {

constexpr const char* kRowTemplate = "ModSlot";
constexpr int32_t kMatrixMacroCount = 8;

bool isEmptySlot(const NorvaDSPSharedData* shared, int32_t slot)
{
    const ModSlotRouting r = modSlotRouting(shared, slot);
    return r.main == 0 && r.aux == 0 && r.destination == -1;
}

}  // namespace

ModMatrixController::ModMatrixController(IController* parent, INorvaController* controller,
                                         const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop), runLoop_(runLoop)
{}

ModMatrixController::~ModMatrixController()
{
    releaseRows();
}

void ModMatrixController::releaseRows()
{
    slotControllers_.clear();
}

// --- Rows ----------------------------------------------------------------------------------------

CView* ModMatrixController::verifyView(CView* view, const UIAttributes& attributes,
                                       const UIDescription* description)
{
    if (auto* list = dynamic_cast<ListView*>(view)) {
        registerView(view, listView_);
        releaseRows();
        const UIDescription* rows = description ? description : getDescription();
        double top = 0.;
        for (int32_t slot = 0; slot < kNumModSlots && rows; ++slot) {
            auto row = vst3::IPtr<ModSlotController>::adopt(
                new ModSlotController(getParentController(), controller_, slot, rows, runLoop_));
            CView* rowView = rows->createView(kRowTemplate, row.get());
            slotControllers_.push_back(row);
            if (!rowView)
                continue;
            CRect size = rowView->getViewSize();
            size.moveTo(0., top);
            rowView->setViewSize(size, true);
            rowView->setMouseableArea(size);
            top = size.bottom;
            list->rows.push_back(rowView);
            list->addView(rowView);
        }
        list->setContainerSize(CRect());
        list->canDragRow = [list](CView* row, CPoint where) {
            // The handle: the row's top-left corner, in the list's content.
            const CRect& bounds = list->getViewSize();
            const CRect& scroll = list->getScrollContainer()->getViewSize();
            where.offset(-bounds.left - scroll.left, -bounds.top - scroll.top);
            where += list->getScrollContainer()->getScrollOffset();
            const CRect r = row->getViewSize();
            return where.x >= r.left && where.x < r.left + kHandleWidth && where.y >= r.top &&
                   where.y < r.top + kHandleHeight;
        };
        list->onMoveRow = [this](int from, int to) {
            moveModSlot(from, to);
            return false;
        };
        updateListSize();
    } else if (auto* options = dynamic_cast<VellAdvancedOptionMenu*>(view);
               options && static_cast<vst3::ParamID>(options->getTag()) == kOptionsMenuID) {
        // An empty menu does not open; the entries are rebuilt at every opening.
        onOptionMenuPrePopup(options);
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

void ModMatrixController::onViewWillDelete(CView* view)
{
    if (view == listView_)
        releaseRows();
}

int32_t ModMatrixController::coveredRows() const
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    int32_t last = kMinimumRows - 1;
    for (int32_t slot = kMinimumRows - 1; slot < kNumModSlots; ++slot)
        if (!isEmptySlot(shared, slot))
            last = slot + 1;
    return std::min(last, kNumModSlots - 1) + 1;
}

void ModMatrixController::updateListSize()
{
    if (slotControllers_.empty() || !listView_ || listView_->rows.empty())
        return;
    const auto count = static_cast<size_t>(coveredRows());
    const CRect first = listView_->rows.front()->getViewSize();
    const CRect last = listView_->rows[std::min(count, listView_->rows.size()) - 1]->getViewSize();
    const CRect container = listView_->getContainerSize();
    listView_->setContainerSize(CRect(container.left, container.top, container.left + first.getWidth(),
                                      container.top + last.bottom - first.top));
}

void ModMatrixController::notify(const VstMessage& message)
{
    if (message.isID("ModMatrixChanged")) {
        updateListSize();
        return;
    }
    if (!message.isID("CurveEdit"))
        return;
    int64_t module = 0;
    int64_t update = 0;
    int64_t shape = 0;
    std::string type;
    if (!message.getInt("ModuleID", module) || !message.getInt("UpdateGraph", update) || update == 0 ||
        !message.getInt("ShapeID", shape) || !message.getString("ModuleTypeString", type) ||
        type != "ModSlot")
        return;
    if (module < 0 || static_cast<size_t>(module) >= slotControllers_.size())
        return;
    if (ModSlotMiniCurve* view =
            slotControllers_[static_cast<size_t>(module)]->getCurveView(shape == 0 ? 0 : 1))
        view->invalid();
}

// --- Edits ---------------------------------------------------------------------------------------

void ModMatrixController::sort(int32_t by)
{
    std::vector<int32_t> all(kNumModSlots);
    for (int32_t slot = 0; slot < kNumModSlots; ++slot)
        all[static_cast<size_t>(slot)] = slot;
    auto restore = makeModMatrixRestoreLambda(controller_, sender_, all);
    const DSPMessageSender* dsp = sender_;
    performAsOneStep(
        undo_,
        [dsp, by] {
            if (dsp)
                dsp->sendModMatrixSort(by != 0);
        },
        std::move(restore));
}

void ModMatrixController::moveModSlot(int32_t from, int32_t to)
{
    const DSPMessageSender* dsp = sender_;
    if (!dsp)
        return;
    performAsOneStep(
        undo_, [dsp, from, to] { dsp->sendModMatrixMove(from, to); },
        [dsp, from, to] { dsp->sendModMatrixMove(to, from); });
}

void ModMatrixController::toggleLockMatrix()
{
    INorvaController* controller = controller_;
    const auto toggle = [controller] {
        controller->setModMatrixLock(!controller->isModMatrixLocked(), true);
    };
    performAsOneStep(undo_, toggle, toggle);
}

void ModMatrixController::createModSlot(int32_t source, int32_t aux, int32_t destination, double amount)
{
    const int32_t slot = controller_->findFreeModSlot();
    if (slot == -1)
        return;
    INorvaController* controller = controller_;
    const DSPMessageSender* dsp = sender_;
    const auto perform = [controller, dsp, slot, source, aux, destination, amount] {
        controller->setParamAndPerformEdit(modSlotParamID(slot, kModSlotBipolar), 1.0);
        controller->setParamAndPerformEdit(modSlotParamID(slot, kModSlotAmount), amount);
        for (const int32_t index : {kModSlotOut, kModSlotAuxInverted, kModSlotCurveIn, kModSlotAuxCurve,
                                    kModSlotBypass, kModSlotMainCurveData, kModSlotAuxCurveData}) {
            const vst3::ParamID id = modSlotParamID(slot, index);
            if (vst3::Parameter* parameter = controller->getParameterObject(id))
                controller->setParamAndPerformEdit(id, parameter->getInfo().defaultNormalizedValue);
        }
        if (dsp)
            dsp->sendModMatrixAssign(slot, source, aux, destination);
    };
    performAsOneStep(undo_, perform, [controller, dsp, slot] { resetModSlotParams(dsp, controller, slot); });
}

void ModMatrixController::createVibrato()
{
    const int32_t lfo = findFirstUnassignedLFO();
    if (lfo == -1)
        return;
    createModSlot(kFirstLFOSource + lfo, kModWheelSource, findDestinationIndex(kMasterTuningID),
                  kVibratoAmount);
}

void ModMatrixController::createVelocityToAmp()
{
    createModSlot(kVelocitySource, 0, findDestinationIndex(kVoiceAmpID), 1.0);
}

int32_t ModMatrixController::findDestinationIndex(vst3::ParamID id) const
{
    const auto& destinations = controller_->getModDestinationIDs();
    const auto found = std::find(destinations.begin(), destinations.end(), id);
    return found == destinations.end() ? -1 : static_cast<int32_t>(found - destinations.begin());
}

// --- The options menu ----------------------------------------------------------------------------

void ModMatrixController::onOptionMenuPrePopup(COptionMenu* menu)
{
    auto* options = dynamic_cast<VellAdvancedOptionMenu*>(menu);
    if (!options || static_cast<vst3::ParamID>(options->getTag()) != kOptionsMenuID)
        return;
    options->removeAllEntry();
    options->addEntry(new LambdaMenuItem("Sort by Source", [this] { sort(0); }));
    options->addEntry(new LambdaMenuItem("Sort by Destination", [this] { sort(1); }));
    auto* lock =
        new LambdaMenuItem("Lock Matrix (Keep Assignments on Preset Change)", [this] { toggleLockMatrix(); });
    lock->setChecked(controller_->isModMatrixLocked());
    options->addEntry(lock);
    options->addEntry(
        new LambdaMenuItem("Create Vibrato (Unused LFO->Pitch via Wheel)", [this] { createVibrato(); }));
    options->addEntry(new LambdaMenuItem("Create Velo->Amp Assignment", [this] { createVelocityToAmp(); }));
    options->addEntry(new LambdaMenuItem("Apply and Delete Macros", [this] {
        std::vector<int32_t> macros(kMatrixMacroCount);
        for (int32_t macro = 0; macro < kMatrixMacroCount; ++macro)
            macros[static_cast<size_t>(macro)] = macro;
        consolidateMacros(macros);
    }));
    options->setDisplayText("");
    options->invalid();
}
