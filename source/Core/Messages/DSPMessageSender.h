// Builds and sends every message by which the controller and its editor pages change the
// processor beyond plain host parameters. Integer arguments travel sign-extended to 64 bits,
// flags as 0 or 1 and floats widened to double. Because the two sides deliver directly once
// connected, the processor has handled a message when its operation returns.
#pragma once

#include "source/Core/Messages/MessageRecords.h"
#include "source/Core/Messages/OutgoingMessage.h"

#include "sdk/vst3/componentbase.h"

#include <nlohmann/json.hpp>

#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

// The caller's list of {byte count, embedded} pairs that "GetEmbedInfo" fills.
using EmbedInfoList = std::vector<std::pair<int64_t, bool>>;

// An object whose ownership goes to the receiver when it claims the object's address.
using HandOverObject = std::unique_ptr<void, void (*)(void*)>;
template <typename T>
HandOverObject makeHandOver(std::unique_ptr<T> object)
{
    return HandOverObject(object.release(), [](void* raw) { delete static_cast<T*>(raw); });
}

class DSPMessageSender
{
public:
    enum class ModMatrixField
    {
        Source,
        AuxSource,
        Destination
    };

    explicit DSPMessageSender(vst3::ComponentBase* sender)
        : sender_(sender), peers_(OutgoingMessage::peerProviderOf(sender))
    {}
    template <PeerProvidingSender Sender>
    explicit DSPMessageSender(Sender* sender) : sender_(sender), peers_(sender)
    {}

    // Connection and polling.
    void sendConnected(vst3::IConnectionPoint* ownConnectionPoint) const;
    void sendPollForMessages() const;

    // Modules.
    void sendInitModule(std::string_view moduleType, int32_t moduleID) const;
    void sendSetEmbedContent(std::string_view moduleType, int32_t moduleID, bool embed) const;
    void sendAutomatableParamAssign(std::string_view moduleType, int32_t moduleID, int32_t automatableParamID,
                                    int32_t moduleParamID, float normalizedValue) const;
    void sendSwapModules(int32_t moduleID, int32_t otherID) const;
    // True when the processor's notify answered kResultOk.
    bool sendPrivateParamChange(std::string_view moduleType, int32_t moduleIndex, int32_t paramIndex,
                                float normalizedValue, uint8_t owner) const;
    void sendLockMessage(int32_t kind, std::string_view moduleType, int32_t moduleIndex, int32_t paramIndex,
                         uint8_t owner) const;

    // MIDI learn, notes and MPE.
    void sendClearMIDIMap() const;
    void sendMIDILearnTag(int32_t tag) const;
    void sendMIDILearnCC(int32_t paramID, int32_t ccNumber) const;
    void sendNoteFromGUI(int32_t note, int32_t oldNote, float velocity, int32_t destination) const;
    void sendMPEEnabled(bool enabled) const;
    void sendMPEConfig(int32_t config) const;
    void sendMPEBendRange(int32_t semitones) const;

    // JSON snapshots: the value travels by address and is read or filled during the send.
    void sendAddToJson(std::string_view moduleType, int32_t moduleID, int32_t shapeID, bool noID,
                       nlohmann::json& out, const char* dataType) const;
    // The module's own state as CBOR bytes (the encoding of null when nothing was delivered).
    std::vector<uint8_t> sendAddToJsonAsCbor(std::string_view moduleType, int32_t moduleID, bool noID) const;
    void sendLoadJson(std::string_view moduleType, int32_t moduleID, int32_t shapeID, const char* dataType,
                      const nlohmann::json& json, bool clearBuffers) const;
    // Invalid CBOR is sent as a discarded value instead of throwing.
    void sendLoadJsonFromCbor(std::string_view moduleType, int32_t moduleID, const char* dataType,
                              std::span<const uint8_t> cbor, bool customEdited) const;

