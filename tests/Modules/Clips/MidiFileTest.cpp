/*
 * Checks the reading and writing of standard MIDI files down to single bytes, and the pairing and
 * sorting of a track's events. Reading cases pass through readBytes, which attaches a log and a
 * file name before the stream is read and hands back the result with the log's text, so a failure
 * is tied to its exact message. Input is mostly assembled with Smf and then cut or altered.
 * Writing cases go to a string stream first and compare literal bytes, and the same file is then
 * written to disk.
 */
#include "source/Modules/Clips/MidiFile.h"

#include "MidiBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using miditest::Smf;
using miditest::operator+;

namespace {

struct Read
{
    bool ok;
    std::string log;
};

// Diagnostics and name have to be set before readStream, as the messages are written, and the file
// is named in them, during the read.
Read readBytes(MidiFile& file, const std::vector<uint8_t>& bytes)
{
    std::ostringstream log;
    file.setDiagnostics(log);
    // The expected messages say song.mid, so the folder must be dropped from the name.
    file.setFilename("/music/song.mid");
    // Building the string from a range keeps the zero bytes that MIDI data is full of.
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    Read r;
    r.ok = file.readStream(in);
    r.log = log.str();
    // This has to be an EXPECT: the fatal ASSERT macros only work in functions that return void.
    EXPECT_EQ(file.status, r.ok);
    return r;
}

}  // namespace

TEST(MidiFile, ReadsTracksEventsAndRunningStatus)
{
    // Running status across two note-ons; a meta event of 128 bytes; SysEx; pressure.
    Smf smf(0, 480);
    // 0x81 0x00 is the variable-length form of 128 (1 * 128 + 0), so the payload needs a length of
    // more than one byte. The resize adds 128 bytes of text behind the four bytes of head.
    std::vector<uint8_t> meta{0xFF, 0x01, 0x81, 0x00};
    meta.resize(4 + 128, 'x');
    // The first piece ends with the delta time of the meta event, which leaves `meta` as exactly
    // the bytes that the event should store. In the second note the status byte is left out, and
    // 0x3C 0x00 follows its delta directly.
    smf.track({{0x00, 0x90, 0x3C, 0x40, 0x00, 0x3C, 0x00, 0x00},
               meta,
               {0x05, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0xD0, 0x33},
               {0x00, 0xFF, 0x2F, 0x00}});
    MidiFile file;
    const Read r = readBytes(file, smf.bytes());
    ASSERT_TRUE(r.ok) << r.log;
    EXPECT_EQ(file.ticksPerQuarterNote, 480);
    ASSERT_EQ(file.trackCount(), 1u);
    const MidiFile::Track& track = file.track(0);
    ASSERT_EQ(track.size(), 6u);
    EXPECT_TRUE(track[0].isNoteOn());
    // The omitted status is filled in on reading, so each message is complete by itself. A note-on
    // with velocity 0 then counts as a note-off.
    EXPECT_EQ(track[1].bytes, (std::vector<uint8_t>{0x90, 0x3C, 0x00}));
    EXPECT_TRUE(track[1].isNoteOff());
    EXPECT_EQ(track[2].bytes, meta);
    // A SysEx is stored without the length byte it has in the file, whereas the meta event above
    // keeps its length bytes.
    EXPECT_EQ(track[3].bytes, (std::vector<uint8_t>{0xF0, 0x7E, 0xF7}));
    EXPECT_EQ(track[3].tick, 5);
    EXPECT_EQ(track[4].bytes, (std::vector<uint8_t>{0xD0, 0x33}));
    EXPECT_TRUE(track[5].isEndOfTrack());
    // Serials count from 1 in the order of reading.
    EXPECT_EQ(track[0].serial, 1);
    EXPECT_EQ(track[5].serial, 6);
    EXPECT_EQ(r.log, "");
    // Copies keep every message whole, short ones and the long meta event, over a copy's earlier bytes.
    MidiFile copy;
    for (size_t i = 0; i < track.size(); ++i)
        copy.track(0).append(track[i]);
    // A long message replaces a short one here and a short one a long one in the next line, so
    // both directions of a change in size are covered.
    copy.track(0)[0].bytes = track[2].bytes;
    copy.track(0)[2].bytes = track[4].bytes;
    EXPECT_EQ(copy.track(0)[0].bytes, meta);
    EXPECT_EQ(copy.track(0)[2].bytes, (std::vector<uint8_t>{0xD0, 0x33}));
    for (size_t i = 3; i < track.size(); ++i)
        EXPECT_EQ(copy.track(0)[i].bytes, track[i].bytes) << i;

    // SMPTE division: 25 frames of 40 ticks.
    Smf smpte(1, 0xE728);
    smpte.track({0x00, 0xFF, 0x2F, 0x00});
    smpte.track({0x00, 0xFF, 0x2F, 0x00});
    MidiFile second;
    ASSERT_TRUE(readBytes(second, smpte.bytes()).ok);
    EXPECT_EQ(second.ticksPerQuarterNote, 1000);
    EXPECT_EQ(second.trackCount(), 2u);

    // A chunk without its end-of-track event ends at its chunk end when a track follows, and at
    // the end of the data.
    Smf open(1, 96);
    open.track({0x00, 0x90, 0x40, 0x40});
    open.track({0x10, 0x80, 0x40, 0x00});
    MidiFile third;
    ASSERT_TRUE(readBytes(third, open.bytes()).ok);
    // No end-of-track event is made up for the open chunk: the track holds just its note.
    EXPECT_EQ(third.track(0).size(), 1u);
    // Ticks start again at 0 in each track, so the delta 0x10 alone gives 16.
    EXPECT_EQ(third.track(1)[0].tick, 16);
}

