/*
 * Checks FLAC decoding from three sides: fixture files against WAV files of the same name, small
 * streams built in memory against known values, and the checksum functions against a bit-at-a-time
 * form. Fixture comparisons with a reference go through loadSound; the in-memory tests pass the
 * bytes of a FlacStreamBuilder to openImage and then call decode, where a later call goes on from
 * where the last one ended. Tests that choose an instruction path ask detectedCpuPath first and
 * leave the wide one out where it is not reported.
 */
#include "AudioTestSupport.h"
#include "FlacStreamBuilder.h"

#include "source/Modules/AudioFile/FlacDecoder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace audiotest;

namespace {
// Compares bit patterns, so 0.0 and -0.0 count as different. The loops follow the sizes of want,
// so got must have at least as many channels and frames; callers assert that first. An empty
// string means no difference.
std::string firstMismatch(const LoadedSound& got, const LoadedSound& want)
{
    for (size_t c = 0; c < want.samples.size(); ++c)
        for (size_t i = 0; i < want.samples[c].size(); ++i)
            if (std::memcmp(&got.samples[c][i], &want.samples[c][i], sizeof(float)) != 0)
                return "channel " + std::to_string(c) + " frame " + std::to_string(i) + ": " +
                       std::to_string(got.samples[c][i]) + " instead of " +
                       std::to_string(want.samples[c][i]);
    return {};
}

struct Decoded
{
    int64_t count = 0;
    std::vector<std::vector<float>> channels;
};

// Fills the buffers with -9.0f, far outside the -1 to 1 range of samples, so places the decoder
// left alone stand out. It allocates wanted floats for each channel, so wanted must stay small
// even when a stream claims a huge total.
Decoded decode(FlacDecoder& decoder, int64_t wanted)
{
    Decoded d;
    d.channels.assign((size_t)decoder.channelCount(), std::vector<float>((size_t)wanted, -9.0f));
    std::vector<float*> arrays;
    for (auto& c : d.channels)
        arrays.push_back(c.data());
    d.count = decoder.decodeFrames(wanted, arrays.data());
    return d;
}

std::vector<int64_t> ramp(int n, int64_t start, int64_t step)
{
    std::vector<int64_t> v((size_t)n);
    for (int i = 0; i < n; ++i)
        v[(size_t)i] = start + i * step;
    return v;
}
}  // namespace

// Every fixture made by the reference encoder decodes to exactly what `flac -d` wrote.
TEST(FlacDecoder, DecodesEncoderOutputExactlyAsTheReferenceDecoder)
{
    auto dir = fixtureDir() / "flac";
    auto cases = manifest(dir / "manifest");
    // Without this check a missing manifest would let the loop run zero times and the test pass.
    ASSERT_FALSE(cases.empty()) << "fixtures missing in " << dir;
    for (const auto& name : cases) {
        SCOPED_TRACE(name);
        LoadedSound flac = loadSound((dir / (name + ".flac")).string());
        LoadedSound reference = loadSound((dir / (name + ".wav")).string());
        ASSERT_EQ(flac.error, 0);
        ASSERT_EQ(reference.error, 0);
        EXPECT_EQ(flac.headerType, kHeaderFlac);
        EXPECT_EQ(flac.rate, reference.rate);
        // These two are assertions and not expectations because the lines after them index both
        // results by the same channels and frames.
        ASSERT_EQ(flac.channels, reference.channels);
        ASSERT_EQ(flac.samples[0].size(), reference.samples[0].size());
        EXPECT_EQ(flac.framesRead, (int64_t)reference.samples[0].size());
        EXPECT_EQ(firstMismatch(flac, reference), "");
    }
}

TEST(FlacDecoder, CommentLinesSetTheLoopOfEitherCase)
{
    LoadedSound s = loadSound((fixtureDir() / "flac" / "comment_loops.flac").string());
    ASSERT_EQ(s.error, 0);
    // The text keeps the spelling of each key, while the loop below is set from one lower-case and
    // one upper-case key.
    EXPECT_NE(s.comment.find("\nloop_start=1000\nLOOP_END=5000\ntitle=Fixture"), std::string::npos)
        << s.comment;
    EXPECT_EQ(s.loopInfo[0], 1000);
    EXPECT_EQ(s.loopInfo[1], 5000);
    EXPECT_EQ(s.loopInfo[6], 1);
}

