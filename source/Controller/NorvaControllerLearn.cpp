// MIDI learn, the modulation destinations and live values for the knobs, clip recording, swing
// for the piano roll and the in-editor dialogs.
#include "source/Controller/LiveModulation.h"
#include "source/Controller/NorvaController.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Parameters/NorvaParameter.h"
#include "sdk/vst3/stringconvert.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

using namespace vst3;

namespace {

// The clip player page's record switch.
constexpr ParamID kClipRecordParamID = 408000015;
// "RecordingClipID" that ends any recording.
constexpr int32_t kStopRecording = -2;
// This id is looked up in getSwingDivisionBeats, whose rounded plain value is the index into the
// table below.
constexpr ParamID kSwingDivParamID = 15;
// Lengths in beats, each half of the one before it, so index 0 is 4 beats and index 3 is half a
// beat. The order has to match the steps of the parameter above.
constexpr double kSwingDivisionBeats[] = {4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.0625};
// Counted in bytes without the terminator, so the buffer in alert is 4096 bytes.
constexpr size_t kMaxAlertLength = 4095;

}  // namespace

// --- MIDI learn --------------------------------------------------------------------------------------

void NorvaController::followMidiController(ParamID id, int32_t controller, bool follow)
{
    // This also takes the -1 of a parameter that follows no controller, which learnMidiCC passes
    // here both when it leaves the old controller and when it unlearns. Such a call changes
    // nothing.
    if (controller < 0 || controller >= kNumLearnableControllers)
        return;
    // The id is removed before it is added, so a list holds it at most once however often the same
    // controller is learned. A repeated follow only moves the id to the end.
    auto& followers = midiFollowers_[static_cast<size_t>(controller)];
    followers.erase(std::remove(followers.begin(), followers.end(), id), followers.end());
    if (follow)
        followers.push_back(id);
}

// Moves a parameter from its old controller to a new one and keeps the two sides in step: the
// number stored in the parameter and the follower lists. Going from 7 to 74 takes the id out of
// list 7, stores 74 and adds the id to list 74. A controller of -1 only unlearns. The processor's
// own learn message comes in with send false, so it is not echoed back.
void NorvaController::learnMidiCC(ParamID id, int32_t controller, bool send)
{
    // A number outside the range leaves the present mapping as it is, while -1 is let through
    // because it means no controller.
    if (controller < -1 || controller >= kNumLearnableControllers)
        return;
    NorvaParameter* parameter = getNorvaParameter(id);
    if (!parameter || !parameter->isMidiLearnable())
        return;
    // The lists and the message use the id that the parameter itself carries, not the one passed
    // in.
    const ParamID hostId = parameter->getInfo().id;
    // This has to come before setMidiCC, because the old number is the only record of which list
    // holds the id.
    followMidiController(hostId, parameter->getMidiCC(), false);
    parameter->setMidiCC(static_cast<int16_t>(controller));
    followMidiController(hostId, controller, true);
    if (send && sender_)
        sender_->sendMIDILearnCC(static_cast<int32_t>(hostId), controller);
}

// Empties both sides of the mapping, the number in each learnable parameter and the follower
// lists. Clearing just one would leave parameters that show a controller they no longer follow, or
// the reverse.
void NorvaController::clearMidiMap(bool send)
{
    for (Parameter* parameter : parameters.parameters()) {
        auto* norva = dynamic_cast<NorvaParameter*>(parameter);
        if (norva && norva->isMidiLearnable())
            norva->setMidiCC(-1);
    }
    // The lists are emptied whole, which saves a search of them for each parameter above.
    for (auto& followers : midiFollowers_)
        followers.clear();
    if (send && sender_)
        sender_->sendClearMIDIMap();
}

void NorvaController::forwardMidiController(Parameter& source, int32_t controller)
{
    if (controller < 0 || controller >= kNumLearnableControllers)
        return;
    // A copy: a follower's change may learn or unlearn.
    const std::vector<ParamID> followers = midiFollowers_[static_cast<size_t>(controller)];
    // Each id is looked up again at its turn, so one that no longer resolves is skipped. The
    // follower receives the source as the object that changed and takes its new value from there.
    for (ParamID id : followers)
        if (NorvaParameter* parameter = getNorvaParameter(id))
            parameter->update(source.unknownCast(), IDependent::kChanged);
}

// --- Modulation destinations and live values ----------------------------------------------------------

