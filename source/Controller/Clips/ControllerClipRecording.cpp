// Recording into the controller's MIDI clips: the processor reports every recorded key,
// expression, pressure, controller and lane value as a 48-byte record, and the clip turns each
// into its own single edits, which reach the processor's copy like any other edit.
#include "source/Controller/Clips/ControllerClips.h"

#include "source/Controller/INorvaController.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/DSP/MidiProcessors/RecordEvent.h"
#include "source/Modules/Clips/ClipEditAction.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr ParamID kGridDivisionParamID = 408000005;
// The shortest recorded length, and the length a too short note gets.
constexpr double kShortest = 1.0 / 3840.0;
// Slightly longer than kShortest (about 0.0002604), so a note given this length does not fall
// under the kShortest limit again.
constexpr double kShortLength = 0.0002614166666666667;
constexpr int32_t kTransposeLane = 138;
constexpr int32_t kFirstMacroLane = 130;
constexpr int32_t kLastMacroLane = 137;
// Controller records stop at lane 129, just below the first macro lane, so a controller number
// cannot write into a macro or transpose lane.
constexpr int32_t kMaxControllerLane = 129;
// In beats. When a running macro recording pauses at least this long, the old value is held up to
// the new point; closer points are joined directly.
constexpr double kMacroHoldGap = 0.125;

bool isRecordedMacroLane(int32_t lane)
{
    return lane >= kFirstMacroLane && lane <= kLastMacroLane;
}

bool isRecordedExpression(int32_t expression)
{
    return expression >= 0 && expression < kNumNoteExpressions;
}

}  // namespace

// Returns true only when the state really changed. The edit is applied here first and sent only if
// that worked, so a refused edit never reaches the processor's copy. The action addresses the note
// by onItemIndex, not by its place in the list.
bool ControllerClipBase::setNoteRecordState(int64_t noteIndex, int32_t state)
{
    const MidiNote* note = noteAt(noteIndex);
    if (!note || note->recordState == state)
        return false;
    EditAction action = addressed(ClipEditAction::recordState(uint64_t(note->onItemIndex), state));
    if (!applyEditAction(action, Growth::Allowed))
        return false;
    sendEdit(action);
    return true;
}

void ControllerMidiClip::onMessage(const VstMessage& message)
{
    if (!message.isID(msg::kClipPlayer))
        return;
    ControllerClipBase::onMessage(message);
    const void* data = nullptr;
    uint32_t size = 0;
    // The size must match exactly, because the bytes are copied into the struct as they are. The
    // memcpy also avoids reading the record through a pointer that may not be aligned for it.
    if (message.getBinary(msg::kClipRecordEvent, data, size) && data && size == RecordEvent::kSize) {
        RecordEvent record;
        std::memcpy(&record, data, RecordEvent::kSize);
        applyRecordEvent(record);
    }
    int32_t destination = 0;
    if (message.getInt32(msg::kRecordingParamDest, destination)) {
        // kNumAutomationDests is one past the last lane and stands for no destination. Reaching it
        // finishes the lane that was being recorded. A record in the same message has already been
        // applied above, so its value is included in the finished lane.
        if (destination == kNumAutomationDests && recordingParamDest >= 0 &&
            recordingParamDest < kNumAutomationDests && laneRecordCursor[size_t(recordingParamDest)] >= 0) {
            finishLaneRecording(recordingParamDest);
            laneRecordCursor[size_t(recordingParamDest)] = -1;
        }
        recordingParamDest = destination;
    }
}

// Length of one grid step in beats: a division of 8 gives 0.125. A missing parameter or a division
// of zero or less gives 0.25, and noDivision is set only when the parameter exists and is exactly
// zero.
double ControllerMidiClip::recordGridStep(bool& noDivision) const
{
    noDivision = false;
    const vst3::Parameter* grid =
        controller() ? controller()->getParameterObject(kGridDivisionParamID) : nullptr;
    if (!grid)
        return 0.25;
    const double division = grid->toPlain(grid->getNormalized());
    noDivision = division == 0.0;
    return division > 0.0 ? 1.0 / division : 0.25;
}

