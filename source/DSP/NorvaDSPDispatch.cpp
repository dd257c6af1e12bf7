// The dispatch of controller messages: notify's entry checks, the table of message ids with how
// each is handled, and the tail that drains the inbound queue and reports a changed sound.
#include "source/DSP/NorvaDSP.h"

#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Modules/Clips/LoadedNotes.h"

#include <string_view>

using namespace vst3;

// Finds a message's row by its id, calls the member handler the row names, and then acts on the
// MessageOutcome that the handler filled in. The row and the outcome together decide the two
// follow-ups in notify: draining the inbound queue on the calling thread, and telling the
// controller that the preset was edited. Lookup, handler and follow-ups all run under
// messageThreads_, which is recursive, so a handler may cause another notify on the same thread. A
// handler that throws leaves the message lock at the depth it had before the call.
struct NorvaDSP::MessageRow
{
    // A view, so that finding a row compares lengths first instead of measuring every id.
    std::string_view id;
    MessageHandling handling;
    // Always still gives way to outcome.ignored, AsHandlerSays also needs outcome.edited, and
    // Never sends no report whatever the handler sets.
    MessageEdited edited;
    // WhenQueued is a permission, not an order: the handler must also set outcome.queued, and
    // processing_ must be off.
    MessageDrain drain;
    void (NorvaDSP::*handle)(const VstMessage& message, MessageOutcome& outcome);
};

