// What the controls of a page show of their modulation: the live modulated position, and for the
// selected source the range, output level, polarity and bypass of its slot.
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlotSources.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/NorvaDSPStatus.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/NorvaSubController.h"
#include "source/GUI/Views/VellControlBase.h"

#include <algorithm>
#include <map>

using namespace vgui;

namespace {

// Macro value ids lie 1000 apart from here on: macro 0 is 7000000, macro 7 is 7007000.
constexpr vst3::ParamID kFirstMacroValueID = 7000000;
constexpr int32_t kNumMacros = 8;
// Entries 2..9 of the matrix's automation values are the macros' live offsets.
constexpr int32_t kFirstMacroAutomation = 2;

// A missing parameter reads as off, so callers need no null check of their own.
bool plainIsSet(vst3::Parameter* parameter)
{
    return parameter && parameter->toPlain(parameter->getNormalized()) != 0.;
}

double normalizedOf(vst3::Parameter* parameter)
{
    return parameter ? parameter->getNormalized() : 0.;
}

}  // namespace

// Keeps the slots whose destination has a control on this page and looks their parameters up once,
// so that refreshModulationDisplay can run on each tick without searching. It must run again when
// the routing or the page's controls change.
void NorvaSubController::rebuildModulationDisplayList()
{
    modDisplay_.clear();
    const auto& maps = getControlMaps();
    const auto hasControls = [&maps](vst3::ParamID id) {
        const auto entry = maps.find(id);
        return entry != maps.end() && !entry->second->controls.empty();
    };
    for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
        const vst3::ParamID destination = controller_->getModSlotDestinationID(slot);
        if (destination == kNoParamID)
            continue;
        // The control may belong to another parameter than the destination. Both ids are kept
        // because the refresh adds the destination's own offset when they differ.
        const vst3::ParamID bound = getBoundIdForModulationTarget(destination);
        if (bound == kNoParamID || !hasControls(bound))
            continue;
        ModulationDisplayEntry entry;
        entry.slot = slot;
        entry.destinationId = destination;
        entry.boundId = bound;
        entry.destination = controller_->getParameterObject(destination);
        entry.bound = controller_->getParameterObject(bound);
        entry.amount = controller_->getParameterObject(modSlotParamID(slot, kModSlotAmount));
        entry.output = controller_->getParameterObject(modSlotParamID(slot, kModSlotOut));
        entry.bipolar = controller_->getParameterObject(modSlotParamID(slot, kModSlotBipolar));
        entry.bypass = controller_->getParameterObject(modSlotParamID(slot, kModSlotBypass));
        modDisplay_.push_back(entry);
    }
    // Controls without a slot are put to rest here too: the refresh does not reach them, so one
    // whose last slot was cleared would keep its old range. The -1 lies outside the 0..1 that the
    // refresh writes.
    for (const auto& [id, map] : maps)
        for (const auto& [control, own] : map->controls) {
            if (!own)
                continue;
            own->setModulationState(0);
            own->setModulationDisplay(0.f, 1.f, false, false);
            if (own->getDisplayValue() != -1.f) {
                own->setDisplayValue(-1.f);
                control->setDirty();
            }
        }
    modulationDisplayRebuilt();
}

// Adds up the position of each control in a map before writing it, because several slots can drive
// one control. With a base of 0.5 and outputs of 0.3 and 0.4 the sum is 1.2, shown as 1.
void NorvaSubController::refreshModulationDisplay()
{
    const auto& maps = getControlMaps();
    if (maps.empty())
        return;
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const ModMatrix* matrix = shared ? shared->modMatrix : nullptr;
    // While nothing sounds the slot outputs are left out and the controls show their base
    // position.
    const bool live = shared && shared->modOutputValues && shared->status &&
                      shared->status->sounding.load(std::memory_order_relaxed) != 0;
    const int32_t selected = getSelectedModSource();
    std::map<VellControlBase*, std::pair<CControl*, double>> values;
    std::map<VellControlBase*, int32_t> states;

    if (matrix)
        for (int32_t macro = 0; macro < kNumMacros; ++macro) {
            const auto entry = maps.find(kFirstMacroValueID + 1000u * static_cast<vst3::ParamID>(macro));
            if (entry == maps.end())
                continue;
            const double offset = matrix->automationValue(kFirstMacroAutomation + macro);
            // A bipolar offset rests at 0.5, which is taken off again: offset 0.7 with the knob at
            // 0.4 shows 0.6.
            const double centre = matrix->automationBipolar(kFirstMacroAutomation + macro) ? 0.5 : 0.;
            const double value = offset + entry->second->parameter->getNormalized() - centre;
            for (const auto& [control, own] : entry->second->controls)
                if (own)
                    values[own] = {control, value};
        }

    for (const ModulationDisplayEntry& slot : modDisplay_) {
        const auto entry = maps.find(slot.boundId);
        if (entry == maps.end() || entry->second->controls.empty())
            continue;
        // Maps 0..1 to -1..1: a stored 0.75 is an amount of 0.5.
        const auto amount = static_cast<float>(2. * normalizedOf(slot.amount) - 1.);
        const auto output = static_cast<float>(normalizedOf(slot.output));
        const bool bipolar = plainIsSet(slot.bipolar);
        const bool bypassed = plainIsSet(slot.bypass);
        double base = normalizedOf(slot.bound);
        // A separate destination parameter works as an offset around its middle: 0.5 adds nothing,
        // 0.75 adds 0.5.
        if (slot.destinationId != slot.boundId)
            base += 2. * normalizedOf(slot.destination) - 1.;
        const int32_t source = modSlotRouting(shared, slot.slot).main;
        for (const auto& [control, own] : entry->second->controls) {
            if (!own)
                continue;
            // The base goes in once per control, and a macro's value from above stays in place;
            // later slots add only their output.
            auto value = values.try_emplace(own, control, base).first;
            if (live)
                value->second.second += shared->modOutputValues[slot.slot];
            // State 1 marks a control driven by the selected source, state 2 one driven by other
            // sources alone. A 1 is not lowered to 2 by a later slot.
            if (selected != 0 && selected == source) {
                states[own] = 1;
                own->setModulationDisplay(amount, output, bipolar, bypassed);
            } else if (states[own] != 1) {
                states[own] = 2;
            }
        }
    }

    for (auto& [own, shown] : values) {
        const auto value = static_cast<float>(std::clamp(shown.second, 0., 1.));
        // Redraws only on a change, as this runs on each tick.
        if (value != own->getDisplayValue()) {
            own->setDisplayValue(value);
            shown.first->setDirty();
        }
    }
    for (const auto& [own, state] : states)
        own->setModulationState(state);
}
