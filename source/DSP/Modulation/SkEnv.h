// The per-voice envelope: attack, hold, decay, sustain and release over curved ramps, reading
// its "Env" module's values (each clamped to 0..1) through the voice's live record. Running
// stages follow changed times either keeping the level continuous or, in the first-generation
// behaviour, by scaling what remains.
#pragma once

#include "source/Core/Math/CurveRamp.h"
#include "source/Core/Math/TransportState.h"
#include "source/DSP/Modulation/VellModSource.h"

#include <cmath>
#include <cstdint>

class EnvState;

class SkEnv : public VellModSource, public VellLiveVoiceUser
{
public:
    enum Param : int32_t
    {
        kAttack = 0,
        kHold,
        kDecay,
        kSustain,
        kRelease,
        kCurve1,
        kCurve2,
        kCurve3,
        kStart,
        kEnd,
        kTimingScale,
        kLegatoInverted,
        kBeatSync,
    };

    SkEnv();

    // The module, the listener told when the envelope ends and this envelope's index. The values
    // read start as the module's own; the matrix may point the live record elsewhere.
    void bind(EnvState* module, VoiceDeallocateNotifier* listener, int32_t index);

    float process(int32_t count, const TransportState* transport) override;
    std::vector<PublisherEntry>& publishLiveValues(std::vector<PublisherEntry>& entries) override;

    // One sample. A held sustain with nothing changed or pending only counts the sample; a flat
    // decay (its start at the sustain level) only moves its ramp on.
    void step(const TransportState& transport)
    {
        if (live_.changedMask != 0 || restarts_ != 0 || (transport.tempoChanged && beatSync_))
            takeChanges(transport);
        if (flatSteps_ > 0) {
            stepFlatDecay();
            return;
        }
        if (pastAttackAndHold()) {
            if (decayRemaining_ < 1) {
                ++sustainCount_;
                level_ = sustain_;
            } else {
                stepDecay();
            }
            return;
        }
        stepStage();
    }
    void applyParamChanges(float rate, bool full, uint64_t bits, double tempo);
    void release();
    // The running state of another voice's envelope (not its bindings or pending changes).
    void copyStateFrom(const SkEnv& other);

    // Restart at the next step from the Start level, or from the current level while the
    // envelope has not finished.
    void restart() { restarts_ |= kRestartFromStart; }
    void restartFromCurrent() { restarts_ |= kRestartFromCurrent; }
    // Keeps a later release-time change from replacing the short release of a stolen voice.
    void setForcedRelease(bool on) { forcedRelease_ = on; }
    void markAllChanged() { live_.changedMask = ~uint64_t{0}; }
    // Note start: the released flag cleared and a restart from the current level (or from the
    // Start level) at the next step.
    void start(bool fromCurrent)
    {
        flatSteps_ = 0;
        released_ = false;
        restarts_ |= fromCurrent ? kRestartFromCurrent : kRestartFromStart;
    }
    // Back to the state before any note: no stage running, nothing pending.
    void resetToIdle();
    // Ends the envelope within `samples`: a running envelope is released with that much left, a
    // release with more left is shortened, keeping its place on the release curve. An envelope
    // that thereby reaches 0 samples reports its end.
    void fadeOut(int32_t samples);
    LivePublisher& live() { return live_; }

