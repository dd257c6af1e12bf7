/*
 * Turns calls into messages: a sender method starts one with message() or moduleMessage(), adds
 * attributes and sends it before returning. Payloads travel as plain values, as fixed-size binary
 * records, or as addresses tagged with an AddressKind that the receiver must claim. Several
 * methods share one message id and differ only in the keys they set, so leaving a key out is part
 * of the meaning. Ownership moves in two places, the clip and the LFO point list, and only once
 * the receiver has claimed the object. The marks of assigned modulation slots are the only state
 * kept here between calls.
 */
#include "source/Core/Messages/DSPMessageSender.h"

#include "source/Core/Messages/MessageIds.h"
#include "source/Core/State/VellJson.h"

namespace {

int64_t flag(bool value)
{
    return value ? 1 : 0;
}

// The product must stay below 2^32, since the cast drops higher bits. For example, 2,048 floats of
// 4 bytes give 8,192.
uint32_t byteSize(size_t count, size_t elementSize)
{
    return static_cast<uint32_t>(count * elementSize);
}

}  // namespace

using namespace msg;

// Common head of the messages that address a module. It is returned unsent so that the caller can
// append its own attributes. Callers that have no shape pass -1, so the shape key is present in
// these messages too.
OutgoingMessage DSPMessageSender::moduleMessage(const char* id, std::string_view moduleType, int32_t moduleID,
                                                int32_t shapeID) const
{
    OutgoingMessage out = message(id);
    out.setModuleTypeString(moduleType).setInt(kModuleID, moduleID).setInt(kShapeID, shapeID);
    return out;
}

// For messages whose whole content is one record. Size is deduced from the argument's type, so the
// byte count cannot disagree with the array that is passed.
template <size_t Size>
void DSPMessageSender::sendRecord(const char* id, const char* key, RecordBytes<Size> bytes) const
{
    message(id).setBinary(key, bytes.data(), byteSize(Size, 1)).send();
}

// This offers the address for the one message only. A receiver that stores it in a KeptAddress
// succeeds only if the object was also registered with registerLive as a ConnectionPoint.
void DSPMessageSender::sendConnected(vst3::IConnectionPoint* ownConnectionPoint) const
{
    message(kConnected)
        .setAddress(kIConnectionPoint, ownConnectionPoint, AddressKind::ConnectionPoint)
        .send();
}

void DSPMessageSender::sendPollForMessages() const
{
    message(kPollForMessages).send();
}

void DSPMessageSender::sendInitModule(std::string_view moduleType, int32_t moduleID) const
{
    moduleMessage(kInitModule, moduleType, moduleID, -1).send();
}

void DSPMessageSender::sendSetEmbedContent(std::string_view moduleType, int32_t moduleID, bool embed) const
{
    moduleMessage(kSetEmbedContent, moduleType, moduleID, -1).setInt(kEmbedContent, flag(embed)).send();
}

void DSPMessageSender::sendAutomatableParamAssign(std::string_view moduleType, int32_t moduleID,
                                                  int32_t automatableParamID, int32_t moduleParamID,
                                                  float normalizedValue) const
{
    moduleMessage(kAutomatableParamAssign, moduleType, moduleID, -1)
        .setInt(kAutomatableParamID, automatableParamID)
        .setInt(kModuleParamID, moduleParamID)
        .setFloat(kParamValue, normalizedValue)
        .send();
}

void DSPMessageSender::sendSwapModules(int32_t moduleID, int32_t otherID) const
{
    message(kSwapModules).setInt(kModuleID, moduleID).setInt(kOtherID, otherID).send();
}

// The module type goes inside the record instead of a separate attribute, and one constant serves
// as both message id and key. The result is that of send(), which the other senders drop.
bool DSPMessageSender::sendPrivateParamChange(std::string_view moduleType, int32_t moduleIndex,
                                              int32_t paramIndex, float normalizedValue, uint8_t owner) const
{
    PrivateParamChange record;
    record.moduleIndex = moduleIndex;
    record.paramIndex = paramIndex;
    record.value = normalizedValue;
    record.owner = owner;
    copyRecordName(moduleType, record.moduleType);
    return message(kPrivateParamChange).setBinary(kPrivateParamChange, &record, sizeof record).send();
}

