/*
 * Checks the sound file writer by writing small files and examining them in three ways: raw header
 * bytes at fixed offsets, a read back through loadSound, and the answers of the sox and soxi
 * command line tools, which have to be installed. The helpers build a signal channel by channel,
 * hand it to mus_write and turn command output into comparable strings or samples. Later tests
 * cover refused input, a write cut short by a size limit, NaN and samples beyond full scale.
 */
#include "AudioTestSupport.h"

#include "source/Modules/AudioFile/ByteOrder.h"
#include "source/Modules/AudioFile/SoundHeaderWriter.h"
#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <unistd.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <limits>
#include <csignal>

using namespace audiotest;

namespace {
// The command's output without its trailing line break.
std::string run(const std::string& command)
{
    std::string output = testsupport::commandOutput(command);
    // Trailing spaces go as well as line breaks. The empty check comes first because back() on an
    // empty string is undefined.
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

// The single quotes keep a path with spaces in one piece, and dropping stderr keeps warnings out
// of the compared text.
std::string soxi(const std::string& option, const std::filesystem::path& path)
{
    return run("soxi " + option + " '" + path.string() + "' 2>/dev/null");
}

// sox's own decode of a file, deinterleaved.
std::vector<std::vector<float>> soxDecode(const std::filesystem::path& path, int channels)
{
    auto raw = path.string() + ".f32";
    // -D turns off sox's dither, whose noise would spoil the exact comparison with our own decode.
    run("sox -D '" + path.string() + "' -t f32 -e floating-point -L '" + raw + "' 2>&1");
    auto bytes = readBytes(raw);
    std::vector<std::vector<float>> out((size_t)channels);
    // The bound drops an incomplete sample at the end. Interleaved samples go round the channels:
    // with two channels, byte offset 12 is sample 3 and lands in channel 1.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        float v;
        std::memcpy(&v, bytes.data() + i, 4);
        out[(i / 4) % (size_t)channels].push_back(v);
    }
    return out;
}

// Each channel has its own frequency, and the second is also shifted by -0.05, so swapped or mixed
// channels show up. Values stay between -0.95 and 0.95, so nothing clips.
std::vector<std::vector<float>> testSignal(int channels, int frames)
{
    std::vector<std::vector<float>> signal((size_t)channels, std::vector<float>((size_t)frames));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            signal[(size_t)c][(size_t)i] =
                0.9f * std::sin(0.01f * (float)i * (float)(c + 1)) - (c == 1 ? 0.05f : 0.0f);
    return signal;
}

// Returns mus_write's result, 0 on success. The signal needs at least one channel, since the frame
// count comes from signal[0], and the other channels must be as long as that one.
int writeSignal(const std::filesystem::path& path, int rate, int sampleType,
                const std::vector<std::vector<float>>& signal, const char* comment = nullptr,
                const std::vector<double>& cues = {})
{
    // These pointers borrow the signal's storage, so they hold only while the caller's vectors
    // stay unchanged.
    std::vector<const float*> arrays;
    for (const auto& c : signal)
        arrays.push_back(c.data());
    return mus_write(path.string(), rate, (int)signal.size(), sampleType, 3, arrays.data(),
                     (int64_t)signal[0].size(), comment, cues.empty() ? nullptr : cues.data(),
                     (int)cues.size());
}
}  // namespace