void NorvaController::rebuildModDestinationIDs()
{
    const NorvaDSPSharedData* shared = sharedData_.get();
    // Without the processor's matrix the list is emptied, and getModSlotDestinationID then finds
    // no destination for any slot.
    if (!shared || !shared->modMatrix) {
        modDestinationIDs_.clear();
        return;
    }
    const auto& records = shared->modMatrix->destinationList();
    // The list keeps the length and order of the matrix's destination list, because a slot stores
    // a position in that list and the same position is used as the index here.
    modDestinationIDs_.assign(records.size(), kNoParamID);
    for (size_t n = 0; n < records.size(); ++n) {
        const ModMatrix::DestinationRecord& record = records[n];
        // A record without a type, instance or parameter keeps kNoParamID instead of being left
        // out, since leaving it out would shift the positions of the records after it.
        if (record.moduleType[0] != '\0' && record.moduleInstance >= 0 && record.paramIndex != -1)
            modDestinationIDs_[n] =
                getParamIDFor(record.moduleType, record.moduleInstance, record.paramIndex);
    }
}

// Resolves a slot in two steps: the matrix gives the slot's position in the destination list, and
// the ids cached by rebuildModDestinationIDs give the parameter. If slot 5 has position 12, the
// result is modDestinationIDs_[12].
ParamID NorvaController::getModSlotDestinationID(int32_t slot)
{
    const NorvaDSPSharedData* shared = sharedData_.get();
    if (slot < 0 || slot >= ModMatrix::kNumSlots || !shared || !shared->modMatrix)
        return kNoParamID;
    const int32_t position = shared->modMatrix->slotDestinationPosition(slot);
    // The position is read from the live matrix but the ids are a snapshot from the last rebuild,
    // so a position can be negative or lie past the end of the list.
    if (position < 0 || static_cast<size_t>(position) >= modDestinationIDs_.size())
        return kNoParamID;
    return modDestinationIDs_[static_cast<size_t>(position)];
}

// Returns the lowest slot with neither a main nor an auxiliary source and no claim on it, or -1
// when none is left or the shared data has not arrived.
int32_t NorvaController::findFreeModSlot() const
{
    const NorvaDSPSharedData* shared = sharedData_.get();
    if (!shared || !shared->modSlotSources)
        return -1;
    const ModSlotSources& sources = *shared->modSlotSources;
    for (int32_t slot = 0; slot < ModMatrix::kNumSlots; ++slot) {
        const auto s = static_cast<size_t>(slot);
        // The claim covers the time between handing out a slot and seeing its source in the shared
        // data. notify releases the claims when the processor reports a changed matrix.
        if (sources.main[s].load(std::memory_order_relaxed) == 0 &&
            sources.aux[s].load(std::memory_order_relaxed) == 0 && !sender_->isModSlotClaimed(slot))
            return slot;
    }
    return -1;
}

// Returns the normalized value with the modulation now acting on it, for display. The parameter
// itself is not changed, and an unknown id gives 0.
double NorvaController::getModulatedParamValue(ParamID id, bool bipolar)
{
    Parameter* parameter = getParameterObject(id);
    if (!parameter)
        return 0.0;
    const double value = parameter->getNormalized();
    const NorvaDSPSharedData* shared = sharedData_.get();
    // While nothing sounds, the resting value is returned, so output values left in the shared
    // block do not move the knob.
    if (!shared || !shared->status || !shared->modMatrix || !shared->modOutputValues ||
        shared->status->sounding.load(std::memory_order_relaxed) == 0)
        return value;
    // Outputs and positions are both indexed by slot, and a position in turn indexes the ids. All
    // three must come from the same matrix for the sum to reach the right parameter.
    const LiveModulation live{modDestinationIDs_, shared->modMatrix->slotDestinationPositions(),
                              std::span<const double>(shared->modOutputValues, ModMatrix::kNumSlots)};
    return live.apply(id, value, bipolar);
}

// --- Clip recording -----------------------------------------------------------------------------------

void NorvaController::stopClipRecording()
{
    Parameter* record = uiParams_.getParameter(kClipRecordParamID);
    // Nothing is sent unless the switch is on, so this can be called at any time without
    // disturbing the processor.
    if (!record || record->getNormalized() < 0.5)
        return;
    if (sender_)
        sender_->sendClipPlayerRecordingClip(kStopRecording);
    setParamNormalized(kClipRecordParamID, 0.0);
}

// Unlike stopClipRecording this does not look at the switch first: it sends the stop in any case,
// which also brings a processor in line whose state differs from the switch.
void NorvaController::resetClipRecordingAndLearning()
{
    if (sender_)
        sender_->sendClipPlayerRecordingClip(kStopRecording);
    setParamNormalized(kClipRecordParamID, 0.0);
    if (sender_)
        sender_->sendPitchQuantizerLearn(false, false);
}

// --- Swing --------------------------------------------------------------------------------------------

