/*
 * Holds the mono or stereo noise sample of one oscillator slot and restores it from a sound file,
 * caller memory or JSON. Audio enters through storeSample, which copies it, resets the playback
 * markers and has rebuildTable derive the octave pyramids. The callers then set name, path and
 * origin and finish with publish, which copies the result into display_. The pair path_ and
 * fromFile_ together with embed_ decides whether toJson writes a path, the audio or both, and
 * loadSampleFromJson reads the same keys back.
 */
#include "source/Modules/Wavetable/NoiseOscState.h"

#include "source/Core/Files/PathText.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Wavetable/ContentPath.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// Relative noise paths start in the noises folder and may climb within the samples folder that
// holds it: an installed preset pack's samples lie in "Samples/Packs/<author>/<name>", which its
// presets name as "../../Packs/<author>/<name>/<file>".
std::string resolveNoisePath(const std::string& noisesFolder, const std::string& relative)
{
    constexpr std::string_view kBelowSamples = "/Factory Non-Tonal/Noises";
    const bool absolute = !relative.empty() && (relative[0] == '/' || relative[0] == '\\' ||
                                                (relative.size() > 1 && relative[1] == ':'));
    // Only a relative path in a noises folder with the expected ending gets the wider root;
    // everything else is resolved against the noises folder itself.
    if (relative.empty() || absolute || !std::string_view(noisesFolder).ends_with(kBelowSamples))
        return resolveInsideFolder(noisesFolder, relative);
    const std::string samplesFolder = noisesFolder.substr(0, noisesFolder.size() - kBelowSamples.size());
    // The two folder names go back in front, so "../../Packs/a/b/x.wav" becomes "Factory
    // Non-Tonal/Noises/../../Packs/a/b/x.wav": the two climbs cancel the two folders and end in
    // the samples folder. substr(1) drops the leading slash to keep the path relative.
    return resolveInsideFolder(samplesFolder, std::string(kBelowSamples.substr(1)) + "/" + relative);
}

// Longest noise sample read from a file or a state: ten minutes at 192 kHz.
constexpr int64_t kMaxNoiseFrames = int64_t(192000) * 600;

float cleanSample(float v)
{
    // The finite test is needed because clamp would pass a NaN through and turn an infinity into
    // full scale; both become silence here.
    return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
}

}  // namespace

NoiseOscState::NoiseOscState(int32_t slot)
    : VellModule(noiseOscParamSpecs().data(), &NoiseOscParamNames,
                 static_cast<int32_t>(noiseOscParamSpecs().size()), "NoiseOsc", slot)
{
    publish();
}

void NoiseOscState::resetToDefaults(uint8_t writer)
{
    VellModule::resetToDefaults(writer);
    display_.noiseType.store(int32_t(std::lround(param(kParamNoiseType).plain)));
}

// The stored value is compared before and after the base call, so the result tells whether the
// parameter really moved. The noise type is copied to display_ on every call, but changed_ is
// raised for it only on a real change.
bool NoiseOscState::setParamNormalized(int32_t index, double value, uint8_t writer)
{
    const double before = param(index).normalized;
    VellModule::setParamNormalized(index, value, writer);
    const bool changed = param(index).normalized != before;
    if (changed && index == kParamOneShot)
        rebuildTable();
    if (index == kParamNoiseType) {
        display_.noiseType.store(int32_t(std::lround(param(kParamNoiseType).plain)));
        if (changed)
            changed_.store(true);
    }
    return changed;
}

// The flag matters for samples that came from a file; toJson embeds the others whatever it says.
void NoiseOscState::setContentFlag(bool flag)
{
    embed_ = flag;
    display_.embedded.store(flag);
}

