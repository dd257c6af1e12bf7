// The voice's pitch side: glide steps, the per-sample hand-over of the five slots' pitches with
// MTS-ESP retuning, the key-track value and the realignment of tempo-synced LFO anchors.
#include "source/DSP/Voices/Voice.h"

#include "platform/MtsEsp.h"
#include "source/DSP/Modulation/LFO.h"
#include "source/DSP/Modulation/VoiceModSources.h"
#include "source/DSP/Oscillators/NoiseOsc.h"
#include "source/DSP/Oscillators/SubOsc.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPitchBias = 130.0;  // slot pitches are semitones - 130
constexpr double kMiddleC = 60.0;
// The fixed pitch of a slot that does not follow the note: kinds 2..4 (sample, granular,
// spectral) play their root at middle C, the others from note 0.
constexpr double kUntrackedPitch = -kPitchBias;
constexpr double kUntrackedRootPitch = kMiddleC - kPitchBias;
// Semitones from the objects' pitch scale ((value + 61) / 12 = log2 Hz) to the sub's (value / 12).
constexpr double kSubScaleOffset = 61.0;

// A 128-entry curve table at x in 0..127: linear between floor(x) and the entry above, the last
// entry as it is.
double lookUp(const Voice::CurveTable& table, double x)
{
    const double m = std::isfinite(x) ? std::clamp(x, 0.0, 127.0) : 0.0;
    const auto i = static_cast<size_t>(m);
    if (i >= 127)
        return table[127];
    const double f = m - static_cast<double>(i);
    return table[i] + (table[i + 1] - table[i]) * f;
}

}  // namespace

float Voice::glideValue(int32_t k, int32_t curve) const
{
    const auto i = static_cast<size_t>(k);
    return static_cast<float>(glideTarget[i] + (glide[i].start - glideTarget[i]) * glideRemaining(k, curve));
}

double Voice::mtsRetune(const MtsEspClient& client, int32_t note, int32_t channel)
{
    const double r = client.retuningInSemitones(std::clamp(note, 0, 127), channel);
    return std::isfinite(r) ? r : 0.0;
}

void Voice::updatePitches(const PitchUpdate& update)
{
    const double base = std::isfinite(update.base) ? update.base : 0.0;
    const double shift = base + (std::isfinite(update.bend) ? update.bend : 0.0);
    const double tuning = std::isfinite(expressionTuning) ? expressionTuning : 0.0;
    int32_t keySlot = -1;
    for (int32_t k = 0; k < kNumSlots; ++k) {
        const uint32_t bit = 1u << k;
        if ((update.mask & bit) == 0)
            continue;
        const auto i = static_cast<size_t>(k);
        const bool tracked = (update.trackedMask & bit) != 0;
        const bool gliding = (glideMask & bit) != 0 && glide[i].gliding;
        const double offset = retune[i] + tuning;
        const double w =
            (gliding ? static_cast<double>(glideValue(k, update.curve)) : glideTarget[i]) + offset;
        double a = w;
        if (!tracked) {
            const int32_t kind = k < 3 ? holders[i].kind() : -1;
            a = kind >= 2 && kind <= 4 ? kUntrackedRootPitch : kUntrackedPitch;
        }
        slotPitch_[i] = a;
        if (k < 3) {
            holders[i].setPitch(a + referenceOffset_ + shift, w + referenceOffset_ + shift);
            if (tracked && keySlot < 0 && holders[i].current() != nullptr)
                keySlot = k;
        } else {
            // The noise takes the played note (without the bend); the sub its glided pitch on its
            // own scale.
            const double value =
                k == 3 ? a + kPitchBias + base : w + referenceOffset_ + shift + kSubScaleOffset;
            handedPitch_[i] = value;
            if (DirectOscillator* o = k == 3 ? static_cast<DirectOscillator*>(noise_.get()) : sub_.get())
                o->setNotePitch(value);
        }
    }
    const double keyPitch = (keySlot >= 0 ? slotPitch_[static_cast<size_t>(keySlot)] + kPitchBias
                                          : static_cast<double>(note.note)) +
                            base;
    keyTrackValue_ = (keyPitch - kMiddleC) / 128.0;
}

Voice::GlideStep Voice::stepGlide(int32_t k, const CurveTable& keyTable, const CurveTable& velocityTable,
                                  int32_t curve)
{
    GlideStep out;
    if (k < 0 || k >= kNumSlots)
        return out;
    GlideRecord& g = glide[static_cast<size_t>(k)];
    const uint32_t bit = 1u << k;
    g.position += g.rate;
    if (!(g.position < 1.0)) {
        g.position = 1.0;
        g.gliding = false;
        glideMask &= ~bit;
    } else {
        g.gliding = true;
        glideMask |= bit;
    }
    if (k != 0)
        return out;
    if (noteCurveGlides) {
        out.note = true;
        out.noteValue = lookUp(keyTable, currentGlideNote(curve));
    }
    if (velocityCurveGlides) {
        out.velocity = true;
        out.velocityValue = lookUp(velocityTable, currentGlideVelocity(curve) * 127.0);
    }
    return out;
}

bool Voice::retuneSlotMTS(int32_t k, const MtsEspClient& client, bool anyChannel, uint32_t trackedMask)
{
    if (k < 0 || k >= kNumSlots || (trackedMask & (1u << k)) == 0)
        return false;
    const auto i = static_cast<size_t>(k);
    const int32_t n = note.note + static_cast<int32_t>(zoneOffset[i]);
    const double r = mtsRetune(client, n, anyChannel ? 255 : note.channel);
    if (r == retune[i])
        return false;
    retune[i] = r;
    return true;
}

void Voice::realignLFOAnchors(double position, double period)
{
    for (LFO& lfo : modSources().lfos)
        lfo.realignAnchor(position, period);
}
