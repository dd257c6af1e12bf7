// The per-voice player of a main slot's SFZ instrument: at note start it chooses the regions
// (zones) that match the zone note, velocity, trigger, round-robin turn and a random value, and
// starts each in every unison voice as an SfzRegionPlayer. The zone note may differ from the
// played pitch ("Timbre", the slot's Octave and Pitch); a correction factor cancels it again so the
// pitch follows the voice. The players are summed per unison voice with the unison detune, the
// stereo spread and the sample warp modes of the base.
#pragma once

#include "source/DSP/Oscillators/SfzRegionPlayer.h"
#include "source/DSP/Oscillators/WarpOscillator.h"
#include "source/Modules/Wavetable/ZonePlayerStorage.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

class MultiSampleOscState;
class VoiceDeallocateNotifier;
namespace libsfz {
class Sound;
}

class MultiSampleOsc : public WarpOscillator, public ZonePlayerStorage
{
public:
    static constexpr int32_t kMaxZones = 16;
    // Note start flags of the holder.
    static constexpr uint32_t kStartLegato = 1;
    static constexpr uint32_t kStartFadeReset = 4;

    // The zones of one unison voice: players 0..zones - 1 are rendered.
    struct ZoneVoice
    {
        std::array<SfzRegionPlayer, kMaxZones> players;
        // Sub-samples left of a zone's fade across a hand-over: > 0 falling, < 0 rising, 0 none.
        std::array<int32_t, kMaxZones> fading{};
        int32_t zones = 0;
        int32_t delay = 0;  // sub-samples still to wait
    };
    // How long the zones of the last note fade out at a note start that takes the voice over.
    static constexpr float kHandOverFadeSeconds = 0.002f;

    MultiSampleOsc(OscState* module, OscVoiceParams* slotParams, const TransportState* transport);
    ~MultiSampleOsc() override;
    MultiSampleOsc(const MultiSampleOsc&) = delete;
    MultiSampleOsc& operator=(const MultiSampleOsc&) = delete;

    // The players of every unison voice, made once on the thread that hands the slot its first
    // instrument (the slot's state calls it). Until then the oscillator has nothing to play and
    // takes none of their memory.
    void makeZonePlayers() override;
    void forgetZonePlayerSource() override { state_ = nullptr; }

    std::vector<PublisherEntry>& publishLiveValues(std::vector<PublisherEntry>& entries) override;
    double liveValue() const override { return (pitch_ + 61.0) / 12.0; }
    void render(const RenderContext& context, OscChannelPair out, const VoiceSourceSlots& sources) override;

    // The holder's note start: note, velocity and the flags (kStartLegato keeps sounding zones,
    // kStartFadeReset fades the last note's output out).
    void noteStart(int32_t note, float velocity, uint32_t flags);
    // Glide and legato start from the same slot's object of the glide source voice.
    void startFromGlideSource(int32_t note, uint32_t flags, const MultiSampleOsc& source);
    // A slot of another kind: the note starts at the first render, should the slot switch to this
    // kind while the note plays.
    void startAtFirstRender(int32_t note, float velocity);
    // Chooses and starts the zones; trigger 1 release, 2 first, 3 legato (0, attack, is what the
    // regions default to). A release start adds its zones after the sounding ones.
    void startNote(int32_t zoneNote, float velocity, int32_t trigger, bool firstOnly);
    // The slot's pitch offset in semitones; with `zoneOnly` without Coarse Pitch and Fine.
    double zoneNoteOffset(bool zoneOnly);
    // Every player idle, every zone count 0.
    void resetZonePlayers();
    // Note-off: every sounding player but those of one_shot regions enters its release, and the
    // instrument's release regions for the note start.
    void releaseZonesForNote();
    // Another voice started `note` at `velocity`: players whose region's off_by names the group of
    // an attack region that note matches enter their release.
    void chokeGroup(int32_t note, float velocity);
    // Whether a player of an active unison voice still sounds.
    bool sounding() const;
    // Whether the note-off of the sounding note starts release regions of the instrument the
    // players were started from.
    bool releaseStartsRegions() const;
    // Unison voice 0's players report their end to the voice with the code.
    void setNotifier(VoiceDeallocateNotifier* notifier, int32_t code);

    // The multisample module's block the modulation system fills for this voice.
    OscVoiceParams& moduleParams() { return moduleParams_; }
    // Unison voice i's zones; idle ones before the players are made.
    const ZoneVoice& zoneVoice(int32_t i) const;
    int32_t zoneNote() const { return zoneNote_; }
    float velocity() const { return velocity_; }
    double rateMultiplier() const { return rateMultiplier_; }
    bool fastPath() const { return fastPath_; }

private:
    // Drops the players when the instrument they were started from is no longer the one the
    // slot hands out (or its audio changed); answers the published instrument.
    const libsfz::Sound* followInstrument();
    bool startedFrom(const libsfz::Sound* instrument) const;
    int32_t zoneNoteFor(int32_t note);
    // The sounding zones fade out over kHandOverFadeSeconds; the next start adds its zones after them.
    void fadeOutZones();
    void updateBlock();
    void applyStep(int32_t u, SfzRegionPlayer& player) const;
    void showPosition();
    // Wide: the players read through the AVX2 kernel (the path the reader chose).
    template <bool Warped, bool Wide>
    void renderVoices(const VoiceSourceSlots& sources, float* left, float* right);
    double moduleValue(int32_t k) const { return moduleParams_.value(k); }
    // The unison voices' zones, empty before the players are made.
    std::span<ZoneVoice> zoneVoices() const
    {
        ZoneVoice* voices = zoneVoices_.load(std::memory_order_acquire);
        return voices != nullptr ? std::span<ZoneVoice>(voices, kMaxUnison) : std::span<ZoneVoice>();
    }

    MultiSampleOscState* state_;
    OscVoiceParams moduleParams_;
    // The instrument the players were started from: its address, serial and audio edit count.
    const libsfz::Sound* instrument_ = nullptr;
    uint64_t instrumentSerial_ = 0;
    uint32_t instrumentEdits_ = 0;
    // Another note's off_by group released this note's players.
    bool choked_ = false;
    std::unique_ptr<std::array<ZoneVoice, kMaxUnison>> zoneStorage_;
    std::unique_ptr<LoopLevelPatches> loopPatches_;  // made with the players, shared by them
    std::atomic<ZoneVoice*> zoneVoices_{nullptr};
    int32_t fadeLength_ = 1;    // kHandOverFadeSeconds in sub-samples, at the last fade's start
    bool appendZones_ = false;  // the next start keeps the fading zones
    VoiceDeallocateNotifier* notifier_ = nullptr;
    int32_t notifierCode_ = 0;
    double rateMultiplier_ = 1.0;
    double timbreCorrection_ = 1.0;
    double pitchOffsetCache_ = 0.0;
    bool fastPath_ = true;
    float velocity_ = 0.0f;
    double pitch_ = kNeverSeen;
    int32_t zoneNote_ = 60;
    bool pendingStart_ = false;
};
