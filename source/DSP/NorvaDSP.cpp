/*
 * Builds the engine, tears it down and keeps its derived settings in step with the parameters. The
 * constructor creates the modules, voices and MIDI stages, lists their parameters for the host,
 * binds the voices to them and then resets everything to defaults, all while it holds the message
 * lock. Sample rate, oversampling, routing and latency have one method apiece that recomputes the
 * dependent values. Other threads change the engine between processMessagesLocked() and
 * releaseMessageLock(), which also apply queued messages; the lock keeps the audio thread out
 * meanwhile.
 */
#include "source/DSP/NorvaDSP.h"

#include "source/DSP/MidiProcessors/ScaleTable.h"

#include "platform/MtsEsp.h"
#include "source/Core/Prefs.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"
#include "source/DSP/MidiProcessors/PitchQuantizer.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/VoiceModSources.h"
#include "source/DSP/Modulation/ScalarCurve.h"
#include "source/DSP/Oscillators/WTOsc.h"
#include "source/DSP/RoutingSlot.h"
#include "source/DSP/Voices/OscillatorHolder.h"
#include "source/DSP/Voices/Voice.h"
#include "source/DSP/Voices/VoicePanel.h"
#include "source/Modules/Wavetable/ContentPath.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"
#include "source/Parameters/Definitions/GlobalParams.h"
#include "source/Parameters/Definitions/RoutingParams.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

using namespace vst3;

namespace {

// Raised by the constructor and lowered by the destructor, so a constructor that finds 0 knows
// that no other processor is alive.
std::atomic<int32_t> liveProcessors{0};

constexpr int32_t kRoutingDestFilter = 0;
constexpr int32_t kRoutingDestMaster = 1;
constexpr int32_t kParamRoutingDest = 3;

// Modulation source that is 1.0 in every voice.
constexpr int32_t kConstantSource = 38;

int32_t rows(const std::vector<ModuleParamSpec>& table)
{
    return static_cast<int32_t>(table.size());
}

}  // namespace

int32_t NorvaDSP::instanceCount()
{
    return liveProcessors.load();
}

void NorvaDSP::createParams(int32_t, ParameterContainer* hostParams, ParameterContainer* privateParams)
{
    createGlobalParams(hostParams, privateParams);
}

