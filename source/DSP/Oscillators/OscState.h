// One oscillator slot: main oscillators A, B and C (0..2), the noise slot (3) and the sub slot (4),
// with the type states the slot plays through.
#pragma once

#include "source/Core/State/VellModule.h"
#include "source/DSP/Oscillators/OscTypeStates.h"
#include "source/DSP/Oscillators/OscillatorRoutines.h"
#include "source/Modules/Samples/SampleHandOver.h"
#include "source/Modules/Wavetable/OscLoadError.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

class OscSample;
class SampleOscState;
class GranularOscState;
class SpectralOscState;
class SpectralPriming;
class SpinFlag;
struct TransportState;

namespace vst3 {
class ComponentBase;
class Parameter;
class ParameterContainer;
}  // namespace vst3

// How oscillators ask the processor for the frequency of a note.
class OscTuningDelegate
{
public:
    virtual double noteFrequency(double note) const = 0;

protected:
    ~OscTuningDelegate() = default;
};

// What the type states of the three main slots share.
struct OscSharedState
{
    std::string samplesFolder;
    std::string tablesFolder;
    // Counted by the process call: when the multisample instruments a load replaced are freed.
    BlockStartClock blockClock;
};

// The non-destructive edit state of the slot's sample as the editor shows it.
struct SampleEditValues
{
    int64_t head = 0;
    int64_t tail = 0;
    double gain = 1.0;
    int64_t edgeFadeMs = 0;
    bool reversed = false;
};

class OscState : public VellModule, public SampleDescriptorOwner, public LoadErrorQueue
{
public:
    static constexpr int32_t kNumSlots = 5;
    static constexpr int32_t kNumMainSlots = 3;
    static constexpr int32_t kNoiseSlot = 3;
    static constexpr int32_t kSubSlot = 4;
    static constexpr int32_t kNumAutomatableParams = 33;
    static constexpr int32_t kParamEnable = 0;
    static constexpr int32_t kParamVolume = 1;
    static constexpr int32_t kParamPan = 2;
    static constexpr int32_t kParamOctave = 3;
    static constexpr int32_t kParamPitch = 4;
    static constexpr int32_t kParamFine = 5;
    static constexpr int32_t kParamCoarsePit = 6;
    static constexpr int32_t kParamPitchRatio = 7;
    static constexpr int32_t kParamHzOffset = 8;
    static constexpr int32_t kParamPitchTrack = 9;
    static constexpr int32_t kParamStart = 10;
    static constexpr int32_t kParamEnd = 11;
    static constexpr int32_t kParamLoopStart = 17;
    static constexpr int32_t kParamLoopEnd = 18;
    static constexpr int32_t kParamSlicingSingleSlice = 22;
    static constexpr int32_t kParamSlicingPlayToEnd = 23;
    static constexpr int32_t kParamUnison = 24;
    static constexpr int32_t kParamUnisonStack = 25;
    static constexpr int32_t kParamDetune = 26;
    static constexpr int32_t kParamDetuneWid = 27;
    static constexpr int32_t kParamUnisonStereo = 28;
    static constexpr int32_t kParamUnisonSpan = 29;
    static constexpr int32_t kParamUnisonWarp = 31;
    static constexpr int32_t kParamUnisonWarp2 = 32;
    static constexpr int32_t kParamType = 33;
    static constexpr int32_t kParamPitchMode = 34;
    static constexpr int32_t kParamPitchSource = 35;
    static constexpr int32_t kParamPitchRatioModMode = 36;
    static constexpr int32_t kParamDetuneMode = 43;
    static constexpr int32_t kParamUnisonRange = 44;
    static constexpr int32_t kParamUnisonRotate = 45;
    static constexpr int32_t kParamUnisonSpanBipolar = 46;
    static constexpr int32_t kParamSlicingEnabled = 47;
    static constexpr int32_t kParamSlicingRootNote = 49;
    static constexpr int32_t kParamSlicingPlaySingleSlice = 50;
    static constexpr int32_t kMaxSliceMarkers = 100;
    // Noise samples named by a relative path lie under the samples folder here.
    static constexpr const char* kNoisesSubfolder = "Factory Non-Tonal/Noises";

    OscState(int32_t slot, OscSharedState* shared);
    ~OscState() override;

    // The controller's parameters of slot `osc` (0..4): the automatable ones into the host
    // container, the others hidden into the private one, with the variant's defaults.
    static void createParams(int32_t osc, bool isFX, vst3::ParameterContainer* hostParams,
                             vst3::ParameterContainer* privateParams);
    // A change of the slot's pitch mode: m = min(int(4 x), 3) becomes the pitch parameter's mode
    // and both pitch parameters take the mode's units.
    static void applyPitchMode(vst3::ParameterContainer& hostParams, int32_t osc, double normalizedMode,
                               int32_t tuningMapSize);
    // The units of the octave and pitch parameters for a pitch mode.
    static void pitchModeLabel(vst3::Parameter* octave, vst3::Parameter* pitch, int32_t mode,
                               int32_t tuningMapSize);

