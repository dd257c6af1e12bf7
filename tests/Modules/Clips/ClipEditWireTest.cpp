// Edit actions on the wire: records sent by the controller's message sender, decoded on the other
// side and applied to a second copy of the clip without growing any list.
#include "ClipTestSupport.h"

#include "source/Modules/Clips/ClipEditAction.h"

#include "tests/Core/Messages/MessageSides.h"
#include "sdk/vst3/hosting/connectionproxy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace cliptest;
using Action = ClipEditAction;
using Growth = MidiClip::Growth;

namespace {

constexpr uint64_t kFind = Action::kFindIndex;

// Copies the bytes out, since a value at such an offset need not be aligned for T. Offsets count
// from the start of the record, with its first 8 bytes included.
template <typename T>
T read(const Action::WireBytes& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Joins the two sides in one process. The processor's handler decodes a sent record and applies it
// to processorClip before send returns. A record that can't be decoded raises only received, and
// one that does not fit the clip raises received and decoded, so the three counters tell how far a
// record got.
class ClipWire : public messagetest::SidesTest
{
protected:
    void SetUp() override
    {
        SidesTest::SetUp();
        link = std::make_unique<vst3::hosting::ProxyConnection>(controller.get(), processor.get());
        processor->onMessage = [this](const VstMessage& message) {
            const void* data = nullptr;
            uint32_t size = 0;
            ASSERT_TRUE(message.getBinary("ClipEditAction", data, size));
            auto action = Action::decode({static_cast<const std::byte*>(data), size});
            ++received;
            if (!action)
                return;
            ++decoded;
            // The decoded action is destroyed when the handler returns, along with any payload it
            // owns that the clip did not take.
            if (processorClip.applyEditAction(*action, Growth::Refused))
                ++applied;
        };
    }
    void TearDown() override
    {
        // The link was made from both sides, so it is let go before the base class tears them
        // down.
        link.reset();
        SidesTest::TearDown();
    }
    void send(Action& action) { DSPMessageSender(controller.get()).sendClipEditAction(action); }

    std::unique_ptr<vst3::hosting::ProxyConnection> link;
    MidiClip processorClip;
    int received = 0;
    int decoded = 0;
    int applied = 0;
};

// The room of the list that an insertion changes: the timeline, a note's expression list or a
// lane (a missing lane counts as no room).
size_t roomFor(const MidiClip& clip, const Action& action)
{
    // The caller asks before and after an edit and compares the two. itemIndex names the same note
    // both times, as a point edit moves no timeline items.
    switch (action.kind) {
    case Action::kInsertNote:
        return clip.timeline.capacity();
    case Action::kExpressionPoint:
        return clip.timeline[action.itemIndex]
            .note->expressionEvents[static_cast<size_t>(action.number)]
            .capacity();
    case Action::kAutomationPoint: {
        const auto& lane = clip.lanes[static_cast<size_t>(action.number)];
        // The extra 1 tells a lane without capacity, which gives 1, from a missing lane, which
        // gives 0. Making a lane therefore counts as growth.
        return lane ? lane->capacity() + 1 : 0;
    }
    default:
        return 0;
    }
}

}  // namespace

TEST(ClipEditWire, TheRecordLayout)
{
    // The numbers all differ, so two fields written in each other's place would show. newOffIndex
    // is left alone and has to go out as kFind.
    Action move = Action::move(3, 9, 2.5, 61);
    move.setTarget("ArpClip", 11);
    move.newIndex = 4;
    Action::WireBytes bytes;
    move.encode(bytes, 0);
    EXPECT_EQ(read<int32_t>(bytes, 8), 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 12), "ArpClip");
    EXPECT_EQ(read<int32_t>(bytes, 140), 11);
    EXPECT_EQ(read<uint64_t>(bytes, 144), 3u);
    EXPECT_EQ(read<uint64_t>(bytes, 152), 4u);
    EXPECT_EQ(read<uint64_t>(bytes, 160), 9u);
    EXPECT_EQ(read<uint64_t>(bytes, 168), kFind);
    EXPECT_EQ(read<double>(bytes, 176), 2.5);
    EXPECT_EQ(read<int32_t>(bytes, 184), 61);

