/*
 * Binds one voice's modulation objects to their engine modules and hands them to the modulation
 * matrix. bind() has to run first: it points the live records at the modules' own values, and
 * registerWith() then lists the records for the matrix, leaving out those without a module. From
 * there process() and collectRisingEdges() read whatever values the records point at when they are
 * called. The entries hold raw addresses into this object, so it must not move while the matrix
 * uses them.
 */
#include "source/DSP/Modulation/VoiceModSources.h"

#include "source/Core/State/VellModule.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModMatrix.h"

#include <algorithm>
#include <atomic>

namespace {
// One setting shared by all voices. Relaxed order is enough because no other data is published
// through the flag; a change reaches a voice at its next resetExpressions().
std::atomic<bool> yBiDirectional{false};
}  // namespace

// --- MacroModSource -------------------------------------------------------------------------------------

void MacroModSource::bind(VellModule* macro)
{
    module_ = macro;
    setContext(macro);
    live_.values = macro != nullptr ? macro->values.data() : nullptr;
}

std::vector<PublisherEntry>& MacroModSource::publishLiveValues(std::vector<PublisherEntry>& entries)
{
    entries.push_back({&live_, module_});
    return entries;
}

float MacroModSource::process(int32_t, const TransportState*)
{
    const float v = live_.values != nullptr ? static_cast<float>(live_.values[0]) + offset : offset;
    // A NaN fails the first test and gives 0. A value of 0.8 with an offset of 0.5 sums to 1.3 and
    // is held at 1.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// --- ModuleLiveValues -----------------------------------------------------------------------------------

void ModuleLiveValues::bind(VellModule* module)
{
    module_ = module;
    live_.values = module != nullptr ? module->values.data() : nullptr;
}

std::vector<PublisherEntry>& ModuleLiveValues::publishLiveValues(std::vector<PublisherEntry>& entries)
{
    entries.push_back({&live_, module_});
    return entries;
}

// --- Retrigger ------------------------------------------------------------------------------------------

void Retrigger::bind(VellModule* retriggerState, VellModule* second)
{
    module_ = retriggerState;
    secondModule = second;
    live_.values = retriggerState != nullptr ? retriggerState->values.data() : nullptr;
}

std::vector<PublisherEntry>& Retrigger::publishLiveValues(std::vector<PublisherEntry>& entries)
{
    entries.push_back({&live_, module_});
    return entries;
}

// Compares each changed switch with its state at the previous call, kept in onState_. A switch
// going from 0.5 to 1.0 gives its bit; a later call that finds 0.9 clears the state, so the next
// 1.0 gives the bit again. A drop and return between two calls gives no edge, since only the
// latest value is read.
uint32_t Retrigger::collectRisingEdges()
{
    if (live_.changedMask == 0)
        return 0;
    uint32_t edges = 0;
    for (int32_t k = 0; k < kNumSwitches; ++k) {
        const uint64_t b = uint64_t{1} << k;
        if ((live_.changedMask & b) == 0)
            continue;
        const double v = live_.values != nullptr ? live_.values[k] : 0.0;
        // Clamping first lets a modulated value above 1, such as 1.2, count as on, while 0.999
        // stays off.
        const bool on = (v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0) == 1.0;
        if (on && (onState_ & b) == 0)
            edges |= static_cast<uint32_t>(b);
        onState_ = on ? (onState_ | b) : (onState_ & ~b);
    }
    // Consumes the whole mask, bits beyond the switches included, so the early return above holds
    // until something changes again.
    live_.changedMask = 0;
    return edges;
}

// --- NoteExpressionVoice --------------------------------------------------------------------------------

void NoteExpressionVoice::resetExpressions()
{
    values_ = {0.25, 0.5, 0.5, yBiDirectional.load(std::memory_order_relaxed) ? 0.5 : 0.0, 0.0};
}

void NoteExpressionVoice::setYBiDirectional(bool on)
{
    yBiDirectional.store(on, std::memory_order_relaxed);
}

// --- VoiceModSources ------------------------------------------------------------------------------------

void VoiceModSources::bind(const Modules& modules, VoiceDeallocateNotifier* listener)
{
    for (int32_t i = 0; i < kNumEnvelopes; ++i)
        envelopes[static_cast<size_t>(i)].bind(modules.envelopes ? modules.envelopes[i] : nullptr, listener,
                                               i);
    for (int32_t i = 0; i < kNumLFOs; ++i)
        lfos[static_cast<size_t>(i)].bind(modules.lfos ? modules.lfos[i] : nullptr);
    for (int32_t i = 0; i < kNumMacros; ++i)
        macros[static_cast<size_t>(i)].bind(modules.macros ? modules.macros[i] : nullptr);
    for (int32_t i = 0; i < kNumRoutingSlots; ++i)
        routingSlots[static_cast<size_t>(i)].bind(modules.routingSlots ? modules.routingSlots[i] : nullptr);
    for (int32_t i = 0; i < kNumLFOBuses; ++i)
        lfoBuses[static_cast<size_t>(i)].bind(modules.lfoBuses ? modules.lfoBuses[i] : nullptr);
    retrigger.bind(modules.retrigger, nullptr);
}

void VoiceModSources::registerWith(ModMatrix& matrix, int32_t voice)
{
    std::vector<PublisherEntry>& entries = matrix.publishers(voice);
    // Registering again replaces the voice's entries instead of adding duplicates.
    entries.clear();
    for (auto& e : envelopes)
        e.publishLiveValues(entries);
    for (auto& l : lfos)
        l.publishLiveValues(entries);
    for (auto& m : macros)
        m.publishLiveValues(entries);
    for (auto& r : routingSlots)
        r.publishLiveValues(entries);
    for (auto& b : lfoBuses)
        b.publishLiveValues(entries);
    retrigger.publishLiveValues(entries);
    // Unbound objects leave only this list; the source objects below are set whether or not they
    // have a module.
    std::erase_if(entries, [](const PublisherEntry& e) { return e.module == nullptr; });

    for (int32_t i = 0; i < kNumEnvelopes; ++i)
        matrix.setSourceObject(voice, ModMatrix::kAmplitudeEnvelopeSource + i,
                               &envelopes[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < kNumLFOs; ++i) {
        matrix.setSourceObject(voice, ModMatrix::kFirstLFOSource + i,
                               &lfos[static_cast<size_t>(i)].source(0));
        matrix.setSourceObject(voice, ModMatrix::kFirstLFOYSource + i,
                               &lfos[static_cast<size_t>(i)].source(1));
        matrix.setVoiceLFO(voice, i, &lfos[static_cast<size_t>(i)]);
    }
    for (int32_t i = 0; i < kNumMacros; ++i)
        matrix.setSourceObject(voice, ModMatrix::kFirstMacroSource + i, &macros[static_cast<size_t>(i)]);
    // Envelope 0 is both a modulation source, set above, and the envelope the matrix holds for the
    // voice.
    matrix.setVoiceEnvelope(voice, &envelopes[0]);
}
