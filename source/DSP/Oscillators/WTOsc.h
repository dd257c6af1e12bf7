// The per-voice wavetable oscillator: plays its slot's wavetable at the voice's pitch with up to
// 16 unison voices, two warp stages, a table position with a cycle-long cross-fade between frames
// (or a continuous mix of neighbouring frames), and the phase start, memory and legato rules.
#pragma once

#include "source/DSP/Oscillators/LanePack.h"
#include "source/DSP/Oscillators/SteadyReadAhead.h"
#include "source/DSP/Oscillators/UnisonLanes.h"
#include "source/DSP/Oscillators/WTUnisonVoice.h"
#include "source/DSP/Oscillators/WarpOscillator.h"
#include "source/DSP/Simd/CpuPath.h"

#include <algorithm>
#include <array>
#include <cstdint>

class WTOscState;
class WavetableFrames;

class WTOsc : public WarpOscillator
{
public:
    static constexpr int32_t kStartDelay = 64;
    // Refresh flags.
    static constexpr uint8_t kRefreshNewPhases = 8;
    static constexpr uint8_t kRefreshLegatoPhase = 16;

    WTOsc(OscState* module, OscVoiceParams* slotParams, const TransportState* transport);

    std::vector<PublisherEntry>& publishLiveValues(std::vector<PublisherEntry>& entries) override;
    double liveValue() const override { return pitch_; }
    void render(const RenderContext& context, OscChannelPair out, const VoiceSourceSlots& sources) override;
    const UnisonRecord* unisonState(int32_t i) const override;
    void clearUnison() override;

    // Voice start: x is the voice's random value in [0, 1), level goes to the level stage. Without
    // stored phases to take, the unison voices are written when first read (the first render).
    void startNote(float x, float level, int32_t note, bool legato);
    // Slot objects refreshed or a holder's note start (kRefresh... flags).
    void refresh(int32_t note, float x, uint8_t flags);
    // Sets up the unison voices again from the slot's unison setting.
    void setupUnison(float x);
    // Start phase and frame of unison voice i; keep != 0 takes the stored phase; phase >= 0 is
    // used as given.
    void prepareUnisonVoices(int32_t i, float x, int32_t keep, double phase);
    // The start phase from "Phase" and "Wrap Phase".
    double framePosition(bool wrap) const;
    // Writes the unison phases into the slot's stored phases (Contiguous mode, or forced).
    void storeUnisonPhases(bool force);

    // The wavetable block the modulation system fills for this voice.
    OscVoiceParams& tableParams() { return tableParams_; }
    // A unison voice's record; the side-by-side reads take it up again from the record.
    WTUnisonVoice& unisonVoice(int32_t i)
    {
        settleUnisonStart();
        dropLanes();
        return voices_[size_t(i)];
    }
    uint32_t renderFlags() const { return flags_; }
    bool fastPath() const { return fastPath_; }
    // The instruction-set path of the per-sample loops (chosen once; tests compare both).
    void setCpuPath(CpuPath path)
    {
        path_ = path;
        dropLanes();
        readAhead_.drop();
    }
    // The fast path reads its unison voices side by side where it can; off, each voice reads on
    // its own (tests compare both).
    void setSideBySideReads(bool on)
    {
        sideBySide_ = on;
        dropLanes();
    }
    // The fast path reads a lone unison voice in a small function of its own; off, through the
    // general loops (tests compare both).
    void setSingleVoiceReads(bool on)
    {
        singleVoiceReads_ = on;
        dropLanes();
    }
    // Voices the side-by-side reads carry now (0 when each voice reads on its own).
    int32_t sideBySideVoices() const { return lanesLive_ ? lanes_.voices : 0; }
    // Sub-samples of a lone steady voice read ahead and not yet played.
    int32_t readAheadSubSamples() const { return readAhead_.held(); }
    // A render of a lone steady voice at two sub-samples with nothing else to do: when the voice
    // read steadily at the last render, nothing but renders ran since, nothing render watches
    // changed (table, parameters, tuning, followed pitch) and no declick runs, the voice plays its
    // next two sub-samples as render would and the answer points at them (both channels' output).
    // Otherwise null, and render does the work.
    const float* playSteadyPair();
    // The next count renders (two sub-samples each) of a voice whose every unison voice plays in
    // the lanes, in one call: pairs[4k..4k+3] gets render k's {L0, L1, R0, R1}, as the channels a
    // render writes. False, with only the followed-pitch flag cleared (as a render clears it),
    // unless every render would take the lanes with nothing to update, no declick and no pitch
    // following.
    bool playLanesRun(int32_t count, float* pairs);
    // The same for a lone voice that plays steadily (as playSteadyPair would answer count times):
    // pairs[4k..4k+3] gets render k's {L0, L1, R0, R1}.
    bool playSteadyRun(int32_t count, float* pairs);
    // The same run read in a pack with other voices' (a voice of up to LanePack::kMaxVoices unison
    // voices): where playLanesRun or playSteadyRun would take it and the pack has room on the
    // voice's path, the voice's lanes join the pack and the answer is the first of them (the
    // pack's path is the voice's when it is empty); otherwise -1, with only the followed-pitch
    // flag cleared.
    int32_t joinPack(LanePack& pack);
    // After the pack's read of count renders: the voice left as playLanesRun or playSteadyRun
    // leave it, and true with its run in pairs as they give it; false for a lone voice, whose
    // render k is the pack's reads[k][0][first] and reads[k][1][first] (both channels'). A lone
    // voice holds the pack's render after the run as read ahead.
    bool leavePack(const LanePack& pack, int32_t first, int32_t count, float* pairs);

