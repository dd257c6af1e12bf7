// The context menu of a bound control: the modulation of its parameter by the selected source,
// reset, MIDI learn, host automation of effect parameters, locks, linking across instances and
// applying a macro; and the grouped menu of modulation sources other pages open too.
#include "source/GUI/Pages/ParameterContextMenu.h"

#include "sdk/gui/controls/CControl.h"
#include "source/Controller/INorvaController.h"
#include "source/Controller/LinkedParamTable.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/NorvaSubController.h"
#include "source/GUI/Pages/PageParams.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/NorvaParameter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace vgui;
using page_params::addLambdaItem;

namespace {

constexpr int32_t kNoSource = 0;
constexpr int32_t kFixedSource = 38;
constexpr int32_t kNumSources = 60;
constexpr int32_t kFirstMacroSource = 25;
constexpr int32_t kNumMacros = 8;
// LFOs lie 1000 ids apart, so the type of LFO index 2 is parameter 104002013.
constexpr vst3::ParamID kFirstLFOTypeID = 104000013;
constexpr int32_t kOpenMainCurveEditTag = 1003;
constexpr int32_t kMaxAutomatedFXParams = 16;
constexpr int32_t kClearedStyleBits = 0x280;
// The parameters shared across the instances of a process.
constexpr std::array<vst3::ParamID, 5> kLinkableIDs = {14, 15, 16, 14000000, 14000001};
// Ids in kLinkableIDs from this one up also get the key and scale lock; 14, 15 and 16 get the
// linking entries alone.
constexpr vst3::ParamID kFirstPitchQuantizerID = 14000000;
// LFO rate switches that lock with the rate: beat sync, dotted, triplets, 10x, swing.
constexpr std::array<int32_t, 5> kLFORateGroupIndices = {6, 8, 9, 17, 18};

// The order here does not set the menu order: submenus appear as the rising source numbers first
// reach each group. None marks a source listed at the top level, outside the submenus.
enum class SourceGroup
{
    None,
    Envelopes,
    LFOs,
    Note,
    Macros,
    Expression,
    Oscillators,
    Filters
};

// Tells whether the Y output of an LFO is listed. `lfo` counts from 0, and a missing type
// parameter hides the source.
bool isLFOYSourceShown(INorvaController* controller, int32_t lfo)
{
    vst3::Parameter* type =
        controller->getParameterObject(kFirstLFOTypeID + 1000u * static_cast<vst3::ParamID>(lfo));
    if (!type)
        return false;
    const auto value =
        std::clamp(static_cast<int32_t>(std::lround(type->toPlain(type->getNormalized()))), 0, 4);
    return value >= 1 && value <= 3;  // Path, Lorenz, Rossler
}

// Maps a source number to its submenu. LFOs take two ranges, 6 to 15 and, for the Y outputs, 39 to
// 48, while macros 0 to 7 are 25 to 32. Of the numbers below kNumSources, 0, 1, 18, 19, 33 and 38
// match no test and return None.
SourceGroup groupOf(int32_t source)
{
    if (source >= 2 && source <= 5)
        return SourceGroup::Envelopes;
    if ((source >= 6 && source <= 15) || (source >= 39 && source <= 48))
        return SourceGroup::LFOs;
    switch (source) {
    case 16:
    case 17:
    case 21:
    case 22:
    case 23:
    case 24:
    case 37:
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
        return SourceGroup::Note;
    default:
        break;
    }
    if (source >= kFirstMacroSource && source < kFirstMacroSource + kNumMacros)
        return SourceGroup::Macros;
    if (source >= 34 && source <= 36)
        return SourceGroup::Expression;
    if (source == 20 || (source >= 49 && source <= 52))
        return SourceGroup::Oscillators;
    if (source == 53 || source == 54)
        return SourceGroup::Filters;
    return SourceGroup::None;
}

const char* groupTitle(SourceGroup group, bool mpe)
{
    switch (group) {
    case SourceGroup::Envelopes:
        return "Envelopes";
    case SourceGroup::LFOs:
        return "LFOs";
    case SourceGroup::Note:
        return "Note";
    case SourceGroup::Macros:
        return "Macros";
    case SourceGroup::Expression:
        return mpe ? "MPE" : "Note Expression";
    case SourceGroup::Oscillators:
        return "Oscillators";
    case SourceGroup::Filters:
        return "Filters";
    case SourceGroup::None:
        break;
    }
    return "";
}

bool contains(const std::set<int32_t>& set, int32_t value)
{
    return set.count(value) != 0;
}

// Null means that the id is kNoParamID, that the controller has no such parameter or that it is of
// another class, so callers test the result.
NorvaParameter* norvaParameterOf(INorvaController* controller, vst3::ParamID id)
{
    return id == kNoParamID ? nullptr : dynamic_cast<NorvaParameter*>(controller->getParameterObject(id));
}

bool isLinked(vst3::ParamID id)
{
    const LinkedParamTable::Entry* entry = LinkedParamTable::instance().find(id);
    return entry && entry->isLinked();
}

// A step done once with the history marked busy, then recorded.
void performStep(UndoManager* undo, std::function<void()> perform, std::function<void()> undoFn)
{
    performAsOneStep(undo, perform, std::move(undoFn));
}

}  // namespace

