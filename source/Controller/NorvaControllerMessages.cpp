// The connection to the processor: the handshake, the 16 ms poll and the incoming messages.
#include "source/Controller/NorvaController.h"

#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/LinkedParamTable.h"
#include "source/Controller/RestartComponentScope.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Parameters/FilterFreqParameter.h"
#include "source/Parameters/NorvaParameter.h"
#include "source/Parameters/ScaledParameter.h"
#include "source/Parameters/TimeParameter.h"
#include "sdk/vst3/updatehandler.h"

#include <algorithm>
#include <chrono>
#include <shared_mutex>
#include <cstring>

using namespace vst3;

namespace {

// Three 4-byte numbers followed by the path field: 12 + 1024 = 1036 bytes.
constexpr size_t kOscLoadErrorSize = 1036;
constexpr size_t kOscLoadErrorPathSize = 1024;
constexpr int64_t kStallNanoseconds = 1000000000;
// Oscillator n has its id n * 1000 higher, so oscillator 1 uses 200001006.
constexpr ParamID kWTTablePositionBase = 200000006;

// Parameters for which forEachParameter skips the visit, so they take no part in changes of sample
// rate and tempo.
bool exemptFromRateAndTempo(ParamID id)
{
    return id == 9 || id == 17 || id >= kMidiControllerParamBase;
}

}  // namespace

// Null until onConnectedMessage has accepted a shared block, so callers have to test it.
const NorvaDSPSharedData* NorvaController::getDSPSharedData() const
{
    return sharedData_.get();
}

// Tries the open editor's run loop first, then the host context, the component handler and finally
// the module's own. adopt takes over the reference that the query returned, so nothing is counted
// twice.
IPtr<Linux::IRunLoop> NorvaController::findRunLoop() const
{
    if (editorRunLoop_)
        return editorRunLoop_;
    if (auto runLoop = IPtr<Linux::IRunLoop>::adopt(queryAs<Linux::IRunLoop>(getHostContext())))
        return runLoop;
    if (auto runLoop = IPtr<Linux::IRunLoop>::adopt(queryAs<Linux::IRunLoop>(getComponentHandler())))
        return runLoop;
    return moduleRunLoop();
}

// Called when the handler or the editor's loop changes, as either can change what findRunLoop
// returns.
void NorvaController::retargetTimer()
{
    if (timer_)
        timer_->setRunLoop(findRunLoop().get());
}

tresult NorvaController::setComponentHandler(IComponentHandler* handler)
{
    try {
        // The base class stores the new handler first, because findRunLoop then asks that handler
        // for a run loop. The catch keeps exceptions from crossing the plug-in interface into the
        // host.
        const tresult result = EditControllerEx1::setComponentHandler(handler);
        retargetTimer();
        return result;
    } catch (...) {
        return kInternalError;
    }
}

tresult NorvaController::connect(IConnectionPoint* other)
{
    tresult result = kResultOk;
    try {
        if (!other) {
            result = kInvalidArgument;
        } else if (ComponentBase::getPeer()) {
            // A second connection is refused and the existing peer stays, though the timer below
            // is still started again.
            result = kResultFalse;
        } else {
            result = EditControllerEx1::connect(other);
            if (result == kResultOk) {
                sender_->sendConnected(static_cast<IConnectionPoint*>(this));
                // Other instances may have linked parameters before this one connected. Their
                // shared values go to the host and the processor here, so that the new instance
                // joins with the same values.
                for (LinkedParamTable::Entry& entry : LinkedParamTable::instance().entries()) {
                    if (!entry.isLinked())
                        continue;
                    if (IComponentHandler* handler = getComponentHandler())
                        handler->performEdit(entry.id, entry.load());
                    sendPrivateParamChange(entry.id, entry.load());
                }
            }
        }
        // The timer (re)starts on every call: on the editor's or the host's run loop when one is
        // known, else on a thread of its own.
        if (timer_)
            timer_->stop();
        // The old timer is stopped by now, so this drops a tick it left waiting. The quiet count
        // starts from 0 to give the new connection the full poll rate.
        tickDue_.store(false);
        quietTicks_ = 0;
        timer_ = IPtr<Timer>::adopt(Timer::create(this, kTimerInterval, findRunLoop().get()));
    } catch (...) {
        return kInternalError;
    }
    return result;
}

