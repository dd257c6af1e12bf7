/*
 * Keeps the state of one oscillator slot: its parameters and slice markers, a state object for
 * each type the slot can play, and one sample record that the sample, granular and spectral types
 * share. Edits to the audio work on a copy, which commitSample() swaps in and announces to those
 * types and to the controller's hand-over. Other methods read and write the whole as JSON, or copy
 * and swap slots, after which warp modes that name another slot must be repointed. Changes and
 * load errors are gathered until sendPendingMessages() turns them into messages.
 */
#include "source/DSP/Oscillators/OscState.h"

#include "source/Core/Files/PathText.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/Oscillators/SpectralPriming.h"
#include "source/DSP/Realtime/SpinFlag.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Samples/SfzSample.h"
#include "source/Modules/Wavetable/ContentPath.h"
#include "source/Modules/Wavetable/OscTypes.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>

namespace {

constexpr const char* kNumTables = "NumTables";
constexpr const char* kUpdateMenu = "UpdateMenu";
constexpr const char* kSelectTableFromPath = "SelectTableFromPath";
constexpr const char* kUpdateRemap = "UpdateRemap";
constexpr const char* kGuessedFrameSize = "GuessedFrameSize";
constexpr const char* kWTEdit = "WTEdit";
constexpr const char* kNoiseOsc = "NoiseOsc";
constexpr const char* kSampleOsc = "SampleOsc";
constexpr const char* kMultiSampleOsc = "MultiSampleOsc";
constexpr const char* kDumpSlicesToClip = "DumpSlicesToClip";
constexpr const char* kGranularOsc = "GranularOsc";
constexpr const char* kSpectralOsc = "SpectralOsc";
constexpr int32_t kParamAutoSliceThreshold = 48;

// The wavetable warp modes that take another main slot as their modulator come in pairs: the
// first names the lower-numbered of the two other slots, the second the higher one.
constexpr int32_t kOtherSlotModePairs[] = {33, 39, 45, 51, 58, 64};
// The same pairs in the sample warp list.
constexpr int32_t kSampleOtherSlotModePairs[] = {17, 23, 29, 35, 42, 48};
// The spectral list: its mask and vocoder pairs, then the sample list's pairs.
constexpr int32_t kSpectralOwnModePairs[] = {23, 29};
// Each entry is the sample list's entry plus 34, such as 17 and 51, so a change to one list has to
// be carried over to the other.
constexpr int32_t kSpectralOtherSlotModePairs[] = {51, 57, 63, 69, 76, 82};

// Slots 0, 1 and 2 see the others as (1, 2), (0, 2) and (0, 1), lowest first; entry 0 picks the
// first of the two.
int32_t otherSlot(int32_t slot, int32_t entry)
{
    const int32_t first = slot == 0 ? 1 : 0;
    const int32_t second = slot == 2 ? 1 : 2;
    return entry == 0 ? first : second;
}

// Inverse of otherSlot(). Whatever is not the first neighbour counts as the second, so `other`
// must differ from `slot`.
int32_t entryOf(int32_t slot, int32_t other)
{
    return otherSlot(slot, 0) == other ? 0 : 1;
}

// The mode for slot `to` that modulates from the slot `mode` named when it belonged to `from`;
// a mode naming `to` itself names `from` instead.
template <size_t N>
int32_t repointedWarpMode(const int32_t (&pairs)[N], int32_t mode, int32_t from, int32_t to)
{
    // A pair's two values are the base and the base plus one. Mode 33 moved from slot 0 to slot 2
    // names slot 1, which is slot 2's second neighbour, so it becomes 34. Mode 34 on the same move
    // named slot 2 itself; it now names slot 0 and becomes 33.
    for (int32_t pair : pairs) {
        if (mode != pair && mode != pair + 1)
            continue;
        int32_t named = otherSlot(from, mode - pair);
        if (named == to)
            named = from;
        return pair + entryOf(to, named);
    }
    return mode;
}

// The spectral mask and vocoder modes keep naming the same slot; one that would name the slot
// itself is switched off.
template <size_t N>
int32_t repointedOwnMode(const int32_t (&pairs)[N], int32_t mode, int32_t from, int32_t to)
{
    for (int32_t pair : pairs) {
        if (mode != pair && mode != pair + 1)
            continue;
        const int32_t named = otherSlot(from, mode - pair);
        // On a move from slot 0 to slot 2, mode 23 named slot 1 and becomes 24, while 24 named
        // slot 2 itself and becomes 0.
        return named == to ? 0 : pair + entryOf(to, named);
    }
    return mode;
}

}  // namespace

// Which state objects exist depends on the slot: the noise and sub slots get one each, the main
// slots get all the others together. Other methods test these pointers for null to tell the slots
// apart, and swapOscillators() relies on a main slot's states being created as a group.
OscState::OscState(int32_t slot, OscSharedState* sharedState)
    : VellModule(oscillatorParamSpecs().data(), &OscillatorParamNames,
                 static_cast<int32_t>(oscillatorParamSpecs().size()), "Oscillator", slot),
      shared(sharedState)
{
    // Unused markers stay at 1.0, the end of the sample, so getSliceEnd() can read the entry after
    // the last slice.
    sliceMarkers_.fill(1.0);
    if (slot == kNoiseSlot) {
        noise_ = std::make_unique<NoiseOscState>(slot);
        if (shared && !shared->samplesFolder.empty())
            noise_->noisesFolder = getFolderWithSeparator(shared->samplesFolder) + kNoisesSubfolder;
    } else if (slot == kSubSlot) {
        sub_ = std::make_unique<SubOscState>(slot);
    } else {
        wt_ = std::make_unique<WTOscState>(slot);
        if (shared)
            wt_->tablesFolder = shared->tablesFolder;
        sampleState_ = std::make_unique<SampleOscState>(slot, this);
        multiSample_ = std::make_unique<MultiSampleOscState>(slot, this);
        if (shared)
            multiSample_->setBlockClock(&shared->blockClock);
        granular_ = std::make_unique<GranularOscState>(slot, this);
        spectral_ = std::make_unique<SpectralOscState>(slot, this);
        spectralPriming_ = std::make_unique<SpectralPriming>();
        spectral_->tablesFolder =
            shared && !shared->tablesFolder.empty() ? shared->tablesFolder : getTablesFolder();
        // commitSample() takes this capacity as its limit, so that parking a replaced record does
        // not allocate.
        retiredSamples_.reserve(8);
    }
}

