// Building preset packs from a folder of presets: the archive's layout, compression and times,
// files taken once, the paths the packed presets store, cancelling, and the installed result.
#include "source/Controller/PresetLibrary/PackTexts.h"
#include "source/Controller/PresetLibrary/PackZipWriter.h"
#include "source/Controller/PresetLibrary/PresetPack.h"

#include "Controller/TestContentFolder.h"
#include "source/Core/Prefs.h"
#include "source/Core/State/VellJson.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::time_t kSourceTime = 1577880000;  // 2020-01-01 12:00:00 UTC

void writePreset(const fs::path& path, const json& document)
{
    fs::create_directories(path.parent_path());
    const std::vector<uint8_t> bytes = VellJson::compress(document, {{"fileType", "NorvaPreset"}});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

json oscillator(int n, const char* type, json module, double enable = 1.0)
{
    return {{"plainParams", {{"kParamEnable", enable}}}, {type + std::to_string(n), std::move(module)}};
}

void sox(const fs::path& path, const std::string& synth)
{
    fs::create_directories(path.parent_path());
    ASSERT_EQ(
        std::system(("sox -n -r 44100 -c 1 '" + path.string() + "' synth " + synth + " 2>/dev/null").c_str()),
        0);
}

void setTime(const fs::path& path)
{
    fs::last_write_time(
        path, fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(kSourceTime)));
}

// Entries of an archive as Python's reader sees them: method (0 stored, 8 deflated) and local time.
struct ListedEntry
{
    int method;
    std::string time;
};

std::map<std::string, ListedEntry> listZip(const fs::path& zip)
{
    const std::string text = testsupport::commandOutput(
        "/usr/bin/python3 -c \"import zipfile,sys\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): "
        "print(i.filename + '|' + str(i.compress_type) + '|%04d-%02d-%02d %02d:%02d:%02d' % i.date_time)\" "
        "'" +
        zip.string() + "'");
    std::map<std::string, ListedEntry> entries;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t a = line.find('|');
        const size_t b = line.find('|', a + 1);
        entries[line.substr(0, a)] = {std::stoi(line.substr(a + 1, b - a - 1)), line.substr(b + 1)};
    }
    return entries;
}

