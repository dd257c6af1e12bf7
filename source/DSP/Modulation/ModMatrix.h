// The modulation matrix: 64 mod slots connecting per-voice modulation sources to the
// parameters of the engine's modules. For each of the 32 voices it keeps every source value and a
// modulated copy of every parameter; modules read their voice's copy through their publisher
// records and learn of changes through one 64-bit mask per module and voice. Connections whose
// sources only change on events are evaluated when a source marks them dirty; the others are in a
// per-sample list.
//
// Threads: `rebuild` sizes everything on the message thread under the processing lock; after
// that, evaluation, parameter changes and slot edits only rewrite fixed storage on the audio thread.
#pragma once

#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/Modulation/ModSlotSources.h"
#include "source/DSP/Modulation/ParameterValueSets.h"
#include "source/DSP/Modulation/SkEnv.h"
#include "source/DSP/Modulation/VellModSource.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ModuleLookup;
class LFO;
class VoicePanel;
struct TransportState;
namespace vst3 {
class ComponentBase;
}

// A timed slot's delay in samples (negative reads ahead) for its "Offset" value (0.5 = none), free
// (up to 5 s) or synced to note values at `tempo`.
double modSlotDelaySamples(double delay, bool synced, double tempo, double sampleRate);

class ModMatrix : public VellModuleListener, public ModSlotListener, public ParameterValueSets
{
public:
    static constexpr int32_t kNumSlots = 64;
    static constexpr int32_t kNumVoices = 32;
    static constexpr int32_t kNumSourceValues = kNumModSourceValues;
    static constexpr int32_t kNumSourceObjects = kNumNamedModSources;
    static constexpr int32_t kNumAutomationValues = 10;
    static constexpr int32_t kNumEnvelopes = 4;
    static constexpr int32_t kNumLFOs = 10;
    static constexpr int32_t kNumMacros = 8;
    static constexpr int32_t kFirstMacroSource = 25;
    static constexpr int32_t kFirstLFOSource = 6;
    static constexpr int32_t kFirstLFOYSource = 39;
    static constexpr int32_t kAmplitudeEnvelopeSource = 2;
    // Voice panel parameters the matrix reads.
    static constexpr int32_t kPanelScalingEnvTime = 58;
    static constexpr int32_t kPanelScalingLfoTime = 59;
    static constexpr int32_t kPanelScalingLfoTimeSnap = 60;
    static constexpr int32_t kPanelDetune10x = 61;

    explicit ModMatrix(ModuleLookup* lookup);
    ~ModMatrix();
    ModMatrix(const ModMatrix&) = delete;
    ModMatrix& operator=(const ModMatrix&) = delete;

    ModSlot& slot(int32_t index) { return *slots_[static_cast<size_t>(index)]; }
    const ModSlot& slot(int32_t index) const { return *slots_[static_cast<size_t>(index)]; }

    // --- voice binding (before rebuild) -----------------------------------------------------------------
    // The objects of one voice: its publisher entries, its source objects (index 0..59), its
    // envelopes and LFOs.
    std::vector<PublisherEntry>& publishers(int32_t voice) { return voice_(voice).publishers; }
    void setSourceObject(int32_t voice, int32_t index, VellModSource* source);
    void setVoiceEnvelope(int32_t voice, SkEnv* amplitude) { voice_(voice).amplitudeEnvelope = amplitude; }
    void setVoiceLFO(int32_t voice, int32_t lfo, LFO* object)
    {
        voice_(voice).lfos[static_cast<size_t>(lfo)] = object;
    }
    void setVoicePanel(VoicePanel* panel) { panel_ = panel; }

