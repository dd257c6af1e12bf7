/*
 * Checks the sound file reader from the file on disk to the floats it delivers, using fixtures
 * with known decodes and files built byte by byte in a scratch directory. Most tests load a whole
 * file through loadSound and compare error, format, comment and samples; others open a SoundFile
 * themselves to look at its state, read it in pieces or read it twice, and close it afterwards.
 * Sample conversion is also tested alone, on a temporary stream without a header. Broken,
 * oversized and special files must end in an error or in no more samples than the file holds.
 * Where the reader is expected to complain, the error stream is captured around the call.
 */
#include "AudioTestSupport.h"

#include "source/Modules/AudioFile/FlacDecoder.h"
#include "source/Modules/AudioFile/SoundFileReadAll.h"
#include "source/Modules/AudioFile/SoundHeaderReader.h"
#include "tests/support/PeakMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace audiotest;

namespace {
// Expects raw 32-bit floats in the machine's byte order; up to 3 bytes left over at the end are
// dropped.
std::vector<float> readFloats(const std::filesystem::path& path)
{
    auto bytes = readBytes(path);
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

// The name matters beyond telling files apart: its extension can decide the result, as the same
// text saved as .bin and as .mp3 shows further down. A name used twice overwrites the earlier
// file.
LoadedSound loadBytes(const std::string& name, const Bytes& bytes)
{
    auto path = scratchDir() / name;
    writeBytes(path, bytes.data);
    return loadSound(path.string());
}

// Converts interleaved bytes of one type through a stream.
std::vector<std::vector<float>> convert(const std::vector<uint8_t>& bytes, int channels, int64_t frames,
                                        int sampleType, int64_t* converted = nullptr, bool skipSecond = false)
{
    std::FILE* stream = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    // Writing leaves the position at the end of the stream, and C requires a reposition between
    // writing and reading. Without it the conversion would find no data.
    std::rewind(stream);
    // The value -7 can't come from the samples converted here, so it shows which places were never
    // written, as opposed to set to zero.
    std::vector<std::vector<float>> out((size_t)channels, std::vector<float>((size_t)frames, -7.0f));
    std::vector<float*> arrays;
    for (auto& c : out)
        arrays.push_back(c.data());
    // Needs at least two channels, as it replaces the second pointer.
    if (skipSecond)
        arrays[1] = nullptr;
    int64_t n = sound_file_convert_samples(stream, channels, frames, arrays.data(), sampleType);
    if (converted)
        *converted = n;
    std::fclose(stream);
    return out;
}
}  // namespace

TEST(SoundFileRead, EveryFormatMadeBySoxReadsAsSoxDecodesIt)
{
    auto dir = fixtureDir() / "sox";
    auto cases = manifest(dir / "manifest");
    // An empty list would let the loop run zero times and the test pass without checking a file.
    ASSERT_FALSE(cases.empty()) << "fixtures missing in " << dir;
    for (const auto& file : cases) {
        SCOPED_TRACE(file);
        LoadedSound s = loadSound((dir / file).string());
        ASSERT_EQ(s.error, 0);
        // The reference is found by the name without its extension, so two files that differ only
        // in the extension share one.
        auto reference = readFloats(dir / (std::filesystem::path(file).stem().string() + ".f32"));
        // Guards the division on the next line. The length check after it keeps the loops within
        // both arrays.
        ASSERT_GT(s.channels, 0);
        size_t frames = reference.size() / (size_t)s.channels;
        ASSERT_EQ(s.samples[0].size(), frames);
        // sox hands 32-bit data on at 2^-24 precision, and Vorbis on as 16-bit samples.
        bool wide = file.find("32") != std::string::npos || file.find("64") != std::string::npos;
        // A tolerance of 0 asks for exact equality. The choice rests on the file name alone, so
        // "64" in an extension such as .w64 also counts as wide. The .ogg test comes first; its
        // 2e-4 is between 6 and 7 steps of 16-bit sound, each 1/32768.
        float tolerance = file.ends_with(".ogg") ? 2e-4f : wide ? 1e-7f : 0.0f;
        for (size_t i = 0; i < frames; ++i)
            for (int c = 0; c < s.channels; ++c)
                // sox clips what it decodes to full scale
                ASSERT_NEAR(std::clamp(s.samples[(size_t)c][i], -1.0f, 1.0f),
                            reference[i * (size_t)s.channels + (size_t)c], tolerance)
                    << "frame " << i << " channel " << c;
    }
}

TEST(SoundFileRead, CommentsOfSoxFilesReadBack)
{
    auto dir = fixtureDir() / "sox";
    EXPECT_NE(loadSound((dir / "aiff_comment.aiff").string()).comment.find("An AIFF note"),
              std::string::npos);
    // The line break in front of the title proves that the entry starts a line of its own behind
    // other text.
    EXPECT_NE(loadSound((dir / "ogg_comment.ogg").string()).comment.find("\ntitle=Vorbis fixture"),
              std::string::npos);
}

TEST(SoundFileRead, WaveChunksSetFormatLoopsCommentsAndCues)
{
    Bytes samples;
    // Divided by 32768 these give 32767/32768, -1, 0 and 0.5, the samples expected below: both
    // ends of the range, zero and a simple fraction.
    samples.u16(0x7FFF).u16(0x8000).u16(0).u16(0x4000);
    Bytes smpl;
    // The loop count is at byte 28 and the first loop at 36. A loop is six 32-bit numbers, of
    // which the second is its type and the third and fourth its start and end. The types 0 and 2
    // are expected back as 1 and 3, one higher.
    smpl.zeros(28).u32(2).u32(0);
    smpl.u32(0).u32(0).u32(10).u32(20).u32(0).u32(0);  // loop type 0 (forward)
    smpl.u32(1).u32(2).u32(30).u32(40).u32(0).u32(0);  // loop type 2 (backward)
    Bytes info;
    info.tag("INFO")
        .append(chunk("INAM", Bytes().text("Pad")))
        .append(chunk("IART", Bytes().text("Me\0", 3)));
    Bytes acid;
    // The 60 reappears as 72, 12 higher, in the fifth place of the loop info. It can't come from
    // the smpl chunk, whose first 28 bytes are zero.
    acid.u32(0x10).u16(60).zeros(18);
    Bytes cue;
    cue.u32(2);
    // A cue point is 24 bytes and carries its position twice, second and last. Both are equal
    // here, so the test doesn't depend on which one the reader takes.
    cue.u32(1).u32(100).tag("data").u32(0).u32(0).u32(100);
    cue.u32(2).u32(200).tag("data").u32(0).u32(0).u32(200);

    LoadedSound s = loadBytes(
        "chunks.wav", riff({chunk("fmt ", pcmFormat(1, 44100, 16)), chunk("LIST", info), chunk("smpl", smpl),
                            chunk("acid", acid), chunk("cue ", cue), chunk("data", samples)}));
    ASSERT_EQ(s.error, 0);
    EXPECT_EQ(s.sampleType, kSampleInt16LE);
    EXPECT_EQ(s.comment, "INAM: Pad\nIART: Me\n");
    // A "smpl" loop's end names the last frame inside the loop: the read end is one past it.
    EXPECT_EQ(std::vector<int32_t>(s.loopInfo, s.loopInfo + 8),
              (std::vector<int32_t>{10, 21, 30, 41, 72, 0, 1, 3}));
    EXPECT_EQ(s.slices, (std::vector<int64_t>{100, 200}));
    EXPECT_EQ(s.samples[0], (std::vector<float>{32767 / 32768.0f, -1.0f, 0.0f, 0.5f}));

    // A "clm " chunk wins over the INFO list.
    LoadedSound withClm = loadBytes(
        "clm.wav", riff({chunk("fmt ", pcmFormat(1, 44100, 16)), chunk("LIST", info),
                         chunk("clm ", Bytes().text("table text\0\0", 12)), chunk("data", samples)}));
    // The two zero bytes that end the chunk must not become part of the comment.
    EXPECT_EQ(withClm.comment, "table text");
}

TEST(SoundFileRead, WaveFormatVariants)
{
    Bytes extensible = pcmFormat(1, 48000, 32, 0xFFFE);
    // The 22 is the number of bytes that follow it: 2 + 4 + 2 + 14. The 3 among them is what makes
    // the samples floats, since the main format tag 0xFFFE only refers to it.
    extensible.u16(22).u16(32).u32(0).u16(3).zeros(14);  // sub-format: IEEE float
    Bytes floatData;
    floatData.u32(0x3F000000);  // 0.5
    LoadedSound ext = loadBytes("ext.wav", riff({chunk("fmt ", extensible), chunk("data", floatData)}));
    EXPECT_EQ(ext.sampleType, kSampleFloat32LE);
    EXPECT_EQ(ext.samples[0], std::vector<float>{0.5f});

    // 32-bit integer PCM is full scale.
    Bytes int32Data;
    // Divided by 2^31: 0x40000000 is 0.5 and 0x80000000, the most negative value, is -1.
    int32Data.u32(0x40000000).u32(0x80000000);
    LoadedSound i32 =
        loadBytes("i32.wav", riff({chunk("fmt ", pcmFormat(1, 48000, 32)), chunk("data", int32Data)}));
    EXPECT_EQ(i32.samples[0], (std::vector<float>{0.5f, -1.0f}));

    // RIFX: every integer big-endian, 16-bit PCM is big-endian type 1.
    Bytes rifx;
    // The size is 40: 4 for the WAVE tag, 24 for the format chunk, 8 for the data chunk's header
    // and 4 for two samples.
    rifx.tag("RIFX").u32be(36 + 4).tag("WAVE");
    rifx.tag("fmt ").u32be(16).u16be(1).u16be(1).u32be(8000).u32be(16000).u16be(2).u16be(16);
    rifx.tag("data").u32be(4).u16be(0x4000).u16be(0xC000);
    LoadedSound bigEndian = loadBytes("rifx.wav", rifx);
    EXPECT_EQ(bigEndian.sampleType, kSampleInt16BE);
    EXPECT_EQ(bigEndian.rate, 8000);
    EXPECT_EQ(bigEndian.samples[0], (std::vector<float>{0.5f, -0.5f}));
}

TEST(SoundFileRead, SizesAndCountsBeyondTheFileAreCut)
{
    Bytes two;
    two.u16(0x4000).u16(0x2000);
    Bytes longData = riff({chunk("fmt ", pcmFormat(1, 44100, 16))});
    // The data chunk claims almost 2 GB but 4 bytes follow, so exactly two samples are expected,
    // and no error.
    longData.tag("data").u32(0x7FFFFFF0).append(two);
    LoadedSound cut = loadBytes("long.wav", longData);
    ASSERT_EQ(cut.error, 0);
    EXPECT_EQ(cut.samples[0], (std::vector<float>{0.5f, 0.25f}));

    LoadedSound empty =
        loadBytes("empty.wav", riff({chunk("fmt ", pcmFormat(1, 44100, 16)), chunk("data", Bytes())}));
    // No samples is not a failure: the channel exists and is empty.
    EXPECT_EQ(empty.error, 0);
    EXPECT_TRUE(empty.samples[0].empty());

    // A cue count of four billion in a chunk that holds one point.
    Bytes cue;
    cue.u32(0xFFFFFFFF).u32(1).u32(5).tag("data").u32(0).u32(0).u32(5);
    LoadedSound cues = loadBytes(
        "cues.wav", riff({chunk("fmt ", pcmFormat(1, 44100, 16)), chunk("cue ", cue), chunk("data", two)}));
    EXPECT_EQ(cues.slices, std::vector<int64_t>{5});
}

// Frames read from the file in pieces of `step` frames until it ends.
std::vector<std::vector<float>> readInSteps(const std::filesystem::path& path, int64_t step)
{
    // Works only if each read goes on where the last one stopped, as is expected of FLAC. The WAVE
    // and Vorbis files tested further down start again at the first frame with each read; a file
    // like that with at least `step` frames would keep this loop running forever. The step must be
    // at least 1 for the same reason.
    SoundFile f;
    sound_file_open(f, path.string());
    EXPECT_EQ(f.errorCode, 0);
    std::vector<std::vector<float>> all((size_t)std::max(f.channelCount, 0));
    std::vector<std::vector<float>> piece(all.size(), std::vector<float>((size_t)step));
    std::vector<float*> arrays;
    for (auto& c : piece)
        arrays.push_back(c.data());
    for (;;) {
        const int64_t got = sound_file_read(f, step, arrays.data());
        // Only the frames that were delivered are taken over; the rest of the piece is not part of
        // the file's sound.
        for (size_t c = 0; c < all.size(); ++c)
            all[c].insert(all[c].end(), piece[c].begin(), piece[c].begin() + got);
        // A short piece marks the end. When the length is a multiple of the step, one more read is
        // needed, which returns 0.
        if (got < step)
            break;
    }
    sound_file_close(f);
    return all;
}

TEST(SoundFileRead, FlacReadInPiecesGivesTheSameSamples)
{
    const auto path = fixtureDir() / "flac/second_44100.flac";
    const LoadedSound whole = loadSound(path.string());
    ASSERT_EQ(whole.framesRead, 44100);
    // The steps end differently on 44100 frames: 1 divides them evenly and needs a last empty
    // read, 1000 leaves 100 frames, 4096 leaves 3140 and 5000 leaves 4100.
    for (int64_t step : {1, 1000, 4096, 5000}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(readInSteps(path, step), whole.samples);
    }
}

TEST(SoundFileRead, CompressedLengthsAreClaimsNotCutToTheBytes)
{
    // Four seconds of silence in blocks of 65,535 samples: a few bytes a block.
    const auto silent = fixtureDir() / "flac/silent_65535.flac";
    ASSERT_LT(std::filesystem::file_size(silent), 2000u);
    const LoadedSound quiet = loadSound(silent.string());
    // The file holds 176400 frames in fewer than 2000 bytes, so a limit of one sample per byte, as
    // for PCM, would cut it short.
    EXPECT_EQ(quiet.framesRead, 4 * 44100);
    EXPECT_TRUE(
        std::all_of(quiet.samples[0].begin(), quiet.samples[0].end(), [](float x) { return x == 0.0f; }));

    SoundFile f;
    sound_file_open(f, (fixtureDir() / "flac/second_44100.flac").string());
    EXPECT_TRUE(f.sampleCountIsClaim);
    sound_file_close(f);
    // The same object is opened again after the close, and the flag must be false now rather than
    // left over from the FLAC file.
    sound_file_open(f, (fixtureDir() / "sox/wav_s16.wav").string());
    EXPECT_FALSE(f.sampleCountIsClaim);
    sound_file_close(f);
}

TEST(SoundFileRead, FlacFilesAboveTheReadersMaximumAreRefused)
{
    // A sparse file just above the maximum: refused from its size, nothing is read.
    const auto path = scratchDir() / "huge.flac";
    // The four bytes make the file recognisable as FLAC, so that it is the size that gets it
    // refused. Growing it afterwards adds zeros without writing them.
    writeBytes(path, {'f', 'L', 'a', 'C'});
    std::filesystem::resize_file(path, (uintmax_t)FlacDecoder::kMaxImageBytes + 1);
    SoundFile f;
    testing::internal::CaptureStderr();
    sound_file_open(f, path.string());
    testing::internal::GetCapturedStderr();
    EXPECT_NE(f.errorCode, 0);
    sound_file_close(f);
    std::filesystem::remove(path);
}

// Paths that name no regular file fail to open as a missing file does, without blocking (a FIFO
// without a writer) or reading without end (devices); nothing is read by the fields of a header
// that was never read.
TEST(SoundFileRead, SpecialFilesFailToOpenLikeMissingOnes)
{
    const auto dir = scratchDir() / "special";
    std::filesystem::create_directories(dir);
    const std::string fifo = (dir / "fifo.wav").string();
    const std::string loop = (dir / "loop.wav").string();
    // Left-overs of an earlier run would make mkfifo and symlink fail, because neither replaces an
    // existing name.
    std::filesystem::remove(fifo);
    std::filesystem::remove(loop);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A link to itself can never be resolved, so opening it fails in the system.
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    for (const std::string& path : {fifo, loop, std::string("/dev/zero"), std::string("/dev/urandom"),
                                    dir.string(), (dir / "missing.wav").string()}) {
        // The body can end its process with _exit, so it has to run in one of its own and can't
        // report through EXPECT. A growth below 0 counts as failure below.
        const int64_t growth = testsupport::reportedPeakMemoryGrowth("sound file: " + path, [&] {
            SoundFile f;
            sound_file_open(f, path);
            SoundChannels channels(2);
            // The order matters: the read is tried only after the open has failed with the right
            // error and left no stream, and it must then deliver nothing.
            const bool refused = f.errorCode == kSoundFileCannotOpen && !f.file &&
                                 sound_file_read_all(f, channels) == 0 && channels[0].empty();
            sound_file_close(f);
            if (!refused || !mus_header_no_header(path))
                _exit(2);
        });
        EXPECT_GE(growth, 0) << path;
        // The limit is 256 MiB. Reading an endless device into memory would go past it.
        EXPECT_LT(growth, 256 << 20) << path;
    }
    std::filesystem::remove(fifo);
    std::filesystem::remove(loop);
}

TEST(SoundFileRead, HostileSizesNeitherOverflowNorReadPastTheFile)
{
    Bytes two;
    two.u16(0x4000).u16(0x2000);
    // RF64 whose ds64 claims a data size near 2^63.
    Bytes rf64;
    // In RF64 the 32-bit sizes are filled with 0xFFFFFFFF and the real ones stand in the ds64
    // chunk.
    rf64.tag("RF64").u32(0xFFFFFFFF).tag("WAVE");
    // The third and fourth numbers are the low and high half of the data size: 0x7FFFFFFFFFFFFFF0,
    // which is 2^63 - 16. Adding a data offset of more than 15 to it would overflow a signed
    // 64-bit number.
    rf64.append(chunk("ds64", Bytes().u32(0).u32(0).u32(0xFFFFFFF0).u32(0x7FFFFFFF).u32(0).u32(0).u32(0)));
    rf64.append(chunk("fmt ", pcmFormat(1, 44100, 16)));
    rf64.tag("data").u32(0xFFFFFFFF).append(two);
    // NIST with counts whose product overflows 64 bits.
    Bytes nist;
    nist.text("NIST_1A\n   1024\nsample_n_bytes -i 2147483647\nchannel_count -i 99999999999\n"
              "sample_count -i 9223372036854775807\nsample_rate -i 44100\nend_head\n");
    // Fills the header up to the 1024 bytes it announces, then adds two samples. The text must
    // stay shorter than that, or the unsigned difference wraps round.
    nist.zeros(1024 - nist.size()).append(two);
    for (const auto& [name, bytes] : {std::pair{"huge.rf64", rf64}, std::pair{"huge.sph", nist}}) {
        SCOPED_TRACE(name);
        SoundFile f;
        testing::internal::CaptureStderr();
        writeBytes(scratchDir() / name, bytes.data);
        sound_file_open(f, (scratchDir() / name).string());
        testing::internal::GetCapturedStderr();
        // Both outcomes are accepted, a refusal or a count cut down to the file. What may not
        // happen is a count above the number of bytes.
        if (f.errorCode == 0) {
            EXPECT_LE(f.sampleCount, (int64_t)bytes.size());
        }
        sound_file_close(f);
    }
    // For the RF64 file more is asked: the claim is cut and the two samples that exist are read.
    const LoadedSound wave = loadBytes("huge-rf64.wav", rf64);
    ASSERT_EQ(wave.error, 0);
    EXPECT_EQ(wave.samples[0], (std::vector<float>{0.5f, 0.25f}));
}

TEST(SoundFileRead, PackedPcmSizesAreUnsupported)
{
    // Three bytes would be exactly two packed 12-bit samples, so the refusal is not due to missing
    // data.
    Bytes three;
    three.u8(1).u8(2).u8(3);
    for (int bits : {12, 20}) {
        SCOPED_TRACE(bits);
        testing::internal::CaptureStderr();
        LoadedSound packed =
            loadBytes("packed.wav", riff({chunk("fmt ", pcmFormat(1, 44100, bits)), chunk("data", three)}));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(packed.error, kSoundFileUnsupported);
    }
}

TEST(SoundFileRead, HeaderFailuresAndFallbacks)
{
    Bytes rf64;
    rf64.tag("RF64")
        .u32(0xFFFFFFFF)
        .tag("WAVE")
        .append(chunk("fmt ", pcmFormat(1, 44100, 16)))
        .append(chunk("data", Bytes().u16(1)));
    // The frame count is used only in rows without an error. The first text has 26 bytes, which as
    // 4-byte floats make 6 frames with 2 bytes left over; the 2 bytes of tiny.bin make none.
    // music.mp3 has the same text as noheader.bin and is told apart by its name.
    struct Case
    {
        const char* name;
        Bytes bytes;
        int error;
        int headerType;
        int64_t frames;
    } cases[] = {
        {"noheader.bin", Bytes().text("hello world, no magic here"), 0, kHeaderRaw, 6},
        {"tiny.bin", Bytes().u16(7), 0, kHeaderRaw, 0},
        {"music.mp3", Bytes().text("hello world, no magic here"), kSoundFileUnsupported, kHeaderMpeg, 0},
        {"nods64.wav", rf64, kSoundFileMalformedHeader, kHeaderRf64, 0},
        {"nofmt.wav", riff({chunk("data", Bytes().u16(1))}), kSoundFileMalformedHeader, kHeaderRiff, 0},
        {"midi.mid", Bytes().tag("MThd").u32be(6).zeros(6), kSoundFileUnsupported, kHeaderMidi, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        LoadedSound s = loadBytes(c.name, c.bytes);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.error, c.error);
        EXPECT_EQ(s.headerType, c.headerType);
        // Without a header the reader falls back on fixed values: one channel of big-endian 32-bit
        // floats at 44100.
        if (c.error == 0) {
            EXPECT_EQ(s.rate, 44100);
            EXPECT_EQ(s.channels, 1);
            EXPECT_EQ(s.sampleType, kSampleFloat32BE);
            EXPECT_EQ((int64_t)s.samples[0].size(), c.frames);
        }
    }

    SoundFile missing;
    testing::internal::CaptureStderr();
    sound_file_open(missing, (scratchDir() / "does-not-exist.wav").string());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("can't open"), std::string::npos);
    EXPECT_EQ(missing.errorCode, kSoundFileCannotOpen);
    EXPECT_FALSE(missing.file);
    // Closing after a failed open is allowed.
    sound_file_close(missing);
}

