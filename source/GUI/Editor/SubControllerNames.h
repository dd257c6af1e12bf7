#pragma once

// The page controllers the editor makes by the sub-controller names of its UI description: 43
// names taken whole, then 6 prefixes followed by an index.

#include <cstdint>
#include <optional>
#include <string_view>

namespace subcontrollers {

enum class Kind : int32_t
{
    ArpAutomationLane,
    ArpClipSlotContainer,
    Arp,
    ArpKeys,
    ArpNoteGrid,
    ArpPianoRoll,
    ArpTab,
    ClipPlayerAutomationLane,
    ClipPlayer,
    ClipPlayerKeys,
    ClipPlayerNoteGrid,
    ClipPlayerPianoRoll,
    ClipPlayerTab,
    CurveEditor,
    Dialog,
    DragExport,
    Envelope,
    FXRack,
    Filter,
    Global,
    GlobalPage,
    Keyboard,
    LFO,
    LFOEditor,
    LogoMenu,
    Macros,
    MainMenu,
    MidiClipSlotContainer,
    MissingFiles,
    ModMatrix,
    ModSource,
    PZEditor,
    PitchQuantizer,
    PresetBrowser,
    Preset,
    PresetPackAuthoring,
    RoutingSlot,
    ScalarCurve,
    Splash,
    Undo,
    VoicePanel,
    WTEditor,
    ZoneEditor,
    // Only by prefix.
    FXList,
    Osc,
    MidiClipSlot,
    ArpClipSlot,
};

struct Resolved
{
    Kind kind;
    // The module, slot or clip the page shows (0 or -1 where the name has none).
    int32_t index;
};

inline constexpr int kNumExactNames = 43;
inline constexpr int kNumPrefixes = 6;

// The page a name stands for: the whole name in the exact table first, else the first prefix
// that starts it, the rest read as a decimal number like strtol (blanks, a sign, digits up to
// the first other character; no digits read 0). Null for an unknown name and for an index
// outside its range (oscillators 0..4, filters 0..1, FX racks 0..2, routing slots 0..6, MIDI
// and arp clip slots 0..11).
std::optional<Resolved> resolve(std::string_view name);

// The name of the exact table for a kind, or null for the kinds made only by prefix.
const char* exactName(Kind kind);

}  // namespace subcontrollers
