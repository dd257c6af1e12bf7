/*
 * Turns tuning text into cents per MIDI note, and those cents into frequencies. Loading a file
 * resets the table, checks and reads the file, then parses it line by line. Exact entries go
 * straight into the table, while integer entries wait in a side buffer that counts only if no
 * exact section appears. Failures return false with a message in the table's error text, which a
 * successful parse does not clear.
 */
#include "source/DSP/Tuning/TuningTable.h"

#include "source/Core/Files/Files.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

constexpr size_t kLineLimit = 16383;
constexpr size_t kLongestLine = 16381;

void setError(TuningTable& table, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The size bound cuts a long message, such as one with a long path, to 399 characters plus the
    // terminating zero.
    std::vsnprintf(table.errorText.data(), table.errorText.size(), format, args);
    va_end(args);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The standard text-to-number conversions: leading blanks skipped, anything else reads as 0.
long readInteger(std::string_view text)
{
    // The view may end in the middle of a line, and strtol needs a terminating zero, hence the
    // copy.
    const std::string copy(text);
    return std::strtol(copy.c_str(), nullptr, 10);
}

double readDouble(std::string_view text)
{
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

// "note <n>" with n read as an integer; -1 for any other key.
long noteNumber(std::string_view key)
{
    if (!key.starts_with("note"))
        return -1;
    return readInteger(key.substr(4));
}

enum class Section
{
    None,
    Integer,
    Exact,
    Other,
};

}  // namespace

TuningTable::TuningTable()
{
    defaultTuningTable(*this);
}

double TuningTable::frequency(int32_t note) const
{
    // 1200 cents double the frequency: with the default table note 69 gives 6900 / 1200 = 5.75
    // octaves above 8.1758 Hz, which is 440 Hz.
    return baseFrequency * std::exp2(lookup(note) / 1200.0);
}

void defaultTuningTable(TuningTable& table)
{
    for (size_t n = 0; n < table.cents.size(); ++n)
        table.cents[n] = static_cast<double>(n) * 100.0;
    table.baseFrequency = TuningTable::kDefaultBaseFrequency;
    table.errorText.fill('\0');
}

bool parseTunFile(TuningTable& table, std::string_view text)
{
    // Starts from the table's present cents, cut to whole numbers, so notes that the integer
    // section leaves out keep their value when the buffer is copied back.
    std::array<long, 128> work{};
    for (size_t n = 0; n < work.size(); ++n)
        work[n] = static_cast<long>(table.cents[n]);
    Section section = Section::None;
    bool sawInteger = false;
    bool sawExact = false;
    long highestExact = -1;
    long lineNumber = 0;
    std::string line;
    line.reserve(kLineLimit);

    size_t pos = 0;
    while (pos < text.size()) {
        line.clear();
        bool tooLong = false;
        while (pos < text.size()) {
            const char c = text[pos];
            if (c == '\r' || c == '\n' || c == '\0')
                break;
            // Characters past the limit are dropped but still consumed, so memory stays bounded
            // and the scan reaches the line's end. Lowercasing makes tags and keys
            // case-insensitive.
            if (line.size() < kLineLimit)
                line.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            else
                tooLong = true;
            ++pos;
        }
        ++pos;  // the line's end
        if (line.empty() && !tooLong)
            continue;
        // Empty lines are skipped before this count, so the gap inside a CR LF pair does not
        // advance the number in error messages.
        ++lineNumber;
        if (tooLong || line.size() > kLongestLine) {
            setError(table, "Line too long (line %li)", lineNumber);
            return false;
        }
        const std::string_view content = trim(line);
        if (content.empty() || content.front() == ';')
            continue;
        if (content.front() == '[') {
            if (content.back() != ']') {
                setError(table, "Syntax error: Section-tag must be the only string in the line! (line %li)",
                         lineNumber);
                return false;
            }
            const std::string_view tag = content.substr(1);
            if (tag == "tuning]") {
                section = Section::Integer;
                sawInteger = true;
            } else if (tag == "exact tuning]") {
                section = Section::Exact;
                sawExact = true;
            } else {
                section = Section::Other;
            }
            continue;
        }
        // Lines before the first tag or under another section are ignored, even without an '='.
        if (section != Section::Integer && section != Section::Exact)
            continue;
        const size_t equals = content.find('=');
        if (equals == std::string_view::npos) {
            setError(table, "Syntax error: '=' missing! (line %li)", lineNumber);
            return false;
        }
        const std::string_view key = trim(content.substr(0, equals));
        const std::string_view value = trim(content.substr(equals + 1));
        const long note = noteNumber(key);
        if (section == Section::Integer) {
            if (note >= 0 && note < 128)
                work[static_cast<size_t>(note)] = readInteger(value);
        } else if (note >= 0 && note < 128) {
            table.cents[static_cast<size_t>(note)] = readDouble(value);
            highestExact = std::max(highestExact, note);
        } else if (key == "basefreq") {
            table.baseFrequency = readDouble(value);
        }
    }

    if (sawExact) {
        // Notes above the highest one given repeat the scale with that note as the period. With
        // notes 0 to 2 at 0, 150 and 300 cents, note 3 becomes 300 + 150 = 450 and note 5 becomes
        // 300 + 450 = 750. The loop must run upwards because note 5 reads the value just written
        // to note 3.
        if (highestExact >= 0 && highestExact <= 126) {
            const auto h = static_cast<size_t>(highestExact);
            for (size_t i = h + 1; i < 128; ++i)
                table.cents[i] = table.cents[h] + table.cents[i - h];
        }
        return true;
    }
    if (sawInteger) {
        for (size_t n = 0; n < work.size(); ++n)
            table.cents[n] = static_cast<double>(work[n]);
        return true;
    }
    setError(table, "No tuning data found!");
    return false;
}

bool openTunFile(TuningTable& table, const std::string& path, std::string& bytes)
{
    defaultTuningTable(table);
    bytes.clear();
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    std::ifstream file;
    openFileStreamUtf8(file, path, std::ios::binary);
    // The size query's error is tested first, because is_regular_file then reuses the same
    // variable. It also has to precede the size check: a failed query returns the largest integer,
    // which would be reported as a file that is too big.
    if (error || !file || !std::filesystem::is_regular_file(path, error)) {
        setError(table, "Error opening the file  '%s'", path.c_str());
        return false;
    }
    if (size > kMaxTuningFileSize) {
        setError(table, "The file is larger than 1 MiB  '%s'", path.c_str());
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return parseTunFile(table, bytes);
}
