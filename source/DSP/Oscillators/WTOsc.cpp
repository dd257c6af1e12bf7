/*
 * Runs a wavetable oscillator's unison voices: starts their phases, turns parameter changes into
 * pitch, table frames and warp settings, and keeps the voice records in step with the vector
 * lanes. A note start marks every parameter changed and writes the voices' starts, or leaves them
 * pending until the records are first needed. Each updateBlock then settles a pending start,
 * checks the table for a new size or version, and goes through retuneFine when only the fine pitch
 * moved, else through applyBlockChanges. Voice state may live in voices_ or, while lanesLive_ is
 * set, partly in lanes_, so code that rewrites the records settles the pending start and drops the
 * lanes first.
 */
#include "source/DSP/Oscillators/WTOsc.h"

#include "source/Core/Math/FastExp.h"
#include "source/Core/Math/PitchExp2.h"
#include "source/Core/Math/UnitDraw.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <algorithm>
#include <cmath>

namespace {

// Stored phases are integers counting 1 / kPhaseUnit of a cycle: storeUnisonPhases multiplies by
// this, and whatever takes storedPhase divides by it.
constexpr double kPhaseUnit = double(WTOscState::kPhaseUnit);
constexpr uint64_t kAllChanged = ~uint64_t(0);

// The shift is made on a 64-bit one because the change masks use bits above 31; k has to stay
// within 0 to 63.
constexpr uint64_t bit(int32_t k)
{
    return uint64_t(1) << k;
}

// The exponent of a lane's step (OctavePyramidReader::stepExponent) where the voice's reader
// reads that step at its level, else none.
int32_t laneExponent(const WTUnisonVoice& v)
{
    const OctavePyramidReader& r = v.readers[size_t(v.active)];
    const auto s = float(v.step);
    return r.keepsLevel(s) ? OctavePyramidReader::stepExponent(s) : OctavePyramidReader::kNoExponent;
}

// These modes let a frame fade start with a delay, see applyFramePositions.
bool isSyncOrNone(int32_t mode)
{
    return mode == warp::kNoWarp || mode == warp::kSync;
}

}  // namespace

namespace wtflags {
// The result is a bit position, not a mask: applyBlockChanges shifts 1 by it for the first warp
// slot and by it plus kWarp2 for the second. A mode that matches no test, one out of range
// included, counts as cross modulation.
int32_t category(int32_t mode)
{
    if (mode == warp::kNoWarp)
        return kNone;
    if (mode == warp::kSync)
        return kSync;
    if (mode >= warp::kBendPos && mode <= warp::kQuantize)
        return kPhaseWarp;
    if (mode == warp::kEvenOdd)
        return kEvenOdd;
    if (mode == warp::kFilterLPF || mode == warp::kFilterHPF)
        return kFilter;
    if (mode >= warp::kDistTube && mode <= warp::kDistSoftSat)
        return kDistortion;
    if (mode == warp::kSelfPD)
        return kSelfPD;
    return kCrossMod;
}
}  // namespace wtflags

WTUnisonVoice::WTUnisonVoice()
{
    filter1.frequencyScale = kToneFilterScale;
    filter2.frequencyScale = kToneFilterScale;
}

// flags must have been built from the same m1 and m2, since the filter modes and distortion types
// below are derived from both together. Amounts and modes are settled first because the sync ratio
// reads the new targets.
void WTUnisonVoice::setWarpModes(uint32_t flags, int32_t m1, float a1, bool refresh1, int32_t m2, float a2,
                                 bool refresh2)
{
    using namespace wtflags;
    // A new mode jumps straight to its amount, as the old mode's amount has no meaning on its
    // scale. With the mode unchanged only the target moves, and amount1 is left where it was.
    if (m1 != mode1) {
        amount1Target = amount1 = warp::warpModeAmount(a1, m1);
        mode1 = m1;
        distortion1 = has(flags, kDistortion) ? warp::distortionTypeOfMode(m1) : 0;
    } else if (refresh1) {
        amount1Target = warp::warpModeAmount(a1, m1);
    }
    if (m2 != mode2) {
        amount2Target = amount2 = warp::warpModeAmount(a2, m2);
        mode2 = m2;
        distortion2 = has(flags, kDistortion + kWarp2) ? warp::distortionTypeOfMode(m2) : 0;
    } else if (refresh2) {
        amount2Target = warp::warpModeAmount(a2, m2);
    }
    // The cube gives fine control at the low end: amount 0 gives ratio 1, 0.5 gives 1 + 15 * 0.125
    // = 2.875, and 1 gives 16. Two sync slots multiply their ratios.
    auto syncRatio = [](int32_t mode, float a) {
        return mode == warp::kSync ? 1.0 + 15.0 * double(a * a * a) : 1.0;
    };
    const double r = syncRatio(m1, amount1Target) * syncRatio(m2, amount2Target);
    // With sync in the first slot and a phase warp in the second, the voice keeps stepping at its
    // base pitch and the ratio goes to the read phase instead. In other combinations the step
    // carries it. One of the two multipliers is therefore 1, so the ratio is not applied twice.
    if (has(flags, kSync) && has(flags, kPhaseWarp + kWarp2)) {
        stepMultiplier = 1.0;
        readPhaseMultiplier = r;
    } else {
        stepMultiplier = r;
        readPhaseMultiplier = 1.0;
    }
    // Filter modes are counted from kFilterLPF; -1 stands for a slot that holds no filter.
    filter1.changeMode(has(flags, kFilter) ? m1 - warp::kFilterLPF : -1);
    filter2.changeMode(has(flags, kFilter + kWarp2) ? m2 - warp::kFilterLPF : -1);
    // The multiplier may have changed without a new pitch, so the step is derived again from
    // baseStep. It is capped at one whole cycle, as in repitch.
    step = std::min(baseStep * stepMultiplier, 1.0);
    if (!has(flags, kSync) && !has(flags, kSync + kWarp2))
        syncCarry = 0.0f;
}

