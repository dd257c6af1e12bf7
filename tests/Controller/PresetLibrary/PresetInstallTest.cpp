// Installing dropped files: single presets, packs and zip archives of presets made with
// Python's zipfile, hostile ones included.
#include "Controller/PresetLibrary/PresetDatabaseFixture.h"

#include "source/Controller/PresetLibrary/PackLimits.h"
#include "source/Core/Files/Files.h"

#include "support/ContainerBytes.h"
#include "support/PeakMemory.h"

#include <cstdlib>
#include <set>

namespace presetdb {
namespace {

using Json = nlohmann::json;

std::string zipScript()
{
    const char* data = std::getenv("NORVA_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/../Controller/PresetLibrary/pack_zips.py";
}

class PresetInstallTest : public PresetDatabaseTest
{
protected:
    fs::path work() const { return content.home.path() / "work"; }

    // A preset container outside the presets folder, for archives and drops.
    std::string presetFile(const std::string& name, int seed)
    {
        return writePreset("../../work/" + name, {{"presetAuthor", "Ann"}}, seed).string();
    }

    // The archives, each of its entries (see pack_zips.py), written into the work folder by one run of
    // the script.
    std::vector<fs::path> makeZips(const std::vector<std::pair<Json, std::string>>& archives)
    {
        fs::create_directories(work());
        std::string command = "/usr/bin/python3 " + quoted(zipScript());
        std::vector<fs::path> zips;
        for (const auto& [entries, name] : archives) {
            const fs::path spec = work() / (name + ".json");
            std::ofstream(spec) << entries.dump();
            zips.push_back(work() / name);
            command += " " + quoted(zips.back().string()) + " " + quoted(spec.string());
        }
        EXPECT_EQ(std::system(command.c_str()), 0);
        for (const auto& [entries, name] : archives)
            fs::remove(work() / (name + ".json"));
        return zips;
    }
    fs::path makeZip(const Json& entries, const std::string& name) { return makeZips({{entries, name}})[0]; }

    std::string install(const fs::path& path)
    {
        std::string info = "untouched";
        const std::string error = manager->installFile(path.c_str(), info);
        manager->waitForRebuild();
        return error;
    }

    // Every file below the content folder, relative to it, the System folder left out.
    std::set<std::string> contentFiles() const
    {
        std::set<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(content.path()))
            if (entry.is_regular_file() &&
                !entry.path().string().starts_with(content.path().string() + "/System"))
                files.insert(fs::relative(entry.path(), content.path()).string());
        return files;
    }

    void SetUp() override
    {
        rebuildNow();
        preset = presetFile("a.NorvaPreset", 1);
    }

    std::string preset;
};

TEST_F(PresetInstallTest, OnlyTheFourKindsAreInstalled)
{
    for (const char* name : {"song.wav", "x.ZIP", "x.norvapreset", "noextension"}) {
        std::ofstream(work() / name) << "bytes";
        EXPECT_EQ(install(work() / name), "Unsupported file type") << name;
    }
}

TEST_F(PresetInstallTest, ADroppedPresetLandsInTheUserFolderWithoutReplacingAnother)
{
    ASSERT_EQ(install(preset), "");
    EXPECT_EQ(names(), std::vector<std::string>{"a"});
    // The same file again changes nothing; another file of that name is numbered.
    ASSERT_EQ(install(preset), "");
    const std::string other = presetFile("../work2/a.NorvaPreset", 2);
    ASSERT_EQ(install(other), "");
    EXPECT_EQ(contentFiles(),
              (std::set<std::string>{"Presets/User/a.NorvaPreset", "Presets/User/a 1.NorvaPreset"}));
    EXPECT_EQ(readFileToString((presets() / "User/a.NorvaPreset").string()), readFileToString(preset));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "a 1"}));
}

