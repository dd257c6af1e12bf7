#pragma once
// One region of an SFZ instrument: the key and velocity ranges, pitch, amplitude, envelope and
// loop values that map a sample to notes. The same record holds the values of the current
// <global> and <group> headers while a text is read.

#include <cstdint>
#include <string>
#include <string_view>

namespace libsfz {

struct Sample;

enum Trigger : int32_t
{
    kTriggerAttack = 0,
    kTriggerRelease = 1,
    kTriggerFirst = 2,
    kTriggerLegato = 3,
};

enum LoopMode : int32_t
{
    kLoopSampleLoop = 0,  // the sample file's own loop applies
    kLoopNoLoop = 1,
    kLoopOneShot = 2,
    kLoopContinuous = 3,
    kLoopSustain = 4,
};

enum LoopType : int32_t
{
    kLoopForward = 0,
    kLoopBackward = 1,
    kLoopAlternate = 2,
};

struct Region
{
    Sample* sample = nullptr;
    int32_t lokey = 0;
    int32_t hikey = 127;
    int32_t lovel = 0;
    int32_t hivel = 127;
    int32_t group = 0;  // the `group` opcode
    // 0 before any <group> header, else the number of the <group> header the region follows.
    int32_t groupNumber = 0;
    int32_t transpose = 0;
    int32_t tune = 0;
    int32_t pitch_keycenter = 60;
    int32_t pitch_keytrack = 100;
    int32_t bend_up = 200;
    int32_t bend_down = -200;
    // Both stored as the opcode value minus 1.
    int32_t seq_length = 0;
    int32_t seq_position = 0;
    int32_t amp_keycenter = 60;
    float amp_keytrack = 0.0f;
    float lorand = 0.0f;
    float hirand = 1.0f;
    float loop_crossfade = 0.0005f;
    int32_t trigger = kTriggerAttack;
    int64_t offset = 0;
    int64_t end = 0;
    int64_t loop_start = 0;
    int64_t loop_end = 0;
    int64_t off_by = 0;
    bool endMinusOne = false;  // set by a negative `end`
    int32_t loopMode = kLoopNoLoop;
    int32_t loopType = kLoopForward;
    float volume = 0.0f;
    float pan = 0.0f;
    float amp_veltrack = 100.0f;
    float ampeg_delay = 0.0f;
    float ampeg_start = 0.0f;
    float ampeg_attack = 0.0f;
    float ampeg_hold = 0.0f;
    float ampeg_decay = 0.0f;
    float ampeg_sustain = 100.0f;
    float ampeg_release = 0.5f;
    float ampeg_vel2delay = 0.0f;
    float ampeg_vel2attack = 0.0f;
    float ampeg_vel2hold = 0.0f;
    float ampeg_vel2decay = 0.0f;
    float ampeg_vel2sustain = 0.0f;
    float ampeg_vel2release = 0.0f;

    // The play range, set by prepare once the sample has loaded.
    int64_t playEnd = 0;
    int64_t playLoopStart = 0;
    int64_t playLoopEnd = 0;
    bool loopOn = false;

    // The round-robin turn of the region's sequence set (groupNumber), advanced by the voices'
    // note starts on the audio thread.
    mutable int32_t roundRobin = 0;

    static Region createDefault() { return Region{}; }
    void setDefaults() { *this = Region{}; }

    // Computes the play range from the region's values and its loaded sample; a region without
    // a loaded sample gets an empty range.
    void prepare();

    // Appends " name=value" for every opcode whose value differs from the reference's.
    void writeOpcodes(std::string& out, const Region& reference) const;
    // Sets every opcode value in which other differs from this record back to its default,
    // except amp_keycenter and amp_keytrack.
    void keepCommonValues(const Region& other);
};

// What setting an opcode did.
enum class OpcodeResult
{
    kSet,
    kUnknownName,   // not an opcode of the table
    kUnknownValue,  // a word outside the opcode's list, or a real that is not finite
};

// Sets the opcode called name (neither `sample` nor `default_path`) from its value text.
OpcodeResult setOpcode(Region& region, std::string_view name, std::string_view value);

// A note name (c4, c#4, eb3, ...) or a decimal number, as a MIDI note; saturates at the 32-bit
// range.
int32_t parseNoteName(std::string_view text);

}  // namespace libsfz
