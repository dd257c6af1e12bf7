// The processor as a host meets it through the built bundle: buses, set-up, connection and the
// answer to the controller's poll.
#include "BundleSuite.h"

#include "sdk/vst3/hostprocessdata.h"
#include "sdk/vst3/ivstevents.h"
#include "sdk/vst3/stringconvert.h"
#include "sdk/vst3/vsttypes.h"
#include "source/Core/State/VellJson.h"
#include "tests/support/ToneDeparture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace vst3;
using vst3::hosting::OfflineHost;
using vst3::hosting::RecordedMessage;

namespace {

using bundletest::kEffectClass;
using bundletest::kInstrumentClass;

class ProcessorHost : public bundletest::BundleSuite
{
protected:
    static std::vector<std::string> busNames(OfflineHost& h, MediaType type, BusDirection dir)
    {
        std::vector<std::string> names;
        for (int32 i = 0; i < h.component()->getBusCount(type, dir); ++i) {
            BusInfo info{};
            h.component()->getBusInfo(type, dir, i, info);
            names.push_back(utf16ToUtf8(info.name, 128));
        }
        return names;
    }

    static std::vector<RecordedMessage> ofId(const std::vector<RecordedMessage>& list, const std::string& id)
    {
        std::vector<RecordedMessage> out;
        for (const RecordedMessage& m : list)
            if (m.id == id)
                out.push_back(m);
        return out;
    }
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(ProcessorHost, BusesOfBothVariants)
{
    auto instrument = host(kInstrumentClass);
    EXPECT_EQ(busNames(*instrument, kAudio, kInput), Names{});
    EXPECT_EQ(busNames(*instrument, kAudio, kOutput), Names{"Audio Output"});
    EXPECT_EQ(busNames(*instrument, kEvent, kInput), Names{"Event Input"});
    EXPECT_EQ(busNames(*instrument, kEvent, kOutput), Names{"Event Output"});
    auto effect = host(kEffectClass);
    EXPECT_EQ(busNames(*effect, kAudio, kInput), Names{"Stereo In"});
    EXPECT_EQ(busNames(*effect, kAudio, kOutput), Names{"Stereo Out"});
    EXPECT_EQ(busNames(*effect, kEvent, kInput), Names{"Event Input"});
}

TEST_F(ProcessorHost, EffectArrangements)
{
    auto effect = host(kEffectClass);
    struct Case
    {
        SpeakerArrangement in;
        SpeakerArrangement out;
        tresult result;
        const char* inName;
        const char* outName;
        SpeakerArrangement after;
    };
    const SpeakerArrangement mono = SpeakerArr::kMono;
    const SpeakerArrangement stereo = SpeakerArr::kStereo;
    const SpeakerArrangement surround = SpeakerArr::k51;
    for (const Case& c : {Case{mono, mono, kResultOk, "Mono In", "Mono Out", mono},
                          Case{surround, surround, kResultFalse, "Stereo In", "Stereo Out", stereo},
                          Case{stereo, stereo, kResultOk, "Stereo In", "Stereo Out", stereo},
                          Case{mono, stereo, kResultFalse, "Stereo In", "Stereo Out", stereo}}) {
        SCOPED_TRACE(std::to_string(c.in) + " " + std::to_string(c.out));
        EXPECT_EQ(effect->arrangeBuses({c.in}, {c.out}), c.result);
        EXPECT_EQ(busNames(*effect, kAudio, kInput), Names{c.inName});
        EXPECT_EQ(busNames(*effect, kAudio, kOutput), Names{c.outName});
        SpeakerArrangement arrangement = 0;
        effect->processor()->getBusArrangement(kInput, 0, arrangement);
        EXPECT_EQ(arrangement, c.after);
    }
    EXPECT_EQ(effect->arrangeBuses({stereo, stereo}, {stereo}), kResultFalse);
    EXPECT_EQ(effect->processor()->setBusArrangements(nullptr, 1, nullptr, 1), kInvalidArgument);
    EXPECT_EQ(effect->processor()->setBusArrangements(nullptr, -1, nullptr, 0), kInvalidArgument);

    auto instrument = host(kInstrumentClass);
    EXPECT_EQ(instrument->arrangeBuses({}, {stereo}), kResultOk);
    EXPECT_EQ(instrument->arrangeBuses({}, {stereo, stereo}), kResultFalse);
    EXPECT_EQ(instrument->arrangeBuses({}, {mono}), kResultFalse);
    EXPECT_EQ(instrument->arrangeBuses({stereo}, {stereo}), kResultFalse);
}

TEST_F(ProcessorHost, EffectBlockSizeLimit)
{
    auto effect = host(kEffectClass);
    EXPECT_EQ(effect->setup(48000.0, 16385), kInvalidArgument);
    EXPECT_EQ(effect->setup(48000.0, 16384), kResultOk);
    EXPECT_EQ(effect->activate(true), kResultOk);
    auto instrument = host(kInstrumentClass);
    EXPECT_EQ(instrument->setup(48000.0, 65536), kResultOk);
    EXPECT_EQ(instrument->setup(48000.0, 512, kOffline), kResultOk);
}

TEST_F(ProcessorHost, BlocksThroughTheHost)
{
    const SpeakerArrangement stereo = SpeakerArr::kStereo;
    const SpeakerArrangement mono = SpeakerArr::kMono;
    auto instrument = host(kInstrumentClass);
    ASSERT_EQ(instrument->arrangeBuses({}, {stereo}), kResultOk);
    ASSERT_EQ(instrument->setup(48000.0, 512), kResultOk);
    ASSERT_EQ(instrument->activate(true), kResultOk);
    ASSERT_EQ(instrument->setProcessing(true), kResultOk);
    HostProcessData block({}, {2}, 512);
    block.beginBlock(256);
    EXPECT_EQ(instrument->process(block), kResultOk);
    EXPECT_EQ(block.data().outputs[0].silenceFlags, 3u);
    block.beginBlock(0);
    EXPECT_EQ(instrument->process(block), kResultOk);
    block.beginBlock(64);
    ProcessData noOutputs = block.data();
    noOutputs.outputs = nullptr;
    noOutputs.numOutputs = 0;
    EXPECT_EQ(instrument->processor()->process(noOutputs), kResultOk);

    // The effect: a block above its maximum is refused with silent outputs; bypassed, it copies
    // its input, in mono and in stereo.
    const ParamID bypass = 17;
    for (const int32 channels : {1, 2}) {
        SCOPED_TRACE(channels);
        auto effect = host(kEffectClass);
        const SpeakerArrangement arrangement = channels == 1 ? mono : stereo;
        ASSERT_EQ(effect->arrangeBuses({arrangement}, {arrangement}), kResultOk);
        ASSERT_EQ(effect->setup(48000.0, 16384), kResultOk);
        ASSERT_EQ(effect->activate(true), kResultOk);
        ASSERT_EQ(effect->setProcessing(true), kResultOk);
        HostProcessData audio({channels}, {channels}, 20000);
        audio.beginBlock(20000);
        std::fill_n(audio.output(0, 0), 20000, 1.0f);
        EXPECT_EQ(effect->process(audio), kOutOfMemory);
        EXPECT_EQ(*std::max_element(audio.output(0, 0), audio.output(0, 0) + 20000), 0.0f);

        audio.beginBlock(128);
        for (int32 ch = 0; ch < channels; ++ch)
            for (int32 s = 0; s < 128; ++s)
                audio.input(0, ch)[s] = 0.001f * static_cast<float>(s) * (ch == 0 ? 1.0f : -2.0f);
        int32 index = 0;
        audio.inputChanges().addParameterData(bypass, index)->addPoint(0, 1.0, index);
        EXPECT_EQ(effect->process(audio), kResultOk);
        audio.inputChanges().clearQueue();
        audio.beginBlock(128);
        EXPECT_EQ(effect->process(audio), kResultOk);
        for (int32 ch = 0; ch < channels; ++ch)
            EXPECT_TRUE(std::equal(audio.input(0, ch), audio.input(0, ch) + 128, audio.output(0, ch))) << ch;
        effect->setProcessing(false);
        effect->activate(false);
    }
    instrument->setProcessing(false);
    instrument->activate(false);
}

// Process calls of broken hosts are refused with the code their case calls for: outputs given are
// silenced, nothing is written where no samples or buffers were given. A block of no samples and
// no buffers (a parameter flush) and a block without outputs still run.
TEST_F(ProcessorHost, BrokenProcessCallsAreRefused)
{
    enum class Ready
    {
        None,
        SetUpOnly,
        ActiveOnly,
        Deactivated,
        Both
    };
    enum class After
    {
        Silence,
        Untouched
    };
    struct Case
    {
        const char* name;
        const char* processorClass;
        Ready ready;
        int32 numSamples;
        // Breaks the block; `bus` and `channels` are copies the block may be pointed at.
        void (*breakBlock)(ProcessData& d, AudioBusBuffers& bus, Sample32** channels, Sample64** wide);
        tresult result;
        After after;
    };
    const auto keep = [](ProcessData&, AudioBusBuffers&, Sample32**, Sample64**) {};
    const auto wideSamples = [](ProcessData& d, AudioBusBuffers& bus, Sample32**, Sample64** wide) {
        d.symbolicSampleSize = kSample64;
        bus = d.outputs[0];
        bus.channelBuffers64 = wide;
        d.outputs = &bus;
    };
    const auto noBusArray = [](ProcessData& d, AudioBusBuffers&, Sample32**, Sample64**) {
        d.outputs = nullptr;
    };
    const auto noChannelList = [](ProcessData& d, AudioBusBuffers& bus, Sample32**, Sample64**) {
        bus = d.outputs[0];
        bus.channelBuffers32 = nullptr;
        d.outputs = &bus;
    };
    const auto oneNullChannel = [](ProcessData& d, AudioBusBuffers& bus, Sample32** channels, Sample64**) {
        bus = d.outputs[0];
        channels[0] = bus.channelBuffers32[0];
        channels[1] = nullptr;
        bus.channelBuffers32 = channels;
        d.outputs = &bus;
    };
    const auto noInputArray = [](ProcessData& d, AudioBusBuffers&, Sample32**, Sample64**) {
        d.inputs = nullptr;
    };
    const auto negativeBuses = [](ProcessData& d, AudioBusBuffers&, Sample32**, Sample64**) {
        d.numOutputs = -1;
    };
    const auto noOutputs = [](ProcessData& d, AudioBusBuffers&, Sample32**, Sample64**) {
        d.outputs = nullptr;
        d.numOutputs = 0;
    };
    const Case cases[] = {
        {"before set-up", kInstrumentClass, Ready::None, 64, keep, kNotInitialized, After::Silence},
        {"set up, never active", kInstrumentClass, Ready::SetUpOnly, 64, keep, kNotInitialized,
         After::Silence},
        {"active, never set up", kInstrumentClass, Ready::ActiveOnly, 64, keep, kNotInitialized,
         After::Silence},
        {"deactivated", kInstrumentClass, Ready::Deactivated, 64, keep, kNotInitialized, After::Silence},
        {"flush before set-up", kInstrumentClass, Ready::None, 0, noBusArray, kNotInitialized,
         After::Untouched},
        {"negative length", kInstrumentClass, Ready::Both, -1, keep, kInvalidArgument, After::Untouched},
        {"64-bit samples", kInstrumentClass, Ready::Both, 64, wideSamples, kInvalidArgument, After::Silence},
        {"no bus array", kInstrumentClass, Ready::Both, 64, noBusArray, kInvalidArgument, After::Untouched},
        {"negative bus count", kInstrumentClass, Ready::Both, 64, negativeBuses, kInvalidArgument,
         After::Untouched},
        {"no channel list", kInstrumentClass, Ready::Both, 64, noChannelList, kInvalidArgument,
         After::Untouched},
        {"a null channel", kInstrumentClass, Ready::Both, 64, oneNullChannel, kInvalidArgument,
         After::Silence},
        {"effect without its input", kEffectClass, Ready::Both, 64, noInputArray, kInvalidArgument,
         After::Silence},
        {"parameter flush", kInstrumentClass, Ready::Both, 0, noBusArray, kResultOk, After::Untouched},
        {"no outputs", kInstrumentClass, Ready::Both, 64, noOutputs, kResultOk, After::Untouched},
        {"well-behaved", kInstrumentClass, Ready::Both, 64, keep, kResultOk, After::Silence},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plugin = host(c.processorClass);
        const bool effect = c.processorClass == kEffectClass;
        if (c.ready == Ready::SetUpOnly || c.ready == Ready::Both || c.ready == Ready::Deactivated) {
            ASSERT_EQ(plugin->setup(48000.0, 512), kResultOk);
        }
        if (c.ready == Ready::ActiveOnly || c.ready == Ready::Both || c.ready == Ready::Deactivated) {
            ASSERT_EQ(plugin->activate(true), kResultOk);
        }
        if (c.ready == Ready::Deactivated) {
            ASSERT_EQ(plugin->activate(false), kResultOk);
        }
        HostProcessData block(effect ? std::vector<int32>{2} : std::vector<int32>{}, {2}, 512);
        block.beginBlock(64);
        std::fill_n(block.output(0, 0), 64, 1.0f);
        std::fill_n(block.output(0, 1), 64, 1.0f);
        std::vector<Sample64> wideLeft(64, 1.0), wideRight(64, 1.0);
        Sample64* wide[2] = {wideLeft.data(), wideRight.data()};
        Sample32* channels[2] = {};
        AudioBusBuffers bus{};
        ProcessData data = block.data();
        data.numSamples = c.numSamples;
        c.breakBlock(data, bus, channels, wide);
        EXPECT_EQ(plugin->processor()->process(data), c.result);

        const float expected = c.after == After::Silence ? 0.0f : 1.0f;
        if (c.breakBlock == +wideSamples) {
            EXPECT_EQ(*std::max_element(wideLeft.begin(), wideLeft.end()), 0.0);
            EXPECT_EQ(block.output(0, 0)[0], 1.0f);  // the 32-bit buffers were not the block's
        } else if (c.numSamples > 0 && c.breakBlock != +noOutputs) {
            EXPECT_EQ(*std::max_element(block.output(0, 0), block.output(0, 0) + 64), expected);
        } else {
            EXPECT_EQ(block.output(0, 0)[0], 1.0f);
        }
        if (c.ready == Ready::Both)
            plugin->activate(false);
    }
}

// The effect as hosts that process in place load it: the same buffers for input and output. Its
// audio comes through at the gain of its default volume (+1.37 dB; in mono the engine's left and
// right are summed, +7.39 dB), bypassed unchanged.
TEST_F(ProcessorHost, EffectInPlacePassesItsAudio)
{
    constexpr int32 kBlock = 512;
    constexpr int32 kBlocks = 120;
    const ParamID bypass = 17;
    for (const int32 channels : {1, 2})
        for (const bool bypassed : {false, true}) {
            SCOPED_TRACE(std::to_string(channels) + (bypassed ? " bypassed" : ""));
            auto effect = host(kEffectClass);
            const SpeakerArrangement arrangement = channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
            ASSERT_EQ(effect->arrangeBuses({arrangement}, {arrangement}), kResultOk);
            ASSERT_EQ(effect->setup(44100.0, kBlock), kResultOk);
            ASSERT_EQ(effect->activate(true), kResultOk);
            ASSERT_EQ(effect->setProcessing(true), kResultOk);
            HostProcessData audio({channels}, {channels}, kBlock);
            AudioBusBuffers inPlace = audio.data().inputs[0];
            double in = 0.0;
            double out = 0.0;
            for (int32 b = 0; b < kBlocks; ++b) {
                audio.beginBlock(kBlock);
                if (b == 0) {
                    int32 index = 0;
                    audio.inputChanges()
                        .addParameterData(bypass, index)
                        ->addPoint(0, bypassed ? 1.0 : 0.0, index);
                }
                std::vector<float> sent;
                for (int32 ch = 0; ch < channels; ++ch)
                    for (int32 s = 0; s < kBlock; ++s) {
                        const float x = 0.3f * std::sin(0.05f * static_cast<float>(b * kBlock + s) + ch);
                        audio.input(0, ch)[s] = x;
                        sent.push_back(x);
                    }
                ProcessData data = audio.data();
                data.outputs = &inPlace;
                ASSERT_EQ(effect->processor()->process(data), kResultOk);
                audio.inputChanges().clearQueue();
                for (int32 ch = 0; ch < channels; ++ch)
                    for (int32 s = 0; s < kBlock; ++s) {
                        const float x = sent[static_cast<size_t>(ch * kBlock + s)];
                        const float y = audio.input(0, ch)[s];
                        if (bypassed && b > 0) {
                            ASSERT_EQ(y, x) << b << "/" << ch << "/" << s;
                        }
                        if (b >= kBlocks / 2) {
                            in += double(x) * x;
                            out += double(y) * y;
                        }
                    }
            }
            EXPECT_NEAR(10.0 * std::log10(out / in), bypassed ? 0.0 : channels == 1 ? 7.39 : 1.37, 0.02);
            effect->setProcessing(false);
            effect->activate(false);
        }
}

TEST_F(ProcessorHost, ConnectedCarriesTwoAddressesAndASecondConnectSendsNothing)
{
    auto instrument = host(kInstrumentClass);
    const std::vector<RecordedMessage> received = instrument->recorder()->takeMessages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].id, "Connected");
    ASSERT_EQ(received[0].ints.size(), 2u);
    EXPECT_NE(received[0].ints.at("IConnectionPoint"), 0);
    EXPECT_NE(received[0].ints.at("NorvaDSPSharedData"), 0);
    EXPECT_NE(received[0].ints.at("IConnectionPoint"), received[0].ints.at("NorvaDSPSharedData"));

