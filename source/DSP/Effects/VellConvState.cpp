// The convolution effect's state: its impulse reference in JSON and loading impulse files.
#include "source/DSP/Effects/ImpulseJson.h"
#include "source/DSP/Effects/VellConv.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/AudioFile/SoundFileReadAll.h"
#include "source/Modules/AudioFile/SoundFileRecord.h"
#include "source/Modules/Samples/FactoryContent.h"
#include "source/Modules/Wavetable/ContentPath.h"

#include <nlohmann/json.hpp>

#include <climits>

namespace {

// A missing key and a value of another type both come back as an empty string, so callers test
// only for empty and a wrong type does not throw.
std::string textMember(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Zero stands for absent. A whole number stored as a float, such as 48000.0, is not an integer to
// the JSON library and also reads as 0.
int32_t integerMember(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<int32_t>() : 0;
}

}  // namespace

// A path with no slash or backslash, the empty one included, means no impulse: the current one is
// cleared and that counts as success.
bool VellConv::loadImpulse(const std::string& path, bool embed)
{
    if (path.find_first_of("/\\") == std::string::npos) {
        clearImpulse();
        return true;
    }
    SoundFile file;
    sound_file_open(file, path);
    display_.fileError = file.errorCode;
    bool installed = false;
    // The header checks come before the vector is built, since a negative channel count cast to
    // size_t would ask for an enormous allocation.
    if (file.errorCode == kSoundFileOk && file.channelCount > 0 && file.channelCount <= 2 &&
        file.sampleRate > 0 && file.sampleCount > 0 && file.headerType != kHeaderNone &&
        file.sampleType != kSampleUnknown) {
        std::vector<std::vector<float>> channels(static_cast<size_t>(file.channelCount));
        try {
            const int64_t frames = sound_file_read_all(file, channels);
            if (frames > 0 && frames <= INT32_MAX) {
                const bool factory = isFactoryContentReference(file);
                const int32_t count = file.channelCount;
                // The path and description are set only once the install has succeeded; by then
                // fileError has already been overwritten, whatever the outcome.
                if (installImpulse(std::move(channels), static_cast<float>(file.sampleRate))) {
                    path_ = path;
                    // Factory content stays a reference: it is never stored inside a preset.
                    setImpulseInfo(count * frames * 4, !factory, embed && !factory);
                    display_.channels = count;
                    display_.frames = static_cast<int32_t>(frames);
                    display_.sampleRate = file.sampleRate;
                    installed = true;
                }
            }
        } catch (const std::bad_alloc&) {
            display_.fileError = 1;
        }
    }
    sound_file_close(file);
    return installed;
}

void VellConv::toJson(nlohmann::json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    const auto it = parent.find(jsonKey(omitIndex));
    if (it == parent.end() || !it->is_object())
        return;
    nlohmann::json& object = *it;
    // A file inside the impulses folder is stored relative to it, which lets fromJson find it
    // again when that folder lives elsewhere.
    const std::string relative = relativeInsideFolder(getImpulsesFolder(), path_);
    if (!relative.empty())
        object["relativePathToIR"] = relative;
    else if (!path_.empty())
        object["pathToIR"] = path_;
    // Zeros are left out because fromJson reads an absent number as 0 anyway.
    if (display_.channels != 0)
        object["numChannels"] = display_.channels;
    if (display_.frames != 0)
        object["numFrames"] = display_.frames;
    if (display_.sampleRate != 0)
        object["sampleRate"] = display_.sampleRate;
    // The worker only reads the source, and installs happen on this thread.
    if (display_.embedded && engine_) {
        object["sourceRate"] = engine_->impulseRate;
        nlohmann::json channels = nlohmann::json::array();
        for (const std::vector<float>& channel : engine_->source)
            channels.push_back(channel);
        object["embeddedIR"] = std::move(channels);
    }
}

bool VellConv::fromJson(const nlohmann::json& parent)
{
    const bool result = VellModule::fromJson(parent);
    // Done before the node check, so the shaping follows the values just read even when no object
    // is found below.
    publishShaping(valuesData);
    const nlohmann::json& node = findJsonNode(parent);
    if (!node.is_object())
        return result;
    std::string path = textMember(node, "pathToIR");
    if (path.empty()) {
        const std::string relative = textMember(node, "relativePathToIR");
        if (!relative.empty())
            path = resolveInsideFolder(getImpulsesFolder(), relative);
    }
    path_ = path;
    setDisplayName(path_);
    display_.fileError = 0;
    display_.channels = integerMember(node, "numChannels");
    display_.frames = integerMember(node, "numFrames");
    display_.sampleRate = integerMember(node, "sampleRate");

    // Embedded samples take precedence over the file. If they yield no channels, the path is tried
    // instead.
    if (const auto embedded = node.find("embeddedIR"); embedded != node.end()) {
        std::vector<std::vector<float>> channels = readEmbeddedIRChannels(*embedded);
        if (!channels.empty()) {
            // Both sizes are taken before the move empties the vector. Two channels of 48000
            // frames give 2 * 48000 * 4 = 384000 bytes, computed in 64 bits because frames is
            // int64_t.
            const auto count = static_cast<int32_t>(channels.size());
            const auto frames = static_cast<int64_t>(channels[0].size());
            const double rate = embeddedIRSourceRate(node);
            if (!installImpulse(std::move(channels), static_cast<float>(rate)))
                return false;
            setImpulseInfo(count * frames * 4, !path_.empty(), true);
            return result;
        }
    }
    // A path without a separator succeeds here by clearing the impulse, so an empty one never ends
    // up in the missing entry.
    if (loadImpulse(path_, false))
        return result;
    // The file the sound names is not there (or not audio): kept with its stored description for
    // the missing-files list.
    display_.missing = {path_, display_.channels, display_.frames, display_.sampleRate};
    return false;
}

// Copies the file into the user folder and points the state at the copy. Embedding is switched
// off, so toJson then stores the path and not the samples. A failed copy leaves the state as it
// was.
bool VellConv::consolidateImpulse(const std::string& folder)
{
    if (path_.empty())
        return false;
    const std::string copy = copyFileIntoUserFolder(path_, folder);
    if (copy.empty())
        return false;
    path_ = copy;
    setDisplayName(path_);
    display_.embedded = false;
    return true;
}