TEST(MidiFile, UnreadableDataGivesItsLineAndFalse)
{
    const std::vector<uint8_t> endOfTrack{0x00, 0xFF, 0x2F, 0x00};
    const auto header = [](int format, int tracks, int division) {
        return Smf(format, division).header(tracks);
    };
    // `log` is the whole expected output, so an additional message fails the case as much as a
    // missing one.
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* log;
    };
    // The length field says 7 and a seventh byte is really there, so it is the size itself that is
    // refused and not a lack of data.
    std::vector<uint8_t> longHeader = {'M', 'T', 'h', 'd', 0, 0, 0, 7, 0, 0, 0, 1, 0, 96, 0};
    std::vector<uint8_t> cutHeader = header(1, 1, 96);
    // Removing the last byte leaves half of the division field.
    cutHeader.pop_back();
    // The rows follow the reader from the header through the track tag into the events. The huge
    // lengths are valid quantities with one byte of data behind them: FF FF FF 7F is 268435455,
    // and the read must end with an end-of-file message. Input that does not begin with M is tried
    // as text, and "01" becomes the single byte 1, which is no MIDI file either.
    std::vector<Row> rows = {
        {"empty", {}, "Bad MIDI data input\n"},
        {"only M",
         {'M'},
         "In file song.mid: unexpected end of file.\nExpecting 'T' at second byte, but found nothing.\n"},
        {"not a MIDI file",
         {'M', 'T', 'x', 'd'},
         "File song.mid is not a MIDI file\nExpecting 'h' at third byte but got 'x'\n"},
        {"header length 7", longHeader,
         "File song.mid is not a MIDI 1.0 Standard MIDI file.\nThe header size is 7 bytes.\n"},
        {"header cut",
         {'M', 'T', 'h', 'd', 0, 0},
         "Error: unexpected end of file.\nFile song.mid is not a MIDI 1.0 Standard MIDI file.\n"
         "The header size is 0 bytes.\n"},
        {"format 2", header(2, 1, 96), "Error: cannot handle a type-2 MIDI file\n"},
        {"format 0 with two tracks", header(0, 2, 96),
         "Error: Type 0 MIDI file can only contain one track\nInstead track count is: 2\n"},
        {"division 0", header(1, 1, 0), "Error: the file's division gives 0 ticks per quarter note.\n"},
        {"division cut", cutHeader, "Error: unexpected end of file.\n"},
        {"65535 tracks, one present", Smf(1, 96).track(endOfTrack).bytes(65535),
         "In file song.mid: unexpected end of file.\nExpecting 'M' at first byte in track, but found "
         "nothing.\n"},
        {"track tag wrong", Smf(0, 96).header(1) + std::vector<uint8_t>{'M', 'T', 'r', 'x'},
         "File song.mid is not a MIDI file\nExpecting 'k' at fourth byte in track but got 'x'\n"},
        {"chunk length cut", Smf(0, 96).header(1) + std::vector<uint8_t>{'M', 'T', 'r', 'k', 0, 0},
         "Error: unexpected end of file.\n"},
        {"running status first", Smf(0, 96).track({0x00, 0x3C, 0x40}).bytes(),
         "Error: running command with no previous command\n"},
        {"running status after meta", Smf(0, 96).track({0x00, 0xFF, 0x01, 0x00, 0x00, 0x3C}).bytes(),
         "Error: running status not permitted with meta and sysex event.\nByte is 0x3c\n"},
        {"data byte too large", Smf(0, 96).track({0x00, 0x90, 0x3C, 0x80}).bytes(),
         "MIDI data byte too large: 128\n"},
        {"delta too long", Smf(0, 96).track({0x81, 0x81, 0x81, 0x81, 0x81, 0x00}).bytes(),
         "VLV number is too large\n"},
        {"delta cut", Smf(0, 96).track({0x81}).bytes(), "Error: unexpected end of file.\n"},
        {"note cut", Smf(0, 96).track({0x00, 0x90, 0x3C}).bytes(), "Error: unexpected end of file.\n"},
        {"huge SysEx length", Smf(0, 96).track({0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F, 0x01}).bytes(),
         "Error: unexpected end of file.\n"},
        {"huge meta length", Smf(0, 96).track({0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 0x01}).bytes(),
         "Error: unexpected end of file.\n"},
        {"meta length of five bytes",
         Smf(0, 96).track({0x00, 0xFF, 0x01, 0x81, 0x81, 0x81, 0x81, 0x00}).bytes(),
         "Error: cannot handle large VLVs\n"},
        {"meta type cut", Smf(0, 96).track({0x00, 0xFF}).bytes(), "Error: unexpected end of file.\n"},
        {"text that converts to no MIDI file", {'0', '1', '\n'}, "Bad MIDI data input\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MidiFile file;
        const Read r = readBytes(file, row.bytes);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.log, row.log);
    }
}

