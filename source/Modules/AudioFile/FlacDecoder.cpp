/*
 * Decodes a FLAC stream held whole in memory into float channels. Opening loads the image, reads
 * the metadata blocks and, if the stream gives no total, counts samples by scanning for frame
 * headers. decodeFrames then takes one frame at a time: header, one subframe per channel, CRC-16.
 * The checked block stays pending in the channel buffers, and servePending converts as much of it
 * as the caller still wants, so a block can span several calls. Parsing shares one bit
 * accumulator, and an overrun flag that stays set until the read position is set again.
 */
#include "source/Modules/AudioFile/FlacDecoder.h"

#include "source/Modules/AudioFile/FlacPrediction.h"

#include <algorithm>
#include <array>
#include <utility>
#include <bit>
#include <type_traits>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {
// Slicing tables: row k maps a byte to its contribution to the CRC when k more bytes follow it,
// so eight bytes are folded in with eight independent lookups.
constexpr int kCrcSlices = 8;

// Polynomial 0x07, most significant bit first. The working value is not masked, as the test looks
// at bit 7 alone and the final cast drops what was shifted above it. Entry 1 of row 0 becomes
// 0x07.
constexpr std::array<std::array<uint8_t, 256>, kCrcSlices> makeCrc8Tables()
{
    std::array<std::array<uint8_t, 256>, kCrcSlices> tables{};
    for (int i = 0; i < 256; ++i) {
        unsigned crc = (unsigned)i;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) : (crc << 1);
        tables[0][(size_t)i] = (uint8_t)crc;
    }
    // One more zero byte after a value is one more pass through row 0, so each row follows from
    // the one before.
    for (int k = 1; k < kCrcSlices; ++k)
        for (int i = 0; i < 256; ++i)
            tables[(size_t)k][(size_t)i] = tables[0][tables[(size_t)k - 1][(size_t)i]];
    return tables;
}

constexpr std::array<std::array<uint16_t, 256>, kCrcSlices> makeCrc16Tables()
{
    std::array<std::array<uint16_t, 256>, kCrcSlices> tables{};
    for (int i = 0; i < 256; ++i) {
        // The byte enters at the top of the 16-bit register. For byte 1, seven shifts give 0x8000
        // and the eighth brings in the polynomial, so the entry is 0x8005.
        unsigned crc = (unsigned)i << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x8005) : (crc << 1);
        tables[0][(size_t)i] = (uint16_t)crc;
    }
    for (int k = 1; k < kCrcSlices; ++k)
        for (int i = 0; i < 256; ++i) {
            // Appending a zero byte moves the low byte up and sends the high byte through row 0.
            unsigned previous = tables[(size_t)k - 1][(size_t)i];
            tables[(size_t)k][(size_t)i] = (uint16_t)(((previous & 0xFF) << 8) ^ tables[0][previous >> 8]);
        }
    return tables;
}

// Built at compile time, so concurrent first use needs no guard.
constexpr auto kCrc8Tables = makeCrc8Tables();
constexpr auto kCrc16Tables = makeCrc16Tables();

// Codes 0, 6 and 7 hold zero because parseFrameHeader handles them before the lookup: 0 is
// refused, 6 and 7 read the size from the header.
constexpr int kBlockSizes[16] = {0,   192, 576,  1152, 2304, 4608, 0,     0,
                                 256, 512, 1024, 2048, 4096, 8192, 16384, 32768};
// Code 0 takes the stream's rate, and codes from 12 up are handled outside the table.
constexpr int kSampleRates[12] = {0,     88200, 176400, 192000, 8000,  16000,
                                  22050, 24000, 32000,  44100,  48000, 96000};
// Code 0 takes the stream's depth; -1 marks the reserved code.
constexpr int kSampleSizes[8] = {0, 8, 12, -1, 16, 20, 24, 32};

struct FrameHeader
{
    int blockSize = 0;
    int sampleRate = 0;
    int channelAssignment = 0;
    int bitsPerSample = 0;
    bool variableBlocks = false;
    // Counts frames when the block size is fixed and gives the first sample's number when it
    // varies.
    uint64_t number = 0;
};

int channelsOfAssignment(int assignment)
{
    // Assignments 0 to 7 are one to eight independent channels; 8 to 10 are the coded stereo
    // pairs.
    return assignment < 8 ? assignment + 1 : 2;
}

// Two's-complement arithmetic in the sample type's width without signed overflow.
template <typename S>
inline S wrapAdd(S a, S b)
{
    using U = std::make_unsigned_t<S>;
    return (S)((U)a + (U)b);
}
template <typename S>
inline S wrapSub(S a, S b)
{
    using U = std::make_unsigned_t<S>;
    return (S)((U)a - (U)b);
}
template <typename S>
inline S wrapShl(S a, int n)
{
    using U = std::make_unsigned_t<S>;
    return (S)((U)a << n);
}
}  // namespace

uint8_t flacCrc8(const uint8_t* bytes, size_t count, uint8_t crc)
{
    // The running value is folded into the first byte of each group of eight. That byte has seven
    // more after it, hence row 7.
    const auto& t = kCrc8Tables;
    for (; count >= 8; bytes += 8, count -= 8)
        crc = (uint8_t)(t[7][crc ^ bytes[0]] ^ t[6][bytes[1]] ^ t[5][bytes[2]] ^ t[4][bytes[3]] ^
                        t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]]);
    for (; count > 0; ++bytes, --count)
        crc = t[0][crc ^ *bytes];
    return crc;
}

