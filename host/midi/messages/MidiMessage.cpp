/*
 * Holds a MIDI message either packed into an integer or as a long block, and settles who frees the
 * long data. Setters drop the old content through Clear or reuse its block through AllocLong,
 * which puts header, capacity and data into one allocation. A block still prepared for a driver
 * can't be freed, so ReleaseLong parks it in a process-wide list under a lock. Parking another
 * header, or calling PurgeDoneHeaders, sweeps that list for headers the driver has marked done.
 */
#include "host/midi/messages/MidiMessage.h"

#include "host/audio/threads/CritSec.h"
#include "host/midi/messages/MidiHeap.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {

// One allocation: the header, the capacity, then the data bytes.
struct LongBlockHead
{
    // Has to stay the first member: blockOf and freeBlock take the header's address as the start
    // of the block.
    SMidiHeader header;
    uint32_t capacity;
};
constexpr size_t kDataOffset = sizeof(LongBlockHead);

// Valid only for a header made by AllocLong; an attached header has no capacity behind it, so
// callers test kOwnsLongData first.
LongBlockHead* blockOf(SMidiHeader* header)
{
    return reinterpret_cast<LongBlockHead*>(header);
}

void freeBlock(SMidiHeader* header, bool fromHeap)
{
    if (fromHeap)
        CMidiHeap::Instance().Free(header);
    else
        ::operator delete(static_cast<void*>(header));
}

constexpr uint32_t kBusyWithDriver = kMidiHeaderPrepared | kMidiHeaderInQueue | kMidiHeaderStreaming;

// Status 0x80 with 0x40 in the velocity byte, a note-off at velocity 64; channel and key stay zero
// because SetShort ORs them in.
std::atomic<uint32_t> defaultNoteOff{0x00400080};
std::atomic<bool> keepNoteOnZeroDefault{false};

// Long messages handed to an output driver that must be unprepared and freed once the driver is
// done with them; kept packed at the front.
struct PendingHeader
{
    SMidiHeader* header = nullptr;
    IMidiOutHandle* handle = nullptr;
    bool owns = false;
    bool fromHeap = false;
};

struct PendingList
{
    CCritSec lock{1000};
    PendingHeader entries[kPendingUnprepareCapacity];
};

PendingList& pendingList()
{
    static PendingList* list = new PendingList;  // used until the process ends
    return *list;
}

// The caller holds the list's lock. Removing an entry shifts the later ones down, so the index
// reached is the count left: with A busy, B done and C busy, C moves to slot 1 and the result is
// 2.
int purgeLocked(PendingList& list)
{
    int i = 0;
    while (i < kPendingUnprepareCapacity && list.entries[i].header != nullptr) {
        PendingHeader& entry = list.entries[i];
        if ((LoadHeaderFlags(*entry.header) & kMidiHeaderDone) == 0) {
            ++i;
            continue;
        }
        if (entry.handle != nullptr)
            entry.handle->UnprepareHeader(*entry.header);
        else
            HeaderFlags(*entry.header).fetch_and(~kMidiHeaderPrepared);
        if (entry.owns)
            freeBlock(entry.header, entry.fromHeap);
        int j = i;
        while (j + 1 < kPendingUnprepareCapacity && list.entries[j + 1].header != nullptr) {
            list.entries[j] = list.entries[j + 1];
            ++j;
        }
        list.entries[j] = PendingHeader{};
    }
    return i;
}

}  // namespace

int MidiStatusLength(uint8_t status)
{
    if (status < 0x80)
        return 0;
    if (status < 0xF0) {
        switch (status & 0xF0) {
        case 0xC0:
        case 0xD0:
            return 2;
        default:
            return 3;
        }
    }
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    case 0xF6:
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
    case 0xFF:
        return 1;
    default:  // F0, F4, F5, F7, F9, FD
        return 0;
    }
}

int PurgeDoneHeaders()
{
    PendingList& list = pendingList();
    CCritSecLock hold(list.lock);
    return purgeLocked(list);
}

void DestroyMidiMessage(CMidiMessage& message)
{
    message.Clear();
}

void CMidiMessage::SetDefaultNoteOff(uint32_t packed)
{
    defaultNoteOff.store(packed, std::memory_order_relaxed);
}

uint32_t CMidiMessage::DefaultNoteOff()
{
    return defaultNoteOff.load(std::memory_order_relaxed);
}