// The byte offsets depend on the kind: offset 8 holds an int32 for expressions, a double for a
// region end and a one-byte flag for a key. Each case must therefore read only its own layout.
void ControllerMidiClip::applyRecordEvent(const RecordEvent& record)
{
    switch (record.kind()) {
    case RecordEvent::kNote:
        recordKey(record);
        break;
    case RecordEvent::kNoteExpression:
    case RecordEvent::kPolyPressure:
    case RecordEvent::kChannelExpression: {
        const double time = record.get<double>(16);
        const double value = record.get<double>(24);
        const int32_t first = record.get<int32_t>(8);
        const int32_t second = record.get<int32_t>(12);
        if (!std::isfinite(time) || !std::isfinite(value))
            return;
        // A copy of the list, so edits made inside the loop cannot invalidate the iteration.
        const std::vector<NoteRef> notes = noteList();
        for (const NoteRef& note : notes) {
            // States 1 and 2 still take expression values. State 3 has run past the end of its
            // pass and state 0 is finished, so both are left alone.
            if (note->recordState != 1 && note->recordState != 2)
                continue;
            if (record.kind() == RecordEvent::kNoteExpression) {
                if (note->recordNoteId != first)
                    continue;
                if (isRecordedExpression(second))
                    recordExpressionPoint(note, second, time, value);
                // A note id belongs to one note, so the search ends at the first match even if the
                // expression is out of range. Pressure and channel values go on to all matching
                // notes.
                break;
            }
            if (record.kind() == RecordEvent::kPolyPressure && note->channel == first &&
                note->noteNum == second)
                recordExpressionPoint(note, static_cast<int32_t>(NoteExpression::Pressure), time, value);
            else if (record.kind() == RecordEvent::kChannelExpression && note->channel == first &&
                     isRecordedExpression(second))
                recordExpressionPoint(note, second, time, value);
        }
        break;
    }
    case RecordEvent::kController: {
        const auto number = record.get<uint16_t>(12);
        if (number <= kMaxControllerLane)
            recordLaneValue(number, record.clip(), record.get<double>(16), record.get<double>(24), true);
        break;
    }
    case RecordEvent::kAutomation:
        recordLaneValue(record.get<int32_t>(8), record.clip(), record.get<double>(16), record.get<double>(24),
                        false);
        break;
    case RecordEvent::kPassWrapped:
        wrapRecordedPass();
        break;
    case RecordEvent::kRegionExtended: {
        const double end = record.get<double>(8);
        // The extension counts only for the clip in the slot named by the record, and the new end
        // must lie after the region start and within the content limit.
        if (record.clip() == slotIndex() && std::isfinite(end) && end > regionStartBeats &&
            end <= MidiClip::kMaxContentEnd)
            setRegionEnd(end, false, false, false);
        break;
    }
    case RecordEvent::kEnded:
    case RecordEvent::kStopped:
    case RecordEvent::kRestarted:
        clear(false, true);
        // Without cursors, the next value for a lane finds its place by time instead of erasing
        // onward from a point of the old take.
        laneRecordCursor.fill(-1);
        break;
    default:
        break;
    }
}

