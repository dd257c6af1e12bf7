// Messages that change what the oscillators play: content loads and their path rules, type
// conversions, edits of the slot's sample, slice markers and an LFO's shape as the noise sample.
// Whatever the voices read is replaced under the message lock; replaced samples are freed after
// the lock is given back.
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/MessageDispatch.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/ParamValueWatch.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Wavetable/OscTypes.h"
#include "source/Modules/Wavetable/SampleOscState.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"
#include "source/Modules/Wavetable/WavetableImport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace vst3;

namespace {

constexpr int32_t kLFOTableSize = 65536;
constexpr int32_t kNoiseCycle = 2697;
constexpr int32_t kNoiseCycles = 4;
constexpr float kNoiseCycleStep = 24.299593f;  // 65,536 / 2,697
constexpr const char* kLFONoiseName = "- LFO -";

bool isMainSlot(int32_t slot)
{
    return slot >= 0 && slot < OscState::kNumMainSlots;
}

// The index where one cycle of an LFO's rendered curve starts: its first value at 0.5, or its
// first rise through 0.5; 0 when there is none.
int32_t cycleStart(const std::vector<float>& table)
{
    for (size_t i = 0; i < table.size(); ++i) {
        if (std::fabs(double(table[i]) - 0.5) < 1e-4)
            return int32_t(i);
        if (i > 0 && table[i] >= 0.5f && table[i - 1] < 0.5f)
            return int32_t(i);
    }
    return 0;
}

}  // namespace

void NorvaDSP::sendLoadError(int32_t reason, int32_t kind, int32_t slot, const std::string& path)
{
    const OscLoadError record = OscLoadError::make(reason, kind, slot, path);
    OutgoingMessage(this, msg::kOscLoadError).setBinary(msg::kOscLoadError, &record, sizeof record).send();
}

// --- "LoadTable" -------------------------------------------------------------------------------------

void NorvaDSP::onLoadTable(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t kind = 0, slot = 0;
    int64_t embed = 0;
    std::string path;
    if (!message.getInt32(msg::kOscType, kind) || !message.getInt32(msg::kOscID, slot) ||
        !message.getInt(msg::kEmbedContent, embed) || !message.getPath(msg::kFilePath, path)) {
        outcome.result = kInvalidArgument;
        return;
    }
    if (slot < 0 || slot >= OscState::kNumSlots) {
        outcome.ignored = true;
        return;
    }
    OutgoingMessage(this, msg::kLoading).setInt(msg::kOscID, slot).send();
    if (kind == kOsc_WT) {
        loadWavetableFile(message, slot, path, embed != 0, outcome);
        return;
    }
    if (!isContentPathAccepted(kind, path, isEffect_)) {
        sendLoadError(fileOpensForReading(path) ? OscLoadError::kCannotLoad : OscLoadError::kCannotOpen, kind,
                      slot, path);
        outcome.direct = true;
        return;
    }
    loadSlotContent(message, kind, slot, path, embed != 0, outcome);
}