// Built like the private parameter change, with the kind of lock operation inside the record, so
// the message needs no further keys.
void DSPMessageSender::sendLockMessage(int32_t kind, std::string_view moduleType, int32_t moduleIndex,
                                       int32_t paramIndex, uint8_t owner) const
{
    LockMessageRecord record;
    record.kind = kind;
    record.moduleIndex = moduleIndex;
    record.paramIndex = paramIndex;
    record.owner = owner;
    copyRecordName(moduleType, record.moduleType);
    message(kLockMessage).setBinary(kLockMessage, &record, sizeof record).send();
}

void DSPMessageSender::sendClearMIDIMap() const
{
    message(kClearMIDIMap).send();
}

// Shares its id with sendMIDILearnCC. This form sets only the learn tag, that one only the
// parameter and controller number, so the receiver tells them apart by key.
void DSPMessageSender::sendMIDILearnTag(int32_t tag) const
{
    message(kMIDILearn).setInt(kSetLearnTag, tag).send();
}

void DSPMessageSender::sendMIDILearnCC(int32_t paramID, int32_t ccNumber) const
{
    message(kMIDILearn).setInt(kParamID, paramID).setInt(kCCNum, ccNumber).send();
}

void DSPMessageSender::sendNoteFromGUI(int32_t note, int32_t oldNote, float velocity,
                                       int32_t destination) const
{
    message(kNoteFromGUI)
        .setInt(kNoteNum, note)
        .setInt(kOldNoteNum, oldNote)
        .setFloat(kVelocityNormalized, velocity)
        .setInt(kDestination, destination)
        .send();
}

// Each of the three MPE senders sets a single key, so one setting can change without restating the
// others. A bend range of 48 travels as kMPEBendRange = 48 and nothing else.
void DSPMessageSender::sendMPEEnabled(bool enabled) const
{
    message(kMPE).setInt(kMPEEnabled, flag(enabled)).send();
}

void DSPMessageSender::sendMPEConfig(int32_t config) const
{
    message(kMPE).setInt(kMPEConfig, config).send();
}

void DSPMessageSender::sendMPEBendRange(int32_t semitones) const
{
    message(kMPE).setInt(kMPEBendRange, semitones).send();
}

// The receiver writes its answer into out through the claimed address, so out must stay valid
// until this returns. The data type string tells it what to add, and embedding is fixed at 0 for
// this request.
void DSPMessageSender::sendAddToJson(std::string_view moduleType, int32_t moduleID, int32_t shapeID,
                                     bool noID, nlohmann::json& out, const char* dataType) const
{
    OutgoingMessage m = moduleMessage(kAddToJson, moduleType, moduleID, shapeID);
    m.setInt(kNoID, flag(noID)).setInt(kEmbedContent, 0).setAddress(kJsonPtr, &out, AddressKind::Json);
    m.setCString(kDataType, dataType).send();
}

std::vector<uint8_t> DSPMessageSender::sendAddToJsonAsCbor(std::string_view moduleType, int32_t moduleID,
                                                           bool noID) const
{
    nlohmann::json value;
    // Relies on the receiver filling the value while the message is being sent, because it is
    // encoded right afterwards. If nobody fills it, it stays a JSON null, which encodes as the
    // single CBOR byte 0xF6.
    sendAddToJson(moduleType, moduleID, -1, noID, value, kDataTypeJson);
    return nlohmann::json::to_cbor(value);
}

