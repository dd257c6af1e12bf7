/*
 * Checks natural-order comparison, string helpers, MIDI note names, version and time formatting,
 * and path handling against literal expected values. Some helpers return a new string, while
 * others edit the string passed in, so those cases assign a fresh value before the next call. The
 * cases share no state and can run in any order. Many expectations pin edge behaviour, such as
 * null pointers, empty strings and mixed separators, that callers could come to rely on.
 */
#include "source/Core/Files/PathText.h"
#include "source/Core/Files/TextFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {

int sign(int value)
{
    // Reduces a comparison result to -1, 0 or 1, so the cases depend on its sign and not its size:
    // 7 gives 1 - 0 = 1 and -7 gives 0 - 1 = -1.
    return (value > 0) - (value < 0);
}

TEST(NaturalCompare, OrdersNumbersByValueAndIgnoresCase)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    // Digit runs compare by value, so "a100" follows "a99". Equal values with more leading zeros
    // come later, as "x01" after "x1". A null pointer sorts before a string and equals another
    // null.
    const Case cases[] = {
        {"Pad 2", "pad 10", -1},
        {"x01", "x1", 1},
        {"abc", "abcd", -1},
        {"B", "b", 0},
        {"a100", "a99", 1},
        {"v2.10", "v2.9", 1},
        {"", "", 0},
        {"a", "", 1},
        {nullptr, "a", -1},
        {"a", nullptr, 1},
        {nullptr, nullptr, 0},
        // UTF-8 lead bytes sort before ASCII letters
        {"\xC3\xA9", "z", -1},
    };
    for (const Case& c : cases) {
        // The message replaces null with text because streaming a null char pointer is undefined
        // behaviour.
        EXPECT_EQ(sign(naturalCompareNoCase(c.a, c.b)), c.expected)
            << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
        // Swapping the arguments must flip the sign, since std::sort needs a consistent ordering.
        EXPECT_EQ(sign(naturalCompareNoCase(c.b, c.a)), -c.expected);
    }

    std::vector<std::string> names = {"Lead 10", "lead 9", "Bass", "lead 1"};
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return naturalCompareNoCase(a.c_str(), b.c_str()) < 0;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"Bass", "lead 1", "lead 9", "Lead 10"}));
}

