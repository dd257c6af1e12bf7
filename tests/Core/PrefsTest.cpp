/*
 * Tests how preferences are loaded, checked, saved and announced, and how the presets folder is
 * chosen. Each test gets its own home folder, writes a preferences file or leaves it out, and
 * builds a Prefs, whose constructor reads the file or creates it with defaults. Setters save at
 * once, so tests read the file back to compare it with the values in memory. Choosing the presets
 * folder is a separate step, resolvePresetsFolder, which may replace the stored path and link in
 * an older library.
 */
#include "source/Core/Files/Files.h"
#include "source/Core/Prefs.h"
#include "source/Core/State/VellJson.h"

#include "Core/HomeFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Relative to the test's home folder, three folders deep; the relative link target used further
// down depends on that depth.
const char* kPrefsFile = ".config/Vell/Norva 2/Norva2Prefs.json";

class PrefsTest : public ::testing::Test
{
protected:
    std::string prefsPath() const { return home.path(kPrefsFile); }

    // Creates the subfolders that make a presets folder valid and returns its path with a trailing
    // separator, the form in which Prefs stores it. With complete set to false, "Tables" is left
    // out, and that one gap makes the folder invalid.
    std::string makePresetsFolder(const std::string& relative, bool complete = true) const
    {
        for (const char* sub : {"Multisamples", "Presets", "Samples", "Skins/Default", "System", "Tables"}) {
            if (complete || std::string(sub) != "Tables") {
                home.mkdir(relative + "/" + sub);
            }
        }
        return home.path(relative) + "/";
    }

    // Must exist before a test builds a Prefs, because the constructor already reads and writes
    // below it.
    HomeFiles home;
};

// Counts notifications, so a listener registered twice can be told from one registered once.
struct CountingListener : PrefsListener
{
    void prefsChanged(Prefs&) override { ++calls; }
    int calls = 0;
};

TEST_F(PrefsTest, MissingFileIsWrittenWithDefaults)
{
    Prefs prefs;
    EXPECT_TRUE(prefs.getBool(Prefs::Bool::ShowHelpTips));
    EXPECT_TRUE(prefs.getBool("Hide FX Plug-In from FL Studio"));
    EXPECT_EQ(prefs.getInt("Num Output Pairs"), 1);
    EXPECT_EQ(prefs.getInt(Prefs::Int::CCForRockerOscNPlus), -1);
    EXPECT_EQ(prefs.getString(Prefs::Text::DefaultSkin), "Default");
    EXPECT_EQ(prefs.getString(Prefs::Text::PresetBrowserExpandedFolders), "Factory");
    // A name that is not in the tables throws; it does not fall back to false.
    EXPECT_THROW(prefs.getBool("No Such Preference"), std::out_of_range);

    std::string text = readFileToString(prefsPath());
    json file = json::parse(text);
    // One bool is left out of the file: "Enable CPU Graph", which is off by default. The next test
    // shows it being written once it is on.
    EXPECT_EQ(file.size(), Prefs::kNumBools - 1 + Prefs::kNumInts + Prefs::kNumTexts);
    EXPECT_FALSE(file.contains("Enable CPU Graph"));
    EXPECT_EQ(file["Show Help Tips"], true);
    EXPECT_EQ(file["Default Zoom"], 100);
    EXPECT_EQ(file["Norva Presets Path"], "");
    EXPECT_EQ(text.find("\n "), std::string::npos);  // one member a line, no indentation
    EXPECT_NE(text.find("\n\"CCForRocker OSC A +\": -1,\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(prefsPath() + ".tmp"));
    EXPECT_FALSE(fs::exists(prefsPath() + ".bad"));
    // Nothing but the file itself is left in its folder.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(fs::path(prefsPath()).parent_path()), fs::directory_iterator()),
        1);

    // A second JSON parser checks the file where jq is installed; elsewhere this part is skipped.
    if (std::system("command -v jq >/dev/null 2>&1") == 0) {
        std::string check = "jq -e '.[\"Show Value Tips\"] == true and .[\"Default Skin\"] == \"Default\" "
                            "and .[\"Smooth Rate Percent\"] == 100 and (has(\"Enable CPU Graph\") | not)' '" +
                            prefsPath() + "' >/dev/null";
        EXPECT_EQ(std::system(check.c_str()), 0);
    }
}

TEST_F(PrefsTest, OnlyValuesOfTheRightTypeAreTaken)
{
    // Wrong types are 0 for a bool, 150.0 for a whole number and 3 for a text. Each leaves just
    // its own default in place, while the other entries of the same file are still taken.
    home.write(kPrefsFile, R"({"Show Help Tips": 0, "Safe Preset Changes": true,
        "Default Zoom": 150.0, "Smooth Rate Percent": 50, "Num Output Pairs": 2,
        "Default Skin": 3, "Default Author": "Ana", "Enable CPU Graph": true, "Unknown": 1})");
    Prefs prefs;
    EXPECT_TRUE(prefs.getBool(Prefs::Bool::ShowHelpTips));
    EXPECT_TRUE(prefs.getBool(Prefs::Bool::SafePresetChanges));
    EXPECT_EQ(prefs.getInt(Prefs::Int::DefaultZoom), 100);
    EXPECT_EQ(prefs.getInt(Prefs::Int::SmoothRatePercent), 50);
    EXPECT_EQ(prefs.getInt("Num Output Pairs"), 2);
    EXPECT_EQ(prefs.getString(Prefs::Text::DefaultSkin), "Default");
    EXPECT_EQ(prefs.getString(Prefs::Text::DefaultAuthor), "Ana");
    EXPECT_TRUE(prefs.getBool(Prefs::Bool::EnableCpuGraph));

    prefs.save(prefsPath());
    json file = readJsonFile(prefsPath());
    EXPECT_EQ(file["Enable CPU Graph"], true);
    // Saving writes the known preferences only, so an unknown member of the old file does not
    // survive.
    EXPECT_FALSE(file.contains("Unknown"));

    // Reading back what was saved gives the same values.
    Prefs again;
    EXPECT_EQ(again.getInt(Prefs::Int::SmoothRatePercent), 50);
    EXPECT_TRUE(again.getBool(Prefs::Bool::EnableCpuGraph));
}

