// The matrix's structure: the modules' parameters laid out flat, rebuilt when the modules change,
// and what the slots make of it (evaluation order, stacking, shared and static destinations), down
// to each voice's connection records and per-sample list; and a voice's destinations set afresh
// at its note start.
#include "source/DSP/Modulation/ModMatrix.h"

#include "source/DSP/Voices/VoicePanel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

// The index wraps at 64, which keeps the shift defined: bit(64) equals bit(0) and bit(-1) equals
// bit(63). A parameter number from 64 up therefore shares its change bit with a lower one.
constexpr uint64_t bit(int32_t n)
{
    return uint64_t{1} << (n & 63);
}

// Sources written by events (note start, controllers, expression, macros) rather than by a
// per-voice object every sample.
constexpr uint64_t eventDrivenSources()
{
    // Source 0 stands for an unset source or aux. It has to be in the set, or a slot without an
    // aux could not count as static in analyseSlots.
    uint64_t set = bit(0) | bit(1);
    for (int32_t s = 16; s <= 38; ++s)
        set |= bit(s);
    for (int32_t s = 49; s <= 59; ++s)
        set |= bit(s);
    return set;
}

bool startsWith(const char* text, std::string_view prefix)
{
    return text != nullptr && std::string_view(text).substr(0, prefix.size()) == prefix;
}

// Panel parameter 26 + n as the envelope time factor of voice position n.
double envTimeVariation(double p)
{
    // Two straight lines meet at p = 0.5, where the factor is exactly 1; p = 1 gives 2^0.2, about
    // 1.149, and p = 0 gives 2^-0.2, about 0.871.
    const double up = std::exp2(0.2);
    const double down = std::exp2(-0.2);
    return p >= 0.5 ? 1.0 + (p - 0.5) * 2.0 * (up - 1.0) : 1.0 - (0.5 - p) * 2.0 * (1.0 - down);
}

}  // namespace

ModMatrix::ModMatrix(ModuleLookup* lookup)
{
    for (int32_t i = 0; i < kNumSlots; ++i) {
        auto& s = slots_[static_cast<size_t>(i)];
        s = std::make_unique<ModSlot>(i);
        s->lookup = lookup;
        s->listener = this;
        s->timedSlots = &liveTimedSlots_;
        s->updateFromParams();
        // -1 means no destination until updateSlotSummary has looked the slot up.
        slotFlat_[static_cast<size_t>(i)] = -1;
        slotListPosition_[static_cast<size_t>(i)] = -1;
        order_[static_cast<size_t>(i)] = i;
    }
    for (auto& v : voices_) {
        v = std::make_unique<VoiceState>();
        for (auto& r : v->records) {
            // An unbound record points at the dummies, so a store through it needs no null check
            // and reaches no voice value.
            r.changedMask = &dummyMask_;
            r.destination = &dummyValue_;
        }
        v->publishers.reserve(64);
    }
}

ModMatrix::~ModMatrix() = default;

// Reads the slot curves of a document and renders their tables without changing a slot, so this
// work can be done ahead of the load. Entries stay empty for slots that are absent or unreadable
// and for straight curves. The result is passed to the slots through a CurveOfferScope.
ModMatrix::PrerenderedCurves ModMatrix::prerenderCurves(const nlohmann::json& document) const
{
    PrerenderedCurves prerendered;
    LFOCurveData straight;
    straight.resetToLinear();
    for (int32_t s = 0; s < kNumSlots; ++s) {
        const nlohmann::json& node = slot(s).findJsonNode(document);
        if (!node.is_object())
            continue;
        LFOCurveData curves[2];
        try {
            ModSlot::readCurves(node, curves);
        } catch (const nlohmann::json::exception&) {
            continue;  // the load itself refuses it
        }
        for (size_t k = 0; k < 2; ++k) {
            if (!curves[k].differsFrom(straight))
                continue;
            auto curve = std::make_unique<PrerenderedSlotCurve>();
            // Two copies are kept because rendering may adjust the curve it works on (renderTable
            // clamps the first height in place), while stored stays as the document gave it.
            curve->stored = curve->rendered = curves[k];
            curve->table.render(curve->rendered);
            prerendered[static_cast<size_t>(s)][k] = std::move(curve);
        }
    }
    return prerendered;
}

// Lends the slots raw pointers to the prerendered curves. The curves must outlive this scope.
ModMatrix::CurveOfferScope::CurveOfferScope(ModMatrix& matrix, PrerenderedCurves& curves) : matrix_(matrix)
{
    for (int32_t s = 0; s < kNumSlots; ++s) {
        auto& offered = curves[static_cast<size_t>(s)];
        matrix_.slot(s).offerCurves(offered[0].get(), offered[1].get());
    }
}

// Withdraws the pointers, also when the load leaves by an exception, so that no slot keeps one
// after the curves are gone.
ModMatrix::CurveOfferScope::~CurveOfferScope()
{
    for (int32_t s = 0; s < kNumSlots; ++s)
        matrix_.slot(s).offerCurves(nullptr, nullptr);
}

// An index out of range is ignored. buildSampleList looks at the objects when it builds the list,
// so a source set afterwards is not refreshed through the list until the list is built again.
void ModMatrix::setSourceObject(int32_t voice, int32_t index, VellModSource* source)
{
    if (voice >= 0 && voice < kNumVoices && index >= 0 && index < kNumSourceObjects)
        voice_(voice).objects[static_cast<size_t>(index)] = source;
}

// --- structure ------------------------------------------------------------------------------------------

