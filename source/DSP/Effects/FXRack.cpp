/*
 * Runs an ordered chain of effects on one stereo sample at a time, and handles its editing,
 * latency and storage. The chain is a flat list: a splitter owns the entries that follow it, band
 * by band, by count alone, so processing and latency walk the list with the same counting. An
 * entry holds either a module or the JSON of an effect that could not be built. New effects pass
 * through createModule and then insertModule. Inserting, removing and moving renumber the modules
 * but leave the latency and the splitters' band delays alone, until updateLatency recomputes both.
 */
#include "source/DSP/Effects/FXRack.h"

#include "source/DSP/Effects/RingPageQueue.h"

#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/Core/MoveElement.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/Effects/VellDist.h"
#include "source/DSP/Effects/FXSplit.h"
#include "source/DSP/Effects/VellBode.h"
#include "source/DSP/Effects/VellChorus.h"
#include "source/DSP/Effects/VellDelay.h"
#include "source/DSP/Effects/VellFlanger.h"
#include "source/DSP/Effects/VellHyperD.h"
#include "source/DSP/Effects/VellPhaser.h"
#include "source/DSP/Effects/VellConv.h"
#include "source/DSP/Effects/VellReverb.h"
#include "source/DSP/Effects/VellComp.h"
#include "source/DSP/Effects/VellEQ.h"
#include "source/DSP/Effects/VellUtils.h"
#include "source/DSP/Effects/FXSplit3.h"
#include "source/DSP/Effects/FXSplitMS.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/Modulation/ParameterValueSets.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns NaN and infinity into silence and leaves other values as they are.
float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

}  // namespace

FXRack::FXRack(int32_t rackNumber)
    : VellModule(fxRackParamSpecs().data(), &FXRackParamNames,
                 static_cast<int32_t>(fxRackParamSpecs().size()), "FXRack", rackNumber)
{
    // insertModule refuses entries beyond kMaxEntries, so with this room reserved the list does
    // not reallocate when one is added.
    entries_.reserve(kMaxEntries);
}

FXRack::~FXRack()
{
    while (!entries_.empty()) {
        // The module is asked to stop before it is destroyed; the last entry goes first.
        if (entries_.back().module)
            entries_.back().module->requestStop();
        entries_.pop_back();
    }
}

void FXRack::reset(uint8_t writer)
{
    resetToDefaults(writer);
    silentSamples_ = 0;
    // The rack sleeps from here until the first sample above the silence threshold.
    asleep_ = true;
    for (Entry& e : entries_) {
        if (!e.module)
            continue;
        e.module->resetToDefaults(writer);
        e.module->clear();
        // With writer 0, the curves go back to the straight line only if neither the rack nor the
        // module has an owner.
        if (e.curves && (writer != 0 || (owner == 0 && e.module->owner == 0))) {
            e.curves->curves[0].resetToLinear();
            e.curves->curves[1].resetToLinear();
            // Keeps the shaper tables in step with the curves and flags both for the controller.
            renderCurves(e);
        }
        // Effects drawing from the generator (the hyper stage's phases) draw afresh.
        if (auto* random = dynamic_cast<VellRandom*>(e.module.get()))
            random->setRandomGenerator(randomGenerator);
    }
    for (Entry& e : entries_)
        if (e.module)
            e.module->clear();
    // The total and the splitters' band delays are worked out again from the modules as they now
    // stand.
    updateLatency();
}

void FXRack::setSampleRate(double rate)
{
    // A rate that is zero, negative or not finite is ignored, and the previous one stays in force.
    if (!std::isfinite(rate) || rate <= 0.0)
        return;
    // Remembered for createModule, which hands this rate to modules built later. The offline flag,
    // the parameter output, the tuning reference and the key-track value are kept for the same
    // reason.
    sampleRate_ = rate;
    for (Entry& e : entries_) {
        if (!e.module)
            continue;
        e.module->setSampleRate(static_cast<float>(rate));
        // Signal history recorded at the old rate is dropped.
        e.module->clear();
    }
}

void FXRack::setOffline(bool offline)
{
    offline_ = offline;
    for (Entry& e : entries_)
        if (e.module)
            e.module->setOffline(offline);
}

void FXRack::setParamOutput(FXParamOutput* output)
{
    paramOutput_ = output;
    for (Entry& e : entries_)
        if (e.module)
            e.module->setParamOutput(output);
}