TEST(SoundFileRead, AifcSowtAndAuxiliaryComments)
{
    // The rate is an 80-bit float: exponent 0x400E less 16383 is 15, so the leading 16 bits 0xAC44
    // are read as the whole number 44100. The name at the end is a length byte, 4 letters and a
    // pad byte.
    Bytes comm;
    comm.u16be(1)
        .u32be(2)
        .u16be(16)
        .u8(0x40)
        .u8(0x0E)
        .u8(0xAC)
        .u8(0x44)
        .zeros(6)
        .tag("sowt")
        .u8(4)
        .tag("sowt")
        .u8(0);
    Bytes body;
    body.tag("AIFC").tag("COMM").u32be((uint32_t)comm.size()).append(comm);
    // Every note is cut or filled with zeros to 4 bytes, so "three" becomes "thre" and no chunk
    // needs padding.
    for (const char* note : {"one", "two", "three", "four", "five"})
        body.tag("ANNO")
            .u32be(4)
            .text(std::string(note).substr(0, 4))
            .zeros(4 - std::min<size_t>(4, std::strlen(note)));
    // The size of 12 is two 32-bit fields and two samples. These are little-endian, unlike the
    // rest of the file, because of the sowt type.
    body.tag("SSND").u32be(12).u32be(0).u32be(0).u16(0x4000).u16(0xC000);
    Bytes file;
    file.tag("FORM").u32be((uint32_t)body.size()).append(body);
    testing::internal::CaptureStderr();
    LoadedSound s = loadBytes("sowt.aifc", file);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ran out of auxiliary comment space"),
              std::string::npos);
    ASSERT_EQ(s.error, 0);
    EXPECT_EQ(s.sampleType, kSampleInt16LE);
    EXPECT_EQ(s.rate, 44100);
    EXPECT_EQ(s.samples[0], (std::vector<float>{0.5f, -0.5f}));
    // There is room for four notes. The fifth takes the place of the first, with a message, and
    // the zero that fills up "two" comes out as a space.
    EXPECT_EQ(s.comment, "five\ntwo \nthre\nfour\n");
}

