// The controller's clip files: single clips and arp patterns, and the two banks.
#include "source/Controller/Clips/ClipFromSlices.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/Prefs.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Wavetable/OscTypes.h"

#include <algorithm>
#include <cmath>

using nlohmann::json;

namespace {

// Saves clips and arp patterns, singly or as whole banks, turns the slices of an oscillator's
// sample into a clip, and names the trigger notes for the host. A save gathers the clips into one
// JSON body, and the clip or bank takes the new path only once the file is written. Slices reach a
// clip by a direct call or by a message, and both ways go through getOscSampleData, which decides
// whether there is a sample to work on.
constexpr const char* kClipFileType = "VellClip";
constexpr const char* kArpFileType = "VellArp";
constexpr const char* kClipBankFileType = "VellClipBank";
constexpr const char* kArpBankFileType = "VellArpBank";
constexpr int32_t kNumMainOscillators = ControllerContext::kNumMainOscillators;
// "Oscillator" indices of slicing, and the oscillator page's control of automatic slice dumps.
constexpr int32_t kSlicingEnabledIndex = 47;
constexpr int32_t kSlicingRootNoteIndex = 49;
constexpr int32_t kAutoSyncSlicingTag = 1006;

}  // namespace

void NorvaController::saveSlotClip(ControllerClipBase* clip, const char* path, const char* fileType)
{
    if (!clip || path == nullptr)
        return;
    json body = json::object();
    clip->parametersToJson(body, true);
    // The clip is tied to the path only after a successful write, so a failed save leaves it with
    // the file it had.
    if (writeTypedFile(body, path, fileType))
        clip->tookFile(path);
}

void NorvaController::saveClip(const char* path, int32_t slot)
{
    saveSlotClip(midiClipBank_->clip(slot), path, kClipFileType);
}

void NorvaController::saveArpClip(const char* path, int32_t slot)
{
    saveSlotClip(arpClipBank_->clip(slot), path, kArpFileType);
}

template <class Bank>
void NorvaController::saveBank(Bank& bank, const char* path, const char* fileType)
{
    if (path == nullptr)
        return;
    json body = json::object();
    // All clips write into the same body, so one file holds the whole bank. The flag is false here
    // and true for a single clip's file.
    for (int32_t slot = 0; slot < Bank::kNumSlots; ++slot)
        bank.clip(slot)->parametersToJson(body, false);
    if (writeTypedFile(body, path, fileType))
        bank.setFilePath(path, false);
}

void NorvaController::saveClipBank(const char* path)
{
    saveBank(*midiClipBank_, path, kClipBankFileType);
}

void NorvaController::saveArpBank(const char* path)
{
    saveBank(*arpClipBank_, path, kArpBankFileType);
}

// Gives an empty result, which callers test through its sample member, when there is no shared
// data, the index is not a main oscillator, or the oscillator's current type does not play a
// sample.
PublishedSample NorvaController::getOscSampleData(int32_t osc)
{
    const NorvaDSPSharedData* shared = getDSPSharedData();
    const int32_t type = getOscillatorType(osc);
    if (!shared || osc < 0 || osc >= kNumMainOscillators ||
        (type != kOsc_Sample && type != kOsc_Granular && type != kOsc_Spectral))
        return {};
    SampleHandOver* handOver = shared->oscSamples[size_t(osc)];
    return handOver ? handOver->current() : PublishedSample{};
}

void NorvaController::dumpSlicesToClip(int32_t osc, const std::vector<double>& slices, bool keepAutomation)
{
    const PublishedSample data = getOscSampleData(osc);
    if (!data.sample || data.sample->sampleRate() <= 0)
        return;
    const double clip = plainValueOf(kSelectedClipParamID);
    // Written as a negated range test so that a NaN is refused too, before the value is cast to a
    // slot number.
    if (!(clip >= 0.0 && clip < ControllerMidiClipBank::kNumSlots))
        return;
    const double rootOctave = plainValueOf(makeParamID("Oscillator", osc, kSlicingRootNoteIndex));
    // Twelve keys per octave on top of key 24: a root octave of 3 gives 24 + 36 = key 60.
    const auto startKey = static_cast<int32_t>(24.0 + 12.0 * rootOctave);
    const NorvaDSPSharedData* shared = getDSPSharedData();
    // The pointer needs no test of its own, since getOscSampleData returns no sample without
    // shared data. Only the status inside it may be absent, and then the last known tempo is used.
    const double tempo = shared->status ? shared->status->tempo : lastTempo_;
    const double seconds = double(data.sample->currentFrames()) / double(data.sample->sampleRate());
    stopClipRecording();
    buildClipFromSlices(*midiClipBank_->clip(static_cast<int32_t>(clip)), slices,
                        sliceClipLengthBeats(seconds, tempo), startKey, keepAutomation);
}