void FXRack::setTuningReference(double hz)
{
    tuningReference_ = hz;
    for (Entry& e : entries_) {
        // No null test is needed for these two types: createModule builds both, and only a type it
        // cannot build becomes an entry without a module.
        if (e.type == kFXFilter)
            static_cast<VellFilter*>(e.module.get())->setTuningReference(hz);
        else if (e.type == kFXDistortion)
            static_cast<VellDist*>(e.module.get())->setTuningReference(hz);
    }
}

void FXRack::prepareRequestedFilterTypes()
{
    for (Entry& e : entries_)
        if (e.type == kFXFilter && e.module)
            static_cast<VellFilter*>(e.module.get())->prepareRequestedType();
}

bool FXRack::hasKeyTrackedEntry() const
{
    for (const Entry& e : entries_) {
        if (!e.module)
            continue;
        // The parameter value counts as on from 0.5 up. The effect's own on switch is not looked
        // at, so a bypassed filter with key tracking still counts.
        if ((e.type == kFXFilter && e.module->param(VellFilter::kParamKeyTrack).plain >= 0.5) ||
            (e.type == kFXDistortion && e.module->param(VellDist::kParamKeyTrack).plain >= 0.5))
            return true;
    }
    return false;
}

void FXRack::setKeyTrackValue(double value)
{
    keyTrackValue_ = value;
    for (Entry& e : entries_) {
        if (e.type == kFXFilter)
            static_cast<VellFilter*>(e.module.get())->setKeyTrackValue(value);
        else if (e.type == kFXDistortion)
            static_cast<VellDist*>(e.module.get())->setKeyTrackValue(value);
    }
}

void FXRack::process(float* left, float* right, const FXProcessContext& context, float* meters)
{
    if (entries_.empty())
        return;
    // A non-finite sample would stay in every feedback path for good.
    *left = finiteOrZero(*left);
    *right = finiteOrZero(*right);
    // Taken before processing, because the chain overwrites left and right; the sleep test below
    // needs both the input and the output level.
    const bool silentInput = std::fabs(*left) <= kSilence && std::fabs(*right) <= kSilence;
    // The sample that wakes the rack is itself processed in this same call.
    if (!silentInput)
        asleep_ = false;
    // The decay comes before the sleep test, so that meters keep falling while the rack is asleep.
    if (meters)
        for (size_t i = 0; i < 2 * entries_.size(); ++i)
            meters[i] *= kMeterDecay;
    // While asleep the near-silent input passes through unchanged and no effect runs.
    if (asleep_)
        return;
    processRange(0, entryCount(), left, right, context, meters);
    // Asleep only after input and output have both been silent for longer than the longest
    // stretch after which the entries could still sound.
    if (silentInput && std::fabs(*left) <= kSilence && std::fabs(*right) <= kSilence) {
        // The count starts again at any louder input or output sample, so the silence has to be
        // unbroken. The tail is only summed on silent samples.
        if (++silentSamples_ > tailLength(context)) {
            asleep_ = true;
            // The compressors' gain state is reset here, so that the next sound does not start
            // with gain left from before the pause.
            for (Entry& e : entries_)
                if (e.type == kFXComp)
                    static_cast<VellComp*>(e.module.get())->resetGainState();
        }
    } else {
        silentSamples_ = 0;
    }
}

void FXRack::retriggerAtNoteStart()
{
    // Only the two effects with a retrigger option are asked, and only those with it switched on
    // restart.
    for (Entry& e : entries_) {
        if (e.type == kFXBode) {
            auto* shifter = static_cast<VellBode*>(e.module.get());
            if (shifter->retriggers())
                shifter->retrigger();
        } else if (e.type == kFXHyperD) {
            auto* hyper = static_cast<VellHyperD*>(e.module.get());
            if (hyper->retriggers())
                hyper->retrigger();
        }
    }
}

void FXRack::clearEnabledModules()
{
    // Parameter 0 is the on switch, as in processRange; effects that are off keep their state.
    for (const Entry& e : entries_)
        if (e.module && e.module->param(0).plain != 0.0)
            e.module->clear();
}

int32_t FXRack::tailLength(const FXProcessContext& context) const
{
    // In series the silent stretches add up; a splitter's bands are counted as if in series too.
    int32_t tail = static_cast<int32_t>(context.sampleRate) / 32;
    // Effects that are switched off count as well. At 48 kHz the base is 1,500 samples, so two
    // effects with tails of 24,000 each give 49,500.
    for (const Entry& e : entries_)
        if (e.module)
            tail += e.module->tailSamples(context.sampleRate);
    return tail;
}

