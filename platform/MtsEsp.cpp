/*
 * Answers tuning queries from the registered master when there is one, and otherwise from a table
 * of 128 frequencies held by the client. The table starts in equal temperament and parseMidiData
 * rewrites entries of it, also while a master is present, so those changes show once the master is
 * removed. The master pointer and the client count are atomics shared by the whole process. Each
 * query loads the pointer once, so the object tested for null is the one called.
 */
#include "platform/MtsEsp.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

std::atomic<MtsEspMaster*> registeredMaster{nullptr};
std::atomic<int32_t> liveClients{0};

constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;
constexpr uint8_t kNonRealTime = 0x7E;
constexpr uint8_t kRealTime = 0x7F;
constexpr uint8_t kMidiTuning = 0x08;
constexpr uint8_t kBulkDump = 0x01;
constexpr uint8_t kSingleNote = 0x02;
constexpr uint8_t kSingleNoteBank = 0x07;
constexpr uint8_t kScaleOctave1 = 0x08;
constexpr uint8_t kScaleOctave2 = 0x09;
constexpr size_t kNameBytes = 16;
constexpr const char* kDefaultName = "12-TET";

// Note 69 is the 440 Hz reference and 12 notes double the frequency: note 81 gives 880 Hz, note 57
// gives 220 Hz.
double equalTemperament(int32_t note)
{
    return 440.0 * std::exp2((note - 69) / 12.0);
}

// A note's frequency from the standard's three bytes: semitone, then 14 bits of 1/16384 semitone.
// 7F 7F 7F means no change (false).
bool tuningFrequency(const uint8_t* b, double& hz)
{
    if (b[0] == 0x7F && b[1] == 0x7F && b[2] == 0x7F)
        return false;
    // Both fraction bytes hold 7 bits. For 3C 40 00 the fraction is (64 << 7) / 16384 = 0.5, so
    // the pitch is 60.5, halfway between notes 60 and 61.
    const double semitone = b[0] + ((b[1] << 7) | b[2]) / 16384.0;
    hz = 440.0 * std::exp2((semitone - 69.0) / 12.0);
    return true;
}

// MIDI data bytes have the top bit clear. Checking this once up front also keeps every key number
// taken from a message below 128, and so inside the table.
bool dataBytes(const uint8_t* bytes, size_t size)
{
    return std::all_of(bytes, bytes + size, [](uint8_t b) { return b < 0x80; });
}

}  // namespace

void registerMtsEspMaster(MtsEspMaster* master)
{
    registeredMaster.store(master);
}

MtsEspClient::MtsEspClient()
{
    for (int32_t note = 0; note < 128; ++note)
        frequencies_[static_cast<size_t>(note)] = equalTemperament(note);
    // Copies at most 16 characters; the array was zero-initialised, so its last byte remains the
    // terminator.
    std::strncpy(name_.data(), kDefaultName, kNameSize - 1);
    liveClients.fetch_add(1);
}

MtsEspClient::~MtsEspClient()
{
    liveClients.fetch_sub(1);
}

int32_t MtsEspClient::clientCount()
{
    return liveClients.load();
}

bool MtsEspClient::hasMaster() const
{
    return registeredMaster.load() != nullptr;
}

double MtsEspClient::noteFrequency(int32_t note, int32_t channel) const
{
    if (const MtsEspMaster* master = registeredMaster.load())
        return master->noteFrequency(note, channel);
    // The mask keeps any note inside the table: 128 reads entry 0 and -1 reads entry 127.
    return frequencies_[static_cast<size_t>(note & 0x7F)];
}

double MtsEspClient::retuningInSemitones(int32_t note, int32_t channel) const
{
    const int32_t n = note & 0xFF;
    const double hz = noteFrequency(n & 0x7F, channel);
    // The logarithm needs a positive ratio, so a master's zero or negative frequency counts as no
    // retuning. For note 69, 880 Hz gives 12 semitones.
    return hz > 0.0 ? 12.0 * std::log2(hz / equalTemperament(n & 0x7F)) : 0.0;
}

bool MtsEspClient::shouldFilterNote(int32_t note, int32_t channel) const
{
    const MtsEspMaster* master = registeredMaster.load();
    return master && master->shouldFilterNote(note, channel);
}