OscState::~OscState()
{
    // The sample tasks queue their errors here: none may run once the queue is gone.
    if (multiSample_)
        multiSample_->stopBackgroundLoading();
}

// Lists the states that exist in this slot. The order matters to fromJson(): the first state to
// offer a sample descriptor decides which sample is loaded.
void OscState::getTypeStates(std::vector<VellModule*>& out) const
{
    for (VellModule* state :
         {static_cast<VellModule*>(wt_.get()), static_cast<VellModule*>(multiSample_.get()),
          static_cast<VellModule*>(sampleState_.get()), static_cast<VellModule*>(granular_.get()),
          static_cast<VellModule*>(spectral_.get()), static_cast<VellModule*>(noise_.get()),
          static_cast<VellModule*>(sub_.get())})
        if (state)
            out.push_back(state);
}

VellModule* OscState::typeState(const char* name) const
{
    if (!name)
        return nullptr;
    // Looked up from the audio thread's message handling: no list is built.
    for (VellModule* state :
         {static_cast<VellModule*>(wt_.get()), static_cast<VellModule*>(multiSample_.get()),
          static_cast<VellModule*>(sampleState_.get()), static_cast<VellModule*>(granular_.get()),
          static_cast<VellModule*>(spectral_.get()), static_cast<VellModule*>(noise_.get()),
          static_cast<VellModule*>(sub_.get())})
        if (state && std::strcmp(state->typeName, name) == 0)
            return state;
    return nullptr;
}

// The noise and sub slots have a fixed kind whatever their type parameter holds; the main slots
// take it from that parameter.
int32_t OscState::slotKind() const
{
    if (instanceIndex == kNoiseSlot)
        return 5;
    if (instanceIndex == kSubSlot)
        return 6;
    return static_cast<int32_t>(param(kParamType).plain);
}

void OscState::resetToDefaults(uint8_t writer)
{
    VellModule::resetToDefaults(writer);
    setSliceMarkers(nullptr, 0);
    commitSample(nullptr, nullptr);
    std::vector<VellModule*> states;
    getTypeStates(states);
    for (VellModule* state : states)
        state->resetToDefaults(writer);
}

void OscState::toJson(nlohmann::json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    const std::string key = omitIndex ? std::string(typeName) : typeName + std::to_string(instanceIndex);
    nlohmann::json& node = parent[key];
    if (sliceMarkerCount_ > 0)
        node["sliceMarkers"] =
            std::vector<double>(sliceMarkers_.begin(), sliceMarkers_.begin() + sliceMarkerCount_);
    std::vector<VellModule*> states;
    getTypeStates(states);
    for (VellModule* state : states)
        state->toJson(node, false);
}

// Restores the slot in dependent steps: type, parameters, markers, then the type states, one of
// which brings the sample back. Without an object for this slot it returns false and changes
// nothing. After that, a bad marker list or type state makes the result false, but the remaining
// steps still run.
bool OscState::fromJson(const nlohmann::json& parent)
{
    const nlohmann::json& node = findJsonNode(parent);
    if (!node.is_object())
        return false;
    // The type decides how the rest reads, so it is set first.
    if (const auto pp = node.find("plainParams"); pp != node.end() && pp->is_object())
        if (const auto type = pp->find("kParamType"); type != pp->end()) {
            try {
                setParamNormalized(kParamType, readPlainMember(kParamType, *type), 0);
            } catch (const nlohmann::json::exception&) {
            }
        }
    bool ok = VellModule::fromJson(parent);
    // The markers have to be settled before the type states are read, because sampleFromJson()
    // copies them into the new record.
    setSliceMarkers(nullptr, 0);
    // The sample type state's descriptor brings the sample back; until then there is none.
    commitSample(nullptr, nullptr);
    if (const auto markers = node.find("sliceMarkers"); markers != node.end()) {
        std::vector<double> values;
        // One entry that is not a number rejects the whole list, and the slot is left with no
        // markers.
        bool valid = markers->is_array();
        if (valid)
            for (const auto& m : *markers) {
                if (!m.is_number()) {
                    valid = false;
                    break;
                }
                values.push_back(m.get<double>());
            }
        if (valid)
            setSliceMarkers(values.data(), int32_t(values.size()));
        ok = valid && ok;
    }
    std::vector<VellModule*> states;
    getTypeStates(states);
    // Several type states may carry a descriptor of the one shared sample. While this flag is set,
    // readSampleDescriptor() takes the first and passes over the rest, so the sample is loaded
    // once.
    readingSlotJson_ = true;
    descriptorTaken_ = false;
    for (VellModule* state : states) {
        // A slot saved without a type state (older states) leaves it at its defaults.
        if (state->findJsonNode(node).is_null()) {
            const std::string key = state->typeName + std::to_string(state->instanceIndex);
            state->fromJson(nlohmann::json{{key, {{"plainParams", "default"}}}});
            continue;
        }
        try {
            ok = state->fromJson(node) && ok;
        } catch (...) {
            // The flag has to fall even when reading throws, or later direct descriptor reads
            // would be taken for part of a slot.
            readingSlotJson_ = false;
            throw;
        }
    }
    readingSlotJson_ = false;
    if (wt_) {
        const nlohmann::json& wtNode = wt_->findJsonNode(node);
        const bool ownPhases = wtNode.is_object() && wtNode.contains("storedPhasePos");
        if (const auto phases = node.find("storedPhasePos"); !ownPhases && phases != node.end())
            ok = wt_->readStoredPhases(*phases) && ok;
    }
    return ok;
}

