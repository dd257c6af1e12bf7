// The processor's state through the test host: what getState writes (read back with the zstd,
// CBOR and jq tools), what setState takes back, and the states it refuses whole.
#include "tests/DSP/State/StateTestSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ContainerBytes.h"
#include "tests/support/ContainerTools.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/WaitFor.h"
#include "tests/support/BinaryTempHome.h"

#include "source/Core/Messages/MessageIds.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/Voices/Voice.h"
#include "source/Modules/Clips/MidiClip.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace vst3;
using nlohmann::json;
using statetest::ConnectedProcessor;
using statetest::containerOf;
using statetest::payloadOf;

namespace {

// The size of this text is compared with "tuningData", which stores one number for each byte.
constexpr const char* kTuningText = "[Tuning]\nnote 69 = 6890\n";

// Binary mode keeps the byte count as given. The stream is a temporary that closes at the end of
// its statement, so the file is complete before its path is handed on.
std::string writeFile(const std::string& name, const std::string& bytes)
{
    const std::filesystem::path path = testsupport::scratchDir("norva_state_") / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

using testsupport::payloadThroughTools;

// Edits of every kind that the sound keeps: Global values, oscillator slots and types, a filter,
// a modulation slot, an LFO curve, the scalar curves, the tuning, MPE and an effect.
void editSound(ConnectedProcessor& p)
{
    // The order matters: direct edits come first, then the tuning message, and last a payload that
    // holds all of them plus a note curve and an effect. That payload is loaded back, so callers
    // get a sound that has already been through one load.
    NorvaDSP& dsp = *p.dsp;
    dsp.setParamNormalized(NorvaDSP::kParamMasterVolume, 0.3, 0);
    dsp.setParamNormalized(NorvaDSP::kParamMonoToggle, 1.0, 0);
    dsp.oscillator(1).setParamNormalized(OscState::kParamEnable, 1.0, 0);
    dsp.oscillator(1).setParamPlain(OscState::kParamType, 2.0);
    dsp.voiceFilter(0).setParamNormalized(1, 0.7, 0);
    // Slot 0 plays three frames of the user's own, stored in the sound.
    std::vector<float> frames(3 * 2048);
    // Each frame is 2048 samples, 6144 in all. One frame advances the sine by 0.37 * 2048 = 757.76
    // radians, about 120.6 turns, so the frames start at different phases and mixed-up frames
    // would not compare equal.
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)) * 0.9);
    WTOscState& table = *dsp.oscillator(0).wavetable();
    table.table().replaceFrames(frames.data(), 3);
    // Marks the frames as the sound's own. The round trip then expects 3 * 2048 values under
    // "embeddedWTData".
    table.setTableModified(true);
    ModSlot& slot = dsp.modMatrix().slot(3);
    // The slot points at the same filter parameter that was edited above, so a value and its
    // modulation travel together.
    slot.setSource(5);
    slot.setDestination(&dsp.voiceFilter(0), 1);
    slot.setParamNormalized(ModSlot::kParamAmount, 0.8, 0);
    LFOState& lfo = dsp.lfo(2);
    lfo.curve.yVals[1] = 0.25;
    lfo.curve.curveVals[0] = 0.8;
    dsp.setMPEEnabled(true);
    // Differs from the 48 that a load without this key sets, so a lost value cannot pass for a
    // kept one.
    dsp.setMPEPitchBendRange(24);

    OutgoingMessage tuning(p.controller.get(), msg::kTuning);
    // The tuning takes its name from the file name without its extension, which the tests find
    // again as "tuningName".
    tuning.setString(msg::kFilePath, writeFile("Werckmeister III.tun", kTuningText).c_str());
    tuning.send();

    json payload = p.payload();
    // Three points go with numPoints 2, the index of the last one.
    payload["scalars"]["note"] = {{"xVals", {0.0, 0.4, 1.0}},
                                  {"yVals", {1.0, 0.5, 0.0}},
                                  {"curveVals", {0.5, 0.3, 0.5}},
                                  {"numPoints", 2},
                                  {"legato", false}};
    payload["FXRack0"]["FX"] = json::array({{{"type", 0}}});
    ASSERT_EQ(p.load(payload), kResultOk);
}

}  // namespace

