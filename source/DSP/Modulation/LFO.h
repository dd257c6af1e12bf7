// The per-voice LFO: phase stepping in three modes and three directions over the module's
// playback curve or path, two chaotic attractors and sample and hold, with delay, rise and
// output smoothing. Output 0 always; output 1 for paths and the attractors.
#pragma once

#include "source/Core/Math/ChaoticOscillator.h"
#include "source/Core/Math/MinStdRandom.h"
#include "source/DSP/Modulation/VellModSource.h"

#include <array>
#include <cstdint>

struct LFOLiveState;
class LFOState;
struct LFOPlaybackShape;

class LFO : public VellLiveVoiceUser
{
public:
    // One of the two outputs as a modulation source. Reading both outputs in one step advances
    // the LFO once: a step is taken only when the transport's sample counter moved on.
    class ModSource : public VellModSource
    {
    public:
        float process(int32_t count, const TransportState* transport) override;
        int32_t processRun(const RunPositions& run, float* out) override;
        LFO* owner = nullptr;
        int32_t output = 0;
    };

    enum Type : int32_t
    {
        kCurve = 0,
        kPath,
        kLorenz,
        kRoessler,
        kSampleAndHold,
    };

    LFO();
    LFO(const LFO& other) = delete;

    void bind(LFOState* module);
    std::vector<PublisherEntry>& publishLiveValues(std::vector<PublisherEntry>& entries) override;

    // Restarts at the next step (note start or retrigger).
    void retrigger() { startPending_ = true; }
    void noteStart(const TransportState& transport);
    void process(int32_t count, const TransportState& transport);
    // process(1, transport) for each sample of the run, out[s] output `which` after step s, while
    // the LFO reads no changed parameter; answers the run's count, or 0 having done nothing.
    int32_t processRun(int32_t which, const RunPositions& run, float* out);
    void updateRate(double tempo, double sampleRate);
    float startPhase() const;
    // A transport jump to `position`: an anchor after it moves back by whole periods, to 0 for a
    // period of 0.01 or less or when it would pass 0.
    void realignAnchor(double position, double period);
    double anchor() const { return reference_; }
    void setAnchor(double anchor) { reference_ = anchor; }
    // The running state of another voice's LFO, keeping this one's links and pending bits.
    void copyStateFrom(const LFO& other);
    // Smooths `out` towards the shape's value `delay` samples behind the current phase (output
    // 0 or, for a path, 1); nothing for the attractors and sample and hold.
    void sampleDelayed(int32_t which, double delay, float& out) const;

    // A voice's own copy of the shape (point modulation), read instead of the module's; null for
    // the module's. Kept by copyStateFrom.
    void setPlaybackOverride(const LFOPlaybackShape* shape) { override_ = shape; }
    const LFOPlaybackShape* playbackOverride() const { return override_; }

    ModSource& source(int32_t which) { return sources_[which & 1]; }
    float output(int32_t which) const { return outputs_[which & 1]; }
    LivePublisher& live() { return live_; }
    bool finished() const { return finished_; }
    double phase() const { return phase_; }
    double increment() const { return increment_; }
    int32_t type() const { return type_; }
    // The attractors, the sample-and-hold step and the phase as the editor's graphs read them
    // (`sounding` is the caller's).
    void fillLiveState(LFOLiveState& out) const;

private:
    // The longest run whose phases processRun keeps at once (a matrix run is no longer).
    static constexpr int32_t kMostRunPhases = 64;
    LFO& operator=(const LFO& other) = default;  // copyStateFrom only
    double value(int32_t index) const;
    float stepOnce(int32_t which, int32_t count, const TransportState& transport);
    double swungOrStraight(const TransportState& transport) const;
    void shapeAt(const LFOPlaybackShape& shape, double phase, float& o0, float& o1);
    // Steps of process past its parameter reads: the phase running on its own (p0 and p1 the
    // start phases before and now) or following the transport's (swung or straight) position,
    // then the outputs.
    bool runsFreely() const { return !anchored_ || !beatSync_ || mode_ == 2; }
    void advanceFreely(int32_t count, double p0, double p1, const LFOPlaybackShape& shape);
    [[gnu::always_inline]] inline void followPosition(double position, double p1);
    void takeOutputs(int32_t count, const LFOPlaybackShape& shape);
    double timingFactor() const;
    // The shape this LFO plays: the voice's override, else the module's newest; null without a
    // module.
    const LFOPlaybackShape* playbackShape() const;

    ModSource sources_[2];
    float outputs_[2] = {0.0f, 0.0f};
    LivePublisher live_;
    double rate_;
    LFOState* module_ = nullptr;
    const LFOPlaybackShape* override_ = nullptr;
    ChaoticOscillator lorenz_;
    ChaoticOscillator roessler_;
    float holdCurrent_ = 1.0f;
    float holdPrevious_ = 0.0f;
    double holdPosition_ = 0.0;
    double holdPeriod_ = 0.0;
    int64_t holdCount_ = 0;
    MinStdRandom holdRandom_;
    int32_t type_ = kCurve;
    int32_t mode_ = 0;
    int32_t direction_ = 0;
    float startPhase_ = 0.0f;
    float held_[2] = {0.0f, 0.0f};
    float smoothAmount_ = 0.0f;
    float smoothCoefficient_ = 1.0f;
    int32_t delayLength_ = 0;
    int32_t riseLength_ = 0;
    int32_t delayCounter_ = 0;
    int32_t riseCounter_ = 0;
    double phase_ = -2.0;
    double sign_ = 1.0;
    double increment_ = 0.0;
    double syncedDivision_ = 0.0;
    double reference_ = 0.0;
    double timingFactor_ = 1.0;
    double lastStartPosition_ = 0.0;
    int32_t curveHint_ = 1;
    bool triplets_ = false;
    bool dotted_ = false;
    bool beatSync_ = true;
    bool anchored_ = true;
    bool finished_ = false;
    bool hasLoopback_ = false;
    bool startPending_ = true;
    bool keepReference_ = true;
    bool rate10x_ = false;
    bool swing_ = false;
};