    // --- structure (message thread, under the processing lock) -------------------------------------------
    // Re-reads the module list: flat destinations, destination list, per-voice arrays and bindings,
    // slot summaries, masks; then resets every voice. The flat layout holds the listed modules'
    // parameters only, so a voice start copies no more than they take.
    void rebuild(const std::vector<VellModule*>& modules);
    // Connection records, evaluation order, stacking, static destinations, dependency masks and
    // per-sample lists.
    void computeDependencyMasks();
    void updateSlotSummary(int32_t slot);
    void countSlotDestinations();
    // Slot changes inside the scope settle once, when it ends, instead of after each parameter (a
    // whole-sound load changes every slot's parameters one by one). With `voicesStopped` (a load
    // that has stopped every voice) parameter changes and rebuilds inside the scope reach only the
    // shared values, and every voice takes them whole when the scope ends.
    class BatchScope
    {
    public:
        explicit BatchScope(ModMatrix& matrix, bool voicesStopped = false) : matrix_(matrix)
        {
            matrix_.beginBatchChange(voicesStopped);
        }
        ~BatchScope() { matrix_.endBatchChange(); }
        BatchScope(const BatchScope&) = delete;
        BatchScope& operator=(const BatchScope&) = delete;

    private:
        ModMatrix& matrix_;
    };
    // The custom curves of a stored sound's slots, rendered ahead of its load off the processing
    // lock (curves other than the straight default only; a slot whose "flex" cannot be read has
    // none). While a scope offers them, each slot's render under the lock takes its table.
    using PrerenderedCurves = std::array<std::array<std::unique_ptr<PrerenderedSlotCurve>, 2>, kNumSlots>;
    PrerenderedCurves prerenderCurves(const nlohmann::json& document) const;
    class CurveOfferScope
    {
    public:
        CurveOfferScope(ModMatrix& matrix, PrerenderedCurves& curves);
        ~CurveOfferScope();
        CurveOfferScope(const CurveOfferScope&) = delete;
        CurveOfferScope& operator=(const CurveOfferScope&) = delete;

    private:
        ModMatrix& matrix_;
    };
    // The voice that also drives destinations that are not per voice.
    void setEvaluationVoice(int32_t voice);
    int32_t evaluationVoice() const { return evaluationVoice_; }

