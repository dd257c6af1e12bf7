// The per-voice oscillator interface: every object a voice renders for one of its five oscillator
// slots (the main kinds of slots A, B and C, the noise and the sub oscillator) answers to it.
#pragma once

#include "source/DSP/Modulation/VellModSource.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct RenderContext;
class OscState;

// A voice's view of one slot module's parameters: the changed bits since the reader last cleared
// them (all ones at note start) and the voice's modulated normalised values, filled by the
// modulation matrix through publishLiveValues.
struct OscVoiceParams : LivePublisher
{
    // Value k clamped to 0..1; NaN reads as 0.
    double value(int32_t k) const
    {
        const double v = values != nullptr ? values[k] : 0.0;
        return v >= 0.0 ? (v > 1.0 ? 1.0 : v) : 0.0;
    }
    bool changed(int32_t k) const { return (changedMask >> k) & 1u; }
};

// Where an oscillator writes one output sample: up to two sub-samples per channel.
struct OscChannelPair
{
    float* left = nullptr;
    float* right = nullptr;
};

// One source of a voice for one output sample (A, B, C, noise, sub, filter 1, filter 2): its
// sub-samples and the channel pair pointing at them.
struct VoiceSourceSlot
{
    static constexpr int32_t kMaxSubSamples = 2;
    float L[kMaxSubSamples] = {};
    float R[kMaxSubSamples] = {};
    OscChannelPair channels{L, R};

    VoiceSourceSlot() = default;
    VoiceSourceSlot(const VoiceSourceSlot&) = delete;
    VoiceSourceSlot& operator=(const VoiceSourceSlot&) = delete;
};

// The seven source slots of a voice, in routing order.
struct VoiceSourceSlots
{
    static constexpr int32_t kOscA = 0;
    static constexpr int32_t kNoise = 3;
    static constexpr int32_t kSub = 4;
    static constexpr int32_t kFilter1 = 5;
    static constexpr int32_t kCount = 7;
    std::array<VoiceSourceSlot, kCount> slots;

    VoiceSourceSlot& operator[](int32_t i) { return slots[static_cast<size_t>(i)]; }
    const VoiceSourceSlot& operator[](int32_t i) const { return slots[static_cast<size_t>(i)]; }
};

class Oscillator : public VellLiveVoiceUser
{
public:
    // Zone states of a note: inside the slot's key and velocity zones, or silent for this note.
    static constexpr int32_t kZonePlays = 0;
    static constexpr int32_t kZoneOutside = 2;
    static constexpr int32_t kMaxUnison = 16;
    // Centre lift of the pan law: left = 1 - p + k p (1 - p), right = p + k p (1 - p).
    static constexpr float kPanLawFactor = 0.4158915687682758f;
    // The sub-samples of one unison voice kept for other oscillators to read.
    using UnisonRecord = std::array<float, 4>;

    virtual ~Oscillator() = default;

    // Appends (per-voice parameter block, module) pairs for the modulation system to fill.
    std::vector<PublisherEntry>& publishLiveValues(std::vector<PublisherEntry>& entries) override = 0;
    // Tells the engine rate; answers how many of rate and render factor changed (0, 1 or 2).
    virtual int32_t setSampleRate(float rate) = 0;
    // The latest sub-samples of unison voice i (modulo the unison count), or null.
    virtual const UnisonRecord* unisonState(int32_t i) const = 0;
    virtual void clearUnison() = 0;
    // The current pitch in octaves (log2 of Hz); -130 when the kind has none.
    virtual double liveValue() const = 0;
    // Whether the played note moves this oscillator's pitch.
    virtual bool isKeyTracked() const = 0;
    // One output sample's worth of sub-samples of every unison voice, mixed into out; sources are
    // the voice's seven source slots, read by the cross-modulating warp modes.
    virtual void render(const RenderContext& context, OscChannelPair out,
                        const VoiceSourceSlots& sources) = 0;
    // Level and pan on count rendered sub-samples per channel, with the voice's level gain.
    virtual void applyLevelPan(int32_t count, float gain, float* left, float* right) = 0;
    // New random values of the 16 unison voices (the warp-capable kinds).
    virtual void randomizeUnisonPhases() {}
    // Makes the storage this kind takes only while a slot plays it (the spectral frame engine's
    // buffers, the granular grains), unless it exists; any thread but the audio thread, which may
    // render meanwhile: such an object stays silent until its storage is complete.
    virtual void prepareStorage() {}
    // The storage prepareStorage makes is complete (or this kind needs none).
    virtual bool storageReady() const { return true; }

    // Key/velocity zone state for the current note (kZonePlays, 1, or kZoneOutside).
    int32_t zoneState = kZonePlays;
};

// What the oscillators of one voice know of each other, kept by the voice: the current object of
// each of the five slots (null when none) and the five slot modules. The cross-modulating warp
// modes find their oscillator sources through it; noise, sub and filters they read from the
// source slots handed to render.
struct VoiceOscillatorLinks
{
    std::array<Oscillator*, 5> oscillators{};
    std::array<OscState*, 5> modules{};
};
