// The slots' content files: copies into the user folders, consolidation, what a preset embeds,
// the pack collectors with a recording file function, and tables made from a sample.
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Wavetable/ContentPack.h"
#include "source/Modules/Wavetable/ContentPath.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "source/Modules/Wavetable/WavetableComment.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"
#include "source/Modules/Wavetable/WavetableImport.h"
#include "support/CommandOutput.h"
#include "support/ScratchDir.h"
#include "support/SoxStats.h"
#include "support/Soxi.h"
#include "WavetableTestSignals.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::soxi;
using wavetabletest::harmonic;
using wavetabletest::sawFile;
using wavetabletest::writeMono;

constexpr int kFrame = wavetabletest::kFrameSize;

// Tests keep their files in subfolders of their own, such as "copy" and "pack", so that equal
// names like Bells.wav don't meet. The copies made by RecordingPack lie directly in this folder.
fs::path root()
{
    return testsupport::scratchDir("norva_wtcontent_");
}

// Binary mode keeps the bytes on disk equal to the text. Several files named .wav are written this
// way and hold plain words, which is enough where the tested code compares bytes and does not
// decode sound.
std::string writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// A file that can't be opened reads as an empty string, so a comparison proves that the file
// exists only if the expected text is not empty.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A table file of `frames` distinct sines written as the table writer writes them.
std::string writeTable(const fs::path& path, int frames, bool factory = false)
{
    std::vector<float> samples(size_t(frames) * kFrame);
    // The integer division i / kFrame is the frame number, and frame n holds n + 1 cycles: one in
    // frame 0, three in frame 2. Frames that were swapped or dropped can thus be told apart.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.5 * std::sin(2.0 * M_PI * double(i % kFrame) / kFrame * double(1 + i / kFrame)));
    fs::create_directories(path.parent_path());
    // The factory mark travels in the file's comment, not in its folder: the multisample test puts
    // a marked Stock.wav beside an unmarked C4.wav and expects them to be treated differently.
    writeMono(path.string(), samples, kSampleFloat32LE, makeWavetableComment(0, factory));
    return path.string();
}

TEST(WavetableContent, CopiesIntoTheUserFolder)
{
    const fs::path tables = root() / "copy" / "Tables";
    fs::create_directories(tables);
    // Two files share a name but not their bytes, so the copy function can't decide by the name
    // alone.
    const std::string outside = writeText(root() / "copy" / "outside" / "Pad.wav", "first");
    const std::string other = writeText(root() / "copy" / "other" / "Pad.wav", "second");
    const std::string inside = writeText(tables / "Mine" / "In.wav", "inside");
    const std::string user = (tables / "User").string();

    EXPECT_EQ(copyFileIntoUserFolder(outside, tables.string()), user + "/Pad.wav");
    // The next call adds a slash to the folder and must still give the same path, with no doubled
    // separator.
    EXPECT_EQ(readText(user + "/Pad.wav"), "first");
    // The same bytes again: the copy is reused; other bytes take a numbered name.
    EXPECT_EQ(copyFileIntoUserFolder(outside, tables.string() + "/"), user + "/Pad.wav");
    EXPECT_EQ(copyFileIntoUserFolder(other, tables.string()), user + "/Pad (1).wav");
    EXPECT_EQ(readText(user + "/Pad (1).wav"), "second");
    // The numbered copies are compared as well: Pad.wav differs, Pad (1).wav has the same bytes
    // and is reused, so repeated calls don't pile up copies.
    EXPECT_EQ(copyFileIntoUserFolder(other, tables.string()), user + "/Pad (1).wav");

    // An empty string means that no copy was made. It covers quite different cases: the file is
    // already below the tables folder, the source is missing, or no folder is given. The caller
    // can't tell them apart from the result.
    EXPECT_EQ(copyFileIntoUserFolder(inside, tables.string()), "");
    EXPECT_EQ(copyFileIntoUserFolder(user + "/Pad.wav", tables.string()), "");
    EXPECT_EQ(copyFileIntoUserFolder((root() / "copy" / "gone.wav").string(), tables.string()), "");
    EXPECT_EQ(copyFileIntoUserFolder(outside, ""), "");

    // Every numbered name up to 20 taken by other bytes: no copy.
    const std::string third = writeText(root() / "copy" / "third" / "Pad.wav", "third");
    // The loop starts at 2 because Pad.wav and Pad (1).wav are already taken by "first" and
    // "second". With 20 filled too, no name is left for a third content.
    for (int n = 2; n <= 20; ++n)
        writeText(user + "/Pad (" + std::to_string(n) + ").wav", "taken");
    EXPECT_EQ(copyFileIntoUserFolder(third, tables.string()), "");
    EXPECT_FALSE(fs::exists(user + "/Pad (21).wav"));
}

