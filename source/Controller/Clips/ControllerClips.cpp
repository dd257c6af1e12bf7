/*
 * Gives clip-player clips and arp patterns the behaviour that differs from their common clip base:
 * parameter tables, page parameters, row and lane rules, labels and edits. Most overrides settle a
 * special case and pass everything else to the base. Which clip is being edited, and how a slot's
 * parameters stand, is read from the controller's parameter objects at each call, so nothing of it
 * is cached here. Where a parameter object is missing, the methods fall back to a fixed answer or
 * to the default in the parameter table. Edits that the processor must follow go out through the
 * message sender, which may be null.
 */
#include "source/Controller/Clips/ControllerClips.h"

#include "source/Controller/INorvaController.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Files/TextFunctions.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/Core/State/ModuleParam.h"
#include "source/Modules/Clips/ClipEditAction.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"
#include "source/Parameters/ParamIds.h"

namespace {

// The kind of a clip stop that ends every kind of play of the slot.
constexpr int32_t kStopAllKinds = 5;

}  // namespace

const ControllerClipBase::SlotParams& ControllerMidiClip::slotParams() const
{
    // Built once, on the first call, and shared by every clip of this class, so the returned
    // reference stays valid after the clip itself is gone.
    static const SlotParams params{static_cast<int32_t>(midiClipParamSpecs().size()), &makeMidiClipParamID,
                                   &MidiClipParamNames, &midiClipParamSpecs()};
    return params;
}

// The stop goes out before the base empties the clip, and it does so whatever `send` says. Slot
// 12, the recording clip, and clips with a negative slot skip the message and are only cleared.
void ControllerMidiClip::clearClip(bool resetView, bool send)
{
    if (const DSPMessageSender* sender = messageSender();
        sender && slotIndex() >= 0 && slotIndex() < kNumSlotClips) {
        ClipEvent stop;
        stop.slot = slotIndex();
        stop.velocity = 0.0f;
        stop.first = kStopAllKinds;
        stop.flag2 = 1;  // stop even without a note gate
        stop.flag3 = 1;  // cut the notes
        // The span views the local `stop` and is valid only until this block ends.
        sender->sendClipEvent(std::as_bytes(std::span<const ClipEvent, 1>(&stop, 1)));
    }
    ControllerClipBase::clearClip(resetView, send);
}

namespace {

constexpr ParamID kSelectedClipParamID = 408000000;
constexpr ParamID kShowMacroAutomationParamID = 408000028;
constexpr ParamID kFocusMacroParamID = 408000029;
constexpr ParamID kActiveArpClipParamID = 112000015;

// The clip player page's grid division, scroll and note fold, and its trigger octave.
constexpr ControllerClipBase::PageParams kClipPlayerPage{408000005, 408000006, 408000010, 110000005};
// The arp page's, and the arpeggiator's trigger octave.
constexpr ControllerClipBase::PageParams kArpPage{400000002, 400000003, 400000007, 112000017};

constexpr int32_t kModWheelBipolarIndex = 32;
constexpr int32_t kMacro1BipolarIndex = 33;
constexpr int32_t kModWheelLane = 1;

// Whether the parameter's plain value, cut to an integer, is `slot`.
bool parameterNamesSlot(INorvaController* controller, ParamID id, int32_t slot)
{
    const vst3::Parameter* parameter = controller ? controller->getParameterObject(id) : nullptr;
    // The cast drops the fraction instead of rounding: a plain value of 2.9 names slot 2. A
    // missing controller or parameter names no slot.
    return parameter && static_cast<int32_t>(parameter->toPlain(parameter->getNormalized())) == slot;
}

}  // namespace

bool ControllerMidiClip::isEditedClip() const
{
    return parameterNamesSlot(controller(), kSelectedClipParamID, slotIndex());
}

