/*
 * Builds clip edits, makes the processor's copy of an applied edit, and converts edits to and from
 * the fixed-size wire record. An edit starts in one of the static builders, is applied to a clip,
 * passes through forProcessor and is written by encode; decode rebuilds it on the receiving side.
 * encode and decode walk the same table of fields per kind, so a field's place is stated once.
 * Notes and point lists are not serialised: encode writes an address, decode claims the object
 * behind it, and releasePayload makes the sender forget it.
 */
#include "source/Modules/Clips/ClipEditAction.h"

#include "source/Modules/Clips/LoadedNotes.h"
#include "source/Modules/Clips/MidiClip.h"

#include <bit>
#include <cstring>

// put and get copy values in the machine's own byte order without swapping, which matches the wire
// form only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "the wire form is little-endian");

namespace {

// Byte offsets of the wire form.
constexpr size_t kKindAt = 8;
constexpr size_t kTargetAt = 12;
// The 128-byte name ends here (12 + 128 = 140); the payload starts four bytes later, at 144, and
// runs to 200.
constexpr size_t kSlotAt = 140;

// The type of the value decides how many bytes are written, so passing a member of another width
// changes the layout. memcpy is used because the offset need not be aligned for T.
template <typename T>
void put(ClipEditAction::WireBytes& out, size_t offset, T value)
{
    std::memcpy(out.data() + offset, &value, sizeof value);
}

template <typename T>
T get(std::span<const std::byte> in, size_t offset)
{
    T value;
    std::memcpy(&value, in.data() + offset, sizeof value);
    return value;
}

// The wire layout of one payload field.
enum class Field
{
    RegionStart,
    RegionEnd,
    RegionOffset,
    ItemIndex,
    NewIndex,
    OffIndex,
    NewOffIndex,
    PointIndex,
    Operation,
    Number,
    Integer,
    // Shares the member `integer` with Integer but takes one byte, 0 or 1, instead of four.
    Flag,
    Length,
    Time,
    Value,
    Curve,
    Address,
};

struct Slot
{
    Field field;
    size_t offset;
};

// The payload table, kind by kind.
const std::vector<Slot>& layoutOf(int32_t kind)
{
    using F = Field;
    // Rows are picked by the value of Kind, so their order must follow the enum. Offsets count
    // from the start of the record, not of the payload. The longest row ends exactly at the
    // record's end: the Curve of kExpressionPoint at 192 takes 8 bytes, up to 200. A four-byte
    // field may leave a gap before an eight-byte one, as at 148 in that row, and encode leaves it
    // zero.
    static const std::vector<Slot> layouts[ClipEditAction::kNumKinds] = {
        {{F::RegionStart, 144}, {F::RegionEnd, 152}, {F::RegionOffset, 160}},
        {{F::Address, 144}, {F::NewIndex, 152}, {F::NewOffIndex, 160}},
        {{F::ItemIndex, 144}, {F::OffIndex, 152}, {F::Address, 160}},
        {{F::ItemIndex, 144}, {F::Flag, 152}},
        {{F::ItemIndex, 144}, {F::NewIndex, 152}, {F::Length, 160}, {F::Flag, 168}},
        {{F::ItemIndex, 144},
         {F::NewIndex, 152},
         {F::OffIndex, 160},
         {F::NewOffIndex, 168},
         {F::Time, 176},
         {F::Integer, 184}},
        {{F::ItemIndex, 144}, {F::Integer, 152}},
        {{F::ItemIndex, 144}, {F::Number, 152}, {F::Value, 160}},
        {{F::Operation, 144},
         {F::ItemIndex, 152},
         {F::Number, 160},
         {F::PointIndex, 168},
         {F::Time, 176},
         {F::Value, 184},
         {F::Curve, 192}},
        {{F::ItemIndex, 144}, {F::Number, 152}, {F::Address, 160}},
        {{F::ItemIndex, 144}, {F::Integer, 152}},
        {{F::Operation, 144},
         {F::Number, 148},
         {F::PointIndex, 152},
         {F::Time, 160},
         {F::Value, 168},
         {F::Curve, 176}},
        {{F::Number, 144}, {F::Address, 152}},
    };
    // The kind must have passed isKnownKind, since it indexes the table directly.
    return layouts[kind];
}

bool isKnownKind(int32_t kind)
{
    return kind >= 0 && kind < ClipEditAction::kNumKinds;
}

ClipEditAction make(int32_t kind)
{
    ClipEditAction action;
    action.kind = kind;
    return action;
}

// A point edit of a note's expression list or of a lane.
ClipEditAction pointEdit(int32_t kind, ClipEditAction::Operation op, int32_t list, uint64_t point,
                         const AutomationEvent& event)
{
    // The event's `selected` flag is not taken over, so an edit of a single point does not carry
    // it.
    ClipEditAction action = make(kind);
    action.operation = op;
    action.number = list;
    action.pointIndex = point;
    action.time = event.timeStamp;
    action.value = event.value;
    action.curve = event.curve;
    return action;
}

}  // namespace