std::span<const NorvaDSP::MessageRow> NorvaDSP::messageTable()
{
    using H = MessageHandling;
    using E = MessageEdited;
    using D = MessageDrain;
    // Static storage keeps the returned span, and the row pointers that findMessageRow hands out,
    // valid after the call.
    static constexpr MessageRow kRows[] = {
        {msg::kPollForMessages, H::AtOnce, E::Never, D::Never, &NorvaDSP::onPollForMessages},
        {msg::kAddToJson, H::AtOnce, E::Never, D::Never, &NorvaDSP::onAddToJson},
        {msg::kAutomatableParamAssign, H::Queued, E::AsHandlerSays, D::WhenQueued,
         &NorvaDSP::onAutomatableParamAssign},
        {msg::kClearMIDIMap, H::AtOnce, E::Never, D::Never, &NorvaDSP::onClearMIDIMap},
        {msg::kClipEditAction, H::Queued, E::Always, D::WhenQueued, &NorvaDSP::onClipEditAction},
        {msg::kClipEvent, H::Queued, E::Never, D::WhenQueued, &NorvaDSP::onClipEvent},
        {msg::kClipLoadData, H::Queued, E::AsHandlerSays, D::WhenQueued, &NorvaDSP::onClipLoadData},
        {msg::kClipPlayer, H::Queued, E::Never, D::Never, &NorvaDSP::onClipPlayer},
        {msg::kConnected, H::AtOnce, E::Never, D::Never, &NorvaDSP::onConnected},
        {msg::kConsolidateContent, H::AtOnce, E::Never, D::Never, &NorvaDSP::onConsolidateContent},
        {msg::kConvertOscType, H::UnderLock, E::AsHandlerSays, D::Never, &NorvaDSP::onConvertOscType},
        {msg::kCurveEdit, H::AtOnce, E::AsHandlerSays, D::Never, &NorvaDSP::onCurveEdit},
        {msg::kFilterPZs, H::AtOnce, E::Never, D::Never, &NorvaDSP::onFilterPZs},
        {msg::kFXRackMessage, H::UnderLock, E::Always, D::Never, &NorvaDSP::onFXRackMessage},
        {msg::kGetEmbedInfo, H::AtOnce, E::Never, D::Never, &NorvaDSP::onGetEmbedInfo},
        {msg::kInputCapture, H::UnderLock, E::Always, D::Never, &NorvaDSP::onInputCapture},
        {msg::kInitModule, H::UnderLock, E::AsHandlerSays, D::Never, &NorvaDSP::onInitModule},
        {msg::kLoadJson, H::AtOnce, E::AsHandlerSays, D::Never, &NorvaDSP::onLoadJson},
        {msg::kLFOEdit, H::AtOnce, E::Always, D::Never, &NorvaDSP::onLFOEdit},
        {msg::kLFOPointModAssignmentAction, H::Queued, E::Always, D::WhenQueued,
         &NorvaDSP::onLFOPointModAssignmentAction},
        {msg::kLFOToNoiseOsc, H::UnderLock, E::Always, D::Never, &NorvaDSP::onLFOToNoiseOsc},
        {msg::kLoadIR, H::AtOnce, E::Never, D::Never, &NorvaDSP::onLoadIR},
        {msg::kLoadSpectralFilterTable, H::UnderLock, E::AsHandlerSays, D::Never,
         &NorvaDSP::onLoadSpectralFilterTable},
        {msg::kLoadTable, H::UnderLock, E::AsHandlerSays, D::Never, &NorvaDSP::onLoadTable},
        {msg::kLockMessage, H::AtOnce, E::Always, D::Never, &NorvaDSP::onLockMessage},
        {msg::kMasterOpClip, H::AtOnce, E::Never, D::Never, &NorvaDSP::onMasterOpClip},
        {msg::kMeteringFlags, H::AtOnce, E::Never, D::Never, &NorvaDSP::onMeteringFlags},
        {msg::kMIDILearn, H::Queued, E::Never, D::WhenQueued, &NorvaDSP::onMIDILearn},
        {msg::kModMatrix, H::UnderLock, E::Always, D::Never, &NorvaDSP::onModMatrix},
        {msg::kMPE, H::AtOnce, E::Never, D::Never, &NorvaDSP::onMPE},
        {msg::kNoteFromGUI, H::EditorNotes, E::Never, D::Never, &NorvaDSP::onNoteFromGUI},
        {msg::kPerformWTEditAction, H::UnderLock, E::AsHandlerSays, D::Never,
         &NorvaDSP::onPerformWTEditAction},
        {msg::kPitchQuantizer, H::AtOnce, E::Never, D::Never, &NorvaDSP::onPitchQuantizer},
        {msg::kPrivateParamChange, H::Queued, E::AsHandlerSays, D::WhenQueued,
         &NorvaDSP::onPrivateParamChange},
        {msg::kProcessWTBuffer, H::UnderLock, E::AsHandlerSays, D::Never, &NorvaDSP::onProcessWTBuffer},
        {msg::kProcessWTMakeUndo, H::UnderLock, E::Never, D::Never, &NorvaDSP::onProcessWTMakeUndo},
        {msg::kProcessWTReorderTables, H::UnderLock, E::AsHandlerSays, D::Never,
         &NorvaDSP::onProcessWTReorderTables},
        {msg::kReplaceMultisample, H::AtOnce, E::Never, D::Never, &NorvaDSP::onReplaceMultisample},
        {msg::kResetCompClip, H::AtOnce, E::Never, D::Never, &NorvaDSP::onResetCompClip},
        {msg::kRetriggerActiveArpClip, H::Queued, E::Never, D::Never, &NorvaDSP::onRetriggerActiveArpClip},
        {msg::kSampleEdit, H::UnderLock, E::Never, D::Never, &NorvaDSP::onSampleEdit},
        {msg::kScalarCurve, H::AtOnce, E::Always, D::Never, &NorvaDSP::onScalarCurve},
        {msg::kSetEmbedContent, H::AtOnce, E::Never, D::Never, &NorvaDSP::onSetEmbedContent},
        {msg::kSetSliceMarkers, H::UnderLock, E::Never, D::Never, &NorvaDSP::onSetSliceMarkers},
        {msg::kSetWTStartPhases, H::UnderLock, E::Never, D::Never, &NorvaDSP::onSetWTStartPhases},
        {msg::kSwapModules, H::UnderLock, E::Always, D::Never, &NorvaDSP::onSwapModules},
        {msg::kTuning, H::AtOnce, E::Never, D::Never, &NorvaDSP::onTuning},
        // Structural copies and offline renders.
        {msg::kCopyOsc, H::UnderLock, E::Always, D::Never, &NorvaDSP::onCopyOsc},
        {msg::kOfflineRender, H::UnderLock, E::AsHandlerSays, D::Never, &NorvaDSP::onOfflineRender},
        {msg::kWTOsc, H::AtOnce, E::Never, D::Never, &NorvaDSP::onWTOsc},
    };
    return kRows;
}