TEST(SoundFileRead, SampleConversions)
{
    // Each row gives the bytes of one mono channel and the exact floats expected. Unsigned types
    // have their zero in the middle: 0x80 is 0 and 0 is -1. The last row holds the float 16384,
    // which is divided by 32768 as 16-bit data would be, giving 0.5.
    struct Case
    {
        int type;
        std::vector<uint8_t> bytes;
        std::vector<float> expected;
    } cases[] = {
        {kSampleInt16LE, {0xFF, 0x7F, 0x00, 0x80}, {32767 / 32768.0f, -1.0f}},
        {kSampleUInt16BE, {0x80, 0x00, 0x00, 0x00}, {0.0f, -1.0f}},
        {kSampleUInt8, {0x80, 0x00, 0xFF}, {0.0f, -1.0f, 127 / 128.0f}},
        {kSampleInt24LE, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}, {-1.0f, (float)(8388607 / 8388608.0)}},
        {kSampleMuLaw, {0x00, 0x80, 0x7F, 0xFF}, {-32124 / 32768.0f, 32124 / 32768.0f, 0.0f, 0.0f}},
        {kSampleALaw, {0x00, 0x80}, {-5504 / 32768.0f, 5504 / 32768.0f}},
        {kSampleNormInt32BE, {0x80, 0x00, 0x00, 0x00}, {-1.0f}},
        {kSampleFloat64BE, {0x3F, 0xE0, 0, 0, 0, 0, 0, 0}, {0.5f}},
        {kSampleUnscaledFloat32LE, {0x00, 0x00, 0x80, 0x46}, {0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // With one channel, the number of expected values is also the number of frames.
        auto out = convert(c.bytes, 1, (int64_t)c.expected.size(), c.type);
        EXPECT_EQ(out[0], c.expected);
    }

    // Short data: the frames present, zeros after them, and a partial frame dropped.
    int64_t converted = 0;
    // A frame is 4 bytes, so 7 bytes hold one frame and 3 bytes of the next. The complete sample
    // 0x1000 among those must be dropped too, since its partner is cut off.
    auto shortRead = convert({0x00, 0x40, 0x00, 0x20, 0x00, 0x10, 0x00}, 2, 4, kSampleInt16LE, &converted);
    EXPECT_EQ(converted, 1);
    EXPECT_EQ(shortRead[0], (std::vector<float>{0.5f, 0, 0, 0}));
    EXPECT_EQ(shortRead[1], (std::vector<float>{0.25f, 0, 0, 0}));

    // A channel without an array is skipped.
    auto leftOnly = convert({0x00, 0x40, 0x00, 0x20}, 2, 1, kSampleInt16LE, nullptr, true);
    EXPECT_EQ(leftOnly[0], std::vector<float>{0.5f});
    // The untouched -7 shows that the skipped channel is neither written nor cleared, while its
    // bytes were still passed over.
    EXPECT_EQ(leftOnly[1], std::vector<float>{-7.0f});
}

TEST(SoundFileRead, ReadingTwiceStartsAgainAtTheFirstFrame)
{
    for (const char* file : {"wav_s16.wav", "ogg_vorbis.ogg"}) {
        SCOPED_TRACE(file);
        SoundFile f;
        sound_file_open(f, (fixtureDir() / "sox" / file).string());
        ASSERT_EQ(f.errorCode, 0);
        std::vector<float> a(100), b(100);
        // The second entry is null, so the first channel can be compared whether the file has one
        // channel or two.
        std::vector<float*> first{a.data(), nullptr}, second{b.data(), nullptr};
        EXPECT_EQ(sound_file_read(f, 100, first.data()), 100);
        EXPECT_EQ(sound_file_read(f, 100, second.data()), 100);
        EXPECT_EQ(a, b);
        sound_file_close(f);
    }
}

TEST(SoundFileRead, KnowsWhichFilesHaveNoHeader)
{
    auto dir = scratchDir();
    writeBytes(dir / "plain.raw", {1, 2, 3, 4, 5, 6, 7, 8});
    // Four bytes with a known tag but nothing behind it count as having no header.
    writeBytes(dir / "short.wav", {'R', 'I', 'F', 'F'});
    EXPECT_TRUE(mus_header_no_header((dir / "plain.raw").string()));
    EXPECT_TRUE(mus_header_no_header((dir / "short.wav").string()));
    EXPECT_FALSE(mus_header_no_header((fixtureDir() / "sox" / "wav_s16.wav").string()));
    EXPECT_FALSE(mus_header_no_header((fixtureDir() / "flac" / "mono16.flac").string()));
    testing::internal::CaptureStderr();
    // A file that can't be opened gives true as well, so true alone does not mean that there is
    // raw data to read.
    EXPECT_TRUE(mus_header_no_header((dir / "missing").string()));
    testing::internal::GetCapturedStderr();
}

TEST(SoundFileRead, AiffInstrumentLoopsReferToMarkers)
{
    Bytes comm;
    // One channel, one frame, 8 bits, and the same 80-bit form of 44100 as in the AIFC test.
    comm.u16be(1).u32be(1).u16be(8).u8(0x40).u8(0x0E).u8(0xAC).u8(0x44).zeros(6);
    Bytes mark;
    mark.u16be(2);
    mark.u16be(1).u32be(100).u8(3).text("one");       // odd name length: no pad
    mark.u16be(2).u32be(900).u8(2).text("tw").u8(0);  // even name length: one pad byte
    Bytes inst;
    // The 0xFF is expected back as 255, not as -1.
    inst.u8(64).u8(0xFF).u8(0).u8(127).u8(1).u8(127).u16be(0);
    inst.u16be(1).u16be(1).u16be(2);  // sustain loop: forward, markers 1 and 2
    inst.u16be(2).u16be(2).u16be(1);  // release loop: forward/backward
    Bytes body;
    body.tag("AIFF");
    for (auto [id, chunkBody] : {std::pair{"COMM", comm}, std::pair{"MARK", mark}, std::pair{"INST", inst}})
        body.tag(id).u32be((uint32_t)chunkBody.size()).append(chunkBody).zeros(chunkBody.size() & 1);
    // The size of 9 is two 32-bit fields and one sample. The zero after it is the pad byte, which
    // the size leaves out.
    body.tag("SSND").u32be(9).u32be(0).u32be(0).u8(0x40).u8(0);
    Bytes file;
    file.tag("FORM").u32be((uint32_t)body.size()).append(body);
    auto path = scratchDir() / "inst.aiff";
    writeBytes(path, file.data);

    SoundFile f;
    sound_file_open(f, path.string());
    ASSERT_EQ(f.errorCode, 0);
    EXPECT_EQ(f.headerType, kHeaderAiff);
    // The two lists run in parallel: the marker with id 1 is at frame 100, the one with id 2 at
    // 900.
    EXPECT_EQ(f.markerIds, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(f.markerPositions, (std::vector<int32_t>{100, 900}));
    // For AIFF the first four values are marker ids, not frames as in the WAVE test, and have to
    // be looked up in the lists above. The next two come from the instrument chunk, the last two
    // are the loop types.
    EXPECT_EQ(std::vector<int32_t>(f.loopInfo, f.loopInfo + 8),
              (std::vector<int32_t>{1, 2, 2, 1, 64, 255, 1, 2}));
    sound_file_close(f);
}
