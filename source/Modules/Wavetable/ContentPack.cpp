#include "source/Modules/Wavetable/ContentPack.h"

#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/DSP/Effects/ImpulseJson.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/AudioFile/SoundFileProbe.h"
#include "source/Modules/AudioFile/SoundFileRecord.h"
#include "source/Modules/AudioFile/TempWavFile.h"
#include "source/Modules/Samples/FactoryContent.h"
#include "source/Modules/Wavetable/ContentPath.h"
#include "source/Modules/Wavetable/NoiseOscState.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "source/Modules/Wavetable/WavetableComment.h"
#include "source/Modules/Wavetable/WavetableFrames.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

constexpr const char* kUntitled = "Untitled";
constexpr const char* kFolderInfoName = "FolderInfo.txt";
constexpr int32_t kEmbeddedNoiseRate = 44100;

// The keys through which a module object refers to its content.
struct ContentKeys
{
    const char* relative;
    const char* absolute;
    const char* embedded;
};

constexpr ContentKeys kWavetableKeys{"relativePathToWT", "pathToWT", "embeddedWTData"};
constexpr ContentKeys kNoiseKeys{"relativePathToNoiseSample", "pathToNoiseSample", "embeddedNoiseData"};
constexpr ContentKeys kImpulseKeys{"relativePathToIR", "pathToIR", "embeddedIR"};

using FileTest = bool (*)(const std::string& path);

bool opensAsMonoOrStereoAudio(const std::string& path)
{
    return opensAsSoundFile(path, 2);
}

const std::string* textMember(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() && !it->get_ref<const std::string&>().empty()
               ? &it->get_ref<const std::string&>()
               : nullptr;
}

// The name a temporary file of embedded content takes: the referenced file's, else "Untitled".
std::string embeddedName(const nlohmann::json& object, const ContentKeys& keys)
{
    if (const std::string* relative = textMember(object, keys.relative))
        return getFileName(*relative, false);
    if (const std::string* absolute = textMember(object, keys.absolute))
        return getFileName(*absolute, false);
    return kUntitled;
}

void takeAnswer(nlohmann::json& object, const ContentKeys& keys, const std::string& packPath)
{
    object[keys.relative] = packPath;
    object.erase(keys.absolute);
    object.erase(keys.embedded);
}

// The referenced file into the pack (with the folder's description); factory content, missing
// files and relative paths that leave the folder stay referenced as they are.
void collectReferencedFile(nlohmann::json& object, const ContentKeys& keys, const PackFileFunction& addFile,
                           const std::string& folder, const char* skippedRelative, FileTest accepts = nullptr)
{
    std::string path;
    if (const std::string* relative = textMember(object, keys.relative)) {
        if (skippedRelative && *relative == skippedRelative)
            return;
        path = resolveInsideFolder(folder, *relative);
    } else if (const std::string* absolute = textMember(object, keys.absolute)) {
        path = *absolute;
    }
    if (path.empty() || !isRegularFile(path) || isFactoryContentAudioFile(path) ||
        (accepts && !accepts(path)))
        return;
    const std::string folderInfo = getDirectoryPart(path) + "/" + kFolderInfoName;
    if (isRegularFile(folderInfo))
        addFile(folderInfo);
    takeAnswer(object, keys, addFile(path));
}

}  // namespace

void collectWavetableForPack(nlohmann::json& wavetable, const PackFileFunction& addFile,
                             const std::string& tablesFolder)
{
    if (!wavetable.is_object())
        return;
    const auto embedded = wavetable.find(kWavetableKeys.embedded);
    if (embedded == wavetable.end()) {
        collectReferencedFile(wavetable, kWavetableKeys, addFile, tablesFolder,
                              WTOscState::kDefaultTableName);
        return;
    }
    // The frames as the state reads them back.
    std::vector<float> frames;
    if (!WTOscState::embeddedFramesFromJson(*embedded, frames))
        throw std::runtime_error("invalid embedded audio data");
    int32_t interpolation = 0;
    if (const auto it = wavetable.find("interpolateAfterLoad");
        it != wavetable.end() && it->is_number_integer())
        interpolation = std::clamp(it->get<int32_t>(), 0, 9);

    TempWavFile file(embeddedName(wavetable, kWavetableKeys));
    const float* channels[] = {frames.data()};
    const std::string comment = makeWavetableComment(interpolation);
    if (mus_write(file.path(), 44100, 1, kSampleFloat32LE, kHeaderRiff, channels, int64_t(frames.size()),
                  comment.c_str(), nullptr, 0) != 0)
        throw std::runtime_error("could not write temporary wavetable");
    takeAnswer(wavetable, kWavetableKeys, addFile(file.path()));
    wavetable.erase("interpolateAfterLoad");  // the file's comment carries it
}

void collectNoiseSampleForPack(nlohmann::json& noise, const PackFileFunction& addFile,
                               const std::string& noisesFolder)
{
    if (!noise.is_object())
        return;
    const auto embedded = noise.find(kNoiseKeys.embedded);
    if (embedded == noise.end()) {
        const std::string* absolute = textMember(noise, kNoiseKeys.absolute);
        if (!absolute || *absolute != NoiseOscState::kAudioInName)
            collectReferencedFile(noise, kNoiseKeys, addFile, noisesFolder, nullptr);
        return;
    }
    TempWavFile file(embeddedName(noise, kNoiseKeys));
    file.writeEmbeddedAudio(*embedded, kEmbeddedNoiseRate);
    takeAnswer(noise, kNoiseKeys, addFile(file.path()));
}

void resolveIRReferenceInJson(nlohmann::json& convolution, const PackFileFunction& addFile,
                              const std::string& impulsesFolder)
{
    if (!convolution.is_object())
        return;
    const auto embedded = convolution.find(kImpulseKeys.embedded);
    const std::vector<std::vector<float>> channels =
        embedded == convolution.end() ? std::vector<std::vector<float>>() : readEmbeddedIRChannels(*embedded);
    if (channels.empty()) {
        collectReferencedFile(convolution, kImpulseKeys, addFile, impulsesFolder, nullptr,
                              opensAsMonoOrStereoAudio);
        return;
    }
    TempWavFile file(embeddedName(convolution, kImpulseKeys));
    const auto rate = static_cast<int32_t>(std::lround(std::min(embeddedIRSourceRate(convolution), 1e9)));
    file.writeEmbeddedAudio(nlohmann::json(channels), std::max(rate, 1));
    takeAnswer(convolution, kImpulseKeys, addFile(file.path()));
}