TEST(SoundFileWrite, WrittenFilesPassSoxiReadBackAndDecodeAlikeInSox)
{
    struct Case
    {
        int type;
        int bits;
        // Zero demands an exact round trip, which float and double give because the signal itself
        // is float.
        float step;  // largest error of one write
    } cases[] = {
        {kSampleMuLaw, 8, 0.04f},      {kSampleALaw, 8, 0.04f},
        {kSampleUInt8, 8, 1 / 128.0f}, {kSampleInt16LE, 16, 1 / 32768.0f},
        {kSampleInt32LE, 32, 1e-7f},   {kSampleFloat32LE, 32, 0},
        {kSampleFloat64LE, 64, 0},     {kSampleInt24LE, 24, 1 / 8388608.0f},
    };
    auto dir = scratchDir();
    for (const auto& c : cases)
        for (int channels : {1, 2, 3}) {
            SCOPED_TRACE(std::to_string(c.type) + " x" + std::to_string(channels));
            auto path = dir / ("written_" + std::to_string(c.type) + "_" + std::to_string(channels) + ".wav");
            // The odd frame count gives some files an odd number of data bytes, such as 3001 for
            // 8-bit mono.
            auto signal = testSignal(channels, 3001);
            ASSERT_EQ(writeSignal(path, 22050, c.type, signal), 0);

            EXPECT_EQ(soxi("-r", path), "22050");
            EXPECT_EQ(soxi("-c", path), std::to_string(channels));
            EXPECT_EQ(soxi("-b", path), std::to_string(c.bits));
            EXPECT_EQ(soxi("-s", path), "3001");

            LoadedSound back = loadSound(path.string());
            ASSERT_EQ(back.error, 0);
            ASSERT_EQ(back.channels, channels);
            for (int ch = 0; ch < channels; ++ch)
                for (size_t i = 0; i < 3001; ++i)
                    ASSERT_NEAR(back.samples[(size_t)ch][i], signal[(size_t)ch][i], c.step) << i;

            // What was read back writes and reads back unchanged.
            auto again = dir / "again.wav";
            // The first write may round to the sample type, but its result is already on that
            // type's grid, so a second round trip has to be exact.
            ASSERT_EQ(writeSignal(again, 22050, c.type, back.samples), 0);
            EXPECT_EQ(loadSound(again.string()).samples, back.samples);

            // sox keeps 32-bit integers internally: float data comes back within 2^-24.
            bool wide = c.type == kSampleInt32LE || c.type == kSampleFloat32LE || c.type == kSampleFloat64LE;
            float soxTolerance = wide ? 1e-7f : 0.0f;
            auto bySox = soxDecode(path, channels);
            ASSERT_EQ(bySox.size(), back.samples.size());
            for (int ch = 0; ch < channels; ++ch)
                for (size_t i = 0; i < 3001; ++i)
                    ASSERT_NEAR(bySox[(size_t)ch][i], back.samples[(size_t)ch][i], soxTolerance) << i;
        }
}

TEST(SoundFileWrite, WaveHeaderLayout)
{
    auto dir = scratchDir();
    std::vector<std::vector<float>> silence(1, std::vector<float>(1000));
    auto plain = dir / "plain.wav";
    ASSERT_EQ(writeSignal(plain, 44100, kSampleFloat32LE, silence), 0);
    auto b = readBytes(plain);
    // 80 header bytes plus 1000 mono frames of 4 bytes each. The RIFF size below leaves out the
    // first 8 bytes, giving 4072.
    ASSERT_EQ(b.size(), 4080u);
    using namespace byteorder;
    EXPECT_EQ(u32le(&b[4]), 4072u);
    // The zeroed 28-byte chunk occupies the place where the RF64 test finds its 64-bit sizes, so
    // the fmt chunk starts at 48 here.
    EXPECT_TRUE(tagIs(&b[12], "JUNK"));
    EXPECT_EQ(u32le(&b[16]), 28u);
    EXPECT_TRUE(std::all_of(&b[20], &b[48], [](uint8_t x) { return x == 0; }));
    EXPECT_TRUE(tagIs(&b[48], "fmt "));
    EXPECT_EQ(u16le(&b[56]), 3u);
    // Bytes per second: 44100 frames times 4 bytes per frame.
    EXPECT_EQ(u32le(&b[64]), 176400u);
    EXPECT_EQ(u16le(&b[68]), 4u);
    EXPECT_EQ(u16le(&b[70]), 32u);
    EXPECT_TRUE(tagIs(&b[72], "data"));
    EXPECT_EQ(u32le(&b[76]), 4000u);

    auto annotated = dir / "annotated.wav";
    ASSERT_EQ(writeSignal(annotated, 44100, kSampleFloat32LE, silence, "hello", {0.25, 0.5}), 0);
    b = readBytes(annotated);
    EXPECT_TRUE(tagIs(&b[72], "clm "));
    EXPECT_EQ(u32le(&b[76]), 8u);
    // The comment is padded with zeros to a multiple of four, here from 5 to 8 bytes. The explicit
    // length keeps those zeros in the expected string, which would otherwise end at the first one.
    EXPECT_EQ(std::string(b.begin() + 80, b.begin() + 88), std::string("hello\0\0\0", 8));
    EXPECT_TRUE(tagIs(&b[88], "cue "));
    // A 4-byte count plus two 24-byte cue entries, which start at offsets 100 and 124.
    EXPECT_EQ(u32le(&b[92]), 52u);
    EXPECT_EQ(u32le(&b[100]), 1u);
    // Cue positions are given as fractions of the length, not as seconds: 0.25 of 1000 frames is
    // frame 250.
    EXPECT_EQ(u32le(&b[104]), 250u);
    EXPECT_EQ(u32le(&b[124]), 2u);
    EXPECT_EQ(u32le(&b[128]), 500u);
    EXPECT_TRUE(tagIs(&b[148], "data"));
    EXPECT_EQ(u32le(&b[4]), 4000u + 156 - 8);

    LoadedSound back = loadSound(annotated.string());
    EXPECT_EQ(back.comment, "hello");
    EXPECT_EQ(back.slices, (std::vector<int64_t>{250, 500}));
    EXPECT_EQ(soxi("-s", annotated), "1000");
}

