/*
 * Reads Standard MIDI Files into tracks of events, pairs and sorts those events, and writes them
 * back. Input that does not start like a binary file is first converted from text and then takes
 * the same path through the nested Reader, which stores absolute ticks and numbers the events in
 * reading order. Pairing and sorting work on absolute ticks, while writing turns them into deltas
 * for its duration and then restores them. Events are held by pointer, so partner links survive
 * the sorting and growth of a track. Problems go to the log and show in the return value, for
 * reading and writing files also in `status`.
 */
#include "source/Modules/Clips/MidiFile.h"

#include "source/Modules/Clips/MidiTextReader.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <tuple>

namespace {

constexpr size_t kEventsOfANewTrack = 1000;
constexpr size_t kWriteBufferReserve = 123456;
// The largest value that four groups of seven bits can hold.
constexpr uint32_t kLargestVariableLength = 0x0FFFFFFF;

const char* const kOrdinals[4] = {"first", "second", "third", "fourth"};

std::string hexByte(uint8_t value)
{
    // The cast makes the stream print a number; a uint8_t would come out as a character.
    std::ostringstream text;
    text << std::hex << static_cast<int>(value);
    return text.str();
}

// Writes the lowest `bytes` bytes of the value, highest first: 3840 in two bytes becomes 0x0F,
// 0x00.
void putBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// Order class of an event among events at one tick.
int rankOf(const MidiFile::Event& e)
{
    if (e.isEndOfTrack())
        return 4;
    if (e.status() == 0xFF)
        return 0;
    if (e.isNoteOn())
        return 3;
    if (e.isNoteOff())
        return 2;
    return 1;
}

}  // namespace

bool MidiFile::Event::isNoteOn() const
{
    return bytes.size() == 3 && (status() & 0xF0) == 0x90 && bytes[2] > 0;
}

bool MidiFile::Event::isNoteOff() const
{
    // A note-on message with velocity 0 counts as a note-off, as the MIDI standard has it;
    // isNoteOn excludes that case.
    return bytes.size() == 3 && ((status() & 0xF0) == 0x80 || ((status() & 0xF0) == 0x90 && bytes[2] == 0));
}

void MidiFile::Event::linkPartner(Event& other)
{
    // Both sides first leave their earlier partners, so no third event keeps pointing at either of
    // them.
    unlink();
    other.unlink();
    partner = &other;
    other.partner = this;
}

void MidiFile::Event::unlink()
{
    if (partner) {
        partner->partner = nullptr;
        partner = nullptr;
    }
}

// The copy carries the message, the times and the serial but no partner; links have to be made
// anew with pairNotes.
int MidiFile::Track::append(const Event& event)
{
    auto copy = std::make_unique<Event>();
    copy->bytes = event.bytes;
    copy->tick = event.tick;
    copy->track = event.track;
    copy->seconds = event.seconds;
    copy->serial = event.serial;
    events_.push_back(std::move(copy));
    return static_cast<int>(events_.size() - 1);
}

static_assert(sizeof(MidiFile::Event) <= 56, "an event fits a 64-byte heap block");

int MidiFile::Track::append(std::vector<uint8_t> bytes, int32_t tick)
{
    events_.push_back(std::make_unique<Event>(std::move(bytes), tick));
    return static_cast<int>(events_.size() - 1);
}