// Handles key down and key up. A note's recordState is 0 when not recording, 1 while its key is
// held in this pass, 2 when it was moved to the region start for the coming pass, and 3 when its
// key is still held after the pass wrapped. Key down inserts a note of provisional length, and key
// up sets the real one.
void ControllerMidiClip::recordKey(const RecordEvent& record)
{
    const bool overdub = record.get<uint8_t>(8) != 0;
    const bool keyUp = record.get<int32_t>(12) != 0;
    const int32_t channel = record.get<int32_t>(16);
    const int32_t key = record.get<int32_t>(20);
    const double velocity = record.get<float>(24);
    const double time = record.get<double>(32);
    const int32_t noteId = record.get<int32_t>(40);
    if (key < 0 || key > 127 || channel < 0 || channel > 15 || !std::isfinite(time) || time < 0.0 ||
        !std::isfinite(velocity))
        return;
    bool noDivision = false;
    const double step = recordGridStep(noDivision);
    // The match is by key alone, not channel, so a second key down of the same pitch is ignored
    // until the first one is released.
    auto recorded = std::find_if(noteList().begin(), noteList().end(), [key](const NoteRef& note) {
        return note->recordState != 0 && note->noteNum == key;
    });

    if (!keyUp) {
        if (recorded != noteList().end())
            return;
        double start = time;
        int32_t state = 1;
        if (controller() && noDivision)
            start = std::round(start / step) * step;
        // A start at or past the region end belongs to the next pass. With a region of 0 to 4, a
        // key at 4.0 is stored at 0 with state 2, which wrapRecordedPass later turns into 1.
        if (overdub && start >= regionEndBeats) {
            start = regionStartBeats;
            state = 2;
        }
        double end = start + step;
        // The note is cut at the region end. If less than kShortest is left, as with a start of
        // 3.9999 and an end of 4, the start moves back so that the note keeps kShortLength.
        if (overdub && end > regionEndBeats) {
            end = regionEndBeats;
            if (regionEndBeats - start < kShortest)
                start = regionEndBeats - kShortLength;
        } else if (step < kShortest) {
            end = start + kShortLength;
        }
        if (end <= start || start < 0.0)
            return;
        // A note of the same pitch at exactly the same start is reused rather than doubled. It may
        // be lengthened but is not shortened, and it keeps its own channel and velocity.
        const auto same = std::find_if(noteList().begin(), noteList().end(), [&](const NoteRef& note) {
            return note->noteNum == key && note->timeStamp == start;
        });
        if (same != noteList().end()) {
            // Holds its own reference, since the edits below may change the list the iterator
            // points into.
            const NoteRef note = *same;
            if (note->endTime() < end)
                setNoteLength(note->noteIndex, end - start, false, false, true);
            setNoteRecordState(note->noteIndex, state);
            note->recordNoteId = noteId;
            return;
        }
        MidiNote note;
        note.channel = channel;
        note.noteNum = key;
        note.timeStamp = start;
        note.length = end - start;
        note.attributes[kAttrVelocity] = std::clamp(velocity, 0.0, 1.0);
        note.recordState = state;
        note.recordNoteId = noteId;
        if (insertNote(note, true) >= 0)
            trimOverlappingNotes(key, true);
        return;
    }

    if (recorded == noteList().end())
        return;
    const NoteRef note = *recorded;
    // A state 3 note already got its length in wrapRecordedPass. Its release time belongs to a
    // later pass and would give a wrong length.
    if (note->recordState != 3) {
        const double start = note->timeStamp;
        double end = 0.0;
        // With snap on, the end goes to the nearest grid line but at least one step after the
        // start: start 1.0, release 1.1 and step 0.25 round to 1.0, so the end becomes 1.25.
        if (snapEnabled)
            end = std::max(std::round(time / step) * step, start + step);
        else
            end = time - start < kShortest ? start + kShortLength : time;
        if (overdub && end > regionEndBeats)
            end = regionEndBeats;
        setNoteLength(note->noteIndex, std::max(end - start, kShortest), false, false, true);
    }
    // Back to 0, so the next key down of this pitch is accepted again.
    setNoteRecordState(note->noteIndex, 0);
    setNoteAttribute(note->noteIndex, kAttrRelVelo, std::clamp(velocity, 0.0, 1.0));
    note->recordNoteId = -1;
    bool expressions = false;
    bool tuning = false;
    for (int32_t list = 0; list < kNumNoteExpressions; ++list) {
        if (note->expressionEvents[size_t(list)].empty())
            continue;
        (list == static_cast<int32_t>(NoteExpression::Tuning) ? tuning : expressions) = true;
        // Trimming and thinning work on this note's own list, and the action then gets a separate
        // copy of the result to carry.
        note->trimExpressionList(list);
        note->thinExpressionList(list);
        // The tidied list replaces the processor's copy as a whole.
        const EditAction tidied = addressed(ClipEditAction::expressionList(
            uint64_t(note->onItemIndex), list,
            std::make_unique<AutomationPoints>(note->expressionEvents[size_t(list)])));
        sendEdit(tidied);
    }
    if (expressions)
        changed(kNoteExpressionsChanged);
    if (tuning)
        changed(kPitchExpressionChanged);
}

