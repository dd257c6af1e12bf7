/*
 * Sends messages through a DSPMessageSender on the controller side and checks what reaches the
 * processor side. The fixture joins the two sides with a proxy connection, and the processor keeps
 * what arrives in `received` or hands it to an `onMessage` callback. Delivery happens inside the
 * send call, so results can be checked as soon as it returns, and objects passed by address need
 * to live only that long. One large table compares message IDs and attributes with values written
 * out by hand. The remaining tests cover names that are cut, JSON filled or read by the receiver,
 * sending without a peer, and the hand-over of a clip's ownership.
 */
#include "tests/Core/Messages/MessageSides.h"
#include "sdk/vst3/hosting/connectionproxy.h"
#include "sdk/vst3/hosting/hostapplication.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace messagetest;
using vst3::IPtr;

namespace {

// Expected record bytes, written field by field at their offsets (little-endian).
struct Bytes
{
    // Starts with zeros, so padding and fields that a row does not set are expected to arrive as
    // zero.
    explicit Bytes(size_t size) : b(size, 0) {}
    // The type of the value decides how many bytes are written. There is no bounds check, so
    // offset plus size must stay within the size given to the constructor. Returning the object
    // lets a row chain its fields.
    template <typename T>
    Bytes& put(size_t offset, T value)
    {
        std::memcpy(b.data() + offset, &value, sizeof value);
        return *this;
    }
    // The named forms fix the width of a literal. A plain 1 passed to `put` would write four
    // bytes, while `u8` converts it first and writes one.
    Bytes& i32(size_t offset, int32_t value) { return put(offset, value); }
    Bytes& f64(size_t offset, double value) { return put(offset, value); }
    Bytes& u8(size_t offset, uint8_t value) { return put(offset, value); }
    // Leaves out the terminator, which the zero fill already supplies as long as the field is
    // longer than the text.
    Bytes& text(size_t offset, const char* value)
    {
        std::memcpy(b.data() + offset, value, std::strlen(value));
        return *this;
    }
    // Lets a chain of puts stand directly as the value in a row's attribute list. The attribute
    // gets its own copy of the bytes.
    operator Attribute() const { return b; }
    std::vector<uint8_t> b;
};

// Expected integers are given as int64_t, and flags use the same form: true is expected as I(1)
// and false as I(0).
Attribute I(int64_t value)
{
    return value;
}
// Several sends take a float while the expected value is a double. The rows use numbers such as
// 0.25 and 0.75 that both types hold exactly; with 0.1f against 0.1 an exact comparison would
// fail.
Attribute F(double value)
{
    return value;
}
// Builds a std::string, so that text is compared by content and not by pointer.
Attribute S(const char* value)
{
    return std::string(value);
}

// Byte i holds i * 13 + 1 modulo 256: byte 0 is 1, byte 1 is 14, and byte 20 is 261 - 256 = 5.
// Because 13 is odd, any 256 bytes in a row are all different, so a block that is shifted by a few
// bytes or zeroed does not match.
template <size_t N>
std::array<std::byte, N> patternRecord()
{
    std::array<std::byte, N> bytes{};
    for (size_t i = 0; i < N; ++i)
        bytes[i] = static_cast<std::byte>(i * 13 + 1);
    return bytes;
}

// The same pattern as an attribute value. It is computed anew, so the expected bytes do not depend
// on the buffer that was handed to the sender.
template <size_t N>
Attribute patternBytes()
{
    const auto record = patternRecord<N>();
    std::vector<uint8_t> out(N);
    std::memcpy(out.data(), record.data(), N);
    return out;
}

// Fixture with a live connection between the two sides. A test that needs an unconnected sender
// can drop `link` itself, because resetting it again in TearDown does nothing.
class Sender : public SidesTest
{
protected:
    void SetUp() override
    {
        // The base set-up goes first, so both sides are ready when the link takes their raw
        // pointers.
        SidesTest::SetUp();
        link = std::make_unique<vst3::hosting::ProxyConnection>(controller.get(), processor.get());
        // Tells the processor which attributes carry an address and of what kind, so they can be
        // compared as a Claim. "Data" also names binary blocks in some messages, such as the slice
        // markers, and those rows expect plain bytes under the same key.
        processor->addressKeys = {{"JsonPtr", AddressKind::Json}, {"Data", AddressKind::EmbedInfoList}};
    }
    void TearDown() override
    {
        // The connection holds raw pointers to both sides, so it has to go before the base class
        // tears them down.
        link.reset();
        SidesTest::TearDown();
    }
    DSPMessageSender sender() { return DSPMessageSender(controller.get()); }

