/*
 * Runs the ladder either one filter at a time (processBlock) or several side by side in vector
 * lanes (ladderPass). Both use the same ladder arithmetic, so a change to one belongs in the other
 * too. updateCoefficients folds voicing and tap into one row of numbers, which lets both loops run
 * without branching on them. For lanes, processLanes picks the instruction path, runPasses splits
 * the lanes into passes, runPass points a group at each ladder's rows and buffers, and ladderPass
 * computes the samples and writes the states back.
 */
#include "VellFilterLadder.h"

#include <algorithm>
#include <cmath>

namespace {

using filters::lanes::kWidth;

// A stage of the ladder: a trapezoidal one-pole fed through the stage saturation
// (tanh(h x + b) - tanh(b)) / slope, whose small-signal gain is 1.
struct Stage
{
    float tick(float& s, float x, float G) const
    {
        // v is half the state's change over the sample: the output takes one v and the stored
        // state a second one, which is the trapezoidal rule.
        const float v = ((filters::fastTanh(hardness * x + bias) - biasOut) * scale - s) * G;
        const float y = v + s;
        s = y + v;
        return y;
    }
    // biasOut must be the tanh of bias, so that silence in gives silence out, and scale must be 1
    // / (hardness * slope at bias) for the unity small-signal gain.
    float hardness, bias, biasOut, scale;
};

// The stage on lanes, x in place: the same operations as Stage::tick.
template <class V>
[[gnu::always_inline]] inline void stageTick(V& x, V& s, const V& G, const V& hardness, const V& bias,
                                             const V& biasOut, const V& scale)
{
    V shaped = hardness * x + bias;
    filters::lanes::fastTanh(shaped);
    const V v = ((shaped - biasOut) * scale - s) * G;
    x = v + s;
    s = x + v;
}

// One pass over a group's lanes, kVectors vectors side by side (independent chains for the
// processor to overlap): the drive stage (kDrive), the ladder as processBlock runs it, the flush of
// tiny state. Coefficient columns are indexed as the row (see VellFilterLadder::Coefficient).
template <class V, int kVectors, bool kDrive>
[[gnu::always_inline]] inline void ladderPass(filters::lanes::LaneGroup<kVectors * kWidth<V>>& group,
                                              int count)
{
    namespace ln = filters::lanes;
    constexpr int W = kWidth<V>;
    constexpr int kRow = 16;
    alignas(32) float columns[kVectors][kRow * W];
    alignas(32) float states[kVectors][4 * W];
    V c[kVectors][kRow], s[kVectors][4], driveGain[kVectors], driveOutGain[kVectors];
    for (int v = 0; v < kVectors; ++v) {
        // Each ladder stores its coefficients as a row; the transposition yields one vector per
        // coefficient with a lane for each ladder. The states get the same treatment and are
        // transposed back at the end.
        ln::rowsToColumns<V>(group.coefficientRows + v * W, kRow, columns[v]);
        ln::rowsToColumns<V>(group.stateRows + v * W, 4, states[v]);
        for (int k = 0; k < kRow; ++k)
            ln::load(c[v][k], columns[v] + k * W);
        for (int k = 0; k < 4; ++k)
            ln::load(s[v][k], states[v] + k * W);
        ln::load(driveGain[v], group.driveGain + v * W);
        ln::load(driveOutGain[v], group.driveOutGain + v * W);
    }
    // c[0..3]: G, feedback, loop norm, feedback hardness; c[4..7] the tap weights; c[8..11] the
    // stage's hardness, bias, bias out and scale; c[12..14]: 1 / feedback hardness, 1 - G, G^4.
    for (int i = 0; i < count; ++i) {
        const float* in = group.gather(i);
        for (int v = 0; v < kVectors; ++v) {
            const V* const cv = c[v];
            V* const sv = s[v];
            // These indices, like the order of kIdleRow, must follow the Coefficient enum: moving
            // an entry there without changing them would feed a wrong coefficient into the loop
            // with no compile error.
            const V &G = cv[0], &k = cv[1], &norm = cv[2], &fh = cv[3], &ifh = cv[12], &beta = cv[13],
                    &G4 = cv[14];
            V x;
            ln::load(x, in + v * W);
            // With kDrive false the samples enter the ladder as they are and the drive gains go
            // unused. processBlock has no drive step either.
            if constexpr (kDrive) {
                x = driveGain[v] * x;
                ln::softClip(x);
                x = x * driveOutGain[v];
            }
            // Must be computed before the stages tick, since each tick overwrites its state.
            // Multiplied out it is beta * (G^3 s0 + G^2 s1 + G s2 + s3).
            const V S = ((beta * sv[0] * G + beta * sv[1]) * G + beta * sv[2]) * G + beta * sv[3];
            const V linear = (x - k * S) * norm;
            // G4 * linear + S predicts the fourth stage's output as if nothing saturated. Only
            // this prediction goes through the tanh, so one evaluation per sample is enough and no
            // iteration is needed.
            V fed = fh * (G4 * linear + S);
            ln::fastTanh(fed);
            V y = x - k * fed * ifh;
            stageTick(y, sv[0], G, cv[8], cv[9], cv[10], cv[11]);
            // y is overwritten by each stage, so its weighted share is added to the output before
            // the next stage runs.
            V out = cv[4] * y;
            stageTick(y, sv[1], G, cv[8], cv[9], cv[10], cv[11]);
            out = out + cv[5] * y;
            stageTick(y, sv[2], G, cv[8], cv[9], cv[10], cv[11]);
            out = out + cv[6] * y;
            stageTick(y, sv[3], G, cv[8], cv[9], cv[10], cv[11]);
            out = out + cv[7] * y;
            ln::store(group.scratch + v * W, out);
        }
        group.scatter(i);
    }
    // The states lived in vectors during the pass. They are flushed and stored for every lane,
    // idle ones included, so each lane needs a writable state row.
    for (int v = 0; v < kVectors; ++v) {
        for (int k = 0; k < 4; ++k) {
            ln::flushTiny(s[v][k]);
            ln::store(states[v] + k * W, s[v][k]);
        }
        ln::columnsToRows<V>(states[v], 4, group.stateRows + v * W);
    }
}

// The row of an idle lane: silence in, silence out.
alignas(16) const float kIdleRow[16] = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                        1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};

}  // namespace

