// The processor component: the synthesizer or its effect variant as the host sees it, the "Global"
// module of the engine and the owner of every engine module, the voices, the event pool, the
// message queues and the display data it shares with the controller.
#pragma once

#include "sdk/vst3/audioeffect.h"
#include "sdk/vst3/parameter.h"
#include "source/Core/Math/TransportState.h"
#include "source/Core/Messages/AddressRegistry.h"
#include "source/Core/Messages/DialogRequest.h"
#include "source/Core/Messages/IVstMessagePeerProvider.h"
#include "source/Core/Messages/MessagePeer.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Core/State/VellModule.h"
#include "source/Core/ZeroedArray.h"
#include "source/DSP/Effects/VellFX.h"
#include "source/DSP/HostParamTable.h"
#include "source/DSP/MessageDispatch.h"
#include "source/DSP/ModuleLookup.h"
#include "source/DSP/MidiProcessors/ClipPlayerAutomationHandler.h"
#include "source/DSP/MidiProcessors/MidiProcessor.h"
#include "source/DSP/MidiProcessors/NoteExpressionLink.h"
#include "source/DSP/Effects/RingPageQueue.h"
#include "source/DSP/StorageWorker.h"
#include "source/DSP/Filters/VoiceFilterLanes.h"
#include "source/DSP/Output/OutputStage.h"
#include "source/DSP/Output/OutputTailBuffer.h"
#include "source/DSP/NorvaDSPEventRecords.h"
#include "source/DSP/NorvaDSPRenderStages.h"
#include "source/DSP/NorvaDSPSharedData.h"
#include "source/DSP/NorvaDSPStatus.h"
#include "source/DSP/ProcessTimer.h"
#include "source/DSP/RenderContext.h"
#include "source/DSP/Oscillators/InputCapture.h"
#include "source/DSP/Oscillators/LanePack.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/Wavetable/DisplayText.h"
#include "source/Modules/Wavetable/WTUndoHistory.h"
#include "source/DSP/QueuedMessage.h"
#include "source/DSP/Realtime/EventPool.h"
#include "source/DSP/Realtime/SpinFlag.h"
#include "source/DSP/Realtime/SpinLockedQueue.h"
#include "source/DSP/Resampling/HalfbandDecimator.h"
#include "source/DSP/Tuning/MTSMapInfo.h"
#include "source/DSP/Tuning/TuningTable.h"
#include "source/DSP/Resampling/HalfbandUpsampler.h"
#include "source/DSP/Resampling/LatencyDelay.h"
#include "source/DSP/MidiOutput/MidiNoteOutput.h"
#include "source/DSP/MidiOutput/MpeNoteOutput.h"
#include "source/DSP/Voices/NoteRecords.h"
#include "source/DSP/Modulation/ExpressionSmoother.h"
#include "source/DSP/Modulation/ModSlotCurveLink.h"
#include "source/DSP/Modulation/LFOLiveState.h"
#include "source/DSP/Smoothing/ParamGlideList.h"
#include "source/DSP/Voices/Voice.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <string_view>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class Arp;
struct BackgroundLoad;
class ClipPlayer;
struct SoundClips;
class EnvState;
class FXRack;
struct LFOCurveData;
class LFOState;
class ModMatrix;
struct ModSlotSources;
class MidiProcessorHandler;
class MtsEspClient;
class PitchQuantizer;
class SampleHandOver;
class ScalarCurve;
class VellFilter;
class Voice;
class VoicePanel;
class WTOscState;