// The caller's json is passed by address, not serialized, and has to outlive the call. claim()
// hands out a non-const pointer, so the receiver must still treat the value as read-only. The
// custom-edited flag is fixed at 0 here.
void DSPMessageSender::sendLoadJson(std::string_view moduleType, int32_t moduleID, int32_t shapeID,
                                    const char* dataType, const nlohmann::json& json, bool clearBuffers) const
{
    OutgoingMessage m = moduleMessage(kLoadJson, moduleType, moduleID, shapeID);
    m.setCString(kDataType, dataType).setAddress(kJsonPtr, &json, AddressKind::Json);
    m.setInt(kClearBuffers, flag(clearBuffers)).setInt(kCustomEdited, 0).send();
}

// The counterpart of sendLoadJson for encoded state: here the custom-edited flag is the caller's
// and clearing buffers is fixed at 0.
void DSPMessageSender::sendLoadJsonFromCbor(std::string_view moduleType, int32_t moduleID,
                                            const char* dataType, std::span<const uint8_t> cbor,
                                            bool customEdited) const
{
    // Declared before the message so that it is destroyed after it; the address must not outlive
    // the decoded value.
    const nlohmann::json json = jsonFromCbor(cbor.data(), cbor.size());
    OutgoingMessage m = moduleMessage(kLoadJson, moduleType, moduleID, -1);
    m.setCString(kDataType, dataType).setAddress(kJsonPtr, &json, AddressKind::Json);
    m.setInt(kClearBuffers, 0).setInt(kCustomEdited, flag(customEdited)).send();
}

void DSPMessageSender::sendPerformWTEditAction(
    int32_t action, int32_t oscID, float value,
    const RecordBytes<record_size::kWTEditorSelection>* selection) const
{
    OutgoingMessage m = message(kPerformWTEditAction);
    m.setInt(kAction, action).setInt(kOscID, oscID).setFloat(kValue, value);
    // With no selection the key is left out entirely, and readWTEditorSelection then answers
    // false.
    if (selection)
        m.setBinary(kWTEditorSelection, selection->data(), byteSize(selection->size(), 1));
    m.send();
}

// The span's length is fixed at compile time, so the attribute has exactly the size that
// readWTBufferData demands: 2,048 floats, or 8,192 bytes.
void DSPMessageSender::sendProcessWTBuffer(
    int32_t action, int32_t oscID, int32_t destTable,
    std::span<const float, record_size::kWavetableFrame / sizeof(float)> frame) const
{
    message(kProcessWTBuffer)
        .setInt(kAction, action)
        .setInt(kOscID, oscID)
        .setInt(kDestTable, destTable)
        .setBinary(kData, frame.data(), byteSize(frame.size(), sizeof(float)))
        .send();
}

void DSPMessageSender::sendProcessWTReorderTables(int32_t oscID, int32_t srcTable, int32_t destTable) const
{
    message(kProcessWTReorderTables)
        .setInt(kOscID, oscID)
        .setInt(kSrcTable, srcTable)
        .setInt(kDestTable, destTable)
        .send();
}

// The number of phases is not sent on its own; the receiver gets it from the byte length. Three
// phases, for example, make 24 bytes.
void DSPMessageSender::sendSetWTStartPhases(int32_t oscID, std::span<const double> phases,
                                            bool changeMode) const
{
    message(kSetWTStartPhases)
        .setInt(kOscID, oscID)
        .setBinary(kPhases, phases.data(), byteSize(phases.size(), sizeof(double)))
        .setInt(kChangeMode, flag(changeMode))
        .send();
}

void DSPMessageSender::sendProcessWTMakeUndo(int32_t oscID, bool saveAll) const
{
    message(kProcessWTMakeUndo).setInt(kOscID, oscID).setInt(kSaveAll, flag(saveAll)).send();
}

void DSPMessageSender::sendInputCapture(int32_t mode, int32_t splitLength) const
{
    message(kInputCapture).setInt(kMode, mode).setInt(kSplitLen, splitLength).send();
}

void DSPMessageSender::sendWTOsc(int32_t oscID, const char* path) const
{
    message(kWTOsc).setInt(kOscID, oscID).setCString(kFilePath, path).send();
}