// Codes the same two channels in four ways and expects the same output each time. At frame 0 left
// is 32767 and right is -32768, so side is 65535 and mid is -1 >> 1 = -1. Undoing mid/side doubles
// mid and puts back the low bit of side, giving -1; then (-1 + 65535) / 2 = 32767 and (-1 - 65535)
// / 2 = -32768.
TEST(FlacDecoder, UndoesEachStereoDecorrelationExactly)
{
    // Left 100.., right -50..; the side channel needs the 17th bit at full scale.
    const int n = 64;
    auto left = ramp(n, 32767, -1000);
    auto right = ramp(n, -32768, 1000);
    std::vector<int64_t> side(n), mid(n);
    for (int i = 0; i < n; ++i) {
        side[(size_t)i] = left[(size_t)i] - right[(size_t)i];
        mid[(size_t)i] = (left[(size_t)i] + right[(size_t)i]) >> 1;
    }
    // Halving the sum drops its lowest bit, which equals the lowest bit of side. An even side
    // would not show whether the decoder puts that bit back.
    ASSERT_TRUE(side[0] & 1) << "the mid/side case needs an odd side value";

    struct Case
    {
        int assignment;
        // The lists stand in coded order, so assignment 9 has the side channel first.
        std::vector<int64_t> first, second;
    } cases[] = {{1, left, right}, {8, left, side}, {9, side, right}, {10, mid, side}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment);
        FlacStreamBuilder b(44100, 2, 16, n);
        FlacFrame f;
        f.blockSize = n;
        f.assignment = c.assignment;
        f.subframes = {c.first, c.second};
        b.addFrame(f);
        auto decoder = FlacDecoder::openImage(b.build());
        ASSERT_TRUE(decoder);
        Decoded d = decode(*decoder, n);
        ASSERT_EQ(d.count, n);
        for (int i = 0; i < n; ++i) {
            // Exact comparison works here because a 16-bit integer fits a float and dividing by a
            // power of two does not round it.
            ASSERT_EQ(d.channels[0][(size_t)i], (float)left[(size_t)i] / 32768.0f) << i;
            ASSERT_EQ(d.channels[1][(size_t)i], (float)right[(size_t)i] / 32768.0f) << i;
        }
    }
}

TEST(FlacDecoder, VariableBlockSizesWithSampleNumbersAndNoTotal)
{
    // Frames of 10, 300 and 5000 samples numbered by their first sample; STREAMINFO
    // gives no total and no maximum block size, so both come from the frames.
    FlacStreamBuilder b(48000, 1, 16, 0, 0);
    const int sizes[] = {10, 300, 5000};
    // The frames start at samples 0, 10 and 310. Since these are below 1000, the ramps join into
    // one run in which sample i has the value i, so a lost, repeated or misplaced frame changes
    // the values.
    uint64_t first = 0;
    std::vector<int64_t> all;
    for (int size : sizes) {
        FlacFrame f;
        f.blockSize = size;
        f.variable = true;
        f.number = first;
        f.subframes = {ramp(size, (int64_t)first % 1000, 1)};
        all.insert(all.end(), f.subframes[0].begin(), f.subframes[0].end());
        b.addFrame(f);
        first += (uint64_t)size;
    }
    auto decoder = FlacDecoder::openImage(b.build());
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->totalSamples(), 5310);
    Decoded d = decode(*decoder, 5310);
    ASSERT_EQ(d.count, 5310);
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(d.channels[0][i], (float)all[i] / 32768.0f) << i;
}