// table_ is initialised from state_, so state_ has to be declared before it in the class. Both are
// null without a module, and the methods below test for that.
WTOsc::WTOsc(OscState* module, OscVoiceParams* slotParams, const TransportState* transport)
    : WarpOscillator(module, slotParams, transport),
      state_(module != nullptr ? module->wavetable() : nullptr),
      table_(state_ != nullptr ? &state_->table() : nullptr), kernel_(&InterpolationKernel::instance()),
      path_(detectedCpuPath())
{
    for (WTUnisonVoice& v : voices_)
        v.state = state_;
}

std::vector<PublisherEntry>& WTOsc::publishLiveValues(std::vector<PublisherEntry>& entries)
{
    entries.push_back({&tableParams_, state_});
    return entries;
}

// Voice 0 sits on the position itself; odd voices go one way and even ones the other, the distance
// halving with each further pair. The factor is spread / 32768 - 1 / 65536, so spread 0.5 moves
// nothing and values below it mirror those above. At position 0.5 and spread 1, voices 1 to 4 land
// on 0, 0.75, 0.25 and 0.625.
float WTOsc::unisonPositionOffset(int32_t i, float position, float spread)
{
    if (i <= 0)
        return position;
    const float sign = (i & 1) != 0 ? -1.0f : 1.0f;
    const auto e = float(65536 >> std::min((i + 2) / 2, 16));
    const float r = position + sign * e * (spread * 3.0517578e-5f - 1.5258789e-5f);
    // Written so that a NaN fails the comparison and gives 0 instead of passing on into a frame
    // index.
    return r >= 0.0f ? std::min(r, 1.0f) : 0.0f;
}

// Unlike applyBlockChanges this floors to whole frames and covers all kMaxUnison voices. The
// factor just under 1 keeps the top position inside the table: position 1 with 256 frames gives
// 255.9997, so frame 255 and not 256. The change bit makes the next updateBlock run its full pass.
void WTOsc::updateTablePositions()
{
    const int32_t count = frameCount();
    const auto p = float(std::clamp(tableValue(WTOscState::kParamTablePos), 0.0, 1.0));
    const auto s = float(std::clamp(tableValue(WTOscState::kParamUnisonWTPos), 0.0, 1.0));
    for (int32_t i = 0; i < kMaxUnison; ++i)
        positions_[size_t(i)] = std::floor(unisonPositionOffset(i, p, s) * 0.999999f * float(count));
    tableParams_.changedMask |= uint64_t{1} << WTOscState::kParamTablePos;
    dropLanes();
}

int32_t WTOsc::frameCount() const
{
    return table_ != nullptr ? std::clamp(table_->frameCount(), 0, WavetableFrames::kMaxFrames) : 0;
}

// Null means the table has no frames, and readers are then attached to null. A positive count
// implies that table_ and so state_ are set; a frame out of range gives the nearest one.
const OctavePyramid* WTOsc::pyramidOf(int32_t frame) const
{
    const int32_t count = frameCount();
    if (count <= 0)
        return nullptr;
    return &state_->table().pyramid(std::clamp(frame, 0, count - 1));
}

void WTOsc::bindReaders(WTUnisonVoice& v, int32_t frame)
{
    const OctavePyramid* p = pyramidOf(frame);
    v.readers[0].attach(p);
    v.readers[1].attach(p);
}

// The raw value is used only with wrapping switched on, a module that is not of the first
// generation and published values at hand; otherwise, or if it is not finite, tableValue decides.
// With wrap, raw 1.25 becomes 0.25 and -0.25 becomes 0.75. wrap has no effect on what tableValue
// returns.
double WTOsc::framePosition(bool wrap) const
{
    const bool unclamped = tableValue(WTOscState::kParamWrapPhase) >= 0.5 && module_ != nullptr &&
                           !module_->firstGeneration && tableParams_.values != nullptr;
    if (!unclamped)
        return tableValue(WTOscState::kParamInitialPhase);
    const double raw = tableParams_.values[WTOscState::kParamInitialPhase];
    if (!std::isfinite(raw))
        return tableValue(WTOscState::kParamInitialPhase);
    return wrap ? raw - std::floor(raw) : raw;
}

// One snapshot of everything a voice start reads, so that a deferred start uses the values of the
// note start and not those of the later moment when it is applied.
WTOsc::UnisonStart WTOsc::unisonStart() const
{
    return {frameCount(), float(tableValue(WTOscState::kParamTablePos)),
            float(tableValue(WTOscState::kParamUnisonWTPos)), tableValue(WTOscState::kParamRandomPhase),
            framePosition(false)};
}

// Settling comes first because a pending start writes all kMaxUnison records: applied later, it
// would overwrite the voice prepared here.
void WTOsc::prepareUnisonVoices(int32_t i, float x, int32_t keep, double phase)
{
    settleUnisonStart();
    dropLanes();
    prepareUnisonVoice(unisonStart(), i, unisonRandom(i, x), keep, phase);
    forgetPitch();
}

// Forgetting the cached pitch makes the next full pass see a new one and call repitch, which is
// where freshly started voices get their step and their reader level.
void WTOsc::forgetPitch()
{
    pitch_ = kNeverSeen;
    followedPitch_ = kNeverSeen;
    hzOffsetCache_ = kNeverSeen;
}

// Voice 0 takes the caller's x and uses no draw; the other voices each take one from the module's
// generator. Callers go through the voices in rising order, so which voice gets which draw depends
// on that order. Without a module all voices share x.
double WTOsc::unisonRandom(int32_t i, float x)
{
    return i > 0 && module_ != nullptr ? unitFromDraw(module_->random()) : double(x);
}