void CMidiMessage::SetKeepNoteOnZeroDefault(bool keep)
{
    keepNoteOnZeroDefault.store(keep, std::memory_order_relaxed);
}

CMidiMessage::CMidiMessage()
{
    Init();
}

CMidiMessage::CMidiMessage(uint32_t packed) : CMidiMessage()
{
    SetShort(packed);
}

CMidiMessage::CMidiMessage(uint8_t status, uint8_t data1, uint8_t data2) : CMidiMessage()
{
    SetShort(status | (data1 & 0x7Fu) << 8 | (data2 & 0x7Fu) << 16);
}

CMidiMessage::CMidiMessage(SMidiHeader* header) : CMidiMessage()
{
    AttachHeader(header);
}

CMidiMessage::CMidiMessage(const uint8_t* bytes, int length, bool usePrivateHeap) : CMidiMessage()
{
    SetData(bytes, length, usePrivateHeap);
}

CMidiMessage::CMidiMessage(const VstEvent* event, bool usePrivateHeap) : CMidiMessage()
{
    SetFromEvent(event, usePrivateHeap);
}

CMidiMessage::CMidiMessage(const CMidiMessage& other) : CMidiMessage()
{
    *this = other;
}

CMidiMessage::~CMidiMessage()
{
    Clear();
}

// Leaves the long data and its ownership bits alone. Unlike ResetFields, it takes kKeepNoteOnZero
// from the process default instead of keeping the message's own setting.
void CMidiMessage::Init()
{
    flags_ &= ~(kDetuneMask | kNoteOffVelocityMask | kSampleTimeStamp | kKeepNoteOnZero);
    flags_ |= kRealtime;
    if (keepNoteOnZeroDefault.load(std::memory_order_relaxed))
        flags_ |= kKeepNoteOnZero;
    timeStamp_ = 0;
    noteLength_ = 0;
    noteOffset_ = 0;
}

void CMidiMessage::ResetFields()
{
    flags_ = (flags_ & kKeepNoteOnZero) | kRealtime;
    shortValue_ = 0;
    timeStamp_ = 0;
    noteLength_ = 0;
    noteOffset_ = 0;
}

// An attached header is merely forgotten, a prepared block goes to ReleaseLong and other owned
// blocks are freed at once. ResetFields comes last because it wipes the ownership bits these
// choices read.
void CMidiMessage::Clear()
{
    if (longData_ != nullptr) {
        if ((flags_ & kOwnsLongData) == 0)
            longData_ = nullptr;
        else if ((LoadHeaderFlags(*longData_) & kMidiHeaderPrepared) != 0)
            ReleaseLong();
        else
            FreeLong();
    }
    ResetFields();
}

void CMidiMessage::SetShort(uint32_t packed)
{
    Clear();
    // The mask matches a note-on with velocity 0 on any channel. For example 0x003C91 is cut to
    // 0x3C01 and, with the initial default note-off, becomes 0x403C81.
    if ((flags_ & kKeepNoteOnZero) == 0 && (packed & 0xFF80F0u) == 0x90u)
        shortValue_ = (packed & 0x7F0Fu) | DefaultNoteOff();
    else
        shortValue_ = packed & 0x7F7FFFu;
}

bool CMidiMessage::SetData(const uint8_t* bytes, int length, bool usePrivateHeap)
{
    if (length < 0 || (bytes == nullptr && length > 0)) {
        Clear();
        return false;
    }
    // Only a complete short message is packed: 90 3C 40 is, while C0 05 06 has three bytes where
    // its status wants two and is stored as long data.
    if (length >= 1 && length <= 3 && length == MidiStatusLength(bytes[0])) {
        uint32_t packed = 0;
        for (int i = 0; i < length; ++i)
            packed |= static_cast<uint32_t>(bytes[i]) << (8 * i);
        SetShort(packed);
        return true;
    }
    // The first try fails if a driver has the current block or memory runs out; Clear then lets go
    // of that block, so the second try starts from nothing.
    if (!AllocLong(length, usePrivateHeap)) {
        Clear();
        AllocLong(length, usePrivateHeap);
    }
    if (longData_ == nullptr || (flags_ & kOwnsLongData) == 0)
        return false;
    if (length > 0)
        std::memcpy(longData_->data, bytes, static_cast<size_t>(length));
    return true;
}