bool ControllerMidiClip::isMacroAutomationShown(bool forEditing) const
{
    // This test also guards the calls below: it is true only when there is a controller, so
    // controller() can be dereferenced without another check.
    if (!isEditedClip())
        return false;
    const vst3::Parameter* shown = controller()->getParameterObject(kShowMacroAutomationParamID);
    if (!shown || shown->getNormalized() != 1.0)
        return false;
    const vst3::Parameter* focus = controller()->getParameterObject(kFocusMacroParamID);
    // A focused macro matters only when asked for editing. With the focus parameter above 0 the
    // lanes still count as shown for display, but not for editing; a missing focus parameter
    // counts as no focus.
    return !(forEditing && focus && focus->getNormalized() > 0.0);
}

std::string ControllerMidiClip::getTimeSelectionText()
{
    const std::string span = ControllerClipBase::getTimeSelectionText();
    // An empty span is returned as it is, so a key name never stands alone.
    if (span.empty() || timeSelectionActive || selectedNotes.size() != 1)
        return span;
    return midiNoteName(selectedNotes.front()->noteNum, true) + " " + span;
}

ControllerClipBase::PageParams ControllerMidiClip::pageParams() const
{
    return kClipPlayerPage;
}

ControllerClipBase::PageParams ControllerArpClip::pageParams() const
{
    return kArpPage;
}

// Filters by row before the base does the edit. An index without a note, or an attribute the row
// does not take, returns false and leaves the note as it was.
bool ControllerArpClip::setNoteAttribute(int64_t noteIndex, int32_t attribute, double value)
{
    const MidiNote* note = noteAt(noteIndex);
    if (!note)
        return false;
    if (note->noteNum == kVelocityRow && attribute != kAttrVelocity)
        return false;
    if (note->noteNum == kStrumRow && attribute != kAttrVelocity && attribute != kAttrVelRand)
        return false;
    return ControllerClipBase::setNoteAttribute(noteIndex, attribute, value);
}

double ControllerArpClip::defaultNoteAttribute(int32_t attribute) const
{
    if (attribute == kAttrVelocity)
        return 0.5;
    if (attribute == kAttrOctave)
        return 0.0;
    return ControllerClipBase::defaultNoteAttribute(attribute);
}

// Maps the lane to the slot parameter that holds its bipolar switch: the wheel to 32, the macro
// lanes to consecutive indices from 33, so the third macro lane reads 35. Other lanes are left to
// the base.
bool ControllerArpClip::isBipolarLane(int32_t lane) const
{
    int32_t index = -1;
    if (lane == kModWheelLane)
        index = kModWheelBipolarIndex;
    else if (lane >= kFirstMacroLane && lane < kFirstMacroLane + kNumMacroLanes)
        index = kMacro1BipolarIndex + (lane - kFirstMacroLane);
    else
        return ControllerClipBase::isBipolarLane(lane);
    if (const vst3::Parameter* bipolar = slotParameter(index))
        return bipolar->getNormalized() >= 0.5;
    // Without a controller a macro lane follows its parameter's default; the wheel is unipolar.
    return lane != kModWheelLane && arpClipParamSpecs()[size_t(index)].defaultNormalized >= 0.5;
}

void ControllerArpClip::setNoteFoldMode(NoteFoldMode mode)
{
    // Only the key fold is replaced; every other mode reaches the base unchanged.
    ControllerClipBase::setNoteFoldMode(mode == NoteFoldMode::AllNotesInKey ? NoteFoldMode::NotesUsed : mode);
}

void ControllerArpClip::captureSelection(ClipEditClipboard& clipboard)
{
    // With nothing selected the clipboard keeps its earlier content and its mark.
    if (selectedNotes.empty() && selectedAutomationPoints.empty() && !timeSelectionActive)
        return;
    ControllerClipBase::captureSelection(clipboard);
    clipboard.fromArpClip = true;
}

bool ControllerArpClip::isEditedClip() const
{
    return parameterNamesSlot(controller(), kActiveArpClipParamID, slotIndex());
}

// The grid view is set here and not left to the base constructor, because virtual calls made while
// the base is being built would not reach this class's overrides.
ControllerArpClip::ControllerArpClip(int32_t slot) : ControllerClipBase(kKindName, 50.0, slot)
{
    gridYOffset = defaultGridYOffset();
    gridHeight = defaultGridHeight();
}

