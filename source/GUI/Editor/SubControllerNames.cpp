/*
 * Turns the sub-controller names of a UI description into a page kind and an index, and a kind
 * back into its name. Both directions read the same table of whole names; the lookup by name then
 * falls back to a table of prefixes and reads what follows the prefix as the index. Both tables
 * are constants, so the results depend on the argument alone.
 */
#include "source/GUI/Editor/SubControllerNames.h"

#include "source/Core/Files/TextFunctions.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <utility>

namespace subcontrollers {

namespace {

struct ExactName
{
    const char* name;
    Kind kind;
    int32_t index;
};

// The size is fixed by kNumExactNames, so it must change together with the rows. A missing row
// would leave a null name at the end, which resolve must not compare with a string view.
constexpr std::array<ExactName, kNumExactNames> kExactNames{{
    {"ArpAutomationLaneController", Kind::ArpAutomationLane, 0},
    {"ArpClipSlotContainerController", Kind::ArpClipSlotContainer, 0},
    {"ArpController", Kind::Arp, 0},
    {"ArpKeysController", Kind::ArpKeys, 0},
    {"ArpNoteGridController", Kind::ArpNoteGrid, 0},
    {"ArpPianoRollController", Kind::ArpPianoRoll, 0},
    {"ArpTabController", Kind::ArpTab, 0},
    {"ClipPlayerAutomationLaneController", Kind::ClipPlayerAutomationLane, 0},
    {"ClipPlayerController", Kind::ClipPlayer, 0},
    {"ClipPlayerKeysController", Kind::ClipPlayerKeys, 0},
    {"ClipPlayerNoteGridController", Kind::ClipPlayerNoteGrid, 0},
    {"ClipPlayerPianoRollController", Kind::ClipPlayerPianoRoll, 0},
    {"ClipPlayerTabController", Kind::ClipPlayerTab, 0},
    {"CurveEditorController", Kind::CurveEditor, 0},
    {"DialogController", Kind::Dialog, 0},
    {"DragExportController", Kind::DragExport, 0},
    {"EnvelopeController", Kind::Envelope, 0},
    {"FXRackController", Kind::FXRack, 0},
    {"FilterController", Kind::Filter, 0},
    {"GlobalController", Kind::Global, 0},
    {"GlobalPageController", Kind::GlobalPage, 0},
    {"KeyboardController", Kind::Keyboard, 0},
    {"LFOController", Kind::LFO, 0},
    {"LFOEditorController", Kind::LFOEditor, 0},
    {"LogoMenuController", Kind::LogoMenu, 0},
    {"MacrosController", Kind::Macros, 0},
    {"MainMenuController", Kind::MainMenu, 0},
    {"MidiClipSlotContainerController", Kind::MidiClipSlotContainer, 0},
    {"MissingFilesController", Kind::MissingFiles, 0},
    {"ModMatrixController", Kind::ModMatrix, 0},
    {"ModSourceController", Kind::ModSource, 0},
    {"PZEditorController", Kind::PZEditor, 0},
    {"PitchQuantizerController", Kind::PitchQuantizer, 0},
    {"PresetBrowserController", Kind::PresetBrowser, 0},
    {"PresetController", Kind::Preset, 0},
    {"PresetPackAuthoringController", Kind::PresetPackAuthoring, 0},
    // The routing pop-over's page: no slot of its own.
    {"RoutingSlotController", Kind::RoutingSlot, -1},
    {"ScalarCurveController", Kind::ScalarCurve, 0},
    {"SplashController", Kind::Splash, 0},
    {"UndoController", Kind::Undo, 0},
    {"VoicePanelController", Kind::VoicePanel, 0},
    {"WTEditorController", Kind::WTEditor, 0},
    {"ZoneEditorController", Kind::ZoneEditor, 0},
}};

struct Prefix
{
    std::string_view prefix;
    Kind kind;
    int32_t count;  // indices 0 .. count - 1
};

constexpr std::array<Prefix, kNumPrefixes> kPrefixes{{
    {"FilterController", Kind::Filter, 2},
    {"FXListController", Kind::FXList, 3},
    {"OscController", Kind::Osc, 5},
    {"RoutingSlotController", Kind::RoutingSlot, 7},
    {"ClipSlotController", Kind::MidiClipSlot, 12},
    {"ArpClipSlotController", Kind::ArpClipSlot, 12},
}};

}  // namespace

std::optional<Resolved> resolve(std::string_view name)
{
    // Whole names go first because two of them are also prefixes: "RoutingSlotController" must
    // give -1 here, while its empty rest would read as 0 below.
    for (const auto& exact : kExactNames)
        if (name == exact.name)
            return Resolved{exact.kind, exact.index};
    for (const auto& prefix : kPrefixes) {
        if (!name.starts_with(prefix.prefix))
            continue;
        // "FilterController1" leaves "1" and gives index 1; "FilterController2" reaches the count
        // of 2 and gives null. The range is checked before the cast, so a large number cannot wrap
        // into it.
        const auto index = leadingInteger(name.substr(prefix.prefix.size()));
        if (!index || *index < 0 || *index >= prefix.count)
            return std::nullopt;
        return Resolved{prefix.kind, static_cast<int32_t>(*index)};
    }
    return std::nullopt;
}

// The index is not part of the answer: Kind::Filter gives "FilterController", which resolve reads
// back as filter 0.
const char* exactName(Kind kind)
{
    for (const auto& exact : kExactNames)
        if (exact.kind == kind)
            return exact.name;
    return nullptr;
}

}  // namespace subcontrollers