void NorvaDSP::loadSlotContent(const VstMessage& message, int32_t kind, int32_t slot, const std::string& path,
                               bool embed, MessageOutcome& outcome)
{
    OscState& osc = oscillator(slot);
    const bool forSample = kind >= kOsc_MultiSample && kind <= kOsc_Spectral && isMainSlot(slot);
    const bool forNoise = kind == kOsc_Noise && osc.noise() != nullptr;
    if (!forSample && !forNoise) {
        outcome.ignored = true;
        return;
    }
    if (forNoise) {
        processMessagesLocked();
        NoiseOscState& noise = *osc.noise();
        const bool loaded = isEffect_ && path == NoiseOscState::kAudioInName ? noise.useAudioInput()
                                                                             : noise.loadSampleFile(path);
        if (loaded) {
            noise.setContentFlag(embed);
            reportParam(&noise, NoiseOscState::kParamNoiseType);
        } else {
            osc.addLoadError(OscLoadError::make(OscLoadError::kCannotLoad, kind, slot, path));
        }
        releaseMessageLock();
    } else if (kind == kOsc_MultiSample) {
        // The SFZ text is read and parsed here and its samples load in the background; the lock
        // guards the envelope values the instrument brings.
        MultiSampleOscState& state = *osc.multiSample();
        osc.loadSample(kind, path, embed, false, &processFlag_);
        processMessagesLocked();
        resetZonePlayers(slot);
        queueModuleParams(&state);
        releaseMessageLock();
        // No voice reads an instrument that a load replaced any more.
        state.releaseRetiredInstruments();
    } else {
        int64_t slices = 1, loop = 1;
        message.getInt(msg::kLoadSliceMarkers, slices);
        message.getInt(msg::kLoadLoop, loop);
        // The file is read here; the new sample (with its slice markers and loop) is swapped in
        // under the lock and the replaced one freed after it.
        const bool loaded = osc.loadSample(kind, path, embed, slices != 0, &processFlag_, loop != 0);
        processMessagesLocked();
        if (loaded && kind != kOsc_MultiSample) {
            for (int32_t index : {OscState::kParamStart, OscState::kParamEnd, OscState::kParamLoopStart,
                                  OscState::kParamLoopEnd})
                markHostParamForOutput(osc.typeName, slot, index);
            if (slices != 0)
                queueParamChange(&osc, OscState::kParamSlicingEnabled);
        }
        releaseMessageLock();
    }
    osc.sendPendingMessages(this);
    outcome.edited = true;
}

void NorvaDSP::loadWavetableFile(const VstMessage& message, int32_t slot, const std::string& path, bool embed,
                                 MessageOutcome& outcome)
{
    const int32_t fileKind = classifyWavetableFile(path);
    if (fileKind == kWavetableFileNone || !isMainSlot(slot)) {
        sendLoadError(OscLoadError::kCannotLoad, kOsc_WT, slot, path);
        outcome.direct = true;
        return;
    }
    int32_t loadType = 0, subTable = 0, forcedLength = -1, select = 0;
    message.getInt32(msg::kLoadType, loadType);
    WavetableImportOptions options;
    options.loadType = loadType;
    if (loadType == kLoadSingleTable) {
        message.getInt32(msg::kSubTable, subTable);
        options.subTable = subTable;
    } else if (loadType == kLoadForceLength) {
        message.getInt32(msg::kForceTableLength, forcedLength);
        options.forcedLength = forcedLength;
    } else {
        message.getInt32(msg::kSelectTableFromPath, select);
    }
    // Reading and cutting the file takes long: only putting the frames in place holds the lock.
    WavetableImport imported = importWavetableFile(path, fileKind, options);
    WTOscState::prepareFrames(imported);  // the pyramids too: under the lock they change hands
    OscState& osc = oscillator(slot);
    WTOscState& table = *osc.wavetable();
    processMessagesLocked();
    const int32_t error = table.applyImport(imported, path, loadType);
    if (error == 0) {
        if (loadType != kLoadSingleTable && loadType != kLoadForceLength)
            table.setSelectTableFromPath(select != 0);
        if (table.canBeReferred())
            table.setContentFlag(embed);
    }
    releaseMessageLock();
    if (error != 0) {
        // Not importable after all: the table stays as it was.
        sendLoadError(OscLoadError::kCannotLoad, kOsc_WT, slot, path);
        outcome.direct = true;
        return;
    }
    osc.sendPendingMessages(this);
    outcome.edited = true;
}

// --- spectral filter table, multisample paths -----------------------------------------------------