// Links each note-off to the latest open note-on of its channel and key, and each switch release
// to the press that began it. The events are taken in stored order, so the track must be in time
// order. The answer counts note pairs only.
int MidiFile::Track::pairNotes()
{
    // Open note-ons by channel and key, last in first out; switch pedals by channel.
    std::vector<std::vector<Event*>> open(16 * 128);
    std::array<std::array<Event*, 128>, 16> pedalDown{};
    std::array<std::array<int8_t, 128>, 16> pedalState{};  // -1 unknown, 0 off, 1 on
    for (auto& row : pedalState)
        row.fill(-1);
    const auto isSwitch = [](int cc) {
        return (cc >= 64 && cc <= 69) || (cc >= 80 && cc <= 90) || cc == 122;
    };
    int pairs = 0;
    for (auto& owned : events_) {
        Event& e = *owned;
        // Links from an earlier pass are dropped, so pairing can be repeated after the track was
        // changed.
        e.unlink();
        if (e.bytes.size() != 3)
            continue;
        const int channel = e.status() & 0x0F;
        const int key = e.bytes[1] & 0x7F;
        if (e.isNoteOn()) {
            open[static_cast<size_t>(channel * 128 + key)].push_back(&e);
        } else if (e.isNoteOff()) {
            auto& stack = open[static_cast<size_t>(channel * 128 + key)];
            if (!stack.empty()) {
                // With note-ons of one key at ticks 0 and 10, an off at 20 closes the one from 10
                // and an off at 30 the one from 0. An off without an open note stays unlinked.
                stack.back()->linkPartner(e);
                stack.pop_back();
                ++pairs;
            }
        } else if (e.isController() && isSwitch(key)) {
            int8_t& state = pedalState[channel][key];
            // Values from 64 count as on. For controller 64 with values 100, 127, 0, the 100
            // opens, the 127 is a repeat and is ignored, and the 0 is linked to the 100. An off
            // before any on links to nothing.
            const bool on = e.bytes[2] >= 64;
            if (on && state != 1)
                pedalDown[channel][key] = &e;
            else if (!on && state == 1 && pedalDown[channel][key])
                pedalDown[channel][key]->linkPartner(e);
            state = on ? 1 : 0;
        }
    }
    return pairs;
}

MidiFile::MidiFile() : log_(&std::cerr)
{
    reset();
}

MidiFile::~MidiFile() = default;

// Leaves a single empty track in absolute ticks; the file name and the ticks per quarter note stay
// as they were.
void MidiFile::reset()
{
    tracks_.clear();
    tracks_.push_back(std::make_unique<Track>());
    tracks_.back()->reserve(kEventsOfANewTrack);
    absoluteTicks_ = true;
}

int MidiFile::addTrack()
{
    tracks_.push_back(std::make_unique<Track>());
    return static_cast<int>(tracks_.size() - 1);
}