// The peer is forgotten and the timer stopped before the base class disconnects, so no tick can
// start a poll while the connection is being taken apart.
tresult NorvaController::disconnect(IConnectionPoint* other)
{
    messagePeer_.clear();
    if (timer_) {
        timer_->stop();
        timer_.reset();
    }
    tickDue_.store(false);
    return EditControllerEx1::disconnect(other);
}

void NorvaController::attachEditorRunLoop(Linux::IRunLoop* runLoop)
{
    // The controller takes a share in the loop. A null loop ends the editor's precedence, and
    // retargetTimer then moves the timer to the next one that findRunLoop offers.
    editorRunLoop_ = IPtr<Linux::IRunLoop>::share(runLoop);
    retargetTimer();
}

void NorvaController::setPresetEdited()
{
    // Dependents hear only of the change from unedited to edited, not of each further edit.
    // onConnectedMessage resets the flag.
    if (presetEdited_)
        return;
    presetEdited_ = true;
    tellDependents(kPresetEditedChanged);
}

// Takes every message from the processor: first the handler for its id, then the open pages and
// the clips, and last a tick that has been waiting. Exceptions end here and become an error code
// for the host.
tresult NorvaController::notify(IMessage* raw)
{
    try {
        if (!raw || !raw->getMessageID() || !raw->getAttributes())
            return kResultFalse;
        // Any valid message counts as activity, which keeps the poll at its quick rate or brings
        // it back there.
        noteActivity();
        const VstMessage message(raw);
        if (message.isID("ModMatrixChanged")) {
            ++modMatrixChangeCount_;
            // The shared sources now show which slots are in use, so the claims that
            // findFreeModSlot respects are no longer needed.
            sender_->releaseModSlotClaims();
        } else if (message.isID("ModDestsChanged")) {
            rebuildModDestinationIDs();
        } else if (message.isID("MidiOutputDisplayData")) {
            midiOutputDisplayData_.notify(message);
        } else if (message.isID("PresetEdited")) {
            setPresetEdited();
            setDirty(true);
        } else if (message.isID(msg::kConnected)) {
            onConnectedMessage(message);
        } else if (message.isID("Dialog")) {
            onDialogMessage(message);
        } else if (message.isID(msg::kLFOEdit)) {
            onLFOEdit(message);
        } else if (message.isID(msg::kMIDILearn)) {
            // The clamp comes before the narrowing to 32 bits, so a huge number cannot wrap into a
            // valid controller. Both of its ends, -2 and kNumLearnableControllers, are refused by
            // learnMidiCC, while -1 still unlearns. The last argument is false because the
            // processor already knows.
            int64_t id = 0;
            int64_t controller = 0;
            if (message.getInt(msg::kParamID, id) && message.getInt(msg::kCCNum, controller))
                learnMidiCC(
                    static_cast<ParamID>(id),
                    static_cast<int32_t>(std::clamp<int64_t>(controller, -2, kNumLearnableControllers)),
                    false);
        } else if (message.isID(msg::kMPE)) {
            int64_t enabled = 0;
            if (message.getInt(msg::kMPEEnabled, enabled)) {
                mpeEnabled_ = enabled != 0;
                // The host caches the controller assignments and note expressions, so it has to be
                // asked to read them again.
                raiseRestartFlags(kMidiCCAssignmentChanged | kNoteExpressionChanged);
            }
        } else if (message.isID("NoteToGUI")) {
            onNoteToGUI(message);
        } else if (message.isID("OscLoadError")) {
            onOscLoadError(message);
        } else if (message.isID(msg::kPrivateParamChange)) {
            onPrivateParamChange(message);
        } else if (message.isID("ProcessSetup")) {
            onProcessSetupMessage(message);
        } else if (message.isID("ResetBankSelectCCVal")) {
            // Bank select is controller 0, so that controller's parameter goes back to 0 on each
            // MIDI channel, together with the stored value.
            bankSelectValue_ = 0;
            for (int32_t c = 0; c < kNumMidiChannels; ++c)
                if (Parameter* parameter = parameters.getParameter(makeMidiControllerParamID(c, 0)))
                    parameter->setNormalized(0.0);
        } else if (message.isID("Transport")) {
            onTransportMessage(message);
        } else if (message.isID(msg::kWTOsc)) {
            onWTOsc(message);
        } else if (message.isID("WTUndoAdded")) {
            notifyWTUndoAdded(message);
        } else if (message.isID("DumpSlicesToClip")) {
            onDumpSlicesToClip(message);
        } else if (message.isID("Arp")) {
            // Kept for an arpeggiator page opened later; a block of another size is ignored.
            message.readRecord("ArpNotes", context_.arpHeldNotes);
        }
        // The open pages react to the messages they know; a page may close an editor. A record
        // event reaches them before the recording clip: the end of a take is merged from the
        // recording clip before it empties.
        const auto notifyPages = [this, &message] {
            // The loop runs over a copy because a page may close an editor. Each pointer is looked
            // up in the current list before use, so an editor closed by an earlier one is not
            // called.
            const std::vector<IControllerEditor*> editors = editors_;
            for (IControllerEditor* editor : editors)
                if (std::find(editors_.begin(), editors_.end(), editor) != editors_.end())
                    editor->notifyPages(message);
        };
        const void* record = nullptr;
        uint32_t recordSize = 0;
        // Exactly one of the two notifyPages calls around onClipPlayerMessage runs, and this flag
        // picks which.
        const bool recordEvent = message.getBinary(msg::kClipRecordEvent, record, recordSize);
        if (recordEvent)
            notifyPages();
        onClipPlayerMessage(message);
        if (!recordEvent)
            notifyPages();
        // After this message, so that the answers to the poll come after it.
        catchUpTick();
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

void NorvaController::onConnectedMessage(const VstMessage& message)
{
    // Only live objects of this process are taken; an echo of our own announcement is not.
    if (!messagePeer_.acceptConnected(message))
        return;
    // The processor sends the address of its shared block as an integer, which has a meaning only
    // within one process. The check above has to come first for that reason.
    int64_t shared = 0;
    if (message.getInt(msg::kNorvaDSPSharedData, shared) && shared != 0) {
        const auto* block = reinterpret_cast<const NorvaDSPSharedData*>(static_cast<uintptr_t>(shared));
        // The block is read only after keep has accepted it.
        if (sharedData_.keep(block) && block->status)
            mpeEnabled_ = block->status->mpeEnabled.load(std::memory_order_relaxed) != 0;
    }
    // Both calls work from the shared data, so they follow the lines that store it. They also run
    // when the message brought no block.
    rebindOscillatorProxies();
    rebuildModDestinationIDs();
    // The second number is used twice: as the id of the target parameter here and as the parameter
    // index within "Global" for the processor. The target's present value goes along, or 0 when
    // there is no such parameter.
    const std::pair<ParamID, int32_t> assignments[] = {{kModWheelProxyParamID, 8},
                                                       {kPitchBendProxyParamID, 7}};
    for (const auto& [proxy, index] : assignments) {
        Parameter* target = parameters.getParameter(static_cast<ParamID>(index));
        sender_->sendAutomatableParamAssign("Global", 0, static_cast<int32_t>(proxy), index,
                                            target ? static_cast<float>(target->getNormalized()) : 0.0f);
    }
    // A new connection counts as unedited, and dependents are told only if that is a change.
    if (presetEdited_) {
        presetEdited_ = false;
        tellDependents(kPresetEditedChanged);
    }
}

void NorvaController::onDialogMessage(const VstMessage& message)
{
    DialogRequest request;
    int32_t style = 0;
    // All three fields are needed, so a message with one missing shows nothing. The request is
    // queued here instead of shown, which keeps a dialog from opening in the middle of notify.
    if (!message.getString("Title", request.title) || !message.getString("Message", request.message) ||
        !message.getInt32("DialogStyle", style))
        return;
    request.style = style;
    context_.dialogQueue.push(std::move(request));
}

void NorvaController::queueDialogRequest(const std::string& title, const std::string& message,
                                         DialogRequest::Callback callback)
{
    DialogRequest request;
    request.title = title;
    request.message = message;
    // A callback makes it a question and its absence a plain alert. The style is chosen before the
    // callback is moved away, since a moved-from callback can no longer be tested.
    request.style = callback ? DialogRequest::kQuestion : DialogRequest::kAlert;
    request.callback = std::move(callback);
    context_.dialogQueue.push(std::move(request));
}

void NorvaController::onOscLoadError(const VstMessage& message)
{
    const void* data = nullptr;
    uint32_t size = 0;
    // Only a block of exactly this size is read, so the fixed offsets below stay inside it: status
    // at 0, kind at 4, oscillator at 8 and the path from 12.
    if (!message.getBinary("OscLoadError", data, size) || size != kOscLoadErrorSize || !data)
        return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    int32_t status = 0;
    int32_t kind = 0;
    int32_t osc = 0;
    // memcpy is used because the block need not be aligned for 32-bit reads.
    std::memcpy(&status, bytes, 4);
    std::memcpy(&kind, bytes + 4, 4);
    std::memcpy(&osc, bytes + 8, 4);
    // These two status values put up no dialog.
    if (status == 0 || status == 2)
        return;
    const char* pathBytes = reinterpret_cast<const char*>(bytes + 12);
    // The path may fill its field without a terminator, so the search for its end stops at 1024
    // bytes.
    const std::string path(pathBytes, strnlen(pathBytes, kOscLoadErrorPathSize));
    // Number 3 is the noise oscillator, and the others become letters, 0 giving "Osc A" and 1 "Osc
    // B". The clamp keeps a stray number within A to Z.
    const std::string name = osc == 3 ? std::string("Noise Osc")
                                      : std::string("Osc ") + static_cast<char>('A' + std::clamp(osc, 0, 25));
    std::string title;
    if (kind != 0)
        title = status == 3 ? "Could not load Wavetable into " + name + " Spectral Filter"
                            : "Could not load Sample into " + name;
    else
        title = "Could not load Wavetable into " + name;
    queueDialogRequest(title, "Invalid or unsupported file:\n" + path);
}

// Visits the parameters in all four places that hold them: the host's list, the private list, the
// oscillator type blocks and the effects loaded in the racks. The exempt ids are filtered out
// here, so callers need no test of their own.
template <typename Visit>
void NorvaController::forEachParameter(Visit&& visit)
{
    auto visitContainer = [&](const std::vector<Parameter*>& list) {
        for (Parameter* parameter : list)
            if (!exemptFromRateAndTempo(parameter->getInfo().id))
                visit(parameter);
    };
    visitContainer(parameters.parameters());
    visitContainer(privateParams_.parameters());
    for (ParameterContainer& block : oscTypeParams_)
        visitContainer(block.parameters());
    for (auto& rack : racks_)
        for (ControllerFXRack::Slot& slot : rack->slots())
            if (slot.params)
                visitContainer(slot.params->params());
}

void NorvaController::onProcessSetupMessage(const VstMessage& message)
{
    double rate = 0.0;
    if (message.getFloat("SampleRate", rate) && rate > 0.0) {
        // The rate is kept for effects loaded later, which get it through applyRateAndTempo.
        lastSampleRate_ = rate;
        forEachParameter([rate](Parameter* parameter) {
            if (auto* filter = dynamic_cast<FilterFreqParameter*>(parameter)) {
                filter->setSampleRate(rate);
                // The stored value stays the same but the frequency it stands for may not, so the
                // displays have to be told.
                filter->changed(IDependent::kChanged);
            }
        });
    }
    int64_t latency = 0;
    // Only the presence of the field counts here. The flag makes the host ask for the latency
    // again.
    if (message.getInt("Latency", latency))
        raiseRestartFlags(kLatencyChanged);
}

void NorvaController::onTransportMessage(const VstMessage& message)
{
    double tempo = 0.0;
    // Written as a negated comparison so that NaN is refused along with zero and negative tempos.
    if (!message.getFloat("Tempo", tempo) || !(tempo > 0.0))
        return;
    lastTempo_ = tempo;
    forEachParameter([tempo](Parameter* parameter) {
        if (auto* time = dynamic_cast<TimeParameter*>(parameter)) {
            time->setTempo(tempo);
            time->changed(IDependent::kChanged);
        }
    });
}

// Gives a newly made effect list the last known rate and tempo, which reached the other parameters
// by message before the list existed. A value of 0 means none has arrived yet, and the parameter
// keeps its own default.
void NorvaController::applyRateAndTempo(FXParamList& list)
{
    for (Parameter* parameter : list.params()) {
        if (lastSampleRate_ > 0.0)
            if (auto* filter = dynamic_cast<FilterFreqParameter*>(parameter))
                filter->setSampleRate(lastSampleRate_);
        if (lastTempo_ > 0.0)
            if (auto* time = dynamic_cast<TimeParameter*>(parameter))
                time->setTempo(lastTempo_);
    }
}

void NorvaController::onPrivateParamChange(const VstMessage& message)
{
    PrivateParamChange record;
    if (!message.getPrivateParamChange(record))
        return;
    // One byte longer than the field and filled with zeros, so a name that fills the field still
    // ends in a terminator.
    char name[kRecordNameSize + 1]{};
    std::memcpy(name, record.moduleType, kRecordNameSize);
    ParamID id = makeParamID(name, record.moduleIndex, record.paramIndex);
    // Effect modules that makeParamID does not resolve get their id by arithmetic: module 12,
    // parameter 3 becomes kFXRackEffectParamBase + 12003. The limits keep one module's parameters
    // from running into the next, and "FXRack" is left out because it is the rack and not an
    // effect.
    if (id == kNoParamID && std::strncmp(name, "FX", 2) == 0 && std::strcmp(name, "FXRack") != 0 &&
        record.paramIndex >= 0 && record.paramIndex < 1000 && record.moduleIndex >= 0 &&
        record.moduleIndex < 300)
        id = kFXRackEffectParamBase + static_cast<ParamID>(record.moduleIndex) * 1000 +
             static_cast<ParamID>(record.paramIndex);
    if (id != kNoParamID)
        setParamNormalized(id, record.value);
}

void NorvaController::onNoteToGUI(const VstMessage& message)
{
    int64_t note = 0;
    int64_t state = 0;
    if (!message.getInt(msg::kNoteNum, note) || !message.getInt("State", state))
        return;
    // State 2 is not a held note: its number is compared with the rockers, and a match steps to
    // the neighbouring file.
    if (state == 2) {
        for (int32_t rocker = 0; rocker < kNumRockers; ++rocker)
            if (rockerNumber(rocker) == note)
                browseAdjacentFile(rocker);
        return;
    }
    // heldNotes is indexed by the note number, so only the MIDI range 0 to 127 may pass.
    if (note < 0 || note > 127)
        return;
    context_.heldNotes.set(static_cast<size_t>(note), state != 0);
}

void NorvaController::onWTOsc(const VstMessage& message)
{
    int64_t osc = 0;
    int64_t tables = 0;
    if (!message.getInt(msg::kOscID, osc) || !message.getInt("NumTables", tables))
        return;
    // Only oscillators 0 to 2 have a table position, and a maximum below 1 would leave the scale
    // without a range.
    if (osc < 0 || osc > 2 || tables < 1)
        return;
    auto* position = dynamic_cast<ScaledParameter*>(
        getParameterObject(kWTTablePositionBase + static_cast<ParamID>(osc) * 1000));
    // With the number of tables unchanged the method stops here, which spares the displays a
    // needless redraw.
    if (!position || position->getMax() == static_cast<double>(tables))
        return;
    // The scale's top follows the number of tables, so with 64 tables the plain position runs up
    // to 64.
    position->setMax(static_cast<double>(tables));
    position->changed(IDependent::kChanged);
}

void NorvaController::onLFOEdit(const VstMessage& message)
{
    int64_t lfo = 0;
    int64_t updateGraph = 0;
    int64_t type = 0;
    if (!message.getInt(msg::kLFOID, lfo) || !message.getInt(msg::kUpdateGraph, updateGraph) ||
        !message.getInt("LFOType", type))
        return;
    // The LFO number indexes two arrays below, so it is checked first. Other LFO types, and edits
    // that do not touch the graph, leave the copied path alone.
    if (lfo < 0 || lfo >= ControllerContext::kNumLFOs || updateGraph == 0 || type != 1)
        return;
    // The processor applied the path on this thread; the pages read the copy.
    if (const NorvaDSPSharedData* shared = getDSPSharedData())
        if (const LFOState* state = shared->lfoModules[static_cast<size_t>(lfo)])
            context_.lfoPaths[static_cast<size_t>(lfo)] = state->path;
}

void NorvaController::notifyWTUndoAdded(const VstMessage& message)
{
    int64_t count = 0;
    if (!message.getInt("Count", count) || count < 1)
        return;
    // The actions keep this plain pointer, so the sender has to live as long as they stay in the
    // undo manager.
    const DSPMessageSender* sender = sender_.get();
    // Each reported edit becomes its own action, so three edits in one message take three undo
    // steps.
    for (int64_t i = 0; i < count; ++i)
        undoManager_.addLambdaAction([sender] { sender->sendPerformWTEditAction(1004, -1, 0.0f, nullptr); },
                                     [sender] { sender->sendPerformWTEditAction(1003, -1, 0.0f, nullptr); });
}

void NorvaController::onClipPlayerMessage(const VstMessage& message)
{
    // A report about one clip slot goes to that slot's clip: play states, and a copy that refused
    // an edit and wants the whole clip again.
    int32_t slot = -1;
    if (!message.getInt32(msg::kClipID, slot))
        return;
    ControllerClipBase* clip = nullptr;
    // The recording clip is held apart from the bank, under a slot number of its own. The
    // arpeggiator's clips are numbered in a separate bank, so the message id decides which bank
    // the slot refers to.
    if (message.isID(msg::kClipPlayer))
        clip = slot == ControllerMidiClip::kRecordingSlot ? recordingClip_.get() : midiClipBank_->clip(slot);
    else if (message.isID("Arp"))
        clip = arpClipBank_->clip(slot);
    // No clip is found for a message with another id or for a slot without one.
    if (clip)
        clip->onMessage(message);
}

void NorvaController::onTimer(Timer* /*timer*/)
{
    // Host calls and messages to the processor stay on the host's UI thread: a run loop's tick
    // comes there, a tick of the timer's own thread waits for the host's next call.
    if (onUIThread())
        tick();
    else
        tickDue_.store(true, std::memory_order_release);
}

void NorvaController::catchUpTick()
{
    // A waiting tick is put off while a restart is being gathered or a parameter is being edited,
    // so the poll's answers do not arrive in the middle of either. The flag stays set, and a later
    // call catches up.
    if (!tickDue_.load(std::memory_order_acquire) || !onUIThread() || restartScope_ || currentEdit_ ||
        !beingEdited_.empty())
        return;
    tick();
}

void NorvaController::tick()
{
    // The poll's answers arrive through notify while this runs; a tick falling due meanwhile
    // waits for the host's next call rather than running inside this one.
    if (ticking_)
        return;
    // The destructor clears the flag on every way out, exceptions included. Otherwise one failed
    // tick would block all that follow.
    struct TickScope
    {
        bool& flag;
        explicit TickScope(bool& f) : flag(f) { flag = true; }
        ~TickScope() { flag = false; }
    } scope(ticking_);
    // Cleared before the work starts, so a tick that falls due during it sets the flag again and
    // is not lost.
    tickDue_.store(false, std::memory_order_relaxed);
    sender_->sendPollForMessages();
    if (const NorvaDSPSharedData* shared = sharedData_.get(); shared && shared->status) {
        // The comparison holds only if the processor stamps lastProcessTime with the same clock in
        // the same unit. A gap of more than one second counts as stalled.
        const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
        const bool stalled =
            now - shared->status->lastProcessTime.load(std::memory_order_relaxed) > kStallNanoseconds;
        if (Parameter* parameter = uiParams_.getParameter(kProcessingStalledParamID))
            parameter->setNormalized(stalled ? 1.0 : 0.0);
    }
    takeStartupScan();
    UpdateHandler::instance().processDeferredUpdates();
    // Comes last, so that activity noted while the poll's answers came in counts towards this
    // tick.
    pacePoll();
}

void NorvaController::noteActivity()
{
    // The flag is set on any thread, but the interval is changed only on the UI thread. Elsewhere
    // the flag waits until pacePoll reads it at the next tick.
    activity_.store(true, std::memory_order_relaxed);
    if (!timer_ || timer_->getInterval() == kTimerInterval || !onUIThread())
        return;
    quietTicks_ = 0;
    timer_->setInterval(kTimerInterval);
}

bool NorvaController::engineSounds() const
{
    const NorvaDSPSharedData* shared = sharedData_.get();
    return shared && shared->status && shared->status->sounding.load(std::memory_order_relaxed) != 0;
}

// True once enough ticks in a row were quiet and the engine is silent. The engine is asked again
// here because it may have started since the last tick.
bool NorvaController::displaysAtRest() const
{
    return timer_ && quietTicks_ >= kQuietTicksBeforeIdle && !engineSounds();
}

void NorvaController::pacePoll()
{
    if (!timer_)
        return;
    // The exchange stands first so that it runs on every tick. Behind another condition it could
    // be skipped, and old activity would count again later.
    const bool active = activity_.exchange(false, std::memory_order_relaxed) || !beingEdited_.empty() ||
                        isStartupScanRunning() || engineSounds();
    // The count stops at the limit, so it cannot overflow, and a single active tick sets it back
    // to 0 and restores the quick rate.
    quietTicks_ = active ? 0 : std::min(quietTicks_ + 1, kQuietTicksBeforeIdle);
    timer_->setInterval(quietTicks_ < kQuietTicksBeforeIdle ? kTimerInterval : kIdleTimerInterval);
}

bool NorvaController::isStartupScanRunning() const
{
    // A wait of zero seconds only asks for the state and does not block. An invalid future means
    // no scan was started or its result was already taken, and neither counts as running.
    return startupScan_.valid() &&
           startupScan_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void NorvaController::takeStartupScan()
{
    if (!startupScan_.valid() || isStartupScanRunning())
        return;
    // get leaves the future invalid, so the rest of this method runs once for each scan.
    startupScan_.get();
    MenuData& presets = *context_.fileMenus.presets;
    if (selectedPresetPath_.empty()) {
        presets.clearSelection(false);
        return;
    }
    // The shared lock is held just long enough to see whether the scan listed anything. It is
    // released before the selection, so that selectPath does not run under it.
    std::shared_lock lock(presets.shared().lock);
    const bool listed = !presets.shared().entries.empty();
    lock.unlock();
    if (listed)
        presets.selectPath(nullptr, selectedPresetPath_.c_str(), false, false);
}