namespace {
uint16_t crc16Sliced(const uint8_t* bytes, size_t count, uint16_t crc)
{
    const auto& t = kCrc16Tables;
    unsigned c = crc;
    // The 16-bit running value overlaps two message bytes, so it is folded into the first two of
    // each group.
    for (; count >= 8; bytes += 8, count -= 8)
        c = t[7][(c >> 8) ^ bytes[0]] ^ t[6][(c & 0xFF) ^ bytes[1]] ^ t[5][bytes[2]] ^ t[4][bytes[3]] ^
            t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
    for (; count > 0; ++bytes, --count)
        c = ((c & 0xFF) << 8) ^ t[0][(c >> 8) ^ *bytes];
    return (uint16_t)c;
}

#if defined(__x86_64__) && defined(__GNUC__)
// x^n modulo the CRC-16 polynomial x^16 + x^15 + x^2 + 1, bit i holding the coefficient of x^i.
constexpr uint64_t crc16PowerOfX(int n)
{
    // Multiplies by x one step at a time and reduces whenever bit 16 appears. For n = 16 the
    // result is 0x8005.
    uint32_t r = 1;
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000)
            r ^= 0x18005;
    }
    return r;
}

// Folding by carry-less multiplication: the message read in 16-byte blocks, most significant byte
// first, is a polynomial; a 128-bit remainder X followed by n more bits is X * x^n + rest, and
// X * x^n is congruent to X_high * (x^(n+64) mod P) + X_low * (x^n mod P), which fits in 128 bits
// again. Four remainders run side by side over 64 bytes; they are folded into one, and the table
// takes the last 16-byte block it stands for and the bytes after it.
#define FLAC_CLMUL_TARGET __attribute__((target("pclmul,ssse3")))

FLAC_CLMUL_TARGET inline __m128i reverseBytes(__m128i x)
{
    // Puts the first message byte in the most significant place, as the polynomial reading needs.
    // Applied twice it restores the order, which the end of crc16Folded uses.
    return _mm_shuffle_epi8(x, _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

FLAC_CLMUL_TARGET inline __m128i load(const uint8_t* p)
{
    return reverseBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The high half times the low constant (x^(n+64) mod P), the low half times the high one (x^n mod P).
FLAC_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x01), _mm_clmulepi64_si128(x, k, 0x10));
}

// Needs at least 64 bytes, since the first four blocks are loaded without a test. flacCrc16 calls
// it from 128 bytes up.
FLAC_CLMUL_TARGET uint16_t crc16Folded(const uint8_t* bytes, size_t count, uint16_t crc)
{
    // Each of the four remainders jumps 64 bytes, or 512 bits, per round, so the constants are for
    // 512 and 512 + 64. Neighbouring blocks lie 128 bits apart, which gives 128 and 192.
    const __m128i by512 = _mm_set_epi64x((long long)crc16PowerOfX(512), (long long)crc16PowerOfX(576));
    const __m128i by128 = _mm_set_epi64x((long long)crc16PowerOfX(128), (long long)crc16PowerOfX(192));
    // A starting value is the same as that value added to the first two bytes.
    __m128i x0 = _mm_xor_si128(load(bytes), _mm_slli_si128(_mm_cvtsi32_si128(crc), 14));
    __m128i x1 = load(bytes + 16);
    __m128i x2 = load(bytes + 32);
    __m128i x3 = load(bytes + 48);
    bytes += 64;
    count -= 64;
    for (; count >= 64; bytes += 64, count -= 64) {
        x0 = _mm_xor_si128(fold(x0, by512), load(bytes));
        x1 = _mm_xor_si128(fold(x1, by512), load(bytes + 16));
        x2 = _mm_xor_si128(fold(x2, by512), load(bytes + 32));
        x3 = _mm_xor_si128(fold(x3, by512), load(bytes + 48));
    }
    // x0 covers the earliest block, so the remainders are folded forward in message order, each
    // into the block that follows it.
    x1 = _mm_xor_si128(fold(x0, by128), x1);
    x2 = _mm_xor_si128(fold(x1, by128), x2);
    x3 = _mm_xor_si128(fold(x2, by128), x3);
    for (; count >= 16; bytes += 16, count -= 16)
        x3 = _mm_xor_si128(fold(x3, by128), load(bytes));
    alignas(16) uint8_t block[16];
    // The remaining 16 bytes have the same CRC as all the message folded so far. They start from 0
    // because the caller's crc already went into x0; fewer than 16 bytes are left for the outer
    // call.
    _mm_store_si128(reinterpret_cast<__m128i*>(block), reverseBytes(x3));
    return crc16Sliced(bytes, count, crc16Sliced(block, 16, 0));
}
#endif
}  // namespace

// Both ways give the same value. The Avx2 path must not be chosen on a processor without the
// pclmul and ssse3 instructions that crc16Folded is built for.
uint16_t flacCrc16(const uint8_t* bytes, size_t count, uint16_t crc, CpuPath path)
{
#if defined(__x86_64__) && defined(__GNUC__)
    // Below a few blocks the table is as quick.
    if (path == CpuPath::Avx2 && count >= 128)
        return crc16Folded(bytes, count, crc);
#endif
    return crc16Sliced(bytes, count, crc);
}

// ---- bit reader ----