TEST(WavetableContent, ConsolidationAndEmbedInfo)
{
    const fs::path base = root() / "consolidate";
    // These folders end in a slash, while other tests pass theirs without one; the paths expected
    // below have to come out the same way.
    OscSharedState shared{(base / "Samples").string() + "/", (base / "Tables").string() + "/", {}};
    OscState slot(0, &shared), noiseSlot(OscState::kNoiseSlot, &shared), subSlot(OscState::kSubSlot, &shared);
    std::vector<std::pair<int64_t, bool>> info;
    // getEmbedInfo appends one entry for each of these slots and leaves earlier ones in place.
    // That lets one vector collect several slots, but it has to be cleared before the next round.
    for (const OscState* s : {&slot, &noiseSlot, &subSlot})
        s->getEmbedInfo(info);
    // A slot with its default table or no sample has nothing to embed and reports zero bytes,
    // though it still takes its place in the list.
    EXPECT_EQ(info, (std::vector<std::pair<int64_t, bool>>{{0, false}, {0, false}, {0, false}}));

    WTOscState& wt = *slot.wavetable();
    const std::string table = writeTable(base / "elsewhere" / "Bells.wav", 3);
    ASSERT_EQ(wt.importWavetable(table, kLoadPitchAvg, kWavetableFileAudio), 0);
    wt.setContentFlag(true);
    info.clear();
    slot.getEmbedInfo(info);
    // The size is in bytes of 32-bit floats: 3 frames * 2048 * 4 = 24576. The second member tells
    // whether the preset will carry the data, which the flag set above has switched on.
    EXPECT_EQ(info.at(0), std::make_pair(int64_t(3 * kFrame * 4), true));

    const std::string noiseFile = (base / "elsewhere" / "Hum.wav").string();
    writeMono(noiseFile, std::vector<float>(500, 0.25f), kSampleFloat32LE);
    NoiseOscState& noise = *noiseSlot.noise();
    ASSERT_TRUE(noise.loadSampleFile(noiseFile));

    // Both files lie outside the content folders, so each is copied into a User folder and the
    // state is pointed at the copy. The path checks below depend on this having run.
    slot.consolidateContent();
    noiseSlot.consolidateContent();
    EXPECT_EQ(wt.tablePath(), (base / "Tables" / "User" / "Bells.wav").string());
    EXPECT_EQ(wt.tableName(), "Bells");
    EXPECT_TRUE(wt.canBeReferred());
    // Noise samples have a folder of their own inside Samples, and their relative paths start
    // there, which is why the JSON below says just "User/Hum.wav".
    EXPECT_EQ(noise.samplePath(),
              (base / "Samples" / "Factory Non-Tonal" / "Noises" / "User" / "Hum.wav").string());
    EXPECT_EQ(readText(noise.samplePath()), readText(noiseFile));

    // Both now refer to their copies by relative paths; the embed flag went with the move.
    json doc = json::object();
    // Both slots write into one document without disturbing each other, as each uses keys with its
    // own number, such as Oscillator0 and Oscillator3.
    slot.toJson(doc, false);
    noiseSlot.toJson(doc, false);
    const json& wtNode = doc["Oscillator0"]["WTOsc0"];
    EXPECT_EQ(wtNode["relativePathToWT"], "User/Bells.wav");
    EXPECT_EQ(wtNode["loadType"], "PitchAvg");
    EXPECT_FALSE(wtNode.contains("embeddedWTData"));
    EXPECT_EQ(doc["Oscillator3"]["NoiseOsc3"]["relativePathToNoiseSample"], "User/Hum.wav");
    info.clear();
    for (const OscState* s : {&slot, &noiseSlot, &subSlot})
        s->getEmbedInfo(info);
    // The noise entry is 500 samples * 4 = 2000 bytes. The table keeps its size but is no longer
    // embedded.
    EXPECT_EQ(info,
              (std::vector<std::pair<int64_t, bool>>{{3 * kFrame * 4, false}, {500 * 4, false}, {0, false}}));

    // An edited table is stored in the preset; a missing file is left alone.
    wt.setTableModified(true);
    info.clear();
    slot.getEmbedInfo(info);
    EXPECT_TRUE(info.at(0).second);
    EXPECT_FALSE(wt.consolidateContent());
}

