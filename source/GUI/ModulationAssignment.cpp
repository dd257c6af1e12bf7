// Assigning modulation sources to parameters from the editor's pages: which source may modulate
// which parameter, the assignment with its undo step, and the snapshots that restore mod slots.
#include "source/GUI/Pages/PageParams.h"
#include "source/GUI/ModulationAssignment.h"

#include "sdk/gui/frame/CFrame.h"
#include "source/Core/Math/CurveShapeTable.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlotSources.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/NorvaSubController.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/Parameters/ParamIds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>

using namespace vgui;

namespace {

// Source numbers are positions in modSourceNames, so macro n (from 0) is source 25 + n, and the
// eight macros fill 25 to 32.
constexpr int32_t kFirstMacroSource = 25;
constexpr int32_t kNumMacros = 8;
// Value parameter of the first macro. The next macros follow in steps of 1000, so the macro with
// index 2 has id 7002000.
constexpr vst3::ParamID kFirstMacroValueID = 7000000;
constexpr vst3::ParamID kFirstLFOModeID = 104000005;
constexpr vst3::ParamID kFirstLFOTypeID = 104000013;
// Source that consolidate puts in place of a macro when the slot's auxiliary source has to keep
// working.
constexpr int32_t kFixedSource = 38;
// Arp parameters with a copy in each arp clip.
constexpr vst3::ParamID kFirstArpClipParamID = 113000000;
constexpr int32_t kNumArpClips = 12;
constexpr int32_t kLastArpClipIndex = 40;
constexpr int32_t kOscCoarsePitchIndex = 6;
// LFO n is source 6 + n, its Y output 39 + n.
constexpr int32_t kFirstLFOSource = 6;
constexpr int32_t kFirstLFOYSource = 39;
constexpr int32_t kNumLFOs = 10;
// LFO modes.
constexpr int32_t kLFOFree = 0;
// Highest mode number. With modes 0 to 2, the normalized value is the mode times 0.5, which the
// undo in assignModSource relies on.
constexpr int32_t kLFOEnvelope = 2;

// The result is a position in the list from getModDestinationIDs, not a parameter id. It is -1
// when the shared data or the matrix does not exist, the same value that marks a slot without a
// destination.
int32_t destinationIndexOf(const NorvaDSPSharedData* shared, int32_t slot)
{
    return shared && shared->modMatrix ? shared->modMatrix->slotDestinationPosition(slot) : -1;
}

using page_params::normalizedOf;

// A parameter that does not exist reads as 0.0. The callers then take their zero case:
// canModulateParam applies the wavetable rules and isXYModSource answers false.
double plainOf(INorvaController* controller, vst3::ParamID id)
{
    vst3::Parameter* parameter = controller->getParameterObject(id);
    return parameter ? parameter->toPlain(parameter->getNormalized()) : 0.0;
}

// A parameter set as one whole host gesture.
void setWithGesture(INorvaController* controller, vst3::ParamID id, double normalized)
{
    controller->beginEdit(id);
    controller->setParamAndPerformEdit(id, normalized);
    controller->endEdit(id);
}

// Sets a value and reports it to the host when the controller took it.
void setAndPerform(INorvaController* controller, vst3::ParamID id, double normalized)
{
    // The value is read back after setting, so the host is told what the controller now holds,
    // which need not equal the value asked for. A refused value is not reported.
    if (controller->setParamNormalized(id, normalized) == vst3::kResultOk)
        controller->performEdit(id, controller->getParamNormalized(id));
}

// The LFO a source belongs to (its main or Y output), or -1.
int32_t lfoOfSource(int32_t source)
{
    // Both outputs of an LFO lead to the same index: sources 8 and 41 each give 2. Callers can
    // thus treat use of either output as use of the LFO.
    if (source >= kFirstLFOSource && source < kFirstLFOSource + kNumLFOs)
        return source - kFirstLFOSource;
    if (source >= kFirstLFOYSource && source < kFirstLFOYSource + kNumLFOs)
        return source - kFirstLFOYSource;
    return -1;
}

bool isClipModule(const char* type)
{
    return type && (std::strcmp(type, "ClipPlayer") == 0 || std::strcmp(type, "MidiClip") == 0 ||
                    std::strcmp(type, "Arp") == 0);
}

bool isPointModBus(const char* type)
{
    return type && std::strcmp(type, "LFOPointModBus") == 0;
}

}  // namespace

