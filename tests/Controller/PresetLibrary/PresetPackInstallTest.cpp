// Installing preset packs: layout, summary, the version gate, and archives made to escape the
// content folder or to fill the disk.
#include "source/Controller/PresetLibrary/PresetPack.h"

#include "Controller/TestContentFolder.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The trailing slash lets entry names be built by plain appending, and the missing leading one
// keeps the path relative, so root() / kPackFolder lands inside the content folder instead of
// replacing it.
const char* const kPackFolder = "Presets/Packs/Ann/Dusk/";

// With NORVA_TEST_DATA unset the path is relative to the current directory, so the tests must then
// be started from the folder that holds tests/data.
std::string packScript()
{
    const char* data = std::getenv("NORVA_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/../Controller/PresetLibrary/pack_zips.py";
}

// A test describes an archive as JSON, has makeZip build it, then calls install for the summary or
// installError for the failure text. GoogleTest makes a new fixture object for each test, so
// installs repeated inside one test share a content folder while separate tests do not share these
// members.
class PresetPackInstallTest : public ::testing::Test
{
protected:
    // The work folder lies below the same temporary home that everything() walks, so archives
    // placed here turn up in its snapshots and have to be expected there.
    fs::path work() const { return content.home.path() / "work"; }
    fs::path root() const { return content.path(); }

    // An archive of the entries (see pack_zips.py), written into the work folder.
    fs::path makeZip(const nlohmann::json& entries, const std::string& name = "pack.zip")
    {
        fs::create_directories(work());
        // Named after the archive, so archives with different names never share a spec file.
        const fs::path spec = work() / (name + ".json");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the spec before the script reads it.
        std::ofstream(spec) << entries.dump();
        const fs::path zip = work() / name;
        // The single quotes keep spaces in the paths from splitting the shell arguments. A path
        // containing a single quote itself would break the command.
        const int status = std::system(
            ("/usr/bin/python3 '" + packScript() + "' '" + zip.string() + "' '" + spec.string() + "'")
                .c_str());
        // An EXPECT rather than an ASSERT, because ASSERT macros return without a value and cannot
        // be used in a function that returns a path.
        EXPECT_EQ(status, 0);
        // Only the archive may stay behind: the hostile archive test compares full listings of the
        // home folder and allows for no spec file.
        fs::remove(spec);
        return zip;
    }

    // The object is dumped as it is, so a test can pass wrong types or even an array. The entry
    // always sits in kPackFolder, whatever folders the other entries of the archive use.
    static nlohmann::json description(const nlohmann::json& object)
    {
        return {{"name", std::string(kPackFolder) + ".NorvaPack.json"}, {"text", object.dump()}};
    }

    // The two versions are ones the version gate lets through: presetVersion 7.5 or productVersion
    // 2.0.20 would be refused as newer.
    static nlohmann::json validDescription()
    {
        return description({{"author", "Ann"},
                            {"description", "Evening pads"},
                            {"name", "Dusk"},
                            {"presetVersion", 7.0},
                            {"productVersion", "2.0.19"},
                            {"url", "https://ann.example"}});
    }

    // Exceptions from the installer pass through to the caller, so a bare call also fails the test
    // when an install that should work throws.
    std::string install(const fs::path& zip)
    {
        std::string summary;
        PresetPack::install(zip.string(), summary);
        return summary;
    }

    // Runs a real install, with its effects on disk, and turns the outcome into one comparable
    // string. Only std::runtime_error is caught; an exception of another type escapes and fails
    // the test.
    std::string installError(const fs::path& zip)
    {
        try {
            install(zip);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        // Returned instead of an empty string, so that an archive wrongly accepted shows up
        // plainly in the mismatch, and so that tables can list success as just another expected
        // result.
        return "installed";
    }

    // Every path below the temporary home (links not followed), and the outside name the
    // archives aim at.
    std::set<std::string> everything() const
    {
        // A set makes the comparison independent of the order in which the directory iterator
        // returns entries.
        std::set<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(content.home.path()))
            paths.insert(entry.path().string());
        // This path is not below the temporary home, so the walk above cannot find it and it needs
        // its own check.
        if (fs::exists(outside))
            paths.insert(outside);
        return paths;
    }

    TestContentFolder content;
    // The process id keeps test processes running at the same time from seeing each other's file
    // under /tmp.
    const std::string outside = "/tmp/norva-pack-escape-" + std::to_string(::getpid());
};

TEST_F(PresetPackInstallTest, InstallsFilesEqualToThePacksAndSummarisesThem)
{
    fs::create_directories(work());
    const fs::path wav = work() / "Pad.wav";
    // Real audio gives the byte comparison below binary data to work on: 0.2 s at 44100 Hz is 8820
    // mono samples.
    ASSERT_EQ(
        std::system(("sox -n -r 44100 -c 1 '" + wav.string() + "' synth 0.2 sine 440 2>/dev/null").c_str()),
        0);
    // The entries cover a nested folder, several kinds of content and an entry ending in a slash,
    // which is a bare folder. The description and that folder must not be counted.
    const fs::path zip =
        makeZip({validDescription(),
                 {{"name", std::string(kPackFolder) + "A.NorvaPreset"}, {"text", "preset a"}},
                 {{"name", std::string(kPackFolder) + "Sub/B.NorvaPreset"}, {"text", "preset b"}},
                 {{"name", std::string(kPackFolder) + "C.NorvaPreset"}, {"text", "preset c"}},
                 {{"name", "Samples/Packs/Ann/Dusk/Pad.wav"}, {"file", wav.string()}},
                 {{"name", "Multisamples/Packs/Ann/Dusk/Keys.sfz"}, {"text", "<region>"}},
                 {{"name", "Tables/Packs/Ann/Dusk/"}, {"text", ""}}});
    // A, Sub/B and C make three presets, and a count of one takes the singular. Tables holds no
    // file, so it gets no line, and the kinds are listed in a fixed order that differs from the
    // archive's.
    EXPECT_EQ(install(zip),
              "Dusk was successfully installed to Ann directories:\n * 3 Presets\n * 1 Multisample\n"
              " * 1 Sample");
    const fs::path sample = root() / "Samples/Packs/Ann/Dusk/Pad.wav";
    // cmp exits with 0 only when both files hold the same bytes, so a truncated or converted
    // sample fails here.
    EXPECT_EQ(std::system(("cmp -s '" + wav.string() + "' '" + sample.string() + "'").c_str()), 0);
    std::ifstream preset(root() / kPackFolder / "Sub/B.NorvaPreset");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(preset), {}), "preset b");
    EXPECT_TRUE(fs::is_regular_file(root() / kPackFolder / ".NorvaPack.json"));

    // Installing again replaces the files in place.
    EXPECT_NO_THROW(install(zip));
}