class NorvaDSP : public vst3::AudioEffect,
                 public VellModule,
                 public IVstMessagePeerProvider,
                 public ModuleLookup,
                 public OscTuningDelegate,
                 public VoiceDeallocator,
                 public FXParamOutput,
                 public ClipPlayerAutomationHandler,
                 public NoteExpressionDest
{
public:
    static constexpr int32_t kNumVoices = 32;
    static constexpr int32_t kNumEnvelopes = 4;
    static constexpr int32_t kNumLFOs = 10;
    static constexpr int32_t kNumMacros = 8;
    static constexpr int32_t kNumLFOBuses = 16;
    static constexpr int32_t kNumRoutingSlots = 7;
    static constexpr int32_t kNumFilters = 2;
    static constexpr int32_t kNumRacks = 3;
    static constexpr int32_t kNumMeters = 24;
    static constexpr int32_t kNumControllers = 128;
    static constexpr uint32_t kMaxEffectBlock = 16384;
    static constexpr int32_t kInputBufferSize = 16384;

    // Global parameter indices this class reads.
    enum GlobalParam : int32_t
    {
        kParamMasterVolume = 0,
        kParamMasterTuning = 1,
        kParamVoiceAmp = 2,
        kParamPortamentoTime = 3,
        kParamPortamentoCurve = 4,
        kParamBendRangeUp = 5,
        kParamBendRangeDn = 6,
        kParamPitchBendAuto = 7,
        kParamModWheel = 8,
        kParamMonoToggle = 10,
        kParamLegato = 11,
        kParamPortaAlways = 12,
        kParamPortaScaled = 13,
        kParamSwing = 14,
        kParamSwingDiv = 15,
        kParamTranspose = 16,
        kParamBypass = 17,
        kParamDirectVol = 18,
        kParamFXBus1Vol = 19,
        kParamFXBus2Vol = 20,
        kParamPolyCount = 21,
        kParamOversampling = 22,
        kParamGlobalTuning = 23,
        kParamNoteLatch = 24,
        kParamMidiOut = 25,
        kParamN1Compatibility = 26,
        kParamFXBus1Dest = 27,
        kParamFXBus2Dest = 28,
        kParamSmoothingDisable = 29,
        kParamEnableMTSESP = 30,
        kParamMTSESPNoteOnOnly = 31,
        kParamLimitSameNotePolyphony = 32,
        kParamVoicePriority = 33,
        kNumGlobalParams = 34,
    };

    // MIDI output modes ("MIDI Out").
    enum MidiOutMode : int32_t
    {
        kMidiOutOff = 0,
        kMidiOutClipPlayer = 1,
        kMidiOutSynth = 2,
    };

    // Host parameter ids of the MIDI controllers: base + channel × 1,000,000 + controller.
    static constexpr uint32_t kFirstControllerParamId = 500000000u;
    // Most events accepted from the host in one block.
    static constexpr int32_t kMaxHostEvents = 65536;

    explicit NorvaDSP(bool isEffect);
    ~NorvaDSP() override;

    bool isEffect() const { return isEffect_; }
    // The editor's capture of audio input into a wavetable (the effect variant records it).
    const InputCapture& inputCapture() const { return inputCapture_; }

    // The controller's parameters of the "Global" module (one instance, so the instance is
    // not used): host-visible ones into hostParams, private ones into privateParams. Nothing
    // happens unless both containers are given.
    static void createParams(int32_t instance, vst3::ParameterContainer* hostParams,
                             vst3::ParameterContainer* privateParams);

    // Live processors in this process.
    static int32_t instanceCount();

    // --- VST3 -----------------------------------------------------------------------------------
    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult connect(vst3::IConnectionPoint* other) override;
    vst3::tresult disconnect(vst3::IConnectionPoint* other) override;
    vst3::tresult notify(vst3::IMessage* message) override;
    vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                     vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) override;
    vst3::tresult setupProcessing(vst3::ProcessSetup& setup) override;
    vst3::tresult setProcessing(vst3::TBool state) override;
    vst3::tresult setActive(vst3::TBool state) override;
    // The refusal a process call of a broken host gets (kResultOk for a call that may run).
    vst3::tresult processCallRefusal(const vst3::ProcessData& data) const;
    vst3::tresult process(vst3::ProcessData& data) override;
    vst3::uint32 getLatencySamples() override { return static_cast<vst3::uint32>(latencySent_); }
    vst3::uint32 getProcessContextRequirements() override;

    // The controller's connection point from its "Connected", or null.
    vst3::IConnectionPoint* getPeer() override { return messagePeer_.get(); }

    // --- the "Global" module ----------------------------------------------------------------------
    // Sets a Global parameter with the engine values derived from it; answers whether it changed.
    bool setParamNormalized(int32_t index, double value, uint8_t writer) override;
    // While set, the Global rules only store values (state loading reads the module).
    void setGlobalLoading(bool loading) { globalLoading_ = loading; }
    void setTuningLocked(bool locked) { tuningLocked_ = locked; }
    // The engine reset: every module back to its defaults, voices and notes released.
    void resetToDefaults(uint8_t writer) override;
    // Mirrors the value; the first-generation switch is copied to the envelopes and LFOs.
    void paramChanged(ModuleParam* param, double normalized) override;

    // --- sound state ------------------------------------------------------------------------------
    // The whole sound as one container for the host: the file header with "component"
    // "processor", then every module and processor key.
    vst3::tresult getState(vst3::IBStream* state) override;
    // Takes a container written by getState (either variant, any older format version) whole, or
    // refuses it with one alert and kResultFalse and keeps the sound exactly as it was.
    vst3::tresult setState(vst3::IBStream* state) override;
    // The main slots' wavetables of a document, read and built into staging states without the
    // lock (see WTOscState::makeStagingState); applySound() then only moves them in.
    using StagedTables = std::array<std::unique_ptr<WTOscState>, OscState::kNumMainSlots>;
    StagedTables stageTables(const nlohmann::json& document) const;
    // Writes every module and the processor keys into `parent` (made an object if null).
    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    // Applies a whole sound: false when it is refused (wrong product or version; nothing changes)
    // or when a module reader reported a soft failure. Throws what the module readers throw.
    bool fromJson(const nlohmann::json& parent) override;
    // "AddToJson": writes the named module, curve or the whole sound into the sender's value.
    void handleAddToJson(const class VstMessage& message);
    // "LoadJson": reads the named module, curve or a whole preset from the sender's value; true
    // when something was loaded and "Changed" sent. Out-of-range indices and refused presets
    // change nothing and answer false.
    bool handleLoadJson(const class VstMessage& message);
    bool isLoadingState() const { return stateLoading_; }
    bool isLoadingPreset() const { return presetLoading_; }

    // --- modules ------------------------------------------------------------------------------------
    VellModule* findModule(const char* typeName, int32_t instance) override;
    const std::vector<VellModule*>& modules() const { return modules_; }
    const std::vector<VellModule*>& allModules() const { return allModules_; }
    HostParamTable& hostParams() { return hostParams_; }
    OscState& oscillator(int32_t slot) { return *oscillators_[static_cast<size_t>(slot)]; }
    VellFilter& voiceFilter(int32_t index) { return *filters_[static_cast<size_t>(index)]; }
    EnvState& envelope(int32_t index) { return *envelopes_[static_cast<size_t>(index)]; }
    LFOState& lfo(int32_t index) { return *lfos_[static_cast<size_t>(index)]; }
    VellModule& routingSlot(int32_t index) { return *routingSlots_[static_cast<size_t>(index)]; }
    ModMatrix& modMatrix() { return *matrix_; }
    FXRack& fxRack(int32_t rack) { return *racks_[static_cast<size_t>(rack)]; }
    ClipPlayer& clipPlayer() { return *clipPlayer_; }
    Arp& arp() { return *arp_; }
    PitchQuantizer& pitchQuantizer() { return *pitchQuantizer_; }
    Voice& voice(int32_t index);
    int32_t routingDestination(int32_t slot) const { return routingDest_[static_cast<size_t>(slot)]; }

    // --- notes and voices -------------------------------------------------------------------------
    // A note-on or note-off for the sound engine (other types are ignored); always answers 0.
    int32_t handleNoteEvent(const vst3::Event& e);
    // Pre-check of a note-on: false consumes it.
    bool acceptNoteOn(const vst3::Event& e);
    // The slot of the voice to steal among active voices whose envelope 1 released flag equals
    // `released`, by "Voice Priority"; -1 when none qualifies. A voice already fading out after a
    // steal is not stolen again.
    int32_t chooseVoiceToSteal(bool released);
    // How long a stolen voice fades out when the pool has a spare voice for the new note.
    static constexpr double kStealFadeSeconds = 0.002;
    // Note-off of one voice, with the return of a mono voice to the nearest held key.
    void releaseVoice(Voice& voice);
    // Every voice's multisample zone players of main slot k go idle (the slot's instrument changes).
    void resetZonePlayers(int32_t k);
    // The other active voices release their zones that the new voice's note chokes.
    void chokeOtherVoices(const Voice& started, int32_t pitch, float velocity);
    void setSustain(bool down);
    bool sustain() const { return sustain_; }
    // Removes every voice that reported its end: the check here, the work out of line.
    void processPendingReleases()
    {
        if (pendingReleases_ != 0)
            releasePendingVoices();
    }
    void releasePendingVoices();
    // Releases the bookkeeping of the entry at `position`; erases the entry when asked.
    void removeActiveVoice(int32_t position, bool erase);
    // With `startsFresh`, a free voice that starts at once (its start evaluates it).
    void setFocusVoice(ActiveVoiceEntry* entry, bool startsFresh = false);
    void updateActiveVoicesSource();
    // "Limit Same Note Polyphony": the other voices of `note` fade out within 20 ms.
    void fadeSameNoteVoices(int32_t position, int32_t note);
    // Every envelope of the voice released to end within `samples`; the end frees the voice.
    static void fadeVoice(Voice& voice, int32_t samples);
    // All notes off.
    void resetPlayState();
    // All notes off from the MIDI controller: the keys go up and every sounding voice fades out
    // over kStealFadeSeconds; the rest of resetPlayState follows when the fade has ended, unless a
    // note started meanwhile.
    void fadeAllNotesOff();
    // One output sample of that fade's countdown.
    void stepAllNotesOffFade()
    {
        if (allNotesOffCountdown_ > 0 && --allNotesOffCountdown_ == 0 && !noteSinceAllNotesOff_)
            resetPlayState();
    }
    // Every voice's two filters start from silence (a load that clears the buffers).
    void resetVoiceFilters();
    // VoiceDeallocator: voice `index` has ended; removed at the next pending-release pass.
    void deallocateVoice(int32_t index) override;
    // The voice limit: 1 in mono, else "Poly Count".
    int32_t voiceLimit() const;
    // The first free voice slot below `limit`, or -1.
    int32_t freeVoiceSlot(int32_t limit) const;
    // A steal in poly play without legato when every slot below the limit is taken: the chosen
    // voice fades out over kStealFadeSeconds while the new note takes a spare slot of the pool.
    // Answers that slot, or -1 when the pool has none (the chosen voice is then taken over).
    int32_t stealWithFade();

    const ActiveVoiceList& activeVoices() const { return activeVoices_; }
    const ActiveVoiceEntry* focusEntry() const { return focus_; }
    int64_t stampCounter() const { return stampCounter_; }
    const HeldNoteList& heldNotes(int32_t channel) const { return heldNotes_[static_cast<size_t>(channel)]; }
    const ReleasedNoteLog& releasedNoteLog() const { return releasedLog_; }
    void keepReleasedNoteLog(bool keep) { releasedLog_.keep = keep; }
    MidiNoteOutput& midiNoteOutput() { return midiNoteOutput_; }
    MpeNoteOutput& mpeNoteOutput() { return *mpeNoteOutput_; }
    double lastNoteDisplay() const { return lastNote_.load(std::memory_order_relaxed); }
    // The glide memory: the last note a new voice glides from (-257 when forgotten).
    float lastGlideNote() const { return lastGlideNote_; }
    double lastVelocityDisplay() const { return lastVelocity_.load(std::memory_order_relaxed); }
    // The start kind of the last voice start: 0 fresh, 1 mono retrigger, 2 mono legato, 3 poly start,
    // 4 poly legato start, 5 reuse retrigger, 6 reuse legato.
    int32_t lastStartKind() const { return lastStartKind_; }

    // Starts the voice of the entry at `position` for the note-on.
    void startVoice(int32_t position, bool reused, bool sameAsFocus, const vst3::Event& e);
    // The portamento of the five oscillator slots of a starting voice.
    void setupGlide(const vst3::Event& e, Voice& voice, Voice* source, int32_t startKind, bool reused,
                    bool sameAsFocus, bool voiceHeld, bool othersActive, double time, double rate,
                    bool compatible);
    // Phase memory before a restart.
    void storeOscillatorPhases(Voice* voice, bool force);
    // The note-on sources of a voice slot: fresh, or copied from another slot (-1 for none).
    void resetNoteSources(int32_t slot, int32_t sourceSlot);
    void restartVoiceModulation(int32_t slot, int32_t sourceSlot);
    // Asks the render loop to recompute the voice's pitch (only inside a process call).
    void updateVoicePitch(Voice& voice, int32_t slot);
    // LFOs with "Mono" on continue the glide source's running state.
    void inheritMonoLfos(Voice& voice, int32_t slot, Voice& source, int32_t sourceSlot);

    // --- controllers and expressions ---------------------------------------------------------------
    // A MIDI controller for the engine (128 channel pressure, 129 pitch bend); may mark the event
    // for the MIDI output.
    void handleControllerEvent(vst3::Event& e);
    void handlePolyPressure(const vst3::Event& e);
    // A host note expression value for the voice of its note id.
    void handleNoteExpression(const vst3::Event& e);
    // An MPE member channel's value to the voices of that channel.
    void applyChannelExpression(int32_t channel, int32_t index, double value);
    // Starts or retargets the voice's smoother of one expression.
    void setVoiceExpression(ActiveVoiceEntry& entry, int32_t index, double target);
    // What an expression value does to the matrix.
    void applyNoteExpression(Voice& voice, int32_t slot, int32_t index, double value);
    // The arpeggiator's and clip player's way to set an expression of a voice slot.
    void setNoteExpression(int32_t slot, int32_t index, double value) override;
    // A clip's macro, transpose, key or scale lane value through the parameter path, reported to
    // the host and the editor.
    void applyClipAutomation(int32_t lane, double value) override;
    // The voice's expressions at note start.
    void initNoteExpression(Voice& voice, int32_t slot, const vst3::Event& e);
    // The voice expression a host note expression type sets: volume always, pan, tuning and
    // brightness only while MPE is off (MPE brings its own); -1 for the types the engine drops.
    static int32_t hostExpressionIndex(vst3::NoteExpressionTypeID type, bool mpe);
    // The host's note expression values given with a note-on (same note id and sample offset in
    // the block's input list) as the voice's starting expressions; the block keeps at most
    // kMaxHostNoteExpressions of them, so a note start never walks the host's whole list.
    void takeHostNoteExpressions(Voice& voice, const vst3::Event& noteOn);
    // Once per output sample: pitch bend, mod wheel, aftertouch, poly pressure, note expressions.
    void smoothControllers()
    {
        if (controllerTouchedAny_ != 0)
            smoothTouchedControllers();
    }
    bool isSmoothing() const { return controllerTouchedAny_ != 0; }
    int32_t expressionSmoothingCount() const { return expressionCount_; }
    int32_t polyPressureSmoothingCount() const { return polyPressureCount_; }
    double smoothedPitchBend() const { return pitchBend_; }
    double smoothedModWheel() const { return modWheelState_; }
    double smoothedAftertouch() const { return aftertouchState_; }
    // The next controller 2..127 that arrives is learned for this parameter.
    void requestMidiLearn(uint32_t paramId) { learnRequest_ = paramId; }
    void assignMidiLearn(uint32_t paramId, int32_t controller, bool notify);

    // --- editor notes -------------------------------------------------------------------------------
    // Message thread: queues an editor note for the next block.
    void queueEditorEvent(const EditorEvent& event);
    // Start of a block: hands the queued editor notes to their destinations ("MIDI Out" mode given).
    void dispatchEvents(int32_t midiOut);

    // --- engine set-up --------------------------------------------------------------------------------
    // Applies the current sample rate to everything that depends on it.
    void setSampleRate();
    // Recomputes the slot factors and the voices' sub-sample count from the oversampling factor.
    void updateOversampling();
    void setOversamplingFactor(int32_t factor) { oversamplingFactor_ = factor; }
    int32_t oversamplingFactor() const { return oversamplingFactor_; }
    int32_t voiceSubSamples() const { return voiceSubSamples_; }
    float sampleRate() const { return sampleRate_; }
    void updateRouting();
    // Rebuilds the matrix over the module list (followed by the racks' effects when asked, so that
    // mod slots can reach them) and rebinds the effects' live values.
    void rebuildModMatrix(bool skip, bool withEffects);
    // Points every rack's effects at the evaluation voice's modulated values (audio thread safe).
    void bindEffectParameters();
    void updateUnisonTablePositions();
    void clearResamplerStates();
    void updateLatencyCompensation();
    // The latency the processor wants the host to see (reported through the next poll).
    int32_t wantedLatency() const { return wantedLatency_.load(); }
    double noteFrequency(double note) const override;

    // --- per-sample render ------------------------------------------------------------------------
    using MixStream = ::MixStream;  // NorvaDSPRenderStages.h
    enum MixStreamIndex : int32_t
    {
        kMainStream = 0,
        kDirectStream = 1,
        kBus1Stream = 2,
        kBus2Stream = 3,
        kNumMixStreams = 4,
    };
    // Meter flags: bit value 2 the source, direct and bus meters, 4 the effect rack meters.
    static constexpr uint8_t kMeterSources = 2;
    static constexpr uint8_t kMeterRacks = 4;
    // Where the meters live in the shared meter array.
    static constexpr int32_t kMeterDirect = 4;
    static constexpr int32_t kMeterBus1 = 6;
    static constexpr int32_t kMeterBus2 = 8;
    static constexpr int32_t kMeterSourceBase = 10;  // A, B, C, noise, sub, filter 1, filter 2
    static constexpr int32_t kRackMeterCount = 64;

    // One output sample: voices, decimation, alignment, buses, main rack, main and direct outputs,
    // tails, click and the position advance. Writes element i of outputs[0] and, unless null,
    // outputs[1]; numOutputs channels exist (the direct pair needs four).
    void renderSample(RenderContext& context, float* const* outputs, int32_t numOutputs, int32_t i);
    // Every active voice for one output sample, mixed into the four streams.
    void renderVoices(RenderContext& context, int32_t i);
    // After a sample whose voices all took the steady walk: when nothing can act on them for the
    // next samples of the block, renders those samples of every voice now, voice by voice, into
    // steadyRun_ (the main stream each sample would have); later samples take them from there.
    void startSteadyRun(RenderContext& context, int32_t i);
    // How many samples after sample i of the block bring no work outside the voices (no event,
    // automation, smoothing, timed slot, MIDI chain step or loop wrap), at most kMaxSteadyRun.
    int32_t quietSamplesAfter(int32_t i) const;
    // The transport of the next count samples for the voices' connections in a steady run: the
    // samples before the first whose advance samples the swing again (all count, or fewer).
    int32_t planRunTransport(int32_t count);
    // Sample s of the run's transport.
    const TransportState& runTransport(int32_t s);
    void clearMixStreams();
    // The step of bus 1 or 2 (rack, gain, meters, into its destination).
    void processBus(int32_t bus, bool used, int32_t destination);
    MixStream& mixStream(int32_t k) { return mixStreams_[static_cast<size_t>(k)]; }
    const HalfbandDecimator& decimator(int32_t k) const { return decimators_[static_cast<size_t>(k)]; }
    // Steady runs on or off (on by default; tests compare both), and the samples they rendered.
    void setSteadyRuns(bool on) { steadyRuns_ = on; }
    uint64_t steadyRunSamples() const { return steadyRun_.samples; }
    // The source slots of the voice rendered last: oscillators, then the two filters' outputs.
    const VoiceSourceSlots& sourceSlots() const { return sources_; }
    const OutputTailBuffer& tailBuffer(int32_t channel) const
    {
        return tailBuffers_[static_cast<size_t>(channel)];
    }
    // "MeteringFlags" from the editor (any thread); the render reads them once per sample.
    void setMeterFlags(uint8_t flags) { meterFlags_.store(flags, std::memory_order_relaxed); }
    uint8_t meterFlags() const { return meterFlags_.load(std::memory_order_relaxed); }
    // Filter scope rings (input, output) of filter k, 8,192 values each.
    static constexpr int32_t kScopeSize = 8192;
    const float* filterScope(int32_t filter, bool output) const
    {
        return scopes_[static_cast<size_t>(filter * 2 + (output ? 1 : 0))].data();
    }
    int32_t filterScopePosition(int32_t filter, bool output) const
    {
        return scopePositions_[static_cast<size_t>(filter * 2 + (output ? 1 : 0))].load(
            std::memory_order_relaxed);
    }

    // --- routing ------------------------------------------------------------------------------------
    // The eight routing lists of the block, the unweighted flags and every-slot-covered; ends with
    // updateVoiceHolds for all voices.
    void buildRoutingLists();
    // Which voices keep sounding past envelope 1; the others are offered for deallocation
    // (except `keep`).
    void updateVoiceHolds(const Voice* keep);
    // The render order of the main slots: a slot whose warp reads another renders after it.
    void computeOscillatorOrder();
    const std::array<int32_t, 3>& oscillatorOrder() const { return oscillatorOrder_; }
    // The order for the warp menus of the three slots: kinds[j] (0..4, or -1 for a slot that keeps
    // no dependency) and the two warp menu values of each.
    static std::array<int32_t, 3> oscillatorOrderFor(const std::array<int32_t, 3>& kinds,
                                                     const std::array<std::array<int32_t, 2>, 3>& menus);
    bool voiceHeld(int32_t slot) const { return voices_[static_cast<size_t>(slot)].envelopeEndMode; }
    bool everySlotCovered() const { return everySlotCovered_; }
    bool unweightedRoute(int32_t slot) const { return unweighted_[static_cast<size_t>(slot)] != 0; }

    // --- smoothing, activation, transport ------------------------------------------------------------
    // Once per output sample each; nothing while the list is empty.
    void stepSmoothingListA()
    {
        if (!deferredList1_.empty())
            stepSmoothingList(deferredList1_, smoothingA_);
    }
    void stepSmoothingListB()
    {
        if (!deferredList2_.empty())
            stepSmoothingList(deferredList2_, smoothingB_);
    }
    // The glides of stepped changes: one step each, once per output sample.
    void stepParamGlides() { paramGlides_.step(); }
    // Every running smoother of a stepped change lands on its target now.
    void jumpParamGlides() { paramGlides_.jumpAll(); }
    const ParamGlideList& paramGlides() const { return paramGlides_; }
    float smoothingCoefficientA() const { return smoothingA_; }
    float smoothingCoefficientB() const { return smoothingB_; }
    double pitchBendCoefficient() const { return bendCoefficient_; }
    size_t smoothingListSize(int32_t list) const
    {
        return list == 0 ? deferredList1_.size() : deferredList2_.size();
    }
    // Every running parameter smoother at its target: the parameters of both smoothing lists
    // told their values (the lists emptied), the glides of stepped changes landed and the output
    // gains' glides ended. All notes off
    // jumps smoothing through here alone.
    void jumpSmoothersToTargets();
    void resetOnActivation();
    void resetTransportPosition();
    int32_t totalLatency() const { return totalLatency_; }
    const LatencyDelay& latencyDelay(int32_t stream) const
    {
        return latencyDelays_[static_cast<size_t>(stream)];
    }
    // --- tuning -----------------------------------------------------------------------------------
    // Message thread: a tuning file read and parsed, then swapped in under the engine lock. A file
    // that cannot be read or parsed keeps the tuning in use and posts the reader's message.
    bool loadTuning(const std::string& path);
    // No tuning file: 12-TET, name "(none)".
    void clearTuning();
    // Back to no tuning file and the default "Global Tuning", unless no file is loaded or the
    // tuning is locked.
    void resetTuning();
    // A stored state's tuning text and name; a text that does not parse clears the tuning.
    bool restoreTuning(std::string_view bytes, const std::string& name);
    // Poll answer: the name and map size the editor shows.
    void updateTuningDisplay();
    const TuningTable& tuning() const { return tuning_; }
    const std::string& tuningData() const { return tuningData_; }
    const std::string& tuningName() const { return tuningName_; }
    bool tuningLocked() const { return tuningLocked_; }
    int32_t tuningMapSize() const { return tuningMapSize_; }
    const char* displayedTuningName() const { return shared_.tuningName; }
    MtsEspClient& mtsClient() { return *mtsClient_; }
    const MTSMapInfo& mtsMapInfo() const { return mtsMapInfo_; }
    // Whether the microtuning map changed at the start of this block.
    bool mtsMapChanged() const { return mtsMapChanged_; }

    // --- transport --------------------------------------------------------------------------------
    // Once per block before its events: play state, tempo, loop and position from the host's
    // process context (nothing without one).
    void handleProcessContext(const vst3::ProcessData& data);
    // The engine tempo (at least 1 bpm); the raw value is kept for the editor.
    void setTempo(double tempo);
    // Swing amount and division, both normalised; `leaveArp` keeps the clip player's and the
    // arpeggiator's time bases (state loading).
    void setSwing(double swing, double division, bool leaveArp);
    // Takes the focus voice's "Swing" and the "Swing Div" when either changed since last taken.
    void sampleSwing();
    // The host transport stopped: sustain released, the chain told, glide memory forgotten unless
    // "Porta Always", and with "Clear FX On Stop" every note ended and the effect tails cut.
    void onTransportStop();

    // --- controller messages -------------------------------------------------------------------------
    // The ids notify knows, in table order.
    static std::vector<const char*> messageIds();
    // Every mod slot to its defaults under the message lock, unless the matrix is locked.
    void initModMatrix();
    // Exchanges two main oscillator slots (0..2) with the modulations aimed at them; false for
    // other ids. Takes the message lock itself.
    bool swapModules(int32_t first, int32_t second);
    // Copies main slot `source` (0..2) onto main slot `destination`: parameters, type states and
    // table. With `duplicateModulations` every modulation aimed at the source gets a copy aimed at
    // the destination in a free mod slot (as many as there are free slots). False for other ids.
    // Takes the message lock itself.
    bool copyOscillator(int32_t source, int32_t destination, bool duplicateModulations);
    // Inserts, removes, moves or refreshes effects of the racks ("FXRackMessage"), taking the
    // message lock itself, and sends "UpdateFXRack" for each rack concerned. False when the
    // record was refused (unknown kind, rack or position out of range).
    bool updateFXRack(const FXRackMessageRecord& record, const nlohmann::json* state);
    int32_t mpeConfig() const { return mpeConfig_.load(); }
    int32_t mpeBendRange() const { return mpeBendRange_; }
    int32_t learnTag() const { return learnTag_; }

    // --- message lock ------------------------------------------------------------------------------
    // Takes the process spin flag for the calling thread and applies the queued messages; waits
    // while another thread holds the lock. A thread that holds it already only nests.
    void processMessagesLocked();
    // Ends one nesting; the outermost applies the queue again when the host is not processing
    // (unless the no-drain flag is set), recomputes the voices' table positions, then lets the
    // audio thread and the other threads go. Nothing when the calling thread holds no lock.
    void releaseMessageLock();
    // While set, releasing the message lock leaves the queued messages for the audio thread.
    void setNoDrain(bool noDrain) { noDrain_ = noDrain; }
    bool noDrain() const { return noDrain_; }
    // Whether any thread holds the message lock; whether the calling thread does.
    bool messageLockHeld() const { return messageLockOwner_.load() != std::thread::id{}; }
    bool holdsMessageLock() const { return messageLockOwner_.load() == std::this_thread::get_id(); }
    bool isProcessing() const { return processing_.load(); }

    // --- outgoing queues (poll reply) ------------------------------------------------------------
    void answerPollForMessages();
    // Queues a module parameter's current value for the controller ("PrivateParamChange").
    void queueParamChange(VellModule* module, int32_t index);
    void queueModuleParams(VellModule* module);
    bool markHostParamForOutput(const char* typeName, int32_t instance, int32_t index);
    // One parameter's new value to the controller: an automatable one through the host's output
    // parameter changes, a private one through the poll.
    void reportParam(VellModule* module, int32_t index);
    // Every parameter of the watched modules whose value differs from the one taken.
    void reportChangedParams(const class ParamValueWatch& watch);
    // A value an effect set by itself (a delay's linked time): to the host when it is a host
    // parameter, else to the controller. Allocates nothing.
    void effectParamChanged(VellFX& effect, int32_t index) override;
    // Note handling calls this at every accepted note-on: effects with Retrig on restart their
    // modulators (all three racks).
    void retriggerEffectsAtNoteStart();
    // A note for the editor's keyboard (1 on, 0 off); from the audio thread.
    void queueNoteDisplay(int32_t note, int32_t state);
    void queueMidiOutputDisplay(int32_t note, int32_t state);
    // A learned controller for the controller's MIDI learn display; from the audio thread.
    void queueMidiLearn(uint32_t paramId, int32_t controller);
    // One alert for the editor: a title (null gives "Alert") and a printf-style message.
    void postAlert(const char* title, const char* format = nullptr, ...);
    void addWavetableUndoSteps(int32_t count) { wtUndoCount_.fetch_add(count); }

    // --- wavetable edits (message thread, under the message lock) ---------------------------------
    // One editor action on main slot `slot` (1003 and 1004 take their slot from the undo
    // history): the clipboards (1005 copy, 1006 append the current frame to the slot `value`
    // names, 1007 paste), spectra from another slot (119..121), the warp render (1010, refused
    // with an alert for cross-modulating warps or none), the noise oscillator (10, 11), every
    // other id on the slot's table. selection is null or 256 bytes. A slot that is not a
    // wavetable, an other slot outside 0..2 or the slot itself, or a value that is not a number
    // changes nothing. Afterwards the table position is told to the slot's listeners, and
    // history records the action added are counted for "WTUndoAdded".
    void performWTEditAction(int32_t action, int32_t slot, double value, const uint8_t* selection);
    // The current frame of a main slot's table, four cycles over 10,788 samples, as the noise
    // oscillator's sample under the table's name (flag: the noise parameters back to defaults).
    void renderFrameToNoise(int32_t slot, int32_t flag);
    WTUndoHistory& wavetableUndoHistory() { return wtUndo_; }

    // --- offline render (message thread; holds the message lock throughout) ----------------------
    // The engine's own output turned into data. With a path (slot and lfo -1): the released-note
    // log played again into a stereo 32-bit float WAV file at the engine rate (a log without notes
    // plays middle C for one second). With a main wavetable slot and lfo -1: one note rendered at
    // 44,701 Hz into 256 frames of the slot (stereo: left into A, right into B). With lfo 0..9:
    // one cycle of the slowest modulating LFO, LFO `lfo`'s shape into every frame. Anything else
    // renders nothing. The engine is left as a reset leaves it, with its rate and tempo.
    void offlineRender(int32_t slot, int32_t lfo, bool stereo, const char* path);
    // The common end of an offline render: the direct pair from `directLeft`, the rate and tempo
    // restored when asked, notes, transport and effect tails cleared, the lock released.
    void finishOfflineRender(int32_t directLeft, bool restoreRate, float savedRate, double savedTempo);
    // What the last offline render did: the samples it rendered and, for an LFO render, the phase
    // increment per sample of the slowest modulating LFO it found (0 for none).
    struct OfflineRenderReport
    {
        int64_t samples = 0;
        double lfoIncrement = 0.0;
    };
    const OfflineRenderReport& lastOfflineRender() const { return offlineReport_; }
    // The note a resample plays for the two slots' plain octave values.
    static int32_t resampleNote(double octaveA, double octaveB);
    // Where the trailing silence of a rendered file starts (at least 200, at most frames): the
    // first sample, from `from` on, of a run of 8,193 samples below 0.000005 on both channels.
    static int64_t renderedFileLength(const float* left, const float* right, int64_t frames, int64_t from);
    // The last 99 samples faded, sample L - 1 - k by (k + 1) / 100.
    static void fadeRenderedFileEnd(float* channel, int64_t frames);
    // Answers the previous value; a change raises the flag the poll turns into "MPEEnabled".
    bool setMPEEnabled(bool enabled);
    void setMPEPitchBendRange(int32_t semitones);
    // Entries whose changes go back to the host in the next process call.
    const std::vector<HostParamEntry*>& hostOutputList() const { return hostOutput_; }

    // --- queued messages --------------------------------------------------------------------------
    void processPendingMessages();
    void collectAppliedMessages();
    // `stepped`: the value jumped (a single point, a controller) rather than ramping per sample.
    void applyHostParamValue(HostParamEntry& entry, double value, bool stepped = true);
    void applyPrivateParamChange(const PrivateParamChange& change);
    void applyFXParamChange(VellModule* module, int32_t index, double value);
    void notifyParamChange(ModuleParam& param);
    // After a change of `param` from `before`: a stepped change of a continuous sound parameter
    // glides there; any other change ends the parameter's glide.
    void glideParamChange(const VellModule& module, ModuleParam& param, double before, bool stepped);
    void flushDeferredList2();
    void resetModules();
    void assignMidiLearn(uint32_t paramId, int32_t controller) { assignMidiLearn(paramId, controller, true); }
    void forgetMidiLearn(uint32_t paramId);
    // The controllers learned for a host parameter id, in map order.
    std::vector<int32_t> learnedControllers(uint32_t paramId) const;
    size_t keptMessageCount() const { return keptMessages_.size(); }
    const std::vector<LFOPointModAssignment>& lfoPointModAssignments() const { return lfoPointMods_; }

    // Marks the calling thread as inside the process call for its lifetime (what the process call
    // does), so that its parameter reports use the audio thread's queue.
    class AudioThreadScope
    {
    public:
        AudioThreadScope();
        ~AudioThreadScope();
        AudioThreadScope(const AudioThreadScope&) = delete;
        AudioThreadScope& operator=(const AudioThreadScope&) = delete;

    private:
        bool previous_;
    };
    static bool isInsideProcessCall();
    // Inside a process call that renders offline (where allocation is allowed).
    static bool isOfflineProcessCall();

    // --- what the controller reads --------------------------------------------------------------------
    const NorvaDSPSharedData& sharedData() const { return shared_; }
    const NorvaDSPStatus& status() const { return status_; }
    const std::string& hostName() const { return hostName_; }
    bool isBitwig() const { return isBitwig_; }
    bool isCubase() const { return isCubase_; }
    bool isLive() const { return isLive_; }
    bool isLogic() const { return isLogic_; }
    bool isReason() const { return isReason_; }
    int32_t wrapperType() const { return wrapperType_; }
    int32_t directOutputChannel() const { return directChannel_; }
    int32_t rightInputChannel() const { return rightInputChannel_; }
    bool isOffline() const { return offline_; }
    float mainGain() const { return outputStage_.gain(); }
    float mainGainTarget() const { return outputStage_.targetGain(); }
    float directGain() const { return directGain_; }
    float busGain(int32_t bus) const { return busGain_[static_cast<size_t>(bus)]; }
    float busGainTarget(int32_t bus) const { return busGainTarget_[static_cast<size_t>(bus)]; }
    float directGainTarget() const { return directGainTarget_; }
    int32_t portamentoCurve() const { return portamentoCurve_; }
    double swingPeriod() const { return transport_.swingPeriod; }
    const OutputStage& outputStage() const { return outputStage_; }
    void clearClipIndicator() { outputStage_.clearClip(); }
    const std::array<float, kNumMeters>& meters() const { return meters_; }
    const ProcessLoad& processLoad() const { return status_.processLoad; }
    MidiProcessorHandler& midiChain() { return *midiChain_; }
    EventPool& eventPool() { return *eventPool_; }
    TransportState& transport() { return transport_; }
    bool mpeEnabled() const { return mpeEnabled_; }
    int32_t midiOutMode() const { return midiOutMode_; }
    const RenderContext& renderContext() const { return renderContext_; }
    // Events of the current block that did not fit their list (host events over the block's
    // maximum, full lists, an exhausted pool), counted since construction.
    uint64_t droppedEventCount() const { return droppedEvents_; }
    // Adds an event to the engine's list of the current block (audio thread or message lock).
    bool addPendingEvent(const vst3::Event& event);
    // The upkeep of the message thread between blocks: spare storage for the event pool; the
    // buffers of every spectral and granular slot are asked of the storage worker.
    void prepareAudioThreadStorage();
    // Makes the storage of oscillator kind `kind` (the spectral frame engine's buffers, the
    // granular kind's grains) of main slot `slot` in every voice, or of every main slot for the
    // kind it plays (message thread; the audio thread may run meanwhile: an object plays only once
    // its storage is complete).
    void prepareOscillatorBuffers(int32_t slot, int32_t kind);
    void prepareOscillatorBuffers();
    // The same made on the processor's storage worker, so that a click does not wait for it
    // (message thread; returns at once). Until the storage is complete the slot is silent.
    void requestOscillatorBuffers(int32_t slot, int32_t kind);
    void requestOscillatorBuffers();
    bool oscillatorBuffersReady(int32_t slot, int32_t kind) const;
    // The worker's part: makes the storage asked for, then lets it be asked again.
    void prepareAskedOscillatorBuffers();
    // Analyses the frames the last note start of each spectral slot asked for and did not find,
    // for the next note start to read (message thread; handed over without holding audio off).
    void prepareSpectralPriming();
    // Makes every voice's own copy of the shapes of the LFOs in `lfoMask` (bit k: LFO k) that
    // point modulation moves, unless made already; they are handed to the voices under the message
    // lock (message thread). A voice plays the module's shape of an LFO without a copy.
    void preparePointShapes(uint32_t lfoMask);
    // The LFOs whose shapes every voice has its copy of.
    uint32_t pointShapesMade() const { return pointShapesMade_.load(std::memory_order_acquire); }