// Writes the whole array, not just the first n entries, so getSliceEnd() does not meet a stale
// marker. A null pointer or negative count clears the list, markers beyond the limit are dropped,
// and a value that is not finite becomes 0.
void OscState::setSliceMarkers(const double* markers, int32_t count)
{
    const int32_t n = markers ? std::clamp(count, 0, kMaxSliceMarkers) : 0;
    for (int32_t i = 0; i < kMaxSliceMarkers; ++i) {
        const double v = i < n ? markers[i] : 1.0;
        sliceMarkers_[size_t(i)] = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    }
    sliceMarkerCount_ = n;
}

// Each semitone above the root plays the next slice. A root setting of 1 gives note 36, so note 38
// is slice 2 and note 35 is -1, which getSliceStart() refuses.
int32_t OscState::sliceIndexForNote(int32_t note) const
{
    const int32_t root = 12 * int32_t(std::lround(param(kParamSlicingRootNote).plain)) + 24;
    return note - root;
}

// The number counts from 1, so getSliceStart() subtracts 1 and getSliceEnd() uses it directly as
// the index of the following marker.
int32_t OscState::singleSliceNumber(double value) const
{
    return int32_t(std::lround(mapNormalizedToPlain(value, param(kParamSlicingSingleSlice).spec)));
}

// Start of the slice as a fraction of the sample. With slicing off the caller's own start is
// returned; -1 means that no slice belongs to this note.
double OscState::getSliceStart(int32_t note, double singleSliceValue, double startValue) const
{
    if (param(kParamSlicingEnabled).plain == 0.0)
        return startValue;
    const int32_t index = param(kParamSlicingPlaySingleSlice).plain != 0.0
                              ? singleSliceNumber(singleSliceValue) - 1
                              : sliceIndexForNote(note);
    if (index < 0 || index >= sliceMarkerCount_)
        return -1.0;
    return sliceMarkers_[size_t(index)];
}

double OscState::getSliceEnd(int32_t note, double playToEndValue, double endValue,
                             double singleSliceValue) const
{
    if (param(kParamSlicingEnabled).plain == 0.0 || playToEndValue >= 0.5)
        return endValue;
    const int32_t index = param(kParamSlicingPlaySingleSlice).plain != 0.0
                              ? singleSliceNumber(singleSliceValue)
                              : sliceIndexForNote(note) + 1;
    const double marker = index >= 0 && index < kMaxSliceMarkers ? sliceMarkers_[size_t(index)] : 1.0;
    return std::min(marker, endValue);
}

// Adds pairs of size in bytes and embedded flag for what the slot currently plays, or (0, false)
// when no branch applies. A stereo sample of 44100 frames counts 4 x 2 x 44100 = 352800 bytes. The
// spectral type adds a second pair when it has table frames.
void OscState::getEmbedInfo(std::vector<std::pair<int64_t, bool>>& list) const
{
    if (noise_)
        list.push_back(noise_->embedInfo());
    else if (wt_ && slotKind() == kOsc_WT)
        list.push_back(wt_->embedInfo());
    else if (multiSample_ && slotKind() == kOsc_MultiSample)
        multiSample_->getEmbedInfo(list);
    else if (const int32_t kind = slotKind(); sample_ && kind >= kOsc_Sample && kind <= kOsc_Spectral)
        list.emplace_back(int64_t(4) * sample_->channels() * sample_->currentFrames(), sample_->embedded);
    else
        list.emplace_back(0, false);
    if (spectral_ && slotKind() == kOsc_Spectral && spectral_->frameCount() > 0)
        list.emplace_back(spectral_->frameStorageBytes(), spectral_->tableEmbedded());
}

void OscState::consolidateContent()
{
    if (wt_)
        wt_->consolidateContent();
    if (noise_)
        noise_->consolidateContent();
    if (multiSample_)
        multiSample_->consolidateContent();
    if (spectral_) {
        if (importExternalSampleFile(samplesFolder()))
            spectral_->markChanged();
        spectral_->importExternalTableFile(spectral_->tablesFolder);
    }
}

// Loading tasks and the slot's own handling both queue errors here, hence the mutex;
// sendPendingMessages() empties the queue.
void OscState::addLoadError(const OscLoadError& record)
{
    std::lock_guard<std::mutex> lock(loadErrorsMutex_);
    loadErrors_.push_back(record);
}

