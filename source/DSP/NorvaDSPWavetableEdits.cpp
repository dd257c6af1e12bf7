// The wavetable editor's actions on the processor side: the dispatcher with its clipboards, the
// warp render's refusals, the noise oscillator's frame, the undo history's messages, frames the
// editor sends, the file a table was saved to and the start phases of the unison voices.
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/MessageDispatch.h"
#include "source/Modules/Wavetable/OscTypes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Carries out the wavetable editor's requests on the oscillator tables. The handlers check the
// fields of a message first and mark the outcome as ignored when a required one is missing.
// Changes to frames, phases and the undo history are then made between processMessagesLocked() and
// releaseMessageLock(), and parameter changes from the handlers are queued after the release.
// performWTEditAction() picks the operation by number and takes no lock, so its caller has to hold
// it. The copy and paste actions share the clipboard members, and wtUndo_ records which slot an
// undo or redo belongs to.
constexpr int kFrameSize = WavetableFrames::kFrameSize;
// Length and step belong together: 10788 steps of 0.7593623 cover about 8192 frame samples.
// Changing one alone would leave a partial cycle at the end of the noise sample.
constexpr int kNoiseSampleLength = 10788;
constexpr double kNoiseSampleStep = 0.7593623;  // of a frame sample: four cycles in all
constexpr const char* kWarpRenderTitle = "unable to render Warp";
constexpr const char* kWarpIsFM = "A Mode is set to an FM type.  You could use Resample feature.";
constexpr const char* kWarpIsOff =
    "The Warp modes on this oscillator are set to Off.  Nothing to render, aborting.";

int32_t warpMenuMode(const ModuleParam& menu)
{
    const double plain = menu.plain + 0.5;
    // Written as a negated comparison so that NaN also gives mode 0. Adding 0.5 before the
    // truncation rounds, so 56.7 gives 57, and values above the range end at 69.
    if (!(plain >= 0.0))
        return 0;
    return std::min(int32_t(plain), int32_t(69));
}

// Modes above 32 other than the self phase distortion take another signal of the voice.
bool isFMType(int32_t mode)
{
    return mode > 32 && mode != 57;
}

}  // namespace

