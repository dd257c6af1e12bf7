// One change of a clip, applied by the controller to its own copy and then, as the same record,
// by the processor to its copy. Actions that search (insert, length, move) write the indices they
// used back into the record, so that the processor applies them without searching.
//
// The wire form is 200 little-endian bytes: 8 unused, kind (int32), target name (128 bytes,
// NUL-terminated UTF-8), slot index (int32) and a 56-byte payload whose layout depends on the kind.
// A note holder or a point list travels by address, offered through the AddressRegistry; the
// receiver claims it and then owns it.
#pragma once

#include "source/Core/Messages/AddressRegistry.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Modules/Clips/AutomationEvent.h"
#include "source/Modules/Clips/MidiNote.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

// Holds one reference to a note (or none): the note that an insertion inserts, or that a removal
// leaves behind.
class MidiClip;

struct ClipNoteHolder
{
    ~ClipNoteHolder();  // a note it still holds may be one that only the list of loaded notes keeps

    std::shared_ptr<MidiNote> note;
};

struct ClipEditAction
{
    enum Kind : int32_t
    {
        kRegion = 0,
        kInsertNote = 1,
        kRemoveNote = 2,
        kMute = 3,
        kLength = 4,
        kMove = 5,
        kRecordState = 6,
        kAttribute = 7,
        kExpressionPoint = 8,
        kExpressionList = 9,
        kStrumType = 10,
        kAutomationPoint = 11,
        kAutomationLane = 12,
        kNumKinds = 13,
    };

    enum Operation : int32_t
    {
        kInsertPoint = 0,
        kRemovePoint = 1,
        kSetPoint = 2,
    };

    // A new index given as all ones: the action finds it and writes it back.
    static constexpr uint64_t kFindIndex = ~uint64_t{0};
    static constexpr size_t kWireSize = record_size::kMidiClipEditAction;
    using WireBytes = std::array<std::byte, kWireSize>;

    int32_t kind = kRegion;
    char target[kRecordNameSize]{};  // "MidiClip" or "ArpClip"
    int32_t slotIndex = 0;

    // Payload, by kind (see the wire table in ClipEditAction.cpp).
    double regionStart = 0.0, regionEnd = 4.0, regionOffset = 0.0;  // 0
    uint64_t itemIndex = 0;             // the note's item: 3, 4, 6-10; the note-on item of 2 and 5
    uint64_t newIndex = kFindIndex;     // new index of the item of 4, of the note-on item of 1 and 5
    uint64_t offIndex = 0;              // the note-off item of 2 and 5
    uint64_t newOffIndex = kFindIndex;  // new index of the note-off item of 1 and 5
    uint64_t pointIndex = 0;            // 8, 11
    int32_t operation = kInsertPoint;   // 8, 11
    int32_t number = 0;                 // attribute (7), expression list (8, 9), lane (11, 12)
    int32_t integer = 0;  // muted (3), scale times (4), note number (5), record state (6), strum (10)
    double length = 0.0;  // 4
    double time = 0.0;    // start (5), point time (8, 11)
    double value = 0.0;   // 7, 8, 11
    double curve = 0.5;   // 8, 11
    std::unique_ptr<ClipNoteHolder> holder;    // 1, 2
    std::unique_ptr<AutomationPoints> points;  // 9, 12

    ClipEditAction() = default;
    ClipEditAction(ClipEditAction&&) noexcept = default;
    ClipEditAction& operator=(ClipEditAction&&) noexcept = default;
    virtual ~ClipEditAction() = default;

    void setTarget(std::string_view name, int32_t slot);
    std::string_view targetName() const;

    // Builders of the actions the editors send.
    static ClipEditAction region(double start, double end, double offset);
    static ClipEditAction insertNote(std::shared_ptr<MidiNote> note);
    static ClipEditAction removeNote(uint64_t onIndex, uint64_t offIndex, bool keepNote);
    static ClipEditAction mute(uint64_t item, bool muted);
    static ClipEditAction resize(uint64_t item, double newLength, bool scaleTimes);
    static ClipEditAction move(uint64_t onIndex, uint64_t offIndex, double newStart, int32_t newNoteNum);
    static ClipEditAction recordState(uint64_t item, int32_t state);
    static ClipEditAction attribute(uint64_t item, int32_t attribute, double value);
    static ClipEditAction expressionPoint(Operation op, uint64_t item, int32_t list, uint64_t point,
                                          const AutomationEvent& event);
    static ClipEditAction expressionList(uint64_t item, int32_t list,
                                         std::unique_ptr<AutomationPoints> points);
    static ClipEditAction strumType(uint64_t item, int32_t strum);
    static ClipEditAction automationPoint(Operation op, int32_t lane, uint64_t point,
                                          const AutomationEvent& event);
    static ClipEditAction automationLane(int32_t lane, std::unique_ptr<AutomationPoints> points);

    // The record that goes to the processor once this one was applied to `applied`: the same
    // fields with the indices written back, a copy of the inserted note in a new holder, a new
    // empty holder for a removal, and for kinds 9 and 12 a copy, with at least the same room, of
    // the list that the clip now holds.
    ClipEditAction forProcessor(const MidiClip& applied) const;

    // The payload object that travels by address, if any.
    struct Payload
    {
        const void* object = nullptr;
        AddressKind kind = AddressKind::ClipNoteHolder;
    };
    Payload payload() const;
    // The receiver took the payload over: forget it without freeing.
    void releasePayload();
    // The 200 bytes, with `payloadAddress` in the payload's address field.
    void encode(WireBytes& out, int64_t payloadAddress) const;
    // Reads a received record, claiming its payload; null for a record of another size, an
    // unknown kind, or a payload address that cannot be claimed. A claimed note joins the list of
    // loaded notes, so that its last release happens on the message thread.
    static std::unique_ptr<ClipEditAction> decode(std::span<const std::byte> bytes);
};