void OscState::sendPendingMessages(vst3::ComponentBase* processor)
{
    const int32_t slot = instanceIndex;
    publishSample();
    if (wt_) {
        if (const int32_t frames = wt_->takeChangedFrameCount(); frames >= 0)
            OutgoingMessage(processor, msg::kWTOsc)
                .setInt(kNumTables, frames)
                .setInt(msg::kOscID, slot)
                .send();
        if (wt_->takeMenuUpdate())
            OutgoingMessage(processor, msg::kWTOsc)
                .setInt(msg::kOscID, slot)
                .setInt(kUpdateMenu, 1)
                .setInt(kSelectTableFromPath, wt_->selectTableFromPath() ? 1 : 0)
                .send();
        if (wt_->takeRemapChanged()) {
            OutgoingMessage(processor, msg::kWTOsc).setInt(msg::kOscID, slot).setInt(kUpdateRemap, 1).send();
            OutgoingMessage(processor, msg::kCurveEdit)
                .setModuleTypeString(wt_->typeName)
                .setInt(msg::kModuleID, slot)
                .setInt(msg::kShapeID, 0)
                .setInt(msg::kUpdateGraph, 1)
                .send();
        }
        if (const int32_t size = wt_->takeGuessedFrameSize(); size != 0)
            OutgoingMessage(processor, kWTEdit)
                .setInt(msg::kOscID, slot)
                .setInt(kGuessedFrameSize, size)
                .send();
    }
    const int32_t kind = slotKind();
    // takeChanged() is called before the type is compared, so a change in a type that is not
    // selected is used up without a message.
    for (auto [state, type, name] :
         {std::tuple<SampleFollower*, int32_t, const char*>{sampleState_.get(), kOsc_Sample, kSampleOsc},
          {granular_.get(), kOsc_Granular, kGranularOsc},
          {spectral_.get(), kOsc_Spectral, kSpectralOsc}})
        if (state && state->takeChanged() && kind == type) {
            OutgoingMessage(processor, name).setInt(msg::kOscID, slot).setInt(kUpdateMenu, 1).send();
            OutgoingMessage(processor, kDumpSlicesToClip).setInt(msg::kOscID, slot).send();
        }
    if (spectral_ && spectral_->takeCurveChanged() && kind == kOsc_Spectral) {
        OutgoingMessage(processor, msg::kCurveEdit)
            .setModuleTypeString(spectral_->typeName)
            .setInt(msg::kModuleID, slot)
            .setInt(msg::kShapeID, 0)
            .setInt(msg::kUpdateGraph, 1)
            .send();
        OutgoingMessage(processor, kSpectralOsc).setInt(msg::kOscID, slot).send();
    }
    // Here the type is compared first: takeChanged() is not called until the slot is set to the
    // multisample type.
    if (multiSample_ && slotKind() == kOsc_MultiSample && multiSample_->takeChanged())
        OutgoingMessage(processor, kMultiSampleOsc).setInt(msg::kOscID, slot).setInt(kUpdateMenu, 1).send();
    if (noise_ && noise_->takeChanged())
        OutgoingMessage(processor, kNoiseOsc).setInt(msg::kOscID, slot).send();
    // The table's error joins the queue first, so it leaves in this pass. addLoadError() locks the
    // mutex itself, so this call cannot move into the locked block below.
    if (OscLoadError tableError; wt_ && wt_->takeLoadError(tableError))
        addLoadError(tableError);
    std::vector<OscLoadError> errors;
    {
        // Swapping keeps the lock short: the messages are sent without it, and a loading task can
        // queue an error meanwhile.
        std::lock_guard<std::mutex> lock(loadErrorsMutex_);
        errors.swap(loadErrors_);
    }
    for (const OscLoadError& record : errors)
        OutgoingMessage(processor, msg::kOscLoadError)
            .setBinary(msg::kOscLoadError, &record, sizeof record)
            .send();
}

// Rewrites the warp modes of a main slot's type states after their values arrived from `fromSlot`.
// Run it once per move: wavetable mode 33 coming from slot 0 to slot 2 becomes 34, and a second
// run would turn that into 33, which names a different slot.
void OscState::repointWarpModes(int32_t fromSlot)
{
    if (fromSlot < 0 || fromSlot >= kNumMainSlots)
        return;
    auto repoint = [&](VellModule* state, auto repointed) {
        if (!state)
            return;
        // The wavetable state's two indices are used for each of the types, so the warp menus must
        // keep the same positions in all their parameter lists.
        for (int32_t index : {int32_t(WTOscState::kParamWarpMenu), int32_t(WTOscState::kParamWarpMenu2)}) {
            const ModuleParam& p = state->param(index);
            const int32_t mode = int32_t(std::lround(p.plain));
            const int32_t next = repointed(mode);
            if (next != mode)
                state->setParamNormalized(index, plainToNormalized(next, p.spec), 1);
        }
    };
    const int32_t to = instanceIndex;
    const auto sampleList = [&](int32_t mode) {
        return repointedWarpMode(kSampleOtherSlotModePairs, mode, fromSlot, to);
    };
    repoint(wt_.get(),
            [&](int32_t mode) { return repointedWarpMode(kOtherSlotModePairs, mode, fromSlot, to); });
    repoint(sampleState_.get(), sampleList);
    repoint(multiSample_.get(), sampleList);
    repoint(granular_.get(), sampleList);
    repoint(spectral_.get(), [&](int32_t mode) {
        return repointedOwnMode(kSpectralOwnModePairs,
                                repointedWarpMode(kSpectralOtherSlotModePairs, mode, fromSlot, to), fromSlot,
                                to);
    });
}

void OscState::copyFrom(const OscState& source)
{
    if (&source == this)
        return;
    copyParamsFrom(source);
    setSliceMarkers(source.sliceMarkers_.data(), source.sliceMarkerCount_);
    if (wt_ && source.wt_) {
        wt_->copyParamsFrom(*source.wt_);
        wt_->copyTableFrom(*source.wt_);
    }
    if (sampleState_ && source.sampleState_)
        sampleState_->copyParamsFrom(*source.sampleState_);
    if (multiSample_ && source.multiSample_)
        multiSample_->copyParamsFrom(*source.multiSample_);
    if (granular_ && source.granular_)
        granular_->copyParamsFrom(*source.granular_);
    if (spectral_ && source.spectral_) {
        spectral_->copyParamsFrom(*source.spectral_);
        spectral_->setFilterCurve(source.spectral_->filterCurve());
    }
    // The modes copied above still count neighbours from the source's slot number, so this has to
    // follow the parameter copies.
    repointWarpModes(source.instanceIndex);
    resetSampleStates();
}

