/*
 * Turns a list of clip slots into MIDI files on disk and a drag source that carries their paths.
 * writeSlotFiles drives the rest: it finds the folder, purges older exports, gathers the settings
 * once for the whole batch and writes one file for each slot that has a clip. The files of a batch
 * share one time, so the slot number alone keeps their names apart.
 */
#include "source/GUI/Clips/ClipDragExport.h"

#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/INorvaController.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Files/TextFunctions.h"
#include "source/GUI/Pages/DragExportController.h"
#include "source/Modules/Clips/ClipMidiConversion.h"
#include "source/Parameters/NorvaParameter.h"

#include <cstdio>

namespace clip_export {

namespace {

// The parameters whose learned controllers the lanes 130..139 are written under: the macros, the
// global transpose and the pitch quantizer's key.
constexpr vst3::ParamID kLaneParameters[] = {7000000, 7001000, 7002000, 7003000, 7004000,
                                             7005000, 7006000, 7007000, 16,      14000000};

}  // namespace

std::string exportFileName(int32_t slot, std::time_t time)
{
    char prefix[16];
    // Two digits are what kExportPattern matches, so the purge finds the files of slots 0 to 99;
    // slot 3 gives "MIDI-03_", which fits the buffer with room to spare.
    std::snprintf(prefix, sizeof(prefix), "MIDI-%02d_", slot);
    return prefix + formatLocalTime(time, "%y%m%d%H%M%S") + ".mid";
}

ClipExportSettings exportSettings(INorvaController& controller)
{
    ClipExportSettings settings;
    settings.swingAmount = controller.getSwingRatio();
    settings.swingPeriod = controller.getSwingDivisionBeats();
    size_t lane = 0;
    for (const vst3::ParamID id : kLaneParameters) {
        auto* parameter = dynamic_cast<NorvaParameter*>(controller.getParameterObject(id));
        // A missing parameter, or one of another class, gets -1, and the lane still advances. Each
        // entry therefore keeps its position: the parameter with ID 16 is always at index 8.
        settings.parameterControllers[lane++] = parameter ? parameter->getMidiCC() : -1;
    }
    return settings;
}

vgui::SharedPointer<vgui::CDropSource> writeSlotFiles(INorvaController& controller,
                                                      ControllerMidiClipBank& bank,
                                                      const std::vector<int32_t>& slots, std::time_t time)
{
    const std::string folder = DragExportController::rendersFolder(controller);
    if (folder.empty())
        return nullptr;
    // Runs before the writing, so the files of this batch are not there to be purged.
    purgeOldFiles(folder, kExportPattern);
    const ClipExportSettings settings = exportSettings(controller);
    auto package = vgui::makeOwned<vgui::CDropSource>();
    std::string failed;
    for (const int32_t slot : slots) {
        const ControllerMidiClip* clip = bank.clip(slot);
        if (!clip)
            continue;
        const std::string path = folder + exportFileName(slot, time);
        // A failing slot does not stop the others. If slot 1 is written and slot 2 fails, the drag
        // carries slot 1 alone and no alert appears.
        if (exportClipToMidi(*clip, path, settings))
            package->addFilePath(path);
        else
            failed = path;
    }
    if (package->getCount() == 0) {
        // Still empty when none of the slots had a clip; the result is then null without an alert.
        // Otherwise it names the last path that failed.
        if (!failed.empty())
            controller.alert("Unable to Write MIDI File", "The attempted path is here: %s", failed.c_str());
        return nullptr;
    }
    return package;
}

}  // namespace clip_export