    Action point = Action::automationPoint(Action::kSetPoint, 129, 7, {1.5, 0.25, 0.75, false});
    point.encode(bytes, 0);
    EXPECT_EQ(read<int32_t>(bytes, 144), 2);
    EXPECT_EQ(read<int32_t>(bytes, 148), 129);
    EXPECT_EQ(read<uint64_t>(bytes, 152), 7u);
    EXPECT_EQ(read<double>(bytes, 160), 1.5);
    EXPECT_EQ(read<double>(bytes, 176), 0.75);

    // Every kind without a payload reads back as it was written.
    const AutomationEvent event{0.5, 0.25, 0.125, false};
    std::vector<Action> plain;
    plain.push_back(Action::region(1, 2, 3));
    plain.push_back(Action::mute(4, true));
    plain.push_back(Action::resize(5, 0.5, true));
    plain.push_back(std::move(move));
    plain.push_back(Action::recordState(6, 2));
    plain.push_back(Action::attribute(7, 3, 0.9));
    plain.push_back(Action::expressionPoint(Action::kRemovePoint, 8, 4, 2, event));
    plain.push_back(Action::strumType(9, 1));
    plain.push_back(std::move(point));
    for (const Action& original : plain) {
        SCOPED_TRACE(original.kind);
        original.encode(bytes, 0);
        auto back = Action::decode(bytes);
        ASSERT_NE(back, nullptr);
        Action::WireBytes again;
        back->encode(again, 0);
        // bytes was filled by other kinds before, while again is a separate array. They match only
        // if encode also writes the bytes that a kind has no use for. The 192 bytes from offset 8
        // reach the end of the 200-byte record, and the first 8 bytes are not compared.
        EXPECT_EQ(std::memcmp(bytes.data() + 8, again.data() + 8, 192), 0);
    }
    EXPECT_EQ(Action::decode(std::span(bytes).first(199)), nullptr);
    // Byte 8 is the low byte of the kind on a little-endian machine, so the record now has kind
    // 13, one past the last.
    bytes[8] = std::byte{13};
    EXPECT_EQ(Action::decode(bytes), nullptr);
}

TEST_F(ClipWire, PayloadsGoToTheReceiverThatClaimsThem)
{
    std::weak_ptr<MidiNote> sent;
    {
        auto note = makeNote(0.0, 1.0);
        Action insert = Action::insertNote(note);
        sent = note;
        note.reset();
        send(insert);
        EXPECT_EQ(insert.holder, nullptr);  // the receiver owns it now
    }
    EXPECT_EQ(applied, 1);
    // The handler applies with growth refused, so a new clip must come with room for at least
    // these two items. The note itself is handed over, not copied, as the next check shows by its
    // address.
    ASSERT_EQ(processorClip.timeline.size(), 2u);
    EXPECT_EQ(processorClip.timeline[0].note, sent.lock());

    // A receiver that does not claim leaves the payload to the sender.
    processor->onMessage = nullptr;
    Action list = Action::expressionList(0, 0, std::make_unique<AutomationPoints>());
    send(list);
    EXPECT_NE(list.points, nullptr);
}