void FlacDecoder::refill()
{
    if (bits_ <= 56 && pos_ + 8 <= image_.size()) {
        // Whole bytes at once; the low bits beyond bits_ may hold the start of the next
        // byte, which the next refill writes again with the same value.
        uint64_t word;
        std::memcpy(&word, image_.data() + pos_, 8);
        word = __builtin_bswap64(word);
        acc_ |= word >> bits_;
        // Takes as many whole bytes as keep the count at 63 or less: from 0 bits it adds 7 bytes
        // for 56, from 5 bits it reaches 61, and from 56 it adds none.
        int bytes = (63 - bits_) >> 3;
        pos_ += (size_t)bytes;
        bits_ += bytes * 8;
        return;
    }
    // Near the end of the image bytes are taken singly. This loop can fill the accumulator to 64
    // bits, which the Rice decoder has to allow for.
    while (bits_ <= 56 && pos_ < image_.size()) {
        acc_ |= (uint64_t)image_[pos_++] << (56 - bits_);
        bits_ += 8;
    }
}

// A refill leaves at least 56 bits while data lasts, so n must not exceed 56; the widest read here
// is 36. Running out of data sets overrun_ and empties the accumulator, and callers test the flag
// after a group of reads instead of after each one.
uint64_t FlacDecoder::readBits(int n)
{
    if (n <= 0)
        return 0;
    if (bits_ < n) {
        refill();
        if (bits_ < n) {
            overrun_ = true;
            uint64_t value = peekedBits(n);
            acc_ = 0;
            bits_ = 0;
            return value;
        }
    }
    uint64_t value = peekedBits(n);
    skipBits(n);
    return value;
}

int64_t FlacDecoder::readSigned(int n)
{
    uint64_t value = readBits(n);
    // Moves the field's sign bit to the top and shifts it back arithmetically: five bits 11110
    // give -2. n must be at least 1, because a shift by 64 is undefined.
    int shift = 64 - n;
    return (int64_t)(value << shift) >> shift;
}

// Counts zero bits up to the next one bit and consumes that bit too: 0001 returns 3 and uses four
// bits. If the data ends first, overrun_ is set and the zeros seen so far are returned.
uint32_t FlacDecoder::readUnary()
{
    uint32_t zeros = 0;
    for (;;) {
        // The test for an empty accumulator comes first because it would otherwise shift by 64. A
        // run of zeros that fills the accumulator is added up and continued after a refill.
        if (bits_ == 0 || (acc_ >> (64 - bits_)) == 0) {
            zeros += (uint32_t)bits_;
            acc_ = 0;
            bits_ = 0;
            refill();
            if (bits_ == 0) {
                overrun_ = true;
                return zeros;
            }
            continue;
        }
        int lead = std::countl_zero(acc_);
        if (lead >= bits_) {
            zeros += (uint32_t)bits_;
            acc_ = 0;
            bits_ = 0;
            continue;
        }
        zeros += (uint32_t)lead;
        skipBits(lead + 1);
        return zeros;
    }
}

// Works in whole bytes, clamps to the end of the image and clears the overrun flag, so a failed
// parse does not affect what is read next.
void FlacDecoder::setReadPosition(size_t bytePosition)
{
    pos_ = std::min(bytePosition, image_.size());
    acc_ = 0;
    bits_ = 0;
    overrun_ = false;
    // Decoding from a new position starts a new count, without the last block's remainder.
    pendingCount_ = 0;
    decodedSamples_ = 0;
}

// Returns false so that callers can report and leave in one statement.
bool FlacDecoder::fail(const char* message)
{
    std::fputs(message, stderr);
    return false;
}

namespace {
// Declared ahead because readMetadata needs it for counting samples.
bool parseFrameHeader(FlacDecoder& d, size_t frameStart, const std::vector<uint8_t>& image, int streamRate,
                      int streamChannels, int streamBits, bool verbose, FrameHeader& h);
}

// ---- opening ----

std::unique_ptr<FlacDecoder> FlacDecoder::open(std::FILE* file)
{
    if (!file)
        return nullptr;
    if (fseeko(file, 0, SEEK_END) != 0)
        return nullptr;
    const off_t size = ftello(file);
    std::rewind(file);
    if (size <= 0)
        return nullptr;
    if (size > kMaxImageBytes) {
        std::fprintf(stderr, "FLAC file of %lld bytes is larger than %lld\n", (long long)size,
                     (long long)kMaxImageBytes);
        return nullptr;
    }
    // Covers openImage as well, so a failed allocation of the channel buffers also ends in a null
    // result. The file is not closed here; that stays with the caller.
    try {
        std::vector<uint8_t> image((size_t)size);
        size_t got = std::fread(image.data(), 1, image.size(), file);
        // A short read shrinks the image to what arrived.
        image.resize(got);
        return openImage(std::move(image));
    } catch (const std::bad_alloc&) {
        std::fputs("Out of memory reading FLAC file\n", stderr);
        return nullptr;
    }
}

std::unique_ptr<FlacDecoder> FlacDecoder::openImage(std::vector<uint8_t> image)
{
    if (image.empty())
        return nullptr;
    std::unique_ptr<FlacDecoder> decoder(new FlacDecoder());
    decoder->image_ = std::move(image);
    // A decoder whose metadata fails is destroyed here, so callers get either a usable one or
    // null.
    if (!decoder->readMetadata())
        return nullptr;
    return decoder;
}

