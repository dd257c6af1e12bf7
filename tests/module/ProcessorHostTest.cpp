// The processor as a host meets it through the built bundle: buses, set-up, connection and the
// answer to the controller's poll.
#include "BundleSuite.h"

#include "sdk/vst3/hostprocessdata.h"
#include "sdk/vst3/ivstevents.h"
#include "sdk/vst3/stringconvert.h"
#include "sdk/vst3/vsttypes.h"
#include "source/Core/State/VellJson.h"
#include "source/DSP/Effects/FXType.h"
#include "tests/DSP/ProcessorTestMessage.h"
#include "tests/support/HarmonicSpectrum.h"
#include "tests/support/Sidebands.h"
#include "tests/support/ToneDeparture.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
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

// A Delay added to the effect's rack by the message the editor's "+ FX" menu sends, a click sent
// through it: in real time, once the processor's worker has taken the delay's pages (until then
// the rack passes the signal by it), the click comes back at the delay's time; offline the delay
// plays from the first click after the add, the same every time, as in real time.
TEST_F(ProcessorHost, ADelayAddedToTheRackEchoesInRealTimeOnceReadyAndOfflineAtOnceTheSameEveryTime)
{
    constexpr int32 kBlock = 512;
    constexpr int32 kBlocks = 220;  // 2.55 s at 44.1 kHz
    constexpr float kClick = 0.5f;
    const auto start = [&](int32 mode) {
        auto effect = host(kEffectClass);
        EXPECT_EQ(effect->arrangeBuses({SpeakerArr::kStereo}, {SpeakerArr::kStereo}), kResultOk);
        EXPECT_EQ(effect->setup(44100.0, kBlock, mode), kResultOk);
        EXPECT_EQ(effect->activate(true), kResultOk);
        EXPECT_EQ(effect->setProcessing(true), kResultOk);
        const FXRackMessageRecord record = fxRackRecord(FXRackMessageRecord::kInsert, 0, 0, kFXDelay, -1);
        EXPECT_EQ(effect->processorConnection()->notify(
                      TestMessage("FXRackMessage").record("FXRackMessage", record).get()),
                  kResultOk);
        return effect;
    };
    // The left output of a click in the first sample, then silence.
    const auto clickThrough = [&](OfflineHost& effect) {
        HostProcessData audio({2}, {2}, kBlock);
        std::vector<float> out;
        for (int32 b = 0; b < kBlocks; ++b) {
            audio.beginBlock(kBlock);
            for (int32 ch = 0; ch < 2; ++ch)
                std::fill(audio.input(0, ch), audio.input(0, ch) + kBlock, 0.0f);
            if (b == 0)
                audio.input(0, 0)[0] = audio.input(0, 1)[0] = kClick;
            EXPECT_EQ(effect.process(audio), kResultOk);
            out.insert(out.end(), audio.output(0, 0), audio.output(0, 0) + kBlock);
        }
        return out;
    };
    struct Echo
    {
        size_t at = 0;
        double level = -600.0;  // dB against the click
    };
    // The loudest sample more than 100 samples after the click (past the dry click).
    const auto echoOf = [&](const std::vector<float>& out) {
        Echo echo;
        float peak = 0.0f;
        for (size_t t = 100; t < out.size(); ++t)
            if (std::fabs(out[t]) > peak) {
                peak = std::fabs(out[t]);
                echo.at = t;
            }
        echo.level = 20.0 * std::log10(peak / kClick + 1e-30);
        return echo;
    };

    auto live = start(kRealtime);
    std::vector<float> heard;
    const auto end = std::chrono::steady_clock::now() + testsupport::scaledLimit(std::chrono::seconds(30));
    int32 probes = 0;
    // Until the worker is done, the click passes by the delay and nothing comes back.
    do {
        heard = clickThrough(*live);
        ++probes;
    } while (echoOf(heard).level < -40.0 && std::chrono::steady_clock::now() < end);
    const Echo liveEcho = echoOf(heard);

    auto bounce = start(kOffline);
    const std::vector<float> bounced = clickThrough(*bounce);
    auto again = start(kOffline);
    const std::vector<float> bouncedAgain = clickThrough(*again);
    const Echo bounceEcho = echoOf(bounced);
    std::printf("real time (probe %d): echo at %zu samples, %.2f dB; offline: at %zu, %.2f dB\n", probes,
                liveEcho.at, liveEcho.level, bounceEcho.at, bounceEcho.level);
    // The default time, a quarter note at the default 120 BPM (half a second), and the default wet
    // level through the delay's band-pass.
    EXPECT_NEAR(double(liveEcho.at), 22050.0, 8.0);
    EXPECT_GT(liveEcho.level, -20.0);
    EXPECT_LT(liveEcho.level, -10.0);
    EXPECT_EQ(bounceEcho.at, liveEcho.at);
    EXPECT_NEAR(bounceEcho.level, liveEcho.level, 0.01);
    EXPECT_EQ(bounced, bouncedAgain);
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
constexpr double kLoopRate = 48000.0;
constexpr int32 kLoopBlock = 512;

// A sine of 441 Hz at 44.1 kHz up to the loop's end (128 whole cycles from its start), then loud
// noise, or the sine going on (reading on past the end then reads what the wrap reads).
nlohmann::json loopedSine(bool noiseAfterTheEnd)
{
    std::vector<float> audio(kFrames);
    uint32_t noise = 12345u;
    for (int t = 0; t < kFrames; ++t) {
        if (t < kLoopEnd || !noiseAfterTheEnd) {
            audio[size_t(t)] = float(0.5 * std::sin(2.0 * M_PI * 441.0 * t / 44100.0));
        } else {
            noise = noise * 1664525u + 1013904223u;
            audio[size_t(t)] = float(int32_t(noise >> 8) - (1 << 23)) / float(1 << 23);
        }
    }
    return {{"baseNote", 60}, {"embedded_audio", {{"sampleRate", 44100}, {"data", {audio}}}}};
}

// Oscillator A of a fresh sound as `kind` (its type state's key `state`, with `stateParams`)
// playing `audio` with a forward loop over kLoopStart..kLoopEnd, and `slotParams` besides; the
// instrument set up and processing at 48 kHz.
void loadLoopedSound(OfflineHost& instrument, const char* kind, const char* state, nlohmann::json audio,
                     const nlohmann::json& slotParams = nlohmann::json::object(),
                     const nlohmann::json& stateParams = "default")
{
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(instrument.saveState(bytes));
    nlohmann::json header, sound;
    ASSERT_TRUE(VellJson::readHeader(header, bytes.data(), bytes.size()));
    ASSERT_TRUE(VellJson::decompress(sound, bytes.data(), bytes.size()));
    nlohmann::json& slot = sound["Oscillator0"];
    slot["plainParams"] = {{"kParamType", kind},
                           {"kParamLoopMode", "kForward"},
                           {"kParamLoopStart", double(kLoopStart) / kFrames},
                           {"kParamLoopEnd", double(kLoopEnd) / kFrames}};
    slot["plainParams"].update(slotParams);
    audio["plainParams"] = stateParams;
    slot[state] = std::move(audio);
    ASSERT_TRUE(instrument.loadState(VellJson::compress(sound, header)));
    ASSERT_EQ(instrument.arrangeBuses({}, {SpeakerArr::kStereo}), kResultOk);
    ASSERT_EQ(instrument.setup(kLoopRate, kLoopBlock), kResultOk);
    ASSERT_EQ(instrument.activate(true), kResultOk);
    ASSERT_EQ(instrument.setProcessing(true), kResultOk);
}

// The left output of `key` held for 95 blocks (about a second), its release played out after.
std::vector<float> heldNote(OfflineHost& instrument, int16 key)
{
    HostProcessData block({}, {2}, kLoopBlock);
    std::vector<float> left;
    for (int32 b = 0; b < 96 + 200; ++b) {
        block.beginBlock(kLoopBlock);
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
        EXPECT_EQ(instrument.process(block), kResultOk);
        if (b < 96)
            left.insert(left.end(), block.output(0, 0), block.output(0, 0) + kLoopBlock);
    }
    return left;
}

}  // namespace