void NorvaDSP::performWTEditAction(int32_t action, int32_t slot, double value, const uint8_t* selection)
{
    // Undo and redo ignore the slot they were given and work on the one stored with the step.
    if (action == 1003)
        slot = wtUndo_.undoSlot();
    else if (action == 1004)
        slot = wtUndo_.redoSlot();
    WTOscState* table = std::isfinite(value) ? mainWavetable(slot) : nullptr;
    if (table == nullptr)
        return;
    // For actions on two tables the value holds the slot of the other one. The same slot or one
    // out of range gives null, and the cases below then do nothing.
    const auto otherTable = [&]() -> WTOscState* {
        const double o = std::trunc(value);
        if (o < 0.0 || o >= OscState::kNumMainSlots || int32_t(o) == slot)
            return nullptr;
        return oscillator(int32_t(o)).wavetable();
    };
    const int before = wtUndo_.size();
    const int current = table->currentFrame();
    switch (action) {
    case 10:
    case 11:
        renderFrameToNoise(slot, action - 10);
        break;
    case 119:
    case 120:
        if (WTOscState* other = otherTable())
            table->transferSpectrum(*other, action == 120);
        break;
    case 121:
        if (WTOscState* other = otherTable())
            table->subtractSpectrum(*other);
        break;
    case 1005: {
        const int n = table->frameCount();
        bool any = false;
        for (int i = 0; selection && i < n; ++i)
            any = any || selection[i] == 1;
        // With no frame marked, the current one is copied. Marked frames are copied only while the
        // interpolation mode is 0; in other modes the clipboard keeps its earlier content.
        if (!any) {
            wtClipboardFrame_.assign(table->table().frame(current),
                                     table->table().frame(current) + kFrameSize);
            wtClipboardMulti_ = false;
        } else if (table->table().interpolationMode() == 0) {
            wtClipboardFrames_.clear();
            for (int i = 0; i < n; ++i)
                if (selection[i] == 1)
                    wtClipboardFrames_.insert(wtClipboardFrames_.end(), table->table().frame(i),
                                              table->table().frame(i) + kFrameSize);
            wtClipboardMulti_ = true;
        }
        break;
    }
    case 1006: {
        WTOscState* other = otherTable();
        if (other == nullptr)
            break;
        // A full table has to be refused before the append, and the user is told why.
        if (other->frameCount() >= WavetableFrames::kMaxFrames) {
            postAlert("Unable to Append Frame", "%s",
                      "The other oscillator's table already holds 256 frames.");
            break;
        }
        other->addFrame(other->frameCount(), table->table().frame(current), false);
        other->setTableModified(true);
        break;
    }
    case 1007:
        // The flag set by the last copy chooses between the frame list and the single frame. With
        // no single frame copied yet, paste does nothing.
        if (wtClipboardMulti_)
            table->captureAudio(nullptr, wtClipboardFrames_.data(),
                                int(wtClipboardFrames_.size() / kFrameSize));
        else if (!wtClipboardFrame_.empty())
            table->captureAudio(wtClipboardFrame_.data(), nullptr, 0);
        break;
    case 1010: {
        // The order of the tests decides the alert: an FM type in the first menu is reported
        // first, then both menus off, then an FM type in the second. Modes 57 and 0 pass, for
        // example, while 40 and 0 are refused.
        const int32_t m1 = warpMenuMode(table->param(WTOscState::kParamWarpMenu));
        const int32_t m2 = warpMenuMode(table->param(WTOscState::kParamWarpMenu2));
        if (m1 != 0 && isFMType(m1)) {
            postAlert(kWarpRenderTitle, "%s", kWarpIsFM);
        } else if (m1 == 0 && m2 == 0) {
            postAlert(kWarpRenderTitle, "%s", kWarpIsOff);
        } else if (isFMType(m2)) {
            postAlert(kWarpRenderTitle, "%s", kWarpIsFM);
        } else if (table->renderWarpToTable()) {
            // Both menus are announced and the oversampling is worked out again only after a
            // successful render.
            queueParamChange(table, WTOscState::kParamWarpMenu);
            queueParamChange(table, WTOscState::kParamWarpMenu2);
            updateOversampling();
        }
        break;
    }
    case 1003:
        wtUndo_.undo(*table);
        break;
    case 1004:
        wtUndo_.redo(*table);
        break;
    default:
        table->performEditAction(action, value, selection);
        break;
    }
    // The listener is called even when the position has not moved, because the action may have
    // changed the frames beneath it.
    ModuleParam& position = table->param(WTOscState::kParamTablePos);
    position.notified = position.normalized;
    if (position.listener)
        position.listener->paramChanged(&position, position.normalized);
    // The growth of the history tells how many steps the action added: from 3 to 5 reports 2. Undo
    // is left out, so growth during it is not reported as new edits.
    const int after = wtUndo_.size();
    if (after > before && action != 1003)
        addWavetableUndoSteps(after - before);
}

void NorvaDSP::renderFrameToNoise(int32_t slot, int32_t flag)
{
    if (slot < 0 || slot >= OscState::kNumMainSlots)
        return;
    const WTOscState* table = oscillator(slot).wavetable();
    NoiseOscState* noise = oscillator(OscState::kNoiseSlot).noise();
    if (table == nullptr || noise == nullptr)
        return;
    const int n = table->frameCount();
    const double position = std::fabs(table->param(WTOscState::kParamTablePos).normalized);
    // Maps the position to the nearest frame: with 256 frames, 0.5 gives 127.5 and so frame 128.
    // The clamp keeps a position above 1 on the last frame.
    const int index = std::clamp(int(std::lround(double(n - 1) * position)), 0, n - 1);
    const float* frame = table->table().frame(index);
    std::vector<float> sample(kNoiseSampleLength);
    for (int j = 0; j < kNoiseSampleLength; ++j) {
        // Reads between frame samples by linear interpolation: j = 3 lands at about 2.278, which
        // is sample 2 plus 0.278 of the way to sample 3. The last sample blends into the first, so
        // that the cycles join.
        const double at = std::fmod(double(j) * kNoiseSampleStep, double(kFrameSize));
        const int i = int(at);
        const auto t = float(at - double(i));
        const float a = frame[i], b = frame[(i + 1) % kFrameSize];
        sample[size_t(j)] = a + (b - a) * t;
    }
    const float* channels[] = {sample.data()};
    noise->setSampleData(1, kNoiseSampleLength, channels, 0, 0, 0, table->tableName(), flag != 0);
}

