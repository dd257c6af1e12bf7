/*
 * Turns a quoted text box entry into wavetables. parseSpeechEntry splits it into settings and
 * text, speakEntry runs the synthesizer over the text, and renderSpeechText writes the resulting
 * bytes to the target as tables. A failed parse means the text is no speech entry, while a failure
 * to speak still counts as handled and returns true. The undo and clear calls wait until there is
 * at least one table to write.
 */
#include "source/GUI/WTEditor/SpeechEntry.h"

#include "source/Core/Files/TextFunctions.h"
#include "source/GUI/WTEditor/FormulaEvaluator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>

namespace speech {

namespace {

constexpr int kMaxTables = 256;

}  // namespace

std::optional<SpeechEntry> parseSpeechEntry(std::string_view text)
{
    if (text.empty() || text[0] != '"')
        return std::nullopt;
    SpeechEntry entry;
    std::string_view rest = text.substr(1);
    if (!rest.empty() && rest[0] == '[') {
        std::array<int64_t, 6> values{};
        size_t at = 1;
        for (size_t k = 0; k < values.size(); ++k) {
            // The first five numbers end at a comma and the sixth at the bracket; a missing
            // separator rejects the entry.
            const size_t end = rest.find(k + 1 < values.size() ? ',' : ']', at);
            if (end == std::string_view::npos)
                return std::nullopt;
            // A number beyond the 32-bit range reads as the largest one.
            values[k] = leadingInteger(rest.substr(at, end - at)).value_or(INT32_MAX);
            at = end + 1;
        }
        rest = rest.substr(at);
        entry.settings.singMode = values[0] != 0 ? 1 : 0;
        entry.settings.divisor = values[1] < 1 || values[1] > INT_MAX ? 50 : int(values[1]);
        // The low eight bits are kept, so 300 becomes 44.
        entry.settings.speed = uint8_t(values[2] & 0xFF);
        entry.settings.pitch = uint8_t(values[3] & 0xFF);
        entry.settings.mouth = uint8_t(values[4] & 0xFF);
        entry.settings.throat = uint8_t(values[5] & 0xFF);
    }
    // Without a closing quote find gives npos, and substr takes the whole rest.
    const size_t closing = rest.find('"');
    entry.text = std::string(rest.substr(0, closing));
    if (entry.text.empty())
        return std::nullopt;
    return entry;
}

std::optional<SpokenText> speakEntry(const SpeechEntry& entry)
{
    // The text in a zero-filled buffer, cut on a whole UTF-8 character.
    std::vector<uint8_t> buffer(kTextBufferSize, 0);
    // One byte stays free for a terminating zero. If the first dropped byte is a UTF-8
    // continuation byte, the cut moves back to the start of that character.
    size_t length = std::min(entry.text.size(), kTextBufferSize - 1);
    if (length < entry.text.size())
        while (length > 0 && (static_cast<unsigned char>(entry.text[length]) & 0xC0) == 0x80)
            --length;
    std::copy_n(entry.text.begin(), length, buffer.begin());
    SpeechSynth synth(entry.settings);
    synth.setMouthThroat(entry.settings.mouth, entry.settings.throat);
    // The conversion happens in place: buffer holds the text before this call and the phoneme
    // string that speak reads after it.
    if (synth.textToPhonemes(buffer) != 0)
        return std::nullopt;
    SpokenText spoken;
    spoken.bytes.assign(kSpeechBufferSize, 0);
    int64_t positions = 0;
    if (synth.speak(spoken.bytes, positions, buffer) != 0)
        return std::nullopt;
    spoken.written = synth.takeWrittenMask();
    // positions counts clock steps, and divisor steps make one byte. Two tables per whole frame
    // length give an even count, and a shorter remainder is dropped.
    const int64_t bytes = positions / std::max(1, entry.settings.divisor);
    spoken.tables = int(std::min<int64_t>(kMaxTables, 2 * (bytes / int64_t(kFormulaFrameLength))));
    return spoken;
}

}  // namespace speech

bool renderSpeechText(std::string_view text, IFormulaTarget& target)
{
    const auto entry = speech::parseSpeechEntry(text);
    if (!entry)
        return false;
    const auto spoken = speech::speakEntry(*entry);
    if (!spoken || spoken->tables == 0)
        return true;
    target.makeUndo(true);
    target.clearTables();
    std::array<float, kFormulaFrameLength> frame{};
    for (int table = 0; table < spoken->tables; ++table) {
        const size_t first = size_t(table) * speech::kBytesPerTable;
        for (size_t k = 0; k < speech::kBytesPerTable; ++k)
            frame[2 * k] = frame[2 * k + 1] = spoken->sample(first + k);
        target.writeTable(table, frame);
    }
    return true;
}