    std::unique_ptr<vst3::hosting::ProxyConnection> link;
};

// One send and the message it must produce. `attributes` is the complete set: a missing key fails
// the row, and so does an extra one.
struct Row
{
    const char* name;
    std::function<void(const DSPMessageSender&)> send;
    const char* id;
    Attributes attributes;
};

}  // namespace

TEST_F(Sender, EveryOperationBuildsItsMessage)
{
    // The patterns are static so that lambdas with an empty capture list can name them. Locals
    // such as `phases` and `selectionBytes` are not, which is why the rows that use them capture
    // by reference.
    static const auto lfoCurve = patternRecord<11528>();
    static const auto scalarCurve = patternRecord<1440>();
    static const auto pzData = patternRecord<164>();
    static const auto editAction = patternRecord<200>();
    static const auto clipEvent = patternRecord<40>();
    static const auto pointMod = patternRecord<32>();
    static const auto selection = patternRecord<256>();
    // Entry i is i * 0.5, which a float holds exactly, up to 1023.5 in the last entry. The array
    // is filled once, by the lambda that is called on the spot.
    static const std::array<float, 2048> frame = [] {
        std::array<float, 2048> f{};
        for (size_t i = 0; i < f.size(); ++i)
            f[i] = static_cast<float>(i) * 0.5f;
        return f;
    }();
    // 2048 floats of four bytes each make 8192 bytes, the block expected under "Data" for the
    // buffer message.
    std::vector<uint8_t> frameBytes(8192);
    std::memcpy(frameBytes.data(), frame.data(), 8192);
    // An address cannot be written down in advance, so rows with JSON expect a claim of the right
    // kind instead of a number.
    const Claim json{AddressKind::Json, true};
    // A row passes a pointer to this object, so it has to live until the loop below has run. The
    // row after that one passes null and expects the selection key to be absent.
    const RecordBytes<256> selectionBytes(selection);
    const std::vector<double> phases = {0.25, -1.0};
    // Two doubles packed without a header: 0.25 at offset 0 and -1.0 at offset 8. Both the start
    // phases and the slice markers are expected in this form.
    Bytes phaseBytes(16);
    phaseBytes.f64(0, 0.25).f64(8, -1.0);

    // Rows also fix what a send leaves out or fills in. A send without a shape argument still
    // carries ShapeID -1. The last number of sendLoadTable appears as SubTable for load type 7 and
    // as ForceTableLength for type 8, while for type 5 the 33 is passed but no key may carry it.
    const std::vector<Row> rows = {
        {"poll", [](auto& s) { s.sendPollForMessages(); }, "PollForMessages", {}},
        {"init module", [](auto& s) { s.sendInitModule("LFO", 3); }, "InitModule",
            {{"ModuleTypeString", S("LFO")}, {"ModuleID", I(3)}, {"ShapeID", I(-1)}}},
        {"embed content", [](auto& s) { s.sendSetEmbedContent("SpectralOsc", 1, true); }, "SetEmbedContent",
            {{"ModuleTypeString", S("SpectralOsc")}, {"ModuleID", I(1)}, {"ShapeID", I(-1)}, {"EmbedContent", I(1)}}},
        {"automatable assign", [](auto& s) { s.sendAutomatableParamAssign("Global", 0, 516000000, 12, 0.25f); },
            "AutomatableParamAssign",
            {{"ModuleTypeString", S("Global")}, {"ModuleID", I(0)}, {"ShapeID", I(-1)},
                {"AutomatableParamID", I(516000000)}, {"ModuleParamID", I(12)}, {"ParamValue", F(0.25)}}},
        {"swap modules", [](auto& s) { s.sendSwapModules(101, 102); }, "SwapModules",
            {{"ModuleID", I(101)}, {"OtherID", I(102)}}},
        {"private param", [](auto& s) { s.sendPrivateParamChange("Arp", 2, 17, 0.5f, 1); }, "PrivateParamChange",
            {{"PrivateParamChange", Bytes(160).i32(0, 2).i32(4, 17).f64(8, 0.5).u8(16, 1).text(17, "Arp")}}},
        {"lock", [](auto& s) { s.sendLockMessage(2, "ModSlot", 63, -1, 5); }, "LockMessage",
            {{"LockMessage", Bytes(144).i32(0, 2).i32(4, 63).i32(8, -1).u8(12, 5).text(13, "ModSlot")}}},
        {"clear midi map", [](auto& s) { s.sendClearMIDIMap(); }, "ClearMIDIMap", {}},
        {"learn tag", [](auto& s) { s.sendMIDILearnTag(-1); }, "MIDILearn", {{"SetLearnTag", I(-1)}}},
        {"learn cc", [](auto& s) { s.sendMIDILearnCC(2001005, 74); }, "MIDILearn",
            {{"ParamID", I(2001005)}, {"CCNum", I(74)}}},
        {"note from gui", [](auto& s) { s.sendNoteFromGUI(60, -1, 0.75f, 2); }, "NoteFromGUI",
            {{"NoteNum", I(60)}, {"OldNoteNum", I(-1)}, {"VelocityNormalized", F(0.75)}, {"Destination", I(2)}}},
        {"mpe enabled", [](auto& s) { s.sendMPEEnabled(true); }, "MPE", {{"MPEEnabled", I(1)}}},
        {"mpe config", [](auto& s) { s.sendMPEConfig(3); }, "MPE", {{"MPEConfig", I(3)}}},
        {"mpe bend range", [](auto& s) { s.sendMPEBendRange(48); }, "MPE", {{"MPEBendRange", I(48)}}},
        {"add to json",
            [](auto& s) {
                // Lives only inside this lambda. That is enough, because the processor has
                // recorded the message before the send returns.
                nlohmann::json out;
                s.sendAddToJson("VoiceFilter", 1, 2, true, out, "pzs");
            },
            "AddToJson",
            {{"ModuleTypeString", S("VoiceFilter")}, {"ModuleID", I(1)}, {"ShapeID", I(2)}, {"NoID", I(1)},
                {"EmbedContent", I(0)}, {"JsonPtr", json}, {"DataType", S("pzs")}}},
        {"add to json as cbor", [](auto& s) { s.sendAddToJsonAsCbor("Oscillator", 0, false); }, "AddToJson",
            {{"ModuleTypeString", S("Oscillator")}, {"ModuleID", I(0)}, {"ShapeID", I(-1)}, {"NoID", I(0)},
                {"EmbedContent", I(0)}, {"JsonPtr", json}, {"DataType", S("json")}}},
        {"load json",
            [](auto& s) {
                // The final true of this call must arrive as ClearBuffers, while CustomEdited is
                // expected as 0.
                const nlohmann::json in = {{"a", 1}};
                s.sendLoadJson("LFO", 4, 1, "shape", in, true);
            },
            "LoadJson",
            {{"ModuleTypeString", S("LFO")}, {"ModuleID", I(4)}, {"ShapeID", I(1)}, {"DataType", S("shape")},
                {"JsonPtr", json}, {"ClearBuffers", I(1)}, {"CustomEdited", I(0)}}},
        {"load json from cbor",
            [](auto& s) {
                // Although the input is CBOR, the message has the same ID and keys as the one sent
                // from a JSON object, and JsonPtr again refers to a JSON value. Here the final
                // true must arrive as CustomEdited, and ClearBuffers is 0.
                const std::vector<uint8_t> cbor = nlohmann::json::to_cbor(nlohmann::json {{"a", 1}});
                s.sendLoadJsonFromCbor("WTOsc", 2, "json", cbor, true);
            },
            "LoadJson",
            {{"ModuleTypeString", S("WTOsc")}, {"ModuleID", I(2)}, {"ShapeID", I(-1)}, {"DataType", S("json")},
                {"JsonPtr", json}, {"ClearBuffers", I(0)}, {"CustomEdited", I(1)}}},
        {"wt edit action", [&](auto& s) { s.sendPerformWTEditAction(12, 1, 0.5f, &selectionBytes); },
            "PerformWTEditAction",
            {{"Action", I(12)}, {"OscID", I(1)}, {"Value", F(0.5)}, {"WTEditorSelection", patternBytes<256>()}}},
        {"wt edit action without selection", [](auto& s) { s.sendPerformWTEditAction(3, 0, -2.0f, nullptr); },
            "PerformWTEditAction", {{"Action", I(3)}, {"OscID", I(0)}, {"Value", F(-2.0)}}},
        {"wt buffer", [](auto& s) { s.sendProcessWTBuffer(2, 1, 255, frame); }, "ProcessWTBuffer",
            {{"Action", I(2)}, {"OscID", I(1)}, {"DestTable", I(255)}, {"Data", frameBytes}}},
        {"wt reorder", [](auto& s) { s.sendProcessWTReorderTables(2, 5, 9); }, "ProcessWTReorderTables",
            {{"OscID", I(2)}, {"SrcTable", I(5)}, {"DestTable", I(9)}}},
        {"wt start phases", [&](auto& s) { s.sendSetWTStartPhases(0, phases, true); }, "SetWTStartPhases",
            {{"OscID", I(0)}, {"Phases", phaseBytes}, {"ChangeMode", I(1)}}},
        {"wt start phases empty", [](auto& s) { s.sendSetWTStartPhases(0, {}, false); }, "SetWTStartPhases",
            {{"OscID", I(0)}, {"Phases", Bytes(0)}, {"ChangeMode", I(0)}}},
        {"wt make undo", [](auto& s) { s.sendProcessWTMakeUndo(1, true); }, "ProcessWTMakeUndo",
            {{"OscID", I(1)}, {"SaveAll", I(1)}}},
        {"input capture", [](auto& s) { s.sendInputCapture(-1, 2048); }, "InputCapture",
            {{"Mode", I(-1)}, {"SplitLen", I(2048)}}},
        {"wt osc", [](auto& s) { s.sendWTOsc(2, "Tables/Basic.wav"); }, "WTOsc",
            {{"OscID", I(2)}, {"FilePath", S("Tables/Basic.wav")}}},
        {"convert osc type", [](auto& s) { s.sendConvertOscType(1, 3, 4); }, "ConvertOscType",
            {{"OscID", I(1)}, {"OscType", I(3)}, {"LoadType", I(4)}}},
        {"copy osc", [](auto& s) { s.sendCopyOsc(0, 2, true); }, "CopyOsc",
            {{"SrcOsc", I(0)}, {"DestOsc", I(2)}, {"DuplicateMods", I(1)}}},
        {"load table type 5", [](auto& s) { s.sendLoadTable(0, 1, "a.wav", 5, true, false, true, false, 33); },
            "LoadTable",
            {{"OscType", I(0)}, {"OscID", I(1)}, {"FilePath", S("a.wav")}, {"LoadType", I(5)},
                {"SelectTableFromPath", I(1)}, {"EmbedContent", I(0)}, {"LoadSliceMarkers", I(1)}, {"LoadLoop", I(0)}}},
        {"load table sub table", [](auto& s) { s.sendLoadTable(0, 1, "a.wav", 7, false, true, false, true, 33); },
            "LoadTable",
            {{"OscType", I(0)}, {"OscID", I(1)}, {"FilePath", S("a.wav")}, {"LoadType", I(7)},
                {"SelectTableFromPath", I(0)}, {"EmbedContent", I(1)}, {"LoadSliceMarkers", I(0)}, {"LoadLoop", I(1)},
                {"SubTable", I(33)}}},
        {"load table forced length", [](auto& s) { s.sendLoadTable(0, 1, "a.wav", 8, false, false, false, false, 64); },
            "LoadTable",
            {{"OscType", I(0)}, {"OscID", I(1)}, {"FilePath", S("a.wav")}, {"LoadType", I(8)},
                {"SelectTableFromPath", I(0)}, {"EmbedContent", I(0)}, {"LoadSliceMarkers", I(0)}, {"LoadLoop", I(0)},
                {"ForceTableLength", I(64)}}},
        {"spectral filter table", [](auto& s) { s.sendLoadSpectralFilterTable(2, "f.wav", true); },
            "LoadSpectralFilterTable", {{"OscID", I(2)}, {"FilePath", S("f.wav")}, {"EmbedContent", I(1)}}},
        {"slice markers", [&](auto& s) { s.sendSetSliceMarkers(1, phases); }, "SetSliceMarkers",
            {{"OscID", I(1)}, {"Data", phaseBytes}}},
        {"replace multisample", [](auto& s) { s.sendReplaceMultisample(0, "old.sfz", "new.sfz"); },
            "ReplaceMultisample", {{"OscID", I(0)}, {"OldPath", S("old.sfz")}, {"FilePath", S("new.sfz")}}},
        {"consolidate", [](auto& s) { s.sendConsolidateContent(); }, "ConsolidateContent", {}},
        {"embed info",
            [](auto& s) {
                // The list is passed by address under "Data", so the row expects a claim of its
                // own kind and not a block of bytes.
                EmbedInfoList list;
                s.sendGetEmbedInfo(list);
            },
            "GetEmbedInfo", {{"Data", Claim {AddressKind::EmbedInfoList, true}}}},
        {"sample edit query", [](auto& s) { s.sendSampleEdit(1); }, "SampleEdit", {{"OscID", I(1)}}},
        {"sample trim", [](auto& s) { s.sendSampleEditTrim(1); }, "SampleEdit", {{"OscID", I(1)}, {"Trim", I(1)}}},
        {"sample trim head tail", [](auto& s) { s.sendSampleEditTrimHeadTail(2, 100, 250); }, "SampleEdit",
            {{"OscID", I(2)}, {"Trim", I(1)}, {"Head", I(100)}, {"Tail", I(250)}}},
        {"sample normalize", [](auto& s) { s.sendSampleEditNormalize(0); }, "SampleEdit",
            {{"OscID", I(0)}, {"Normalize", I(1)}}},
        {"sample gain", [](auto& s) { s.sendSampleEditGain(0, 1.5); }, "SampleEdit", {{"OscID", I(0)}, {"Gain", F(1.5)}}},
        {"sample fade edges", [](auto& s) { s.sendSampleEditFadeEdges(0, 2); }, "SampleEdit",
            {{"OscID", I(0)}, {"FadeEdges", I(2)}}},
        {"sample reversed", [](auto& s) { s.sendSampleEditReversed(2, true); }, "SampleEdit",
            {{"OscID", I(2)}, {"Reversed", I(1)}}},
        {"lfo curve", [](auto& s) { s.sendLFOEditCurve(9, lfoCurve); }, "LFOEdit",
            {{"LFOID", I(9)}, {"CurveData", patternBytes<11528>()}}},
        {"lfo path", [](auto& s) { s.sendLFOEditPath(0, lfoCurve); }, "LFOEdit",
            {{"LFOID", I(0)}, {"LFOPathData", patternBytes<11528>()}}},
        {"lfo from oscillator", [](auto& s) { s.sendLFOEditFromOscillator(4, 1); }, "LFOEdit",
            {{"LFOID", I(4)}, {"OscID", I(1)}}},
        {"lfo to noise", [](auto& s) { s.sendLFOToNoiseOsc(3, 2, true); }, "LFOToNoiseOsc",
            {{"OscID", I(3)}, {"LFOID", I(2)}, {"InitParams", I(1)}}},
        {"point mod action", [](auto& s) { s.sendLFOPointModAssignmentAction(pointMod); },
            "LFOPointModAssignmentAction", {{"LFOPointModAssignmentAction", patternBytes<32>()}}},
        {"scalar curve", [](auto& s) { s.sendScalarCurve(1, scalarCurve); }, "ScalarCurve",
            {{"CurveID", I(1)}, {"CurveData", patternBytes<1440>()}}},
        {"scalar curve init", [](auto& s) { s.sendScalarCurveInit(0, 1); }, "ScalarCurve",
            {{"CurveID", I(0)}, {"Init", I(1)}}},
        {"scalar curve legato", [](auto& s) { s.sendScalarCurveLegato(0, true); }, "ScalarCurve",
            {{"CurveID", I(0)}, {"Legato", I(1)}}},
        {"curve edit", [](auto& s) { s.sendCurveEdit("ModSlot", 12, 1); }, "CurveEdit",
            {{"ModuleTypeString", S("ModSlot")}, {"ModuleID", I(12)}, {"ShapeID", I(1)}}},
        {"curve edit data", [](auto& s) { s.sendCurveEditData("FXDistortion", 102, 0, lfoCurve); }, "CurveEdit",
            {{"ModuleTypeString", S("FXDistortion")}, {"ModuleID", I(102)}, {"ShapeID", I(0)},
                {"Data", patternBytes<11528>()}}},
        {"curve edit update graph", [](auto& s) { s.sendCurveEditUpdateGraph("FXDistortion", 102, 1); }, "CurveEdit",
            {{"ModuleTypeString", S("FXDistortion")}, {"ModuleID", I(102)}, {"ShapeID", I(1)}, {"UpdateGraph", I(1)}}},
        {"mod matrix assign", [](auto& s) { s.sendModMatrixAssign(63, 6, -1, 2001005); }, "ModMatrix",
            {{"ModSlotID", I(63)}, {"SrcID", I(6)}, {"AuxID", I(-1)}, {"DestID", I(2001005)}}},
        {"mod matrix aux", [](auto& s) { s.sendModMatrixValue(5, DSPMessageSender::ModMatrixField::AuxSource, 7); },
            "ModMatrix", {{"ModSlotID", I(5)}, {"AuxID", I(7)}}},
        {"mod matrix destination",
            [](auto& s) { s.sendModMatrixValue(5, DSPMessageSender::ModMatrixField::Destination, -1); }, "ModMatrix",
            {{"ModSlotID", I(5)}, {"DestID", I(-1)}}},
        {"mod matrix move", [](auto& s) { s.sendModMatrixMove(3, 10); }, "ModMatrix",
            {{"ModSlotID", I(3)}, {"DoMove", I(10)}}},
        {"mod matrix sort", [](auto& s) { s.sendModMatrixSort(true); }, "ModMatrix", {{"DoSort", I(1)}}},
        {"mod matrix init", [](auto& s) { s.sendModMatrixInit(1); }, "ModMatrix", {{"Init", I(1)}}},
        {"filter pzs", [](auto& s) { s.sendFilterPZs("VoiceFilter", 1, 3); }, "FilterPZs",
            {{"ModuleTypeString", S("VoiceFilter")}, {"ModuleID", I(1)}, {"ShapeID", I(3)}}},
        {"filter pzs data", [](auto& s) { s.sendFilterPZsData("FXFilter", 201, 0, pzData); }, "FilterPZs",
            {{"ModuleTypeString", S("FXFilter")}, {"ModuleID", I(201)}, {"ShapeID", I(0)}, {"Data", patternBytes<164>()}}},
        {"fx insert",
            [](auto& s) {
                // A state given by pointer adds JsonPtr beside the record; the next row passes
                // null and expects the record alone. In the record, rack 1, position 2 and type 14
                // sit at 4, 8 and 12, the position that an insert does not use is -1 at 16, and
                // the true flag is the byte at 20.
                const nlohmann::json state = {{"type", "FXComp"}};
                s.sendFXRackInsert(1, 2, 14, true, &state);
            },
            "FXRackMessage",
            {{"FXRackMessage", Bytes(24).i32(0, 0).i32(4, 1).i32(8, 2).i32(12, 14).i32(16, -1).u8(20, 1)},
                {"JsonPtr", json}}},
        {"fx insert without state", [](auto& s) { s.sendFXRackInsert(0, 0, 3, false, nullptr); }, "FXRackMessage",
            {{"FXRackMessage", Bytes(24).i32(0, 0).i32(4, 0).i32(8, 0).i32(12, 3).i32(16, -1).u8(20, 0)}}},
        {"fx remove", [](auto& s) { s.sendFXRackRemove(2, 4, true); }, "FXRackMessage",
            {{"FXRackMessage", Bytes(24).i32(0, 1).i32(4, 2).i32(8, 4).i32(12, -1).i32(16, -1).u8(20, 1)}}},
        {"fx move", [](auto& s) { s.sendFXRackMessageKind2(0, 3, 2, 1, true); }, "FXRackMessage",
            {{"FXRackMessage", Bytes(24).i32(0, 2).i32(4, 0).i32(8, 3).i32(12, 2).i32(16, 1).u8(20, 1)}}},
        {"fx refresh all racks", [](auto& s) { s.sendFXRackMessageKind3(-1); }, "FXRackMessage",
            {{"FXRackMessage", Bytes(24).i32(0, 3).i32(4, -1).i32(8, -1).i32(12, -1).i32(16, -1).u8(20, 0)}}},
        {"load ir", [](auto& s) { s.sendLoadIR(105, "Impulses/Hall.wav", false); }, "LoadIR",
            {{"ModuleID", I(105)}, {"FilePath", S("Impulses/Hall.wav")}, {"EmbedContent", I(0)}}},
        {"reset comp clip", [](auto& s) { s.sendResetCompClip(3); }, "ResetCompClip", {{"ModuleID", I(3)}}},
        {"clear tuning", [](auto& s) { s.sendClearTuning(); }, "Tuning", {{"ClearTuning", I(1)}}},
        {"tuning file", [](auto& s) { s.sendTuningFile("Tunings/Just.scl"); }, "Tuning",
            {{"FilePath", S("Tunings/Just.scl")}}},
        {"lock tuning", [](auto& s) { s.sendLockTuning(true); }, "Tuning", {{"LockTuning", I(1)}}},
        {"clip edit action", [](auto& s) { s.sendClipEditAction(editAction); }, "ClipEditAction",
            {{"ClipEditAction", patternBytes<200>()}}},
        {"clip event", [](auto& s) { s.sendClipEvent(clipEvent); }, "ClipEvent", {{"ClipEvent", patternBytes<40>()}}},
        {"recording clip", [](auto& s) { s.sendClipPlayerRecordingClip(11); }, "ClipPlayer",
            {{"RecordingClipID", I(11)}}},
        {"recording param dest", [](auto& s) { s.sendClipPlayerRecordingParamDest(-1); }, "ClipPlayer",
            {{"RecordingParamDest", I(-1)}}},
        {"record event", [](auto& s) { s.sendClipPlayerRecordEvent(4, 138, 2.5, -3.0); }, "ClipPlayer",
            {{"ClipID", I(4)}, {"ClipRecordEvent", Bytes(48).i32(0, 5).i32(4, 4).i32(8, 138).f64(16, 2.5).f64(24, -3.0)}}},
        {"retrigger arp clip", [](auto& s) { s.sendRetriggerActiveArpClip(); }, "RetriggerActiveArpClip", {}},
        {"pitch quantizer", [](auto& s) { s.sendPitchQuantizerLearn(true, false); }, "PitchQuantizer",
            {{"Learning", I(1)}, {"Assign", I(0)}}},
        {"metering flags", [](auto& s) { s.sendMeteringFlags(0); }, "MeteringFlags", {{"Value", I(0)}}},
        {"master op clip", [](auto& s) { s.sendMasterOpClip(); }, "MasterOpClip", {}},
        {"render lfo", [](auto& s) { s.sendOfflineRenderLFO(0, 3); }, "OfflineRender", {{"OscID", I(0)}, {"LFOID", I(3)}}},
        {"render oscillator", [](auto& s) { s.sendOfflineRenderOscillator(2, true); }, "OfflineRender",
            {{"OscID", I(2)}, {"StereoRender", I(1)}}},
        {"render file", [](auto& s) { s.sendOfflineRenderFile("out.wav"); }, "OfflineRender",
            {{"FilePath", S("out.wav")}}},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the messages of earlier rows would still be there, and the check for
        // exactly one message would fail from the second row on.
        processor->received.clear();
        row.send(sender());
        // Has to stop the test, because `front()` on an empty vector is undefined. It also catches
        // an operation that sends two messages where one is expected.
        ASSERT_EQ(processor->received.size(), 1u);
        const Received& got = processor->received.front();
        EXPECT_EQ(got.id, row.id);
        // Only reports that the counts differ. The two loops below name the keys that are missing,
        // wrong or unexpected.
        EXPECT_EQ(got.attributes.size(), row.attributes.size());
        for (const auto& [key, expected] : row.attributes) {
            const auto found = got.attributes.find(key);
            // Fatal, because the next check dereferences the iterator.
            ASSERT_NE(found, got.attributes.end()) << key;
            EXPECT_TRUE(found->second == expected) << key;
        }
        // The loop above walks the expected keys and cannot see extra ones, so this one goes
        // through what was received.
        for (const auto& [key, value] : got.attributes)
            EXPECT_TRUE(row.attributes.count(key)) << "unexpected " << key;
    }
}

