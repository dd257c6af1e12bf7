// The render program on the built bundle: a phrase kept as a CSV, made into a
// MIDI file by csvmidi, rendered into a wave file that soxi and sox read back;
// the init patch's notes at their equal-tempered pitch at every rate and
// oversampling, sound from the note-on's own sample, a decay after the note-off
// and silent blocks once the voices end; malformed input refused.
#include "tests/support/CommandOutput.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TempHome.h"
#include "tests/support/ZeroCrossingPitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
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

// A value printed as "<key> <value>" on a line of its own.
long long printed(const std::string& output, const std::string& key)
{
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(key + " ", 0) == 0)
            return std::atoll(line.c_str() + key.size() + 1);
    return -999;
}

struct Stereo
{
    std::vector<float> left, right;
};

// The wave file's samples as sox reads them.
Stereo readWave(const std::string& wav)
{
    const std::string raw = wav + ".raw";
    Stereo s;
    if (run("sox " + shellQuoted(wav) + " -t raw -e floating-point -b 32 -L " + shellQuoted(raw)).status != 0)
        return s;
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frames = bytes.size() / 8;
    s.left.resize(frames);
    s.right.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        std::memcpy(&s.left[i], bytes.data() + 8 * i, 4);
        std::memcpy(&s.right[i], bytes.data() + 8 * i + 4, 4);
    }
    return s;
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

// The phrase: four notes of 0.5 s from 100 ticks (at 120 beats per minute and
// 480 ticks per beat), 0.25 s apart.
struct PhraseNote
{
    int pitch;
    double on;
    double off;
};
constexpr double kTick = 0.5 / 480.0;
const PhraseNote kPhrase[] = {{57, 100 * kTick, 580 * kTick},
                              {60, 820 * kTick, 1300 * kTick},
                              {64, 1540 * kTick, 2020 * kTick},
                              {69, 2260 * kTick, 2740 * kTick}};

}  // namespace

TEST_F(RenderProgram, InitPatchPlaysEqualTemperedNotesAtEveryRateAndOversampling)
{
    struct Case
    {
        int rate;
        const char* oversampling;
    };
    std::vector<Case> cases;
    for (int rate : {44100, 48000, 96000})
        for (const char* mode : {"good", "high", "ultra"})
            cases.push_back({rate, mode});
    cases.push_back({32000, "high"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " " + c.oversampling);
        const std::string wav =
            (testsupport::scratchDir() / ("phrase-" + std::to_string(c.rate) + c.oversampling + ".wav"))
                .string();
        const CommandResult r = render(midi, wav,
                                       "--rate " + std::to_string(c.rate) + " --block 128 --oversampling " +
                                           c.oversampling + " --tail 1.5");
        ASSERT_EQ(r.status, 0) << r.output;

        // The file as soxi sees it: the rate, two channels, 32-bit float, every
        // frame.
        const long long frames = printed(r.output, "frames");
        EXPECT_EQ(testsupport::commandOutput("soxi -r " + shellQuoted(wav) + " 2>/dev/null"),
                  std::to_string(c.rate) + "\n");
        EXPECT_EQ(testsupport::commandOutput("soxi -c " + shellQuoted(wav) + " 2>/dev/null"), "2\n");
        EXPECT_EQ(testsupport::commandOutput("soxi -s " + shellQuoted(wav) + " 2>/dev/null"),
                  std::to_string(frames) + "\n");
        EXPECT_EQ(testsupport::commandOutput("soxi -e " + shellQuoted(wav) + " 2>/dev/null"),
                  "Floating Point PCM\n");
        const long long expectedFrames =
            std::llround(kPhrase[3].off * c.rate) + std::llround(1.5 * c.rate) + 1;
        EXPECT_EQ(frames, expectedFrames);

        const Stereo s = readWave(wav);
        ASSERT_EQ(static_cast<long long>(s.left.size()), frames);
        for (const PhraseNote& note : kPhrase) {
            const auto on = static_cast<int64_t>(std::llround(note.on * c.rate));
            const auto off = static_cast<int64_t>(std::llround(note.off * c.rate));
            const double expected = 440.0 * std::exp2((note.pitch - 69) / 12.0);
            const double measured =
                testsupport::zeroCrossingFrequency(s.left, s.right, on + (off - on) / 5, off, c.rate);
            EXPECT_NEAR(1200.0 * std::log2(measured / expected), 0.0, 1.0) << "note " << note.pitch;
        }

        // Sound from the first note-on's own sample (not its block's start), not
        // before.
        const auto firstOn = static_cast<size_t>(std::llround(kPhrase[0].on * c.rate));
        ASSERT_NE(firstOn % 128, 0u);
        for (size_t i = 0; i < firstOn; ++i)
            ASSERT_EQ(s.left[i], 0.0f) << i;
        double onset = 0.0;
        for (size_t i = firstOn; i < firstOn + 16; ++i)
            onset = std::max(onset, std::fabs(double(s.left[i])));
        EXPECT_GT(onset, 0.0);

        // After the last note-off the level falls, and the blocks end silent.
        const auto lastOff = static_cast<size_t>(std::llround(kPhrase[3].off * c.rate));
        const auto rms = [&](size_t from, size_t count) {
            double sum = 0.0;
            for (size_t i = from; i < from + count; ++i)
                sum += double(s.left[i]) * s.left[i];
            return std::sqrt(sum / double(count));
        };
        const size_t window = static_cast<size_t>(c.rate / 50);
        EXPECT_GT(rms(lastOff - window, window), 0.01);
        EXPECT_LT(rms(lastOff + window, window), rms(lastOff - window, window));
        const long long silentFrom = printed(r.output, "silent-from");
        EXPECT_GT(silentFrom, static_cast<long long>(lastOff));
        EXPECT_LT(silentFrom, frames - 128);
    }
}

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
    for (const auto& [option, message] :
         {std::pair{"--rate fast", "not a number"}, std::pair{"--global 3", "--global takes INDEX=VALUE"},
          std::pair{"--global 3=1.5", "--global takes INDEX=VALUE"},
          std::pair{"--global =0.5", "--global takes INDEX=VALUE"}}) {
        const CommandResult r = render(midi, wav, option);
        EXPECT_NE(r.status, 0) << option;
        EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
    }
}

