// Headers of compressed files: Ogg Vorbis and FLAC, read by their decoders.

#include "source/Modules/AudioFile/SoundHeaderReader.h"

#include "source/Modules/AudioFile/ByteOrder.h"
#include "source/Modules/AudioFile/SoundHeaderParsing.h"
#include "source/Modules/AudioFile/FlacDecoder.h"
#include "source/Modules/AudioFile/OggVorbisHeaderCheck.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace byteorder;
using namespace soundheader;

namespace {
// The decoder reads the record's stream, which it neither owns nor closes.
size_t readStream(void* into, size_t size, size_t count, void* stream)
{
    return std::fread(into, size, count, static_cast<std::FILE*>(stream));
}

int seekStream(void* stream, ogg_int64_t offset, int whence)
{
    // The cast to off_t keeps offsets past 2 GB intact wherever off_t is 64 bits wide, which plain
    // fseek with a long would not promise.
    return fseeko(static_cast<std::FILE*>(stream), (off_t)offset, whence);
}

long tellStream(void* stream)
{
    return (long)ftello(static_cast<std::FILE*>(stream));
}
}  // namespace

int mus_header_read_vorbis(SoundFile& f)
{
    f.fileLength = measureLength(f.file.get());
    if (!f.file)
        return mus_error(&f, kSoundFileMalformedHeader, "Failed to open Vorbis header for file %s",
                         f.path.c_str());
    // Lengths in the comment header are checked before the decoder trusts them.
    if (!oggVorbisCommentsAreSound(f.file.get()))
        return mus_error(&f, kSoundFileMalformedHeader,
                         "Failed to decode Vorbis header, with error code %d for file %s.", OV_EBADHEADER,
                         f.path.c_str());
    // The comment check has moved the stream, and the decoder starts at the current position, so
    // it must be put back on the first byte.
    std::rewind(f.file.get());
    // The null close callback keeps the stream with the record: clearing the decoder then leaves
    // the FILE open.
    const ov_callbacks callbacks{readStream, seekStream, nullptr, tellStream};
    auto decoder = std::make_unique<OggVorbis_File>();
    const int error = ov_open_callbacks(f.file.get(), decoder.get(), nullptr, 0, callbacks);
    if (error != 0) {
        // A failed open leaves nothing to clear.
        return mus_error(&f, kSoundFileMalformedHeader,
                         "Failed to decode Vorbis header, with error code %d for file %s.", error,
                         f.path.c_str());
    }
    // Ownership moves to the record only after a successful open; until then the plain unique_ptr
    // frees just the memory. An error return below leaves the opened decoder with the record.
    f.vorbis.reset(decoder.release());
    const vorbis_info* info = ov_info(f.vorbis.get(), -1);
    // The rate is a long in vorbis_info, so its upper bound is checked before the cast to int32_t.
    if (info == nullptr || info->channels < 1 || info->rate < 1 || info->rate > INT32_MAX)
        return mus_error(&f, kSoundFileMalformedHeader, "Failed to decode Vorbis header for file %s.",
                         f.path.c_str());
    f.sampleRate = (int32_t)info->rate;
    f.channelCount = info->channels;
    f.sampleType = kSampleOggVorbis;
    f.dataLocation = 0;
    // The length the last page claims; a stream that cannot say has none until decoded.
    const ogg_int64_t frames = ov_pcm_total(f.vorbis.get(), -1);
    // The decoder counts frames, the record counts samples over all channels: 1000 stereo frames
    // give 2000. A negative error code from ov_pcm_total becomes 0 here.
    f.sampleCount = frames > 0 ? (int64_t)frames * f.channelCount : 0;
    f.sampleCountIsClaim = true;

    std::string text;
    if (const vorbis_comment* comments = ov_comment(f.vorbis.get(), -1)) {
        // The vendor string comes first, then one line for each user comment: vendor "X" with
        // "TITLE=a" gives "X\nTITLE=a".
        text = comments->vendor ? comments->vendor : "";
        for (int i = 0; i < comments->comments; ++i) {
            if (!text.empty())
                text += '\n';
            // The stored length is used instead of a terminator, so embedded zero bytes survive; a
            // negative length appends nothing.
            if (comments->user_comments[i])
                text.append(comments->user_comments[i], (size_t)std::max(comments->comment_lengths[i], 0));
        }
    }
    f.commentText = text;
    return kSoundFileOk;
}