    // Parameters and every type state back to their defaults, the slice markers cleared.
    void resetToDefaults(uint8_t writer) override;
    // The slot's module ("plainParams", "sliceMarkers" when there are markers) with its type
    // states nested inside it.
    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    // The type parameter first, then the others, the slice markers, the type states and the
    // stored unison phases ("storedPhasePos" of the slot when its wavetable state has none).
    bool fromJson(const nlohmann::json& parent) override;

    // 5 for the noise slot, 6 for the sub slot, else the type parameter.
    int32_t slotKind() const;
    // Appends the slot's type states.
    void getTypeStates(std::vector<VellModule*>& out) const;
    // The type state of that type name, or null.
    VellModule* typeState(const char* typeName) const;

    WTOscState* wavetable() const { return wt_.get(); }
    SampleOscState* sampleState() const { return sampleState_.get(); }
    GranularOscState* granularState() const { return granular_.get(); }
    SpectralOscState* spectralState() const { return spectral_.get(); }
    // The spectral kind's note-start analyses made ahead (main slots only).
    SpectralPriming* spectralPriming() const { return spectralPriming_.get(); }
    MultiSampleOscState* multiSample() const { return multiSample_.get(); }
    NoiseOscState* noise() const { return noise_.get(); }
    SubOscState* sub() const { return sub_.get(); }

    // Slices of the current sample: marker positions as fractions of its length. Positions past
    // the count read 1 (the sample's end). Values outside 0..1 are clamped; at most 100 count.
    void setSliceMarkers(const double* markers, int32_t count);
    int32_t sliceMarkerCount() const { return sliceMarkerCount_; }
    double sliceMarker(int32_t i) const { return sliceMarkers_[size_t(i)]; }
    // Where a note starts: the start value without slicing; else the marker the single-slice
    // value (slices counted from 1) or the note (from the root note's C) chooses, -1 for none.
    double getSliceStart(int32_t note, double singleSliceValue, double startValue) const;
    // Where it ends: the end value without slicing or when playing to the end; else the next
    // marker, at most the end value.
    double getSliceEnd(int32_t note, double playToEndValue, double endValue, double singleSliceValue) const;

    // The sample the sample-based types play (null for none). It is replaced whole, never
    // edited in place: voices compare its generation to notice a new one.
    const OscSample* currentSample() const { return sample_.get(); }
    // Points the sample-based type states at the current sample, positions reset, changed.
    void resetSampleStates();

    // Sample loads and edits build the new record first and swap it in under `lock`, the
    // processing lock (null when the caller already holds it); the replaced record is freed
    // after the lock is released. A refused load or edit keeps the current sample.
    //
    // Loads the audio file at path as the slot's sample for kind 2 (sample), 3 (granular) or 4
    // (spectral), or as the SFZ instrument for kind 1 (multisample: its samples load in the
    // background, the lock guards only its parameter writes); a failure is queued as a load
    // error. With detectSlices the sample's onsets become the slice markers. The sample keeps the
    // file's loop; with loadLoop a file's loop also becomes the slot's loop start and end.
    bool loadSample(int32_t kind, const std::string& path, bool embed, bool detectSlices, SpinFlag* lock,
                    bool loadLoop = false);
    // Scales the sample to a peak of 1 (peaks below 0.001 count as 0.001).
    bool normalizeSample(SpinFlag* lock);
    // Sets the total gain (a positive finite number) by scaling with target / current.
    bool setSampleGain(double target, SpinFlag* lock);
    bool setSampleEdgeFade(double ms, SpinFlag* lock);
    bool setSampleReversed(bool reversed, SpinFlag* lock);
    // Cuts head and tail frames more (negative or NaN counts read as 0). Together with the new
    // sample the loop points are rescaled to the new length and start and end become 0 and 1.
    bool trimSample(double head, double tail, SpinFlag* lock);
    // The same trim by the start and end parameters: frames x start at the head, frames x
    // (1 - end) at the tail.
    bool trimToParams(SpinFlag* lock);
    SampleEditValues getSampleEditValues() const;
    // The descriptor of the current sample ("samplePath" or "samplePathRelative" inside the
    // samples folder, "numChannels", "numFrames", "sampleRate", "baseDetune", "edgeFadeMs",
    // "table_name", the audio as "embedded_audio" when embedded) into a module object.
    void sampleToJson(nlohmann::json& node, const std::string& samplesFolder) const;
    // Restores the sample from a descriptor: embedded audio first, else the file. No descriptor
    // leaves the slot without a sample; a refused one keeps the sample and answers false.
    // Called with the processing lock held (state loads).
    bool sampleFromJson(const nlohmann::json& node, const std::string& samplesFolder);
    // Copies a sample from a user file outside the samples folder into its user area and
    // points the sample at the copy. True when the path changed.
    bool importExternalSampleFile(const std::string& samplesFolder);
    // The current sample as the controller reads it.
    SampleHandOver& sampleHandOver() { return sampleHandOver_; }
    // Message thread: applies the controller's rename of the current record and publishes a
    // record swapped in under the caller's lock (the poll calls it).
    void publishSample();
    // Frees replaced records kept since a swap under a lock the slot did not take itself.
    void releaseRetiredSamples();

