// A main slot's multisample state: SFZ files over sox-made samples loaded in the background, the
// envelope an instrument brings, refused files, the JSON form (read back by jq) with and without
// embedded audio, swaps, sample replacement and consolidation into the user folder.
#include "source/Core/Files/Files.h"
#include "source/Core/TaskThreadPool.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"
#include "support/CommandOutput.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using MS = MultiSampleOscState;

// The load errors a state queues.
struct ErrorRecords : LoadErrorQueue
{
    std::mutex mutex;
    std::vector<OscLoadError> records;
    void addLoadError(const OscLoadError& record) override
    {
        std::lock_guard lock(mutex);
        records.push_back(record);
    }
};

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A 16-bit file made by sox: format options, then "synth" and its effects.
void soxFile(const fs::path& path, const std::string& format, const std::string& synth)
{
    fs::create_directories(path.parent_path());
    const std::string command =
        "sox -n " + format + " -b 16 '" + path.string() + "' synth " + synth + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// What sox decodes from a file, as floats, channels interleaved.
std::vector<float> soxDecode(const fs::path& path)
{
    const std::string raw =
        testsupport::commandOutput("sox '" + path.string() + "' -t raw -e floating-point -b 32 -");
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

std::vector<float> channel(const libsfz::Sample& sample, int c)
{
    const OctavePyramid& p = c == 0 ? sample.left : sample.right;
    return p.empty() ? std::vector<float>{} : std::vector<float>(p.data(0), p.data(0) + p.length(0));
}

// jq's answer to a filter over a JSON document, without the line end.
std::string jq(const json& document, const std::string& filter)
{
    const fs::path file = testsupport::scratchDir("norva_multisample_jq_") / "doc.json";
    std::ofstream(file) << document.dump();
    std::string out = testsupport::commandOutput("jq -c '" + filter + "' '" + file.string() + "'");
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

class MultiSampleState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = testsupport::scratchDir("norva_multisample_");
        multisamples = root / "Multisamples";
        // A stereo low note and a mono high note in a "Samples" folder below the SFZ.
        soxFile(kit() / "Samples" / "low.wav", "-r 48000 -c 2", "1000s sine 220 sine 330 vol 0.5");
        soxFile(kit() / "Samples" / "high.wav", "-r 48000 -c 1", "500s sine 880 vol 0.25");
        writeText(kit() / "Kit.sfz", "<group> ampeg_attack=40 ampeg_sustain=150 ampeg_release=0.25\n"
                                     "<region> sample=Samples/low.wav lokey=0 hikey=63\n"
                                     "<region> sample=Samples/high.wav lokey=64 hikey=127\n");
    }

    fs::path kit() const { return root / "Outside" / "Kit"; }
    std::string sfz() const { return (kit() / "Kit.sfz").string(); }

    std::unique_ptr<MS> makeState(int32_t slot = 0)
    {
        auto state = std::make_unique<MS>(slot, &errors, &pool);
        state->multisampleFolder = multisamples.string() + "/";
        return state;
    }
    static double plain(const MS& state, int32_t index) { return state.param(index).plain; }

    fs::path root, multisamples;
    ErrorRecords errors;
    TaskThreadPool pool{2};
};

TEST_F(MultiSampleState, LoadsAnSfzAndItsSamplesInTheBackground)
{
    auto state = makeState(1);
    EXPECT_EQ(state->numParams(), MS::kNumParams);
    ASSERT_TRUE(state->loadSfz(sfz()));
    state->waitForLoading();
    EXPECT_EQ(state->progress(), 1.0);
    EXPECT_EQ(state->failedSamples(), 0);
    EXPECT_TRUE(errors.records.empty());
    EXPECT_EQ(state->displayName(), "Kit");
    EXPECT_EQ(state->sfzPath(), sfz());
    EXPECT_TRUE(state->hasEmbeddableSamples());
    EXPECT_TRUE(state->takeChanged());
    EXPECT_FALSE(state->takeChanged());

    // The voices' instrument is the loaded one, its regions prepared, its audio sox's.
    const libsfz::Sound* played = state->playedInstrument();
    ASSERT_EQ(played, state->instrument().get());
    ASSERT_EQ(played->regions().size(), 2u);
    const libsfz::Sample& low = *played->regions()[0].sample;
    EXPECT_EQ(played->regions()[0].playEnd, 1000);
    EXPECT_EQ(low.channels, 2);
    EXPECT_EQ(low.sampleRate, 48000);
    const std::vector<float> decoded = soxDecode(kit() / "Samples" / "low.wav");
    ASSERT_EQ(decoded.size(), 2000u);
    const std::vector<float> left = channel(low, 0), right = channel(low, 1);
    for (size_t i = 0; i < 1000; i += 97) {
        EXPECT_FLOAT_EQ(left[i], decoded[2 * i]) << i;
        EXPECT_FLOAT_EQ(right[i], decoded[2 * i + 1]) << i;
    }
    // The stored text is the instrument's own, relative to the SFZ file.
    EXPECT_NE(state->sfzText().find("Samples/low.wav"), std::string::npos) << state->sfzText();
}

TEST_F(MultiSampleState, TheFirstRegionSetsTheEnvelopeUnlessOverridden)
{
    const struct
    {
        bool overridden;
        double attack, hold, decay, sustain, release;
    } cases[] = {
        // ampeg_attack=40 is cut to 32 s, ampeg_sustain=150 to 1.0; hold and decay are the
        // opcodes' defaults (0).
        {false, 32.0, 0.0, 0.0, 1.0, 0.25},
        // With the override on the parameters keep their defaults.
        {true, 32.0 * std::pow(0.11, 5.0), 0.0, 1.0, 1.0, 32.0 * std::pow(0.215, 5.0)},
    };
    for (const auto& c : cases) {
        auto state = makeState();
        state->setParamPlain(MS::kParamEnvOverride, c.overridden ? 1.0 : 0.0);
        ASSERT_TRUE(state->loadSfz(sfz()));
        EXPECT_NEAR(plain(*state, MS::kParamEnvAttack), c.attack, 1e-6) << c.overridden;
        EXPECT_NEAR(plain(*state, MS::kParamEnvHold), c.hold, 1e-6) << c.overridden;
        EXPECT_NEAR(plain(*state, MS::kParamEnvDecay), c.decay, 1e-6) << c.overridden;
        EXPECT_NEAR(plain(*state, MS::kParamEnvSustain), c.sustain, 1e-6) << c.overridden;
        EXPECT_NEAR(plain(*state, MS::kParamEnvRelease), c.release, 1e-6) << c.overridden;
        EXPECT_EQ(plain(*state, MS::kParamEnvDelay), 0.0);
    }
}

TEST_F(MultiSampleState, RefusedFilesAndMissingSamplesAreReportedOnce)
{
    writeText(root / "empty.sfz", "");
    writeText(root / "open.sfz", "<region sample=a.wav");
    writeText(root / "nul.sfz", std::string("\0\0\0", 3));
    writeText(root / "one missing.sfz",
              "<region> sample=Outside/Kit/Samples/high.wav\n<region> sample=gone.wav\n");
    const struct
    {
        std::string file;
        bool loads;
        std::vector<std::string> errorPaths;
    } cases[] = {
        {(root / "absent.sfz").string(), false, {(root / "absent.sfz").string()}},
        {(root / "empty.sfz").string(), false, {(root / "empty.sfz").string()}},
        {(root / "open.sfz").string(), false, {(root / "open.sfz").string()}},
        {(root / "nul.sfz").string(), false, {(root / "nul.sfz").string()}},
        // The SFZ loads; its missing sample is reported with its path and stays silent.
        {(root / "one missing.sfz").string(), true, {(root / "gone.wav").string()}},
    };
    for (const auto& c : cases) {
        errors.records.clear();
        auto state = makeState(2);
        EXPECT_EQ(state->loadSfz(c.file), c.loads) << c.file;
        state->waitForLoading();
        ASSERT_EQ(errors.records.size(), c.errorPaths.size()) << c.file;
        for (size_t i = 0; i < c.errorPaths.size(); ++i) {
            EXPECT_EQ(errors.records[i].reason, 0) << c.file;
            EXPECT_EQ(errors.records[i].oscType, 1) << c.file;
            EXPECT_EQ(errors.records[i].slot, 2) << c.file;
            EXPECT_EQ(std::string(errors.records[i].path), c.errorPaths[i]) << c.file;
        }
        EXPECT_EQ(state->failedSamples(), 1) << c.file;
        EXPECT_EQ(state->progress(), 1.0) << c.file;
        EXPECT_EQ(state->displayName(), fs::path(c.file).stem().string()) << c.file;
        EXPECT_TRUE(state->takeChanged()) << c.file;
        // Whatever the voices get has no audible region beyond the samples that loaded.
        ASSERT_NE(state->playedInstrument(), nullptr) << c.file;
        int audible = 0;
        for (const libsfz::Region& region : state->playedInstrument()->regions())
            audible += region.playEnd > 0 ? 1 : 0;
        EXPECT_EQ(audible, c.loads ? 1 : 0) << c.file;
        EXPECT_EQ(state->sfzText().empty(), !c.loads) << c.file;
    }
}

TEST_F(MultiSampleState, JsonKeepsThePathTheTextAndTheSampleSizes)
{
    // Inside the multisample folder the path is stored relative to it.
    fs::create_directories(multisamples / "Keys");
    fs::copy(kit(), multisamples / "Keys", fs::copy_options::recursive);
    auto state = makeState();
    ASSERT_TRUE(state->loadSfz((multisamples / "Keys" / "Kit.sfz").string()));
    json root;
    state->toJson(root, false);
    EXPECT_EQ(jq(root, ".MultiSampleOsc0.sfzPathRelative"), "\"Keys/Kit.sfz\"");
    EXPECT_EQ(jq(root, ".MultiSampleOsc0 | has(\"sfzPath\")"), "false");
    EXPECT_EQ(jq(root, ".MultiSampleOsc0.files"),
              "{\"Samples/high.wav\":{\"numChannels\":1,\"numFrames\":500,\"sampleRate\":48000},"
              "\"Samples/low.wav\":{\"numChannels\":2,\"numFrames\":1000,\"sampleRate\":48000}}");
    EXPECT_EQ(jq(root, ".MultiSampleOsc0.embedded_sfz") != "\"\"", true);

    // Read back: the same instrument, the same JSON.
    auto restored = makeState();
    ASSERT_TRUE(restored->fromJson(root));
    restored->waitForLoading();
    EXPECT_EQ(restored->sfzPath(), (multisamples / "Keys" / "Kit.sfz").string());
    EXPECT_EQ(restored->instrument()->regions().size(), 2u);
    EXPECT_EQ(restored->playedInstrument()->regions()[1].playEnd, 500);
    // The same keys again (the parameters' plain values may differ in their last bits).
    json again;
    restored->toJson(again, false);
    again["MultiSampleOsc0"].erase("plainParams");
    json stored = root;
    stored["MultiSampleOsc0"].erase("plainParams");
    EXPECT_EQ(again, stored);

    // Another path is stored whole; an instrument without regions writes no multisample keys.
    auto outside = makeState();
    ASSERT_TRUE(outside->loadSfz(sfz()));
    json outsideRoot;
    outside->toJson(outsideRoot, false);
    EXPECT_EQ(jq(outsideRoot, ".MultiSampleOsc0.sfzPath"), "\"" + sfz() + "\"");
    auto empty = makeState();
    json emptyRoot;
    empty->toJson(emptyRoot, false);
    EXPECT_EQ(jq(emptyRoot, ".MultiSampleOsc0 | keys"), "[\"plainParams\"]");
}

TEST_F(MultiSampleState, EmbeddedAudioRestoresSamplesWhoseFilesAreGone)
{
    auto state = makeState();
    ASSERT_TRUE(state->loadSfz(sfz()));
    state->waitForLoading();
    state->setContentFlag(true);
    ASSERT_TRUE(state->embedFlag());
    std::vector<std::pair<int64_t, bool>> info;
    state->getEmbedInfo(info);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0], (std::pair<int64_t, bool>{(2000 + 500) * 4, true}));
    json root;
    state->toJson(root, false);
    EXPECT_EQ(jq(root, ".MultiSampleOsc0.embedded_audio | keys"),
              "[\"Samples/high.wav\",\"Samples/low.wav\"]");
    EXPECT_EQ(jq(root,
                 ".MultiSampleOsc0.embedded_audio[\"Samples/low.wav\"] | [.sampleRate, (.data | length), "
                 "(.data[0] | length)]"),
              "[48000,2,1000]");
    EXPECT_EQ(jq(root, ".MultiSampleOsc0 | has(\"files\")"), "false");

    // Without its files (and a member named with '\\'), the state still plays the same audio.
    const std::vector<float> low = channel(*state->instrument()->regions()[0].sample, 1);
    fs::remove_all(kit() / "Samples");
    auto& audio = root["MultiSampleOsc0"]["embedded_audio"];
    audio["Samples\\low.wav"] = audio["Samples/low.wav"];
    audio.erase("Samples/low.wav");
    errors.records.clear();
    auto restored = makeState();
    ASSERT_TRUE(restored->fromJson(root));
    restored->waitForLoading();
    EXPECT_TRUE(errors.records.empty());
    EXPECT_EQ(restored->failedSamples(), 0);
    EXPECT_TRUE(restored->embedFlag());
    EXPECT_EQ(channel(*restored->playedInstrument()->regions()[0].sample, 1), low);

    // Neither embedded nor on disk: one error; its "files" entry survives the next save.
    root["MultiSampleOsc0"].erase("embedded_audio");
    root["MultiSampleOsc0"]["files"] = {
        {"Samples/low.wav", {{"numChannels", 2}, {"numFrames", 1000}, {"sampleRate", 48000}}}};
    errors.records.clear();
    auto missing = makeState();
    ASSERT_TRUE(missing->fromJson(root));
    missing->waitForLoading();
    EXPECT_EQ(errors.records.size(), 2u);
    EXPECT_EQ(missing->failedSamples(), 2);
    json saved;
    missing->toJson(saved, false);
    EXPECT_EQ(jq(saved, ".MultiSampleOsc0.files"),
              "{\"Samples/low.wav\":{\"numChannels\":2,\"numFrames\":1000,\"sampleRate\":48000}}");
}