    // The fine pitch row the modulation writes for this voice (null while the slot has no values).
    const double* fineRow() const
    {
        return params_->values != nullptr ? params_->values + kParamFineIndex : nullptr;
    }
    // The next count renders (two sub-samples each) of a voice whose fine pitch alone moves: the
    // modulation has written one fine value per render into fines (and the last into the row). As
    // many renders as the lanes (every unison voice in them) or the lone steady voice play with
    // nothing but the new steps to take (none needing another level), each taking its fine value
    // as render would: pairs[4k..4k+3] gets render k's {L0, L1, R0, R1}. Answers the renders
    // played, the fine row's change taken; render plays the rest one at a time, the row holding
    // each one's value.
    int32_t playFineRun(int32_t count, const double* fines, float* pairs);

    // Every unison voice's frame again from the voice's table position and its spread (each
    // clamped to 0..1), marked for the next render to bind (a table edit changed the frames).
    void updateTablePositions();
    // The frame unison voice i plays (or fades to) after the last position update.
    int32_t unisonFrame(int32_t i) const { return int32_t(positions_[size_t(i)]); }

    // The position of unison voice i for a table position and its spread, within 0..1.
    static float unisonPositionOffset(int32_t i, float position, float spread);

private:
    // What every unison voice's start reads from the slot and the table.
    struct UnisonStart
    {
        int32_t frames;
        float position;
        float spread;
        double randomPhase;
        double framePosition;
    };
    UnisonStart unisonStart() const;
    // prepareUnisonVoices for every unison voice, the lanes dropped and the slot read once.
    void prepareAllUnisonVoices(float x, int32_t keep, double phase);
    void prepareUnisonVoice(const UnisonStart& at, int32_t i, double random, int32_t keep, double phase);
    // Unison voice i's random start value: x for the first, a draw from the slot's generator for
    // the others.
    double unisonRandom(int32_t i, float x);
    // A note start's prepareAllUnisonVoices without stored phases, split in two: what it reads
    // (the slot's values and the generator's draws, in their order) now, the voices' records
    // when first needed (settleUnisonStart: before anything reads or writes a voice).
    void deferUnisonStart(float x);
    void settleUnisonStart()
    {
        if (pendingStart_.live) [[unlikely]]
            applyUnisonStart();
    }
    void applyUnisonStart();
    // A prepared voice's pitch is worked out again at the next block update: the pitch and the
    // followed pitch and Hz offset it last saw are forgotten.
    void forgetPitch();