// --- Undo steps ----------------------------------------------------------------------------------

void MIDILearnUndoAction::undo()
{
    // Replaces the id that the "MIDI Learn" entry sent, so the processor does not keep learning
    // for a step that was undone.
    if (dsp_)
        dsp_->sendMIDILearnTag(-1);
    // The number was not known when the step was recorded, because learning finishes later. It has
    // to be read before learnMidiCC with -1 clears it, or perform would have nothing to restore.
    if (auto* parameter = norvaParameterOf(controller_, id_))
        controllerNumber_ = static_cast<uint16_t>(parameter->getMidiCC());
    controller_->learnMidiCC(id_, -1, true);
}

void MIDILearnUndoAction::perform()
{
    // Redo assigns the remembered number directly instead of starting to learn again.
    if (controllerNumber_ != kNone)
        controller_->learnMidiCC(id_, static_cast<int16_t>(controllerNumber_), true);
}

void MapFXParameterToProxyAction::undo()
{
    // Keeps the number of the proxy that was freed, so that redo maps the parameter to the same
    // one.
    proxy_ = controller_->unmapFXParamFromProxy(id_);
}

void MapFXParameterToProxyAction::perform()
{
    controller_->mapFXParamToProxy(id_, proxy_);
}

// Maps first and records afterwards, so a refused mapping shows the alert and leaves no step in
// the history. The -1 names no particular proxy; the recorded action learns the number when it is
// undone.
void NorvaSubController::mapFXParameterToProxy(vst3::ParamID id)
{
    if (!controller_->mapFXParamToProxy(id, -1)) {
        controller_->alert("Unable to automate parameter",
                           "A maxiumum of %d FX parameters may be automated per FX bus.",
                           kMaxAutomatedFXParams);
        return;
    }
    if (undo_)
        undo_->addAction(std::make_unique<MapFXParameterToProxyAction>(controller_, id));
}

// A negative result means there was no mapping to free, so nothing is recorded. The first lambda
// repeats the unmapping and the second restores the same proxy. Both hold the controller instead
// of `this`, so the step does not depend on this sub controller.
void NorvaSubController::unmapFXParameterFromProxy(vst3::ParamID id)
{
    const int32_t proxy = controller_->unmapFXParamFromProxy(id);
    if (proxy < 0 || !undo_)
        return;
    INorvaController* controller = controller_;
    undo_->addLambdaAction([controller, id] { controller->unmapFXParamFromProxy(id); },
                           [controller, id, proxy] { controller->mapFXParamToProxy(id, proxy); });
}

// --- Menu helpers --------------------------------------------------------------------------------

