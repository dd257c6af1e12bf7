// One event of a clip recording as it travels to the editor: 48 little-endian bytes, the kind at
// offset 0 and the clip index at 4; the other fields' places depend on the kind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

class RecordEvent
{
public:
    enum Kind : int32_t
    {
        kNote = 0,
        kNoteExpression = 1,
        kPolyPressure = 2,
        kChannelExpression = 3,
        kController = 4,
        kAutomation = 5,
        kPassWrapped = 6,
        kRegionExtended = 7,
        kEnded = 8,
        kStopped = 9,
        kRestarted = 10,
        kTransportStopped = 11,
    };
    static constexpr size_t kSize = 48;
    // Played input waits for its clip time, written as this.
    static constexpr double kUnstamped = -1.0;

    RecordEvent() = default;
    RecordEvent(int32_t kind, int32_t clip)
    {
        put(0, kind);
        put(4, clip);
    }

    // A played note-on or note-off, waiting for its time.
    static RecordEvent note(int32_t clip, bool overdub, bool off, int32_t channel, int32_t pitch,
                            float velocity, int32_t noteId)
    {
        RecordEvent e(kNote, clip);
        e.put<uint8_t>(8, overdub ? 1 : 0);
        e.put<int32_t>(12, off ? 1 : 0);
        e.put(16, channel);
        e.put(20, pitch);
        e.put(24, velocity);
        e.put(32, kUnstamped);
        e.put(40, noteId);
        return e;
    }
    // A played expression, waiting for its time: of a note id (kind 1: the id, the expression),
    // of a key without id (kind 2: channel, pitch) or of an MPE member channel (kind 3: channel,
    // expression).
    static RecordEvent expression(int32_t kind, int32_t clip, int32_t first, int32_t second, double value)
    {
        RecordEvent e(kind, clip);
        e.put(8, first);
        e.put(12, second);
        e.put(16, kUnstamped);
        e.put(24, value);
        return e;
    }
    // A played controller (0..127, 128 channel pressure, 129 pitch bend) as a value 0..1.
    static RecordEvent controller(int32_t clip, int32_t channel, uint16_t number, double value)
    {
        RecordEvent e(kController, clip);
        e.put(8, channel);
        e.put(12, number);
        e.put(16, kUnstamped);
        e.put(24, value);
        return e;
    }
    // Parameter automation that the editor records into `lane`; a negative time asks for a stamp.
    static RecordEvent automation(int32_t clip, int32_t lane, double time, double value)
    {
        RecordEvent e(kAutomation, clip);
        e.put(8, lane);
        e.put(12, clip);
        e.put(16, time);
        e.put(24, value);
        return e;
    }
    static RecordEvent regionExtended(int32_t clip, double end)
    {
        RecordEvent e(kRegionExtended, clip);
        e.put(8, end);
        return e;
    }

    int32_t kind() const { return get<int32_t>(0); }
    int32_t clip() const { return get<int32_t>(4); }
    // The clip time of a note (offset 32) or of an expression, controller or automation (16).
    double time() const { return get<double>(timeOffset()); }
    void setTime(double beats) { put(timeOffset(), beats); }
    // Whether the event is played input or editor automation (kinds that carry a time).
    bool carriesTime() const { return kind() >= kNote && kind() <= kAutomation; }

    const std::array<std::byte, kSize>& bytes() const { return bytes_; }
    friend bool operator==(const RecordEvent&, const RecordEvent&) = default;

    template <class T>
    T get(size_t offset) const
    {
        T value;
        std::memcpy(&value, bytes_.data() + offset, sizeof value);
        return value;
    }
    template <class T>
    void put(size_t offset, T value)
    {
        static_assert(sizeof(T) <= kSize);
        std::memcpy(bytes_.data() + offset, &value, sizeof value);
    }

private:
    size_t timeOffset() const { return kind() == kNote ? 32 : 16; }

    std::array<std::byte, kSize> bytes_{};
};
