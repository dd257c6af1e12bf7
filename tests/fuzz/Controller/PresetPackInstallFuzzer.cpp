// Feeds arbitrary bytes as a preset pack to the installer: a pack installs into the content folder
// or is refused with a message, and nothing is ever written outside that folder.

#include "tests/support/ScratchDir.h"
#include "tests/support/TempHome.h"

#include "source/Controller/PresetLibrary/PresetPack.h"
#include "source/Core/Prefs.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const testsupport::TempHome home;
    static const fs::path folder = testsupport::scratchDir("norva_pack_fuzz_");
    static const fs::path content = folder / "content";
    static const bool prepared = [] {
        Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, content.string() + "/");
        return true;
    }();
    (void)prepared;
    fs::remove_all(content);
    fs::create_directories(content);
    const fs::path pack = folder / "pack.zip";
    std::ofstream(pack, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::string summary;
    try {
        PresetPack::install(pack.string(), summary);
        if (summary.find(" was successfully installed to ") == std::string::npos)
            __builtin_trap();  // an install always summarises itself
    } catch (const std::runtime_error& error) {
        if (error.what()[0] == '\0')
            __builtin_trap();  // every refusal names itself
    }
    // Only the pack and the content folder lie in the scratch folder.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path() != pack && entry.path() != content)
            __builtin_trap();
    return 0;
}
