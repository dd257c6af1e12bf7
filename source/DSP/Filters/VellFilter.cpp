/*
 * Runs the selected filter model on stereo blocks and handles type changes while audio plays.
 * Model pairs are built under a lock by prepareType and published through atomic pointers, so the
 * audio side picks them up without waiting. A block goes through beginBlock, which takes new
 * settings and may switch type, then renderBegunBlock, which runs the models, cross-fades after a
 * switch and mixes wet with dry. Cached settings keep coefficients from being recomputed in blocks
 * where nothing changed. A filter can also forward type requests to followers, which have their
 * own models.
 */
#include "source/DSP/Filters/VellFilter.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/Filters/FilterModelFactory.h"
#include "source/DSP/Filters/FilterTypeInfo.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

// Written so that a NaN fails the first comparison and gives 0, which std::clamp would not do.
double clamp01(double v)
{
    return v >= 0.0 ? (v <= 1.0 ? v : 1.0) : 0.0;
}

// The type of a normalised type value: 0..106; not finite: no model.
int32_t typeOfNormalized(double v)
{
    if (!std::isfinite(v))
        return VellFilter::kNoModel;
    // Spreads 0..1 over 107 types by rounding to the nearest: 0.5 gives 53 and 1 gives 106.
    return static_cast<int32_t>(std::lround(clamp01(v) * (kNumFilterTypes - 1)));
}

// The type of a display record: -1 stays, anything else is clamped to 0..106.
int32_t typeOfKnobs(int32_t type)
{
    return type == VellFilter::kNoModel ? type : std::clamp(type, 0, kNumFilterTypes - 1);
}
}  // namespace

// Works on the frequency as a fraction of the sample rate, so the 0.5 caps the result at half the
// rate: 24000 Hz at 48 kHz. Pitch 0 with a reference of 440 reads about 8.18 Hz.
double filterCutoffReadoutHz(double pitch, double tuningReference, double sampleRate)
{
    const double e = std::min(pitch, kMaxCutoffPitch);
    return std::min(std::exp(e * 7.393569925972749 - 3.9855962882196856) * tuningReference / sampleRate,
                    0.5) *
           sampleRate;
}

VellFilter::VellFilter(int32_t instance, const char* moduleTypeName, Scope scope)
    : VellFX(filterParamSpecs().data(), &FilterParamNames, static_cast<int32_t>(filterParamSpecs().size()),
             moduleTypeName, instance)
{
    if (scope == Scope::Kept)
        scope_ = std::make_unique<FXScopeData>();
    owned_.resize(kNumFilterTypes);
    ready_ = std::make_unique<std::atomic<ModelPair*>[]>(kNumFilterTypes);
    for (int32_t type = 0; type < kNumFilterTypes; ++type)
        ready_[static_cast<size_t>(type)].store(nullptr, std::memory_order_relaxed);
    // Built here and now, so selectType below finds the pair ready. setSampleRate comes in between
    // because it sets the fade length and the mix smoothing.
    prepareType(typeOfNormalized(valuesData[kParamType]));
    setSampleRate(sampleRate());
    selectType(typeOfNormalized(valuesData[kParamType]));
}

VellFilter::~VellFilter() = default;

void VellFilter::resetToDefaults(uint8_t writer)
{
    VellModule::resetToDefaults(writer);
    for (int32_t i = 0; i < VellFilterPZData::kNumSets; ++i)
        setPZData(i, getDefaultPZData());
    unsetCaches();
}

void VellFilter::toJson(nlohmann::json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    // Sets that all equal the default are left out of the JSON. If one differs, the whole list is
    // written, so each set keeps its index.
    const bool anyChanged = std::any_of(pzSets_.begin(), pzSets_.end(), [](const VellFilterPZData& set) {
        return !(set == getDefaultPZData());
    });
    if (!anyChanged)
        return;
    const std::string key = jsonKey(omitIndex);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& set : pzSets_)
        list.push_back(set.toJson());
    parent[key]["PZs"] = std::move(list);
}