TEST_F(PresetPackInstallTest, SummaryNamesPlaceholdersWithoutNameOrAuthor)
{
    // The folders x and y are not used as substitutes for the missing name and author: the
    // placeholders appear literally. Kinds without files are left out of the summary.
    const fs::path zip = makeZip({description({{"presetVersion", 7.0}}),
                                  {{"name", "Tables/Packs/x/y/T.wav"}, {"text", "t"}},
                                  {{"name", "Tables/Packs/x/y/U.wav"}, {"text", "u"}}});
    EXPECT_EQ(install(zip), "$name was successfully installed to $author directories:\n * 2 Wavetables");
}

TEST_F(PresetPackInstallTest, VersionGateAndDescriptionChecks)
{
    const std::string newer =
        "The preset pack was made with a newer version of Norva.\n\nPlease update to version ";
    // Either version alone can close the gate: 7.5 is refused although 2.0.19 passes, and 2.0.20
    // is refused although 7.0 passes. Fields that are absent block nothing, but a present field of
    // the wrong type makes the description invalid, and a top level that is no object counts as
    // missing.
    const struct
    {
        nlohmann::json description;
        std::string error;  // a prefix; "installed" when the pack installs
    } cases[] = {
        {{{"presetVersion", 7.0}, {"productVersion", "2.0.19"}}, "installed"},
        {{{"presetVersion", 7.5}, {"productVersion", "2.0.19"}},
         newer + "2.0.19 or later from the main menu or "},
        {{{"presetVersion", 7.0}, {"productVersion", "2.0.20"}}, newer + "2.0.20 or later"},
        {{{"productVersion", "3.0.0"}}, newer + "3.0.0 or later"},
        {nlohmann::json::object(), "installed"},
        {{{"presetVersion", "7"}}, "invalid .NorvaPack.json"},
        {{{"name", 5}}, "invalid .NorvaPack.json"},
        {{{"author", nullptr}}, "invalid .NorvaPack.json"},
        {nlohmann::json::array({1, 2}), "missing .NorvaPack.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description.dump());
        const fs::path zip =
            makeZip({description(c.description), {{"name", "Presets/Packs/a/b/P.NorvaPreset"}}});
        // rfind with position 0 can only match at the start, so a result of 0 means "starts with".
        // That lets the table leave out the rest of the long update message.
        EXPECT_EQ(installError(zip).rfind(c.error, 0), 0u) << installError(zip);
    }
    // Text that does not parse as JSON is reported as invalid, whereas an archive with no
    // description entry at all, as below, is reported as missing.
    EXPECT_EQ(
        installError(makeZip({{{"name", std::string(kPackFolder) + ".NorvaPack.json"}, {"text", "{oops"}}})),
        "invalid .NorvaPack.json");
    EXPECT_EQ(installError(makeZip({{{"name", "Presets/Packs/a/b/P.NorvaPreset"}}})),
              "missing .NorvaPack.json");
}

TEST_F(PresetPackInstallTest, RefusesFilesThatAreNoZipArchive)
{
    fs::create_directories(work());
    // The message has two lines, the reason and then the full path, and the tests compare both.
    EXPECT_EQ(installError(work() / "none.zip"),
              "Could not open file (No such file or directory)\n" + (work() / "none.zip").string());
    EXPECT_EQ(installError(work()), "Could not open file (Is a directory)\n" + work().string());
    // A pipe without a writer is refused at once, as no regular file.
    ASSERT_EQ(::mkfifo((work() / "pipe.zip").c_str(), 0600), 0);
    EXPECT_EQ(installError(work() / "pipe.zip"),
              "Could not open file (No such file or directory)\n" + (work() / "pipe.zip").string());
    std::ofstream(work() / "text.zip") << "not a zip archive at all";
    EXPECT_EQ(installError(work() / "text.zip").rfind("Could not read file (Not a zip archive)\n", 0), 0u);

    // A pack cut short.
    const fs::path zip =
        makeZip({validDescription(), {{"name", "Samples/Packs/Ann/Dusk/x.wav"}, {"zeros", 100000}}});
    // A zip ends with a 22-byte record, when it has no comment, that locates the list of entries.
    // Cutting 30 bytes removes that record and the tail of the list. Only the start of the message
    // is checked, which leaves the reason open.
    fs::resize_file(zip, fs::file_size(zip) - 30);
    EXPECT_EQ(installError(zip).rfind("Could not read file (", 0), 0u);
}

TEST_F(PresetPackInstallTest, HostileArchivesAreRefusedBeforeAnythingIsWritten)
{
    const std::string gigabyteName = "Samples/Packs/Ann/Dusk/Silence.wav";
    // Each entry is placed third, after a valid description and a good preset, so an installer
    // that wrote files while still checking would leave those two behind and fail the comparison.
    const struct
    {
        nlohmann::json entry;
        std::string error;
    } cases[] = {
        {{{"name", "Docs/readme.txt"}, {"text", "hello"}}, "invalid path in archive: Docs/readme.txt"},
        {{{"name", "../x"}, {"text", "x"}}, "invalid path in archive: ../x"},
        {{{"name", "Presets/Packs/../../x"}, {"text", "x"}},
         "invalid path in archive: Presets/Packs/../../x"},
        {{{"name", "Presets/Packs/a/./b/x"}, {"text", "x"}},
         "invalid path in archive: Presets/Packs/a/./b/x"},
        {{{"name", "Presets/Packs/a//x"}, {"text", "x"}}, "invalid path in archive: Presets/Packs/a//x"},
        {{{"name", outside}, {"text", "x"}}, "invalid path in archive: " + outside},
        {{{"name", "C:\\x"}, {"text", "x"}}, "invalid path in archive: C:\\x"},
        {{{"name", "Presets/Packs/a\\..\\..\\x"}, {"text", "x"}},
         "invalid path in archive: Presets/Packs/a\\..\\..\\x"},
        {{{"name", "Presets/Packs/a/b\tc"}, {"text", "x"}}, "invalid path in archive: Presets/Packs/a/b\tc"},
        {{{"name", "Presets/Packs/Ann/Dusk/l"}, {"link", outside}},
         "invalid path in archive: Presets/Packs/Ann/Dusk/l"},
        // The reader refuses an archive with a repeated name.
        {{{"name", std::string(kPackFolder) + "A.NorvaPreset"}, {"text", "second"}},
         "Could not read file (File already exists)"},
        {{{"name", "Presets/Packs/Ann/Dusk/A.NorvaPreset/x"}, {"text", "x"}},
         "invalid path in archive: Presets/Packs/Ann/Dusk/A.NorvaPreset"},
        {{{"name", gigabyteName}, {"zeros", 1000000000}}, "archive entry too large: " + gigabyteName},
        // Entries well below the size limit are held to the ratio too: 16 MB of zeros stores in 16 KB.
        {{{"name", gigabyteName}, {"zeros", 16000000}}, "archive entry too large: " + gigabyteName},
        // The same entry claiming a small size: stopped by the bytes that inflate.
        {{{"name", gigabyteName}, {"zeros", 1000000000}, {"claim", 100}}, "Could not extract file ("},
        {{{"name", gigabyteName}, {"zeros", 16000000}, {"claim", 100}}, "Could not extract file ("},
    };
    // Taken once, before the work folder exists, and reused for each case. The cases with "claim"
    // may leave installed files, so they must stay last in the table: a case after them would find
    // those files in its own listing.
    const std::set<std::string> before = everything();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.dump().substr(0, 200));
        const fs::path zip =
            makeZip({validDescription(), {{"name", std::string(kPackFolder) + "A.NorvaPreset"}}, c.entry},
                    "hostile.zip");
        // Making the archive adds exactly two paths, the zip and the work folder, so any other new
        // path comes from the install.
        std::set<std::string> expected = before;
        expected.insert(zip.string());
        expected.insert(work().string());
        const std::string error = installError(zip);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        std::set<std::string> after = everything();
        // A stream that inflates past its limit is found only when extracted: the entries before
        // it stay installed, nothing outside the "Packs" folders is written.
        if (c.entry.contains("claim"))
            std::erase_if(after,
                          [&](const std::string& path) { return path.find("/Packs") != std::string::npos; });
        // For the "claim" cases only paths containing "/Packs" were dropped, so a stray file
        // elsewhere in the home folder, or at the outside name, still fails here.
        EXPECT_EQ(after, expected);
        fs::remove(zip);
    }
}