TEST(FlacDecoder, FrameScanIsNotFooledByAByteFFBeforeASyncCode)
{
    // With a total of 0 in STREAMINFO, the 100 expected at the end has to come from finding the
    // frame.
    FlacStreamBuilder b(44100, 1, 16, 0, 0);
    FlacFrame f;
    f.blockSize = 100;
    f.subframes = {ramp(100, 0, 3)};
    b.addFrame(f);
    auto image = b.build();
    // Put a 0xFF byte right before the frame: the sync code still starts one byte later.
    size_t frameStart = image.size() - 0;
    // The search starts behind the 4-byte marker. A frame with fixed block size begins with FF F8:
    // 14 sync bits, a zero bit and a zero for the blocking strategy. If none is found, frameStart
    // stays at the image size and the assertion below fails.
    for (size_t i = 4; i + 1 < image.size(); ++i)
        if (image[i] == 0xFF && image[i + 1] == 0xF8) {
            frameStart = i;
            break;
        }
    ASSERT_LT(frameStart, image.size());
    // The bytes now read FF FF F8. A scan that takes the first two as a failed match and skips
    // both would miss the real start.
    image.insert(image.begin() + (long)frameStart, 0xFF);
    auto decoder = FlacDecoder::openImage(image);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->totalSamples(), 100);
}

// Each case has a good frame of 100 samples and then one that cannot be decoded as part of the
// stream. The stream announces 200 samples and 200 are asked for, but the count must be 100 and
// the last good sample of the second channel must be intact.
TEST(FlacDecoder, StopsAtAFrameThatChangesTheStreamAndKeepsWhatCameBefore)
{
    struct Case
    {
        const char* name;
        int rateCode;
        int rateExtra;
        int assignment;
        bool badPartition;
    } cases[] = {
        {"rate changed", 13, 22050, 1, false},
        {"channels changed", 0, 0, 0, false},
        {"partitions do not divide the block", 0, 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlacStreamBuilder b(44100, 2, 16, 200);
        FlacFrame good;
        good.blockSize = 100;
        good.assignment = 1;
        good.subframes = {ramp(100, 0, 1), ramp(100, 0, -1)};
        b.addFrame(good);
        FlacFrame bad = good;
        // With fixed block sizes the number counts frames, so the second frame is 1.
        bad.number = 1;
        bad.rateCode = c.rateCode;
        bad.rateExtra = c.rateExtra;
        bad.assignment = c.assignment;
        bad.badPartitionOrder = c.badPartition;
        // Assignment 0 means one channel, and the builder writes one subframe per list, so the
        // second list has to go.
        if (c.assignment == 0)
            bad.subframes.resize(1);
        b.addFrame(bad);
        auto decoder = FlacDecoder::openImage(b.build());
        ASSERT_TRUE(decoder);
        // The capture starts after openImage, so the exact comparison below sees just what
        // decoding prints.
        testing::internal::CaptureStderr();
        Decoded d = decode(*decoder, 200);
        std::string messages = testing::internal::GetCapturedStderr();
        EXPECT_EQ(d.count, 100);
        EXPECT_EQ(d.channels[1][99], -99.0f / 32768.0f);
        if (c.badPartition) {
            EXPECT_EQ(messages, "Block size not divisible by partitions\n");
        }
    }
}

// Three frames start at -50, -49 and -48. The first call takes -50 to -21 and the second begins at
// -20. The 70 samples left of frame 0 fill places 0 to 69, so place 70 holds the first value of
// frame 1, -49. In all 300 - 30 = 270 samples are left.
TEST(FlacDecoder, AskingForLessThanAFrameKeepsTheRestForTheNextCall)
{
    FlacStreamBuilder b(44100, 1, 8, 300);
    for (int i = 0; i < 3; ++i) {
        FlacFrame f;
        f.blockSize = 100;
        f.number = (uint64_t)i;
        f.subframes = {ramp(100, -50 + i, 1)};
        b.addFrame(f);
    }
    auto decoder = FlacDecoder::openImage(b.build());
    ASSERT_TRUE(decoder);
    Decoded first = decode(*decoder, 30);
    EXPECT_EQ(first.count, 30);
    EXPECT_EQ(first.channels[0][29], -21.0f / 128.0f);
    // The next call goes on with the rest of that frame.
    Decoded second = decode(*decoder, 300);
    EXPECT_EQ(second.count, 270);
    EXPECT_EQ(second.channels[0][0], -20.0f / 128.0f);
    EXPECT_EQ(second.channels[0][70], -49.0f / 128.0f);
}

TEST(FlacDecoder, CommentBlocksJoinIntoOneText)
{
    // The stream has no frames at all; opening it needs just the metadata.
    FlacStreamBuilder b(44100, 1, 16, 0);
    b.addComments("vendor one", {"a=1", "b=2"});
    b.addComments("vendor two", {"c=3"});
    auto decoder = FlacDecoder::openImage(b.build());
    ASSERT_TRUE(decoder);
    // Vendor strings are part of the text, and the newline stands between entries, not after the
    // last one.
    EXPECT_EQ(decoder->commentText(), "vendor one\na=1\nb=2\nvendor two\nc=3");
}

TEST(FlacDecoder, RejectsStreamsWithoutUsableProperties)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> image;
    } cases[] = {
        {"empty", {}},
        {"wrong marker", {'R', 'I', 'F', 'F', 0, 0, 0, 0}},
        {"zero rate", FlacStreamBuilder(0, 1, 16, 0).build()},
        {"three bits", FlacStreamBuilder(44100, 1, 3, 0).build()},
        {"no metadata", {'f', 'L', 'a', 'C'}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        // An assertion here would leave the test with the capture still open, and the next capture
        // could not start; an expectation goes on to the line that ends it.
        EXPECT_FALSE(FlacDecoder::openImage(c.image));
        testing::internal::GetCapturedStderr();
    }
}