TEST(SoundFileWrite, Rf64FromTwoGigabytesOfData)
{
    auto path = scratchDir() / "big.wav";
    // The length counts samples over all channels, so 2^31 / 4 four-byte samples make exactly 2^31
    // data bytes. Only the header is written, which keeps the file at 92 bytes.
    ASSERT_EQ(mus_header_write(path.string(), kHeaderRf64, 48000, 2, (int64_t(1) << 31) / 4, kSampleFloat32LE,
                               "abc", 3, nullptr, 0),
              0);
    auto b = readBytes(path);
    using namespace byteorder;
    ASSERT_EQ(b.size(), 92u);
    EXPECT_TRUE(tagIs(&b[0], "RF64"));
    // The 32-bit size fields hold all ones, and the real sizes stand as 64-bit values from offset
    // 20.
    EXPECT_EQ(u32le(&b[4]), 0xFFFFFFFFu);
    EXPECT_EQ(u64le(&b[20]), (uint64_t(1) << 31) + 92 - 8);
    EXPECT_EQ(u64le(&b[28]), uint64_t(1) << 31);
    EXPECT_TRUE(tagIs(&b[72], "clm "));
    EXPECT_EQ(u32le(&b[88]), 0xFFFFFFFFu);
}

TEST(SoundFileWrite, OtherHeaderTypesReadBackAndPassSoxi)
{
    // Big-endian 16-bit data after each header.
    const int frames = 50;
    std::vector<uint8_t> data;
    std::vector<std::vector<float>> expected(2);
    for (int i = 0; i < frames * 2; ++i) {
        // Runs from -15000 to 14700, so both signs are covered and the cast to 16 bits loses
        // nothing.
        int16_t v = (int16_t)(i * 300 - 15000);
        data.push_back((uint8_t)((uint16_t)v >> 8));
        data.push_back((uint8_t)v);
        expected[(size_t)i % 2].push_back((float)v / 32768.0f);
    }
    struct Case
    {
        int headerType;
        const char* ext;
    } cases[] = {{kHeaderAiff, "aiff"}, {kHeaderAifc, "aifc"}, {kHeaderNext, "au"},
                 {kHeaderCaff, "caf"},  {kHeaderIrcam, "sf"},  {kHeaderNist, "nist"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        auto path = scratchDir() / (std::string("header.") + c.ext);
        ASSERT_EQ(mus_header_write(path.string(), c.headerType, 32000, 2, frames * 2, kSampleInt16BE, "note",
                                   4, nullptr, 0),
                  0);
        {
            // Append mode keeps the header just written. Closing the file flushes the samples
            // before soxi and loadSound open it.
            std::FILE* f = std::fopen(path.c_str(), "ab");
            std::fwrite(data.data(), 1, data.size(), f);
            std::fclose(f);
        }
        if (c.headerType != kHeaderIrcam)  // sox takes this IRCAM magic for little-endian
        {
            EXPECT_EQ(soxi("-r", path), "32000");
            EXPECT_EQ(soxi("-c", path), "2");
            EXPECT_EQ(soxi("-s", path), std::to_string(frames));
        }
        LoadedSound ours = loadSound(path.string());
        ASSERT_EQ(ours.error, 0);
        EXPECT_EQ(ours.headerType, c.headerType);
        EXPECT_EQ(ours.rate, 32000);
        EXPECT_EQ(ours.samples, expected);
    }
    uint8_t rate[10];
    // 44100 is 0xAC44 and lies between 2^15 and 2^16, so the 80-bit float has exponent 16383 + 15
    // = 0x400E and a mantissa starting with AC44.
    encodeExtendedRate(44100, rate);
    EXPECT_EQ(std::vector<uint8_t>(rate, rate + 10),
              (std::vector<uint8_t>{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}));
}

TEST(SoundFileWrite, FailuresAreReported)
{
    auto signal = testSignal(2, 100);
    testing::internal::CaptureStderr();
    auto typePath = scratchDir() / "bigendian.wav";
    EXPECT_EQ(writeSignal(typePath, 44100, kSampleInt16BE, signal), kSoundFileSampleTypeNotWritable);
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("can't write RIFF header for"), std::string::npos) << messages;
    EXPECT_NE(messages.find("sample type: short int, srate: 44100, chans: 2)"), std::string::npos)
        << messages;
    EXPECT_FALSE(std::filesystem::exists(typePath));  // a failed write leaves no file

    std::vector<std::vector<float>> none;
    // Called directly because writeSignal would read signal[0], which does not exist here.
    EXPECT_EQ(mus_write((scratchDir() / "none.wav").string(), 44100, 0, kSampleInt16LE, 3, nullptr, 0,
                        nullptr, nullptr, 0),
              kSoundFileNoChannels);

    testing::internal::CaptureStderr();
    EXPECT_EQ(writeSignal(scratchDir() / "no-such-folder" / "x.wav", 44100, kSampleInt16LE, signal),
              kSoundFileCannotOpen);
    // A device is never replaced by a file.
    EXPECT_EQ(writeSignal("/dev/full", 44100, kSampleInt16LE, signal), kSoundFileCannotOpen);
    // The header writer does open the device, so the error appears only when the bytes cannot be
    // stored.
    EXPECT_EQ(
        mus_header_write("/dev/full", kHeaderAiff, 44100, 1, 10, kSampleInt16BE, nullptr, 0, nullptr, 0),
        kSoundFileShortWrite);
    testing::internal::GetCapturedStderr();
}