void WTOsc::prepareAllUnisonVoices(float x, int32_t keep, double phase)
{
    settleUnisonStart();
    dropLanes();
    const UnisonStart at = unisonStart();
    for (int32_t i = 0; i < kMaxUnison; ++i)
        prepareUnisonVoice(at, i, unisonRandom(i, x), keep, phase);
    forgetPitch();
}

void WTOsc::deferUnisonStart(float x)
{
    // A start still pending is dropped: this one writes every field the dropped one would have
    // written (a reader's bind keeps its level).
    dropLanes();
    // Parameters and draws are taken now and only the writing waits, so the voices come out as
    // prepareAllUnisonVoices with keep 0 and no given phase would have made them, and the
    // generator is left in the same state.
    pendingStart_.at = unisonStart();
    for (int32_t i = 0; i < kMaxUnison; ++i)
        pendingStart_.randoms[size_t(i)] = unisonRandom(i, x);
    pendingStart_.live = true;
    forgetPitch();
}

// Keep 0 and phase -1 select the random start in prepareUnisonVoice; startNote defers only in that
// case, so stored phases are not lost here.
void WTOsc::applyUnisonStart()
{
    pendingStart_.live = false;
    for (int32_t i = 0; i < kMaxUnison; ++i)
        prepareUnisonVoice(pendingStart_.at, i, pendingStart_.randoms[size_t(i)], 0, -1.0);
}

// Writes a voice's whole start from the snapshot: its frame, its phase and an idle fade. It sets
// no step and no level, as the pitch is not known yet; levelsPending asks repitch for them.
void WTOsc::prepareUnisonVoice(const UnisonStart& at, int32_t i, double random, int32_t keep, double phase)
{
    WTUnisonVoice& v = voices_[size_t(i)];
    const int32_t count = at.frames;
    const float spread = unisonPositionOffset(i, at.position, at.spread);
    const int32_t w =
        count > 0
            ? std::clamp(int32_t(std::floor(std::fabs(spread) * 0.999999f * float(count))), 0, count - 1)
            : 0;
    const double r = at.randomPhase;
    const double d = at.framePosition;
    double start;
    // A phase of 0 or more is a given start, scattered by the random phase for voices above 0
    // only. Otherwise keep takes the stored phase, and failing that the start is random. Squaring
    // r makes small settings gentle: random 0.5, r 0.5 and d 0.25 give 0.5 * 0.25 + 0.25 = 0.375.
    if (phase >= 0.0)
        start = phase + (i > 0 ? random * r * r : 0.0);
    else if (keep != 0 && state_ != nullptr)
        start = double(state_->storedPhase(i)) / kPhaseUnit;
    else
        start = random * r * r + d;
    // Offset and target start equal whichever phase was chosen, so no glide of the offset is left
    // over; captureLanes also requires them to be equal.
    v.phaseOffset = v.phaseOffsetTarget = d;
    v.active = 0;
    v.currentFrame = v.targetFrame = w;
    bindReaders(v, w);
    v.levelsPending = true;
    v.rebind = false;
    v.remaining = 0;
    v.delay = 0;
    v.decrement = 1;
    v.phase = v.syncPhase = wtdetail::safePhase(start);
    v.syncCarry = 0.0f;
}

void WTOsc::setupUnison(float x)
{
    unisonCount_ = std::clamp(int32_t(plainUnison()), 1, kMaxUnison);
    prepareAllUnisonVoices(x, state_ != nullptr ? state_->phaseMemoryMode() : 0, -1.0);
}

// Without force, phases are stored only in the contiguous memory mode. They are read from the
// records, so a pending start has to be written and the lanes dropped before the loop.
void WTOsc::storeUnisonPhases(bool force)
{
    if (state_ == nullptr || (!force && state_->phaseMemoryMode() != WTOscState::kPhaseMemoryContiguous))
        return;
    settleUnisonStart();
    dropLanes();
    for (int32_t i = 0; i < kMaxUnison; ++i) {
        const WTUnisonVoice& v = voices_[size_t(i)];
        // With sync in either slot the phase to resume from is syncPhase. Only the fraction is
        // stored, so 1.25 and -0.75 both store as 0.25 of kPhaseUnit.
        const bool sync = v.mode1 == warp::kSync || v.mode2 == warp::kSync;
        const double p = sync ? v.syncPhase : v.phase;
        state_->storePhase(i, int64_t((p - std::floor(p)) * kPhaseUnit));
    }
}

void WTOsc::startNote(float x, float level, int32_t n, bool legato)
{
    note = n;
    randomizeUnisonPhases();
    clearDecimators();
    const bool legatoKeep = legato && tableValue(WTOscState::kParamPhaseLegato) >= 0.5;
    // Setting the count here matters for the pass that follows: it sees the unison bit set, but
    // finds no voices to add, and so leaves the phases started below alone.
    unisonCount_ = std::clamp(int32_t(plainUnison()), 1, kMaxUnison);
    // Any nonzero keep means taking the stored phases. Legato with its phase option on forces this
    // whatever the memory mode is.
    const int32_t keep = legatoKeep ? 1 : (state_ != nullptr ? state_->phaseMemoryMode() : 0);
    // Without stored phases to take, the voices' records are written when they are first needed
    // (a slot switched off or playing another kind may never need them); the draws stay here.
    if (keep == 0)
        deferUnisonStart(x);
    else
        prepareAllUnisonVoices(x, keep, -1.0);
    resetLevelPan(level);
    noteStarted = true;
    refreshPending = true;
    params_->changedMask = kAllChanged;
    tableParams_.changedMask = kAllChanged;
}