    void writeSampleDescriptor(nlohmann::json& node) const override;
    // Within the slot's own JSON load the first type state object holding a descriptor restores
    // the sample and the others leave it (each state object carries the same descriptor).
    bool readSampleDescriptor(const nlohmann::json& node, const char* readerType) override;
    void setSampleEmbedded(bool embedded) override;

    // Appends the slot's {byte count, embedded} pair for "GetEmbedInfo": the wavetable's, the
    // noise sample's, or {0, false} for a slot without content of its own; a spectral slot with a
    // filter table adds the table's pair.
    void getEmbedInfo(std::vector<std::pair<int64_t, bool>>& list) const;
    // Copies the slot's table or noise file, and a main slot's sample and spectral filter table
    // file, from outside their content folders into the folders' user areas and points the slot
    // at the copies.
    void consolidateContent();
    // Queues a failed load for the controller (any thread but the audio thread).
    void addLoadError(const OscLoadError& record) override;
    // Poll answer: the slot's pending messages, each only when something changed.
    void sendPendingMessages(vst3::ComponentBase* processor);

    // The sample of the multisample region shown (or else of the instrument's first region with
    // audio) as a new record, built off the lock; null when there is none. Waits for a running
    // sample load.
    std::shared_ptr<OscSample> regionSample() const;
    // Switches the slot to the sample type with a record of regionSample as its sample (null
    // keeps the sample it holds). Under the processing lock: the replaced record is kept for
    // releaseRetiredSamples.
    void convertRegionToSample(std::shared_ptr<OscSample> sample);

    // Copies another slot's parameters and type states here, the wavetable with its frames,
    // pyramids and remap curve, the spectral filter curve (not its table); warp modes that name this slot as their modulator name the
    // source slot instead. Both slots under the processor's lock.
    void copyFrom(const OscState& source);
    // Exchanges two slots the same way.
    static void swapOscillators(OscState& a, OscState& b);

    TransportState* transport = nullptr;
    const OscTuningDelegate* tuning = nullptr;
    OscSharedState* shared = nullptr;
    int32_t oversamplingFactor = 1;
    // The slot's own generator of unison random values and start phases (audio thread).
    std::mt19937_64 random{5489u};
    // A copy of the global first-generation compatibility switch.
    bool firstGeneration = false;
    // The scale of the Steps pitch mode.
    OscStepScale stepScale;

private:
    int32_t sliceIndexForNote(int32_t note) const;
    int32_t singleSliceNumber(double value) const;
    void repointWarpModes(int32_t fromSlot);
    std::string samplesFolder() const;
    // Swaps next in (under lock when given, else kept for releaseRetiredSamples) and resets the
    // sample states.
    void commitSample(std::shared_ptr<OscSample> next, SpinFlag* lock);
    // The same, with alsoUnderLock() run right after the swap, in the same locked stretch.
    template <class AlsoUnderLock>
    void commitSample(std::shared_ptr<OscSample> next, SpinFlag* lock, AlsoUnderLock alsoUnderLock);
    // After a trim of head frames from before frames to after frames.
    void rescaleAfterTrim(int64_t head, int64_t before, int64_t after);
    // A copy of the current sample changed by edit, committed when edit answers true.
    template <class Edit>
    bool editSample(SpinFlag* lock, Edit edit);

    std::unique_ptr<WTOscState> wt_;
    std::unique_ptr<NoiseOscState> noise_;
    std::unique_ptr<SubOscState> sub_;
    std::unique_ptr<SampleOscState> sampleState_;
    std::unique_ptr<MultiSampleOscState> multiSample_;
    std::unique_ptr<GranularOscState> granular_;
    std::unique_ptr<SpectralOscState> spectral_;
    std::unique_ptr<SpectralPriming> spectralPriming_;
    // Set while fromJson reads the type states: whether one of them restored the sample.
    bool readingSlotJson_ = false;
    bool descriptorTaken_ = false;
    std::shared_ptr<OscSample> sample_;
    std::vector<std::shared_ptr<OscSample>> retiredSamples_;
    SampleHandOver sampleHandOver_;
    // A record swapped in under the caller's lock is published at the next poll, outside it.
    std::atomic<bool> samplePublishPending_{false};
    std::array<double, kMaxSliceMarkers> sliceMarkers_{};
    int32_t sliceMarkerCount_ = 0;
    std::mutex loadErrorsMutex_;
    std::vector<OscLoadError> loadErrors_;
};