TEST_F(Sender, RecordNamesAreCutOnACharacterBoundary)
{
    // 126 letters, then a two-byte character across the last byte of the field, then more.
    const std::string name = std::string(126, 'a') + "\xC3\xA9" + std::string(72, 'b');
    // 126 letters, two bytes and 72 letters make 200, which confirms that the escapes did not
    // swallow a following letter.
    ASSERT_EQ(name.size(), 200u);
    // Only 127 bytes fit before the terminator, so a plain cut would keep 0xC3 without its second
    // byte. The name must therefore end after the 126 letters. A failed ASSERT in here leaves only
    // the callback, and the test goes on.
    processor->onMessage = [](const VstMessage& message) {
        PrivateParamChange record;
        ASSERT_TRUE(message.getPrivateParamChange(record));
        EXPECT_EQ(std::string(record.moduleType), std::string(126, 'a'));
        // The send has no argument for this pointer, so it must arrive as null.
        EXPECT_EQ(record.module, nullptr);
    };
    // The true result also shows that the message was delivered, and with it that the callback has
    // run.
    EXPECT_TRUE(sender().sendPrivateParamChange(name, 0, 1, 1.0f, 0));

    // The longest name that fits. The send below adds one more letter, and just that letter must
    // be lost, because a one-byte character needs no step back.
    const std::string fits(127, 'c');
    processor->onMessage = [&](const VstMessage& message) {
        LockMessageRecord record;
        ASSERT_TRUE(message.readRecord("LockMessage", record));
        EXPECT_EQ(std::string(record.moduleType), fits);
    };
    sender().sendLockMessage(0, fits + "d", 0, 0, 1);
}