// A slot's parameters lie in two id blocks: indices 0 and 1 from 6000000, the rest from 106000000,
// with 1000 ids per slot. Slot 3 gives 6003001 for index 1 and 106003002 for index 2. A slot or
// index out of range gives kNoParamID.
ParamID modSlotParamID(int32_t slot, int32_t index)
{
    if (slot < 0 || slot >= NorvaSubController::kNumModSlots || index < 0 || index >= kNumModSlotParams)
        return kNoParamID;
    const auto base = index < 2 ? vst3::ParamID{6000000} : vst3::ParamID{106000000};
    return base + 1000u * static_cast<vst3::ParamID>(slot) + static_cast<vst3::ParamID>(index);
}

// The order is fixed by the source numbers: a name's position is the number stored in slots and
// sent to the DSP, and the constants above depend on it. Entry 0 stands for no source, the value a
// cleared slot receives.
const std::array<const char*, kNumModSources> modSourceNames = {
    "\xE2\x80\x94",    "Mod Wheel",     "Env 1",
    "Env 2",           "Env 3",         "Env 4",
    "LFO 1",           "LFO 2",         "LFO 3",
    "LFO 4",           "LFO 5",         "LFO 6",
    "LFO 7",           "LFO 8",         "LFO 9",
    "LFO 10",          "Velo",          "Note#",
    "Aftertouch",      "Poly Aftertch", "Noise OSC",
    "NoteOn Rand1",    "NoteOn Rand2",  "NoteOn Alt.",
    "NoteOn Alt.2",    "Macro 1",       "Macro 2",
    "Macro 3",         "Macro 4",       "Macro 5",
    "Macro 6",         "Macro 7",       "Macro 8",
    "Pitch Bend",      "Expr X (Pan)",  "Expr Y (Timbre)",
    "Expr Z (Press.)", "Rel. Velo",     "Fixed",
    "LFO 1 Y",         "LFO 2 Y",       "LFO 3 Y",
    "LFO 4 Y",         "LFO 5 Y",       "LFO 6 Y",
    "LFO 7 Y",         "LFO 8 Y",       "LFO 9 Y",
    "LFO 10 Y",        "OSC A",         "OSC B",
    "OSC C",           "SUB OSC",       "Filter 1",
    "Filter 2",        "Active Voices", "Voice Mod 1",
    "Voice Mod 2",     "Voice Index",   "NoteOn Rand (Discrete)",
};

const char* modSourceName(int32_t source)
{
    return source >= 0 && source < kNumModSources ? modSourceNames[static_cast<size_t>(source)] : "";
}

LFOCurveData straightCurve()
{
    LFOCurveData curve;
    curve.loopbackPointNum = kNoLoopbackPoint;
    curve.resetToLinear();
    return curve;
}

RecordBytes<record_size::kLFOCurveData> curveBytes(const LFOCurveData& curve)
{
    return std::as_bytes(std::span<const LFOCurveData, 1>(&curve, 1));
}

// Reads the live routing from the data shared with the DSP. If the source table does not exist,
// both sources read as 0 while the destination is still looked up. The relaxed loads give whole
// values but put the main and auxiliary reads in no order with other memory.
ModSlotRouting modSlotRouting(const NorvaDSPSharedData* shared, int32_t slot)
{
    if (slot < 0 || slot >= NorvaSubController::kNumModSlots)
        return {};
    if (!shared || !shared->modSlotSources)
        return {0, 0, destinationIndexOf(shared, slot)};
    const auto s = static_cast<size_t>(slot);
    return {shared->modSlotSources->main[s].load(std::memory_order_relaxed),
            shared->modSlotSources->aux[s].load(std::memory_order_relaxed), destinationIndexOf(shared, slot)};
}

// Clears a slot in two parts, because its settings are parameters while its routing is reached by
// message: defaults first, then sources 0 and destination -1. Without a sender the routing stays
// as it was.
void resetModSlotParams(const DSPMessageSender* dsp, INorvaController* controller, int32_t slot)
{
    for (int32_t index = 0; index < kNumModSlotParams; ++index) {
        const vst3::ParamID id = modSlotParamID(slot, index);
        if (vst3::Parameter* parameter = controller->getParameterObject(id))
            setAndPerform(controller, id, parameter->getInfo().defaultNormalizedValue);
    }
    if (dsp)
        dsp->sendModMatrixAssign(slot, 0, 0, -1);
}