TEST(FlacDecoder, ClaimedTotalStaysAClaim)
{
    // 2^36 - 1 samples claimed by a stream of one frame: the claim is kept, and decoding
    // delivers what is there.
    FlacStreamBuilder b(44100, 1, 16, (1ull << 36) - 1);
    FlacFrame f;
    f.blockSize = 100;
    f.subframes = {ramp(100, 0, 1)};
    b.addFrame(f);
    auto decoder = FlacDecoder::openImage(b.build());
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->totalSamples(), (int64_t(1) << 36) - 1);
    // Asks for 1000 and not for the claimed total, because decode allocates as many floats as it
    // is asked for.
    EXPECT_EQ(decode(*decoder, 1000).count, 100);
}

namespace {
// One bit at a time, straight from the polynomials: the slow form the table-driven checksums
// must equal.
unsigned bitwiseCrc(const std::vector<uint8_t>& bytes, int width, unsigned polynomial)
{
    // For width 8, top is 0x80 and mask is 0xFF. The register starts at 0 and nothing is inverted
    // at the end, which is why a checksum can be continued from the result of an earlier part.
    const unsigned top = 1u << (width - 1);
    const unsigned mask = (1u << width) - 1;
    unsigned crc = 0;
    for (uint8_t byte : bytes) {
        crc ^= (unsigned)byte << (width - 8);
        // When the top bit is set, the shift pushes it out and the polynomial is folded in; the
        // mask drops the bit pushed out. With width 8 and polynomial 0x07, the byte 0x80 becomes
        // 0x07 after one step and 0x89 after eight.
        for (int b = 0; b < 8; ++b)
            crc = ((crc & top) ? (crc << 1) ^ polynomial : crc << 1) & mask;
    }
    return crc;
}
}  // namespace