TEST(ProcessorState, RoundTripGivesTheSamePayloadThroughTheTools)
{
    // The untouched sound and the edited one take the same path; the branch at the end checks what
    // tells them apart.
    for (const bool edited : {false, true}) {
        ConnectedProcessor first;
        if (edited)
            editSound(first);
        const std::vector<uint8_t> written = first.state();

        json header;
        ASSERT_TRUE(VellJson::readHeader(header, written.data(), written.size()));
        EXPECT_EQ(header["product"], "Norva2");
        EXPECT_EQ(header["productVersion"], "2.0.19");
        // The type is checked apart from the value because the JSON library treats the integer 7
        // and the float 7.0 as equal.
        EXPECT_TRUE(header["version"].is_number_float());
        EXPECT_EQ(header["version"].get<double>(), 7.0);
        EXPECT_EQ(header["component"], "processor");

        ConnectedProcessor second;
        // The state goes into a new processor, so whatever it writes again must have come from
        // these bytes.
        ASSERT_EQ(second.load(written), kResultOk);
        EXPECT_EQ(second.alerts(), 0u);
        const std::vector<uint8_t> again = second.state();
        // Both states are turned into text by the same outside tools, so a mistake that the reader
        // and writer share cannot hide a difference.
        const std::string before = payloadThroughTools(written, edited ? "edited1" : "default1");
        const std::string after = payloadThroughTools(again, edited ? "edited2" : "default2");
        // If the tools failed on both states, two empty texts would compare equal, so emptiness is
        // ruled out first.
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(before, after) << (edited ? "edited" : "default");

        const json payload = json::parse(after);
        EXPECT_EQ(payload["component"], "processor");
        EXPECT_EQ(payload["version"], 7.0);
        // Also holds when "plainParams" is the text "default", since contains() is false for a
        // value that is not an object.
        EXPECT_FALSE(payload["Global0"]["plainParams"].contains("kParamPitchBendAuto"));
        if (edited) {
            // Arrays compare in order, so the order of the tags is checked too. Several come
            // straight from editSound: the tuning file gives "Custom-Tuning" and the mono switch
            // gives "Mono" in place of "Poly".
            EXPECT_EQ(payload["tags"],
                      json({"Custom-Tuning", "Wavetable", "Sample", "Embedded-Data", "Mono"}));
            EXPECT_EQ(payload["tuningName"], "Werckmeister III");
            EXPECT_EQ(payload["tuningData"].size(), std::string(kTuningText).size());
            EXPECT_EQ(payload["mpeEnabled"], true);
            EXPECT_EQ(payload["mpePitchBendRange"], 24);
            EXPECT_EQ(payload["ModSlot3"]["destModuleTypeString"], "VoiceFilter");
            EXPECT_EQ(payload["FXRack0"]["FX"].size(), 1u);
            EXPECT_EQ(payload["scalars"]["note"]["numPoints"], 2);
            EXPECT_EQ(second.dsp->tuningName(), "Werckmeister III");
            EXPECT_EQ(second.dsp->fxRack(0).entryCount(), 1);
            // Three frames of 2048 samples, 6144 values in one flat list.
            EXPECT_EQ(payload["Oscillator0"]["WTOsc0"]["embeddedWTData"].size(), 3u * 2048u);
            EXPECT_EQ(second.dsp->oscillator(0).wavetable()->frameCount(), 3);
        } else {
            EXPECT_EQ(payload["tags"], json({"Wavetable", "Poly"}));
            EXPECT_FALSE(payload.contains("tuningData"));
        }
    }
}