private:
    friend class StateLockScope;

    // The message lock without the queue: true when this call took it (false when the calling
    // thread held it already and only nests); the outermost leave lets the others go.
    bool enterMessageLock();
    void leaveMessageLock();

    // The engine's own receiver at the end of the MIDI chain: appends to the pending events.
    class EngineEventReceiver : public IEventReceiver
    {
    public:
        explicit EngineEventReceiver(NorvaDSP& dsp) : dsp_(dsp) {}
        void receive(PoolEventRef&& event) override;

    private:
        NorvaDSP& dsp_;
    };

    // The host's MIDI output of the current block.
    class HostEventOutput : public IEventOutput
    {
    public:
        explicit HostEventOutput(NorvaDSP& dsp) : dsp_(dsp) {}
        void sendEvent(const vst3::Event& event) override;
        vst3::IEventList* list = nullptr;

    private:
        NorvaDSP& dsp_;
    };

    // The process call's steps.
    void processBlock(vst3::ProcessData& data, int32_t n, float* const* outputs, int32_t numOutputs);
    void holdBlockInput(vst3::ProcessData& data);
    void releaseHeldInput();
    void applyMpeSwitch(vst3::ProcessData& data);
    // The host's position in quarter notes when it gives a valid one, else 0.
    static double hostMusicalPosition(const vst3::ProcessContext* context);
    void readInputEvents(vst3::IEventList* events, bool hold);
    void convertControllerParameters(vst3::IParameterChanges* changes, bool hold);
    void bindHostParamQueues(vst3::IParameterChanges* changes);
    void forwardToChain(const vst3::Event& event);
    void buildRenderContext();
    // Answers whether the host gave a left input.
    bool prepareEffectInput(vst3::ProcessData& data, int32_t n);
    // The block's left input into the armed capture's wavetable.
    void captureInput(int32_t n);
    // One sample of the host's automation; nothing while no parameter has points this block.
    void advanceAutomation()
    {
        if (!automated_.empty())
            advanceAutomatedParams();
    }
    void advanceAutomatedParams();
    void finishAutomation(int32_t n);
    void reseedLearnedControllers();
    void dispatchPendingAt(int32_t s, vst3::ProcessData& data);
    void dispatchPendingEvent(PoolEvent& node, vst3::ProcessData& data);
    // An event for the host's MIDI output: the MPE path while MPE is on, else the plain path.
    void sendToHostOutput(const vst3::Event& event, vst3::IEventList* list);
    // Every finite release position of the MPE member channels moves by `delta` beats.
    void shiftMpeReleasePositions(double delta);
    void sendOutputParameterChanges(vst3::IParameterChanges* changes);
    void keepDeferredEvents(int32_t n);
    void publishDisplayValues();
    void updateVoiceUsageSource();
    void applyMidiOutMode(int32_t oldMode, int32_t newMode, bool changed);
    void applyCompatibility(bool on);
    void queueLatchNote();
    // The engine's own note (channel 0, pitch 36, velocity 120/127) that latched and stalled
    // effect sounds play.
    static vst3::Event makeLatchNote();
    int32_t soundingVoices() const;

    // Sound state: the checks that refuse a document before anything changes (an empty text
    // accepts it; a wrong product always posts its alert, a newer version only for a host
    // state), the application of an accepted one, and the processor's keys.
    std::string refusalOf(const nlohmann::json& document, bool hostState);
    // Applies a checked sound; staged tables and clips, when given, are moved in instead of being
    // read (the replaced clips are left in `clips`).
    void applySound(const nlohmann::json& document, StagedTables* staged = nullptr,
                    SoundClips* clips = nullptr);
    void writeProcessorKeys(nlohmann::json& document) const;
    void writeTags(nlohmann::json& document, bool customTuning) const;
    void clearUnlockedRacks(const std::array<bool, kNumRacks>& locked);
    void restoreTuningFromJson(const nlohmann::json& document);
    void rebindModSlots(const nlohmann::json& document, const std::array<bool, kNumRacks>& locked);
    void readLFOPointModAssignments(const nlohmann::json& document);
    // The payload getState writes: the header, "component" and the whole sound.
    nlohmann::json statePayload() const;
    // Preset, shape and module loads of "LoadJson"; each answers whether it loaded.
    bool loadPresetJson(const nlohmann::json& preset, bool clearBuffers);
    bool loadShapeJson(const std::string& type, int32_t id, int32_t shape, const nlohmann::json& document);
    bool loadOscillatorJson(int32_t slot, const nlohmann::json& document, bool customEdited);
    bool loadVoiceFilterJson(int32_t index, const nlohmann::json& document);
    bool writeShapeJson(const std::string& type, int32_t id, int32_t shape, nlohmann::json& out);
    void sendChanged(const std::string& type, int32_t id, int32_t shape);

    void buildModuleLists();
    void buildHostParamTable();
    void bindVoices();
    void applyVariantDefaults();
    void applyOversamplingPreference();
    void setDefault(VellModule& module, int32_t index, double normalized);
    void createBuses();
    void fillSharedData();
    void sendConnected();
    void announceToController();
    bool isClaimed(const ModuleParam& param) const { return param.ownerLock != 0 && param.owner != 0; }

    // notify's table and handlers, one per message id (see MessageDispatch.h).
    struct MessageRow;
    static std::span<const MessageRow> messageTable();
    static const MessageRow* findMessageRow(std::string_view id);
    // Applies the inbound queue on this thread (the host is not processing).
    void drainInboundNow();
    bool queueMessage(QueuedMessage::Kind kind, const char* id, QueuedMessage::Payload payload,
                      std::shared_ptr<void> owned = nullptr);
    // Reads the binary attribute `id` as one Record and queues it; a block of another size is ignored.
    template <class Record>
    void queueRecord(const class VstMessage& message, QueuedMessage::Kind kind, const char* id,
                     MessageOutcome& outcome);
    void onPollForMessages(const class VstMessage& message, MessageOutcome& outcome);
    void onConnected(const class VstMessage& message, MessageOutcome& outcome);
    void onAddToJson(const class VstMessage& message, MessageOutcome& outcome);
    void onLoadJson(const class VstMessage& message, MessageOutcome& outcome);
    void onAutomatableParamAssign(const class VstMessage& message, MessageOutcome& outcome);
    void onClearMIDIMap(const class VstMessage& message, MessageOutcome& outcome);
    void onMIDILearn(const class VstMessage& message, MessageOutcome& outcome);
    void onPrivateParamChange(const class VstMessage& message, MessageOutcome& outcome);
    void onLFOPointModAssignmentAction(const class VstMessage& message, MessageOutcome& outcome);
    void onClipEditAction(const class VstMessage& message, MessageOutcome& outcome);
    void onClipEvent(const class VstMessage& message, MessageOutcome& outcome);
    void onClipLoadData(const class VstMessage& message, MessageOutcome& outcome);
    void onClipPlayer(const class VstMessage& message, MessageOutcome& outcome);
    void onRetriggerActiveArpClip(const class VstMessage& message, MessageOutcome& outcome);
    void onNoteFromGUI(const class VstMessage& message, MessageOutcome& outcome);
    void onMPE(const class VstMessage& message, MessageOutcome& outcome);
    void onPitchQuantizer(const class VstMessage& message, MessageOutcome& outcome);
    void onMeteringFlags(const class VstMessage& message, MessageOutcome& outcome);
    void onMasterOpClip(const class VstMessage& message, MessageOutcome& outcome);
    void onResetCompClip(const class VstMessage& message, MessageOutcome& outcome);
    void onTuning(const class VstMessage& message, MessageOutcome& outcome);
    void onLFOEdit(const class VstMessage& message, MessageOutcome& outcome);
    void onScalarCurve(const class VstMessage& message, MessageOutcome& outcome);
    void onCurveEdit(const class VstMessage& message, MessageOutcome& outcome);
    void onModMatrix(const class VstMessage& message, MessageOutcome& outcome);
    void onInitModule(const class VstMessage& message, MessageOutcome& outcome);
    void onLockMessage(const class VstMessage& message, MessageOutcome& outcome);
    void onSwapModules(const class VstMessage& message, MessageOutcome& outcome);
    void onCopyOsc(const class VstMessage& message, MessageOutcome& outcome);
    void onOfflineRender(const class VstMessage& message, MessageOutcome& outcome);
    // The transport at 0, stopped, without loop; every enabled effect cleared; resamplers zeroed.
    void resetForOfflineRender();
    // One sample of an offline render into column i of the two channels.
    void renderOfflineSample(float* const* channels, int32_t i);
    // The file mode of offlineRender: the released-note log played into the file at `path`
    // (message lock held); false, with one alert posted, when the buffer could not be had or the
    // file not written.
    bool renderLogToFile(const char* path);
    // Modulations aimed at `from` (its slot module or type states) get copies aimed at `to`.
    void duplicateModulations(OscState& from, OscState& to);
    void onFXRackMessage(const class VstMessage& message, MessageOutcome& outcome);
    void onFilterPZs(const class VstMessage& message, MessageOutcome& outcome);
    void onLoadIR(const class VstMessage& message, MessageOutcome& outcome);
    // The wavetable editor's actions, undo snapshots and frame reordering (main slots only).
    void onPerformWTEditAction(const class VstMessage& message, MessageOutcome& outcome);
    void onProcessWTMakeUndo(const class VstMessage& message, MessageOutcome& outcome);
    void onProcessWTReorderTables(const class VstMessage& message, MessageOutcome& outcome);
    // The wavetable state of a main slot playing a wavetable, else null.
    class WTOscState* mainWavetable(int32_t slot);
    void onGetEmbedInfo(const class VstMessage& message, MessageOutcome& outcome);
    void onConsolidateContent(const class VstMessage& message, MessageOutcome& outcome);
    void onSetEmbedContent(const class VstMessage& message, MessageOutcome& outcome);
    // The convolution effects of the three racks with their rack-wide ids (rack x 100 + position).
    std::vector<std::pair<class VellConv*, int32_t>> convolutionEffects() const;
    // What the oscillators play: loads, conversions, sample edits, slices, start phases, frames
    // from the editor and an LFO's shape as the noise sample.
    void onLoadTable(const class VstMessage& message, MessageOutcome& outcome);
    void onLoadSpectralFilterTable(const class VstMessage& message, MessageOutcome& outcome);
    void onWTOsc(const class VstMessage& message, MessageOutcome& outcome);
    void onConvertOscType(const class VstMessage& message, MessageOutcome& outcome);
    void onSampleEdit(const class VstMessage& message, MessageOutcome& outcome);
    void onSetSliceMarkers(const class VstMessage& message, MessageOutcome& outcome);
    void onSetWTStartPhases(const class VstMessage& message, MessageOutcome& outcome);
    void onProcessWTBuffer(const class VstMessage& message, MessageOutcome& outcome);
    void onReplaceMultisample(const class VstMessage& message, MessageOutcome& outcome);
    void onLFOToNoiseOsc(const class VstMessage& message, MessageOutcome& outcome);
    void onInputCapture(const class VstMessage& message, MessageOutcome& outcome);
    // "LoadTable" of kind 0: the file read and cut into frames here, put in place under the lock.
    void loadWavetableFile(const class VstMessage& message, int32_t slot, const std::string& path, bool embed,
                           MessageOutcome& outcome);
    // "LoadTable" of kinds 1 to 5 once the path was accepted.
    void loadSlotContent(const class VstMessage& message, int32_t kind, int32_t slot, const std::string& path,
                         bool embed, MessageOutcome& outcome);
    // Sends "OscLoadError" for a refused file at once.
    void sendLoadError(int32_t reason, int32_t kind, int32_t slot, const std::string& path);
    // "LFOEdit" with "OscID": the LFO's curve follows the wavetable frame the slot plays.
    void lfoFromWavetableFrame(LFOState& state, const OscState& slot);
    // Every LFO back to its default shape and settings; mod slots fed by an LFO are cleared
    // (unless the matrix is locked) and LFO aux sources removed.
    void resetAllLFOs();
    // The meters, latency and matrix after a rack's chain changed (message lock held).
    void finishRackChange(int32_t rack, bool refreshLatency);
    // Mod slot destinations and host parameters that pointed at a removed module let go of it.
    void detachModule(const VellModule* module);
    void applyQueuedMessage(QueuedMessage& message);
    // A whole clip into a slot of the clip player or the arpeggiator ("ClipLoadData").
    void applyClipLoadData(QueuedMessage& message);
    void applyAutomatableParamAssign(const AutomatableParamAssignMessage& assign);
    void applyLFOPointModAction(const ::LFOPointModAssignmentAction& action, LFOPointModList* list);
    void reserveLearnRoom(int32_t controller);
    void reserveLFOPointModRoom();

    // Poll reply helpers.
    void reportOverflowedValues();
    void sendPrivateParamChanges(SpinRing<PrivateParamChange>& queue);
    void sendDialogs();
    // The frequencies the oscillators read follow the tuning table.
    void applyTuningTable();
    // The block's tuning system-exclusive messages to the microtuning client.
    void applyTuningSysEx();

    // --- per-sample render: the stages (NorvaDSPRender.cpp, records in NorvaDSPRenderStages.h) ----
    // The inline ones have one caller, the function whose stages they are.
    // renderSample after the controllers and smoothing: the voices, decimation and alignment, the
    // effect racks, the outputs and the position advance.
    inline void takeSampleVoices(RenderContext& context, int32_t i);
    inline void decimateAndAlignStreams(const RenderContext& context, int32_t i);
    inline void processEffectRacks(const RenderContext& context, uint8_t meterFlags);
    inline void writeOutputs(const RenderContext& context, float* const* outputs, int32_t numOutputs,
                             int32_t i, uint8_t meterFlags);
    inline void advancePosition();

    // startSteadyRun: how long the run is, a voice playing its run on its own, and a voice's run
    // into the streams.
    inline int32_t steadyRunLength(const RenderContext& context, int32_t i);
    inline void playSteadyRunAlone(RenderContext& context, const ActiveVoiceEntry& entry, int32_t count);
    template <class PairAt>
    inline void mixSteadyRunVoice(const ActiveVoiceEntry& entry, bool rendered, int32_t count,
                                  const PairAt& pairAt);

    // A voice's modulated value of a Global parameter (the parameter's own value for a voice
    // that has none).
    double globalVoiceValue(int32_t voice, int32_t index) const;
    // One glide step of every gliding slot of the active voices.
    void stepGlides(int32_t curve);
    // renderVoices, in the order a sample runs them; their shared state is VoiceSampleSetup.
    inline VoiceSampleSetup setUpVoiceSample(const RenderContext& context);
    inline void updatePitchWhenDue(RenderContext& context, const VoiceSampleSetup& setup,
                                   const ActiveVoiceEntry& entry);
    inline void steerKeyTrackedEffects(const RenderContext& context, const ActiveVoiceEntry& entry);
    inline bool playSteadyVoice(RenderContext& context, const VoiceSampleSetup& setup,
                                const ActiveVoiceEntry& entry, float g, float gain);
    inline uint32_t playVoiceSources(RenderContext& context, const VoiceSampleSetup& setup,
                                     const ActiveVoiceEntry& entry, float gain, int32_t i);
    inline void mixUsualRouting(const VoiceSampleSetup& setup, const Voice& voice, uint32_t playing, float g);
    inline void feedVoiceFilters(const VoiceSampleSetup& setup, const Voice& voice, uint32_t playing);
    inline void keepVoiceFilterStep(const ActiveVoiceEntry& entry, int32_t walkIndex, float g, int32_t step);
    inline void writeScope(int32_t ring, const float* left, const float* right, int32_t n);
    inline void renderVoiceFilters(const RenderContext& context, const VoiceSampleSetup& setup, Voice& voice,
                                   int32_t walkIndex, int32_t v);
    inline void renderFiltersSideBySide(const RenderContext& context, const VoiceSampleSetup& setup,
                                        std::span<VoiceFilterStep> steps);
    inline void mixVoiceRoutes(const RenderContext& context, const VoiceSampleSetup& setup, int32_t v,
                               float g);

    const bool isEffect_;

    // Process spin flag (message lock) and the thread that holds it as the message lock, with its
    // nesting depth (written by that thread only); the processing flag from the host.
    SpinFlag processFlag_;
    std::atomic<std::thread::id> messageLockOwner_{};
    int32_t messageLockDepth_ = 0;
    std::atomic<bool> processing_{false};
    // Whether a set-up was accepted and the processor is active: a process call before both is
    // refused.
    std::atomic<bool> setUp_{false};
    std::atomic<bool> active_{false};
    // Serialises the threads other than the audio thread (the host's message thread, its state
    // loads and saves, the controller's timer): each holds it while it reads or changes the
    // module set, so one never frees what another reads. Taken before the process flag.
    std::recursive_mutex messageThreads_;

    // Modules, in construction order.
    std::vector<VellModule*> modules_;
    std::vector<VellModule*> allModules_;
    HostParamTable hostParams_;
    std::unordered_map<const VellModule*, int32_t> paramOrdinalBase_;
    int32_t totalParams_ = 0;
    std::vector<HostParamEntry*> automated_;
    std::vector<HostParamEntry*> hostOutput_;
    std::vector<ModuleParam*> deferredList1_;
    std::vector<ModuleParam*> deferredList2_;
    ParamGlideList paramGlides_;
    std::array<int32_t, kNumMacros> macroEntries_{};
    std::array<int32_t, 2> lastEntries_{};

    std::unique_ptr<Voice[]> voices_;
    std::array<uint8_t, kNumVoices> voiceSlotInUse_{};
    std::unique_ptr<VellModule> retrigger_;
    uint64_t voiceStartCounter_ = 0;
    bool firstNote_ = true;
    int32_t portamentoCurve_ = 127;
    std::unique_ptr<OscSharedState> oscShared_;
    std::array<std::unique_ptr<OscState>, OscState::kNumSlots> oscillators_;
    std::array<OscState*, OscState::kNumSlots> oscillatorPtrs_{};
    int32_t oversamplingFactor_ = 2;
    int32_t voiceSubSamples_ = 2;
    std::array<std::unique_ptr<VellFilter>, kNumFilters> filters_;
    // Builds the voice filters' models asked for on the audio thread and the oscillator storage
    // asked for by requestOscillatorBuffers; stopped first when the processor goes.
    std::unique_ptr<StorageWorker> storageWorker_;
    // Bit slot * OscillatorHolder::kNumKinds + kind: that storage is asked of the worker.
    std::atomic<uint32_t> storageAsked_{0};
    std::array<VellFilter*, kNumFilters> filterPtrs_{};
    std::array<std::unique_ptr<VellModule>, kNumRoutingSlots> routingSlots_;
    std::array<VellModule*, kNumRoutingSlots> routingSlotPtrs_{};
    std::array<int32_t, kNumRoutingSlots> routingDest_{};
    std::unique_ptr<ModMatrix> matrix_;
    std::array<std::unique_ptr<VellModule>, kNumMacros> macros_;
    std::unique_ptr<VoicePanel> voicePanel_;
    std::array<std::unique_ptr<EnvState>, kNumEnvelopes> envelopes_;
    std::array<std::unique_ptr<LFOState>, kNumLFOs> lfos_;
    std::array<LFOState*, kNumLFOs> lfoPtrs_{};
    std::array<std::unique_ptr<VellModule>, kNumLFOBuses> lfoBuses_;
    std::array<VellModule*, kNumLFOBuses> lfoBusPtrs_{};
    std::array<std::unique_ptr<ScalarCurve>, 2> scalarCurves_;
    // Effects added from the editor in real time, waiting for the worker to take their rings'
    // pages; outlives the racks, whose effects leave it when they go.
    RingPageQueue ringPages_;
    std::array<std::unique_ptr<FXRack>, kNumRacks> racks_;
    std::unique_ptr<EventPool> eventPool_;
    TransportState transport_;
    std::unique_ptr<MidiProcessorHandler> midiChain_;
    std::unique_ptr<ClipPlayer> clipPlayer_;
    std::unique_ptr<Arp> arp_;
    std::unique_ptr<PitchQuantizer> pitchQuantizer_;
    std::mt19937_64 random_{5489u};

    // Tuning.
    TuningTable tuning_;
    std::array<double, 128> noteFrequencies_{};
    std::string tuningData_;  // the loaded file's bytes; empty without a file
    std::string tuningName_ = "(none)";
    std::unique_ptr<MtsEspClient> mtsClient_;
    MTSMapInfo mtsMapInfo_;
    bool mtsMapChanged_ = false;
    double globalTuningCache_ = -1e300;
    int32_t tuningMapSize_ = 12;

    // Audio input and resampling.
    ZeroedArray<float> inputBuffers_;  // left and right, then their 2x copies of twice the length
    std::array<HalfbandDecimator, 8> decimators_;
    std::array<HalfbandUpsampler, 2> upsamplers_;
    std::array<LatencyDelay, 4> latencyDelays_;
    bool usesAudioInput_ = false;
    InputCapture inputCapture_;

    // Per-sample render.
    std::array<MixStream, kNumMixStreams> mixStreams_{};
    VoiceSourceSlots sources_;
    std::array<int32_t, 3> oscillatorOrder_{0, 1, 2};
    std::atomic<uint8_t> meterFlags_{0};
    std::array<std::array<float, kRackMeterCount>, kNumRacks> rackMeters_{};
    std::array<std::array<float, kScopeSize>, 4> scopes_{};
    // The index of each scope ring's next write; the editor reads it (relaxed) and masks it.
    std::array<std::atomic<int32_t>, 4> scopePositions_{};
    // The key-track offset of the voice that writes the scopes (units of the cutoff pitch).
    std::atomic<double> scopeKeyTrack_{0.0};
    // The voices' filter steps of one sample when they run side by side (see VoiceFilterStep).
    std::array<VoiceFilterStep, ActiveVoiceList::kCapacity> voiceFilterSteps_{};
    VoiceFilterLanes voiceFilterLanes_;
    static_assert(ActiveVoiceList::kCapacity <= VoiceFilterLanes::kMaxVoices &&
                  VoiceSourceSlot::kMaxSubSamples <= VoiceFilterLanes::kMaxSamples);
    uint64_t voiceUpdateMask_ = ~uint64_t{0};
    // Per voice: the voice's modulated Global values and the bits of those that changed.
    std::array<LivePublisher, kNumVoices> globalVoiceValues_{};
    FXProcessContext fxContext_;
    RenderContext::SlotList mainViaEnv_, mainList_, directViaEnv_, directList_;

    // Routing lists of the block (bus entries carry their send level's flat destination).
    std::array<SendList, 2> busLists_{};        // bus 1, bus 2
    std::array<SendList, 2> busListsViaEnv_{};  // bus 1, bus 2 through envelope 1
    std::array<uint8_t, kNumRoutingSlots> unweighted_{};
    std::array<uint8_t, kNumRoutingSlots * 2> sendForced_{};
    bool everySlotCovered_ = false;
    // Envelopes that hold a voice past envelope 1, with the one oscillator slot each modulates.
    std::array<uint8_t, kNumEnvelopes> envelopeHold_{};
    std::array<int32_t, kNumEnvelopes> envelopeHoldSlot_{-1, -1, -1, -1};

    // Output.
    OutputStage outputStage_;
    std::array<OutputTailBuffer, 2> tailBuffers_;
    float directGain_ = 1.0f;
    float directGainTarget_ = 1.0f;
    std::array<float, 2> busGain_{1.0f, 1.0f};
    std::array<float, 2> busGainTarget_{1.0f, 1.0f};
    int32_t directChannel_ = 0;
    int32_t rightInputChannel_ = 1;
    std::array<float, kNumMeters> meters_{};

    // Sample rate, smoothing and latency.
    float sampleRate_ = 44100.0f;
    float lastSetupRate_ = 0.0f;
    double bendCoefficient_ = 0.0;
    float smoothingA_ = 0.0f;
    float smoothingB_ = 0.0f;
    int32_t totalLatency_ = 0;
    bool streamsDelayed_ = false;  // one of latencyDelays_ holds a delay
    std::atomic<int32_t> wantedLatency_{0};
    int32_t latencySent_ = 0;
    double tempoSent_ = 120.0;
    std::atomic<double> tempo_{120.0};

    // MIDI state.
    std::array<std::vector<LearnEntry>, kNumControllers> learnMaps_;
    std::array<int32_t, kNumControllers> learnRoom_{};  // message thread: entries the maps may hold
    std::atomic<uint8_t> clearMidiMap_{0};
    int32_t learnTag_ = 0;
    bool mpeEnabled_ = false;
    int32_t mpeBendRange_ = 48;
    std::vector<LFOPointModAssignment> lfoPointMods_;
    int32_t lfoPointModRoom_ = 0;
    int32_t lfoPointModCapacity_ = 0;           // the list's capacity as this thread last saw it
    std::atomic<uint32_t> pointShapesMade_{0};  // changed under the message lock

    // Outgoing state.
    NoteDisplayQueue noteDisplay_{128};
    NoteDisplayQueue midiOutputDisplay_{128};
    SpinRing<uint64_t> midiLearnQueue_{128};
    SpinRing<PrivateParamChange> paramChangesOther_{32};
    SpinRing<PrivateParamChange> paramChangesAudio_{512};
    SpinRing<DialogRequest> dialogs_{8};
    std::atomic<int32_t> wtUndoCount_{0};
    WTUndoHistory wtUndo_;
    // The editor's frame clipboards: one frame, and selected frames one after the other.
    std::vector<float> wtClipboardFrame_;
    std::vector<float> wtClipboardFrames_;
    bool wtClipboardMulti_ = false;
    std::atomic<uint8_t> mpeChanged_{0};
    std::atomic<uint8_t> bankSelectReset_{0};
    int32_t watchedDistortion_ = -1;
    int32_t watchedDistortionCurve_ = -1;
    int8_t displayVoice_ = -1;
    // The focus voice's slot: set by the audio thread, read by the poll.
    std::atomic<int32_t> currentVoiceIndex_{0};
    // Reports that found their ring full: parameter ordinals and host records, reported from their
    // current values by the next poll.
    std::unique_ptr<std::atomic<uint8_t>[]> paramOverflow_;
    std::unique_ptr<std::atomic<int32_t>[]> learnOverflow_;  // controller + 1 per host record
    std::atomic<uint8_t> paramOverflowed_{0};
    std::atomic<uint8_t> learnOverflowed_{0};

    // Inbound queue and the messages kept alive until applied (held in the list's own nodes: the
    // ring carries their addresses, which a list keeps while other messages come and go).
    SpinRing<QueuedMessage*> inbound_{32};
    std::list<QueuedMessage> keptMessages_;

    // Connection.
    MessagePeer messagePeer_;
    NorvaDSPSharedData shared_;
    AddressRegistry::Lifetime sharedLifetime_;
    NorvaDSPStatus status_;

    // Host.
    std::string hostName_;
    bool isBitwig_ = false;
    bool isCubase_ = false;
    bool isLive_ = false;
    bool isLogic_ = false;
    bool isReason_ = false;
    int32_t wrapperType_ = 2;
    bool offline_ = false;
    std::atomic<bool> scalarCurvesChanged_{false};

    // Editor notes.
    SpinLockedQueue<EditorEvent> editorEvents_{32};
    std::vector<EditorEvent> editorPending_;

    // Note handling and voice start.
    static constexpr size_t kVelocityCurve = 0;
    static constexpr size_t kNoteCurve = 1;
    static constexpr uint32_t kStartPhaseTargeted = 8;
    double tuningCents(int32_t note) const;
    int32_t glideCurveIndex() const;
    double slotModulatedValue(const VellModule& module, int32_t index, int32_t slot) const;
    double drawUnit();
    void copyLegatoInvertedEnvelopes(Voice& voice, const Voice& source);
    void applyKeyVelocityZones(Voice& voice, int32_t note, int32_t velocity);
    void startOscillators(Voice& voice, int32_t startKind, uint32_t flags, Voice* source, bool compatible);
    void takeOverMonoLfo(ActiveVoiceEntry& to, Voice& from, int32_t lfo);
    // Whether LFO k's "Mono" switch is on: one running state passes from voice to voice.
    bool monoLfo(int32_t k) const;
    void refreshPlayingFrames();
    void bindLiveVoiceDisplays();
    RenderContext* activeRenderContext();
    void setSmoothing(int32_t flag, bool on);
    void smoothTouchedControllers();
    // One step of a smoothing list: gliding values move by the coefficient; settled ones (and
    // those that do not glide) take their target, are told once more and leave the list.
    static void stepSmoothingList(std::vector<ModuleParam*>& list, float coefficient);
    void jumpPitchBend(double value);
    double modWheelSourceValue(double expressionY) const;
    void resetControllers();
    void dropExpressionSmoothers(const Voice& voice);

    ActiveVoiceList activeVoices_;
    ActiveVoiceEntry* focus_ = nullptr;
    int64_t stampCounter_ = 0;
    uint32_t pendingReleases_ = 0;      // one bit per voice slot
    uint32_t fadingSteals_ = 0;         // slots of stolen voices fading out, one bit each
    int32_t allNotesOffCountdown_ = 0;  // samples until the fade of an all-notes-off has ended
    bool noteSinceAllNotesOff_ = false;
    std::array<HeldNoteList, 16> heldNotes_;
    bool sustain_ = false;
    ReleasedNoteLog releasedLog_;
    MidiNoteOutput midiNoteOutput_;
    std::unique_ptr<MpeNoteOutput> mpeNoteOutput_;
    // The key (0..1, key / 127) and the velocity (0..1) of the last note started, published to
    // the editor.
    std::atomic<double> lastNote_{0.0};
    std::atomic<double> lastVelocity_{0.0};
    int32_t activeCount_ = 0;
    int32_t lastStartKind_ = -1;
    int32_t voiceIndexCounter_ = -1;
    std::atomic<int32_t> panelVoice_{0};
    // The block's published clip offsets, beat position and pattern position (see the shared data).
    std::array<std::atomic<double>, 12> clipLiveRegionOffsets_{};
    std::atomic<double> beatPosition_{0.0};
    std::atomic<double> arpPatternPosition_{-1.0};
    // Per LFO: the display voice's LFO of that number, as the editor's graphs read it.
    std::array<LFOLiveBuffer, kNumLFOs> lfoLive_;
    bool alternation_ = false;
    std::array<float, OscState::kNumSlots> lastSlotGlidePitch_{-257.0f, -257.0f, -257.0f, -257.0f, -257.0f};
    float lastGlideNote_ = -257.0f;
    float lastGlideVelocity_ = -1.0f;

    // Controllers and expressions.
    std::array<MidiChannelState, 16> channels_{};
    std::array<PolyPressureRecord, 128> polyPressure_{};
    int32_t polyPressureCount_ = 0;
    std::array<float, 128> lastPressure_{};
    std::array<ExpressionEntry, 160> expressionList_{};
    int32_t expressionCount_ = 0;
    bool expressionStateChanged_ = false;
    double bendOutput_ = 0.5;
    double modWheelState_ = 0.0;
    double aftertouchState_ = 0.0;
    double aftertouchTarget_ = 0.0;
    int64_t learnRequest_ = -1;

    // Process call.
    EngineEventReceiver engineReceiver_{*this};
    HostEventOutput hostOutputEvents_{*this};
    RenderContext renderContext_;
    int32_t midiOutMode_ = kMidiOutOff;
    int64_t lastCallTime_ = 0;
    bool wasPlaying_ = false;
    bool restartRequest_ = false;
    bool blockOffline_ = false;
    bool blockSilent_ = true;
    int32_t blockLength_ = 0;
    // The main stream of the samples a steady run rendered ahead (see SteadyRun).
    static constexpr int32_t kMaxSteadyRun = SteadyRun::kMaxSamples;
    SteadyRun steadyRun_;
    bool steadyRuns_ = true;
    bool walkAllSteady_ = false;  // every voice of the last walk took the steady walk
    int32_t steadyRunEnd_ = 0;    // the block's length in a process call, 0 elsewhere
    float blockRate_ = 44100.0f;
    double projectPosition_ = 0.0;
    double globalTuningLog_ = 0.0;
    int32_t pendingCursor_ = 0;
    int32_t nextPendingOffset_ = INT32_MAX;
    uint64_t droppedEvents_ = 0;
    EventRefList tuningSysEx_{128};
    std::vector<vst3::Event> heldEvents_;
    // The host's note expression values of the block, for the note starts that they come with.
    static constexpr int32_t kMaxHostNoteExpressions = 256;
    std::array<HostNoteExpression, kMaxHostNoteExpressions> hostNoteExpressions_{};
    int32_t hostNoteExpressionCount_ = 0;
    std::vector<HeldParamValue> heldParams_;
    std::vector<int32_t> heldSlot_;  // per host record: its index in heldParams_, or -1
    std::array<uint8_t, kNumControllers> learnDirty_{};
    // Set with a dirty controller or a learned parameter the host took over: until then the
    // reseed at the block's end would change nothing.
    uint8_t learnReseedPending_ = 0;
    std::atomic<uint8_t> mpeRequestedFlag_{0};
    std::atomic<int32_t> mpeRequestedRange_{48};
    bool mpeActive_ = false;
    int32_t mpeActiveRange_ = 48;
    std::atomic<int32_t> mpeConfig_{0};  // written by "MPE", read by note handling
    double pitchBend_ = 0.5;
    std::array<uint8_t, 5> controllerTouched_{};
    uint8_t controllerTouchedAny_ = 0;
    bool globalLoading_ = false;
    bool stateLoading_ = false;
    bool presetLoading_ = false;
    bool tuningLocked_ = false;
    bool tuningForceUpdate_ = false;
    bool noDrain_ = false;
    OfflineRenderReport offlineReport_;
    bool latchReady_ = true;
    bool latchEnabled_ = true;
    bool compatibility_ = false;
};
