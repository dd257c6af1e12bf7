// WAV files written by the recorder and checked by sox, files made by sox read back sample for
// sample, the sample rules at full scale, and headers that must be refused without harm.
#include "RecorderFixtures.h"

#include "host/audio/recorder/RecorderFileWav.h"
#include "support/SoxRead.h"
#include "support/SoxStats.h"
#include "support/Soxi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <sys/stat.h>

using namespace recordertest;

namespace {

// 800 frames at 8000 Hz are a tenth of a second, in which each test sine completes whole cycles:
// 20 for channel 0 and 5 more for each further channel.
constexpr int kRate = 8000;
constexpr int kFrames = 800;

// Channel c carries a sine of its own frequency and amplitude, so that a swapped or shifted
// channel shows.
float signal(int c, int i)
{
    // With 32 channels the amplitude reaches 0.5 + 0.01 * 31 = 0.81 and the frequency 1750 Hz, so
    // nothing clips and the sine stays below half the sample rate.
    const double amplitude = 0.5 + 0.01 * c;
    return float(amplitude * std::sin(2.0 * std::numbers::pi * (200.0 + 50.0 * c) * i / kRate));
}

struct WriteCase
{
    int bits;
    bool isFloat;
    int channels;
    const char* encoding;  // soxi -e
    double tolerance;      // one step of the sample size (sox divides by the next power of two)
};

class WavWrite : public ::testing::TestWithParam<WriteCase>
{};

// Writes known sines with the recorder and has sox judge the file, so an error shared by the
// recorder's own writer and reader cannot hide. The header fields, the samples and the level of
// the last channel are checked separately.
TEST_P(WavWrite, SoxReadsWhatWasWritten)
{
    const WriteCase c = GetParam();
    const std::string path = scratch("written_" + std::to_string(c.bits) + (c.isFloat ? "f_" : "_") +
                                     std::to_string(c.channels) + ".wav");
    Channels in(c.channels, kFrames);
    for (int ch = 0; ch < c.channels; ++ch)
        for (int i = 0; i < kFrames; ++i)
            in.data[size_t(ch)][size_t(i)] = signal(ch, i);
    {
        CRecorderFileWav file;
        // The format is fixed before the file is opened for writing.
        ASSERT_TRUE(file.SetFormat(kRate, c.channels, c.bits, c.isFloat));
        ASSERT_TRUE(file.Open(path.c_str(), true)) << file.LastError();
        int written = 0;
        // Two writes: the header's sizes must follow both.
        ASSERT_TRUE(file.Write(in.table(), kFrames / 2, &written));
        // Write takes one pointer per channel. For the second half each pointer is moved on by 400
        // frames within its channel, so the two writes join without a gap or a repeat.
        std::vector<const float*> rest;
        for (auto& channel : in.data)
            rest.push_back(channel.data() + kFrames / 2);
        ASSERT_TRUE(file.Write(rest.data(), kFrames / 2, &written));
        EXPECT_EQ(file.GetLength(), kFrames);
        // Closed before sox opens the file, so that sox sees the finished header and data.
        file.Close();
    }
    EXPECT_EQ(testsupport::soxi("-r", path), std::to_string(kRate));
    EXPECT_EQ(testsupport::soxi("-c", path), std::to_string(c.channels));
    EXPECT_EQ(testsupport::soxi("-b", path), std::to_string(c.bits));
    EXPECT_EQ(testsupport::soxi("-e", path), c.encoding);
    EXPECT_EQ(testsupport::soxi("-s", path), std::to_string(kFrames));
    const std::vector<float> sox = testsupport::soxFloatSamples(path);
    // The samples from sox are interleaved: channel ch of frame i is at i * channels + ch, so in
    // stereo channel 1 of frame 3 is at 7.
    ASSERT_EQ(sox.size(), size_t(kFrames * c.channels));
    double worst = 0;
    for (int i = 0; i < kFrames; ++i)
        for (int ch = 0; ch < c.channels; ++ch)
            worst = std::max(worst, std::fabs(double(sox[size_t(i * c.channels + ch)]) - signal(ch, i)));
    // Two steps leave room for the rounding to whole steps and for the different divisor, for
    // example 127 here against 128 in sox for 8 bits.
    EXPECT_LE(worst, 2 * c.tolerance);
    // The last channel's level as sox measures it: 20 log10 of its amplitude.
    const auto stats = testsupport::soxStats(path, "remix " + std::to_string(c.channels));
    ASSERT_TRUE(stats.count("Pk lev dB"));
    // Remix counts channels from 1 and signal() from 0, hence the minus one. Mono gives 20
    // log10(0.5) = -6.02 dB, and the last of 32 channels 20 log10(0.81) = -1.83 dB.
    EXPECT_NEAR(stats.at("Pk lev dB"), 20 * std::log10(0.5 + 0.01 * (c.channels - 1)), 0.1);
}

INSTANTIATE_TEST_SUITE_P(Formats, WavWrite,
                         ::testing::Values(WriteCase{8, false, 1, "Unsigned Integer PCM", 1.0 / 127},
                                           WriteCase{8, false, 2, "Unsigned Integer PCM", 1.0 / 127},
                                           WriteCase{16, false, 1, "Signed Integer PCM", 1.0 / 32767},
                                           WriteCase{16, false, 2, "Signed Integer PCM", 1.0 / 32767},
                                           WriteCase{16, false, 32, "Signed Integer PCM", 1.0 / 32767},
                                           WriteCase{24, false, 2, "Signed Integer PCM", 1.0 / 8388607},
                                           WriteCase{32, false, 2, "Signed Integer PCM", 1e-6},
                                           WriteCase{32, true, 1, "Floating Point PCM", 1e-7},
                                           WriteCase{32, true, 2, "Floating Point PCM", 1e-7},
                                           WriteCase{32, true, 32, "Floating Point PCM", 1e-7}),
                         [](const auto& info) {
                             // Makes names such as 16bit_2ch and 32float_1ch. They must differ
                             // from each other and use only letters, digits and underscores, or
                             // googletest rejects them.
                             return std::to_string(info.param.bits) + (info.param.isFloat ? "float" : "bit") +
                                    "_" + std::to_string(info.param.channels) + "ch";
                         });

// Files sox makes with plain headers read as sox reads them.
TEST(WavRead, SoxFilesReadSampleForSample)
{
    struct Case
    {
        const char* options;
        int channels;
        int bits;
        double tolerance;
    };
    // The floating-point case has tolerance 0, leaving only the 1e-7 added in the comparison, as
    // such samples need no scaling.
    for (const Case c : {Case{"-b 8 -e unsigned", 1, 8, 1.0 / 127}, Case{"-b 16", 2, 16, 1.0 / 32767},
                         Case{"-b 24", 2, 24, 1e-6}, Case{"-b 32", 1, 32, 1e-7},
                         Case{"-b 32 -e floating-point", 2, 32, 0}}) {
        SCOPED_TRACE(c.options);
        const std::string path = scratch("sox_made.wav");
        // The wavpcm type makes sox write the plain header; for some formats it would otherwise
        // choose the extensible one, which the reader refuses. 0.3 seconds at 8000 Hz give the
        // 2400 frames expected below.
        run("sox -n -r 8000 -c " + std::to_string(c.channels) + " " + c.options + " -t wavpcm '" + path +
            "' synth 0.3 sine 300 sine 500 vol 0.7");
        int frames = 0;
        Channels read = readWav(path, &frames);
        ASSERT_EQ(frames, 2400);
        const std::vector<float> sox = testsupport::soxFloatSamples(path);
        ASSERT_EQ(sox.size(), size_t(frames * c.channels));
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_NEAR(read.data[size_t(ch)][size_t(i)], sox[size_t(i * c.channels + ch)],
                            c.tolerance + 1e-7)
                    << "frame " << i << " channel " << ch;
    }
}

TEST(WavSamples, FullScaleAndMidpoint)
{
    WaveFormat byteFormat;
    byteFormat.channels = 1;
    byteFormat.bitsPerSample = 8;
    byteFormat.blockAlign = 1;
    // 8-bit WAV samples are unsigned, so silence is 128 and must decode to exactly zero.
    const uint8_t midpoint = 128;
    // Starts at 1 so that a Decode that writes nothing is noticed.
    float value = 1;
    float* out = &value;
    CRecorderFile::Decode(byteFormat, &midpoint, 1, &out);
    EXPECT_EQ(value, 0.0f);

    WaveFormat wordFormat;
    wordFormat.channels = 1;
    wordFormat.bitsPerSample = 32;
    wordFormat.blockAlign = 4;
    // Full scale is symmetric: -1 becomes -2147483647, not the lowest 32-bit value, and 3.0 is
    // clipped to the maximum. 2147483647 has no exact float form and would round up to 2147483648,
    // which overflows, so scaling in plain float would fail the first case.
    for (const auto& [in, expected] :
         {std::pair{1.0f, int32_t(2147483647)}, std::pair{-1.0f, int32_t(-2147483647)},
          std::pair{3.0f, int32_t(2147483647)}, std::pair{0.0f, int32_t(0)}}) {
        const float* source = &in;
        int32_t word = 0;
        CRecorderFile::Encode(wordFormat, &source, 1, reinterpret_cast<uint8_t*>(&word));
        EXPECT_EQ(word, expected) << in;
    }
}

// A plain 16-bit mono header with the given format fields and data size, then the data bytes.
std::string header(uint16_t tag, uint16_t channels, uint16_t bits, uint16_t blockAlign, uint32_t fmtSize,
                   uint32_t dataSize, size_t dataBytes)
{
    // Appends the lowest n bytes of v, the lowest first, as RIFF stores its numbers.
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += char(v >> (8 * i));
        return s;
    };
    // The fields take 16 bytes and the extension size two more. The resize then sets the declared
    // length: 18 keeps everything, 16 drops the extension size, and 14 also cuts off the bits per
    // sample.
    std::string fmt = le(tag, 2) + le(channels, 2) + le(8000, 4) + le(8000u * blockAlign, 4) +
                      le(blockAlign, 2) + le(bits, 2) + le(0, 2);
    fmt.resize(fmtSize, '\0');
    // The declared data size and the number of bytes present are separate arguments, so a header
    // can promise more than the file holds. A chunk of odd size is followed by a pad byte that its
    // size does not count.
    std::string body = "WAVEfmt " + le(fmtSize, 4) + fmt + (fmtSize & 1 ? std::string(1, '\0') : "") +
                       "data" + le(dataSize, 4) + std::string(dataBytes, '\x11');
    return "RIFF" + le(uint32_t(body.size()), 4) + body;
}