// The order of the steps matters: modules come before the lists and tables that point at them, the
// voices are bound before the matrix is first built, and the reset to defaults runs only when
// everything it touches exists.
NorvaDSP::NorvaDSP(bool isEffect)
    : VellModule(globalParamSpecs().data(), &GlobalParamNames, rows(globalParamSpecs()), "Global", 0),
      isEffect_(isEffect), messagePeer_(static_cast<IConnectionPoint*>(this))
{
    // The block's published positions are members: their addresses hold from the start.
    shared_.clipLiveRegionOffsets = clipLiveRegionOffsets_.data();
    shared_.beatPosition = &beatPosition_;
    shared_.arpPatternPosition = &arpPatternPosition_;
    shared_.lastNoteVelocity = &lastVelocity_;
    shared_.lastNoteKey = &lastNote_;
    shared_.outputClip = &outputStage_.clipFlag();
    shared_.mpeConfig = &mpeConfig_;
    for (size_t i = 0; i < lfoLive_.size(); ++i)
        shared_.voiceLFOs[i] = &lfoLive_[i];
    Prefs& prefs = Prefs::instance();
    // A processor without a controller in its process still has the scales.
    ScaleTable::instance().load(prefs.getString(Prefs::Text::NorvaPresetsPath).c_str());
    applyTuningTable();
    voices_ = std::make_unique<Voice[]>(kNumVoices);

    retrigger_ = std::make_unique<VellModule>(retriggerStateParamSpecs().data(), &RetriggerStateParamNames,
                                              rows(retriggerStateParamSpecs()), "RetriggerState", 0);

    // Made before the slots, since each of them receives its address.
    oscShared_ = std::make_unique<OscSharedState>();
    oscShared_->samplesFolder = getSamplesFolder();
    oscShared_->tablesFolder = getTablesFolder();
    for (int32_t i = 0; i < OscState::kNumSlots; ++i) {
        oscillators_[static_cast<size_t>(i)] = std::make_unique<OscState>(i, oscShared_.get());
        oscillatorPtrs_[static_cast<size_t>(i)] = oscillators_[static_cast<size_t>(i)].get();
    }
    oversamplingFactor_ = 2;

    for (int32_t i = 0; i < kNumFilters; ++i) {
        filters_[static_cast<size_t>(i)] = std::make_unique<VellFilter>(i, "VoiceFilter");
        filterPtrs_[static_cast<size_t>(i)] = filters_[static_cast<size_t>(i)].get();
    }
    for (int32_t i = 0; i < kNumRoutingSlots; ++i) {
        routingSlots_[static_cast<size_t>(i)] = std::make_unique<RoutingSlot>(i);
        routingSlotPtrs_[static_cast<size_t>(i)] = routingSlots_[static_cast<size_t>(i)].get();
        // A first assignment only: slot 0 to the filters, the others to the master.
        // updateRouting() and resetToDefaults() later replace these values with the routing
        // parameters.
        routingDest_[static_cast<size_t>(i)] = i == 0 ? kRoutingDestFilter : kRoutingDestMaster;
    }
    matrix_ = std::make_unique<ModMatrix>(this);
    for (int32_t i = 0; i < kNumMacros; ++i)
        macros_[static_cast<size_t>(i)] = std::make_unique<VellModule>(
            macroParamSpecs().data(), &MacroParamNames, rows(macroParamSpecs()), "Macro", i);
    voicePanel_ = std::make_unique<VoicePanel>();
    for (int32_t i = 0; i < kNumEnvelopes; ++i)
        envelopes_[static_cast<size_t>(i)] = std::make_unique<EnvState>(i);
    for (int32_t i = 0; i < kNumLFOs; ++i) {
        lfos_[static_cast<size_t>(i)] = std::make_unique<LFOState>(i);
        lfoPtrs_[static_cast<size_t>(i)] = lfos_[static_cast<size_t>(i)].get();
    }
    for (int32_t i = 0; i < kNumLFOBuses; ++i) {
        lfoBuses_[static_cast<size_t>(i)] =
            std::make_unique<VellModule>(lfoPointModBusParamSpecs().data(), &LFOPointModBusParamNames,
                                         rows(lfoPointModBusParamSpecs()), "LFOPointModBus", i);
        lfoBusPtrs_[static_cast<size_t>(i)] = lfoBuses_[static_cast<size_t>(i)].get();
    }

    for (auto& curve : scalarCurves_)
        curve = std::make_unique<ScalarCurve>();
    for (int32_t i = 0; i < kNumRacks; ++i) {
        racks_[static_cast<size_t>(i)] = std::make_unique<FXRack>(i);
        racks_[static_cast<size_t>(i)]->setParamOutput(this);
    }
    eventPool_ = std::make_unique<EventPool>();
    const bool biDirectionalY = prefs.getBool(Prefs::Bool::ExprYActsBiDirectional);
    // Starts at 1, so channel 0 keeps its initial y. When Y acts in both directions its rest
    // position is the middle, 0.5, instead of the initial value.
    for (size_t ch = 1; ch < channels_.size(); ++ch)
        if (biDirectionalY)
            channels_[ch].y = 0.5;
    mpeNoteOutput_ = std::make_unique<MpeNoteOutput>(biDirectionalY);
    mpeEnabled_ = prefs.getBool(Prefs::Bool::MpeEnabledByDefault);
    mpeRequestedFlag_.store(mpeEnabled_ ? 1 : 0);
    // Input left and right of a whole effect block, and their copies at twice the rate.
    inputBuffers_ = makeZeroedArray<float>(6 * static_cast<size_t>(kInputBufferSize));
    transport_.init();
    // The handler and the stages below keep working on transport_ and the event pool. Both are
    // declared before them in the class, so they are destroyed after them.
    midiChain_ = std::make_unique<MidiProcessorHandler>(&transport_, eventPool_.get());
    status_.mpeEnabled.store(mpeEnabled_ ? 1 : 0, std::memory_order_relaxed);
    status_.mpePitchBendRange = mpeBendRange_;
    status_.constructionTime = std::chrono::steady_clock::now().time_since_epoch().count();

    // fetch_add answers the count before the increment, so of several processors constructed at
    // once only the one that raises it from 0 resolves the folder.
    if (liveProcessors.fetch_add(1) == 0)
        prefs.resolvePresetsFolder();

    // The slots ask this object for note frequencies through noteFrequency(), so they follow the
    // loaded tuning.
    for (auto& osc : oscillators_) {
        osc->transport = &transport_;
        osc->tuning = this;
    }

    // The lock taken here is held until leaveMessageLock() near the end. Methods called in between
    // that take the message lock merely nest and cannot let another thread in early.
    if (enterMessageLock())
        processPendingMessages();

    tuningName_ = "(none)";
    mtsClient_ = std::make_unique<MtsEspClient>();
    mtsMapInfo_.client = mtsClient_.get();

    // Has to precede resetToDefaults() below, because it replaces the default values of several
    // parameters for the instrument or the effect.
    applyVariantDefaults();

    clipPlayer_ = std::make_unique<ClipPlayer>(&transport_, eventPool_.get());
    arp_ = std::make_unique<Arp>(&transport_, eventPool_.get(), matrix_.get());
    pitchQuantizer_ = std::make_unique<PitchQuantizer>(&transport_, eventPool_.get());
    // The arpeggiator and the clip player refer to each other, so the links can be set only once
    // both exist.
    arp_->clipPlayer = clipPlayer_.get();
    clipPlayer_->arp = arp_.get();
    clipPlayer_->automationHandler = this;
    midiChain_->install(clipPlayer_.get(), arp_.get(), pitchQuantizer_.get());
    mpeActive_ = mpeEnabled_;
    midiChain_->setMpeEnabled(mpeActive_);
    midiChain_->setMpePitchBendRange(mpeActiveRange_);

    // The first channel of the direct output pair: 2 for an instrument with exactly two output
    // pairs, which puts the pair on channels 2 and 3, and 0 in all other cases.
    directChannel_ = !isEffect_ && prefs.getInt(Prefs::Int::NumOutputPairs) == 2 ? 2 : 0;
    const double master = param(kParamMasterVolume).spec.defaultNormalized;
    const double direct = param(kParamDirectVol).spec.defaultNormalized;
    outputStage_.setGain(OutputStage::gainForLevel(master));
    // The direct and bus gains are 4 v^2: the default 0.5 gives unity.
    directGain_ = directGainTarget_ = static_cast<float>(4.0 * direct * direct);

    // The module lists come first: they count totalParams_, from which buildHostParamTable() sizes
    // its storage.
    buildModuleLists();
    buildHostParamTable();
    for (auto& map : learnMaps_)
        map.reserve(16);
    editorPending_.reserve(256);
    lfoPointMods_.reserve(16);
    lfoPointModCapacity_ = static_cast<int32_t>(lfoPointMods_.capacity());
    bindVoices();
    // The callback reaches the filters, the oscillator slots and ringPages_, so the worker is
    // created after them and is the first thing the destructor stops.
    storageWorker_ = std::make_unique<StorageWorker>([this] {
        for (auto& filter : filters_)
            filter->prepareRequestedType();
        prepareAskedOscillatorBuffers();
        ringPages_.takeAll();
    });
    for (auto& filter : filters_)
        filter->setRequestFlag(&storageWorker_->requestFlag());

    // Needs the publishers that bindVoices() registered for each voice. The racks' effects are
    // left out of this first build.
    rebuildModMatrix(false, false);
    for (int32_t v = 0; v < kNumVoices; ++v)
        voices_[static_cast<size_t>(v)].setSourceValue(kConstantSource, 1.0);
    matrix_->setSourceValue(1.0, kConstantSource, -1);

    applyOversamplingPreference();

    resetToDefaults(0);
    // Follows applyOversamplingPreference(), because it ends in updateOversampling(), which hands
    // the chosen factor together with the rate to the slots and voices.
    setSampleRate();
    resetOnActivation();
    if (!processing_.load())
        processPendingMessages();
    updateUnisonTablePositions();
    leaveMessageLock();
    // Registered last, so that the address becomes known only when the block is filled in.
    // sharedLifetime_ is declared after shared_ and therefore goes before the block it stands for.
    sharedLifetime_ = AddressRegistry::global().registerLive(&shared_, AddressKind::SharedData);
}

