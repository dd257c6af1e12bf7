/*
 * Turns a description of a FLAC stream into bytes. The constructor and the add methods just store
 * what they are given; build then writes the marker, STREAMINFO, the other metadata blocks, the
 * frames and the trailing bytes in that order. All bits go through one BitWriter, and the frame
 * checksums are computed from the bytes it has already finished. Values are written as given and
 * hardly checked, which is what lets a test describe a frame that breaks the rules.
 */
#pragma once
// Writes small FLAC streams bit by bit, with verbatim subframes, so that tests can make
// frames the reference encoder never writes (variable block sizes, changed rates, ...).

#include "source/Modules/AudioFile/FlacDecoder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {
// Packs bits with the most significant first. Up to seven bits wait in current_ and are missing
// from bytes until the byte is full, so bytes may be read or extended directly just at a byte
// boundary.
class BitWriter
{
public:
    // Writes the low bits of value from the top down: put(5, 3) gives 1, 0, 1. Higher bits are
    // ignored, which also cuts a negative number to its two's complement form.
    void put(uint64_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            current_ = (uint8_t)((current_ << 1) | ((value >> i) & 1));
            if (++count_ == 8) {
                bytes.push_back(current_);
                current_ = 0;
                count_ = 0;
            }
        }
    }
    void align()
    {
        // put sets count_ back to 0 with the eighth bit, which ends the loop; at a byte boundary
        // nothing is added.
        while (count_ != 0)
            put(0, 1);
    }
    std::vector<uint8_t> bytes;

private:
    uint8_t current_ = 0;
    int count_ = 0;
};

struct FlacFrame
{
    // Must equal the length of each list in subframes; the writer does not compare them.
    int blockSize = 0;
    int assignment = 0;  // 0..7 independent channels, 8 left/side, 9 side/right, 10 mid/side
    bool variable = false;
    // The index of the frame, or the number of its first sample when variable is set.
    uint64_t number = 0;
    int rateCode = 0;   // 0: the stream's rate
    int rateExtra = 0;  // the value that follows rate codes 12 to 14
    // One list of values per subframe, as coded (side channels already decorrelated).
    std::vector<std::vector<int64_t>> subframes;
    bool badPartitionOrder = false;  // channel 0 becomes a residual with 8 partitions
};

class FlacStreamBuilder
{
public:
    FlacStreamBuilder(int rate, int channels, int bits, uint64_t totalSamples, int maxBlockSize = 4096)
        : bits_(bits)
    {
        out_.bytes = {'f', 'L', 'a', 'C'};
        streamInfo_ = {rate, channels, bits, totalSamples, maxBlockSize};
    }

    void addComments(const std::string& vendor, const std::vector<std::string>& comments)
    {
        std::vector<uint8_t> body;
        // Comment blocks store their lengths with the low byte first, unlike the rest of the
        // stream, so they do not go through BitWriter.
        auto le32 = [&body](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                body.push_back((uint8_t)(v >> (8 * i)));
        };
        le32((uint32_t)vendor.size());
        body.insert(body.end(), vendor.begin(), vendor.end());
        le32((uint32_t)comments.size());
        for (const auto& c : comments) {
            le32((uint32_t)c.size());
            body.insert(body.end(), c.begin(), c.end());
        }
        blocks_.push_back({4, body});
    }

    void addApplicationRiffChunk(const std::vector<uint8_t>& chunk)
    {
        std::vector<uint8_t> body = {'r', 'i', 'f', 'f'};
        body.insert(body.end(), chunk.begin(), chunk.end());
        blocks_.push_back({2, body});
    }

    void addFrame(const FlacFrame& frame) { frames_.push_back(frame); }

    // Raw bytes to append after the frames (a trap for the frame scan, a truncated frame).
    void addTrailingBytes(const std::vector<uint8_t>& bytes)
    {
        trailing_.insert(trailing_.end(), bytes.begin(), bytes.end());
    }

    std::vector<uint8_t> build() const
    {
        // Works on a copy that holds just the marker, so build can be called again and gives the
        // same bytes.
        BitWriter w = out_;
        // The last-block flag belongs on exactly one block: STREAMINFO when it stands alone,
        // otherwise the final added one.
        writeBlock(w, 0, streamInfoBody(), blocks_.empty());
        for (size_t i = 0; i < blocks_.size(); ++i)
            writeBlock(w, blocks_[i].type, blocks_[i].body, i + 1 == blocks_.size());
        for (const auto& f : frames_)
            writeFrame(w, f);
        w.bytes.insert(w.bytes.end(), trailing_.begin(), trailing_.end());
        return w.bytes;
    }

private:
    struct Block
    {
        int type;
        std::vector<uint8_t> body;
    };
    struct StreamInfo
    {
        int rate, channels, bits;
        uint64_t total;
        int maxBlock;
    };