bool VellFilter::fromJson(const nlohmann::json& parent)
{
    const nlohmann::json& node = findJsonNode(parent);
    if (!node.is_object())
        return VellModule::fromJson(parent);
    // Starts from freshly constructed sets, so a state without "PZs" replaces the current ones
    // instead of leaving them in place. A node that is not an object leaves them alone.
    VellFilterPZData sets[VellFilterPZData::kNumSets];
    if (node.contains("PZs"))
        readPZDataArray(node["PZs"], sets);
    const bool result = VellModule::fromJson(parent);
    for (int32_t i = 0; i < VellFilterPZData::kNumSets; ++i)
        setPZData(i, sets[i]);
    unsetCaches();
    return result;
}

// Ignores a rate that is not finite or not positive. It changes models, fade and caches without a
// lock, so it must not overlap with rendering.
void VellFilter::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    sampleRate_.store(rate, std::memory_order_relaxed);
    // Pairs still being built take the rate when they are first run.
    for (int32_t type = 0; type < kNumFilterTypes; ++type)
        if (ModelPair* pair = ready_[static_cast<size_t>(type)].load(std::memory_order_acquire)) {
            for (auto& lane : pair->lanes)
                lane->setSampleRate(rate);
            pair->rate = rate;
        }
    // At least one sample, because renderBegunBlock divides by this length.
    fadeLength_ = std::max(1, static_cast<int32_t>(kFadeSeconds * rate));
    mix_.setBaseCoefficient(MixSmoother::baseCoefficientAt(rate));
    clear();
}

// Only the active models need a reset, as takeModels resets others before they run again. With
// mixPrimed_ false, the next block starts its mix at the targets and a type change in it switches
// without a fade.
void VellFilter::clear()
{
    for (VellFilterBase* model : active_)
        if (model)
            model->reset();
    fading_ = {};
    fadeLeft_ = 0;
    mixPrimed_ = false;
    unsetCaches();
}

// Keeps the type and makes the next comparison of settings fail, so the coefficients are computed
// again. One unset cutoff is enough for that, because updateFromLive skips only if all values
// match.
void VellFilter::unsetCaches()
{
    const int32_t type = cached_.type;
    cached_ = LiveSettings{};
    cached_.type = type;
    cachedCutoff = kUnset;
    cachedWet_ = kUnset;
    knobsValid_ = false;
}

bool VellFilter::setParamNormalized(int32_t index, double value, uint8_t writer)
{
    const bool changed = VellModule::setParamNormalized(index, value, writer);
    if (index != kParamType)
        return changed;
    // Reads the stored value back, so the type matches what the module kept, and asks for models
    // even when the value did not change.
    const int32_t type = typeOfNormalized(param(kParamType).normalized);
    // Inside the process call (host automation) the models are only asked for, or built at once
    // when it renders offline.
    const bool inside = NorvaDSP::isInsideProcessCall();
    for (VellFilter* filter : followers_)
        filter->requestOrPrepare(type, inside);
    requestOrPrepare(type, inside);
    return changed;
}

void VellFilter::requestOrPrepare(int32_t type, bool onlyRequest)
{
    if (!onlyRequest)
        prepareType(type);
    else
        requestModels(type);
}

void VellFilter::requestModels(int32_t type)
{
    if (modelsReady(type))
        return;
    // An offline render can afford to wait, and building at once makes the new type sound from
    // this block on.
    if (NorvaDSP::isOfflineProcessCall()) {
        prepareType(type);
        return;
    }
    // Stored before the flag is raised, so a thread that sees the flag also sees the type. There
    // is one slot: a newer request replaces one not yet taken.
    requestedType_.store(type, std::memory_order_release);
    if (requestFlag_) {
        requestFlag_->store(1, std::memory_order_release);
        requestFlag_->notify_one();
    }
}

void VellFilter::setRequestFlag(std::atomic<uint32_t>* flag)
{
    requestFlag_ = flag;
    for (VellFilter* filter : followers_)
        filter->setRequestFlag(flag);
}

// Brings the new follower up to date: same flag, same tuning, and the current type built at once.
// The pointer is not owned, so the follower must stay alive while this filter forwards to it.
// Adding itself is refused, since forwarding would then never end.
void VellFilter::addFollower(VellFilter* voiceFilter)
{
    if (voiceFilter == nullptr || voiceFilter == this)
        return;
    followers_.push_back(voiceFilter);
    voiceFilter->setRequestFlag(requestFlag_);
    voiceFilter->setTuningReference(tuningReference());
    voiceFilter->prepareType(typeOfNormalized(param(kParamType).normalized));
}