namespace {

// The test sound's audio (as loopedSine with noise) as a 32-bit float wave file at `path`, and an
// instrument beside it of one region on middle C that loops it over the same frames.
std::string writeLoopedInstrument(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const std::vector<float> audio = loopedSine(true)["embedded_audio"]["data"][0].get<std::vector<float>>();
    std::ofstream wave(folder / "looped.wav", std::ios::binary);
    const auto put = [&wave](uint32_t value, int bytes) {
        for (int b = 0; b < bytes; ++b)
            wave.put(char((value >> (8 * b)) & 0xff));
    };
    const auto dataBytes = uint32_t(audio.size() * sizeof(float));
    wave << "RIFF";
    put(36 + dataBytes, 4);
    wave << "WAVEfmt ";
    put(16, 4);
    put(3, 2);  // IEEE float
    put(1, 2);
    put(44100, 4);
    put(44100 * 4, 4);
    put(4, 2);
    put(32, 2);
    wave << "data";
    put(dataBytes, 4);
    wave.write(reinterpret_cast<const char*>(audio.data()), std::streamsize(dataBytes));
    const std::filesystem::path sfz = folder / "looped.sfz";
    std::ofstream(sfz)
        << "<region> sample=looped.wav pitch_keycenter=60 loop_mode=loop_continuous loop_start=" << kLoopStart
        << " loop_end=" << kLoopEnd - 1 << "\n";
    return sfz.string();
}

}  // namespace

