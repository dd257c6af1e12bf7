// Temporary WAV files of embedded audio: their names, their content as sox reads it, refused
// audio, and nothing left behind.
#include "source/Modules/AudioFile/TempWavFile.h"
#include "support/CommandOutput.h"
#include "support/Soxi.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testsupport::soxi;

// Both slash and backslash separate components. Another extension stays in front of the added one,
// while Pad.WAV and Pad.wave are left as they are.
TEST(TempWavFile, NamesKeepTheLastComponentAndEndInWav)
{
    const struct
    {
        const char* given;
        const char* file;
    } cases[] = {
        {"C:\\x\\Pad.flac", "Pad.flac.wav"},
        {"a/b/Pad", "Pad.wav"},
        {"Pad.WAV", "Pad.WAV"},
        {"Pad.wa", "Pad.wa.wav"},
        {"Pad.wave", "Pad.wave"},
        {"", ".wav"},
    };
    for (const auto& c : cases) {
        TempWavFile file(c.given);
        EXPECT_EQ(std::filesystem::path(file.path()).filename().string(), c.file) << c.given;
        // Nothing has been written yet, so the constructor itself must have made the folder.
        EXPECT_TRUE(std::filesystem::is_directory(file.folder())) << c.given;
        EXPECT_NE(file.folder().find("pack.build."), std::string::npos);
        // The user's alone, whatever the umask.
        EXPECT_EQ(std::filesystem::status(file.folder()).permissions(), std::filesystem::perms::owner_all)
            << c.given;
    }
    // Equal names must not collide while both objects live, so each gets a folder of its own.
    TempWavFile a("x"), b("x");
    EXPECT_NE(a.folder(), b.folder());
}

TEST(TempWavFile, WritesEmbeddedAudioAndCleansUp)
{
    // Copied out of the inner block because the object is gone by the time the removal is checked.
    std::string path, folder;
    {
        TempWavFile file("Pad");
        std::vector<float> left(1000), right(1000);
        for (size_t i = 0; i < left.size(); ++i) {
            left[i] = float(i) / 1000.0f;
            // The mirrored channel makes a left and right swap visible by its sign.
            right[i] = -left[i];
        }
        file.writeEmbeddedAudio(nlohmann::json::array({left, right}), 48000);
        path = file.path();
        folder = file.folder();
        EXPECT_EQ(soxi("-c", path), "2");
        EXPECT_EQ(soxi("-s", path), "1000");
        EXPECT_EQ(soxi("-r", path), "48000");
        EXPECT_EQ(soxi("-e", path), "Floating Point PCM");
        EXPECT_EQ(soxi("-b", path), "32");
        // The last sample of the right channel comes back exactly.
        const std::string last =
            testsupport::commandOutput("sox '" + path + "' -t f32 - trim 999s 2>/dev/null | od -An -f");
        EXPECT_NE(last.find("-0.999"), std::string::npos) << last;

        // In order: an object, a string, null, no channels, a channel without samples, channels of
        // unequal length, a sample that is not a number, and three channels.
        const nlohmann::json refused[] = {
            nlohmann::json::object(),
            "audio",
            nullptr,
            nlohmann::json::array(),
            nlohmann::json::array({nlohmann::json::array()}),
            nlohmann::json::array({std::vector<float>{0.1f, 0.2f}, std::vector<float>{0.1f}}),
            nlohmann::json::array({nlohmann::json::array({0.1, "x"})}),
            nlohmann::json::array(
                {std::vector<float>{0.1f}, std::vector<float>{0.1f}, std::vector<float>{0.1f}}),
        };
        for (const nlohmann::json& audio : refused) {
            try {
                file.writeEmbeddedAudio(audio, 44100);
                ADD_FAILURE() << audio.dump();
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "invalid embedded audio data") << audio.dump();
            }
        }
    }
    // Leaving the block destroyed the object, which must remove both file and folder even after
    // the refused calls.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