TEST_F(PrefsTest, UnreadableFileIsReplacedByDefaults)
{
    // The last one nests 200,000 deep (400 KB): it must not overflow the stack.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // An array, a cut-off object, an empty file and extreme nesting. The first is valid JSON but
    // not an object, and it is treated as unreadable too.
    const std::string files[] = {"[1, 2]", "{\"Default Zoom\": ", "", deep};
    // Each round overwrites the defaults written by the round before. The files set aside are
    // therefore ".bad", ".2.bad", ".3.bad" and ".4.bad".
    for (size_t i = 0; i < std::size(files); ++i) {
        const std::string& contents = files[i];
        home.write(kPrefsFile, contents);
        Prefs prefs;
        EXPECT_EQ(prefs.getInt(Prefs::Int::DefaultZoom), 100) << contents.substr(0, 20);
        EXPECT_TRUE(readJsonFile(prefsPath()).is_object()) << contents.substr(0, 20);
        // The user's file is kept beside the new one, numbered after those set aside before.
        const std::string aside = i == 0 ? ".bad" : "." + std::to_string(i + 1) + ".bad";
        EXPECT_EQ(readFileToString(prefsPath() + aside), contents) << contents.substr(0, 20);
    }
    // The first file set aside is still intact after three more, so a later one never takes its
    // name.
    EXPECT_EQ(readFileToString(prefsPath() + ".bad"), files[0]);
}

// Preferences kept elsewhere through a link (a dotfile manager's) are saved into the link's
// target, and the link stays.
TEST_F(PrefsTest, SavingWritesThroughALinkedPreferencesFile)
{
    // An empty object is a readable file, so it is loaded with defaults and not set aside.
    const std::string kept = home.write("dotfiles/norva/Norva2Prefs.json", "{}");
    // No Prefs has run yet, so the folder that is to hold the link has to be made by hand.
    fs::create_directories(fs::path(prefsPath()).parent_path());
    // The target is relative to the link's own folder: three steps up from ".config/Vell/Norva 2"
    // lead to the home folder.
    fs::create_symlink("../../../dotfiles/norva/Norva2Prefs.json", prefsPath());
    Prefs prefs;
    prefs.setStringPref(Prefs::Text::DefaultAuthor, "Ana");
    EXPECT_TRUE(fs::is_symlink(prefsPath()));
    EXPECT_EQ(readJsonFile(kept)["Default Author"], "Ana");
    // One entry in each folder means that no temporary file stayed behind, neither beside the
    // target nor beside the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(kept).parent_path()), fs::directory_iterator()),
              1);
    EXPECT_EQ(
        std::distance(fs::directory_iterator(fs::path(prefsPath()).parent_path()), fs::directory_iterator()),
        1);
}