    // Whether the table (its frame count or version), a parameter, the tuning or the followed
    // pitch changed since the last update (inline: it runs for every voice and sample).
    [[gnu::always_inline]] inline bool blockUnchanged() const;
    // The same but for the followed pitch.
    [[gnu::always_inline]] inline bool blockUnchangedButFollowing() const;
    // Whether a lone steady voice hands out its pairs now (playSteadyPair, playSteadyRun): steady
    // outside the ratio mode, two sub-samples, no declick, nothing render watches changed. Clears
    // the followed-pitch flag, as render's pitch following does outside the ratio mode.
    [[gnu::always_inline]] inline bool handsOutSteadyPairs();
    void updateBlock();
    // The block update's work once something changed (count: the table's frame count).
    void applyBlockChanges(int32_t count);
    // The block update's work when only the fine pitch moved (a modulated fine pitch, every
    // sample) in a pitch mode that adds it alone: the new pitch and the voices' steps.
    void retuneFine();
    // The new pitch's steps (centre: 2 to its power) taken in the lanes alone (the voices' records
    // follow when the lanes are dropped): false, with nothing changed, where a voice's new step may need another level.
    bool retuneInLanes(double centre);
    // Its steps, written to the lanes and laneBaseSteps_: false where an exponent changed.
    bool retuneStepsBaseline(double centre, double highest);
#if defined(__x86_64__) && defined(__GNUC__)
    bool retuneStepsAvx2(double centre, double highest);
#endif
    // Whether the renders from now on take a new fine value as retuneFine takes it, with nothing
    // else for the block update to do (the lanes or the lone voice steady, two sub-samples, no
    // declick).
    bool takesFineRun() const;
    // The pitch retuneFine sets for a fine value.
    double finePitch(double fine) const
    {
        const double clamped = fine >= 0.0 ? (fine > 1.0 ? 1.0 : fine) : 0.0;
        return (offsetBesideFine_ + (2.0 * clamped - 1.0) + notePitch_) / 12.0 + 5.083333333333333;
    }
    // finePitch of count fine values and each pitch's power of two (pitchExp2), on each path.
    void finePitchesBaseline(int32_t count, const double* fines, double* pitches, double* powers) const;
#if defined(__x86_64__) && defined(__GNUC__)
    void finePitchesAvx2(int32_t count, const double* fines, double* pitches, double* powers) const;
#endif
    template <bool Wide>
    [[gnu::always_inline]] inline void finePitchesOn(int32_t count, const double* fines, double* pitches,
                                                     double* powers) const;
    // playFineRun's renders in the lanes and of the lone voice, on each path.
    template <bool Wide, class Mix>
    [[gnu::always_inline]] inline int32_t playFineLanes(int32_t count, const double* fines, float* pairs,
                                                        const Mix& mix);
    template <bool Wide>
    [[gnu::always_inline]] inline int32_t playFineLone(int32_t count, const double* fines, float* pairs);
    int32_t playFineRunBaseline(int32_t count, const double* fines, float* pairs);
#if defined(__x86_64__) && defined(__GNUC__)
    int32_t playFineRunAvx2(int32_t count, const double* fines, float* pairs);
#endif
    // The steps, the cross-fade's factor and length and the readers' steps of the voices in the
    // lanes, from the lanes' retunes.
    void handStepsBack();
    // The highest frequency a voice plays, and a frequency within 0.0133 Hz..that.
    double highestFrequency() const
    {
        return std::clamp(renderFactor_, 1, 4) > 1 ? 18000.0 : 14700.0;
    }
    static double clampFrequency(double f, double highest)
    {
        return f >= 0.013333333 ? std::min(f, highest) : 0.013333333;
    }
    // A voice's frame cross-fade factor and length from its base step (lowest: the factor's floor).
    static void takeCrossfade(WTUnisonVoice& v, double lowest)
    {
        const double c = std::clamp(v.baseStep, lowest, 0.25);
        if (c != v.crossfadeStep) {  // a moving pitch below the floor keeps them
            v.crossfadeStep = c;
            v.crossfadeFactor = float(c);
            v.crossfadeLength = int32_t(1.0 / c + 0.5);
        }
    }
    double crossfadeFloor() const
    {
        return 100.0 * std::clamp(renderFactor_, 1, 4) * inverseRate_;
    }
    void repitch();
    // The lanes' steps after a repitch that kept them: each voice's new step taken within its
    // level, or the lanes dropped where a voice needs another level.
    void followStepsInLanes();
    // Binds or fades to the new frames; true when a voice was still fading.
    bool applyFramePositions();
    void bindReaders(WTUnisonVoice& v, int32_t frame);
    void rebindAfterTableEdit();
    double tableValue(int32_t k) const
    {
        return tableParams_.value(k);
    }
    int32_t frameCount() const;
    const OctavePyramid* pyramidOf(int32_t frame) const;