bool FlacDecoder::readMetadata()
{
    // The four bytes are the ASCII marker fLaC.
    if (readBits(32) != 0x664C6143u || overrun_) {
        std::fputs("wrong header", stderr);
        return false;
    }
    bool last = false;
    while (!last && readPosition() + 4 <= image_.size()) {
        last = readBits(1) != 0;
        int type = (int)readBits(7);
        size_t length = (size_t)readBits(24);
        size_t blockStart = readPosition();
        size_t blockEnd = blockStart + length;
        // A block may claim more than the image holds. That is an error for STREAMINFO; another
        // block is cut at the end of the image and the loop stops.
        if (blockEnd > image_.size()) {
            if (type == 0)
                return fail("Truncated STREAMINFO\n");
            blockEnd = image_.size();
            last = true;
        }
        if (type == 0) {
            // The fields read below take 18 of the 34 bytes; the jump to blockEnd skips the rest.
            if (length < 34)
                return fail("Truncated STREAMINFO\n");
            readBits(16);  // minimum block size
            maxBlockSize_ = (int)readBits(16);
            readBits(24);
            readBits(24);
            sampleRate_ = (int)readBits(20);
            // Channels and depth are stored less one, so three bits give 1 to 8 channels and five
            // bits give up to 32 bits per sample.
            channels_ = (int)readBits(3) + 1;
            bitsPerSample_ = (int)readBits(5) + 1;
            totalSamples_ = (int64_t)readBits(36);
            if (sampleRate_ == 0)
                return fail("Invalid zero samplerate\n");
            if (bitsPerSample_ < 4) {
                std::fprintf(stderr, "Invalid bit depth: %d\n", bitsPerSample_);
                return false;
            }
            hasStreamInfo_ = true;
        } else if (type == 4) {
            // The first entry is the vendor string, followed by the number of comments. These
            // integers are little-endian, unlike the rest of the stream, hence the byte swap.
            if (readComment(blockEnd)) {
                uint32_t count = __builtin_bswap32((uint32_t)readBits(32));
                // The count comes from the file, so the loop also stops at the first entry that
                // does not fit in the block.
                for (uint32_t i = 0; i < count && !overrun_; ++i)
                    if (!readComment(blockEnd))
                        break;
            }
        }
        // Goes to the block's end however much was read, which also passes over block types not
        // handled here.
        setReadPosition(blockEnd);
    }
    if (!hasStreamInfo_)
        return fail("Missing STREAMINFO\n");

    size_t firstFrame = readPosition();
    // The total is a claim: a silent block of 65,535 samples codes in a few bytes, so the size of
    // the stream says nothing about it. Nothing is sized from it.
    if (totalSamples_ == 0) {
        // Count the samples of every frame whose header holds up: sync code, the stream's
        // rate and channel count, a matching CRC-8 and the expected frame or sample number.
        uint64_t frames = 0;
        for (size_t i = firstFrame; i + 1 < image_.size(); ++i) {
            // A quick test for the sync code before the full parse. The mask leaves out the lowest
            // bit, which tells fixed from variable block sizes.
            if (image_[i] != 0xFF || (image_[i + 1] & 0xFE) != 0xF8)
                continue;
            setReadPosition(i);
            FrameHeader h;
            if (!parseFrameHeader(*this, i, image_, sampleRate_, channels_, bitsPerSample_, false, h))
                continue;
            // Audio data can look like a header, so the number must continue the sequence. After
            // two blocks of 4096 the next must be frame 2, or sample 8192 when block sizes vary.
            if (h.number != (h.variableBlocks ? (uint64_t)totalSamples_ : frames))
                continue;
            totalSamples_ += h.blockSize;
            ++frames;
        }
    }
    // The scan moved the read position; decoding has to start at the first frame.
    setReadPosition(firstFrame);

    // Without a maximum block size the buffers start from the total, capped at kMaxBlockSize.
    // decodeFrameSamples enlarges them if a block needs more.
    int bufferSize = maxBlockSize_ > 0
                         ? maxBlockSize_
                         : (int)std::min<int64_t>(std::max<int64_t>(totalSamples_, 1), kMaxBlockSize);
    // Both sets get one entry per channel, although just one receives storage here. A frame may
    // state a depth other than the stream's and so need the other set.
    narrowBuffers_.assign((size_t)channels_, {});
    channelBuffers_.assign((size_t)channels_, {});
    if (bitsPerSample_ <= 24)
        narrowBuffers_.assign((size_t)channels_, std::vector<int32_t>((size_t)bufferSize));
    else
        channelBuffers_.assign((size_t)channels_, std::vector<int64_t>((size_t)bufferSize));
    return true;
}

bool FlacDecoder::readComment(size_t blockEnd)
{
    uint32_t length = __builtin_bswap32((uint32_t)readBits(32));
    size_t start = readPosition();
    // start is compared first, so that the subtraction cannot wrap below zero.
    if (overrun_ || start > blockEnd || length > blockEnd - start)
        return false;
    if (hasComment_)
        comment_ += '\n';
    comment_.append(reinterpret_cast<const char*>(image_.data() + start), length);
    hasComment_ = true;
    setReadPosition(start + length);
    return true;
}

// ---- frame headers ----