VellFilterLadder::VellFilterLadder(int tap, Voicing voicing) : tap_(std::clamp(tap, 1, 4)), voicing_(voicing)
{}

void VellFilterLadder::updateCoefficients(const FilterSettings& settings, double hz, double rate)
{
    const double G = filters::TptOnePole::coefficient(filters::prewarpedGain(hz, rate));
    const double k = filters::ladderFeedback(settings.resonance, hz);
    const double v = std::clamp(settings.var, 0.0, 1.0);
    float* const c = coefficients_;
    c[kG] = static_cast<float>(G);
    c[kFeedback] = static_cast<float>(k);
    // From u = x - k (G^4 u + S) follows u = (x - k S) / (1 + k G^4). With k = 4 and G = 0.5 the
    // norm is 1 / 1.25 = 0.8.
    c[kLoopNorm] = static_cast<float>(1.0 / (1.0 + k * G * G * G * G));
    double hardness = 1.0, bias = 0.0, feedbackHardness = 1.0, upperTap = 0.0;
    switch (voicing_) {
    case Voicing::Standard:
    case Voicing::Transistor:
        hardness = 1.0 + 3.0 * v;
        break;
    case Voicing::Acid:
        feedbackHardness = 1.0 + 3.0 * v;
        break;
    case Voicing::Tap:
        upperTap = v;
        break;
    case Voicing::Dirty:
        bias = 0.6 * v;
        break;
    }
    // The saturation's slope at the offset, so that small signals pass with gain 1.
    const float b = static_cast<float>(bias), h = static_cast<float>(hardness);
    // A central difference on fastTanh itself, so the slope fits the approximation the stages
    // really use and not the exact tanh.
    const float slope = (filters::fastTanh(b + 1.0e-3f) - filters::fastTanh(b - 1.0e-3f)) / 2.0e-3f;
    c[kHardness] = h;
    c[kBias] = b;
    c[kBiasOut] = filters::fastTanh(b);
    // The slope of tanh(h x + b) at x = 0 is h times the slope at b, hence both factors.
    c[kStageScale] = 1.0f / (h * slope);
    c[kFeedbackHardness] = static_cast<float>(feedbackHardness);
    c[kInverseFeedbackHardness] = 1.0f / c[kFeedbackHardness];
    c[kBeta] = 1.0f - c[kG];
    c[kG4] = c[kG] * c[kG] * c[kG] * c[kG];
    float* const w = c + kTapWeight0;
    for (int j = 0; j < 4; ++j)
        w[j] = 0.0f;
    // Tap blends two stages and ignores tap_: Var 0.25 gives 0.75 of stage 4 plus 0.25 of stage 2.
    // In the other voicings a single weight is 1, so tap 3 sets w[2].
    if (voicing_ == Voicing::Tap) {
        w[3] = static_cast<float>(1.0 - upperTap);
        w[1] = static_cast<float>(upperTap);
    } else {
        w[tap_ - 1] = 1.0f;
    }
}