// The published check values of both checksums, and every length from 0 to 40 bytes at every
// alignment, whole and split in two calls, against the bit-at-a-time form.
TEST(FlacDecoder, ChecksumsMatchTheirPolynomials)
{
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(flacCrc8(check, sizeof check), 0xF4);
    EXPECT_EQ(flacCrc16(check, sizeof check), 0xFEE8);

    std::vector<uint8_t> data(48);
    // The fixed seed gives the same bytes in every run. The top byte is taken because the low bits
    // of such a generator repeat after short periods.
    uint32_t seed = 12345;
    for (auto& b : data) {
        seed = seed * 1664525u + 1013904223u;
        b = (uint8_t)(seed >> 24);
    }
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t length = 0; offset + length <= 40; ++length) {
            const uint8_t* bytes = data.data() + offset;
            std::vector<uint8_t> slice(bytes, bytes + length);
            const unsigned want8 = bitwiseCrc(slice, 8, 0x07);
            const unsigned want16 = bitwiseCrc(slice, 16, 0x8005);
            SCOPED_TRACE("offset " + std::to_string(offset) + " length " + std::to_string(length));
            EXPECT_EQ(flacCrc8(bytes, length), want8);
            EXPECT_EQ(flacCrc16(bytes, length), want16);
            // Lengths 0 to 2 give a split of 0, so continuing from an empty first part is covered
            // as well.
            const size_t split = length / 3;
            // The inner call runs first and its result is the starting value for the second part.
            EXPECT_EQ(flacCrc8(bytes + split, length - split, flacCrc8(bytes, split)), want8);
            EXPECT_EQ(flacCrc16(bytes + split, length - split, flacCrc16(bytes, split)), want16);
        }
}

// The frame checksum on both paths over runs long enough for the folded form: every length around
// its 16- and 64-byte steps, at four alignments, whole and continued from a split.
TEST(FlacDecoder, FrameChecksumIsTheSameOnBothPathsForLongRuns)
{
    std::vector<uint8_t> data(4200);
    uint32_t seed = 99;
    for (auto& b : data) {
        seed = seed * 1664525u + 1013904223u;
        b = (uint8_t)(seed >> 24);
    }
    std::vector<size_t> lengths;
    for (size_t length = 120; length <= 200; ++length)
        lengths.push_back(length);
    // The longest run still fits at the largest offset: 3 + 4196 = 4199 of 4200 bytes.
    for (size_t length : {255, 256, 257, 1000, 4099, 4196})
        lengths.push_back(length);
    for (CpuPath path : {CpuPath::Baseline, CpuPath::Avx2}) {
        if (path == CpuPath::Avx2 && detectedCpuPath() != CpuPath::Avx2)
            continue;
        for (size_t offset = 0; offset < 4; ++offset)
            for (size_t length : lengths) {
                const uint8_t* bytes = data.data() + offset;
                const unsigned want = bitwiseCrc(std::vector<uint8_t>(bytes, bytes + length), 16, 0x8005);
                SCOPED_TRACE("path " + std::to_string((int)path) + " offset " + std::to_string(offset) +
                             " length " + std::to_string(length));
                ASSERT_EQ(flacCrc16(bytes, length, 0, path), want);
                // A length of 120 splits into 24 and 96, so the second part starts from a checksum
                // already under way and both parts use the path under test.
                const size_t split = length / 5;
                ASSERT_EQ(flacCrc16(bytes + split, length - split, flacCrc16(bytes, split, 0, path), path),
                          want);
            }
    }
}

// Every fixture decodes to the same samples on the baseline path as on the detected one (the
// reference comparison above runs on the detected path).
TEST(FlacDecoder, BothInstructionPathsDecodeEveryFixtureAlike)
{
    if (detectedCpuPath() != CpuPath::Avx2)
        GTEST_SKIP() << "this processor has the baseline path only";
    auto dir = fixtureDir() / "flac";
    auto cases = manifest(dir / "manifest");
    ASSERT_FALSE(cases.empty()) << "fixtures missing in " << dir;
    for (const auto& name : cases) {
        SCOPED_TRACE(name);
        std::vector<Decoded> decoded;
        for (CpuPath path : {CpuPath::Baseline, CpuPath::Avx2}) {
            // Each path gets a decoder of its own, since decoding moves through the stream. The
            // path is set before the first decode, so the whole stream runs on it.
            auto decoder = FlacDecoder::openImage(readBytes(dir / (name + ".flac")));
            ASSERT_TRUE(decoder);
            decoder->setCpuPath(path);
            decoded.push_back(decode(*decoder, decoder->totalSamples()));
        }
        EXPECT_EQ(decoded[0].count, decoded[1].count);
        // Compares the full buffers, including any -9.0f left where a decoder stopped early.
        EXPECT_TRUE(decoded[0].channels == decoded[1].channels);
    }
}
