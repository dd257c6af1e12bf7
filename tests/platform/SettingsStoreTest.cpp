/*
 * Tests the settings store against real files in a temporary home folder. Most tests write through
 * a store, or lay down a file by hand, and then compare the values read back or the exact bytes on
 * disk. Together they pin down that names ignore case, that a save changes nothing but its own
 * keys, and that a store notices what others wrote to its file. When a save is refused, the values
 * must live on in memory and the reason must appear on stderr. The last tests cover number
 * clamping, exchange with Python's configparser and the functions that take a file path.
 */
#include "platform/ProfileDocument.h"
#include "platform/SettingsStore.h"

#include "support/CommandOutput.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Read in binary, so that comparisons see the exact line ends. A file that cannot be opened gives
// an empty string.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before a store opens it.
    std::ofstream(path, std::ios::binary) << text;
}

// GoogleTest builds a new fixture for each test, so each gets its own home. folder() only names
// the settings folder; a test that needs it before the first save has to create it.
class SettingsStoreTest : public ::testing::Test
{
protected:
    testsupport::TempHome home;
    fs::path folder() const { return home.path() / ".config/Tarn"; }
};

TEST_F(SettingsStoreTest, ProfilesAreFilesUnderTheConfigFolderAndNamesIgnoreCase)
{
    platform::SettingsStore store("LumoHost");
    EXPECT_EQ(store.profilePath(), (folder() / "LumoHost.ini").string());
    EXPECT_TRUE(store.writeInt("Settings", "Avrt", 0));
    // Moves the same store object to another file. The value written before stays in LumoHost.ini
    // and is found again after switching back.
    store.setProfileName("Norva2");
    EXPECT_EQ(store.getInt("Settings", "Avrt", 1), 1);  // another profile, another file
    std::uint8_t record[3] = {1, 2, 3};
    EXPECT_TRUE(store.writeBinary("Settings", "KbdBar", record, 3));
    // Replaces three bytes by two under another spelling. The key keeps its first spelling,
    // KbdBar, and the file ends up with 0102 and no trace of the third byte.
    EXPECT_TRUE(store.writeBinary("settings", "Kbdbar", record, 2));  // the same value
    std::uint8_t read[8] = {};
    EXPECT_EQ(store.getBinary("SETTINGS", "KBDBAR", read, sizeof read), 2u);
    EXPECT_EQ(store.keyNames("Settings"), std::vector<std::string>{"KbdBar"});

    store.setProfileName("LumoHost");
    EXPECT_EQ(store.getInt("Settings", "avrt", 1), 0);
    EXPECT_TRUE(store.remove("Settings", "Avrt"));
    EXPECT_EQ(store.getInt("Settings", "Avrt", 7), 7);
    EXPECT_EQ(readText(folder() / "Norva2.ini"), "[Settings]\nKbdBar = 0102\n");
}

TEST_F(SettingsStoreTest, TypedValuesKeepTheirTextForms)
{
    platform::SettingsStore store("Norva2");
    // The top bit makes this a negative int, -2147483647. It must come back with the same 32 bits,
    // since IDs use the full unsigned range.
    store.writeInt("Settings", "FX_ID", static_cast<int>(0x80000001u));
    EXPECT_EQ(static_cast<unsigned>(store.getInt("Settings", "FX_ID", 0)), 0x80000001u);
    store.writeDecimal("Settings", "BPM", 97.5);
    EXPECT_EQ(store.getString("Settings", "BPM", ""), "97.5");
    EXPECT_DOUBLE_EQ(store.getDecimal("Settings", "BPM", 120.), 97.5);
    EXPECT_DOUBLE_EQ(store.getDecimal("Settings", "Missing", 120.), 120.);
    store.writeString("Load", "InputMap", "1,0");
    std::vector<std::uint32_t> map = {0, 1, 2};
    EXPECT_TRUE(store.getValueList("Load", "InputMap", map));
    EXPECT_EQ(map, (std::vector<std::uint32_t>{1, 0}));
    // "*" is no list, so the call returns false and map keeps the two values from the read before.
    store.writeString("Load", "InputMap", "*");
    EXPECT_FALSE(store.getValueList("Load", "InputMap", map));
    EXPECT_EQ(map, (std::vector<std::uint32_t>{1, 0}));
    // Blanks at both ends are lost, while the line break inside the value survives.
    store.writeString("Settings", "Path", "  two\nlines ");
    EXPECT_EQ(store.getString("Settings", "Path", ""), "two\nlines");
    store.writeString("Settings", "Count", "x12");
    // Text that does not start with a number gives the caller's default, not 0 and not the 12
    // further on.
    EXPECT_EQ(store.getInt("Settings", "Count", 5), 5);
}