void DSPMessageSender::sendConvertOscType(int32_t oscID, int32_t oscType, int32_t loadType) const
{
    message(kConvertOscType)
        .setInt(kOscID, oscID)
        .setInt(kOscType, oscType)
        .setInt(kLoadType, loadType)
        .send();
}

void DSPMessageSender::sendCopyOsc(int32_t srcOsc, int32_t destOsc, bool duplicateMods) const
{
    message(kCopyOsc)
        .setInt(kSrcOsc, srcOsc)
        .setInt(kDestOsc, destOsc)
        .setInt(kDuplicateMods, flag(duplicateMods))
        .send();
}

// The meaning of the last argument depends on the load type. With type 7 and a value of 3 the
// message carries kSubTable = 3, with type 8 it carries kForceTableLength = 3, and with other
// types the value is ignored and neither key is set.
void DSPMessageSender::sendLoadTable(int32_t oscType, int32_t oscID, const char* path, int32_t loadType,
                                     bool selectTableFromPath, bool embed, bool loadSliceMarkers,
                                     bool loadLoop, int32_t subTableOrLength) const
{
    constexpr int32_t kLoadSubTable = 7;
    constexpr int32_t kLoadForcedLength = 8;
    OutgoingMessage m = message(kLoadTable);
    m.setInt(kOscType, oscType).setInt(kOscID, oscID).setCString(kFilePath, path).setInt(kLoadType, loadType);
    m.setInt(kSelectTableFromPath, flag(selectTableFromPath)).setInt(kEmbedContent, flag(embed));
    m.setInt(kLoadSliceMarkers, flag(loadSliceMarkers)).setInt(kLoadLoop, flag(loadLoop));
    if (loadType == kLoadSubTable)
        m.setInt(kSubTable, subTableOrLength);
    else if (loadType == kLoadForcedLength)
        m.setInt(kForceTableLength, subTableOrLength);
    m.send();
}

void DSPMessageSender::sendLoadSpectralFilterTable(int32_t oscID, const char* path, bool embed) const
{
    message(kLoadSpectralFilterTable)
        .setInt(kOscID, oscID)
        .setCString(kFilePath, path)
        .setInt(kEmbedContent, flag(embed))
        .send();
}

// As with the start phases, the byte length is the only record of the count: 4 markers make 32
// bytes.
void DSPMessageSender::sendSetSliceMarkers(int32_t oscID, std::span<const double> markers) const
{
    message(kSetSliceMarkers)
        .setInt(kOscID, oscID)
        .setBinary(kData, markers.data(), byteSize(markers.size(), sizeof(double)))
        .send();
}

void DSPMessageSender::sendReplaceMultisample(int32_t oscID, const char* oldPath, const char* path) const
{
    message(kReplaceMultisample)
        .setInt(kOscID, oscID)
        .setCString(kOldPath, oldPath)
        .setCString(kFilePath, path)
        .send();
}

void DSPMessageSender::sendConsolidateContent() const
{
    message(kConsolidateContent).send();
}

// The list goes by address under the general data key, so its AddressKind is what stops it from
// being claimed as another type. It has to stay valid for the length of the call.
void DSPMessageSender::sendGetEmbedInfo(EmbedInfoList& list) const
{
    message(kGetEmbedInfo).setAddress(kData, &list, AddressKind::EmbedInfoList).send();
}

// The bare form, with the oscillator and no operation key; the senders below add keys for one
// operation each.
void DSPMessageSender::sendSampleEdit(int32_t oscID) const
{
    message(kSampleEdit).setInt(kOscID, oscID).send();
}

void DSPMessageSender::sendSampleEditTrim(int32_t oscID) const
{
    message(kSampleEdit).setInt(kOscID, oscID).setInt(kTrim, 1).send();
}

