/*
 * Serves the two warp slots of an oscillator page: their mode menus, rockers, wheel steps, var
 * controls and the exchange of both slots. A WarpMenuTable chosen by the oscillator's state type
 * describes the mode numbering, so the page code works from table_ and names no modes itself. The
 * current mode is read from the parameters; menu, wheel and rocker write to them, and
 * onParameterChanged refreshes the menu text and the visibility of the var controls. In the arrays
 * of views, and wherever k is used, 0 is the first slot and 1 the second.
 */
#include "source/GUI/Osc/WarpOscController.h"

#include "source/Core/Messages/DSPMessageSender.h"
#include "source/DSP/Oscillators/SpectralWarp.h"
#include "source/DSP/Oscillators/WarpModes.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VellSwitches.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// Indexed by the result of variantOf, so the order must follow the order of the runs in the FM
// block.
constexpr const char* kVariantTitles[] = {"Thru-Zero", "Exp", "Linear"};

WarpMenuTable makeWavetableTable()
{
    using namespace warp;
    WarpMenuTable table;
    table.numModes = kNumWarpModes;
    table.fmBase = kFM_OSC;
    // There is one start more than there are titles: the last entry marks the end of the list.
    table.groupStarts = {kBendPos, kFilterLPF, kDistTube, kFM_OSC, kPD_OSC, kAM_OSC, kRM_OSC, kNumWarpModes};
    table.groupTitles = {"Alt Warp", "Filter", "Distortion", "FM", "PD", "AM", "RM"};
    table.usesVar.assign(static_cast<size_t>(kNumWarpModes), false);
    for (int32_t mode : {kSync, kFilterLPF, kFilterHPF})
        table.usesVar[static_cast<size_t>(mode)] = true;
    return table;
}

// The sample kinds list the wavetable modes without the wavetable's own phase warps: each of
// their modes stands for warp::warpModeFromSampleMode of it, and so do the groups.
WarpMenuTable makeSampleTable()
{
    using namespace warp;
    const WarpMenuTable wavetable = makeWavetableTable();
    WarpMenuTable table;
    table.numModes = kNumSampleWarpModes;
    table.groupTitles = {"Filter", "Distortion", "FM", "PD", "AM", "RM"};
    table.usesVar.assign(static_cast<size_t>(kNumSampleWarpModes), false);
    // Walking the sample modes in ascending order yields the starts already sorted. They pair with
    // the titles above only while each start in the inner list is reached by exactly one sample
    // mode.
    for (int32_t mode = 0; mode < kNumSampleWarpModes; ++mode) {
        const int32_t shared = warpModeFromSampleMode(mode);
        if (shared == kFM_OSC)
            table.fmBase = mode;
        table.usesVar[static_cast<size_t>(mode)] = wavetable.modeUsesVar(shared);
        for (int32_t start : {kFilterLPF, kDistTube, kFM_OSC, kPD_OSC, kAM_OSC, kRM_OSC})
            if (shared == start)
                table.groupStarts.push_back(mode);
    }
    table.groupStarts.push_back(kNumSampleWarpModes);
    return table;
}

WarpMenuTable makeSpectralTable()
{
    using namespace spectral;
    WarpMenuTable table;
    table.numModes = kNumWarpModes;
    table.fmBase = kFM_OSC;
    table.groupStarts = {
        kDetune, kMask_OSC,   kVocode_OSC,  kFilterLPF, kDistTube, kFM_OSC, kFM_OSC + WarpMenuTable::kFMModes,
        kAM_OSC, kAM_OSC + 6, kNumWarpModes};
    // A leading > nests the group in the submenu of the last top-level entry, so Mask and Vocode
    // both end up inside Spectral.
    table.groupTitles = {"Spectral", ">Mask", ">Vocode", "Filter", "Distortion", "FM", "PD", "AM", "RM"};
    table.usesVar.assign(static_cast<size_t>(kNumWarpModes), false);
    for (int32_t mode : {kDetune, kSmear, kSpread, kFilterLPF, kFilterHPF})
        table.usesVar[static_cast<size_t>(mode)] = true;
    for (int32_t mode = kShepardNarrow; mode <= kSpectralFormantShift; ++mode)
        table.usesVar[static_cast<size_t>(mode)] = true;
    return table;
}

