#pragma once

#include "host/midi/messages/HostEvents.h"
#include "host/midi/messages/MidiHeader.h"

#include <cstdint>

// Length of a short message from its status byte (0 for data bytes, system exclusive and the
// undefined status bytes).
int MidiStatusLength(uint8_t status);

// One MIDI message of the host: a short message (status and up to two data bytes packed as
// status | data1 << 8 | data2 << 16) or a long message kept in a header with its data bytes.
// A long block the message allocated itself comes from the private MIDI heap or the general
// allocator; a header it merely refers to (a driver's input buffer) is never freed by it. A long
// message still with an output driver is handed to the pending-unprepare list when the message
// lets go of it.
class CMidiMessage
{
public:
    // Flag word bits.
    static constexpr uint32_t kDetuneMask = 0x000000FF;
    static constexpr uint32_t kNoteOffVelocityMask = 0x0000FF00;
    static constexpr uint32_t kOwnsLongData = 1u << 16;
    static constexpr uint32_t kLongFromHeap = 1u << 17;
    static constexpr uint32_t kSampleTimeStamp = 1u << 18;
    static constexpr uint32_t kRealtime = 1u << 19;
    static constexpr uint32_t kKeepNoteOnZero = 1u << 20;

    // The short value while the message holds long data.
    static constexpr uint64_t kOwnBlockMarker = 0xFFFFFFFC;
    static constexpr uint64_t kAttachedMarker = 0xFFFFFFFD;

    CMidiMessage();
    explicit CMidiMessage(uint32_t packed);
    CMidiMessage(uint8_t status, uint8_t data1, uint8_t data2);
    explicit CMidiMessage(SMidiHeader* header);
    CMidiMessage(const uint8_t* bytes, int length, bool usePrivateHeap);
    CMidiMessage(const VstEvent* event, bool usePrivateHeap);
    CMidiMessage(const CMidiMessage& other);
    CMidiMessage& operator=(const CMidiMessage& other);
    ~CMidiMessage();

    void Init();
    void Clear();
    void SetShort(uint32_t packed);
    bool SetData(const uint8_t* bytes, int length, bool usePrivateHeap);
    void AttachHeader(SMidiHeader* header);
    void SetFromEvent(const VstEvent* event, bool usePrivateHeap);

    int GetLength() const;
    bool IsLongDone() const;
    // The message bytes: the long data's bytes, else the bytes of the short value.
    const uint8_t* Bytes() const;
    uint8_t Status() const { return Bytes()[0]; }

    uint32_t Flags() const { return flags_; }
    uint64_t ShortValue() const { return shortValue_; }
    SMidiHeader* LongData() const { return longData_; }
    // Capacity of the owned long block; 0 without one.
    uint32_t LongCapacity() const;
    int32_t TimeStamp() const { return timeStamp_; }
    void SetTimeStamp(int32_t stamp) { timeStamp_ = stamp; }
    int32_t NoteLength() const { return noteLength_; }
    int32_t NoteOffset() const { return noteOffset_; }
    int8_t Detune() const { return static_cast<int8_t>(flags_ & kDetuneMask); }
    uint8_t NoteOffVelocity() const { return static_cast<uint8_t>((flags_ & kNoteOffVelocityMask) >> 8); }
    void SetFlag(uint32_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
    bool HasFlag(uint32_t flag) const { return (flags_ & flag) != 0; }

    // The output device that takes this long message without waiting records itself here, so
    // that the later unprepare reaches it.
    void SetOutputHandle(IMidiOutHandle* handle);

    // Process-wide defaults, set by the application at start-up: the note-off that a note-on
    // with velocity 0 becomes, and the default of kKeepNoteOnZero.
    static void SetDefaultNoteOff(uint32_t packed);
    static uint32_t DefaultNoteOff();
    static void SetKeepNoteOnZeroDefault(bool keep);

private:
    bool AllocLong(int length, bool usePrivateHeap);
    void FreeLong();
    void ReleaseLong();
    void ResetFields();

    uint32_t flags_ = 0;
    uint64_t shortValue_ = 0;
    SMidiHeader* longData_ = nullptr;
    int32_t timeStamp_ = 0;
    int32_t noteLength_ = 0;
    int32_t noteOffset_ = 0;
};

// The pool element destructor of the event ring.
void DestroyMidiMessage(CMidiMessage& message);

// Unprepares and frees every pending header its driver has finished; answers how many are
// still pending.
int PurgeDoneHeaders();

constexpr int kPendingUnprepareCapacity = 1024;