// Sets the same trim key as sendSampleEditTrim and adds the two lengths. Without those keys the
// receiver sees a plain trim, so both are sent even when they are 0.
void DSPMessageSender::sendSampleEditTrimHeadTail(int32_t oscID, int32_t headFrames, int32_t tailFrames) const
{
    message(kSampleEdit)
        .setInt(kOscID, oscID)
        .setInt(kTrim, 1)
        .setInt(kHead, headFrames)
        .setInt(kTail, tailFrames)
        .send();
}

void DSPMessageSender::sendSampleEditNormalize(int32_t oscID) const
{
    message(kSampleEdit).setInt(kOscID, oscID).setInt(kNormalize, 1).send();
}

void DSPMessageSender::sendSampleEditGain(int32_t oscID, double gain) const
{
    message(kSampleEdit).setInt(kOscID, oscID).setFloat(kGain, gain).send();
}

void DSPMessageSender::sendSampleEditFadeEdges(int32_t oscID, int32_t fadeEdges) const
{
    message(kSampleEdit).setInt(kOscID, oscID).setInt(kFadeEdges, fadeEdges).send();
}

// The flag is sent for false too, so turning reversal off is a message of its own; trim and
// normalize send only 1.
void DSPMessageSender::sendSampleEditReversed(int32_t oscID, bool reversed) const
{
    message(kSampleEdit).setInt(kOscID, oscID).setInt(kReversed, flag(reversed)).send();
}

// The curve and path forms of this message use different keys for records of different types, so
// the key tells the receiver which layout to expect.
void DSPMessageSender::sendLFOEditCurve(int32_t lfoID, RecordBytes<record_size::kLFOCurveData> curve) const
{
    message(kLFOEdit)
        .setInt(kLFOID, lfoID)
        .setBinary(kCurveData, curve.data(), byteSize(curve.size(), 1))
        .send();
}

void DSPMessageSender::sendLFOEditPath(int32_t lfoID, RecordBytes<record_size::kLFOPathData> path) const
{
    message(kLFOEdit)
        .setInt(kLFOID, lfoID)
        .setBinary(kLFOPathData, path.data(), byteSize(path.size(), 1))
        .send();
}

// Carries two ids and no data; the receiver has to get the shape from the named oscillator itself.
void DSPMessageSender::sendLFOEditFromOscillator(int32_t lfoID, int32_t oscID) const
{
    message(kLFOEdit).setInt(kLFOID, lfoID).setInt(kOscID, oscID).send();
}

void DSPMessageSender::sendLFOToNoiseOsc(int32_t oscID, int32_t lfoID, bool initParams) const
{
    message(kLFOToNoiseOsc)
        .setInt(kOscID, oscID)
        .setInt(kLFOID, lfoID)
        .setInt(kInitParams, flag(initParams))
        .send();
}

// Sends the caller's record unchanged. sendLFOPointModList uses the same id and key, so the action
// inside the record is what separates the two.
void DSPMessageSender::sendLFOPointModAssignmentAction(
    RecordBytes<record_size::kLFOPointModAssignmentAction> action) const
{
    sendRecord(kLFOPointModAssignmentAction, kLFOPointModAssignmentAction, action);
}

// Hands a whole list to the receiver. The address sits inside the binary record, not in an
// attribute of its own, so it has to be offered first and the record built from the result.
void DSPMessageSender::sendLFOPointModList(HandOverObject list) const
{
    OutgoingMessage m = message(kLFOPointModAssignmentAction);
    const auto action = LFOPointModAssignmentAction::exchangeList(
        static_cast<uint64_t>(m.offerAddress(list.get(), AddressKind::LFOPointModList)));
    m.setBinary(kLFOPointModAssignmentAction, &action, sizeof action).send();
    // Ask while the message still exists, since ending the offer also removes its claimed mark. A
    // claimed list belongs to the receiver, and keeping it here as well would give it two owners;
    // an unclaimed one stays with the handle.
    if (list && m.wasClaimed(list.get()))
        (void)list.release();
}

