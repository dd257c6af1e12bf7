/*
 * Opens sound files, reads their audio into one float array per channel, and writes wave files.
 * Opening closes what the object held, parses the header, then gathers comment text and loop
 * points into the same SoundFile that later reads use. A read starts at the first frame on each
 * call and goes to the Vorbis decoder, the FLAC decoder or the block-wise PCM converter. Writing
 * picks RIFF or RF64 by size, interleaves the channels block by block, and puts the new file in
 * place only after the last write succeeded.
 */
#include "source/Modules/AudioFile/SoundFile.h"

#include "platform/ReplacingFile.h"

#include "source/Modules/AudioFile/FlacDecoder.h"
#include "source/Modules/AudioFile/SoundHeaderReader.h"
#include "source/Modules/AudioFile/SoundHeaderWriter.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr int64_t kIoBlockBytes = 65536;

// The end is inclusive, so a span from 10 to 12 has three bytes. A bad range or failed seek gives
// an empty string.
std::string readSpan(std::FILE* stream, int64_t start, int64_t endInclusive)
{
    std::string text;
    if (start < 0 || endInclusive < start)
        return text;
    text.resize((size_t)(endInclusive - start + 1));
    if (fseeko(stream, start, SEEK_SET) != 0)
        return {};
    // Shrinks the text to what was really read, so a file that ends early yields the part that
    // exists.
    text.resize(std::fread(text.data(), 1, text.size(), stream));
    return text;
}

// "LIST"/"INFO" entries as lines of "id: text".
std::string formatInfoList(const std::string& chunk)
{
    std::string text;
    size_t pos = 4;  // after the list type
    while (pos + 8 <= chunk.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(chunk.data() + pos);
        uint32_t size = (uint32_t)p[4] | (uint32_t)p[5] << 8 | (uint32_t)p[6] << 16 | (uint32_t)p[7] << 24;
        // The loop condition guarantees 8 bytes after pos, so the subtraction can't wrap. An empty
        // or oversized entry ends the list, and the lines gathered so far are kept.
        if (size == 0 || (size & 0x80000000u) || size > chunk.size() - pos - 8)
            break;
        text.append(chunk, pos, 4);
        text += ": ";
        // Zero bytes are dropped, which removes terminators and padding from the text.
        for (uint32_t i = 0; i < size; ++i)
            if (char c = chunk[pos + 8 + i])
                text += c;
        text += '\n';
        // Entries start at even offsets, so an odd size is followed by one pad byte: size 5
        // advances by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    return text;
}

std::string auxiliaryCommentText(SoundFile& f)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // A start of zero or less marks an unused slot.
        if (f.auxCommentStarts[i] <= 0 || f.auxCommentStarts[i] >= f.auxCommentEnds[i])
            continue;
        // Since ends are inclusive, the last usable offset is fileLength - 1.
        std::string part =
            readSpan(f.file.get(), f.auxCommentStarts[i], std::min(f.auxCommentEnds[i], f.fileLength - 1));
        // Zeros become spaces so that the text behind them isn't cut off when it is used as a C
        // string.
        std::replace(part.begin(), part.end(), '\0', ' ');
        text += part;
        text += '\n';
    }
    return text;
}

bool hasAuxiliaryComments(const SoundFile& f)
{
    return std::any_of(std::begin(f.auxCommentStarts), std::end(f.auxCommentStarts),
                       [](int64_t s) { return s > 0; });
}

