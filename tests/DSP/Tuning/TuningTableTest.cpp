// Tuning files in the TUN format, the microtuning client's system-exclusive tuning and its map.
#include "platform/MtsEsp.h"
#include "source/DSP/Tuning/MTSMapInfo.h"
#include "source/DSP/Tuning/TuningTable.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Binary mode keeps line ends as given. The temporary stream is closed at the end of its
// statement, so the file is complete on disk before the path is returned.
std::string writeFile(const std::string& name, const std::string& bytes)
{
    const std::filesystem::path path = testsupport::scratchDir("norva_tuning_") / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// Copies the text up to its first NUL, so an empty buffer gives an empty string.
std::string errorOf(const TuningTable& table)
{
    return table.errorText.data();
}

}  // namespace

TEST(TunReader, SectionsKeysAndPeriods)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::pair<int, double>> expected;  // note, cents
        double baseFrequency;
    };
    const double base = TuningTable::kDefaultBaseFrequency;
    // Notes a file doesn't set keep 100 cents per note number. In an exact section the highest
    // note given also sets the period: with note 12 at 1200.5, note 13 is 1200.5 + 100 and note 25
    // is 2 * 1200.5 + 100. An exact section drops the integer section's values, so note 5 is back
    // at 500. The case with a NUL passes its length of 20, or the string would end at the NUL.
    const std::vector<Case> cases{
        {"integer section, case-insensitive",
         "; comment\n[TUNING]\r\nNote 69 = 6900\n",
         {{69, 6900}, {68, 6800}, {70, 7000}},
         base},
        {"integer values truncate", "[Tuning]\nnote 1 = 150.9\n", {{1, 150}}, base},
        {"exact period repeats and compounds",
         "[Exact Tuning]\nnote 0 = 0\nnote 12 = 1200.5\n",
         {{12, 1200.5}, {13, 1300.5}, {24, 2401.0}, {25, 2501.0}, {1, 100.0}},
         base},
        {"exact wins over integer",
         "[Tuning]\nnote 5 = 1\n[Exact Tuning]\nnote 127 = 5.5\n",
         {{5, 500}, {127, 5.5}},
         base},
        {"basefreq in the exact section", "[Exact Tuning]\nBaseFreq = 440\n", {{60, 6000}}, 440.0},
        {"basefreq in the integer section is ignored", "[Tuning]\nbasefreq = 440\n", {{60, 6000}}, base},
        {"notes outside 0..127 are ignored",
         "[Exact Tuning]\nnote 128 = 1\nnote -1 = 1\n",
         {{127, 12700}, {0, 0}},
         base},
        {"non-numbers read as 0", "[Tuning]\nnote 3 = abc\n", {{3, 0}}, base},
        {"other sections are skipped", "[Info]\nno equals here\n[Tuning]\nnote 2 = 7\n", {{2, 7}}, base},
        {"NUL ends a line", std::string("[Tuning]\0note 4 = 9\n", 20), {{4, 9}}, base},
        {"blank padding", "  \t[Tuning]\t \n\t note 7   =   42  \n", {{7, 42}}, base},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new table for each case, so no values carry over from the case before.
        TuningTable table;
        ASSERT_TRUE(parseTunFile(table, c.text)) << errorOf(table);
        for (const auto& [note, cents] : c.expected)
            EXPECT_DOUBLE_EQ(table.cents[static_cast<size_t>(note)], cents) << note;
        EXPECT_EQ(table.baseFrequency, c.baseFrequency);
        // A successful parse leaves no error text behind.
        EXPECT_EQ(errorOf(table), "");
    }
}

TEST(TunReader, RefusalsCarryTheirMessages)
{
    struct Case
    {
        std::string text;
        const char* error;
    };
    // The line numbers in the messages leave empty lines out: in the case of the missing '=', the
    // faulty line is the sixth in the text but is reported as 5. "; " and 16,380 characters make
    // 16,382, one more than the longest line accepted.
    const std::vector<Case> cases{
        {"; nothing\n[Info]\na = b\n", "No tuning data found!"},
        {"", "No tuning data found!"},
        {"\n\n[Tuning] x\n", "Syntax error: Section-tag must be the only string in the line! (line 1)"},
        {"; one\r\n\r\n; two\n[Tuning]\nnote 1 = 2\nnote 2\n", "Syntax error: '=' missing! (line 5)"},
        {"[Tuning]\n; " + std::string(16380, 'x') + "\n", "Line too long (line 2)"},
        {"[Tuning]\n" + std::string(100000, 'y'), "Line too long (line 2)"},
        {"\x01\x02\xff\xfe[Tuning]\n", "No tuning data found!"},
    };
    for (const Case& c : cases) {
        TuningTable table;
        EXPECT_FALSE(parseTunFile(table, c.text));
        EXPECT_EQ(errorOf(table), c.error);
    }
    // The longest line that is still read: 16,381 characters.
    TuningTable table;
    // The note after the long line has to be read as well, so the reader must go on correctly from
    // the line's end.
    EXPECT_TRUE(parseTunFile(table, "[Tuning]\n; " + std::string(16379, 'x') + "\nnote 1 = 3\n"));
    EXPECT_EQ(table.cents[1], 3.0);
}