// Stores one expression value at a time relative to the note's start, clamped to 0 to 1, keeping
// the list in time order.
void ControllerMidiClip::recordExpressionPoint(const NoteRef& note, int32_t expression, double time,
                                               double value)
{
    if (!note || note->noteIndex < 0 || !isRecordedExpression(expression))
        return;
    double at = time - note->timeStamp;
    // A state 2 note already starts at the region start while the clock still runs in the old
    // pass. With a region of 0 to 4, a value at 4.1 would land 4.1 beats into the note, so the
    // region length is taken off to give 0.1.
    if (note->recordState == 2 && at > 0.0)
        at -= regionEndBeats - regionStartBeats;
    const AutomationPoints& points = note->expressionEvents[size_t(expression)];
    const bool first = points.empty();
    // Searching from the end is quick for values that arrive in order, and a point with an equal
    // time goes after the existing one.
    size_t index = points.size();
    while (index > 0 && points[index - 1].timeStamp > at)
        --index;
    insertExpressionEvent(note->noteIndex, expression, int64_t(index), at, std::clamp(value, 0.0, 1.0), 0.5,
                          false);
    if (first)
        changed(kLanesChanged);
}

// Writes one value into a lane and replaces the old points the recording has passed since its last
// value. The lane's cursor is the index of the point written last, or -1 when no recording is
// under way there.
void ControllerMidiClip::recordLaneValue(int32_t lane, int32_t slot, double time, double value,
                                         bool fromController)
{
    if (lane < 0 || lane >= kNumAutomationDests || !std::isfinite(time) || time < 0.0 ||
        !std::isfinite(value))
        return;
    value = std::clamp(value, 0.0, 1.0);
    int32_t& cursor = laneRecordCursor[size_t(lane)];
    bool created = false;
    if (!laneHasPoints(lane)) {
        // An empty lane first takes over the points of the clip named by the record, if that is
        // another clip with points in this lane, so recording continues on top of them.
        const ControllerMidiClip* recorded =
            owner && slot >= 0 && slot < kNumSlotClips ? owner->clip(slot) : nullptr;
        if (recorded && recorded != this && recorded->laneHasPoints(lane)) {
            AutomationPoints points = *recorded->lanes[size_t(lane)];
            for (AutomationEvent& point : points)
                point.selected = true;
            setAutomationLane(lane, points);
        }
        created = true;
        cursor = -1;
    }
    const bool bipolar = isBipolarLane(lane);
    // The old curve's value has to be read before any point is removed, because it is needed below
    // to bring the curve back after the new point.
    double before = getAutomationValue(lane, time, -1, bipolar);
    auto count = [this, lane] { return lanes[size_t(lane)] ? int32_t(lanes[size_t(lane)]->size()) : 0; };
    auto pointAt = [this, lane](int32_t i) -> AutomationEvent& { return (*lanes[size_t(lane)])[size_t(i)]; };
    int32_t index = 0;
    if (count() > 0) {
        bool hold = false;
        if (cursor >= 0 && cursor < count() && time >= pointAt(cursor).timeStamp) {
            // Erases what lies between the last written point and now. With the cursor on a point
            // at 1.0 and others at 1.2 and 1.5, a value at 1.3 removes the one at 1.2. The index
            // stays put because later points move down.
            index = cursor + 1;
            while (index < count() && pointAt(index).timeStamp <= time)
                removeAutomationEvent(lane, uint64_t(index));
            if (isRecordedMacroLane(lane) && time - pointAt(index - 1).timeStamp >= kMacroHoldGap) {
                hold = true;
                before = pointAt(index - 1).value;
            }
        } else {
            // A first value, or one earlier than the cursor's point, erases nothing and goes in
            // after all points at or before its time.
            index = count();
            while (index > 0 && pointAt(index - 1).timeStamp > time)
                --index;
            hold = lane != 139 && lane != 140;
        }
        if (index > 0) {
            // Copied by value, as the insertion below may move the points in memory.
            const AutomationEvent previous = pointAt(index - 1);
            if (previous.value == value) {
                // From the transpose lane upward, an unchanged value adds no point, and the cursor
                // stays where it was.
                if (lane >= kTransposeLane)
                    return;
            } else if ((fromController || lane == kTransposeLane || hold) && previous.timeStamp < time) {
                const double held = isRecordedMacroLane(lane) ? before : previous.value;
                // A second point at the same time carries the old value, making the change a step
                // instead of a ramp. From 0.2 at beat 1 to 0.8 at beat 2, the lane gets 0.2 and
                // then 0.8 at beat 2.
                if (insertAutomationEvent(lane, uint64_t(index), time, held) >= 0) {
                    pointAt(index).selected = true;
                    ++index;
                }
            }
        }
    }
    const int64_t written = insertAutomationEvent(lane, uint64_t(index), time, value);
    cursor = written >= 0 ? int32_t(written) : -1;
    // Later points remain, so the old value is put back right after the new one and the curve
    // beyond is unchanged. This point lies after the cursor, so the next value in the same take
    // erases it again.
    if (written >= 0 && written + 1 < count()) {
        const AutomationEvent& next = pointAt(int32_t(written + 1));
        if (next.timeStamp == time)
            setAutomationEvent(lane, uint64_t(written + 1), time, before);
        else if (insertAutomationEvent(lane, uint64_t(written + 1), time, before) >= 0)
            pointAt(int32_t(written + 1)).selected = true;
    }
    if (created)
        changed(kLanesChanged);
}