TEST_F(Sender, JsonTravelsByAddressAndIsFilledDuringTheSend)
{
    // The receiver writes into the sender's own object through the claimed address. When the send
    // returns, the sender encodes that object, which is how the new key gets into the CBOR result.
    processor->onMessage = [](const VstMessage& message) {
        if (message.isID("AddToJson")) {
            auto* json = message.claimAs<nlohmann::json>("JsonPtr", AddressKind::Json);
            ASSERT_NE(json, nullptr);
            (*json)["plainParams"] = "default";
        }
    };
    // The callbacks in this test claim JsonPtr themselves, so the processor is told of no address
    // keys to deal with on its own.
    processor->addressKeys.clear();
    const std::vector<uint8_t> cbor = sender().sendAddToJsonAsCbor("LFO", 1, false);
    EXPECT_EQ(nlohmann::json::from_cbor(cbor), (nlohmann::json{{"plainParams", "default"}}));

    // Invalid snapshots arrive as a discarded value; nothing throws.
    bool sawDiscarded = false;
    // Claims the value as const, since a load only reads it. The flag is captured by reference and
    // set during the send, so it can be checked right afterwards.
    processor->onMessage = [&](const VstMessage& message) {
        auto* json = message.claimAs<const nlohmann::json>("JsonPtr", AddressKind::Json);
        ASSERT_NE(json, nullptr);
        sawDiscarded = json->is_discarded();
    };
    // In CBOR, 0xBF opens a map of indefinite length and 0x61 announces a text of one byte. The
    // data ends there, so the parse fails inside the first key.
    const uint8_t broken[] = {0xBF, 0x61};
    sender().sendLoadJsonFromCbor("LFO", 1, "json", broken, false);
    EXPECT_TRUE(sawDiscarded);
    // So does a snapshot nested deeper than any document (it would overflow the stack).
    sawDiscarded = false;
    // In CBOR, 0x81 is an array with one element, so this makes 200000 arrays nested in each other
    // around the integer 1. The encoding itself is complete; only the depth can be the reason for
    // the discard.
    std::vector<uint8_t> deep(200000, 0x81);
    deep.push_back(0x01);
    sender().sendLoadJsonFromCbor("LFO", 1, "json", deep, false);
    EXPECT_TRUE(sawDiscarded);
}