void VellFilterLadder::processBlock(float* buffer, int count)
{
    const float* const c = coefficients_;
    const float G = c[kG], k = c[kFeedback], norm = c[kLoopNorm], fh = c[kFeedbackHardness],
                ifh = c[kInverseFeedbackHardness], beta = c[kBeta], G4 = c[kG4];
    const float w0 = c[kTapWeight0], w1 = c[kTapWeight0 + 1], w2 = c[kTapWeight0 + 2],
                w3 = c[kTapWeight0 + 3];
    const Stage stage{c[kHardness], c[kBias], c[kBiasOut], c[kStageScale]};
    float s0 = stages_[0], s1 = stages_[1], s2 = stages_[2], s3 = stages_[3];
    for (int i = 0; i < count; ++i) {
        // The loop output is G^4 u + S, with S what the stage states contribute.
        const float S = ((beta * s0 * G + beta * s1) * G + beta * s2) * G + beta * s3;
        const float x = buffer[i];
        const float linear = (x - k * S) * norm;
        // The fed-back signal saturates: the linear solution's loop output, through the tanh.
        const float u = x - k * filters::fastTanh(fh * (G4 * linear + S)) * ifh;
        // The stages run in order, each on the previous one's output for the same sample. The
        // states they change are the ones S was computed from above.
        const float y1 = stage.tick(s0, u, G);
        const float y2 = stage.tick(s1, y1, G);
        const float y3 = stage.tick(s2, y2, G);
        const float y4 = stage.tick(s3, y3, G);
        buffer[i] = w0 * y1 + w1 * y2 + w2 * y3 + w3 * y4;
    }
    stages_[0] = s0;
    stages_[1] = s1;
    stages_[2] = s2;
    stages_[3] = s3;
}

