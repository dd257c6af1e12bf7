/*
 * Converts short lines of the text notation for MIDI bytes and compares the resulting bytes and
 * messages exactly. The helper feeds a string through MidiTextReader::convert and returns success,
 * bytes and log together. One table holds valid tokens with their encoding, the other one faulty
 * token a row. The faulty ones sit on the second of three lines, which shows both the line number
 * in the message and where conversion stops.
 */
#include "source/Modules/Clips/MidiTextReader.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct Converted
{
    bool ok;
    std::vector<uint8_t> bytes;
    std::string log;
};

// Bytes and log are returned for a failed conversion too, so a test can see what was written
// before the error.
Converted convert(const std::string& text)
{
    std::istringstream in(text);
    std::ostringstream log;
    Converted out;
    out.ok = MidiTextReader::convert(in, out.bytes, log);
    out.log = log.str();
    return out;
}

}  // namespace

TEST(MidiTextReader, TokensAndTheirBytes)
{
    // A row is one line without its newline, since the loop adds that.
    struct Row
    {
        const char* line;
        std::vector<uint8_t> bytes;
    };
    // Length separates hex from binary: "10" is 0x10, but "100" is binary 4. A comma splits the
    // two halves of a byte, so 0110,1 is 0x61. Wider numbers go high byte first unless a u asks
    // for the reverse: 2'300 is 01 2C and 2u'300 is 2C 01. Pitch bends put the low seven bits
    // first, so the centre is 00 40, and values above 1 stop at 7F 7F. A tempo of 120 gives
    // 60000000 / 120 = 500000 = 07 A1 20, whatever its sign. A plus by itself is a space, and "+;"
    // is a semicolon rather than a comment.
    const Row rows[] = {
        {"4d 54 68 64 ; MThd", {0x4D, 0x54, 0x68, 0x64}},
        {"# a comment", {}},
        {"7f 9 10 A", {0x7F, 0x09, 0x10, 0x0A}},
        {"'64 '-1 2'300 2u'300", {0x40, 0xFF, 0x01, 0x2C, 0x2C, 0x01}},
        {"'1.5 8u'1.0", {0x3F, 0xC0, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"4'70000 4u'1 1'300 3'65536", {0, 1, 0x11, 0x70, 1, 0, 0, 0, 0x2C, 1, 0, 0}},
        {"100 10 1,0000 0110,1 1,1001 11111111", {0x04, 0x10, 0x10, 0x61, 0x19, 0xFF}},
        {"v128 v0 v268435455 v4294967295",
         {0x81, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"p0 p-1 p1 p7", {0x00, 0x40, 0x00, 0x00, 0x7F, 0x7F, 0x7F, 0x7F}},
        {"t120 t-120", {0x07, 0xA1, 0x20, 0x07, 0xA1, 0x20}},
        {"+a + +;", {'a', ' ', ';'}},
        {"\"MTrk\" \"say \\\"hi\\\"\"", {'M', 'T', 'r', 'k', 's', 'a', 'y', ' ', '"', 'h', 'i', '"'}},
        {"\"unclosed text", {'u', 'n', 'c', 'l', 'o', 's', 'e', 'd', ' ', 't', 'e', 'x', 't'}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // The newline is required, because a last line without one is not converted.
        const Converted c = convert(std::string(row.line) + "\n");
        EXPECT_TRUE(c.ok) << c.log;
        EXPECT_EQ(c.bytes, row.bytes);
        EXPECT_EQ(c.log, "");
    }
    // Numbers longer than 64 bits saturate before they are cut to their bytes.
    EXPECT_EQ(convert("4'99999999999999999999999 v99999999999999999999999\n").bytes,
              (std::vector<uint8_t>{0, 0, 0, 0, 0}));
    // A last line without its newline is not converted.
    EXPECT_EQ(convert("01 02\n03 04").bytes, (std::vector<uint8_t>{1, 2}));
}

TEST(MidiTextReader, ErrorsNameTheLineAndTheToken)
{
    struct Row
    {
        const char* line;
        const char* log;
    };
    // The range depends on the sign: a byte takes 0 to 255 without a minus and -128 to 127 with
    // one. "102" has three digits, so it is read as binary and its 2 is refused. The messages for
    // v, p and t have another form, which gives the line but not the token.
    const Row rows[] = {
        {"'300", "Error on line 2 at token: '300\nDecimal number out of range from 0 to 255\n"},
        {"'-200", "Error on line 2 at token: '-200\nDecimal number out of range from -128 to 127\n"},
        {"3'-5", "Error on line 2 at token: 3'-5\nnegative decimal numbers cannot be stored in 3 bytes\n"},
        {"8'5", "Error on line 2 at token: 8'5\nonly floating-point numbers can use 8 bytes\n"},
        {"2'1.5", "Error on line 2 at token: 2'1.5\nfloating-point numbers can be only 4 or 8 bytes\n"},
        {"'1'", "Error on line 2 at token: '1'\nextra quote in decimal number\n"},
        {"'--1", "Error on line 2 at token: '--1\ncannot have more than two minus signs in number\n"},
        {"'1-", "Error on line 2 at token: '1-\nminus sign must immediately follow quote mark\n"},
        {".'1", "Error on line 2 at token: .'1\ncannot have decimal marker before quote\n"},
        {"'1.2.3", "Error on line 2 at token: '1.2.3\nextra period in decimal number\n"},
        {"5'1", "Error on line 2 at token: 5'1\ncannot have numbers before quote in decimal number\n"},
        {"12'1",
         "Error on line 2 at token: 12'1\ninvalid byte specificaton before quote in decimal number\n"},
        {"'u1", "Error on line 2 at token: 'u1\ncannot have endian specified after quote\n"},
        {"uu'1", "Error on line 2 at token: uu'1\nextra \"u\" in decimal number\n"},
        {"2x'1",
         "Error on line 2 at token: 2x'1\nInvalid character in decimal number (character number 1)\n"},
        {"2'", "Error on line 2 at token: 2'\nthere must be a decimal number after the quote\n"},
        {"1,0,1", "Error on line 2 at token: 1,0,1\nextra comma in binary number\n"},
        {"102", "Error on line 2 at token: 102\nInvalid character in binary number (character is 2)\n"},
        {",101", "Error on line 2 at token: ,101\ncannot start binary number with a comma\n"},
        {"101,", "Error on line 2 at token: 101,\ncannot end binary number with a comma\n"},
        {"101010101", "Error on line 2 at token: 101010101\ntoo many digits in binary number\n"},
        {"10101,1", "Error on line 2 at token: 10101,1\ntoo many digits to left of comma\n"},
        {"1,10101", "Error on line 2 at token: 1,10101\ntoo many digits to right of comma\n"},
        {"+ab",
         "Error on line 2 at token: +ab\ncharacter byte word is too long -- specify only one character\n"},
        {"zz", "Error on line 2 at token: zz\nInvalid character in hexadecimal number.\n"},
        {"vx", "Error on line: 2: 'v' needs to be followed immediately by a decimal digit\n"},
        {"v", "Error on line: 2: 'v' needs to be followed immediately by a decimal digit\n"},
        {"px", "Error on line: 2: 'p' needs to be followed immediately by a floating-point number\n"},
        {"t", "Error on line: 2: 't' needs to be followed immediately by a floating-point number\n"},
        {"t0", "Error on line: 2: 't' needs a tempo above 0 beats per minute\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // The faulty token has valid ones on both sides. 03 and 04 must be missing from the
        // output, as conversion stops at the first error instead of skipping the token.
        const Converted c = convert(std::string("01\n02 ") + row.line + " 03\n04\n");
        EXPECT_FALSE(c.ok);
        EXPECT_EQ(c.log, row.log);
        EXPECT_EQ(c.bytes, (std::vector<uint8_t>{1, 2}));  // earlier tokens stay written
    }
}