int32_t ModMatrix::moduleIndexOf(const VellModule* module) const
{
    // rebuild() stores the module's index in listenerTag, which saves a search. The tag alone
    // proves nothing, as a module that has left the list may still carry an old one; only the
    // matching entry in modules_ confirms it.
    if (module == nullptr)
        return -1;
    const int32_t tag = module->listenerTag;
    if (tag >= 0 && tag < static_cast<int32_t>(modules_.size()) &&
        modules_[static_cast<size_t>(tag)] == module)
        return tag;
    return -1;
}

// The flat index is the module's base plus the parameter number. After a first module with 10
// parameters, parameter 3 of the second one is flat index 13.
int32_t ModMatrix::flatDestination(const VellModule* module, int32_t paramIndex) const
{
    const int32_t m = moduleIndexOf(module);
    if (m < 0 || paramIndex < 0 || paramIndex >= module->numParams())
        return -1;
    return moduleBase_[static_cast<size_t>(m)] + paramIndex;
}

// The pointer leads into the voice's modulated array. A rebuild with another layout may move that
// storage, so the pointer must be fetched again after it.
double* ModMatrix::moduleValues(int32_t voice, const VellModule* module)
{
    const int32_t m = moduleIndexOf(module);
    if (m < 0 || voice < 0 || voice >= kNumVoices)
        return nullptr;
    return voice_(voice).modulated.data() + moduleBase_[static_cast<size_t>(m)];
}

bool ModMatrix::hasSameLayout(const std::vector<VellModule*>& modules) const
{
    // An empty list always takes the full rebuild: it also binds the voices' publishers.
    if (modules.empty() || modules != modules_ || moduleBase_.size() != modules.size())
        return false;
    // The same modules may have another number of parameters now. With counts 10 and 17 the bases
    // must be 0 and 10 and flatCount_ 27, else the layout is made anew.
    int32_t total = 0;
    for (size_t m = 0; m < modules.size(); ++m) {
        if (moduleBase_[m] != total)
            return false;
        total += modules[m]->numParams();
    }
    return flatCount_ == total;
}

// Takes the short way when the modules and their parameter counts are unchanged, which keeps the
// voices' storage and the pointers into it. Otherwise it lays out the flat indices, lists the
// destinations and binds the publishers again. Both ways end in finishRebuild.
void ModMatrix::rebuild(const std::vector<VellModule*>& modules)
{
    if (hasSameLayout(modules)) {
        // The flat layout, destination list and voice bindings stand; only the values are re-read.
        const auto count = static_cast<size_t>(flatCount_);
        globalBase_.assign(count, 0.0);
        sourceSets_.assign(count, 0);
        staticDest_.assign(count, 1);
        for (size_t m = 0; m < modules_.size(); ++m) {
            VellModule* module = modules_[m];
            module->listenerTag = static_cast<int32_t>(m);
            module->moduleListener = this;
            const auto base = static_cast<size_t>(moduleBase_[m]);
            for (int32_t k = 0; k < module->numParams(); ++k)
                globalBase_[base + static_cast<size_t>(k)] = module->param(k).normalized;
        }
        // Any global value may have changed, so the next restoreGlobalValues has to copy the whole
        // array instead of the marked entries.
        for (auto& vp : voices_)
            vp->allDiffering = true;
        finishRebuild();
        return;
    }
    modules_ = modules;
    moduleBase_.assign(modules_.size(), 0);
    moduleKinds_.assign(modules_.size(), Kind::Other);
    int32_t total = 0;
    // Bases are running sums over all parameters, also those that cannot be modulated, so base
    // plus parameter number works for each of them.
    for (size_t m = 0; m < modules_.size(); ++m) {
        moduleBase_[m] = total;
        total += modules_[m]->numParams();
    }
    flatCount_ = total;
    const auto count = static_cast<size_t>(flatCount_);
    globalBase_.assign(count, 0.0);
    sourceSets_.assign(count, 0);
    staticDest_.assign(count, 1);
    destinationList_.clear();
    destinationPairs_.clear();
    flatToPosition_.assign(count, -1);

    panelModule_ = -1;
    for (size_t m = 0; m < modules_.size(); ++m) {
        VellModule* module = modules_[m];
        // The tags must be set before the publishers are bound and the slots summarised below,
        // because moduleIndexOf depends on them.
        module->listenerTag = static_cast<int32_t>(m);
        module->moduleListener = this;
        const std::string_view type = module->typeName ? module->typeName : "";
        // The type name is turned into a kind once, so that the slot analysis and each note start
        // switch on an enum instead of comparing strings.
        Kind kind = Kind::Other;
        if (type == "Global")
            kind = Kind::Global;
        else if (type == "Oscillator")
            kind = Kind::Oscillator;
        else if (type == "NoiseOsc")
            kind = Kind::NoiseOsc;
        else if (type == "VoiceFilter")
            kind = Kind::VoiceFilter;
        else if (type == "Env")
            kind = Kind::Env;
        else if (type == "LFO")
            kind = Kind::LFO;
        else if (type == "LFOPointModBus")
            kind = Kind::LFOPointModBus;
        else if (type == "Macro")
            kind = Kind::Macro;
        else if (type == "VoicePanel")
            kind = Kind::VoicePanel;
        else if (startsWith(module->typeName, "FX") && type != "FXRack")
            kind = Kind::Effect;
        moduleKinds_[m] = kind;
        // The first voice panel in the list is the one that counts.
        if (kind == Kind::VoicePanel && panelModule_ < 0)
            panelModule_ = static_cast<int32_t>(m);
        const int32_t base = moduleBase_[m];
        for (int32_t k = 0; k < module->numParams(); ++k) {
            const auto flat = static_cast<size_t>(base + k);
            globalBase_[flat] = module->param(k).normalized;
            // A parameter that cannot be modulated keeps its flat index and base value but has no
            // place in the destination list; its flatToPosition_ entry stays -1.
            if ((module->param(k).spec.flags & kParamFlagModulatable) == 0)
                continue;
            DestinationRecord record;
            std::strncpy(record.moduleType, module->typeName ? module->typeName : "",
                         sizeof(record.moduleType) - 1);
            record.moduleInstance = module->instanceIndex;
            record.paramIndex = k;
            flatToPosition_[flat] = static_cast<int32_t>(destinationList_.size());
            destinationList_.push_back(record);
            // destinationList_ and destinationPairs_ run in parallel: the same position describes
            // the same parameter in both.
            destinationPairs_.emplace_back(module, k);
        }
    }

    // The lists keep their room: a rebuild with the same voices allocates nothing here.
    unlisted_.clear();
    for (auto& masks : unlistedMasks_)
        masks.clear();
    for (auto& vp : voices_) {
        VoiceState& vs = *vp;
        // The arrays get their size before the publishers receive pointers into them, since assign
        // may move the storage.
        vs.modulated.assign(count, 0.0);
        vs.base.assign(count, 0.0);
        // One bit per flat value, rounded up to whole words: 130 values need 3 words.
        vs.differing.assign((count + 63) / 64, 0);
        vs.allDiffering = true;
        vs.moduleMasks.assign(modules_.size(), nullptr);
        for (const PublisherEntry& entry : vs.publishers) {
            const int32_t m = moduleIndexOf(entry.module);
            if (entry.record == nullptr)
                continue;
            // A module outside the list (an oscillator slot's type state) is not a destination:
            // the voice reads its values as set.
            if (m < 0) {
                entry.record->values = entry.module->valuesData;
                bindUnlisted(entry);
                continue;
            }
            // The publisher's reader sees this voice's own values from the module's base on, and
            // changes to them are flagged in its changedMask.
            entry.record->values = vs.modulated.data() + moduleBase_[static_cast<size_t>(m)];
            vs.moduleMasks[static_cast<size_t>(m)] = &entry.record->changedMask;
        }
        // Without a publisher for the panel, its changes are collected in the voice itself.
        if (panelModule_ >= 0 && vs.moduleMasks[static_cast<size_t>(panelModule_)] == nullptr)
            vs.moduleMasks[static_cast<size_t>(panelModule_)] = &vs.panelChanged;
        // The masks without the gaps, so that a note start can set them without testing for null.
        vs.boundMasks.clear();
        for (uint64_t* mask : vs.moduleMasks)
            if (mask != nullptr)
                vs.boundMasks.push_back(mask);
    }

    finishRebuild();
}