    auto stranger = IPtr<vst3::hosting::RecordingPoint>::adopt(new vst3::hosting::RecordingPoint);
    EXPECT_EQ(instrument->processorConnection()->connect(stranger.get()), kResultFalse);
    EXPECT_TRUE(stranger->messages().empty());
    EXPECT_TRUE(instrument->recorder()->messages().empty());
}

TEST_F(ProcessorHost, FirstPollSendsTheLFOCurvesSecondPollNothingNew)
{
    auto instrument = host(kInstrumentClass);
    instrument->recorder()->takeMessages();
    ASSERT_EQ(instrument->poll(), kResultOk);
    const auto edits = ofId(instrument->recorder()->takeMessages(), "LFOEdit");
    ASSERT_EQ(edits.size(), 20u);
    for (size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(edits[i].ints.at("LFOID"), static_cast<int64_t>(i / 2));
        EXPECT_EQ(edits[i].ints.at("LFOType"), static_cast<int64_t>(i % 2));
        EXPECT_EQ(edits[i].ints.at("UpdateGraph"), 1);
    }
    ASSERT_EQ(instrument->poll(), kResultOk);
    EXPECT_TRUE(instrument->recorder()->messages().empty());
}

TEST_F(ProcessorHost, ProcessorAndControllerJoinedAndSetUp)
{
    auto joined = host(kInstrumentClass, OfflineHost::Peer::Controller);
    ASSERT_NE(joined->controller(), nullptr);
    EXPECT_EQ(joined->arrangeBuses({}, {SpeakerArr::kStereo}), kResultOk);
    EXPECT_EQ(joined->setup(44100.0, 256), kResultOk);
    EXPECT_EQ(joined->activate(true), kResultOk);
    EXPECT_EQ(joined->setProcessing(true), kResultOk);
}

