// An ordered chain of effects processing one stereo stream, one sample at a time: the main rack
// (0) and the racks of FX bus 1 and bus 2. Band splitters route the entries after them per band;
// the rack keeps per-entry peak meters, sleeps after a silent tail and reports its latency.
//
// Structural changes (insert, remove, move, JSON) run on the message thread while the audio
// thread is held off; process runs on the audio thread and never allocates.
//
// JSON form: the rack's module object ("FXRack<n>") holds "FX": one object per entry in chain
// order with "type" (the effect type number) and the module's own object keyed by its bare type
// name, and for a distortion entry "flex": its two shaper curves.
#pragma once

#include "source/Core/State/VellModule.h"
#include "source/DSP/Effects/DistortionCurves.h"
#include "source/DSP/Effects/VellFX.h"
#include "source/DSP/VellRandom.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class ParameterValueSets;
class RingPageQueue;

namespace vst3 {
class ComponentBase;
}

class FXRack : public VellModule, public VellRandom
{
public:
    static constexpr int32_t kMaxEntries = 32;
    static constexpr float kSilence = 5.8e-8f;
    static constexpr float kMeterDecay = 0.9995f;

    explicit FXRack(int32_t rackNumber);
    ~FXRack() override;

    // The rack to its defaults and asleep; every effect back to its defaults (unless locked and
    // not forced) and cleared.
    void reset(uint8_t writer);

    // Passes the rate to every effect and clears them.
    void setSampleRate(double rate);
    double sampleRate() const { return sampleRate_; }
    void setOffline(bool offline);
    bool offline() const { return offline_; }
    void setTuningReference(double hz);
    // Where effects report values they set by themselves; given to every entry.
    void setParamOutput(FXParamOutput* output);
    // The engine's key-tracking value, for the filter and distortion effects.
    void setKeyTrackValue(double value);
    double keyTrackValue() const { return keyTrackValue_; }
    // Builds the filter models that filter entries asked for on the audio thread (a type set by
    // host automation). Message thread.
    void prepareRequestedFilterTypes();
    // Some filter or distortion entry follows the played key.
    bool hasKeyTrackedEntry() const;
    int32_t latency() const { return latency_; }
    void setLatency(int32_t samples) { latency_ = samples > 0 ? samples : 0; }
    int32_t entryCount() const { return static_cast<int32_t>(entries_.size()); }
    bool asleep() const { return asleep_; }

    // One stereo sample in place; `meters` (32 pairs of peaks) may be null.
    void process(float* left, float* right, const FXProcessContext& context, float* meters);
    // Entries first..last-1 on one stereo sample; splitter bands recurse.
    void processRange(int32_t first, int32_t last, float* left, float* right, const FXProcessContext& context,
                      float* meters);

    // A new effect of the type with the instance index position + 100 x rack number, at the rack's
    // rate, cleared, at its defaults, then loaded from `element` (a rack entry's JSON) when given.
    // Its rings' pages are taken here, or left to `pagesLater` (the effect passes the signal until
    // they are taken). Null for a type this build has no effect for or outside 0..15.
    std::unique_ptr<VellFX> createModule(int32_t type, int32_t position, const nlohmann::json* element,
                                         RingPageQueue* pagesLater = nullptr) const;
    // Inserts at `position` (0..count; else refused, as is a 33rd entry) and adds the module to
    // the engine's module list. False when refused (the module is then released unused). A
    // distortion entry keeps `curves` (straight lines when none are given), rendered into the
    // module's tables and flagged changed.
    bool insertModule(std::unique_ptr<VellFX> module, int32_t type, int32_t position,
                      std::vector<VellModule*>& moduleList,
                      std::unique_ptr<DistortionCurves> curves = nullptr);
    // Takes an entry out (null for a position out of range); the caller deletes it after
    // detaching what targets it. The module reads its own values again and tells no listener. A
    // distortion entry's curves go to `curves` when given.
    std::unique_ptr<VellFX> removeModule(int32_t position, std::vector<VellModule*>& moduleList,
                                         std::unique_ptr<DistortionCurves>* curves = nullptr);
    void removeAllModules(std::vector<VellModule*>& moduleList);
    // The entry at `from` lands at `to`, the others keep their order. Out of range: ignored.
    void moveModule(int32_t from, int32_t to);
    // Between two racks (or inside one); the module is neither rebuilt nor cleared.
    static void moveModuleBetweenRacks(std::array<FXRack*, 3> racks, int32_t fromRack, int32_t from,
                                       int32_t toRack, int32_t to);
    // The module of id rack x 100 + position, or null.
    static VellFX* moduleById(std::array<FXRack*, 3> racks, int32_t id);

