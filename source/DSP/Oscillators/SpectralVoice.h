// One unison voice of the spectral oscillator: where it plays in the sample (the sample players'
// region and loop rules), its frame engine (a phase vocoder of 4096-sample frames every 1024 output
// samples: analysis, partial tracking and moving, phase lock, transients, band limits, filter
// shape, mask and vocoder, overlap-add) and the per-sample read of its overlap-add buffers with the
// time-domain warps of both warp slots.
#pragma once

#include "sdk/fft/Fft.h"
#include "source/DSP/Oscillators/OscillatorRoutines.h"
#include "source/DSP/Oscillators/SampleLoopRegion.h"
#include "source/DSP/Oscillators/SpectralWarp.h"
#include "source/DSP/Oscillators/WarpModes.h"

#include <array>
#include <cstdint>

class SpectralFFT;
class SpectralOscState;
class SpectralPrimedFrames;
class SpectralPriming;
class SpectralStartFrames;

// The blocks one unison voice carries from hop to hop, made off the audio thread: both channels'
// overlap-add buffers (8 guard samples, 4096 samples, 8 guard samples), the mask and vocoder
// source rings, both channels' previous output spectra and per-bin transient states.
struct VoiceOscBuffers
{
    static constexpr int32_t kOutputLength = 4112;
    static constexpr int32_t kRingLength = 4096;

    fft::AlignedBuffer block;
    std::array<float*, 2> output{};
    float* maskRing = nullptr;
    float* vocodeRing = nullptr;
    std::array<float*, 2> previous{};
    std::array<uint8_t*, 2> binStates{};
    // Per channel: the previous output spectrum is all zeros (a note start, or nothing played
    // yet), so the next frame carries no phase from it and needs no prediction.
    std::array<bool, 2> silentPrevious{true, true};

    bool ready() const { return block.data() != nullptr; }
    // Makes the blocks when missing (allocates: message thread only).
    void allocate();
    // Everything the other voice carries (no allocation; both must be ready).
    void copyFrom(const VoiceOscBuffers& other);
    void clear();
};

// What decides a channel's frame analysis before the voice's own settings apply: the stretch of
// the sample read (start, direction, the loop it wraps in) and whether transients are measured.
struct SpectralAnalysisKey
{
    const float* data = nullptr;
    int64_t frameCount = 0;
    int64_t start = 0;
    double size = 0.0;
    int32_t direction = 0;
    int32_t loopMode = -1;  // -1: read straight, without loop
    double loopStart = 0.0;
    double loopEnd = 0.0;
    double crossfadeInverse = 0.0;
    bool transients = false;

    bool operator==(const SpectralAnalysisKey&) const = default;
};

// What a frame's analysis gives before the voice's pitch enters, for given band limits and warps
// that leave the spectrum as it is: the spectrum band limited (unless after the warps), its power,
// power envelope and partial positions (as found, and refined by the phases against the
// prediction), and the prediction band limited and advanced by a hop. Spectrum, prediction and
// power have 16 zero bins either side as the records have.
struct SpectralShapedFrame
{
    static constexpr int32_t kGuardBins = 16;
    static constexpr size_t kFloats =
        2 * 2 * (2048 + 2 * kGuardBins) + (2048 + 2 * kGuardBins) + 2048 + 2 * 1024;

    const float* warped = nullptr;
    const float* predicted = nullptr;
    const float* power = nullptr;
    const float* envelope = nullptr;
    const float* positions = nullptr;
    const float* refined = nullptr;  // for a frame that follows another
    int32_t count = 0;
    int32_t lowBin = 0;
    int32_t highBin = 2048;
    bool smoothLimits = false;
    bool limitsAfterWarps = false;
};

// One channel's last frame analysis: the windowed frame's transform, the one a hop earlier in the
// playing direction, and the per-bin time measure of the transients. Unison voices that read the
// same stretch in the same hop (always at the note start unless the starts are spread) share it.
struct SpectralAnalysis
{
    float* spectrum = nullptr;  // 4096 floats
    float* back = nullptr;      // 4096 floats
    float* time = nullptr;      // 2048 floats
    SpectralAnalysisKey key;
    bool crossfading = false;  // the region's cross-fade state the reads left
    bool valid = false;
    // `back` holds the windowed transform; until then only the gathered samples. A frame that
    // follows silence reads no prediction, so the transform waits for a frame that does.
    bool backTransformed = false;
    // Made ahead, the steps after it too (null: none).
    const SpectralShapedFrame* shaped = nullptr;
};

// One frame's per-bin records, field by field (complex fields as interleaved pairs). The fields
// read at moved bin positions have 16 zero bins either side.
struct SpectralRecords
{
    static constexpr int32_t kGuardBins = 16;
    static constexpr size_t kBins = 2048;
    // Floats of all fields with their guards.
    static constexpr size_t kFloats =
        2 * 2 * (kBins + 2 * kGuardBins) + 2 * (kBins + 2 * kGuardBins) + 4 * 2 * kBins + 2 * kBins;