    // Wavetables.
    // The selection is sent only when there is one.
    void sendPerformWTEditAction(int32_t action, int32_t oscID, float value,
                                 const RecordBytes<record_size::kWTEditorSelection>* selection) const;
    void
    sendProcessWTBuffer(int32_t action, int32_t oscID, int32_t destTable,
                        std::span<const float, record_size::kWavetableFrame / sizeof(float)> frame) const;
    void sendProcessWTReorderTables(int32_t oscID, int32_t srcTable, int32_t destTable) const;
    void sendSetWTStartPhases(int32_t oscID, std::span<const double> phases, bool changeMode) const;
    void sendProcessWTMakeUndo(int32_t oscID, bool saveAll) const;
    void sendInputCapture(int32_t mode, int32_t splitLength) const;
    void sendWTOsc(int32_t oscID, const char* path) const;

    // Oscillator content.
    void sendConvertOscType(int32_t oscID, int32_t oscType, int32_t loadType) const;
    void sendCopyOsc(int32_t srcOsc, int32_t destOsc, bool duplicateMods) const;
    // subTableOrLength travels as "SubTable" with load type 7 and as "ForceTableLength" with 8.
    void sendLoadTable(int32_t oscType, int32_t oscID, const char* path, int32_t loadType,
                       bool selectTableFromPath, bool embed, bool loadSliceMarkers, bool loadLoop,
                       int32_t subTableOrLength) const;
    void sendLoadSpectralFilterTable(int32_t oscID, const char* path, bool embed) const;
    void sendSetSliceMarkers(int32_t oscID, std::span<const double> markers) const;
    void sendReplaceMultisample(int32_t oscID, const char* oldPath, const char* path) const;
    void sendConsolidateContent() const;
    // The processor appends to the list during the send.
    void sendGetEmbedInfo(EmbedInfoList& list) const;

    // Sample edits.
    void sendSampleEdit(int32_t oscID) const;
    void sendSampleEditTrim(int32_t oscID) const;
    void sendSampleEditTrimHeadTail(int32_t oscID, int32_t headFrames, int32_t tailFrames) const;
    void sendSampleEditNormalize(int32_t oscID) const;
    void sendSampleEditGain(int32_t oscID, double gain) const;
    void sendSampleEditFadeEdges(int32_t oscID, int32_t fadeEdges) const;
    void sendSampleEditReversed(int32_t oscID, bool reversed) const;

    // LFOs and curves.
    void sendLFOEditCurve(int32_t lfoID, RecordBytes<record_size::kLFOCurveData> curve) const;
    void sendLFOEditPath(int32_t lfoID, RecordBytes<record_size::kLFOPathData> path) const;
    void sendLFOEditFromOscillator(int32_t lfoID, int32_t oscID) const;
    void sendLFOToNoiseOsc(int32_t oscID, int32_t lfoID, bool initParams) const;
    void sendLFOPointModAssignmentAction(RecordBytes<record_size::kLFOPointModAssignmentAction> action) const;
    // Action 4: the whole list (an LFOPointModList) goes over; the processor owns it once claimed.
    void sendLFOPointModList(HandOverObject list) const;
    void sendScalarCurve(int32_t curveID, RecordBytes<record_size::kScalarCurve> curve) const;
    void sendScalarCurveInit(int32_t curveID, int32_t init) const;
    void sendScalarCurveLegato(int32_t curveID, bool legato) const;
    void sendCurveEdit(std::string_view moduleType, int32_t moduleID, int32_t shapeID) const;
    void sendCurveEditData(std::string_view moduleType, int32_t moduleID, int32_t shapeID,
                           RecordBytes<record_size::kLFOCurveData> curve) const;
    void sendCurveEditUpdateGraph(std::string_view moduleType, int32_t moduleID, int32_t shapeID) const;

    // Modulation matrix.
    void sendModMatrixAssign(int32_t slot, int32_t srcID, int32_t auxID, int32_t destID) const;
    void sendModMatrixValue(int32_t slot, ModMatrixField field, int32_t value) const;
    void sendModMatrixMove(int32_t slot, int32_t targetSlot) const;
    void sendModMatrixSort(bool sort) const;
    void sendModMatrixInit(int32_t init) const;
    // Slots given a routing through this sender since the processor last reported a changed
    // matrix ("ModMatrixChanged", answered at the next poll). A search for a free slot passes them
    // over, so that the steps of one operation never take the same slot twice, even where a step
    // cleared a slot the processor already shows as free.
    bool isModSlotClaimed(int32_t slot) const;
    void releaseModSlotClaims() const { claimedModSlots_.reset(); }