TEST_F(ClipWire, ForgedRecordsChangeNothing)
{
    addNote(processorClip, makeNote(0.0, 1.0, 60));
    processorClip.lanes[4] = std::make_unique<AutomationPoints>(AutomationPoints{{0, 1, 0.5}});
    const nlohmann::json before = jsonOf(processorClip);
    std::mt19937 random(7);
    AutomationPoints notOffered;
    ClipNoteHolder holderNotOffered{makeNote(0, 1)};
    for (int i = 0; i < 400; ++i) {
        Action::WireBytes bytes;
        for (auto& b : bytes)
            b = static_cast<std::byte>(random());
        // These are the kinds that carry the address of a payload. As 4 and 3 have no common
        // divisor, twelve steps in a row pair each of the kinds with each of the three address
        // cases.
        const int32_t kind = std::array{1, 2, 9, 12}[i % 4];
        std::memcpy(bytes.data() + 8, &kind, 4);
        // Addresses that were never offered, some of them of real objects.
        const auto* address = i % 3 == 0   ? static_cast<const void*>(&notOffered)
                              : i % 3 == 1 ? static_cast<const void*>(&holderNotOffered)
                                           : nullptr;
        if (address) {
            const auto value = reinterpret_cast<int64_t>(address);
            // The address lies at 144 when inserting a note, at 152 for a lane, and at 160 for a
            // removal or an expression list.
            const size_t at = kind == 1 ? 144 : kind == 12 ? 152 : 160;
            std::memcpy(bytes.data() + at, &value, 8);
        }
        // Goes out without DSPMessageSender, so no payload is on offer. If decoding took the
        // address at its word, the clip or the record would come to own an object on this test's
        // stack.
        OutgoingMessage(controller.get(), "ClipEditAction")
            .setBinary("ClipEditAction", bytes.data(), 200)
            .send();
    }
    // Shows that the messages did arrive. Otherwise an unchanged clip would prove nothing.
    EXPECT_EQ(received, 400);
    EXPECT_EQ(jsonOf(processorClip), before);
    EXPECT_EQ(holderNotOffered.note.use_count(), 1);
}

