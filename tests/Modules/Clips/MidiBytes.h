// Builds the bytes of standard MIDI files for tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace miditest {

// Takes `a` by value so that a chain of + appends to one temporary. Argument lookup for vectors
// searches std and not this namespace, so tests name the operator in a using-declaration.
inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Smf
{
public:
    // A division is written as two bytes, so 0xE728 becomes E7 28. The format keeps only its low
    // byte.
    Smf(int format, int division) : format_(format), division_(division) {}

    // "MThd", its length and fields, with the given track count.
    std::vector<uint8_t> header(int tracks) const
    {
        return {'M',
                'T',
                'h',
                'd',
                0,
                0,
                0,
                6,
                0,
                static_cast<uint8_t>(format_),
                static_cast<uint8_t>(tracks >> 8),
                static_cast<uint8_t>(tracks),
                static_cast<uint8_t>(division_ >> 8),
                static_cast<uint8_t>(division_)};
    }

    // One track chunk of the pieces' bytes.
    Smf& track(std::initializer_list<std::vector<uint8_t>> pieces)
    {
        // The pieces are joined first because the chunk's length comes before its data, high byte
        // first: four bytes of data give 0 0 0 4.
        std::vector<uint8_t> data;
        for (const auto& piece : pieces)
            data.insert(data.end(), piece.begin(), piece.end());
        const auto n = static_cast<uint32_t>(data.size());
        chunks_ = chunks_ +
                  std::vector<uint8_t>{'M',
                                       'T',
                                       'r',
                                       'k',
                                       static_cast<uint8_t>(n >> 24),
                                       static_cast<uint8_t>(n >> 16),
                                       static_cast<uint8_t>(n >> 8),
                                       static_cast<uint8_t>(n)} +
                  data;
        // The count feeds the header that bytes() builds, so tracks can be added in any number
        // before it is called.
        ++tracks_;
        return *this;
    }
    // The inner braces pick the overload that takes a list of pieces. Without them the call would
    // recurse into itself.
    Smf& track(const std::vector<uint8_t>& data) { return track({data}); }

    // The file; the header claims `claimedTracks` when given.
    std::vector<uint8_t> bytes(int claimedTracks = -1) const
    {
        // A claim different from the real count gives a file that promises more or fewer chunks
        // than follow.
        return header(claimedTracks < 0 ? tracks_ : claimedTracks) + chunks_;
    }

private:
    int format_;
    int division_;
    int tracks_ = 0;
    std::vector<uint8_t> chunks_;
};

}  // namespace miditest