namespace {
// Loop points of "loop_start=" and "loop_end=" comment lines, in either case.
void readFlacCommentLoops(SoundFile& f)
{
    size_t start = 0;
    const std::string& text = f.commentText;
    // Equality is let in on purpose: empty text, or text ending in a newline, gives one last empty
    // line that matches nothing.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        // Scanning a copy of the line stops %d, which skips white space including newlines, from
        // taking a number off the next line.
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        int value = 0;
        if (std::sscanf(line.c_str(), "loop_start=%d", &value) == 1 ||
            std::sscanf(line.c_str(), "LOOP_START=%d", &value) == 1) {
            // A later line replaces an earlier one, and either end alone turns the loop on.
            f.loopStarts[0] = value;
            f.loopModes[0] = 1;
        } else if (std::sscanf(line.c_str(), "loop_end=%d", &value) == 1 ||
                   std::sscanf(line.c_str(), "LOOP_END=%d", &value) == 1) {
            f.loopEnds[0] = value;
            f.loopModes[0] = 1;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}
}  // namespace

int mus_header_read_flac(SoundFile& f)
{
    f.fileLength = measureLength(f.file.get());
    if (!f.file)
        return mus_error(&f, kSoundFileMalformedHeader, "Failed to open FLAC header for file %s",
                         f.path.c_str());
    std::rewind(f.file.get());
    f.flac.reset(flac_open(f.file.get()).release());
    if (!f.flac)
        return mus_error(&f, kSoundFileMalformedHeader, "Failed to decode FLAC header for %s",
                         f.path.c_str());
    FlacDecoder& d = *f.flac;
    f.sampleRate = d.sampleRate();
    f.channelCount = d.channelCount();
    f.bitsPerSample = d.bitsPerSample();
    f.dataLocation = 0;
    f.sampleType = kSampleFlac;
    f.sampleCount = (int64_t)f.channelCount * d.totalSamples();
    f.sampleCountIsClaim = true;
    if (d.hasComment()) {
        f.commentText = d.commentText();
        readFlacCommentLoops(f);
    }

    // Walk the metadata again for APPLICATION blocks that carry a RIFF chunk.
    d.setReadPosition(0);
    // The constant is "fLaC" in ASCII. Without it there are no blocks to walk, and the fields set
    // above stand.
    if (flac_read_bits(&d, 32) != 0x664C6143u)
        return kSoundFileOk;
    std::vector<size_t> riffBlocks;
    std::vector<size_t> riffEnds;
    bool last = false;
    // Each block opens with four bytes: a last-block bit, 7 bits of type and 24 of length. An
    // image cut short ends the walk even if no last block was seen.
    while (!last && d.readPosition() + 4 <= d.imageSize()) {
        last = flac_read_bits(&d, 1) != 0;
        int type = (int)flac_read_bits(&d, 7);
        size_t length = (size_t)flac_read_bits(&d, 24);
        size_t start = d.readPosition();
        // The identifier, "riff" in ASCII, is read only for APPLICATION blocks long enough to hold
        // it, and at most 16 are kept.
        if (type == 2 && length >= 4 && riffBlocks.size() < 16 && flac_read_bits(&d, 32) == 0x72696666u) {
            // The chunk follows the 4-byte identifier: a 24-byte block body at 100 holds a chunk
            // from 104 up to 124.
            riffBlocks.push_back(start + 4);
            riffEnds.push_back(std::min(start + length, d.imageSize()));
        }
        // The jump is counted from the body's start, so it lands on the next block whether or not
        // the identifier was read.
        d.setReadPosition(start + length);
    }
    for (size_t i = 0; i < riffBlocks.size(); ++i) {
        // Copy the chunk out of the image, zero-padded to what its fields need.
        uint8_t chunk[84] = {};
        d.setReadPosition(riffBlocks[i]);
        size_t bytes = std::min<size_t>(riffEnds[i] - riffBlocks[i], sizeof chunk);
        for (size_t b = 0; b < bytes; ++b)
            chunk[b] = (uint8_t)flac_read_bits(&d, 8);
        if (tagIs(chunk, "acid"))
            readAcid(f, chunk, true);
        else if (tagIs(chunk, "inst")) {
            // The tag and size fill the first eight bytes of the chunk, so its data starts at
            // index 8.
            f.baseNote = chunk[8];
            f.baseDetune = chunk[9];
        } else if (tagIs(chunk, "smpl")) {
            // The loop reader is passed no chunk, only the record, so the bytes go into
            // headerBuffer first and replace what was there.
            std::memcpy(f.headerBuffer, chunk, sizeof chunk);
            readSamplerLoops(f, (int64_t)bytes, true, true);
        }
    }
    // Leave the decoder on the first frame.
    d.setReadPosition(0);
    flac_read_bits(&d, 32);
    last = false;
    while (!last && d.readPosition() + 4 <= d.imageSize()) {
        last = flac_read_bits(&d, 1) != 0;
        flac_read_bits(&d, 7);
        size_t length = (size_t)flac_read_bits(&d, 24);
        // The position is taken after the four header bytes were read. With a single 34-byte block
        // the walk ends at 4 + 4 + 34 = 42.
        d.setReadPosition(d.readPosition() + length);
    }
    return kSoundFileOk;
}