// Stops the worker first, then waits for threads that are still using a queue; only after that do
// the members go.
NorvaDSP::~NorvaDSP()
{
    // The worker's callback uses the filters and oscillators through this object, so it has to end
    // before any of them is touched.
    storageWorker_.reset();
    collectAppliedMessages();
    for (int32_t v = kNumVoices - 1; v >= 0; --v)
        voices_[static_cast<size_t>(v)].active = false;
    mtsClient_.reset();
    liveProcessors.fetch_sub(1);
    // No other thread may be inside a queue while it goes.
    noteDisplay_.flag().take();
    midiOutputDisplay_.flag().take();
    midiLearnQueue_.flag().take();
    paramChangesOther_.flag().take();
    paramChangesAudio_.flag().take();
    dialogs_.flag().take();
    inbound_.flag().take();
    noteDisplay_.flag().release();
    midiOutputDisplay_.flag().release();
    midiLearnQueue_.flag().release();
    paramChangesOther_.flag().release();
    paramChangesAudio_.flag().release();
    dialogs_.flag().release();
    inbound_.flag().release();
    // The inbound ring carries the addresses of these list nodes, so they are freed only after its
    // flag has been taken once and any thread inside has left.
    keptMessages_.clear();
    // The remaining members go in reverse order of their declaration.
}

void NorvaDSP::retriggerEffectsAtNoteStart()
{
    for (auto& rack : racks_)
        rack->retriggerAtNoteStart();
}

// Writes the default in both its normalized and its plain form, so that the two agree, and then
// moves the parameter's current value there as well.
void NorvaDSP::setDefault(VellModule& module, int32_t index, double normalized)
{
    ModuleParam& p = module.param(index);
    p.spec.defaultNormalized = normalized;
    p.spec.defaultPlain = mapNormalizedToPlain(normalized, p.spec);
    module.setParamNormalized(index, normalized, 1);
}

void NorvaDSP::applyVariantDefaults()
{
    OscState& noise = oscillator(OscState::kNoiseSlot);
    // In the effect the noise slot is the one routed to the lowest destination, normalized 0.0; in
    // the instrument it is slot 0. The per-slot tables below then add the remaining differences
    // between the variants.
    if (isEffect_) {
        noise.noise()->effectVariant = true;
        setDefault(routingSlot(OscState::kNoiseSlot), kParamRoutingDest, 0.0);
    } else {
        setDefault(routingSlot(0), kParamRoutingDest, 0.0);
    }
    for (int32_t slot = 0; slot < OscState::kNumSlots; ++slot)
        for (const auto& [index, normalized] : oscillatorVariantDefaults(slot, isEffect_))
            setDefault(oscillator(slot), index, normalized);
    for (auto& filter : filters_) {
        filter->param(VellFilter::kParamType).spec.deferNotify = 0;
        for (const auto& [index, normalized] : voiceFilterVariantDefaults())
            setDefault(*filter, index, normalized);
    }
}