namespace {
// Parses the frame header at the decoder's read position. With verbose set, every problem
// is written to the error stream.
bool parseFrameHeader(FlacDecoder& d, size_t frameStart, const std::vector<uint8_t>& image, int streamRate,
                      int streamChannels, int streamBits, bool verbose, FrameHeader& h)
{
    // Silent during the scan, where a failed candidate is normal.
    auto bad = [verbose](const char* message) {
        if (verbose)
            std::fputs(message, stderr);
        return false;
    };
    uint64_t sync = d.readBits(14);
    if (sync != 0x3FFE) {
        if (verbose)
            std::fprintf(stderr, "Not a frame header: %02x\n", (unsigned)sync);
        return false;
    }
    if (d.readBits(1))
        return bad("Reserved bit is set\n");
    h.variableBlocks = d.readBits(1) != 0;
    int blockCode = (int)d.readBits(4);
    int rateCode = (int)d.readBits(4);
    h.channelAssignment = (int)d.readBits(4);
    int sizeCode = (int)d.readBits(3);
    if (d.readBits(1))
        return bad("Reserved bit is set\n");

    uint64_t first = d.readBits(8);
    // The number has a UTF-8 style length prefix: the leading ones of the first byte tell how many
    // bytes follow, each adding six bits. C4 80 has one extra byte, so 4 shifted by six gives 256.
    int extra = 0;
    if (first >= 0xC0)
        extra = std::countl_one((uint8_t)first) - 1;
    uint64_t number = first & (0x7Fu >> (extra ? extra + 1 : 0));
    for (int i = 0; i < extra; ++i)
        number = (number << 6) | (d.readBits(8) & 0x3F);
    h.number = number;

    if (blockCode == 0)
        return bad("Reserved blocksize\n");
    // An explicit size, stored less one, comes straight after the number, and an explicit rate
    // after that. These two steps must keep their order.
    if (blockCode == 6)
        h.blockSize = (int)d.readBits(8) + 1;
    else if (blockCode == 7)
        h.blockSize = (int)d.readBits(16) + 1;
    else
        h.blockSize = kBlockSizes[blockCode];

    if (rateCode == 0)
        h.sampleRate = streamRate;
    else if (rateCode < 12)
        h.sampleRate = kSampleRates[rateCode];
    else if (rateCode == 12)
        h.sampleRate = (int)d.readBits(8) * 1000;
    else if (rateCode == 13)
        h.sampleRate = (int)d.readBits(16);
    else if (rateCode == 14)
        h.sampleRate = (int)d.readBits(16) * 10;
    else
        h.sampleRate = -1;
    // Also refuses rate code 15, whose -1 cannot equal the stream's nonzero rate.
    if (h.sampleRate != streamRate)
        return bad("Unsupported: samplerate changed\n");

    if (h.channelAssignment > 10)
        return bad("Reserved channel assignment\n");
    // This guarantees two channel buffers for assignments 8 to 10, which convertPending relies on.
    if (channelsOfAssignment(h.channelAssignment) != streamChannels)
        return bad("Unsupported: number of channels changed\n");

    h.bitsPerSample = sizeCode == 0 ? streamBits : kSampleSizes[sizeCode];
    if (h.bitsPerSample < 0)
        return bad("Reserved bit size\n");

    // Taken before the CRC byte is read, as the checksum covers the header from the sync code up
    // to that byte.
    size_t headerEnd = d.readPosition();
    uint8_t crc = (uint8_t)d.readBits(8);
    // Tested before the CRC is compared, since fields read past the end hold no real data.
    if (d.overrun())
        return bad("Truncated frame header\n");
    if (crc != flacCrc8(image.data() + frameStart, headerEnd - frameStart))
        return bad("Header CRC Mismatch\n");
    return true;
}
}  // namespace

// Returns the block size, or -1 if no valid header starts here. On success the reader stands just
// behind the header.
int FlacDecoder::scanFrameHeader()
{
    FrameHeader h;
    size_t start = readPosition();
    if (!parseFrameHeader(*this, start, image_, sampleRate_, channels_, bitsPerSample_, false, h))
        return -1;
    return h.blockSize;
}

// ---- decoding ----

template <>
std::vector<std::vector<int32_t>>& FlacDecoder::buffers<int32_t>()
{
    return narrowBuffers_;
}

template <>
std::vector<std::vector<int64_t>>& FlacDecoder::buffers<int64_t>()
{
    return channelBuffers_;
}

template <typename Sample>
bool FlacDecoder::decodeResidual(Sample* out, int blockSize, int order)
{
    // Methods 0 and 1 differ in the parameter's width, 4 or 5 bits; its all-ones value is the
    // escape.
    int method = (int)readBits(2);
    if (method > 1)
        return fail("Invalid residual coding\n");
    int parameterBits = method == 0 ? 4 : 5;
    unsigned escape = method == 0 ? 15u : 31u;
    int partitionOrder = (int)readBits(4);
    int partitions = 1 << partitionOrder;
    if (blockSize % partitions != 0)
        return fail("Block size not divisible by partitions\n");
    int partitionSize = blockSize >> partitionOrder;
    // The first partition leaves out the warm-up samples, so its count would go negative if it
    // were smaller than the order. A block of 4096 in 8 partitions with order 2 has 510 residuals
    // in the first and 512 in each of the others.
    if (partitionSize < order)
        return fail("Partition smaller than predictor order\n");

    Sample* dst = out + order;
    for (int p = 0; p < partitions; ++p) {
        int count = p == 0 ? partitionSize - order : partitionSize;
        unsigned parameter = (unsigned)readBits(parameterBits);
        // An escaped partition stores plain signed numbers of a given width. Width 0 has no data
        // and means all zeros.
        if (parameter == escape) {
            int width = (int)readBits(5);
            for (int i = 0; i < count; ++i)
                dst[i] = width ? (Sample)readSigned(width) : 0;
        } else {
            decodeRicePartition(dst, count, (int)parameter);
        }
        // Checked once per partition, so a truncated stream stops early.
        if (overrun_)
            return fail("Truncated frame\n");
        dst += count;
    }
    return true;
}