// The file function of a pack build that records what it is given, keeping a copy of each.
struct RecordingPack
{
    // The given paths may name temporary files that are gone once the collector returns, so the
    // contents can be examined later only through the copies in kept. A path is recorded before it
    // is copied: if the copy fails, given has one entry more than kept and their indexes no longer
    // match.
    std::vector<std::string> given;
    std::vector<std::string> kept;
    // The returned function holds a pointer to this object, which must therefore outlive it and
    // stay where it is.
    PackFileFunction function()
    {
        return [this](const std::string& path) {
            given.push_back(path);
            // Numbering starts at 0 for each pack, so a later pack writes over kept0.bin of an
            // earlier one; without the overwrite option the copy would fail. Read the copies of
            // one pack before using the next.
            const std::string copy = (root() / ("kept" + std::to_string(kept.size()) + ".bin")).string();
            // copy_file throws when the source is missing. The multisample test relies on this to
            // make the collector fall back to embedded audio.
            fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
            kept.push_back(copy);
            // This is the name the collector writes into the JSON, so expected objects contain
            // "Packs/Me/" followed by the file name.
            return "Packs/Me/" + fs::path(path).filename().string();
        };
    }
};

// One object handed to a pack collector: the files it gives the pack's function, and the object
// after (null: unchanged).
struct PackCase
{
    const char* what;
    json node;
    std::vector<std::string> given;
    json after;
};

// Each case gets a new pack and a copy of its object. The files given then belong to that case
// alone, and the untouched original is there to compare with when no change is expected.
void expectCollected(const std::vector<PackCase>& cases,
                     const std::function<void(json&, const PackFileFunction&)>& collect)
{
    for (const PackCase& c : cases) {
        RecordingPack pack;
        json node = c.node;
        collect(node, pack.function());
        EXPECT_EQ(pack.given, c.given) << c.what;
        EXPECT_EQ(node, c.after.is_null() ? c.node : c.after) << c.what;
    }
}