// Fills two lists. modules_ holds what the modulation matrix and resetModules() work on;
// allModules_ adds the oscillator type states and the clips, which need parameter ordinals and the
// random generator too. Both keep plain pointers, so the modules must exist before this runs and
// outlive the lists.
void NorvaDSP::buildModuleLists()
{
    modules_.clear();
    allModules_.clear();
    const auto add = [this](VellModule* module, bool listed) {
        if (listed)
            modules_.push_back(module);
        allModules_.push_back(module);
    };
    add(this, true);
    for (auto& osc : oscillators_) {
        add(osc.get(), true);
        std::vector<VellModule*> states;
        osc->getTypeStates(states);
        for (VellModule* state : states)
            add(state, false);
    }
    for (auto& filter : filters_)
        add(filter.get(), true);
    for (auto& env : envelopes_)
        add(env.get(), true);
    for (auto& lfo : lfos_)
        add(lfo.get(), true);
    for (int32_t i = 0; i < ModMatrix::kNumSlots; ++i)
        add(&matrix_->slot(i), true);
    for (auto& macro : macros_)
        add(macro.get(), true);
    for (auto& bus : lfoBuses_)
        add(bus.get(), true);
    for (auto& slot : routingSlots_)
        add(slot.get(), true);
    // Marks only what has been added up to this point. The racks, the MIDI stages and their clips
    // are added afterwards precisely so that they stay unmarked, while the voice panel and the
    // retrigger module are marked one by one. Moving an add() across this loop changes that
    // module's kind.
    for (VellModule* module : allModules_)
        module->voiceModule = 1;
    for (auto& rack : racks_)
        add(rack.get(), true);
    add(voicePanel_.get(), true);
    voicePanel_->voiceModule = 1;
    add(clipPlayer_.get(), true);
    for (int32_t i = 0; i < ClipPlayer::kNumClips; ++i)
        add(&clipPlayer_->clip(i), false);
    add(arp_.get(), true);
    for (int32_t i = 0; i < Arp::kNumClips; ++i)
        add(&arp_->clip(i), false);
    add(pitchQuantizer_.get(), true);
    add(retrigger_.get(), true);
    retrigger_->voiceModule = 1;

    // Modules that draw random values share the one generator of this processor instead of having
    // their own.
    for (VellModule* module : allModules_)
        if (auto* random = dynamic_cast<VellRandom*>(module))
            random->setRandomGenerator(&random_);

    // Every parameter gets an ordinal, so that a report that finds its ring full can be marked.
    paramOrdinalBase_.clear();
    totalParams_ = 0;
    // A parameter's ordinal is its module's base plus its index: when the modules before it hold
    // 120 parameters together, index 3 of this module has ordinal 123.
    for (VellModule* module : allModules_) {
        paramOrdinalBase_[module] = totalParams_;
        totalParams_ += module->numParams();
    }
    // One flag per ordinal, starting at zero and allocated here once, so that marking a parameter
    // later needs no allocation.
    paramOverflow_ = std::make_unique<std::atomic<uint8_t>[]>(static_cast<size_t>(totalParams_));
}

// The entries are appended in a fixed order, and macroEntries_ and lastEntries_ remember positions
// in it. A module inserted between the pitch quantizer and the two last placeholders would change
// what lastEntries_ points at.
void NorvaDSP::buildHostParamTable()
{
    const auto addModule = [this](VellModule& module) {
        for (int32_t k = 0; k < module.numParams(); ++k)
            hostParams_.addModuleParam(makeParamID(module.typeName, module.instanceIndex, k), &module, k);
    };
    // At most every module's parameters and the placeholders below.
    constexpr size_t kPlaceholders = OscState::kNumSlots * 22 + kNumRacks * 16 + 2;
    // The proxy ids 33 to 54 make 22 per oscillator slot, each rack has 16, and the mod wheel and
    // pitch bend add 2. With five slots and three racks that is 110 + 48 + 2 = 160 placeholders.
    hostParams_.reserve(static_cast<size_t>(totalParams_) + kPlaceholders);
    addModule(*this);
    for (auto& osc : oscillators_)
        addModule(*osc);
    // The oscillator proxies stand for the parameters of each slot's current type.
    for (int32_t slot = 0; slot < OscState::kNumSlots; ++slot)
        for (int32_t k = 33; k <= 54; ++k)
            hostParams_.addPlaceholder(static_cast<ParamID>(1000000 + slot * 1000 + k));
    for (auto& filter : filters_)
        addModule(*filter);
    for (auto& env : envelopes_)
        addModule(*env);
    for (auto& lfo : lfos_)
        addModule(*lfo);
    for (int32_t i = 0; i < ModMatrix::kNumSlots; ++i)
        addModule(matrix_->slot(i));
    for (int32_t i = 0; i < kNumMacros; ++i) {
        // The position of the macro's first parameter; its parameter k is found k entries further
        // on.
        macroEntries_[static_cast<size_t>(i)] = hostParams_.size();
        addModule(*macros_[static_cast<size_t>(i)]);
    }
    for (auto& slot : routingSlots_)
        addModule(*slot);
    for (int32_t rack = 0; rack < kNumRacks; ++rack)
        for (int32_t n = 0; n < 16; ++n)
            hostParams_.addPlaceholder(makeFXRackProxyParamID(rack, n));
    addModule(*voicePanel_);
    addModule(*clipPlayer_);
    addModule(*arp_);
    for (int32_t i = 0; i < Arp::kNumClips; ++i)
        addModule(arp_->clip(i));
    addModule(*pitchQuantizer_);
    // Read before the two proxies are added, so these are the last two entries of the pitch
    // quantizer and not the proxies: with 500 entries so far, 498 and 499.
    lastEntries_ = {hostParams_.size() - 2, hostParams_.size() - 1};
    hostParams_.addPlaceholder(kModWheelProxyParamID);
    hostParams_.addPlaceholder(kPitchBendProxyParamID);

    const size_t length = static_cast<size_t>(hostParams_.size());
    // Room for every host record is made now, so that the lists can grow to their full length
    // during a process call without allocating.
    automated_.reserve(length);
    hostOutput_.reserve(length);
    // Each list holds a parameter at most once.
    deferredList1_.reserve(static_cast<size_t>(totalParams_));
    deferredList2_.reserve(static_cast<size_t>(totalParams_));
    paramGlides_.reserve(static_cast<size_t>(totalParams_));
    learnOverflow_ = std::make_unique<std::atomic<int32_t>[]>(length);
    // Input held over from a busy block: events of a whole block and one value per record.
    heldEvents_.reserve(static_cast<size_t>(kMaxHostEvents));
    heldParams_.reserve(length);
    // -1 means that the record has no value held over in heldParams_.
    heldSlot_.assign(length, -1);
}