void toggleModSlotBypassParam(INorvaController* controller, ParamID bypassId)
{
    vst3::Parameter* bypass = controller->getParameterObject(bypassId);
    if (!bypass)
        return;
    const bool on = bypass->toPlain(bypass->getNormalized()) != 0.0;
    controller->setParamAndPerformEdit(bypassId, bypass->toNormalized(on ? 0.0 : 1.0));
}

// Runs the change at once and then records it, so perform has to be repeatable for redo. Both
// functions outlive this call, and the lambdas passed in must therefore hold copies of local data,
// not references.
void performAsOneStep(UndoManager* undo, const std::function<void()>& perform, std::function<void()> undoFn)
{
    if (!undo) {
        perform();
        return;
    }
    {
        // The busy scope covers just the change itself. The inner braces end it before
        // addLambdaAction runs; without them the step would be recorded while the manager is still
        // marked busy by this function.
        UndoManager::BusyScope busy(*undo);
        perform();
    }
    undo->addLambdaAction(perform, std::move(undoFn));
}

// --- Which source may modulate what --------------------------------------------------------------

bool NorvaSubController::canModulateParam(int32_t source, vst3::ParamID id)
{
    // A macro may not modulate its own value: source 27 is refused for id 7002000. Another macro
    // may still drive that value.
    if (source >= kFirstMacroSource && source < kFirstMacroSource + kNumMacros &&
        id == kFirstMacroValueID + 1000u * static_cast<vst3::ParamID>(source - kFirstMacroSource))
        return false;
    int32_t osc = -1;
    // Oscillator parameters also lie in two id blocks, and the thousands give the oscillator:
    // 1003007 and 101003007 both belong to oscillator 3. An id outside these blocks has no
    // restriction by type.
    if (id >= 1000000u && id - 1000000u <= 4054u)
        osc = static_cast<int32_t>((id - 1000000u) / 1000u);
    else if (id >= 101000000u && id - 101000000u <= 4059u)
        osc = static_cast<int32_t>((id - 101000000u) / 1000u);
    else
        return true;
    // The rules follow the oscillator's present type, so the answer for the same source and id can
    // change when the user switches the type.
    const auto type =
        static_cast<int32_t>(plainOf(controller_, 101000033u + 1000u * static_cast<vst3::ParamID>(osc)));
    const int32_t index = oscillatorParamIndexFromID(id);
    switch (type) {
    case 4:  // Spectral
        return true;
    case 3:  // Granular: not the unison warps
        return index != 31 && index != 32;
    case 2:  // Sample: not the position
        return index != 16;
    case 1:  // MultiSample: the start, else as a wavetable
        if (index == 10)
            return true;
        [[fallthrough]];
    default:  // Wavetable: not the start, end, scan, loop and slicing, span and random start
        // Type 1 has already returned for index 10, so when it falls through to here the range
        // blocks 11 to 23, plus 29 and 30.
        return !(index >= 10 && index <= 23) && index != 29 && index != 30;
    }
}

// --- Assignment ----------------------------------------------------------------------------------

void NorvaSubController::assignModSourceToTag(int32_t source, vst3::ParamID id)
{
    // The first view that is attached to a frame supplies the mouse state. If none is attached,
    // the modifiers count as 0 and the assignment is made without transfer.
    CFrame* frame = nullptr;
    for (CView* view : getViews())
        if ((frame = view->getFrame()))
            break;
    const int32_t modifiers = frame ? frame->getCurrentMouseButtons().getModifierState() : 0;
    // The comparison is for equality, so Alt has to be the sole modifier; Alt together with Shift
    // makes a normal assignment.
    assignModSource(sender_, controller_, source, id, undo_, modifiers == kAlt);
}