// The record type fixes the length at the size that readScalarCurveData checks for. The init and
// legato senders leave this key out, so that reader answers false for their messages.
void DSPMessageSender::sendScalarCurve(int32_t curveID, RecordBytes<record_size::kScalarCurve> curve) const
{
    message(kScalarCurve)
        .setInt(kCurveID, curveID)
        .setBinary(kCurveData, curve.data(), byteSize(curve.size(), 1))
        .send();
}

void DSPMessageSender::sendScalarCurveInit(int32_t curveID, int32_t init) const
{
    message(kScalarCurve).setInt(kCurveID, curveID).setInt(kInit, init).send();
}

void DSPMessageSender::sendScalarCurveLegato(int32_t curveID, bool legato) const
{
    message(kScalarCurve).setInt(kCurveID, curveID).setInt(kLegato, flag(legato)).send();
}

// Carries no curve. Of the three curve edit senders, one adds the curve record and one the
// update-graph key, while this one names only the module and shape.
void DSPMessageSender::sendCurveEdit(std::string_view moduleType, int32_t moduleID, int32_t shapeID) const
{
    moduleMessage(kCurveEdit, moduleType, moduleID, shapeID).send();
}

void DSPMessageSender::sendCurveEditData(std::string_view moduleType, int32_t moduleID, int32_t shapeID,
                                         RecordBytes<record_size::kLFOCurveData> curve) const
{
    moduleMessage(kCurveEdit, moduleType, moduleID, shapeID)
        .setBinary(kData, curve.data(), byteSize(curve.size(), 1))
        .send();
}

void DSPMessageSender::sendCurveEditUpdateGraph(std::string_view moduleType, int32_t moduleID,
                                                int32_t shapeID) const
{
    moduleMessage(kCurveEdit, moduleType, moduleID, shapeID).setInt(kUpdateGraph, 1).send();
}

void DSPMessageSender::sendModMatrixAssign(int32_t slot, int32_t srcID, int32_t auxID, int32_t destID) const
{
    // Marks the slot at once, without waiting for the processor, so isModSlotClaimed is true right
    // after this call. A slot outside the set is not marked, as setting it would throw, but its
    // message is still sent.
    if (slot >= 0 && static_cast<size_t>(slot) < claimedModSlots_.size())
        claimedModSlots_.set(static_cast<size_t>(slot));
    message(kModMatrix)
        .setInt(kModSlotID, slot)
        .setInt(kSrcID, srcID)
        .setInt(kAuxID, auxID)
        .setInt(kDestID, destID)
        .send();
}

// Answers from the local marks alone. A negative or too large slot counts as not claimed.
bool DSPMessageSender::isModSlotClaimed(int32_t slot) const
{
    return slot >= 0 && static_cast<size_t>(slot) < claimedModSlots_.size() &&
           claimedModSlots_.test(static_cast<size_t>(slot));
}

// Changes one field of a slot and leaves out the keys of the other two, whereas
// sendModMatrixAssign sets all three. It does not mark the slot as claimed. A field that is
// neither Source nor AuxSource is sent as the destination.
void DSPMessageSender::sendModMatrixValue(int32_t slot, ModMatrixField field, int32_t value) const
{
    const char* key = field == ModMatrixField::Source      ? kSrcID
                      : field == ModMatrixField::AuxSource ? kAuxID
                                                           : kDestID;
    message(kModMatrix).setInt(kModSlotID, slot).setInt(key, value).send();
}

// The move key holds the target slot, not a flag: moving slot 3 to slot 5 sends kModSlotID = 3 and
// kDoMove = 5.
void DSPMessageSender::sendModMatrixMove(int32_t slot, int32_t targetSlot) const
{
    message(kModMatrix).setInt(kModSlotID, slot).setInt(kDoMove, targetSlot).send();
}

// Concerns the whole matrix, so no slot is named, and the flag is sent for false as well as true.
void DSPMessageSender::sendModMatrixSort(bool sort) const
{
    message(kModMatrix).setInt(kDoSort, flag(sort)).send();
}

