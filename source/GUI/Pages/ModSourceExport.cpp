// An LFO's shape dragged out of the window as a MIDI file of pitch bends, written into the renders
// folder.
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/INorvaController.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Prefs.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/NorvaDSPStatus.h"
#include "source/GUI/Pages/ModSourceController.h"
#include "source/GUI/Pages/PageParams.h"
#include "source/GUI/Views/ModSourceView.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <system_error>

using namespace vgui;
using page_params::normalizedOf;

namespace {

// LFO n is modulation source 6 + n, so sources 6 to 15 are the LFOs; source 8 gives index 2.
constexpr int32_t kFirstLFOSource = 6;
constexpr int32_t kNumLFOs = 10;
constexpr int32_t kLFORateIndex = 0;
constexpr int32_t kLFOBeatSyncIndex = 6;
constexpr int32_t kLFODottedIndex = 8;
constexpr int32_t kLFOTripletsIndex = 9;
constexpr int32_t kLFOTypeIndex = 13;
// A free LFO runs at 100 r^4 Hz: a bar of 240 / tempo seconds holds r^4 * 24000 / tempo cycles,
// which the writer reads as r^4 * factor * 5 / 3.
constexpr double kFreeRateFactorTimesTempo = 14400.;

}  // namespace

std::string ModSourceController::lfoMidiFileName(int32_t lfo, std::string rateText, const std::tm& localTime)
{
    // A rate such as "1/4" would otherwise put a path separator into the file name, and
    // exportLFOAsMidi would join it as a subfolder.
    std::replace(rateText.begin(), rateText.end(), '/', '.');
    char stamp[16];
    // Twelve digits and the terminator take 13 of the 16 bytes.
    std::strftime(stamp, sizeof(stamp), "%y%m%d%H%M%S", &localTime);
    return "LFO" + std::to_string(lfo + 1) + "[" + rateText + "]" + stamp + ".mid";
}

std::string ModSourceController::exportLFOAsMidi(ModSourceController* page, ModSourceView* tab)
{
    // A tab of another kind falls outside 0 to 9 here and ends the export before anything touches
    // the disk.
    const int32_t lfo = tab->getSource() - kFirstLFOSource;
    if (lfo < 0 || lfo >= kNumLFOs)
        return {};
    INorvaController* controller = page->getController();
    const auto idOf = [controller, lfo](int32_t index) {
        return controller->getParamIDFor("LFO", lfo, index);
    };
    // The plain type value is rounded and clamped to 0 to 4, and just type 0 goes on: 0.4 rounds
    // to 0 and exports, 0.6 rounds to 1 and doesn't. A missing parameter ends the export as well.
    vst3::Parameter* type = controller->getParameterObject(idOf(kLFOTypeIndex));
    if (!type ||
        std::clamp(static_cast<int32_t>(std::lround(type->toPlain(type->getNormalized()))), 0, 4) != 0)
        return {};
    const std::string folder = Prefs::instance().getRendersPath();
    std::error_code error;
    // The error_code overloads report a failure through their result instead of throwing, so a
    // folder that can't be made ends in the alert and an empty path.
    if (!std::filesystem::is_directory(folder, error) &&
        (!std::filesystem::create_directories(folder, error) || error)) {
        controller->alert("Unable to Locate the Render Folder Location", "%s", folder.c_str());
        return {};
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string path =
        (std::filesystem::path(folder) /
         lfoMidiFileName(lfo, page->getParamValueText(static_cast<int32_t>(idOf(kLFORateIndex))), local))
            .string();
    const NorvaDSPSharedData* shared = controller->getDSPSharedData();
    const LFOState* state = shared ? shared->lfoModules[static_cast<size_t>(lfo)] : nullptr;
    // With no status or a tempo of 0 or less, 120 is used, which keeps the division below defined.
    // At 120 the factor is 14400 / 120 = 120, and r^4 * 120 * 5 / 3 = 200 r^4 cycles, the same as
    // 100 r^4 Hz over a bar of 2 seconds.
    const double tempo =
        shared && shared->status && shared->status->tempo > 0. ? shared->status->tempo : 120.;
    bool written = false;
    if (state)
        written = state->curve.writeMidiFile(
            path, static_cast<float>(normalizedOf(controller, idOf(kLFORateIndex))),
            normalizedOf(controller, idOf(kLFOTripletsIndex)) >= 0.5,
            normalizedOf(controller, idOf(kLFODottedIndex)) >= 0.5,
            normalizedOf(controller, idOf(kLFOBeatSyncIndex)) < 0.5, kFreeRateFactorTimesTempo / tempo);
    // Without a frame just the drag is left out: the file has been written and its path is still
    // returned.
    if (written)
        if (CFrame* frame = tab->getFrame()) {
            auto package = makeOwned<CDropSource>(path.data(), static_cast<uint32_t>(path.size()),
                                                  IDataPackage::kFilePath);
            frame->doDrag(DragDescription(package), nullptr);
        }
    purgeOldFiles(folder, "LFO*.mid");
    return written ? path : std::string();
}