// Null covers both a slot out of range and a slot set to another oscillator kind, so callers need
// a single test.
WTOscState* NorvaDSP::mainWavetable(int32_t slot)
{
    if (slot < 0 || slot >= OscState::kNumMainSlots || oscillator(slot).slotKind() != kOsc_WT)
        return nullptr;
    return oscillator(slot).wavetable();
}

void NorvaDSP::onPerformWTEditAction(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t action = 0, slot = 0;
    double value = 0.0;
    if (!message.getInt32(msg::kAction, action) || !message.getInt32(msg::kOscID, slot) ||
        !message.getFloat(msg::kValue, value)) {
        outcome.ignored = true;
        return;
    }
    // Starts as all zeros, so a selection that is absent or of another size counts as no frame
    // marked, and a copy then takes the current frame.
    std::array<uint8_t, WavetableFrames::kMaxFrames> selection{};
    const void* data = nullptr;
    uint32_t size = 0;
    if (message.getBinary(msg::kWTEditorSelection, data, size) && data && size == selection.size())
        std::memcpy(selection.data(), data, selection.size());
    processMessagesLocked();
    performWTEditAction(action, slot, value, selection.data());
    releaseMessageLock();
    // An action can change a second table as well, so the position is queued for each main slot
    // that has a wavetable.
    for (int32_t s = 0; s < OscState::kNumMainSlots; ++s)
        if (WTOscState* table = oscillator(s).wavetable())
            queueParamChange(table, WTOscState::kParamTablePos);
    outcome.edited = true;
}

void NorvaDSP::onProcessWTMakeUndo(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t slot = 0, saveAll = 0;
    if (!message.getInt32(msg::kOscID, slot) || !message.getInt32(msg::kSaveAll, saveAll)) {
        outcome.ignored = true;
        return;
    }
    if (WTOscState* table = mainWavetable(slot)) {
        // Under the lock: a capture may be writing the table.
        processMessagesLocked();
        wtUndo_.addSnapshot(*table, slot, saveAll != 0);
        releaseMessageLock();
        addWavetableUndoSteps(1);
    }
}

void NorvaDSP::onProcessWTReorderTables(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t slot = 0, source = 0, destination = 0;
    WTOscState* table = nullptr;
    if (!message.getInt32(msg::kOscID, slot) || !message.getInt32(msg::kSrcTable, source) ||
        !message.getInt32(msg::kDestTable, destination) || (table = mainWavetable(slot)) == nullptr) {
        outcome.ignored = true;
        return;
    }
    // The frames are moved in a copy made before the lock (the most a table holds), so that the
    // lock is held only for the move itself.
    constexpr int kFrame = WavetableFrames::kFrameSize;
    std::vector<float> frames(size_t(WavetableFrames::kMaxFrames) * kFrame);
    processMessagesLocked();
    // The move works on frames with interpolation mode 0, and the earlier mode is baked in again
    // afterwards.
    const int32_t mode = table->table().interpolationMode();
    if (mode != 0)
        table->bakeInterpolation(0);
    // Read after the bake, so that the bounds fit the frames about to be moved.
    const int n = table->frameCount();
    if (source >= 0 && source < n && destination >= 0 && destination < n && source != destination) {
        // The frame leaves its place and the frames between move up by one: a drag moves a frame,
        // and the opposite move undoes it.
        std::copy(table->table().data(), table->table().data() + size_t(n) * kFrame, frames.begin());
        const auto at = [&frames](int index) { return frames.begin() + std::ptrdiff_t(index) * kFrame; };
        // With frames A B C D, moving 0 to 2 gives B C A D, and moving 2 to 0 restores A B C D.
        // The two directions need different rotation ranges because the frames in between shift in
        // opposite directions.
        if (source < destination)
            std::rotate(at(source), at(source + 1), at(destination + 1));
        else
            std::rotate(at(destination), at(source), at(source + 1));
        table->table().assignFrames(frames.data(), n);
    }
    if (mode != 0)
        table->bakeInterpolation(mode);
    releaseMessageLock();
    queueParamChange(table, WTOscState::kParamTablePos);
    outcome.edited = true;
}