void NorvaDSP::onLoadSpectralFilterTable(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t slot = 0;
    int64_t embed = 0;
    std::string path;
    if (!message.getInt32(msg::kOscID, slot) || !message.getInt(msg::kEmbedContent, embed) ||
        !message.getPath(msg::kFilePath, path) || !isMainSlot(slot)) {
        outcome.ignored = true;
        return;
    }
    if (!path.empty() && classifyWavetableFile(path) == kWavetableFileNone) {
        sendLoadError(OscLoadError::kNotSpectralTable, kOsc_Spectral, slot, path);
        return;
    }
    // The file is read and converted before the lock; only the swap happens under it, and the
    // replaced table is freed after it.
    OscState& osc = oscillator(slot);
    SpectralOscState& spectral = *osc.spectralState();
    SpectralFilterTable table;
    if (!path.empty())
        table = SpectralOscState::readFilterTable(path, classifyWavetableFile(path));
    processMessagesLocked();
    if (path.empty())
        spectral.importFilterTable({}, 0);
    else
        spectral.applyFilterTable(table);
    // A table asked for embedded (an undo that brings an embedded table back) takes the
    // oscillator's embed flag, which the table shares with the sample.
    if (!path.empty() && table.error == 0 && embed != 0)
        spectral.setContentFlag(true);
    releaseMessageLock();
    // A recognised file that would not import keeps the table; the editor is told.
    if (table.error != 0)
        sendLoadError(table.error == kImportCannotOpen ? OscLoadError::kCannotOpen
                                                       : OscLoadError::kCannotLoad,
                      kOsc_Spectral, slot, path);
    osc.sendPendingMessages(this);
    outcome.edited = true;
}

void NorvaDSP::onReplaceMultisample(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t slot = 0;
    std::string oldPath, path;
    if (!message.getInt32(msg::kOscID, slot) || !message.getPath(msg::kOldPath, oldPath) ||
        !message.getPath(msg::kFilePath, path)) {
        outcome.result = kInvalidArgument;
        return;
    }
    if (!isMainSlot(slot)) {
        outcome.ignored = true;
        return;
    }
    // The new file is read here; its audio replaces the old under the lock.
    OscState& osc = oscillator(slot);
    osc.multiSample()->replaceSample(oldPath, path, &processFlag_);
    osc.sendPendingMessages(this);
}

// --- type conversion ----------------------------------------------------------------------------------

void NorvaDSP::onConvertOscType(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t slot = 0, type = 0, loadType = 0;
    if (!message.getInt32(msg::kOscID, slot) || !message.getInt32(msg::kOscType, type) ||
        !message.getInt32(msg::kLoadType, loadType) || (type != kOsc_WT && type != kOsc_Sample)) {
        outcome.result = kInvalidArgument;
        return;
    }
    if (!isMainSlot(slot)) {
        outcome.ignored = true;
        return;
    }
    OscState& osc = oscillator(slot);
    // A multisample slot becomes a sample slot with one of its regions' samples, made into the
    // slot's sample record before the lock is taken.
    std::shared_ptr<OscSample> regionSample;
    if (type == kOsc_Sample && osc.slotKind() == kOsc_MultiSample)
        regionSample = osc.regionSample();
    // The sample is replaced on this thread only: cutting it into frames needs no lock.
    const OscSample* sample = osc.currentSample();
    WavetableImport imported;
    if (type == kOsc_WT && sample != nullptr) {
        WavetableImportOptions options;
        options.loadType = loadType;
        imported = WTOscState::analyseSample(*sample, options);
        WTOscState::prepareFrames(imported);
    }
    processMessagesLocked();
    ParamValueWatch watch;
    watch.take(&osc);
    watch.take(type == kOsc_WT ? static_cast<VellModule*>(osc.wavetable()) : osc.sampleState());
    ModuleParam& typeParam = osc.param(OscState::kParamType);
    osc.setParamNormalized(OscState::kParamType, plainToNormalized(double(type), typeParam.spec), 1);
    if (type == kOsc_WT && sample != nullptr)
        osc.wavetable()->applySampleImport(imported, *sample, loadType);
    if (type == kOsc_Sample)
        osc.convertRegionToSample(std::move(regionSample));
    else
        osc.resetSampleStates();
    reportChangedParams(watch);
    releaseMessageLock();
    osc.releaseRetiredSamples();
    osc.sendPendingMessages(this);
    outcome.edited = true;
}

// --- the slot's sample --------------------------------------------------------------------------------