namespace {
#if defined(__x86_64__) && defined(__GNUC__)
// The wide path: LZCNT and BMI2's flag-free shifts shorten the chain from one code to the next.
#define FLAC_WIDE_TARGET __attribute__((target("avx2,bmi,bmi2,lzcnt"), flatten))
#endif

// The bit reader's state in locals: the stores of the decoded values could alias the decoder's
// members and would force a reload every value.
struct RiceReader
{
    const uint8_t* image;
    size_t size;
    size_t pos;
    uint64_t acc;
    int bits;
};

// Decodes Rice codes with this parameter into dst while eight more bytes of the image are there
// and each code lies whole in the accumulator after a refill; returns how many it decoded. While
// eight bytes are left the reader holds at most 63 bits, so the refill needs no test.
template <typename Sample>
inline int decodeRiceRun(RiceReader& reader, Sample* dst, int count, int parameter)
{
    const uint8_t* image = reader.image;
    // The last position from which eight bytes can still be read.
    const size_t last = reader.size >= 8 ? reader.size - 8 : 0;
    // The byte-wise refill may have left 64 bits, and the shift by that count below would be
    // undefined.
    if (reader.size < 8 || reader.bits > 63)
        return 0;
    const int r = parameter;
    uint64_t acc = reader.acc;
    int bits = reader.bits;
    size_t pos = reader.pos;
    int i = 0;
    for (; i < count && pos <= last; ++i) {
        uint64_t word;
        std::memcpy(&word, image + pos, 8);
        acc |= __builtin_bswap64(word) >> bits;
        const int bytes = (63 - bits) >> 3;
        pos += (size_t)bytes;
        bits += bytes * 8;
        const int lead = std::countl_zero(acc);
        // The quotient's zeros, the stop bit and r remainder bits. The remainder is then extracted
        // with two right shifts, so that parameter 0 never needs a shift by 64.
        const int used = lead + 1 + r;
        // Leaves the code unread in the accumulator. An accumulator of all zeros ends here too,
        // with a lead of 64.
        if (used > bits)
            break;  // a long quotient: the caller's general reader takes it
        // Quotient, stop bit and remainder are all in the accumulator (used <= bits <= 63).
        const uint32_t remainder = (uint32_t)(((acc << (lead + 1)) >> 1) >> (63 - r));
        acc <<= used;
        bits -= used;
        // Unfolds the zigzag order: even values are positive, odd ones negative. With parameter 2,
        // lead 2 and remainder 2 give 10, so 5; remainder 1 gives 9, so -5.
        const uint32_t u = (uint32_t)(((uint64_t)(uint32_t)lead << r) + remainder);
        dst[i] = (int32_t)((u >> 1) ^ (0u - (u & 1u)));
    }
    // Also reached after a break, so the bytes taken by the last refill are not lost.
    reader.acc = acc;
    reader.bits = bits;
    reader.pos = pos;
    return i;
}

template <typename Sample>
int decodeRiceRunBaseline(RiceReader& reader, Sample* dst, int count, int parameter)
{
    return decodeRiceRun(reader, dst, count, parameter);
}

#if defined(FLAC_WIDE_TARGET)
// The same loop, inlined and built with the wider instruction set; it must run just where the Avx2
// path was chosen.
template <typename Sample>
FLAC_WIDE_TARGET int decodeRiceRunWide(RiceReader& reader, Sample* dst, int count, int parameter)
{
    return decodeRiceRun(reader, dst, count, parameter);
}
#endif
}  // namespace

template <typename Sample>
void FlacDecoder::decodeRicePartition(Sample* dst, int count, int parameter)
{
    RiceReader reader{image_.data(), image_.size(), pos_, acc_, bits_};
    int i = 0;
    // Alternates between the fast run and one code through the general reader. That reader works
    // on the members, so the state is copied there and back around it.
    for (;;) {
#if defined(FLAC_WIDE_TARGET)
        if (path_ == CpuPath::Avx2)
            i += decodeRiceRunWide(reader, dst + i, count - i, parameter);
        else
#endif
            i += decodeRiceRunBaseline(reader, dst + i, count - i, parameter);
        if (i >= count)
            break;
        // A long quotient or the end of the image: the general reader takes one code.
        acc_ = reader.acc;
        bits_ = reader.bits;
        pos_ = reader.pos;
        const uint32_t quotient = readUnary();
        const uint32_t u = (uint32_t)(((uint64_t)quotient << parameter) + readBits(parameter));
        dst[i++] = (int32_t)((u >> 1) ^ (0u - (u & 1u)));
        reader.acc = acc_;
        reader.bits = bits_;
        reader.pos = pos_;
    }
    acc_ = reader.acc;
    bits_ = reader.bits;
    pos_ = reader.pos;
}