void VellFilter::prepareType(int32_t type)
{
    if (type < 0 || type >= kNumFilterTypes || !filterTypeHasModel(type))
        return;
    // Two threads may ask for the same type at once. The second waits, finds the pair in owned_
    // and returns.
    const std::lock_guard<std::mutex> hold(buildLock_);
    if (owned_[static_cast<size_t>(type)])
        return;
    // The tuning reference is given when the models start to run.
    auto pair = std::make_unique<ModelPair>();
    pair->rate = sampleRate();
    for (auto& lane : pair->lanes) {
        lane = makeFilterModel(type);
        lane->setSampleRate(pair->rate);
    }
    // Published only when both lanes are complete, so a reader that loads the pointer with acquire
    // sees finished models. The move below does not change the pair's address. Pairs are kept
    // until the filter is destroyed, so the raw pointers in active_ and fading_ stay valid.
    ready_[static_cast<size_t>(type)].store(pair.get(), std::memory_order_release);
    owned_[static_cast<size_t>(type)] = std::move(pair);
}

bool VellFilter::prepareRequestedType()
{
    bool built = false;
    for (VellFilter* filter : followers_)
        built = filter->prepareRequestedType() || built;
    // Takes the request and empties the slot in one step, so a request that arrives during the
    // build is kept for the next call.
    const int32_t type = requestedType_.exchange(kNoModel, std::memory_order_acq_rel);
    if (type == kNoModel || isTypePrepared(type))
        return built;
    prepareType(type);
    return isTypePrepared(type) || built;
}

bool VellFilter::isTypePrepared(int32_t type) const
{
    return type >= 0 && type < kNumFilterTypes &&
           ready_[static_cast<size_t>(type)].load(std::memory_order_acquire) != nullptr;
}

bool VellFilter::modelsReady(int32_t type) const
{
    // A type without a model counts as ready, since there is nothing to wait for.
    return !filterTypeHasModel(type) || isTypePrepared(type);
}

// Brings a pair up to date before it runs, as it may have been idle through changes of rate,
// tuning or PZ sets. The reset clears its old sound, so this must not be called for models that
// should play on.
VellFilter::Lanes VellFilter::takeModels(int32_t type)
{
    ModelPair* pair = type >= 0 && type < kNumFilterTypes
                          ? ready_[static_cast<size_t>(type)].load(std::memory_order_acquire)
                          : nullptr;
    if (!pair)
        return {};
    const float rate = sampleRate();
    if (pair->rate != rate) {  // built while the rate changed
        for (auto& lane : pair->lanes)
            lane->setSampleRate(rate);
        pair->rate = rate;
    }
    Lanes lanes;
    for (size_t lane = 0; lane < 2; ++lane) {
        VellFilterBase* model = pair->lanes[lane].get();
        model->setTuningReference(tuningReference());
        model->attachPZSets(livePZ_.data());
        model->reset();
        lanes[lane] = model;
    }
    return lanes;
}

// Switches at once, starts a fade, turns a running fade round, or leaves things as they are until
// a later block tries again. currentType_ changes only when the switch really happens, which is
// how updateFromLive knows to call again.
void VellFilter::selectType(int32_t type, bool fade)
{
    wantedType_ = type;
    requestModels(type);
    // The old models play on until the new ones exist.
    if (fade && !modelsReady(type))
        return;
    ModelPair* pair = type >= 0 && type < kNumFilterTypes
                          ? ready_[static_cast<size_t>(type)].load(std::memory_order_acquire)
                          : nullptr;
    const Lanes built = pair ? Lanes{pair->lanes[0].get(), pair->lanes[1].get()} : Lanes{};
    // The null test matters because two empty Lanes would also compare equal.
    if (fade && fadeLeft_ > 0 && built[0] != nullptr && built == fading_) {
        // Back to the models fading out: they rise again from where they are, state kept.
        std::swap(active_, fading_);
        // Keeps the level of each pair continuous. With a length of 480 and 100 left, the old
        // share is 100/480. After the swap the other pair is the one fading out, and its share is
        // 380/480, just as it was.
        fadeLeft_ = fadeLength_ - fadeLeft_;
    } else if (fade && fadeLeft_ > 0) {
        // A third type waits for the running fade to end.
        return;
    } else {
        const Lanes next = takeModels(type);
        // If the models are the ones already active, there is nothing to fade between.
        if (fade && next != active_) {
            fading_ = active_;
            fadeLeft_ = fadeLength_;
        } else {
            fading_ = {};
            fadeLeft_ = 0;
        }
        active_ = next;
    }
    currentType_ = type;
    cached_.type = type;
    unsetCaches();
}

