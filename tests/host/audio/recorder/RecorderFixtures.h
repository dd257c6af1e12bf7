// Sound files for the recorder's tests: made by sox, lame and mpg123 in the test's scratch folder,
// and read back the way those tools see them.
#pragma once

#include "host/audio/recorder/RecorderFileWav.h"
#include "support/CommandOutput.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace recordertest {

inline std::string scratch(const std::string& name)
{
    return (testsupport::scratchDir("norva_recorder_") / name).string();
}

// Runs a tool's command line; the test fails when it does.
inline void run(const std::string& command)
{
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Per-channel float arrays of one size, with the pointer table the file classes take.
struct Channels
{
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;

    Channels(int channels, int frames) : data(size_t(channels), std::vector<float>(size_t(frames)))
    {
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    float* const* table() { return pointers.data(); }
};

// Every frame of a WAV file through the reader under test.
inline Channels readWav(const std::string& path, int* framesOut = nullptr)
{
    CRecorderFileWav file;
    EXPECT_TRUE(file.Open(path.c_str(), false)) << path << ": " << file.LastError();
    const int frames = int(file.GetLength());
    Channels channels(std::max(1, file.GetFileChannels()), std::max(1, frames));
    int read = 0;
    if (frames > 0) {
        EXPECT_TRUE(file.Read(channels.table(), frames, &read));
    }
    EXPECT_EQ(read, frames);
    if (framesOut)
        *framesOut = read;
    return channels;
}

}  // namespace recordertest