TEST_F(PrefsTest, SavingNeverWritesThroughALinkedTemporaryName)
{
    const std::string victim = home.write("victim.txt", "keep");
    Prefs prefs;
    // Placed after the constructor, which has already created the folder and saved once, so the
    // next save is the one that meets the occupied name.
    fs::create_symlink(victim, prefsPath() + ".tmp");
    prefs.setStringPref(Prefs::Text::DefaultAuthor, "Ana");
    EXPECT_EQ(readFileToString(victim), "keep");
    EXPECT_EQ(readJsonFile(prefsPath())["Default Author"], "Ana");
}

TEST_F(PrefsTest, WholeNumbersBeyond32BitsAreClamped)
{
    // The first two numbers are 100 away from a multiple of 2^32, so cutting them to 32 bits would
    // give 100, which is also the default, and the mistake would look like a rejected value. The
    // third is 2^64 - 1, which would turn into -1.
    home.write(kPrefsFile, R"({"Default Zoom": 4294967396, "Smooth Rate Percent": -4294967196,
        "Num Output Pairs": 18446744073709551615})");
    Prefs prefs;
    EXPECT_EQ(prefs.getInt(Prefs::Int::DefaultZoom), INT32_MAX);
    EXPECT_EQ(prefs.getInt(Prefs::Int::SmoothRatePercent), INT32_MIN);
    EXPECT_EQ(prefs.getInt(Prefs::Int::NumOutputPairs), INT32_MAX);
    // A number out of range does not make the file unreadable, so it is not set aside.
    EXPECT_FALSE(fs::exists(prefsPath() + ".bad"));
}

TEST_F(PrefsTest, FolderTextsKeepATrailingSeparator)
{
    Prefs prefs;
    CountingListener listener;
    prefs.addListener(&listener);
    std::string presets = makePresetsFolder("My Presets");
    // Passes the path without its last separator, which the setter has to put back.
    prefs.setStringPref(Prefs::Text::NorvaPresetsPath, presets.substr(0, presets.size() - 1));
    EXPECT_EQ(prefs.getString(Prefs::Text::NorvaPresetsPath), presets);
    EXPECT_TRUE(prefs.isPresetsFolderValid());

    prefs.setStringPref(Prefs::Text::RendersPath, "/music/renders");
    EXPECT_EQ(prefs.getRendersPath(), "/music/renders/");
    // An empty text stays empty and does not become "/". The getter then answers with "Renders"
    // inside the presets folder, without a separator at the end.
    prefs.setStringPref(Prefs::Text::RendersPath, "");
    EXPECT_EQ(prefs.getString(Prefs::Text::RendersPath), "");
    EXPECT_EQ(prefs.getRendersPath(), presets + "Renders");
    prefs.setStringPref(Prefs::Text::DefaultAuthor, "Ana");
    // Four texts were set above, and each change notified the listener once.
    EXPECT_EQ(listener.calls, 4);
    EXPECT_EQ(readJsonFile(prefsPath())["Default Author"], "Ana");
    EXPECT_EQ(readJsonFile(prefsPath())["Norva Presets Path"], presets);
}

TEST_F(PrefsTest, RemovingAListenerRemovesEveryEntry)
{
    Prefs prefs;
    CountingListener twice;
    CountingListener once;
    prefs.addListener(&twice);
    prefs.addListener(&once);
    // Registering again adds a second entry, so one notification reaches this listener twice.
    prefs.addListener(&twice);
    prefs.notifyListeners();
    EXPECT_EQ(twice.calls, 2);
    prefs.removeListener(&twice);
    prefs.notifyListeners();
    EXPECT_EQ(twice.calls, 2);
    // One call from each of the two rounds: removing the other listener left this entry alone.
    EXPECT_EQ(once.calls, 2);
}