void NorvaSubController::assignModSource(const DSPMessageSender* dsp, INorvaController* controller,
                                         int32_t source, vst3::ParamID id, UndoManager* undo, bool transfer)
{
    if (source == -1 || !controller->getParameterObject(id))
        return;
    const auto& destinations = controller->getModDestinationIDs();
    const auto found = std::find(destinations.begin(), destinations.end(), id);
    if (found == destinations.end())
        return;
    // The slot stores the position of the parameter in this list, so the number compared and sent
    // below is meaningful only with the same list order.
    const auto destination = static_cast<int32_t>(found - destinations.begin());
    const NorvaDSPSharedData* shared = controller->getDSPSharedData();
    // The same source on the same destination is not assigned twice. The test looks at main
    // sources, so a slot that names the source as its auxiliary does not block a new one. It comes
    // before the search for a free slot, so a repeated assignment raises no alert even when the
    // matrix is full.
    for (int32_t slot = 0; slot < kNumModSlots; ++slot)
        if (const ModSlotRouting routing = modSlotRouting(shared, slot);
            routing.main == source && routing.destination == destination)
            return;
    const int32_t slot = controller->findFreeModSlot();
    if (slot == -1) {
        controller->alert("The Mod Matrix is Full",
                          "Assignment cannot be made because all mod matrix slots are in use.");
        return;
    }

    // A clip or arp parameter follows its LFO only when the LFO runs freely: an LFO that drives
    // nothing yet is switched to Free.
    std::function<void()> toFree;
    // Both functions stay empty when the LFO mode is left alone; the undo and redo lambdas test
    // for that before calling them.
    std::function<void()> toOldMode;
    const int32_t lfo = lfoOfSource(source);
    if (isClipModule(moduleTypeFromParamID(id)) && lfo != -1) {
        bool used = false;
        // Looks for either output of the LFO as main or auxiliary source in the slots; for LFO
        // index 2 that is source 8 or 41. This has to happen before the new assignment is sent, or
        // the LFO could count as used because of it.
        for (int32_t s = 0; s < kNumModSlots && !used; ++s) {
            const ModSlotRouting sources = modSlotRouting(shared, s);
            for (int32_t named : {sources.main, sources.aux})
                used = used || named == lfo + kFirstLFOSource || named == lfo + kFirstLFOYSource;
        }
        const vst3::ParamID modeId = kFirstLFOModeID + 1000u * static_cast<vst3::ParamID>(lfo);
        // Rounded and clamped to 0 to 2 so that the old mode can be turned back into a normalized
        // value: mode 1 becomes 0.5 and mode 2 becomes 1.0.
        const int32_t mode = std::clamp(static_cast<int32_t>(std::lround(plainOf(controller, modeId))),
                                        kLFOFree, kLFOEnvelope);
        if (!used && mode != kLFOFree && controller->getParameterObject(modeId)) {
            toFree = [controller, modeId] { controller->setParamAndPerformEdit(modeId, 0.0); };
            toOldMode = [controller, modeId, mode] {
                controller->setParamAndPerformEdit(modeId, mode * 0.5);
            };
            toFree();
        }
    }
    // Taken before the assignment, since a transfer moves the parameter to its rest value and undo
    // needs the value from before.
    const double previous = normalizedOf(controller, id);
    applyModSourceAssignment(dsp, controller, source, id, destination, slot, transfer);
    if (!undo)
        return;
    // Redo uses the slot chosen here instead of searching again, which works because undo has
    // cleared that slot. The sender and controller are held as plain pointers, so they must live
    // as long as the recorded action.
    undo->addLambdaAction(
        [dsp, controller, source, id, destination, slot, transfer, toFree] {
            if (toFree)
                toFree();
            applyModSourceAssignment(dsp, controller, source, id, destination, slot, transfer);
        },
        [dsp, controller, id, slot, previous, toOldMode] {
            // The modulation is removed first, then the base value returns. The comparison spares
            // the host a gesture when the assignment had not moved the parameter.
            resetModSlotParams(dsp, controller, slot);
            if (normalizedOf(controller, id) != previous)
                setWithGesture(controller, id, previous);
            if (toOldMode)
                toOldMode();
        });
}

