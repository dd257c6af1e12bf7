// A WAV file of its own in a fresh folder under the user's temporary folder, for audio that a
// preset carries inside itself and that a pack needs as a file. The folder is the user's alone
// (mode 0700); the file and its folder are deleted when the object goes.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

class TempWavFile
{
public:
    // Keeps the last component of name, with ".wav" appended unless it ends in a ".wav"
    // extension (any case). Throws std::runtime_error "could not create temporary directory".
    explicit TempWavFile(const std::string& name);
    ~TempWavFile();
    TempWavFile(const TempWavFile&) = delete;
    TempWavFile& operator=(const TempWavFile&) = delete;

    // audio: an array of channels, each an array of numbers (1 or 2 channels of equal length,
    // at least one frame). Writes 32-bit float samples at sampleRate. Throws std::runtime_error
    // "invalid embedded audio data" for any other audio, "could not create temporary wav file"
    // when the writer fails.
    void writeEmbeddedAudio(const nlohmann::json& audio, int32_t sampleRate);

    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;  // ends with '/'
    std::string path_;
};