    float* warped = nullptr;      // the analysed spectrum after band limits and warps (guarded)
    float* predicted = nullptr;   // the frame a hop earlier, advanced by one hop (guarded)
    float* power = nullptr;       // of warped (guarded)
    float* timeBefore = nullptr;  // the transients' time measure (guarded)
    float* x = nullptr;           // the moved spectrum
    float* propagated = nullptr;  // the phase carried from the previous output
    float* neighbour1 = nullptr;  // x against the bin below and four below
    float* neighbour4 = nullptr;
    float* targetPower = nullptr;
    float* time = nullptr;

    // Points the fields into `block` (kFloats floats, zeroed).
    void place(float* block);
};

// What the voices of one oscillator share for computing a hop: the transform and its work blocks.
struct SpectralWorkspace
{
    SpectralFFT* transform = nullptr;
    // The slot's filter curve and table, read afresh at every hop (a table import swaps them).
    SpectralOscState* state = nullptr;
    float* spectrum = nullptr;  // r: 4096 floats
    float* work = nullptr;      // s: 4096 floats
    // The records a channel's analysis writes.
    SpectralRecords records;
    // A stereo voice's channel 1 while both channels are locked in one pass: its r and its records.
    float* channel1Spectrum = nullptr;
    SpectralRecords channel1Records;
    float* envelope = nullptr;  // 2048 floats
    float* magnitudes = nullptr;
    spectral::Partial* partials = nullptr;  // 1024
    int32_t* sourceBins = nullptr;          // 2048
    // The filter shape's gains and what they were made from (a copy of the 2048 table values, the
    // shift and wet): the voices of a note share them, and a curve edit is seen by its values.
    float* shapeGains = nullptr;
    float* shapeTable = nullptr;
    double shapeShift = 0.0;
    double shapeWet = 0.0;
    bool shapeValid = false;
    std::array<SpectralAnalysis, 2> analyses;
    // During a note start: the slot's record of the analyses asked for, and those made ahead for
    // the sample (null: none); an analysis found there is read through `primedView`.
    SpectralPriming* priming = nullptr;
    const SpectralPrimedFrames* primed = nullptr;
    // During a note start that fits them: the frames the slot's starts analysed, where this one
    // keeps its own (null: none).
    SpectralStartFrames* startFrames = nullptr;
    SpectralAnalysis primedView;

    // Forgets the analyses (the sample may be another now).
    void forgetAnalyses()
    {
        for (SpectralAnalysis& a : analyses)
            a.valid = false;
    }
    // r shaped by the table (2048 values) moved by shift, with wet.
    void applyFrameShape(float* r, const float* table, double shift, double wet);
};

struct SpectralVoice
{
    static constexpr int32_t kFrame = 4096;
    static constexpr int32_t kHop = 1024;
    static constexpr int32_t kMaxPartials = 1024;
    static constexpr float kToneFilterScale = 0.0015339806f;
    // Time-domain kinds of a warp slot.
    static constexpr int32_t kTimeNone = 0;
    static constexpr int32_t kTimeDistortion = 1;
    static constexpr int32_t kTimeSelfPD = 2;
    static constexpr int32_t kTimeFilter = 3;

    struct Warp
    {
        int32_t mode = -1;
        int32_t timeKind = kTimeNone;
        int32_t distortion = 0;
        float target = 0.0f;
        float amount = 0.0f;
        float variation = 0.0f;
        std::array<OscToneFilter, 2> filters;

        Warp()
        {
            for (OscToneFilter& f : filters)
                f.frequencyScale = kToneFilterScale;
        }
        float apply(float s, OscToneFilter& f) const
        {
            if (timeKind == kTimeFilter)
                return f.process(s, amount, variation);
            if (timeKind == kTimeDistortion)
                return warp::distortionShape(s, distortion, amount);
            return s;
        }
    };

    SampleLoopRegion region;
    VoiceOscBuffers buffers;
    std::array<Warp, 2> warps;
    std::array<const float*, 2> channels{};
    int32_t frameCount = 0;
    double size = 1.0;  // P, the sample's power-of-two size
    double speed = 0.0;
    double targetSpeed = 0.0;
    double rateRatio = 0.0;
    double binRatio = 1.0;
    double framePhase = 0.0;
    double frameStep = 1.0 / 4096.0;
    double readPosition = 0.0;
    double filterShift = 0.0;
    double filterWet = 1.0;
    double randomOffset = 0.0;
    double spanOffset = 0.0;
    float lastOutput = 0.0f;
    float modulationScale = 1.0f;
    int32_t oversampling = 1;
    int32_t lowBin = 0;
    int32_t highBin = 2048;
    int32_t ringIndex = 0;
    bool resetPending = true;
    bool phaseLock = true;
    bool transients = true;
    bool manual = false;
    bool smoothLimits = false;
    bool limitsAfterWarps = false;
    bool maskActive = false;
    bool vocodeActive = false;
    bool stereo = false;
    // Whether the last step read the output (channel 1 reads at the same sample only then).
    bool readsThisSample = false;