// Scans the table in order and returns the first match, so a second row with the same id would
// never be reached. An unknown id gives null, which notify answers with kInvalidArgument.
const NorvaDSP::MessageRow* NorvaDSP::findMessageRow(std::string_view id)
{
    for (const MessageRow& row : messageTable())
        if (id == row.id)
            return &row;
    return nullptr;
}

std::vector<const char*> NorvaDSP::messageIds()
{
    std::vector<const char*> ids;
    // data() drops the view's length, so a caller that reads these pointers as C strings needs
    // every id in the table to end in a null character.
    for (const MessageRow& row : messageTable())
        ids.push_back(row.id.data());
    return ids;
}

// No exception leaves the call: the host's thread sees a refused message instead.
tresult NorvaDSP::notify(IMessage* raw)
try {
    // Handlers read the module set and the matrix, which a state load on another thread replaces.
    std::lock_guard<std::recursive_mutex> threads(messageThreads_);
    // This and the sweep below come before the checks on raw, so they also run for a message that
    // is then refused.
    collectAppliedMessages();
    // Notes of clips that nothing plays or edits any more are freed here, off the audio thread.
    loadedNotes().sweepIfLetGo();
    // A message without an id or attributes is refused here, before the lookup and the handlers
    // use them. The result differs from that of a well-formed message with an unknown id.
    if (!raw || !raw->getMessageID() || !raw->getAttributes())
        return kResultFalse;
    const VstMessage message(raw);
    const MessageRow* row = findMessageRow(raw->getMessageID());
    if (!row)
        return kInvalidArgument;

    MessageOutcome outcome;
    // The depth this thread already held, so that the catch below undoes only what this handler
    // took. If an outer handler holds the lock at depth 1 and a nested one raises it to 3 before
    // throwing, two releases bring it back to 1 and the outer hold survives.
    const int32_t depthBefore = holdsMessageLock() ? messageLockDepth_ : 0;
    try {
        (this->*row->handle)(message, outcome);
    } catch (...) {
        // A handler applies its change whole or not at all; a lock it took is given back.
        while (holdsMessageLock() && messageLockDepth_ > depthBefore)
            releaseMessageLock();
        return kResultFalse;
    }
    // A direct answer, as onPollForMessages gives, skips both the drain and the edit report, and
    // so does an invalid argument.
    if (outcome.direct || outcome.result == kInvalidArgument)
        return outcome.result;

    // The drain comes before the edit report, so that with processing off the queued change has
    // been worked through when PresetEdited goes out. While processing_ is set, the queue is left
    // alone here.
    if (row->drain == MessageDrain::WhenQueued && outcome.queued && !processing_.load())
        drainInboundNow();
    // For example, a handler that sets both edited and ignored reports nothing under either Always
    // or AsHandlerSays.
    const bool edited = row->edited == MessageEdited::Always          ? !outcome.ignored
                        : row->edited == MessageEdited::AsHandlerSays ? outcome.edited && !outcome.ignored
                                                                      : false;
    if (edited)
        OutgoingMessage(this, "PresetEdited").send();
    return outcome.result;
} catch (...) {
    // Catches what is thrown outside the inner try, such as by the sweep, the drain or the send.
    // The lock guard is already destroyed when this runs, so messageThreads_ is free again.
    return kResultFalse;
}

// Works through the inbound queue on the calling thread, with processFlag_ held either by an outer
// handler or by this call.
void NorvaDSP::drainInboundNow()
{
    // Nested inside a handler that holds the lock, this thread owns the flag already.
    if (holdsMessageLock()) {
        processPendingMessages();
        return;
    }
    // The scope holds the flag for the whole drain and gives it back even if a pending message
    // throws.
    ScopedSpinLock lock(processFlag_);
    processPendingMessages();
}

// --- connection and polling ------------------------------------------------------------------------

void NorvaDSP::onPollForMessages(const VstMessage&, MessageOutcome& outcome)
{
    answerPollForMessages();
    outcome.direct = true;
}

void NorvaDSP::onConnected(const VstMessage& message, MessageOutcome&)
{
    // Only used to test that the attribute is present. The peer reads the message itself, and a
    // message without the attribute clears the peer.
    int64_t address = 0;
    if (!message.getInt(msg::kIConnectionPoint, address))
        messagePeer_.clear();
    else
        messagePeer_.acceptConnected(message);
    // Sent in both cases, and only after the peer has been set or cleared.
    sendConnected();
}
