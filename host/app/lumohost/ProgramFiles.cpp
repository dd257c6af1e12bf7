/*
 * Small rules for program numbers and names, all computed from the arguments alone.
 */
#include "host/app/lumohost/ProgramFiles.h"

#include <cstring>

namespace {

constexpr std::size_t kProgramNameLength = 64;

}  // namespace

int NextProgram(int current, int count)
{
    // A current number already past the end also wraps to 0.
    return current + 1 >= count ? 0 : current + 1;
}

int PreviousProgram(int current, int count)
{
    // With 5 programs, 0 leads to 4, and so does a negative number.
    return current <= 0 ? count - 1 : current - 1;
}

std::string SanitizeFileName(const std::string& name)
{
    std::string clean;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // strchr also finds the terminating zero, but a zero byte is already caught by the first
        // test.
        if (byte < 32 || byte >= 128 || std::strchr("*./:?\\", c) != nullptr)
            continue;
        clean += c;
    }
    return clean;
}

std::string DefaultProgramFileName(const std::string& displayName, const std::string& programName,
                                   const std::string& extension)
{
    // "Synth 1.0", "Lead/Bass" and "fxp" give "Synth 10 LeadBass.fxp"; only the extension's dot
    // remains.
    return SanitizeFileName(displayName) + " " + SanitizeFileName(programName) + "." + extension;
}

std::string StoredProgramName(const std::string& edited)
{
    return edited.substr(0, kProgramNameLength);
}
