#pragma once
// Access to sound files: one record per opened file, read as 32-bit float channel arrays,
// and the writer of float channels as wave files.
//
// Functions report failure by integer codes (SoundFileError) and write every message,
// with a line feed, to the standard error stream.

#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class FlacDecoder;
struct stb_vorbis;

enum SoundFileError : int
{
    kSoundFileOk = 0,
    kSoundFileNoMemory = 1,
    kSoundFileCannotOpen = 2,
    kSoundFileSampleTypeNotWritable = 3,
    kSoundFileMalformedHeader = 4,
    kSoundFileUnsupported = 5,
    kSoundFileShortWrite = 9,
    kSoundFileNoChannels = 12,
    kSoundFileShortHeaderRead = 14,
};

struct StbVorbisCloser
{
    void operator()(stb_vorbis* decoder) const;
};

struct FileCloser
{
    void operator()(std::FILE* file) const;
};

struct FlacDecoderDeleter
{
    void operator()(FlacDecoder* decoder) const;
};

// One sample of a SoundFont sample table.
struct SoundFontSample
{
    int32_t start = 0;
    int32_t end = 0;
    int32_t loopStart = 0;
    int32_t loopEnd = 0;
    char name[20] = {};
};

struct SoundFile
{
    std::unique_ptr<std::FILE, FileCloser> file;
    std::string path;
    int64_t fileLength = 0;
    // Samples over all channels; while a header is parsed it holds a byte count.
    int64_t sampleCount = 0;
    int64_t dataLocation = 0;
    int32_t sampleRate = 0;
    int32_t channelCount = 0;
    uint32_t typeSpecifier = 0;
    int32_t bitsPerSample = 0;
    int32_t blockAlign = 0;
    int32_t factSamples = 0;
    int32_t headerType = kHeaderNone;
    int32_t sampleType = kSampleUnknown;
    int32_t baseDetune = 0;
    int32_t baseNote = -1;
    // Index 0 is the sustain loop, 1 the release loop; a mode of 0 means no loop.
    int32_t loopModes[2] = {};
    int32_t loopStarts[2] = {};
    int32_t loopEnds[2] = {};
    std::vector<int32_t> markerIds;
    std::vector<int32_t> markerPositions;
    // File offsets of the main comment, end inclusive (0 and 0 when none).
    int64_t commentStart = 0;
    int64_t commentEnd = 0;
    int64_t auxCommentStarts[4] = {};
    int64_t auxCommentEnds[4] = {};
    int32_t errorCode = kSoundFileOk;
    // Comment text; empty when the file has none.
    std::string commentText;
    // Sustain start, sustain end, release start, release end, base note, base detune,
    // sustain mode, release mode.
    int32_t loopInfo[8] = {};
    std::vector<int64_t> slicePositions;
    bool littleEndian = false;
    uint8_t headerBuffer[256] = {};
    std::vector<SoundFontSample> soundFontSamples;
    int32_t formatSampleCode = 0;
    // Every allocation of the Vorbis decoder comes from this arena, so a crafted stream
    // cannot ask for more; it outlives the decoder.
    std::vector<char> vorbisArena;
    std::unique_ptr<stb_vorbis, StbVorbisCloser> vorbis;
    std::unique_ptr<FlacDecoder, FlacDecoderDeleter> flac;

    int markerCount() const { return (int)markerIds.size(); }
};

std::FILE* fopen_utf8_read(const std::string& path);
std::FILE* fopen_utf8_write(const std::string& path, bool append);

// Fills file from the file at path; the outcome is file.errorCode. Always pair with
// sound_file_close.
SoundFile& sound_file_open(SoundFile& file, const std::string& path);
// Reads frames frames into channels[c] (one array per channel of the file; a null entry
// skips that channel); returns the frames read. PCM and Ogg Vorbis files are read from
// their first frame on every call; FLAC continues where the previous call stopped.
int64_t sound_file_read(SoundFile& file, int64_t frames, float* const* channels);
void sound_file_close(SoundFile& file);

// Reads frames interleaved frames of sampleType at the stream's position into outputs.
int64_t sound_file_convert_samples(std::FILE* stream, int channels, int64_t frames, float* const* outputs,
                                   int sampleType);

// Writes channels (one float array of frames samples per channel) as a RIFF wave file, or
// RF64 from 2^31 data bytes, with an optional comment and cue points (fractions of the
// length). headerKind is not used: the header is always wave.
int mus_write(const std::string& path, int sampleRate, int channelCount, int sampleType, int headerKind,
              const float* const* channels, int64_t frames, const char* comment, const double* cuePositions,
              int cueCount);

int checked_write(std::FILE* stream, const void* bytes, int64_t count, const std::string& path);

// Writes the formatted message and a line feed to the standard error stream; returns code.
int mus_error(SoundFile* file, int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