// The order matters: the shared list needs the module kinds, the dependency masks need the slot
// summaries, and the voices are reset last, on finished records.
void ModMatrix::finishRebuild()
{
    listSharedAndVariedModules();
    for (int32_t s = 0; s < kNumSlots; ++s)
        updateSlotSummary(s);
    computeDependencyMasks();
    countSlotDestinations();
    markChanged();
    markDestinationsChanged();
    // While voices are deferred, the flag records that their reset is still owed.
    if (deferVoices_)
        voicesStale_ = true;
    else
        for (int32_t v = 0; v < kNumVoices; ++v)
            resetVoiceDestinations(v);
}

// Caches what the slot points at and reads, so the analysis works on plain arrays. It has to run
// again after a slot's source, aux or destination changes.
void ModMatrix::updateSlotSummary(int32_t s)
{
    const ModSlot& slot = this->slot(s);
    const int32_t flat = flatDestination(slot.destinationModule(), slot.destinationParam());
    slotFlat_[static_cast<size_t>(s)] = flat;
    // A destination that is in the layout but cannot be modulated gives -1 here as well.
    slotListPosition_[static_cast<size_t>(s)] = flat >= 0 ? flatToPosition_[static_cast<size_t>(flat)] : -1;
    slotDestinationModule_[static_cast<size_t>(s)] = slot.destinationModule();
    slotDestinationParam_[static_cast<size_t>(s)] = slot.destinationParam();
    slotSource_[static_cast<size_t>(s)] = namedModSource(slot.source());
    slotAux_[static_cast<size_t>(s)] = namedModSource(slot.aux());
    publishedSources_.set(s, slotSource_[static_cast<size_t>(s)], slotAux_[static_cast<size_t>(s)]);
    // The union is made from all slots again, because another slot may still read the source that
    // this one has just given up.
    slotReadSources_ = 0;
    for (int32_t k = 0; k < kNumSlots; ++k)
        slotReadSources_ |= bit(slotSource_[static_cast<size_t>(k)]) | bit(slotAux_[static_cast<size_t>(k)]);
    // Sources marked stale are fetched once a slot reads them; the others can stay stale.
    if ((staleSharedSources_ & slotReadSources_) != 0)
        takeSharedSources(staleSharedSources_ & slotReadSources_);
    timingSampleRate_ = -1e300;
    // From here on slotAnalysisCurrent answers false, which makes setEvaluationVoice take the full
    // recomputation.
    analysisCurrent_ = false;
}

ModMatrix::Kind ModMatrix::kindOfSlotDestination(int32_t s) const
{
    const int32_t m = moduleIndexOf(slot(s).destinationModule());
    return m < 0 ? Kind::Other : moduleKinds_[static_cast<size_t>(m)];
}

// A slot without a destination answers false too, so analyseSlots asks only when the slot has a
// flat index.
bool ModMatrix::isPerVoiceDestination(int32_t s) const
{
    const ModSlot& sl = slot(s);
    const VellModule* module = sl.destinationModule();
    return module != nullptr && !isSharedParam(*module, kindOfSlotDestination(s), sl.destinationParam());
}

