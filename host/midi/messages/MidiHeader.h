#pragma once

#include <atomic>
#include <cstdint>

// The record of one long MIDI message as it travels to and from the MIDI drivers: the data, its
// lengths and the driver's flags. A plain record, so a block holding it may be moved or grown;
// the flags are shared with the driver's thread and go through HeaderFlags.
struct SMidiHeader
{
    uint8_t* data = nullptr;
    uint32_t bufferLength = 0;
    uint32_t bytesRecorded = 0;
    uintptr_t user = 0;
    uint32_t flags = 0;
    uint32_t offset = 0;
};

constexpr uint32_t kMidiHeaderDone = 0x01;
constexpr uint32_t kMidiHeaderPrepared = 0x02;
constexpr uint32_t kMidiHeaderInQueue = 0x04;
constexpr uint32_t kMidiHeaderStreaming = 0x08;

inline std::atomic_ref<uint32_t> HeaderFlags(SMidiHeader& header)
{
    return std::atomic_ref<uint32_t>(header.flags);
}

inline uint32_t LoadHeaderFlags(const SMidiHeader& header)
{
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(header.flags)).load(std::memory_order_acquire);
}

// The output device that took a long message: when the driver is done with it, the header is
// handed back here to be unprepared.
class IMidiOutHandle
{
public:
    virtual ~IMidiOutHandle() = default;
    virtual void UnprepareHeader(SMidiHeader& header) = 0;
};