TEST_F(PresetInstallTest, ZipArchivesUnpackByTheirLayout)
{
    struct Case
    {
        const char* zipName;
        Json entries;
        std::set<std::string> files;
    };
    const std::string bytes = readFileToString(preset);
    const Case cases[] = {
        {"My Sounds.zip",
         Json::array({{{"name", "a.NorvaPreset"}, {"file", preset}}, {{"name", "b.fxp"}, {"text", "fxp"}}}),
         {"Presets/My Sounds/a.NorvaPreset", "Presets/My Sounds/b.fxp"}},
        {"pack.zip",
         Json::array({{{"name", "Pack/"}},
                      {{"name", "Pack/Bass/"}},
                      {{"name", "Pack/Bass/a.NorvaPreset"}, {"file", preset}},
                      {{"name", "Pack/Lead/b.NorvaPreset"}, {"file", preset}},
                      {{"name", "Tables/Pad.wav"}, {"text", "RIFF"}},
                      {{"name", "Pack/Read Me.txt"}, {"text", "hello"}},
                      {{"name", "__MACOSX/Pack/._a.NorvaPreset"}, {"text", "x"}}}),
         {"Presets/Pack/Bass/a.NorvaPreset", "Presets/Pack/Lead/b.NorvaPreset", "Tables/Pad.wav"}},
        {"deep.zip",
         Json::array({{{"name", "Pack/"}},
                      {{"name", "Pack/Bass/"}},
                      {{"name", "Pack/Bass/Leads/a.NorvaPreset"}, {"file", preset}},
                      {{"name", "Pack/Bass/b.NorvaPreset"}, {"file", preset}}}),
         {"Presets/Bass/Leads/a.NorvaPreset", "Presets/Bass/b.NorvaPreset"}},
        {"nodirs.zip",
         Json::array({{{"name", "One/Two/a.NorvaPreset"}, {"file", preset}},
                      {{"name", "One/Three/c.NorvaPreset"}, {"file", preset}}}),
         {"Presets/One/Two/a.NorvaPreset", "Presets/One/Three/c.NorvaPreset"}},
    };
    std::vector<std::pair<Json, std::string>> archives;
    for (const Case& c : cases)
        archives.emplace_back(c.entries, c.zipName);
    const std::vector<fs::path> zips = makeZips(archives);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const fs::path& zip = zips[i];
        SCOPED_TRACE(c.zipName);
        const std::string listing = testsupport::commandOutput("unzip -l " + quoted(zip.string()));
        for (const auto& entry : c.entries)
            EXPECT_NE(listing.find(entry["name"].get<std::string>()), std::string::npos);
        const std::set<std::string> before = contentFiles();
        ASSERT_EQ(install(zip), "");
        std::set<std::string> added;
        for (const std::string& file : contentFiles())
            if (!before.contains(file))
                added.insert(file);
        EXPECT_EQ(added, c.files);
        for (const std::string& file : c.files) {
            if (file.ends_with(".NorvaPreset")) {
                EXPECT_EQ(readFileToString((content.path() / file).string()), bytes) << file;
            }
        }
    }
    EXPECT_EQ(names().size(), 7u);
}

// Entries that name files the user has (the default preset, a table) keep both copies, as a
// dropped preset does: the archive's copy is numbered unless it is the same.
TEST_F(PresetInstallTest, ZipEntriesNamingTheUsersFilesKeepBothCopies)
{
    const std::string mine = writePreset("User/Default.NorvaPreset", {}, 5).string();
    const std::string mineBytes = readFileToString(mine);
    fs::create_directories(content.path() / "Tables");
    std::ofstream(content.path() / "Tables/Pad.wav") << "mine";
    std::ofstream(content.path() / "Tables/Same.wav") << "same";
    const std::vector<fs::path> zips =
        makeZips({{Json::array({{{"name", "Presets/"}},
                                {{"name", "Presets/User/"}},
                                {{"name", "Presets/User/Default.NorvaPreset"}, {"file", preset}}}),
                   "user.zip"},
                  {Json::array({{{"name", "b.NorvaPreset"}, {"file", preset}},
                                {{"name", "Tables/Pad.wav"}, {"text", "theirs"}},
                                {{"name", "Tables/Same.wav"}, {"text", "same"}}}),
                   "tables.zip"}});
    const std::set<std::string> before = contentFiles();
    for (const fs::path& zip : zips)
        ASSERT_EQ(install(zip), "") << zip;
    std::set<std::string> added;
    for (const std::string& file : contentFiles())
        if (!before.contains(file))
            added.insert(file);
    EXPECT_EQ(added, (std::set<std::string>{"Presets/User/Default 1.NorvaPreset",
                                            "Presets/tables/b.NorvaPreset", "Tables/Pad 1.wav"}));
    EXPECT_EQ(readFileToString(mine), mineBytes);
    EXPECT_EQ(readFileToString((presets() / "User/Default 1.NorvaPreset").string()),
              readFileToString(preset));
    EXPECT_EQ(readFileToString((content.path() / "Tables/Pad.wav").string()), "mine");
    EXPECT_EQ(readFileToString((content.path() / "Tables/Pad 1.wav").string()), "theirs");
}

