#pragma once
// The audio that the sample, granular and spectral oscillators play: one or two channels held as
// octave pyramids, the sample's identity, its slice markers and the non-destructive edit state
// (gain, trimmed frames, edge fade, reversal).
//
// Records are never edited while voices read them: the owner edits a copy and swaps it in. Every
// construction and every edit gives the record a new generation, which voices compare to notice
// a replaced or edited sample.

#include "source/DSP/Tables/OctavePyramid.h"

#include <cstdint>
#include <string>
#include <vector>

class OscSample
{
public:
    // Either channel may be null (absent); both hold frames samples.
    OscSample(const float* left, const float* right, int32_t frames, double sampleRate);

    // Multiplies the audio by ratio; answers the total gain. A ratio that is not a positive
    // finite number changes nothing.
    double applyGain(double ratio);
    // Cuts head frames at the start and tail frames at the end; nothing when they would leave no
    // frame. Negative counts read as 0.
    void trim(int64_t head, int64_t tail);
    // Fades the first and last ms milliseconds in and out (0: the unfaded edges come back).
    void setEdgeFadeMs(double ms);
    void setReversed(bool reversed);
    // Level 0 of channel 0 (left) or 1 (right) with the saved edges in place of the edge fade:
    // the audio as trims, gain and reversal left it. Empty for an absent channel.
    std::vector<float> unfadedSamples(int channel) const;
    // Takes the root note from a note-name suffix of the display name ("Piano_C3" -> 60).
    void rootNoteFromName();

    int32_t channels() const { return channels_; }
    int32_t frames() const { return frames_; }
    // The frames left after the trims.
    int32_t currentFrames() const { return left.length(0); }
    int32_t sampleRate() const { return sampleRate_; }
    double gain() const { return gain_; }
    int64_t trimHead() const { return trimHead_; }
    int64_t trimTail() const { return trimTail_; }
    double edgeFadeMs() const { return edgeFadeMs_; }
    bool reversed() const { return reversed_; }
    double blockSize() const { return blockSize_; }
    double blockSizeReciprocal() const { return blockSizeReciprocal_; }
    double framesOverBlockSize() const { return framesOverBlockSize_; }
    uint64_t generation() const { return generation_; }

    // Set by the owner.
    bool fromFile = false;
    bool force44k = false;
    bool embedded = false;
    std::string path;
    std::string displayName;
    int32_t loadError = 0;
    int32_t rootNote = -1;
    int32_t rootDetune = 0;
    std::vector<double> sliceMarkers;  // fractions 0..1 of the length
    // The file's loop, in frames of the kept audio (trims move it); equal when there is none.
    int64_t loopStart = 0;
    int64_t loopEnd = 0;

    OctavePyramid left;
    OctavePyramid right;

private:
    void setBlockSize(int64_t frames);
    void saveEdgeBackups();
    void applyEdgeFade(double fadeSamples, OctavePyramid& channel, const std::vector<float>& head,
                       const std::vector<float>& tail);
    void rebuild(OctavePyramid& channel, const std::vector<float>& samples, float gain = 1.0f);
    void renewGeneration();

    int32_t channels_ = 0;
    int32_t frames_ = 0;
    int32_t sampleRate_ = 0;
    double framesOverBlockSize_ = 0.0;
    double blockSizeReciprocal_ = 1.0;
    double blockSize_ = 1.0;
    double gain_ = 1.0;
    int64_t trimHead_ = 0;
    int64_t trimTail_ = 0;
    double edgeFadeMs_ = 0.0;
    bool reversed_ = false;
    // The unfaded first and last samples of each channel.
    std::vector<float> headLeft_, tailLeft_, headRight_, tailRight_;
    uint64_t generation_ = 0;
};

// Onsets of the signal (the mean of both channels when right is given) as frame positions, at
// most one within 75 ms; a signal without onsets gives the single position 0. threshold is the
// ratio an onset's peak must reach over the quiet level before it.
std::vector<int32_t> detectSliceMarkers(const float* left, const float* right, int32_t frames,
                                        float sampleRate, float threshold);