void NorvaController::onDumpSlicesToClip(const VstMessage& message)
{
    int64_t osc = -1;
    // The range is checked on the 64-bit value, before it is narrowed to a slot.
    if (!message.getInt(msg::kOscID, osc) || osc < 0 || osc >= kNumMainOscillators)
        return;
    const auto slot = static_cast<int32_t>(osc);
    const PublishedSample data = getOscSampleData(slot);
    if (!data.sample)
        return;
    const double enabled = plainValueOf(makeParamID("Oscillator", slot, kSlicingEnabledIndex));
    const auto slicing = std::clamp<long>(std::lround(enabled), 0, 2);
    const ParamID autoSync = getTemplateParamIDFor("Oscillator", slot, kAutoSyncSlicingTag);
    // The automatic dump needs slicing switched on and an auto-sync control that exists for this
    // oscillator and is not zero; otherwise the message has no effect.
    if (slicing != 0 && autoSync != kNoParamID && plainValueOf(autoSync) != 0.0)
        dumpSlicesToClip(slot, data.sliceMarkers, true);
}

namespace {

// The plain value of a trigger octave, or "off" (-3) when the parameter is missing.
double triggerOctave(NorvaController& controller, ParamID id)
{
    vst3::Parameter* parameter = controller.getParameterObject(id);
    return parameter ? parameter->toPlain(parameter->getNormalized()) : -3.0;
}

}  // namespace

void NorvaController::updatePitchNames()
{
    if (!Prefs::instance().getBool(Prefs::Bool::EnableClipArpHostPitchNames))
        return;
    auto* list = dynamic_cast<vst3::ProgramListWithPitchNames*>(getProgramList(kProgramListId));
    if (!list)
        return;
    // Names are cleared for all programs but set only for the current one below, so none are left
    // over from an earlier program or octave. This comes before the test for "off", so switching
    // both triggers off also removes the names.
    for (int32_t program = 0; program < kNumPrograms; ++program)
        list->clearPitchNames(program);
    const auto program = static_cast<int32_t>(plainValueOf(kProgramParamID));
    // Floored rather than truncated, so that -2.5 becomes -3 and counts as off instead of turning
    // into octave -2.
    const auto clipOctave = static_cast<int32_t>(std::floor(triggerOctave(*this, kClipTriggerOctaveParamID)));
    const auto arpOctave = static_cast<int32_t>(std::floor(triggerOctave(*this, kArpTriggerOctaveParamID)));
    if (clipOctave < -2 && arpOctave < -2)
        return;
    for (int32_t octave = -2; octave <= 8; ++octave) {
        const int32_t first = (octave + 2) * 12;
        // Octave 3 starts at note 60. Octave 8 starts at note 120, so only its first eight slots
        // fit below 128.
        for (int32_t i = 0; i < ControllerMidiClipBank::kNumSlots && first + i < 128; ++i) {
            std::string name;
            if (octave == clipOctave) {
                name = midiClipBank_->clip(i)->displayName();
                // When both triggers share an octave, one note starts two things and shows both
                // names, the clip's first.
                if (octave == arpOctave)
                    name += "/" + arpClipBank_->clip(i)->displayName();
            } else if (octave == arpOctave) {
                name = arpClipBank_->clip(i)->displayName();
            } else {
                continue;
            }
            list->setPitchName(program, static_cast<vst3::int16>(first + i), name);
        }
    }
}