void NorvaDSP::onWTOsc(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t slot = -1;
    std::string path;
    if (!message.getInt32(msg::kOscID, slot) || !message.getPath(msg::kFilePath, path) || slot < 0 ||
        slot >= OscState::kNumMainSlots) {
        outcome.ignored = true;
        return;
    }
    // The editor saved the table to that file: the table is the file's from now on.
    WTOscState& table = *oscillator(slot).wavetable();
    // Only the name and the modified mark change; the frames already in memory stay as they are.
    table.setTableName(path);
    table.setTableModified(false);
}

void NorvaDSP::onSetWTStartPhases(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t slot = -1;
    const void* data = nullptr;
    uint32_t size = 0;
    if (!message.getInt32(msg::kOscID, slot) || !message.getBinary(msg::kPhases, data, size) || slot < 0 ||
        slot >= OscState::kNumMainSlots) {
        outcome.ignored = true;
        return;
    }
    bool changeMode = false;
    message.getBool(msg::kChangeMode, changeMode);
    // Phases as fractions of a cycle, as many as the table keeps.
    std::array<double, WTOscState::kNumStoredPhases> phases{};
    // Counts whole doubles only: leftover bytes and phases beyond the table's capacity are
    // dropped. With fewer phases than the table keeps, the remaining ones are not touched.
    const size_t count = std::min<size_t>(size / sizeof(double), phases.size());
    if (count > 0)
        std::memcpy(phases.data(), data, count * sizeof(double));
    WTOscState& table = *oscillator(slot).wavetable();
    // Voices read the mode and the phases at note-on.
    processMessagesLocked();
    if (changeMode) {
        const ModuleParam& mode = table.param(WTOscState::kParamPhaseMemory);
        table.setParamNormalized(WTOscState::kParamPhaseMemory,
                                 plainToNormalized(WTOscState::kPhaseMemoryPerVoice, mode.spec), 1);
    }
    for (size_t i = 0; i < count; ++i) {
        // Wraps to one cycle, so 1.25 gives 0.25 and -0.25 gives 0.75; a value that is not finite
        // becomes 0. The remainder below is still needed, since a fraction just under 1 can round
        // up to a full unit, which has to become 0.
        const double cycle = std::isfinite(phases[i]) ? phases[i] - std::floor(phases[i]) : 0.0;
        table.storePhase(int(i), int64_t(std::llround(cycle * double(WTOscState::kPhaseUnit))) %
                                     WTOscState::kPhaseUnit);
    }
    releaseMessageLock();
}

void NorvaDSP::onProcessWTBuffer(const VstMessage& message, MessageOutcome& outcome)
{
    int32_t action = -1, slot = -1, destination = -1;
    const void* data = nullptr;
    uint32_t size = 0;
    WTOscState* table = nullptr;
    // The data has to be exactly one frame, as the copy below reads that many bytes. The table is
    // looked up last, once the slot is known.
    if (!message.getInt32(msg::kAction, action) || action < 0 || action > 2 ||
        !message.getInt32(msg::kOscID, slot) || !message.getBinary(msg::kData, data, size) ||
        size != kFrameSize * sizeof(float) || !data || (table = mainWavetable(slot)) == nullptr) {
        outcome.ignored = true;
        return;
    }
    // This field is optional: without it the destination stays at -1 and is passed on to
    // addFrame() like that.
    message.getInt32(msg::kDestTable, destination);
    std::array<float, kFrameSize> frame{};
    std::memcpy(frame.data(), data, sizeof frame);
    processMessagesLocked();
    const bool stored = table->addFrame(destination, frame.data(), false);
    // A frame that addFrame() turns down neither marks the table as modified nor counts as an
    // edit.
    if (stored)
        table->setTableModified(true);
    releaseMessageLock();
    outcome.edited = stored;
}
