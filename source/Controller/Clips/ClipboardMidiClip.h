// A clip held apart from every slot: its content, its slot's clip parameters (normalized), its
// view settings as the single-file member writes them, and the file state of the clip it was
// taken from. The controller keeps one MIDI clip copy as the preset preview clip; bank undo steps
// keep them as slot snapshots. Copies are independent of each other and of the clip they were
// taken from.
#pragma once

#include "source/Core/Messages/MessageRecords.h"
#include "source/Modules/Clips/MidiClip.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ControllerArpClip;
class ControllerMidiClip;
struct ModuleParamSpec;

// What the clip kinds' clipboard copies share; the kind gives the number of slot parameters and
// their defaults.
class ClipboardClipBase : public MidiClip
{
public:
    using ParameterValues = std::array<double, ClipLoadData::kMaxParameters>;

    virtual ~ClipboardClipBase() = default;

    // How many of the values belong to the kind's slot parameters.
    virtual int32_t parameterCount() const = 0;
    // The slot parameters back to their defaults; the values past the kind's count are 0.
    void resetParameters();
    // The clip's name, as its view settings carry it; empty when it has none.
    std::string name() const;
    // The processor's copy of this clip for "ClipLoadData" (`ClipLoadData::initFromClip`): its
    // timeline has room for `timelineCapacity` items and its notes start unplayed (no note-list
    // or item index); the record takes the kind's parameter values, the target, slot and flags.
    std::unique_ptr<MidiClip> initFromClip(ClipLoadData& record, std::string_view target, int32_t slot,
                                           bool applyParameters = true, bool ownRegion = true) const;

    ParameterValues parameterValues{};
    nlohmann::json viewSettings;
    // The room of the source clip's timeline, in items.
    size_t timelineCapacity = 0;
    std::string filePath;
    bool modified = false;
    bool viewEdited = false;

protected:
    virtual const std::vector<ModuleParamSpec>& parameterSpecs() const = 0;
    virtual const char* kindName() const = 0;
};

// A copy of a clip player clip: 13 slot parameters.
class ClipboardMidiClip : public ClipboardClipBase
{
public:
    // An empty clip with the clip parameters at their defaults.
    ClipboardMidiClip();

    // The copy of a MIDI controller clip: the parameters of its slot (the defaults for a clip of
    // no slot or without a controller), its view settings and file state.
    static ClipboardMidiClip fromControllerClip(const ControllerMidiClip& clip);

    int32_t parameterCount() const override { return 13; }

protected:
    const std::vector<ModuleParamSpec>& parameterSpecs() const override;
    const char* kindName() const override;
};

// A copy of an arp pattern: 41 slot parameters.
class ClipboardArpClip : public ClipboardClipBase
{
public:
    ClipboardArpClip();

    // The copy of an arp clip: its slot's parameters (the arp defaults for a clip of no slot).
    static ClipboardArpClip fromControllerClip(const ControllerArpClip& clip);

    int32_t parameterCount() const override { return 41; }

protected:
    const std::vector<ModuleParamSpec>& parameterSpecs() const override;
    const char* kindName() const override;
};