void OscState::swapOscillators(OscState& a, OscState& b)
{
    if (&a == &b)
        return;
    // Both sets are read before either is written, since the first write would destroy values
    // still to be moved.
    std::vector<double> aValues, bValues;
    a.getNormalizedValues(aValues);
    b.getNormalizedValues(bValues);
    for (int32_t i = 0; i < a.numParams(); ++i) {
        a.setParamNormalized(i, bValues[size_t(i)], 1);
        b.setParamNormalized(i, aValues[size_t(i)], 1);
    }
    std::swap(a.sliceMarkers_, b.sliceMarkers_);
    std::swap(a.sliceMarkerCount_, b.sliceMarkerCount_);
    auto swapParams = [&](VellModule* x, VellModule* y) {
        if (!x || !y)
            return;
        x->getNormalizedValues(aValues);
        y->getNormalizedValues(bValues);
        for (int32_t i = 0; i < x->numParams(); ++i) {
            x->setParamNormalized(i, bValues[size_t(i)], 1);
            y->setParamNormalized(i, aValues[size_t(i)], 1);
        }
    };
    swapParams(a.sampleState_.get(), b.sampleState_.get());
    if (a.multiSample_ && b.multiSample_)
        a.multiSample_->swapWith(*b.multiSample_);
    swapParams(a.granular_.get(), b.granular_.get());
    swapParams(a.spectral_.get(), b.spectral_.get());
    if (a.spectral_ && b.spectral_) {
        // The first slot's curve is overwritten on the next line, so a copy is kept until the
        // second slot receives it.
        const auto mine = std::make_unique<LFOCurveData>(a.spectral_->filterCurve());
        a.spectral_->setFilterCurve(b.spectral_->filterCurve());
        b.spectral_->setFilterCurve(*mine);
    }
    if (a.wt_ && b.wt_) {
        swapParams(a.wt_.get(), b.wt_.get());
        a.wt_->swapTableWith(*b.wt_);
        // Each slot now holds the other's modes. If slots 0 and 2 modulated each other, wavetable
        // mode 34 from slot 0 arrives in slot 2 and becomes 33, so they still do.
        a.repointWarpModes(b.instanceIndex);
        b.repointWarpModes(a.instanceIndex);
        a.wt_->notifyAllParams();
        b.wt_->notifyAllParams();
        // No null checks are needed: the constructor creates these states together with wt_, which
        // was tested above.
        for (VellModule* state :
             {static_cast<VellModule*>(a.sampleState_.get()), static_cast<VellModule*>(b.sampleState_.get()),
              static_cast<VellModule*>(a.granular_.get()), static_cast<VellModule*>(b.granular_.get()),
              static_cast<VellModule*>(a.spectral_.get()), static_cast<VellModule*>(b.spectral_.get())})
            state->notifyAllParams();
        a.resetSampleStates();
        b.resetSampleStates();
    }
    a.notifyAllParams();
    b.notifyAllParams();
}

std::string OscState::samplesFolder() const
{
    return shared && !shared->samplesFolder.empty() ? shared->samplesFolder : getSamplesFolder();
}

// The followers get a plain pointer without ownership, null when there is no sample. They must be
// told after a swap and before the old record can be freed; commitSample() keeps to that order.
void OscState::resetSampleStates()
{
    for (SampleFollower* state :
         {static_cast<SampleFollower*>(sampleState_.get()), static_cast<SampleFollower*>(granular_.get()),
          static_cast<SampleFollower*>(spectral_.get())})
        if (state)
            state->sampleChanged(sample_.get());
}

void OscState::commitSample(std::shared_ptr<OscSample> next, SpinFlag* lock)
{
    commitSample(std::move(next), lock, [] {});
}

// With a lock, the swap, the extra step and the followers' update happen as one unit for whoever
// waits on it. Without one, the caller is taken to hold it already and slow work is put off:
// publishing to publishSample(), freeing to releaseRetiredSamples(). The extra step runs after the
// swap, so it sees the new sample_.
template <class AlsoUnderLock>
void OscState::commitSample(std::shared_ptr<OscSample> next, SpinFlag* lock, AlsoUnderLock alsoUnderLock)
{
    if (lock) {
        {
            ScopedSpinLock held(*lock);
            sample_.swap(next);
            alsoUnderLock();
            resetSampleStates();
        }
        sampleHandOver_.publish(sample_);
        return;  // next, the replaced record, is freed here, outside the lock
    }
    sample_.swap(next);
    alsoUnderLock();
    resetSampleStates();
    samplePublishPending_.store(true, std::memory_order_release);
    if (next) {
        // Under the caller's lock: free the record later, away from the audio thread's wait.
        if (retiredSamples_.size() == retiredSamples_.capacity() && !retiredSamples_.empty())
            retiredSamples_.erase(retiredSamples_.begin());
        // In a main slot the list is below its capacity here, because a full one has just lost its
        // oldest record; push_back() therefore does not reallocate.
        retiredSamples_.push_back(std::move(next));
    }
}

void OscState::publishSample()
{
    if (std::string path, name; sample_ && sampleHandOver_.takeRename(sample_.get(), path, name)) {
        // The controller wrote this record to a file: the record is that file from now on.
        sample_->path = std::move(path);
        sample_->displayName = std::move(name);
    }
    // Exchanging the flag clears it in the same step, so several commits between two calls publish
    // just the latest record, and one arriving afterwards sets the flag again.
    if (samplePublishPending_.exchange(false, std::memory_order_acq_rel))
        sampleHandOver_.publish(sample_);
}

// Empties the list that commitSample() fills under the caller's lock. Call it without that lock,
// or the freeing that was put off happens under it after all.
void OscState::releaseRetiredSamples()
{
    retiredSamples_.clear();
}

// Copy, edit, swap: the record in use is left unchanged, because the hand-over to the controller
// may still share it. An edit that returns false discards the copy. A record without channels,
// kept to remember a missing file, is refused.
template <class Edit>
bool OscState::editSample(SpinFlag* lock, Edit edit)
{
    if (!sample_ || sample_->channels() == 0)
        return false;
    auto copy = std::make_shared<OscSample>(*sample_);
    if (!edit(*copy))
        return false;
    commitSample(std::move(copy), lock);
    return true;
}

namespace {

// A channel of the file, or null for an absent one.
const float* channelSamples(const OctavePyramid& channel)
{
    return channel.empty() ? nullptr : channel.data(0);
}

// The end is exclusive: in 1000 frames a loop of 200 to 1000 counts, while an end of 1001 or an
// empty loop does not.
bool hasLoop(const libsfz::Sample& file)
{
    return file.loopStart >= 0 && file.loopStart < file.loopEnd && file.loopEnd <= file.frames;
}

// The file's audio, with its loop when it has one.
std::shared_ptr<OscSample> sampleFromFile(const libsfz::Sample& file)
{
    auto sample = std::make_shared<OscSample>(channelSamples(file.left), channelSamples(file.right),
                                              file.frames, double(file.sampleRate));
    if (hasLoop(file)) {
        sample->loopStart = file.loopStart;
        sample->loopEnd = file.loopEnd;
    }
    return sample;
}

}  // namespace