void ClipEditAction::setTarget(std::string_view name, int32_t slot)
{
    copyRecordName(name, target);
    slotIndex = slot;
}

std::string_view ClipEditAction::targetName() const
{
    // strnlen stops at the array's end, so a name that fills it is still read within bounds. The
    // view points into this record and must not outlive it.
    return {target, strnlen(target, sizeof target)};
}

ClipEditAction ClipEditAction::region(double start, double end, double offset)
{
    ClipEditAction a = make(kRegion);
    a.regionStart = start;
    a.regionEnd = end;
    a.regionOffset = offset;
    return a;
}

ClipNoteHolder::~ClipNoteHolder()
{
    if (!note)
        return;
    // The reference is dropped before noteLetGo, so that this holder no longer counts as an owner
    // when the loaded notes are told. An empty holder reports nothing.
    note.reset();
    LoadedNotes::noteLetGo();
}

ClipEditAction ClipEditAction::insertNote(std::shared_ptr<MidiNote> note)
{
    // newIndex and newOffIndex keep kFindIndex here, as they do in move, so the positions are
    // looked up when the action is applied.
    ClipEditAction a = make(kInsertNote);
    a.holder = std::make_unique<ClipNoteHolder>(ClipNoteHolder{std::move(note)});
    return a;
}

ClipEditAction ClipEditAction::removeNote(uint64_t onIndex, uint64_t offIndex, bool keepNote)
{
    ClipEditAction a = make(kRemoveNote);
    a.itemIndex = onIndex;
    a.offIndex = offIndex;
    // The holder starts empty, as a place for the removed note. Without keepNote there is no
    // holder and payload() gives a null object.
    if (keepNote)
        a.holder = std::make_unique<ClipNoteHolder>();
    return a;
}

ClipEditAction ClipEditAction::mute(uint64_t item, bool muted)
{
    ClipEditAction a = make(kMute);
    a.itemIndex = item;
    a.integer = muted ? 1 : 0;
    return a;
}

ClipEditAction ClipEditAction::resize(uint64_t item, double newLength, bool scaleTimes)
{
    ClipEditAction a = make(kLength);
    a.itemIndex = item;
    a.length = newLength;
    a.integer = scaleTimes ? 1 : 0;
    return a;
}

ClipEditAction ClipEditAction::move(uint64_t onIndex, uint64_t offIndex, double newStart, int32_t newNoteNum)
{
    ClipEditAction a = make(kMove);
    a.itemIndex = onIndex;
    a.offIndex = offIndex;
    a.time = newStart;
    a.integer = newNoteNum;
    return a;
}

ClipEditAction ClipEditAction::recordState(uint64_t item, int32_t state)
{
    ClipEditAction a = make(kRecordState);
    a.itemIndex = item;
    a.integer = state;
    return a;
}

ClipEditAction ClipEditAction::attribute(uint64_t item, int32_t attribute, double value)
{
    ClipEditAction a = make(kAttribute);
    a.itemIndex = item;
    a.number = attribute;
    a.value = value;
    return a;
}

ClipEditAction ClipEditAction::expressionPoint(Operation op, uint64_t item, int32_t list, uint64_t point,
                                               const AutomationEvent& event)
{
    ClipEditAction a = pointEdit(kExpressionPoint, op, list, point, event);
    a.itemIndex = item;
    return a;
}

ClipEditAction ClipEditAction::expressionList(uint64_t item, int32_t list,
                                              std::unique_ptr<AutomationPoints> points)
{
    ClipEditAction a = make(kExpressionList);
    a.itemIndex = item;
    a.number = list;
    a.points = std::move(points);
    return a;
}

ClipEditAction ClipEditAction::strumType(uint64_t item, int32_t strum)
{
    ClipEditAction a = make(kStrumType);
    a.itemIndex = item;
    a.integer = strum;
    return a;
}

ClipEditAction ClipEditAction::automationPoint(Operation op, int32_t lane, uint64_t point,
                                               const AutomationEvent& event)
{
    return pointEdit(kAutomationPoint, op, lane, point, event);
}

