// Standard MIDI files (formats 0 and 1): reading from bytes or from their text form, holding the
// tracks as lists of timed messages, and writing them. Reading is bounded by the bytes present;
// every problem is reported as a line to the diagnostics stream (standard error unless set) and
// by a false result and status.
#pragma once

#include "source/Modules/Clips/MidiMessageBytes.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class MidiFile
{
public:
    // A read file holds one event per message (100,000 for a large import): the fields fill 48
    // bytes, one heap block each.
    struct Event
    {
        MidiMessageBytes bytes;
        int32_t tick = 0;  // absolute or delta by the file's tick mode
        int32_t track = 0;
        double seconds = -1.0;  // never computed here
        int32_t serial = 0;     // reading order over all tracks from 1; 0 when unset
        Event* partner = nullptr;

        Event() = default;
        Event(MidiMessageBytes message, int32_t atTick) : bytes(std::move(message)), tick(atTick) {}
        Event(const Event&) = delete;
        Event& operator=(const Event&) = delete;
        ~Event() { unlink(); }

        uint8_t status() const { return bytes.empty() ? 0 : bytes[0]; }
        bool isNoteOn() const;   // three bytes, 0x9n, velocity above 0
        bool isNoteOff() const;  // three bytes, 0x8n, or 0x9n with velocity 0
        bool isController() const { return bytes.size() == 3 && (status() & 0xF0) == 0xB0; }
        bool isMeta() const { return status() == 0xFF && bytes.size() >= 2; }
        bool isEndOfTrack() const { return isMeta() && bytes[1] == 0x2F; }
        void linkPartner(Event& other);
        void unlink();
    };

    class Track
    {
    public:
        void clear() { events_.clear(); }
        // Appends a copy without its partner; answers its index.
        int append(const Event& event);
        int append(std::vector<uint8_t> bytes, int32_t tick);
        // Pairs note-ons with note-offs and switch pedals' downs with ups; answers the note pairs.
        int pairNotes();
        size_t size() const { return events_.size(); }
        Event& operator[](size_t i) { return *events_[i]; }
        const Event& operator[](size_t i) const { return *events_[i]; }
        void reserve(size_t count) { events_.reserve(count); }

    private:
        friend class MidiFile;
        std::vector<std::unique_ptr<Event>> events_;
    };

    MidiFile();
    ~MidiFile();
    MidiFile(const MidiFile&) = delete;
    MidiFile& operator=(const MidiFile&) = delete;
    MidiFile(MidiFile&&) noexcept = default;
    MidiFile& operator=(MidiFile&&) noexcept = default;

    // One empty track, absolute ticks.
    void reset();
    // Binary data when it begins with 'M', else its text form.
    bool readStream(std::istream& in);
    bool readSmf(std::istream& in);
    bool readSmf(std::span<const uint8_t> data);
    // Most events a read takes: a file with more note-ons or more events in all fails as soon as
    // it has shown so, having cost no more than the limits.
    struct ReadLimits
    {
        size_t noteOns = SIZE_MAX;
        size_t events = SIZE_MAX;
    };
    bool readSmf(std::span<const uint8_t> data, const ReadLimits& limits);
    // Whether the last read failed for passing its limits.
    bool exceededLimits() const { return exceededLimits_; }
    // False when the file cannot be opened or written, or a track is not in time order.
    bool write(const std::string& path);
    bool writeSmf(std::ostream& out);

    int addTrack();
    size_t trackCount() const { return tracks_.size(); }
    Track& track(size_t i) { return *tracks_[i]; }
    const Track& track(size_t i) const { return *tracks_[i]; }
    void sortTracks();
    // Keeps the part after the last '/'.
    void setFilename(std::string_view path);
    const std::string& filename() const { return filename_; }
    void toDeltaTicks();
    void toAbsoluteTicks();
    bool ticksAreAbsolute() const { return absoluteTicks_; }

    // Where diagnostic lines go; the stream must outlive the file's use of it.
    void setDiagnostics(std::ostream& log) { log_ = &log; }
    std::ostream& diagnostics() const { return *log_; }

    int32_t ticksPerQuarterNote = 120;
    bool status = true;

private:
    class Reader;

    std::vector<std::unique_ptr<Track>> tracks_;
    bool absoluteTicks_ = true;
    bool negativeDelta_ = false;
    bool exceededLimits_ = false;
    std::string filename_;
    std::ostream* log_;
};

// The order of events within a track: tick, then reading order, then meta events first, other
// messages, note-offs, note-ons, and the end of track last; controllers by number and value.
// Answers below, equal to or above zero.
int compareEvents(const MidiFile::Event& a, const MidiFile::Event& b);

// Appends a MIDI variable-length quantity; values above 0x0FFFFFFF are reported to `log` and
// written as 0x0FFFFFFF.
void writeVariableLength(std::vector<uint8_t>& out, uint32_t value, std::ostream& log);
