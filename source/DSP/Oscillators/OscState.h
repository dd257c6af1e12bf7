// One oscillator slot: main oscillators A, B and C (0..2), the noise slot (3) and the sub slot (4),
// with the type states the slot plays through.
#pragma once

#include "source/Core/State/VellModule.h"
#include "source/DSP/Oscillators/OscTypeStates.h"
#include "source/DSP/Oscillators/OscillatorRoutines.h"
#include "source/Modules/Wavetable/OscLoadError.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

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
};

class OscState : public VellModule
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

    // Appends the slot's {byte count, embedded} pair for "GetEmbedInfo": the wavetable's, the
    // noise sample's, or {0, false} for a slot without content of its own.
    void getEmbedInfo(std::vector<std::pair<int64_t, bool>>& list) const;
    // Copies the slot's table or noise file from outside its content folder into the folder's
    // user area and points the slot at the copy.
    void consolidateContent();
    // Queues a failed load for the controller (any thread but the audio thread).
    void addLoadError(const OscLoadError& record);
    // Poll answer: the slot's pending messages, each only when something changed.
    void sendPendingMessages(vst3::ComponentBase* processor);

    // Copies another slot's parameters and type states here, the wavetable with its frames,
    // pyramids and remap curve; warp modes that name this slot as their modulator name the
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

    std::unique_ptr<WTOscState> wt_;
    std::unique_ptr<NoiseOscState> noise_;
    std::unique_ptr<SubOscState> sub_;
    std::array<double, kMaxSliceMarkers> sliceMarkers_{};
    int32_t sliceMarkerCount_ = 0;
    std::mutex loadErrorsMutex_;
    std::vector<OscLoadError> loadErrors_;
};