    // --- audio thread ------------------------------------------------------------------------------------
    // Note start: the voice's values back to the global ones with the voice panel's variation.
    void resetVoiceDestinations(int32_t voice);
    // One sample of one voice: the voice panel scaling (when asked), envelope 1, dirty static
    // connections, the per-sample list. Answers envelope 1's level, the voice's amplitude.
    float evaluateVoiceSample(int32_t voice, const TransportState& transport, bool withPanelScaling = false)
    {
        VoiceState& vs = voice_(voice);
        if (withPanelScaling)
            applyPanelScaling(vs);
        if (vs.amplitudeEnvelope != nullptr) {
            vs.amplitudeEnvelope->step(transport);
            vs.amplitude = vs.amplitudeEnvelope->level();
            // The per-sample lists never refresh envelope 1: its one step per sample is this one.
            vs.sources[kAmplitudeEnvelopeSource] = vs.amplitude;
        }
        if (vs.dirty != 0 || vs.listLength != 0)
            evaluateConnections(vs, voice, transport);
        return vs.amplitude;
    }
    // Whether the voice's next samples evaluate no connection (none dirty, no per-sample list: its
    // modulated values stay until something marks a connection) and step envelope 1 with no
    // change taken and no end.
    bool voiceRunsQuietly(int32_t voice) const
    {
        const VoiceState& vs = *voices_[static_cast<size_t>(voice)];
        return vs.dirty == 0 && vs.listLength == 0 &&
               (vs.amplitudeEnvelope == nullptr || vs.amplitudeEnvelope->stepsOnQuietly());
    }
    // count samples of a voice that runs quietly (voiceRunsQuietly): envelope 1's level of each
    // into levels, as count calls of evaluateVoiceSample without the panel scaling would give.
    void evaluateQuietVoiceRun(int32_t voice, int32_t count, float* levels)
    {
        VoiceState& vs = voice_(voice);
        if (vs.amplitudeEnvelope == nullptr) {
            std::fill(levels, levels + count, vs.amplitude);
            return;
        }
        vs.amplitudeEnvelope->stepQuietly(count, levels);
        vs.amplitude = levels[count - 1];
        vs.sources[kAmplitudeEnvelopeSource] = vs.amplitude;
    }
    // Whether the voice's next samples move one value alone: no connection dirty, every connection
    // of its per-sample list writing into `destination` (or nowhere) and refreshing only the
    // voice's envelopes 2 to 4 and LFOs, and envelope 1 stepping with no change taken and no end.
    bool voiceMovesOnly(int32_t voice, const double* destination) const;
    // One sample of such a voice whose envelope 1 evaluateQuietVoiceRun has stepped over the run:
    // with `level` that sample's level, the per-sample list as evaluateVoiceSample (without the
    // panel scaling) evaluates it.
    void evaluateMovingVoiceSample(int32_t voice, float level, const TransportState& transport)
    {
        VoiceState& vs = voice_(voice);
        vs.sources[kAmplitudeEnvelopeSource] = level;
        evaluateConnections(vs, voice, transport);
    }
    // evaluateMovingVoiceSample for each sample of the run (levels[s] sample s's level), with the
    // destination's value after each into values[s], where the voice's list is one connection
    // refreshing a source that steps through the run on its own (an LFO past its start and delay);
    // false, having done nothing, otherwise.
    static constexpr int32_t kMaxMovingRun = 64;
    bool evaluateMovingVoiceRun(int32_t voice, const RunPositions& run, const float* levels, double* values);
    // Stores value into the destination of such a voice, marked changed (when it differs) or not.
    void storeMovingValue(int32_t voice, double value, bool markChange);
    // The same when a voice starts or becomes the focus, always with the voice panel scaling.
    float evaluateVoiceAtStart(int32_t voice, const TransportState& transport)
    {
        return evaluateVoiceSample(voice, transport, true);
    }
    // Refreshes every timed slot's smoothing coefficients and delay, and takes newly rendered
    // curves into the static connections; nothing to do while no slot is timed and no curve new.
    void updateSlotTimings(const TransportState& transport)
    {
        if (liveTimedSlots_ != 0 || renderedCurves_.load(std::memory_order_relaxed) != 0)
            refreshSlotTimings(transport);
    }
    bool slotTimingsIdle() const
    {
        return liveTimedSlots_ == 0 && renderedCurves_.load(std::memory_order_relaxed) == 0;
    }
    // One timed connection of one voice: the connection result, and the smoothed output stored.
    double evaluateSlot(int32_t slot, int32_t voice, double& smoothed);

    // What the editor shows of one voice's connections, refreshed once per block: each used slot's
    // source and aux values (ids clamped to 59, 0 for none) and its output on the display amount's
    // scale; slots past the used ones read 0. `amplitude` is the voice's envelope 1 level.
    struct DisplayValues
    {
        std::array<double, kNumSlots> source{};
        std::array<double, kNumSlots> aux{};
        std::array<double, kNumSlots> output{};
        double amplitude = 0.0;
    };
    void updateDisplayValues(int32_t voice);
    const DisplayValues& displayValues() const { return display_; }

    // Writes a source value for one voice (or every voice for -1) and marks its dependants dirty;
    // answers the dependency mask (of voice 31 for -1). Sources outside 0..123 are ignored.
    uint64_t setSourceValue(double value, int32_t source, int32_t voice);
    // Writes `count` consecutive source values from `first` for one voice, as that many
    // setSourceValue calls would; a range reaching outside 0..123 or a voice outside 0..31 is
    // ignored.
    void setSourceValues(const double* values, int32_t first, int32_t count, int32_t voice);
    // Writes a source every voice shares (the voice usage): into each voice while a slot reads it,
    // else once here, and the voices take it when a slot starts reading it or before one voice's
    // own value of it is written. A note start then touches no other voice for it. Sources
    // outside 0..63 are ignored.
    void setSharedSourceValue(double value, int32_t source);
    // Re-reads macro `k`'s current value in every voice.
    void updateSourceForAllVoices(int32_t k);

