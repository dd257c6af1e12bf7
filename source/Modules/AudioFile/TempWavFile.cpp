/*
 * Turns audio held as JSON sample arrays into a WAV file inside a newly made folder. The
 * constructor settles the folder and the path but writes no file; writeEmbeddedAudio checks the
 * whole array before it calls the WAV writer, so rejected audio leaves the disk untouched. The
 * destructor undoes both steps and drops any error it meets.
 */
#include "source/Modules/AudioFile/TempWavFile.h"

#include "source/Core/Files/Files.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kFolderPrefix = "com.vell.norva2.pack.build.";
// Limits the accepted channels and also sizes the pointer array handed to the writer, so the two
// cannot drift apart.
constexpr int kMaxChannels = 2;

std::string wavFileName(const std::string& name)
{
    const size_t slash = name.find_last_of("/\\");
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = file.rfind('.');
    // Three characters must follow the last dot before the loop may read them; "kick.WAV" stays as
    // it is, "kick.aif" becomes "kick.aif.wav".
    bool isWav = dot != std::string::npos && file.size() - dot - 1 >= 3;
    for (size_t i = 0; isWav && i < 3; ++i)
        isWav = std::tolower(static_cast<unsigned char>(file[dot + 1 + i])) == "wav"[i];
    if (!isWav)
        file += ".wav";
    return file;
}

}  // namespace

TempWavFile::TempWavFile(const std::string& name)
{
    const std::string file = wavFileName(name);
    static thread_local std::mt19937 random{std::random_device{}()};
    // The folder's name joins the time and a random number; a taken name draws again.
    for (int attempt = 0; attempt < 16 && folder_.empty(); ++attempt) {
        const std::string folder = getTempDirectory() + kFolderPrefix + std::to_string(std::time(nullptr)) +
                                   "." + std::to_string(random() & 0x7fffffffu) + "/";
        std::error_code error;
        // mkdir makes a single level, so the parent has to exist first; a failure here shows up as
        // a failed mkdir below.
        std::filesystem::create_directories(getTempDirectory(), error);
        // Made here, new and readable by the user alone: the audio of a preset is nobody else's.
        if (::mkdir(folder.c_str(), 0700) == 0)
            folder_ = folder;
    }
    if (folder_.empty())
        throw std::runtime_error("could not create temporary directory");
    path_ = folder_ + file;
}

TempWavFile::~TempWavFile()
{
    std::error_code error;
    // The file goes first because remove deletes a folder only when it is empty; a file that was
    // never written is no error.
    std::filesystem::remove(path_, error);
    std::filesystem::remove(folder_, error);
}

void TempWavFile::writeEmbeddedAudio(const nlohmann::json& audio, int32_t sampleRate)
{
    const auto invalid = [] { return std::runtime_error("invalid embedded audio data"); };
    if (!audio.is_array() || audio.empty() || audio.size() > kMaxChannels || sampleRate <= 0)
        throw invalid();
    std::vector<std::vector<float>> channels;
    for (const nlohmann::json& channel : audio) {
        // The first channel sets the length that a later one must match.
        if (!channel.is_array() || channel.empty() ||
            (!channels.empty() && channel.size() != channels[0].size()))
            throw invalid();
        std::vector<float>& samples = channels.emplace_back();
        samples.reserve(channel.size());
        for (const nlohmann::json& value : channel) {
            if (!value.is_number())
                throw invalid();
            samples.push_back(value.get<float>());
        }
    }
    // With one channel the second pointer stays null.
    const float* pointers[kMaxChannels] = {};
    for (size_t c = 0; c < channels.size(); ++c)
        pointers[c] = channels[c].data();
    if (mus_write(path_, sampleRate, int(channels.size()), kSampleFloat32LE, kHeaderRiff, pointers,
                  int64_t(channels[0].size()), nullptr, nullptr, 0) != 0)
        throw std::runtime_error("could not create temporary wav file");
}