TEST_F(MultiSampleState, TheSfzPathOfAStoredState)
{
    const std::string folder = multisamples.string() + "/";
    const struct
    {
        json node;
        std::string path;
    } cases[] = {
        {{{"sfzPathRelative", "Keys/Piano.sfz"}}, folder + "Keys/Piano.sfz"},
        {{{"factory_multisample", "Pads/Air.sfz"}}, folder + "Pads/Air.sfz"},
        {{{"sfzPath", "C:\\Sets\\Kit.sfz"}}, "C:/Sets/Kit.sfz"},
        {{{"base_path", "/sets/"}, {"table_name", "Old"}}, "/sets/Old.sfz"},
        {{{"table_name", "Named"}}, folder + "Named.sfz"},
        {json::object(), ""},
        // A relative path never climbs out of the multisample folder.
        {{{"sfzPathRelative", "../../etc/Kit.sfz"}}, ""},
        {{{"base_path", "sets/"}, {"table_name", "Old"}}, ""},  // not a full path
        {{{"sfzPath", 5}}, ""},
    };
    auto state = makeState();
    for (const auto& c : cases)
        EXPECT_EQ(state->sfzPathFromJson(c.node), c.path) << c.node.dump();
    // Without a content folder a relative path names nothing.
    auto rootless = makeState();
    rootless->multisampleFolder.clear();
    EXPECT_EQ(rootless->sfzPathFromJson({{"sfzPathRelative", "Keys/Piano.sfz"}}), "");
    // None of them: the slot stays empty and the load succeeds.
    EXPECT_TRUE(state->fromJson(json{{"MultiSampleOsc0", {{"plainParams", "default"}}}}));
    EXPECT_TRUE(state->instrument()->regions().empty());
    EXPECT_TRUE(errors.records.empty());
}

