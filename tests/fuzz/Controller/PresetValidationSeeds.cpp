// Writes the seed files of the preset validation fuzzer into the folder given: preset files that
// the controller's own save writes (the default sound and an edited one), so that fuzzing starts
// from files that validate, and, when a second folder is given, each file of that folder (the
// processor's seed states). Every seed starts with the byte that picks the preset name.

#include "tests/support/FileBytes.h"
#include "tests/support/ManualRunLoop.h"
#include "tests/support/TempHome.h"

#include "sdk/vst3/hosting/connectionproxy.h"
#include "sdk/vst3/hosting/hostapplication.h"
#include "source/Controller/NorvaController.h"
#include "source/DSP/NorvaDSP.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The fuzzer names its input "Input.NorvaPreset" for an even first byte.
constexpr uint8_t kPresetNameByte = 0;

std::vector<uint8_t> readBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void writeSeed(const fs::path& path, const std::vector<uint8_t>& file)
{
    std::vector<uint8_t> seed{kPresetNameByte};
    seed.insert(seed.end(), file.begin(), file.end());
    testsupport::writeFileBytes(path, seed);
}

// A processor and its controller joined as a host joins them; the controller saves the presets.
class SavingPair
{
public:
    SavingPair()
    {
        dsp_->initialize(host_->unknown());
        controller_->initialize(host_->unknown());
        controller_->attachEditorRunLoop(idle_.get());
        link_ = std::make_unique<vst3::hosting::ProxyConnection>(
            static_cast<vst3::IConnectionPoint*>(controller_.get()),
            static_cast<vst3::IConnectionPoint*>(dsp_.get()));
    }
    ~SavingPair()
    {
        link_.reset();
        controller_->terminate();
        dsp_->terminate();
    }

    NorvaController& controller() { return *controller_; }

    // A parameter of the controller's own (the editor's values).
    void set(vst3::ParamID id, double plain)
    {
        vst3::Parameter* parameter = controller_->getParameterObject(id);
        if (!parameter)
            return;
        controller_->setParamNormalized(id, parameter->toNormalized(plain));
    }

    std::vector<uint8_t> save(const fs::path& path)
    {
        controller_->savePresetFile(path.c_str());
        return readBytes(path);
    }

private:
    vst3::IPtr<vst3::hosting::HostApplication> host_ = vst3::IPtr<vst3::hosting::HostApplication>::adopt(
        new vst3::hosting::HostApplication("Norva Seed Host"));
    vst3::IPtr<NorvaDSP> dsp_ = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    vst3::IPtr<NorvaController> controller_ = vst3::IPtr<NorvaController>::adopt(new NorvaController(false));
    vst3::IPtr<testsupport::ManualRunLoop<>> idle_ =
        vst3::IPtr<testsupport::ManualRunLoop<>>::adopt(new testsupport::ManualRunLoop<>);
    std::unique_ptr<vst3::hosting::ProxyConnection> link_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <seed folder> [<folder of files to add>]\n", argv[0]);
        return 2;
    }
    const testsupport::TempHome home;
    const fs::path folder = argv[1];
    std::error_code error;
    fs::create_directories(folder, error);
    const fs::path scratch = home.path() / "Saved.NorvaPreset";

    size_t written = 0;
    {
        SavingPair pair;
        const std::vector<uint8_t> plain = pair.save(scratch);
        if (!plain.empty()) {
            writeSeed(folder / "saved-default", plain);
            ++written;
        }
        // A macro name, a preview clip (tag "Preview"), a named clip and a locked author.
        NorvaController& controller = pair.controller();
        controller.setMacroName(2, "Filter Sweep", false);
        pair.set(NorvaController::kPreviewClipParamID, 3.0);
        controller.midiClipBank().clip(3)->setName("Bass Line", false);
        controller.getControllerContext().presetAuthorLocked = true;
        const std::vector<uint8_t> edited = pair.save(scratch);
        if (!edited.empty()) {
            writeSeed(folder / "saved-edited", edited);
            ++written;
        }
    }
    if (argc > 2)
        for (const fs::directory_entry& entry : fs::directory_iterator(argv[2], error))
            if (entry.is_regular_file()) {
                writeSeed(folder / entry.path().filename(), readBytes(entry.path()));
                ++written;
            }
    std::printf("%zu preset seeds in %s\n", written, folder.c_str());
    return written >= 2 ? 0 : 1;
}