TEST_F(PresetInstallTest, RefusedArchivesWriteNothing)
{
    const std::pair<Json, std::string> cases[] = {
        {Json::array({{{"name", "Read Me.txt"}, {"text", "x"}},
                      {{"name", "__MACOSX/._a.NorvaPreset"}, {"text", "x"}}}),
         "Zip file does not contain any Norva presets"},
        {Json::array({{{"name", "a.NorvaPreset"}, {"file", preset}},
                      {{"name", "notes.txt"}, {"text", "x"}, {"encrypt", true}}}),
         "unsupported encryption"},
        {Json::array({{{"name", "a.NorvaPreset"}, {"file", preset}},
                      {{"name", "../evil.NorvaPreset"}, {"file", preset}}}),
         "invalid path in archive: ../evil.NorvaPreset"},
        {Json::array({{{"name", "a.NorvaPreset"}, {"file", preset}},
                      {{"name", "Tables/../../x.wav"}, {"text", "x"}}}),
         "invalid path in archive: Tables/../../x.wav"},
        {Json::array({{{"name", "a.NorvaPreset"}, {"file", preset}},
                      {{"name", "Tables/link.wav"}, {"link", "/etc/passwd"}}}),
         "invalid path in archive: Tables/link.wav"},
        {Json::array(
             {{{"name", "a.NorvaPreset"}, {"file", preset}}, {{"name", "a.NorvaPreset"}, {"file", preset}}}),
         "Not a zip file"},
        {Json::array({{{"name", "a\\..\\b.NorvaPreset"}, {"file", preset}}}),
         "invalid path in archive: a\\..\\b.NorvaPreset"},
        {Json::array(
             {{{"name", "x/a.NorvaPreset"}, {"file", preset}}, {{"name", "x"}, {"text", "file and folder"}}}),
         "invalid path in archive: x"},
        {Json::array({{{"name", "a.NorvaPreset"}, {"file", preset}},
                      {{"name", "Tables/big.wav"}, {"zeros", 1000}, {"claim", 0x7fffffff}}}),
         "archive entry too large: Tables/big.wav"},
        {Json::array({{{"name", "a.NorvaPreset"}, {"file", preset}},
                      {{"name", "Tables/bomb.wav"}, {"zeros", 1000000}}}),
         "archive entry too large: Tables/bomb.wav"},
    };
    std::vector<std::pair<Json, std::string>> archives;
    for (const auto& [entries, error] : cases)
        archives.emplace_back(entries, "refused" + std::to_string(archives.size()) + ".zip");
    const std::vector<fs::path> zips = makeZips(archives);
    const std::set<std::string> before = contentFiles();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].second);
        EXPECT_EQ(install(zips[i]), cases[i].second);
        EXPECT_EQ(contentFiles(), before);
    }
    std::ofstream(work() / "garbage.zip") << "not a zip";
    EXPECT_EQ(install(work() / "garbage.zip"), "Not a zip file");
    EXPECT_TRUE(names().empty());
}