TEST_F(MultiSampleState, SwapExchangesInstrumentsAndParameters)
{
    auto a = makeState(0);
    auto b = makeState(1);
    ASSERT_TRUE(a->loadSfz(sfz()));
    a->setParamPlain(MS::kParamTimbreShift, 12.0);
    b->setParamPlain(MS::kParamVelTrack, 50.0);
    const libsfz::Sound* loaded = a->instrument().get();
    // The swap waits for a's samples rather than cancelling them.
    a->swapWith(*b);
    EXPECT_EQ(b->instrument().get(), loaded);
    EXPECT_EQ(b->playedInstrument(), loaded);
    EXPECT_EQ(b->progress(), 1.0);
    EXPECT_TRUE(a->instrument()->regions().empty());
    EXPECT_EQ(b->displayName(), "Kit");
    EXPECT_EQ(b->param(MS::kParamTimbreShift).plain, 12.0);
    EXPECT_EQ(a->param(MS::kParamVelTrack).plain, 50.0);
    EXPECT_EQ(a->param(MS::kParamTimbreShift).plain, 0.0);
    EXPECT_TRUE(a->takeChanged());
    EXPECT_TRUE(b->takeChanged());
    // A failing sample of b's instrument now reports as b.
    errors.records.clear();
    fs::remove(kit() / "Samples" / "high.wav");
    ASSERT_TRUE(b->loadSfz(sfz()));
    b->waitForLoading();
    ASSERT_EQ(errors.records.size(), 1u);
    EXPECT_EQ(errors.records[0].slot, 1);
}

