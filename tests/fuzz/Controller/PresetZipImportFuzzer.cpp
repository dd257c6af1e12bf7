// Feeds arbitrary bytes as a dropped preset zip: the archive unpacks into the content folder or is
// refused with a message, nothing is written beside the archive and the user's default preset
// never changes.

#include "Controller/TestContentFolder.h"

#include "source/Controller/PresetLibrary/PresetManager.h"
#include "source/Core/Files/Files.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TestContentFolder content;
    static const fs::path drop = content.home.path() / "drop";
    static const fs::path mine = content.path() / "Presets/User/Default.NorvaPreset";
    fs::remove_all(content.path() / "Presets");
    fs::remove_all(content.path() / "Tables");
    fs::remove_all(content.path() / "Noises");
    fs::create_directories(mine.parent_path());
    fs::create_directories(content.path() / "Tables");
    std::ofstream(mine) << "mine";
    fs::create_directories(drop);
    const fs::path zip = drop / "Dropped.zip";
    std::ofstream(zip, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    auto manager = vst3::IPtr<PresetManager>::adopt(new PresetManager(nullptr));
    const std::string error = manager->importPresetZip(zip.c_str());
    (void)error;
    if (readFileToString(mine.string()) != "mine")
        __builtin_trap();  // the user's file was replaced
    for (const auto& entry : fs::directory_iterator(drop))
        if (entry.path() != zip)
            __builtin_trap();  // written beside the archive
    return 0;
}