TEST(WavetableContent, PackCollectorsRewriteReferences)
{
    const fs::path tables = root() / "pack" / "Tables";
    const std::string bells = writeTable(tables / "Mine" / "Bells.wav", 2);
    // A FolderInfo.txt beside a referenced file goes into the pack too, and is handed over before
    // the file itself.
    const std::string folderInfo = writeText(tables / "Mine" / "FolderInfo.txt", "about");
    const std::string factory = writeTable(tables / "Factory" / "Stock.wav", 2, true);
    const std::string far = writeTable(root() / "pack" / "far" / "Far.wav", 2);

    // Pack references are relative, so an absolute "pathToWT" turns into "relativePathToWT". In
    // the "escape" case the file does exist, at pack/far/Far.wav; it is refused because the path
    // leaves the tables folder, not because it can't be found. "default" is recognised despite the
    // spaces and the capital letter.
    const std::vector<PackCase> cases = {
        {"relative",
         {{"relativePathToWT", "Mine/Bells.wav"}, {"loadType", "PitchAvg"}},
         {folderInfo, bells},
         {{"relativePathToWT", "Packs/Me/Bells.wav"}, {"loadType", "PitchAvg"}}},
        {"absolute", {{"pathToWT", far}}, {far}, {{"relativePathToWT", "Packs/Me/Far.wav"}}},
        {"factory", {{"relativePathToWT", "Factory/Stock.wav"}}, {}, nullptr},
        {"default", {{"relativePathToWT", " Default "}}, {}, nullptr},
        {"empty", {{"relativePathToWT", ""}}, {}, nullptr},
        {"escape", {{"relativePathToWT", "../far/Far.wav"}}, {}, nullptr},
        {"missing", {{"pathToWT", far + ".gone"}}, {}, nullptr},
        {"no content", {{"plainParams", "default"}}, {}, nullptr},
    };
    expectCollected(cases, [&](json& node, const PackFileFunction& function) {
        collectWavetableForPack(node, function, tables.string());
    });

    // Embedded key frames become a table file with the marker comment and interpolation digit,
    // which imports back to the same frames.
    std::vector<float> frames(3 * size_t(kFrame));
    // The values stay within -0.9 to 0.9, so they come back unchanged if nothing is clipped, and
    // neighbours differ, so a shift would show.
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = float(std::sin(0.01 * double(i)) * 0.9);
    json node = {
        {"pathToWT", "/nowhere/Edited.wav"}, {"embeddedWTData", frames}, {"interpolateAfterLoad", 2}};
    RecordingPack pack;
    // The path in the object leads nowhere: with embedded frames present it just supplies the file
    // name. Data, path and interpolation are then replaced by the single reference, as the last
    // two now live in the file's name and comment.
    collectWavetableForPack(node, pack.function(), tables.string());
    EXPECT_EQ(node, (json{{"relativePathToWT", "Packs/Me/Edited.wav"}}));
    ASSERT_EQ(pack.given.size(), 1u);
    EXPECT_FALSE(fs::exists(pack.given[0]));  // the temporary file went after the call
    const std::string kept = pack.kept[0];
    EXPECT_EQ(soxi("-c", kept), "1");
    EXPECT_EQ(soxi("-r", kept), "44100");
    EXPECT_EQ(soxi("-s", kept), std::to_string(frames.size()));
    const std::string bytes = readText(kept);
    const size_t clm = bytes.find("clm ");
    ASSERT_NE(clm, std::string::npos);
    // A RIFF chunk begins with a four-byte id and a four-byte size, so its text starts 8 bytes
    // after "clm ". The last of the nine characters is the interpolation, 2.
    EXPECT_EQ(bytes.substr(clm + 8, 9), "<!>2048 2");
    WavetableImport imported = importWavetableFile(kept, kWavetableFileAudio, {});
    ASSERT_TRUE(imported.ok());
    EXPECT_EQ(imported.interpolation, 2);
    ASSERT_EQ(imported.frames.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(imported.frames[i], frames[i]) << i;

    json bad = {{"embeddedWTData", {0.1, "x"}}};
    // The second element is text, and the collector must throw instead of writing a table with a
    // gap or a zero in it.
    EXPECT_THROW(collectWavetableForPack(bad, pack.function(), tables.string()), std::runtime_error);
}

TEST(WavetableContent, NoisePackCollector)
{
    const fs::path noises = root() / "noisepack" / "Noises";
    const std::string hum = (noises / "Organics" / "hum.wav").string();
    fs::create_directories(noises / "Organics");
    writeMono(hum, std::vector<float>(300, 0.5f), kSampleFloat32LE);

    // One pack serves the three calls below, so its lists keep growing: hum.wav is entry 0 and the
    // embedded noise becomes entry 1.
    RecordingPack pack;
    json relative = {{"relativePathToNoiseSample", "Organics/hum.wav"}};
    collectNoiseSampleForPack(relative, pack.function(), noises.string());
    EXPECT_EQ(relative, (json{{"relativePathToNoiseSample", "Packs/Me/hum.wav"}}));
    EXPECT_EQ(pack.given, std::vector<std::string>{hum});

    json input = {{"pathToNoiseSample", "Audio In"}};
    // "Audio In" stands in the place of a path but names no file; the object passes through
    // unchanged and the pack function is not called.
    collectNoiseSampleForPack(input, pack.function(), noises.string());
    EXPECT_EQ(input, (json{{"pathToNoiseSample", "Audio In"}}));

    json embedded = {{"embeddedNoiseData", {std::vector<float>(700, 0.25f), std::vector<float>(700, -0.25f)}},
                     {"boundary64", 600}};
    collectNoiseSampleForPack(embedded, pack.function(), noises.string());
    // With no path to take a name from, the file is called Untitled.wav. The boundary stays in the
    // object, since the file that replaces the data has no place for it here.
    EXPECT_EQ(embedded, (json{{"relativePathToNoiseSample", "Packs/Me/Untitled.wav"}, {"boundary64", 600}}));
    // Two entries after three calls confirm that the "Audio In" object added none.
    ASSERT_EQ(pack.kept.size(), 2u);
    EXPECT_EQ(soxi("-c", pack.kept[1]), "2");
    // The object gave no sample rate, so the file is written at 44100.
    EXPECT_EQ(soxi("-r", pack.kept[1]), "44100");
    EXPECT_EQ(soxi("-s", pack.kept[1]), "700");
}

TEST(WavetableContent, ImpulsePackCollector)
{
    const fs::path impulses = root() / "irpack" / "Impulses";
    fs::create_directories(impulses / "Halls");
    const std::string hall = (impulses / "Halls" / "hall.wav").string();
    const std::vector<float> samples(500, 0.25f);
    // The three channel pointers share one buffer. mus_write gets the channel count separately, so
    // the same array serves the two-channel and the three-channel file.
    const float* three[] = {samples.data(), samples.data(), samples.data()};
    ASSERT_EQ(mus_write(hall, 48000, 2, kSampleFloat32LE, kHeaderRiff, three, 500, nullptr, nullptr, 0), 0);
    const std::string surround = (impulses / "surround.wav").string();
    ASSERT_EQ(mus_write(surround, 48000, 3, kSampleFloat32LE, kHeaderRiff, three, 500, nullptr, nullptr, 0),
              0);

    RecordingPack pack;
    json relative = {{"relativePathToIR", "Halls/hall.wav"}, {"numChannels", 2}};
    resolveIRReferenceInJson(relative, pack.function(), impulses.string());
    EXPECT_EQ(relative, (json{{"relativePathToIR", "Packs/Me/hall.wav"}, {"numChannels", 2}}));
    EXPECT_EQ(pack.given, std::vector<std::string>{hall});

    // Only 1- or 2-channel audio goes into a pack.
    json absolute = {{"pathToIR", surround}};
    // The three-channel file exists and can be read, so its channel count is what rules it out.
    // The absolute reference stays as it was and the pack still has one file.
    resolveIRReferenceInJson(absolute, pack.function(), impulses.string());
    EXPECT_EQ(absolute, (json{{"pathToIR", surround}}));
    EXPECT_EQ(pack.given.size(), 1u);

    // Embedded channels are evened to the first one's length and written at their rate.
    json embedded = {{"embeddedIR", {std::vector<float>(700, 0.5f), std::vector<float>(300, -0.5f)}},
                     {"sourceRate", 96000},
                     {"pathToIR", "/somewhere/else/My Room.wav"}};
    // The channels have 700 and 300 samples, so the second needs 400 more. The file name is the
    // last part of the path, and the rate stays in the object as well as setting that of the file.
    resolveIRReferenceInJson(embedded, pack.function(), impulses.string());
    EXPECT_EQ(embedded, (json{{"relativePathToIR", "Packs/Me/My Room.wav"}, {"sourceRate", 96000}}));
    ASSERT_EQ(pack.kept.size(), 2u);
    EXPECT_EQ(soxi("-c", pack.kept[1]), "2");
    EXPECT_EQ(soxi("-r", pack.kept[1]), "96000");
    EXPECT_EQ(soxi("-s", pack.kept[1]), "700");
    // The padded part of the second channel is silent.
    const auto padded = testsupport::soxStats(pack.kept[1], "remix 2 trim 400s");
    // Looking for the key first turns unexpected sox output into a plain failure; at() would throw
    // instead.
    ASSERT_TRUE(padded.count("Pk lev dB"));
    // The sox effects pick channel 2 and skip its first 400 samples, past the 300 real ones, so
    // what is left is padding. Half scale would read about -6 dB, whereas digital silence falls
    // below any such limit.
    EXPECT_LT(padded.at("Pk lev dB"), -300.0);
}

TEST(WavetableContent, SamplePackCollector)
{
    // The collector takes two base folders: relative sample paths start at Samples, but a
    // "factory_sample" reference starts one level higher and includes the "Samples/" part itself.
    const fs::path content = root() / "samplepack";
    const fs::path samples = content / "Samples";
    const std::string keys = writeTable(samples / "Keys" / "Rhodes.wav", 1);
    const std::string folderInfo = writeText(samples / "Keys" / "FolderInfo.txt", "keys");
    const std::string stock = writeTable(samples / "Factory" / "Stock.wav", 1, true);
    const std::string far = writeTable(content / "far" / "Far.wav", 1);
    // This file exists and can be read, so the "not sound" case shows that the content is examined
    // and that a preset can't pull an arbitrary file into a pack.
    const std::string notSound = writeText(content / "far" / "secret.txt", "not a sound");

    // The three kinds of reference end up under the same key, "samplePathRelative", and unrelated
    // fields such as trimHead are kept. A "factory_sample" reference is still packed when the file
    // it names has no factory mark, as with Rhodes.wav.
    const std::vector<PackCase> cases = {
        {"relative",
         {{"samplePathRelative", "Keys/Rhodes.wav"}, {"trimHead", 10}},
         {folderInfo, keys},
         {{"samplePathRelative", "Packs/Me/Rhodes.wav"}, {"trimHead", 10}}},
        {"absolute", {{"samplePath", far}}, {far}, {{"samplePathRelative", "Packs/Me/Far.wav"}}},
        {"factory reference",
         {{"factory_sample", "Samples/Keys/Rhodes.wav"}},
         {folderInfo, keys},
         {{"samplePathRelative", "Packs/Me/Rhodes.wav"}}},
        {"factory content", {{"samplePathRelative", "Factory/Stock.wav"}}, {}, nullptr},
        {"escape", {{"samplePathRelative", "../far/Far.wav"}}, {}, nullptr},
        {"missing", {{"samplePath", far + ".gone"}}, {}, nullptr},
        {"not sound", {{"samplePath", notSound}}, {}, nullptr},
    };
    expectCollected(cases, [&](json& node, const PackFileFunction& function) {
        collectSampleForPack(node, function, samples.string(), content.string());
    });

    // Embedded audio becomes a WAV at its own rate, named after "sample".
    json embedded = {{"sample", "Lead"},
                     {"samplePath", "/gone/Lead.wav"},
                     {"embedded_audio",
                      {{"sampleRate", 48000},
                       {"loopStart", 0},
                       {"loopEnd", 0},
                       {"data", {std::vector<float>(700, 0.5f), std::vector<float>(700, -0.5f)}}}},
                     {"table_name", "Lead"}};
    RecordingPack pack;
    // The old absolute path and the audio are both dropped in favour of the new reference, while
    // "sample" and "table_name" stay.
    collectSampleForPack(embedded, pack.function(), samples.string(), content.string());
    EXPECT_EQ(
        embedded,
        (json{{"sample", "Lead"}, {"samplePathRelative", "Packs/Me/Lead.wav"}, {"table_name", "Lead"}}));
    ASSERT_EQ(pack.kept.size(), 1u);
    // The WAV was a temporary file that is deleted after the pack function returns, so that
    // function has to copy it and not just remember the path.
    EXPECT_FALSE(fs::exists(pack.given[0]));
    EXPECT_EQ(soxi("-c", pack.kept[0]), "2");
    EXPECT_EQ(soxi("-r", pack.kept[0]), "48000");
    EXPECT_EQ(soxi("-s", pack.kept[0]), "700");

    // The bad objects are, in order: data that is not an array, text, null, an object without a
    // rate, and channels of two and one samples. Unequal channels are an error here, while the
    // impulse collector evens them out.
    for (const json& audio : {json::object({{"sampleRate", 44100}, {"data", "x"}}), json("text"),
                              json(nullptr), json::object({{"data", {{0.5}}}}),
                              json::object({{"sampleRate", 44100}, {"data", {{0.5, 0.1}, {0.2}}}})}) {
        json bad = {{"embedded_audio", audio}};
        // Catching by hand allows the message to be compared as well as the type. ADD_FAILURE is
        // reached only when nothing was thrown.
        try {
            collectSampleForPack(bad, pack.function(), samples.string(), content.string());
            ADD_FAILURE() << audio.dump();
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "invalid embedded audio data") << audio.dump();
        }
    }
}