// Runs the entries from first up to but not including last. A splitter takes itself and the
// entries of its bands out of the walk and calls this method again for each band, so splitters can
// sit inside bands.
void FXRack::processRange(int32_t first, int32_t last, float* left, float* right,
                          const FXProcessContext& context, float* meters)
{
    float l = *left, r = *right;
    // Holds the peak: a meter rises at once to a louder sample and falls only through the decay in
    // process. Each entry has two slots, left at 2 i and right at 2 i + 1.
    const auto meter = [meters](int32_t i, float ml, float mr) {
        if (!meters)
            return;
        meters[2 * i] = std::max(meters[2 * i], std::fabs(ml));
        meters[2 * i + 1] = std::max(meters[2 * i + 1], std::fabs(mr));
    };
    int32_t i = first;
    while (i < last) {
        const Entry& e = entries_[static_cast<size_t>(i)];
        VellFX* m = e.module.get();
        // An effect this build cannot run passes the signal, and so does one whose rings wait
        // for their pages.
        if (!m || !m->ringsReady()) {
            ++i;
            continue;
        }
        const bool on = m->param(0).plain != 0.0;
        if (!isFXSplitter(e.type)) {
            if (on) {
                m->process(&l, &r, 1, m->liveValues(), context);
                meter(i, l, r);
            } else if (m->getLatency() > 0) {
                // updateLatency counts an effect's latency whether or not it is on. The bypass
                // path therefore has to run, or the signal would arrive early against the reported
                // total.
                m->processBypassed(&l, &r, 1, m->liveValues());
                if (meters)
                    meters[2 * i] = meters[2 * i + 1] = 0.0f;
            }
            ++i;
            continue;
        }
        auto* splitter = static_cast<FXSplitBase*>(m);
        if (!on) {
            meter(i, l, r);
            // A splitter that is off passes the signal and steps over itself and as many following
            // entries as it asks to have skipped. Entries after those run in series.
            i += 1 + splitter->getBypassSkipCount();
            continue;
        }
        int32_t bandCount = 0;
        const FXSplitBase::Band* bands = splitter->splitSample(l, r, context, bandCount);
        // The splitter's input now lives in the bands, so the output is summed from zero.
        l = r = 0.0f;
        // With a splitter at position 2 and bands of 2 and 1 modules, the bands run entries 3 to 4
        // and entry 5, and the walk goes on at 6.
        int32_t next = i + 1;
        for (int32_t b = 0; b < bandCount; ++b) {
            float bl = bands[b].left, br = bands[b].right;
            // The limit is applied in 64 bits before the cast, so an oversized count cannot turn
            // negative or overflow next + n.
            const auto n = static_cast<int32_t>(std::min<uint64_t>(bands[b].moduleCount, kMaxEntries));
            if (n > 0) {
                // The end is held to this range's last entry, so a band cannot run into entries
                // beyond its parent. A bypassed band skips its effects, but its signal is still
                // added to the sum below.
                if (!bands[b].bypassed)
                    processRange(next, std::min(last, next + n), &bl, &br, context, meters);
                // Advances for bypassed bands too, otherwise the next band would run this band's
                // effects.
                next += n;
            }
            l += bl;
            r += br;
        }
        meter(i, l, r);
        i = next;
    }
    *left = l;
    *right = r;
}