// A file the user made read-only stays as it is, mode and all; the install says which one.
TEST_F(PresetPackInstallTest, AReadOnlyFileOfThePackIsNotReplaced)
{
    const fs::path first = makeZip(
        {validDescription(), {{"name", std::string(kPackFolder) + "A.NorvaPreset"}, {"text", "mine"}}},
        "first.zip");
    install(first);
    const fs::path preset = root() / kPackFolder / "A.NorvaPreset";
    // fs::permissions replaces the whole mode by default, so this gives 0444 and takes the owner's
    // write permission away.
    fs::permissions(preset, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const fs::path second =
        makeZip({validDescription(), {{"name", std::string(kPackFolder) + "A.NorvaPreset"}, {"text", "new"}}},
                "second.zip");
    EXPECT_EQ(installError(second), "Could not create file (Permission denied)\n" + preset.string());
    std::ifstream kept(preset);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
    EXPECT_EQ(fs::status(preset).permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The complete listing is compared so that a temporary file left over from the failed
    // replacement would be noticed too.
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(preset.parent_path()))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{".NorvaPack.json", "A.NorvaPreset"}));
}

TEST_F(PresetPackInstallTest, RefusesEncryptedEntries)
{
    const fs::path source = work() / "src";
    fs::create_directories(source / kPackFolder);
    // An empty object passes the description checks, so the encryption is the one thing left to
    // refuse.
    std::ofstream(source / kPackFolder / ".NorvaPack.json") << "{}";
    std::ofstream(source / kPackFolder / "A.NorvaPreset") << "secret";
    const fs::path zip = work() / "locked.zip";
    // Made with the zip tool, which can encrypt. The cd makes the entry names start at Presets;
    // zipping from elsewhere would store other paths and fail for a different reason.
    ASSERT_EQ(std::system(
                  ("cd '" + source.string() + "' && zip -q -P pw -r '" + zip.string() + "' Presets").c_str()),
              0);
    EXPECT_EQ(installError(zip).rfind("Could not extract file (Encryption method not supported)\n", 0), 0u);
    // The folder itself must be absent, which shows that the refusal came before any directory was
    // created for the pack.
    EXPECT_FALSE(fs::exists(root() / kPackFolder));
}