void MidiFile::setFilename(std::string_view path)
{
    const size_t slash = path.rfind('/');
    // Keeps what follows the last slash, or the whole path when it has none.
    filename_ = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Reads one file from bytes; every read is checked against the bytes present.
class MidiFile::Reader
{
public:
    Reader(MidiFile& file, std::span<const uint8_t> data, const ReadLimits& limits)
        : f_(file), data_(data), limits_(limits)
    {}

    // Checks the header before it clears the file's tracks, so a bad header leaves the old tracks
    // in place. A failure after that leaves the tracks read so far, without serials.
    bool read()
    {
        if (!readTag("MThd", false))
            return false;
        const uint32_t headerLength = readFixed(4);
        if (headerLength != 6) {
            log() << "File " << f_.filename_ << " is not a MIDI 1.0 Standard MIDI file.\n";
            log() << "The header size is " << headerLength << " bytes.\n";
            return fail();
        }
        const uint32_t format = readFixed(2);
        if (format > 1) {
            log() << "Error: cannot handle a type-" << format << " MIDI file\n";
            return fail();
        }
        const uint32_t trackCount = readFixed(2);
        // Data that ends before the format or the count reads as 0 tracks of format 0 and is
        // refused here.
        if (format == 0 && trackCount != 1) {
            log() << "Error: Type 0 MIDI file can only contain one track\n";
            log() << "Instead track count is: " << trackCount << "\n";
            return fail();
        }
        f_.tracks_.clear();
        if (!readDivision())
            return fail();
        // Tracks are made as they are read: the count in the header reserves nothing.
        for (uint32_t t = 0; t < trackCount; ++t)
            if (!readTrack(static_cast<int32_t>(t)))
                return fail();
        f_.absoluteTicks_ = true;
        // Serials start at 1 because compareEvents takes 0 to mean an event that has none. They
        // run on from track to track.
        int32_t serial = 1;
        for (auto& track : f_.tracks_)
            for (auto& event : track->events_)
                event->serial = serial++;
        return f_.status;
    }

private:
    std::ostream& log() { return *f_.log_; }
    bool atEnd() const { return pos_ >= data_.size(); }
    // pos_ never passes the end of the data, so this difference cannot wrap around.
    size_t remaining() const { return data_.size() - pos_; }

    bool fail()
    {
        log().flush();
        f_.status = false;
        return false;
    }

    void unexpectedEnd() { log() << "Error: unexpected end of file.\n"; }

    // A big-endian number; at the end of the data the message and 0.
    uint32_t readFixed(int bytes)
    {
        if (remaining() < static_cast<size_t>(bytes)) {
            // Moving to the end makes the reads that follow fail too, instead of taking up the
            // leftover bytes.
            pos_ = data_.size();
            unexpectedEnd();
            return 0;
        }
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | data_[pos_++];
        return value;
    }

    bool readTag(const char* tag, bool inTrack)
    {
        const char* where = inTrack ? " in track" : "";
        for (int i = 0; i < 4; ++i) {
            if (atEnd()) {
                log() << "In file " << f_.filename_ << ": unexpected end of file.\n";
                log() << "Expecting '" << tag[i] << "' at " << kOrdinals[i] << " byte" << where
                      << ", but found nothing.\n";
                return fail();
            }
            const uint8_t byte = data_[pos_++];
            if (byte != static_cast<uint8_t>(tag[i])) {
                log() << "File " << f_.filename_ << " is not a MIDI file\n";
                log() << "Expecting '" << tag[i] << "' at " << kOrdinals[i] << " byte" << where
                      << " but got '" << static_cast<char>(byte) << "'\n";
                return fail();
            }
        }
        return true;
    }

    bool readDivision()
    {
        if (remaining() < 2) {
            // Called for its message alone; the 0 it returns is not needed.
            readFixed(2);
            return false;
        }
        const uint32_t division = readFixed(2);
        const uint8_t high = static_cast<uint8_t>(division >> 8);
        const uint8_t low = static_cast<uint8_t>(division & 0xFF);
        if ((high & 0x80) == 0) {
            f_.ticksPerQuarterNote = static_cast<int32_t>(division);
        } else {
            // A set top bit means that the high byte is the frame rate as a negative number: 0xE7
            // is 231, and 256 - 231 gives 25. With a low byte of 40 the result is 25 * 40 = 1000.
            // The cases repeat what the formula gives and only keep the common rates from being
            // logged as unknown.
            int fps = 256 - high;
            switch (high) {
            case 0xE8:
                fps = 24;
                break;
            case 0xE7:
                fps = 25;
                break;
            case 0xE3:
                fps = 29;
                break;
            case 0xE2:
                fps = 30;
                break;
            default:
                log() << "Warning: unknown FPS: " << fps << "\n";
                log() << "Using non-standard FPS: " << fps << "\n";
                break;
            }
            f_.ticksPerQuarterNote = fps * low;
        }
        // Converting ticks to beats divides by this number, so 0 is refused.
        if (f_.ticksPerQuarterNote == 0) {
            log() << "Error: the file's division gives 0 ticks per quarter note.\n";
            return false;
        }
        return true;
    }

    bool readTrack(int32_t index)
    {
        f_.tracks_.push_back(std::make_unique<Track>());
        Track& track = *f_.tracks_.back();
        if (!readTag("MTrk", true))
            return false;
        if (remaining() < 4) {
            readFixed(4);
            return false;
        }
        const uint32_t chunkLength = readFixed(4);
        // The length in the file may claim more than is there, so it is capped at the remaining
        // bytes.
        const size_t chunkEnd = pos_ + std::min<size_t>(chunkLength, remaining());
        // An event takes at least two bytes, one for the delta and one for the message, so half
        // the chunk is enough room. The events still allowed by the limit cap it further.
        track.reserve(std::min({std::min<size_t>(chunkLength, remaining()) / 2, limits_.events - events_}));
        // Running status does not carry over from one track to the next.
        uint8_t runningStatus = 0;
        int64_t tick = 0;
        while (!atEnd()) {
            // A track without its end-of-track event ends at its chunk end when another track
            // follows there.
            if (pos_ == chunkEnd && remaining() >= 4 &&
                std::equal(data_.begin() + pos_, data_.begin() + pos_ + 4, "MTrk"))
                break;
            uint32_t delta = 0;
            if (!readVariableLength(delta))
                return false;
            tick += delta;
            auto event = std::make_unique<Event>();
            if (!readEvent(*event, runningStatus))
                return false;
            // The sum is kept in 64 bits and capped on storing, so very long gaps cannot turn a
            // tick negative.
            event->tick = static_cast<int32_t>(std::min<int64_t>(tick, INT32_MAX));
            event->track = index;
            if (!countWithinLimits(*event))
                return false;
            const bool last = event->isEndOfTrack();
            track.events_.push_back(std::move(event));
            if (last)
                break;
        }
        return true;
    }

    // Runs before the event is stored, so a track never receives the event that breaks a limit.
    // exceededLimits_ lets a caller tell this failure from malformed data.
    bool countWithinLimits(const Event& event)
    {
        noteOns_ += event.isNoteOn() ? 1 : 0;
        if (++events_ <= limits_.events && noteOns_ <= limits_.noteOns)
            return true;
        log() << "Error: the file holds more than "
              << (noteOns_ > limits_.noteOns ? limits_.noteOns : limits_.events)
              << (noteOns_ > limits_.noteOns ? " notes" : " events") << ".\n";
        f_.exceededLimits_ = true;
        return false;
    }

    bool readVariableLength(uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < 5; ++i) {
            if (atEnd()) {
                unexpectedEnd();
                value = 0;
                return false;
            }
            const uint8_t byte = data_[pos_++];
            // Each byte adds seven bits, and a clear top bit ends the number: 0x81, 0x48 gives 1 *
            // 128 + 72 = 200.
            value = (value << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0)
                return true;
        }
        log() << "VLV number is too large\n";
        value = 0;
        return false;
    }

    bool readByte(uint8_t& byte)
    {
        if (atEnd()) {
            unexpectedEnd();
            return false;
        }
        byte = data_[pos_++];
        return true;
    }

    bool readDataByte(MidiMessageBytes& bytes)
    {
        uint8_t byte = 0;
        if (!readByte(byte))
            return false;
        // The top bit marks a status byte, so a value from 0x80 up here means that the message was
        // cut short or damaged.
        if (byte >= 0x80) {
            log() << "MIDI data byte too large: " << static_cast<int>(byte) << "\n";
            return false;
        }
        bytes.push_back(byte);
        return true;
    }

    // `count` bytes appended as they are, never more than the data holds.
    bool readBytes(MidiMessageBytes& bytes, uint32_t count)
    {
        // Tested before anything is appended, so a huge length in the file cannot cause a huge
        // allocation.
        if (remaining() < count) {
            pos_ = data_.size();
            unexpectedEnd();
            return false;
        }
        bytes.append(data_.data() + pos_, data_.data() + pos_ + count);
        pos_ += count;
        return true;
    }

    // Reads one message into `event`, always with its status byte, so that a stored event stands
    // alone even where the file left the status out.
    bool readEvent(Event& event, uint8_t& runningStatus)
    {
        uint8_t first = 0;
        if (!readByte(first))
            return false;
        bool running = false;
        if (first & 0x80) {
            // Meta and sysex statuses are remembered too; that is how a data byte right after one
            // of them is recognized and refused above 0xF0 instead of reusing an older channel
            // status.
            runningStatus = first;
        } else if (runningStatus == 0) {
            log() << "Error: running command with no previous command\n";
            return false;
        } else if (runningStatus >= 0xF0) {
            log() << "Error: running status not permitted with meta and sysex event.\n";
            log() << "Byte is 0x" << hexByte(first) << "\n";
            return false;
        } else {
            running = true;
        }
        const uint8_t status = runningStatus;
        MidiMessageBytes& bytes = event.bytes;
        bytes.push_back(status);
        // Under running status the byte just read is already the first data byte: after 0x90, the
        // bytes 0x3C, 0x40 are stored as 0x90, 0x3C, 0x40.
        if (running)
            bytes.push_back(first);
        // Program change and channel pressure have a single data byte, which is already stored
        // when the status is running.
        if (status >= 0xC0 && status <= 0xDF)
            return running || readDataByte(bytes);
        if (status == 0xF0 || status == 0xF7) {
            uint32_t length = 0;
            // The length of a sysex event is not stored; writeSmf works it out again from the
            // number of bytes.
            return readVariableLength(length) && readBytes(bytes, length);
        }
        if (status == 0xFF) {
            uint8_t type = 0;
            if (!readByte(type))
                return false;
            bytes.push_back(type);
            uint32_t length = 0;
            for (int i = 0;; ++i) {
                uint8_t byte = 0;
                if (!readByte(byte))
                    return false;
                // Unlike for sysex, the length bytes of a meta event stay in the message, so
                // writeSmf can output it unchanged. Four of them are the most accepted.
                bytes.push_back(byte);
                length = (length << 7) | (byte & 0x7F);
                if ((byte & 0x80) == 0)
                    break;
                if (i == 3) {
                    log() << "Error: cannot handle large VLVs\n";
                    return false;
                }
            }
            return readBytes(bytes, length);
        }
        if (status >= 0xF0)
            return true;
        return readDataByte(bytes) && (running || readDataByte(bytes));
    }

    MidiFile& f_;
    std::span<const uint8_t> data_;
    ReadLimits limits_;
    size_t pos_ = 0;
    size_t events_ = 0;
    size_t noteOns_ = 0;
};