void readCommentText(SoundFile& f)
{
    if (!f.file)
        return;
    bool wave = f.headerType == kHeaderRiff || f.headerType == kHeaderRf64;
    bool aiff = f.headerType == kHeaderAiff || f.headerType == kHeaderAifc;
    // The position is restored at the end, so looking for text doesn't disturb the next user of
    // the stream.
    off_t saved = ftello(f.file.get());
    // An end of 0 means there is no main comment. Wave files then use their first auxiliary span
    // as an INFO list, and AIFF files join all their auxiliary spans.
    if (f.commentEnd == 0) {
        if (wave && f.auxCommentStarts[0] > 0) {
            int64_t end = std::min(f.auxCommentEnds[0], f.fileLength - 1);
            f.commentText = formatInfoList(readSpan(f.file.get(), f.auxCommentStarts[0], end));
        } else if (aiff && hasAuxiliaryComments(f))
            f.commentText = auxiliaryCommentText(f);
    } else if (f.commentEnd < f.fileLength && f.commentEnd - f.commentStart < 0x7FFFFFFF) {
        std::string text = readSpan(f.file.get(), f.commentStart, f.commentEnd);
        f.commentText.assign(text.c_str());  // the text ends at its first zero byte
        // An AIFF file can carry both kinds of comment, so the auxiliary text goes after the main
        // one.
        if (aiff && !text.empty() && hasAuxiliaryComments(f))
            f.commentText += "\n" + auxiliaryCommentText(f);
    }
    fseeko(f.file.get(), saved, SEEK_SET);
}

int64_t readVorbis(SoundFile& f, int64_t frames, float* const* channels)
{
    OggVorbis_File* v = f.vorbis.get();
    // Rewinds first, so each call delivers the stream from its beginning.
    if (ov_pcm_seek(v, 0) != 0)
        return 0;
    int64_t done = 0;
    int section = 0;
    while (done < frames) {
        float** output = nullptr;
        const long want = (long)std::min<int64_t>(frames - done, 4096);
        const long got = ov_read_float(v, &output, (int)want, &section);
        if (got == OV_HOLE)
            continue;  // a gap in the stream: decoding goes on after it
        // Zero is the end of the stream and other negative values are errors; both stop the loop,
        // and the frames decoded so far are counted.
        if (got <= 0)
            break;
        // A chained stream may change its channel count from one section to the next, so it is
        // looked up for every chunk. Channels the section lacks are filled with silence, keeping
        // all arrays aligned in time.
        const vorbis_info* info = ov_info(v, section);
        const int streamChannels = info ? info->channels : 0;
        for (int c = 0; c < f.channelCount; ++c) {
            if (!channels[c])
                continue;
            if (c < streamChannels)
                std::copy(output[c], output[c] + got, channels[c] + done);
            else
                std::fill(channels[c] + done, channels[c] + done + got, 0.0f);
        }
        done += got;
    }
    return done;
}
}  // namespace

SoundFile& sound_file_open(SoundFile& f, const std::string& path)
{
    // Clears every field left from an earlier file before the header reader fills them.
    sound_file_close(f);
    f.path = path;
    f.file.reset(fopen_utf8_read(path));
    if (!f.file) {
        f.errorCode = mus_error(&f, kSoundFileCannotOpen, "can't open %s: %d", path.c_str(), errno);
        return f;
    }
    f.errorCode = mus_header_read(f);
    // Callers allocate one array per channel: a count no format can carry is malformed.
    if (f.errorCode == kSoundFileOk && (f.channelCount < 0 || f.channelCount > 65535))
        f.errorCode =
            mus_error(&f, kSoundFileMalformedHeader, "%s: chans: %d?", path.c_str(), f.channelCount);
    // Searches the file only if there is no text yet.
    if (f.commentText.empty())
        readCommentText(f);

    // A mode of 0 means the loop is absent, and its slots are left alone. Slots 0 and 1 hold the
    // first loop's start and end, 2 and 3 the second's, 4 and 5 the base note and detune, 6 and 7
    // the two modes.
    if (f.loopModes[0]) {
        f.loopInfo[0] = f.loopStarts[0];
        f.loopInfo[1] = f.loopEnds[0];
        f.loopInfo[6] = f.loopModes[0];
    }
    if (f.loopModes[1]) {
        f.loopInfo[2] = f.loopStarts[1];
        f.loopInfo[3] = f.loopEnds[1];
        f.loopInfo[7] = f.loopModes[1];
    }
    f.loopInfo[4] = f.baseNote;
    f.loopInfo[5] = f.baseDetune;

    // Comes last and only replaces a good result, so an earlier, more specific error survives.
    if (f.errorCode == kSoundFileOk && (f.headerType == kHeaderNone || f.sampleType == kSampleUnknown))
        f.errorCode = kSoundFileUnsupported;
    return f;
}