CMenuItem* NorvaSubController::addToggleMenuItem(COptionMenu* menu, const std::string& title, int32_t tag,
                                                 int32_t position, std::function<void()> function)
{
    // The style belongs to the whole menu, so this affects its other entries too; style bits
    // outside the mask are kept.
    menu->setStyle((menu->getStyle() & ~kClearedStyleBits) | kMultipleCheckStyle);
    const vst3::ParamID id = getParamIdForTag(tag);
    vst3::Parameter* parameter = controller_->getParameterObject(id);
    const double value = parameter ? parameter->getNormalized() : 0.0;
    // A caller's own function replaces this toggle. The default works from the value read when the
    // entry was built: 0.3 counts as on and goes to 0, while 0 goes to 1.
    if (!function)
        function = [this, tag, id, value] {
            controller_->beginEdit(id);
            setParamNormalized(tag, value != 0.0 ? 0.0 : 1.0);
            controller_->endEdit(id);
        };
    auto* item = menu->addEntry(new LambdaMenuItem(title, std::move(function)), position);
    if (item)
        item->setChecked(value != 0.0);
    return item;
}

void NorvaSubController::addParamLinkingMenuItems(COptionMenu* menu, vst3::ParamID id)
{
    // Adds nothing for other ids or without a NorvaController, so it can be called for any
    // parameter.
    if (std::find(kLinkableIDs.begin(), kLinkableIDs.end(), id) == kLinkableIDs.end() || !norva_)
        return;
    NorvaController* norva = norva_;
    // Both ids in this range share one module lock, so either control shows the same state. The
    // entry sets the opposite of the state read now.
    if (id >= kFirstPitchQuantizerID) {
        const bool locked = norva->isModuleLocked("PitchQuantizer", 0);
        addLambdaItem(
            menu, "Lock Key & Scale",
            [norva, locked] { norva->setModuleLock("PitchQuantizer", 0, !locked, true, true); }, true,
            locked);
    }
    const bool linked = isLinked(id);
    addLambdaItem(
        menu, "Link Parameter", [norva, id, linked] { norva->setParamLinked(id, !linked); }, true, linked);
    // With one of the five parameters linked, both of the following entries appear; with all five
    // linked, only the unlinking one does.
    const bool anyUnlinked = std::any_of(kLinkableIDs.begin(), kLinkableIDs.end(),
                                         [](vst3::ParamID linkable) { return !isLinked(linkable); });
    const bool anyLinked = std::any_of(kLinkableIDs.begin(), kLinkableIDs.end(), isLinked);
    if (anyUnlinked)
        addLambdaItem(menu, "Link All Parameters", [norva] {
            for (vst3::ParamID linkable : kLinkableIDs)
                norva->setParamLinked(linkable, true);
        });
    if (anyLinked)
        addLambdaItem(menu, "Unlink All Parameters", [norva] {
            for (vst3::ParamID linkable : kLinkableIDs)
                norva->setParamLinked(linkable, false);
        });
}

