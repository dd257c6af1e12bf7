/*
 * Turns an effect's modulated frequency setting into hertz and appends it to a tooltip text.
 * appendFXCutoffReadout decides whether a read-out applies, builds the pitch and hands it to
 * fxCutoffReadoutHz with the global tuning.
 */
#include "source/GUI/FX/FXCutoffReadout.h"

#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/NorvaSubController.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kReadoutTopPitch = 1.06875;
// The "Global" module's tuning reference in Hz.
constexpr vst3::ParamID kReadoutTuningID = 100000023;

bool isLiveReadoutDestination(INorvaController* controller, vst3::ParamID id)
{
    const NorvaDSPSharedData* shared = controller->getDSPSharedData();
    // A slot counts only if it targets the parameter and its main routing amount is non-zero, so
    // an assigned slot at 0 does not bring up the read-out.
    for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
        if (controller->getModSlotDestinationID(slot) == id && modSlotRouting(shared, slot).main != 0)
            return true;
    return false;
}

}  // namespace

double globalTuningReference(INorvaController* controller)
{
    vst3::Parameter* tuning = controller ? controller->getParameterObject(kReadoutTuningID) : nullptr;
    return tuning ? tuning->toPlain(tuning->getNormalized()) : 0.;
}

int64_t fxCutoffReadoutHz(double pitch, double tuningReference)
{
    // With a reference of 440, pitch 0 gives 8, 0.5 gives 330 and the top pitch 22094. Adding 0.5
    // before the truncating cast rounds to the nearest whole number. A reference of 0 yields 0.
    const double capped = std::min(pitch, kReadoutTopPitch);
    return static_cast<int64_t>(std::exp(capped * 7.393569925972749 - 3.9855962882196856) * tuningReference +
                                0.5);
}

void appendFXCutoffReadout(NorvaModuleSubController* page, std::string& text, vst3::ParamID id,
                           int32_t freqTag, int32_t keyTrackTag)
{
    if (!page || id != page->getParamIdForTag(freqTag))
        return;
    INorvaController* controller = page->getController();
    // The knob's 0..1 range is stretched to the full pitch range, so a fully open knob lands on
    // the cap.
    double pitch = page->getModulatedValue(freqTag) * kReadoutTopPitch;
    if (page->getParamPlainValue(keyTrackTag) != 0.) {
        const NorvaDSPSharedData* shared = controller->getDSPSharedData();
        // The offset is already in pitch units and is added after the scaling. A relaxed load
        // suffices, as this one value is read on its own.
        if (shared && shared->scopeKeyTrack)
            pitch += shared->scopeKeyTrack->load(std::memory_order_relaxed);
    } else if (!isLiveReadoutDestination(controller, id)) {
        return;
    }
    text += " (" + std::to_string(fxCutoffReadoutHz(pitch, globalTuningReference(controller))) + " Hz)";
}