// A looped sample with loud noise after the loop's end, played at 12 to 36 semitones above its
// root at 48 kHz by oscillator A's sample kind and by its multisample kind (an instrument whose
// region loops the same frames, loaded in the background): every wrap hears only the loop, so the
// held note stays one clean tone (the levels of the sample's pyramid read near the loop's end
// would otherwise carry the noise beyond it into each wrap).
TEST_F(ProcessorHost, TransposedLoopHearsNothingBeyondItsEnd)
{
    for (const bool multisample : {false, true}) {
        const char* kind = multisample ? "multisample" : "sample";
        SCOPED_TRACE(kind);
        auto instrument = host(kInstrumentClass);
        if (multisample) {
            const std::string sfz = writeLoopedInstrument(home->path() / "looped");
            loadLoopedSound(*instrument, "kOsc_MultiSample", "MultiSampleOsc0", {{"sfzPath", sfz}});
            // The instrument's sample loads in the background; the controller's poll runs meanwhile.
            ASSERT_TRUE(testsupport::waitFor(
                [&] {
                    EXPECT_EQ(instrument->poll(), kResultOk);
                    const std::vector<float> left = heldNote(*instrument, 60);
                    return *std::max_element(left.begin(), left.end()) > 0.1f;
                },
                std::chrono::seconds(10)));
        } else {
            loadLoopedSound(*instrument, "kOsc_Sample", "SampleOsc0", loopedSine(true));
        }
        for (const int16 semitones : {12, 18, 24, 30, 36}) {
            SCOPED_TRACE(semitones);
            const std::vector<float> left = heldNote(*instrument, static_cast<int16>(60 + semitones));
            // From a quarter second on (the envelope settled) to the note-off: the loop wraps tens
            // of times in that stretch even at the lowest key.
            const double cycles = 441.0 * std::exp2(semitones / 12.0) / kLoopRate;
            const double db = testsupport::toneDepartureDb(left, 12000, 95 * kLoopBlock, cycles);
            std::printf("%s +%d semitones: largest departure from the tone %.1f dB\n", kind, semitones, db);
            EXPECT_LT(db, -60.0);
        }
        instrument->setProcessing(false);
        instrument->activate(false);
    }
}

// The granular kind with looping grains ("Loop Grains") plays the same loop with noise after its
// end, "Scan Key Track" off and at 100 %, an octave down and one to three octaves up. The grains
// that sound from the note-on as if launched before it ("Jump Start") have been through the loop
// as their steps would have, not on past its end. Grains are many tones at once, so each render
// is held against the same sound whose sample goes on as the loop after its end: with the grains'
// random draws alike, the two differ only where a grain hears past the loop. Measured: the
// loudest 10 ms of that difference against the reference's mean level.
TEST_F(ProcessorHost, LoopingGrainsHearNothingBeyondTheLoopsEnd)
{
    const nlohmann::json loopGrains = {{"kParamLoopGrains", 1}};
    for (const bool scanKeyTrack : {false, true})
        for (const int16 semitones : {-12, 12, 18, 24, 30, 36}) {
            const std::string name = std::string(scanKeyTrack ? "scan key track, " : "") +
                                     std::to_string(semitones) + " semitones";
            SCOPED_TRACE(name);
            const nlohmann::json slot = {{"kParamScanKeyTrack", scanKeyTrack ? 100 : 0}};
            std::vector<float> renders[2];
            for (const bool noise : {false, true}) {
                auto instrument = host(kInstrumentClass);
                loadLoopedSound(*instrument, "kOsc_Granular", "GranularOsc0", loopedSine(noise), slot,
                                loopGrains);
                renders[noise] = heldNote(*instrument, static_cast<int16>(60 + semitones));
                instrument->setProcessing(false);
                instrument->activate(false);
            }
            const std::vector<float>& clean = renders[0];
            const std::vector<float>& heard = renders[1];
            constexpr size_t kWindow = 480;
            double mean = 0.0, loudest = 0.0;
            size_t loudestAt = 0;
            for (size_t a = 0; a + kWindow <= clean.size(); a += kWindow) {
                double difference = 0.0;
                for (size_t t = a; t < a + kWindow; ++t) {
                    mean += double(clean[t]) * clean[t];
                    difference += (double(heard[t]) - clean[t]) * (double(heard[t]) - clean[t]);
                }
                if (difference > loudest) {
                    loudest = difference;
                    loudestAt = a;
                }
            }
            mean /= double(clean.size());
            const double db = 10.0 * std::log10(loudest / double(kWindow) / mean + 1e-30);
            std::printf("granular %s: loudest 10 ms beyond the loop %.1f dB at %.2f s, level %.1f dB\n",
                        name.c_str(), db, double(loudestAt) / kLoopRate, 10.0 * std::log10(mean + 1e-30));
            EXPECT_GT(mean, 1e-6);
            EXPECT_LT(db, -60.0);
        }
}