TEST(ProcessorState, MultisampleInstrumentsTravelInTheHostStateWithTheirAudio)
{
    // An SFZ over two sox-made samples in slot B, its audio embedded.
    const auto folder = testsupport::scratchDir("norva_state_multisample_") / "Drums";
    std::filesystem::create_directories(folder);
    // One stereo and one mono sample of different lengths, so mixed-up channels or lengths would
    // show.
    const struct
    {
        const char* name;
        int channels;
        const char* synth;
    } samples[] = {{"kick.wav", 2, "800s sine 60"}, {"hat.wav", 1, "300s whitenoise"}};
    for (const auto& sample : samples) {
        // The "s" makes sox count samples: 800s is 800 frames, whatever the rate. The quotes keep
        // the path in one piece, and a missing sox makes the assertion below fail.
        const std::string command = "sox -n -r 48000 -b 16 -c " + std::to_string(sample.channels) + " '" +
                                    (folder / sample.name).string() + "' synth " + sample.synth +
                                    " vol 0.5 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    const std::string sfz = (folder / "Drums.sfz").string();
    // The sample names are relative and are found beside the SFZ file. The kick comes first, so it
    // is region 0 below.
    std::ofstream(sfz) << "<region> sample=kick.wav key=36\n<region> sample=hat.wav key=42\n";
    statetest::ConnectedProcessor p;
    MultiSampleOscState& saved = *p.dsp->oscillator(1).multiSample();
    ASSERT_TRUE(saved.loadSfz(sfz));
    // Samples load on other threads, so the audio has to be complete before the payload is
    // written.
    saved.waitForLoading();
    // With the flag set, the payload carries the SFZ text and the audio beside the path.
    saved.setContentFlag(true);

    const json payload = p.payload();
    const json& node = payload.at("Oscillator1").at("MultiSampleOsc1");
    EXPECT_EQ(node.at("sfzPath"), sfz);
    EXPECT_FALSE(node.at("embedded_sfz").get<std::string>().empty());
    // "data" holds one list for each channel: two for the stereo kick, and for the mono hat a
    // first list of 300 samples.
    EXPECT_EQ(node.at("embedded_audio").at("kick.wav").at("data").size(), 2u);
    EXPECT_EQ(node.at("embedded_audio").at("hat.wav").at("data").at(0).size(), 300u);
    EXPECT_TRUE(saved.instrumentInJson);

    // Another processor restores both samples from the state alone.
    std::filesystem::remove(folder / "kick.wav");
    std::filesystem::remove(folder / "hat.wav");
    statetest::ConnectedProcessor q;
    ASSERT_EQ(q.load(payload), kResultOk);
    MultiSampleOscState& restored = *q.dsp->oscillator(1).multiSample();
    // The restored audio is also loaded in the background, so failures and frames can be read only
    // after this wait.
    restored.waitForLoading();
    EXPECT_EQ(restored.failedSamples(), 0);
    // The instrument being played must already be the one just loaded, since the regions below are
    // read through it.
    ASSERT_EQ(restored.playedInstrument(), restored.instrument().get());
    const libsfz::Sample& kick = *restored.playedInstrument()->regions()[0].sample;
    const libsfz::Sample& original = *saved.instrument()->regions()[0].sample;
    EXPECT_EQ(kick.channels, 2);
    ASSERT_EQ(kick.frames, 800);
    // An exact comparison: embedding may not round the samples. The right channel also shows that
    // the second list was not replaced by the first.
    EXPECT_TRUE(std::equal(kick.right.data(0), kick.right.data(0) + 800, original.right.data(0)));
    // Writing the restored sound again gives the same audio, so repeated saves do not drift.
    EXPECT_EQ(q.payload().at("Oscillator1").at("MultiSampleOsc1").at("embedded_audio"),
              node.at("embedded_audio"));
}

TEST(ProcessorState, EffectVariantWritesItsProduct)
{
    // The argument selects the effect variant. Its product name must stand in both the header and
    // the payload, and the variant has to accept its own state.
    ConnectedProcessor effect(true);
    const std::vector<uint8_t> written = effect.state();
    json header;
    ASSERT_TRUE(VellJson::readHeader(header, written.data(), written.size()));
    EXPECT_EQ(header["product"], "Norva2FX");
    EXPECT_EQ(payloadOf(written)["product"], "Norva2FX");
    ASSERT_EQ(effect.load(written), kResultOk);
}

TEST(ProcessorState, NullStreamsAreInvalidArguments)
{
    ConnectedProcessor p;
    // A null stream is a mistake of the caller and not a bad sound, so it gets its own result code
    // and raises no alert.
    EXPECT_EQ(p.dsp->getState(nullptr), kInvalidArgument);
    EXPECT_EQ(p.dsp->setState(nullptr), kInvalidArgument);
    EXPECT_EQ(p.alerts(), 0u);
}

TEST(ProcessorState, RefusedStatesChangeNothingAndAlertOnce)
{
    ConnectedProcessor p;
    editSound(p);
    const std::vector<uint8_t> good = p.state();
    const json base = payloadOf(good);
    // Copies the good payload, applies one edit and packs the result again, so the container is
    // well formed and the edit is the reason for the refusal.
    const auto edited = [&](auto&& edit) {
        json payload = base;
        edit(payload);
        return containerOf(payload);
    };
    auto damaged = [&](size_t offset) {
        std::vector<uint8_t> bytes = good;
        // 0x5A has four bits set and XOR flips them, so the byte changes whatever it was: 0x00
        // becomes 0x5A and 0x5A becomes 0x00.
        bytes[offset] ^= 0x5A;
        return bytes;
    };
    // The header's length is a little-endian 64-bit number at offset 9, and the header starts at
    // 17. With a header of 100 bytes the size field is at 117, and the codec field follows its
    // four bytes at 121.
    uint64_t headerLength = 0;
    for (int i = 0; i < 8; ++i)
        headerLength |= uint64_t{good[9 + static_cast<size_t>(i)]} << (8 * i);
    const size_t sizeField = 17 + static_cast<size_t>(headerLength);
    // A size field claiming less than the document holds (a larger claim only reserves more room).
    const auto shrunkSize = [&] {
        // Reads the little-endian size, halves it and writes it back the same way: a document of
        // 6000 bytes then claims 3000.
        std::vector<uint8_t> bytes = good;
        uint32_t size = 0;
        for (size_t i = 0; i < 4; ++i)
            size |= uint32_t{bytes[sizeField + i]} << (8 * i);
        size /= 2;
        for (size_t i = 0; i < 4; ++i)
            bytes[sizeField + i] = static_cast<uint8_t>(size >> (8 * i));
        return bytes;
    };

    // The lists agree with each other and with numPoints, which is the index of the last point, so
    // the length alone makes this curve unacceptable.
    json curve481 = {{"numPoints", 480}};
    curve481["xVals"] = std::vector<double>(481, 0.5);
    curve481["yVals"] = std::vector<double>(481, 0.5);
    curve481["curveVals"] = std::vector<double>(481, 0.5);
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"zero bytes", {}},
        {"damaged size field", shrunkSize()},
        {"damaged codec field", damaged(sizeField + 4)},
        {"no component", edited([](json& j) { j.erase("component"); })},
        {"controller state",
         [&] {
             // The component is changed in the payload and named to containerOf as well, so the
             // two agree and the state is refused for being the controller's.
             json controllerState = base;
             controllerState["component"] = "controller";
             return containerOf(controllerState, "controller");
         }()},
        {"an array payload", containerOf(json::array({1, 2, 3}))},
        {"another product", edited([](json& j) { j["product"] = "Other"; })},
        {"version 7.0001", edited([](json& j) { j["version"] = 7.0001; })},
        {"version -1", edited([](json& j) { j["version"] = -1.0; })},
        {"no version", edited([](json& j) { j.erase("version"); })},
        {"productVersion 2.0.20", edited([](json& j) { j["productVersion"] = "2.0.20"; })},
        {"productVersion 2.1.0", edited([](json& j) { j["productVersion"] = "2.1.0"; })},
        {"tuningData a string", edited([](json& j) { j["tuningData"] = "[Tuning]"; })},
        {"tuning byte 256", edited([](json& j) { j["tuningData"][0] = 256; })},
        {"slot source an object", edited([](json& j) {
             j["ModSlot3"]["source"] = {{"id", 5}};
         })},
        {"481-point curve", edited([&](json& j) { j["LFO2"]["curveData"] = curve481; })},
        {"effect type a string", edited([](json& j) { j["FXRack0"]["FX"][0]["type"] = "0"; })},
        {"activeClips an object", edited([](json& j) {
             j["ClipPlayer0"]["activeClips"] = {{"3", 1}};
         })},
        {"activeClips holding a name", edited([](json& j) {
             j["ClipPlayer0"]["activeClips"] = {3, "five"};
         })},
        {"clip note length a string", edited([](json& j) {
             j["MidiClip2"]["clip"] = {
                 {"notes", {{{"noteNum", 60}, {"timeStamp", 0.0}, {"length", "long"}}}}};
         })},
        {"arp clip note number a string", edited([](json& j) {
             j["ArpClip7"]["clip"] = {{"notes", {{{"noteNum", "C3"}, {"timeStamp", 0.0}, {"length", 1.0}}}}};
         })},
        {"old distortion value a string", edited([](json& j) {
             // Version 6.0 is old enough to be accepted as such, so the text value has to be
             // caught while an older sound is being read.
             j["version"] = 6.0;
             j["FXRack0"]["FX"][0]["FXDistortion"] = {{"plainParams", {{"kParamFreq", "high"}}}};
         })},
    };
    // alerts() starts over with each call, so 1 means one alert for this load and not a running
    // total.
    for (const auto& c : cases) {
        EXPECT_EQ(p.load(c.bytes), kResultFalse) << c.what;
        EXPECT_EQ(p.alerts(), 1u) << c.what;
    }
    // Cuts the state after 0, 10, 20 and so on bytes, always short of its full size: a state of 25
    // bytes would be tried at 0, 10 and 20. The cuts fall in the header as well as in the packed
    // payload.
    for (size_t cut = 0; cut < good.size(); cut += 10) {
        EXPECT_EQ(p.load(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))),
                  kResultFalse)
            << cut;
        // Stops at the first wrong count, since the later cuts would mostly repeat the same
        // failure.
        ASSERT_EQ(p.alerts(), 1u) << cut;
    }
    // Compared once after all cases and cuts, so it also catches small changes that add up over
    // many refusals.
    EXPECT_EQ(p.payload(), base);
}

