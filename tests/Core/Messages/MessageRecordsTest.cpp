// The records that travel whole inside messages, byte for byte at the offsets their peers read,
// and the binary readers that accept a block only at its exact size.
#include "source/Core/Messages/BinaryAttributeReaders.h"
#include "source/Core/Messages/MessageRecords.h"

#include "sdk/vst3/hostmessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Copies the raw memory of a record, padding included, so Record has to be trivially copyable. The
// vector's length is the record's size, which the size check further down relies on.
template <class Record>
std::vector<uint8_t> bytesOf(const Record& record)
{
    std::vector<uint8_t> out(sizeof record);
    std::memcpy(out.data(), &record, sizeof record);
    return out;
}

// Little-endian value of `width` bytes at `offset`.
uint64_t at(const std::vector<uint8_t>& bytes, size_t offset, size_t width)
{
    uint64_t value = 0;
    // The checked `bytes.at` throws if a field reaches past the end of its record. Width may be at
    // most 8, since a larger one would shift a 64-bit value by 64 bits or more.
    for (size_t i = 0; i < width; ++i)
        value |= uint64_t{bytes.at(offset + i)} << (8 * i);
    return value;
}

uint64_t bitsOf(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Copies through a 32-bit integer and widens it, so the upper half is zero and the result matches
// what `at` returns for a width of 4.
uint64_t bitsOf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// One field to check. `record` points at a byte vector that must outlive the table. `expected` is
// compared after zero extension, so a negative field is written as its unsigned bits at its own
// width: -2 in four bytes is 0xfffffffe.
struct FieldCase
{
    const char* field;
    const std::vector<uint8_t>* record;
    size_t offset;
    size_t width;
    uint64_t expected;
};

TEST(MessageRecords, FieldsSitAtTheirOffsets)
{
    AutomatableParamAssignMessage assign;
    assign.hostParamId = 17000001;
    // Seven letters and the terminator fill eight bytes, so the table can check them as one
    // little-endian number: 'F' (0x46) is the lowest byte and the terminator the highest, giving
    // 0x0079616c65445846.
    copyRecordName("FXDelay", assign.moduleType);
    assign.instance = 101;
    assign.paramIndex = 7;
    assign.value = 0.25;
    const auto assignBytes = bytesOf(assign);

    ClipEvent event;
    event.slot = 13;
    event.velocity = 0.5f;
    // The flag takes one byte at offset 8, but the next integer starts at 12, so three bytes of
    // alignment lie between them.
    event.flag = 1;
    event.first = -2;
    event.second = 9;
    event.time = 3.5;
    event.flag2 = 1;
    event.flag3 = 1;
    const auto eventBytes = bytesOf(event);

    ClipLoadData load;
    load.clip = 0x1122334455667788ull;
    // Index 40 is the last slot: it starts at 8 + 40 * 8 = 328 and ends at 336, where the target
    // name begins.
    load.parameters[40] = 0.75;
    copyRecordName("Arp", load.target);
    load.slot = 12;
    // The table expects all three flag bytes at 468 to 470 to be 1, yet only two are assigned
    // here. The remaining one must already be 1 in a newly made record.
    load.applyParameters = 1;
    load.ownRegion = 1;
    const auto loadBytes = bytesOf(load);

    // The kind is not assigned here, so the 5 expected at offset 0 has to come from the record's
    // own default.
    ClipRecordEvent recorded;
    recorded.clip = 4;
    recorded.lane = 6;
    recorded.position = 1.5;
    recorded.value = -0.5;
    const auto recordedBytes = bytesOf(recorded);

    const auto appendBytes = bytesOf(LFOPointModAssignmentAction::append({1, 2, 3, 4, 5}));
    // A replace action stores its index at offset 8, which moves the five values to 12 through 31.
    // An append action has no index and starts its values at 8.
    const auto replaceBytes = bytesOf(LFOPointModAssignmentAction::replace(7, {1, 2, 3, 4, 5}));
    const auto removeBytes = bytesOf(LFOPointModAssignmentAction::remove(3));
    const auto exchangeBytes = bytesOf(LFOPointModAssignmentAction::exchangeList(0x0102030405060708ull));

    MIDICCMapping mapping;
    mapping.paramId = 7002000;
    mapping.controller = -1;
    const auto mappingBytes = bytesOf(mapping);

    PrivateParamChange change;
    change.moduleIndex = 2;
    change.paramIndex = 33;
    change.value = 0.5;
    change.owner = 1;
    // The name follows the one-byte owner directly at offset 17, with no padding. The
    // pointer-sized field after it is aligned to 152 and must be zero in a record that nobody gave
    // a module.
    copyRecordName("Oscillator", change.moduleType);
    const auto changeBytes = bytesOf(change);

    LockMessageRecord lock;
    lock.kind = 4;
    lock.moduleIndex = 3;
    lock.paramIndex = 12;
    lock.owner = 9;
    copyRecordName("LFO", lock.moduleType);
    const auto lockBytes = bytesOf(lock);

    FXRackMessageRecord rack;
    rack.kind = 2;
    rack.rack = 1;
    rack.a = 4;
    rack.b = 2;
    rack.c = 0;
    rack.update = 1;
    const auto rackBytes = bytesOf(rack);

    // Neighbouring fields are sometimes read in one go. Rack kind 2 and rack 1, for example, are
    // two 32-bit integers at 0 and 4, which read together give 0x0000000100000002.
    const std::vector<FieldCase> cases = {
        {"assign id", &assignBytes, 0, 4, 17000001},
        {"assign type", &assignBytes, 4, 8, 0x0079616c65445846ull},
        {"assign instance", &assignBytes, 132, 4, 101},
        {"assign index", &assignBytes, 136, 4, 7},
        {"assign value", &assignBytes, 144, 8, bitsOf(0.25)},
        {"event slot", &eventBytes, 0, 4, 13},
        {"event velocity", &eventBytes, 4, 4, bitsOf(0.5f)},
        {"event flag", &eventBytes, 8, 1, 1},
        {"event first", &eventBytes, 12, 4, 0xfffffffe},
        {"event second", &eventBytes, 16, 4, 9},
        {"event time", &eventBytes, 24, 8, bitsOf(3.5)},
        {"event flags 2 and 3", &eventBytes, 32, 2, 0x0101},
        {"event unused tail", &eventBytes, 34, 6, 0},
        {"load clip", &loadBytes, 0, 8, 0x1122334455667788ull},
        {"load last parameter", &loadBytes, 8 + 40 * 8, 8, bitsOf(0.75)},
        {"load target", &loadBytes, 336, 4, 0x00707241},
        {"load slot", &loadBytes, 464, 4, 12},
        {"load flags", &loadBytes, 468, 3, 0x010101},
        {"recorded kind", &recordedBytes, 0, 4, 5},
        {"recorded clip", &recordedBytes, 4, 4, 4},
        {"recorded lane", &recordedBytes, 8, 4, 6},
        {"recorded first value", &recordedBytes, 16, 8, bitsOf(1.5)},
        {"recorded second value", &recordedBytes, 24, 8, bitsOf(-0.5)},
        {"append kind", &appendBytes, 0, 4, 0},
        {"append first value", &appendBytes, 8, 4, 1},
        {"append last value", &appendBytes, 24, 4, 5},
        {"replace index", &replaceBytes, 8, 4, 7},
        {"replace first value", &replaceBytes, 12, 4, 1},
        {"replace last value", &replaceBytes, 28, 4, 5},
        {"remove index", &removeBytes, 8, 4, 3},
        {"exchange address", &exchangeBytes, 8, 8, 0x0102030405060708ull},
        {"mapping id", &mappingBytes, 0, 4, 7002000},
        {"mapping controller", &mappingBytes, 4, 2, 0xffff},
        {"change instance", &changeBytes, 0, 4, 2},
        {"change index", &changeBytes, 4, 4, 33},
        {"change value", &changeBytes, 8, 8, bitsOf(0.5)},
        {"change owner", &changeBytes, 16, 1, 1},
        {"change type", &changeBytes, 17, 4, 0x6963734f},
        {"change module", &changeBytes, 152, 8, 0},
        {"lock kind", &lockBytes, 0, 4, 4},
        {"lock instance", &lockBytes, 4, 4, 3},
        {"lock index", &lockBytes, 8, 4, 12},
        {"lock owner", &lockBytes, 12, 1, 9},
        {"lock type", &lockBytes, 13, 4, 0x004f464c},
        {"rack kind and rack", &rackBytes, 0, 8, 0x0000000100000002ull},
        {"rack positions", &rackBytes, 8, 8, 0x0000000200000004ull},
        {"rack target position", &rackBytes, 16, 4, 0},
        {"rack update", &rackBytes, 20, 1, 1},
    };
    for (const FieldCase& c : cases)
        EXPECT_EQ(at(*c.record, c.offset, c.width), c.expected) << c.field;

    // Paired by position with `expectedSizes`, so a new record has to be added to both lists at
    // the same place. The four point actions share one type, and one entry covers them.
    const std::vector<std::pair<const char*, size_t>> sizes = {
        {"assign", assignBytes.size()},       {"event", eventBytes.size()},
        {"load", loadBytes.size()},           {"recorded", recordedBytes.size()},
        {"point action", appendBytes.size()}, {"mapping", mappingBytes.size()},
        {"change", changeBytes.size()},       {"lock", lockBytes.size()},
        {"rack", rackBytes.size()},
    };
    const std::vector<size_t> expectedSizes = {152, 40, 472, 48, 32, 8, 160, 144, 24};
    for (size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(sizes[i].second, expectedSizes[i]) << sizes[i].first;
}

// Goes through the accessors instead of raw offsets. `values()` has to look at the kind, because
// the same five numbers start at a different offset in an append than in a replace.
TEST(MessageRecords, PointActionsReadTheirValuesWhereTheKindPutsThem)
{
    const LFOPointModAssignmentAction::Values values{9, 8, 7, 6, 5};
    EXPECT_EQ(LFOPointModAssignmentAction::append(values).values(), values);
    EXPECT_EQ(LFOPointModAssignmentAction::replace(2, values).values(), values);
    EXPECT_EQ(LFOPointModAssignmentAction::replace(2, values).index(), 2);
    EXPECT_EQ(LFOPointModAssignmentAction::exchangeList(0xabcdef).listAddress(), 0xabcdefull);
}

TEST(MessageRecords, NamesAreCutAtACharacterBoundary)
{
    // 126 ASCII bytes and a three-byte character: the character does not fit before the terminator.
    const std::string name = std::string(126, 'a') + "\xe2\x82\xac";
    PrivateParamChange change;
    // The name is 129 bytes long and 127 fit before the terminator. A plain cut at 127 would keep
    // 0xe2, the first byte of the three-byte character, so the copy has to stop at 126.
    copyRecordName(name, change.moduleType);
    EXPECT_EQ(std::strlen(change.moduleType), 126u);
    // With one-byte characters no step back is needed, and the name fills all 127 places. Reusing
    // the record also shows that a longer name replaces a shorter one.
    copyRecordName(std::string(1024, 'b'), change.moduleType);
    EXPECT_EQ(std::strlen(change.moduleType), 127u);
}

TEST(MessageRecords, BinaryReadersTakeOnlyTheirExactSize)
{
    // The readers hand back different pointer types, so each is wrapped in a function that returns
    // only a bool.
    struct ReaderCase
    {
        const char* key;
        size_t size;
        std::function<bool(const VstMessage&)> read;
    };
    const std::vector<ReaderCase> readers = {
        {"WTEditorSelection", 256,
         [](const VstMessage& m) {
             const uint8_t* p = nullptr;
             // The pointer starts as null, so a reader that reports success without setting it
             // fails the case.
             return readWTEditorSelection(m, p) && p != nullptr;
         }},
        {"Data", 8192,
         [](const VstMessage& m) {
             const float* p = nullptr;
             return readWTBufferData(m, p) && p != nullptr;
         }},
        {"CurveData", 1440,
         [](const VstMessage& m) {
             const uint8_t* p = nullptr;
             return readScalarCurveData(m, p) && p != nullptr;
         }},
    };
    for (const ReaderCase& r : readers) {
        // One byte short, exact and one byte over: for the 256-byte block these are 255, 256 and
        // 257, and only the middle one may be accepted.
        for (const size_t size : {r.size - 1, r.size, r.size + 1}) {
            // `adopt` takes over the reference the new object starts with, so the message is
            // released when the pointer leaves scope.
            auto message = vst3::IPtr<vst3::HostMessage>::adopt(new vst3::HostMessage);
            message->setMessageID("Test");
            const std::vector<uint8_t> block(size, 1);
            message->getAttributes()->setBinary(r.key, block.data(), static_cast<uint32_t>(size));
            EXPECT_EQ(r.read(VstMessage(message.get())), size == r.size) << r.key << " of " << size;
        }
        // A message without the attribute must be refused just like one whose block has the wrong
        // size.
        auto empty = vst3::IPtr<vst3::HostMessage>::adopt(new vst3::HostMessage);
        empty->setMessageID("Test");
        EXPECT_FALSE(r.read(VstMessage(empty.get()))) << r.key << " missing";
    }
}

}  // namespace