    float level() const { return level_; }
    bool released() const { return released_; }
    int32_t elapsed() const { return elapsed_; }
    // The samples the envelope has sounded: its stages and its sustain.
    int32_t soundedSamples() const { return elapsed_ + sustainCount_; }
    int32_t releaseLength() const { return releaseLength_; }
    int32_t releaseRemaining() const { return releaseRemaining_; }
    // Some stage still has samples to run.
    bool isSounding() const { return releaseRemaining_ > 0; }
    bool inSustain() const { return pastAttackAndHold() && decayRemaining_ < 1; }
    // Whether the next steps take no change and cannot end the envelope (held, nothing pending),
    // at a sample that brings no tempo change.
    bool stepsOnQuietly() const
    {
        return live_.changedMask == 0 && restarts_ == 0 && !released_ && releaseRemaining_ > 0;
    }
    // count steps where stepsOnQuietly() holds, the level after each into levels: the same steps
    // as count calls of step(), a held sustain counted at once.
    void stepQuietly(int32_t count, float* levels);

private:
    // The changed values, a tempo change of synced times and a pending restart, before the step.
    void takeChanges(const TransportState& transport);
    // One step of every stage but the held sustain.
    void stepStage();
    // Not released, with the attack and the hold over: decaying or holding the sustain.
    bool pastAttackAndHold() const
    {
        return !released_ && releaseRemaining_ > 0 && attackRemaining_ < 1 && holdRemaining_ < 1;
    }
    // One step of the decay (unreleased, attack and hold over). A decay that starts at the sustain
    // level leaves the level there whatever the ramp's fraction (its difference is exactly 0, and a
    // sustain of -0 cannot come out of a 0 + -0): its remaining steps may skip the level.
    void stepDecay()
    {
        ++elapsed_;
        const double f = decay_.fallAfterStep();
        --decayRemaining_;
        level_ = decayLevel(decayStart_, sustain_, f);
        if (flatDecay())
            flatSteps_ = decayRemaining_;
    }
    // The decay's level at the falling fraction f from start to the sustain level held.
    static float decayLevel(float start, float held, double f)
    {
        return static_cast<float>((start - held) * f + held);
    }
    // The decay starts at the sustain level, which it keeps exactly (a -0 sustain would become +0).
    bool flatDecay() const { return decayStart_ - sustain_ == 0.0f && !std::signbit(sustain_); }
    // One step of a flat decay: the counts and the ramp move as in stepDecay, the level stays.
    void stepFlatDecay()
    {
        --flatSteps_;
        ++elapsed_;
        decay_.fallAfterStep();
        --decayRemaining_;
    }
    double value(int32_t index) const;
    int32_t stageLength(int32_t index, float rate, double tempo) const;
    void notifyEnded();
    bool firstGeneration() const;

    LivePublisher live_;
    float timeScale_ = 1.0f;
    bool beatSync_ = false;
    // The restarts pending (kRestart... bits), in one byte: step() tests them with one load.
    static constexpr uint8_t kRestartFromStart = 1;
    static constexpr uint8_t kRestartFromCurrent = 2;
    uint8_t restarts_ = 0;
    bool forcedRelease_ = false;
    int32_t attackLength_ = 0;
    int32_t holdLength_ = 0;
    int32_t decayLength_ = 0;
    int32_t releaseLength_ = 0;
    int32_t fadeLength_ = 0;  // a fade-out's length while one runs, else 0
    int32_t elapsed_ = 0;
    int32_t attackRemaining_ = 0;
    int32_t holdRemaining_ = 0;
    int32_t decayRemaining_ = 0;
    int32_t sustainCount_ = 0;
    int32_t releaseRemaining_ = 0;
    // While above 0: the decay steps left (equal to decayRemaining_) of a flat decay whose level
    // already stands at the sustain; each is one that step() would take through stepDecay.
    // Whatever changes the stages, the levels or the release sets it to 0.
    int32_t flatSteps_ = 0;
    float level_ = 1.0f;
    float attackStart_ = 0.0f;
    float decayStart_ = 1.0f;
    float sustain_ = 0.0f;  // once released: the level the release falls from
    double attackShape_ = 0.6;
    double decayShape_ = 0.4;
    double releaseShape_ = 0.4;
    CurveSegment attack_;
    CurveSegment decay_;
    CurveSegment release_;
    bool released_ = false;
    VoiceDeallocateNotifier* listener_ = nullptr;
    int32_t index_ = -1;
    EnvState* module_ = nullptr;
};