// Builds a module that is ready to insert: it gets the rack's current settings, then its defaults,
// then the values from `element` if given. The rack itself does not change, and a type without a
// case returns null.
std::unique_ptr<VellFX> FXRack::createModule(int32_t type, int32_t position, const nlohmann::json* element,
                                             RingPageQueue* pagesLater) const
{
    // The number holds both rack and position: position 7 in rack 1 gives 107. renumberFrom uses
    // the same formula, and moduleById takes it apart again.
    const int32_t index = position + 100 * instanceIndex;
    std::unique_ptr<VellFX> module;
    switch (type) {
    case kFXDistortion:
        module = std::make_unique<VellDist>(index);
        break;
    case kFXFlanger:
        module = std::make_unique<VellFlanger>(index);
        break;
    case kFXPhaser:
        module = std::make_unique<VellPhaser>(index);
        break;
    case kFXChorus:
        module = std::make_unique<VellChorus>(index);
        break;
    case kFXDelay:
        module = std::make_unique<VellDelay>(index);
        break;
    case kFXComp:
        module = std::make_unique<VellComp>(index);
        break;
    case kFXReverb:
        module = std::make_unique<VellReverb>(index);
        break;
    case kFXEQ:
        module = std::make_unique<VellEQ>(index);
        break;
    case kFXFilter:
        module = std::make_unique<VellFilter>(index, "FXFilter", VellFilter::Scope::Kept);
        break;
    case kFXHyperD:
        module = std::make_unique<VellHyperD>(index);
        break;
    case kFXBode:
        module = std::make_unique<VellBode>(index);
        break;
    case kFXConv:
        module = std::make_unique<VellConv>(index);
        break;
    case kFXUtils:
        module = std::make_unique<VellUtils>(index);
        break;
    case kFXSplit:
        module = std::make_unique<FXSplit>(index);
        break;
    case kFXSplit3:
        module = std::make_unique<FXSplit3>(index);
        break;
    case kFXSplitMS:
        module = std::make_unique<FXSplitMS>(index);
        break;
    default:
        return nullptr;
    }
    if (auto* random = dynamic_cast<VellRandom*>(module.get()))
        random->setRandomGenerator(randomGenerator);
    module->setParamOutput(paramOutput_);
    module->setSampleRate(static_cast<float>(sampleRate_));
    module->setOffline(offline_);
    module->clear();
    // Defaults come before the JSON, which would otherwise be overwritten by them.
    module->resetToDefaults(0);
    if (type == kFXFilter) {
        auto* filter = static_cast<VellFilter*>(module.get());
        filter->setTuningReference(tuningReference_);
        filter->setKeyTrackValue(keyTrackValue_);
    } else if (type == kFXDistortion) {
        auto* dist = static_cast<VellDist*>(module.get());
        dist->setTuningReference(tuningReference_);
        dist->setKeyTrackValue(keyTrackValue_);
    }
    if (element)
        module->fromJson(*element);
    // With a queue the ring's pages are left for later, and processRange passes the signal around
    // the module until ringsReady says otherwise. Without one they are taken here, before the
    // module can be heard.
    if (pagesLater && module->ringPageBytes() > 0)
        pagesLater->add(*module);
    else
        module->takeRingPages();
    return module;
}

bool FXRack::insertModule(std::unique_ptr<VellFX> module, int32_t type, int32_t position,
                          std::vector<VellModule*>& moduleList, std::unique_ptr<DistortionCurves> curves)
{
    // A position equal to the entry count appends. On refusal the module and curves passed in are
    // destroyed with the arguments.
    if (!module || position < 0 || position > entryCount() || entryCount() >= kMaxEntries)
        return false;
    // The plain pointer is taken now because the module is moved into the entry before the list
    // needs it.
    VellModule* raw = module.get();
    Entry entry{std::move(module), type, nullptr, nullptr};
    if (type == kFXDistortion) {
        // Every distortion entry gets curves, straight lines if none were given; the other types
        // have none.
        entry.curves = curves ? std::move(curves) : std::make_unique<DistortionCurves>();
        // The tables are filled before the entry joins the chain.
        renderCurves(entry);
    }
    entries_.insert(entries_.begin() + position, std::move(entry));
    renumberFrom(position);
    moduleList.push_back(raw);
    return true;
}

// Takes an entry out and hands its module to the caller, who then decides when it is destroyed.
// The result is null for a bad position and also for an entry that only holds stored JSON. The
// curves go to `curves` if it is given and are otherwise destroyed with the entry.
std::unique_ptr<VellFX> FXRack::removeModule(int32_t position, std::vector<VellModule*>& moduleList,
                                             std::unique_ptr<DistortionCurves>* curves)
{
    if (position < 0 || position >= entryCount())
        return nullptr;
    std::unique_ptr<VellFX> module = std::move(entries_[static_cast<size_t>(position)].module);
    if (curves)
        *curves = std::move(entries_[static_cast<size_t>(position)].curves);
    entries_.erase(entries_.begin() + position);
    renumberFrom(position);
    if (module) {
        // The list holds plain pointers, which would dangle once the caller destroys the module.
        std::erase(moduleList, static_cast<VellModule*>(module.get()));
        // Out of the engine: its values are no longer anyone's slice or anyone's to hear about.
        module->bindLiveValues(nullptr);
        module->moduleListener = nullptr;
        module->requestStop();
    }
    return module;
}