const ControllerClipBase::SlotParams& ControllerArpClip::slotParams() const
{
    static const SlotParams params{static_cast<int32_t>(arpClipParamSpecs().size()), &makeArpClipParamID,
                                   &ArpClipParamNames, &arpClipParamSpecs()};
    return params;
}

std::string ControllerArpClip::displayName() const
{
    return name().empty() ? "Pattern " + std::to_string(slotIndex() + 1) : name();
}

std::string ControllerArpClip::shortName() const
{
    // The condition covers both tests joined by `||`: a shape other than the pattern gives the
    // number even when the clip has a name. Numbers count from 1, so slot 3 shows "4".
    return getShape() != kShapePattern || name().empty() ? std::to_string(slotIndex() + 1) : name();
}

int32_t ControllerArpClip::getShape() const
{
    const vst3::Parameter* shape = slotParameter(kParamShape);
    if (shape == nullptr)
        return 1;
    const double plain = mapNormalizedToPlain(shape->getNormalized(), arpClipParamSpecs()[kParamShape]);
    // Adding 0.5 before the cast rounds a non-negative value: 6.7 becomes 7.2 and then 7. The
    // clamp keeps the result within the shapes even if the mapping yields more.
    return std::clamp(static_cast<int32_t>(plain + 0.5), 0, 19);
}

// An index outside the table gives 0.0, while a missing parameter or controller gives the mapped
// default, with no modifier applied.
double ControllerArpClip::getEffectiveParamValue(int32_t index, int32_t modifier) const
{
    const std::vector<ModuleParamSpec>& specs = arpClipParamSpecs();
    if (index < 0 || index >= static_cast<int32_t>(specs.size()))
        return 0.0;
    const ModuleParamSpec& spec = specs[static_cast<size_t>(index)];
    const vst3::Parameter* own = slotParameter(index);
    INorvaController* host = controller();
    if (own == nullptr || host == nullptr)
        return mapNormalizedToPlain(spec.defaultNormalized, spec);
    const int32_t modifierCount = static_cast<int32_t>(arpParamSpecs().size());
    // A modifier outside the arpeggiator's table, such as -1, falls back to 0.5, which leaves the
    // slot's own value unshifted.
    const double shift = modifier >= 0 && modifier < modifierCount
                             ? host->getModulatedParamValue(makeParamID("Arp", 0, modifier), true)
                             : 0.5;
    // The modifier's 0..1 becomes an offset of -1..1 on the normalised value. An own value of 0.4
    // with a modifier of 0.75 gives 0.4 + 1.5 - 1 = 0.9; with 0.9 it would be 1.2 and is held at
    // 1. Clamping comes before the mapping, so the plain value starts from a valid normalised one.
    return mapNormalizedToPlain(std::clamp(own->getNormalized() + 2.0 * shift - 1.0, 0.0, 1.0), spec);
}

bool ControllerArpClip::setSpecialStepValue(int64_t noteIndex, int32_t value)
{
    if (noteIndex < 0)
        return false;
    const MidiNote* note = nullptr;
    // Searches the timeline's note-on items for the note with this index; without a match `note`
    // stays null and the call fails below.
    for (const TimelineItem& item : timeline)
        if (item.kind == kNoteOnItem && item.note && item.note->noteIndex == noteIndex) {
            note = item.note.get();
            break;
        }
    // An unchanged value stops here, so it causes neither a notification nor a message.
    if (note == nullptr || note->noteNum != kStrumRow || note->strumType == value)
        return false;
    // The action addresses the note by the position of its note-on item, not by `noteIndex`. Its
    // target must be set before it is sent, since the same action object is applied here and then
    // passed to the processor.
    ClipEditAction action = ClipEditAction::strumType(static_cast<uint64_t>(note->onItemIndex), value);
    action.setTarget(kKindName, slotIndex());
    // The edit is applied locally first; if that fails, listeners and processor hear nothing,
    // which keeps both copies in step.
    if (!applyEditAction(action, Growth::Allowed))
        return false;
    changed(kNotesChanged);
    if (const DSPMessageSender* sender = messageSender())
        sender->sendClipEditAction(action);
    return true;
}
