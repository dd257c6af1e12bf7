// norva2-content: writes the files an installed content folder starts with that the program makes
// itself: the init preset ("Presets/User/Init.NorvaPreset", the sound a fresh instance plays,
// saved by the controller) and the pitch quantizer's scale definitions ("ScaleDefinitions.json").
//   norva2-content <folder>
// The processor and controller run inside a temporary home of their own, so the user's
// preferences are neither read nor written.
#include "sdk/vst3/hosting/connectionproxy.h"
#include "sdk/vst3/hosting/hostapplication.h"
#include "source/Controller/NorvaController.h"
#include "source/DSP/MidiProcessors/ScaleTable.h"
#include "source/DSP/NorvaDSP.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// Points the home and the XDG folders into a new temporary folder; removes it when done.
class ScratchHome
{
public:
    ScratchHome()
    {
        std::string pattern = (fs::temp_directory_path() / "norva2-content-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return;
        path_ = pattern;
        ::setenv("HOME", path_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (path_ / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (path_ / ".local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (path_ / ".cache").c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", (path_ / "Documents").c_str(), 1);
    }
    ~ScratchHome()
    {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    bool ok() const { return !path_.empty(); }

private:
    fs::path path_;
};

bool writeText(const fs::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(file.flush());
}

// Saves the sound of a fresh processor and controller, joined as a host joins them.
bool saveInitPreset(const fs::path& path)
{
    auto host = vst3::IPtr<vst3::hosting::HostApplication>::adopt(
        new vst3::hosting::HostApplication("Norva Content Writer"));
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    auto controller = vst3::IPtr<NorvaController>::adopt(new NorvaController(false));
    dsp->initialize(host->unknown());
    controller->initialize(host->unknown());
    {
        vst3::hosting::ProxyConnection link(static_cast<vst3::IConnectionPoint*>(controller.get()),
                                            static_cast<vst3::IConnectionPoint*>(dsp.get()));
        controller->savePresetFile(path.c_str());
    }
    controller->terminate();
    dsp->terminate();
    std::error_code error;
    return fs::file_size(path, error) > 0 && !error;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: norva2-content <folder>\n");
        return 2;
    }
    const fs::path folder = fs::absolute(argv[1]);
    const ScratchHome home;
    if (!home.ok()) {
        std::fprintf(stderr, "norva2-content: no temporary folder\n");
        return 1;
    }
    std::error_code error;
    fs::create_directories(folder / "Presets" / "User", error);
    if (error) {
        std::fprintf(stderr, "norva2-content: %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    if (!writeText(folder / ScaleTable::kFileName, ScaleTable::defaultDefinitionsText())) {
        std::fprintf(stderr, "norva2-content: could not write %s\n", ScaleTable::kFileName);
        return 1;
    }
    if (!saveInitPreset(folder / "Presets" / "User" / "Init.NorvaPreset")) {
        std::fprintf(stderr, "norva2-content: could not save the init preset\n");
        return 1;
    }
    return 0;
}