const WarpMenuTable& sampleTable()
{
    static const WarpMenuTable table = makeSampleTable();
    return table;
}

}  // namespace

template <>
const WarpMenuTable& warpMenuTable<WTOscState>()
{
    static const WarpMenuTable table = makeWavetableTable();
    return table;
}
template <>
const WarpMenuTable& warpMenuTable<MultiSampleOscState>()
{
    return sampleTable();
}
template <>
const WarpMenuTable& warpMenuTable<SampleOscState>()
{
    return sampleTable();
}
template <>
const WarpMenuTable& warpMenuTable<GranularOscState>()
{
    return sampleTable();
}
template <>
const WarpMenuTable& warpMenuTable<SpectralOscState>()
{
    static const WarpMenuTable table = makeSpectralTable();
    return table;
}

// The FM block is split into three runs, one per variant, with kFMRoutings modes between their
// starts. Modes outside the block give 0, which lets a caller subtract kFMRoutings * variant
// without testing for FM first.
int32_t WarpMenuTable::variantOf(int32_t mode) const
{
    if (mode >= fmBase + kFMRoutings && mode < fmBase + 2 * kFMRoutings)
        return 1;
    if (mode >= fmBase + 2 * kFMRoutings && mode < fmBase + kFMModes)
        return 2;
    return 0;
}

// Steps through FM by routing rather than by number: first the variants of one routing, then the
// next routing. With 4 routings and 12 FM modes, for instance, the offsets from fmBase run 0, 4,
// 8, 1, 5, 9, 2 and so on, and stepping down takes them in reverse.
int32_t WarpMenuTable::wheelStep(int32_t mode, int32_t direction, int32_t stepCount) const
{
    const int32_t b = fmBase;
    // The last FM mode is left out, so a step up from it takes the plain path and leaves the
    // block; the downward branch leaves out the first one likewise.
    if (direction > 0 && mode >= b && mode <= b + kFMModes - 2) {
        mode += kFMRoutings;
        return mode >= b + kFMModes ? mode - (kFMModes - 1) : mode;
    }
    if (direction < 0 && mode >= b + 1 && mode <= b + kFMModes - 1) {
        const int32_t next = mode - kFMRoutings;
        return next < b ? mode + (kFMModes - kFMRoutings - 1) : next;
    }
    const int32_t count = std::max(stepCount, 0) + 1;
    // The second modulo brings negative results back into range: with 10 modes, mode 0 and
    // direction -1 give -1, then 9.
    return ((mode + direction) % count + count) % count;
}

// --- The page ------------------------------------------------------------------------------------

WarpOscControllerBase::WarpOscControllerBase(IController* parent, INorvaController* controller,
                                             OscTypeId type, const char* moduleType, int32_t slot,
                                             const UIDescription* description, IRunLoopService* runLoop,
                                             const WarpMenuTable& table)
    : OscTypeController(parent, controller, type, moduleType, slot, description, runLoop), table_(table)
{}

int32_t WarpOscControllerBase::currentMode(int32_t menuTag)
{
    vst3::Parameter* parameter = parameterForTag(menuTag);
    if (!parameter)
        return 0;
    // A value outside the list (or not a number) reads as the nearest mode of it.
    return warp::warpModeFromMenu(parameter->getNormalized(), table_.numModes);
}