// Checks all arguments before writing, so a false result leaves the former sample intact. It does
// not set name_, path_, fromFile_ or embed_. Callers must run publish afterwards, because resizing
// can move the buffers whose addresses display_ holds.
bool NoiseOscState::storeSample(int channels, int64_t frames, const float* const* samples, double sampleRate)
{
    if (channels < 1 || channels > kMaxChannels || frames < 1 || frames > kMaxNoiseFrames || !samples)
        return false;
    for (int c = 0; c < channels; ++c)
        if (!samples[c])
            return false;
    std::vector<float>* targets[] = {&left_, &right_};
    for (int c = 0; c < kMaxChannels; ++c) {
        std::vector<float>& target = *targets[c];
        // A mono sample empties right_, so no second channel of the former sample stays behind.
        if (c >= channels) {
            target.clear();
            continue;
        }
        target.resize(size_t(frames));
        for (int64_t i = 0; i < frames; ++i)
            target[size_t(i)] = cleanSample(samples[c][i]);
    }
    channels_ = channels;
    frames_ = frames;
    // Playback covers the whole sample by default; callers with their own length or loop point
    // must set them after this call.
    length_ = frames;
    loopPoint_ = 0;
    detune_ = 0.0;
    oldPreset_ = false;
    // A sample at twice kReferenceRate gets a step of 2.0; a zero, negative or non-finite rate
    // falls back to 1.0.
    playbackStep_ = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate / kReferenceRate : 1.0;
    usesInput = false;
    rebuildTable();
    return true;
}

bool NoiseOscState::setSampleData(int channels, int64_t frames, const float* const* samples,
                                  int64_t loopStart, int64_t loopEnd, int64_t length, std::string_view name,
                                  bool resetParams, double sampleRate)
{
    if (!storeSample(channels, frames, samples, sampleRate))
        return false;
    const int64_t end = loopEnd > 0 ? std::min(loopEnd, frames) : frames;
    // The smallest limit wins: with 1000 frames, loopEnd 800 and length 900, length_ is 800, and a
    // loopStart of 900 is then pulled back to 799. storeSample has ensured at least one frame, so
    // the clamp range is never empty.
    length_ = length > 0 ? std::min({length, frames, end}) : end;
    loopPoint_ = std::clamp<int64_t>(loopStart, 0, length_ - 1);
    name_ = std::string(name.substr(0, vst3::utf8CutLength(name, 47)));
    path_.clear();
    // With no file to reload from, toJson will always write this audio into the state.
    fromFile_ = false;
    if (resetParams)
        resetToDefaults(0);
    publish();
    return true;
}

void NoiseOscState::clearSample()
{
    left_.clear();
    right_.clear();
    channels_ = 0;
    frames_ = length_ = loopPoint_ = 0;
    leftPyramid_ = OctavePyramid();
    rightPyramid_ = OctavePyramid();
    // Counted up after the pyramids are emptied; the release order lets a reader that acquires the
    // new count see them empty.
    generation_.fetch_add(1, std::memory_order_release);
    usesInput = false;
    path_.clear();
    name_.clear();
    fromFile_ = false;
    display_.missingPath.set({});
}

// Keeps the path of a file that did not load, so toJson still writes it and saving does not lose
// the reference. The fields are set after clearSample, which empties them; path must therefore not
// refer to path_ itself.
void NoiseOscState::keepMissingReference(const std::string& path)
{
    clearSample();
    path_ = path;
    const std::string name = getFileName(path, true);
    name_ = name.substr(0, vst3::utf8CutLength(name, 47));
    fromFile_ = true;
    display_.missing.store(1);
    display_.missingPath.set(path);
}

bool NoiseOscState::useAudioInput()
{
    if (!effectVariant)
        return false;
    clearSample();
    // Must follow clearSample, which switches the input off.
    usesInput = true;
    name_ = kAudioInName;
    publish();
    return true;
}

// Decodes into local buffers first, so a file that fails to open or read leaves the current sample
// in place and only raises the missing flag.
bool NoiseOscState::loadSampleFile(const std::string& path)
{
    SoundFile file;
    sound_file_open(file, path);
    bool ok = file.errorCode == 0 && (file.channelCount == 1 || file.channelCount == 2);
    std::vector<float> data[kMaxChannels];
    int64_t frames = 0;
    if (ok) {
        // sampleCount runs over all channels: 96000 samples in a stereo file are 48000 frames. The
        // count only sizes the buffers; the frames actually read decide the length.
        const int64_t claimed = file.channelCount > 0 ? file.sampleCount / file.channelCount : 0;
        const int64_t capacity = std::clamp<int64_t>(claimed, 1, kMaxNoiseFrames);
        float* outputs[kMaxChannels] = {};
        for (int c = 0; c < file.channelCount; ++c) {
            data[c].resize(size_t(capacity));
            outputs[c] = data[c].data();
        }
        frames = sound_file_read(file, capacity, outputs);
        ok = frames > 0;
    }
    const int channels = file.channelCount;
    const double rate = file.sampleRate;
    sound_file_close(file);
    if (!ok) {
        display_.missing.store(1);
        return false;
    }
    const float* channelData[kMaxChannels] = {data[0].data(), channels > 1 ? data[1].data() : nullptr};
    if (!storeSample(channels, frames, channelData, rate))
        return false;
    path_ = path;
    const std::string name = getFileName(path, true);
    name_ = name.substr(0, vst3::utf8CutLength(name, 47));
    fromFile_ = true;
    display_.missing.store(0);
    display_.missingPath.set({});
    publish();
    return true;
}

