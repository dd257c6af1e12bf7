/*
 * Decodes sampler loops, root notes and sample rates for the header readers and fetches bounded
 * pieces of the file. The loop and note steps write straight into the record from bytes already
 * loaded. Reading a range instead goes to the file and needs fileLength set beforehand.
 */
#include "source/Modules/AudioFile/SoundHeaderParsing.h"

#include "source/Modules/AudioFile/ByteOrder.h"

#include <algorithm>
#include <climits>

using namespace byteorder;

namespace soundheader {
namespace {
void setLoop(SoundFile& f, int index, const uint8_t* record, bool little)
{
    f.loopModes[index] = (int32_t)u32(record, little) + 1;
    f.loopStarts[index] = (int32_t)u32(record + 4, little);
    // A sampler chunk names the loop's last frame; the record keeps the frame after it, as the
    // loops of the other formats.
    const uint32_t last = u32(record + 8, little);
    // A last frame of 99 gives 100. The largest values are held at INT32_MAX, where adding 1 would
    // overflow.
    f.loopEnds[index] = last >= 0x7fffffffu ? INT32_MAX : (int32_t)last + 1;
}
}  // namespace

void readSamplerLoops(SoundFile& f, int64_t chunkSize, bool little, bool requireTopBitClear)
{
    uint32_t loops = u32(f.headerBuffer + 36, little);
    if (requireTopBitClear && (loops & 0x80000000u))
        return;
    // The 12 bytes used of this record end at buffer byte 60, which is 52 bytes of body after the
    // 8-byte chunk header. The second record lies 24 bytes further on, hence 76.
    if ((int32_t)loops > 0 && chunkSize >= 52)
        setLoop(f, 0, f.headerBuffer + 48, little);
    if ((int32_t)loops > 1 && chunkSize >= 76)
        setLoop(f, 1, f.headerBuffer + 72, little);
}

void readAcid(SoundFile& f, const uint8_t* p, bool little)
{
    int root = u16(p + 12, little);
    // The flags are a 32-bit field whose lowest byte comes first or last depending on the byte
    // order.
    uint8_t flags = little ? p[8] : p[11];
    f.baseNote = root + ((flags & 0x10) ? 12 : 0);
}

std::vector<uint8_t> readRange(SoundFile& f, int64_t offset, int64_t bytes)
{
    bytes = std::clamp<int64_t>(bytes, 0, std::max<int64_t>(f.fileLength - offset, 0));
    std::vector<uint8_t> data((size_t)bytes);
    // A short read shrinks the result, and a failed one, reported as -1, leaves it empty.
    if (bytes > 0)
        data.resize((size_t)std::max<int64_t>(readAt(f, offset, data.data(), bytes), 0));
    return data;
}

int32_t toRate(double rate)
{
    // Written as a negation so that NaN also gives 0. Rates that are too large are held at the
    // maximum, unlike in rateOf, which turns them into 0.
    if (!(rate > 0))
        return 0;
    return rate >= 2147483647.0 ? 2147483647 : (int32_t)rate;
}
}  // namespace soundheader