// Only the active models are told now, since the others get the reference in takeModels. Unsetting
// the caches makes the coefficients follow the new tuning.
void VellFilter::setTuningReference(double reference)
{
    if (!std::isfinite(reference) || reference <= 0.0)
        return;
    tuningReference_.store(reference, std::memory_order_relaxed);
    for (VellFilterBase* model : active_)
        if (model)
            model->setTuningReference(reference);
    cachedCutoff = kUnset;
    knobsValid_ = false;
}

void VellFilter::setKeyTrackValue(double value)
{
    // A value that is not finite counts as 0, which keeps it out of the cutoff sum.
    keyTrackValue_ = std::isfinite(value) ? value : 0.0;
    if (valuesData[kParamKeyTrack] >= 0.5)
        cachedCutoff = kUnset;
}

void VellFilter::setPZData(int32_t index, const VellFilterPZData& set)
{
    if (index < 0 || index >= VellFilterPZData::kNumSets)
        return;
    // The sequence number is odd while the copy runs and even again after it, for example 4, 5, 6,
    // so takePZSets can tell a half-written set. Writers do not exclude each other, so calls must
    // not overlap.
    const uint32_t s = pzSequence_.load(std::memory_order_relaxed);
    pzSequence_.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(static_cast<void*>(&pzSets_[static_cast<size_t>(index)]), &set, sizeof(VellFilterPZData));
    pzSequence_.store(s + 2, std::memory_order_release);
}

void VellFilter::takePZSets()
{
    const uint32_t before = pzSequence_.load(std::memory_order_acquire);
    // Nothing new, or a write is under way. The audio side never waits: it keeps the sets it has
    // and looks again at the next block.
    if (before == pzTaken_ || (before & 1u) != 0)
        return;
    std::array<VellFilterPZData, VellFilterPZData::kNumSets> copy;
    std::memcpy(static_cast<void*>(copy.data()), pzSets_.data(), sizeof(copy));
    std::atomic_thread_fence(std::memory_order_acquire);
    // A changed number means a write ran during the copy, so the copy may mix old and new sets and
    // is dropped.
    if (pzSequence_.load(std::memory_order_relaxed) != before)
        return;
    livePZ_ = copy;
    pzTaken_ = before;
    cachedCutoff = kUnset;
}

void VellFilter::updateFromLive(const double* p)
{
    // Remembers the raw value, so the conversion to a type runs only when that value changes.
    if (!(p[kParamType] == liveTypeValue_)) {  // a NaN is read again
        liveTypeValue_ = p[kParamType];
        liveType_ = typeOfNormalized(liveTypeValue_);
    }
    const int32_t type = liveType_;
    // A new type asks for its models; the switch waits until they exist and then fades.
    if (type != wantedType_ ||
        ((type != currentType_ || (!active_[0] && filterTypeHasModel(type))) && modelsReady(type)))
        selectType(type, mixPrimed_);

    const bool keyTrack = clamp01(p[kParamKeyTrack]) >= 0.5;
    // Key tracking can push the sum outside the pitch range. It is clamped per lane below, after
    // the stereo spread is added.
    const double cutoff = kMaxCutoffPitch * clamp01(p[kParamFreq]) + (keyTrack ? keyTrackValue_ : 0.0);
    const LiveSettings now{type,
                           cutoff,
                           clamp01(p[kParamReso]),
                           clamp01(p[kParamVar]),
                           clamp01(p[kParamDrive]),
                           clamp01(p[kParamStereo]),
                           clamp01(p[kParamX]),
                           clamp01(p[kParamY]),
                           clamp01(p[kParamPad]) >= 0.5 ? 1.0 : 0.0};
    // The type is not compared here, because selectType has already unset the caches when it
    // changed.
    if (cachedCutoff == cutoff && now.resonance == cached_.resonance && now.var == cached_.var &&
        now.drive == cached_.drive && now.stereo == cached_.stereo && now.x == cached_.x &&
        now.y == cached_.y && now.pad == cached_.pad)
        return;
    cached_ = now;
    cachedCutoff = cutoff;
    const bool clean = now.pad >= 0.5;
    noModelGain_ = driveGainOf(now.drive);
    // With the pad on, the gain put in by the drive is divided out again after the stage.
    noModelOutGain_ = clean ? 1.0f / noModelGain_ : 1.0f;
    if (!active_[0])
        return;
    // Stereo spreads the two channels' cutoffs apart by up to half an octave each way.
    const double spread = (now.stereo - 0.5) * kOctavePitch;
    // The sixth value, where processWithKnobs passes its mix, is fixed at 1.0 here because
    // mixBegunBlock blends in the dry signal.
    FilterSettings settings{type, cutoff, now.resonance, now.var, now.drive, 1.0, 1.0, now.x, now.y};
    for (size_t lane = 0; lane < 2; ++lane) {
        // A stereo value of 0.75 lowers the left cutoff by a quarter octave and raises the right
        // by as much. 0.5 keeps them equal, and values below it swap the sides.
        settings.cutoff = std::clamp(cutoff + (lane == 0 ? -spread : spread), 0.0, kMaxCutoffPitch);
        active_[lane]->setCleanDrive(clean);
        active_[lane]->setCoefficients(settings);
    }
}