CView* WarpOscControllerBase::verifyView(CView* view, const UIAttributes& attributes,
                                         const UIDescription* description)
{
    // Visibility comes from the parameter rather than from the menu view, so it does not depend on
    // the order in which the views are built.
    if (auto* control = dynamic_cast<CControl*>(view)) {
        const int32_t tag = control->getTag();
        if (tag == kWarpMenuTag)
            registerView(view, warpMenus_[0]);
        else if (tag == kWarpMenu2Tag)
            registerView(view, warpMenus_[1]);
        else if (tag == kWarpVarTag)
            control->setVisible(warpModeUsesVar(currentMode(kWarpMenuTag)));
        else if (tag == kWarpVar2Tag)
            control->setVisible(warpModeUsesVar(currentMode(kWarpMenu2Tag)));
    }
    const std::string& label = getViewLabel(attributes);
    if (label == "WarpRockerA")
        registerView(view, warpRockers_[0]);
    else if (label == "WarpRockerB")
        registerView(view, warpRockers_[1]);
    for (int32_t k = 0; k < 2; ++k)
        if (label == (k == 0 ? "WarpVarCaptionA" : "WarpVarCaptionB") &&
            registerView(view, varCaptions_[static_cast<size_t>(k)]))
            view->setVisible(warpModeUsesVar(currentMode(k == 0 ? kWarpMenuTag : kWarpMenu2Tag)));
    CView* verified = OscTypeController::verifyView(view, attributes, description);
    for (int32_t k = 0; k < 2; ++k)
        if (view && view == warpMenus_[static_cast<size_t>(k)])
            if (vst3::Parameter* parameter = parameterForTag(k == 0 ? kWarpMenuTag : kWarpMenu2Tag))
                updateWarpText(k, parameter->getNormalized());
    return verified;
}

void WarpOscControllerBase::valueChanged(CControl* control)
{
    for (int32_t k = 0; k < 2; ++k)
        if (control && control == warpRockers_[static_cast<size_t>(k)]) {
            // Zero carries no direction and steps nothing, yet the event still ends here and is
            // not passed to the base class.
            if (control->getValue() != 0.f)
                stepParameter(k == 0 ? kWarpMenuTag : kWarpMenu2Tag, control->getValue(), true);
            return;
        }
    OscTypeController::valueChanged(control);
}

void WarpOscControllerBase::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    if (parameter) {
        const vst3::ParamID id = parameter->getInfo().id;
        for (int32_t k = 0; k < 2; ++k)
            if (id == getParamIdForTag(k == 0 ? kWarpMenuTag : kWarpMenu2Tag)) {
                updateWarpText(k, normalized);
                const int32_t mode = warp::warpModeFromMenu(normalized, table_.numModes);
                // The page keeps members for the captions but not for the var controls, so these
                // are reached through the map of controls bound to their parameter.
                const auto found =
                    getControlMaps().find(getParamIdForTag(k == 0 ? kWarpVarTag : kWarpVar2Tag));
                if (found != getControlMaps().end())
                    for (const auto& [control, own] : found->second->controls)
                        if (control)
                            control->setVisible(warpModeUsesVar(mode));
                if (CView* caption = varCaptions_[static_cast<size_t>(k)])
                    caption->setVisible(warpModeUsesVar(mode));
            }
    }
    OscTypeController::onParameterChanged(tag, normalized, parameter);
}

void WarpOscControllerBase::updateWarpText(int32_t k, double normalized)
{
    VellAdvancedOptionMenu* menu = warpMenus_[static_cast<size_t>(k)];
    if (!menu)
        return;
    const vst3::ParamID id = getParamIdForTag(k == 0 ? kWarpMenuTag : kWarpMenu2Tag);
    menu->setDisplayText(getParamStringByValueUtf8(id, normalized, getEditController()));
    CColor colour = menu->getFontColor();
    // A normalized value of exactly 0, the first mode, is shown dimmed. Only alpha is replaced, so
    // the menu keeps its colour.
    colour.alpha = normalized != 0.0 ? 255 : kDimmedAlpha;
    menu->setFontColor(colour);
    menu->invalid();
}

void WarpOscControllerBase::setModeWithEdit(int32_t menuTag, int32_t mode)
{
    vst3::Parameter* parameter = parameterForTag(menuTag);
    if (!parameter)
        return;
    const vst3::ParamID id = parameter->getInfo().id;
    // The begin and end calls frame the write as one gesture for the host.
    controller_->beginEdit(id);
    setParamPlainValue(menuTag, mode);
    controller_->endEdit(id);
}

