// Turns files and audio into wavetable frames of 2,048 samples: the table writer's own WAV files
// (frame size from the marker comment), ".256" files, PNG images, and any audio cut into cycles
// by one of the load types.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum WTLoadType : int32_t
{
    kLoadDynamicPitchZeroSnap = 0,  // cycles tracked one by one, cut at rising zero crossings
    kLoadDynamicPitchFollow,        // cycles tracked one by one, cut at the tracked period
    kLoadPitchAvg,                  // one period for the whole file
    kLoadFFT256,                    // windows of 256..2048 samples resynthesised from their spectra
    kLoadFFT512,
    kLoadFFT1024,
    kLoadFFT2048,
    kLoadSingleTable,          // the file (or its first cycle) into frame "SubTable"
    kLoadForceLength,          // frames of "ForceTableLength" samples
    kLoadFrequencyEstimation,  // as PitchAvg with the period from the spectrum
    kNumLoadTypes
};

// The stored name of a load type ("PitchAvg" ...), or nullptr outside the range.
const char* loadTypeName(int32_t loadType);
// -1 for an unknown name.
int32_t loadTypeFromName(std::string_view name);

enum WavetableImportError : int32_t
{
    kImportOk = 0,
    kImportCannotOpen = 1,    // missing or unreadable file
    kImportUnreadable = 2,    // the content is not what its kind promises
    kImportBadArguments = 3,  // sub-table, forced length or kind out of range
    kImportTooShort = 4,      // less audio than one frame needs
    kImportTooLarge = 5,      // more audio or pixels than an import takes
};

class PreparedFrames;

struct WavetableImportOptions
{
    int32_t loadType = kLoadDynamicPitchZeroSnap;
    int32_t subTable = 0;       // SingleTable's frame, 0..255
    int32_t forcedLength = -1;  // ForceLength's frame length, 8..16,384 and at most the file
};

struct WavetableImport
{
    static constexpr int kFrameSize = 2048;
    static constexpr int kMaxFrames = 256;
    // Audio files longer than this are refused (about 12 minutes at 44.1 kHz).
    static constexpr int64_t kMaxAudioFrames = int64_t(1) << 25;
    static constexpr int kMaxImageSide = 8192;
    static constexpr int kFFTHopDivisor = 1;  // FFT windows follow each other without overlap

    int32_t error = kImportOk;
    std::vector<float> frames;  // frameCount x 2048
    int32_t frameCount = 0;
    // SingleTable: the frame the one imported frame goes to; -1 for a whole table.
    int32_t targetFrame = -1;
    int32_t interpolation = 0;     // from the marker comment
    int32_t guessedFrameSize = 0;  // the period found in the audio, 0 when none was estimated
    // What the file held.
    int32_t fileChannels = 0;
    int64_t fileFrames = 0;
    int32_t fileSampleRate = 0;
    // Whether a preset may refer to the file instead of embedding the frames.
    bool referable = false;
    // A whole table's frames with their pyramids, built before the lock
    // (WTOscState::prepareFrames); the table takes them by exchange and leaves its former ones.
    std::shared_ptr<PreparedFrames> prepared;

    bool ok() const { return error == kImportOk; }
};

// Imports the file at path of the given kind (classifyWavetableFile).
WavetableImport importWavetableFile(const std::string& path, int32_t kind,
                                    const WavetableImportOptions& options);

// Cuts mono audio into frames by the load type; commentFrameSize (> 0) overrides the cycle
// length of the pitch-following types with the frame size a table writer stored.
WavetableImport importWavetableAudio(const float* audio, int64_t frames, int32_t sampleRate,
                                     const WavetableImportOptions& options, int32_t commentFrameSize = 0);

// The inverse of the ".256" writer: 256 bytes -> one band-limited frame whose 8-sample averages
// give the bytes back.
void expandFrame256(const uint8_t* bytes, float* frame);
// The ".256" writer's bytes of one frame.
void reduceFrame256(const float* frame, uint8_t* bytes);