template <class V, int kVectors, bool kDrive>
[[gnu::always_inline]] inline void VellFilterLadder::runPass(VellFilterBase* const* models,
                                                             float* const* buffers, int used, int count)
{
    constexpr int kLanes = kVectors * kWidth<V>;
    // Shared by all idle lanes of this pass. It cannot be a constant like kIdleRow because
    // ladderPass writes the states back.
    alignas(16) float idleState[4] = {};
    filters::lanes::LaneGroup<kLanes> group;
    group.used = used;
    for (int lane = 0; lane < kLanes; ++lane) {
        if (lane < used) {
            // The cast is unchecked, so every model passed in must be a VellFilterLadder. The
            // group then points straight at its arrays, and the pass updates the ladder's own
            // state.
            auto* ladder = static_cast<VellFilterLadder*>(models[lane]);
            group.coefficientRows[lane] = ladder->coefficients_;
            group.stateRows[lane] = ladder->stages_;
            group.buffers[lane] = buffers[lane];
            group.driveGain[lane] = ladder->driveGain();
            group.driveOutGain[lane] = ladder->driveOutGain();
        } else {
            group.coefficientRows[lane] = kIdleRow;
            group.stateRows[lane] = idleState;
            group.buffers[lane] = nullptr;
            group.driveGain[lane] = 1.0f;
            group.driveOutGain[lane] = 1.0f;
        }
    }
    ladderPass<V, kVectors, kDrive>(group, count);
}

// Passes of four, two or one vectors: as many independent chains as the lanes fill.
template <class V, bool kDrive>
[[gnu::always_inline]] inline void VellFilterLadder::runPasses(VellFilterBase* const* models,
                                                               float* const* buffers, int lanes, int count)
{
    constexpr int W = kWidth<V>;
    // With W = 4, 21 lanes run as one pass of four vectors (16 lanes) and one of two vectors (5
    // lanes and 3 idle). There is no pass of three vectors: 9 to 12 lanes take four. The final
    // step may carry first past lanes, which ends the loop.
    for (int first = 0; first < lanes;) {
        const int left = lanes - first;
        if (left > 2 * W) {
            runPass<V, 4, kDrive>(models + first, buffers + first, std::min(left, 4 * W), count);
            first += 4 * W;
        } else if (left > W) {
            runPass<V, 2, kDrive>(models + first, buffers + first, left, count);
            first += 2 * W;
        } else {
            runPass<V, 1, kDrive>(models + first, buffers + first, left, count);
            first += W;
        }
    }
}

void VellFilterLadder::runNarrow(VellFilterBase* const* models, float* const* buffers, int lanes, int count)
{
    runPasses<filters::lanes::Narrow, true>(models, buffers, lanes, count);
}

// Compiled for AVX2 together with the templates inlined into it, so it may run only on a processor
// that has AVX2; processLanes calls it only for that path.
__attribute__((target("avx2"))) void VellFilterLadder::runWide(VellFilterBase* const* models,
                                                               float* const* buffers, int lanes, int count)
{
    runPasses<filters::lanes::Wide, true>(models, buffers, lanes, count);
}

void VellFilterLadder::processLanes(VellFilterBase* const* models, float* const* buffers, int lanes,
                                    int count, CpuPath path)
{
    if (count <= 0 || lanes <= 0)
        return;
    // Up to four lanes take the narrow pass on either path.
    if (path == CpuPath::Avx2 && lanes > kWidth<filters::lanes::Narrow>)
        runWide(models, buffers, lanes, count);
    else
        runNarrow(models, buffers, lanes, count);
}

// On false both buffers and states are untouched, and the caller still has to process the two
// channels. The partner must be a ladder too, but its voicing, tap and settings may differ.
bool VellFilterLadder::processPairBlock(VellFilterBase& partner, float* own, float* other, int count)
{
    // Short blocks (a voice's sub-samples) cost less as two scalar loops than as a pass.
    if (count <= 4)
        return false;
    VellFilterBase* const models[2] = {this, &partner};
    float* const buffers[2] = {own, other};
    // Two of the four narrow lanes stay idle, and the drive step is left out as in processBlock.
    runPass<filters::lanes::Narrow, 1, false>(models, buffers, 2, count);
    return true;
}

void VellFilterLadder::resetState()
{
    for (float& s : stages_)
        s = 0.0f;
}

void VellFilterLadder::flushTinyState()
{
    for (float& s : stages_)
        filters::flushTiny(s);
}