bool ModMatrix::isSharedParam(const VellModule& module, Kind kind, int32_t k)
{
    // Global's voice parameters 1..3 follow each voice; its others, like every module that is
    // not per voice, are driven by the evaluation voice alone.
    if (module.voiceModule == 0)
        return true;
    return kind == Kind::Global && (k < 1 || k > 3);
}

// Counts each slot at most once, effects first, so a slot on an effect is never counted as shared.
// The test is narrower than isSharedParam: of a per-voice Global module only parameters 14 and 16
// count.
void ModMatrix::countSlotDestinations()
{
    int32_t shared = 0;
    int32_t effects = 0;
    for (int32_t s = 0; s < kNumSlots; ++s) {
        const ModSlot& sl = slot(s);
        const VellModule* module = sl.destinationModule();
        if (module == nullptr)
            continue;
        const std::string_view type = module->typeName ? module->typeName : "";
        if (startsWith(module->typeName, "FX") && type != "FXRack")
            ++effects;
        else if (module->voiceModule == 0 ||
                 (type == "Global" && (sl.destinationParam() == 14 || sl.destinationParam() == 16)))
            ++shared;
    }
    sharedCount_ = shared;
    effectCount_ = effects;
}

void ModMatrix::setEvaluationVoice(int32_t voice)
{
    if (voice < 0 || voice >= kNumVoices || voice == evaluationVoice_)
        return;
    const int32_t previous = evaluationVoice_;
    evaluationVoice_ = voice;
    // The restart comes before the connections are bound to the voice, so that their amounts are
    // added to clean base values.
    restartSharedDestinations(voice_(voice));
    // A cached analysis that is out of date would bind the two voices wrongly, so everything is
    // worked out again, for all voices.
    if (!slotAnalysisCurrent()) {
        computeDependencyMasks();
        return;
    }
    // Only the two voices that trade the shared destinations have other records and lists now.
    for (const int32_t v : {previous, voice}) {
        // The previous voice loses its shared targets here and the new one gains them; both read
        // evaluationVoice_, which is already set.
        buildVoiceRecords(v);
        buildStaticMasks(voice_(v));
    }
    // Without static connections every voice's dirty mask is 0 already (only they set it): no
    // voice has anything to evaluate, and a note start touches no other voice here.
    if (staticOrderLength_ > 0)
        for (auto& vp : voices_)
            evaluateStaticConnections(*vp);
    // The lists come last, since buildSampleList leaves out the slots that buildStaticMasks has
    // put into staticSlots.
    for (const int32_t v : {previous, voice})
        buildSampleList(voice_(v));
    markChanged();
}

void ModMatrix::restartSharedDestinations(VoiceState& vs)
{
    // While other voices drove them, this voice's shared destinations kept what they last held
    // (a slot removed meanwhile never took its amount back here): they start again from the base,
    // and the recomputation that follows adds what targets them now. An entry holding the global
    // value in both has nothing to restart.
    const auto restart = [&vs](const SharedParam& p) {
        const auto flat = static_cast<size_t>(p.flat);
        if (vs.modulated[flat] == vs.base[flat])
            return;
        vs.modulated[flat] = vs.base[flat];
        markDiffering(vs, flat);
        // The module's reader has to learn that the value fell back to its base, even if no
        // connection writes it again.
        if (uint64_t* mask = vs.moduleMasks[static_cast<size_t>(p.module)])
            *mask |= bit(p.param);
    };
    // With allDiffering set, the single bits do not tell which values differ, so each shared
    // parameter is checked.
    if (vs.allDiffering) {
        for (const SharedParam& p : sharedParams_)
            restart(p);
        return;
    }
    // Visits only values that are both marked and shared. `bits &= bits - 1` drops the lowest set
    // bit; bit 5 of word 1 is flat index 69, and sharedIndex_ turns that into a position in
    // sharedParams_.
    for (size_t w = 0; w < sharedWords_.size(); ++w)
        for (uint64_t bits = vs.differing[w] & sharedWords_[w]; bits != 0; bits &= bits - 1)
            restart(sharedParams_[static_cast<size_t>(
                sharedIndex_[w * 64 + static_cast<size_t>(__builtin_ctzll(bits))])]);
}

void ModMatrix::listSharedAndVariedModules()
{
    sharedParams_.clear();
    variedModules_.clear();
    sharedWords_.assign((static_cast<size_t>(flatCount_) + 63) / 64, 0);
    sharedIndex_.assign(static_cast<size_t>(flatCount_), -1);
    for (size_t m = 0; m < modules_.size(); ++m) {
        const VellModule& module = *modules_[m];
        const Kind kind = moduleKinds_[m];
        switch (kind) {
        case Kind::Oscillator:
        case Kind::NoiseOsc:
        case Kind::VoiceFilter:
        case Kind::Env:
        case Kind::LFO:
        case Kind::Macro:
            // applyPanelVariation walks this list and draws its random numbers as it goes, so the
            // order of the modules decides which one gets which draw.
            variedModules_.push_back({kind, module.instanceIndex, moduleBase_[m], static_cast<int32_t>(m)});
            break;
        default:
            break;
        }
        // Any other per-voice module has no shared parameters.
        if (module.voiceModule != 0 && kind != Kind::Global)
            continue;
        for (int32_t k = 0; k < module.numParams(); ++k)
            if (isSharedParam(module, kind, k)) {
                const auto flat = static_cast<size_t>(moduleBase_[m] + k);
                // The words are laid out like a voice's differing words, so that the two can be
                // combined with a plain AND.
                sharedWords_[flat >> 6] |= uint64_t{1} << (flat & 63);
                sharedIndex_[flat] = static_cast<int32_t>(sharedParams_.size());
                sharedParams_.push_back({moduleBase_[m] + k, static_cast<int32_t>(m), k});
            }
    }
}