void WTOsc::refresh(int32_t n, float x, uint8_t flags)
{
    note = n;
    dropLanes();
    // The stored phase of voice 0 is passed as a given phase, so voice 0 resumes on it exactly and
    // the others are scattered from it by the random phase setting.
    if ((flags & kRefreshLegatoPhase) != 0 && tableValue(WTOscState::kParamPhaseLegato) >= 0.5 &&
        state_ != nullptr && state_->phaseMemoryMode() == WTOscState::kPhaseMemoryAll) {
        unisonCount_ = std::clamp(int32_t(plainUnison()), 1, kMaxUnison);
        prepareAllUnisonVoices(x, 0, double(state_->storedPhase(0)) / kPhaseUnit);
    }
    params_->changedMask = kAllChanged;
    tableParams_.changedMask = kAllChanged;
    refreshPending = true;
    if ((flags & kRefreshNewPhases) != 0) {
        // A start still pending would overwrite the new phases when applied, so it is written
        // first. Only phase and syncPhase change below; frames, fades and offsets stay.
        settleUnisonStart();
        const double d = framePosition(true);
        const double r = tableValue(WTOscState::kParamRandomPhase);
        for (int32_t i = 0; i < kMaxUnison; ++i) {
            const double u = i == 0 || module_ == nullptr ? double(x) : unitFromDraw(module_->random());
            WTUnisonVoice& v = voices_[size_t(i)];
            v.phase = v.syncPhase = wtdetail::safePhase(u * r * r + d);
        }
    }
}

void WTOsc::rebindAfterTableEdit()
{
    // A table edit may have replaced a frame's levels or shrunk the table: every reader binds
    // again, to its frame within the current count; reads ahead from a level's old data go.
    dropLanes();
    readAhead_.drop();
    const int32_t count = frameCount();
    for (WTUnisonVoice& v : voices_) {
        // If the table shrinks to 4 frames, a voice on frame 7 moves to frame 3. With no frames
        // left the index is 0 and pyramidOf gives null to both readers.
        const int32_t last = std::max(count - 1, 0);
        v.currentFrame = std::min(v.currentFrame, last);
        v.targetFrame = std::min(v.targetFrame, last);
        // While remaining is above 0 the idle reader gets the target frame; otherwise both readers
        // take the current one.
        const int32_t other = v.remaining > 0 ? v.targetFrame : v.currentFrame;
        v.readers[size_t(v.active)].attach(pyramidOf(v.currentFrame));
        v.readers[size_t(1 - v.active)].attach(pyramidOf(other));
    }
}

void WTOsc::updateBlock()
{
    // A note start sets refreshPending: the first render after it comes here.
    settleUnisonStart();
    const int32_t read = table_ != nullptr ? table_->frameCount() : 0;
    // Kept as read, before clamping, because takesFineRun compares it with the table's own count.
    framesRead_ = read;
    const int32_t count = std::clamp(read, 0, WavetableFrames::kMaxFrames);
    if (double(count) != frameCountCache_) {
        frameCountCache_ = double(count);
        refreshPending = true;
    }
    // The version is checked ahead of the early return, so an edit that keeps the frame count
    // still rebinds the readers though no parameter changed.
    const int32_t version = table_ != nullptr ? table_->version() : 0;
    if (version != tableVersion_) {
        tableVersion_ = version;
        rebindAfterTableEdit();
    }
    const uint64_t slotMask = params_->changedMask;
    const uint64_t tableMask = tableParams_.changedMask;
    if (!refreshPending && slotMask == 0 && tableMask == 0 && !tuningChanged && !followedPitchChanged_)
        return;
    // The short path needs the fine bit alone in the masks. Pan and Hz offset are compared with
    // their cached values as well, so a difference there sends the block through the full pass
    // even without its change bit.
    if (slotMask == bit(OscState::kParamFine) && tableMask == 0 && fineAddsAlone_ && !refreshPending &&
        !tuningChanged && !followedPitchChanged_ && !noteStarted && value(OscState::kParamPan) == panCache_ &&
        value(OscState::kParamHzOffset) == hzOffsetCache_)
        retuneFine();
    else
        applyBlockChanges(count);
}

void WTOsc::retuneFine()
{
    // What applyBlockChanges does for a new fine pitch alone, in its order: the lanes keep
    // reading, each voice taking its new step within its level.
    if (!lanesLive_)
        dropLanes();
    const double p = finePitch(value(OscState::kParamFine));
    params_->changedMask = 0;
    // An unchanged pitch leaves the steps, in the lanes or the records, as they are.
    if (p == pitch_)
        return;
    pitch_ = p;
    // Three attempts, cheapest first. If the lanes can take the steps, the records are not
    // touched. If a voice would change level, repitch recomputes every voice's step, replacing
    // what the failed attempt left in the lanes, and followStepsInLanes then copies the steps or
    // gives up the lanes.
    if (lanesLive_ && retuneInLanes(pitchExp2(p)))
        return;
    repitch();
    if (lanesLive_)
        followStepsInLanes();
}