    // The unison voices' sub-samples through the general loops, the lanes' share (when they
    // carry some voices) mixed into laneSums_ (out of line: their set-up and register saves stay
    // off the lanes' way).
    [[gnu::noinline]] void renderBaseline(const VoiceSourceSlots& sources);
#if defined(__x86_64__) && defined(__GNUC__)
    [[gnu::noinline]] void renderAvx2(const VoiceSourceSlots& sources);
#endif
    // Every unison voice in the lanes: their sub-samples read and their mix written to out, the
    // partial sums folded in registers.
    void playLanesBaseline(OscChannelPair out);
    void playLanesRunBaseline(int32_t count, float* pairs);
#if defined(__x86_64__) && defined(__GNUC__)
    void playLanesAvx2(OscChannelPair out);
    void playLanesRunAvx2(int32_t count, float* pairs);
#endif
    // A run's last pair held, as a render without declick holds it.
    [[gnu::always_inline]] inline void holdRunPair(__m128 low);
    template <bool Wide>
    [[gnu::always_inline]] inline void playLanes(OscChannelPair out);
    // F sub-samples of every lane read, mixed and written to out, in one function of its own per
    // path and F (its sums and the output pair stay in registers).
    template <int32_t F>
    [[gnu::noinline]] void playLanesBaselineOf(OscChannelPair out);
#if defined(__x86_64__) && defined(__GNUC__)
    template <int32_t F>
    [[gnu::noinline]] void playLanesAvx2Of(OscChannelPair out);
#endif
    // The output's declick, or the last pair held for one.
    [[gnu::always_inline]] inline void finishOutput(OscChannelPair out);
    template <bool Wide>
    [[gnu::always_inline]] inline void renderVoices(const VoiceSourceSlots& sources);
    template <bool Wide>
    [[gnu::always_inline]] inline void renderFastPath();
    // The lanes' sub-samples, read and mixed into laneSums_.
    template <bool Wide>
    [[gnu::always_inline]] inline void renderLanes();
    template <bool Wide, int32_t F>
    [[gnu::always_inline]] inline void renderLanesOf();
    // The fast path of one unison voice in a small function of its own: the general loops'
    // set-up and register saves cost more than its two reads.
    template <bool Wide>
    [[gnu::always_inline]] inline void renderSingleVoice();
    void renderSingleBaseline();
#if defined(__x86_64__) && defined(__GNUC__)
    void renderSingleAvx2();
#endif
    // A steady voice's next count sub-samples from its reader's level, from phase on: out gets the
    // reads, phases the phase after each.
    template <bool Wide>
    [[gnu::always_inline]] inline void readSteady(const OctavePyramidReader& reader, double phase,
                                                  double step, int32_t count, double* phases,
                                                  float* out) const;
    void readSteadyBaseline(const OctavePyramidReader& reader, double phase, double step, int32_t count,
                            double* phases, float* out) const;
#if defined(__x86_64__) && defined(__GNUC__)
    void readSteadyAvx2(const OctavePyramidReader& reader, double phase, double step, int32_t count,
                        double* phases, float* out) const;
#endif
    // A steady lone voice's f sub-samples when the ones read ahead do not fit: a new run of reads,
    // the first f of them played now (out of line: the render takes the held ones).
    [[gnu::noinline]] void readAheadSteady(const OctavePyramidReader& reader, WTUnisonVoice& v, int32_t f);
    // playSteadyPair's new run of reads, its first pair played.
    [[gnu::noinline]] const float* readAheadPair();
    // The lone voice's two sub-samples just played, the last of them held for a declick.
    const float* playedPair()
    {
        heldLeft_ = heldRight_ = unison_[0][1];
        return unison_[0].data();
    }
    // A steady lone voice's next f sub-samples into its unison record: the held ones, or a new run.
    [[gnu::always_inline]] void playSteady(int32_t f)
    {
        WTUnisonVoice& first = voices_[0];
        const OctavePyramidReader& reader = first.readers[size_t(first.active)];
        if (!readAhead_.take(reader, first.phase, first.step, f, unison_[0].data()))
            readAheadSteady(reader, first, f);
    }
    // Takes every unison voice into the lanes, in groups of the path's width (wide: AVX2; see
    // UnisonLanes::lanesFor), the last group's rest idle, when all of them are steady.
    void captureLanes(bool wide);
    // Writes the lanes' latest sub-samples into the voices' records.
    void handRecordsBack() const;
    // Hands the lanes' records and phases back to their voices and ends the side-by-side reads; the lone
    // voice's steady state is checked again at the next render.
    void dropLanes()
    {
        handRecordsBack();
        if (stepsInLanes_)
            handStepsBack();
        if (lanesLive_)
            for (int32_t i = 0; i < lanes_.voices; ++i)
                voices_[size_t(i)].phase = lanes_.phase[size_t(i)];
        lanesLive_ = false;
        loneSteady_ = steadyPairs_ = false;
    }