// A host makes oscillator A granular by automating its type: "Scan Key Track" stays as the sound
// had it, off by default and on (100 %) when it was on, in the processor's sound and in the sound
// itself, which plays as the same sound loaded as granular; the controller, shown the new type as
// a host shows it, keeps its value too.
TEST_F(ProcessorHost, ASlotMadeGranularByAutomationKeepsItsScanKeyTrack)
{
    constexpr ParamID kTypeA = 101000033;       // oscillator A's type: Granular at 3/4
    constexpr ParamID kScanKeyTrack = 1000015;  // oscillator A's "Scan Key Track", 0 to 100 %
    // A block carrying the host's type change, then the controller's poll (its timer's message,
    // which makes the grains of a slot turned granular), then note 72 held.
    const auto render = [&](OfflineHost& instrument, bool automated) {
        HostProcessData block({}, {2}, kLoopBlock);
        block.beginBlock(kLoopBlock);
        if (automated) {
            int32 index = 0;
            block.inputChanges().addParameterData(kTypeA, index)->addPoint(0, 0.75, index);
        }
        EXPECT_EQ(instrument.process(block), kResultOk);
        EXPECT_EQ(instrument.poll(), kResultOk);
        return heldNote(instrument, 72);
    };
    const auto slotParams = [](OfflineHost& instrument) {
        std::vector<uint8_t> bytes;
        nlohmann::json sound;
        EXPECT_TRUE(instrument.saveState(bytes));
        EXPECT_TRUE(VellJson::decompress(sound, bytes.data(), bytes.size()));
        return sound["Oscillator0"]["plainParams"];
    };
    // Rendered offline, as a bounce is: a slot made granular gets its grains when the poll asks
    // for them (in real time the storage worker makes them and the note is silent until it has).
    const auto renderOffline = [](OfflineHost& instrument) {
        ASSERT_EQ(instrument.setProcessing(false), kResultOk);
        ASSERT_EQ(instrument.activate(false), kResultOk);
        ASSERT_EQ(instrument.setup(kLoopRate, kLoopBlock, kOffline), kResultOk);
        ASSERT_EQ(instrument.activate(true), kResultOk);
        ASSERT_EQ(instrument.setProcessing(true), kResultOk);
    };
    std::vector<float> loaded[2];
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off (never set)");
        const nlohmann::json slot =
            on ? nlohmann::json{{"kParamScanKeyTrack", 100}} : nlohmann::json::object();
        auto reference = host(kInstrumentClass);
        loadLoopedSound(*reference, "kOsc_Granular", "GranularOsc0", loopedSine(false), slot);
        renderOffline(*reference);
        loaded[on] = render(*reference, false);

        auto automated = host(kInstrumentClass);
        loadLoopedSound(*automated, "kOsc_Sample", "SampleOsc0", loopedSine(false), slot);
        renderOffline(*automated);
        const std::vector<float> heard = render(*automated, true);
        const nlohmann::json saved = slotParams(*automated);
        EXPECT_EQ(saved.value("kParamType", nlohmann::json()), "kOsc_Granular") << saved.dump();
        EXPECT_EQ(saved.value("kParamScanKeyTrack", 0.0), on ? 100.0 : 0.0) << saved.dump();
        double difference = 0.0, level = 0.0;
        for (size_t t = 0; t < heard.size(); ++t) {
            difference = std::max(difference, double(std::fabs(heard[t] - loaded[on][t])));
            level = std::max(level, double(std::fabs(loaded[on][t])));
        }
        std::printf("Scan Key Track %s: automated to granular against loaded granular %.1f dB\n",
                    on ? "on" : "off", 20.0 * std::log10(difference / level + 1e-30));
        EXPECT_GT(level, 0.001);
        EXPECT_LT(difference, 1e-4 * level);

        auto joined = host(kInstrumentClass, OfflineHost::Peer::Controller);
        loadLoopedSound(*joined, "kOsc_Sample", "SampleOsc0", loopedSine(false), slot);
        ASSERT_TRUE(joined->moveStateToController());
        ASSERT_EQ(joined->controller()->setParamNormalized(kTypeA, 0.75), kResultOk);
        EXPECT_EQ(joined->controller()->getParamNormalized(kScanKeyTrack), on ? 1.0 : 0.0);
    }
    // The two settings sound apart at this key, so the comparison above tells them apart.
    double apart = 0.0;
    for (size_t t = 0; t < loaded[0].size(); ++t)
        apart = std::max(apart, double(std::fabs(loaded[0][t] - loaded[1][t])));
    EXPECT_GT(apart, 0.01);
}