    // At every accepted note-on (audio thread, between two samples): shifters and hyper effects
    // with Retrig on restart their oscillators.
    void retriggerAtNoteStart();
    // Empties the delay lines and filter states of every enabled effect (a transport stop).
    void clearEnabledModules();

    // Points the rack's and every effect's live values at their slices of parameter-value set
    // `set` (own values where the set has none). Pointer writes only: safe on the audio thread.
    void bindParameterSet(ParameterValueSets& sets, int32_t set);

    // Sums the latencies of the chain: a splitter counts its slowest band and delays the others to it.
    void updateLatency();

    // The module at `position`; null out of range and for an entry kept without a module.
    VellFX* module(int32_t position) const;
    int32_t typeAt(int32_t position) const;

    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    // Replaces the chain with the rack's "FX" list (nothing while the rack is owner-locked or has
    // no "FX" array). Member types are checked before the rack changes: a wrong one throws the
    // JSON type error and leaves the chain as it was. Entries of types outside 0..15 are skipped;
    // entries of types this build has no effect for stay in the chain without a module (they pass
    // the signal) and are saved as they were read.
    void loadFromJson(const nlohmann::json& document, std::vector<VellModule*>& moduleList);

    // The entry at `position` in the form of one "FX" element (its "type", its module's object
    // under the bare type name and, for a distortion, "flex"); nothing out of range.
    void moduleToJson(nlohmann::json& out, int32_t position) const;
    // Reads the entry's module and, for a distortion, its "flex" curves from one element of that
    // form (as an effect preset holds it); the curves are read first, so a type error throws with
    // nothing changed. Out of range: nothing.
    void moduleFromJson(const nlohmann::json& element, int32_t position);

    // Appends the meter data of each entry, in rack order.
    void getMeterDataPointers(std::vector<const void*>& out) const;

    // Clears the clip indicator of the compressor at `position` (else nothing).
    void resetCompressorState(int32_t position);
    // The shaper curves of the entry at `position`, or null when it is no distortion.
    DistortionCurves* distortionCurves(int32_t position) const;
    // Replaces one curve of a distortion entry, renders it and flags it changed. Out of range or
    // no distortion: ignored.
    void setDistortionCurve(int32_t position, int32_t shape, const LFOCurveData& curve);
    // Renders both curves of every distortion entry into its module's tables.
    void renderDistortionCurves();
    // Sends "CurveEdit" with the curve's record to the controller when the curve changed since
    // the last send (or `force`). Out of range, shape above 1 or no distortion: nothing.
    void sendCurveEdit(vst3::ComponentBase* sender, int32_t position, int32_t shape, bool force);

private:
    struct Entry
    {
        std::unique_ptr<VellFX> module;
        int32_t type = -1;
        std::unique_ptr<DistortionCurves> curves;  // distortion entries only
        // An effect type this build has no class for: no module, its JSON kept for saving.
        std::unique_ptr<nlohmann::json> stored;
    };

    static void renderCurves(Entry& entry);

    void renumberFrom(int32_t first);
    int32_t tailLength(const FXProcessContext& context) const;
    int32_t bandLatency(int32_t& position) const;
    int32_t latencyAt(int32_t position) const;

    std::vector<Entry> entries_;
    double sampleRate_ = 44100.0;
    double tuningReference_ = 440.0;
    double keyTrackValue_ = 0.0;
    int32_t latency_ = 0;
    int32_t silentSamples_ = 0;
    bool asleep_ = false;
    bool offline_ = false;
    FXParamOutput* paramOutput_ = nullptr;
};