std::string localTime(std::time_t time)
{
    std::tm local{};
    localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

json packedPreset(const fs::path& zip, const std::string& entry)
{
    const std::string bytes = testsupport::commandOutput("unzip -p '" + zip.string() + "' '" + entry + "'");
    json document;
    EXPECT_TRUE(VellJson::decompress(document, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        << entry;
    return document;
}

class PresetPackBuildTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tables = content.path() / "Tables";
        noises = content.path() / "Samples/Factory Non-Tonal/Noises";
        source = content.home.path() / "source";
        out = content.home.path() / "out";
        fs::create_directories(out);
        sox(tables / "Pads/Pad.wav", "0.1 sine 440");
        std::ofstream(tables / "Pads/FolderInfo.txt") << "Pads of the evening";
        sox(tables / "Other/Pad.wav", "0.1 square 220");
        sox(noises / "Hiss.flac", "0.2 whitenoise");
        sox(noises / "Rain.ogg", "0.2 pinknoise");
        sox(content.path() / "Multisamples/Keys/C4.wav", "0.1 sine 261.6");
        for (const fs::path& file : {tables / "Pads/Pad.wav", tables / "Other/Pad.wav", noises / "Hiss.flac"})
            setTime(file);

        writePreset(
            source / "A.NorvaPreset",
            {{"Oscillator0", oscillator(0, "WTOsc", {{"relativePathToWT", "Pads/Pad.wav"}})},
             {"Oscillator3", oscillator(3, "NoiseOsc", {{"relativePathToNoiseSample", "Hiss.flac"}})}});
        writePreset(
            source / "Sub/B.NorvaPreset",
            {{"Oscillator0", oscillator(0, "WTOsc", {{"relativePathToWT", "Pads/Pad.wav"}})},
             {"Oscillator1", oscillator(1, "WTOsc", {{"relativePathToWT", "Other/Pad.wav"}})},
             {"Oscillator3", oscillator(3, "NoiseOsc", {{"relativePathToNoiseSample", "Rain.ogg"}})}});
        writePreset(
            source / "C.norvapreset",
            {{"Oscillator1", oscillator(1, "WTOsc", {{"pathToWT", (tables / "Other/Pad.wav").string()}})},
             {"Oscillator2",
              {{"plainParams", {{"kParamEnable", 1.0}}},
               {"SampleOsc2", {{"embedded_audio", {{"sampleRate", 32000}, {"data", {{0.1, 0.2, 0.3}}}}}}},
               {"MultiSampleOsc2",
                {{"sfzPathRelative", "Keys/Piano.sfz"},
                 {"embedded_sfz", "<region> key=60 sample=C4.wav\n"}}}}},
             {"FXRack0",
              {{"FX",
                json::array(
                    {{{"type", 4}},
                     {{"type", 11},
                      {"FXConv", {{"embeddedIR", {{0.5, 0.25, 0.0, -0.1}}}, {"sourceRate", 48000}}}}})}}}});
        std::ofstream(source / ".Hidden.NorvaPreset") << "skipped";
        std::ofstream(source / "notes.txt") << "not a preset";
        for (const char* preset : {"A.NorvaPreset", "Sub/B.NorvaPreset", "C.norvapreset"})
            setTime(source / preset);
    }

    bool build(const PresetPack::Info& info, bool& cancel, std::vector<std::string>* lines = nullptr)
    {
        return PresetPack::build(source.string(), info, pack().string(), cancel,
                                 [&](const std::string& line) {
                                     if (lines)
                                         lines->push_back(line);
                                 });
    }

    std::string buildError(const PresetPack::Info& info)
    {
        bool cancel = false;
        try {
            build(info, cancel);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "built";
    }

    static PresetPack::Info dusk()
    {
        PresetPack::Info info;
        info.name = "Dusk";
        info.author = "Ann";
        info.url = "https://ann.example";
        info.description = "Evening \"pads\"";
        return info;
    }

    fs::path pack() const { return out / "Dusk.zip"; }

    TestContentFolder content;
    fs::path tables, noises, source, out;
};

TEST_F(PresetPackBuildTest, WritesTheLayoutWithEachFileOnceAndStoresCompressedAudio)
{
    bool cancel = false;
    std::vector<std::string> lines;
    ASSERT_TRUE(build(dusk(), cancel, &lines));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Found 3 presets");
    EXPECT_EQ(lines[lines.size() - 3], "Finished creating pack: " + pack().string());
    EXPECT_EQ(lines[lines.size() - 2].rfind("Uncompressed size: ", 0), 0u);
    EXPECT_EQ(lines.back().rfind("Compressed size: ", 0), 0u);

    EXPECT_NE(testsupport::commandOutput("unzip -t '" + pack().string() + "'").find("No errors detected"),
              std::string::npos);
    const std::string root = "Presets/Packs/Ann/Dusk/";
    const std::string tablesRoot = "Tables/Packs/Ann/Dusk/";
    const std::string samplesRoot = "Samples/Packs/Ann/Dusk/";
    const std::map<std::string, ListedEntry> entries = listZip(pack());
    std::vector<std::string> names;
    for (const auto& [name, entry] : entries)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Impulses/Packs/Ann/Dusk/Untitled.wav", "Multisamples/Packs/Ann/Dusk/C4.wav",
                         root + ".NorvaPack.json", root + "A.NorvaPreset", root + "C.norvapreset",
                         root + "Sub/B.NorvaPreset", samplesRoot + "Hiss.flac", samplesRoot + "Rain.ogg",
                         samplesRoot + "Untitled.wav", tablesRoot + "FolderInfo.txt",
                         tablesRoot + "Pad (1).wav", tablesRoot + "Pad.wav"}));
    for (const auto& [name, entry] : entries) {
        SCOPED_TRACE(name);
        const bool stored = name.ends_with(".flac") || name.ends_with(".ogg") ||
                            name.ends_with("NorvaPreset") || name.ends_with("norvapreset");
        EXPECT_EQ(entry.method, stored ? 0 : 8);
    }
    // Entry times are the sources' (local time; the source time is an even second).
    const std::string expected = localTime(kSourceTime);
    EXPECT_EQ(entries.at(root + "A.NorvaPreset").time, expected);
    EXPECT_EQ(entries.at(tablesRoot + "Pad.wav").time, expected);
    EXPECT_EQ(entries.at(samplesRoot + "Hiss.flac").time, expected);

    // The description: compact, its keys in order.
    const std::string text =
        testsupport::commandOutput("unzip -p '" + pack().string() + "' '" + root + ".NorvaPack.json'");
    EXPECT_EQ(text, R"({"author":"Ann","description":"Evening \"pads\"","name":"Dusk","presetVersion":7.0,)"
                    R"("productVersion":"2.0.19","url":"https://ann.example"})");
    EXPECT_EQ(testsupport::commandOutput("unzip -p '" + pack().string() + "' '" + root +
                                         ".NorvaPack.json' | jq -c keys_unsorted"),
              "[\"author\",\"description\",\"name\",\"presetVersion\",\"productVersion\",\"url\"]\n");

    // The paths the packed presets store.
    const json a = packedPreset(pack(), root + "A.NorvaPreset");
    EXPECT_EQ(a["Oscillator0"]["WTOsc0"], json({{"relativePathToWT", "Packs/Ann/Dusk/Pad.wav"}}));
    EXPECT_EQ(a["Oscillator3"]["NoiseOsc3"],
              json({{"relativePathToNoiseSample", "../../Packs/Ann/Dusk/Hiss.flac"}}));
    const json b = packedPreset(pack(), root + "Sub/B.NorvaPreset");
    EXPECT_EQ(b["Oscillator0"]["WTOsc0"]["relativePathToWT"], "Packs/Ann/Dusk/Pad.wav");
    EXPECT_EQ(b["Oscillator1"]["WTOsc1"]["relativePathToWT"], "Packs/Ann/Dusk/Pad (1).wav");
    const json c = packedPreset(pack(), root + "C.norvapreset");
    EXPECT_EQ(c["Oscillator1"]["WTOsc1"], json({{"relativePathToWT", "Packs/Ann/Dusk/Pad (1).wav"}}));
    EXPECT_EQ(c["FXRack0"]["FX"][1]["FXConv"]["relativePathToIR"], "Packs/Ann/Dusk/Untitled.wav");
    EXPECT_FALSE(c["FXRack0"]["FX"][1]["FXConv"].contains("embeddedIR"));
    EXPECT_EQ(c["Oscillator2"]["SampleOsc2"], json({{"samplePathRelative", "Packs/Ann/Dusk/Untitled.wav"}}));
    EXPECT_EQ(c["Oscillator2"]["MultiSampleOsc2"]["sfzPathRelative"], "Packs/Ann/Dusk/Piano.sfz");
    const std::string impulse = (out / "ir.wav").string();
    testsupport::commandOutput("unzip -p '" + pack().string() + "' Impulses/Packs/Ann/Dusk/Untitled.wav > '" +
                               impulse + "'");
    EXPECT_EQ(testsupport::commandOutput("soxi -r '" + impulse + "' 2>/dev/null; soxi -c '" + impulse +
                                         "' 2>/dev/null; soxi -s '" + impulse + "' 2>/dev/null"),
              "48000\n1\n4\n");
}