// The arpeggiator on and MIDI Out switched on by the host inside the block of the held key's
// note-on (at the block's start or just before the note): the arpeggiator's first note goes out,
// its note-on in that block where the audio starts and its note-off with the same id after it,
// and so does every later one.
TEST_F(ProcessorHost, ArpeggiatorsFirstNoteGoesOutWhenMidiOutIsSwitchedOnInItsBlock)
{
    constexpr ParamID kArpOn = 12000000, kMidiOut = 100000025;
    constexpr int32 kBlock = 256, kOnBlock = 4, kOffBlock = 120;
    for (const int32 offset : {0, 2}) {
        SCOPED_TRACE(offset);
        auto instrument = host(kInstrumentClass);
        ASSERT_EQ(instrument->arrangeBuses({}, {SpeakerArr::kStereo}), kResultOk);
        ASSERT_EQ(instrument->setup(48000.0, kBlock), kResultOk);
        ASSERT_EQ(instrument->activate(true), kResultOk);
        ASSERT_EQ(instrument->setProcessing(true), kResultOk);
        HostProcessData block({}, {2}, kBlock);
        struct Sent
        {
            int32 block;
            Event event;
        };
        std::vector<Sent> sent;
        std::vector<float> left;
        for (int32 b = 0; b < kOffBlock + 40; ++b) {
            block.beginBlock(kBlock);
            block.inputEvents().clear();
            block.inputChanges().clearQueue();
            int32 index = 0;
            if (b == 0)
                block.inputChanges().addParameterData(kArpOn, index)->addPoint(0, 1.0, index);
            Event e{};
            if (b == kOnBlock) {
                block.inputChanges().addParameterData(kMidiOut, index)->addPoint(offset, 1.0, index);
                e.type = Event::kNoteOnEvent;
                e.sampleOffset = 3;
                e.noteOn = {0, 60, 0.0f, 1.0f, 0, -1};
                block.inputEvents().addEvent(e);
            } else if (b == kOffBlock) {
                e.type = Event::kNoteOffEvent;
                e.noteOff = {0, 60, 0.0f, -1, 0.0f};
                block.inputEvents().addEvent(e);
            }
            ASSERT_EQ(instrument->process(block), kResultOk);
            for (int32 i = 0; i < block.outputEvents().getEventCount(); ++i) {
                Event out{};
                block.outputEvents().getEvent(i, out);
                sent.push_back({b, out});
            }
            left.insert(left.end(), block.output(0, 0), block.output(0, 0) + kBlock);
        }
        size_t firstSound = 0;
        while (firstSound < left.size() && std::fabs(left[firstSound]) < 1e-4f)
            ++firstSound;
        std::printf(
            "MIDI Out on at %d: first note-on sent in block %d at %d, first sound in block %zu at %zu, "
            "%zu events\n",
            offset, sent.empty() ? -1 : sent[0].block, sent.empty() ? -1 : sent[0].event.sampleOffset,
            firstSound / kBlock, firstSound % kBlock, sent.size());
        ASSERT_GE(sent.size(), 4u);
        EXPECT_EQ(sent[0].block, kOnBlock);
        EXPECT_EQ(sent[0].event.sampleOffset, 3);
        EXPECT_EQ(firstSound / kBlock, size_t(kOnBlock));
        EXPECT_GE(firstSound % kBlock, 3u);
        // Note-on, note-off of the same note, and so on to the key's release.
        ASSERT_EQ(sent.size() % 2, 0u);
        for (size_t i = 0; i < sent.size(); i += 2) {
            SCOPED_TRACE(i);
            const Event& on = sent[i].event;
            const Event& off = sent[i + 1].event;
            ASSERT_EQ(on.type, Event::kNoteOnEvent);
            ASSERT_EQ(off.type, Event::kNoteOffEvent);
            EXPECT_EQ(on.noteOn.pitch, 60);
            EXPECT_EQ(off.noteOff.pitch, 60);
            EXPECT_EQ(off.noteOff.noteId, on.noteOn.noteId);
            EXPECT_LE(sent[i + 1].block, kOffBlock);
        }
        instrument->setProcessing(false);
        instrument->activate(false);
    }
}