TEST(WavetableContent, SpectralTablePackCollector)
{
    const fs::path tables = root() / "spectralpack" / "Tables";
    const std::string bells = writeTable(tables / "Mine" / "Bells.wav", 2);
    const std::string stock = writeTable(tables / "Factory" / "Stock.wav", 2, true);
    const std::string far = writeTable(root() / "spectralpack" / "far" / "Far.wav", 2);

    RecordingPack pack;
    // filterTableNumFrames is 4096 for a table of two 2048-sample frames, so it counts samples.
    // The collector leaves it alone.
    json relative = {{"filterTableRelativePath", "Mine/Bells.wav"}, {"filterTableNumFrames", 4096}};
    collectSpectralTableForPack(relative, pack.function(), tables.string());
    EXPECT_EQ(relative,
              (json{{"filterTableRelativePath", "Packs/Me/Bells.wav"}, {"filterTableNumFrames", 4096}}));
    json absolute = {{"filterTablePath", far}};
    collectSpectralTableForPack(absolute, pack.function(), tables.string());
    EXPECT_EQ(absolute, (json{{"filterTableRelativePath", "Packs/Me/Far.wav"}}));
    EXPECT_EQ(pack.given, (std::vector<std::string>{bells, far}));
    // Factory, missing and escaping references must stay exactly as they were, and the count after
    // the loop confirms that none of them reached the pack.
    for (const json& kept :
         {json{{"filterTableRelativePath", "Factory/Stock.wav"}}, json{{"filterTablePath", far + ".gone"}},
          json{{"filterTableRelativePath", "../far/Far.wav"}}}) {
        json node = kept;
        collectSpectralTableForPack(node, pack.function(), tables.string());
        EXPECT_EQ(node, kept);
    }
    EXPECT_EQ(pack.given.size(), 2u);

    // Embedded data: whole frames (a partial one dropped), values held to -1..1, a table WAV with
    // the marker comment named after the table's file.
    std::vector<float> values(2 * size_t(kFrame) + 100, 0.25f);
    values[5] = 1.5f;
    json embedded = {{"filterTablePath", "/gone/Formants.wav"}, {"embeddedFilterTableData", values}};
    collectSpectralTableForPack(embedded, pack.function(), tables.string());
    EXPECT_EQ(embedded, (json{{"filterTableRelativePath", "Packs/Me/Formants.wav"}}));
    ASSERT_EQ(pack.kept.size(), 3u);
    EXPECT_FALSE(fs::exists(pack.given[2]));
    // The input has 2 * 2048 + 100 = 4196 values; the last 100 don't fill a frame, which leaves
    // 4096.
    EXPECT_EQ(soxi("-s", pack.kept[2]), std::to_string(2 * kFrame));
    WavetableImport imported = importWavetableFile(pack.kept[2], kWavetableFileAudio, {});
    ASSERT_TRUE(imported.ok());
    ASSERT_EQ(imported.frames.size(), size_t(2 * kFrame));
    EXPECT_EQ(imported.frames[5], 1.0f);
    // The neighbour keeps its 0.25, so the 1.5 was clipped by itself. Scaling the table to fit
    // would have turned 0.25 into about 0.167.
    EXPECT_EQ(imported.frames[6], 0.25f);
}