// Recomputes everything derived from the slots. For each voice the records come first, because a
// record without a base is left out of the static masks; the sample list then takes the slots that
// are not static.
void ModMatrix::computeDependencyMasks()
{
    analyseSlots();
    for (int32_t v = 0; v < kNumVoices; ++v) {
        VoiceState& vs = voice_(v);
        buildVoiceRecords(v);
        // Past the used slots every record stays empty; clear those a longer matrix left.
        for (int32_t s = usedSlots_; s < recordsBound_; ++s) {
            SlotRecord& r = vs.records[static_cast<size_t>(s)];
            r.clearTarget(dummyMask_, dummyValue_);
            r.source = r.aux = 0;
        }
        buildStaticMasks(vs);
        evaluateStaticConnections(vs);
        buildSampleList(vs);
    }
    recordsBound_ = usedSlots_;
    markChanged();
}

bool ModMatrix::slotAnalysisCurrent() const
{
    // A slot can change its timed flag in liveTimedSlots_ without a new summary. Comparing with
    // the mask of the last analysis catches that; an open batch counts as out of date as well.
    return analysisCurrent_ && !batch_ && liveTimedSlots_ == timedSlots_;
}

void ModMatrix::analyseSlots()
{
    // Used slots: one past the last slot with a source, an aux or a destination; every slot past
    // them has an empty record in every voice.
    usedSlots_ = 0;
    // With only slots 0 and 7 in use this gives 8; the empty slots between them are included.
    for (int32_t s = kNumSlots - 1; s >= 0; --s) {
        const auto k = static_cast<size_t>(s);
        if (slotFlat_[k] >= 0 || slotSource_[k] != 0 || slotAux_[k] != 0) {
            usedSlots_ = s + 1;
            break;
        }
    }

    // Evaluation order: slots feeding modulation sources first.
    int32_t n = 0;
    // Slots on envelopes, LFOs, LFO point buses and macros come first, so that what they change is
    // written before the other connections run. Within each group the slots keep their numeric
    // order.
    for (int32_t pass = 0; pass < 2; ++pass)
        for (int32_t s = 0; s < kNumSlots; ++s) {
            const Kind kind = kindOfSlotDestination(s);
            const bool feedsSources =
                kind == Kind::Env || kind == Kind::LFOPointModBus || kind == Kind::LFO || kind == Kind::Macro;
            if (feedsSources == (pass == 0))
                order_[static_cast<size_t>(n++)] = s;
        }
    usedOrderLength_ = 0;
    for (int32_t s : order_)
        if (s < usedSlots_)
            usedOrder_[static_cast<size_t>(usedOrderLength_++)] = s;

    // Destination of each slot, stacking (a later slot on a destination adds to the earlier one's
    // result), destinations only the evaluation voice drives, used sources.
    timedSlots_ = 0;
    for (int32_t s = 0; s < kNumSlots; ++s) {
        const auto k = static_cast<size_t>(s);
        const int32_t flat = slotFlat_[k];
        slotModule_[k] = flat >= 0 ? moduleIndexOf(slot(s).destinationModule()) : -1;
        slotChangedBit_[k] = bit(slot(s).destinationParam());
        // The destination starts out static with no sources; the loops below take that away or add
        // to it. This pass must finish first, as several slots may share one destination.
        if (flat >= 0) {
            staticDest_[static_cast<size_t>(flat)] = 1;
            sourceSets_[static_cast<size_t>(flat)] = 0;
        }
        if ((slot(s).flags() & ModConnection::kTimed) != 0)
            timedSlots_ |= bit(s);
    }
    std::array<int32_t, kNumSlots> taken{};
    int32_t takenCount = 0;
    usedSources_ = 0;
    stackedSlots_ = 0;
    sharedSlots_ = 0;
    for (int32_t i = 0; i < usedOrderLength_; ++i) {
        const int32_t s = usedOrder_[static_cast<size_t>(i)];
        const auto k = static_cast<size_t>(s);
        const int32_t flat = slotFlat_[k];
        if (flat >= 0) {
            // The first slot on a destination, in evaluation order, starts from the base; each
            // later one is marked as stacked. If slots 2 and 5 share a destination, only slot 5
            // gets the bit.
            if (std::find(taken.begin(), taken.begin() + takenCount, flat) != taken.begin() + takenCount)
                stackedSlots_ |= bit(s);
            else
                taken[static_cast<size_t>(takenCount++)] = flat;
            if (!isPerVoiceDestination(s))
                sharedSlots_ |= bit(s);
        }
        usedSources_ |= bit(slotSource_[k]) | bit(slotAux_[k]);
    }
    if (usedOrderLength_ < kNumSlots)
        usedSources_ |= bit(0);  // the empty slots' source and aux

    // Static destinations and their source sets.
    uint64_t eventDriven = eventDrivenSources();
    // A macro that is itself a destination can change between events, so its source no longer
    // counts as event-driven. This has to be settled before the destinations are judged below.
    for (int32_t s = 0; s < kNumSlots; ++s)
        if (kindOfSlotDestination(s) == Kind::Macro) {
            const int32_t macro = slot(s).destinationModule()->instanceIndex;
            if (macro >= 0 && macro < kNumMacros)
                eventDriven &= ~bit(kFirstMacroSource + macro);
        }
    for (int32_t s = 0; s < usedSlots_; ++s) {
        const int32_t flat = slotFlat_[static_cast<size_t>(s)];
        if (flat < 0)
            continue;
        const int32_t src = slotSource_[static_cast<size_t>(s)];
        const int32_t aux = slotAux_[static_cast<size_t>(s)];
        // One unsuitable slot makes the whole destination non-static, since a stack has to be
        // evaluated together. Sources 16 and 5 on one destination are enough, as 5 is not
        // event-driven.
        if ((timedSlots_ & bit(s)) != 0 || (eventDriven & bit(src)) == 0 || (eventDriven & bit(aux)) == 0)
            staticDest_[static_cast<size_t>(flat)] = 0;
        // The set belongs to the destination and gathers the sources of all slots on it, not only
        // of this one.
        if (src != 0)
            sourceSets_[static_cast<size_t>(flat)] |= bit(src);
        if (aux != 0)
            sourceSets_[static_cast<size_t>(flat)] |= bit(aux);
    }
    staticOrderLength_ = 0;
    // Walking usedOrder_ keeps the first slot of a stack ahead of those that add to it.
    for (int32_t i = 0; i < usedOrderLength_; ++i) {
        const int32_t s = usedOrder_[static_cast<size_t>(i)];
        const int32_t flat = slotFlat_[static_cast<size_t>(s)];
        if (flat >= 0 && staticDest_[static_cast<size_t>(flat)] != 0)
            staticOrder_[static_cast<size_t>(staticOrderLength_++)] = s;
    }
    analysisCurrent_ = true;
}

