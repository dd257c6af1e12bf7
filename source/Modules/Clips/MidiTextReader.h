// The text form of MIDI file data: a line-oriented notation whose tokens each stand for one or
// more bytes (hexadecimal and binary bytes, decimal numbers of 1 to 8 bytes, characters, quoted
// text, variable-length values, pitch bends and tempos). The reader only turns tokens into bytes;
// the MIDI reader checks the result. The first error is reported to the diagnostics stream and
// ends the conversion.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

class MidiTextReader
{
public:
    // Converts every line that ends with a newline; false at the first line that fails.
    static bool convert(std::istream& in, std::vector<uint8_t>& out, std::ostream& log);
    static bool convertLine(std::vector<uint8_t>& out, std::string_view line, int lineNumber,
                            std::ostream& log);

    // The word at `position` up to one of `terminators` (consumed, not included) or the line end;
    // `position` moves past it. With '"' among the terminators the word is quoted text.
    static std::string nextWord(std::string_view line, size_t& position, std::string_view terminators);

    static bool writeCharacterByte(std::vector<uint8_t>& out, std::string_view word, int lineNumber,
                                   std::ostream& log);
    static bool writeDecimalNumber(std::vector<uint8_t>& out, std::string_view word, int lineNumber,
                                   std::ostream& log);
    static bool writeBinaryByte(std::vector<uint8_t>& out, std::string_view word, int lineNumber,
                                std::ostream& log);
    static bool writeHexByte(std::vector<uint8_t>& out, std::string_view word, int lineNumber,
                             std::ostream& log);
};