int64_t sound_file_read(SoundFile& f, int64_t frames, float* const* channels)
{
    if (frames <= 0 || !channels)
        return 0;
    // The stream types must branch off before the PCM path, because they have no fixed sample
    // layout to seek into or convert.
    if (f.sampleType == kSampleOggVorbis)
        return f.vorbis ? readVorbis(f, frames, channels) : 0;
    if (f.sampleType == kSampleFlac) {
        if (!f.flac)
            return 0;
        int64_t got = flac_decode_frames(f.flac.get(), frames, channels);
        // The header and the decoder may disagree on the channel count, so only channels known to
        // both have their tail cleared.
        int present = std::min(f.channelCount, f.flac->channelCount());
        for (int c = 0; c < present; ++c)
            if (channels[c])
                std::fill(channels[c] + got, channels[c] + frames, 0.0f);
        return got;
    }
    if (!f.file || f.channelCount <= 0 || fseeko(f.file.get(), f.dataLocation, SEEK_SET) != 0)
        return 0;
    return sound_file_convert_samples(f.file.get(), f.channelCount, frames, channels, f.sampleType);
}

void sound_file_close(SoundFile& f)
{
    // The decoders go first: the Vorbis decoder reads the stream.
    f.vorbis.reset();
    f.flac.reset();
    // Assigning a fresh object drops the stream and resets the header fields, so a second close
    // finds nothing left to release.
    f = SoundFile{};
}

int64_t sound_file_convert_samples(std::FILE* stream, int channels, int64_t frames, float* const* outputs,
                                   int sampleType)
{
    SampleDecoder decode = sampleDecoderFor(sampleType);
    if (frames < 1 || channels < 1 || !decode || !stream)
        return 0;
    // A 64-bit width makes the size products below 64-bit too.
    const int64_t width = mus_bytes_per_sample(sampleType);
    const int64_t frameSize = channels * width;
    // Rounds the block down to whole frames so that no frame is split between two reads: three
    // 24-bit channels make 9-byte frames and a block of 65529 bytes. A frame larger than the I/O
    // block gets a buffer of its own size.
    const int64_t block = std::max(kIoBlockBytes - kIoBlockBytes % frameSize, frameSize);
    std::vector<uint8_t> buffer((size_t)block);

    int64_t remaining = frames * frameSize;
    int64_t frame = 0;
    while (remaining > 0) {
        size_t want = (size_t)std::min(block, remaining);
        size_t got = std::fread(buffer.data(), 1, want, stream);
        // Only complete frames are decoded. If 10 bytes of 16-bit stereo arrive, two frames count
        // and the last 2 bytes are ignored.
        int64_t whole = (int64_t)got / frameSize;
        for (int c = 0; c < channels; ++c)
            if (outputs[c])
                decode(buffer.data() + c * width, (size_t)frameSize, outputs[c] + frame, (size_t)whole);
        frame += whole;
        remaining -= (int64_t)got;
        // A short read ends the conversion: the rest of each array becomes silence, and the return
        // value tells how many frames are real.
        if (got < want) {
            for (int c = 0; c < channels; ++c)
                if (outputs[c])
                    std::fill(outputs[c] + frame, outputs[c] + frames, 0.0f);
            return frame;
        }
    }
    return frame;
}

int checked_write(std::FILE* stream, const void* bytes, int64_t count, const std::string& path)
{
    // Cleared so that a stale code from an earlier call isn't reported; if it stays 0, the message
    // simply has no reason in it.
    errno = 0;
    size_t written = std::fwrite(bytes, 1, (size_t)count, stream);
    if ((int64_t)written == count)
        return kSoundFileOk;
    int error = errno;
    return mus_error(nullptr, kSoundFileShortWrite,
                     "mus_write: write error for %s%s%s: only %lld of %lld bytes written", path.c_str(),
                     error ? ": " : "", error ? std::strerror(error) : "", (long long)written,
                     (long long)count);
}