bool MidiFile::readSmf(std::span<const uint8_t> data)
{
    return readSmf(data, ReadLimits{});
}

bool MidiFile::readSmf(std::span<const uint8_t> data, const ReadLimits& limits)
{
    // Clears what an earlier read left behind, since the reader itself only ever sets the failure
    // state.
    status = true;
    exceededLimits_ = false;
    return Reader(*this, data, limits).read();
}

bool MidiFile::readSmf(std::istream& in)
{
    const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return readSmf(data);
}

bool MidiFile::readStream(std::istream& in)
{
    status = true;
    // Peeking leaves the byte in the stream, so the binary reader still sees the whole header.
    if (in.peek() == 'M')
        return readSmf(in);
    std::vector<uint8_t> bytes;
    MidiTextReader::convert(in, bytes, *log_);
    if (!bytes.empty() && bytes[0] == 'M')
        return readSmf(bytes);
    *log_ << "Bad MIDI data input\n";
    log_->flush();
    status = false;
    return false;
}

void writeVariableLength(std::vector<uint8_t>& out, uint32_t value, std::ostream& log)
{
    if (value > kLargestVariableLength) {
        log << "Error: number too large to convert to VLV\n";
        value = kLargestVariableLength;
    }
    bool started = false;
    for (int shift = 21; shift > 0; shift -= 7) {
        const auto group = static_cast<uint8_t>((value >> shift) & 0x7F);
        // Leading zero groups are skipped, but zeros after the first nonzero group must be
        // written: 200 becomes 0x81, 0x48 and 16384 becomes 0x81, 0x80, 0x00. A value of 0 is the
        // single byte 0x00.
        started = started || group != 0;
        if (started)
            out.push_back(group | 0x80);
    }
    out.push_back(static_cast<uint8_t>(value & 0x7F));
}

