#include "source/Controller/PresetLibrary/PackFileCollector.h"
#include "source/Controller/PresetLibrary/PackTexts.h"
#include "source/Controller/PresetLibrary/PackZipWriter.h"
#include "source/Controller/PresetLibrary/PresetPack.h"

#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/ProductInfo.h"
#include "source/Core/State/VellJson.h"
#include "source/Modules/Wavetable/ContentPack.h"
#include "source/Modules/Wavetable/ContentPath.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kOscillatorCount = 5;
constexpr int kNoiseSlot = 3;
constexpr int kSampleSlots = 3;
constexpr int kRackCount = 3;
constexpr int kConvolutionType = 11;
constexpr double kPresetVersion = 7.0;

struct PresetFile
{
    nlohmann::json header;
    nlohmann::json document;
};

bool loadPreset(const std::string& path, PresetFile& preset)
{
    const std::vector<uint8_t> bytes = readFileBytes(path, VellJson::kMaxFileSize);
    if (bytes.empty() || !VellJson::readHeader(preset.header, bytes.data(), bytes.size()) ||
        !preset.header.is_object() || !VellJson::decompress(preset.document, bytes.data(), bytes.size()) ||
        !preset.document.is_object())
        return false;
    const auto type = preset.header.find("fileType");
    return type != preset.header.end() && *type == "NorvaPreset";
}

std::vector<uint8_t> descriptionBytes(const PresetPack::Info& info)
{
    nlohmann::ordered_json description;
    description["author"] = info.author;
    description["description"] = info.description;
    description["name"] = info.name;
    description["presetVersion"] = kPresetVersion;
    description["productVersion"] = product::kVersion;
    description["url"] = info.url;
    const std::string text = description.dump();
    return {text.begin(), text.end()};
}