void VellFilter::beginBlock(const double* p)
{
    // Goes first, because new sets unset the cutoff cache and updateFromLive then recomputes the
    // coefficients in the same block.
    takePZSets();
    updateFromLive(p);

    const double wet = clamp01(p[kParamWet]);
    if (wet != cachedWet_) {
        cachedWet_ = wet;
        MixSmoother::wetDryGains(wet, wetWeight_, dryWeight_);
    }
    blockLevel_ = static_cast<float>(clamp01(p[kParamLevelOut]));
    if (!mixPrimed_) {
        // A cleared filter starts at its targets instead of gliding in from silence.
        for (auto* s : {&mix_.processedSmoother, &mix_.bufferSmoother, &mix_.levelSmoother}) {
            // The level gain is four times the square, so 0.5 gives a gain of 1 and 1.0 a gain of
            // 4. mixBegunBlock uses the same formula.
            const float target = s == &mix_.processedSmoother ? wetWeight_
                                 : s == &mix_.bufferSmoother  ? dryWeight_
                                                              : 4.0f * blockLevel_ * blockLevel_;
            s->first = s->second = target;
        }
        mixPrimed_ = true;
    }
}

// Needs beginBlock before it and a count of at most kMaxBlock, the size of the stack buffers. The
// models run on copies, since left and right must still hold the dry input for the mix.
void VellFilter::renderBegunBlock(float* left, float* right, int32_t count)
{
    float wetL[kMaxBlock];
    float wetR[kMaxBlock];
    std::copy(left, left + count, wetL);
    std::copy(right, right + count, wetR);
    if (fadeLeft_ > 0) {
        // The old models on the same input, fading out while the new ones fade in.
        float oldL[kMaxBlock];
        float oldR[kMaxBlock];
        std::copy(left, left + count, oldL);
        std::copy(right, right + count, oldR);
        runModels(fading_, oldL, oldR, count);
        runModels(active_, wetL, wetR, count);
        const float step = 1.0f / static_cast<float>(fadeLength_);
        int32_t remaining = fadeLeft_;
        for (int32_t i = 0; i < count; ++i) {
            // Stops at 0 when the block outlasts the fade: with 10 samples left in a block of 32,
            // the new models play alone from the tenth sample on.
            remaining = std::max(remaining - 1, 0);
            const float g = static_cast<float>(remaining) * step;  // the old models' share
            wetL[i] += (oldL[i] - wetL[i]) * g;
            wetR[i] += (oldR[i] - wetR[i]) * g;
        }
        fadeLeft_ = remaining;
        if (remaining == 0)
            fading_ = {};
    } else {
        runModels(active_, wetL, wetR, count);
    }
    mixBegunBlock(left, right, wetL, wetR, count);
}

