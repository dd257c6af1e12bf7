// Stepping through files from MIDI: the ten rockers step the presets list and the file lists of
// the oscillators, each by a note or a controller that the preferences name.
#include "source/Controller/Menus/MenuData.h"
#include "source/Controller/NorvaController.h"
#include "source/Modules/Wavetable/OscTypes.h"

#include <string>

namespace {

constexpr int32_t kNumMainOscillators = 3;
constexpr int32_t kFirstOscillatorCode = 2;
// A controller value from this one up presses a rocker; below it releases it.
constexpr double kRockerPressed = 64.0;

}  // namespace

int32_t NorvaController::rockerNumber(int32_t rocker)
{
    return Prefs::instance().getInt(
        static_cast<Prefs::Int>(static_cast<int>(Prefs::Int::CCForRockerPresetMinus) + rocker));
}

int32_t NorvaController::rockerForNumber(int32_t number)
{
    for (int32_t rocker = 0; rocker < kNumRockers; ++rocker)
        if (rockerNumber(rocker) == number)
            return rocker;
    return -1;
}

bool NorvaController::applyRockerController(int32_t controller, double value)
{
    if (Prefs::instance().getInt(Prefs::Int::EnableCCForRockers) != 1)
        return false;
    const int32_t rocker = rockerForNumber(controller);
    if (rocker < 0)
        return false;
    bool& pressed = rockerStates_[static_cast<size_t>(rocker)];
    if (value < kRockerPressed) {
        pressed = false;
    } else {
        if (!pressed)
            browseAdjacentFile(rocker);
        pressed = true;
    }
    return true;
}

void NorvaController::browseAdjacentFile(int32_t code)
{
    if (code < 0 || code >= kNumRockers)
        return;
    ControllerContext::FileMenus& menus = context_.fileMenus;
    std::string path;
    if (code < kFirstOscillatorCode) {
        if (menus.presets && menus.presets->selectAdjacent(nullptr, code == 0 ? -1 : 1, path))
            loadPreset(path.c_str(), true, false, true, false);
        return;
    }
    const int32_t osc = (code - kFirstOscillatorCode) / 2;
    const int32_t step = code % 2 != 0 ? 1 : -1;
    const int32_t type = getOscillatorType(osc);
    MenuData* list = nullptr;
    const auto main = static_cast<size_t>(osc);
    switch (type) {
    case kOsc_WT:
        list = osc < kNumMainOscillators ? menus.wavetables[main].get() : nullptr;
        break;
    case kOsc_MultiSample:
        list = osc < kNumMainOscillators ? menus.multiSamples[main].get() : nullptr;
        break;
    case kOsc_Sample:
    case kOsc_Granular:
    case kOsc_Spectral:
        list = osc < kNumMainOscillators ? menus.samples[main].get() : nullptr;
        break;
    case kOsc_Noise:
        list = menus.noises.get();
        break;
    default:
        return;
    }
    bool found = false;
    if (type == kOsc_Noise && list && list->getSelectedEntry() < 0)
        found = getPathToNextNoiseSampleInFolder(osc, step, path);
    else
        found = list && list->selectAdjacent(nullptr, step, path);
    if (!found)
        return;
    // An open page of the oscillator loads it as the user's own choice would; else the processor.
    const std::vector<IControllerEditor*> editors = editors_;
    for (IControllerEditor* editor : editors)
        if (editor->notifyOscController(path, osc, type))
            return;
    if (sender_)
        sender_->sendLoadTable(type, osc, path.c_str(), 0, false, false, true, true, -1);
}
