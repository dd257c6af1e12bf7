// One row of the modulation matrix: a source (and an optional aux source) modulating one
// parameter of one module, with its amount, curves, polarity, bypass, delay offset and smoothing.
#pragma once

#include "source/Core/State/VellModule.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/DSP/Modulation/ModSlotCurveLink.h"
#include "source/DSP/Realtime/TripleBuffer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class ModuleLookup;
namespace vst3 {
class ParameterContainer;
}

// The sources a slot can name: 0..59 named sources (0 = none), 60..123 the per-slot note-on
// random values ("NoteOn Rand (Discrete)" chosen in slot n is 60 + n).
inline constexpr int32_t kNumModSourceValues = 124;
inline constexpr int32_t kNumNamedModSources = 60;
inline constexpr int32_t kDiscreteRandomSource = 59;
inline constexpr int32_t kFirstSlotRandomSource = 60;

// Brings an id from outside (JSON, messages) into 0..123; anything else is "none".
inline int32_t sanitizeModSource(int32_t id)
{
    return id >= 0 && id < kNumModSourceValues ? id : 0;
}
// The index into the 60-entry tables (source objects, dependency sets).
inline int32_t namedModSource(int32_t id)
{
    return id < 0 ? 0 : (id > kDiscreteRandomSource ? kDiscreteRandomSource : id);
}

// A slot's rendered custom curve: 65,536 values, rendered on the message thread into a spare and
// handed to the audio thread whole. Until the first render the audio thread reads the shared
// straight line.
class SlotCurveTable
{
public:
    static constexpr int32_t kSize = 65536;
    using Table = std::array<float, kSize>;

    SlotCurveTable() = default;
    SlotCurveTable(const SlotCurveTable&) = delete;
    SlotCurveTable& operator=(const SlotCurveTable&) = delete;

    // Message thread: renders the curve (allocates the buffers the first time).
    void render(LFOCurveData& curve);
    // Audio thread: the newest rendered table.
    const float* current()
    {
        Buffers* b = live_.load(std::memory_order_acquire);
        if (b == nullptr)
            return straightLine();
        b->takeNewest();
        return b->readSlot().data();
    }
    bool rendered() const { return live_.load(std::memory_order_acquire) != nullptr; }
    // Under the processing lock: exchanges the tables of two slots.
    void swap(SlotCurveTable& other);

    // The table of the default curve, a straight line from 0 to 1.
    static const float* straightLine();

private:
    using Buffers = TripleBuffer<Table>;
    std::unique_ptr<Buffers> owned_;
    std::atomic<Buffers*> live_{nullptr};
};

// A slot curve of a stored sound rendered ahead of the sound's load, off the processing lock: the
// curve as stored, the same curve as rendering leaves it (point count and first height clamped),
// and its table. A slot that reads the stored curve takes the table instead of rendering it.
struct PrerenderedSlotCurve
{
    LFOCurveData stored;
    LFOCurveData rendered;
    SlotCurveTable table;
};

// What one slot contributes, as the evaluation reads it.
struct ModConnection
{
    enum Flag : int32_t
    {
        kEnabled = 1,
        kMainCurvature = 2,
        kMainCustom = 4,
        kAuxActive = 8,
        kAuxCurvature = 16,
        kAuxCustom = 32,
        kTimed = 64,  // delay and smoothing path
        kBipolar = 128,
    };

    int32_t flags = 0;
    int32_t source = 0;
    double amount = 1.0;  // display amount × the destination's modulation scale
    int32_t aux = 0;
    double auxOffset = 0.0;
    double auxScale = 1.0;
    int32_t curveRow = 128;
    int32_t auxCurveRow = 128;
    SlotCurveTable* customTable = nullptr;
    SlotCurveTable* auxCustomTable = nullptr;
    double displayAmount = 1.0;

    // The modulation for one voice's source values (124 of them).
    static double evaluate(const ModConnection& c, const double* values);
    // The same for the editor's display: single-precision curve lookups, the display amount.
    static double evaluateWithAux(const ModConnection& c, const double* values);
};

// The matrix side of a slot: told around every change that alters what the slot connects.
class ModSlotListener
{
public:
    virtual void slotParamChanged(int32_t slot) = 0;
    virtual void slotWillChange(int32_t slot) = 0;
    virtual void slotDidChange(int32_t slot) = 0;
    // A custom curve was rendered on the message thread.
    virtual void slotCurveRendered(int32_t) {}

protected:
    ~ModSlotListener() = default;
};

class ModSlot : public VellModule
{
public:
    enum Param : int32_t
    {
        kParamAmount = 0,
        kParamOut,
        kParamCurveIn,
        kParamAuxCurve,
        kParamBipolar,
        kParamAuxInverted,
        kParamBypass,
        kParamMainCurveData,
        kParamAuxCurveData,
        kParamDelayOffset,
        kParamDelayBeatSync,
        kParamSmoothRise,
        kParamSmoothFall,
        kParamSmoothLink,
        kNumParams,
    };
    static constexpr int32_t kStraightCurve = 128;

