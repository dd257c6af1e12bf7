// The wavetable editor's and the sample pages' export selectors: the table or the sample the
// processor published, written to the file the user chose.
#include "source/Controller/Menus/MenuData.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Samples/SampleExport.h"
#include "source/Modules/Wavetable/WTOscState.h"

namespace {

// Exclusive upper bound of the osc indices: each one is checked against it before it indexes the
// published wavetables.
constexpr int32_t kNumMainOscillators = ControllerContext::kNumMainOscillators;

// The folder of a written path with its trailing separator; empty without one.
std::string folderWithSeparator(const std::string& path)
{
    // For "Tables/User/a.wav" the last '/' is at 11, so the first 12 characters, "Tables/User/",
    // are returned.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// Sets the dialog up at once but opens it later, and calls write only when the user picked a file.
// Cancelling therefore changes nothing.
void NorvaController::runExportSelector(vgui::CFrame* frame, const char* title,
                                        const vgui::CFileExtension& extension, const std::string& defaultName,
                                        const std::string& startFolder, FileSelectorCallback write)
{
    // One export dialog at a time; the controller keeps it until it ends.
    if (exportSelector_ && exportSelector_->isRunning())
        return;
    // create returns an object that already carries a reference; owned takes that one over without
    // adding another.
    exportSelector_ =
        vgui::owned(vgui::CNewFileSelector::create(frame, vgui::CNewFileSelector::kSelectSaveFile));
    if (!exportSelector_)
        return;
    exportSelector_->setTitle(title);
    exportSelector_->setDefaultExtension(extension);
    exportSelector_->setDefaultSaveName(defaultName);
    // Has to run before the initial directory is set, so that a missing folder below the content
    // folder exists by then.
    makeStartFolder(startFolder);
    if (!startFolder.empty())
        exportSelector_->setInitialDirectory(startFolder);
    // The controller may be gone when the dialog ends: the callback then finds no target.
    std::weak_ptr<NorvaController*> target = selfToken_;
    // Waits until the frame has finished its current event. The captured selector keeps the dialog
    // alive until then, and mutable lets write be moved on instead of copied.
    frame->doAfterEventProcessing([selector = exportSelector_, target, write = std::move(write)]() mutable {
        if (!target.lock())
            return;
        // The target is checked again here, because the controller can also go away while the
        // dialog is open. A cancelled dialog has no selected file, so the count is tested before
        // index 0 is read.
        selector->run([target, write = std::move(write)](vgui::CNewFileSelector* ended) {
            if (target.lock() && ended->getNumSelectedFiles() > 0)
                write(ended->getSelectedFile(0));
        });
    });
}

// Refuses before any dialog opens when there is no table to write. exportWavetable looks the table
// up again, since it may have changed by the time the user confirms.
void NorvaController::runWavetableSaveSelector(int32_t action, int32_t osc,
                                               const WavetableFrameSelection& frames, vgui::CFrame* frame)
{
    const NorvaDSPSharedData* shared = getDSPSharedData();
    // The range test relies on kExportRaw256 being the first export action and kExportSelection
    // the last; a new action has to lie between them.
    if (!frame || !shared || osc < 0 || osc >= kNumMainOscillators || !shared->wavetables[size_t(osc)] ||
        action < kExportRaw256 || action > kExportSelection)
        return;
    // The default applies only until the first export; after that the folder of the last chosen
    // path is kept.
    if (wavetableSaveFolder_.empty() && !MenuData::contentFolder().empty())
        wavetableSaveFolder_ = MenuData::contentFolder() + "Tables/User/";
    const vgui::CFileExtension extension = action == kExportRaw256 ? vgui::CFileExtension{".256 File", "256"}
                                                                   : vgui::CFileExtension{"Wav File", "wav"};
    const std::string name = shared->wavetables[size_t(osc)]->displayInfo().exportName.get();
    // The frames are captured by value because the caller's selection need not outlive this call.
    // The bare this is used only after runExportSelector has found its token alive.
    runExportSelector(frame, "Save WaveTable as...", extension, name, wavetableSaveFolder_,
                      [this, action, osc, frames](const std::string& path) {
                          // The selection counts for kExportSelection only; the other actions pass
                          // null.
                          exportWavetable(action, osc, action == kExportSelection ? &frames : nullptr, path);
                          wavetableSaveFolder_ = folderWithSeparator(path);
                      });
}

// Returns whether the file was written. A missing table or an empty path gives false without an
// alert; a failed WAV write gives false with one.
bool NorvaController::exportWavetable(int32_t action, int32_t osc, const WavetableFrameSelection* selection,
                                      const std::string& path)
{
    const NorvaDSPSharedData* shared = getDSPSharedData();
    // The index is tested before the array is read, so a bad osc ends up as a null table.
    const WTOscState* wavetable =
        shared && osc >= 0 && osc < kNumMainOscillators ? shared->wavetables[size_t(osc)] : nullptr;
    if (!wavetable || path.empty())
        return false;
    const WavetableExportSource table = WavetableExportSource::copyOf(wavetable->table());
    if (action == kExportRaw256)
        return writeWavetableRaw256(path, table);  // silent, whatever happens
    // Only the 16-bit action sets this; single cycles and selections are written with false, like
    // the 32-bit action.
    const bool sixteenBit = action == kExportAll16Bit;
    const bool written = action == kExportSingleCycles
                             ? writeWavetableFrameWavs(path, table, sixteenBit)
                             : writeWavetableWav(path, table, selection, sixteenBit);
    if (!written) {
        alertSaveFailed(path);
        return false;
    }
    // Only the 32-bit export of the whole table goes back into the oscillator; the other formats
    // leave it on its current table.
    if (action == kExportAll32Bit) {
        // The new file is the oscillator's table from now on.
        context_.fileMenus.wavetables[size_t(osc)]->invalidate();
        // The path goes through wavetableWavPath, as it may differ from the text the user chose.
        // The temporary string lives until send() has returned, because the chain is one
        // expression.
        OutgoingMessage(this, msg::kWTOsc)
            .setInt(msg::kOscID, osc)
            .setCString(msg::kFilePath, wavetableWavPath(path).c_str())
            .send();
    }
    return true;
}

// The sample is fetched when the dialog is requested and travels with the callback, so that sample
// is written even if the oscillator gets another one meanwhile.
void NorvaController::runSampleSaveSelector(int32_t osc, vgui::CFrame* frame, const double* sliceMarkers,
                                            size_t count)
{
    PublishedSample data = getOscSampleData(osc);
    if (!frame || !data.sample)
        return;
    // Three choices in order: the folder of the last sample export, the folder the sample came
    // from, then the user folder below the content folder.
    std::string start = sampleSaveFolder_;
    if (start.empty())
        start = folderWithSeparator(data.path);
    if (start.empty() && !MenuData::contentFolder().empty())
        start = MenuData::contentFolder() + "Samples/User/";
    // Copied because the caller's array need not outlive this call. A null pointer means no
    // markers, whatever count says.
    std::vector<double> markers;
    if (sliceMarkers)
        markers.assign(sliceMarkers, sliceMarkers + count);
    // A copy of its own, because data is moved into the callback within the same call and its name
    // could be emptied before it is used.
    const std::string name = data.name;
    runExportSelector(
        frame, "Save Sample as...", {"Wav File", "wav"}, name, start,
        [this, osc, data = std::move(data), markers = std::move(markers)](const std::string& path) {
            exportSample(osc, data, markers, path);
            sampleSaveFolder_ = folderWithSeparator(path);
        });
}

bool NorvaController::exportSample(int32_t osc, const PublishedSample& data,
                                   const std::vector<double>& markers, const std::string& path)
{
    // The null test comes first, so the sample is dereferenced only when there is one.
    if (!data.sample || !writeSampleWav(path, *data.sample, markers.data(), markers.size())) {
        alertSaveFailed(path);
        return false;
    }
    // The record is the written file from now on, on both sides.
    if (const NorvaDSPSharedData* shared = getDSPSharedData(); shared && shared->oscSamples[size_t(osc)])
        shared->oscSamples[size_t(osc)]->renameTo(data.sample.get(), path, getFileName(path, true));
    // Done even when there was no published record to rename, since the file itself is new either
    // way.
    context_.fileMenus.samples[size_t(osc)]->invalidate();
    return true;
}