void FXRack::removeAllModules(std::vector<VellModule*>& moduleList)
{
    // Removing from the back leaves nothing to renumber. The returned modules are destroyed at
    // once.
    while (!entries_.empty())
        removeModule(entryCount() - 1, moduleList);
    latency_ = 0;
}

// Points the rack and its modules at their own values within one set, so that processing reads
// that set from then on.
void FXRack::bindParameterSet(ParameterValueSets& sets, int32_t set)
{
    bindLiveValues(sets.moduleValues(set, this));
    for (Entry& e : entries_)
        if (e.module)
            e.module->bindLiveValues(sets.moduleValues(set, e.module.get()));
}

void FXRack::moveModule(int32_t from, int32_t to)
{
    if (!moveElement(entries_, from, to))
        return;
    // Only the entries between the two positions have shifted: a move from 5 to 2 renumbers 2 to
    // 5.
    for (int32_t i = std::min(from, to); i <= std::max(from, to); ++i)
        if (VellFX* m = entries_[static_cast<size_t>(i)].module.get())
            m->instanceIndex = i + 100 * instanceIndex;
}

// Moves one entry with its curves or stored JSON. The module object stays the same, so pointers to
// it stay valid and only its number changes, for example from 3 to 205 when it goes from rack 0,
// position 3 to rack 2, position 5.
void FXRack::moveModuleBetweenRacks(std::array<FXRack*, 3> racks, int32_t fromRack, int32_t from,
                                    int32_t toRack, int32_t to)
{
    if (fromRack < 0 || fromRack > 2 || toRack < 0 || toRack > 2)
        return;
    FXRack& source = *racks[static_cast<size_t>(fromRack)];
    FXRack& target = *racks[static_cast<size_t>(toRack)];
    if (&source == &target) {
        source.moveModule(from, to);
        return;
    }
    // All checks come before the first change, so a refused move leaves both racks as they were.
    if (from < 0 || from >= source.entryCount() || to < 0 || to > target.entryCount() ||
        target.entryCount() >= kMaxEntries)
        return;
    target.entries_.insert(target.entries_.begin() + to,
                           std::move(source.entries_[static_cast<size_t>(from)]));
    target.renumberFrom(to);
    // The source slot is only a moved-from shell by now and is dropped before the rest is
    // renumbered.
    source.entries_.erase(source.entries_.begin() + from);
    source.renumberFrom(from);
}

VellFX* FXRack::moduleById(std::array<FXRack*, 3> racks, int32_t id)
{
    // An id of 205 means rack 2, position 5. A position past the end of that rack gives null
    // through module().
    if (id < 0 || id / 100 > 2)
        return nullptr;
    return racks[static_cast<size_t>(id / 100)]->module(id % 100);
}

VellFX* FXRack::module(int32_t position) const
{
    return position >= 0 && position < entryCount() ? entries_[static_cast<size_t>(position)].module.get()
                                                    : nullptr;
}

int32_t FXRack::typeAt(int32_t position) const
{
    return position >= 0 && position < entryCount() ? entries_[static_cast<size_t>(position)].type : -1;
}

// Must follow any insertion or removal, since the entries behind that point have moved and
// moduleById relies on number and position agreeing.
void FXRack::renumberFrom(int32_t first)
{
    for (int32_t i = std::max(first, 0); i < entryCount(); ++i)
        if (VellFX* m = entries_[static_cast<size_t>(i)].module.get())
            m->instanceIndex = i + 100 * instanceIndex;
}

int32_t FXRack::latencyAt(int32_t position) const
{
    const VellFX* m = entries_[static_cast<size_t>(position)].module.get();
    return m ? m->getLatency() : 0;
}