TEST_F(PresetPackBuildTest, InstallsIntoAFreshContentFolderAsTheSources)
{
    bool cancel = false;
    ASSERT_TRUE(build(dusk(), cancel));
    TestContentFolder fresh;
    std::string summary;
    PresetPack::install(pack().string(), summary);
    EXPECT_EQ(
        summary,
        "Dusk was successfully installed to Ann directories:\n * 3 Presets\n * 3 Samples\n * 3 Wavetables");
    const fs::path installed = fresh.path();
    const auto same = [](const fs::path& a, const fs::path& b) {
        return std::system(("cmp -s '" + a.string() + "' '" + b.string() + "'").c_str()) == 0;
    };
    EXPECT_TRUE(same(tables / "Pads/Pad.wav", installed / "Tables/Packs/Ann/Dusk/Pad.wav"));
    EXPECT_TRUE(same(tables / "Other/Pad.wav", installed / "Tables/Packs/Ann/Dusk/Pad (1).wav"));
    EXPECT_TRUE(same(noises / "Hiss.flac", installed / "Samples/Packs/Ann/Dusk/Hiss.flac"));
    json document;
    ASSERT_TRUE(VellJson::loadFile(
        document, (installed / "Presets/Packs/Ann/Dusk/Sub/B.NorvaPreset").string(), "NorvaPreset"));
    EXPECT_EQ(document["Oscillator1"]["WTOsc1"]["relativePathToWT"], "Packs/Ann/Dusk/Pad (1).wav");
}