TEST(TunReader, FilesFromDisk)
{
    TuningTable table;
    std::string bytes;
    const std::string good = writeFile("Pythagorean.tun", "[Exact Tuning]\nnote 69 = 6903.9\n");
    ASSERT_TRUE(openTunFile(table, good, bytes));
    EXPECT_EQ(bytes, "[Exact Tuning]\nnote 69 = 6903.9\n");
    // The highest note given, 69, sets the period, so note 70 is one period above note 1's 100
    // cents.
    EXPECT_DOUBLE_EQ(table.cents[70], 6903.9 + 100.0);
    // Note 69 is 3.9 cents above its usual 6900, so it sounds that much above 440 Hz.
    EXPECT_NEAR(table.frequency(69), 440.0 * std::exp2(3.9 / 1200.0), 1e-9);

    const std::string missing = (testsupport::scratchDir("norva_tuning_") / "missing.tun").string();
    // The same table is used again on purpose: a failed open has to discard the tuning loaded
    // before, not keep it.
    EXPECT_FALSE(openTunFile(table, missing, bytes));
    EXPECT_EQ(errorOf(table), "Error opening the file  '" + missing + "'");
    EXPECT_EQ(table.cents[70], 7000.0);  // back to 12-TET

    // The section line adds nine bytes to a body already at the size limit, so the file is just
    // over it. It is refused, and no contents are handed back.
    const std::string huge = writeFile("huge.tun", "[Tuning]\n" + std::string(kMaxTuningFileSize, ';'));
    EXPECT_FALSE(openTunFile(table, huge, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(errorOf(table).find("1 MiB"), std::string::npos);

    // A directory is not a readable tuning file and has to be refused as well.
    EXPECT_FALSE(openTunFile(table, testsupport::scratchDir("norva_tuning_").string(), bytes));
}

TEST(MtsEspClient, WithoutMasterTheClientIsEqualTemperament)
{
    MtsEspClient client;
    EXPECT_FALSE(client.hasMaster());
    EXPECT_STREQ(client.scaleName(), "12-TET");
    // A negative size stands for having no map.
    EXPECT_LT(client.mapSize(), 0);
    EXPECT_FALSE(client.shouldFilterNote(60, 0));
    EXPECT_DOUBLE_EQ(client.noteFrequency(69, 0), 440.0);
    EXPECT_DOUBLE_EQ(client.retuningInSemitones(61, 255), 0.0);
    EXPECT_EQ(client.periodRatio(), 2.0);
}

namespace {

// Builds a bulk tuning dump of 408 bytes: a 6-byte header, a 16-byte name, three bytes for each of
// the 128 notes, a checksum and the end byte. Notes other than 60 and 61 get their own number with
// no fraction, which is equal temperament.
std::vector<uint8_t> bulkDump(const char* name, uint8_t semitoneOf60, uint8_t fractionHigh)
{
    std::vector<uint8_t> m{0xF0, 0x7E, 0x00, 0x08, 0x01, 0x05};
    // The name field has a fixed width: shorter names are filled up with blanks and longer ones
    // cut.
    for (size_t i = 0; i < 16; ++i)
        m.push_back(i < std::strlen(name) ? static_cast<uint8_t>(name[i]) : ' ');
    for (uint8_t n = 0; n < 128; ++n) {
        if (n == 60) {
            // The fraction is 14 bits in two 7-bit bytes, so a high byte of 0x40 is 8192 / 16384,
            // half a semitone.
            m.insert(m.end(), {semitoneOf60, fractionHigh, 0x00});
            continue;
        }
        if (n == 61) {
            m.insert(m.end(), {0x7F, 0x7F, 0x7F});  // no change
            continue;
        }
        m.insert(m.end(), {n, 0x00, 0x00});
    }
    uint8_t sum = 0;
    // The checksum leaves out the start byte and is worked out before it and the end byte are
    // appended. Masking it to 7 bits keeps it a valid data byte.
    for (size_t i = 1; i < m.size(); ++i)
        sum ^= m[i];
    m.push_back(sum & 0x7F);
    m.push_back(0xF7);
    return m;
}

}  // namespace

TEST(MtsEspClient, TuningMessagesRetuneItsTable)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> message;
        bool accepted;
        int32_t note;
        double semitones;
        const char* scale;
    };
    // Removing one byte leaves the dump a byte short of the length its format requires.
    std::vector<uint8_t> truncated = bulkDump("Short", 60, 0x40);
    truncated.erase(truncated.begin() + 50);
    std::vector<uint8_t> highBit = bulkDump("Bad", 60, 0x40);
    // The note entries start at byte 22, so byte 30 is the last byte of note 2's entry. Data bytes
    // inside a system-exclusive message must be below 0x80.
    highBit[30] = 0x90;
    // In the one-byte scale/octave form 64 means no change and a unit is one cent, so 84 in the
    // third place raises each D by 20 cents, as note 74 shows. In the two-byte form 0x2000 (8192)
    // is the centre of a range of 100 cents either way, so 0x20 0x00 in the first place, 4096,
    // lowers each C by 50. The message with count 5 carries data for a single change.
    const std::vector<Case> cases{
        {"bulk dump with name: half a semitone up", bulkDump("Quarter Tones", 60, 0x40), true, 60, 0.5,
         "Quarter Tones"},
        {"single note change",
         {0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00, 0x01, 64, 65, 0x00, 0x00, 0xF7},
         true,
         64,
         1.0,
         "12-TET"},
        {"single note change with bank",
         {0xF0, 0x7E, 0x00, 0x08, 0x07, 0x00, 0x00, 0x01, 62, 61, 0x00, 0x00, 0xF7},
         true,
         62,
         -1.0,
         "12-TET"},
        {"scale/octave 1 byte: D +20 cents",
         {0xF0, 0x7E, 0x7F, 0x08, 0x08, 0x03, 0x7F, 0x7F, 64, 64,  84,
          64,   64,   64,   64,   64,   64,   64,   64,   64, 0xF7},
         true,
         74,
         0.2,
         "12-TET"},
        {"scale/octave 2 bytes: C -50 cents",
         {0xF0, 0x7F, 0x7F, 0x08, 0x09, 0x03, 0x7F, 0x7F, 0x20, 0x00, 0x40,
          0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00,
          0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0xF7},
         true,
         48,
         -0.5,
         "12-TET"},
        {"bulk dump cut short", truncated, false, 60, 0.0, "12-TET"},
        {"data byte with the high bit", highBit, false, 60, 0.0, "12-TET"},
        {"count larger than the message",
         {0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00, 0x05, 64, 65, 0x00, 0x00, 0xF7},
         false,
         64,
         0.0,
         "12-TET"},
        {"no end byte",
         {0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00, 0x01, 64, 65, 0x00, 0x00, 0x00},
         false,
         64,
         0.0,
         "12-TET"},
        {"not a tuning message", {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}, false, 60, 0.0, "12-TET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MtsEspClient client;
        EXPECT_EQ(client.parseMidiData(c.message.data(), c.message.size()), c.accepted);
        // For a refused message the expected shift is 0: nothing of it may reach the table.
        EXPECT_NEAR(client.retuningInSemitones(c.note, 0), c.semitones, 1e-9);
        // None of the messages may move note 61, and the dump's entry for it is the one that asks
        // for no change.
        EXPECT_NEAR(client.retuningInSemitones(61, 0), 0.0, 1e-9);
        // Of the accepted messages just the bulk dump carries a name; after the others the default
        // name stays.
        EXPECT_STREQ(client.scaleName(), c.scale);
    }
    MtsEspClient client;
    EXPECT_FALSE(client.parseMidiData(nullptr, 0));
}

namespace {

// A master that tunes each note a quarter of a semitone above equal temperament, filters out note
// 61 and reports a map whose size and period ratio a test can change.
class FakeMaster : public MtsEspMaster
{
public:
    double noteFrequency(int32_t note, int32_t) const override
    {
        return 440.0 * std::exp2((note - 69 + 0.25) / 12.0);
    }
    bool shouldFilterNote(int32_t note, int32_t) const override { return note == 61; }
    int32_t mapSize() const override { return size; }
    int32_t mapStartKey() const override { return 60; }
    double periodRatio() const override { return ratio; }
    const char* scaleName() const override { return "Fake"; }
    int32_t size = 7;
    double ratio = 3.0;
};

}  // namespace

TEST(MTSMapInfo, RefreshAnswersWhetherTheMapChanged)
{
    MtsEspClient client;
    MTSMapInfo info;
    info.client = &client;
    // The first refresh reports a change even while disabled, because it puts the values for
    // having no map in place; the next one finds nothing new.
    EXPECT_TRUE(info.refresh());  // disabled
    EXPECT_EQ(info.mapSize, -1.0);
    EXPECT_EQ(info.mapStartKey, -1.0);
    EXPECT_EQ(info.period, 12.0);
    EXPECT_FALSE(info.refresh());

    FakeMaster master;
    // The client isn't handed the master: registration is global, and the client finds it there.
    registerMtsEspMaster(&master);
    info.enabled = 1;
    EXPECT_TRUE(info.refresh());
    EXPECT_EQ(info.mapSize, 7.0);
    EXPECT_EQ(info.mapStartKey, 60.0);
    // The ratio is converted to semitones: a ratio of 3 gives about 19.02.
    EXPECT_NEAR(info.period, 12.0 * std::log2(3.0), 1e-12);
    EXPECT_FALSE(info.refresh());
    // A new size alone has to count as a change, with start key and period as they were.
    master.size = 5;
    EXPECT_TRUE(info.refresh());
    EXPECT_NEAR(client.retuningInSemitones(60, 255), 0.25, 1e-9);
    EXPECT_TRUE(client.shouldFilterNote(61, 0));
    // The master is a local object, so its registration has to be removed before the test ends, or
    // the global pointer would outlive it.
    registerMtsEspMaster(nullptr);
    EXPECT_TRUE(info.refresh());  // the client's own values
    EXPECT_EQ(info.mapSize, -1.0);
    EXPECT_EQ(info.period, 12.0);
}