namespace {

// The strongest component within two bins of carrier ± k × pace (k = 1..4) against the carrier, in
// dB, over a Blackman-Harris window of 32,768 samples of x from `start` (bins of rate / 32,768).
double sidebandsDb(const std::vector<float>& x, size_t start, double carrierHz, double paceHz, double rate)
{
    constexpr int kSize = 32768;
    std::vector<double> windowed(kSize);
    for (int i = 0; i < kSize; ++i) {
        const double t = 2.0 * M_PI * i / (kSize - 1);
        const double w =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        windowed[size_t(i)] = w * x[start + size_t(i)];
    }
    const double binHz = rate / kSize;
    const auto power = [&](int bin) {
        const double c = 2.0 * std::cos(2.0 * M_PI * bin / kSize);
        double s1 = 0.0, s2 = 0.0;
        for (const double v : windowed) {
            const double s0 = v + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return s1 * s1 + s2 * s2 - c * s1 * s2;
    };
    return testsupport::worstSidebandDb(power, binHz, carrierHz, paceHz);
}

}  // namespace

// A host moves a knob slowly: one automation point every 16 ms (every third block of 256),
// wherever in its block the point lands, through the processor's parameter changes. Oscillator A's
// sine at 440 Hz plays through filter 1 (a 24 dB low pass) while the cutoff moves, or straight out
// while its volume moves; the steps glide into one slope, so nothing sounds at 62.5 Hz around it.
TEST_F(ProcessorHost, AutomationStepsAtAnyBlockOffsetLeaveNoSidebands)
{
    constexpr double kRate = 48000.0;
    constexpr int32 kBlock = 256;
    // Filter 1's "Enable", type and cutoff, oscillator A's volume and the first routing slot's
    // destination (0: filter 1, 1/3: straight out), as the processor's parameter ids.
    constexpr ParamID kFilterOn = 2000000, kFilterType = 2000002, kCutoff = 2000003;
    constexpr ParamID kVolume = 1000001, kRoute = 109000003;
    constexpr double kLowPass24 = 7.0 / 106.0;
    struct Case
    {
        const char* name;
        ParamID id;
        double from;
        double to;
        int32 offset;
    };
    const Case cases[] = {
        {"cutoff at 0", kCutoff, 0.45, 0.55, 0},
        {"cutoff at 1", kCutoff, 0.45, 0.55, 1},
        {"cutoff at 64", kCutoff, 0.45, 0.55, 64},
        {"cutoff at 255", kCutoff, 0.45, 0.55, kBlock - 1},
        {"volume at 0", kVolume, 0.5, 0.9, 0},
        {"volume at 64", kVolume, 0.5, 0.9, 64},
        {"volume at 255", kVolume, 0.5, 0.9, kBlock - 1},
    };
    constexpr int32 kStepBlocks = 3;  // 768 samples: 16 ms
    constexpr int32 kFirstStep = 40;
    constexpr int32 kSteps = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool filtered = c.id == kCutoff;
        HostProcessData block({}, {2}, kBlock);
        const auto point = [&](ParamID id, int32 offset, double value) {
            int32 index = 0;
            IParamValueQueue* queue = block.inputChanges().addParameterData(id, index);
            ASSERT_NE(queue, nullptr);
            queue->addPoint(offset, value, index);
        };
        const auto start = [&](OfflineHost& instrument) {
            ASSERT_EQ(instrument.arrangeBuses({}, {SpeakerArr::kStereo}), kResultOk);
            ASSERT_EQ(instrument.setup(kRate, kBlock), kResultOk);
            ASSERT_EQ(instrument.activate(true), kResultOk);
            ASSERT_EQ(instrument.setProcessing(true), kResultOk);
        };
        // The sound is set up by the host's points and stored, and the render starts from it
        // loaded: a filter type the host changes fades in once its models are made off the audio
        // thread, which on a loaded machine may fall into the stretch measured.
        std::vector<uint8_t> sound;
        {
            auto setUp = host(kInstrumentClass);
            start(*setUp);
            block.beginBlock(kBlock);
            point(kFilterOn, 0, filtered ? 1.0 : 0.0);
            point(kFilterType, 0, kLowPass24);
            point(kRoute, 0, filtered ? 0.0 : 1.0 / 3.0);
            point(c.id, 0, c.from);
            ASSERT_EQ(setUp->process(block), kResultOk);
            ASSERT_TRUE(setUp->saveState(sound));
        }
        auto instrument = host(kInstrumentClass);
        ASSERT_TRUE(instrument->loadState(sound));
        start(*instrument);
        const auto valueAt = [&](int32 step) { return c.from + (c.to - c.from) * step / kSteps; };
        std::vector<float> left;
        for (int32 b = 0; b < 262; ++b) {  // 1.4 s
            block.beginBlock(kBlock);
            block.inputEvents().clear();
            block.inputChanges().clearQueue();
            if (b == 0) {
                Event on{};
                on.type = Event::kNoteOnEvent;
                on.noteOn.pitch = 69;
                on.noteOn.velocity = 1.0f;
                on.noteOn.noteId = -1;
                block.inputEvents().addEvent(on);
            }
            const int32 step = (b - kFirstStep) / kStepBlocks + 1;
            if (b >= kFirstStep && (b - kFirstStep) % kStepBlocks == 0 && step <= kSteps)
                point(c.id, c.offset, valueAt(step));
            ASSERT_EQ(instrument->process(block), kResultOk);
            left.insert(left.end(), block.output(0, 0), block.output(0, 0) + kBlock);
        }
        // From 8 steps in to well before the last.
        const double db =
            sidebandsDb(left, size_t(kFirstStep + 8 * kStepBlocks) * kBlock, 440.0, 62.5, kRate);
        std::printf("%s: sidebands %.1f dB\n", c.name, db);
        EXPECT_LT(db, -90.0);
        instrument->setProcessing(false);
        instrument->activate(false);
    }
}