// The header stays the caller's and must outlive its use here, because kOwnsLongData is left
// clear; null just empties the message.
void CMidiMessage::AttachHeader(SMidiHeader* header)
{
    Clear();
    longData_ = header;
    if (header != nullptr)
        shortValue_ = kAttachedMarker;
}

void CMidiMessage::SetFromEvent(const VstEvent* event, bool usePrivateHeap)
{
    if (event == nullptr)
        return;
    if (event->type == kHostMidiEventKind) {
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        uint32_t packed = 0;
        std::memcpy(&packed, midi->midiData, 4);
        // Has to precede the assignments below, since its Clear resets the time stamp, the note
        // fields and the flags.
        SetShort(packed);
        timeStamp_ = midi->deltaFrames;
        noteLength_ = midi->noteLength;
        noteOffset_ = midi->noteOffset;
        // The cast to uint8_t stops sign extension: a detune of -1 fills just the low byte with
        // 0xFF instead of setting all the flag bits.
        flags_ = (flags_ & ~(kDetuneMask | kNoteOffVelocityMask | kRealtime)) |
                 static_cast<uint8_t>(midi->detune) | static_cast<uint32_t>(midi->noteOffVelocity) << 8 |
                 ((midi->flags & kHostEventRealtimeFlag) != 0 ? kRealtime : 0) | kSampleTimeStamp;
    } else if (event->type == kHostSysexEventKind) {
        const auto* sysex = reinterpret_cast<const VstMidiSysexEvent*>(event);
        SetData(sysex->dump, sysex->dumpBytes, usePrivateHeap);
        flags_ |= kSampleTimeStamp;
        timeStamp_ = sysex->deltaFrames;
    }
}

int CMidiMessage::GetLength() const
{
    if (longData_ != nullptr)
        return static_cast<int>(longData_->bytesRecorded != 0 ? longData_->bytesRecorded
                                                              : longData_->bufferLength);
    return MidiStatusLength(static_cast<uint8_t>(shortValue_));
}

bool CMidiMessage::IsLongDone() const
{
    return longData_ == nullptr || (LoadHeaderFlags(*longData_) & kMidiHeaderDone) != 0;
}

const uint8_t* CMidiMessage::Bytes() const
{
    if (longData_ != nullptr)
        return longData_->data;
    // Relies on a little-endian machine, where the status in the low bits is the first byte in
    // memory.
    return reinterpret_cast<const uint8_t*>(&shortValue_);
}

uint32_t CMidiMessage::LongCapacity() const
{
    return longData_ != nullptr && (flags_ & kOwnsLongData) != 0 ? blockOf(longData_)->capacity : 0;
}

// Stores the pointer in the short value, so the message must already hold long data; ReleaseLong
// reads it back for the pending list.
void CMidiMessage::SetOutputHandle(IMidiOutHandle* handle)
{
    shortValue_ = reinterpret_cast<uint64_t>(handle);
}

// On failure the message is unchanged. On success an owned block keeps its old bytes up to the
// smaller length, while an attached header is replaced without being copied or freed.
bool CMidiMessage::AllocLong(int length, bool usePrivateHeap)
{
    if (length < 0)
        return false;
    const auto n = static_cast<uint32_t>(length);
    const bool owns = longData_ != nullptr && (flags_ & kOwnsLongData) != 0;
    const bool oldFromHeap = (flags_ & kLongFromHeap) != 0;
    if (longData_ != nullptr && (LoadHeaderFlags(*longData_) & kBusyWithDriver) != 0)
        return false;
    if (owns && oldFromHeap == usePrivateHeap && blockOf(longData_)->capacity >= n) {
        longData_->bufferLength = n;
        longData_->bytesRecorded = n;
        return true;
    }

    // Rounds up to a multiple of 16, which leaves room for small growth: 20 gives 32. A
    // non-negative int plus 15 can't wrap in 32 unsigned bits.
    const uint32_t capacity = (n + 15u) & ~15u;
    const size_t size = kDataOffset + capacity;
    SMidiHeader* old = longData_;
    const uint32_t oldLength = old != nullptr ? old->bufferLength : 0;
    void* block = nullptr;
    bool grownInPlace = false;
    if (usePrivateHeap) {
        if (owns && oldFromHeap) {
            block = CMidiHeap::Instance().ReAlloc(old, size);
            grownInPlace = block != nullptr;
        } else {
            block = CMidiHeap::Instance().Alloc(size);
        }
    } else {
        block = ::operator new(size, std::nothrow);
    }
    if (block == nullptr)
        return false;

    flags_ = (flags_ & ~kLongFromHeap) | kOwnsLongData | (usePrivateHeap ? kLongFromHeap : 0);
    auto* head = static_cast<LongBlockHead*>(block);
    // Rebuilt even after a realloc, as the block may have moved and the old data pointer would
    // then point into freed memory.
    head->header = SMidiHeader{};
    head->capacity = capacity;
    head->header.data = static_cast<uint8_t*>(block) + kDataOffset;
    head->header.bufferLength = n;
    head->header.bytesRecorded = n;
    longData_ = &head->header;
    shortValue_ = kOwnBlockMarker;

    // ReAlloc has already carried the bytes over and disposed of the old block; copying and
    // freeing are needed only when a separate block was allocated.
    if (owns && !grownInPlace) {
        std::memcpy(longData_->data, old->data, std::min(oldLength, n));
        freeBlock(old, oldFromHeap);
    }
    return true;
}