    struct PendingUnisonStart
    {
        bool live = false;
        UnisonStart at{};
        std::array<double, kMaxUnison> randoms{};
    };

    WTOscState* state_;
    PendingUnisonStart pendingStart_;
    double phaseCoefficient_ = 0.0001250547217;
    double phaseThreshold_ = 0.004;
    double smoothedPosition_ = 0.0;
    double smoothedSpread_ = 0.0;
    uint32_t flags_ = wtflags::kInitial;
    bool fastPath_ = true;
    bool singleVoiceReads_ = true;  // beside fastPath_: both are read on every render
    // A lone steady voice's reads ahead; dropped when the table's version or the path changes.
    SteadyReadAhead readAhead_;
    // The lone voice read steadily at the last render and nothing but renders ran since: it is
    // still steady (what ends that also drops the lanes).
    bool loneSteady_ = false;
    // loneSteady_, outside the ratio mode (whose pitch following is render's), as found when the
    // voice became steady: a change of the mode is a parameter change, which ends the steady state.
    bool steadyPairs_ = false;
    OscVoiceParams tableParams_;
    double pitch_ = kNeverSeen;
    double frameCountCache_ = kNeverSeen;
    // The table's frame count as the last update read it (before the clamp), and the table.
    int32_t framesRead_ = -1;
    const WavetableFrames* table_;
    int32_t tableVersion_ = -1;
    std::array<float, kMaxUnison> positions_{};
    std::array<WTUnisonVoice, kMaxUnison> voices_;
    // While lanesLive_, the lanes advance the first lanes_.voices voices and hold their phases;
    // anything that reads or changes a voice's phase, step or readers first drops the lanes,
    // which hands the phases back.
    UnisonLanes lanes_;
    bool lanesLive_ = false;
    // The lanes' voices' step multipliers, base steps (while stepsInLanes_) and steps' exponents
    // (OctavePyramidReader::stepExponent; a new step of the same exponent keeps the voice's level).
    alignas(32) std::array<double, kMaxUnison> laneMultipliers_{};
    alignas(32) std::array<double, kMaxUnison> laneBaseSteps_{};
    std::array<int32_t, kMaxUnison> laneExponents_{};
    // The lanes retuned since the voices' records last held their steps.
    bool stepsInLanes_ = false;
    bool sideBySide_ = true;
    // The lanes' sub-samples, sub-sample j at j * kMaxLanes; the records of the first
    // recordsInLanes_ voices are here, not in unison_, until handRecordsBack.
    alignas(32) std::array<float, UnisonLanes::kMaxLanes * UnisonLanes::kMaxSubSamples> laneOut_{};
    mutable int32_t recordsInLanes_ = 0;
    // The last render's stereo mix of every unison voice when the lanes ran (lanesMixed_), taken
    // by the output stage of the same render.
    UnisonStereoSums laneSums_;
    bool lanesMixed_ = false;
    const InterpolationKernel* kernel_;
    CpuPath path_;
};