// Gives every voice the addresses of the shared modules and registers its modulation sources and
// live values with the matrix. Modules created anew afterwards would leave the voices with stale
// pointers.
void NorvaDSP::bindVoices()
{
    std::array<EnvState*, kNumEnvelopes> envelopes{};
    for (int32_t i = 0; i < kNumEnvelopes; ++i)
        envelopes[static_cast<size_t>(i)] = envelopes_[static_cast<size_t>(i)].get();
    std::array<VellModule*, kNumMacros> macros{};
    for (int32_t i = 0; i < kNumMacros; ++i)
        macros[static_cast<size_t>(i)] = macros_[static_cast<size_t>(i)].get();
    VoiceModSources::Modules sourceModules;
    sourceModules.envelopes = envelopes.data();
    sourceModules.lfos = lfoPtrs_.data();
    sourceModules.macros = macros.data();
    sourceModules.routingSlots = routingSlotPtrs_.data();
    sourceModules.lfoBuses = lfoBusPtrs_.data();
    sourceModules.retrigger = retrigger_.get();
    matrix_->setVoicePanel(voicePanel_.get());
    for (int32_t v = 0; v < kNumVoices; ++v) {
        Voice::Binding binding;
        binding.index = v;
        binding.transport = &transport_;
        binding.voicePanel = voicePanel_.get();
        binding.routingSlots = routingSlotPtrs_.data();
        binding.lfos = lfoPtrs_.data();
        binding.lfoBuses = lfoBusPtrs_.data();
        binding.matrix = matrix_.get();
        binding.oscillators = oscillatorPtrs_.data();
        binding.filters = filterPtrs_.data();
        Voice& voice = voices_[static_cast<size_t>(v)];
        // The voice needs its binding before its oscillators and filters can be created, and those
        // must exist before they are published to the matrix below.
        voice.bind(binding);
        voice.setDeallocator(this);
        voice.bindHolders();
        voice.createOscillators();
        voice.createFilters();
        voice.modSources().bind(sourceModules, &voice);
        voice.modSources().registerWith(*matrix_, v);
        voice.publishOscillators(matrix_->publishers(v));
        // The voice's modulated Global values are published between its oscillators and its
        // filters, which fixes their place in the voice's publisher list.
        matrix_->publishers(v).push_back({&globalVoiceValues_[static_cast<size_t>(v)], this});
        voice.publishFilters(matrix_->publishers(v));
    }
}

void NorvaDSP::applyOversamplingPreference()
{
    int32_t v = Prefs::instance().getInt(Prefs::Int::DefaultOversamplingLevel);
    // A stored preference outside 0 to 4 counts as 2.
    if (v < 0 || v > 4)
        v = 2;
    // Rounds down to a power of two: 0 and 1 give level 0, 2 and 3 give level 1, and 4 gives level
    // 2, so the factors are 1, 2 and 4.
    const int32_t level = v <= 1 ? 0 : static_cast<int32_t>(std::floor(std::log2(v)));
    ModuleParam& p = param(kParamOversampling);
    p.spec.defaultPlain = level;
    p.spec.defaultNormalized = plainToNormalized(level, p.spec);
    setParamNormalized(kParamOversampling, p.spec.defaultNormalized, 1);
    // A parameter that is already claimed keeps its factor; only its default follows the
    // preference.
    if (!isClaimed(p)) {
        // Oscillators have no factor-3 path: the factor is 2 to the power of the level.
        oversamplingFactor_ = 1 << level;
        updateOversampling();
    }
    // A preference other than 2 claims the parameter, provided it can be owned, so that
    // isClaimed() holds for it from then on.
    if (v != 2 && p.ownerLock != 0)
        p.owner = 1;
}

Voice& NorvaDSP::voice(int32_t index)
{
    return voices_[static_cast<size_t>(index)];
}

void NorvaDSP::resetVoiceFilters()
{
    for (int32_t v = 0; v < kNumVoices; ++v)
        voices_[static_cast<size_t>(v)].resetFilters();
}

// Resets the Global values first, then the racks, oscillators and other modules, and notifies
// listeners only at the end, when all values are in place. The caller must keep the audio thread
// out, since voices and tables change underneath it.
void NorvaDSP::resetToDefaults(uint8_t writer)
{
    setAllToDefault(writer);
    for (int32_t v = 0; v < kNumVoices; ++v)
        voices_[static_cast<size_t>(v)].active = false;

    for (auto& rack : racks_)
        rack->reset(writer);
    clearResamplerStates();
    updateLatencyCompensation();

    meters_.fill(0.0f);
    clearTuning();

    voiceSlotInUse_.fill(0);
    voiceStartCounter_ = 0;
    firstNote_ = true;

    for (int32_t i = 0; i < OscState::kNumSlots; ++i) {
        OscState& osc = oscillator(i);
        osc.resetToDefaults(writer);
        // Only wavetable and noise slots have this one parameter reported to the controller; slots
        // of other types queue nothing here.
        if (osc.wavetable())
            queueParamChange(osc.wavetable(), 6);
        else if (osc.noise())
            queueParamChange(osc.noise(), 5);
    }
    for (auto& filter : filters_)
        filter->resetToDefaults(writer);
    for (int32_t i = 0; i < kNumRoutingSlots; ++i) {
        routingSlot(i).resetToDefaults(writer);
        // The render reads this integer copy and not the parameter, so it has to be refreshed
        // whenever the parameter is set without updateRouting().
        routingDest_[static_cast<size_t>(i)] =
            static_cast<int32_t>(routingSlot(i).param(kParamRoutingDest).plain);
    }
    for (auto& env : envelopes_)
        env->resetToDefaults(writer);
    for (auto& macro : macros_)
        macro->resetToDefaults(writer);
    voicePanel_->resetToDefaults(writer);
    for (auto& lfo : lfos_) {
        // An LFO with an owner keeps its shape through the reset; its parameters are still handed
        // to resetToDefaults().
        if (lfo->owner == 0)
            lfo->resetShape();
        lfo->resetToDefaults(writer);
    }
    for (auto& curve : scalarCurves_)
        curve->reset();
    scalarCurvesChanged_.store(true);

    midiChain_->resetState();
    clipPlayer_->resetToDefaults(writer);
    arp_->resetToDefaults(writer);
    pitchQuantizer_->resetToDefaults(writer);

    matrix_->resetSlots();
    // Comes last, so that the notifications carry the values of the finished reset.
    resetModules();
}