int32_t MtsEspClient::mapSize() const
{
    const MtsEspMaster* master = registeredMaster.load();
    return master ? master->mapSize() : -1;
}

int32_t MtsEspClient::mapStartKey() const
{
    const MtsEspMaster* master = registeredMaster.load();
    return master ? master->mapStartKey() : -1;
}

double MtsEspClient::periodRatio() const
{
    const MtsEspMaster* master = registeredMaster.load();
    return master ? master->periodRatio() : 2.0;
}

const char* MtsEspClient::scaleName() const
{
    const MtsEspMaster* master = registeredMaster.load();
    return master ? master->scaleName() : name_.data();
}

void MtsEspClient::setName(const uint8_t* bytes, size_t size)
{
    name_.fill('\0');
    size_t length = std::min(size, kNameSize - 1);
    // Control bytes become spaces before the trim below, so a name padded with nulls loses its
    // padding just as one padded with spaces does.
    for (size_t i = 0; i < length; ++i)
        name_[i] = bytes[i] >= 0x20 ? static_cast<char>(bytes[i]) : ' ';
    while (length > 0 && name_[length - 1] == ' ')
        name_[--length] = '\0';
}

bool MtsEspClient::parseMidiData(const uint8_t* bytes, size_t size)
{
    // Six bytes are the two frame bytes plus the four header bytes read below; anything shorter
    // would also make the unsigned count wrap around.
    if (!bytes || size < 6 || bytes[0] != kSysExStart || bytes[size - 1] != kSysExEnd)
        return false;
    const uint8_t* body = bytes + 1;
    const size_t length = size - 2;  // without F0 and F7
    // body[1], the device ID, is not compared, so a message for any device is accepted.
    if (!dataBytes(body, length) || (body[0] != kNonRealTime && body[0] != kRealTime) ||
        body[2] != kMidiTuning)
        return false;
    const uint8_t form = body[3];
    const uint8_t* data = body + 4;
    const size_t count = length - 4;
    switch (form) {
    case kBulkDump: {
        // Program, 16 name bytes, 128 notes of 3 bytes, checksum.
        if (body[0] != kNonRealTime || count != 1 + kNameBytes + 128 * 3 + 1)
            return false;
        setName(data + 1, kNameBytes);
        const uint8_t* notes = data + 1 + kNameBytes;
        for (size_t n = 0; n < 128; ++n) {
            double hz = 0.0;
            if (tuningFrequency(notes + 3 * n, hz))
                frequencies_[n] = hz;
        }
        return true;
    }
    case kSingleNote:
    case kSingleNoteBank: {
        // [bank] program, count, count × (key, 3 tuning bytes).
        const size_t header = form == kSingleNoteBank ? 3 : 2;
        if (count < header)
            return false;
        const size_t changes = data[header - 1];
        if (count != header + 4 * changes)
            return false;
        for (size_t i = 0; i < changes; ++i) {
            const uint8_t* change = data + header + 4 * i;
            double hz = 0.0;
            if (tuningFrequency(change + 1, hz))
                frequencies_[change[0]] = hz;
        }
        return true;
    }
    case kScaleOctave1:
    case kScaleOctave2: {
        // Three channel-mask bytes, then 12 offsets: 1 byte (-64..+63 cents) or 2 bytes (14 bits,
        // 8192 = 0, -100..+100 cents).
        const size_t width = form == kScaleOctave1 ? 1 : 2;
        if (count != 3 + 12 * width)
            return false;
        const uint8_t* offsets = data + 3;
        std::array<double, 12> cents{};
        // One byte of 50 gives -14 cents. Two bytes 60 00 give 12288 - 8192 = 4096, which scales
        // to +50 cents.
        for (size_t k = 0; k < 12; ++k)
            cents[k] = width == 1
                           ? offsets[k] - 64.0
                           : (((offsets[2 * k] << 7) | offsets[2 * k + 1]) - 8192.0) * (100.0 / 8192.0);
        // Starts from equal temperament, not from the present table, so earlier retuning is
        // dropped and repeating the message changes nothing.
        for (int32_t n = 0; n < 128; ++n)
            frequencies_[static_cast<size_t>(n)] =
                equalTemperament(n) * std::exp2(cents[static_cast<size_t>(n % 12)] / 1200.0);
        return true;
    }
    default:
        return false;
    }
}