void VellFilter::mixBegunBlock(float* left, float* right, const float* wetL, const float* wetR, int32_t count)
{
    const float a = wetWeight_, b = dryWeight_, level = blockLevel_;
    // Once the smoothers have reached their targets the gains are constant, so a plain loop does
    // the work.
    if (mix_.settledAt(a, b, level)) {
        const float l = 4.0f * level * level;
        for (int32_t i = 0; i < count; ++i) {
            left[i] = (a * wetL[i] + b * left[i]) * l;
            right[i] = (a * wetR[i] + b * right[i]) * l;
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        mix_.process(left[i], right[i], wetL[i], wetR[i], a, b, level);
}

// Gives a kernel only when one pair of models runs alone. nullptr stands for a running fade or a
// type without a model, and the block, already begun, can then go through renderBegunBlock.
FilterLaneKernel VellFilter::beginVoiceBlock(const double* params)
{
    beginBlock(params != nullptr ? params : valuesData);
    return fadeLeft_ == 0 && active_[0] != nullptr ? active_[0]->laneKernel() : nullptr;
}

void VellFilter::renderBlock(float* left, float* right, int32_t count, const double* p)
{
    beginBlock(p);
    renderBegunBlock(left, right, count);
}

void VellFilter::runModels(const Lanes& models, float* left, float* right, int32_t count)
{
    // Lanes are filled or empty as a pair, so testing the first is enough. An empty pair runs the
    // drive stage, which lets a fade lead to or from a type without a model.
    if (models[0]) {
        models[0]->processPair(*models[1], left, right, count);
    } else {
        applyDriveStage(left, count, noModelGain_, noModelOutGain_);
        applyDriveStage(right, count, noModelGain_, noModelOutGain_);
    }
}

void VellFilter::renderVoice(float* left, float* right, int32_t count, const double* params)
{
    const double* p = params != nullptr ? params : valuesData;
    for (int32_t done = 0; done < count; done += kMaxBlock)
        renderBlock(left + done, right + done, std::min(kMaxBlock, count - done), p);
}

void VellFilter::process(float* left, float* right, int32_t count, const double* params,
                         const FXProcessContext& /*context*/)
{
    for (int32_t done = 0; done < count; done += kMaxBlock) {
        const int32_t n = std::min(kMaxBlock, count - done);
        float* l = left + done;
        float* r = right + done;
        // The input is recorded before rendering, because renderBlock overwrites the same buffers.
        if (scope_)
            for (int32_t i = 0; i < n; ++i)
                scope_->pushInput(l[i], r[i]);
        renderBlock(l, r, n, params);
        if (scope_)
            for (int32_t i = 0; i < n; ++i)
                scope_->pushOutput(l[i], r[i]);
    }
}

// Renders one channel through the first lane with settings from a record instead of the live
// parameters. It builds a missing model on the spot, which may lock and allocate.
void VellFilter::processWithKnobs(const FilterKnobs& knobs, float* buffer, int32_t count, bool keepState)
{
    const int32_t type = typeOfKnobs(knobs.type);
    prepareType(type);
    if (type != currentType_ || (!active_[0] && filterTypeHasModel(type)))
        selectType(type);
    if (!keepState) {
        for (VellFilterBase* model : active_)
            if (model)
                model->reset();
        // Also clears knobsValid_, so the coefficients are set again after the reset even if the
        // knobs are the same.
        unsetCaches();
    }
    takePZSets();
    FilterKnobs k = knobs;
    k.type = type;
    if (!knobsValid_ || !(k == knobs_)) {
        knobs_ = k;
        knobsValid_ = true;
        knobsDriveGain_ = driveGainOf(k.drive);
        if (active_[0]) {
            const FilterSettings settings{type,
                                          std::clamp(k.cutoff, 0.0, kMaxCutoffPitch),
                                          clamp01(k.resonance),
                                          clamp01(k.var),
                                          k.drive,
                                          clamp01(k.mix),
                                          1.0,
                                          clamp01(k.x),
                                          clamp01(k.y)};
            active_[0]->setCoefficients(settings);
        }
    }
    // A level of 0 returns the buffer as it came in, with the new settings already in place. Other
    // levels are not applied here.
    if (k.level == 0.0 || count <= 0)
        return;
    if (!active_[0]) {
        applyDriveStage(buffer, count, knobsDriveGain_, 1.0f);
        return;
    }
    active_[0]->process(buffer, count);
}