// Loads and analyses the file before taking the lock, so whoever waits on it waits only for the
// swap. The multisample type goes to its own loader. For the other types a failure queues an error
// and leaves the current sample in place.
bool OscState::loadSample(int32_t kind, const std::string& path, bool embed, bool detectSlices,
                          SpinFlag* lock, bool loadLoop)
{
    if (!sampleState_ || kind < kOsc_MultiSample || kind > kOsc_Spectral)
        return false;
    if (kind == kOsc_MultiSample)
        return multiSample_->loadSfz(path, lock);
    libsfz::Sample file(path);
    if (!file.load()) {
        std::error_code error;
        const bool opens = std::filesystem::is_regular_file(path, error);
        addLoadError(OscLoadError::make(opens ? OscLoadError::kCannotLoad : OscLoadError::kCannotOpen, kind,
                                        instanceIndex, path));
        return false;
    }
    std::shared_ptr<OscSample> next = sampleFromFile(file);
    next->fromFile = true;
    next->embedded = embed;
    next->path = path;
    next->displayName = getFileName(path, true);
    next->rootNoteFromName();
    if (detectSlices) {
        const double s = param(kParamAutoSliceThreshold).plain;
        // Onsets come back as frames and are stored as fractions: frame 11025 of 44100 becomes
        // 0.25. The detection threshold grows with the square of the setting, so 0.5 gives 25.
        const std::vector<int32_t> onsets =
            detectSliceMarkers(channelSamples(file.left), channelSamples(file.right), file.frames,
                               float(file.sampleRate), float(s * s * 100.0));
        for (int32_t frame : onsets)
            next->sliceMarkers.push_back(double(frame) / double(file.frames));
    }
    // The markers change with the sample: voices read both.
    commitSample(std::move(next), lock, [&] {
        if (detectSlices)
            setSliceMarkers(sample_->sliceMarkers.data(), int32_t(sample_->sliceMarkers.size()));
        if (loadLoop && hasLoop(file)) {
            setParamNormalized(kParamLoopStart, double(file.loopStart) / double(file.frames), 1);
            setParamNormalized(kParamLoopEnd, double(file.loopEnd) / double(file.frames), 1);
        }
    });
    return true;
}

// Builds a single-sample record from the multisample's current region, or returns null while there
// is none or its audio is not loaded. The slot itself is not changed; convertRegionToSample() does
// that.
std::shared_ptr<OscSample> OscState::regionSample() const
{
    const libsfz::Region* region = multiSample_ ? multiSample_->currentRegion() : nullptr;
    if (!region || !region->sample || !region->sample->isLoaded())
        return nullptr;
    const libsfz::Sample& file = *region->sample;
    std::shared_ptr<OscSample> sample = sampleFromFile(file);
    sample->fromFile = true;
    sample->path = file.path;
    sample->displayName = getFileName(file.path, true);
    sample->rootNote = region->pitch_keycenter;
    // The region's player gives a full-velocity note 4 x its volume, split between the channels
    // by an equal-power pan: the sample takes that gain, so the slot sounds as loud as before.
    const double gain = 4.0 * std::pow(10.0, 0.05 * double(region->volume)) * std::sqrt(0.5);
    if (std::isfinite(gain) && gain > 0.0)
        sample->applyGain(gain);
    return sample;
}

// Switches the slot to the sample type under a lock the caller already holds, hence the null
// passed on. With no new record the followers are still told, so they start from the one the slot
// has.
void OscState::convertRegionToSample(std::shared_ptr<OscSample> sample)
{
    setParamNormalized(kParamType, plainToNormalized(double(kOsc_Sample), param(kParamType).spec), 1);
    if (sample)
        commitSample(std::move(sample), nullptr);
    else
        resetSampleStates();
}

bool OscState::normalizeSample(SpinFlag* lock)
{
    return editSample(lock, [](OscSample& s) {
        // One peak is taken over both channels, which keeps their balance. A peak of 0.5 gives a
        // gain of 2; the floor of 0.001 limits the gain to 1000 and avoids dividing by zero on
        // silence.
        float peak = 0.0f;
        for (const OctavePyramid* channel : {&s.left, &s.right})
            if (!channel->empty())
                for (int32_t i = 0; i < channel->length(0); ++i)
                    peak = std::max(peak, std::abs(channel->data(0)[i]));
        s.applyGain(1.0 / std::max(double(peak), 0.001));
        return true;
    });
}

bool OscState::setSampleGain(double target, SpinFlag* lock)
{
    if (!sample_ || !std::isfinite(target) || target <= 0.0 || target == sample_->gain())
        return false;
    return editSample(lock, [target](OscSample& s) {
        // The factor is relative to the gain already applied: going from 2 to 3 takes 1.5.
        s.applyGain(target / s.gain());
        return true;
    });
}

bool OscState::setSampleEdgeFade(double ms, SpinFlag* lock)
{
    const double clamped = std::isfinite(ms) ? std::max(ms, 0.0) : 0.0;
    return editSample(lock, [clamped](OscSample& s) {
        s.setEdgeFadeMs(clamped);
        return true;
    });
}

bool OscState::setSampleReversed(bool reversed, SpinFlag* lock)
{
    if (!sample_ || sample_->reversed() == reversed)
        return false;
    return editSample(lock, [reversed](OscSample& s) {
        s.setReversed(reversed);
        return true;
    });
}