    // Filters and effects.
    void sendFilterPZs(std::string_view moduleType, int32_t moduleID, int32_t shapeID) const;
    void sendFilterPZsData(std::string_view moduleType, int32_t moduleID, int32_t shapeID,
                           RecordBytes<record_size::kVellFilterPZData> data) const;
    // moduleState, when given, is the state of the effect to insert.
    void sendFXRackInsert(int32_t rack, int32_t position, int32_t effectType, bool updateLatency,
                          const nlohmann::json* moduleState) const;
    void sendFXRackRemove(int32_t rack, int32_t position, bool updateLatency) const;
    void sendFXRackMessageKind2(int32_t srcRack, int32_t srcPosition, int32_t destRack, int32_t destPosition,
                                bool updateLatency) const;
    // rack -1 refreshes all three racks.
    void sendFXRackMessageKind3(int32_t rack) const;
    void sendLoadIR(int32_t moduleID, const char* path, bool embed) const;
    void sendResetCompClip(int32_t moduleID) const;

    // Tuning.
    void sendClearTuning() const;
    void sendTuningFile(const char* path) const;
    void sendLockTuning(bool locked) const;

    // Clips and the arpeggiator. The clip goes to the processor when it claims it; otherwise
    // it is freed when the send returns.
    void sendClipLoadData(ClipLoadData record, HandOverObject clip) const;
    void sendClipEditAction(RecordBytes<record_size::kMidiClipEditAction> action) const;
    // Sends a clip edit action with its payload object (a note holder or a point list) offered to
    // the receiver; once the receiver has claimed the payload it owns it and the action forgets it.
    // False when the message could not be delivered or its payload was left unclaimed.
    template <typename Action>
    requires requires(Action& a, typename Action::WireBytes& bytes)
    {
        a.payload();
        a.releasePayload();
        a.encode(bytes, int64_t{0});
    }
    bool sendClipEditAction(Action& action) const
    {
        typename Action::WireBytes bytes;
        OutgoingMessage out = message(msg::kClipEditAction);
        const auto payload = action.payload();
        action.encode(bytes, payload.object ? out.offerAddress(payload.object, payload.kind) : 0);
        const bool sent =
            out.setBinary(msg::kClipEditAction, bytes.data(), static_cast<uint32_t>(bytes.size())).send();
        if (!payload.object)
            return sent;
        if (!out.wasClaimed(payload.object))
            return false;
        action.releasePayload();
        return sent;
    }
    void sendClipEvent(RecordBytes<record_size::kClipEvent> event) const;
    void sendClipPlayerRecordingClip(int32_t clipID) const;
    void sendClipPlayerRecordingParamDest(int32_t destination) const;
    void sendClipPlayerRecordEvent(int32_t clipID, int32_t lane, double position, double value) const;
    void sendRetriggerActiveArpClip() const;
    void sendPitchQuantizerLearn(bool learning, bool assign) const;

    // Output and rendering.
    void sendMeteringFlags(int32_t flags) const;
    void sendMasterOpClip() const;
    void sendOfflineRenderLFO(int32_t oscID, int32_t lfoID) const;
    void sendOfflineRenderOscillator(int32_t oscID, bool stereo) const;
    void sendOfflineRenderFile(const char* path) const;

private:
    OutgoingMessage message(const char* id) const { return OutgoingMessage(sender_, peers_, id); }
    // A message with "ModuleTypeString", "ModuleID" and "ShapeID".
    OutgoingMessage moduleMessage(const char* id, std::string_view moduleType, int32_t moduleID,
                                  int32_t shapeID) const;
    template <size_t Size>
    void sendRecord(const char* id, const char* key, RecordBytes<Size> bytes) const;

    vst3::ComponentBase* sender_;
    IVstMessagePeerProvider* peers_;
    mutable std::bitset<64> claimedModSlots_;
};
