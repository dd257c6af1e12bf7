// Messages about modulation shapes and the matrix: LFO curves and paths, the scalar curves, mod
// slot curves and the matrix's slot edits, moves and sorts.
#include "source/Core/Messages/BinaryAttributeReaders.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/ModuleValueWatch.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/Modulation/ScalarCurve.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "source/Modules/Wavetable/WavetableFrames.h"

#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string>

namespace {

// A point record from a message: counts brought into range, values that are not numbers as 0.
template <class Shape>
void sanitizeShape(Shape& shape)
{
    // The whole arrays are cleaned, not just the points in use, because the point count is not
    // clamped until after the loop and cannot serve as a bound here. Infinities become 0 as well.
    for (int32_t i = 0; i < kMaxCurvePoints; ++i)
        for (double* v : {&shape.xVals[i], &shape.yVals[i], &shape.curveVals[i]})
            if (!std::isfinite(*v))
                *v = 0.0;
    shape.clampPointCount();
}

// One edited shape of an LFO (0 the curve, 1 the path) from its record, handed to the voices.
template <class Shape>
void takeLFOShape(const VstMessage& message, const char* key, Shape& target, LFOState& state, int32_t which)
{
    // Read into a local copy first, so a message without this key leaves the target alone and the
    // target never holds values that have not been cleaned.
    Shape shape;
    if (!message.readRecord(key, shape))
        return;
    sanitizeShape(shape);
    // Both callers pass a member of the state as target, so it has to hold the new shape before
    // the state is marked and its playback curve synced.
    target = shape;
    state.markShapeChanged(which);
    state.syncPlaybackCurve();
}

}  // namespace

void NorvaDSP::onLFOEdit(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t id = -1;
    if (!message.getInt32(msg::kLFOID, id) || id < 0 || id >= kNumLFOs) {
        outcome.ignored = true;
        return;
    }
    LFOState& state = lfo(id);
    takeLFOShape(message, msg::kCurveData, state.curve, state, 0);
    takeLFOShape(message, msg::kLFOPathData, state.path, state, 1);
    // A valid oscillator slot has the last word: when it has a usable wavetable frame, both shapes
    // taken above are replaced.
    int32_t slot = -1;
    if (message.getInt32(msg::kOscID, slot) && slot >= 0 && slot < OscState::kNumMainSlots)
        lfoFromWavetableFrame(state, *oscillators_[static_cast<size_t>(slot)]);
}

void NorvaDSP::lfoFromWavetableFrame(LFOState& state, const OscState& slot)
{
    const WTOscState* wt = slot.wavetable();
    // Rejected before the lock is taken, so the LFO keeps its shapes and there is nothing to
    // release.
    if (slot.slotKind() != 0 || !wt || wt->frameCount() <= 0)
        return;
    processMessagesLocked();
    // The frame the table position plays, upside down into the curve's 0..1 heights.
    const float* frame = wt->table().frame(wt->currentFrame());
    std::array<float, WavetableFrames::kFrameSize> heights;
    // A sample of 1 becomes 0, 0 becomes 0.5 and -1 becomes 1.
    for (size_t i = 0; i < heights.size(); ++i)
        heights[i] = 0.5f - 0.5f * frame[i];
    // The resets come before the waveform is written; a curve reset after it would wipe it out.
    state.curve.resetToTriangle(true);
    state.path.reset();
    state.curve.fromWaveform(heights);
    state.markShapeChanged(0);
    state.syncPlaybackCurve();
    if (displayVoice_ >= 0)
        voice(displayVoice_)
            .applyLFOPointModulation(lfoPointMods_.data(), static_cast<int32_t>(lfoPointMods_.size()));
    releaseMessageLock();
}

void NorvaDSP::onScalarCurve(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t id = -1;
    if (!message.getInt32(msg::kCurveID, id) || id < 0 || id > 1) {
        outcome.ignored = true;
        return;
    }
    ScalarCurve& curve = *scalarCurves_[static_cast<size_t>(id)];
    // The span takes the fixed record size, so the reader must return true only for a record at
    // least that long.
    if (const uint8_t* record = nullptr; readScalarCurveData(message, record))
        curve.fromBytes(std::span(record, record_size::kScalarCurve));
    int64_t value = 0;
    // Only the presence of the key counts, not its value. Coming after the record, the reset wins
    // when a message carries both.
    if (message.getInt(msg::kInit, value))
        curve.reset(true);
    if (message.getInt(msg::kLegato, value))
        curve.legato = value != 0;
    curve.markChanged();
    scalarCurvesChanged_.store(true);  // the next block hands the new table to the voices
}