// Only looks and changes nothing, so a refusal leaves the voices as they were for the ordinary
// render. Each term matches something that would need a block update in the middle of a run or a
// voice that is not steady.
bool WTOsc::takesFineRun() const
{
    // What render's block update finds when only the fine pitch moved, and retuneFine's own terms.
    constexpr uint64_t fineBit = bit(OscState::kParamFine);
    if (renderFactor_ != 2 || declickCount_ > 0.0f || !fineAddsAlone_ || pitchMode() == 3 ||
        pendingStart_.live || (params_->changedMask & ~fineBit) != 0 || tableParams_.changedMask != 0 ||
        refreshPending || tuningChanged || noteStarted || table_ == nullptr ||
        table_->frameCount() != framesRead_ || table_->version() != tableVersion_ ||
        value(OscState::kParamPan) != panCache_ || value(OscState::kParamHzOffset) != hzOffsetCache_)
        return false;
    if (lanesLive_)
        return lanes_.voices == unisonCount_;
    // The lone voice as render reads it alone, steady but for its step.
    const WTUnisonVoice& v = voices_[0];
    const OctavePyramidReader& r = v.readers[size_t(v.active)];
    return unisonCount_ == 1 && fastPath_ && singleVoiceReads_ && !v.levelsPending && v.remaining <= 0 &&
           v.phaseOffset == v.phaseOffsetTarget && r.base != nullptr && r.crossfade == 0 &&
           r.step == float(v.step) && r.scale < UnisonLanes::kMaxScale && v.phase >= 0.0 && v.phase < 1.0 &&
           v.step >= 0.0 && v.step <= 1.0;
}

// Returns how many of the fine pitches were played, 0 if the run was refused. The fine bit is
// cleared in both cases, so updateBlock notices a later fine pitch only once its bit is set again.
int32_t WTOsc::playFineRun(int32_t count, const double* fines, float* pairs)
{
    int32_t played = 0;
    if (takesFineRun()) {
        followedPitchChanged_ = false;  // as render's pitch following leaves it outside the ratio mode
#if defined(__x86_64__) && defined(__GNUC__)
        played = path_ == CpuPath::Avx2 ? playFineRunAvx2(count, fines, pairs)
                                        : playFineRunBaseline(count, fines, pairs);
#else
        played = playFineRunBaseline(count, fines, pairs);
#endif
    }
    params_->changedMask &= ~bit(OscState::kParamFine);
    return played;
}

bool WTOsc::retuneInLanes(double centre)
{
    const double highest = highestFrequency();
#if defined(__x86_64__) && defined(__GNUC__)
    const bool taken =
        path_ == CpuPath::Avx2 ? retuneStepsAvx2(centre, highest) : retuneStepsBaseline(centre, highest);
#else
    const bool taken = retuneStepsBaseline(centre, highest);
#endif
    if (!taken)
        return false;
    // Idle lanes copy lane 0, as captureLanes filled them, and have to follow its new step too.
    for (int32_t i = lanes_.voices; i < lanes_.count; ++i)
        lanes_.step[size_t(i)] = lanes_.step[0];
    // From here the voices' own step and baseStep are out of date until handStepsBack copies them
    // or repitch writes them anew.
    stepsInLanes_ = true;
    return true;
}

// On false the lanes before the failing voice already hold new steps, so the caller must recompute
// them all.
bool WTOsc::retuneStepsBaseline(double centre, double highest)
{
    // repitch's steps outside the ratio mode; the lanes' voices have no level pending.
    const double period = inverseRate_;
    for (int32_t i = 0; i < lanes_.voices; ++i) {
        const double base = clampFrequency(centre * detuneRatios_[size_t(i)], highest) * period;
        const double step = std::min(base * laneMultipliers_[size_t(i)], 1.0);
        const int32_t e = OctavePyramidReader::stepExponent(float(step));
        // An unchanged exponent means the voice stays on its level. kNoExponent is refused
        // separately, because two of them would compare equal without saying that the level is
        // kept.
        if (e != laneExponents_[size_t(i)] || e == OctavePyramidReader::kNoExponent)
            return false;
        laneBaseSteps_[size_t(i)] = base;
        lanes_.step[size_t(i)] = step;
    }
    return true;
}

// Copies only the real voices; the idle lanes of the last group have no step of their own to
// return. Phases are not handled here.
void WTOsc::handStepsBack()
{
    stepsInLanes_ = false;
    const double fadeFloor = crossfadeFloor();
    for (int32_t i = 0; i < lanes_.voices; ++i) {
        WTUnisonVoice& v = voices_[size_t(i)];
        v.baseStep = laneBaseSteps_[size_t(i)];
        v.step = lanes_.step[size_t(i)];
        takeCrossfade(v, fadeFloor);
        // The new step keeps the level (retuneInLanes): the reader takes it as followStep would.
        v.readers[size_t(v.active)].step = float(v.step);
    }
}

