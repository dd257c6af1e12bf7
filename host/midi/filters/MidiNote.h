#pragma once

#include <string>

// Note names with the host's octave numbering, in which note 60 is C3 and note 0 is C-2.
class CMidiNote
{
public:
    static constexpr int kDefaultOctaveOffset = -2;

    CMidiNote() = default;
    virtual ~CMidiNote() = default;

    int GetOctave(int note) const;
    // The note (clamped to 0 to 127) as its name with a sharp or a flat, and its octave.
    std::string GetName(int note, bool sharps) const;
    // A name such as "C#3", "Db3" or "H-1", or a plain number; the note 0 to 127, or -1.
    int ParseName(const std::string& text) const;

    int octaveOffset = kDefaultOctaveOffset;
};