namespace {
// Syncing and renaming flush buffered data: a failure there is a failed write too.
int commitWritten(platform::ReplacingFile& file, int result, const std::string& path)
{
    // After a failed write the commit is skipped and the first error is passed on unchanged.
    if (result != kSoundFileOk) {
        file.fail();
        return result;
    }
    errno = 0;
    if (!file.commit())
        return mus_error(nullptr, kSoundFileShortWrite, "mus_write: write error for %s: %s", path.c_str(),
                         errno ? std::strerror(errno) : "unknown error?");
    return result;
}
}  // namespace

int mus_write(const std::string& path, int sampleRate, int channelCount, int sampleType, int,
              const float* const* channels, int64_t frames, const char* comment, const double* cuePositions,
              int cueCount)
{
    if (channelCount <= 0)
        return kSoundFileNoChannels;
    // A negative count is treated as zero, which still writes a header.
    frames = std::max<int64_t>(frames, 0);
    const int64_t width = mus_bytes_per_sample(sampleType);
    const int64_t frameSize = channelCount * width;
    const int64_t dataBytes = frames * frameSize;
    // RIFF sizes are 32-bit fields, so data of 2^31 bytes or more goes into RF64; 16-bit stereo
    // gets there at 536870912 frames.
    int headerType = dataBytes < (int64_t(1) << 31) ? kHeaderRiff : kHeaderRf64;
    int commentLength = comment ? (int)std::strlen(comment) : 0;
    // Written to a new file beside the old one and renamed over it only when complete, so a failed
    // write (a full disk) leaves the user's file as it was.
    platform::ReplacingFile file(path);
    if (!file.isOpen())
        return mus_error(nullptr, kSoundFileCannotOpen, "can't write %s: %s", path.c_str(),
                         std::strerror(errno));
    std::FILE* stream = file.stream();
    int result =
        mus_header_write_to(stream, path, headerType, sampleRate, channelCount, frames * channelCount,
                            sampleType, comment, commentLength, cuePositions, cueCount);
    if (result != kSoundFileOk)
        return result;

    // Mono floats already have the file's byte layout in memory on a little-endian machine, so
    // they are written in one call without a buffer.
    if (sampleType == kSampleFloat32LE && channelCount == 1 && std::endian::native == std::endian::little) {
        result =
            frames > 0 && channels[0] ? checked_write(stream, channels[0], dataBytes, path) : kSoundFileOk;
        return commitWritten(file, result, path);
    }

    SampleEncoder encode = sampleEncoderFor(sampleType);
    // Short files get a buffer of just their size, such as 200 bytes for 100 mono 16-bit frames.
    // The lower limit of one frame keeps framesPerBlock from becoming zero.
    const int64_t block = std::min(std::max(kIoBlockBytes - kIoBlockBytes % frameSize, frameSize),
                                   std::max<int64_t>(dataBytes, frameSize));
    std::vector<uint8_t> buffer;
    // Callers expect an error code, so an allocation failure is caught here and converted to one.
    try {
        buffer.resize((size_t)block);
    } catch (const std::bad_alloc&) {
        return mus_error(nullptr, kSoundFileNoMemory, "mus_write: couldn't get buffer for write for file %s",
                         path.c_str());
    }
    const int64_t framesPerBlock = block / frameSize;
    // The first failed write ends the loop, and its error code reaches commitWritten.
    for (int64_t start = 0; start < frames && result == kSoundFileOk; start += framesPerBlock) {
        int64_t n = std::min(framesPerBlock, frames - start);
        for (int c = 0; c < channelCount; ++c) {
            uint8_t* dst = buffer.data() + c * width;
            if (channels[c])
                encode(channels[c] + start, dst, (size_t)frameSize, (size_t)n);
            else {
                // A channel without an array is written as silence.
                uint8_t silence[8];
                const float zero = 0.0f;
                // Silence isn't zero bytes in every encoding: 0.0 is 128 as an unsigned byte and
                // 0xFF in mu-law. One encoded zero is therefore copied into each frame; 8 bytes
                // hold the widest sample.
                encode(&zero, silence, (size_t)width, 1);
                for (int64_t i = 0; i < n; ++i)
                    std::memcpy(dst + i * frameSize, silence, (size_t)width);
            }
        }
        result = checked_write(stream, buffer.data(), n * frameSize, path);
    }
    return commitWritten(file, result, path);
}