// Returns the latency of a splitter's section and moves `position` past the entries of its bands.
// Bands run side by side, so the slowest one counts, not the sum.
int32_t FXRack::bandLatency(int32_t& position) const
{
    auto* splitter = static_cast<FXSplitBase*>(entries_[static_cast<size_t>(position)].module.get());
    const int32_t bands = splitter->getBandCount();
    std::array<int32_t, FXSplitBase::kMaxBands> sums{};
    int32_t next = position + 1;
    for (int32_t b = 0; b < bands; ++b) {
        // Counts that reach past the end of the chain are cut off there.
        const int32_t end = std::min(entryCount(), next + splitter->moduleCount(b));
        for (; next < end; ++next)
            if (!isFXSplitter(entries_[static_cast<size_t>(next)].type))
                sums[static_cast<size_t>(b)] += latencyAt(next);
    }
    const int32_t largest = *std::max_element(sums.begin(), sums.begin() + bands);
    // The faster bands are delayed to match the slowest: with latencies of 64 and 0 the delays are
    // 0 and 64, so both bands meet in step when they are summed.
    for (int32_t b = 0; b < bands; ++b)
        splitter->setBandDelay(b, largest - sums[static_cast<size_t>(b)]);
    // updateLatency continues from here; without this it would count the bands' effects a second
    // time in series.
    position = next;
    return largest;
}

void FXRack::updateLatency()
{
    int32_t total = 0;
    int32_t j = 0;
    while (j < entryCount()) {
        if (isFXSplitter(entries_[static_cast<size_t>(j)].type)) {
            total += bandLatency(j);
        } else {
            // Effects outside a splitter run one after the other, so their latencies add up.
            total += latencyAt(j);
            ++j;
        }
    }
    latency_ = total;
}

void FXRack::toJson(nlohmann::json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    const std::string key = jsonKey(omitIndex);
    nlohmann::json list = nlohmann::json::array();
    for (const Entry& e : entries_) {
        // An effect that could not be built is written back exactly as it was loaded.
        if (e.stored) {
            list.push_back(*e.stored);
            continue;
        }
        nlohmann::json element = nlohmann::json::object();
        // The position is the entry's distance from the start of the list.
        moduleToJson(element, static_cast<int32_t>(&e - entries_.data()));
        list.push_back(std::move(element));
    }
    parent[key]["FX"] = std::move(list);
}

void FXRack::moduleToJson(nlohmann::json& out, int32_t position) const
{
    if (position < 0 || position >= entryCount())
        return;
    const Entry& e = entries_[static_cast<size_t>(position)];
    if (e.stored) {
        out = *e.stored;
        return;
    }
    if (!out.is_object())
        out = nlohmann::json::object();
    out["type"] = e.type;
    // The module exists here, since an entry without one has stored JSON and returned above.
    e.module->toJson(out, true);
    if (e.curves) {
        nlohmann::json flex = nlohmann::json::array();
        for (const LFOCurveData& curve : e.curves->curves) {
            nlohmann::json c;
            curveToJson(curve, c, true);
            flex.push_back(std::move(c));
        }
        out["flex"] = std::move(flex);
    }
}

void FXRack::moduleFromJson(const nlohmann::json& element, int32_t position)
{
    if (position < 0 || position >= entryCount())
        return;
    Entry& e = entries_[static_cast<size_t>(position)];
    if (!e.module)
        return;
    if (e.curves) {
        // Reading goes into copies, so an exception halfway leaves both curves as they were.
        // Without a two-element "flex" array the curves keep their present points.
        LFOCurveData read[2] = {e.curves->curves[0], e.curves->curves[1]};
        const auto flex = element.is_object() ? element.find("flex") : element.end();
        if (element.is_object() && flex != element.end() && flex->is_array() && flex->size() == 2)
            for (size_t c = 0; c < 2; ++c)
                curveFromJson(read[c], (*flex)[c], true, false);
        e.curves->curves[0] = read[0];
        e.curves->curves[1] = read[1];
    }
    // Only the curve data and parameters are replaced here; the shaper tables follow when
    // renderDistortionCurves runs.
    e.module->fromJson(element);
}