TEST_F(ClipWire, SeededRandomEditsKeepBothCopiesEqual)
{
    std::mt19937 random(20240611);
    const auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution(low, high)(random);
    };
    // n must not be 0, as a remainder by zero is undefined. That is why an empty clip gets only
    // insertions, and an empty point list only an insertion at 0.
    const auto below = [&](size_t n) { return static_cast<uint64_t>(random() % n); };
    MidiClip controllerClip;
    processorClip = controllerClip;
    int sentEdits = 0;
    int wholeClips = 0;
    for (int step = 0; step < 1500; ++step) {
        const size_t items = controllerClip.timeline.size();
        const auto pickNote = [&] { return below(items); };
        const auto pointList = [&](uint64_t item, int list) -> const AutomationPoints& {
            return controllerClip.timeline[item].note->expressionEvents[static_cast<size_t>(list)];
        };
        const AutomationEvent event{uniform(0, 2), uniform(0, 1), uniform(0, 1), false};
        Action action;
        const int kind = items == 0 ? 1 : static_cast<int>(below(13));
        switch (kind) {
        case 0:
            action = Action::region(uniform(0, 2), uniform(2, 8), uniform(0, 1));
            break;
        case 1:
            // Starts on quarter beats, five keys and two channels make many notes tie, which puts
            // the ordering of equal times to the test.
            action =
                Action::insertNote(makeNote(std::round(uniform(0, 16) * 4) / 4, uniform(0.1, 2),
                                            60 + static_cast<int>(below(5)), static_cast<int>(below(2))));
            break;
        case 2: {
            const uint64_t on = pickNote();
            // Walks back from the picked item to the nearest note-on, which may belong to another
            // note. With on60 on67 off60 on64 off64 off67, picking off60 at 2 stops at on67 at 1,
            // and the search forward then finds off67 at 5. Both loops end, because the first item
            // is a note-on and each note-off comes after its note-on.
            uint64_t onIndex = on;
            while (controllerClip.timeline[onIndex].kind != MidiClip::kNoteOnItem)
                --onIndex;
            uint64_t off = onIndex + 1;
            while (controllerClip.timeline[off].note != controllerClip.timeline[onIndex].note)
                ++off;
            action = Action::removeNote(onIndex, off, true);
            break;
        }
        case 3:
            action = Action::mute(pickNote(), below(2) == 1);
            break;
        case 4:
            action = Action::resize(pickNote(), uniform(0.05, 3), below(2) == 1);
            break;
        case 5: {
            uint64_t on = pickNote();
            while (controllerClip.timeline[on].kind != MidiClip::kNoteOnItem)
                --on;
            uint64_t off = on + 1;
            while (controllerClip.timeline[off].note != controllerClip.timeline[on].note)
                ++off;
            action =
                Action::move(on, off, std::round(uniform(0, 16) * 4) / 4, 58 + static_cast<int>(below(8)));
            break;
        }
        case 6:
            action = Action::recordState(pickNote(), static_cast<int32_t>(below(4)));
            break;
        case 7:
            action = Action::attribute(pickNote(), static_cast<int32_t>(below(8)), uniform(0, 1));
            break;
        case 8: {
            const uint64_t item = pickNote();
            const int list = static_cast<int>(below(5));
            const size_t size = pointList(item, list).size();
            const auto op = static_cast<Action::Operation>(size == 0 ? 0 : below(3));
            // An insertion may also go behind the last point. A list of 3 points takes one at 0 to
            // 3, but a set or removal only at 0 to 2.
            action = Action::expressionPoint(
                op, item, list, op == Action::kInsertPoint ? below(size + 1) : below(size), event);
            break;
        }
        case 9: {
            AutomationPoints points;
            for (uint64_t i = below(4); i > 0; --i)
                points.push_back({uniform(0, 1), uniform(0, 1), 0.5, false});
            action = Action::expressionList(pickNote(), static_cast<int32_t>(below(5)),
                                            std::make_unique<AutomationPoints>(std::move(points)));
            break;
        }
        case 10:
            action = Action::strumType(pickNote(), static_cast<int32_t>(below(3)));
            break;
        case 11: {
            // Gives one of the lanes 0, 27, 54, 81, 108 and 135, few enough that later edits often
            // meet a lane that already has points.
            const auto lane = static_cast<int32_t>(below(6) * 27);
            const size_t size = controllerClip.lanes[lane] ? controllerClip.lanes[lane]->size() : 0;
            const auto op = static_cast<Action::Operation>(size == 0 ? 0 : below(3));
            action = Action::automationPoint(
                op, lane, op == Action::kInsertPoint ? below(size + 1) : below(size), event);
            break;
        }
        default: {
            std::unique_ptr<AutomationPoints> points;
            if (below(3) != 0)
                points = std::make_unique<AutomationPoints>(AutomationPoints{{0, uniform(0, 1), 0.5, false}});
            action = Action::automationLane(static_cast<int32_t>(below(6) * 27), std::move(points));
            break;
        }
        }
        action.setTarget("MidiClip", 3);
        const size_t roomBefore = roomFor(controllerClip, action);
        ASSERT_TRUE(controllerClip.applyEditAction(action, Growth::Allowed)) << "kind " << kind;
        // Has to follow the edit: only then are the places known, and an inserted note has moved
        // from the record into the clip, from which the processor gets its own.
        Action toProcessor = action.forProcessor(controllerClip);
        const bool grew = roomFor(controllerClip, action) != roomBefore;
        // Where the controller's list had to grow, the processor's may be full too, and its
        // handler would refuse the record.
        if (grew) {
            // The whole clip goes over instead, with at least the controller's room.
            processorClip = controllerClip;
            ++wholeClips;
        } else {
            const int before = applied;
            send(toProcessor);
            ASSERT_EQ(applied, before + 1) << "kind " << kind << " at step " << step;
            ++sentEdits;
        }
        ASSERT_EQ(jsonOf(processorClip), jsonOf(controllerClip)) << "kind " << kind << " at step " << step;
        // The JSON does not list note-ons and note-offs as separate items, so their order is
        // compared as well.
        ASSERT_EQ(describeTimeline(processorClip), describeTimeline(controllerClip));
    }
    // At least two thirds of the 1500 steps have to travel as records. If whole clips went over
    // too often, their copying would hide differences in how records are applied.
    EXPECT_GT(sentEdits, 1000);
    EXPECT_GT(wholeClips, 0);
}
