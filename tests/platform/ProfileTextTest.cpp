/*
 * Checks the conversions between values and profile text, and how a profile file in memory is
 * edited and written. The first tests run tables of input and expected result through free
 * functions for hex bytes, numbers, lists and decimals. The last two parse whole texts into a
 * ProfileFile, change or rewrite them and compare the text that comes out. Nothing here touches
 * the disk, and the one shared state a test changes is the process locale, which it restores.
 */
#include "platform/ProfileFile.h"
#include "platform/ProfileText.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

using platform::hexTextToBytes;

TEST(ProfileText, HexTextReadsPairsUntilTheFirstNonDigit)
{
    struct Case
    {
        const char* text;
        std::size_t capacity;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"ff 00 7f", 16, {0xFF, 0x00, 0x7F}},
        {"FFG0", 16, {0xFF}},
        {"ABC", 16, {0xAB}},              // unpaired last digit dropped
        {"0102030405", 2, {0x01, 0x02}},  // cut to the capacity
        {" \t01\n02 ", 16, {0x01, 0x02}},
        {"", 16, {}},
        {"zz", 16, {}},
    };
    for (const Case& c : cases) {
        std::uint8_t bytes[16] = {};
        std::size_t count = hexTextToBytes(c.text, bytes, c.capacity);
        // Comparing whole vectors checks the returned count together with the bytes.
        EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + count), c.bytes) << c.text;
    }
    const std::uint8_t written[] = {0x00, 0xAB, 0x7F, 0xFF};
    EXPECT_EQ(platform::bytesToHexText(written, 4), "00AB7FFF");
}