void ModMatrix::buildVoiceRecords(int32_t v)
{
    VoiceState& vs = voice_(v);
    for (int32_t s = 0; s < usedSlots_; ++s) {
        const auto k = static_cast<size_t>(s);
        SlotRecord& r = vs.records[k];
        r.source = slotSource_[k];
        r.aux = slotAux_[k];
        const int32_t m = slotModule_[k];
        // Shared destinations are bound in the evaluation voice only. Elsewhere the record keeps
        // its source and aux but gets no target; a null base marks it as unbound.
        if (m < 0 || ((sharedSlots_ & bit(s)) != 0 && v != evaluationVoice_)) {
            r.clearTarget(dummyMask_, dummyValue_);
            continue;
        }
        const auto flat = static_cast<size_t>(slotFlat_[k]);
        // The connection will move this value away from the global one, so the next note start
        // must restore it.
        markDiffering(vs, flat);
        uint64_t* mask = vs.moduleMasks[static_cast<size_t>(m)];
        // If the voice has no mask for the module, the value is still computed and only the change
        // bit goes to the dummy.
        r.changedMask = mask ? mask : &dummyMask_;
        r.destination = &vs.modulated[flat];
        // A stacked slot takes the destination itself as its base and so adds to the result before
        // it: base 0.4 with amounts 0.1 and 0.2 goes to 0.5 and then to 0.7.
        r.base = (stackedSlots_ & bit(s)) != 0 ? r.destination : &vs.base[flat];
        r.changedBit = slotChangedBit_[k];
    }
}

void ModMatrix::buildStaticMasks(VoiceState& vs)
{
    // dependents is filled only together with staticSlots, so without static slots it is all zero
    // already.
    if (vs.staticSlots != 0)
        vs.dependents.fill(0);
    vs.staticSlots = 0;
    for (int32_t i = 0; i < staticOrderLength_; ++i) {
        const int32_t s = staticOrder_[static_cast<size_t>(i)];
        if (vs.records[static_cast<size_t>(s)].base == nullptr)
            continue;
        vs.staticSlots |= bit(s);
        // The whole destination's sources are used, not just this slot's. With source 16 on slot 2
        // and source 20 on slot 5, both sources mark both slots; running slot 5 alone would add
        // its amount to its own old result.
        const uint64_t sources = sourceSets_[static_cast<size_t>(slotFlat_[static_cast<size_t>(s)])];
        // Bit 0, the unset source, is left out because it never changes anything.
        for (uint64_t rest = sources & ~uint64_t{1}; rest != 0; rest &= rest - 1)
            vs.dependents[static_cast<size_t>(__builtin_ctzll(rest))] |= bit(s);
    }
}

// Runs all static connections of the voice. As the first slot on a destination starts from the
// base again, repeating the run with the same sources gives the same values.
void ModMatrix::evaluateStaticConnections(VoiceState& vs)
{
    for (int32_t i = 0; i < staticOrderLength_; ++i) {
        const int32_t s = staticOrder_[static_cast<size_t>(i)];
        const SlotRecord& r = vs.records[static_cast<size_t>(s)];
        if (r.base == nullptr)
            continue;
        storeIfChanged(ModConnection::evaluate(slot(s).connection(), vs.sources.data()) + *r.base,
                       r.changedMask, r.changedBit, r.destination);
    }
    // Every static connection is fresh now; older dirty bits would re-evaluate part of a stack.
    vs.dirty = 0;
}