namespace {

// The default table's saw (a rising ramp with its edge at half the cycle) through a Bend of
// working amount a: both halves of the cycle are ratios of linear functions of the phase.
double bentRamp(double p, double a)
{
    double w = p;
    if (p < 0.5)
        w = a * p / ((4.0 * a - 2.0) * p - a + 1.0);
    else if (p > 0.5)
        w = 0.5 * ((3.0 * a - 2.0) * (2.0 * p - 1.0) - a) / ((2.0 * a - 1.0) * (2.0 * p - 1.0) - a);
    return w < 0.5 ? 2.0 * w : 2.0 * w - 2.0;
}

// The harmonics of one cycle of the bent ramp (65,536 points, its alias far below the band's
// harmonics) from low to high Hz of a fundamental f0, against the fundamental, in dB.
double idealBentRampBandDb(double a, double f0, double low, double high)
{
    constexpr size_t kPoints = 65536;
    std::vector<float> cycle(kPoints);
    for (size_t t = 0; t < kPoints; ++t)
        cycle[t] = float(bentRamp(double(t) / double(kPoints), a));
    // One cycle: harmonic h is bin h, so a rate of kPoints x f0 puts it at h x f0.
    std::vector<float> twice(2 * kPoints);
    for (size_t t = 0; t < 2 * kPoints; ++t)
        twice[t] = cycle[t % kPoints];
    return testsupport::HarmonicSplit(twice, 0, 2 * kPoints, double(kPoints) * f0, f0)
        .harmonicBandDb(low, high);
}

}  // namespace