void NorvaSubController::applyModSourceAssignment(const DSPMessageSender* dsp, INorvaController* controller,
                                                  int32_t source, vst3::ParamID id, int32_t destination,
                                                  int32_t slot, bool transfer)
{
    vst3::Parameter* parameter = controller->getParameterObject(id);
    const char* type = moduleTypeFromParamID(id);
    const double value = parameter ? parameter->getNormalized() : 0.0;
    // Decides between a bipolar and a unipolar slot. A parameter exactly at its middle can swing
    // both ways, so it gets a bipolar source.
    bool centred = isPointModBus(type) || (parameter && value == 0.5);
    double amount = 1.0;
    if (transfer && !isPointModBus(type) && parameter) {
        // A transfer turns the parameter's value into modulation depth. Depth is 2 * amount - 1,
        // so 0.5 means none. A value of 0.8 with rest 0 gives amount 0.9, depth 0.8; a value of
        // 0.2 with rest 0.5 gives 0.35, depth -0.3. A unipolar source at its maximum thus brings
        // back the old value.
        const double rest = parameter->getInfo().defaultNormalizedValue == 0.5 ? 0.5 : 0.0;
        amount = (value - rest + 1.0) * 0.5;
        setWithGesture(controller, id, rest);
        centred = false;
    } else {
        if (Prefs::instance().getBool(Prefs::Bool::ModAssignmentsAutoRange)) {
            // Fits the depth to the room above the value: 0.4 gives amount 0.8, depth 0.6, which
            // just reaches 1.0. In the middle, 0.75 is raised to 1.0, full depth, because a
            // bipolar source moves by half to each side.
            amount = 1.0 - value * 0.5;
            if (centred)
                amount = 2.0 * amount - 0.5;
        }
        amount = std::min(amount, 1.0);
        // A parameter at its maximum gives exactly 0.5, which would be a slot without depth. The
        // small offset keeps a depth of 0.002.
        if (amount == 0.5)
            amount = 0.501;
    }
    // These two kinds of target replace the amount computed above with a fixed one: 0.59375 is a
    // depth of 0.1875, and 0.75 is a depth of 0.5.
    if (type && std::strcmp(type, "Oscillator") == 0 &&
        oscillatorParamIndexFromID(id) == kOscCoarsePitchIndex)
        amount = 0.59375;
    else if (isPointModBus(type))
        amount = 0.75;
    // The settings are made before the routing is sent. The slot's other parameters, such as its
    // curves and output, are not touched, so a free slot is expected to hold their defaults.
    controller->setParamAndPerformEdit(modSlotParamID(slot, kModSlotAmount), amount);
    controller->setParamAndPerformEdit(modSlotParamID(slot, kModSlotBipolar), centred ? 1.0 : 0.0);
    controller->setParamAndPerformEdit(modSlotParamID(slot, kModSlotBypass), 0.0);
    controller->setParamAndPerformEdit(modSlotParamID(slot, kModSlotAuxInverted), 0.0);
    if (dsp)
        dsp->sendModMatrixAssign(slot, source, 0, destination);
}

// --- Snapshots, removal and bypass ---------------------------------------------------------------

ModSlotSnapshot captureModSlot(INorvaController* controller, int32_t slot)
{
    // The slot number must be valid, because the curve table is indexed with it directly;
    // makeModMatrixRestoreLambda filters its list for this reason.
    const NorvaDSPSharedData* shared = controller->getDSPSharedData();
    ModSlotSnapshot snapshot;
    snapshot.slot = slot;
    const ModSlotRouting sources = modSlotRouting(shared, slot);
    snapshot.source = sources.main;
    snapshot.auxSource = sources.aux;
    snapshot.destination = destinationIndexOf(shared, slot);
    for (int32_t index = 0; index < kNumModSlotParams; ++index)
        snapshot.values[static_cast<size_t>(index)] = normalizedOf(controller, modSlotParamID(slot, index));
    // Both curves, whether or not their switch is on: a later undo or paste may turn it on again.
    for (size_t curve = 0; curve < 2; ++curve) {
        const LFOCurveData* data = shared ? shared->modSlotCurves[static_cast<size_t>(slot)][curve] : nullptr;
        // The curve is copied out of the shared data, so later edits do not change the snapshot.
        // Copies of the snapshot share this one constant curve.
        if (data)
            snapshot.curves[curve] = std::make_shared<const LFOCurveData>(*data);
    }
    return snapshot;
}

// The target slot and destination are arguments of their own, so a snapshot can be applied to a
// different slot than the one it came from. A curve that was not captured is not sent, which
// leaves the target's curve as it is.
void applyModSlotSnapshot(const DSPMessageSender* dsp, INorvaController* controller,
                          const ModSlotSnapshot& snapshot, int32_t slot, int32_t destination)
{
    if (dsp)
        dsp->sendModMatrixAssign(slot, snapshot.source, snapshot.auxSource, destination);
    for (int32_t index = 0; index < kNumModSlotParams; ++index)
        setAndPerform(controller, modSlotParamID(slot, index), snapshot.values[static_cast<size_t>(index)]);
    for (size_t curve = 0; curve < 2; ++curve)
        if (dsp && snapshot.curves[curve])
            dsp->sendCurveEditData("ModSlot", slot, static_cast<int32_t>(curve),
                                   curveBytes(*snapshot.curves[curve]));
}