// Payloads that announce counts and sizes no state holds, and small states that would decode into
// much work, are refused within a second, each in a child whose peak memory is measured, and
// leave the sound as it was.
TEST(ProcessorState, HostileContainersAreRefusedWithinBoundedMemory)
{
    ConnectedProcessor p;
    editSound(p);
    const json base = p.payload();
    for (const testsupport::HostileContainer& c : testsupport::hostileContainers()) {
        // The load and its checks run in the child, whose exit code tells what went wrong: 2 when
        // the state was accepted, 4 when it took too long, 3 when the alert or the sound was
        // wrong. _exit leaves without running the destructors and exit handlers copied from the
        // parent.
        const int64_t growth = testsupport::reportedPeakMemoryGrowth("setState: " + c.what, [&] {
            const auto start = std::chrono::steady_clock::now();
            if (p.load(c.bytes) != kResultFalse) {
                _exit(2);
            }
            // The clock is read before the payload is written and compared, so that work does not
            // count as loading time.
            if (std::chrono::steady_clock::now() - start > testsupport::refusalLimit())
                _exit(4);  // the caller's thread was held past a second
            // The sound has to be compared here: a change made in the child never reaches the
            // parent's processor.
            if (p.alerts() != 1 || p.payload() != base)
                _exit(3);
        });
        EXPECT_GE(growth, 0) << c.what;
        // 256 << 20 is 268435456, or 256 MiB counted in bytes.
        EXPECT_LT(growth, 256 << 20) << c.what;
    }
    EXPECT_EQ(p.payload(), base);
}