TEST(TextFunctions, TrimReplaceJoinSplit)
{
    // The trim removes spaces and control characters from both ends but keeps the bytes of a UTF-8
    // letter, which lie above the ASCII range.
    std::string text = " \t\x01name\xC3\xA9 \r\n";
    trimNonPrinting(text);
    EXPECT_EQ(text, "name\xC3\xA9");

    EXPECT_EQ(replaceAll("a-b-c", "-", "--"), "a--b--c");
    EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa");  // continues after each replacement
    EXPECT_EQ(replaceAll("ab", "abc", "x"), "ab");
    EXPECT_EQ(replaceAll("ab", "", "x"), "ab");

    EXPECT_EQ(joinStrings({}, ", "), "");
    EXPECT_EQ(joinStrings({"a", "b", "c"}, ", "), "a, b, c");

    // An empty field between two separators is kept, but a trailing separator adds no empty last
    // field.
    EXPECT_EQ(splitString("a,,b,", ','), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(splitString("", ',').empty());
}

TEST(TextFunctions, MidiNoteNames)
{
    // Octaves start at -2, so note 60 is 60 / 12 - 2 = 3 with remainder 0, giving C3. Note 127 is
    // 10 - 2 = 8 with remainder 7, giving G8. Values outside 0 to 127 give an empty name.
    EXPECT_EQ(midiNoteName(0, true), "C-2");
    EXPECT_EQ(midiNoteName(60, true), "C3");
    EXPECT_EQ(midiNoteName(61, true), "C#3");
    EXPECT_EQ(midiNoteName(61, false), "C#");
    EXPECT_EQ(midiNoteName(127, true), "G8");
    EXPECT_EQ(midiNoteName(128, true), "");
    EXPECT_EQ(midiNoteName(-1, true), "");
}

TEST(TextFunctions, VersionComparison)
{
    // These expectations are tied to a build version of 2.0.19 and must change along with it.
    // Parts compare as numbers from the left, so 2.1 is newer, and text that is no version counts
    // as older.
    EXPECT_EQ(compareWithBuildVersion("2.0.19"), 0);
    EXPECT_EQ(compareWithBuildVersion("2.0.20"), 1);
    EXPECT_EQ(compareWithBuildVersion("2.1"), 1);
    EXPECT_EQ(compareWithBuildVersion("1.9.99"), -1);
    EXPECT_EQ(compareWithBuildVersion("garbage"), -1);
}

TEST(TextFunctions, LocalTimeStampAndOverflow)
{
    // The digits depend on the machine's time zone, so the pattern checks just the shape: six
    // fields of two digits.
    EXPECT_TRUE(std::regex_match(formatLocalTime(1700000000, "%y%m%d%H%M%S"), std::regex("[0-9]{12}")));
    // A result too long to format comes back empty, not cut short.
    EXPECT_EQ(formatLocalTime(0, std::string(100, 'x').c_str()), "");
}

TEST(PathText, Extensions)
{
    EXPECT_TRUE(hasFileExtension("a.wav", "wav"));
    EXPECT_TRUE(hasFileExtension("a.WAV", "wav"));
    // The wanted extension matches as a prefix, so "wave" passes for "wav" while the shorter "wa"
    // does not. Case is ignored in the path alone; the second argument has to be lower case.
    EXPECT_TRUE(hasFileExtension("a.wave", "wav"));
    EXPECT_FALSE(hasFileExtension("a.wa", "wav"));
    EXPECT_FALSE(hasFileExtension("a", "wav"));
    EXPECT_FALSE(hasFileExtension("a.wav", "WAV"));
    EXPECT_FALSE(hasFileExtension(nullptr, "wav"));

    // A dot in a folder name does not start an extension, whichever separator follows it.
    EXPECT_EQ(getFileExtension("dir.v2/name"), "");
    EXPECT_EQ(getFileExtension("dir.v2\\name"), "");
    EXPECT_EQ(getFileExtension("name.tar.gz"), "gz");

    std::string path = "dir.v2/name";
    EXPECT_FALSE(removeFileExtension(path));
    path = "a/b.wav";
    EXPECT_TRUE(removeFileExtension(path));
    EXPECT_EQ(path, "a/b");

    // Matching extensions are removed repeatedly and without regard to case: "a.wav.WAV" becomes
    // "a.wav" and then "a". A final bare dot is an empty extension, which does not match, so
    // nothing is removed.
    path = "a.wav.WAV";
    stripExtensionIfMatches(path, "wav");
    EXPECT_EQ(path, "a");
    path = "a.wav.";
    stripExtensionIfMatches(path, "wav");
    EXPECT_EQ(path, "a.wav.");
}

TEST(PathText, FileAndFolderParts)
{
    EXPECT_EQ(getFileName("a/b\\c.wav", true), "c");
    EXPECT_EQ(getFileName("a/b\\c.wav", false), "c.wav");
    // The leading dot counts as the start of the extension, so nothing is left of the name.
    EXPECT_EQ(getFileName(".hidden", true), "");

    EXPECT_EQ(getDirectoryPart("/a/b/c.wav"), "/a/b");
    EXPECT_EQ(getDirectoryPart("c.wav"), "");
    EXPECT_EQ(getFolderWithSeparator("/a/b/c.wav"), "/a/b/");
    EXPECT_EQ(getFolderWithSeparator("/a/b/"), "/a/b/");
    EXPECT_EQ(getFolderWithSeparator("c.wav"), "");

    // A trailing separator is ignored here, unlike in getFolderWithSeparator, and a name without a
    // folder is returned as it is.
    EXPECT_EQ(getParentDirectory("/a/b/"), "/a");
    EXPECT_EQ(getParentDirectory("/a/b"), "/a");
    EXPECT_EQ(getParentDirectory("name"), "name");
}

TEST(PathText, RelativePaths)
{
    // The "." is dropped and ".." removes "Samples", which leaves the root.
    EXPECT_EQ(resolveRelativePath("/Samples", "./../Other/x.wav"), "/Other/x.wav");
    EXPECT_EQ(resolveRelativePath("/Samples", "/abs/x.wav"), "/abs/x.wav");
    // A name that merely begins with a dot is kept whole, and backslashes turn into slashes.
    EXPECT_EQ(resolveRelativePath("/Samples", ".cfg\\x"), "/Samples/.cfg/x");
    EXPECT_EQ(resolveRelativePath("/Samples/", "Kick.wav"), "/Samples/Kick.wav");
    // Climbing above the root gives an empty string.
    EXPECT_EQ(resolveRelativePath("/Samples", "../../../x"), "");
    EXPECT_EQ(resolveRelativePath("", "x/y"), "x/y");

    // The shared part is "/a"; leaving "b" costs one "..", then "c/x.wav" follows.
    EXPECT_EQ(makeRelativePath("/a/c/x.wav", "/a/b", '/'), "../c/x.wav");
    EXPECT_EQ(makeRelativePath("/a/b/x.wav", "/a/b/", '/'), "x.wav");
    EXPECT_EQ(makeRelativePath("C:\\a\\c\\x.wav", "C:\\a\\b", '\\'), "..\\c\\x.wav");

    EXPECT_EQ(normalizePath("/a/b/../c"), "/a/c");
    EXPECT_EQ(normalizePath("C:\\a\\b\\..\\c"), "C:/a/c");
    EXPECT_EQ(normalizePath("y/../z"), "z");
    EXPECT_EQ(normalizePath("../../z"), "z");  // a leading ".." has nothing to remove and ends
}

TEST(PathText, NameElementAndContains)
{
    // The text between the tags replaces the whole string, with the five predefined XML entities
    // decoded.
    std::string text = "<name>Rock &amp; Roll &lt;1&gt; &quot;x&quot; &apos;y&apos;</name>";
    extractNameElement(text);
    EXPECT_EQ(text, "Rock & Roll <1> \"x\" 'y'");
    text = "no element";
    extractNameElement(text);
    EXPECT_EQ(text, "no element");

    EXPECT_TRUE(containsNoCase("Warm PAD.wav", "pad"));
    EXPECT_FALSE(containsNoCase("Warm.wav", "pad"));
}

}  // namespace