void DSPMessageSender::sendModMatrixInit(int32_t init) const
{
    message(kModMatrix).setInt(kInit, init).send();
}

// Sent without data; sendFilterPZsData uses the same id and adds the record, so the presence of
// kData separates the two.
void DSPMessageSender::sendFilterPZs(std::string_view moduleType, int32_t moduleID, int32_t shapeID) const
{
    moduleMessage(kFilterPZs, moduleType, moduleID, shapeID).send();
}

void DSPMessageSender::sendFilterPZsData(std::string_view moduleType, int32_t moduleID, int32_t shapeID,
                                         RecordBytes<record_size::kVellFilterPZData> data) const
{
    moduleMessage(kFilterPZs, moduleType, moduleID, shapeID)
        .setBinary(kData, data.data(), byteSize(data.size(), 1))
        .send();
}

namespace {

// The meaning of a, b and c depends on the kind, and callers pass -1 for those a kind does not
// use. An insert puts the position in a and the effect type in b. A move from rack 0, position 2
// to rack 1, position 4 gives rack 0, a = 2, b = 1, c = 4.
FXRackMessageRecord rackRecord(int32_t kind, int32_t rack, int32_t a, int32_t b, int32_t c, bool update)
{
    FXRackMessageRecord record;
    record.kind = kind;
    record.rack = rack;
    record.a = a;
    record.b = b;
    record.c = c;
    record.update = update ? 1 : 0;
    return record;
}

}  // namespace

void DSPMessageSender::sendFXRackInsert(int32_t rack, int32_t position, int32_t effectType,
                                        bool updateLatency, const nlohmann::json* moduleState) const
{
    const FXRackMessageRecord record =
        rackRecord(FXRackMessageRecord::kInsert, rack, position, effectType, -1, updateLatency);
    OutgoingMessage m = message(kFXRackMessage);
    m.setBinary(kFXRackMessage, &record, sizeof record);
    // The state is optional and goes beside the record as an address. Without it the key is
    // absent, so the receiver must not expect one with each insert. The caller keeps the state
    // valid until this returns.
    if (moduleState)
        m.setAddress(kJsonPtr, moduleState, AddressKind::Json);
    m.send();
}

void DSPMessageSender::sendFXRackRemove(int32_t rack, int32_t position, bool updateLatency) const
{
    const FXRackMessageRecord record =
        rackRecord(FXRackMessageRecord::kRemove, rack, position, -1, -1, updateLatency);
    message(kFXRackMessage).setBinary(kFXRackMessage, &record, sizeof record).send();
}

// Sends the move kind. The source rack takes the record's rack field, so the destination rack has
// to go in b.
void DSPMessageSender::sendFXRackMessageKind2(int32_t srcRack, int32_t srcPosition, int32_t destRack,
                                              int32_t destPosition, bool updateLatency) const
{
    const FXRackMessageRecord record =
        rackRecord(FXRackMessageRecord::kMove, srcRack, srcPosition, destRack, destPosition, updateLatency);
    message(kFXRackMessage).setBinary(kFXRackMessage, &record, sizeof record).send();
}

// Sends the refresh kind, which names only a rack; the other operands are -1 and the update flag
// is 0.
void DSPMessageSender::sendFXRackMessageKind3(int32_t rack) const
{
    const FXRackMessageRecord record = rackRecord(FXRackMessageRecord::kRefresh, rack, -1, -1, -1, false);
    message(kFXRackMessage).setBinary(kFXRackMessage, &record, sizeof record).send();
}

void DSPMessageSender::sendLoadIR(int32_t moduleID, const char* path, bool embed) const
{
    message(kLoadIR)
        .setInt(kModuleID, moduleID)
        .setCString(kFilePath, path)
        .setInt(kEmbedContent, flag(embed))
        .send();
}

void DSPMessageSender::sendResetCompClip(int32_t moduleID) const
{
    message(kResetCompClip).setInt(kModuleID, moduleID).send();
}