std::function<void()> NorvaSubController::makeModMatrixRestoreLambda(INorvaController* controller,
                                                                     const DSPMessageSender* dsp,
                                                                     const std::vector<int32_t>& slots)
{
    // The slots are captured now, not when the lambda runs, so callers have to ask for it before
    // they change anything. Slot numbers out of range are skipped.
    std::vector<ModSlotSnapshot> snapshots;
    for (int32_t slot : slots)
        if (slot >= 0 && slot < kNumModSlots)
            snapshots.push_back(captureModSlot(controller, slot));
    return [dsp, controller, snapshots = std::move(snapshots)] {
        for (const ModSlotSnapshot& snapshot : snapshots)
            applyModSlotSnapshot(dsp, controller, snapshot, snapshot.slot, snapshot.destination);
    };
}

void NorvaSubController::removeModulators(int32_t source, vst3::ParamID id)
{
    const std::vector<int32_t> slots = slotsOf(source, id);
    if (slots.empty())
        return;
    // The restore lambda has to be made before the removal, while the slots still hold their
    // settings.
    auto restore = makeModMatrixRestoreLambda(controller_, sender_, slots);
    const DSPMessageSender* dsp = sender_;
    INorvaController* controller = controller_;
    auto remove = [dsp, controller, slots] {
        for (int32_t slot : slots)
            resetModSlotParams(dsp, controller, slot);
    };
    performAsOneStep(undo_, remove, std::move(restore));
}

// Each matching slot is switched on its own, so slots in different states stay different: one on
// and one off become one off and one on.
void NorvaSubController::toggleModSlotBypass(int32_t source, vst3::ParamID id)
{
    for (int32_t slot : slotsOf(source, id))
        toggleModSlotBypassParam(controller_, modSlotParamID(slot, kModSlotBypass));
}

void NorvaSubController::showModSourceTab(DragEventData data)
{
    const int32_t source = getDraggedModSource(data.drag);
    if (source < 0)
        return;
    // The source itself is selected first, then the tab that edits it, counted from 0: source 9
    // selects LFO tab 3, and source 17 selects scalar curve 1. Sources outside the ranges below
    // leave the tabs alone.
    setParamPlainValue(static_cast<int32_t>(kSelectedModSourceID), source);
    if (source >= 2 && source <= 5)
        setParamPlainValue(static_cast<int32_t>(kSelectedEnvID), source - 2);
    else if (source >= 6 && source <= 15)
        setParamPlainValue(static_cast<int32_t>(kSelectedLFOID), source - 6);
    else if (source == 16 || source == 17)
        setParamPlainValue(static_cast<int32_t>(kSelectedScalarCurveID), source - 16);
}

// Takes a macro index, not a source number. A slot counts even if it has no destination, unlike in
// findFirstUnassignedLFO.
bool NorvaSubController::isModSourceInUse(int32_t macro) const
{
    if (macro < 0)
        return false;
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
        const ModSlotRouting sources = modSlotRouting(shared, slot);
        if (sources.main == macro + kFirstMacroSource || sources.aux == macro + kFirstMacroSource)
            return true;
    }
    return false;
}

void NorvaSubController::setModSlotAux(const DSPMessageSender* dsp, INorvaController* controller,
                                       UndoManager* undo, int32_t source, vst3::ParamID id, int32_t aux)
{
    const NorvaDSPSharedData* shared = controller->getDSPSharedData();
    std::vector<std::pair<int32_t, int32_t>> slots;
    for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
        const ModSlotRouting sources = modSlotRouting(shared, slot);
        // The old auxiliary source is kept per slot, since the matching slots can differ: with 0
        // in one and 2 in another, undo gives each its own value back.
        if (sources.main == source && controller->getModSlotDestinationID(slot) == id)
            slots.emplace_back(slot, sources.aux);
    }
    if (!dsp || slots.empty())
        return;
    const auto perform = [dsp, slots, aux] {
        for (const auto& [slot, previous] : slots)
            dsp->sendModMatrixValue(slot, DSPMessageSender::ModMatrixField::AuxSource, aux);
    };
    performAsOneStep(undo, perform, [dsp, slots] {
        for (const auto& [slot, previous] : slots)
            dsp->sendModMatrixValue(slot, DSPMessageSender::ModMatrixField::AuxSource, previous);
    });
}

