/*
 * Moves the content a preset's module objects refer to into a pack and rewrites the objects to
 * point there. Each public function takes one kind of object and ignores a JSON value that is not
 * an object. Embedded audio is first written to a temporary file; otherwise the referenced file is
 * looked up and checked. Either way the path goes to addFile, and takeAnswer stores the answer as
 * the relative path and drops the other two references. The multisample function instead parses
 * the instrument's text, packs its samples one by one and writes the text again with their new
 * paths.
 */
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
#include "source/Modules/Samples/SfzSound.h"
#include "source/Modules/Wavetable/ContentPath.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"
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

// These strings must match the preset's member names exactly: a key that is not found reads as
// absent, so a misspelt one leaves its content out of the pack without an error.
constexpr ContentKeys kWavetableKeys{"relativePathToWT", "pathToWT", "embeddedWTData"};
constexpr ContentKeys kNoiseKeys{"relativePathToNoiseSample", "pathToNoiseSample", "embeddedNoiseData"};
constexpr ContentKeys kImpulseKeys{"relativePathToIR", "pathToIR", "embeddedIR"};
constexpr ContentKeys kSampleKeys{"samplePathRelative", "samplePath", "embedded_audio"};
constexpr ContentKeys kSpectralTableKeys{"filterTableRelativePath", "filterTablePath",
                                         "embeddedFilterTableData"};
constexpr int kMaxSampleChannels = 2;

using FileTest = bool (*)(const std::string& path);

bool opensAsMonoOrStereoAudio(const std::string& path)
{
    return opensAsSoundFile(path, 2);
}

// An empty string or a value of another type counts as absent. The pointer refers into the object,
// so it must not be used once that member has been replaced or erased.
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

// Callers pass addFile's answer as packPath, so addFile has already returned by the time the
// object is changed; if it throws, the old references are all still there.
void takeAnswer(nlohmann::json& object, const ContentKeys& keys, const std::string& packPath)
{
    object[keys.relative] = packPath;
    object.erase(keys.absolute);
    object.erase(keys.embedded);
}

// The file the object refers to: its relative path inside folder, else its absolute path.
std::string referencedPath(const nlohmann::json& object, const ContentKeys& keys, const std::string& folder,
                           const char* skippedRelative)
{
    // A relative path, once present, decides alone: when it is the skipped name or does not
    // resolve, the answer is empty and the absolute path is not tried.
    if (const std::string* relative = textMember(object, keys.relative))
        return skippedRelative && *relative == skippedRelative ? std::string()
                                                               : resolveInsideFolder(folder, *relative);
    if (const std::string* absolute = textMember(object, keys.absolute))
        return *absolute;
    return {};
}

// The file into the pack (with the folder's description); factory content, missing files and
// files the test refuses stay referenced as they are.
void takeReferencedFile(nlohmann::json& object, const ContentKeys& keys, const PackFileFunction& addFile,
                        const std::string& path, FileTest accepts)
{
    // A null accepts takes any regular file that is not factory content. Returning here leaves the
    // object untouched, so a missing file is not an error.
    if (path.empty() || !isRegularFile(path) || isFactoryContentAudioFile(path) ||
        (accepts && !accepts(path)))
        return;
    const std::string folderInfo = getDirectoryPart(path) + "/" + kFolderInfoName;
    // The description is added for each file taken, so addFile can receive the same description
    // path repeatedly when several files share a folder. Its answer is not needed, because no key
    // refers to it.
    if (isRegularFile(folderInfo))
        addFile(folderInfo);
    takeAnswer(object, keys, addFile(path));
}

// The referenced file into the pack; relative paths that leave the folder stay as they are.
void collectReferencedFile(nlohmann::json& object, const ContentKeys& keys, const PackFileFunction& addFile,
                           const std::string& folder, const char* skippedRelative, FileTest accepts = nullptr)
{
    takeReferencedFile(object, keys, addFile, referencedPath(object, keys, folder, skippedRelative), accepts);
}

// An embedded table (frames of 2,048 values) as a table WAV with the marker comment.
void writeTemporaryTable(const TempWavFile& file, const std::vector<float>& frames, int32_t interpolation)
{
    // The frames lie end to end in a single channel, so the length passed on is the total number
    // of values: 4 frames of 2,048 make 8,192 samples.
    const float* channels[] = {frames.data()};
    const std::string comment = makeWavetableComment(interpolation);
    if (mus_write(file.path(), 44100, 1, kSampleFloat32LE, kHeaderRiff, channels, int64_t(frames.size()),
                  comment.c_str(), nullptr, 0) != 0)
        throw std::runtime_error("could not write temporary wavetable");
}