// The bytes with one 32-bit field replaced.
std::string withField(std::string bytes, size_t at, uint32_t value)
{
    // Overwrites in place, lowest byte first, so the length of the file and the other offsets stay
    // as they were.
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(value >> (8 * i));
    return bytes;
}

TEST(WavRead, BadFilesAreRefusedAndLeaveTheReaderUsable)
{
    // 44 bytes of header and 200 of data; at 2 bytes a frame this is the length of 100 checked
    // after reopening.
    const std::string good = header(1, 1, 16, 2, 16, 200, 200);
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    std::string rf64 = good;
    std::memcpy(rf64.data(), "RF64", 4);
    // Each header case departs from the good file in what its name says, with the related fields
    // adjusted: 33 channels come with a block of 66 bytes and 198 bytes of data, three whole
    // frames. Offset 16 is the size field of the fmt chunk, and the cut at 36 ends the file just
    // before the data chunk.
    const Case cases[] = {
        {"empty", ""},
        {"text", "just some words, not a sound file at all"},
        {"64-bit sizes", rf64},
        {"data size past the end", header(1, 1, 16, 2, 16, 4000, 200)},
        {"data size of 4 GiB", header(1, 1, 16, 2, 16, 0xFFFFFFFF, 200)},
        {"fmt size past the end", withField(good, 16, 0x7FFFFFF0)},
        {"fmt of 14 bytes", header(1, 1, 16, 2, 14, 200, 200)},
        {"extensible tag", header(0xFFFE, 1, 16, 2, 18, 200, 200)},
        {"0 channels", header(1, 0, 16, 2, 16, 200, 200)},
        {"33 channels", header(1, 33, 16, 66, 16, 198, 198)},
        {"block alignment 0", header(1, 1, 16, 0, 16, 200, 200)},
        {"block alignment below a frame", header(1, 2, 16, 2, 16, 200, 200)},
        {"float of 16 bits", header(3, 1, 16, 2, 16, 200, 200)},
        {"4 bits", header(1, 1, 4, 1, 16, 200, 200)},
        {"no data chunk", header(1, 1, 16, 2, 16, 0, 0).substr(0, 36)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratch("bad.wav");
        writeBytes(path, c.bytes);
        CRecorderFileWav file;
        EXPECT_FALSE(file.Open(path.c_str(), false));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_FALSE(file.LastError().empty());
        writeBytes(path, good);
        // The same object is used again, so a refusal must leave behind no open file and no
        // half-read format.
        EXPECT_TRUE(file.Open(path.c_str(), false)) << file.LastError();
        EXPECT_EQ(file.GetLength(), 100);
    }
    // Cut anywhere, the file is refused; whole, it opens.
    for (size_t size = 0; size < good.size(); ++size) {
        // 244 files of 0 to 243 bytes cover a cut inside each header field and each possible loss
        // of data; even one missing byte is refused.
        writeBytes(scratch("cut.wav"), good.substr(0, size));
        CRecorderFileWav file;
        EXPECT_FALSE(file.Open(scratch("cut.wav").c_str(), false)) << size;
    }
}

TEST(WavRead, OddDataSizeKeepsWholeFrames)
{
    const std::string path = scratch("odd.wav");
    // 201 bytes of 16-bit mono data with its pad byte: 100 frames.
    writeBytes(path, header(1, 1, 16, 2, 16, 201, 202));
    CRecorderFileWav file;
    ASSERT_TRUE(file.Open(path.c_str(), false)) << file.LastError();
    EXPECT_EQ(file.GetLength(), 100);
}

TEST(WavOpen, NamesThatAreNoFilesFail)
{
    // Opening a pipe normally waits for the other end, for reading as for writing, so the test
    // would hang if Open did not turn it away.
    const std::string fifo = scratch("pipe.wav");
    ::mkfifo(fifo.c_str(), 0600);
    const std::string folder = scratch("folder.wav");
    std::filesystem::create_directories(folder);
    // The last path lies in a folder that does not exist, so it fails for writing too: the
    // recorder does not create the folder.
    for (const std::string& path : {std::string(), fifo, folder, scratch("missing/none.wav")}) {
        for (const bool writing : {false, true}) {
            CRecorderFileWav file;
            EXPECT_FALSE(file.Open(path.c_str(), writing)) << path << " writing " << writing;
            EXPECT_FALSE(file.IsOpen());
        }
    }
}

}  // namespace