// Marks the LFOs named by slots with a destination, through either output and in either role. With
// sources 6 and 40 in use, LFOs 0 and 1 are marked and the answer is 2. It is -1 when the ten are
// taken.
int32_t NorvaSubController::findFirstUnassignedLFO() const
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    std::array<bool, kNumLFOs> used{};
    for (int32_t slot = 0; slot < kNumModSlots; ++slot) {
        if (destinationIndexOf(shared, slot) == -1)
            continue;
        const ModSlotRouting sources = modSlotRouting(shared, slot);
        for (int32_t named : {sources.main, sources.aux})
            if (const int32_t lfo = lfoOfSource(named); lfo != -1)
                used[static_cast<size_t>(lfo)] = true;
    }
    const auto free = std::find(used.begin(), used.end(), false);
    return free == used.end() ? -1 : static_cast<int32_t>(free - used.begin());
}

// A Y output counts as such a source by its number alone, while for a main output the type of the
// LFO decides.
bool NorvaSubController::isXYModSource(int32_t source) const
{
    if (source >= kFirstLFOYSource && source < kFirstLFOYSource + kNumLFOs)
        return true;
    if (source < kFirstLFOSource || source >= kFirstLFOSource + kNumLFOs)
        return false;
    const auto type = static_cast<int32_t>(
        plainOf(controller_, kFirstLFOTypeID + 1000u * static_cast<vst3::ParamID>(source - kFirstLFOSource)));
    return type >= 1 && type <= 3;  // Path, Lorenz, Rossler
}

// --- Consolidating macros ------------------------------------------------------------------------