TEST_F(MultiSampleState, ReplacingASampleRepointsItOrChangesOnlyItsPath)
{
    auto state = makeState();
    ASSERT_TRUE(state->loadSfz(sfz()));
    state->waitForLoading();
    (void)state->takeChanged();
    const std::string low = (kit() / "Samples" / "low.wav").string();
    const fs::path other = root / "Other" / "tone.wav";
    soxFile(other, "-r 48000 -c 1", "300s square 100 vol 0.5");

    EXPECT_FALSE(state->replaceSample((root / "nothing.wav").string(), other.string(), nullptr));
    EXPECT_FALSE(state->takeChanged());

    libsfz::Sample* sample = state->instrument()->regions()[0].sample;
    EXPECT_FALSE(state->replaceSample(low, (root / "gone.wav").string(), nullptr));
    EXPECT_EQ(sample->path, (root / "gone.wav").string());
    EXPECT_EQ(sample->frames, 1000);  // the audio stays
    EXPECT_NE(state->instrument()->findSample(low), nullptr);

    ASSERT_TRUE(state->replaceSample(low, other.string(), nullptr));
    EXPECT_TRUE(state->takeChanged());
    EXPECT_EQ(state->instrument()->regions()[0].sample, sample);
    EXPECT_EQ(sample->frames, 300);
    EXPECT_EQ(state->instrument()->regions()[0].playEnd, 300);
    EXPECT_EQ(state->instrument()->findSample(low), nullptr);
    EXPECT_EQ(state->instrument()->findSample(other.string()), sample);
    EXPECT_NE(state->sfzText().find("../../Other/tone.wav"), std::string::npos) << state->sfzText();
    EXPECT_EQ(state->failedSamples(), 0);
}

