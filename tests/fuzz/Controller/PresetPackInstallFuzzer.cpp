// Feeds arbitrary bytes as a preset pack to the installer: a pack installs into the content folder
// or is refused with a message, and nothing is ever written outside that folder.

#include "PackInstallCheck.h"

#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path& folder = packfuzz::freshScratchFolder("norva_pack_fuzz_");
    const std::filesystem::path pack = folder / "pack.zip";
    std::ofstream(pack, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    packfuzz::installAndCheck(folder, pack);
    return 0;
}
