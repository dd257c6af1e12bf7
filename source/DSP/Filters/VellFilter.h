// The filter module. One class serves every role of a filter: the two "VoiceFilter" modules
// whose settings the voices follow, the two filters inside each voice (bound to those modules'
// live values), the rack effect "FXFilter" and the editor's display filters.
//
// Each filter runs two models of its type, the left and the right channel. Their coefficients
// are made outside the sample loop and only when a live value changed. Wet and level reach the
// output through a MixSmoother.
#pragma once

#include "source/DSP/Effects/VellFX.h"
#include "source/DSP/Filters/VellFilterBase.h"
#include "source/DSP/Filters/VellFilterPZData.h"
#include "source/DSP/Output/MixSmoother.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The knob record of the display path: the type, then the knob values.
struct FilterKnobs
{
    int32_t type = 0;
    double cutoff = 0.5;  // pitch 0..1.06875
    double resonance = 0.0;
    double var = 0.0;
    double drive = 0.0;
    double mix = 1.0;
    double level = 1.0;
    double x = 0.0;
    double y = 0.0;

    bool operator==(const FilterKnobs&) const = default;
};

// The cutoff readout of the editor in Hz: the pitch (capped at 1.06875) for the reference
// frequency, at most half the rate.
double filterCutoffReadoutHz(double pitch, double tuningReference, double sampleRate);

class VellFilter final : public VellFX
{
public:
    static constexpr int32_t kParamEnable = 0;
    static constexpr int32_t kParamWet = 1;
    static constexpr int32_t kParamType = 2;
    static constexpr int32_t kParamFreq = 3;
    static constexpr int32_t kParamReso = 4;
    static constexpr int32_t kParamDrive = 5;
    static constexpr int32_t kParamVar = 6;
    static constexpr int32_t kParamStereo = 7;
    static constexpr int32_t kParamLevelOut = 8;
    static constexpr int32_t kParamX = 9;
    static constexpr int32_t kParamY = 10;
    static constexpr int32_t kParamKeyTrack = 11;
    static constexpr int32_t kParamPad = 12;
    static constexpr int32_t kNoModel = -1;
    static constexpr double kUnset = -1e300;
    static constexpr int32_t kMaxBlock = 64;
    // The cutoff pitch of one octave (the full range is 128 semitones per unit).
    static constexpr double kOctavePitch = 12.0 / 128.0;
    // The cross-fade from the models of the old type to those of the new one.
    static constexpr double kFadeSeconds = 0.004;

    // Whether the filter keeps the rings of the rack's scope meter: only a rack effect fills them.
    enum class Scope
    {
        None,
        Kept
    };

    // Builds the models of the default type. Models of other types are built off the audio thread
    // (prepareType, a type change through setParamNormalized, prepareRequestedType), or at once
    // inside an offline process call. Until a new type's models exist the old type keeps playing;
    // then the two cross-fade over kFadeSeconds.
    VellFilter(int32_t instance, const char* typeName, Scope scope = Scope::None);
    ~VellFilter() override;

    // Parameters to defaults, cached values unset, the pole-zero sets back to the default set.
    void resetToDefaults(uint8_t writer) override;
    // The module's JSON, with "PZs" (the four pole-zero sets) when a set differs from the default.
    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    // Reads the module and its "PZs" (missing: the default sets). A "PZs" list that is too long
    // throws std::out_of_range ("input too large") before any set changes.
    bool fromJson(const nlohmann::json& parent) override;

    // A type change prepares the new type's models; inside a realtime process call it only asks
    // for them.
    bool setParamNormalized(int32_t index, double value, uint8_t writer) override;
    // Builds the two models of a type unless they exist. Allocates and locks: never on the audio
    // thread of a realtime process call. Any number of other threads may call it.
    void prepareType(int32_t type);
    // Builds the models of the type the audio thread found missing, if any, here and in the
    // followers; true when it built.
    bool prepareRequestedType();
    bool isTypePrepared(int32_t type) const;

    // The scope's rings; null without them.
    const void* getMeterData() const override { return scope_.get(); }
    // A rate that is not finite and positive is ignored. Resets both models, unsets the caches.
    void setSampleRate(float rate) override;
    void clear() override;
    // The rack effect: in place on `count` stereo samples of the live values `params`.
    void process(float* left, float* right, int32_t count, const double* params,
                 const FXProcessContext& context) override;

    // A voice's filter: in place on `count` stereo samples of the bound live values, or of the
    // voice's modulated values `params` (one per parameter; null reads the bound values).
    void renderVoice(float* left, float* right, int32_t count, const double* params = nullptr);
    // A voice's block in three steps, so that the models of several voices' filters run side by
    // side: beginVoiceBlock takes the values (as renderVoice does) and returns the kernel the
    // models take in lanes, or null (a cross-fade, the drive stage alone, a model without one);
    // then either the kernel runs on laneModel(0) and laneModel(1) over copies of the input and
    // mixBegunBlock mixes them with the input in place, or renderBegunBlock renders the block as
    // renderVoice does. At most kMaxBlock samples.
    FilterLaneKernel beginVoiceBlock(const double* params);
    VellFilterBase* laneModel(int32_t channel) const { return active_[static_cast<size_t>(channel & 1)]; }
    void mixBegunBlock(float* left, float* right, const float* wetL, const float* wetR, int32_t count);
    void renderBegunBlock(float* left, float* right, int32_t count);
    // A voice's filter that follows this module: each type change of the module prepares the
    // follower's models too (now, or through prepareRequestedType when asked inside the process
    // call). Prepares the module's current type. Allocates: only while the processor is built.
    void addFollower(VellFilter* voiceFilter);
    // The flag this filter and its followers raise when they ask for models (the model worker's);
    // null: the asks wait for prepareRequestedType.
    void setRequestFlag(std::atomic<uint32_t>* flag);

