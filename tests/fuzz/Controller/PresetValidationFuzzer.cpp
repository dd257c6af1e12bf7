// Feeds arbitrary bytes as a preset file to the controller's validation (the first byte picks
// the file's extension: a preset or a first-generation program): a file validates into a preset
// object or is refused with a title that names why, and nothing may crash, leak or throw.

#include "tests/support/ScratchDir.h"
#include "tests/support/TempHome.h"

#include "sdk/vst3/hosting/hostapplication.h"
#include "source/Controller/NorvaController.h"

#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const testsupport::TempHome home;
    static auto host = vst3::IPtr<vst3::hosting::HostApplication>::adopt(
        new vst3::hosting::HostApplication("Norva Fuzz Host"));
    static auto controller = [] {
        auto made = vst3::IPtr<NorvaController>::adopt(new NorvaController(false));
        made->initialize(host->unknown());
        return made;
    }();
    static const std::string folder = testsupport::scratchDir("norva_preset_fuzz_").string();
    if (size == 0)
        return 0;
    const std::string path = folder + ((data[0] & 1) != 0 ? "/Input.fxp" : "/Input.NorvaPreset");
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    nlohmann::json preset;
    DialogRequest request;
    if (controller->validatePresetFile(path, preset, request)) {
        if (!preset.is_object())
            __builtin_trap();  // a valid preset is always a JSON object
    } else if (request.title.rfind("Unable to Load Preset", 0) != 0 &&
               request.title != "No version number found in preset data.") {
        __builtin_trap();  // every refusal names itself
    }
    return 0;
}