    explicit ModSlot(int32_t instance);
    ~ModSlot() override;

    // The controller's parameters of slot `instance`: amount and out for the host, the rest private.
    static void createParams(int32_t instance, vst3::ParameterContainer* hostParams,
                             vst3::ParameterContainer* privateParams);

    // Parameters to defaults; unless the slot is locked and `writer` does not force it, also
    // no source, no aux, default curves, no destination, and every value re-applied and notified.
    void resetToDefaults(uint8_t writer) override;
    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    // Throws the JSON type error for a "source" or "flex" of the wrong kind.
    bool fromJson(const nlohmann::json& parent) override;
    bool setParamNormalized(int32_t index, double value, uint8_t writer) override;
    // Locks the slot for `id` (0 unlocks): every claimable parameter when `all`, else only
    // parameters 3..13.
    void setLocked(uint8_t id, bool all);

    void setDestination(VellModule* module, int32_t paramIndex);
    void setSource(int32_t id) { setSources(id, connection_.aux); }
    void setAux(int32_t id) { setSources(connection_.source, id); }
    // Copies another slot whole (parameters, source and aux, curves and tables, destination).
    void assignFrom(const ModSlot& other);
    // Under the processing lock: exchanges everything a slot connects with another slot, without
    // telling the listener (the matrix recomputes once afterwards).
    void swapContents(ModSlot& other);
    // Message thread: renders curve 0 or 1 into its table and raises its changed flag. Under the
    // processing lock, an offered curve equal to it gives its table instead (see offerCurves).
    void renderCurve(int32_t curve);
    // The curves of a stored slot object ("flex"), the default curves where it has none. Throws
    // the JSON type error for a "flex" of the wrong kind.
    static void readCurves(const nlohmann::json& node, LFOCurveData (&curves)[2]);
    // Under the processing lock: curves rendered ahead (null for none) that the next render of
    // each curve takes when it reads the same points; the table it replaces goes to the offered
    // record, to be freed after the lock. Offers stay until taken or withdrawn with nulls.
    void offerCurves(PrerenderedSlotCurve* main, PrerenderedSlotCurve* aux)
    {
        offered_[0] = main;
        offered_[1] = aux;
    }
    // Recomputes the connection from the parameters and the destination.
    void updateFromParams();

    const ModConnection& connection() const { return connection_; }
    int32_t source() const { return connection_.source; }
    int32_t aux() const { return connection_.aux; }
    int32_t flags() const { return connection_.flags; }
    int32_t lfoSource() const { return lfoSource_; }
    double destinationScale() const { return destinationScale_; }
    VellModule* destinationModule() const { return destModule_; }
    int32_t destinationParam() const { return destParam_; }
    bool isEmpty() const { return connection_.source == 0 && connection_.aux == 0 && destModule_ == nullptr; }
    // Curve 0 or 1: the slot's own record, or the shared straight line while it has none.
    const LFOCurveData& curve(int32_t which) const;
    // Off the audio thread: curve 0 or 1 for changing it, made the slot's own first (a copy of
    // the straight line). Its address stays valid as long as the slot.
    LFOCurveData& editCurve(int32_t which);
    // Off the audio thread: curve 0 or 1 becomes a copy of `curve`; a slot without a record of
    // its own that is given the straight line makes none.
    void setCurve(int32_t which, const LFOCurveData& curve);
    SlotCurveTable& table(int32_t which) { return tables_[which & 1]; }

    bool takeCurveChanged(int32_t curve) { return curveChanged_[curve & 1].exchange(0) != 0; }
    void markCurveChanged(int32_t curve) { curveChanged_[curve & 1].store(1); }

    ModSlotListener* listener = nullptr;
    // The owner's set of slots on the delay and smoothing path (bit n for slot n), kept by
    // updateFromParams; null for none.
    uint64_t* timedSlots = nullptr;
    // Resolves the destination named by stored JSON.
    ModuleLookup* lookup = nullptr;

private:
    void setSources(int32_t source, int32_t aux);
    void willChange();
    void didChange();
    // An id read from outside for this slot: the discrete random becomes this slot's own.
    int32_t ownRandom(int32_t id, int32_t firstOwn) const;

    ModConnection connection_;
    double destinationScale_ = 1.0;
    VellModule* destModule_ = nullptr;
    int32_t destParam_ = -1;
    int32_t lfoSource_ = 0;
    // Null until the curve first differs from the straight line or an editor asks for its
    // address (most slots of most sounds never do: 11.5 KB each).
    std::atomic<LFOCurveData*> ownCurves_[2] = {nullptr, nullptr};
    SlotCurveTable tables_[2];
    PrerenderedSlotCurve* offered_[2] = {nullptr, nullptr};
    std::atomic<uint8_t> curveChanged_[2] = {0, 0};
};