// Archives of many entries through the install of dropped files: a pack and a zip of the most
// entries install within a second on the caller's thread; one more, and 100,000, are refused
// within a second, naming the limit, with nothing written.
TEST_F(PresetInstallTest, ArchivesOfManyEntriesInstallWithinASecondOrAreRefused)
{
    const auto packOf = [](uint64_t entries) {
        Json list = Json::array({{{"name", "Presets/Packs/Ann/Dusk/.NorvaPack.json"},
                                  {"text", Json{{"author", "Ann"}, {"name", "Dusk"}}.dump()}}});
        for (uint64_t i = 1; i < entries; ++i)
            list.push_back(
                {{"name", "Tunings/Packs/Ann/Dusk/t" + std::to_string(i) + ".tun"}, {"text", "x"}});
        return list;
    };
    const auto zipOf = [this](uint64_t entries) {
        Json list = Json::array({{{"name", "a.NorvaPreset"}, {"file", preset}}});
        for (uint64_t i = 1; i < entries; ++i)
            list.push_back({{"name", "Tables/t" + std::to_string(i) + ".wav"}, {"text", "x"}});
        return list;
    };
    const uint64_t most = packlimits::kMaxEntries;
    const struct
    {
        std::string name;
        Json entries;
        bool installs;
    } rows[] = {
        {"most.NorvaPack", packOf(most), true},    {"one more.NorvaPack", packOf(most + 1), false},
        {"huge.NorvaPack", packOf(100000), false}, {"most.zip", zipOf(most), true},
        {"one more.zip", zipOf(most + 1), false},  {"huge.zip", zipOf(100000), false},
    };
    std::vector<std::pair<Json, std::string>> archives;
    for (const auto& row : rows)
        archives.emplace_back(row.entries, row.name);
    const std::vector<fs::path> zips = makeZips(archives);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const std::set<std::string> before = contentFiles();
        if (!rows[i].installs) {
            const int64_t growth = testsupport::reportedPeakMemoryGrowth(rows[i].name, [&] {
                std::string info;
                manager->installFile(zips[i].c_str(), info);
            });
            EXPECT_LT(growth, int64_t(64) << 20);
        }
        std::string info;
        const auto start = std::chrono::steady_clock::now();
        const std::string error = manager->installFile(zips[i].c_str(), info);
        const auto took = std::chrono::steady_clock::now() - start;
        std::printf("%-24s installFile %.3f s\n", rows[i].name.c_str(),
                    std::chrono::duration<double>(took).count());
        EXPECT_LT(took, testsupport::refusalLimit());
        manager->waitForRebuild();
        if (rows[i].installs) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(contentFiles().size(), before.size() + most);
        } else {
            EXPECT_EQ(error, "archive holds more than 5,000 files and folders");
            EXPECT_EQ(contentFiles(), before);
        }
    }
}

TEST_F(PresetInstallTest, PacksInstallThroughTheirInstallerWhoseErrorsPassThrough)
{
    writePreset("Waiting.NorvaPreset", {}, 9);
    const fs::path broken =
        makeZip(Json::array({{{"name", "Presets/Packs/Ann/Dusk/a.NorvaPreset"}, {"file", preset}}}),
                "Dusk.NorvaPack");
    EXPECT_EQ(install(broken), "missing .NorvaPack.json");
    EXPECT_TRUE(names().empty());  // no rebuild was started

    const Json description = {
        {"author", "Ann"}, {"name", "Dusk"}, {"presetVersion", 7.0}, {"productVersion", "2.0.0"}};
    const fs::path pack = makeZip(
        Json::array({{{"name", "Presets/Packs/Ann/Dusk/.NorvaPack.json"}, {"text", description.dump()}},
                     {{"name", "Presets/Packs/Ann/Dusk/a.NorvaPreset"}, {"file", preset}}}),
        "Dusk2.NorvaPack");
    std::string info;
    EXPECT_EQ(manager->installFile(pack.c_str(), info), "");
    manager->waitForRebuild();
    EXPECT_NE(info.find("Dusk was successfully installed"), std::string::npos) << info;
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "Waiting"}));
}

TEST(ZipEntries, FinderFilesPicturesAndTextsAreIgnored)
{
    const std::pair<const char*, bool> cases[] = {
        {"__MACOSX/._a.NorvaPreset", true},
        {"Pack/.DS_Store", true},
        {"Icon\r", true},
        {"cover.jpg", true},
        {"a.nksf", true},
        {"notes.txt", true},
        {"notes.TXT", false},
        {"link.url", true},
        {"a.NorvaPreset", false},
        {"README", false},
        {"a.txt.bak", false},
    };
    for (const auto& [name, ignored] : cases)
        EXPECT_EQ(isIgnoredZipEntry(name), ignored) << name;
}

}  // namespace
}  // namespace presetdb
