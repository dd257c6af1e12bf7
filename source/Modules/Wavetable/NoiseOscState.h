// The noise slot's type state: its parameters ("NoiseOsc"), the noise sample (one or two
// channels) with one-shot pyramids per channel, where the sample came from, and what the editor
// reads of it. The sample is replaced under the processor's lock, between audio blocks.
#pragma once

#include "source/Core/State/VellModule.h"
#include "source/DSP/Tables/OctavePyramid.h"
#include "source/Modules/Wavetable/DisplayText.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vst3 {
class ParameterContainer;
}

class NoiseOscState : public VellModule
{
public:
    enum Param : int32_t
    {
        kParamColor = 0,
        kParamFine,
        kParamInitialPhase,
        kParamRandomPhase,
        kParamOneShot,
        kParamNoiseType,
        kNumParams
    };
    static constexpr const char* kAudioInName = "Audio In";
    // Playback steps are relative to this rate: a sample at the file's rate plays one step of
    // file rate / 44,100 per sample at the oscillator's reference pitch.
    static constexpr double kReferenceRate = 44100.0;
    static constexpr int kMaxChannels = 2;

    struct DisplayInfo
    {
        DisplayText<48> name;
        DisplayText<1024> path;
        std::atomic<bool> canEmbed{false};
        std::atomic<bool> embedded{false};
        std::atomic<bool> custom{false};
        std::atomic<int32_t> missing{0};
        SharedText missingPath;  // the path of a sample file that was missing, else empty
        std::atomic<uint64_t> dataSize{0};
        std::atomic<int32_t> noiseType{0};
        std::atomic<const float*> channel1{nullptr};
        std::atomic<const float*> channel2{nullptr};  // null for mono
        std::atomic<int64_t> frameCount{0};
        std::atomic<double> playPosition{0.0};
    };

    explicit NoiseOscState(int32_t slot);

    // The controller's parameters of the noise slot (instance 3).
    static void createParams(int32_t instance, vst3::ParameterContainer* container);

    void resetToDefaults(uint8_t writer) override;
    // Rebuilds the playback table when the one-shot switch changes; answers whether it changed.
    bool setParamNormalized(int32_t index, double value, uint8_t writer) override;
    void setContentFlag(bool flag) override;
    // "plainParams" and the sample's source: "Audio In", a path under the noises folder
    // ("relativePathToNoiseSample"), any other path ("pathToNoiseSample"), or the samples
    // themselves ("embeddedNoiseData") when embedded or made here.
    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    bool fromJson(const nlohmann::json& parent) override;

    // Copies `frames` samples of each channel (1 or 2), NaN as 0, clamped to -1..1; the loop
    // point is loopStart (loopEnd and length at most frames; 0 or less means frames). Names are
    // cut at 47 bytes. resetParams returns the parameters to their defaults. False, keeping the
    // current sample, for a bad channel or frame count.
    bool setSampleData(int channels, int64_t frames, const float* const* samples, int64_t loopStart,
                       int64_t loopEnd, int64_t length, std::string_view name, bool resetParams,
                       double sampleRate = kReferenceRate);
    // Plays the effect's audio input (the effect variant only).
    bool useAudioInput();
    // Reads a sound file of 1 or 2 channels as the sample; false keeps the current one.
    bool loadSampleFile(const std::string& path);
    // Restores the sample from the slot's JSON object: "Audio In" (in an effect state),
    // "relativePathToNoiseSample" (inside the noises folder), "pathToNoiseSample" or
    // "embeddedNoiseData" (1 or 2 arrays of numbers), then the first-generation keys
    // "sampleFromAudioInput", "loopback64", "boundary64", "detuneFactor" and "oldNorva1Preset".
    // Anything refused keeps the current sample and answers false.
    bool loadSampleFromJson(const nlohmann::json& node, bool effectState, int32_t norva1ChunkVersion);
    // What a preset stores of the sample: its bytes and whether they are stored in it rather
    // than its file ({0, false} without a sample).
    std::pair<int64_t, bool> embedInfo() const;
    // Copies the sample's file, when it lies outside noisesFolder, into its user area and takes
    // the copy as the sample's path (the embed flag cleared). True when the path changed.
    bool consolidateContent();
    // Rebuilds both channels' pyramids from the sample.
    void rebuildTable();

    int channels() const { return channels_; }
    int64_t frames() const { return frames_; }
    int64_t length() const { return length_; }
    int64_t loopPoint() const { return loopPoint_; }
    const float* channel(int c) const { return c == 0 ? left_.data() : right_.data(); }
    const OctavePyramid& pyramid(int c) const { return c == 0 ? leftPyramid_ : rightPyramid_; }
    double playbackStep() const { return playbackStep_; }
    double detune() const { return detune_; }
    bool isFirstGenerationSample() const { return oldPreset_; }
    const std::string& samplePath() const { return path_; }
    const std::string& sampleName() const { return name_; }
    DisplayInfo& displayInfo() { return display_; }
    // Raised when the sample or its type changed; taken by the controller's poll.
    bool takeChanged() { return changed_.exchange(false); }
    // Counts every rebuild or removal of the sample's pyramids: a voice that saw another count
    // binds its readers again before reading.
    uint32_t sampleGeneration() const { return generation_.load(std::memory_order_acquire); }

    // The folder of relative noise paths (content root + "Samples/Factory Non-Tonal/Noises").
    std::string noisesFolder;
    // Set in the effect variant, whose noise slot plays the audio input.
    bool effectVariant = false;
    // Set while the slot reads the audio input (the process call tests it).
    bool usesInput = false;
    // The voice's noise oscillator that publishes the play position (audio thread only).
    const void* displayOwner = nullptr;

private:
    // No sample, no source.
    void clearSample();
    // No sample, but the file's path and name stay for saving and the missing-files page.
    void keepMissingReference(const std::string& path);
    bool storeSample(int channels, int64_t frames, const float* const* samples, double sampleRate);
    void publish();

    std::vector<float> left_, right_;
    OctavePyramid leftPyramid_, rightPyramid_;
    OctavePyramidBuilder builder_;
    int channels_ = 0;
    int64_t frames_ = 0;
    int64_t length_ = 0;
    int64_t loopPoint_ = 0;
    double playbackStep_ = 1.0;
    double detune_ = 0.0;
    bool oldPreset_ = false;
    bool embed_ = false;
    bool fromFile_ = false;
    std::string path_;
    std::string name_;
    DisplayInfo display_;
    std::atomic<bool> changed_{false};
    std::atomic<uint32_t> generation_{0};
};