// Refilled at each opening, because the entries capture the routing and variant in force when they
// are built.
void WarpOscControllerBase::onOptionMenuPrePopup(COptionMenu* menu)
{
    for (int32_t k = 0; k < 2; ++k)
        if (menu && menu == warpMenus_[static_cast<size_t>(k)])
            buildWarpMenu(warpMenus_[static_cast<size_t>(k)], k == 0 ? kWarpMenuTag : kWarpMenu2Tag);
}

// Lists each FM routing once with the variant as a separate choice below, in place of all kFMModes
// entries. Picking a routing keeps the current variant, and picking a variant keeps the current
// routing. Routings are tagged with their variant 0 mode, so the check mark is found by base.
void WarpOscControllerBase::buildWarpMenu(VellOptionMenu* menu, int32_t menuTag)
{
    vst3::Parameter* parameter = parameterForTag(menuTag);
    if (!menu || !parameter)
        return;
    const vst3::ParamID id = parameter->getInfo().id;
    const int32_t b = table_.fmBase;
    const int32_t current = currentMode(menuTag);
    const int32_t variant = table_.variantOf(current);
    // The same routing in variant 0. With 4 routings, FM offset 6 is variant 1 with base offset 2;
    // picking variant 2 then gives 2 + 8 = 10.
    const int32_t base = current - WarpMenuTable::kFMRoutings * variant;

    menu->removeAllEntry();
    COptionMenu* target = menu;
    size_t group = 0;
    std::array<CMenuItem*, 3> variantItems{};
    for (int32_t j = 0; j < table_.numModes;) {
        if (group < table_.groupTitles.size() && j == table_.groupStarts[group]) {
            auto submenu = makeOwned<VellOptionMenu>(vgui::kMultipleCheckStyle);
            const std::string title = table_.groupTitles[group];
            COptionMenu* parent = menu;
            std::string shown = title;
            if (title.starts_with('>') && menu->getNbEntries() > 0) {
                shown = title.substr(1);
                if (COptionMenu* last = menu->getEntry(menu->getNbEntries() - 1)->getSubmenu())
                    parent = last;
            }
            parent->addEntry(submenu, shown);
            // Later entries go in through this raw pointer after the local owner is gone, so the
            // entry just added must keep the submenu alive.
            target = submenu;
            ++group;
        }
        // This is the first mode of variant 1: the three variant entries stand in for the rest of
        // the FM block, and j jumps to the mode after it.
        if (j == b + WarpMenuTable::kFMRoutings) {
            target->addSeparator();
            for (int32_t v = 0; v < 3; ++v) {
                auto* item = new LambdaMenuItem(kVariantTitles[v], [this, menuTag, base, v] {
                    setModeWithEdit(menuTag, base + WarpMenuTable::kFMRoutings * v);
                });
                target->addEntry(item);
                variantItems[static_cast<size_t>(v)] = item;
            }
            j = b + WarpMenuTable::kFMModes;
            continue;
        }
        const int32_t value =
            j >= b && j < b + WarpMenuTable::kFMRoutings ? j + WarpMenuTable::kFMRoutings * variant : j;
        const double normalized = parameter->toNormalized(value);
        // The label is made from j and so shows the variant 0 name, while the value applied may
        // belong to another variant.
        auto* item =
            new LambdaMenuItem(getParamStringByValueUtf8(id, parameter->toNormalized(j), getEditController()),
                               [this, id, menuTag, normalized] {
                                   controller_->beginEdit(id);
                                   setParamNormalized(menuTag, normalized);
                                   controller_->endEdit(id);
                               });
        item->setTag(j);
        target->addEntry(item);
        ++j;
    }
    menu->checkEntryWithTag(base);
    const bool fm = base >= b && base < b + WarpMenuTable::kFMModes;
    // Outside FM the variant entries are disabled, since base plus a multiple of kFMRoutings would
    // be an unrelated mode.
    for (int32_t v = 0; v < 3; ++v)
        if (CMenuItem* item = variantItems[static_cast<size_t>(v)]) {
            item->setEnabled(fm);
            item->setChecked(fm && v == variant);
        }
    menu->addSeparator();
    menu->addEntry(new LambdaMenuItem("Swap Warps", [this] { swapWarps(); }));
}