void ModMatrix::buildSampleList(VoiceState& vs)
{
    // The amplitude envelope counts as seen from the start, so this list neither refreshes nor
    // advances it.
    uint64_t seen = bit(kAmplitudeEnvelopeSource);
    int32_t length = 0;
    // Each source is refreshed and advanced by the first entry that reads it and skipped by later
    // ones, so it does not move twice in one sample. The two flags are separate because a source
    // without an object has nothing to refresh.
    const auto take = [&](int32_t id, int32_t& refresh, int32_t& advance) {
        refresh = 0;
        advance = 0;
        if (id == 0 || (seen & bit(id)) != 0)
            return;
        if (vs.objects[static_cast<size_t>(id)] != nullptr)
            refresh = id;
        advance = 1;
        // The two outputs of an LFO lie 33 source numbers apart and share one motion. Whichever
        // comes first advances it; the other is only refreshed.
        if (id >= kFirstLFOSource && id < kFirstLFOSource + kNumLFOs && (seen & bit(id + 33)) != 0)
            advance = 0;
        if (id >= kFirstLFOYSource && id < kFirstLFOYSource + kNumLFOs && (seen & bit(id - 33)) != 0)
            advance = 0;
        seen |= bit(id);
    };
    for (int32_t i = 0; i < usedOrderLength_; ++i) {
        const int32_t s = usedOrder_[static_cast<size_t>(i)];
        // Static slots are evaluated when a source they depend on changes, not per sample.
        if ((vs.staticSlots & bit(s)) != 0)
            continue;
        const SlotRecord& r = vs.records[static_cast<size_t>(s)];
        ListEntry e;
        // The target is copied from the record, so the list has to be built again whenever the
        // records change.
        static_cast<ModTarget&>(e) = r;
        e.slot = s;
        take(r.source, e.refreshSource, e.advanceSource);
        take(r.aux, e.refreshAux, e.advanceAux);
        // An entry without a target stays if it refreshes a source, because later entries count on
        // that refresh.
        if (e.refreshSource != 0 || e.refreshAux != 0 || r.base != nullptr)
            vs.list[static_cast<size_t>(length++)] = e;
    }
    vs.listLength = length;
}

// --- note start -----------------------------------------------------------------------------------------

void ModMatrix::resetVoiceDestinations(int32_t v)
{
    if (v < 0 || v >= kNumVoices)
        return;
    VoiceState& vs = voice_(v);
    // Flags all parameters as changed, so that the voice's modules read their values afresh for
    // the new note.
    for (uint64_t* mask : vs.boundMasks)
        *mask = ~uint64_t{0};
    restoreGlobalValues(vs);

    // LFOs whose rate the voice panel must not scale: a used slot reads them and targets the
    // panel's LFO time scaling.
    uint64_t exempt = 0;
    for (int32_t s = 0; s < usedSlots_; ++s) {
        const ModSlot& sl = slot(s);
        if (kindOfSlotDestination(s) != Kind::VoicePanel || sl.destinationParam() != kPanelScalingLfoTime)
            continue;
        for (int32_t id : {slotSource_[static_cast<size_t>(s)], slotAux_[static_cast<size_t>(s)]}) {
            // Both outputs of an LFO map to the same bit, the LFO's number.
            if (id >= kFirstLFOSource && id < kFirstLFOSource + kNumLFOs)
                exempt |= bit(id - kFirstLFOSource);
            if (id >= kFirstLFOYSource && id < kFirstLFOYSource + kNumLFOs)
                exempt |= bit(id - kFirstLFOYSource);
        }
    }
    applyPanelVariation(vs, exempt);

    // boundMasks holds panelChanged only when the panel has no publisher, so these three bits are
    // set here in either case.
    vs.panelChanged |= bit(kPanelScalingEnvTime) | bit(kPanelScalingLfoTime) | bit(kPanelScalingLfoTimeSnap);
    uint64_t dirty = 0;
    // Restoring the values wiped the results of the static connections, so all slots that depend
    // on a source must run again. Source 0 is skipped, as buildStaticMasks enters nothing for it.
    for (int32_t s = 1; s < kNumSourceObjects; ++s)
        dirty |= vs.dependents[static_cast<size_t>(s)];
    vs.dirty = dirty;
}

// Sets the voice's base and modulated values back to the global ones. After a rebuild the whole
// arrays are copied; otherwise only the marked entries, which keeps the cost of a note start in
// line with what was changed.
void ModMatrix::restoreGlobalValues(VoiceState& vs)
{
    if (flatCount_ <= 0)
        return;
    if (vs.allDiffering) {
        std::memcpy(vs.base.data(), globalBase_.data(), globalBase_.size() * sizeof(double));
        std::memcpy(vs.modulated.data(), globalBase_.data(), globalBase_.size() * sizeof(double));
        std::fill(vs.differing.begin(), vs.differing.end(), 0);
        vs.allDiffering = false;
    } else {
        const double* global = globalBase_.data();
        for (size_t w = 0; w < vs.differing.size(); ++w) {
            for (uint64_t bits = vs.differing[w]; bits != 0; bits &= bits - 1) {
                // Bit 3 of word 2 is flat index 131.
                const size_t flat = w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
                vs.base[flat] = global[flat];
                vs.modulated[flat] = global[flat];
            }
            vs.differing[w] = 0;
        }
    }
    // The connections bound to this voice write their destinations again from now on.
    for (int32_t s = 0; s < usedSlots_; ++s) {
        const SlotRecord& r = vs.records[static_cast<size_t>(s)];
        // The marks were cleared above, so bound destinations are entered again. The subtraction
        // gives the flat index only for a bound record; an unbound one points at the dummy,
        // outside this array.
        if (r.base != nullptr)
            markDiffering(vs, static_cast<size_t>(r.destination - vs.modulated.data()));
    }
}

