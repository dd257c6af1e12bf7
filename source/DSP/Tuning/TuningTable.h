// The tuning of the 128 MIDI notes, and the reader of tuning files in the AnaMark TUN format.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct TuningTable
{
    static constexpr double kDefaultBaseFrequency = 8.175798915643707;
    static constexpr size_t kErrorSize = 400;

    std::array<double, 128> cents{};  // above note 0
    double baseFrequency = kDefaultBaseFrequency;
    std::array<char, kErrorSize> errorText{};

    TuningTable();

    // Cents of note n: the table for 0..127, 12-tone equal temperament beyond.
    double lookup(int32_t note) const
    {
        return note >= 0 && note < 128 ? cents[static_cast<size_t>(note)] : note * 100.0;
    }
    // Frequency in Hz of note n.
    double frequency(int32_t note) const;
};

// 12-tone equal temperament from 8.1757989 Hz, no error.
void defaultTuningTable(TuningTable& table);

// Parses TUN text into the table (which keeps what the text does not set). False with the
// reader's message in the error text.
bool parseTunFile(TuningTable& table, std::string_view text);

// Files larger than this are refused before they are read.
inline constexpr std::uintmax_t kMaxTuningFileSize = 1u << 20;

// 12-TET, then the file's text read whole into `bytes` and parsed. False with the error text set
// ("Error opening the file  '<path>'" when it cannot be read).
bool openTunFile(TuningTable& table, const std::string& path, std::string& bytes);