void NorvaDSP::resetModules()
{
    for (VellModule* module : modules_)
        module->notifyAllParams();
    // Emptied after the notifications, so that no smoothing left from before, or started by them,
    // runs on after the reset.
    deferredList1_.clear();
    deferredList2_.clear();
}

// Resolves a module by type name and instance. An unknown type, a negative instance or one past
// the type's count answers null, so names from messages and saved sounds can be passed in
// unchecked.
VellModule* NorvaDSP::findModule(const char* name, int32_t instance)
{
    if (!name || instance < 0)
        return nullptr;
    const auto in = [instance](int32_t count) { return instance < count; };
    const std::string_view type(name);
    if (type == "Global")
        return instance == 0 ? this : nullptr;
    if (type == "Oscillator")
        return in(OscState::kNumSlots) ? &oscillator(instance) : nullptr;
    // These are the type states inside an oscillator slot, so the instance is the slot number and
    // the slot decides what it answers for the name.
    if (type == "WTOsc" || type == "MultiSampleOsc" || type == "SampleOsc" || type == "GranularOsc" ||
        type == "SpectralOsc" || type == "NoiseOsc" || type == "SubOsc")
        return in(OscState::kNumSlots) ? oscillator(instance).typeState(name) : nullptr;
    if (type == "VoiceFilter")
        return in(kNumFilters) ? filters_[static_cast<size_t>(instance)].get() : nullptr;
    if (type == "Env")
        return in(kNumEnvelopes) ? envelopes_[static_cast<size_t>(instance)].get() : nullptr;
    if (type == "LFO")
        return in(kNumLFOs) ? lfos_[static_cast<size_t>(instance)].get() : nullptr;
    if (type == "ModSlot")
        return in(ModMatrix::kNumSlots) ? &matrix_->slot(instance) : nullptr;
    if (type == "Macro")
        return in(kNumMacros) ? macros_[static_cast<size_t>(instance)].get() : nullptr;
    if (type == "LFOPointModBus")
        return in(kNumLFOBuses) ? lfoBuses_[static_cast<size_t>(instance)].get() : nullptr;
    if (type == "RoutingSlot")
        return in(kNumRoutingSlots) ? routingSlots_[static_cast<size_t>(instance)].get() : nullptr;
    if (type == "ClipPlayer")
        return instance == 0 ? clipPlayer_.get() : nullptr;
    if (type == "MidiClip")
        return in(ClipPlayer::kNumClips) ? &clipPlayer_->clip(instance) : nullptr;
    if (type == "Arp")
        return instance == 0 ? arp_.get() : nullptr;
    if (type == "ArpClip")
        return in(Arp::kNumClips) ? &arp_->clip(instance) : nullptr;
    if (type == "PitchQuantizer")
        return instance == 0 ? pitchQuantizer_.get() : nullptr;
    if (type == "VoicePanel")
        return instance == 0 ? voicePanel_.get() : nullptr;
    // There is a single retrigger module, and it is answered for every instance that is not
    // negative.
    if (type == "RetriggerState")
        return retrigger_.get();
    // Must be tested before the prefix check below, because this name starts with "FX" too.
    if (type == "FXRack")
        return in(kNumRacks) ? racks_[static_cast<size_t>(instance)].get() : nullptr;
    // Other "FX" names are effects, id = rack × 100 + entry.
    if (type.starts_with("FX")) {
        // Instance 203 means entry 3 of rack 2. The type name is compared as well, so an id whose
        // place now holds another kind of effect answers null.
        VellFX* effect = FXRack::moduleById({racks_[0].get(), racks_[1].get(), racks_[2].get()}, instance);
        return effect && effect->typeName && type == effect->typeName ? effect : nullptr;
    }
    return nullptr;
}