// Writes in a child process whose files may not grow beyond 64 KiB, as on a full disk; the
// result of mus_write, or -1 when the child failed.
int writeOnAFullDisk(const std::filesystem::path& path, int sampleType,
                     const std::vector<std::vector<float>>& signal)
{
    const pid_t child = fork();
    if (child == 0) {
        // Going over the limit raises SIGXFSZ, which kills the process by default. Once ignored,
        // the write fails with an error that mus_write can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        testing::internal::CaptureStderr();
        // _exit skips the exit handlers and stdio buffers inherited from the test process. Only
        // the low 8 bits of the result reach the parent.
        _exit(writeSignal(path, 44100, sampleType, signal));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SoundFileWrite, AFailedWriteLeavesTheOldFileWhole)
{
    const auto folder = scratchDir() / "full";
    std::filesystem::create_directories(folder);
    const auto path = folder / "take.wav";
    ASSERT_EQ(writeSignal(path, 44100, kSampleInt16LE, testSignal(2, 1000)), 0);
    const std::vector<uint8_t> before = readBytes(path);
    for (int sampleType : {kSampleInt16LE, kSampleFloat32LE}) {
        SCOPED_TRACE(sampleType);
        // Both cases need 400000 data bytes, far beyond the 65536 allowed: 2 channels of 2 bytes
        // or 1 channel of 4 bytes, times 100000 frames.
        EXPECT_EQ(
            writeOnAFullDisk(path, sampleType, testSignal(sampleType == kSampleFloat32LE ? 1 : 2, 100000)),
            kSoundFileShortWrite);
        EXPECT_EQ(readBytes(path), before);
        // No temporary file is left beside it.
        EXPECT_EQ(
            std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()),
            1);
    }
}

TEST(SoundFileWrite, NotANumberIsWrittenAsSilence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both signs of NaN are tried, and 0.5 between them is exact in each of these integer types,
    // so a neighbour's value must survive untouched.
    std::vector<std::vector<float>> signal{{nan, 0.5f, -nan}};
    for (int sampleType : {kSampleInt16LE, kSampleInt24LE, kSampleInt32LE, kSampleUInt8}) {
        SCOPED_TRACE(sampleType);
        auto path = scratchDir() / "nan.wav";
        ASSERT_EQ(writeSignal(path, 44100, sampleType, signal), 0);
        const LoadedSound loaded = loadSound(path.string());
        ASSERT_EQ(loaded.samples.size(), 1u);
        EXPECT_EQ(loaded.samples[0][0], 0.0f);
        EXPECT_EQ(loaded.samples[0][1], 0.5f);
        EXPECT_EQ(loaded.samples[0][2], 0.0f);
    }
}

TEST(SoundFileWrite, OutOfRangeSamplesClipInsteadOfWrapping)
{
    std::vector<std::vector<float>> loud{{1.5f, -1.5f, 1.0f}};
    auto path = scratchDir() / "loud.wav";
    ASSERT_EQ(writeSignal(path, 44100, kSampleInt16LE, loud), 0);
    // Full scale 1.0 would be 32768, one more than 16 bits hold, so it clips to 32767 just as 1.5
    // does; wrapping would turn it into -1.0. The negative side reaches -32768, which is exactly
    // -1.0.
    EXPECT_EQ(loadSound(path.string()).samples[0],
              (std::vector<float>{32767 / 32768.0f, -1.0f, 32767 / 32768.0f}));
}
