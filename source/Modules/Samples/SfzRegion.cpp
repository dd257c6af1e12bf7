/*
 * Converts SFZ opcode text to Region fields and back, and derives the frame ranges for playback.
 * setOpcode treats the opcodes with rules of their own first and finds the rest in a table of
 * member pointers; writeOpcodes emits only what differs from a reference region, mostly through a
 * second table that fixes the order. prepare computes the play and loop range from the opcodes and
 * the sample's data, so it has to run after both are in place. Some values are stored in another
 * form than they are written, and the reading and writing sides must agree on that.
 */
#include "source/Modules/Samples/SfzRegion.h"

#include "source/Modules/Samples/SfzSample.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <variant>

namespace libsfz {
namespace {

// In these three lists the position of a word is the value stored in the region, and writing looks
// the word up by that value. Reordering a list changes what stored values mean.
constexpr std::array<const char*, 4> kTriggerWords = {"attack", "release", "first", "legato"};
constexpr std::array<const char*, 5> kLoopModeWords = {"sample_loop", "no_loop", "one_shot",
                                                       "loop_continuous", "loop_sustain"};
constexpr std::array<const char*, 3> kLoopTypeWords = {"forward", "backward", "alternate"};

// Clamps instead of wrapping, so an oversized number in the text ends at the nearest int32_t limit
// and keeps its sign.
int32_t saturate32(long long value)
{
    return (int32_t)std::clamp<long long>(value, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max());
}

// Leading decimal digits with an optional sign, as strtoll reads them (it saturates at 64 bits).
long long leadingInteger(std::string_view text)
{
    // strtoll needs a terminated string, which a string_view does not promise, hence the copy.
    // Text without leading digits reads as 0.
    const std::string copy(text);
    return std::strtoll(copy.c_str(), nullptr, 10);
}

int32_t readInt(std::string_view text)
{
    return saturate32(leadingInteger(text));
}

// Returns false for a value that is not finite as a float, such as "inf" or "nan", and leaves out
// untouched, so the region keeps its earlier value. Text without a number reads as 0.
bool readReal(std::string_view text, float& out)
{
    const std::string copy(text);
    const double value = std::strtod(copy.c_str(), nullptr);
    const float stored = (float)value;
    if (!std::isfinite(stored))
        return false;
    out = stored;
    return true;
}

// The opcode fields that read and write by plain conversion.
enum class Kind
{
    // Values of this kind go through parseNoteName, so a key can be given as "60" or as "c4".
    kNote,
    kInt,
    kInt64,
    kReal,
};

using Field = std::variant<int32_t Region::*, int64_t Region::*, float Region::*>;

// kind and field must fit together: kNote and kInt need an int32_t member, kInt64 an int64_t one
// and kReal a float. setPlain picks the member with std::get, which throws on a mismatch.
struct PlainOpcode
{
    const char* name;
    Kind kind;
    Field field;
};

// Read by name (aliases included); the writer has its own order below.
const std::array<PlainOpcode, 40> kPlainOpcodes = {{
    {"lokey", Kind::kNote, &Region::lokey},
    {"hikey", Kind::kNote, &Region::hikey},
    {"pitch_keycenter", Kind::kNote, &Region::pitch_keycenter},
    {"lovel", Kind::kInt, &Region::lovel},
    {"hivel", Kind::kInt, &Region::hivel},
    {"transpose", Kind::kInt, &Region::transpose},
    {"tune", Kind::kInt, &Region::tune},
    {"pitch_keytrack", Kind::kInt, &Region::pitch_keytrack},
    {"bend_up", Kind::kInt, &Region::bend_up},
    {"bend_down", Kind::kInt, &Region::bend_down},
    {"amp_keycenter", Kind::kInt, &Region::amp_keycenter},
    {"off_by", Kind::kInt64, &Region::off_by},
    {"offset", Kind::kInt64, &Region::offset},
    {"loop_start", Kind::kInt64, &Region::loop_start},
    {"loopstart", Kind::kInt64, &Region::loop_start},
    {"loop_end", Kind::kInt64, &Region::loop_end},
    {"loopend", Kind::kInt64, &Region::loop_end},
    {"loop_crossfade", Kind::kReal, &Region::loop_crossfade},
    {"volume", Kind::kReal, &Region::volume},
    {"pan", Kind::kReal, &Region::pan},
    {"amp_keytrack", Kind::kReal, &Region::amp_keytrack},
    {"amp_veltrack", Kind::kReal, &Region::amp_veltrack},
    {"ampeg_delay", Kind::kReal, &Region::ampeg_delay},
    {"ampeg_start", Kind::kReal, &Region::ampeg_start},
    {"ampeg_attack", Kind::kReal, &Region::ampeg_attack},
    {"ampeg_hold", Kind::kReal, &Region::ampeg_hold},
    {"ampeg_decay", Kind::kReal, &Region::ampeg_decay},
    {"ampeg_sustain", Kind::kReal, &Region::ampeg_sustain},
    {"ampeg_release", Kind::kReal, &Region::ampeg_release},
    {"ampeg_vel2delay", Kind::kReal, &Region::ampeg_vel2delay},
    {"ampeg_vel2attack", Kind::kReal, &Region::ampeg_vel2attack},
    {"ampeg_vel2hold", Kind::kReal, &Region::ampeg_vel2hold},
    {"ampeg_vel2decay", Kind::kReal, &Region::ampeg_vel2decay},
    {"ampeg_vel2sustain", Kind::kReal, &Region::ampeg_vel2sustain},
    {"ampeg_vel2release", Kind::kReal, &Region::ampeg_vel2release},
    {"lorand", Kind::kReal, &Region::lorand},
    {"hirand", Kind::kReal, &Region::hirand},
    // Kept as read; their written form differs (see writeOpcodes).
    {"seq_length", Kind::kInt, &Region::seq_length},
    {"seq_position", Kind::kInt, &Region::seq_position},
    {"group", Kind::kInt, &Region::group},
}};

// Matches the whole name, case included, and returns null when the table does not hold it.
const PlainOpcode* findPlain(std::string_view name)
{
    for (const PlainOpcode& op : kPlainOpcodes)
        if (name == op.name)
            return &op;
    return nullptr;
}

template <size_t N>
int wordIndex(const std::array<const char*, N>& words, std::string_view value)
{
    for (size_t i = 0; i < N; ++i)
        if (value == words[i])
            return (int)i;
    return -1;
}

OpcodeResult setPlain(Region& region, const PlainOpcode& op, std::string_view value)
{
    // These two count from 1 in the text and from 0 in the region: "1" is stored as 0. The
    // subtraction is done in long long, so the smallest int32_t cannot overflow before it is
    // clamped.
    const std::string_view name = op.name;
    if (name == "seq_length" || name == "seq_position") {
        region.*std::get<int32_t Region::*>(op.field) = saturate32((long long)readInt(value) - 1);
        return OpcodeResult::kSet;
    }
    if (name == "group") {
        region.group = saturate32(leadingInteger(value));
        return OpcodeResult::kSet;
    }
    switch (op.kind) {
    case Kind::kNote:
        region.*std::get<int32_t Region::*>(op.field) = parseNoteName(value);
        return OpcodeResult::kSet;
    case Kind::kInt:
        region.*std::get<int32_t Region::*>(op.field) = readInt(value);
        return OpcodeResult::kSet;
    case Kind::kInt64:
        region.*std::get<int64_t Region::*>(op.field) = (int64_t)leadingInteger(value);
        return OpcodeResult::kSet;
    case Kind::kReal:
        return readReal(value, region.*std::get<float Region::*>(op.field)) ? OpcodeResult::kSet
                                                                            : OpcodeResult::kUnknownValue;
    }
    return OpcodeResult::kUnknownName;
}

bool differs(float a, float b)
{
    // False for equal values and also when either side is NaN, so a NaN field is treated as
    // unchanged and not written.
    return a < b || a > b;
}

void appendInt(std::string& out, const char* name, long long value)
{
    out += ' ';
    out += name;
    out += '=';
    out += std::to_string(value);
}

void appendReal(std::string& out, const char* name, float value)
{
    // %f prints six decimals, so differences below that are lost in the text. The largest float
    // needs 39 digits before the point, about 47 characters in all, which fits the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%f", (double)value);
    out += ' ';
    out += name;
    out += '=';
    out += text;
}

void appendWord(std::string& out, const char* name, const char* word)
{
    out += ' ';
    out += name;
    out += '=';
    out += word;
}

template <size_t N>
const char* wordOf(const std::array<const char*, N>& words, int32_t value)
{
    // A value outside the list is written as the first word, so the array is never read out of
    // bounds.
    return value >= 0 && (size_t)value < N ? words[(size_t)value] : words[0];
}

// The opcode fields in their written order after the keys, velocities, trigger, group, off_by,
// offset and end.
struct WrittenField
{
    const char* name;
    Field field;
};

// The array order is the output order. writeField recognises the loop words and the sequence
// fields by their names here, so renaming an entry also changes how its value is written.
const std::array<WrittenField, 32> kWrittenAfterEnd = {{
    {"loop_crossfade", &Region::loop_crossfade},
    {"loop_mode", &Region::loopMode},
    {"loop_type", &Region::loopType},
    {"loop_start", &Region::loop_start},
    {"loop_end", &Region::loop_end},
    {"transpose", &Region::transpose},
    {"tune", &Region::tune},
    {"pitch_keytrack", &Region::pitch_keytrack},
    {"bend_up", &Region::bend_up},
    {"bend_down", &Region::bend_down},
    {"volume", &Region::volume},
    {"pan", &Region::pan},
    {"amp_veltrack", &Region::amp_veltrack},
    {"amp_keycenter", &Region::amp_keycenter},
    {"amp_keytrack", &Region::amp_keytrack},
    {"lorand", &Region::lorand},
    {"hirand", &Region::hirand},
    {"ampeg_vel2delay", &Region::ampeg_vel2delay},
    {"ampeg_vel2attack", &Region::ampeg_vel2attack},
    {"ampeg_vel2hold", &Region::ampeg_vel2hold},
    {"ampeg_vel2decay", &Region::ampeg_vel2decay},
    {"ampeg_vel2sustain", &Region::ampeg_vel2sustain},
    {"ampeg_vel2release", &Region::ampeg_vel2release},
    {"ampeg_start", &Region::ampeg_start},
    {"ampeg_delay", &Region::ampeg_delay},
    {"ampeg_attack", &Region::ampeg_attack},
    {"ampeg_hold", &Region::ampeg_hold},
    {"ampeg_decay", &Region::ampeg_decay},
    {"ampeg_sustain", &Region::ampeg_sustain},
    {"ampeg_release", &Region::ampeg_release},
    {"seq_length", &Region::seq_length},
    {"seq_position", &Region::seq_position},
}};

// The visitor receives the member pointer with its real type: floats go through differs, integers
// are compared exactly.
bool fieldDiffers(const Region& a, const Region& b, const Field& field)
{
    return std::visit(
        [&](auto member) {
            if constexpr (std::is_same_v<decltype(member), float Region::*>)
                return differs(a.*member, b.*member);
            else
                return a.*member != b.*member;
        },
        field);
}

void writeField(std::string& out, const Region& region, const WrittenField& written)
{
    const std::string_view name = written.name;
    if (name == "loop_mode")
        return appendWord(out, written.name, wordOf(kLoopModeWords, region.loopMode));
    if (name == "loop_type")
        return appendWord(out, written.name, wordOf(kLoopTypeWords, region.loopType));
    // Turns the stored count from 0 back into the count from 1 of the text, widened first so that
    // the largest int32_t does not overflow.
    if (name == "seq_length" || name == "seq_position")
        return appendInt(out, written.name,
                         (long long)(region.*std::get<int32_t Region::*>(written.field)) + 1);
    std::visit(
        [&](auto member) {
            if constexpr (std::is_same_v<decltype(member), float Region::*>)
                appendReal(out, written.name, region.*member);
            else
                appendInt(out, written.name, (long long)(region.*member));
        },
        written.field);
}

}  // namespace

int32_t parseNoteName(std::string_view text)
{
    if (text.empty())
        return 0;
    // A leading digit means a plain note number; anything else is read as letter, accidental and
    // octave.
    if (text[0] >= '0' && text[0] <= '9')
        return readInt(text);
    // Offsets from a base that the sum below completes with 9: "c4" gives 3 + 9 + 48 = 60 and
    // "bb3" gives 14 - 1 + 9 + 36 = 58. The letter may be upper or lower case, but a flat must be
    // a lower-case b. A missing octave counts as 0.
    static constexpr int kOffsets[7] = {12, 14, 3, 5, 7, 8, 10};  // a .. g
    const char letter = (char)std::tolower((unsigned char)text[0]);
    long long note = letter >= 'a' && letter <= 'g' ? kOffsets[letter - 'a'] : 0;
    size_t pos = 1;
    if (pos < text.size() && text[pos] == 'b') {
        note -= 1;
        ++pos;
    } else if (pos < text.size() && text[pos] == '#') {
        note += 1;
        ++pos;
    }
    const long long octave = leadingInteger(text.substr(pos));
    // The octave saturates before it is scaled so that the sum cannot overflow.
    const long long scaled = std::clamp<long long>(octave, -(1LL << 40), 1LL << 40) * 12;
    return saturate32(note + 9 + scaled);
}

OpcodeResult setOpcode(Region& region, std::string_view name, std::string_view value)
{
    if (name == "key") {
        const int32_t note = parseNoteName(value);
        // One opcode sets three fields, so its place in the text matters: a later lokey, hikey or
        // pitch_keycenter overrides its part, and an earlier one is overwritten.
        region.lokey = region.hikey = region.pitch_keycenter = note;
        return OpcodeResult::kSet;
    }
    if (name == "trigger") {
        const int index = wordIndex(kTriggerWords, value);
        // An unknown word falls back to attack and still reports kSet, unlike the loop words
        // below, which report an unknown value.
        region.trigger = index > 0 ? index : kTriggerAttack;
        return OpcodeResult::kSet;
    }
    if (name == "end") {
        const long long end = leadingInteger(value);
        // A negative end is stored as a flag and leaves the end field as it was; writeOpcodes
        // turns the flag back into -1.
        if (end < 0)
            region.endMinusOne = true;
        else
            region.end = end;
        return OpcodeResult::kSet;
    }
    if (name == "loop_mode") {
        const int index = wordIndex(kLoopModeWords, value);
        // The first word, at index 0, is refused like an unknown one, and the region keeps the
        // mode it had.
        if (index <= 0)
            return OpcodeResult::kUnknownValue;
        region.loopMode = index;
        return OpcodeResult::kSet;
    }
    if (name == "loop_type") {
        const int index = wordIndex(kLoopTypeWords, value);
        if (index < 0)
            return OpcodeResult::kUnknownValue;
        region.loopType = index;
        return OpcodeResult::kSet;
    }
    if (const PlainOpcode* op = findPlain(name))
        return setPlain(region, *op, value);
    return OpcodeResult::kUnknownName;
}

void Region::prepare()
{
    // Without a sample the length is 0, which leaves an empty play range and no loop.
    const int64_t frames = sample ? sample->frames64 : 0;
    playEnd = frames;
    // end names the last frame played, while playEnd is one past it: with 1000 frames, end = 499
    // gives 500. An end of 0, or one at or beyond the length, plays the whole sample.
    if (end > 0 && end < frames)
        playEnd = end + 1;
    bool loops = loopMode == kLoopContinuous || loopMode == kLoopSustain;
    // In this mode the sample's own loop decides, and an empty one means no looping.
    if (loopMode == kLoopSampleLoop && sample)
        loops = sample->loopStart < sample->loopEnd;
    int64_t s = 0, e = 0;
    if (loops) {
        // The region's loop points win when they form a range; otherwise the sample's points are
        // used, whose end is taken as it is, without the added frame.
        if (loop_start < loop_end) {
            // loop_end names the loop's last frame.
            s = loop_start;
            e = loop_end < std::numeric_limits<int64_t>::max() ? loop_end + 1 : loop_end;
        } else if (sample) {
            s = sample->loopStart;
            e = sample->loopEnd;
        }
    }
    // Both points are cut to the play range. With playEnd = 500, a loop of 100 to 1000 becomes 100
    // to 500, while one starting at 600 collapses to 500 and 500 and is switched off below.
    playLoopStart = std::min(playEnd, s);
    playLoopEnd = playEnd < e ? playEnd : e;
    loopOn = loops && playLoopStart >= 0 && playLoopStart < playLoopEnd && playLoopEnd >= 0;
}

void Region::writeOpcodes(std::string& out, const Region& reference) const
{
    const bool keysDiffer =
        lokey != reference.lokey || hikey != reference.hikey || pitch_keycenter != reference.pitch_keycenter;
    // Three equal values shrink to a single key opcode as soon as any of them differs from the
    // reference. Reading key sets all three again, so nothing is lost.
    if (keysDiffer && lokey == hikey && hikey == pitch_keycenter) {
        appendInt(out, "key", lokey);
    } else {
        if (lokey != reference.lokey)
            appendInt(out, "lokey", lokey);
        if (hikey != reference.hikey)
            appendInt(out, "hikey", hikey);
        if (pitch_keycenter != reference.pitch_keycenter)
            appendInt(out, "pitch_keycenter", pitch_keycenter);
    }
    if (lovel != reference.lovel)
        appendInt(out, "lovel", lovel);
    if (hivel != reference.hivel)
        appendInt(out, "hivel", hivel);
    if (trigger != reference.trigger)
        appendWord(out, "trigger", wordOf(kTriggerWords, trigger));
    if (group != reference.group)
        appendInt(out, "group", group);
    if (off_by != reference.off_by)
        appendInt(out, "off_by", off_by);
    if (offset != reference.offset)
        appendInt(out, "offset", offset);
    // end and its flag share one opcode, so a change in either writes it, and the flag takes
    // precedence over the number.
    if (end != reference.end || endMinusOne != reference.endMinusOne)
        appendInt(out, "end", endMinusOne ? -1 : end);
    for (const WrittenField& written : kWrittenAfterEnd)
        if (fieldDiffers(*this, reference, written.field))
            writeField(out, *this, written);
}

// Narrows this region to what it shares with other: a field that differs goes back to its default,
// an equal one stays. With volume -6 in both and pan 10 against 20, the volume stays and the pan
// is reset. Calling it for several regions in turn leaves each compared field either common to all
// of them or at its default.
void Region::keepCommonValues(const Region& other)
{
    const Region defaults;
    auto keep = [&](const Field& field) {
        if (fieldDiffers(*this, other, field))
            std::visit([&](auto member) { this->*member = defaults.*member; }, field);
    };
    for (Field field : {Field(&Region::lokey), Field(&Region::hikey), Field(&Region::pitch_keycenter),
                        Field(&Region::lovel), Field(&Region::hivel), Field(&Region::trigger),
                        Field(&Region::group), Field(&Region::off_by), Field(&Region::offset)})
        keep(field);
    // Reset as a pair, because the two fields together form the value of one opcode.
    if (end != other.end || endMinusOne != other.endMinusOne) {
        end = defaults.end;
        endMinusOne = defaults.endMinusOne;
    }
    for (const WrittenField& written : kWrittenAfterEnd) {
        const std::string_view name = written.name;
        // These two are exempt: the region keeps its own values for them even where the other
        // region differs.
        if (name != "amp_keycenter" && name != "amp_keytrack")
            keep(written.field);
    }
}

}  // namespace libsfz