TEST(WavetableContent, MultisamplePackCollector)
{
    const fs::path multisamples = root() / "multipack" / "Multisamples";
    const std::string c4 = writeTable(multisamples / "Keys" / "C4.wav", 1);
    const std::string stock = writeTable(multisamples / "Keys" / "Stock.wav", 1, true);
    // This file is never created: the path is what the collector should try first for the second
    // region.
    const std::string missing = (multisamples / "Keys" / "sub" / "D4.wav").string();
    const std::string text = "<region> lokey=60 sample=C4.wav\n<region> lokey=62 sample=sub/D4.wav\n"
                             "<region> lokey=64 sample=Stock.wav\n";
    const json base = {{"sfzPathRelative", "Keys/Piano.sfz"}, {"embedded_sfz", text}};

    // The missing sample is written from its embedded audio.
    json node = base;
    // Embedded audio is keyed by the sample's path exactly as the region text writes it, folder
    // included.
    node["embedded_audio"] = {
        {"sub/D4.wav", {{"sampleRate", 22050}, {"data", {std::vector<float>(300, 0.5f)}}}}};
    node["files"] = {{"C4.wav", {{"numChannels", 1}}}};
    node["sfzPath"] = "/old/Piano.sfz";
    RecordingPack pack;
    collectMultisampleForPack(node, pack.function(), multisamples.string());
    // Two regions lead to three calls. C4.wav is copied; sub/D4.wav is tried at its own path,
    // where the recorder throws; then a temporary file made from the embedded audio is given
    // instead. Stock.wav carries the factory mark and is not given at all.
    ASSERT_EQ(pack.given.size(), 3u);
    EXPECT_EQ(pack.given[0], c4);
    EXPECT_EQ(pack.given[1], missing);
    EXPECT_EQ(fs::path(pack.given[2]).filename(), "D4.wav");
    EXPECT_FALSE(fs::exists(pack.given[2]));
    // The failed second call left nothing in kept, so entry 1 there belongs to entry 2 of the
    // given paths.
    EXPECT_EQ(soxi("-r", pack.kept[1]), "22050");
    EXPECT_EQ(soxi("-s", pack.kept[1]), "300");
    EXPECT_EQ(node["sfzPathRelative"], "Packs/Me/Piano.sfz");
    for (const char* gone : {"embedded_audio", "files", "sfzPath"})
        EXPECT_FALSE(node.contains(gone)) << gone;
    // The region text has to work from the new place in Packs/Me. Packed samples lie beside it, so
    // D4.wav loses its folder. Stock.wav stays where it was, two levels up and down into Keys.
    const std::string written = node["embedded_sfz"];
    for (const char* sample : {"sample=C4.wav", "sample=D4.wav", "sample=../../Keys/Stock.wav"})
        EXPECT_NE(written.find(sample), std::string::npos) << sample << "\n" << written;

    // Without the embedded audio the function's error passes on.
    json noAudio = base;
    EXPECT_ANY_THROW(collectMultisampleForPack(noAudio, pack.function(), multisamples.string()));

    // Only factory samples: unchanged.
    const json factoryOnly = {{"sfzPathRelative", "Keys/Stock.sfz"},
                              {"embedded_sfz", "<region> sample=Stock.wav\n"}};
    // With no sample to pack, the object keeps its old location too, so the relative sample names
    // in its text go on working.
    json unchanged = factoryOnly;
    collectMultisampleForPack(unchanged, pack.function(), multisamples.string());
    EXPECT_EQ(unchanged, factoryOnly);

    // The three are empty text, a tag that is never closed, and a value that is not text. They
    // share one message, so a caller can't tell the cause from it.
    for (const json& bad : {json(""), json("<region sample=C4.wav"), json(5)}) {
        json broken = {{"sfzPathRelative", "Keys/Piano.sfz"}, {"embedded_sfz", bad}};
        try {
            collectMultisampleForPack(broken, pack.function(), multisamples.string());
            ADD_FAILURE() << bad.dump();
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "could not load embedded_sfz") << bad.dump();
        }
    }
}