// Refills the menu in three passes: grouped sources go into submenus, the note and LFO submenus
// are sorted, and ungrouped sources join the top level. `ticked` sets check marks, `disabled`
// greys entries out and `excluded` drops them. `id` is the destination that canModulateParam tests
// each source against.
void NorvaSubController::createModSourceMenu(COptionMenu* menu, vst3::ParamID id,
                                             const std::set<int32_t>& ticked,
                                             const std::set<int32_t>& disabled,
                                             const std::set<int32_t>& excluded,
                                             std::function<void(int32_t)> function)
{
    menu->removeAllEntry();
    const bool mpe = norva_ && norva_->isMPEEnabled();
    const auto makeItem = [&](int32_t source, const std::string& title) {
        // The entry keeps its own copies of the function and the source number, because it is
        // chosen after this call has returned.
        auto* item = new LambdaMenuItem(title, [function, source] {
            if (function)
                function(source);
        });
        item->setTag(source);
        item->setEnabled(!contains(disabled, source) && canModulateParam(source, id));
        item->setChecked(contains(ticked, source));
        return item;
    };

    struct Group
    {
        SourceGroup kind;
        VellOptionMenu* submenu;
        CMenuItem* entry;
    };
    // Filled in order of first use. With nothing excluded that is Envelopes (source 2), LFOs (6),
    // Note (16), Oscillators (20), Macros (25), Expression (34) and Filters (53).
    std::vector<Group> groups;
    for (int32_t source = 0; source < kNumSources; ++source) {
        const SourceGroup kind = groupOf(source);
        if (kind == SourceGroup::None || contains(excluded, source))
            continue;
        // Source 41 asks for LFO index 2. A hidden Y output is dropped even when it is ticked.
        if (source >= 39 && source <= 48 && !isLFOYSourceShown(controller_, source - 39))
            continue;
        auto group =
            std::find_if(groups.begin(), groups.end(), [kind](const Group& g) { return g.kind == kind; });
        if (group == groups.end()) {
            auto* submenu = new VellOptionMenu(vgui::kMultipleCheckStyle);
            CMenuItem* entry = menu->addEntry(submenu, groupTitle(kind, mpe));
            // Gives up the reference from `new`; the menu entry keeps the submenu alive, so the
            // pointer stored in `groups` can still be used below.
            submenu->forget();
            groups.push_back({kind, submenu, entry});
            group = std::prev(groups.end());
        }
        group->submenu->addEntry(makeItem(source, modSourceName(source)));
        if (contains(ticked, source) && group->entry)
            group->entry->setChecked(true);
    }
    // The note and LFO lists read in title order ("LFO 1", "LFO 1 Y", "LFO 10", "LFO 2", ...).
    for (const Group& group : groups) {
        if (group.kind != SourceGroup::Note && group.kind != SourceGroup::LFOs)
            continue;
        // The shared pointers keep the entries alive across removeAllEntry. release() then hands
        // each reference back to the submenu, so the entries are reused with their ticks and
        // functions.
        std::vector<SharedPointer<CMenuItem>> items(group.submenu->getItems().begin(),
                                                    group.submenu->getItems().end());
        std::stable_sort(items.begin(), items.end(),
                         [](const auto& a, const auto& b) { return a->getTitle() < b->getTitle(); });
        group.submenu->removeAllEntry();
        for (auto& item : items)
            group.submenu->addEntry(item.release());
    }
    // With nothing excluded this adds sources 0, 1, 18, 19, 33 and 38. "Off" is inserted at
    // position 0, above the submenus, and the others follow them.
    for (int32_t source = 0; source < kNumSources; ++source) {
        if (groupOf(source) != SourceGroup::None || contains(excluded, source) ||
            (source >= 39 && source <= 48))
            continue;
        if (source == kNoSource)
            menu->addEntry(makeItem(source, "Off"), 0);
        else
            menu->addEntry(makeItem(source, modSourceName(source)));
    }
}

// --- The context menu ----------------------------------------------------------------------------

