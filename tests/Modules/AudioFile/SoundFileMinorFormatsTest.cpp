// The minor header formats: files made by sox that must be recognised and refused, and one
// byte-built file per format that sox cannot write, read field by field.

#include "AudioTestSupport.h"

#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>

using namespace audiotest;

namespace {

// Only ever grows the buffer: when it already reaches the offset nothing changes, and no byte is
// cut off. Returning the same object lets a caller append the sound data right behind the padding,
// as in padTo(b, 1024).zeros(400).
Bytes& padTo(Bytes& b, size_t offset)
{
    if (b.size() < offset)
        b.zeros(offset - b.size());
    return b;
}

// Overwrites the bytes at a fixed offset, growing the buffer with zeros first when the field would
// end beyond it. Fields can therefore be put in any order, and gaps between them read as zero. A
// later field that overlaps an earlier one wins.
Bytes& putAt(Bytes& b, size_t offset, const Bytes& field)
{
    padTo(b, offset + field.size());
    // The copy needs the padding done first: the target range must exist, and growing can move the
    // storage, so the pointer is taken only afterwards.
    std::memcpy(b.data.data() + offset, field.data.data(), field.size());
    return b;
}

// These one-field builders exist to be handed to putAt. Each returns by value, so the bytes
// outlive the temporary they were built in.
Bytes be32(uint32_t v)
{
    return Bytes().u32be(v);
}
Bytes le32(uint32_t v)
{
    return Bytes().u32(v);
}
Bytes be16(unsigned v)
{
    return Bytes().u16be(v);
}
Bytes le16(unsigned v)
{
    return Bytes().u16(v);
}
Bytes text(const std::string& s)
{
    return Bytes().text(s);
}
Bytes byte(unsigned v)
{
    return Bytes().u8(v);
}

// A little-endian IFF-style chunk without padding rules: id, size, body.
Bytes leChunk(const char* id, const Bytes& body)
{
    Bytes b;
    b.tag(id).u32((uint32_t)body.size()).append(body);
    // A body of odd length gets one zero byte behind it that the size field doesn't count: 5 bytes
    // of body give a size of 5 and 14 bytes in all. The sums of chunk lengths in the table below
    // include the 8 bytes of id and size.
    if (body.size() & 1)
        b.u8(0);
    return b;
}

// The kind belongs to the body of the LIST chunk, so the stored size is 4 more than the body
// passed in, and the contents start 12 bytes after the start of the list.
Bytes list(const char* kind, const Bytes& body)
{
    Bytes inner;
    inner.tag(kind).append(body);
    return leChunk("LIST", inner);
}

// The size counts the form tag and the body but not the 8 bytes before them, hence the 4. The body
// starts at byte 12 of the file.
Bytes riffOf(const char* form, const Bytes& body)
{
    Bytes b;
    b.tag("RIFF").u32((uint32_t)(body.size() + 4)).tag(form).append(body);
    return b;
}

// The table fills this by position, so the order of the fields matters. A location or sample count
// of -1 and an empty comment mean "not checked". An empty message is different: when no error is
// expected, it demands that the reader writes nothing at all.
struct Expected
{
    int error = 0;
    int headerType = 0;
    int sampleType = 0;
    int channels = 0;
    int rate = 0;
    int64_t location = -1;
    int64_t samples = -1;
    std::string comment;
    std::string message;  // a part of what the reader writes to the error stream
};

// Writes the bytes to a scratch file, opens it as a caller would and compares what the header
// reader found. The checks are all EXPECT, so one mismatch still shows the others and the file is
// closed in the end.
void checkFile(const std::string& name, const Bytes& bytes, const Expected& e)
{
    SCOPED_TRACE(name);
    const auto path = scratchDir() / name;
    writeBytes(path, bytes.data);
    SoundFile file;
    // The capture covers the open alone and ends before the first check, so that the messages can
    // be shown with a failure and the failure output itself isn't swallowed.
    testing::internal::CaptureStderr();
    sound_file_open(file, path.string());
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(file.errorCode, e.error) << messages;
    EXPECT_EQ(file.headerType, e.headerType);
    // An unsupported file still has a header that was read, so its format fields are compared too.
    // After other errors they are skipped, and the zeros in such rows are only fillers.
    if (e.error == 0 || e.error == kSoundFileUnsupported) {
        EXPECT_EQ(file.sampleType, e.sampleType);
        EXPECT_EQ(file.channelCount, e.channels);
        EXPECT_EQ(file.sampleRate, e.rate);
    }
    if (e.location >= 0) {
        EXPECT_EQ(file.dataLocation, e.location);
    }
    if (e.samples >= 0) {
        EXPECT_EQ(file.sampleCount, e.samples);
    }
    if (!e.comment.empty()) {
        EXPECT_NE(file.commentText.find(e.comment), std::string::npos) << file.commentText;
    }
    // Part of the message is enough. A row that expects an error but gives no message accepts
    // whatever was written.
    if (!e.message.empty()) {
        EXPECT_NE(messages.find(e.message), std::string::npos) << messages;
    } else if (e.error == 0) {
        EXPECT_EQ(messages, "");
    }
    // The channel count is tested because it divides the sample count, which covers all channels
    // together: 200 samples in 2 channels are 100 frames. The cap of 4096 bounds the buffers,
    // whatever a header claims.
    if (e.error == 0 && file.channelCount > 0) {
        // What the header claims reads without complaint.
        const int64_t frames = std::min<int64_t>(file.sampleCount / file.channelCount, 4096);
        std::vector<std::vector<float>> channels((size_t)file.channelCount,
                                                 std::vector<float>((size_t)frames));
        std::vector<float*> arrays;
        for (auto& c : channels)
            arrays.push_back(c.data());
        // A full count is required, so a row must supply enough bytes for the samples it expects,
        // or this fails even though the header was read correctly.
        EXPECT_EQ(sound_file_read(file, frames, arrays.data()), frames);
    }
    sound_file_close(file);
}

}  // namespace