// Adds the panel's per-voice variation to base values that restoreGlobalValues has just reset; on
// values left from an earlier note the offsets would pile up. Macro values and the scaling records
// are set here as well, also without a panel.
void ModMatrix::applyPanelVariation(VoiceState& vs, uint64_t exemptLFOs)
{
    // The records are emptied first, so that an LFO exempted or a module removed since the last
    // note does not keep its old target.
    for (auto& r : vs.envScaling)
        r = ScalingRecord{};
    for (auto& pair : vs.lfoScaling)
        pair[0] = pair[1] = ScalingRecord{};
    VoicePanel* panel = panel_;
    const auto P = [panel](int32_t k) { return panel ? panel->param(k).normalized : 0.0; };
    // The position picks one entry from the blocks that start at parameters 10, 18, 26 and 34.
    // They lie 8 apart, so a position above 7 would read from the next block.
    const int32_t n = panel ? panel->position() : 0;
    const double range = panel && panel->param(kPanelDetune10x).normalized != 0.0 ? 1.0 : 0.1;
    const auto uniform = [panel] { return panel ? panel->nextUniform() : 0.5; };
    // A neutral variation (the panel's defaults) leaves the entries as they are, to the bit: no
    // store, no mark.
    const auto store = [&vs](size_t flat, double b, double m) {
        if (std::bit_cast<uint64_t>(b) == std::bit_cast<uint64_t>(vs.base[flat]) &&
            std::bit_cast<uint64_t>(m) == std::bit_cast<uint64_t>(vs.modulated[flat]))
            return;
        vs.base[flat] = b;
        vs.modulated[flat] = m;
        markDiffering(vs, flat);
    };
    const auto add = [&vs, &store](int32_t flat, double delta) {
        const auto f = static_cast<size_t>(flat);
        // Base and modulated move together, so connections evaluated afterwards add their amounts
        // to the varied value.
        store(f, vs.base[f] + delta, vs.modulated[f] + delta);
    };
    const auto set = [&store](int32_t flat, double value) { store(static_cast<size_t>(flat), value, value); };
    const auto at = [&vs](int32_t flat) { return vs.base[static_cast<size_t>(flat)]; };

    for (const VariedModule& varied : variedModules_) {
        const auto m = static_cast<size_t>(varied.module);
        const int32_t d = varied.base;
        const int32_t instance = varied.instance;
        uint64_t* mask = vs.moduleMasks[m] ? vs.moduleMasks[m] : &dummyMask_;
        switch (varied.kind) {
        case Kind::Oscillator:
            // Parameters 4 to 8 switch the variation per oscillator. A switched-off oscillator
            // draws no random numbers, which shifts the draws of the modules after it.
            if (panel && instance >= 0 && instance < 5 && P(4 + instance) != 0.0) {
                // The draw is spread to -1..1 and scaled; the position's own offset is neutral at
                // 0.5. A draw of 0.75 with range 0.1, P(0) = 0.5 and a neutral position adds 0.5 *
                // 0.1 * 0.5 = 0.025.
                add(d + 5, (2.0 * uniform() - 1.0) * range * P(0) + P(18 + n) - 0.5);
                add(d + 2, (2.0 * uniform() - 1.0) * P(1) + P(10 + n) - 0.5);
            }
            break;
        case Kind::NoiseOsc:
            if (panel && instance >= 0 && instance < 5 && P(4 + instance) != 0.0)
                add(d + 1, (2.0 * uniform() - 1.0) * range * P(0) + P(18 + n) - 0.5);
            break;
        case Kind::VoiceFilter:
            // The random part can only lower the value, by at most the share P(3); the position's
            // offset then goes on top. From 0.8, a draw of 0.5 with P(3) = 0.5 gives 0.6, and a
            // position entry of 0.6 makes it 0.7.
            if (panel) {
                set(d + 3, (1.0 - uniform() * P(3)) * at(d + 3));
                add(d + 3, P(34 + n) - 0.5);
            }
            break;
        case Kind::Env: {
            if (panel) {
                // Drawn even when P(2) is 0, so the amount does not shift the random sequence for
                // later modules.
                const double u = uniform();
                const double lo = std::exp2(-0.2);
                const double hi = std::exp2(0.2);
                // P(2) blends between 1 and a random factor from 0.871 to 1.149. At P(2) = 0 the
                // bracket is exactly 1, and with a neutral position the times stay untouched.
                const double factor =
                    ((lo + (hi - lo) * u) * P(2) + 1.0 - P(2)) * envTimeVariation(P(26 + n));
                // A factor of 1 keeps each time to the bit (base and modulated are equal here).
                if (factor != 1.0)
                    for (int32_t k : {0, 1, 2, 4})
                        set(d + k, at(d + k) * factor);
            }
            const int32_t e = instance;
            if (e >= 0 && e < kNumEnvelopes) {
                // The record points straight at parameter 10 of this envelope in the voice's
                // values. The entry is marked below because it may be written through that
                // pointer, and the next note start then restores it.
                vs.envScaling[static_cast<size_t>(e)] = {mask, bit(10),
                                                         &vs.modulated[static_cast<size_t>(d + 10)]};
                markDiffering(vs, static_cast<size_t>(d + 10));
            }
            break;
        }
        case Kind::LFO: {
            const int32_t k = instance;
            // An exempt LFO keeps the empty records set at the top.
            if (k >= 0 && k < kNumLFOs && (exemptLFOs & bit(k)) == 0) {
                vs.lfoScaling[static_cast<size_t>(k)][0] = {mask, bit(15),
                                                            &vs.modulated[static_cast<size_t>(d + 15)]};
                vs.lfoScaling[static_cast<size_t>(k)][1] = {mask, bit(16),
                                                            &vs.modulated[static_cast<size_t>(d + 16)]};
                markDiffering(vs, static_cast<size_t>(d + 15));
                markDiffering(vs, static_cast<size_t>(d + 16));
            }
            break;
        }
        case Kind::Macro: {
            const int32_t k = instance;
            // The automation value is added to the base, and a bipolar one is centred first:
            // automation 0.75 on a base of 0.5 gives 0.75 - 0.5 + 0.5 = 0.75. The macros'
            // automation entries start at index 2.
            if (k >= 0 && k < kNumMacros) {
                const auto a = static_cast<size_t>(2 + k);
                set(d, automation_[a] - (automationBipolar_[a] ? 0.5 : 0.0) + at(d));
            }
            break;
        }
        default:
            break;
        }
    }
}