// A hand-edited file with garbage, duplicates, keys before any section and a huge value: reads
// take the first duplicate, and a save keeps every line it did not change.
TEST_F(SettingsStoreTest, HandEditedFilesLoseNothingOnSave)
{
    // One mebibyte, to show that neither reading nor saving cuts a long value.
    const std::string huge(1 << 20, 'v');
    const std::string original = "orphan = 1\n"
                                 "; comment\n"
                                 "[Settings]\n"
                                 "garbage line without equals\n"
                                 "Engine = 0\n"
                                 "ENGINE = 1\n"
                                 "= no key\n"
                                 "FX_NoteFilter = FFG0\n"
                                 "Huge = " +
                                 huge +
                                 "\n"
                                 "[Other]\n"
                                 "Kept = yes\n";
    writeText(folder() / "Norva2.ini", original);
    platform::SettingsStore store("Norva2");
    EXPECT_EQ(store.getInt("Settings", "Engine", 5), 0);
    EXPECT_EQ(store.getString("Settings", "Huge", "").size(), huge.size());
    // A key above the first section cannot be reached through an empty section name, yet the save
    // below must still keep its line.
    EXPECT_FALSE(store.findString("", "orphan"));
    std::uint8_t mask[16] = {};
    // The hex text ends at the G, so FF is the one byte read.
    EXPECT_EQ(store.getBinary("Settings", "FX_NoteFilter", mask, 16), 1u);

    store.writeInt("Settings", "Engine", 1);
    std::string saved = readText(folder() / "Norva2.ini");
    std::string expected = original;
    // find is case-sensitive and stops at the first match, so the expected text differs from the
    // original in one digit. The duplicate "ENGINE = 1" and the garbage lines stay as they were.
    expected.replace(expected.find("Engine = 0"), 10, "Engine = 1");
    EXPECT_EQ(saved, expected);
}

// Both stores stay open on one file. A store that trusted its first reading would miss the other's
// value, or wipe out Avrt when first saves again; each therefore has to take in the current file
// before it reads or writes.
TEST_F(SettingsStoreTest, ChangesByOtherProgramsAreSeenAndKept)
{
    platform::SettingsStore first("LumoHost");
    platform::SettingsStore second("LumoHost");
    first.writeString("Settings", "DonateShown", "1.42");
    EXPECT_EQ(second.getString("Settings", "DonateShown", ""), "1.42");
    second.writeInt("Settings", "Avrt", 0);
    first.writeString("Settings", "DonateShown", "1.43");
    EXPECT_EQ(second.getInt("Settings", "Avrt", 1), 0);
    EXPECT_EQ(second.getString("Settings", "DonateShown", ""), "1.43");
}

// A save that replaced the path itself would turn the link into a plain file and leave the real
// one outdated. The link must remain and its target must receive the new key.
TEST_F(SettingsStoreTest, SavingReplacesTheTargetOfALinkedFile)
{
    fs::path real = home.path() / "elsewhere/real.ini";
    writeText(real, "[Settings]\nA = 1\n");
    fs::create_directories(folder());
    fs::create_symlink(real, folder() / "Norva2.ini");
    platform::SettingsStore store("Norva2");
    EXPECT_TRUE(store.writeInt("Settings", "B", 2));
    EXPECT_TRUE(fs::is_symlink(folder() / "Norva2.ini"));
    EXPECT_EQ(readText(real), "[Settings]\nA = 1\nB = 2\n");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(real.parent_path()), fs::directory_iterator()), 1);
}