TEST_F(PrefsTest, IncompleteFolderFallsBackToTheDefaultFolder)
{
    std::string incomplete = makePresetsFolder("Custom", false);
    EXPECT_FALSE(Prefs::isValidPresetsFolder(incomplete));
    EXPECT_FALSE(Prefs::isValidPresetsFolder(""));
    // Created only after the checks above, at the path where Prefs looks when the stored folder is
    // not usable.
    std::string fallback = makePresetsFolder("Documents/Vell/Norva 2 Presets");
    EXPECT_EQ(Prefs::getDefaultPresetsPath(), fallback);

    home.write(kPrefsFile, json({{"Norva Presets Path", incomplete}}).dump());
    Prefs prefs;
    prefs.resolvePresetsFolder();
    EXPECT_TRUE(prefs.isPresetsFolderValid());
    EXPECT_EQ(prefs.getString(Prefs::Text::NorvaPresetsPath), fallback);
    // The replacement is also saved, so the next start finds a valid folder directly.
    EXPECT_EQ(readJsonFile(prefsPath())["Norva Presets Path"], fallback);
}

TEST_F(PrefsTest, NoValidFolderStaysInvalid)
{
    // The blanks and the line end around the path are trimmed, the backslash becomes a slash and a
    // separator is added. No default folder exists in this home, so the cleaned path stays
    // although it is not valid.
    home.write(kPrefsFile, json({{"Norva Presets Path", "  /nowhere\\presets \n"}}).dump());
    Prefs prefs;
    prefs.resolvePresetsFolder();
    EXPECT_FALSE(prefs.isPresetsFolderValid());
    EXPECT_EQ(prefs.getString(Prefs::Text::NorvaPresetsPath), "/nowhere/presets/");
}

TEST_F(PrefsTest, OlderPresetsAreLinkedIntoThePresetsFolder)
{
    std::string presets = makePresetsFolder("Current");
    std::string older = home.mkdir("Old Library/Presets");
    home.write("Old Library/Presets/Lead.json", "{}");
    // The older product's own preferences name its library. The blanks around the path show that
    // it is trimmed as well.
    home.write(".config/Vell/Norva/NorvaPrefs.json",
               json({{"Norva Presets Path", " " + home.path("Old Library") + " "}}).dump());
    home.write(kPrefsFile, json({{"Norva Presets Path", presets}}).dump());
    const std::string link = presets + "Presets/N1 Presets";

    struct Case
    {
        const char* what;
        std::function<void()> prepare;
        bool linked;
    };
    // A link is made where nothing exists, and a dangling link is replaced. Anything that does
    // exist stays as it is, even an empty folder, so user files are not lost.
    const Case cases[] = {
        {"nothing there", [] {}, true},
        {"empty folder, which lists fine", [&] { fs::create_directory(link); }, false},
        {"dangling link", [&] { fs::create_directory_symlink(home.path("gone"), link); }, true},
        {"regular file", [&] { home.write("Current/Presets/N1 Presets", "keep"); }, false},
        {"folder with files", [&] { home.write("Current/Presets/N1 Presets/mine.json", "keep"); }, false},
    };
    for (const Case& c : cases) {
        // Resets the place between cases. On a link this removes the link itself and not its
        // target, so the older library survives for the next case.
        fs::remove_all(link);
        c.prepare();
        Prefs prefs;
        EXPECT_EQ(prefs.getLegacyPresetsPath(), home.path("Old Library") + "/") << c.what;
        prefs.resolvePresetsFolder();
        EXPECT_TRUE(prefs.isPresetsFolderValid()) << c.what;
        EXPECT_EQ(fs::is_symlink(link), c.linked) << c.what;
        if (c.linked) {
            // Reads a file through the link, which a link to a wrong or missing folder would not
            // allow.
            EXPECT_TRUE(fs::exists(link + "/Lead.json")) << c.what;
            EXPECT_EQ(fs::read_symlink(link), older) << c.what;
        } else {
            EXPECT_TRUE(fs::exists(link)) << c.what;
        }
    }
}

TEST_F(PrefsTest, OlderPresetsFolderDefaultsToDocuments)
{
    // Without older preferences and without the folder in Documents the answer is empty, not a
    // path that leads nowhere.
    Prefs none;
    EXPECT_EQ(none.getLegacyPresetsPath(), "");
    std::string older = home.mkdir("Documents/Vell/Norva Presets");
    // Built after the folder was created, so this object finds it at the default place.
    Prefs prefs;
    EXPECT_EQ(prefs.getLegacyPresetsPath(), older + "/");
}

TEST_F(PrefsTest, InstanceIsOneObject)
{
    // Compares addresses, because two separate objects with equal values would drift apart after
    // the first change.
    EXPECT_EQ(&Prefs::instance(), &Prefs::instance());
}

}  // namespace