TEST(WavetableContent, TablesFromASample)
{
    const std::vector<float> saw = sawFile(400, 44100);
    struct Case
    {
        const char* what;
        bool stereo;
        int32_t loadType;
    };
    // Two load types and both channel layouts are covered in two runs; the expectations are the
    // same for both.
    const Case cases[] = {{"mono, pitch average", false, kLoadPitchAvg},
                          {"stereo, zero snap", true, kLoadDynamicPitchZeroSnap}};
    for (const Case& c : cases) {
        // For stereo the same buffer serves as left and right, so the result can be judged against
        // the same saw.
        OscSample sample(saw.data(), c.stereo ? saw.data() : nullptr, int32_t(saw.size()), 44100.0);
        sample.displayName = "Brass";
        WTOscState state(1);
        ASSERT_EQ(state.importFromSample(sample, c.loadType), 0) << c.what;
        EXPECT_GT(state.frameCount(), 1) << c.what;
        EXPECT_NEAR(state.takeGuessedFrameSize(), 400, 1) << c.what;
        // Harmonic k of a saw has 1/k of the first one's level, so multiplying by k levels them:
        // harmonic 2 at 0.2 gives 0.2 * 2 / 0.4 = 1, or 0 dB. A loss in the upper harmonics from
        // resampling a cycle of 400 samples to a full frame would break the 1 dB limit.
        for (int k = 1; k <= 20; ++k)
            EXPECT_NEAR(20.0 * std::log10(harmonic(state.table().frame(1), k) * k / 0.4), 0.0, 1.0)
                << c.what << k;
        EXPECT_EQ(state.tableName(), "Brass");
        // The table was computed and has no file to point at, so the JSON has to carry its frames
        // or they would be lost on saving.
        EXPECT_FALSE(state.canBeReferred());
        json node = json::object();
        state.tableToJson(node);
        EXPECT_TRUE(node.contains("embeddedWTData")) << c.what;
    }

    // A sample with no frames left is refused with the table unchanged.
    OscSample empty(nullptr, nullptr, 0, 44100.0);
    WTOscState state(1);
    EXPECT_NE(state.importFromSample(empty, kLoadPitchAvg), 0);
    // The refusal must come before the table is touched: the state still reports its default table
    // with four frames.
    EXPECT_TRUE(state.isDefaultTable());
    EXPECT_EQ(state.frameCount(), 4);

    // The import-only state starts with one silent frame and takes a file's frames.
    WTOscState temporary(2, WTOscState::ImportOnly{});
    EXPECT_EQ(temporary.frameCount(), 1);
    // The single frame lets code read the table before anything has been imported.
    EXPECT_EQ(temporary.table().frame(0)[100], 0.0f);
    const std::string file = writeTable(root() / "temporary" / "T.wav", 5);
    ASSERT_EQ(temporary.importWavetable(file, kLoadDynamicPitchZeroSnap, kWavetableFileAudio), 0);
    // The five frames replace the silent one; they are not added to it, which would give six.
    EXPECT_EQ(temporary.frameCount(), 5);
}

}  // namespace