// A section that opens with an indented line (a comment a user indented, with any blank) and
// holds no key yet: keys written into it read back as written, and the line stays its own.
TEST_F(SettingsStoreTest, KeysWrittenBeforeAnIndentedLineKeepTheirValues)
{
    // An indented line after a key continues that key's value. A key written directly above the
    // comment would swallow it, so the store has to keep the two apart for each kind of blank, and
    // also when the value itself spans lines.
    const std::string indents[] = {" ", "\t", "\v", "\f", "  \t"};
    const std::string values[] = {"1", "two\nlines"};
    for (const std::string& indent : indents) {
        for (const std::string& value : values) {
            SCOPED_TRACE(testing::PrintToString(indent + "|" + value));
            const std::string comment = indent + "; the device of the studio";
            writeText(folder() / "Norva2.ini", "[Settings]\n" + comment + "\n\n[Other]\nKept = yes\n");
            {
                // This store ends with the inner scope, and the checks use a new one, so the
                // values must come from the file and not from memory.
                platform::SettingsStore store("Norva2");
                EXPECT_TRUE(store.writeString("Settings", "Device", value));
                EXPECT_TRUE(store.writeString("Settings", "Rate", "48000"));
            }
            platform::SettingsStore reread("Norva2");
            EXPECT_EQ(reread.getString("Settings", "Device", ""), value);
            EXPECT_EQ(reread.getString("Settings", "Rate", ""), "48000");
            EXPECT_EQ(reread.keyNames("Settings"), (std::vector<std::string>{"Device", "Rate"}));
            EXPECT_EQ(reread.getString("Other", "Kept", ""), "yes");
            // The line breaks searched for on both sides prove that the comment still stands on a
            // line of its own with its indent unchanged.
            EXPECT_NE(readText(folder() / "Norva2.ini").find("\n" + comment + "\n"), std::string::npos);
        }
    }
}

TEST_F(SettingsStoreTest, UnwritablePlacesKeepValuesInMemory)
{
    fs::create_directories(folder() / "Norva2.ini");  // a folder where the file belongs
    platform::SettingsStore store("Norva2");
    testing::internal::CaptureStderr();
    // Both writes return false because nothing reached the disk, but the values are kept and read
    // back below.
    EXPECT_FALSE(store.writeInt("Settings", "Engine", 0));
    EXPECT_FALSE(store.writeInt("Settings", "SoftClip", 1));
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("cannot write"), std::string::npos);
    // The first and the last match are the same, so the message appears once although two writes
    // failed.
    EXPECT_EQ(told.find("cannot write"), told.rfind("cannot write"));  // said once
    EXPECT_EQ(store.getInt("Settings", "Engine", 1), 0);
    EXPECT_EQ(store.getInt("Settings", "SoftClip", 0), 1);
    EXPECT_TRUE(fs::is_directory(folder() / "Norva2.ini"));
}

// Each place a save is refused keeps the values in memory and names why, never a made-up error.
TEST_F(SettingsStoreTest, RefusedSavesNameTheirReason)
{
    const fs::path file = folder() / "Norva2.ini";
    // make builds the obstacle inside an emptied home, and reason is the part of the message that
    // must appear on stderr.
    struct Case
    {
        const char* place;
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a folder at the file's path", [&] { fs::create_directories(file); },
         "a folder stands where the file belongs"},
        {"a pipe at the file's path",
         [&] {
             fs::create_directories(folder());
             // Opening a pipe for reading normally waits for a writer. The store has to look at
             // the kind of file first, or this case would hang.
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         },
         "not a regular file"},
        {"a file far larger than settings",
         [&] {
             writeText(file, "[Settings]\nEngine = 1\n");
             // One byte over the limit of 64 MiB, 67108865 in all. The file is stretched rather
             // than written, so the case stays quick.
             fs::resize_file(file, 64 * 1024 * 1024 + 1);
         },
         "the file cannot be read: larger than 64 MiB"},
        {"a file at the settings folder's path", [&] { writeText(folder(), "not a folder"); },
         "Tarn is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        // The cases share one path, so each starts by removing what the previous one left, be it a
        // folder, a pipe or a plain file.
        fs::remove_all(folder());
        c.make();
        // Taken before the store exists, for the comparison at the end. file_size is asked of
        // regular files only, since it fails for a folder or has no defined meaning for a pipe.
        const std::uintmax_t size = fs::is_regular_file(file) ? fs::file_size(file) : 0;
        platform::SettingsStore store("Norva2");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(store.writeInt("Settings", "Engine", 0));
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find(c.reason), std::string::npos) << told;
        // This is the system's general text for a failed read or write. None of the cases involves
        // such an error, so seeing it would mean that the reason was invented.
        EXPECT_EQ(told.find("Input/output error"), std::string::npos) << told;
        EXPECT_EQ(store.getInt("Settings", "Engine", 1), 0);
        if (fs::is_regular_file(file)) {
            EXPECT_EQ(fs::file_size(file), size);  // a file that could not be read is left alone
        }
    }
}