// Mono legato with "Porta Time" at 0.5 (8 × 0.5⁵ = 0.25 s): the second note glides from the
// first note's pitch to its own along equal steps in semitones, then stays there.
TEST_F(RenderProgram, LegatoPairGlidesOverThePortamentoTime)
{
    const auto dir = testsupport::scratchDir();
    const std::string glideMidi = (dir / "glide.mid").string();
    const CommandResult made = run("csvmidi " + shellQuoted(env("NORVA_TEST_DATA") + "/render/glide.csv") +
                                   " " + shellQuoted(glideMidi));
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string wav = (dir / "glide.wav").string();
    // Global parameters: 3 "Porta Time", 10 "Mono Toggle", 11 "Legato".
    const CommandResult r =
        render(glideMidi, wav, "--rate 48000 --tail 0.2 --global 3=0.5 --global 10=1 --global 11=1");
    ASSERT_EQ(r.status, 0) << r.output;
    const Stereo s = readWave(wav);
    ASSERT_GT(s.left.size(), size_t(72000));
    const double rate = 48000.0;
    const auto pitchAt = [&](double from, double to) {
        const double hz = testsupport::zeroCrossingFrequency(s.left, s.right, std::llround(from * rate),
                                                             std::llround(to * rate), rate);
        return hz > 0.0 ? 69.0 + 12.0 * std::log2(hz / 440.0) : -1.0;
    };
    // Before the second note and once the glide has ended: the notes themselves.
    EXPECT_NEAR(pitchAt(0.1, 0.45), 57.0, 0.01);
    EXPECT_NEAR(pitchAt(0.8, 1.45), 69.0, 0.01);
    // During the glide: the straight line from 57 to 69 over 0.25 s, rising all the way.
    double previous = 57.0;
    for (double t : {0.53, 0.56, 0.6, 0.625, 0.65, 0.69, 0.72}) {
        const double expected = 57.0 + 12.0 * (t - 0.5) / 0.25;
        const double measured = pitchAt(t - 0.01, t + 0.01);
        EXPECT_NEAR(measured, expected, 0.15) << "at " << t << " s";
        EXPECT_GT(measured, previous) << "at " << t << " s";
        previous = measured;
    }
}