// Out of line: a table change alone stops in updateBlock, and the render's inline check stays free
// of this work's register saves.
[[gnu::noinline]] void WTOsc::applyBlockChanges(int32_t count)
{
    const uint64_t slotMask = params_->changedMask;
    const uint64_t tableMask = tableParams_.changedMask;
    // A new pitch alone (a modulated pitch, every sample) keeps the voices in the lanes, each
    // taking its new step within its level.
    const uint64_t retuneBits = bit(OscState::kParamOctave) | bit(OscState::kParamPitch) |
                                bit(OscState::kParamFine) | bit(OscState::kParamCoarsePit) |
                                bit(OscState::kParamPitchRatio) | bit(OscState::kParamPitchTrack);
    const bool retuneInLanes =
        lanesLive_ && !refreshPending && tableMask == 0 && (slotMask & ~retuneBits) == 0;
    if (!retuneInLanes)
        dropLanes();

    bool unisonChanged = false;
    if (slotMask & bit(OscState::kParamUnison)) {
        unisonChanged = true;
        const int32_t before = unisonCount_;
        const int32_t c = std::clamp(int32_t(plainUnison()), 1, kMaxUnison);
        // A new voice first copies the last old one, then gets its own start: going from 4 to 7
        // voices, voices 4 to 6 copy voice 3. The copy hands on what the start does not write,
        // such as warp modes and amounts. Lowering the count changes no record.
        for (int32_t i = before; i < c; ++i) {
            if (before > 0)
                voices_[size_t(i)].copyFrom(voices_[size_t(before - 1)]);
            prepareUnisonVoices(i, 0.0f, 0, -1.0);
        }
        unisonCount_ = c;
        setUnisonGain(c);
    }
    const int32_t n = unisonCount_;

    updatePanAndUnisonStereo(slotMask, unisonChanged, n);

    bool repitchNeeded = unisonChanged || refreshPending;
    // Bits 3 to 7, 9, 34 and 36 of the slot's parameters.
    const uint64_t pitchBits = (uint64_t(0x1f) << 3) | bit(9) | bit(34) | bit(36);
    const int32_t mode = pitchMode();
    if ((slotMask & pitchBits) || tuningChanged || followedPitchChanged_ || refreshPending || unisonChanged) {
        // p is in octaves: offsets and note pitch are in semitones and divided by 12, so 12 more
        // raise p by 1 and double the frequency in repitch. In mode 3 the followed pitch, already
        // in octaves, takes the note's place.
        double p;
        if (mode == 3)
            p = followedPitch_ + pitchOffset(-1, 0) / 12.0;
        else
            p = (pitchOffset(isKeyTracked() ? -1 : 0, 0) + notePitch_) / 12.0 + 5.083333333333333;
        tuningChanged = false;
        if (p != pitch_) {
            pitch_ = p;
            repitchNeeded = true;
        }
    }
    if (hzOffsetMovesPitch(mode))
        repitchNeeded = true;
    const uint64_t detuneBits = bit(25) | bit(26) | bit(43) | bit(44) | bit(45);
    if (unisonChanged || (slotMask & detuneBits)) {
        updateUnisonDetuneRatios(n);
        repitchNeeded = true;
    }

    // Collects the position bits to leave set for the next block, so that smoothing and fades go
    // on without a new parameter change.
    uint64_t reposted = 0;
    bool positionsChanged = false;
    if (unisonChanged || (tableMask & (bit(6) | bit(7) | bit(11)))) {
        double t = tableValue(WTOscState::kParamTablePos);
        double u = tableValue(WTOscState::kParamUnisonWTPos);
        // In this mode position and spread move 5 percent of the remaining way per pass: from 0 to
        // 1 that is 0.05, then 0.0975, and about 180 passes until the rest is within 0.0001. A
        // changed voice count or bit 11, which a note start also sets, jumps to the target
        // instead.
        if (tableValue(WTOscState::kParamXfadeMode) >= 0.5) {
            if (unisonChanged || (tableMask & bit(11))) {
                smoothedPosition_ = t;
                smoothedSpread_ = u;
            } else {
                smoothedPosition_ += (t - smoothedPosition_) * 0.05;
                smoothedSpread_ += (u - smoothedSpread_) * 0.05;
                if (std::fabs(t - smoothedPosition_) > 0.0001)
                    reposted |= bit(6);
                if (std::fabs(u - smoothedSpread_) > 0.0001)
                    reposted |= bit(7);
            }
            t = smoothedPosition_;
            u = smoothedSpread_;
        }
        // Positions stay fractional here because applyFramePositions turns the fraction into a
        // blend weight.
        for (int32_t i = 0; i < n; ++i)
            positions_[size_t(i)] =
                std::fabs(unisonPositionOffset(i, float(t), float(u))) * 0.999999f * float(count);
        positionsChanged = true;
    }

    bool refresh1 = false, refresh2 = false;
    if (unisonChanged || (tableMask & bit(0)) || (slotMask & bit(31))) {
        for (int32_t i = 0; i < n; ++i)
            warp1Amounts_[size_t(i)] = unisonWarpAmount(i, float(tableValue(WTOscState::kParamWarp)),
                                                        float(value(OscState::kParamUnisonWarp)));
        refresh1 = true;
    }
    if (unisonChanged || (tableMask & bit(3)) || (slotMask & bit(32))) {
        for (int32_t i = 0; i < n; ++i)
            warp2Amounts_[size_t(i)] = unisonWarpAmount(i, float(tableValue(WTOscState::kParamWarp2)),
                                                        float(value(OscState::kParamUnisonWarp2)));
        refresh2 = true;
    }
    const bool modesChanged = (tableMask & (bit(2) | bit(5))) != 0;
    if (unisonChanged || modesChanged || refresh1 || refresh2) {
        const int32_t m1 =
            warp::warpModeFromMenu(tableValue(WTOscState::kParamWarpMenu), warp::kNumWarpModes);
        const int32_t m2 =
            warp::warpModeFromMenu(tableValue(WTOscState::kParamWarpMenu2), warp::kNumWarpModes);
        if (modesChanged) {
            const warp::CrossModSelector s1 = warp::crossModSelector(m1);
            const warp::CrossModSelector s2 = warp::crossModSelector(m2);
            bindCrossModulation(s1.source, s2.source, s1.kind, s2.kind);
            auto smoothOnly = [](int32_t m) {
                return m == warp::kNoWarp || m == warp::kAM_OSC || m == warp::kRM_OSC;
            };
            if (smoothOnly(m1) && smoothOnly(m2)) {
                phaseCoefficient_ = 0.0001250547217;
                phaseThreshold_ = 0.004;
            } else {
                phaseCoefficient_ = 0.005;
                phaseThreshold_ = 0.0;
            }
            fastPath_ = m1 == warp::kNoWarp && m2 == warp::kNoWarp;
        }
        const int32_t c1 = wtflags::category(m1);
        const int32_t c2 = wtflags::category(m2);
        // One bit for each slot's category, the second slot's moved up by kWarp2; setWarpModes
        // tests them in the same way.
        uint32_t flags = (1u << c1) | (1u << (c2 + wtflags::kWarp2));
        const bool firstGeneration = module_ != nullptr && module_->firstGeneration;
        // Direct reading wins over rate levels: a pulse width mode beside a bend mode sets only
        // kDirectRead.
        if (m1 == warp::kPWM || m2 == warp::kPWM ||
            (firstGeneration && c1 == wtflags::kPhaseWarp && m2 == warp::kNoWarp))
            flags |= wtflags::kDirectRead;
        else if (warp::isBendMode(m1) || warp::isBendMode(m2))
            flags |= wtflags::kRateLevels;
        flags_ = flags;
        for (int32_t i = 0; i < n; ++i)
            voices_[size_t(i)].setWarpModes(flags, m1, float(warp1Amounts_[size_t(i)]), refresh1, m2,
                                            float(warp2Amounts_[size_t(i)]), refresh2);
    }
    if (tableMask & (bit(1) | bit(4))) {
        const auto w1 = float(tableValue(WTOscState::kParamWarpVar));
        const auto w2 = float(tableValue(WTOscState::kParamWarpVar2));
        for (WTUnisonVoice& v : voices_) {
            v.second1 = w1;
            v.second2 = w2;
        }
    }
    // A new note begins on its warp amounts instead of gliding from the last note's. This has to
    // follow setWarpModes, which sets the targets copied here.
    if (noteStarted) {
        for (WTUnisonVoice& v : voices_) {
            v.amount1 = v.amount1Target;
            v.amount2 = v.amount2Target;
        }
        noteStarted = false;
    }
    // Only the target moves. While a voice's offset differs from it, captureLanes keeps the voices
    // out of the lanes.
    if (unisonChanged || (tableMask & (bit(8) | bit(13)))) {
        const double target = framePosition(false);
        for (int32_t i = 0; i < n; ++i)
            voices_[size_t(i)].phaseOffsetTarget = target;
    }
    // Comes after the warp modes, since the step includes stepMultiplier, and before
    // followStepsInLanes, which copies the steps written here.
    if (repitchNeeded)
        repitch();
    if (retuneInLanes)
        followStepsInLanes();
    // Voices still fading re-post the position for the next block.
    if (positionsChanged && applyFramePositions())
        reposted |= bit(6);
    // Assigned rather than cleared: a reposted bit makes the next updateBlock come back here even
    // if nothing else changed.
    tableParams_.changedMask = reposted;
    refreshPending = false;
    params_->changedMask = 0;
}