bool opensAsSampleAudio(const std::string& path)
{
    return opensAsSoundFile(path, kMaxSampleChannels);
}

// The sample rate of an embedded sample entry; throws "invalid embedded audio data" when it is
// not a positive number in range.
int32_t embeddedSampleRate(const nlohmann::json& entry)
{
    const auto rate = entry.find("sampleRate");
    // The range test is written as a negation so that NaN, which fails every comparison, is
    // refused too. The upper bound keeps the conversion to int32_t defined; a fraction is cut off,
    // so 44100.7 gives 44100.
    if (rate == entry.end() || !rate->is_number() ||
        !(rate->get<double>() >= 1.0 && rate->get<double>() < 2147483647.0))
        throw std::runtime_error("invalid embedded audio data");
    return int32_t(rate->get<double>());
}

// Writes an embedded sample entry ({"sampleRate", "data"}) to the temporary file.
void writeEmbeddedSample(TempWavFile& file, const nlohmann::json& entry)
{
    if (!entry.is_object())
        throw std::runtime_error("invalid embedded audio data");
    const auto data = entry.find("data");
    if (data == entry.end())
        throw std::runtime_error("invalid embedded audio data");
    // The rate is checked while the arguments are evaluated, so a bad one throws before anything
    // is written.
    file.writeEmbeddedAudio(*data, embeddedSampleRate(entry));
}

}  // namespace

void collectWavetableForPack(nlohmann::json& wavetable, const PackFileFunction& addFile,
                             const std::string& tablesFolder)
{
    if (!wavetable.is_object())
        return;
    const auto embedded = wavetable.find(kWavetableKeys.embedded);
    // The key's presence alone selects the embedded branch. Data that cannot be read then throws,
    // even if the object also names a usable file.
    if (embedded == wavetable.end()) {
        collectReferencedFile(wavetable, kWavetableKeys, addFile, tablesFolder,
                              WTOscState::kDefaultTableName);
        return;
    }
    // The frames as the state reads them back.
    std::vector<float> frames;
    if (!WTOscState::embeddedFramesFromJson(*embedded, frames))
        throw std::runtime_error("invalid embedded audio data");
    // A missing or non-integer value counts as 0, and others are limited to a single digit: 12
    // becomes 9. The digit has to be read before the key is erased below.
    int32_t interpolation = 0;
    if (const auto it = wavetable.find("interpolateAfterLoad");
        it != wavetable.end() && it->is_number_integer())
        interpolation = std::clamp(it->get<int32_t>(), 0, 9);

    TempWavFile file(embeddedName(wavetable, kWavetableKeys));
    writeTemporaryTable(file, frames, interpolation);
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
        // The live input's name in the absolute path marks a slot without a file, so the object is
        // left alone even if it also has a relative path.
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
    // Unlike the other slots, embedded data that yields no channels is not an error here: the file
    // references are tried instead.
    if (channels.empty()) {
        collectReferencedFile(convolution, kImpulseKeys, addFile, impulsesFolder, nullptr,
                              opensAsMonoOrStereoAudio);
        return;
    }
    TempWavFile file(embeddedName(convolution, kImpulseKeys));
    // The rate is limited before rounding so that it fits int32_t. A rate such as 0.3 rounds to 0
    // and is raised to 1 below.
    const auto rate = static_cast<int32_t>(std::lround(std::min(embeddedIRSourceRate(convolution), 1e9)));
    file.writeEmbeddedAudio(nlohmann::json(channels), std::max(rate, 1));
    takeAnswer(convolution, kImpulseKeys, addFile(file.path()));
}

void collectSampleForPack(nlohmann::json& sample, const PackFileFunction& addFile,
                          const std::string& samplesFolder, const std::string& contentRoot)
{
    if (!sample.is_object())
        return;
    const auto embedded = sample.find(kSampleKeys.embedded);
    if (embedded == sample.end()) {
        std::string path = referencedPath(sample, kSampleKeys, samplesFolder, nullptr);
        const std::string* factory = textMember(sample, "factory_sample");
        // The factory sample is a last resort, used only when the relative and absolute paths gave
        // nothing and a content root is known.
        if (path.empty() && factory && !contentRoot.empty())
            path = resolveInsideFolder(contentRoot, *factory);
        takeReferencedFile(sample, kSampleKeys, addFile, path, opensAsSampleAudio);
        if (textMember(sample, kSampleKeys.relative) && factory && !textMember(sample, kSampleKeys.absolute))
            sample.erase("factory_sample");
        return;
    }
    const std::string* name = textMember(sample, "sample");
    // The descriptor's own sample name goes before the names taken from its paths.
    TempWavFile file(name ? *name : embeddedName(sample, kSampleKeys));
    writeEmbeddedSample(file, *embedded);
    takeAnswer(sample, kSampleKeys, addFile(file.path()));
    sample.erase("factory_sample");
}