// Oscillator A's default table read through a Bend at 50 %, in both directions, over its saw and
// its square, at High (2x) and Ultra (4x) and 48 kHz: the levels of the table's pyramid follow the
// bent phase's local rate, so where the Bend speeds through an edge the read stays band-limited.
// What folds back into the band below 20 kHz stays at most -50 dB (High) and -60 dB (Ultra) from
// MIDI 36 to 96, and the bent saw keeps its top octave: its harmonics from 10 to 20 kHz stand to
// the ideal bent ramp's within 2 dB of where the unbent saw's stand to the ideal ramp's (the
// output's own slope near 20 kHz), which a level chosen for the Bend's fastest rate would dull.
TEST_F(ProcessorHost, BentSawsAndSquaresFoldNothingBackIntoTheBand)
{
    constexpr double kRate = 48000.0;
    constexpr int32 kBlock = 512;
    constexpr size_t kAnalysed = 32768;
    struct Table
    {
        const char* name;
        double position;
    };
    struct Bend
    {
        const char* name;
        const char* mode;
        double amount;  // the working amount at 50 %
    };
    struct Quality
    {
        const char* name;
        double oversampling;
        double bound;
    };
    const Table tables[] = {{"saw", 2.0 / 3.0}, {"square", 1.0}};
    // No warp first: the unbent saw's top octave is the measure of the others'.
    const Bend bends[] = {{"none", "kNoWarp", 0.5}, {"Bend+", "kBendPos", 0.3}, {"Bend-", "kBendNeg", 0.7}};
    const Quality qualities[] = {{"High", 1.0, -50.0}, {"Ultra", 2.0, -60.0}};
    std::map<std::string, double> unbentTop;  // by quality and key: the unbent saw's band - the ideal's
    for (const Table& table : tables)
        for (const Bend& bend : bends)
            for (const Quality& quality : qualities) {
                SCOPED_TRACE(std::string(table.name) + " " + bend.name + " " + quality.name);
                auto instrument = host(kInstrumentClass);
                std::vector<uint8_t> bytes;
                ASSERT_TRUE(instrument->saveState(bytes));
                nlohmann::json header, sound;
                ASSERT_TRUE(VellJson::readHeader(header, bytes.data(), bytes.size()));
                ASSERT_TRUE(VellJson::decompress(sound, bytes.data(), bytes.size()));
                sound["Global0"]["plainParams"] = {{"kParamOversampling", quality.oversampling}};
                sound["Oscillator0"]["WTOsc0"]["plainParams"] = {
                    {"kParamTablePos", table.position}, {"kParamWarpMenu", bend.mode}, {"kParamWarp", 0.5}};
                ASSERT_TRUE(instrument->loadState(VellJson::compress(sound, header)));
                ASSERT_EQ(instrument->arrangeBuses({}, {SpeakerArr::kStereo}), kResultOk);
                ASSERT_EQ(instrument->setup(kRate, kBlock), kResultOk);
                ASSERT_EQ(instrument->activate(true), kResultOk);
                ASSERT_EQ(instrument->setProcessing(true), kResultOk);
                HostProcessData block({}, {2}, kBlock);
                std::string line = std::string(table.name) + " " + bend.name + " " + quality.name + ":";
                std::string top = "  harmonics 10-20 kHz (ideal):";
                for (int16 key = 36; key <= 96; key += 12) {
                    SCOPED_TRACE(key);
                    // A quarter second for the attack, the analysed stretch, then the release.
                    const int32 held = int32((12000 + kAnalysed) / kBlock) + 1;
                    std::vector<float> left;
                    for (int32 b = 0; b < held + 200; ++b) {
                        block.beginBlock(kBlock);
                        block.inputEvents().clear();
                        Event e{};
                        if (b == 0) {
                            e.type = Event::kNoteOnEvent;
                            e.noteOn = {0, key, 0.0f, 1.0f, 0, -1};
                            block.inputEvents().addEvent(e);
                        } else if (b == held) {
                            e.type = Event::kNoteOffEvent;
                            e.noteOff = {0, key, 0.0f, -1, 0.0f};
                            block.inputEvents().addEvent(e);
                        }
                        ASSERT_EQ(instrument->process(block), kResultOk);
                        if (b < held)
                            left.insert(left.end(), block.output(0, 0), block.output(0, 0) + kBlock);
                    }
                    const double f0 = 440.0 * std::exp2((key - 69) / 12.0);
                    const testsupport::HarmonicSplit split(left, 12000, kAnalysed, kRate, f0);
                    const double foreign = split.foreignDb(20000.0);
                    char text[64];
                    std::snprintf(text, sizeof text, " %d %.1f dB", key, foreign);
                    line += text;
                    EXPECT_LT(foreign, quality.bound);
                    if (std::string(table.name) == "saw") {
                        const double band = split.harmonicBandDb(10000.0, 20000.0);
                        const double ideal = idealBentRampBandDb(bend.amount, f0, 10000.0, 20000.0);
                        std::snprintf(text, sizeof text, " %d %.1f (%.1f) dB", key, band, ideal);
                        top += text;
                        const std::string at = std::string(quality.name) + std::to_string(key);
                        if (std::string(bend.mode) == "kNoWarp")
                            unbentTop[at] = band - ideal;
                        else
                            EXPECT_GT(band - ideal, unbentTop[at] - 2.0);
                    }
                }
                std::printf("%s\n", line.c_str());
                if (std::string(table.name) == "saw")
                    std::printf("%s\n", top.c_str());
                instrument->setProcessing(false);
                instrument->activate(false);
            }
}