COptionMenu* NorvaSubController::createContextMenu(CView* view, const CPoint&, const CButtonState&)
{
    // Returns null for a view that is no control, for UI template parameters and for ids without a
    // parameter; the code below relies on that last check. Entries capture states read while the
    // menu is built, so a menu serves one opening.
    auto* control = dynamic_cast<CControl*>(view);
    if (!control)
        return nullptr;
    const int32_t tag = control->getTag();
    const vst3::ParamID id = getParamIdForTag(tag);
    if (id == kNoParamID || uiTemplateIndexFromParamID(id) != -1 || !controller_->getParameterObject(id))
        return nullptr;

    const char* typeName = controller_->getModuleTypeName(id);
    const std::string type = typeName ? typeName : "";
    const int32_t moduleIndex = controller_->getModuleIndex(id);
    const int32_t paramIndex = controller_->getModuleParamIndex(id);
    const int32_t selected = getSelectedModSource();
    // Modulation entries act on `target`, which can differ from `id`. Locks, linking and proxy
    // mapping use `id`, and MIDI learn resolves an id of its own.
    const vst3::ParamID target = getModulationTargetId(id);
    const std::vector<int32_t> fromSelected = slotsOf(selected, target);
    const bool anyFromSelected = !fromSelected.empty();
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();

    auto* menu = new VellOptionMenu();
    auto* titleItem = menu->addEntry(getParamTitle(tag));
    if (titleItem)
        titleItem->setEnabled(false);
    menu->addSeparator();

    NorvaParameter* targetParameter = norvaParameterOf(controller_, target);
    if (targetParameter && targetParameter->isModulatable()) {
        std::set<int32_t> used;
        std::set<int32_t> usedAux;
        int32_t firstSlot = -1;
        bool anyToTarget = false;
        // anyToTarget counts every slot that leads to the target, but firstSlot needs a main
        // source: if slot 3 has only an aux source and slot 7 a main one, firstSlot is 7.
        for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
            if (controller_->getModSlotDestinationID(slot) != target)
                continue;
            anyToTarget = true;
            const ModSlotRouting routing = modSlotRouting(shared, slot);
            if (routing.main >= 0) {
                used.insert(routing.main);
                if (firstSlot == -1)
                    firstSlot = slot;
            }
            if (routing.aux >= 0)
                usedAux.insert(routing.aux);
        }
        const std::set<int32_t> excluded = {kNoSource, kFixedSource};

        auto* sources = new VellOptionMenu(vgui::kMultipleCheckStyle);
        // Choosing a ticked source removes it from the target, which is why "Off" can be excluded
        // from this list.
        createModSourceMenu(sources, target, used, {}, excluded, [this, used, target](int32_t source) {
            if (contains(used, source))
                removeModulators(source, target);
            else
                assignModSourceToTag(source, target);
        });
        menu->addEntry(sources, "Mod Source");
        sources->forget();

        // setModSlotAux identifies the modulation by the selected source and the target, so the
        // submenu is offered only when such a slot exists. Choosing a ticked aux source passes 0,
        // the value of kNoSource.
        if (anyFromSelected) {
            auto* aux = new VellOptionMenu(vgui::kMultipleCheckStyle);
            const DSPMessageSender* dsp = sender_;
            INorvaController* controller = controller_;
            UndoManager* undo = undo_;
            createModSourceMenu(aux, target, usedAux, {}, excluded,
                                [dsp, controller, undo, usedAux, selected, target](int32_t source) {
                                    setModSlotAux(dsp, controller, undo, selected, target,
                                                  contains(usedAux, source) ? 0 : source);
                                });
            menu->addEntry(aux, "Aux Source");
            aux->forget();
        }

        // The curve belongs to the first slot with a main source, whichever source is selected.
        // The edit of the curve parameter ends before the opening parameter is set.
        if (firstSlot != -1) {
            INorvaController* controller = controller_;
            addLambdaItem(menu, "Edit Custom Curve...", [this, controller, firstSlot] {
                const vst3::ParamID curveId = modSlotParamID(firstSlot, kModSlotMainCurveData);
                controller->beginEdit(curveId);
                controller->setParamAndPerformEdit(curveId, 1.0);
                controller->endEdit(curveId);
                const vst3::ParamID open =
                    controller->getTemplateParamIDFor("ModSlot", firstSlot, kOpenMainCurveEditTag);
                if (open != kNoParamID)
                    setParamNormalized(static_cast<int32_t>(open), 1.0);
            });
        }

        const std::string sourceName = modSourceName(selected);
        bool bypassed = false;
        // The selected source can reach the target through several slots; one bypassed slot is
        // enough for the tick.
        for (int32_t slot : fromSelected) {
            vst3::Parameter* bypass = controller_->getParameterObject(modSlotParamID(slot, kModSlotBypass));
            bypassed = bypassed || (bypass && bypass->toPlain(bypass->getNormalized()) != 0.0);
        }
        addLambdaItem(
            menu, anyFromSelected ? "Bypass Modulator: " + sourceName : std::string("Bypass Modulator"),
            [this, selected, target] {
                // The same function is the step and its undo, which relies on a second toggle
                // restoring the first state.
                const auto toggle = [this, selected, target] { toggleModSlotBypass(selected, target); };
                performStep(undo_, toggle, toggle);
            },
            anyFromSelected, bypassed);
        addLambdaItem(
            menu, anyFromSelected ? "Remove Modulator: " + sourceName : std::string("Remove Modulator"),
            [this, selected, target] { removeModulators(selected, target); }, anyFromSelected);
        // Here -1 takes the place of a source number and means all sources.
        addLambdaItem(
            menu, "Remove All Modulators", [this, target] { removeModulators(-1, target); }, anyToTarget);
        menu->addSeparator();
    }

    addLambdaItem(menu, "Reset Control", [this, tag] {
        const vst3::ParamID resetId = getParamIdForTag(tag);
        controller_->beginEdit(resetId);
        resetParamToDefault(tag);
        controller_->endEdit(resetId);
    });

    vst3::Parameter* parameter = controller_->getParameterObject(id);
    if (parameter->getInfo().flags & vst3::ParameterInfo::kCanAutomate) {
        // The automation flag is tested on the control's own parameter, but learnability and the
        // CC number belong to the resolved one.
        const vst3::ParamID learnId = controller_->resolveProxyParamID(id);
        NorvaParameter* learnable = norvaParameterOf(controller_, learnId);
        if (learnable && learnable->isMidiLearnable()) {
            const int32_t number = learnable->getMidiCC();
            INorvaController* controller = controller_;
            const DSPMessageSender* dsp = sender_;
            UndoManager* undo = undo_;
            // A negative number means that no CC is assigned. Choosing the entry only announces
            // the parameter to the processor, so the undo action is recorded without a number.
            if (number < 0) {
                addLambdaItem(menu, "MIDI Learn", [dsp, controller, undo, learnId] {
                    if (dsp)
                        dsp->sendMIDILearnTag(static_cast<int32_t>(learnId));
                    if (undo)
                        undo->addAction(std::make_unique<MIDILearnUndoAction>(dsp, controller, learnId));
                });
            } else {
                char text[64];
                std::snprintf(text, sizeof(text), "MIDI Learn: CC %i", number);
                addLambdaItem(menu, text, {});
                // The undo lambda carries the number because removal clears it: if CC 74 is
                // removed, undo assigns 74 again.
                addLambdaItem(menu, "Remove MIDI CC", [controller, undo, learnId, number] {
                    performStep(
                        undo, [controller, learnId] { controller->learnMidiCC(learnId, -1, true); },
                        [controller, learnId, number] { controller->learnMidiCC(learnId, number, true); });
                });
            }
        }
    }

    // The tick and the choice between mapping and unmapping use the same state. Both methods
    // record their own undo step, so performStep is not used here.
    if (controller_->isFXParamID(id)) {
        const bool mapped = controller_->isFXParamMappedToProxy(id);
        addLambdaItem(
            menu, "Automate",
            [this, id, mapped] {
                if (mapped)
                    unmapFXParameterFromProxy(id);
                else
                    mapFXParameterToProxy(id);
            },
            true, mapped);
    }

    NorvaParameter* own = norvaParameterOf(controller_, id);
    if (own && own->isLockable()) {
        const bool locked = own->isLocked();
        INorvaController* controller = controller_;
        UndoManager* undo = undo_;
        // Parameter 0 of an oscillator or voice filter locks the whole module instead of itself.
        // `type` is captured as a string so that the name is still there when the entry is chosen.
        if (paramIndex == 0 && (type == "Oscillator" || type == "VoiceFilter")) {
            addLambdaItem(
                menu, "Lock Module",
                [controller, undo, type, moduleIndex, locked] {
                    performStep(
                        undo,
                        [controller, type, moduleIndex, locked] {
                            controller->setModuleLock(type.c_str(), moduleIndex, !locked, true, true);
                        },
                        [controller, type, moduleIndex, locked] {
                            controller->setModuleLock(type.c_str(), moduleIndex, locked, true, true);
                        });
                },
                true, locked);
        } else if (!(type == "ModSlot" && paramIndex > 2) &&
                   !(type == "LFO" && std::find(kLFORateGroupIndices.begin(), kLFORateGroupIndices.end(),
                                                paramIndex) != kLFORateGroupIndices.end())) {
            // ModSlot parameters above index 2 and the LFO rate group do not get here: index 8 of
            // an LFO has no lock entry of its own. Undo writes back the `locked` state read
            // earlier instead of toggling.
            addLambdaItem(
                menu, "Lock Parameter",
                [controller, undo, id, locked] {
                    performStep(
                        undo, [controller, id, locked] { controller->setParamLock(id, !locked, true, true); },
                        [controller, id, locked] { controller->setParamLock(id, locked, true, true); });
                },
                true, locked);
        }
    }

    addParamLinkingMenuItems(menu, id);

    if (type == "Macro" && isModSourceInUse(moduleIndex)) {
        // Passes a list holding just the macro that the control belongs to.
        addLambdaItem(menu, "Apply and Delete Macro",
                      [this, moduleIndex] { consolidateMacros({moduleIndex}); });
    }
    return menu;
}