TEST(MidiFile, TheTextFormReadsLikeItsBytes)
{
    // In the text form a number before the quote gives the width in bytes, so 4'6 is a four-byte
    // 6. v480 is a delta time and becomes 83 60, that is 3 * 128 + 96.
    const std::string text = "\"MThd\" 4'6 2'0 2'1 2'480\n"
                             "\"MTrk\" 4'12\n"
                             "v0 90 '60 '100 v480 80 '60 '0 v0 ff 2f 00\n";
    MidiFile file;
    const Read r = readBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_TRUE(r.ok) << r.log;
    ASSERT_EQ(file.track(0).size(), 3u);
    EXPECT_EQ(file.track(0)[1].tick, 480);
}

TEST(MidiFile, WritingFormatsTicksAndEndOfTrack)
{
    MidiFile file;
    std::ostringstream log;
    file.setDiagnostics(log);
    file.ticksPerQuarterNote = 3840;
    file.track(0).append({0x90, 60, 100}, 0);
    // Ticks are given as absolute values but written as deltas: 200 becomes 81 48 (128 + 72), and
    // the 3640 from here to the next event becomes 9C 38 (28 * 128 + 56).
    file.track(0).append({0xF0, 0x7E, 0xF7}, 200);
    file.track(0).append({0x80, 60, 100}, 3840);
    std::ostringstream one;
    ASSERT_TRUE(file.writeSmf(one));
    const std::string bytes = one.str();
    // The explicit length is needed because a literal with zero bytes would otherwise end at the
    // first one. One track gives format 0, and 0x0F00 is 3840.
    EXPECT_EQ(bytes.substr(0, 14), std::string("MThd\0\0\0\6\0\0\0\1\x0f\0", 14));
    // The octal \23 is 19, the size of the data compared next, including the end-of-track event
    // that the writer adds.
    EXPECT_EQ(bytes.substr(14, 8), std::string("MTrk\0\0\0\23", 8));
    EXPECT_EQ(bytes.substr(22),
              std::string("\0\x90\x3c\x64\x81\x48\xf0\2\x7e\xf7\x9c\x38\x80\x3c\x64\0\xff\x2f\0", 19));
    EXPECT_EQ(file.track(0)[2].tick, 3840);  // ticks are absolute again

    file.addTrack();
    file.track(1).append({0xFF, 0x2F, 0x00}, 0);
    std::ostringstream two;
    ASSERT_TRUE(file.writeSmf(two));
    // Byte 9 is the low byte of the format, which turns to 1 with a second track, and byte 11 is
    // that of the track count.
    EXPECT_EQ(two.str()[9], 1);
    EXPECT_EQ(two.str()[11], 2);
    // The second track already has its end-of-track event, so the length stays 4 and no other one
    // is added.
    EXPECT_NE(two.str().find(std::string("MTrk\0\0\0\4\0\xff\x2f\0", 12)), std::string::npos);

    // Unsorted ticks: the negative delta is reported, written as the largest quantity, and the
    // write fails.
    MidiFile unsorted;
    unsorted.setDiagnostics(log);
    unsorted.track(0).append({0x90, 60, 1}, 0);
    unsorted.track(0).append({0x90, 61, 1}, 100);
    unsorted.track(0).append({0x90, 62, 1}, 50);
    std::ostringstream out;
    log.str("");
    EXPECT_FALSE(unsorted.writeSmf(out));
    EXPECT_EQ(log.str(), "Error: negative delta tick value: -50\n"
                         "Timestamps must be sorted first (use MidiFile::sortTracks() before writing).\n"
                         "Error: number too large to convert to VLV\n");
    // FF FF FF 7F is 268435455, the largest quantity that four bytes hold. The event behind it is
    // still written whole.
    EXPECT_NE(out.str().find(std::string("\xff\xff\xff\x7f\x90\x3e\x01", 7)), std::string::npos);
    // The change to deltas is undone after a failed write as well.
    EXPECT_EQ(unsorted.track(0)[2].tick, 50);

    const std::string path = (std::filesystem::temp_directory_path() / "norva-clip-write-test.mid").string();
    EXPECT_TRUE(file.write(path));
    // `file` has not changed since `two` was written, so both outputs must have the same size.
    EXPECT_EQ(std::filesystem::file_size(path), two.str().size());
    std::filesystem::remove(path);
    // Earlier messages are cleared, since `file` still reports to the same log.
    log.str("");
    EXPECT_FALSE(file.write("/nonexistent-folder/x.mid"));
    EXPECT_EQ(log.str(), "Error: could not write: /nonexistent-folder/x.mid\n");
    EXPECT_FALSE(file.status);
}

