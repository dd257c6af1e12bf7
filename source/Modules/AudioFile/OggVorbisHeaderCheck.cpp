/*
 * Walks the comment header of an Ogg Vorbis stream and tells whether every length in it stays
 * inside the packet. A small reader joins page segments into packets, and the check pulls two of
 * them, ignoring the content of the first. A cursor then moves over the vendor string and each
 * comment, testing the space left before each step.
 */
#include "source/Modules/AudioFile/OggVorbisHeaderCheck.h"

#include "source/Modules/AudioFile/ByteOrder.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// Headers of real streams are a few kilobytes; a comment packet beyond this is refused.
constexpr size_t kMaxHeaderPacketBytes = 16 << 20;

// Reassembles the first packets of the stream's pages.
class OggPacketReader
{
public:
    explicit OggPacketReader(std::FILE* stream) : stream_(stream) {}

    // The next whole packet, or false at the end of the data or on a malformed page.
    bool next(std::vector<uint8_t>& packet)
    {
        packet.clear();
        for (;;) {
            // A packet ends at the first segment shorter than 255 bytes, so 600 bytes are stored
            // as 255, 255 and 90, and 510 bytes as 255, 255 and 0. When a page runs out before
            // such a segment, the packet goes on in the next page.
            while (segment_ < segments_.size()) {
                uint8_t lace = segments_[segment_++];
                size_t start = bodyPos_;
                bodyPos_ += lace;
                if (bodyPos_ > body_.size())
                    return false;
                packet.insert(packet.end(), body_.begin() + (long)start, body_.begin() + (long)bodyPos_);
                if (packet.size() > kMaxHeaderPacketBytes)
                    return false;
                if (lace < 255)
                    return true;
            }
            if (!readPage())
                return false;
        }
    }

private:
    bool readPage()
    {
        uint8_t header[27];
        if (std::fread(header, 1, 27, stream_) != 27 || std::memcmp(header, "OggS", 4) != 0)
            return false;
        // The last of the 27 header bytes counts the segments, and a table of their lengths
        // follows; the body size is the sum of that table.
        segments_.assign(header[26], 0);
        if (std::fread(segments_.data(), 1, segments_.size(), stream_) != segments_.size())
            return false;
        size_t bodySize = 0;
        for (uint8_t s : segments_)
            bodySize += s;
        body_.assign(bodySize, 0);
        if (std::fread(body_.data(), 1, bodySize, stream_) != bodySize)
            return false;
        segment_ = 0;
        bodyPos_ = 0;
        return true;
    }

    std::FILE* stream_;
    std::vector<uint8_t> segments_;
    std::vector<uint8_t> body_;
    size_t segment_ = 0;
    size_t bodyPos_ = 0;
};
}  // namespace

bool oggVorbisCommentsAreSound(std::FILE* stream)
{
    if (!stream || std::fseek(stream, 0, SEEK_SET) != 0)
        return false;
    OggPacketReader reader(stream);
    std::vector<uint8_t> packet;
    if (!reader.next(packet) || !reader.next(packet))
        return false;
    if (packet.size() < 7 || packet[0] != 3 || std::memcmp(&packet[1], "vorbis", 6) != 0)
        return false;
    size_t pos = 7;
    // Because pos never passes the end of the packet, the subtraction can't wrap around. Each
    // advance of pos must keep its own fits() test in front of it.
    auto fits = [&](uint64_t bytes) { return bytes <= packet.size() - pos; };
    if (!fits(4))
        return false;
    uint32_t vendor = byteorder::u32le(&packet[pos]);
    pos += 4;
    if (!fits(vendor))
        return false;
    pos += vendor;
    if (!fits(4))
        return false;
    uint32_t count = byteorder::u32le(&packet[pos]);
    pos += 4;
    // Every comment takes at least its 4-byte length.
    if ((int32_t)count < 0 || !fits((uint64_t)count * 4))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!fits(4))
            return false;
        uint32_t length = byteorder::u32le(&packet[pos]);
        pos += 4;
        // Lengths of 2^31 and above are refused as negative before the space test.
        if ((int32_t)length < 0 || !fits(length))
            return false;
        pos += length;
    }
    return true;
}
