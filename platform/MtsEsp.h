// The microtuning client: tuning tables shared between plug-ins by a master. No master library
// exists on this platform; a master registered in the process (tests do) stands in for one.
// Without a master the client keeps its own table, 12-tone equal temperament until MIDI Tuning
// Standard system-exclusive messages retune it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class MtsEspMaster
{
public:
    virtual ~MtsEspMaster() = default;
    virtual double noteFrequency(int32_t note, int32_t channel) const = 0;
    virtual bool shouldFilterNote(int32_t note, int32_t channel) const = 0;
    virtual int32_t mapSize() const = 0;
    virtual int32_t mapStartKey() const = 0;
    virtual double periodRatio() const = 0;
    virtual const char* scaleName() const = 0;
};

// Registers the process's master (null removes it); the caller keeps it alive meanwhile.
void registerMtsEspMaster(MtsEspMaster* master);

// One plug-in instance's connection to the master.
class MtsEspClient
{
public:
    static constexpr size_t kNameSize = 17;

    MtsEspClient();
    ~MtsEspClient();
    MtsEspClient(const MtsEspClient&) = delete;
    MtsEspClient& operator=(const MtsEspClient&) = delete;

    bool hasMaster() const;
    // The master's frequency, else the client's own table (12-TET at A4 = 440 Hz until retuned).
    double noteFrequency(int32_t note, int32_t channel) const;
    // Semitones from 12-TET of the note (its low 8 bits; channel 255 for any channel).
    double retuningInSemitones(int32_t note, int32_t channel) const;
    // True when a master wants the note silent; never without a master.
    bool shouldFilterNote(int32_t note, int32_t channel) const;
    // The master's answers; without one the client's own values: map size and start key -1,
    // period ratio 2.
    int32_t mapSize() const;
    int32_t mapStartKey() const;
    double periodRatio() const;
    // "12-TET" until a bulk dump names the client's table.
    const char* scaleName() const;

    // A MIDI Tuning Standard message (F0 ... F7): bulk dump with name, single-note changes, and
    // scale/octave tuning in its 1- and 2-byte forms. Malformed messages are ignored (false).
    // Runs on the audio thread: nothing allocates.
    bool parseMidiData(const uint8_t* bytes, size_t size);

    // Number of clients alive in the process.
    static int32_t clientCount();

private:
    void setName(const uint8_t* bytes, size_t size);

    std::array<double, 128> frequencies_{};
    std::array<char, kNameSize> name_{};
};