    // VellModuleListener: a module parameter changed (module index as the listener tag; an
    // unlisted module's tag is -1 - its index in `unlisted_`).
    void paramChanged(double value, int32_t moduleIndex, int32_t paramIndex) override;
    // ModSlotListener.
    void slotParamChanged(int32_t slot) override;
    void slotWillChange(int32_t slot) override;
    void slotDidChange(int32_t slot) override;
    void slotCurveRendered(int32_t slot) override;

    // Moves slot `from` to position `to`, shifting those between; sorts all slots by source (0) or
    // destination (1). Both under the processing lock.
    void moveSlot(int32_t from, int32_t to);
    void sortSlots(int32_t mode);

    // Every slot to its defaults (owner 0); nothing while the matrix is locked.
    void resetSlots();
    // The matrix's and every slot's owner: the slots' claimable parameters 3..13 follow.
    void setAllModSlotsFlag(uint8_t id);
    uint8_t owner() const { return owner_; }

    // The arpeggiator's automation values; entries 2..9 drive macros 1..8.
    void setAutomationValue(int32_t index, double value);
    void setAutomationBipolar(int32_t index, bool bipolar);
    double automationValue(int32_t index) const { return automation_[static_cast<size_t>(index)]; }
    bool automationBipolar(int32_t index) const
    {
        return automationBipolar_[static_cast<size_t>(index)] != 0;
    }

    // "ModMatrixChanged" and then "ModDestsChanged" for the flags that were set.
    void sendChangeMessages(vst3::ComponentBase* sender);
    void markChanged() { matrixChanged_.store(1); }
    void markDestinationsChanged() { destsChanged_.store(1); }

    // --- what evaluation, modules and the editor read ------------------------------------------------------
    struct DestinationRecord
    {
        char moduleType[128]{};
        int32_t moduleInstance = 0;
        int32_t paramIndex = 0;
    };
    const std::vector<DestinationRecord>& destinationList() const { return destinationList_; }
    // Per destination list position: the module and parameter index.
    const std::vector<std::pair<VellModule*, int32_t>>& destinationPairs() const { return destinationPairs_; }
    int32_t flatCount() const { return flatCount_; }
    // Flat destination of a module's parameter, or -1.
    int32_t flatDestination(const VellModule* module, int32_t paramIndex) const;
    int32_t slotFlatDestination(int32_t slot) const { return slotFlat_[static_cast<size_t>(slot)]; }
    // Each slot's destination module and parameter as the slot summaries keep them, side by side,
    // for a note start's look at every slot.
    const VellModule* slotDestinationModule(int32_t slot) const
    {
        return slotDestinationModule_[static_cast<size_t>(slot)];
    }
    int32_t slotDestinationParam(int32_t slot) const
    {
        return slotDestinationParam_[static_cast<size_t>(slot)];
    }
    int32_t slotDestinationPosition(int32_t slot) const
    {
        return slotListPosition_[static_cast<size_t>(slot)];
    }
    const std::array<int32_t, kNumSlots>& slotDestinationPositions() const { return slotListPosition_; }
    int32_t usedSlots() const { return usedSlots_; }
    int32_t sharedDestinationCount() const { return sharedCount_; }
    int32_t effectDestinationCount() const { return effectCount_; }
    uint64_t usedSources() const { return usedSources_; }
    // Every slot's named main and aux source, for the controller's thread.
    const ModSlotSources& publishedSources() const { return publishedSources_; }
    bool isStaticDestination(int32_t flat) const { return staticDest_[static_cast<size_t>(flat)] != 0; }

