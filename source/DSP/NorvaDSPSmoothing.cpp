// The two parameter smoothing lists, the reset at activation and the transport position reset.
#include "source/DSP/NorvaDSP.h"

#include "source/DSP/MidiProcessors/MidiProcessorHandler.h"

#include <cmath>

namespace {

constexpr double kSmoothingSnap = 0.001;

}  // namespace

void NorvaDSP::stepSmoothingList(std::vector<ModuleParam*>& list, float coefficient)
{
    size_t k = 0;
    while (k < list.size()) {
        ModuleParam& p = *list[k];
        if (p.spec.deferNotify != 0) {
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
    resetModules();
    resetTransportPosition();
    wantedLatency_.store(param(kParamBypass).normalized >= 0.5 ? 0 : totalLatency_);
}

void NorvaDSP::resetTransportPosition()
{
    transport_.position = 0.0;
    transport_.swungPosition = applySwing(transport_, 0.0);
    projectPosition_ = 0.0;
    midiChain_->transportJumped(true);
}