void MidiFile::toDeltaTicks()
{
    if (!absoluteTicks_)
        return;
    for (auto& track : tracks_) {
        int64_t previous = 0;
        for (size_t i = 0; i < track->events_.size(); ++i) {
            Event& e = *track->events_[i];
            const int64_t absolute = e.tick;
            // The first event keeps its tick, which is its distance from the start of the track.
            if (i > 0) {
                const int64_t delta = absolute - previous;
                if (delta < 0) {
                    *log_ << "Error: negative delta tick value: " << delta << "\n";
                    *log_ << "Timestamps must be sorted first (use MidiFile::sortTracks() before writing).\n";
                    negativeDelta_ = true;
                }
                // A negative delta is stored as well, so that toAbsoluteTicks can restore the
                // original ticks; the flag makes writeSmf answer false.
                e.tick = static_cast<int32_t>(delta);
            }
            previous = absolute;
        }
    }
    absoluteTicks_ = false;
}

void MidiFile::toAbsoluteTicks()
{
    if (absoluteTicks_)
        return;
    for (auto& track : tracks_) {
        int64_t sum = 0;
        for (auto& e : track->events_) {
            sum += e->tick;
            e->tick = static_cast<int32_t>(sum);
        }
    }
    absoluteTicks_ = true;
}