TEST_F(PresetPackInstallTest, NeverWritesThroughALinkInTheContentFolder)
{
    const fs::path target = work() / "elsewhere";
    fs::create_directories(target);
    fs::create_directories(root() / "Presets/Packs");
    // The link stands at the author level, inside Packs, and leads to an existing, writable
    // folder, so following it would succeed and leave files in the target.
    fs::create_directory_symlink(target, root() / "Presets/Packs/Ann");
    const fs::path zip =
        makeZip({validDescription(), {{"name", std::string(kPackFolder) + "A.NorvaPreset"}}});
    EXPECT_EQ(installError(zip), "Could not create file (Too many levels of symbolic links)\n" +
                                     (root() / kPackFolder / ".NorvaPack.json").string());
    EXPECT_TRUE(fs::is_empty(target));

    // The kind folders themselves may be links of the user's own.
    fs::remove(root() / "Presets/Packs/Ann");
    // The link was removed by itself on the line before; what remains of Presets is cleared so
    // that a link can take its name.
    fs::remove_all(root() / "Presets");
    const fs::path presets = work() / "presets-disk";
    fs::create_directories(presets);
    fs::create_directory_symlink(presets, root() / "Presets");
    // The same archive now installs, so the earlier refusal was due to the position of the link
    // and not to the pack.
    EXPECT_NO_THROW(install(zip));
    EXPECT_TRUE(fs::is_regular_file(presets / "Packs/Ann/Dusk/A.NorvaPreset"));
}

}  // namespace
