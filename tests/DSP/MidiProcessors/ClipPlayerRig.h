// A clip player on its own: a transport that the rig moves sample by sample, blocks of a chosen
// length, and the events the player hands on, stamped with their absolute sample.
#pragma once

#include "source/Core/Math/TransportState.h"
#include "source/Core/State/ModuleParam.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/Modules/Clips/MidiClip.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace cliprig {

struct Note
{
    int pitch;
    double start;
    double length;
};

// A clip of the given notes on the region start..end.
inline std::shared_ptr<MidiClip> makeClip(const std::vector<Note>& notes, double start = 0.0,
                                          double end = 4.0, double offset = 0.0)
{
    nlohmann::json object = {
        {"regionStartBeats", start}, {"regionEndBeats", end}, {"regionOffsetBeats", offset}};
    object["notes"] = nlohmann::json::array();
    for (const Note& n : notes)
        object["notes"].push_back({{"noteNum", n.pitch}, {"timeStamp", n.start}, {"length", n.length}});
    auto clip = std::make_shared<MidiClip>();
    clip->fromJson(object);
    return clip;
}

struct Arrival
{
    int64_t sample;
    vst3::Event event;
};

struct Output : IEventReceiver
{
    void receive(PoolEventRef&& ref) override
    {
        arrivals.push_back({blockStart + ref->event.sampleOffset, ref->event});
    }
    std::vector<Arrival> arrivals;
    int64_t blockStart = 0;
};

class Rig
{
public:
    explicit Rig(double tempo = 120.0, double position = 0.0, double sampleRate = 48000.0)
    {
        transport.sampleRate = sampleRate;
        transport.tempo = tempo;
        transport.samplesPerBeat = sampleRate * 60.0 / tempo;
        transport.beatsPerSample = 1.0 / transport.samplesPerBeat;
        transport.position = transport.swungPosition = position;
        transport.playing = true;
        player.setParamNormalized(ClipPlayer::kParamEnabled, 1.0, 0);
        player.transportStarted(true);
    }

    // Sets a slot's plain parameter value.
    void setSlot(int32_t slot, int32_t index, double plain)
    {
        MidiClipModule& m = player.clip(slot);
        m.setParamNormalized(index, plainToNormalized(plain, m.param(index).spec), 0);
    }
    void setPlayer(int32_t index, double plain)
    {
        player.setParamNormalized(index, plainToNormalized(plain, player.param(index).spec), 0);
    }
    // Runs `samples` samples in blocks of `block`; `atSample` is called before each sample with
    // its absolute index.
    template <class Hook>
    void run(int64_t samples, int32_t block, Hook&& atSample)
    {
        for (int64_t done = 0; done < samples;) {
            const auto n = static_cast<int32_t>(std::min<int64_t>(block, samples - done));
            transport.blockLength = n;
            out.blockStart = sample;
            player.beginBlock(&out);
            for (int32_t s = 0; s < n; ++s) {
                atSample(sample + s);
                player.runAtSample(&out, s);
                transport.position += transport.beatsPerSample;
                transport.swungPosition = transport.position;
            }
            player.endBlock(&out);
            sample += n;
            done += n;
        }
    }
    void run(int64_t samples, int32_t block = 64)
    {
        run(samples, block, [](int64_t) {});
    }
    // The note-ons (true) and note-offs of what the player handed on: absolute sample and pitch.
    std::vector<std::pair<int64_t, int>> notes(bool on) const
    {
        std::vector<std::pair<int64_t, int>> result;
        for (const Arrival& a : out.arrivals) {
            if (on && a.event.type == vst3::Event::kNoteOnEvent)
                result.emplace_back(a.sample, a.event.noteOn.pitch);
            if (!on && a.event.type == vst3::Event::kNoteOffEvent)
                result.emplace_back(a.sample, a.event.noteOff.pitch);
        }
        return result;
    }

    TransportState transport;
    EventPool pool;
    ClipPlayer player{&transport, &pool};
    Output out;
    int64_t sample = 0;
};

inline ClipLaunch start(int32_t slot, float velocity = 0.8f, int32_t kind = 0, int32_t keyOffset = 0)
{
    ClipLaunch launch;
    launch.slot = slot;
    launch.velocity = velocity;
    launch.kind = kind;
    launch.keyOffset = keyOffset;
    return launch;
}

inline ClipLaunch stop(int32_t slot, bool force = false, bool cut = false)
{
    ClipLaunch launch;
    launch.slot = slot;
    launch.forceStop = force;
    launch.cutNotes = cut;
    return launch;
}

}  // namespace cliprig