// The list may be null: decode accepts address 0 for this kind, but not for kExpressionList.
ClipEditAction ClipEditAction::automationLane(int32_t lane, std::unique_ptr<AutomationPoints> list)
{
    ClipEditAction a = make(kAutomationLane);
    a.number = lane;
    a.points = std::move(list);
    return a;
}

// Call it after the action was applied, because the payload is rebuilt from the clip and not from
// this record. The unique_ptr members rule out a plain copy, so the fields are copied one by one;
// a new field has to be added here as well as to the wire table.
ClipEditAction ClipEditAction::forProcessor(const MidiClip& applied) const
{
    ClipEditAction copy;
    copy.kind = kind;
    std::memcpy(copy.target, target, sizeof target);
    copy.slotIndex = slotIndex;
    copy.regionStart = regionStart;
    copy.regionEnd = regionEnd;
    copy.regionOffset = regionOffset;
    copy.itemIndex = itemIndex;
    copy.newIndex = newIndex;
    copy.offIndex = offIndex;
    copy.newOffIndex = newOffIndex;
    copy.pointIndex = pointIndex;
    copy.operation = operation;
    copy.number = number;
    copy.integer = integer;
    copy.length = length;
    copy.time = time;
    copy.value = value;
    copy.curve = curve;
    // An index still at kFindIndex is beyond the end of the timeline, so no holder is made then,
    // and decode turns down an insertion without a note. The note is duplicated so that the two
    // clips do not share one MidiNote.
    if (kind == kInsertNote && newIndex < applied.timeline.size())
        copy.holder = std::make_unique<ClipNoteHolder>(
            ClipNoteHolder{std::make_shared<MidiNote>(*applied.timeline[newIndex].note)});
    else if (kind == kRemoveNote)
        copy.holder = std::make_unique<ClipNoteHolder>();
    // Stays null for other kinds, for an index or list number out of range, and for a lane without
    // a list; copy.points is then null too.
    const AutomationPoints* now = nullptr;
    if (kind == kExpressionList && itemIndex < applied.timeline.size() && number >= 0 &&
        number < kNumNoteExpressions)
        now = &applied.timeline[itemIndex].note->expressionEvents[static_cast<size_t>(number)];
    else if (kind == kAutomationLane && isAutomationDest(number))
        now = applied.lanes[static_cast<size_t>(number)].get();
    if (now)
        copy.points = std::make_unique<AutomationPoints>(copyPoints(*now));
    return copy;
}

ClipEditAction::Payload ClipEditAction::payload() const
{
    switch (kind) {
    case kInsertNote:
    case kRemoveNote:
        return {holder.get(), AddressKind::ClipNoteHolder};
    case kExpressionList:
    case kAutomationLane:
        return {points.get(), AddressKind::ClipPointList};
    default:
        return {};
    }
}

// Call it only after the receiver has claimed the object: without the call both sides would delete
// it, and a call too early would leave it with no owner.
void ClipEditAction::releasePayload()
{
    switch (kind) {
    case kInsertNote:
    case kRemoveNote:
        (void)holder.release();
        break;
    case kExpressionList:
    case kAutomationLane:
        (void)points.release();
        break;
    default:
        break;
    }
}

void ClipEditAction::encode(WireBytes& out, int64_t payloadAddress) const
{
    // Clearing first gives the unused bytes and the gaps between fields a fixed value of zero.
    out.fill(std::byte{0});
    put(out, kKindAt, kind);
    std::memcpy(out.data() + kTargetAt, target, sizeof target);
    // A name that fills all 128 bytes gives up its last one to the terminator.
    out[kTargetAt + sizeof target - 1] = std::byte{0};
    put(out, kSlotAt, slotIndex);
    // layoutOf has no row for such a kind. The record then holds just kind, target and slot, and
    // decode refuses it.
    if (!isKnownKind(kind))
        return;
    for (const Slot& slot : layoutOf(kind)) {
        switch (slot.field) {
        case Field::RegionStart:
            put(out, slot.offset, regionStart);
            break;
        case Field::RegionEnd:
            put(out, slot.offset, regionEnd);
            break;
        case Field::RegionOffset:
            put(out, slot.offset, regionOffset);
            break;
        case Field::ItemIndex:
            put(out, slot.offset, itemIndex);
            break;
        case Field::NewIndex:
            put(out, slot.offset, newIndex);
            break;
        case Field::OffIndex:
            put(out, slot.offset, offIndex);
            break;
        case Field::NewOffIndex:
            put(out, slot.offset, newOffIndex);
            break;
        case Field::PointIndex:
            put(out, slot.offset, pointIndex);
            break;
        case Field::Operation:
            put(out, slot.offset, operation);
            break;
        case Field::Number:
            put(out, slot.offset, number);
            break;
        case Field::Integer:
            put(out, slot.offset, integer);
            break;
        case Field::Flag:
            put(out, slot.offset, static_cast<uint8_t>(integer != 0 ? 1 : 0));
            break;
        case Field::Length:
            put(out, slot.offset, length);
            break;
        case Field::Time:
            put(out, slot.offset, time);
            break;
        case Field::Value:
            put(out, slot.offset, value);
            break;
        case Field::Curve:
            put(out, slot.offset, curve);
            break;
        case Field::Address:
            put(out, slot.offset, payloadAddress);
            break;
        }
    }
}