// Carries recording over the loop point. Held notes are collected before state 2 becomes 1;
// otherwise notes meant for the new pass would be closed at the region end too.
void ControllerMidiClip::wrapRecordedPass()
{
    std::vector<NoteRef> held;
    for (const NoteRef& note : noteList())
        if (note->recordState == 1)
            held.push_back(note);
    for (const NoteRef& note : held)
        setNoteRecordState(note->noteIndex, 3);
    for (const NoteRef& note : held)
        setNoteLength(note->noteIndex, regionEndBeats - note->timeStamp, false, false, true);
    // Iterates over a copy, since each call edits the notes behind the list.
    for (const NoteRef& note : std::vector<NoteRef>(noteList()))
        if (note->recordState == 2)
            setNoteRecordState(note->noteIndex, 1);
    for (int32_t lane = 0; lane < kNumAutomationDests; ++lane)
        if (laneRecordCursor[size_t(lane)] >= 0)
            finishLaneRecording(lane);
    // Time jumps back to the region start, so the old cursors no longer mark a place to erase
    // from.
    laneRecordCursor.fill(-1);
}

// Applies to macro lanes with points; other lanes stay as their single edits left them. The
// selection is set directly on the local points, so the whole lane is sent afterwards.
void ControllerMidiClip::finishLaneRecording(int32_t lane)
{
    if (!isRecordedMacroLane(lane) || !laneHasPoints(lane))
        return;
    compactAutomationLane(*this, lane, regionStartBeats);
    for (AutomationEvent& point : *lanes[size_t(lane)])
        point.selected = true;
    sendLane(lane);
}