void collectSpectralTableForPack(nlohmann::json& spectral, const PackFileFunction& addFile,
                                 const std::string& tablesFolder)
{
    if (!spectral.is_object())
        return;
    const auto embedded = spectral.find(kSpectralTableKeys.embedded);
    if (embedded == spectral.end()) {
        collectReferencedFile(spectral, kSpectralTableKeys, addFile, tablesFolder, nullptr);
        return;
    }
    std::vector<float> frames;
    if (!WTOscState::embeddedFramesFromJson(*embedded, frames))
        throw std::runtime_error("invalid embedded audio data");
    // Non-finite values are tested first because std::clamp returns NaN unchanged and would turn
    // an infinity into full scale.
    for (float& value : frames)
        value = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
    TempWavFile file(embeddedName(spectral, kSpectralTableKeys));
    writeTemporaryTable(file, frames, 0);
    takeAnswer(spectral, kSpectralTableKeys, addFile(file.path()));
}

void collectMultisampleForPack(nlohmann::json& multisample, const PackFileFunction& addFile,
                               const std::string& multisampleFolder)
{
    if (!multisample.is_object())
        return;
    const auto textIt = multisample.find("embedded_sfz");
    if (textIt == multisample.end())
        return;
    if (!textIt->is_string())
        throw std::runtime_error("could not load embedded_sfz");
    const std::string* text = &textIt->get_ref<const std::string&>();
    const std::string sfzPath = sfzPathFromJson(multisample, multisampleFolder);
    libsfz::Sound instrument;
    instrument.clear();
    // The path must be set before parsing, since sample paths in the text are resolved against it.
    instrument.setSfzPath(sfzPath);
    // Empty text is refused outright. Parsing fails only on an unterminated header; other errors
    // in the text are only collected in the instrument and do not stop the packing.
    if (text->empty() || !instrument.parse(*text))
        throw std::runtime_error("could not load embedded_sfz");

    const std::string sfzFolder = getFolderWithSeparator(sfzPath);
    const auto embeddedAudio = multisample.find("embedded_audio");
    // The keys are copied because renameSample changes the map that samples() exposes, which must
    // not happen while iterating over it.
    std::vector<std::string> keys;
    for (const auto& [key, sample] : instrument.samples())
        keys.push_back(key);
    std::string newSfzPath;
    std::vector<std::string> factoryKeys;
    for (const std::string& key : keys) {
        if (isFactoryContentAudioFile(key)) {
            factoryKeys.push_back(key);
            continue;
        }
        std::string name;
        try {
            name = addFile(key);
        } catch (const std::exception&) {
            // Embedded entries are looked up by path relative to the old SFZ folder: with folder
            // "/kits/a/", the key "/kits/a/snare.wav" is sought as "snare.wav". A key outside that
            // folder is sought whole.
            const std::string relative =
                !sfzFolder.empty() && key.starts_with(sfzFolder) ? key.substr(sfzFolder.size()) : key;
            if (embeddedAudio == multisample.end() || !embeddedAudio->is_object() ||
                !embeddedAudio->contains(relative))
                throw;
            TempWavFile file(key);
            writeEmbeddedSample(file, embeddedAudio->at(relative));
            name = addFile(file.path());
        }
        // The text is written from each sample's path; two samples may become one packed file.
        instrument.findSample(key)->path = name;
        instrument.renameSample(key, name);
        // The first packed sample in key order fixes the folder of the new SFZ path; later ones do
        // not move it.
        if (newSfzPath.empty())
            newSfzPath = getFolderWithSeparator(name) +
                         (sfzPath.empty() ? std::string(kUntitled) + ".sfz" : getFileName(sfzPath, false));
    }
    // With no samples, or factory samples only, nothing was packed and the object keeps its text,
    // paths and embedded audio as they were.
    if (newSfzPath.empty())
        return;
    // Factory samples stay where they are: named from the multisample folder, as the new SFZ
    // path is, so the text finds them from the pack's folder.
    for (const std::string& key : factoryKeys)
        if (const std::string inside = relativeInsideFolder(multisampleFolder, key); !inside.empty())
            instrument.findSample(key)->path = inside;
    // The new path has to be in place before write(), which expresses sample paths relative to it.
    // The object is changed only from here on, so an exception while adding samples leaves it as
    // it was, though files already added stay with the pack builder.
    instrument.setSfzPath(newSfzPath);
    multisample["embedded_sfz"] = instrument.write();
    multisample["sfzPathRelative"] = newSfzPath;
    for (const char* key : {"sfzPath", "embedded_audio", "files"})
        multisample.erase(key);
}