bool OscState::trimSample(double head, double tail, SpinFlag* lock)
{
    // The cap of 4e18 fits int64_t, and so does the sum of two such values, so h + t below cannot
    // overflow. Negative and non-finite input counts as no trim.
    auto frames = [](double v) {
        return std::isfinite(v) && v > 0.0 ? int64_t(std::min(v, 4.0e18)) : int64_t(0);
    };
    const int64_t h = frames(head);
    const int64_t t = frames(tail);
    // At least one frame has to remain, since rescaleAfterTrim() divides by the new length.
    if (!sample_ || sample_->channels() == 0 || (h == 0 && t == 0) || h + t >= sample_->currentFrames())
        return false;
    const int64_t before = sample_->currentFrames();
    auto copy = std::make_shared<OscSample>(*sample_);
    copy->trim(h, t);
    const int64_t after = copy->currentFrames();
    // The loop, start and end values are fractions of the length, so they change under the same
    // lock as the audio; otherwise new audio could be read with old positions.
    commitSample(std::move(copy), lock, [&] { rescaleAfterTrim(h, before, after); });
    return true;
}

bool OscState::trimToParams(SpinFlag* lock)
{
    if (!sample_)
        return false;
    const double frames = double(sample_->currentFrames());
    const double start = std::clamp(param(kParamStart).normalized, 0.0, 1.0);
    const double end = std::clamp(param(kParamEnd).normalized, 0.0, 1.0);
    // For 1000 frames with start 0.25 and end 0.75 this cuts 250 from each side. With start 0.8
    // and end 0.3 the cuts add up to 1500 and trimSample() refuses.
    return trimSample(std::floor(frames * start), std::floor(frames * (1.0 - end)), lock);
}

void OscState::rescaleAfterTrim(int64_t head, int64_t before, int64_t after)
{
    for (int32_t index : {kParamLoopStart, kParamLoopEnd}) {
        // Trimming 1000 frames to 500 with 200 off the head takes a loop start of 0.4 to (400 -
        // 200) / 500 = 0.4, and a loop end of 0.8 to 1.2, clamped to 1.
        const double at = param(index).normalized * double(before) - double(head);
        setParamNormalized(index, std::clamp(at / double(after), 0.0, 1.0), 1);
    }
    setParamNormalized(kParamStart, 0.0, 1);
    setParamNormalized(kParamEnd, 1.0, 1);
}

SampleEditValues OscState::getSampleEditValues() const
{
    SampleEditValues values;
    if (sample_) {
        values.head = sample_->trimHead();
        values.tail = sample_->trimTail();
        values.gain = sample_->gain();
        values.edgeFadeMs = int64_t(sample_->edgeFadeMs());
        values.reversed = sample_->reversed();
    }
    return values;
}

void OscState::sampleToJson(nlohmann::json& node, const std::string& folder) const
{
    const OscSample* s = sample_.get();
    // A record without audio is still written when it has a path, so a state saved while the file
    // is missing keeps naming it.
    if (!s || (s->channels() == 0 && s->path.empty()))
        return;
    if (!s->path.empty()) {
        const std::string relative = relativeInsideFolder(folder, s->path);
        if (!relative.empty())
            node["samplePathRelative"] = relative;
        else
            node["samplePath"] = s->path;
    }
    node["numChannels"] = s->channels();
    node["numFrames"] = s->currentFrames();
    node["sampleRate"] = s->sampleRate();
    node["baseDetune"] = s->rootDetune;
    node["edgeFadeMs"] = s->edgeFadeMs();
    node["table_name"] = s->displayName;
    if (s->rootNote >= 0)
        node["baseNote"] = s->rootNote;
    if (s->force44k)
        node["force44k"] = true;
    // Audio without a path has no file to load from, so it is embedded whatever its flag says.
    if (s->channels() > 0 && (s->embedded || s->path.empty())) {
        // The audio as trims, gain and reversal left it, its edges unfaded.
        nlohmann::json data = nlohmann::json::array();
        for (int c = 0; c < 2; ++c)
            if (!(c == 0 ? s->left : s->right).empty())
                data.push_back(s->unfadedSamples(c));
        // The loop is written as frames of the written audio, 0 and 0 when there is none.
        const bool loops = s->loopStart >= 0 && s->loopStart < s->loopEnd;
        node["embedded_audio"] = {{"sampleRate", s->sampleRate()},
                                  {"loopStart", uint64_t(loops ? s->loopStart : 0)},
                                  {"loopEnd", uint64_t(loops ? s->loopEnd : 0)},
                                  {"data", std::move(data)}};
        // The written audio already contains the edits; sampleFromJson() reads trims, gain and
        // reversal for file samples only.
        return;
    }
    // A file sample keeps its edits as values applied again on loading.
    if (s->trimHead() != 0)
        node["trimHead"] = s->trimHead();
    if (s->trimTail() != 0)
        node["trimTail"] = s->trimTail();
    if (s->gain() != 1.0)
        node["sampleGain"] = s->gain();
    if (s->reversed())
        node["reversed"] = true;
}

namespace {

// Accepts one or two channels of equal, non-zero length and a rate that fits int32_t. On failure
// the channels may be partly filled, so the caller must drop them.
bool readEmbeddedChannels(const nlohmann::json& audio, std::vector<float> (&channels)[2], int32_t& rate)
{
    if (!audio.is_object())
        return false;
    const auto data = audio.find("data");
    const auto r = audio.find("sampleRate");
    if (data == audio.end() || !data->is_array() || data->empty() || data->size() > 2 || r == audio.end() ||
        !r->is_number() || !(r->get<double>() > 0.0 && r->get<double>() < 2147483647.0))
        return false;
    rate = int32_t(r->get<double>());
    for (size_t c = 0; c < data->size(); ++c) {
        const nlohmann::json& channel = (*data)[c];
        if (!channel.is_array() || channel.empty() || channel.size() > size_t(libsfz::Sample::kMaxFrames) ||
            (c > 0 && channel.size() != channels[0].size()))
            return false;
        channels[c].reserve(channel.size());
        for (const auto& v : channel) {
            if (!v.is_number())
                return false;
            const float x = v.get<float>();
            channels[c].push_back(std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f);
        }
    }
    return true;
}

// A member of another type is treated like an absent one, so a single bad value does not stop the
// reading. Numbers pass through double and are limited to 4e18 either way, which int64_t can hold.
template <class T>
T member(const nlohmann::json& node, const char* key, T fallback)
{
    const auto it = node.find(key);
    if (it == node.end())
        return fallback;
    if constexpr (std::is_same_v<T, bool>) {
        return it->is_boolean() ? it->get<bool>() : fallback;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return it->is_string() ? it->get<std::string>() : fallback;
    } else {
        if (!it->is_number())
            return fallback;
        const double v = it->get<double>();
        return std::isfinite(v) ? T(std::clamp(v, -4.0e18, 4.0e18)) : fallback;
    }
}

}  // namespace