// Being refused is not enough here: the header type must be right as well, which tells a
// recognised format from a file the reader merely failed on.
TEST(SoundFileMinorFormats, SoxFilesOfFormatsWithoutAReaderAreRefused)
{
    struct Case
    {
        const char* file;
        int headerType;
    };
    const auto dir = fixtureDir() / "sox/unsupported";
    for (const Case& c : {Case{"tx16w.txw", kHeaderYamahaTx16w},
                          Case{"sample_dump.sds", kHeaderMidiSampleDump}, Case{"hcom.hcom", kHeaderHcom}}) {
        SCOPED_TRACE(c.file);
        // Without this a missing fixture would show up as a wrong error code instead of as a
        // missing file.
        ASSERT_TRUE(std::filesystem::exists(dir / c.file));
        SoundFile file;
        sound_file_open(file, (dir / c.file).string());
        EXPECT_EQ(file.errorCode, kSoundFileUnsupported);
        EXPECT_EQ(file.headerType, c.headerType);
        sound_file_close(file);
    }
}

// Matlab doubles as libsndfile writes them through sox hold 32-bit integer values, and sox reads
// them back in that scale: the reader gives the stored doubles, sox's decode times 2^31.
TEST(SoundFileMinorFormats, MatlabDoublesAreTheStoredValues)
{
    const auto dir = fixtureDir() / "sox/unscaled";
    LoadedSound s = loadSound((dir / "mat5_f64.mat5").string());
    ASSERT_EQ(s.error, 0);
    EXPECT_EQ(s.headerType, kHeaderMatlab);
    EXPECT_EQ(s.sampleType, kSampleFloat64LE);
    EXPECT_EQ(s.rate, 22050);
    const std::vector<uint8_t> raw = readBytes(dir / "mat5_f64.f32");
    // The reference is a headerless run of 32-bit floats in the byte order of the machine, 4 bytes
    // to a value.
    std::vector<float> reference(raw.size() / 4);
    std::memcpy(reference.data(), raw.data(), reference.size() * 4);
    ASSERT_EQ(s.channels, 1);
    // The loop below indexes both arrays with one counter, so unequal lengths have to stop the
    // test here.
    ASSERT_EQ(s.samples[0].size(), reference.size());
    // The division brings the stored value to the scale of the reference: 1073741824 becomes 0.5.
    // The tolerance leaves room for the rounding of a 32-bit float, about 6e-8 near full scale.
    for (size_t i = 0; i < reference.size(); ++i)
        ASSERT_NEAR(s.samples[0][i] / 2147483648.0, reference[i], 1e-7) << i;
}