// Recomputes everything that depends on sampleRate_, which the caller sets beforehand. The filter
// histories belong to the old rate and are cleared.
void NorvaDSP::setSampleRate()
{
    const double rate = sampleRate_;
    for (auto& rack : racks_)
        rack->setSampleRate(rate);
    clipPlayer_->metronome.setSampleRate(static_cast<float>(rate));
    if (rate != transport_.sampleRate) {
        transport_.sampleRate = rate;
        // At 48,000 Hz and 120 bpm a beat lasts 48000 × 60 / 120 = 24,000 samples. The tempo must
        // be above zero.
        transport_.samplesPerBeat = rate * 60.0 / transport_.tempo;
        transport_.beatsPerSample = 1.0 / transport_.samplesPerBeat;
    }
    const double tuning = param(kParamGlobalTuning).plain;
    for (auto& rack : racks_)
        rack->setTuningReference(tuning);
    // The step shrinks as the rate grows, which keeps the bend's smoothing time nearly the same:
    // 1/91 per sample at 44,100 Hz and 1/181 at 88,200 Hz.
    bendCoefficient_ = 44100.0 / (rate * 90.0 + 44100.0);
    int32_t percent = Prefs::instance().getInt(Prefs::Int::SmoothRatePercent);
    // A preference of 0 stands for 100 percent; higher percentages make both coefficients smaller
    // and the smoothing slower.
    if (percent == 0)
        percent = 100;
    const double k = rate * percent;
    // The fourth root makes four steps add up to one step of the inner coefficient. At 44,100 Hz
    // and 100 percent, k is 4,410,000, the inner coefficient is 1/181, and a single step is about
    // 0.00138.
    smoothingA_ = static_cast<float>(1.0 - std::pow(1.0 - 1.0 / (k / 24500.0 + 1.0), 0.25));
    // The slower of the two: with the same k this is 1/1501, about 0.00067 per sample.
    smoothingB_ = static_cast<float>(1.0 / (k / 2940.0 + 1.0));
    paramGlides_.setSampleRate(rate);
    outputStage_.setSampleRate(rate);
    status_.sampleRate.store(rate, std::memory_order_relaxed);
    clearResamplerStates();
    updateOversampling();
}

// Splits the chosen factor in two: voices run with at most 2 sub-samples, while a wavetable slot
// whose mode needs it may go up to 4. With a factor of 4, a slot in mode 0 runs at 2 and one in
// mode 5 at 4, and the voices stay at 2.
void NorvaDSP::updateOversampling()
{
    // An invalid factor falls back to no oversampling.
    if (oversamplingFactor_ < 1 || oversamplingFactor_ > 4)
        oversamplingFactor_ = 1;
    const int32_t capped = std::min(oversamplingFactor_, 2);
    for (int32_t i = 0; i < OscState::kNumSlots; ++i) {
        OscState& osc = oscillator(i);
        int32_t factor = capped;
        if (osc.wavetable() && osc.slotKind() == 0) {
            // Adding 0.5 before the cast rounds to the nearest mode, so that 2.6 counts as 3 and
            // not 2.
            const double mode = osc.wavetable()->param(2).plain + 0.5;
            if (std::clamp(static_cast<int32_t>(mode), 0, 69) != 0)
                factor = oversamplingFactor_;
        }
        osc.oversamplingFactor = factor;
    }
    voiceSubSamples_ = capped;
    status_.voiceOversampling.store(capped, std::memory_order_relaxed);
    const double tuning = param(kParamGlobalTuning).plain;
    for (int32_t v = 0; v < kNumVoices; ++v)
        voices_[static_cast<size_t>(v)].setRates(sampleRate_, capped, tuning);
}

void NorvaDSP::updateRouting()
{
    for (int32_t i = 0; i < kNumRoutingSlots; ++i)
        routingDest_[static_cast<size_t>(i)] =
            static_cast<int32_t>(routingSlot(i).param(kParamRoutingDest).plain);
}

// Rebuilds the matrix, then renews what was derived from the old one: the effects' bindings, the
// routing destinations and the running state of the LFOs.
void NorvaDSP::rebuildModMatrix(bool skip, bool withEffects)
{
    if (skip)
        return;
    // A copy, so that the effects can be appended for this build alone. modules_ itself must not
    // hold them, since effects come and go with the rack edits.
    std::vector<VellModule*> listed = modules_;
    if (withEffects)
        for (const auto& rack : racks_)
            for (int32_t position = 0; position < rack->entryCount(); ++position)
                if (VellFX* effect = rack->module(position))
                    listed.push_back(effect);
    matrix_->rebuild(listed);
    // Must follow the rebuild, as it points the effects at the parameter values of the new matrix.
    bindEffectParameters();
    updateRouting();
    // Every voice's LFOs restart at their next step against the new matrix, except a "Mono" LFO
    // while a focus voice runs: that one carries on from the focus voice's state.
    const Voice* focus = focus_ != nullptr ? focus_->voice : nullptr;
    for (int32_t k = 0; k < kNumLFOs; ++k) {
        const bool carried = focus != nullptr && monoLfo(k);
        for (int32_t v = 0; v < kNumVoices; ++v) {
            Voice& voice = voices_[static_cast<size_t>(v)];
            LFO& lfo = voice.modSources().lfos[static_cast<size_t>(k)];
            // A carried LFO is copied to the other voices only; the focus voice, the source of the
            // copy, runs on untouched.
            if (!carried)
                lfo.retrigger();
            else if (&voice != focus)
                lfo.copyStateFrom(focus->modSources().lfos[static_cast<size_t>(k)]);
        }
    }
}

void NorvaDSP::bindEffectParameters()
{
    for (const auto& rack : racks_)
        rack->bindParameterSet(*matrix_, matrix_->evaluationVoice());
}

// Only oscillators that currently play a wavetable are updated; the holder answers null for any
// other type.
void NorvaDSP::updateUnisonTablePositions()
{
    for (const ActiveVoiceEntry& entry : activeVoices_)
        for (OscillatorHolder& holder : entry.voice->holders)
            if (WTOsc* osc = holder.wavetable())
                osc->updateTablePositions();
}

// The upsamplers are cleared only when audio input is in use, since nothing else runs through
// them.
void NorvaDSP::clearResamplerStates()
{
    for (HalfbandSection& section : decimators_)
        section.clear();
    if (usesAudioInput_)
        for (HalfbandUpsampler& upsampler : upsamplers_)
            upsampler.clear();
}