void NorvaDSP::onSampleEdit(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t slot = 0;
    if (!message.getInt32(msg::kOscID, slot) || !isMainSlot(slot)) {
        outcome.ignored = true;
        return;
    }
    OscState& osc = oscillator(slot);
    int64_t flag = 0;
    double value = 0.0;
    // Each edit builds the new sample here and swaps it in under the lock; the old one is freed
    // after the lock.
    if (message.getInt(msg::kTrim, flag)) {
        int64_t head = 0, tail = 0;
        const bool trimmed = message.getInt(msg::kHead, head) && message.getInt(msg::kTail, tail)
                                 ? osc.trimSample(double(head), double(tail), &processFlag_)
                                 : osc.trimToParams(&processFlag_);
        // Start, end and the loop points moved with the new length.
        if (trimmed)
            queueModuleParams(&osc);
        osc.sendPendingMessages(this);
        // Applies what was queued meanwhile and refreshes the voices' table positions.
        processMessagesLocked();
        releaseMessageLock();
    } else if (message.getInt(msg::kNormalize, flag)) {
        osc.normalizeSample(&processFlag_);
    } else if (message.getFloat(msg::kGain, value)) {
        osc.setSampleGain(value, &processFlag_);
    } else if (message.getInt(msg::kFadeEdges, flag)) {
        osc.setSampleEdgeFade(double(flag), &processFlag_);
    } else if (message.getInt(msg::kReversed, flag)) {
        osc.setSampleReversed(flag != 0, &processFlag_);
    } else {
        const SampleEditValues values = osc.getSampleEditValues();
        OutgoingMessage(this, msg::kSampleEdit)
            .setInt(msg::kOscID, slot)
            .setInt(msg::kHead, values.head)
            .setInt(msg::kTail, values.tail)
            .setFloat(msg::kGain, values.gain)
            .setInt(msg::kFadeEdges, values.edgeFadeMs)
            .setInt(msg::kReversed, values.reversed ? 1 : 0)
            .send();
    }
}

void NorvaDSP::onSetSliceMarkers(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t slot = 0;
    const void* data = nullptr;
    uint32_t size = 0;
    if (!message.getInt32(msg::kOscID, slot) || !message.getBinary(msg::kData, data, size) ||
        !isMainSlot(slot)) {
        outcome.ignored = true;
        return;
    }
    std::vector<double> markers(size / sizeof(double));
    if (!markers.empty())
        std::memcpy(markers.data(), data, markers.size() * sizeof(double));
    // Voices read the markers at note-on.
    processMessagesLocked();
    oscillator(slot).setSliceMarkers(markers.data(), int32_t(markers.size()));
    releaseMessageLock();
    OutgoingMessage(this, msg::kSetSliceMarkers).setInt(msg::kOscID, slot).send();
}

// --- an LFO's shape as the noise sample -------------------------------------------------------------

void NorvaDSP::onLFOToNoiseOsc(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t slot = 0, lfo = 0, initParams = 0;
    NoiseOscState* noise = oscillator(OscState::kNoiseSlot).noise();
    if (!message.getInt32(msg::kOscID, slot) || !message.getInt32(msg::kLFOID, lfo) ||
        !message.getInt32(msg::kInitParams, initParams) || lfo < 0 || lfo >= kNumLFOs || noise == nullptr) {
        outcome.ignored = true;
        return;
    }
    std::vector<float> table(kLFOTableSize);
    LFOCurveData curve = lfos_[size_t(lfo)]->curve;
    curve.renderTable(table.data(), kLFOTableSize);
    const int32_t start = cycleStart(table);
    std::vector<float> sample(size_t(kNoiseCycle) * kNoiseCycles);
    for (int32_t k = 0; k < kNoiseCycle; ++k) {
        const auto at = size_t((start + int32_t(float(k) * kNoiseCycleStep)) % kLFOTableSize);
        sample[size_t(k)] = table[at] * 2.0f - 1.0f;
    }
    for (int32_t c = 1; c < kNoiseCycles; ++c)
        std::copy_n(sample.begin(), kNoiseCycle, sample.begin() + ptrdiff_t(c) * kNoiseCycle);
    const float* channels[] = {sample.data()};
    processMessagesLocked();
    noise->setSampleData(1, int64_t(sample.size()), channels, 0, 0, 0, kLFONoiseName, initParams != 0);
    releaseMessageLock();
    outcome.edited = true;
}