void FXRack::loadFromJson(const nlohmann::json& document, std::vector<VellModule*>& moduleList)
{
    if (owner != 0)
        return;
    const nlohmann::json& node = findJsonNode(document);
    if (!node.is_object() || !node.contains("FX") || !node["FX"].is_array())
        return;
    const nlohmann::json& list = node["FX"];
    // Every entry is built before the chain changes: a type error leaves the rack as it was.
    std::vector<Entry> loaded;
    for (const nlohmann::json& element : list) {
        // An object without a type is skipped through -1. An element that is not an object, or a
        // type given as text, throws here while the old chain is still whole.
        const int32_t type =
            element.is_object() && !element.contains("type") ? -1 : element.at("type").get<int32_t>();
        // Skipped elements take no position, so the effects after them move up.
        if (type < 0 || type >= kNumFXTypes || static_cast<int32_t>(loaded.size()) >= kMaxEntries)
            continue;
        auto module = createModule(type, static_cast<int32_t>(loaded.size()), &element);
        if (!module) {
            // Kept as it came, so that saving gives it back.
            loaded.push_back(Entry{nullptr, type, nullptr, std::make_unique<nlohmann::json>(element)});
            continue;
        }
        std::unique_ptr<DistortionCurves> curves;
        if (type == kFXDistortion) {
            curves = std::make_unique<DistortionCurves>();
            const auto flex = element.find("flex");
            if (flex != element.end() && flex->is_array() && flex->size() == 2)
                for (size_t c = 0; c < 2; ++c)
                    curveFromJson(curves->curves[c], (*flex)[c], true, false);
        }
        loaded.push_back(Entry{std::move(module), type, std::move(curves), nullptr});
    }
    removeAllModules(moduleList);
    for (Entry& e : loaded) {
        if (e.stored) {
            // Goes straight into the list, as insertModule refuses an entry without a module.
            entries_.push_back(std::move(e));
            continue;
        }
        const int32_t type = e.type;
        // Distortion curves are rendered into their tables inside this call.
        insertModule(std::move(e.module), type, entryCount(), moduleList, std::move(e.curves));
    }
    updateLatency();
}

void FXRack::getMeterDataPointers(std::vector<const void*>& out) const
{
    out.clear();
    out.reserve(kMaxEntries);
    // Entries without a module add a null, so that an index in `out` equals the chain position.
    for (const Entry& e : entries_)
        out.push_back(e.module ? e.module->getMeterData() : nullptr);
}

void FXRack::renderCurves(Entry& entry)
{
    if (!entry.curves || entry.type != kFXDistortion)
        return;
    auto* dist = static_cast<VellDist*>(entry.module.get());
    for (int32_t c = 0; c < 2; ++c)
        dist->renderShaperTable(c, entry.curves->curves[c]);
    // Both flags are set, so the next sendCurveEdit for each curve sends it to the controller.
    entry.curves->markChanged();
}

DistortionCurves* FXRack::distortionCurves(int32_t position) const
{
    return position >= 0 && position < entryCount() ? entries_[static_cast<size_t>(position)].curves.get()
                                                    : nullptr;
}

void FXRack::setDistortionCurve(int32_t position, int32_t shape, const LFOCurveData& curve)
{
    DistortionCurves* curves = distortionCurves(position);
    if (!curves || shape < 0 || shape > 1)
        return;
    curves->curves[shape] = curve;
    // The point count is limited before the curve is rendered, whatever the caller passed.
    curves->curves[shape].clampPointCount();
    // The cast holds because only distortion entries have curves.
    static_cast<VellDist*>(module(position))->renderShaperTable(shape, curves->curves[shape]);
    // Stored last: whoever sees the flag through the exchange in sendCurveEdit also sees the
    // finished curve.
    curves->changed[shape].store(1, std::memory_order_release);
}

void FXRack::renderDistortionCurves()
{
    for (Entry& e : entries_)
        renderCurves(e);
}

void FXRack::sendCurveEdit(vst3::ComponentBase* sender, int32_t position, int32_t shape, bool force)
{
    DistortionCurves* curves = distortionCurves(position);
    if (!curves || shape < 0 || shape > 1)
        return;
    // The exchange comes first in the test, so the flag is cleared on a forced send too. An edit
    // made after this point sets it again and goes out with a later call.
    if (curves->changed[shape].exchange(0, std::memory_order_acq_rel) == 0 && !force)
        return;
    const LFOCurveData& curve = curves->curves[shape];
    OutgoingMessage(sender, msg::kCurveEdit)
        .setModuleTypeString("FXDistortion")
        .setInt(msg::kModuleID, module(position)->instanceIndex)
        .setInt(msg::kShapeID, shape)
        .setInt(msg::kUpdateGraph, 1)
        .setBinary(msg::kData, &curve, static_cast<uint32_t>(sizeof(LFOCurveData)))
        .send();
}

void FXRack::resetCompressorState(int32_t position)
{
    // typeAt gives -1 for a bad position, so the cast below is only reached for a compressor.
    if (typeAt(position) == kFXComp)
        static_cast<VellComp*>(module(position))->resetClip();
}
