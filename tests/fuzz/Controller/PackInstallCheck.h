// The checks of the pack fuzzers: a content folder of their own set as the presets path, and an
// install that either summarises itself or is refused with a message, writing nothing beside the
// content folder.
#pragma once

#include "tests/support/ScratchDir.h"
#include "tests/support/TempHome.h"

#include "source/Controller/PresetLibrary/PresetPack.h"
#include "source/Core/Prefs.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace packfuzz {

namespace fs = std::filesystem;

// The scratch folder, with an empty "content" folder in it that is the presets path.
inline const fs::path& freshScratchFolder(const char* prefix)
{
    static const testsupport::TempHome home;
    static const fs::path folder = testsupport::scratchDir(prefix);
    static const bool prepared = [] {
        Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, (folder / "content").string() + "/");
        return true;
    }();
    (void)prepared;
    fs::remove_all(folder / "content");
    fs::create_directories(folder / "content");
    return folder;
}

inline void installAndCheck(const fs::path& folder, const fs::path& pack)
{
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
        if (entry.path() != pack && entry.path() != folder / "content")
            __builtin_trap();
}

}  // namespace packfuzz