void CMidiMessage::FreeLong()
{
    if (longData_ != nullptr && (flags_ & kOwnsLongData) != 0)
        freeBlock(longData_, (flags_ & kLongFromHeap) != 0);
    flags_ &= ~(kOwnsLongData | kLongFromHeap);
    longData_ = nullptr;
}

void CMidiMessage::ReleaseLong()
{
    if (longData_ == nullptr)
        return;
    if ((LoadHeaderFlags(*longData_) & kMidiHeaderDone) != 0)
        return FreeLong();
    PendingList& list = pendingList();
    {
        CCritSecLock hold(list.lock);
        // Sweeping first makes room and yields the index of the first free slot.
        const int listed = purgeLocked(list);
        // A full list drops the header: it stays with its driver and is never freed.
        if (listed < kPendingUnprepareCapacity) {
            // The short value holds the output device that took the header, unless no device
            // recorded itself there (then it still holds a marker).
            const bool hasHandle = shortValue_ != kOwnBlockMarker && shortValue_ != kAttachedMarker;
            list.entries[listed] = {longData_,
                                    hasHandle ? reinterpret_cast<IMidiOutHandle*>(shortValue_) : nullptr,
                                    (flags_ & kOwnsLongData) != 0, (flags_ & kLongFromHeap) != 0};
        }
    }
    longData_ = nullptr;
    flags_ &= ~(kOwnsLongData | kLongFromHeap);
}

CMidiMessage& CMidiMessage::operator=(const CMidiMessage& other)
{
    if (this == &other)
        return *this;
    if (longData_ != nullptr) {
        if ((flags_ & kOwnsLongData) == 0)
            longData_ = nullptr;
        else if ((LoadHeaderFlags(*longData_) & kMidiHeaderPrepared) != 0)
            ReleaseLong();
    }
    if (other.longData_ != nullptr) {
        // Only a source block from the general allocator is copied into that allocator; copies of
        // attached headers go to the private heap, as heap blocks do.
        const bool otherOwnsGeneral =
            (other.flags_ & kOwnsLongData) != 0 && (other.flags_ & kLongFromHeap) == 0;
        if (AllocLong(static_cast<int>(other.longData_->bufferLength), !otherOwnsGeneral)) {
            // The copy keeps the source's full buffer size but takes just the recorded bytes: 10
            // recorded in a 256-byte buffer means 10 copied.
            const int length = std::min<int>(other.GetLength(), static_cast<int>(longData_->bufferLength));
            longData_->bytesRecorded = other.longData_->bytesRecorded;
            if (length > 0)
                std::memcpy(longData_->data, other.longData_->data, static_cast<size_t>(length));
        }
    } else if (longData_ != nullptr) {
        FreeLong();
    }
    shortValue_ = other.shortValue_;
    timeStamp_ = other.timeStamp_;
    noteLength_ = other.noteLength_;
    noteOffset_ = other.noteOffset_;
    // The ownership bits describe this object's own block and stay as AllocLong or FreeLong left
    // them; kKeepNoteOnZero also remains this message's own.
    constexpr uint32_t copied = kSampleTimeStamp | kRealtime | kDetuneMask | kNoteOffVelocityMask;
    flags_ = (flags_ & ~copied) | (other.flags_ & copied);
    return *this;
}
