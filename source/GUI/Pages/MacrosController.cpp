/*
 * Handles the macro controls as ordinary parameters and, while recording is on, also writes their
 * movements into the selected clip. The start of an edit announces the macro's lane, each value
 * change sends an event at the clip's current position, and the end of the edit withdraws the
 * lane. It also supplies the macros' default values, titles and context menu entries.
 */
#include "source/GUI/Pages/MacrosController.h"

#include "sdk/gui/controls/CControl.h"
#include "source/Controller/INorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Pages/ModSourceController.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vgui;

namespace {

constexpr int32_t kNumMacros = 8;
constexpr int32_t kFirstMacroSource = 25;
constexpr int32_t kNumClips = 12;

}  // namespace

// Macro value IDs lie 1000 apart, so an offset of 3000 is macro 3, while 3001 and 8000 give -1.
// The 64-bit subtraction lets tags below the first ID become negative instead of wrapping around.
int32_t MacrosController::macroOfTag(int32_t tag)
{
    const auto id = static_cast<int64_t>(tag) - static_cast<int64_t>(ModSourceController::kFirstMacroValueID);
    if (id < 0 || id % 1000 != 0 || id / 1000 >= kNumMacros)
        return -1;
    return static_cast<int32_t>(id / 1000);
}

bool MacrosController::isRecording()
{
    vst3::Parameter* record = controller_->getParameterObject(kRecordID);
    return record && record->getNormalized() == 1.0;
}

void MacrosController::valueChanged(CControl* control)
{
    const int32_t macro = macroOfTag(control->getTag());
    if (macro >= 0 && isRecording() && sender_) {
        // The rounded selection is held to 0 to 11 because it indexes the array of clip positions
        // below.
        const int32_t clip = std::clamp(
            static_cast<int32_t>(std::lround(getParamPlainValue(static_cast<int32_t>(kSelectedClipID)))), 0,
            kNumClips - 1);
        const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
        // The position is an atomic shared with other code, and relaxed order is enough for
        // reading this single number. Without shared data the event is placed at 0.
        const double position = shared && shared->clipSlotPositions
                                    ? shared->clipSlotPositions[clip].load(std::memory_order_relaxed)
                                    : 0.0;
        sender_->sendClipPlayerRecordEvent(clip, kFirstMacroLane + macro, position,
                                           control->getValueNormalized());
    }
    NorvaSubController::valueChanged(control);
}

void MacrosController::controlBeginEdit(CControl* control)
{
    const int32_t macro = macroOfTag(control->getTag());
    if (macro >= 0 && isRecording() && sender_)
        sender_->sendClipPlayerRecordingParamDest(kFirstMacroLane + macro);
    NorvaSubController::controlBeginEdit(control);
}

void MacrosController::controlEndEdit(CControl* control)
{
    // Sent whichever macro was released, as kNoLane names no particular lane.
    if (macroOfTag(control->getTag()) >= 0 && isRecording() && sender_)
        sender_->sendClipPlayerRecordingParamDest(kNoLane);
    NorvaSubController::controlEndEdit(control);
}

void MacrosController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const auto id = parameter ? parameter->getInfo().id : static_cast<vst3::ParamID>(tag);
    if (parameter && macroOfTag(static_cast<int32_t>(id)) >= 0)
        if (CControl* control = findControlEntry(id)) {
            const double defaultValue = parameter->getInfo().defaultNormalizedValue;
            // A control running from 0 to 1 takes the normalized default, any other the plain one.
            // For a linear parameter from 0 to 100 with a default of 0.5, that is 0.5 or 50.
            const bool unitRange = control->getMin() == 0.f && control->getMax() == 1.f;
            control->setDefaultValue(
                static_cast<float>(unitRange ? defaultValue : parameter->toPlain(defaultValue)));
        }
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

std::string MacrosController::getParamTitle(int32_t tag)
{
    const vst3::ParamID id = getParamIdForTag(tag);
    const char* type = id == kNoParamID ? nullptr : controller_->getModuleTypeName(id);
    if (type && std::strcmp(type, "Macro") == 0) {
        const int32_t macro = controller_->getModuleIndex(id);
        const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
        bool used = false;
        // Looks for a slot that uses the macro as main or aux source and stops at the first one.
        // Macro index 2 is source 27; if no slot uses it, the title is "Macro 3", otherwise the
        // base class supplies the title.
        for (int32_t slot = 0; slot < kNumModSlots && !used; ++slot) {
            const ModSlotRouting routing = modSlotRouting(shared, slot);
            used = routing.main == kFirstMacroSource + macro || routing.aux == kFirstMacroSource + macro;
        }
        if (!used)
            return "Macro " + std::to_string(macro + 1);
    }
    return NorvaSubController::getParamTitle(tag);
}

COptionMenu* MacrosController::createContextMenu(CView* view, const CPoint& where,
                                                 const CButtonState& buttons)
{
    COptionMenu* menu = NorvaSubController::createContextMenu(view, where, buttons);
    auto* control = dynamic_cast<CControl*>(view);
    // The base class may give no menu, and views that are not controls have no tag to look up.
    if (!menu || !control)
        return menu;
    const vst3::ParamID id = getParamIdForTag(control->getTag());
    const char* type = controller_->getModuleTypeName(id);
    const int32_t macro = controller_->getModuleIndex(id);
    if (type && std::strcmp(type, "Macro") == 0 && macro >= 0 && macro < kNumMacros)
        ModSourceController::addMacroContextMenuItems(this, menu, macro);
    return menu;
}