// Embedded audio is preferred, then a file; with neither, the slot is emptied, which counts as
// success. Malformed audio or an unusable path returns false before anything is committed, so the
// current sample stays. A file that cannot be loaded also returns false, but its record without
// audio is committed.
bool OscState::sampleFromJson(const nlohmann::json& node, const std::string& folder)
{
    if (!node.is_object())
        return false;
    const auto embedded = node.find("embedded_audio");
    const std::string absolute = member<std::string>(node, "samplePath", {});
    const std::string relative = member<std::string>(node, "samplePathRelative", {});
    // A relative path wins over an absolute one. When it resolves to nothing, the absolute path is
    // not tried instead.
    const std::string path = !relative.empty() ? resolveInsideFolder(folder, relative) : absolute;
    std::shared_ptr<OscSample> next;
    if (embedded != node.end()) {
        std::vector<float> channels[2];
        int32_t rate = 0;
        if (!readEmbeddedChannels(*embedded, channels, rate))
            return false;
        next = std::make_shared<OscSample>(channels[0].data(),
                                           channels[1].empty() ? nullptr : channels[1].data(),
                                           int32_t(channels[0].size()), double(rate));
        next->embedded = true;
        next->fromFile = !path.empty();
        // Both points or no loop; a loop starting outside the audio, or ending before it starts,
        // is no loop, and one ending past the audio ends with it.
        const int64_t frames = next->currentFrames();
        const int64_t loopStart = member<int64_t>(*embedded, "loopStart", -1);
        const int64_t loopEnd = std::min(member<int64_t>(*embedded, "loopEnd", -1), frames);
        if (loopStart >= 0 && loopStart < loopEnd) {
            next->loopStart = loopStart;
            next->loopEnd = loopEnd;
        }
    } else if (!path.empty()) {
        libsfz::Sample file(path);
        const bool loaded = file.load();
        if (!loaded) {
            std::error_code error;
            const bool opens = std::filesystem::is_regular_file(path, error);
            addLoadError(OscLoadError::make(opens ? OscLoadError::kCannotLoad : OscLoadError::kCannotOpen,
                                            slotKind(), instanceIndex, path));
            // The slot keeps the descriptor without audio: saved again, the state still names
            // the file, which may come back.
            next = std::make_shared<OscSample>(nullptr, nullptr, 0, 0.0);
            next->loadError = file.errorCode != 0 ? file.errorCode : 1;
        } else {
            next = sampleFromFile(file);
        }
        next->fromFile = true;
        // Members that sampleToJson() left out mean no edit: not reversed, no trim, gain 1.
        next->setReversed(member<bool>(node, "reversed", false));
        next->trim(member<int64_t>(node, "trimHead", 0), member<int64_t>(node, "trimTail", 0));
        next->applyGain(member<double>(node, "sampleGain", 1.0));
    } else if (!relative.empty() || node.contains("samplePath")) {
        return false;  // a path climbing out of the samples folder, or of the wrong kind
    } else {
        commitSample(nullptr, nullptr);
        return true;
    }
    next->path = path;
    next->displayName =
        member<std::string>(node, "table_name", path.empty() ? std::string() : getFileName(path, true));
    next->rootNote = member<int32_t>(node, "baseNote", -1);
    next->rootDetune = member<int32_t>(node, "baseDetune", 0);
    next->force44k = member<bool>(node, "force44k", false);
    // fromJson() has already restored the slot's markers, so the record can take them over.
    next->sliceMarkers.assign(sliceMarkers_.begin(), sliceMarkers_.begin() + sliceMarkerCount_);
    next->setEdgeFadeMs(std::max(member<double>(node, "edgeFadeMs", 0.0), 0.0));
    const bool audible = next->channels() > 0;
    commitSample(std::move(next), nullptr);
    return audible;
}

void OscState::writeSampleDescriptor(nlohmann::json& node) const
{
    sampleToJson(node, samplesFolder());
}

// Inside fromJson() the first node with a sample member is used, and later ones report success
// unread. Presence alone counts: if that first one fails, the others are not tried. Outside
// fromJson() the node is read directly.
bool OscState::readSampleDescriptor(const nlohmann::json& node, const char*)
{
    if (!readingSlotJson_)
        return sampleFromJson(node, samplesFolder());
    const bool describes =
        node.contains("samplePath") || node.contains("samplePathRelative") || node.contains("embedded_audio");
    if (descriptorTaken_ || !describes)
        return true;
    descriptorTaken_ = true;
    return sampleFromJson(node, samplesFolder());
}

void OscState::setSampleEmbedded(bool embedded)
{
    // Only the slot's message handling reads the flag: it changes in place.
    if (sample_ && sample_->fromFile)
        sample_->embedded = embedded;
}

bool OscState::importExternalSampleFile(const std::string& folder)
{
    if (!sample_ || !sample_->fromFile || sample_->path.empty())
        return false;
    const std::string copy = copyFileIntoUserFolder(sample_->path, folder);
    if (copy.empty())
        return false;
    // The path is read only on the slot's message thread: it changes in place.
    sample_->path = copy;
    // The copied file is now the sample's source, so the state can refer to it instead of carrying
    // the audio.
    sample_->embedded = false;
    resetSampleStates();
    // The record is the same object with a new path, so it is published directly instead of
    // through the pending flag that commitSample() sets.
    sampleHandOver_.publish(sample_);
    return true;
}