// Files named by a state that are no regular files (a FIFO without a writer, devices, a link
// loop) load as missing files, and SFZ texts that include themselves within the instrument's
// limits, without blocking.
TEST(ProcessorState, StatesNamingSpecialFilesLoadThemAsMissing)
{
    const std::filesystem::path folder = testsupport::scratchDir("norva_state_special_");
    const std::string fifo = (folder / "Table.wav").string();
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so a plain open would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string loop = (folder / "Loop.wav").string();
    // The link names itself, so following it fails in the system instead of reaching a file.
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    const std::string sfz = (folder / "Bomb.sfz").string();
    // The file includes itself three times, so the work would triple with each level: 3, 9, 27,
    // and 243 at the fifth. Only the loader's limits end that. The other lines name devices and
    // the FIFO, both as samples and as includes.
    std::ofstream(sfz)
        << "<region> sample=/dev/zero\n<region> sample=/dev/urandom\n<region> sample=Table.wav\n"
           "#include \"Bomb.sfz\"\n#include \"Bomb.sfz\"\n#include \"Bomb.sfz\"\n"
           "#include \"/dev/zero\"\n#include \"Table.wav\"\n";
    struct Case
    {
        const char* what;
        const char* slot;
        const char* module;
        json node;
    };
    // The last case carries its SFZ text in the state, yet that text includes the file on disk, so
    // both sources meet in one load.
    const Case cases[] = {
        {"wavetable FIFO", "Oscillator0", "WTOsc0", {{"pathToWT", fifo}}},
        {"wavetable /dev/zero", "Oscillator0", "WTOsc0", {{"pathToWT", "/dev/zero"}}},
        {"wavetable link loop", "Oscillator0", "WTOsc0", {{"pathToWT", loop}}},
        {"SFZ file of devices and self-includes", "Oscillator1", "MultiSampleOsc1", {{"sfzPath", sfz}}},
        {"embedded SFZ of devices and self-includes",
         "Oscillator1",
         "MultiSampleOsc1",
         {{"sfzPath", sfz}, {"embedded_sfz", "<region> sample=/dev/zero\n#include \"Bomb.sfz\"\n"}}},
    };
    // The loads run in this process (the sample loads run on the shared loading threads, which a
    // forked child would not have); each is timed for the record.
    ConnectedProcessor p;
    const json base = p.payload();
    // What the loads leave: missing tables keep their paths; the instrument's includes end at the
    // limits and no device was read as a sample.
    for (const Case& c : cases) {
        // Each case starts again from the untouched payload and replaces one oscillator node.
        json payload = base;
        payload[c.slot][c.module] = c.node;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(p.load(payload), kResultOk) << c.what;
        // Samples arrive from the loading threads, so neither the time nor the instrument is final
        // before this wait.
        p.dsp->oscillator(1).multiSample()->waitForLoading();
        std::printf("setState: %-42s loaded in %.3f s\n", c.what,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (std::string(c.module) == "WTOsc0") {
            const WTOscState& table = *p.dsp->oscillator(0).wavetable();
            // The load as a whole succeeds, the table is marked as missing and still has four
            // frames to play. The path stays in the payload, so saving the sound again does not
            // lose the reference to the file.
            EXPECT_TRUE(table.isFileMissing()) << c.what;
            EXPECT_EQ(table.frameCount(), 4) << c.what;
            EXPECT_EQ(p.payload()["Oscillator0"]["WTOsc0"]["pathToWT"], c.node["pathToWT"]) << c.what;
            continue;
        }
        MultiSampleOscState& instrument = *p.dsp->oscillator(1).multiSample();
        ASSERT_TRUE(instrument.instrument()) << c.what;
        const libsfz::Sound& sound = *instrument.instrument();
        // The number of regions shows that the includes stopped at the limit.
        EXPECT_LE(sound.regions().size(), libsfz::Sound::kMaxRegions) << c.what;
        // The samples keep their entries, but with no frames: nothing was read from a device or
        // the FIFO.
        for (const auto& [path, sample] : sound.samples())
            EXPECT_EQ(sample->frames, 0) << c.what << ": " << path;
    }
}

TEST(ProcessorState, VersionsWithinRangeLoad)
{
    ConnectedProcessor p;
    const json base = p.payload();
    // These values lie just inside the limits that the refusal test crosses: 7.00001 loads while
    // 7.0001 does not, and 2.0.19 loads while 2.0.20 does not. A null value stands for a missing
    // key.
    const struct
    {
        const char* what;
        const char* key;
        json value;
    } cases[] = {
        {"version 7.00001", "version", 7.00001},
        {"productVersion 1.9.99", "productVersion", "1.9.99"},
        {"productVersion 2.0.19", "productVersion", "2.0.19"},
        {"no productVersion", "productVersion", nullptr},
    };
    for (const auto& c : cases) {
        json payload = base;
        // The key is erased and not set to null, because a null in the payload would be a value of
        // the wrong kind and not an absent one.
        if (c.value.is_null())
            payload.erase(c.key);
        else
            payload[c.key] = c.value;
        EXPECT_EQ(p.load(payload), kResultOk) << c.what;
        EXPECT_EQ(p.alerts(), 0u) << c.what;
    }
}

TEST(ProcessorState, ProcessorKeysTakeTheirDefaults)
{
    ConnectedProcessor p;
    editSound(p);
    const json base = p.payload();

    // The two missing keys behave differently. Without "scalars" the processor keeps the curves it
    // has, while a missing bend range goes back to 48 and does not keep the 24 set by editSound.
    json noScalars = base;
    noScalars.erase("scalars");
    noScalars.erase("mpePitchBendRange");
    ASSERT_EQ(p.load(noScalars), kResultOk);
    EXPECT_EQ(p.payload()["scalars"], base["scalars"]);
    EXPECT_EQ(p.payload()["mpePitchBendRange"], 48);

    // When "scalars" is there but lacks "note", that curve is emptied, while "velo", which is
    // still listed, keeps its value.
    json noNote = base;
    noNote["scalars"].erase("note");
    ASSERT_EQ(p.load(noNote), kResultOk);
    EXPECT_EQ(p.payload()["scalars"]["note"], json::object());
    EXPECT_EQ(p.payload()["scalars"]["velo"], base["scalars"]["velo"]);
}

// The Global values a load reads reach the voices once, when the load ends, and a slot that names
// no destination parameter is reset while the unused ones stay as they were read.
TEST(ProcessorState, LoadedGlobalValuesAndUnusedSlotsSettleAtTheEnd)
{
    ConnectedProcessor p;
    const json base = p.payload();
    // The key is looked up by the parameter's index, so the test follows the name table.
    const std::string oversampling = p.dsp->paramNames->paramNameAt(NorvaDSP::kParamOversampling);
    // The stored value is an exponent: 0, 1 and 2 give factors 1, 2 and 4. The voices stop at two
    // sub-samples, so 2.0 gives a factor of 4 but still 2 in each voice.
    struct Case
    {
        double oversampling;
        int32_t factor;
        int32_t voiceSubSamples;
    };
    // Neighbouring cases have different factors, so a value left over from the load before would
    // be noticed.
    for (const Case& c : {Case{2.0, 4, 2}, Case{0.0, 1, 1}, Case{1.0, 2, 2}}) {
        SCOPED_TRACE(c.oversampling);
        json payload = base;
        json& global = payload["Global0"]["plainParams"];
        // An untouched module writes its parameters as the text "default", which cannot take a
        // key, so it is replaced by an object first.
        if (!global.is_object())
            global = json::object();  // "default": missing values take their defaults
        global[oversampling] = c.oversampling;
        payload["ModSlot9"]["source"] = {5, 0};  // a source without a destination
        ASSERT_EQ(p.load(payload), kResultOk);
        EXPECT_EQ(p.dsp->oversamplingFactor(), c.factor);
        EXPECT_EQ(p.dsp->voiceSubSamples(), c.voiceSubSamples);
        // The voices hold their own copy of the value, so two that lie far apart are asked.
        for (int32_t v : {0, 31})
            EXPECT_EQ(p.dsp->voice(v).subSamples(), c.voiceSubSamples);
        // Slot 9 lost its source because it had no destination. Slot 10 was never used and must be
        // written exactly as before.
        EXPECT_EQ(p.dsp->modMatrix().slot(9).source(), 0);
        EXPECT_TRUE(p.dsp->modMatrix().slot(10).isEmpty());
        EXPECT_EQ(p.payload()["ModSlot10"], base["ModSlot10"]);
    }
}

TEST(ProcessorState, VoicesTakeTheFilterModulesPoleZeroSets)
{
    ConnectedProcessor first;
    // Differs from the default set and goes into one place, set 2 of filter 1, so the checks can
    // tell the right place from its neighbours.
    VellFilterPZData set;
    set.gain = 0.75f;
    set.types[0] = VellFilterPZData::kLPF;
    set.fp[0] = 0.3f;
    first.dsp->voiceFilter(1).setPZData(2, set);
    ConnectedProcessor second;
    // Written before the load, so it still describes the default sound that is loaded again at the
    // end.
    const std::vector<uint8_t> plain = second.state();
    ASSERT_EQ(second.load(first.state()), kResultOk);
    // Each voice has filters of its own, so all of them are checked, along with another set of the
    // same filter and the same set of the other filter, which must stay at the default.
    for (int32_t v = 0; v < NorvaDSP::kNumVoices; ++v) {
        const Voice& voice = second.dsp->voice(v);
        ASSERT_NE(voice.filter(1), nullptr);
        EXPECT_TRUE(voice.filter(1)->pzSet(2) == set) << v;
        EXPECT_TRUE(voice.filter(1)->pzSet(1) == getDefaultPZData()) << v;
        EXPECT_TRUE(voice.filter(0)->pzSet(2) == getDefaultPZData()) << v;
    }
    // Back to the default sound: the voices follow.
    ASSERT_EQ(second.load(plain), kResultOk);
    EXPECT_TRUE(second.dsp->voice(5).filter(1)->pzSet(2) == getDefaultPZData());
}

TEST(ProcessorState, TuningNamesDecideWhatIsWrittenAndRead)
{
    // Writing and reading have separate rules. A name with a leading space is written but not
    // accepted when read, and one that starts with the two UTF-8 bytes of an accented letter is
    // neither written nor read.
    const struct
    {
        const char* name;
        bool written;
        bool read;
    } cases[] = {
        {"Just", true, true},
        {" Leading space", true, false},
        {"\xC3\xA9quale", false, false},
    };
    for (const auto& c : cases) {
        ConnectedProcessor p;
        OutgoingMessage tuning(p.controller.get(), msg::kTuning);
        tuning.setString(msg::kFilePath, writeFile(std::string(c.name) + ".tun", kTuningText).c_str());
        tuning.send();
        const json payload = p.payload();
        EXPECT_EQ(payload.contains("tuningData"), c.written) << c.name;

        ConnectedProcessor q;
        // The data and the name are put into the payload by hand, so reading is tested even for a
        // name that the processor would not write.
        json stored = payload;
        stored["tuningData"] = json::array();
        // Each character becomes a number from 0 to 255; without the cast, a signed char could
        // turn into a negative number.
        for (const char ch : std::string(kTuningText))
            stored["tuningData"].push_back(static_cast<uint8_t>(ch));
        stored["tuningName"] = c.name;
        ASSERT_EQ(q.load(stored), kResultOk) << c.name;
        // A name that is not accepted drops the tuning but not the sound: the load succeeds, the
        // data is empty and the name reads "(none)".
        EXPECT_EQ(q.dsp->tuningData().empty(), !c.read) << c.name;
        EXPECT_EQ(q.dsp->tuningName(), c.read ? c.name : "(none)") << c.name;
    }
}

TEST(ProcessorState, InstrumentStateInTheEffectKeepsOscillatorsAndTuning)
{
    ConnectedProcessor instrument;
    editSound(instrument);
    const json payload = instrument.payload();

    ConnectedProcessor effect(true);
    NorvaDSP& dsp = *effect.dsp;
    // Every parameter the effect keeps through such a load, moved away from its stored value.
    std::vector<std::pair<ModuleParam*, double>> kept;
    // Parameters with an ownerLock of 0 are skipped, as they may change in the load. The others
    // move to the far side of 0.5: 0.7 becomes 0.1 and 0.2 becomes 0.9. The value is read back
    // after the change, so rounding to a step does no harm, and the stored pointer has to stay
    // valid through the load.
    const auto keep = [&](VellModule& module, int32_t index) {
        ModuleParam& p = module.param(index);
        if (p.ownerLock == 0)
            return;
        module.setParamNormalized(index, p.normalized > 0.5 ? 0.1 : 0.9, 1);
        kept.emplace_back(&p, p.normalized);
    };
    for (int32_t s = 0; s < OscState::kNumSlots; ++s)
        for (int32_t i = 0; i < dsp.oscillator(s).numParams(); ++i)
            keep(dsp.oscillator(s), i);
    // From the Global values only the tuning and bend range are tried here, since others, such as
    // the master volume below, are meant to come from the loaded sound.
    for (const int32_t index :
         {NorvaDSP::kParamMasterTuning, NorvaDSP::kParamBendRangeUp, NorvaDSP::kParamBendRangeDn})
        keep(dsp, index);
    keep(dsp.voiceFilter(0), 0);
    // With an empty list the loop after the load would pass without checking anything.
    ASSERT_FALSE(kept.empty());

    ASSERT_EQ(effect.load(payload), kResultOk);
    for (const auto& [param, value] : kept) {
        EXPECT_EQ(param->normalized, value);
        EXPECT_EQ(param->owner, 0);
    }
    // The payload does hold a tuning, so an empty one shows that the effect left it out, while the
    // volume and the rack's effect were taken.
    EXPECT_TRUE(dsp.tuningData().empty());
    EXPECT_EQ(dsp.param(NorvaDSP::kParamMasterVolume).normalized,
              instrument.dsp->param(NorvaDSP::kParamMasterVolume).normalized);
    EXPECT_EQ(dsp.fxRack(0).entryCount(), 1);
}

TEST(ProcessorState, LockedRackKeepsItsEffectsAndTheirModulation)
{
    ConnectedProcessor p;
    json payload = p.payload();
    // Two effects of the same type, so the slot's destination has to be recognised by its position
    // and not by its type alone.
    payload["FXRack0"]["FX"] = json::array({{{"type", 0}}, {{"type", 0}}});
    ASSERT_EQ(p.load(payload), kResultOk);
    FXRack& rack = p.dsp->fxRack(0);
    ASSERT_EQ(rack.entryCount(), 2);
    ModSlot& slot = p.dsp->modMatrix().slot(0);
    slot.setSource(5);
    slot.setDestination(rack.module(1), 1);
    // Locks the rack, so the following load has to leave its effects alone; 0 in the same call
    // releases it further down.
    rack.setParamOwner(1, false);

    // The payload names the second effect as a destination but lists no effects. If the rack were
    // emptied, the slot would have nothing left to point at.
    json other = p.payload();
    ASSERT_EQ(other["ModSlot0"]["destModuleTypeString"], "FXDistortion");
    other["FXRack0"]["FX"] = json::array();
    ASSERT_EQ(p.load(other), kResultOk);
    EXPECT_EQ(rack.entryCount(), 2);
    EXPECT_EQ(slot.destinationModule(), rack.module(1));

    // Released, the same payload now empties the rack, and the slot must let go of its
    // destination, because the module it pointed to is no longer there.
    rack.setParamOwner(0, false);
    ASSERT_EQ(p.load(other), kResultOk);
    EXPECT_EQ(rack.entryCount(), 0);
    EXPECT_EQ(slot.destinationModule(), nullptr);
}

TEST(ProcessorState, ClipSlotsAndTheirActiveListTravelWithTheSound)
{
    // The processor writes five expression entries for each note, null when unused. They are
    // spelled out here so that the written clip can equal the loaded one.
    const json noExpressions = json::array({nullptr, nullptr, nullptr, nullptr, nullptr});
    const json clip = {
        {"regionEndBeats", 8.0},
        {"notes",
         {{{"channel", 0},
           {"noteNum", 64},
           {"timeStamp", 1.0},
           {"length", 0.5},
           {"expressionEvents", noExpressions}},
          {{"channel", 1},
           {"noteNum", 67},
           {"timeStamp", 2.5},
           {"length", 1.0},
           {"expressionEvents", noExpressions}}}},
        {"automation", {{{"dest", "kAutoDest_CC1"}, {"timeStamps", {0.0, 2.0}}, {"values", {0.25, 0.75}}}}}};
    // Numbers that name no slot are dropped: {3, 12, -1, 5} is written as {3, 5}, where 5 stays
    // although its slot is empty. The "Clip" tag needs the player switched on and slot 3, which
    // has the notes, either listed or played from the span keyboard.
    const struct
    {
        const char* what;
        bool enabled;
        json active;  // "activeClips" as loaded, null when absent
        const char* spanMode;
        json written;  // "activeClips" as written again, null when absent
        bool clipTag;
    } cases[] = {
        {"listed slots start again", true, {3, 12, -1, 5}, nullptr, {3, 5}, true},
        {"an empty list", true, json::array(), nullptr, nullptr, false},
        {"not listed", true, nullptr, nullptr, nullptr, false},
        {"played from the span keyboard", true, nullptr, "Poly", nullptr, true},
        {"player off", false, {3}, "Mono", {3}, false},
        {"only an empty slot listed", true, {5}, nullptr, {5}, false},
    };
    // Both processors serve all cases, so each load also has to replace what the case before left
    // behind.
    ConnectedProcessor p;
    ConnectedProcessor second;
    const json defaults = p.payload();
    for (const auto& c : cases) {
        json payload = defaults;
        if (c.enabled)
            payload["ClipPlayer0"]["plainParams"] = {{"kParamEnabled", 1.0}};
        // For a null the key is left out altogether, which is the "not listed" case.
        if (!c.active.is_null())
            payload["ClipPlayer0"]["activeClips"] = c.active;
        payload["MidiClip3"]["clip"] = clip;
        if (c.spanMode)
            payload["MidiClip3"]["plainParams"] = {{"kParamSpanKeyboardMode", c.spanMode}};
        ASSERT_EQ(p.load(payload), kResultOk) << c.what;
        EXPECT_EQ(p.alerts(), 0u) << c.what;

        const json again = p.payload();
        EXPECT_EQ(again["MidiClip3"]["clip"], clip) << c.what;
        // The neighbouring slot is written with an empty object, so the clip went into slot 3 and
        // nowhere beside it.
        EXPECT_EQ(again["MidiClip4"]["clip"], json::object()) << c.what;
        // An absent key reads as null, which matches the null in the table.
        EXPECT_EQ(again["ClipPlayer0"].value("activeClips", json()), c.written) << c.what;
        const json& tags = again["tags"];
        EXPECT_EQ(std::find(tags.begin(), tags.end(), "Clip") != tags.end(), c.clipTag) << c.what;

        // The written state loads back to the same payload (read by the tools once).
        const std::vector<uint8_t> written = p.state();
        ASSERT_EQ(second.load(written), kResultOk) << c.what;
        const std::vector<uint8_t> rewritten = second.state();
        // The address tells the first case from the others, which works because c is a reference
        // into the table. The later cases are decoded in the process and compared as JSON.
        if (&c == &cases[0]) {
            EXPECT_EQ(payloadThroughTools(written, "clips1"), payloadThroughTools(rewritten, "clips2"));
        } else
            EXPECT_EQ(payloadOf(written), payloadOf(rewritten)) << c.what;
        EXPECT_EQ(second.dsp->clipPlayer().clip(3).clip->noteCount(), 2u) << c.what;
    }
}

TEST(ProcessorState, ASoundWithoutClipPlayerEmptiesTheSlots)
{
    ConnectedProcessor p;
    json payload = p.payload();
    payload["MidiClip7"]["clip"] = {{"notes", {{{"noteNum", 60}, {"timeStamp", 0.0}, {"length", 1.0}}}}};
    payload["ClipPlayer0"]["activeClips"] = {7};
    ASSERT_EQ(p.load(payload), kResultOk);
    // Confirms that slot 7 is filled, because the emptiness checked at the end would otherwise
    // prove nothing.
    ASSERT_EQ(p.dsp->clipPlayer().clip(7).clip->noteCount(), 1u);

    // A slot object without "clip" keeps the slot's clip; a sound without a clip player object
    // empties every slot and forgets the clips to start.
    json withoutClip = p.payload();
    withoutClip["MidiClip7"].erase("clip");
    ASSERT_EQ(p.load(withoutClip), kResultOk);
    EXPECT_EQ(p.dsp->clipPlayer().clip(7).clip->noteCount(), 1u);
    // Taken while slot 7 still has its clip, so the payload offers the clip but lacks the player's
    // object. The missing object decides, and the slot is emptied all the same.
    json withoutPlayer = p.payload();
    withoutPlayer.erase("ClipPlayer0");
    ASSERT_EQ(p.load(withoutPlayer), kResultOk);
    EXPECT_EQ(p.dsp->clipPlayer().clip(7).clip->noteCount(), 0u);
    EXPECT_FALSE(p.payload()["ClipPlayer0"].contains("activeClips"));
    EXPECT_EQ(p.alerts(), 0u);
}

TEST(ProcessorState, ArpClipSlotsTravelWithTheSound)
{
    const json noExpressions = json::array({nullptr, nullptr, nullptr, nullptr, nullptr});
    // The first note number is negative, which an arpeggiator pattern may hold, so it must come
    // through the state with its sign.
    const json pattern = {{"regionEndBeats", 2.0},
                          {"notes",
                           {{{"channel", 0},
                             {"noteNum", -3},
                             {"timeStamp", 0.0},
                             {"length", 0.25},
                             {"expressionEvents", noExpressions}},
                            {{"channel", 0},
                             {"noteNum", 12},
                             {"timeStamp", 0.5},
                             {"length", 0.25},
                             {"expressionEvents", noExpressions}}}}};
    ConnectedProcessor p;
    json payload = p.payload();
    // Every slot is written with its parameters and its (empty) clip.
    for (int32_t slot = 0; slot < Arp::kNumClips; ++slot) {
        const std::string key = "ArpClip" + std::to_string(slot);
        ASSERT_TRUE(payload.contains(key)) << key;
        EXPECT_EQ(payload[key]["clip"], json::object()) << key;
    }
    payload["ArpClip5"]["clip"] = pattern;
    // The shape is stored by name and the gate as a number, so both ways of writing a parameter
    // are covered.
    payload["ArpClip5"]["plainParams"] = {{"kParamShape", "Pattern"}, {"kParamGate", 50.0}};
    ASSERT_EQ(p.load(payload), kResultOk);
    EXPECT_EQ(p.alerts(), 0u);
    ASSERT_EQ(p.dsp->arp().clip(5).clip->noteCount(), 2u);

    // The written state loads into a new processor and is written again alike (read by the tools).
    const std::vector<uint8_t> written = p.state();
    // A new processor has no pattern of its own, so whatever it writes again came from the loaded
    // state.
    ConnectedProcessor second;
    ASSERT_EQ(second.load(written), kResultOk);
    const std::vector<uint8_t> rewritten = second.state();
    EXPECT_EQ(payloadThroughTools(written, "arp1"), payloadThroughTools(rewritten, "arp2"));
    const json again = payloadOf(rewritten);
    EXPECT_EQ(again["ArpClip5"]["clip"], pattern);
    EXPECT_EQ(again["ArpClip5"]["plainParams"]["kParamShape"], "Pattern");
    EXPECT_EQ(again["ArpClip5"]["plainParams"]["kParamGate"], 50.0);
    EXPECT_EQ(second.dsp->arp().clip(5).clip->noteCount(), 2u);

    // A slot object without "clip" keeps the clip; a missing slot object empties it; a sound
    // without the arpeggiator's object empties every slot.
    json withoutClip = again;
    withoutClip["ArpClip5"].erase("clip");
    ASSERT_EQ(second.load(withoutClip), kResultOk);
    EXPECT_EQ(second.dsp->arp().clip(5).clip->noteCount(), 2u);
    json withoutSlot = again;
    withoutSlot.erase("ArpClip5");
    ASSERT_EQ(second.load(withoutSlot), kResultOk);
    EXPECT_EQ(second.dsp->arp().clip(5).clip->noteCount(), 0u);
    // Leaving out the slot object resets the parameters too, and they are then written as the text
    // "default".
    EXPECT_EQ(second.payload()["ArpClip5"]["plainParams"], "default");
    // The pattern is put back first, so that the next load has something to empty.
    ASSERT_EQ(second.load(again), kResultOk);
    json withoutArp = again;
    withoutArp.erase("Arp0");
    ASSERT_EQ(second.load(withoutArp), kResultOk);
    EXPECT_EQ(second.dsp->arp().clip(5).clip->noteCount(), 0u);

    // A locked slot keeps its clip through a load.
    ASSERT_EQ(second.load(again), kResultOk);
    // The lock is set after the pattern is back. The payload that emptied the slot a few steps
    // above must now leave its two notes alone.
    second.dsp->arp().clip(5).setParamOwner(1, false);
    ASSERT_EQ(second.load(withoutSlot), kResultOk);
    EXPECT_EQ(second.dsp->arp().clip(5).clip->noteCount(), 2u);
    // Covers all the loads made on this processor: leaving out objects is accepted without an
    // alert.
    EXPECT_EQ(second.alerts(), 0u);
}