// The latest sub-samples may still lie in laneOut_, so they are moved into the records before one
// is handed out.
const Oscillator::UnisonRecord* WTOsc::unisonState(int32_t i) const
{
    handRecordsBack();
    return WarpOscillator::unisonState(i);
}

void WTOsc::clearUnison()
{
    // Resetting the count first discards the lanes' samples; otherwise a later handRecordsBack
    // would write them over the cleared records.
    recordsInLanes_ = 0;
    WarpOscillator::clearUnison();
}

// laneOut_ is ordered by sub-sample, kMaxLanes floats apart, and the records by voice, hence the
// transpose. Groups are written whole: with 3 voices record 3 is written too. The count is 0
// afterwards, so a second call does nothing.
void WTOsc::handRecordsBack() const
{
    // The lanes' sub-samples into the voices' records, four voices at a time.
    for (int32_t i = 0; i < recordsInLanes_; i += 4) {
        __m128 r0 = _mm_load_ps(&laneOut_[size_t(0 * UnisonLanes::kMaxLanes + i)]);
        __m128 r1 = _mm_load_ps(&laneOut_[size_t(1 * UnisonLanes::kMaxLanes + i)]);
        __m128 r2 = _mm_load_ps(&laneOut_[size_t(2 * UnisonLanes::kMaxLanes + i)]);
        __m128 r3 = _mm_load_ps(&laneOut_[size_t(3 * UnisonLanes::kMaxLanes + i)]);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_store_ps(unison_[size_t(i)].data(), r0);
        _mm_store_ps(unison_[size_t(i + 1)].data(), r1);
        _mm_store_ps(unison_[size_t(i + 2)].data(), r2);
        _mm_store_ps(unison_[size_t(i + 3)].data(), r3);
    }
    recordsInLanes_ = 0;
}

void WTOsc::captureLanes(bool wide)
{
    // All voices go into the lanes or none: the counts are cleared first, so one voice that is
    // fading, moving its offset or changing level leaves the lanes empty.
    lanes_.count = lanes_.voices = 0;
    const int32_t n = sideBySide_ ? unisonCount_ : 0;
    for (int32_t i = 0; i < n; ++i) {
        WTUnisonVoice& v = voices_[size_t(i)];
        OctavePyramidReader& r = v.readers[size_t(v.active)];
        // A new step within the level (modulated pitch) is taken as the voice's next read takes it.
        const bool steady = r.base != nullptr && r.crossfade == 0 && r.followStep(float(v.step)) &&
                            r.scale < UnisonLanes::kMaxScale && v.remaining <= 0 &&
                            v.phaseOffset == v.phaseOffsetTarget && v.phase >= 0.0 && v.phase < 1.0;
        if (!steady)
            return;
        lanes_.phase[size_t(i)] = v.phase;
        lanes_.step[size_t(i)] = v.step;
        lanes_.scale[size_t(i)] = r.scale;
        lanes_.base[size_t(i)] = r.base;
        lanes_.gainLeft[size_t(i)] = unisonGains_[size_t(i)].left;
        lanes_.gainRight[size_t(i)] = unisonGains_[size_t(i)].right;
        laneMultipliers_[size_t(i)] = v.stepMultiplier;
        laneExponents_[size_t(i)] = laneExponent(v);
    }
    // The last group's idle lanes read as the first voice reads, with no gain.
    const int32_t lanes = UnisonLanes::lanesFor(wide, n);
    // Copying lane 0 gives the idle lanes a valid base pointer and scale, so a vector read of the
    // full group touches only data that voice 0 reads anyway.
    for (int32_t i = n; i < lanes; ++i) {
        lanes_.phase[size_t(i)] = lanes_.phase[0];
        lanes_.step[size_t(i)] = lanes_.step[0];
        lanes_.scale[size_t(i)] = lanes_.scale[0];
        lanes_.base[size_t(i)] = lanes_.base[0];
        lanes_.gainLeft[size_t(i)] = lanes_.gainRight[size_t(i)] = 0.0f;
    }
    lanes_.count = lanes;
    lanes_.voices = n;
    stepsInLanes_ = false;
    lanes_.wide = wide && lanes >= 8;
    lanesLive_ = n > 0;
}