void NorvaDSP::onCurveEdit(const VstMessage& message, MessageOutcome& outcome)
{
    std::string type;
    int32_t module = 0;
    int32_t shape = 0;
    if (!message.getString(msg::kModuleTypeString, type) || !message.getInt32(msg::kModuleID, module) ||
        !message.getInt32(msg::kShapeID, shape)) {
        outcome.ignored = true;
        return;
    }
    const bool distortion = type == "FXDistortion";
    LFOCurveData curve;
    const bool hasData = message.readRecord(msg::kData, curve);
    // Without a curve the editor asks for the distortion curve it shows.
    if (distortion && !hasData && module >= 0 && module / 100 < kNumRacks)
        racks_[static_cast<size_t>(module / 100)]->sendCurveEdit(this, module % 100, shape, true);
    int64_t updateGraph = 0;
    // A graph request ends here: the watched distortion stays as it was, and a curve in the same
    // message is not applied.
    if (distortion && message.getInt(msg::kUpdateGraph, updateGraph) && updateGraph != 0) {
        outcome.direct = true;
        return;
    }
    // Runs with or without a curve, so a message about another module type ends the watch by
    // setting both to -1.
    watchedDistortion_ = distortion ? module : -1;
    watchedDistortionCurve_ = distortion ? shape : -1;
    if (!hasData)
        return;
    outcome.edited = true;
    sanitizeShape(curve);
    // Effect ids are rack times 100 plus position: 203 is position 3 in rack 2. The sign is tested
    // on its own because -5 / 100 is 0 in C++ and would pass for rack 0.
    if (type == "FXDistortion" && module >= 0 && module / 100 < kNumRacks)
        racks_[static_cast<size_t>(module / 100)]->setDistortionCurve(module % 100, shape, curve);
    if (type == "WTOsc" && module >= 0 && module < OscState::kNumMainSlots) {
        if (WTOscState* wt = oscillators_[static_cast<size_t>(module)]->wavetable())
            wt->setRemapCurve(curve);
    }
    // The filter curve is rendered here and handed to the voices whole.
    if (type == "SpectralOsc" && module >= 0 && module < OscState::kNumMainSlots)
        oscillators_[static_cast<size_t>(module)]->spectralState()->setFilterCurve(curve);
    if (type == "ModSlot" && module >= 0 && module < ModMatrix::kNumSlots && (shape == 0 || shape == 1)) {
        // The shape number picks one of the slot's two curves; rendering follows the store so that
        // it works from the new points.
        ModSlot& slot = matrix_->slot(module);
        slot.setCurve(shape, curve);
        slot.renderCurve(shape);
    }
}

void NorvaDSP::onModMatrix(const VstMessage& message, MessageOutcome&)
{
    // Init and sort requests still run without a valid slot, as they act on the whole matrix;
    // edits and moves need one.
    int32_t s = -1;
    const bool hasSlot = message.getInt32(msg::kModSlotID, s) && s >= 0 && s < ModMatrix::kNumSlots;
    // Sorts and moves report only the slot parameters they changed.
    const auto watchSlots = [this] {
        // Has to be built before the slots change, since the report needs the earlier values to
        // compare with.
        ModuleValueWatch watch;
        for (int32_t k = 0; k < ModMatrix::kNumSlots; ++k)
            watch.add(&matrix_->slot(k));
        return watch;
    };
    int64_t present = 0;
    // Only tells whether one of the keys is there; the values are read again below under their own
    // range checks.
    const bool editsSlot = message.getInt(msg::kSrcID, present) || message.getInt(msg::kAuxID, present) ||
                           message.getInt(msg::kDestID, present);
    // A move alone leaves the routing as it is: no lock for an empty edit.
    if (hasSlot && editsSlot) {
        processMessagesLocked();
        ModSlot& slot = matrix_->slot(s);
        // 59 stands for the slot's own random source; other ids outside the sources are ignored.
        const auto validSource = [](int32_t id) { return id >= 0 && id <= ModMatrix::kNumSourceValues - 1; };
        int32_t id = 0;
        // Each field stands alone: a source out of range leaves the source as it was, while a
        // valid aux or destination in the same message still applies.
        if (message.getInt32(msg::kSrcID, id) && validSource(id))
            slot.setSource(id);
        if (message.getInt32(msg::kAuxID, id) && validSource(id))
            slot.setAux(id);
        // The id is an index into the destination pairs. With 10 pairs, 0 to 9 choose one, -1
        // clears the destination and 10 changes nothing.
        if (message.getInt32(msg::kDestID, id)) {
            const auto& pairs = matrix_->destinationPairs();
            if (id < 0)
                slot.setDestination(nullptr, -1);
            else if (static_cast<size_t>(id) < pairs.size())
                slot.setDestination(pairs[static_cast<size_t>(id)].first,
                                    pairs[static_cast<size_t>(id)].second);
        }
        updateRouting();
        releaseMessageLock();
    }
    int64_t value = 0;
    if (message.getInt(msg::kInit, value))
        initModMatrix();
    if (message.getInt(msg::kDoSort, value) && (value == 0 || value == 1)) {
        const ModuleValueWatch watch = watchSlots();
        processMessagesLocked();
        matrix_->sortSlots(static_cast<int32_t>(value));
        matrix_->markChanged();
        watch.reportChanges(*this);
        releaseMessageLock();
    }
    // Edit, init, sort and move run in this order, so both indices refer to the matrix as the
    // earlier steps left it.
    if (hasSlot && message.getInt(msg::kDoMove, value) && value >= 0 && value < ModMatrix::kNumSlots) {
        const ModuleValueWatch watch = watchSlots();
        processMessagesLocked();
        matrix_->moveSlot(s, static_cast<int32_t>(value));
        watch.reportChanges(*this);
        releaseMessageLock();
    }
}

void NorvaDSP::initModMatrix()
{
    processMessagesLocked();
    // A matrix with an owner other than 0 keeps its slots; the lock is released on both paths.
    if (matrix_->owner() == 0) {
        matrix_->resetSlots();
        matrix_->markChanged();
        updateRouting();
    }
    releaseMessageLock();
}

void NorvaDSP::paramChanged(ModuleParam* changed, double normalized)
{
    VellModule::paramChanged(changed, normalized);
    if (indexOf(changed) != kParamN1Compatibility)
        return;
    // The first-generation switch chooses how running envelope stages and LFOs follow changes.
    const bool on = changed->plain != 0.0;
    for (auto& env : envelopes_)
        env->n1Compatibility = on;
    for (auto& l : lfos_)
        l->n1Compatibility = on;
}
