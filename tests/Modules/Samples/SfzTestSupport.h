#pragma once
// Helpers of the SFZ tests: parsing a text into a fresh instrument and a compact dump of it.

#include "source/Modules/Samples/SfzSound.h"
#include "support/ScratchDir.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace sfztest {

inline std::unique_ptr<libsfz::Sound> parsed(std::string_view text, const std::string& sfzPath = {})
{
    auto sound = std::make_unique<libsfz::Sound>();
    sound->setSfzPath(sfzPath);
    sound->parse(text);
    return sound;
}

// Every region as its group number, the opcodes that differ from the defaults and its sample
// path (with the given folder cut from its front), then the errors and the warnings.
inline std::string dump(const libsfz::Sound& sound, const std::string& cutFolder = {})
{
    std::string out;
    const libsfz::Region defaults;
    for (const libsfz::Region& region : sound.regions()) {
        out += "region group#" + std::to_string(region.groupNumber);
        region.writeOpcodes(out, defaults);
        std::string path = region.sample ? region.sample->path : "(none)";
        if (!cutFolder.empty() && path.starts_with(cutFolder))
            path = path.substr(cutFolder.size());
        out += " sample=" + path + "\n";
    }
    for (const std::string& error : sound.errors())
        out += "error " + error + "\n";
    for (const std::string& warning : sound.warnings())
        out += "warning " + warning + "\n";
    return out;
}

inline std::filesystem::path testData()
{
    const char* dir = std::getenv("NORVA_TEST_DATA");
    return dir ? std::filesystem::path(dir) : std::filesystem::path("tests/data");
}

inline std::filesystem::path scratchDir()
{
    return testsupport::scratchDir("norva_samples_");
}

}  // namespace sfztest