std::string withoutSeparator(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool isSwitchedOn(const nlohmann::json& oscillator, int n, bool initDisabledOscs)
{
    if (!initDisabledOscs)
        return true;
    const auto params = oscillator.find("plainParams");
    if (params == oscillator.end() || !params->is_object())
        return n == 0;
    const auto enable = params->find("kParamEnable");
    if (enable == params->end() || !enable->is_number())
        return n == 0;
    return enable->get<double>() > 0.5;
}

void resetOscillator(nlohmann::json& oscillator, int n)
{
    const std::string index = std::to_string(n);
    oscillator = {{"plainParams", {{"kParamEnable", 0.0}}}};
    if (n < kSampleSlots) {
        oscillator["WTOsc" + index] = {{"plainParams", "default"},
                                       {"relativePathToWT", "N2 Tables/Default Shapes.wav"}};
        for (const char* type : {"MultiSampleOsc", "SampleOsc", "GranularOsc", "SpectralOsc"})
            oscillator[type + index] = {{"plainParams", "default"}};
    } else if (n == kNoiseSlot) {
        oscillator["NoiseOsc" + index] = {{"plainParams", "default"},
                                          {"relativePathToNoiseSample", "Organics/AC hum1.wav"}};
    }
}

class PackBuild
{
public:
    PackBuild(const PresetPack::Info& info, const bool& cancel, const PresetPack::Log& log)
        : info_(info), cancel_(cancel), log_(log), files_(info, writer_, log)
    {
        root_ = withoutSeparator(getContentRoot());
        tables_ = withoutSeparator(getTablesFolder());
        multisamples_ = withoutSeparator(getMultisamplesFolder());
        samples_ = withoutSeparator(getSamplesFolder());
        noises_ = samples_.empty() ? std::string() : samples_ + "/Factory Non-Tonal/Noises";
        impulses_ = withoutSeparator(getImpulsesFolder());
    }

    bool run(const std::string& sourceFolder, const std::string& outputPath)
    {
        const std::string source = withoutSeparator(sourceFolder);
        const std::vector<std::string> presets =
            collectFilesRecursive(source, true, "NorvaPreset", true, false);
        log("Found " + std::to_string(presets.size()) + " presets");
        if (cancelRequested())
            return false;
        if (!isPlainFolderName(info_.author) || !isPlainFolderName(info_.name))
            throw std::runtime_error("invalid pack author or name: " + info_.author + "/" + info_.name);
        if (!writer_.open(outputPath))
            throw std::runtime_error("could not create output file " + outputPath);

        const std::vector<uint8_t> description = descriptionBytes(info_);
        if (!writer_.addMemory(makePackEntryPath(info_, "Presets", ".NorvaPack.json"), description.data(),
                               description.size(), std::time(nullptr), zipfile::kDefaultLevel))
            throw std::runtime_error("could not add .NorvaPack.json");
        if (const std::string extension = getFileExtension(info_.artwork); !extension.empty())
            if (!writer_.addFile(makePackEntryPath(info_, "Presets", ".NorvaPack." + extension),
                                 info_.artwork))
                throw std::runtime_error("could not add " + info_.artwork);

        for (const std::string& path : presets)
            if (!addPreset(path, path.substr(source.size() + 1)))
                return cancelled();
        if (cancelRequested())
            return cancelled();
        if (!writer_.finalize())
            throw std::runtime_error("could not finalize zip archive");
        log("Finished creating pack: " + outputPath);
        log("Uncompressed size: " + formatByteSize(writer_.uncompressedSize()));
        log("Compressed size: " + formatByteSize(writer_.archiveSize()));
        writer_.close();
        return true;
    }

private:
    // The flag is set by another thread; it is read as an atomic so that the set is seen.
    bool cancelRequested() const { return __atomic_load_n(&cancel_, __ATOMIC_ACQUIRE); }

    void log(const std::string& line) const
    {
        if (log_)
            log_(line);
    }

    bool cancelled()
    {
        writer_.close();
        return false;
    }

    // False when cancelled.
    bool addPreset(const std::string& path, const std::string& relative)
    {
        if (cancelRequested())
            return false;
        const std::string entry = makePackEntryPath(info_, "Presets", relative);
        log(entry);
        std::time_t modified = 0;
        uint64_t size = 0;
        PresetFile preset;
        if (!getFileSizeAndTime(path, modified, size) || !loadPreset(path, preset))
            throw std::runtime_error("could not load " + path);
        if (info_.authorLocked)
            preset.header["presetAuthorLocked"] = true;
        if (!collectOscillators(preset.document))
            return false;
        collectImpulses(preset.document);
        const std::vector<uint8_t> bytes = VellJson::compress(preset.document, preset.header);
        if (bytes.empty())
            throw std::runtime_error("VellJson::compress");
        if (cancelRequested())
            return false;
        if (!writer_.addMemory(entry, bytes.data(), bytes.size(), modified, zipfile::kStored))
            throw std::runtime_error("could not add " + entry);
        return true;
    }

    // Hands the module's object at key, when there is one, to the collector. False when cancelled.
    template <typename Collector>
    bool collect(nlohmann::json& oscillator, const std::string& key, Collector&& collector)
    {
        if (const auto it = oscillator.find(key); it != oscillator.end())
            collector(*it);
        return !cancelRequested();
    }

    bool collectOscillators(nlohmann::json& document)
    {
        const PackFileFunction table = [this](const std::string& path) { return files_.addTable(path); };
        const PackFileFunction noise = [this](const std::string& path) { return files_.addNoise(path); };
        const PackFileFunction sample = [this](const std::string& path) { return files_.addSample(path); };
        const PackFileFunction multisample = [this](const std::string& path) {
            return files_.addMultisample(path);
        };
        for (int n = 0; n < kOscillatorCount; ++n) {
            const auto slot = document.find("Oscillator" + std::to_string(n));
            if (slot == document.end() || !slot->is_object())
                continue;
            nlohmann::json& oscillator = *slot;
            if (!isSwitchedOn(oscillator, n, info_.initDisabledOscs)) {
                resetOscillator(oscillator, n);
                continue;
            }
            const std::string index = std::to_string(n);
            const auto collectSample = [&](nlohmann::json& o) {
                collectSampleForPack(o, sample, samples_, root_);
            };
            if (!collect(oscillator, "WTOsc" + index,
                         [&](nlohmann::json& o) { collectWavetableForPack(o, table, tables_); }) ||
                !collect(oscillator, "SpectralOsc" + index,
                         [&](nlohmann::json& o) { collectSpectralTableForPack(o, table, tables_); }) ||
                !collect(oscillator, "NoiseOsc" + index,
                         [&](nlohmann::json& o) { collectNoiseSampleForPack(o, noise, noises_); }) ||
                !collect(oscillator, "GranularOsc" + index, collectSample) ||
                !collect(oscillator, "SampleOsc" + index, collectSample) ||
                !collect(oscillator, "SpectralOsc" + index, collectSample) ||
                !collect(oscillator, "MultiSampleOsc" + index, [&](nlohmann::json& o) {
                    collectMultisampleForPack(o, multisample, multisamples_);
                }))
                return false;
        }
        return true;
    }

    void collectImpulses(nlohmann::json& document)
    {
        const PackFileFunction impulse = [this](const std::string& path) { return files_.addImpulse(path); };
        for (int r = 0; r < kRackCount; ++r) {
            const auto rack = document.find("FXRack" + std::to_string(r));
            if (rack == document.end() || !rack->is_object())
                continue;
            const auto effects = rack->find("FX");
            if (effects == rack->end() || !effects->is_array())
                continue;
            for (nlohmann::json& effect : *effects) {
                const auto type = effect.is_object() ? effect.find("type") : effect.end();
                if (!effect.is_object() || type == effect.end() || !type->is_number() ||
                    *type != kConvolutionType)
                    continue;
                if (const auto convolution = effect.find("FXConv"); convolution != effect.end())
                    resolveIRReferenceInJson(*convolution, impulse, impulses_);
            }
        }
    }

    const PresetPack::Info& info_;
    const bool& cancel_;
    const PresetPack::Log& log_;
    PackZipWriter writer_;
    PackFileCollector files_;
    std::string root_;
    std::string tables_;
    std::string multisamples_;
    std::string samples_;
    std::string noises_;
    std::string impulses_;
};

}  // namespace

bool PresetPack::build(const std::string& sourceFolder, Info info, const std::string& outputPath,
                       const bool& cancel, const Log& log)
{
    PackBuild build(info, cancel, log);
    return build.run(sourceFolder, outputPath);
}