TEST_F(Sender, NothingDeliveredLeavesTheSnapshotNull)
{
    // Drops the fixture's connection early. The sends below use a separate side that was never
    // connected to a peer.
    link.reset();
    IPtr<TestSide> lonely = IPtr<TestSide>::adopt(new TestSide);
    // No receiver fills the object, so the result is the encoding of a JSON null, which is the
    // single byte 0xf6, and not an empty vector.
    EXPECT_EQ(DSPMessageSender(lonely.get()).sendAddToJsonAsCbor("LFO", 1, false),
              nlohmann::json::to_cbor(nlohmann::json()));
    // With nobody to deliver to, a send reports false, in contrast to the connected send in the
    // name test above.
    EXPECT_FALSE(DSPMessageSender(lonely.get()).sendPrivateParamChange("LFO", 0, 0, 0.5f, 0));
}

namespace {

// Stands in for a clip and counts living instances through a reference: up by one on construction,
// down by one on destruction. The counter must outlive the object.
struct CountedClip
{
    explicit CountedClip(int& alive) : alive_(alive) { ++alive_; }
    ~CountedClip() { --alive_; }
    int& alive_;
};

}  // namespace

TEST_F(Sender, AClipGoesToTheReceiverOnlyWhenItClaimsIt)
{
    // Declared before `taken`, so it is destroyed after it. If the test stops early, the clip's
    // destructor still has a valid counter to write to.
    int alive = 0;
    std::unique_ptr<CountedClip> taken;
    const std::vector<double> values(13, 0.5);
    ClipLoadData record;
    // Fills 13 of the 41 parameter slots. The other slots have to stay zero, which the byte
    // comparison in the callback checks.
    record.fill(values, "ClipPlayer", 13, true, false);

    processor->onMessage = [&](const VstMessage& message) {
        ClipLoadData got;
        ASSERT_TRUE(message.readRecord("ClipLoadData", got));
        Bytes expected(472);
        // The 13 values take offsets 8 to 111. From 112 up to the target name at 336 the expected
        // bytes stay zero.
        for (int i = 0; i < 13; ++i)
            expected.f64(8 + 8 * i, 0.5);
        expected.text(336, "ClipPlayer").i32(464, 13).u8(468, 1).u8(469, 0).u8(470, 1);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&got);
        // Skips the first eight bytes, because they hold the clip's address, which differs from
        // run to run. The claim below checks that field instead.
        EXPECT_TRUE(std::equal(bytes + 8, bytes + 472, expected.b.begin() + 8));
        auto* clip = AddressRegistry::global().claimAs<CountedClip>(static_cast<int64_t>(got.clip),
                                                                    AddressKind::MidiClip);
        ASSERT_NE(clip, nullptr);
        // After a successful claim the receiver owns the clip, so it goes straight into a
        // unique_ptr. Otherwise nobody would free it.
        taken.reset(clip);
        // A replay of the same record finds nothing to claim.
        EXPECT_EQ(AddressRegistry::global().claim(static_cast<int64_t>(got.clip), AddressKind::MidiClip),
                  nullptr);
    };
    sender().sendClipLoadData(record, makeHandOver(std::make_unique<CountedClip>(alive)));
    // The send has returned and the hand-over object is gone, yet the clip is still alive: the
    // sending side must not free a clip that was claimed.
    EXPECT_EQ(alive, 1);
    ASSERT_TRUE(taken);
    // Releasing the receiver's pointer brings the count from 1 to 0, which shows that it held the
    // only ownership. A second owner on the sending side would have freed the clip twice.
    taken.reset();
    EXPECT_EQ(alive, 0);

    // A receiver that does not claim the clip leaves it to the sender, which frees it.
    processor->onMessage = nullptr;
    // The count rises to 1 when the clip is made and must be back at 0 once the send has finished.
    // A result of 1 would mean that an unclaimed clip is leaked.
    sender().sendClipLoadData(record, makeHandOver(std::make_unique<CountedClip>(alive)));
    EXPECT_EQ(alive, 0);
}
