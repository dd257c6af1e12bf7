// A clip of the clip player held apart from every slot: its content, its slot's clip parameters
// (normalized), its view settings as the single-file member writes them, and the file state of
// the clip it was taken from. The controller keeps one as the preset preview clip. Copies are
// independent of each other and of the clip they were taken from.
#pragma once

#include "source/Core/Messages/MessageRecords.h"
#include "source/Modules/Clips/MidiClip.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>

class ControllerMidiClip;

class ClipboardMidiClip : public MidiClip
{
public:
    using ParameterValues = std::array<double, ClipLoadData::kMaxParameters>;

    // An empty clip with the clip parameters at their defaults.
    ClipboardMidiClip();

    // The copy of a MIDI controller clip: the parameters of its slot (the defaults for a clip of
    // no slot or without a controller), its view settings and file state.
    static ClipboardMidiClip fromControllerClip(const ControllerMidiClip& clip);

    // The clip parameters back to their defaults; the values past the 13 stay 0.
    void resetParameters();

    // The clip's name, as its view settings carry it; empty when it has none.
    std::string name() const;

    ParameterValues parameterValues{};
    nlohmann::json viewSettings;
    // The room of the source clip's timeline, in items.
    size_t timelineCapacity = 0;
    std::string filePath;
    bool modified = false;
    bool viewEdited = false;
};