    // A voice that joins a running note takes over the running state of another (no allocation).
    void continueFrom(const SpectralVoice& other);
    // The same and the sample the other reads, for a note that goes on from another voice's.
    void takeOver(const SpectralVoice& other);
    // Modes and shaped amounts of both slots.
    void setWarpModes(int32_t mode1, float amount1, int32_t mode2, float amount2);
    void glideWarpAmounts()
    {
        for (Warp& w : warps)
            w.amount = spectral::isShepardMode(w.mode) ? w.target : w.amount + (w.target - w.amount) * 0.001f;
    }
    // Frequency in Hz and the rates: sets speed target, bin ratio and frame step.
    void retune(double frequency, double scanSpeed, int32_t factor, double inverseSize,
                double rateOverInternal);
    // The note start of a pending reset, in two steps so that the voices of one note can share the
    // analyses: beginReset clears the carried state (and answers whether priming follows), then
    // primeFrame(n) for n = primeFrames() - 1 down to 0 fills the overlap-add buffers with the
    // frame n hops before the start.
    bool beginReset();
    int32_t primeFrames() const { return transients ? 5 : 1; }
    void primeFrame(int32_t n, SpectralWorkspace& ws);

    // One oversampled sample of channel 0, plain or with the cross-modulation values; the channel-1
    // sample at the same read with gain a.
    float stepPlain(SpectralWorkspace& ws);
    float stepWarped(SpectralWorkspace& ws, float a, double w, double o, float mask, float vocoder);
    template <bool Warped>
    float readChannel1(float a);

    // Both channels' next hop at position x (fraction of P).
    void computeFrames(double x, SpectralWorkspace& ws);

    // The analysis of `key` (without transients) with its frame a hop earlier transformed, as a
    // note start makes it, into spectrum and back (4096 floats each, aligned), with the
    // cross-fade state its reads leave; work holds 4096 floats. False for a key it cannot repeat.
    // Allocates nothing itself; for the message thread.
    static bool analyseAhead(const SpectralAnalysisKey& key, SpectralFFT& transform, float* work,
                             float* spectrum, float* back, bool& crossfading);
    // The steps of that analysis up to where the pitch enters, for the band limits in `shaped`
    // (warps that leave the spectrum as it is), into `block` (SpectralShapedFrame::kFloats floats,
    // aligned); points shaped's fields into it. work holds 4096 floats, partials 1024. For the
    // message thread.
    static void shapeAhead(const float* spectrum, const float* back, float* block, float* work,
                           spectral::Partial* partials, SpectralShapedFrame& shaped);

private:
    // One channel's frame (a mono voice, or a stereo one whose second channel has no data), and
    // both channels of a stereo voice with their phase locks in one pass.
    void computeFrame(int64_t start, SpectralWorkspace& ws);
    void computeFramePair(int64_t start, SpectralWorkspace& ws);
    // The analysis into `rec` and the channel's bin states.
    void analyseChannel(int64_t start, int32_t channel, const SpectralRecords& rec, SpectralWorkspace& ws);
    // The steps after the phase lock: band limits, filter shape, mask, vocoder, the inverse
    // transform of r and its overlap-add into the channel's output.
    void finishChannel(int32_t channel, float* r, SpectralWorkspace& ws);
    void analyseFrame(int64_t start, int32_t channel, const float* previous, bool afterSilence,
                      bool withTransients, const SpectralRecords& rec, SpectralWorkspace& ws);
    // The analysis's steps before the pitch enters; answers the partial count (positions set).
    int32_t shapeFrame(const SpectralAnalysis& a, const float* previous, bool afterSilence,
                       bool withTransients, float* warped, float* predicted, float* power, float* timeBefore,
                       float* e, spectral::Partial* partials, float* work) const;
    bool shapedFits(const SpectralShapedFrame* shaped) const;
    const SpectralAnalysis& analysisOf(int64_t start, int32_t channel, bool withTransients, bool withBack,
                                       SpectralWorkspace& ws);
    SpectralAnalysisKey analysisKey(int64_t start, int32_t channel, bool withTransients) const;
    void gatherFrame(const float* data, float* destination, int64_t start);
    float readOutput(int32_t channel, double at) const;
};

// The voice's band limits, which shape a frame made ahead or kept for it; false when one of its
// warps changes the spectrum, so only the analysis itself can be kept.
bool shapingForVoice(const SpectralVoice& v, SpectralShapedFrame& shaping);