template <typename Sample>
bool FlacDecoder::decodeSubframe(Sample* out, int blockSize, int sampleBits)
{
    if (readBits(1))
        return fail("Zero bit unexpectedly set\n");
    int type = (int)readBits(6);
    // The count is stored in unary less one and capped at 64, which is enough to make the width
    // check below refuse it. With 3 wasted bits, 16-bit samples are coded in 13 and shifted back
    // at the end.
    int wasted = 0;
    if (readBits(1))
        wasted = (int)std::min<uint32_t>(readUnary() + 1, 64);
    if ((type >= 2 && type <= 7) || (type >= 13 && type <= 31))
        return fail("Reserved encoding type\n");
    int width = sampleBits - wasted;
    // Keeps the width at 1 or more, as readSigned requires.
    if (width < 1)
        return fail("Invalid wasted bits\n");

    if (type == 0) {
        const Sample value = wrapShl((Sample)readSigned(width), wasted);
        std::fill(out, out + blockSize, value);
        return !overrun_ || fail("Truncated frame\n");
    }
    if (type == 1) {
        for (int i = 0; i < blockSize; ++i)
            out[i] = wrapShl((Sample)readSigned(width), wasted);
        return !overrun_ || fail("Truncated frame\n");
    }

    int order;
    int shift = 0;
    int coefficients[32];
    int precision = 0;
    bool fixed = type <= 12;
    // Types 8 to 12 are fixed predictors of order 0 to 4; types 32 to 63 are linear ones of order
    // 1 to 32, which fills the coefficient array exactly.
    order = fixed ? type - 8 : type - 31;
    if (order > blockSize)
        return fail("Predictor order larger than block\n");
    // The warm-up samples are stored plainly; the predictor starts from them.
    for (int i = 0; i < order; ++i)
        out[i] = (Sample)readSigned(width);
    if (!fixed) {
        precision = (int)readBits(4) + 1;
        if (precision == 16)
            return fail("Invalid precision\n");
        shift = (int)readSigned(5);
        if (shift < 0)
            return fail("Invalid negative prediction shift\n");
        for (int i = 0; i < order; ++i)
            coefficients[i] = (int)readSigned(precision);
    }
    // The residuals go into out behind the warm-up samples, and the restore step turns them into
    // samples in place.
    if (!decodeResidual(out, blockSize, order))
        return false;

    // Sums run in 32 bits when width, precision and order show that they fit, otherwise in 64.
    if (fixed)
        flac::restoreFixed(out, blockSize, order);
    else if (flac::fitsNarrowSum(width, precision, order))
        flac::restoreLinear<int32_t>(path_, out, blockSize, order, coefficients, shift);
    else
        flac::restoreLinear<int64_t>(path_, out, blockSize, order, coefficients, shift);
    // The shift comes after prediction, because the predictor was applied to the values without
    // their wasted bits.
    if (wasted)
        for (int i = 0; i < blockSize; ++i)
            out[i] = wrapShl(out[i], wasted);
    return true;
}

namespace {
// Left/side (8), side/right (9) and mid/side (10) back to left and right, in the sample type's
// wrapping arithmetic, taken to 32 bits as the stream's samples are.
template <int Assignment, typename Sample>
inline void stereoPair(Sample a, Sample b, int32_t& left, int32_t& right)
{
    if constexpr (Assignment == 8) {
        left = (int32_t)a;
        right = (int32_t)wrapSub(a, b);
    } else if constexpr (Assignment == 9) {
        left = (int32_t)wrapAdd(a, b);
        right = (int32_t)b;
    } else {
        // Mid is half of left plus right and lost its lowest bit, which equals the lowest bit of
        // side. Left 5 and right 2 give mid 3 and side 3: 3 * 2 + 1 = 7, then (7 + 3) / 2 = 5 and
        // (7 - 3) / 2 = 2.
        const Sample mid = wrapAdd(wrapShl(a, 1), (Sample)(b & 1));
        left = (int32_t)(uint32_t)(wrapAdd(mid, b) >> 1);
        right = (int32_t)(uint32_t)(wrapSub(mid, b) >> 1);
    }
}

// The stereo pair back to left and right and on to floats in one pass; a null output is skipped.
template <int Assignment, typename Sample>
void stereoToFloat(const Sample* a, const Sample* b, int64_t n, float scale, float* left, float* right)
{
    int32_t l = 0;
    int32_t r = 0;
    // The outputs are tested once here, which keeps the test out of the sample loops.
    if (left && right) {
        for (int64_t i = 0; i < n; ++i) {
            stereoPair<Assignment>(a[i], b[i], l, r);
            left[i] = (float)l * scale;
            right[i] = (float)r * scale;
        }
    } else if (left) {
        for (int64_t i = 0; i < n; ++i) {
            stereoPair<Assignment>(a[i], b[i], l, r);
            left[i] = (float)l * scale;
        }
    } else if (right) {
        for (int64_t i = 0; i < n; ++i) {
            stereoPair<Assignment>(a[i], b[i], l, r);
            right[i] = (float)r * scale;
        }
    }
}
}  // namespace

