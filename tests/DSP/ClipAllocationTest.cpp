// The clip paths of the audio thread: edit actions applied to a processor copy without growing,
// the lane and expression lookups and the note playback draws neither allocate nor free.
#include "AllocationCounter.h"

#include "source/Modules/Clips/ClipEditAction.h"
#include "source/Modules/Clips/MidiClip.h"
#include "source/Modules/Clips/NotePlayback.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using Action = ClipEditAction;

// The pair of points starts list 0 sorted at 0.0 and 0.5. The spare capacity lets a third point go
// in later without the vector reallocating.
std::shared_ptr<MidiNote> note(double start, double length, int key)
{
    auto n = std::make_shared<MidiNote>();
    n->timeStamp = start;
    n->length = length;
    n->noteNum = key;
    n->expressionEvents.edit(0) = {{0.0, 0.2, 0.5}, {0.5, 0.8, 0.3}};
    n->expressionEvents.edit(0).reserve(8);
    return n;
}

}  // namespace

// Every edit is made and applied on a controller copy first, where growth is allowed, and its
// processor record is kept. The records are then replayed in the same order on the original clip
// with growth refused while heap calls are counted. Equal JSON from both clips shows the replay
// had the same effect, and the last part counts the lookups and playback draws on the edited clip.
TEST(ClipAllocation, EditsOfEveryKindLookupsAndPlaybackStayOffTheHeap)
{
    MidiClip clip;
    // Starts are 0.5 apart and lengths are 1.0, so note i ends where note i + 2 starts: key 60
    // ends at 1.0, where key 62 begins. The keys are distinct, which the lookup by key below
    // relies on.
    for (int i = 0; i < 8; ++i) {
        Action insert = Action::insertNote(note(i * 0.5, 1.0, 60 + i));
        ASSERT_TRUE(clip.applyEditAction(insert, MidiClip::Growth::Allowed));
    }
    clip.lanes[7] =
        std::make_unique<AutomationPoints>(AutomationPoints{{0, 0.1, 0.5}, {1, 0.9, 0.2}, {2, 0.4, 0.5}});
    // Room for the point inserted later; three points in a list of exactly three would have to
    // reallocate.
    clip.lanes[7]->reserve(8);
    clip.lanes[9] = std::make_unique<AutomationPoints>(AutomationPoints{{0, 0.3, 0.5}});

    // 0.25 falls between the first two points of both lane 7 (0 and 1) and the notes' list 0 (0.0
    // and 0.5), so inserting at index 1 keeps either list in order.
    const AutomationEvent point{0.25, 0.5, 0.5, false};
    // The item indices of a note's note-on and note-off.
    const auto itemsOf = [](const MidiClip& c, int key) {
        std::pair<uint64_t, uint64_t> items{0, 0};
        for (size_t i = 0; i < c.timeline.size(); ++i)
            if (c.timeline[i].note->noteNum == key)
                (c.timeline[i].kind == MidiClip::kNoteOnItem ? items.first : items.second) = i;
        return items;
    };
    using Make = std::function<Action(const MidiClip&)>;
    // The order matters: a point is inserted, then set, then removed at the same index, and lane 9
    // is cleared before it is filled again. Makers run one at a time because the item indices
    // depend on the edits before them.
    const std::vector<Make> makers = {
        [&](const MidiClip&) { return Action::insertNote(note(1.25, 0.5, 50)); },
        [&](const MidiClip&) { return Action::region(0.0, 8.0, 1.0); },
        [&](const MidiClip&) { return Action::mute(2, true); },
        [&](const MidiClip&) { return Action::resize(3, 0.75, true); },
        [&](const MidiClip& c) {
            const auto [on, off] = itemsOf(c, 60);
            return Action::move(on, off, 3.0, 72);
        },
        [&](const MidiClip&) { return Action::recordState(4, 1); },
        [&](const MidiClip&) { return Action::attribute(5, kAttrChance, 0.5); },
        [&](const MidiClip&) { return Action::expressionPoint(Action::kInsertPoint, 6, 0, 1, point); },
        [&](const MidiClip&) { return Action::expressionPoint(Action::kSetPoint, 6, 0, 1, point); },
        [&](const MidiClip&) { return Action::expressionPoint(Action::kRemovePoint, 6, 0, 1, point); },
        [&](const MidiClip&) {
            return Action::expressionList(7, 1, std::make_unique<AutomationPoints>(AutomationPoints{point}));
        },
        [&](const MidiClip&) { return Action::strumType(8, MidiNote::Up); },
        [&](const MidiClip&) { return Action::automationPoint(Action::kInsertPoint, 7, 1, point); },
        [&](const MidiClip&) { return Action::automationPoint(Action::kSetPoint, 7, 1, point); },
        [&](const MidiClip&) { return Action::automationPoint(Action::kRemovePoint, 7, 1, point); },
        [&](const MidiClip&) { return Action::automationLane(9, nullptr); },
        [&](const MidiClip&) {
            return Action::automationLane(9, std::make_unique<AutomationPoints>(AutomationPoints{point}));
        },
        [&](const MidiClip&) {
            return Action::automationLane(7, std::make_unique<AutomationPoints>(AutomationPoints{point}));
        },
        [&](const MidiClip& c) {
            // Looked up now because the inserted note and the moved one may have shifted the items
            // of key 63.
            const auto [on, off] = itemsOf(c, 63);
            return Action::removeNote(on, off, true);
        },
    };
    // The controller's copy applies each edit first; the processor's copy gets the records that
    // the controller sends.
    MidiClip controllerCopy(clip);
    std::vector<Action> actions;
    for (const Make& make : makers) {
        Action action = make(controllerCopy);
        ASSERT_TRUE(controllerCopy.applyEditAction(action, MidiClip::Growth::Allowed)) << action.kind;
        // Taken after the edit has been applied, so the record is built from the controller copy's
        // new state.
        actions.push_back(action.forProcessor(controllerCopy));
    }

    // The first calls build the shared tables and the thread's generator.
    (void)clip.getAutomationValue(7, 0.5, -1, false);
    (void)clip.timeline[0].note->getExpressionStartValue(3);
    int32_t number = 60;
    float velocity = 0.0f;
    (void)evaluateNotePlayback(*clip.timeline[0].note, number, velocity, true);

    // Sized before the count starts, and checked after it, since a failing expectation would build
    // its message on the heap.
    std::vector<bool> applied(actions.size());
    EXPECT_NO_HEAP_CALLS([&] {
        for (size_t i = 0; i < actions.size(); ++i)
            applied[i] = clip.applyEditAction(actions[i], MidiClip::Growth::Refused);
    });
    // An edit that was turned down could also pass the heap count, so acceptance is checked
    // separately.
    for (size_t i = 0; i < actions.size(); ++i)
        EXPECT_TRUE(applied[i]) << "action " << i << " of kind " << actions[i].kind;
    nlohmann::json processorJson, controllerJson;
    clip.toJson(processorJson);
    controllerCopy.toJson(controllerJson);
    EXPECT_EQ(processorJson, controllerJson);

    double sum = 0.0;
    MidiNote& played = *clip.timeline[2].note;
    // Changed only after the JSON comparison, which this direct write would otherwise be able to
    // upset.
    played.attributes = {0.9, 0.5, 0.5, 0.75, 0.5, 0.8, 0.5, 0.5};
    EXPECT_NO_HEAP_CALLS([&] {
        // Lane 7 now holds the single point at 0.25, so the times run from before it to well past
        // it. Lane 129 was given no points here.
        for (double t = -1.0; t < 4.0; t += 0.01) {
            sum += clip.getAutomationValue(7, t, -1, false) + clip.getAutomationValue(129, t, 0, true);
            sum += static_cast<double>(clip.findLaneEventIndex(7, t, true) +
                                       findAutomationEventIndex(played, 0, t, false));
        }
        for (int list = 0; list < kNumNoteExpressions; ++list)
            sum += played.getExpressionStartValue(list) + played.getExpressionEndValue(list);
        for (int i = 0; i < 1000; ++i) {
            // Both values are passed by reference, so they are reset for each draw to keep one
            // result from feeding the next.
            int32_t key = 60;
            float v = 0.0f;
            sum += evaluateNotePlayback(played, key, v, (i & 1) != 0) ? v : key;
        }
        sum += static_cast<double>(clip.findNewItemIndex(4, true));
        clip.moveTimelineItem(4, 4);
    });
    // Using the sum also keeps the results of the counted calls from being unused.
    EXPECT_TRUE(std::isfinite(sum));
}
