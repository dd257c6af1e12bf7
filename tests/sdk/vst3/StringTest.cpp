#include "sdk/vst3/stringconvert.h"

#include <gtest/gtest.h>

using namespace vst3;

TEST(StringConvert, RoundTripsBeyondTheBasicPlane)
{
    const std::string text = "Grüße \xF0\x9F\x8E\xB9 Norva";
    const std::u16string wide = utf8ToUtf16(text);
    EXPECT_EQ(wide.size(), 14u);  // the keyboard is a surrogate pair
    EXPECT_EQ(utf16ToUtf8(wide), text);
}

TEST(StringConvert, MalformedInputBecomesReplacementCharacters)
{
    EXPECT_EQ(utf8ToUtf16("a\xC3"), u"a\uFFFD");
    EXPECT_EQ(utf8ToUtf16("\xC0\xAF"), u"\uFFFD");  // overlong form
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(StringConvert, FixedFieldsAreCutAndTerminated)
{
    char16_t field[4];
    copyToUtf16Field("abcdef", field, 4);
    EXPECT_EQ(std::u16string(field), u"abc");
    // A surrogate pair that does not fit whole is dropped whole.
    copyToUtf16Field("ab\xF0\x9F\x8E\xB9", field, 4);
    EXPECT_EQ(std::u16string(field), u"ab");

    char narrow[4];
    copyToField("Norva", narrow, sizeof narrow);
    EXPECT_STREQ(narrow, "Nor");
    // A character that does not fit whole is dropped whole.
    copyToField("ab\xC3\xBC", narrow, sizeof narrow);
    EXPECT_STREQ(narrow, "ab");
    EXPECT_EQ(utf16ToUtf8(u"abc\0def", 7), "abc");
}
