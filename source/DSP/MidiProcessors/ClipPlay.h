// One running play of a clip: where it stands in the clip, how it moves, and the notes it sounds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

class MidiClipModule;
class MidiClip;
class NoteExpressionDest;
struct MidiNote;

// A note a play started: enough to end it later, at once or at its own end.
struct ClipSoundingNote
{
    // Identifies the clip note while the play's clip holds it; never read through.
    const MidiNote* note = nullptr;
    int32_t channel = 0;
    int32_t pitch = 0;
    int32_t noteId = -1;
    float releaseVelocity = 0.5f;
    double startSong = 0.0;   // song position at its start
    double startFree = 0.0;   // the play's free clip time at its start
    double offsetInto = 0.0;  // clip beats of the note skipped at its start
    double clipStart = 0.0;   // the note's place and length in the clip
    double length = 0.0;
    // An edit took the note out of the clip: it ends at the next sample, never read through again.
    bool removed = false;
    // The voice that follows the note's expressions, under its index; none while -1.
    int32_t receiverIndex = -1;
    NoteExpressionDest* receiver = nullptr;
    // Per expression list, the value last handed to the receiver.
    std::array<double, 5> lastValues{-1.0, -1.0, -1.0, -1.0, -1.0};
    // Per expression list, for the MIDI output: the point last passed (-2 not yet placed), and the
    // song position and value last sent.
    struct ListOutput
    {
        int64_t cursor = -2;
        double lastTime = -1e300;
        double lastValue = -1.0;
    };
    std::array<ListOutput, 5> output{};
};

// Room for the notes of one play. A note start writes its whole record and only the records below
// the play's count are read, so the room is left unwritten until a note takes it: a pool of plays
// then costs memory only for what its plays have sounded.
template <typename Record, size_t kCount>
class SoundingRoom
{
public:
    SoundingRoom() {}
    SoundingRoom(const SoundingRoom& other) { std::memcpy(bytes_, other.bytes_, sizeof(bytes_)); }
    SoundingRoom& operator=(const SoundingRoom& other)
    {
        std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
        return *this;
    }

    Record& operator[](size_t index) { return begin()[index]; }
    const Record& operator[](size_t index) const { return begin()[index]; }
    Record* begin() { return std::launder(reinterpret_cast<Record*>(bytes_)); }
    const Record* begin() const { return std::launder(reinterpret_cast<const Record*>(bytes_)); }
    Record* end() { return begin() + kCount; }
    const Record* end() const { return begin() + kCount; }

private:
    alignas(Record) unsigned char bytes_[sizeof(Record) * kCount];
};

// Where a play stands and how it moves; a fresh play is these values.
struct ClipPlayPosition
{
    static constexpr int32_t kMaxSounding = 128;
    static constexpr int32_t kUnknownCursor = -2;
    // Bits of pendingEnds.
    static constexpr uint32_t kEndRemoved = 1;
    static constexpr uint32_t kEndAll = 2;
    static constexpr uint32_t kEndMuted = 4;

    void forgetRandomState()
    {
        segmentEnd = -1.0;
        randomTarget = 0;
        lastSegment = -1;
    }
    bool isSpan() const { return kind >= 1 && kind <= 3; }
    // The window of this sample, when it has one.
    bool hasWindow() const { return windowStart >= 0.0 && windowStart <= windowEnd; }

    MidiClipModule* module = nullptr;
    int32_t slot = -1;
    int32_t kind = 0;
    int32_t keyOffset = 0;
    double spanOffset = 0.0;
    double startOffset = 0.0;
    double playStart = 0.0;
    double songBase = 0.0;
    float velocityScale = 0.5f;
    bool followSong = true;
    bool beatSync = true;
    double clipTime = 0.0;
    double rateFactor = 1.0;
    double freeStep = 0.0;
    double freeTime = 0.0;
    bool reverse = false;
    int64_t noteCursor = kUnknownCursor;
    double position = 0.0;
    double span = 0.0;
    double nextStart = -1.0;
    double windowStart = -1.0;
    double windowEnd = -1.0;
    double segmentEnd = -1.0;
    int32_t randomTarget = 0;
    int32_t lastSegment = -1;
    int32_t resync = 0;
    uint32_t pendingEnds = 0;
    bool prePlay = false;
    bool free = true;
    uint8_t restored = 0;
    // A One Shot play that asked for its stop runs on until the stop is due.
    bool stopRequested = false;
    int32_t soundingCount = 0;
};

struct ClipPlay : ClipPlayPosition
{
    static_assert(std::is_trivially_copyable_v<ClipSoundingNote>);

    ClipPlay() {}
    // Back to the values of a fresh record (marked free); the sounding room stays as it is.
    void reset() { static_cast<ClipPlayPosition&>(*this) = ClipPlayPosition{}; }

    SoundingRoom<ClipSoundingNote, kMaxSounding> sounding;
};
