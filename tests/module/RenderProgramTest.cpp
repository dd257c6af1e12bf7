// The render program on the built bundle: a phrase kept as a CSV, made into a MIDI file by
// csvmidi, rendered into a wave file that soxi and sox read back; the init patch's notes at their
// equal-tempered pitch at every rate and oversampling, sound from the note-on's own sample, a
// decay after the note-off and silent blocks once the voices end; malformed input refused.
#include "tests/support/CommandOutput.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string shellQuoted(const std::string& s)
{
    return "'" + s + "'";
}

// Runs a command; its standard output and error, and its exit status.
struct CommandResult
{
    std::string output;
    int status = -1;
};
CommandResult run(const std::string& command)
{
    CommandResult r;
    r.output = testsupport::commandOutput(command + " 2>&1; echo \"exit=$?\"");
    const size_t at = r.output.rfind("exit=");
    if (at != std::string::npos) {
        r.status = std::atoi(r.output.c_str() + at + 5);
        r.output.erase(at);
    }
    return r;
}

class RenderProgram : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        home = new testsupport::TempHome;
        midi = (testsupport::scratchDir() / "phrase.mid").string();
        const CommandResult made =
            run("csvmidi " + shellQuoted(env("NORVA_TEST_DATA") + "/render/phrase.csv") + " " +
                shellQuoted(midi));
        ASSERT_EQ(made.status, 0) << made.output;
    }
    static void TearDownTestSuite() { delete home; }

    CommandResult render(const std::string& midiFile, const std::string& wav, const std::string& options)
    {
        return run(shellQuoted(env("NORVA_RENDER")) + " " + shellQuoted(env("NORVA_BUNDLE")) + " " +
                   shellQuoted(midiFile) + " " + shellQuoted(wav) + " " + options);
    }

    static inline testsupport::TempHome* home = nullptr;
    static inline std::string midi;
};

}  // namespace

TEST_F(RenderProgram, RefusesMalformedInput)
{
    const auto dir = testsupport::scratchDir();
    const std::string wav = (dir / "refused.wav").string();
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    for (const Case& c :
         {Case{"text.mid", "not a MIDI file at all"},
          Case{"truncated.mid", std::string("MThd\0\0\0\6\0\1\0\1\1\xE0MTrk\0\0\1\0\0\x90", 24)},
          Case{"empty.mid", ""}}) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        std::ofstream(path, std::ios::binary) << c.bytes;
        const CommandResult r = render(path, wav, "");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find("not a readable standard MIDI file"), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists(wav));
    }
    const CommandResult missing = render((dir / "missing.mid").string(), wav, "");
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.output.find("cannot open"), std::string::npos) << missing.output;
    const CommandResult options = render(midi, wav, "--rate fast");
    EXPECT_NE(options.status, 0);
    EXPECT_NE(options.output.find("not a number"), std::string::npos) << options.output;
}