TEST_F(MultiSampleState, ConsolidationCopiesAnOutsideInstrumentIntoTheUserFolder)
{
    auto state = makeState();
    ASSERT_TRUE(state->loadSfz(sfz()));
    ASSERT_TRUE(state->consolidateContent());
    const fs::path target = multisamples / "User" / "Kit";
    EXPECT_TRUE(fs::is_regular_file(target / "low.wav"));
    EXPECT_TRUE(fs::is_regular_file(target / "high.wav"));
    EXPECT_EQ(state->sfzPath(), (target / "Kit.sfz").string());
    EXPECT_FALSE(state->embedFlag());
    // The new SFZ file names the copies beside it.
    auto copy = makeState();
    ASSERT_TRUE(copy->loadSfz((target / "Kit.sfz").string()));
    copy->waitForLoading();
    EXPECT_EQ(copy->failedSamples(), 0);
    EXPECT_EQ(copy->instrument()->regions()[0].sample->path, (target / "low.wav").string());
    // Inside the multisample folder nothing more happens.
    EXPECT_FALSE(state->consolidateContent());
    EXPECT_FALSE(copy->consolidateContent());

    // A folder of that name already there: the next one is numbered.
    auto second = makeState();
    ASSERT_TRUE(second->loadSfz(sfz()));
    ASSERT_TRUE(second->consolidateContent());
    EXPECT_EQ(second->sfzPath(), (multisamples / "User" / "Kit (1)" / "Kit.sfz").string());
}

TEST_F(MultiSampleState, ResetsEmptyTheInstrumentUnlessClaimed)
{
    auto state = makeState();
    ASSERT_TRUE(state->loadSfz(sfz()));
    state->waitForLoading();
    state->setParamPlain(MS::kParamTimbreShift, 5.0);
    state->setParamOwner(1, false);
    state->resetToDefaults(0);
    EXPECT_EQ(state->instrument()->regions().size(), 2u);
    EXPECT_EQ(state->param(MS::kParamTimbreShift).plain, 0.0);
    state->resetToDefaults(1);
    EXPECT_TRUE(state->instrument()->regions().empty());
    EXPECT_EQ(state->playedInstrument(), state->instrument().get());
    EXPECT_EQ(state->displayName(), "-");
    // An instrument without samples has nothing to embed.
    state->setContentFlag(true);
    EXPECT_FALSE(state->embedFlag());
    state->releaseRetiredInstruments();
}

}  // namespace