// One row per format: the bytes, then what the reader makes of them.
TEST(SoundFileMinorFormats, ByteBuiltHeaders)
{
    // The bytes are made by a function, so a row's file is built only when the loop at the end
    // reaches it. The name is also the name of the scratch file, extension included.
    struct Case
    {
        const char* name;
        std::function<Bytes()> build;
        Expected expected;
    };
    // The sound data of these files is zeros, so the rows test where it starts, its type and its
    // count, not its values. Where no length is stored, the count follows from the bytes present:
    // 200 bytes of 16-bit data give 100 samples. Some rows store a length smaller than the data on
    // purpose, to show that the stored one is used. A rate of 8000 is also expected in rows that
    // store no rate.
    const Case cases[] = {
        {"bicsf.snd",
         [] {
             Bytes b;
             b.text(".snd").u32be(1024).u32be(0).u32be(3).u32be(8000).u32be(1).zeros(4).u32be(107364);
             putAt(b, 40, be32(4));
             putAt(b, 44, Bytes().tag("COMM").u32be(5).text("hello"));
             // The data must start at 1024, the offset stored at byte 4. Its 400 bytes are 100
             // floats of 4 bytes.
             padTo(b, 1024).zeros(400);
             return b;
         },
         {0, kHeaderBicsf, kSampleFloat32BE, 1, 8000, 1024, 100, "hello", ""}},
        {"soundfont.sf2",
         [] {
             // Each record is 46 bytes: a name filled up to 20, five 32-bit numbers, 4 zero bytes
             // and a 16-bit number. The second record, named EOS, closes the list.
             Bytes shdr;
             shdr.text(std::string("Piano", 5)).zeros(15).u32(0).u32(80).u32(10).u32(70).u32(22050).zeros(4).u16(1);
             shdr.text(std::string("EOS", 3)).zeros(17).u32(0).u32(0).u32(0).u32(0).u32(0).zeros(4).u16(0);
             Bytes body;
             // The 200 bytes could hold 100 samples, but 80 are expected, the number in the record
             // above. The data starts at 32: 12 bytes of RIFF header, 12 of list header and 8 of
             // chunk header.
             body.append(list("sdta", leChunk("smpl", Bytes().zeros(200))));
             body.append(list("pdta", leChunk("shdr", shdr)));
             return riffOf("sfbk", body);
         },
         {0, kHeaderSoundFont, kSampleInt16LE, 1, 22050, 32, 80, "", ""}},
        {"soundfont_no_sdta.sf2", [] { return riffOf("sfbk", list("pdta", leChunk("shdr", Bytes().zeros(46)))); },
         {4, kHeaderSoundFont, 0, 0, 0, -1, -1, "", "no sdta chunk?"}},
        {"movie.avi",
         [] {
             Bytes strh;
             strh.tag("auds").zeros(52);
             Bytes strf;
             // The numbers agree with each other: 2 channels of 16 bits make 4 bytes a frame, and
             // 11025 frames a second make 44100 bytes a second.
             strf.u16(1).u16(2).u32(11025).u32(44100).u16(4).u16(16);
             // This list is 112 bytes long: 64 for strh and 24 for strf, 12 for the strl header
             // around them and 12 for its own. The expected data location is added up from it: 12
             // + 112 + 12 + 8 = 144.
             Bytes hdrl = list("hdrl", list("strl", Bytes().append(leChunk("strh", strh)).append(leChunk("strf", strf))));
             Bytes movi = list("movi", leChunk("01wb", Bytes().zeros(400)));
             return riffOf("AVI ", Bytes().append(hdrl).append(movi));
         },
         {0, kHeaderAvi, kSampleInt16LE, 2, 11025, 12 + 112 + 12 + 8, 200, "", ""}},
        {"movie_without_audio.avi", [] { return riffOf("AVI ", list("hdrl", Bytes())); },
         {4, kHeaderAvi, 0, 0, 0, -1, -1, "", "no movi chunk?"}},
        {"csl.nsp",
         [] {
             Bytes hedr;
             hedr.zeros(20).u32(16000).zeros(4).u16(0xFFFF).u16(0xFFFF);
             Bytes b;
             b.text("FORMDS16").u32(0);
             // The HEDR chunk takes 40 bytes and NOTE 10, so behind the 12 bytes at the start the
             // samples begin at 12 + 40 + 10 + 8 = 70. A longer note would move them.
             b.append(leChunk("HEDR", hedr)).append(leChunk("NOTE", text("hi"))).append(leChunk("SDA_", Bytes().zeros(200)));
             return b;
         },
         {0, kHeaderCsl, kSampleInt16LE, 1, 16000, 12 + 40 + 10 + 8, 100, "hi", ""}},
        {"sd1.sd",
         [] {
             Bytes b;
             b.u16be(1336);
             putAt(b, 1020, be32(32000));
             putAt(b, 1028, be16(16));
             // The byte before the text is its length, 4 for "note", and has to change along with
             // it.
             putAt(b, 1064, byte(4));
             putAt(b, 1065, text("note"));
             padTo(b, 1336).zeros(200);
             return b;
         },
         {0, kHeaderSd1, kSampleInt16BE, 1, 32000, 1336, 100, "note", ""}},
        {"sd1_truncated.sd", [] { return padTo(Bytes().u16be(1336), 1000); },
         {4, kHeaderSd1, 0, 0, 0, -1, -1, "", "Sound Designer I header truncated?"}},
        {"gravis.pat",
         [] {
             Bytes b;
             b.text("GF1PATCH110");
             putAt(b, 22, text("patch comment"));
             // This 100 counts bytes, so 50 samples of 16 bits are expected although 300 bytes of
             // data follow.
             putAt(b, 239 + 8, le16(100));
             putAt(b, 239 + 20, le16(44100));
             putAt(b, 239 + 55, byte(1));
             padTo(b, 337).zeros(300);
             return b;
         },
         {0, kHeaderGravis, kSampleInt16LE, 1, 44100, 337, 50, "patch comment", ""}},
        {"comdisco.sig",
         [] {
             Bytes b;
             // The data starts right behind the text, so the expected location 145 is the length
             // of these lines, double spaces and line ends included. Any edit to the text changes
             // it. The 50 points need 200 of the 400 bytes that follow.
             b.text("$SIGNAL_FILE 9\n$USER_COMMENT\nrecorded at night\n$COMMON_INFO\n"
                    "Sampling Frequency  = 16000\nNumber of points  = 50\nSignal Type  = float\n$DATA BINARY\n");
             b.zeros(400);
             return b;
         },
         {0, kHeaderComdisco, kSampleFloat32BE, 1, 16000, 145, 50, "recorded at night", ""}},
        {"comdisco_no_data.sig", [] { return Bytes().text("$SIGNAL_FILE 9\nSampling Frequency  = 8000\n"); },
         {4, kHeaderComdisco, 0, 0, 0, -1, -1, "", "no $DATA BINARY field?"}},
        {"goldwave.snd",
         [] {
             Bytes b;
             b.text("GOLD SAMPLE");
             putAt(b, 18, le32(22050));
             // A length in bytes: 100 gives the expected 50 samples, while the 300 bytes that
             // follow would give 150.
             putAt(b, 22, le32(100));
             padTo(b, 28).zeros(300);
             return b;
         },
         {0, kHeaderGoldwave, kSampleInt16LE, 1, 22050, 28, 50, "", ""}},
        {"srfs.sf",
         [] {
             Bytes b;
             b.text("SRFS");
             putAt(b, 6, le32(12000));
             padTo(b, 32).zeros(100);
             return b;
         },
         {0, kHeaderSrfs, kSampleInt16LE, 1, 12000, 32, 50, "", ""}},
        {"diamondware.dwd",
         [] {
             Bytes b;
             b.text("DiamondWare Digitized\n");
             putAt(b, 32, le16(11025));
             putAt(b, 34, byte(2));
             putAt(b, 35, byte(16));
             // The 400 bytes are 200 samples over both channels. The next field, 56, is the data
             // offset and has to match the padding below.
             putAt(b, 38, le32(400));
             putAt(b, 46, le32(56));
             padTo(b, 56).zeros(400);
             return b;
         },
         {0, kHeaderDiamondware, kSampleInt16LE, 2, 11025, 56, 200, "", ""}},
        {"diamondware_compressed.dwd",
         [] {
             Bytes b;
             b.text("DiamondWare Digitized\n");
             // This one byte differs from zero and is enough to have the file refused for its
             // sample type; the other fields stay zero.
             putAt(b, 31, byte(1));
             return padTo(b, 80);
         },
         {4, kHeaderDiamondware, 0, 0, 0, -1, -1, "", "unknown sample type"}},
        {"csre.adf",
         [] {
             Bytes b;
             b.text("CSRE40");
             // This length counts samples, not bytes: 60 are expected although the 200 bytes hold
             // 100.
             putAt(b, 16, le32(60));
             putAt(b, 24, le16(16));
             // The rate is stored as a float in kilohertz, so 8.0 stands for the expected 8000.
             putAt(b, 28, le32(std::bit_cast<uint32_t>(8.0f)));
             padTo(b, 512).zeros(200);
             return b;
         },
         {0, kHeaderAdf, kSampleInt16LE, 1, 8000, 512, 60, "", ""}},
        {"csre_bad.adf", [] { return padTo(Bytes().text("CSRE30"), 600); },
         {4, kHeaderAdf, 0, 0, 0, -1, -1, "", "csre header bad magic number"}},
        {"snack.smp",
         [] {
             Bytes b;
             b.text("file=samp\n");
             // The byte order comes from the text: "msb first" makes the 16-bit samples
             // big-endian.
             b.text("sftot 16000\nmsb first\nnchans 2\n");
             padTo(b, 1024).zeros(400);
             return b;
         },
         {0, kHeaderFileSamp, kSampleInt16BE, 2, 16000, 1024, 200, "", ""}},
        {"pvf2.pvf", [] { return Bytes().text("PVF2\n1 8000 16\n").zeros(20); },
         {4, kHeaderPvf, 0, 0, 0, -1, -1, "", "PVF header unknown sample type"}},
        {"sbstudio.snd",
         [] {
             Bytes b;
             b.text("SND ").zeros(4).tag("SNIN");
             // The offsets are counted from the SNIN tag at byte 8, so the rate lies at byte 20 of
             // the file.
             putAt(b, 8 + 12, le16(22050));
             putAt(b, 8 + 15, byte(3));
             putAt(b, 40, text("SNDT"));
             putAt(b, 44, le32(200));
             padTo(b, 48).zeros(200);
             return b;
         },
         {0, kHeaderSbStudio, kSampleInt16LE, 1, 22050, 48, 100, "", ""}},
        {"farandole.fsm",
         [] {
             Bytes b;
             b.text("FSM\xFE");
             putAt(b, 49, byte(1));
             padTo(b, 51).zeros(200);
             return b;
         },
         {0, kHeaderFarandole, kSampleInt16LE, 1, 8000, 51, 100, "", ""}},
        {"sampledump.sdx",
         [] {
             Bytes b;
             // The byte 3 is the length of "abc", so the block of fields starts at byte 9 and
             // would move with a longer text.
             b.text("SDX:").u8(26).u8(3).text("abc");
             Bytes block;
             block.u8(0).zeros(4).u32(22050).zeros(4).u32(10).u32(90).u8(0).zeros(2);
             b.append(block);
             padTo(b, 32).zeros(200);
             return b;
         },
         {0, kHeaderSampleDump, kSampleUInt16LE, 1, 22050, 32, 100, "", ""}},
        {"delusion.dsm",
         [] {
             Bytes b;
             b.text("DDSF").u8(1).u8(10).u8(20).u8(30);
             padTo(b, 55).zeros(100);
             return b;
         },
         {0, kHeaderDelusion, kSampleInt16LE, 1, 8000, 55, 50, "", ""}},
        {"delusion_bogus.dsm", [] { return padTo(Bytes().text("DDSF").u8(2), 80); },
         {4, kHeaderDelusion, 0, 0, 0, -1, -1, "", "DDSF name bogus"}},
        {"tx16w_bogus.txw", [] { return padTo(Bytes().text("LM8954"), 64); },
         {4, kHeaderYamahaTx16w, 0, 0, 0, -1, -1, "", "TX16 magic number bogus"}},
        {"sy85.sy", [] { return padTo(Bytes().text("SY85 "), 1024).zeros(200); },
         {0, kHeaderYamahaSy85, kSampleInt16BE, 1, 8000, 1024, 100, "", ""}},
        {"sy99.sy", [] { return padTo(Bytes().text("SY80X"), 1100); },
         {4, kHeaderYamahaSy99, 0, 0, 0, -1, -1, "", "unknown magic number"}},
        {"kurzweil.krz", [] { return padTo(Bytes().text("PRAM").u32be(64), 64).zeros(200); },
         {0, kHeaderKurzweil2000, kSampleInt16BE, 1, 44100, 64, 100, "", ""}},
        {"korg.ksf",
         [] {
             Bytes b;
             b.text("SMP1");
             putAt(b, 48, be32(32000));
             return padTo(b, 70).zeros(200);
         },
         {0, kHeaderKorg, kSampleInt16BE, 1, 32000, 70, 100, "", ""}},
        {"maui.wfp",
         [] {
             Bytes b;
             b.text("Maui");
             putAt(b, 420, le32(44100));
             // Counts samples: 30 are expected, not the 100 that the 200 bytes could hold.
             putAt(b, 428, le32(30));
             return padTo(b, 776).zeros(200);
         },
         {0, kHeaderMaui, kSampleInt16LE, 1, 44100, 776, 30, "", ""}},
        {"maui_truncated.wfp", [] { return padTo(Bytes().text("Maui"), 500); },
         {4, kHeaderMaui, 0, 0, 0, -1, -1, "", "truncated maui header?"}},
        {"impulse.its",
         [] {
             Bytes b;
             b.text("IMPS");
             // The value 6 is 2 + 4, two flags that together give the expected 16-bit stereo. The
             // field at 72 holds the data offset and must equal the padding.
             putAt(b, 18, byte(6));
             putAt(b, 60, le32(8363));
             putAt(b, 72, le32(80));
             return padTo(b, 80).zeros(400);
         },
         {0, kHeaderImpulseTracker, kSampleInt16LE, 2, 8363, 80, 200, "", ""}},
        {"ultratracker.ult",
         [] {
             Bytes b;
             // The tag lies at byte 35 and zeros come before it, so the format can't be told from
             // the first bytes of the file.
             putAt(b, 35, text("UWFD"));
             return padTo(b, 64).zeros(200);
         },
         {0, kHeaderUltratracker, kSampleInt16LE, 1, 8000, 64, 100, "", ""}},
        {"digiplayer.dig",
         [] {
             Bytes b;
             putAt(b, 30, byte(4));
             // Here too the tag is far from the start, at byte 76. The data is 8-bit, so 100 bytes
             // are 100 samples.
             putAt(b, 76, text("SCRS"));
             return padTo(b, 80).zeros(100);
         },
         {0, kHeaderDigiplayer, kSampleUInt8, 1, 8000, 80, 100, "", ""}},
        {"covox.v8", [] { return padTo(Bytes().u32be(0xFF55FFAAu), 16).zeros(100); },
         {0, kHeaderCovox, kSampleUInt8, 1, 8000, 16, 100, "", ""}},
        {"paris_le.paf",
         [] {
             Bytes b;
             // The tag is " paf" backwards and goes with little-endian fields; the next row has
             // the tag the other way round and big-endian ones.
             b.text("fap ").u32(0).u32(1).u32(48000).u32(0).u32(2);
             return padTo(b, 2048).zeros(400);
         },
         {0, kHeaderPaf, kSampleInt16LE, 2, 48000, 2048, 200, "", ""}},
        {"paris_24.paf",
         [] {
             Bytes b;
             // The field behind the rate is 1 here and 0 in the row before, which makes this a
             // sample format that is refused. Channels, rate and location are still expected from
             // the header.
             b.text(" paf").u32be(0).u32be(0).u32be(48000).u32be(1).u32be(1);
             return padTo(b, 2048).zeros(300);
         },
         {5, kHeaderPaf, kSampleUnknown, 1, 48000, 2048, -1, "", ""}},
        {"sdif_fft.sdif", [] { return padTo(Bytes().text("SDIF"), 16).text("1STF").zeros(16); },
         {4, kHeaderSdif, 0, 0, 0, -1, -1, "", "this SDIF file contains FFT data, not sampled sound"}},
        {"sdif_samples.sdif", [] { return padTo(Bytes().text("SDIF"), 16).text("1TDS").zeros(16); },
         {4, kHeaderSdif, 0, 0, 0, -1, -1, "", ""}},
        {"twinvq.vqf",
         [] {
             Bytes b;
             b.text("TWIN97012000");
             b.u32be(100);
             // Stored as one less than the number of channels, so 1 gives 2. The rate below is
             // short for kilohertz: 44 gives 44100.
             putAt(b, 24, be32(1));
             putAt(b, 32, be32(44));
             return padTo(b, 124).zeros(100);
         },
         {5, kHeaderTwinVq, kSampleUnknown, 2, 44100, 124, -1, "", ""}},
        {"esps.sd",
         [] {
             Bytes b;
             putAt(b, 8, le32(400));
             putAt(b, 16, le32(27162));
             putAt(b, 144, le32(1));
             // The name is 12 bytes with its closing zero, which a plain C string would lose,
             // hence the explicit length. It ends at 352, exactly where its value begins.
             putAt(b, 340, text(std::string("record_freq\0", 12)));
             // The rate is a 64-bit float, written as two 32-bit halves with the low one first,
             // which is its little-endian form.
             putAt(b, 352, Bytes().u32((uint32_t)std::bit_cast<uint64_t>(16000.0))
                                  .u32((uint32_t)(std::bit_cast<uint64_t>(16000.0) >> 32)));
             return padTo(b, 400).zeros(200);
         },
         {0, kHeaderEsps, kSampleInt16LE, 1, 16000, 400, 100, "", ""}},
        {"sppack.sp",
         [] {
             Bytes b;
             putAt(b, 240, Bytes().u8(0).u8(1));
             putAt(b, 244, be32(std::bit_cast<uint32_t>(10000.0f)));
             // The last two fields are big-endian 16-bit numbers: 0x0010 for 16 bits and 1 for one
             // channel.
             putAt(b, 252, Bytes().u8(0x40).u8(0xC3).u8(0xFC).u8(0x0E).u8(0).u8(0x10).u16be(1));
             return padTo(b, 512).zeros(200);
         },
         {0, kHeaderSppack, kSampleInt16BE, 1, 10000, 512, 100, "", ""}},
        {"sppack_truncated.sp",
         [] {
             Bytes b;
             putAt(b, 252, Bytes().u8(0x40).u8(0xC3));
             return padTo(b, 300);
         },
         {4, kHeaderSppack, 0, 0, 0, -1, -1, "", "SPPACK header truncated?"}},
        {"adc.adc", [] { return Bytes().u32be(0x00080001).u16be(1).u16be(500).u32be(50).u32be(1).zeros(200); },
         {0, kHeaderAdc, kSampleInt16LE, 1, 8000, 16, 50, "", ""}},
        {"akai.s3",
         [] {
             Bytes b;
             b.u8(1).u8(4);
             // As with the channel field of the TwinVQ row, 1 here gives the expected 2 channels.
             putAt(b, 21, byte(1));
             putAt(b, 40, le16(22050));
             return padTo(b, 42).zeros(200);
         },
         {0, kHeaderAkai4, kSampleInt16LE, 2, 22050, 42, 100, "", ""}},
        {"inrs.inrs",
         [] {
             Bytes b;
             b.u8(0).u8(0).u8(0x46).u8(0xFA);
             putAt(b, 6, text("inrs comment"));
             return padTo(b, 512).zeros(200);
         },
         {0, kHeaderInrs, kSampleInt16LE, 1, 32000, 512, 100, "inrs comment", ""}},
        {"asf.wma",
         [] {
             static const uint8_t header[16] = {0xD1, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11,
                                                0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE};
             static const uint8_t stream[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                                0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
             static const uint8_t audio[16] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                               0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
             static const uint8_t data[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
             // The length is passed because the ids contain zero bytes, which would end a C string
             // early.
             auto guid = [](const uint8_t* g) { return Bytes().text(reinterpret_cast<const char*>(g), 16); };
             Bytes b;
             // Object sizes are 64 bits, written as a low and a high half, and include the id and
             // the size field. The header object is 126 bytes: 30 on this line and the 96 of the
             // stream object inside it.
             b.append(guid(header)).u32(126).u32(0).u32(1).u8(1).u8(2);
             // The 96 bytes are 16 + 8 + 16 + 38 on this line and 18 for the format on the next.
             b.append(guid(stream)).u32(96).u32(0).append(guid(audio)).zeros(16 + 8 + 4 + 4 + 2 + 4);
             b.u16(1).u16(1).u32(8000).u32(16000).u16(2).u16(16).u16(0);
             // The samples start 50 bytes into this object: 16 + 8 + 26, so at 126 + 50 = 176. Its
             // size of 250 adds the 200 bytes of data.
             b.append(guid(data)).u32(250).u32(0).zeros(26).zeros(200);
             return b;
         },
         {0, kHeaderAsf, kSampleInt16LE, 1, 8000, 126 + 50, 100, "", ""}},
    };
    for (const Case& c : cases)
        checkFile(c.name, c.build(), c.expected);
}