namespace {

constexpr int kFrames = 65536, kLoopStart = 16384, kLoopEnd = kLoopStart + 128 * 100;

// A sine of 441 Hz at 44.1 kHz up to the loop's end (128 whole cycles from its start), then loud
// noise.
nlohmann::json loopWithNoiseAfterItsEnd()
{
    std::vector<float> audio(kFrames);
    uint32_t noise = 12345u;
    for (int t = 0; t < kFrames; ++t) {
        if (t < kLoopEnd) {
            audio[size_t(t)] = float(0.5 * std::sin(2.0 * M_PI * 441.0 * t / 44100.0));
        } else {
            noise = noise * 1664525u + 1013904223u;
            audio[size_t(t)] = float(int32_t(noise >> 8) - (1 << 23)) / float(1 << 23);
        }
    }
    return {{"plainParams", "default"},
            {"baseNote", 60},
            {"embedded_audio", {{"sampleRate", 44100}, {"data", {audio}}}}};
}

}  // namespace

// A looped sample with loud noise after the loop's end, played by oscillator A's sample kind at
// 12 to 36 semitones above its root at 48 kHz: every wrap hears only the loop, so
// the held note stays one clean tone (the levels of the sample's pyramid read near the loop's end
// would otherwise carry the noise beyond it into each wrap).
TEST_F(ProcessorHost, TransposedLoopHearsNothingBeyondItsEnd)
{
    constexpr double kRate = 48000.0;
    constexpr int32 kBlock = 512;
    const struct
    {
        const char* type;
        const char* state;
    } kinds[] = {{"kOsc_Sample", "SampleOsc0"}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.type);
        auto instrument = host(kInstrumentClass);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(instrument->saveState(bytes));
        nlohmann::json header, sound;
        ASSERT_TRUE(VellJson::readHeader(header, bytes.data(), bytes.size()));
        ASSERT_TRUE(VellJson::decompress(sound, bytes.data(), bytes.size()));
        nlohmann::json& slot = sound["Oscillator0"];
        slot["plainParams"] = {{"kParamType", kind.type},
                               {"kParamLoopMode", "kForward"},
                               {"kParamLoopStart", double(kLoopStart) / kFrames},
                               {"kParamLoopEnd", double(kLoopEnd) / kFrames}};
        slot[kind.state] = loopWithNoiseAfterItsEnd();
        ASSERT_TRUE(instrument->loadState(VellJson::compress(sound, header)));
        ASSERT_EQ(instrument->arrangeBuses({}, {SpeakerArr::kStereo}), kResultOk);
        ASSERT_EQ(instrument->setup(kRate, kBlock), kResultOk);
        ASSERT_EQ(instrument->activate(true), kResultOk);
        ASSERT_EQ(instrument->setProcessing(true), kResultOk);
        HostProcessData block({}, {2}, kBlock);
        for (const int16 semitones : {12, 18, 24, 30, 36}) {
            SCOPED_TRACE(semitones);
            const auto key = static_cast<int16>(60 + semitones);
            std::vector<float> left;
            for (int32 b = 0; b < 96; ++b) {
                block.beginBlock(kBlock);
                block.inputEvents().clear();
                Event e{};
                if (b == 0) {
                    e.type = Event::kNoteOnEvent;
                    e.noteOn = {0, key, 0.0f, 1.0f, 0, -1};
                    block.inputEvents().addEvent(e);
                } else if (b == 95) {
                    e.type = Event::kNoteOffEvent;
                    e.noteOff = {0, key, 0.0f, -1, 0.0f};
                    block.inputEvents().addEvent(e);
                }
                ASSERT_EQ(instrument->process(block), kResultOk);
                left.insert(left.end(), block.output(0, 0), block.output(0, 0) + kBlock);
            }
            // From a quarter second on (the envelope settled) to the note-off: the loop wraps
            // tens of times in that stretch even at the lowest key.
            const double cycles = 441.0 * std::exp2(semitones / 12.0) / kRate;
            const double db = testsupport::toneDepartureDb(left, 12000, 95 * kBlock, cycles);
            std::printf("%s +%d semitones: largest departure from the tone %.1f dB\n", kind.type, semitones,
                        db);
            EXPECT_LT(db, -60.0);
            // The release ends before the next note.
            for (int32 b = 0; b < 200; ++b) {
                block.beginBlock(kBlock);
                block.inputEvents().clear();
                ASSERT_EQ(instrument->process(block), kResultOk);
            }
        }
        instrument->setProcessing(false);
        instrument->activate(false);
    }
}
