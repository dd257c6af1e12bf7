// A failed content load of an oscillator slot, as the controller receives it ("OscLoadError"):
// a flat record of 1,036 bytes.
#pragma once

#include <cstdint>
#include <string_view>

struct OscLoadError
{
    enum Reason : int32_t
    {
        kCannotOpen = 0,        // the file cannot be opened (multisample sets always send this)
        kCannotLoad = 1,        // it opens but cannot be loaded
        kNotSpectralTable = 3,  // not usable as a spectral filter table
    };
    static constexpr size_t kPathSize = 1024;

    int32_t reason = kCannotOpen;
    int32_t oscType = 0;
    int32_t slot = 0;
    char path[kPathSize] = {};  // UTF-8, cut on a character boundary, NUL-padded

    static OscLoadError make(int32_t reason, int32_t oscType, int32_t slot, std::string_view path);
};
static_assert(sizeof(OscLoadError) == 1036, "the controller reads 1,036 bytes");