TEST(MidiFile, PairingAndSorting)
{
    MidiFile file;
    MidiFile::Track& track = file.track(0);
    track.append({0x90, 60, 100}, 0);
    track.append({0x90, 60, 90}, 10);
    track.append({0x80, 60, 0}, 20);
    track.append({0xB0, 64, 127}, 20);
    track.append({0xB0, 64, 0}, 30);
    track.append({0x91, 60, 0}, 40);  // another channel: no partner
    // Two notes of the same key are open when the one note-off arrives. It closes the later one
    // and leaves the first without a partner. The pedal's on and off are linked too, but the
    // returned count covers notes only.
    EXPECT_EQ(track.pairNotes(), 1);
    EXPECT_EQ(track[0].partner, nullptr);
    EXPECT_EQ(track[1].partner, &track[2]);
    EXPECT_EQ(track[3].partner, &track[4]);

    MidiFile sorted;
    MidiFile::Track& same = sorted.track(0);
    // Six events share tick 5 and are added in nearly the reverse of the order wanted, so keeping
    // the order of insertion would fail. The last event has the earliest tick and must come first.
    same.append({0xFF, 0x2F, 0x00}, 5);
    same.append({0x90, 60, 100}, 5);
    same.append({0x80, 61, 0}, 5);
    same.append({0xB0, 7, 100}, 5);
    same.append({0xB0, 1, 100}, 5);
    same.append({0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, 5);
    same.append({0x90, 62, 100}, 1);
    sorted.sortTracks();
    std::vector<int> order;
    for (size_t i = 0; i < same.size(); ++i)
        order.push_back(same[i].bytes[0] == 0xB0 ? same[i].bytes[1] : same[i].bytes[0]);
    EXPECT_EQ(order, (std::vector<int>{0x90, 0xFF, 1, 7, 0x80, 0x90, 0xFF}));
    // Both meta events read as 0xFF in `order`, so this tells which of them came last.
    EXPECT_TRUE(same[6].isEndOfTrack());

    sorted.setFilename("a/b/c.mid");
    EXPECT_EQ(sorted.filename(), "c.mid");
    sorted.setFilename("plain.mid");
    EXPECT_EQ(sorted.filename(), "plain.mid");
}