TEST_F(PresetPackBuildTest, CancelOrFailureLeavesNoFile)
{
    std::ofstream(pack()) << "an older pack";
    bool cancel = false;
    const bool built =
        PresetPack::build(source.string(), dusk(), pack().string(), cancel,
                          [&](const std::string& line) { cancel = line.ends_with("A.NorvaPreset"); });
    EXPECT_FALSE(built);
    // Nothing new: the older file stays as it was and no temporary file is left.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(out), {}), std::vector<fs::path>{pack()});
    EXPECT_EQ(fs::file_size(pack()), 13u);
    fs::remove(pack());

    const struct
    {
        std::function<void(PresetPack::Info&)> change;
        std::string error;
    } failures[] = {
        {[&](PresetPack::Info&) { std::ofstream(source / "Broken.NorvaPreset") << "not a container"; },
         "could not load " + (source / "Broken.NorvaPreset").string()},
        {[&](PresetPack::Info&) {
             writePreset(
                 source / "Broken.NorvaPreset",
                 {{"Oscillator0", oscillator(0, "WTOsc", {{"pathToWT", (source / "notes.txt").string()}})}});
         },
         "could not add " + (source / "notes.txt").string()},
        {[](PresetPack::Info& info) { info.author = ".."; }, "invalid pack author or name: ../Dusk"},
        {[](PresetPack::Info& info) { info.name = "a/b"; }, "invalid pack author or name: Ann/a/b"},
        {[&](PresetPack::Info& info) { info.artwork = (source / "missing.png").string(); },
         "could not add " + (source / "missing.png").string()},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.error);
        PresetPack::Info info = dusk();
        failure.change(info);
        EXPECT_EQ(buildError(info), failure.error);
        EXPECT_TRUE(fs::is_empty(out));
        fs::remove(source / "Broken.NorvaPreset");
    }
}