    // The display path: the first model (or the soft clip of the no-model type -1) on a mono
    // buffer in place. Without keepState the models start from silence.
    void processWithKnobs(const FilterKnobs& knobs, float* buffer, int32_t count, bool keepState);

    void setTuningReference(double reference);
    double tuningReference() const { return tuningReference_.load(std::memory_order_relaxed); }
    // The engine's key-tracking value (units of 128 semitones); moves the cutoff while the
    // module's key track is on.
    void setKeyTrackValue(double value);

    // Replaces pole-zero set 0..3 (others ignored). The audio thread takes the sets whole at its
    // next block; a copy torn by a concurrent write is dropped and taken next time.
    void setPZData(int32_t index, const VellFilterPZData& set);
    const VellFilterPZData& pzSet(int32_t index) const { return pzSets_[static_cast<size_t>(index)]; }
    // The sets the audio thread works with.
    const VellFilterPZData& livePZSet(int32_t index) const { return livePZ_[static_cast<size_t>(index)]; }

    // The type whose models run (-1: none); until the models of a new type exist, the old one.
    int32_t currentType() const { return currentType_; }
    // Whether the output is cross-fading from an old type's models.
    bool fading() const { return fadeLeft_ > 0; }
    // The model of a channel (0 left, 1 right), or null for the no-model type.
    const VellFilterBase* model(int32_t channel) const { return active_[static_cast<size_t>(channel & 1)]; }
    float sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }

    // The cached cutoff pitch; kUnset forces new coefficients at the next block.
    double cachedCutoff = kUnset;

private:
    struct LiveSettings
    {
        int32_t type = kNoModel;
        double cutoff = kUnset;
        double resonance = kUnset;
        double var = kUnset;
        double drive = kUnset;
        double stereo = kUnset;
        double x = kUnset;
        double y = kUnset;
        double pad = kUnset;
    };

    using Lanes = std::array<VellFilterBase*, 2>;

    // Runs the models of `type` from now on; with `fade` the models that ran go on into a
    // cross-fade.
    void selectType(int32_t type, bool fade = false);
    // The models of a type, set up to run from silence (null lanes: the drive stage).
    Lanes takeModels(int32_t type);
    // Builds the type's models now, or only asks for them (inside the process call).
    void requestOrPrepare(int32_t type, bool onlyRequest);
    // Asks for the models of a type that has none yet: at once inside an offline process call,
    // else through the request flag.
    void requestModels(int32_t type);
    bool modelsReady(int32_t type) const;
    void runModels(const Lanes& models, float* left, float* right, int32_t count);
    void unsetCaches();
    void takePZSets();
    void updateFromLive(const double* params);
    // Takes the live values (pole-zero sets, coefficients, wet and level) for the next block.
    void beginBlock(const double* params);
    void renderBlock(float* left, float* right, int32_t count, const double* params);

    std::unique_ptr<FXScopeData> scope_;
    struct ModelPair
    {
        std::array<std::unique_ptr<VellFilterBase>, 2> lanes;
        float rate = 0.0f;  // the rate the lanes were given last
    };

    // The model pair of each type, published to the audio thread once built; owned here. owned_
    // changes only under buildLock_; the audio thread reads ready_ alone.
    std::mutex buildLock_;
    std::vector<std::unique_ptr<ModelPair>> owned_;
    std::unique_ptr<std::atomic<ModelPair*>[]> ready_;
    std::atomic<int32_t> requestedType_{kNoModel};
    std::atomic<uint32_t>* requestFlag_ = nullptr;
    std::vector<VellFilter*> followers_;
    Lanes active_{};
    int32_t currentType_ = kNoModel;
    int32_t wantedType_ = kNoModel;  // the type the live values ask for
    double liveTypeValue_ = kUnset;  // the last normalised type value read, and its type
    int32_t liveType_ = kNoModel;
    // The cross-fade: the old models (null lanes: the drive stage) and the samples left.
    Lanes fading_{};
    int32_t fadeLeft_ = 0;
    int32_t fadeLength_ = 1;
    // Set by the thread that sets the rates (the audio thread when the host automates the
    // oversampling or the tuning) and read where models are built, off the audio thread.
    std::atomic<float> sampleRate_{48000.0f};
    std::atomic<double> tuningReference_{440.0};
    double keyTrackValue_ = 0.0;

    // The live path's cache and derived values.
    LiveSettings cached_;
    float noModelGain_ = 1.0f;
    float noModelOutGain_ = 1.0f;
    double cachedWet_ = kUnset;
    float wetWeight_ = 1.0f;
    float dryWeight_ = 0.0f;
    MixSmoother mix_;
    float blockLevel_ = 0.0f;  // the level of the block begun
    bool mixPrimed_ = false;

    // The display path's cache.
    FilterKnobs knobs_{};
    bool knobsValid_ = false;
    float knobsDriveGain_ = 1.0f;

    // Pole-zero sets: written by the message thread, taken whole by the audio thread.
    std::array<VellFilterPZData, VellFilterPZData::kNumSets> pzSets_{};
    std::atomic<uint32_t> pzSequence_{0};
    uint32_t pzTaken_ = 0;
    std::array<VellFilterPZData, VellFilterPZData::kNumSets> livePZ_{};
};