bool WarpOscControllerBase::onOptionMenuWheel(VellOptionMenu* menu, int32_t direction)
{
    int32_t menuTag = -1;
    if (menu && menu == warpMenus_[0])
        menuTag = kWarpMenuTag;
    else if (menu && menu == warpMenus_[1])
        menuTag = kWarpMenu2Tag;
    vst3::Parameter* parameter = menuTag < 0 ? nullptr : parameterForTag(menuTag);
    if (!parameter)
        return false;
    const int32_t mode = table_.wheelStep(currentMode(menuTag), direction, parameter->getInfo().stepCount);
    setParamPlainValue(menuTag, mode);
    return true;
}

// Exchanges the parameters of the two slots and the modulation routes aimed at them as one undo
// step. Undo runs the same code with the old values; the routes need no saved copy, because
// exchanging them twice restores them.
void WarpOscControllerBase::swapWarps()
{
    const int32_t slot = getModuleIndex();
    // Partners sit side by side, at an even index and the odd one after it. The value swap and the
    // n ^ 1 below both depend on this order.
    const std::array<vst3::ParamID, 8> ids = {
        getParamIdForTag(kWarpMenuTag),
        getParamIdForTag(kWarpMenu2Tag),
        getParamIdForTag(kWarpTag),
        getParamIdForTag(kWarp2Tag),
        getParamIdForTag(kWarpVarTag),
        getParamIdForTag(kWarpVar2Tag),
        controller_->getParamIDFor("Oscillator", slot, kUnisonWarpIndex),
        controller_->getParamIDFor("Oscillator", slot, kUnisonWarp2Index),
    };
    std::array<double, 8> values{};
    for (size_t n = 0; n < ids.size(); ++n) {
        vst3::Parameter* parameter = controller_->getParameterObject(ids[n]);
        values[n] = parameter ? parameter->getNormalized() : 0.0;
    }
    // When the first three pairs already match, the method leaves without making an undo step.
    if (values[0] == values[1] && values[2] == values[3] && values[4] == values[5])
        return;
    std::array<double, 8> swapped = values;
    for (size_t n = 0; n < ids.size(); n += 2)
        std::swap(swapped[n], swapped[n + 1]);
    INorvaController* controller = controller_;
    const DSPMessageSender* sender = sender_;
    // The closures capture copies and plain pointers instead of this, so running them later does
    // not need the page; the controller and the sender have to outlive them.
    auto applier = [controller, sender, ids](const std::array<double, 8>& set) {
        return [controller, sender, ids, set] {
            // Every gesture is opened before the first write and closed after the last one, so the
            // eight edits overlap.
            for (vst3::ParamID id : ids)
                controller->beginEdit(id);
            for (size_t n = 0; n < ids.size(); ++n)
                if (controller->getParameterObject(ids[n]))
                    controller->setParamAndPerformEdit(ids[n], set[n]);
            for (vst3::ParamID id : ids)
                controller->endEdit(id);
            if (!sender)
                return;
            const std::vector<vst3::ParamID>& destinations = controller->getModDestinationIDs();
            // Destinations are sent as positions in this list, not as parameter ids; -1 stands for
            // an id that is not in it.
            auto positionOf = [&destinations](vst3::ParamID id) {
                const auto found = std::find(destinations.begin(), destinations.end(), id);
                return found == destinations.end() ? -1 : static_cast<int32_t>(found - destinations.begin());
            };
            for (int32_t modSlot = 0; modSlot < NorvaSubController::kNumModSlots; ++modSlot) {
                const vst3::ParamID destination = controller->getModSlotDestinationID(modSlot);
                for (size_t n = 0; n < ids.size(); ++n)
                    if (destination != kNoParamID && destination == ids[n]) {
                        // A route aimed at index 2 gets the position of index 3 and the reverse,
                        // so the modulation follows its value to the other slot.
                        sender->sendModMatrixValue(modSlot, DSPMessageSender::ModMatrixField::Destination,
                                                   positionOf(ids[n ^ 1]));
                        break;
                    }
            }
        };
    };
    performAsOneStep(undo_, applier(swapped), applier(values));
}