    double globalBase(int32_t flat) const { return globalBase_[static_cast<size_t>(flat)]; }
    double modulatedValue(int32_t voice, int32_t flat) const
    {
        return voices_[static_cast<size_t>(voice)]->modulated[static_cast<size_t>(flat)];
    }
    // ParameterValueSets: set n is voice n's modulated values; a module outside the list has none.
    double* moduleValues(int32_t voice, const VellModule* module) override;
    double voiceBase(int32_t voice, int32_t flat) const
    {
        return voices_[static_cast<size_t>(voice)]->base[static_cast<size_t>(flat)];
    }
    double sourceValue(int32_t voice, int32_t source) const
    {
        if (source < 64 && ((staleSharedSources_ >> source) & 1u) != 0)
            return sharedSourceValues_[static_cast<size_t>(source)];
        return voices_[static_cast<size_t>(voice)]->sources[static_cast<size_t>(source)];
    }
    // A voice's source values; a shared source no slot reads may hold an older value here.
    const double* sourceValues(int32_t voice) const
    {
        return voices_[static_cast<size_t>(voice)]->sources.data();
    }
    uint64_t dirtyMask(int32_t voice) const { return voices_[static_cast<size_t>(voice)]->dirty; }
    uint64_t dependencyMask(int32_t voice, int32_t source) const
    {
        return voices_[static_cast<size_t>(voice)]->dependents[static_cast<size_t>(namedModSource(source))];
    }
    // The per-sample list of a voice: slot, source and aux to refresh and whether each advances.
    // Where a connection's value goes in one voice: the base it adds to, the destination value and
    // the bit it raises in the destination module's changed mask.
    struct ModTarget
    {
        uint64_t* changedMask = nullptr;
        const double* base = nullptr;
        double* destination = nullptr;
        uint64_t changedBit = 0;
    };
    struct ListEntry : ModTarget
    {
        int32_t refreshSource = 0;
        int32_t refreshAux = 0;
        int32_t advanceSource = 0;
        int32_t advanceAux = 0;
        int32_t slot = 0;
    };
    int32_t listLength(int32_t voice) const { return voices_[static_cast<size_t>(voice)]->listLength; }
    const ListEntry& listEntry(int32_t voice, int32_t i) const
    {
        return voices_[static_cast<size_t>(voice)]->list[static_cast<size_t>(i)];
    }
    float amplitude(int32_t voice) const { return voices_[static_cast<size_t>(voice)]->amplitude; }
    double slotDelay(int32_t slot) const { return timing_[static_cast<size_t>(slot)].delay; }
    double slotRise(int32_t slot) const { return timing_[static_cast<size_t>(slot)].rise; }
    double slotFall(int32_t slot) const { return timing_[static_cast<size_t>(slot)].fall; }

    bool locked = false;

private:
    // A slot's connection in one voice.
    struct SlotRecord : ModTarget
    {
        int32_t source = 0;
        int32_t aux = 0;
        double smoothed = 0.0;
        float delayed = 0.0f;
        // No destination: evaluation writes into the dummy value.
        void clearTarget(uint64_t& dummyMask, double& dummyValue)
        {
            changedMask = &dummyMask;
            base = nullptr;
            destination = &dummyValue;
            changedBit = 0;
        }
    };
    // Where the voice panel's time scaling goes in one voice.
    struct ScalingRecord
    {
        uint64_t* changedMask = nullptr;
        uint64_t changedBit = 0;
        double* destination = nullptr;
    };
    // Aligned to a cache line, with what every voice's sample reads first: that sample touches one
    // line of it while nothing is dirty and no list runs (envelope 1's level is source 2).
    struct alignas(64) VoiceState
    {
        SkEnv* amplitudeEnvelope = nullptr;
        uint64_t dirty = 0;
        int32_t listLength = 0;
        float amplitude = 0.0f;
        std::array<double, kNumSourceValues> sources{};
        std::vector<double> modulated;
        std::vector<double> base;
        // One bit per flat entry whose base or modulated value may differ from the global one (a
        // varied or connected entry, a parameter change's sum): a voice start restores only these.
        // Until the first start after a rebuild every entry counts.
        std::vector<uint64_t> differing;
        bool allDiffering = true;
        std::vector<uint64_t*> moduleMasks;
        // The masks of moduleMasks that are bound, side by side.
        std::vector<uint64_t*> boundMasks;
        std::vector<PublisherEntry> publishers;
        std::array<VellModSource*, kNumSourceObjects> objects{};
        std::array<LFO*, kNumLFOs> lfos{};
        std::array<SlotRecord, kNumSlots> records{};
        std::array<ListEntry, kNumSlots> list{};
        uint64_t staticSlots = 0;
        std::array<uint64_t, kNumSourceObjects> dependents{};
        uint64_t panelChanged = 0;  // the voice panel's changed word when no object reads it
        std::array<ScalingRecord, kNumEnvelopes> envScaling{};
        std::array<std::array<ScalingRecord, 2>, kNumLFOs> lfoScaling{};
    };
    struct SlotTiming
    {
        double delay = 0.0;
        double rise = 1.0;
        double fall = 1.0;
        double riseParam = -1e300;
        double fallParam = -1e300;
        double delayParam = -1e300;
        double syncParam = -1e300;
    };
    enum class Kind : uint8_t
    {
        Other,
        Global,
        Oscillator,
        NoiseOsc,
        VoiceFilter,
        Env,
        LFO,
        LFOPointModBus,
        Macro,
        VoicePanel,
        Effect,
    };