// The first source found wins: audio input, embedded audio, relative path, full path, and with
// none the sample is cleared. Malformed data returns early with the former sample kept, whereas a
// file that does not load replaces it with a missing reference and still reaches publish.
bool NoiseOscState::loadSampleFromJson(const nlohmann::json& node, bool effectState,
                                       int32_t norva1ChunkVersion)
{
    (void)norva1ChunkVersion;  // first-generation states carry their own keys, read below
    if (!node.is_object())
        return false;
    // A key of the wrong type counts as absent, which avoids the exception get_ref would throw.
    auto text = [&](const char* key) -> const std::string* {
        const auto it = node.find(key);
        return it != node.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const auto input = node.find("sampleFromAudioInput");
    const bool wantsInput = (input != node.end() && input->is_boolean() && input->get<bool>()) ||
                            (text("pathToNoiseSample") && *text("pathToNoiseSample") == kAudioInName);
    bool ok = true;
    if (wantsInput) {
        if (!effectState || !useAudioInput())
            return false;
    } else if (const auto embedded = node.find("embeddedNoiseData"); embedded != node.end()) {
        if (!embedded->is_array() || embedded->empty() || embedded->size() > size_t(kMaxChannels))
            return false;
        std::vector<float> data[kMaxChannels];
        for (size_t c = 0; c < embedded->size(); ++c) {
            const nlohmann::json& channel = (*embedded)[c];
            // Channels must be equally long, since storeSample reads the same number of frames
            // from each.
            if (!channel.is_array() || channel.empty() || (c > 0 && channel.size() != data[0].size()))
                return false;
            data[c].reserve(channel.size());
            for (const auto& v : channel) {
                if (!v.is_number())
                    return false;
                data[c].push_back(v.get<float>());
            }
        }
        const float* channels[kMaxChannels] = {data[0].data(), data[1].empty() ? nullptr : data[1].data()};
        const std::string* path = text("pathToNoiseSample");
        const std::string* relative = text("relativePathToNoiseSample");
        if (!storeSample(int(embedded->size()), int64_t(data[0].size()), channels, kReferenceRate))
            return false;
        path_ = relative ? resolveNoisePath(noisesFolder, *relative) : path ? *path : std::string();
        const std::string name = path_.empty() ? std::string() : getFileName(path_, true);
        name_ = name.substr(0, vst3::utf8CutLength(name, 47));
        fromFile_ = !path_.empty();
        // The audio came embedded, so it is embedded again on the next save even when a path is
        // known.
        embed_ = true;
    } else if (const std::string* relative = text("relativePathToNoiseSample")) {
        const std::string path = resolveNoisePath(noisesFolder, *relative);
        if (path.empty())
            return false;
        ok = loadSampleFile(path);
        if (!ok)
            keepMissingReference(path);
    } else if (const std::string* path = text("pathToNoiseSample")) {
        ok = loadSampleFile(*path);
        if (!ok)
            keepMissingReference(*path);
    } else {
        clearSample();
    }
    if (channels_ > 0) {
        // The length goes first because it bounds the loop point: with 1000 frames, a boundary64
        // of 5000 becomes 1000 and a loopback64 of 1000 becomes 999.
        if (const auto it = node.find("boundary64"); it != node.end() && it->is_number_integer())
            length_ = std::clamp<int64_t>(it->get<int64_t>(), 1, frames_);
        if (const auto it = node.find("loopback64"); it != node.end() && it->is_number_integer())
            loopPoint_ = std::clamp<int64_t>(it->get<int64_t>(), 0, length_ - 1);
        if (const auto it = node.find("detuneFactor"); it != node.end() && it->is_number())
            detune_ = it->get<double>();
        if (const auto it = node.find("oldNorva1Preset"); it != node.end() && it->is_boolean())
            oldPreset_ = it->get<bool>();
    }
    publish();
    return ok;
}

// Gives the audio size in bytes, 2 x 48000 x 4 = 384000 for 48000 stereo frames, and whether
// toJson would embed it.
std::pair<int64_t, bool> NoiseOscState::embedInfo() const
{
    if (channels_ == 0 || usesInput)
        return {0, false};
    return {int64_t(channels_) * frames_ * int64_t(sizeof(float)), embed_ || !fromFile_};
}

bool NoiseOscState::consolidateContent()
{
    if (path_.empty() || !fromFile_ || channels_ == 0 || usesInput)
        return false;
    const std::string copy = copyFileIntoUserFolder(path_, noisesFolder);
    if (copy.empty())
        return false;
    path_ = copy;
    // The path now names the copy, so the state no longer needs the audio; the loaded samples stay
    // as they are.
    embed_ = false;
    publish();
    return true;
}

void NoiseOscState::rebuildTable()
{
    const int n = int(std::min<int64_t>(frames_, INT32_MAX));
    // An absent channel is built with a count of zero, so its pyramid does not keep the former
    // sample.
    buildOctavePyramid(builder_, leftPyramid_, channels_ > 0 ? n : 0, left_.data(), false, 1.0f);
    buildOctavePyramid(builder_, rightPyramid_, channels_ > 1 ? n : 0, right_.data(), false, 1.0f);
    generation_.fetch_add(1, std::memory_order_release);
    changed_.store(true);
}

void NoiseOscState::publish()
{
    display_.name.set(name_);
    display_.path.set(path_);
    display_.canEmbed.store(fromFile_);
    display_.embedded.store(embed_);
    display_.custom.store(channels_ > 0 && !fromFile_);
    display_.dataSize.store(uint64_t(channels_) * uint64_t(frames_) * sizeof(float));
    display_.channel1.store(channels_ > 0 ? left_.data() : nullptr);
    display_.channel2.store(channels_ > 1 ? right_.data() : nullptr);
    display_.frameCount.store(frames_);
    // Raised last, so whoever sees the flag finds the fields above already updated.
    changed_.store(true);
}

void NoiseOscState::toJson(nlohmann::json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    nlohmann::json& node =
        parent[omitIndex ? std::string(typeName) : typeName + std::to_string(instanceIndex)];
    if (usesInput) {
        node["pathToNoiseSample"] = kAudioInName;
        return;
    }
    if (channels_ == 0 && path_.empty())
        return;
    if (!path_.empty()) {
        const std::string relative = relativeInsideFolder(noisesFolder, path_);
        if (!relative.empty())
            node["relativePathToNoiseSample"] = relative;
        else
            node["pathToNoiseSample"] = path_;
    }
    if (channels_ > 0 && (embed_ || !fromFile_)) {
        nlohmann::json channels = nlohmann::json::array();
        for (int c = 0; c < channels_; ++c) {
            const std::vector<float>& data = c == 0 ? left_ : right_;
            channels.push_back(nlohmann::json(std::vector<float>(data.begin(), data.begin() + frames_)));
        }
        node["embeddedNoiseData"] = std::move(channels);
    }
    if (channels_ > 0) {
        // Markers are written only when they differ from what storeSample sets, so a key left out
        // restores the same value.
        if (length_ != frames_)
            node["boundary64"] = length_;
        if (loopPoint_ != 0)
            node["loopback64"] = loopPoint_;
        if (detune_ != 0.0)
            node["detuneFactor"] = detune_;
        if (oldPreset_)
            node["oldNorva1Preset"] = true;
    }
}

bool NoiseOscState::fromJson(const nlohmann::json& parent)
{
    const bool paramsRead = VellModule::fromJson(parent);
    const nlohmann::json& node = findJsonNode(parent);
    if (!node.is_object())
        return false;
    // The sample load stands first in the condition, so it runs even when the parameters could not
    // be read.
    return loadSampleFromJson(node, effectVariant, -1) && paramsRead;
}
