#include "source/GUI/FX/FXCutoffReadout.h"

#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/NorvaSubController.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTopPitch = 1.06875;
// The "Global" module's tuning reference in Hz.
constexpr vst3::ParamID kGlobalTuningID = 100000023;

bool isLiveModDestination(INorvaController* controller, vst3::ParamID id)
{
    const NorvaDSPSharedData* shared = controller->getDSPSharedData();
    for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
        if (controller->getModSlotDestinationID(slot) == id && modSlotRouting(shared, slot).main != 0)
            return true;
    return false;
}

}  // namespace

int64_t fxCutoffReadoutHz(double pitch, double tuningReference)
{
    const double capped = std::min(pitch, kTopPitch);
    return static_cast<int64_t>(std::exp(capped * 7.393569925972749 - 3.9855962882196856) * tuningReference +
                                0.5);
}

void appendFXCutoffReadout(NorvaModuleSubController* page, std::string& text, vst3::ParamID id,
                           int32_t freqTag, int32_t keyTrackTag)
{
    if (!page || id != page->getParamIdForTag(freqTag))
        return;
    INorvaController* controller = page->getController();
    double pitch = page->getModulatedValue(freqTag) * kTopPitch;
    if (page->getParamPlainValue(keyTrackTag) != 0.) {
        const NorvaDSPSharedData* shared = controller->getDSPSharedData();
        if (shared && shared->scopeKeyTrack)
            pitch += shared->scopeKeyTrack->load(std::memory_order_relaxed);
    } else if (!isLiveModDestination(controller, id)) {
        return;
    }
    vst3::Parameter* tuning = controller->getParameterObject(kGlobalTuningID);
    const double reference = tuning ? tuning->toPlain(tuning->getNormalized()) : 0.;
    text += " (" + std::to_string(fxCutoffReadoutHz(pitch, reference)) + " Hz)";
}
