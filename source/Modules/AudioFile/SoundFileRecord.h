#pragma once
// The record of one opened sound file: what its header says and the decoder state it owns.

#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFileIO.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class FlacDecoder;
struct OggVorbis_File;

struct VorbisFileCloser
{
    void operator()(OggVorbis_File* decoder) const;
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
    // Whether sampleCount is only what the header claims (compressed files): callers cap what
    // they allocate from it, and only decoding shows the true length.
    bool sampleCountIsClaim = false;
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
    // The Vorbis decoder reads through `file`, so it is closed first.
    std::unique_ptr<OggVorbis_File, VorbisFileCloser> vorbis;
    std::unique_ptr<FlacDecoder, FlacDecoderDeleter> flac;

    int markerCount() const { return (int)markerIds.size(); }
};