template <typename Sample>
void FlacDecoder::convertPending(float* const* outputs, int64_t offset, int64_t n) const
{
    // buffers() has no const form; the samples are just read here.
    const auto& source = const_cast<FlacDecoder*>(this)->buffers<Sample>();
    const float scale = pendingScale_;
    if (pendingAssignment_ >= 8) {
        const Sample* a = source[0].data() + pendingStart_;
        const Sample* b = source[1].data() + pendingStart_;
        float* left = outputs[0] ? outputs[0] + offset : nullptr;
        float* right = outputs[1] ? outputs[1] + offset : nullptr;
        if (pendingAssignment_ == 8)
            stereoToFloat<8>(a, b, n, scale, left, right);
        else if (pendingAssignment_ == 9)
            stereoToFloat<9>(a, b, n, scale, left, right);
        else
            stereoToFloat<10>(a, b, n, scale, left, right);
        return;
    }
    for (int c = 0; c < channels_; ++c) {
        float* out = outputs[c];
        if (!out)
            continue;
        const Sample* in = source[(size_t)c].data() + pendingStart_;
        for (int64_t i = 0; i < n; ++i)
            out[offset + i] = (float)(int32_t)in[i] * scale;
    }
}

int64_t FlacDecoder::servePending(int64_t wanted, float* const* outputs, int64_t count)
{
    // The smallest of the room left, the samples pending and the stream's remaining total. With
    // 4096 pending and 1000 wanted, 3096 stay for the next call; samples beyond the total are not
    // delivered.
    const int64_t n = std::min({wanted - count, (int64_t)pendingCount_, totalSamples_ - decodedSamples_});
    if (n <= 0)
        return 0;
    if (pendingNarrow_)
        convertPending<int32_t>(outputs, count, n);
    else
        convertPending<int64_t>(outputs, count, n);
    pendingStart_ += (int)n;
    pendingCount_ -= (int)n;
    decodedSamples_ += n;
    return n;
}

template <typename Sample>
bool FlacDecoder::decodeFrameSamples(int blockSize, int bitsPerSample, int channelAssignment)
{
    auto& channelBuffers = buffers<Sample>();
    // Buffers grow but do not shrink, so later blocks of the same size need no allocation.
    for (auto& buffer : channelBuffers)
        if (buffer.size() < (size_t)blockSize)
            buffer.resize((size_t)blockSize);
    for (int c = 0; c < channels_; ++c) {
        // A difference needs one more bit than its inputs: 17 for 16-bit audio. At 24 bits that is
        // 25, which still fits int32_t; at 32 bits it is 33, which needs the wide buffers.
        const bool side = (channelAssignment == 8 && c == 1) || (channelAssignment == 9 && c == 0) ||
                          (channelAssignment == 10 && c == 1);
        if (!decodeSubframe(channelBuffers[(size_t)c].data(), blockSize, bitsPerSample + (side ? 1 : 0)))
            return false;
    }
    return true;
}

// Returns the samples written per channel. Each output that is not null must have room for wanted
// floats. A bad frame ends the call with the count reached so far.
int64_t FlacDecoder::decodeFrames(int64_t wanted, float* const* outputs)
{
    // What is left of the last decoded block comes first.
    int64_t count = servePending(wanted, outputs, 0);
    while (readPosition() < image_.size() && count < wanted && decodedSamples_ < totalSamples_) {
        size_t frameStart = readPosition();
        FrameHeader h;
        if (!parseFrameHeader(*this, frameStart, image_, sampleRate_, channels_, bitsPerSample_, true, h))
            return count;
        // Maps full scale to 1: for 16 bits the factor is 1 / 32768.
        float scale = (float)(1.0 / (double)(1ull << (h.bitsPerSample - 1)));
        const bool narrow = h.bitsPerSample <= 24;
        if (!(narrow ? decodeFrameSamples<int32_t>(h.blockSize, h.bitsPerSample, h.channelAssignment)
                     : decodeFrameSamples<int64_t>(h.blockSize, h.bitsPerSample, h.channelAssignment)))
            return count;

        // Refills add whole bytes, so bits_ modulo 8 is what remains of the current byte: 13 bits
        // held means 5 bits of padding to skip.
        skipBits(bits_ % 8);
        size_t frameEnd = readPosition();
        uint16_t crc = (uint16_t)readBits(16);
        if (overrun_) {
            fail("Truncated frame\n");
            return count;
        }
        // Covers the frame from its sync code through the padding. It is checked before the block
        // becomes pending, so a damaged frame delivers no samples.
        if (crc != flacCrc16(image_.data() + frameStart, frameEnd - frameStart, 0, path_)) {
            fail("Frame CRC mismatch\n");
            return count;
        }

        // Sets up the whole pending state for servePending; stereo decoding is left to the
        // conversion.
        pendingStart_ = 0;
        pendingAssignment_ = channels_ == 2 ? h.channelAssignment : 0;
        pendingCount_ = h.blockSize;
        pendingScale_ = scale;
        pendingNarrow_ = narrow;
        count += servePending(wanted, outputs, count);
    }
    return count;
}

// ---- procedural interface ----

std::unique_ptr<FlacDecoder> flac_open(std::FILE* file)
{
    return FlacDecoder::open(file);
}

// These wrappers accept a null decoder and return 0, or -1 for the header scan.
uint64_t flac_read_bits(FlacDecoder* decoder, int n)
{
    return decoder ? decoder->readBits(n) : 0;
}

int flac_scan_frame_header(FlacDecoder* decoder)
{
    return decoder ? decoder->scanFrameHeader() : -1;
}

int64_t flac_decode_frames(FlacDecoder* decoder, int64_t wanted, float* const* outputs)
{
    return decoder ? decoder->decodeFrames(wanted, outputs) : 0;
}