    std::vector<uint8_t> streamInfoBody() const
    {
        // The fields add up to 272 bits, or 34 whole bytes, so no align is needed before bytes is
        // returned.
        BitWriter b;
        b.put(16, 16);
        b.put((uint64_t)streamInfo_.maxBlock, 16);
        b.put(0, 24);
        b.put(0, 24);
        b.put((uint64_t)streamInfo_.rate, 20);
        // Channels and bits are stored less one: 2 channels as 1, 16 bits as 15.
        b.put((uint64_t)(streamInfo_.channels - 1), 3);
        b.put((uint64_t)(streamInfo_.bits - 1), 5);
        b.put(streamInfo_.total, 36);
        b.put(0, 64);
        b.put(0, 64);
        return b.bytes;
    }

    static void writeBlock(BitWriter& w, int type, const std::vector<uint8_t>& body, bool last)
    {
        w.put(last ? 1 : 0, 1);
        w.put((uint64_t)type, 7);
        w.put(body.size(), 24);
        for (uint8_t b : body)
            w.put(b, 8);
    }

    // Uses the UTF-8 scheme, extended to 36 bits. For 310 one extra byte is needed: lead is 0xC0,
    // the first byte is 0xC0 | 4 = 0xC4, and the second is 0x80 | 54 = 0xB6.
    static void putCodedNumber(BitWriter& w, uint64_t v)
    {
        if (v < 0x80) {
            w.put(v, 8);
            return;
        }
        int extra = v < 0x800           ? 1
                    : v < 0x10000       ? 2
                    : v < 0x200000      ? 3
                    : v < 0x4000000     ? 4
                    : v < 0x80000000ull ? 5
                                        : 6;
        uint64_t lead = (0xFF00u >> (extra + 1)) & 0xFF;
        w.put(lead | (v >> (6 * extra)), 8);
        for (int i = extra - 1; i >= 0; --i)
            w.put(0x80 | ((v >> (6 * i)) & 0x3F), 8);
    }

    void writeFrame(BitWriter& w, const FlacFrame& f) const
    {
        // Whatever came before ends on a byte boundary, so the frame starts with a new byte and
        // both checksums can count from here.
        size_t start = w.bytes.size();
        w.put(0x3FFE, 14);
        w.put(0, 1);
        w.put(f.variable ? 1 : 0, 1);
        w.put(7, 4);  // 16-bit block size follows
        w.put((uint64_t)f.rateCode, 4);
        w.put((uint64_t)f.assignment, 4);
        w.put(0, 3);  // the stream's sample size
        w.put(0, 1);
        putCodedNumber(w, f.number);
        w.put((uint64_t)(f.blockSize - 1), 16);
        if (f.rateCode == 12)
            w.put((uint64_t)f.rateExtra, 8);
        else if (f.rateCode == 13 || f.rateCode == 14)
            w.put((uint64_t)f.rateExtra, 16);
        // The header fields always add up to whole bytes, so every header bit is already in bytes
        // when the checksum reads it.
        w.put(flacCrc8(w.bytes.data() + start, w.bytes.size() - start), 8);

        for (size_t c = 0; c < f.subframes.size(); ++c) {
            bool side = (f.assignment == 8 && c == 1) || (f.assignment == 9 && c == 0) ||
                        (f.assignment == 10 && c == 1);
            // The difference of two 16-bit samples can reach 65535, which takes 17 bits with its
            // sign.
            int width = bits_ + (side ? 1 : 0);
            w.put(0, 1);
            if (c == 0 && f.badPartitionOrder) {
                w.put(8, 6);  // fixed prediction of order 0
                w.put(0, 1);
                w.put(0, 2);  // 4-bit Rice parameters
                w.put(3, 4);  // 8 partitions
                // The frame ends here with no residual and no further channels. A block of 100
                // does not divide by 8, so a decoder can refuse it before it needs them.
                break;
            }
            w.put(1, 6);  // verbatim
            w.put(0, 1);
            // The mask keeps the low width bits: -1 at width 17 becomes 0x1FFFF. Width 64 is
            // handled apart because shifting by 64 is undefined.
            for (int64_t v : f.subframes[c])
                w.put((uint64_t)v & ((width == 64 ? 0 : (1ull << width)) - 1), width);
        }
        // The padding has to come first, because the checksum covers it and must itself start on a
        // byte boundary.
        w.align();
        w.put(flacCrc16(w.bytes.data() + start, w.bytes.size() - start), 16);
    }

    BitWriter out_;
    StreamInfo streamInfo_;
    int bits_;
    std::vector<Block> blocks_;
    std::vector<FlacFrame> frames_;
    std::vector<uint8_t> trailing_;
};
}  // namespace audiotest