    VoiceState& voice_(int32_t v) { return *voices_[static_cast<size_t>(v)]; }
    int32_t moduleIndexOf(const VellModule* module) const;
    // Listens to an unlisted module for the voice record of `entry`.
    void bindUnlisted(const PublisherEntry& entry);
    Kind kindOfSlotDestination(int32_t slot) const;
    bool isPerVoiceDestination(int32_t slot) const;
    static bool isSharedParam(const VellModule& module, Kind kind, int32_t k);
    void applyPanelScaling(VoiceState& vs);
    void refreshSlotTimings(const TransportState& transport);
    // The dirty static connections, then the per-sample list of one voice.
    void evaluateConnections(VoiceState& vs, int32_t voice, const TransportState& transport);
    void restartSharedDestinations(VoiceState& vs);
    // The parameters that are not per voice, and the modules a voice start varies, for the layout.
    void listSharedAndVariedModules();
    void applyPanelVariation(VoiceState& vs, uint64_t exemptLFOs);
    // The parts of computeDependencyMasks: what every voice shares (used slots, evaluation order,
    // stacking, shared and static destinations), then per voice its connection records, the masks
    // of its static connections, their evaluation and its per-sample list.
    void analyseSlots();
    // Whether the shared part still matches the slots (no slot changed since, no batch open).
    bool slotAnalysisCurrent() const;
    void buildVoiceRecords(int32_t voice);
    void buildStaticMasks(VoiceState& vs);
    void evaluateStaticConnections(VoiceState& vs);
    void buildSampleList(VoiceState& vs);
    static void markDiffering(VoiceState& vs, size_t flat)
    {
        vs.differing[flat >> 6] |= uint64_t{1} << (flat & 63);
    }
    // Base and modulated values back to the global ones.
    void restoreGlobalValues(VoiceState& vs);
    // Every voice takes the shared values of these sources (setSharedSourceValue).
    void takeSharedSources(uint64_t sources);
    void storeIfChanged(double value, uint64_t* mask, uint64_t bit, double* destination)
    {
        if (value != *destination) {
            *destination = value;
            *mask |= bit;
        }
    }
    void beginBatchChange(bool deferVoices = false);
    void endBatchChange();
    // Whether rebuild() may keep the flat layout: the same modules with the same parameter counts.
    // Slot summaries, masks and change marks after a rebuild; then the voices are reset (or wait
    // for the end of a batch over stopped voices).
    void finishRebuild();
    bool hasSameLayout(const std::vector<VellModule*>& modules) const;