TEST_F(PresetPackBuildTest, ResetsSwitchedOffOscillatorsAndLocksTheAuthor)
{
    fs::remove_all(source);
    writePreset(
        source / "D.NorvaPreset",
        {{"Oscillator0", {{"WTOsc0", {{"relativePathToWT", "Pads/Pad.wav"}}}}},
         {"Oscillator1", {{"WTOsc1", {{"relativePathToWT", "Other/Pad.wav"}}}}},
         {"Oscillator2", oscillator(2, "WTOsc", {{"relativePathToWT", "Other/Pad.wav"}}, 0.0)},
         {"Oscillator3", oscillator(3, "NoiseOsc", {{"relativePathToNoiseSample", "Hiss.flac"}}, 0.0)}});
    PresetPack::Info info = dusk();
    info.initDisabledOscs = true;
    info.authorLocked = true;
    bool cancel = false;
    ASSERT_TRUE(build(info, cancel));
    const std::string entry = "Presets/Packs/Ann/Dusk/D.NorvaPreset";
    const json d = packedPreset(pack(), entry);
    EXPECT_EQ(d["Oscillator0"]["WTOsc0"]["relativePathToWT"], "Packs/Ann/Dusk/Pad.wav");
    const json reset1 = {
        {"plainParams", {{"kParamEnable", 0.0}}},
        {"WTOsc1", {{"plainParams", "default"}, {"relativePathToWT", "N2 Tables/Default Shapes.wav"}}},
        {"MultiSampleOsc1", {{"plainParams", "default"}}},
        {"SampleOsc1", {{"plainParams", "default"}}},
        {"GranularOsc1", {{"plainParams", "default"}}},
        {"SpectralOsc1", {{"plainParams", "default"}}}};
    EXPECT_EQ(d["Oscillator1"], reset1);
    EXPECT_EQ(d["Oscillator3"],
              json({{"plainParams", {{"kParamEnable", 0.0}}},
                    {"NoiseOsc3",
                     {{"plainParams", "default"}, {"relativePathToNoiseSample", "Organics/AC hum1.wav"}}}}));
    const std::string bytes =
        testsupport::commandOutput("unzip -p '" + pack().string() + "' '" + entry + "'");
    json header;
    ASSERT_TRUE(VellJson::readHeader(header, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(header["presetAuthorLocked"], true);
    // Only the switched-on oscillator's table travels.
    EXPECT_EQ(listZip(pack()).count("Tables/Packs/Ann/Dusk/Pad (1).wav"), 0u);
}

TEST_F(PresetPackBuildTest, EmptySourceFolderGivesADescriptionAndArtworkOnly)
{
    fs::remove_all(source);
    fs::create_directories(source);
    PresetPack::Info info = dusk();
    const fs::path art = content.home.path() / "cover.png";
    std::ofstream(art) << "picture";
    info.artwork = art.string();
    std::vector<std::string> lines;
    bool cancel = false;
    ASSERT_TRUE(build(info, cancel, &lines));
    EXPECT_EQ(lines.front(), "Found 0 presets");
    const auto entries = listZip(pack());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.begin()->first, "Presets/Packs/Ann/Dusk/.NorvaPack.json");
    EXPECT_EQ(std::next(entries.begin())->first, "Presets/Packs/Ann/Dusk/.NorvaPack.png");
}

// Entries of no bytes, stored and deflated: libzip keeps no buffer for them, so a copy handed to it
// would be left behind (the sanitizers' leak check reports it).
TEST(PackZipWriterTest, EmptyEntriesAreWrittenWithoutACopyLeftBehind)
{
    TestContentFolder content;
    const fs::path zip = content.home.path() / "empty.zip";
    {
        PackZipWriter writer;
        ASSERT_TRUE(writer.open(zip.string()));
        ASSERT_TRUE(writer.addMemory("Stored.txt", "", 0, kSourceTime, 0));
        ASSERT_TRUE(writer.addMemory("Deflated.txt", "", 0, kSourceTime, -1));
        ASSERT_TRUE(writer.finalize());
    }
    const auto entries = listZip(zip);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at("Stored.txt").method, 0);
    EXPECT_EQ(testsupport::commandOutput("unzip -p '" + zip.string() + "' Stored.txt Deflated.txt | wc -c"),
              "0\n");
}

TEST(PackTextsTest, FormatsByteSizesAtTheirBoundaries)
{
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0 bytes"},          {1024, "1024 bytes"},   {1025, "1.0 KB"},
        {1048576, "1024.0 KB"},  {1048577, "1.0 MB"},    {10485760, "10.0 MB"},
        {10485761, "10 MB"},     {15204352, "15 MB"},  // 14.5 MiB rounds away from zero
        {1073741824, "1024 MB"}, {1073741825, "1.0 GB"}, {~uint64_t(0), "17179869184.0 GB"},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(formatByteSize(size), text) << size;
}

TEST(PackTextsTest, EntryPathsUseForwardSlashes)
{
    PresetPack::Info info;
    info.author = "Ann";
    info.name = "Dusk";
    EXPECT_EQ(makePackEntryPath(info, "Samples", "Sub\\Hiss.wav"), "Samples/Packs/Ann/Dusk/Sub/Hiss.wav");
}

}  // namespace