// Expects repitch to have written the new steps into the records. The exponents are renewed along
// with the steps because the next retuneStepsBaseline compares against them.
void WTOsc::followStepsInLanes()
{
    const int32_t n = lanes_.voices;
    for (int32_t i = 0; i < n; ++i) {
        WTUnisonVoice& v = voices_[size_t(i)];
        // A voice whose new step needs another level reads alone until it is steady again.
        if (!v.readers[size_t(v.active)].followStep(float(v.step))) {
            dropLanes();
            return;
        }
        lanes_.step[size_t(i)] = v.step;
        laneExponents_[size_t(i)] = laneExponent(v);
    }
    for (int32_t i = n; i < lanes_.count; ++i)
        lanes_.step[size_t(i)] = lanes_.step[0];
}

void WTOsc::repitch()
{
    // Every voice's step is written here: what the lanes' retunes held goes.
    stepsInLanes_ = false;
    const double highest = highestFrequency();
    const double period = inverseRate_;
    const double fadeFloor = crossfadeFloor();
    const bool ratioMode = pitchMode() == 3;
    // Maps the 0 to 1 control to -1000 to 1000 Hz, with 0.5 as no shift. A frequency pushed below
    // zero is folded back: 300 Hz with -1000 gives 700.
    const double offsetHz = -1000.0 + 2000.0 * hzOffsetCache_;
    // The oscillator's frequency once; each unison voice detunes it by its ratio.
    const double centre = pitchExp2(pitch_);
    for (int32_t i = 0; i < unisonCount_; ++i) {
        WTUnisonVoice& v = voices_[size_t(i)];
        double f = clampFrequency(centre * detuneRatios_[size_t(i)], highest);
        if (ratioMode)
            f = clampFrequency(std::fabs(f + offsetHz), highest);
        v.baseStep = v.step = f * period;
        takeCrossfade(v, fadeFloor);
        v.step = std::min(v.baseStep * v.stepMultiplier, 1.0);
        // The first pitch after a start is the first time a level can be chosen. Both readers get
        // one, so a later fade starts from a reader that already has a level, and the previous
        // read is placed one step behind the phase.
        if (v.levelsPending) {
            v.levelsPending = false;
            v.lastReadPhase = wtdetail::safePhase(v.phase - v.step);
            v.readers[0].selectLevel(float(v.step));
            v.readers[1].selectLevel(float(v.step));
            v.filter1.clear();
            v.filter2.clear();
        }
    }
}

// Returns true if a voice was still fading and so did not take its new position; the caller then
// asks for another pass.
bool WTOsc::applyFramePositions()
{
    const int32_t count = frameCount();
    const int32_t last = std::max(count - 1, 0);
    const int32_t n = unisonCount_;
    // Here a voice rests between two neighbouring frames: position 12.25 puts frame 12 in the
    // active reader with weight 0.75 and frame 13 in the other. On the last frame both readers
    // share it. rebind marks this as a held blend, so that after the mode is switched off the
    // branch below replaces it and does not wait for it to end.
    if (tableValue(WTOscState::kParamXfadeMode) >= 0.5) {
        for (int32_t i = 0; i < n; ++i) {
            WTUnisonVoice& v = voices_[size_t(i)];
            const float position = positions_[size_t(i)];
            const int32_t k = std::clamp(int32_t(position), 0, last);
            v.readers[size_t(v.active)].attach(pyramidOf(k));
            v.readers[size_t(1 - v.active)].attach(pyramidOf(std::min(k + 1, last)));
            v.currentFrame = v.targetFrame = k;
            v.remaining = 1;
            v.delay = 0;
            v.decrement = 0;
            v.weight = 1.0f - (position - std::floor(position));
            v.rebind = true;
        }
        return false;
    }
    // Voice 0 can speak for all, since applyBlockChanges gives every playing voice the same modes.
    const bool delayed = isSyncOrNone(voices_[0].mode1) && isSyncOrNone(voices_[0].mode2);
    bool busy = false;
    for (int32_t i = 0; i < n; ++i) {
        WTUnisonVoice& v = voices_[size_t(i)];
        // A running fade is left to finish, because attaching another frame now would swap the
        // reader that is being faded in.
        if (v.remaining > 0 && !v.rebind) {
            busy = true;
            continue;
        }
        const int32_t k = std::clamp(int32_t(positions_[size_t(i)]), 0, last);
        v.targetFrame = k;
        if (k == v.currentFrame && !v.rebind)
            continue;
        // The active reader goes on with the old frame while the idle one gets the new frame, so
        // the change is heard as a fade over crossfadeLength.
        v.readers[size_t(1 - v.active)].attach(pyramidOf(k));
        v.remaining = v.crossfadeLength;
        v.delay = delayed ? kStartDelay : 0;
        v.weight = v.crossfadeFactor;
        v.decrement = 1;
        v.rebind = false;
    }
    return busy;
}