namespace {

// A value shaped by one of the shared curves, chosen by a slot's curve parameter (0.5 is straight).
double shapeByCurve(double value, double curveParameter)
{
    // The parameter picks the nearest row, 0.5 giving row 128, and the value the nearest of 2048
    // columns. The straight row returns the value itself, free of the table's steps.
    const int32_t row = std::clamp(static_cast<int32_t>(std::floor(curveParameter * 256. + 0.5)), 0,
                                   CurveShapeTable::kRows - 1);
    if (row == CurveShapeTable::kLinearRow)
        return value;
    const auto column = static_cast<int32_t>(std::floor(std::clamp(value, 0., 1.) * 2047. + 0.5));
    return CurveShapeTable::instance().valueDouble(row, column);
}

using RecordedValues = std::vector<std::pair<vst3::ParamID, double>>;

void setRecorded(INorvaController* controller, RecordedValues& recorded, vst3::ParamID id, double normalized)
{
    // The old value has to be recorded before the write. An id may enter the list several times
    // when several slots share a target.
    recorded.emplace_back(id, normalizedOf(controller, id));
    controller->setParamAndPerformEdit(id, std::clamp(normalized, 0., 1.));
}

// Bakes each macro's present effect into what its slots aim at and clears those slots; answers
// every value it changed with the value it had, in the order of the changes.
RecordedValues consolidate(const DSPMessageSender* dsp, INorvaController* controller,
                           const std::vector<int32_t>& macros)
{
    RecordedValues recorded;
    const NorvaDSPSharedData* shared = controller->getDSPSharedData();
    for (int32_t macro : macros) {
        if (macro < 0 || macro >= kNumMacros)
            continue;
        const vst3::ParamID macroId = kFirstMacroValueID + 1000u * static_cast<vst3::ParamID>(macro);
        // Read when the macro's turn comes, so the order of the list matters: if macro 0 drives
        // macro 1 and both are listed in that order, macro 1 is baked with the contribution
        // already added.
        const double g = normalizedOf(controller, macroId);
        const int32_t source = macro + kFirstMacroSource;
        for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot) {
            const vst3::ParamID amountId = modSlotParamID(slot, kModSlotAmount);
            vst3::Parameter* amount = controller->getParameterObject(amountId);
            if (!amount)
                continue;
            const double a = amount->getNormalized();
            const bool bipolar = normalizedOf(controller, modSlotParamID(slot, kModSlotBipolar)) >= 0.5;
            const bool inverted = normalizedOf(controller, modSlotParamID(slot, kModSlotAuxInverted)) >= 0.5;
            const vst3::ParamID target = controller->getModSlotDestinationID(slot);
            const ModSlotRouting sources = modSlotRouting(shared, slot);
            if (sources.main == source && target != kNoParamID) {
                if (sources.aux != 0) {
                    // The auxiliary source still moves, so the result cannot be baked into the
                    // target. The macro's share goes into the amount instead: a value of 0.25
                    // scales it by -0.5 when bipolar and by 0.25 otherwise. Scaling is done in
                    // plain units because normalized 0 is full negative depth, not none.
                    const double factor = bipolar ? 2. * g - 1. : g;
                    setRecorded(controller, recorded, amountId,
                                amount->toNormalized(amount->toPlain(a) * factor));
                    if (dsp)
                        dsp->sendModMatrixValue(slot, DSPMessageSender::ModMatrixField::Source, kFixedSource);
                    continue;
                }
                const double shaped =
                    shapeByCurve(g, normalizedOf(controller, modSlotParamID(slot, kModSlotCurveIn)));
                // The offset the slot adds at this moment. With output 1, amount 0.75 and a shaped
                // value of 0.6, it is 0.5 * 0.6 = 0.3, or 0.5 * 0.1 = 0.05 when bipolar.
                const double contribution =
                    inverted ? 0.
                             : normalizedOf(controller, modSlotParamID(slot, kModSlotOut)) * (2. * a - 1.) *
                                   (shaped - (bipolar ? 0.5 : 0.));
                // Chooses where the offset goes: -1 means an ordinary parameter, which takes it
                // directly, while an arp parameter up to the last copy index has it added to its
                // clip copies. Clip 2 with index 5 is id 113002005.
                const int32_t copyIndex = arpParamToArpClipParam(static_cast<int32_t>(target));
                if (copyIndex == -1) {
                    setRecorded(controller, recorded, target,
                                normalizedOf(controller, target) + contribution);
                } else if (copyIndex <= kLastArpClipIndex) {
                    // Each clip's copy takes the contribution on top of its own value.
                    for (int32_t clip = 0; clip < kNumArpClips; ++clip) {
                        const vst3::ParamID copy = kFirstArpClipParamID +
                                                   1000u * static_cast<vst3::ParamID>(clip) +
                                                   static_cast<vst3::ParamID>(copyIndex);
                        if (controller->getParameterObject(copy))
                            setRecorded(controller, recorded, copy,
                                        normalizedOf(controller, copy) + contribution);
                    }
                }
                // These resets are not in the recorded list; the slot snapshots taken by
                // consolidateMacros bring them back on undo.
                resetModSlotParams(dsp, controller, slot);
            } else if (sources.aux == source) {
                // Here the macro scales another source, so that source stays and the macro's
                // factor moves into the amount. A shaped value of 0.3 gives factor 0.3, or 0.7
                // when inverted.
                const double c =
                    shapeByCurve(g, normalizedOf(controller, modSlotParamID(slot, kModSlotAuxCurve)));
                const double factor = inverted ? 1. - c : c;
                setRecorded(controller, recorded, amountId,
                            amount->toNormalized(amount->toPlain(a) * factor));
                if (dsp)
                    dsp->sendModMatrixValue(slot, DSPMessageSender::ModMatrixField::AuxSource, 0);
            }
        }
        // Zeroed after its slots are done, since its effect now sits in the targets and amounts.
        setRecorded(controller, recorded, macroId, 0.);
    }
    return recorded;
}

}  // namespace

void NorvaSubController::consolidateMacros(const std::vector<int32_t>& macros)
{
    std::vector<int32_t> all(kNumModSlots);
    for (int32_t slot = 0; slot < kNumModSlots; ++slot)
        all[static_cast<size_t>(slot)] = slot;
    // Taken before consolidate runs. Every slot is included because the slots to be changed are
    // found only during the run.
    auto restore = makeModMatrixRestoreLambda(controller_, sender_, all);
    const RecordedValues recorded = consolidate(sender_, controller_, macros);
    if (!undo_)
        return;
    const DSPMessageSender* dsp = sender_;
    INorvaController* controller = controller_;
    // Redo computes the consolidation anew from the values it finds, so it depends on undo having
    // restored the slots, targets and macros.
    undo_->addLambdaAction([dsp, controller, macros] { consolidate(dsp, controller, macros); },
                           [controller, restore, recorded] {
                               // The slots come back first; the recorded list then restores what
                               // lies outside them, such as targets, clip copies and macro values.
                               restore();
                               // Newest first: a value changed twice ends at the value it had
                               // before the first change.
                               for (auto change = recorded.rbegin(); change != recorded.rend(); ++change)
                                   if (controller->setParamNormalized(change->first, change->second) ==
                                       vst3::kResultOk)
                                       controller->performEdit(change->first, change->second);
                           });
}