    std::array<std::unique_ptr<ModSlot>, kNumSlots> slots_;
    std::array<std::unique_ptr<VoiceState>, kNumVoices> voices_;
    // Entry 1 (pitch bend) is bipolar: it rests at its centre, so an idle arpeggiator bends nothing.
    std::array<double, kNumAutomationValues> automation_{0.0, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    std::array<uint8_t, kNumAutomationValues> automationBipolar_{0, 1, 0, 0, 0, 0, 0, 0, 0, 0};

    std::vector<VellModule*> modules_;
    // The modules the voices read as set (an oscillator slot's type states), with each voice
    // record's change mask: a change of one of their values marks its bit in every record.
    std::vector<VellModule*> unlisted_;
    std::vector<std::vector<uint64_t*>> unlistedMasks_;
    std::vector<Kind> moduleKinds_;
    std::vector<int32_t> moduleBase_;
    int32_t flatCount_ = 0;
    std::vector<double> globalBase_;
    std::vector<uint8_t> staticDest_;
    std::vector<uint64_t> sourceSets_;
    std::vector<DestinationRecord> destinationList_;
    std::vector<std::pair<VellModule*, int32_t>> destinationPairs_;
    std::vector<int32_t> flatToPosition_;
    struct SharedParam
    {
        int32_t flat;
        int32_t module;
        int32_t param;
    };
    std::vector<SharedParam> sharedParams_;
    // The shared parameters' flat entries as bits, and each entry's place in sharedParams_.
    std::vector<uint64_t> sharedWords_;
    std::vector<int32_t> sharedIndex_;
    // The modules a voice start varies, with what the variation reads of each side by side.
    struct VariedModule
    {
        Kind kind = Kind::Other;
        int32_t instance = 0;
        int32_t base = 0;  // the module's first flat entry
        int32_t module = 0;
    };
    std::vector<VariedModule> variedModules_;

    std::array<int32_t, kNumSlots> slotFlat_{};
    std::array<int32_t, kNumSlots> slotListPosition_{};
    std::array<const VellModule*, kNumSlots> slotDestinationModule_{};
    std::array<int32_t, kNumSlots> slotDestinationParam_{};
    std::array<int32_t, kNumSlots> slotSource_{};
    std::array<int32_t, kNumSlots> slotAux_{};
    ModSlotSources publishedSources_;
    std::array<int32_t, kNumSlots> order_{};
    // From analyseSlots: the used slots and the static ones in evaluation order, each slot's
    // destination module index (-1 for none) and changed bit, and sets of slots as bits.
    std::array<int32_t, kNumSlots> usedOrder_{};
    std::array<int32_t, kNumSlots> staticOrder_{};
    int32_t usedOrderLength_ = 0;
    int32_t staticOrderLength_ = 0;
    std::array<int32_t, kNumSlots> slotModule_{};
    std::array<uint64_t, kNumSlots> slotChangedBit_{};
    uint64_t stackedSlots_ = 0;
    uint64_t sharedSlots_ = 0;
    uint64_t timedSlots_ = 0;
    // The slots timed now, kept by the slots themselves (timedSlots_ is the analysis' copy).
    uint64_t liveTimedSlots_ = 0;
    bool analysisCurrent_ = false;
    // Records from this slot on are empty in every voice.
    int32_t recordsBound_ = 0;
    std::array<SlotTiming, kNumSlots> timing_{};
    uint64_t usedSources_ = 0;
    // Every slot's source and aux (used or not), from the slot summaries.
    uint64_t slotReadSources_ = 0;
    // setSharedSourceValue's values, and the sources whose value the voices have not taken yet.
    std::array<double, 64> sharedSourceValues_{};
    uint64_t staleSharedSources_ = 0;
    int32_t usedSlots_ = 0;
    int32_t sharedCount_ = 0;
    int32_t effectCount_ = 0;
    int32_t evaluationVoice_ = 0;
    DisplayValues display_;
    // Display entries from this slot on are 0.
    int32_t displayFilled_ = 0;
    double timingSampleRate_ = -1e300;
    double dummyValue_ = 0.0;
    uint64_t dummyMask_ = 0;
    VoicePanel* panel_ = nullptr;
    int32_t panelModule_ = -1;
    bool batch_ = false;
    // Inside a batch over stopped voices: the voices wait for the end of the batch, which resets
    // them when `voicesStale_` and refreshes the macros in `staleMacros_`.
    bool deferVoices_ = false;
    bool voicesStale_ = false;
    uint64_t staleMacros_ = 0;
    uint8_t owner_ = 0;

    std::atomic<uint64_t> renderedCurves_{0};
    std::atomic<uint8_t> matrixChanged_{1};
    std::atomic<uint8_t> destsChanged_{1};
};