// The three tuning senders share one id and set one key each. The clear key is sent only as 1,
// while the lock key carries either state.
void DSPMessageSender::sendClearTuning() const
{
    message(kTuning).setInt(kClearTuning, 1).send();
}

void DSPMessageSender::sendTuningFile(const char* path) const
{
    message(kTuning).setCString(kFilePath, path).send();
}

void DSPMessageSender::sendLockTuning(bool locked) const
{
    message(kTuning).setInt(kLockTuning, flag(locked)).send();
}

// The record is taken by value because two of its fields are filled in here: whatever the caller
// put in clip and updatePlaying is overwritten.
void DSPMessageSender::sendClipLoadData(ClipLoadData record, HandOverObject clip) const
{
    OutgoingMessage m = message(kClipLoadData);
    // Offered before the record is attached, as the address travels inside it. A null clip leaves
    // nothing to release afterwards.
    record.clip = static_cast<uint64_t>(m.offerAddress(clip.get(), AddressKind::MidiClip));
    record.updatePlaying = 1;
    m.setBinary(kClipLoadData, &record, sizeof record).send();
    // The processor owns the clip once it has claimed it.
    if (clip && m.wasClaimed(clip.get()))
        (void)clip.release();
}

// Offers no address itself. If the record contains one, the receiver can claim it only while the
// caller holds an Offer for it, so that offer has to last until this returns.
void DSPMessageSender::sendClipEditAction(RecordBytes<record_size::kMidiClipEditAction> action) const
{
    sendRecord(kClipEditAction, kClipEditAction, action);
}

void DSPMessageSender::sendClipEvent(RecordBytes<record_size::kClipEvent> event) const
{
    sendRecord(kClipEvent, kClipEvent, event);
}

void DSPMessageSender::sendClipPlayerRecordingClip(int32_t clipID) const
{
    message(kClipPlayer).setInt(kRecordingClipID, clipID).send();
}

void DSPMessageSender::sendClipPlayerRecordingParamDest(int32_t destination) const
{
    message(kClipPlayer).setInt(kRecordingParamDest, destination).send();
}

// The clip id is sent twice, as an attribute and inside the record, both from the same argument so
// that they agree.
void DSPMessageSender::sendClipPlayerRecordEvent(int32_t clipID, int32_t lane, double position,
                                                 double value) const
{
    ClipRecordEvent record;
    record.clip = clipID;
    record.lane = lane;
    record.position = position;
    record.value = value;
    message(kClipPlayer).setInt(kClipID, clipID).setBinary(kClipRecordEvent, &record, sizeof record).send();
}

void DSPMessageSender::sendRetriggerActiveArpClip() const
{
    message(kRetriggerActiveArpClip).send();
}

// Both flags are sent each time, so a call states the full learn and assign state, not a change to
// one of them.
void DSPMessageSender::sendPitchQuantizerLearn(bool learning, bool assign) const
{
    message(kPitchQuantizer).setInt(kLearning, flag(learning)).setInt(kAssign, flag(assign)).send();
}

void DSPMessageSender::sendMeteringFlags(int32_t flags) const
{
    message(kMeteringFlags).setInt(kValue, flags).send();
}

void DSPMessageSender::sendMasterOpClip() const
{
    message(kMasterOpClip).send();
}

// The offline render senders share one id: this one adds an LFO to the oscillator, the next a
// stereo flag, and the last sends only a file path.
void DSPMessageSender::sendOfflineRenderLFO(int32_t oscID, int32_t lfoID) const
{
    message(kOfflineRender).setInt(kOscID, oscID).setInt(kLFOID, lfoID).send();
}

void DSPMessageSender::sendOfflineRenderOscillator(int32_t oscID, bool stereo) const
{
    message(kOfflineRender).setInt(kOscID, oscID).setInt(kStereoRender, flag(stereo)).send();
}

void DSPMessageSender::sendOfflineRenderFile(const char* path) const
{
    message(kOfflineRender).setCString(kFilePath, path).send();
}