// Delays the four mix streams so that they line up whatever path they take through the racks. A
// bus whose destination is 0 also passes the main rack, and one whose destination is 2 passes the
// other bus first and then goes wherever that bus goes.
void NorvaDSP::updateLatencyCompensation()
{
    const int32_t m = racks_[0]->latency();
    const int32_t b1 = racks_[1]->latency();
    const int32_t b2 = racks_[2]->latency();
    const int32_t d1 = static_cast<int32_t>(param(kParamFXBus1Dest).plain);
    const int32_t d2 = static_cast<int32_t>(param(kParamFXBus2Dest).plain);
    // With latencies of 64 for the main rack, 32 for bus 1 and 16 for bus 2, bus 1 feeding bus 2
    // and bus 2 the main rack, l1 is 32 + 16 + 64 = 112 and l2 is 16 + 64 = 80.
    const int32_t l1 = d1 == 2 ? b1 + b2 + (d2 == 0 ? m : 0) : b1 + (d1 == 0 ? m : 0);
    const int32_t l2 = d2 == 2 ? b2 + b1 + (d1 == 0 ? m : 0) : b2 + (d2 == 0 ? m : 0);
    // The longest path sets the total, 112 in that example; m is included because the main stream
    // passes its rack even when both buses bypass it.
    totalLatency_ = std::max({l1, l2, m});
    // Off the audio thread the lines make room for the longest path any bus routing of these
    // racks can ask for; on it they only move within that room.
    if (!isInsideProcessCall())
        for (LatencyDelay& line : latencyDelays_)
            line.reserve(m + b1 + b2);
    // Each stream waits for what its own path lacks: 48 samples for the main stream, 112 for the
    // direct one, which passes no rack, 0 for bus 1 and 32 for bus 2. No delay is negative, as the
    // total is at least as long as every path.
    latencyDelays_[0].moveDelay(totalLatency_ - m);
    latencyDelays_[1].moveDelay(totalLatency_);
    latencyDelays_[2].moveDelay(totalLatency_ - l1);
    latencyDelays_[3].moveDelay(totalLatency_ - l2);
    streamsDelayed_ = std::any_of(latencyDelays_.begin(), latencyDelays_.end(),
                                  [](const LatencyDelay& line) { return line.delay() > 0; });
    // A bypassed processor reports no latency to the host, although the lines and totalLatency_
    // keep their values.
    wantedLatency_.store(param(kParamBypass).normalized >= 0.5 ? 0 : totalLatency_);
}

// Interpolates between neighbouring keys by frequency ratio, so that equal steps of the note are
// equal musical intervals. In 12-tone tuning with A at 440 Hz, note 69.5 gives about 452.9 Hz.
// Notes outside 0 to 127 are clamped, and at 127 both neighbours are the same entry, which makes
// the ratio 1.
double NorvaDSP::noteFrequency(double note) const
{
    const double clamped = std::clamp(note, 0.0, 127.0);
    const auto lower = static_cast<size_t>(std::floor(clamped));
    const size_t upper = std::min<size_t>(lower + 1, 127);
    const double fraction = clamped - static_cast<double>(lower);
    return noteFrequencies_[lower] * std::pow(noteFrequencies_[upper] / noteFrequencies_[lower], fraction);
}

// Answers true only to the call that really took the lock, which is how callers know that they
// should apply the queue. A thread that holds it already just goes one level deeper.
bool NorvaDSP::enterMessageLock()
{
    if (holdsMessageLock()) {
        ++messageLockDepth_;
        return false;
    }
    // The mutex comes first and the flag second: waiting threads queue at the mutex, and only one
    // at a time holds off the audio thread through the flag. leaveMessageLock() releases them the
    // other way round.
    messageThreads_.lock();
    processFlag_.take();
    messageLockOwner_.store(std::this_thread::get_id());
    messageLockDepth_ = 1;
    return true;
}

void NorvaDSP::leaveMessageLock()
{
    if (!holdsMessageLock() || --messageLockDepth_ > 0)
        return;
    // The owner is cleared while both locks are still held; done later, it could erase the id of
    // the next thread that takes them.
    messageLockOwner_.store(std::thread::id{});
    processFlag_.release();
    messageThreads_.unlock();
}

// A nested call does not apply the queue again. Each call needs a matching releaseMessageLock(),
// whether it nested or not.
void NorvaDSP::processMessagesLocked()
{
    if (enterMessageLock())
        processPendingMessages();
}

void NorvaDSP::releaseMessageLock()
{
    if (!holdsMessageLock())
        return;
    // Read before leaveMessageLock() lowers the depth, and used once more after the lock is gone.
    const bool outermost = messageLockDepth_ == 1;
    if (outermost) {
        // While the host is processing, the queue is left for the audio thread.
        if (!processing_.load() && !noDrain_)
            processPendingMessages();
        updateUnisonTablePositions();
    }
    leaveMessageLock();
    // A slot that became spectral or granular under the lock gets its buffers without holding
    // audio off.
    if (outermost)
        requestOscillatorBuffers();
}

// Stores the new setting for the display, for the audio thread and for the next poll. The audio
// side works with its own copy, mpeActive_, so a block does not change its mode half-way.
bool NorvaDSP::setMPEEnabled(bool enabled)
{
    const bool previous = mpeEnabled_;
    // Setting the same value again raises no flag, so the controller is not told of a change that
    // did not happen.
    if (enabled == previous)
        return previous;
    mpeEnabled_ = enabled;
    status_.mpeEnabled.store(enabled ? 1 : 0, std::memory_order_relaxed);
    mpeRequestedFlag_.store(enabled ? 1 : 0, std::memory_order_release);
    mpeChanged_.store(1);
    return previous;
}
