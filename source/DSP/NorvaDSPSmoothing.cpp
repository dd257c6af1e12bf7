// The two parameter smoothing lists, the glides of stepped changes, the reset at activation and
// the transport position reset.
#include "source/DSP/NorvaDSP.h"

#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"

#include <array>
#include <cmath>
#include <string_view>

namespace {

// Two mechanisms keep parameter changes from jumping. Rows with deferred notification sit in the
// smoothing lists, where stepSmoothingList moves notified towards normalized and tells the
// listener each step; stepped changes of sound-shaping rows without it glide through paramGlides_.
// jumpSmoothersToTargets ends both at once and brings the gains to their targets.
constexpr double kSmoothingSnap = 0.001;

// The modules whose continuous parameters shape the sound directly: the oscillators with their
// kinds, the voice filters and the effects.
bool shapesSound(const char* typeName)
{
    static constexpr std::array<std::string_view, 7> kTypes{
        "Oscillator", "WTOsc", "SampleOsc", "NoiseOsc", "SubOsc", "VoiceFilter", "FX"};
    if (typeName == nullptr)
        return false;
    const std::string_view type(typeName);
    // Has to come before the loop, since the prefix test for "FX" would accept the rack too.
    if (type == "FXRack")
        return false;
    // Only "FX" matches as a prefix, which takes in the effect types named after it; the other
    // names must match in full.
    for (const std::string_view t : kTypes)
        if (t == "FX" ? type.starts_with(t) : type == t)
            return true;
    return false;
}

}  // namespace

void NorvaDSP::glideParamChange(const VellModule& module, ModuleParam& p, double before, bool stepped)
{
    // With no glide running, a change that is not stepped or leaves the value as it was has
    // nothing to start or to stop.
    if (paramGlides_.empty() && (!stepped || p.normalized == before))
        return;
    // Smoothed rows glide through their lists, stepped rows jump.
    const bool continuous = p.spec.deferNotify == 0 && p.spec.steps == 0 &&
                            (p.spec.flags & kParamFlagModulatable) != 0 && shapesSound(module.typeName);
    if (!continuous)
        return;
    // A change that is not stepped, or one made while smoothing is disabled, ends a glide still
    // under way on this row.
    if (stepped && param(kParamSmoothingDisable).normalized < 0.5)
        paramGlides_.start(p, before);
    else
        paramGlides_.stop(p);
}

void NorvaDSP::stepSmoothingList(std::vector<ModuleParam*>& list, float coefficient)
{
    size_t k = 0;
    while (k < list.size()) {
        ModuleParam& p = *list[k];
        if (p.spec.deferNotify != 0) {
            // Covers a fixed fraction of the remaining distance: from 0.2 towards 1.0 with a
            // coefficient of 0.5 it gives 0.6, and the row stays listed until less than 0.001 is
            // left.
            const double s = p.notified + (p.normalized - p.notified) * coefficient;
            if (std::fabs(s - p.normalized) >= kSmoothingSnap) {
                p.notified = s;
                if (p.listener)
                    p.listener->paramChanged(&p, s);
                ++k;
                continue;
            }
        }
        p.notified = p.normalized;
        if (p.listener)
            p.listener->paramChanged(&p, p.normalized);
        // The index stays put here because the next row has moved into this place.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
    }
}

void NorvaDSP::jumpSmoothersToTargets()
{
    for (std::vector<ModuleParam*>* list : {&deferredList1_, &deferredList2_}) {
        for (ModuleParam* p : *list) {
            p->notified = p->normalized;
            if (p->listener)
                p->listener->paramChanged(p, p->normalized);
        }
        list->clear();
    }
    paramGlides_.jumpAll();
    directGain_ = directGainTarget_;
    busGain_ = busGainTarget_;
    outputStage_.setGain(outputStage_.targetGain());
}

void NorvaDSP::resetOnActivation()
{
    eventPool_->pendingEvents.clear();
    heldEvents_.clear();
    EditorEvent dropped;
    while (editorEvents_.pop(dropped)) {
    }
    deferredList1_.clear();
    paramGlides_.jumpAll();
    resetModules();
    resetTransportPosition();
    // A bypassed processor asks for no latency.
    wantedLatency_.store(param(kParamBypass).normalized >= 0.5 ? 0 : totalLatency_);
}

void NorvaDSP::resetTransportPosition()
{
    transport_.position = 0.0;
    transport_.swungPosition = applySwing(transport_, 0.0);
    projectPosition_ = 0.0;
    midiChain_->transportJumped(true);
}