// Needs tracks in time order. One track gives format 0, more give format 1. Each track is
// collected in a buffer first, because its length stands before its data.
bool MidiFile::writeSmf(std::ostream& out)
{
    const bool wasAbsolute = absoluteTicks_;
    negativeDelta_ = false;
    toDeltaTicks();
    std::vector<uint8_t> bytes{'M', 'T', 'h', 'd'};
    putBigEndian(bytes, 6, 4);
    putBigEndian(bytes, tracks_.size() == 1 ? 0 : 1, 2);
    putBigEndian(bytes, static_cast<uint32_t>(tracks_.size()), 2);
    putBigEndian(bytes, static_cast<uint32_t>(ticksPerQuarterNote), 2);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::vector<uint8_t> data;
    data.reserve(kWriteBufferReserve);
    for (const auto& track : tracks_) {
        data.clear();
        for (const auto& e : track->events_) {
            // End-of-track events are left out here; a track whose bytes do not already end in one
            // gets it after the loop, with a delta of 0.
            if (e->bytes.empty() || e->isEndOfTrack())
                continue;
            writeVariableLength(data, static_cast<uint32_t>(e->tick), *log_);
            if (e->status() == 0xF0 || e->status() == 0xF7) {
                data.push_back(e->status());
                // The length counts the bytes after the status, which has just been written by
                // itself.
                writeVariableLength(data, static_cast<uint32_t>(e->bytes.size() - 1), *log_);
                data.insert(data.end(), e->bytes.begin() + 1, e->bytes.end());
            } else {
                data.insert(data.end(), e->bytes.begin(), e->bytes.end());
            }
        }
        const size_t n = data.size();
        if (n < 3 || data[n - 3] != 0xFF || data[n - 2] != 0x2F)
            data.insert(data.end(), {0x00, 0xFF, 0x2F, 0x00});
        bytes.assign({'M', 'T', 'r', 'k'});
        putBigEndian(bytes, static_cast<uint32_t>(data.size()), 4);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    // A file that already held deltas before the call keeps them.
    if (wasAbsolute)
        toAbsoluteTicks();
    log_->flush();
    // Negative deltas make the result false even though the bytes have gone to the stream.
    return !negativeDelta_ && static_cast<bool>(out);
}

bool MidiFile::write(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        *log_ << "Error: could not write: " << path << "\n";
        log_->flush();
        status = false;
        return false;
    }
    status = writeSmf(out);
    out.close();
    // Buffered data may reach the disk only on closing, so the stream is tested once more after
    // it.
    status = status && !out.fail();
    return status;
}

// Compares by tick first. At one tick, events without a serial come before those with one; among
// the former, rankOf decides, then a controller's number and value, with -1 placing other messages
// of that rank before controllers.
int compareEvents(const MidiFile::Event& a, const MidiFile::Event& b)
{
    // One key per event keeps the order strict and weak (a sort may rely on it): events that carry
    // a reading serial follow their reading order, the others their kind.
    const auto key = [](const MidiFile::Event& e) {
        const bool controller = e.isController();
        return std::make_tuple(e.tick, e.serial != 0, e.serial, rankOf(e), controller ? int{e.bytes[1]} : -1,
                               controller ? int{e.bytes[2]} : -1);
    };
    const auto ka = key(a);
    const auto kb = key(b);
    return ka < kb ? -1 : (kb < ka ? 1 : 0);
}

void MidiFile::sortTracks()
{
    // Deltas depend on the event before them, so reordering them would change every time that
    // follows.
    if (!absoluteTicks_) {
        *log_ << "Warning: Sorting only allowed in absolute tick mode.";
        return;
    }
    for (auto& track : tracks_)
        std::stable_sort(track->events_.begin(), track->events_.end(),
                         [](const auto& a, const auto& b) { return compareEvents(*a, *b) < 0; });
}