std::unique_ptr<ClipEditAction> ClipEditAction::decode(std::span<const std::byte> in)
{
    // get checks no bounds, so the size is settled before the first read.
    if (in.size() != kWireSize)
        return nullptr;
    auto action = std::make_unique<ClipEditAction>();
    action->kind = get<int32_t>(in, kKindAt);
    if (!isKnownKind(action->kind))
        return nullptr;
    std::memcpy(action->target, in.data() + kTargetAt, sizeof action->target);
    // Received bytes need not contain a terminator, so one is put in here as well.
    action->target[sizeof action->target - 1] = '\0';
    action->slotIndex = get<int32_t>(in, kSlotAt);
    int64_t address = 0;
    // Members that the kind's row does not list keep their defaults, for example newIndex =
    // kFindIndex for a mute.
    for (const Slot& slot : layoutOf(action->kind)) {
        ClipEditAction& a = *action;
        switch (slot.field) {
        case Field::RegionStart:
            a.regionStart = get<double>(in, slot.offset);
            break;
        case Field::RegionEnd:
            a.regionEnd = get<double>(in, slot.offset);
            break;
        case Field::RegionOffset:
            a.regionOffset = get<double>(in, slot.offset);
            break;
        case Field::ItemIndex:
            a.itemIndex = get<uint64_t>(in, slot.offset);
            break;
        case Field::NewIndex:
            a.newIndex = get<uint64_t>(in, slot.offset);
            break;
        case Field::OffIndex:
            a.offIndex = get<uint64_t>(in, slot.offset);
            break;
        case Field::NewOffIndex:
            a.newOffIndex = get<uint64_t>(in, slot.offset);
            break;
        case Field::PointIndex:
            a.pointIndex = get<uint64_t>(in, slot.offset);
            break;
        case Field::Operation:
            a.operation = get<int32_t>(in, slot.offset);
            break;
        case Field::Number:
            a.number = get<int32_t>(in, slot.offset);
            break;
        case Field::Integer:
            a.integer = get<int32_t>(in, slot.offset);
            break;
        case Field::Flag:
            a.integer = get<uint8_t>(in, slot.offset) != 0 ? 1 : 0;
            break;
        case Field::Length:
            a.length = get<double>(in, slot.offset);
            break;
        case Field::Time:
            a.time = get<double>(in, slot.offset);
            break;
        case Field::Value:
            a.value = get<double>(in, slot.offset);
            break;
        case Field::Curve:
            a.curve = get<double>(in, slot.offset);
            break;
        case Field::Address:
            // Kept aside until the loop ends, so that the claim comes after the plain fields are
            // read.
            address = get<int64_t>(in, slot.offset);
            break;
        }
    }
    const int32_t kind = action->kind;
    AddressRegistry& registry = AddressRegistry::global();
    if (kind == kInsertNote || kind == kRemoveNote) {
        // A removal may come with address 0, which leaves it without a holder. A non-zero address
        // that cannot be claimed rejects the whole record.
        if (address != 0) {
            action->holder.reset(registry.claimAs<ClipNoteHolder>(address, AddressKind::ClipNoteHolder));
            if (!action->holder)
                return nullptr;
        }
        if (kind == kInsertNote) {
            // An insertion needs a holder with a note in it. A claimed but empty holder is freed
            // here together with the action.
            if (!action->holder || !action->holder->note)
                return nullptr;
            loadedNotes().add(action->holder->note);
        }
    } else if (kind == kExpressionList || kind == kAutomationLane) {
        if (address != 0) {
            action->points.reset(registry.claimAs<AutomationPoints>(address, AddressKind::ClipPointList));
            if (!action->points)
                return nullptr;
        } else if (kind == kExpressionList) {
            return nullptr;
        }
    }
    return action;
}