// Stored numbers outside the 32-bit range stop at its ends instead of wrapping.
TEST(ProfileIntTest, NumbersBeyondThirtyTwoBitsAreClamped)
{
    // Several values would look harmless if they were cut to 32 bits: 4294967296 would become 0,
    // 281474976710657 (2 to the 48th plus 1) would become 1, and -18446744073709551617 would
    // become -1. "-" has no digits and gives the default, -7.
    const std::pair<const char*, int> cases[] = {
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"4294967296", INT32_MAX},
        {"281474976710657", INT32_MAX},
        {"999999999999999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"-18446744073709551617", INT32_MIN},
        {" +42 px", 42},
        {"-0", 0},
        {"-", -7},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(platform::parseProfileInt(text, -7), value) << text;
}

TEST_F(SettingsStoreTest, PythonConfigParserReadsWhatWeWriteAndWeReadWhatItWrites)
{
    platform::SettingsStore store("Norva2");
    // The value contains a colon, which configparser also accepts between key and value. The
    // equals sign comes first on the line, so the colon stays part of the value.
    store.writeString("Settings", "WaveOut", "MME: Speakers (2- USB Audio)");
    store.writeDecimal("Settings", "BPM", 97.5);
    store.writeString("Load", "FX_Velocity", "0,0,0,127,127,0");
    store.writeString("Load", "Notes", "a\nb");
    std::string ini = store.profilePath();
    // optionxform=str stops Python from turning key names into lower case. repr shows the line
    // break in Notes as \n, which keeps the output on one line.
    std::string script =
        "import configparser,sys\n"
        "c=configparser.RawConfigParser(); c.optionxform=str; c.read(sys.argv[1])\n"
        "print(c['Settings']['WaveOut']+'|'+c['Settings']['BPM']+'|'+c['Load']['FX_Velocity']+'|'+"
        "repr(c['Load']['Notes']))\n"
        "c['Settings']['Written'] = 'by python'\n"
        "c['Settings']['Multi'] = 'one\\ntwo'\n"
        "c.add_section('Extra'); c['Extra']['n'] = '12'\n"
        "c.write(open(sys.argv[1],'w'))\n";
    writeText(home.path() / "check.py", script);
    std::string out =
        testsupport::commandOutput("python3 " + (home.path() / "check.py").string() + " '" + ini + "'");
    EXPECT_EQ(out, "MME: Speakers (2- USB Audio)|97.5|0,0,0,127,127,0|'a\\nb'\n");
    // The store was opened before Python rewrote the file, so these reads also show that it
    // notices the change. Names still ignore case, and Python's indented second line comes back as
    // a line break.
    EXPECT_EQ(store.getString("settings", "written", ""), "by python");
    EXPECT_EQ(store.getString("Settings", "Multi", ""), "one\ntwo");
    EXPECT_EQ(store.getInt("EXTRA", "N", 0), 12);
    EXPECT_DOUBLE_EQ(store.getDecimal("Settings", "BPM", 0.), 97.5);
}

// These functions take a file path instead of a profile name. Resonance is replaced in its place,
// Drive goes after the section's last key and before the blank line, and removing x leaves the
// empty [Other] heading behind. The comment line on top is kept.
TEST_F(SettingsStoreTest, PrivateProfileWritesKeepTheFilesOtherKeys)
{
    fs::path map = home.path() / "Norva2.vstmap";
    writeText(map, "; mapping\n[Parameters]\nCutoff = 74\nResonance = 71\n\n[Other]\nx = 1\n");
    EXPECT_EQ(platform::readPrivateProfileValue(map.string(), "parameters", "cutoff"), "74");
    EXPECT_TRUE(platform::writePrivateProfileValue(map.string(), "Parameters", "Resonance", "72"));
    EXPECT_TRUE(platform::writePrivateProfileValue(map.string(), "Parameters", "Drive", "5"));
    EXPECT_TRUE(platform::removePrivateProfileValue(map.string(), "Other", "x"));
    EXPECT_EQ(readText(map), "; mapping\n[Parameters]\nCutoff = 74\nResonance = 72\nDrive = 5\n\n[Other]\n");
    // A file that does not exist reads as having no value, the same as a missing key.
    EXPECT_FALSE(platform::readPrivateProfileValue((home.path() / "missing.ini").string(), "A", "b"));
}

}  // namespace