// Colours come out with red in the lowest byte: RGB(1,2,3) is 1 + 2 * 256 + 3 * 65536, and 257 is
// cut to its low byte, 1. "#112233" has its outer bytes swapped for the same reason, while the
// seven-digit "#1000000" is kept as it is. Text that is no number gives 0.
TEST(ProfileText, ValueReaderForms)
{
    struct Case
    {
        const char* text;
        std::uint32_t value;
    };
    const Case cases[] = {
        {" yes ", 1},
        {"TRUE", 1},
        {"On", 1},
        {"no", 0},
        {"False", 0},
        {"off", 0},
        {"RGB(1,2,3)", 0x030201},
        {"rgb( 257 , 2,3)", 0x030201},
        {"#112233", 0x332211},
        {"#1000000", 0x1000000},
        {"$ff", 255},
        {"0x1F", 31},
        {"0X1F", 0},  // only the exact "0x" prefix reads as hexadecimal
        {"-1", 0xFFFFFFFF},
        {"42abc", 42},
        {"abc", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::readProfileValue(c.text), c.value) << c.text;
    // Endless digits keep defined arithmetic (UBSan would stop the test otherwise).
    (void)platform::readProfileValue(std::string(500, '9'));
    (void)platform::readProfileValue("#" + std::string(500, 'f'));
}

// The return value tells whether the list was replaced; empty text leaves the old one alone. In
// "3,,on," the empty item in the middle reads as 0, but the comma at the end adds no item.
TEST(ProfileText, ValueListsReplaceOnlyWhenTextIsPresent)
{
    std::vector<std::uint32_t> map = {0, 1, 2, 3};
    EXPECT_TRUE(platform::textToValueList("1,0", map));
    EXPECT_EQ(map, (std::vector<std::uint32_t>{1, 0}));
    map = {0, 1};
    EXPECT_FALSE(platform::textToValueList("", map));
    EXPECT_EQ(map, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_TRUE(platform::textToValueList("3,,on,", map));
    EXPECT_EQ(map, (std::vector<std::uint32_t>{3, 0, 1}));
    EXPECT_EQ(platform::valueListToText({1, 0, 0xFFFFFFFF}), "1,0,-1");
}

TEST(ProfileText, DecimalTextIsShortAndIgnoresTheLocale)
{
    // A user locale with a decimal comma must not change the stored form.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // A copy is needed because the next setlocale call may overwrite the string it returned.
    std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(platform::decimalToText(120.), "120");
    EXPECT_EQ(platform::decimalToText(97.5), "97.5");
    EXPECT_EQ(platform::decimalToText(-0.25), "-0.25");
    EXPECT_EQ(platform::fixedSixToText(0.031623), "0.031623");
    EXPECT_DOUBLE_EQ(platform::textToDecimal("97.5"), 97.5);
    EXPECT_DOUBLE_EQ(platform::textToDecimal("  120xyz"), 120.);
    EXPECT_DOUBLE_EQ(platform::textToDecimal("tempo"), 0.);
    // The checks above are EXPECTs, which go on after a failure, so this line is still reached and
    // later tests get their locale back.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// Zeros go only after a decimal point: 100 at precision 0 must not shrink to "1". A value that
// rounds to nothing, such as 0.0001 at three places, gives "0" without a point or trailing zeros.
TEST(ProfileText, DecimalsTrimmedAtAnyPrecision)
{
    const struct
    {
        double value;
        int precision;
        const char* text;
    } cases[] = {
        {120., 17, "120"}, {97.5, 17, "97.5"},  {0.0001, 3, "0"},          {100., 0, "100"},
        {2.50, 2, "2.5"},  {-0.25, 3, "-0.25"}, {1e-9, 17, "0.000000001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::FormatDecimalTrimmed(c.value, c.precision), c.text)
            << c.value << " " << c.precision;
}

}  // namespace

TEST(ProfileText, ManyKeysAtOnceKeepTheRestOfTheFile)
{
    platform::ProfileFile file;
    file.parse("; note\n[Other]\nA=1\n[Map]\nk0 = old\nX = keep\nK1=old\n\n; end\n");
    // "K0" finds k0 whatever the case, and the file keeps its own spelling. k2 and k3 are new and
    // go after the last key, before the blank line. "K2" then meets the k2 just added, so the
    // later value "twice" wins under the first spelling.
    file.setValues("Map", {{"K0", "new"}, {"k2", "two"}, {"k3", "three"}, {"K2", "twice"}});
    EXPECT_EQ(file.value("map", "k0"), "new");
    EXPECT_EQ(file.value("Map", "k2"), "twice");
    EXPECT_EQ(file.keyNames("Map"), (std::vector<std::string>{"k0", "X", "K1", "k2", "k3"}));
    // The count covers keys that were really removed, so "missing" does not add to it and the
    // result is 2.
    EXPECT_EQ(file.removeValues("Map", {"K1", "k3", "missing"}), 2u);
    const auto entries = file.entries("Map");
    // An ASSERT, because entries[2] below would be out of range with fewer entries.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2], (std::pair<std::string, std::string>{"k2", "twice"}));
    EXPECT_EQ(file.text(), "; note\n[Other]\nA=1\n[Map]\nk0 = new\nX = keep\nk2 = twice\n\n; end\n");
    file.setValues("New", {{"a", "b"}});
    EXPECT_EQ(file.value("New", "a"), "b");
}

// The written text need not equal the input. It must be stable, though: reading it and writing it
// again gives the same text and the same entries.
TEST(ProfileText, WrittenTextReadsBackAsItself)
{
    const char* const texts[] = {
        "\r\r",                         // carriage returns alone
        "[S]\nk = v\r\r\n\r\r\nx\r\r",  // doubled at the ends of a key and of raw lines
        "[S]\nk = v\n\r\r\n\tmore\n",   // a line of them after a key, then an indented line
        "[S]\nk = a\rb\n\tc\r\n",       // one inside a value that continues
    };
    for (const char* text : texts) {
        platform::ProfileFile file;
        file.parse(text);
        const std::string written = file.text();
        platform::ProfileFile reread;
        reread.parse(written);
        EXPECT_EQ(reread.text(), written) << testing::PrintToString(std::string(text));
        EXPECT_EQ(reread.entries("S"), file.entries("S")) << testing::PrintToString(std::string(text));
    }
}