double NorvaController::getSwingRatio()
{
    Parameter* swing = getParameterObject(kSwingParamID);
    if (!swing)
        return 0.125;
    const double s = swing->getNormalized();
    // The range is 0.125 to 0.875, and s = 0.5 gives exactly 0.5. Values within 0.005 of the
    // middle snap to 0.5, so a knob set almost straight adds no slight swing: 0.495 would
    // otherwise give 0.49625. The fallback above equals the result for s = 0.
    return s >= 0.495 && s <= 0.505 ? 0.5 : 0.125 + 0.75 * s;
}

double NorvaController::getSwingDivisionBeats()
{
    Parameter* division = getParameterObject(kSwingDivParamID);
    // The plain value is rounded rather than cut off, so 1.9999 still means index 2. A missing
    // parameter gives index 0, which is 4 beats.
    const long index = division ? std::lround(division->toPlain(division->getNormalized())) : 0;
    constexpr auto kLast = static_cast<long>(std::size(kSwingDivisionBeats)) - 1;
    // The clamp keeps a plain value beyond the table on its first or last entry.
    return kSwingDivisionBeats[static_cast<size_t>(std::clamp(index, 0L, kLast))];
}

// --- Dialogs --------------------------------------------------------------------------------------------

void NorvaController::addDialogPresenter(IDialogPresenter* presenter)
{
    // A presenter is registered once, since a second entry would show each dialog twice. Only the
    // pointer is kept, so a presenter has to be removed before it is destroyed.
    if (presenter &&
        std::find(dialogPresenters_.begin(), dialogPresenters_.end(), presenter) == dialogPresenters_.end())
        dialogPresenters_.push_back(presenter);
}

void NorvaController::removeDialogPresenter(IDialogPresenter* presenter)
{
    dialogPresenters_.erase(std::remove(dialogPresenters_.begin(), dialogPresenters_.end(), presenter),
                            dialogPresenters_.end());
}

void NorvaController::addEditor(IControllerEditor* editor)
{
    if (editor && std::find(editors_.begin(), editors_.end(), editor) == editors_.end())
        editors_.push_back(editor);
}

// Takes an editor off the list and, when it was the last one, switches off what only an open
// editor needs.
void NorvaController::removeEditor(IControllerEditor* editor)
{
    const auto found = std::find(editors_.begin(), editors_.end(), editor);
    // An unknown editor returns here, so a second removal does not repeat the closing steps below.
    if (found == editors_.end())
        return;
    editors_.erase(found);
    if (!editors_.empty())
        return;
    // With no editor left nobody shows the meters, so the processor is told to stop sending them.
    if (sender_)
        sender_->sendMeteringFlags(0);
    setParamAndPerformEdit(kShowAboutParamID, 0.);
}

void NorvaController::showDialogRequest(int32_t style, const char* title, const char* message,
                                        const char* text, const DialogRequest::Callback& callback)
{
    // Null strings become empty ones, because a std::string must not be built from a null pointer.
    DialogRequest request;
    request.style = style;
    request.title = title ? title : "";
    request.message = message ? message : "";
    request.inputText = text ? text : "";
    request.callback = callback;
    showDialogRequest(std::move(request));
}

void NorvaController::showDialogRequest(DialogRequest request)
{
    // A copy for each editor: a presenter may keep the request until the dialog closes.
    const std::vector<IDialogPresenter*> presenters = dialogPresenters_;
    // The loop runs over a copy of the list, so a presenter may add or remove presenters while it
    // shows the dialog.
    for (IDialogPresenter* presenter : presenters)
        presenter->showDialog(request);
}

void NorvaController::alert(const char* title, const char* format, ...)
{
    // This single space is what the dialog shows when there is no format or the formatting fails.
    std::string message = " ";
    if (format) {
        va_list args;
        va_start(args, format);
        va_list again;
        // The measuring pass uses up args, so the second pass needs its own copy, taken before the
        // first one runs.
        va_copy(again, args);
        const int length = std::vsnprintf(nullptr, 0, format, args);
        va_end(args);
        if (length >= 0) {
            // vsnprintf also writes a terminator, which needs one more byte and is dropped again
            // afterwards. "Slot %d" with 12 measures 7, is written into 8 bytes and ends as 7.
            std::string full(static_cast<size_t>(length) + 1, '\0');
            std::vsnprintf(full.data(), full.size(), format, again);
            full.pop_back();
            // At most kMaxAlertLength bytes, ending on a whole UTF-8 character.
            char cut[kMaxAlertLength + 1];
            copyToField(full, cut, sizeof cut);
            message = cut;
        }
        va_end(again);
    }
    showDialogRequest(DialogRequest::kAlert, title ? title : "Alert", message.c_str(), "", {});
}

bool NorvaController::isDialogShowing() const
{
    return std::any_of(dialogPresenters_.begin(), dialogPresenters_.end(),
                       [](const IDialogPresenter* presenter) { return presenter->isShowingDialog(); });
}
