// The keyboard bar of the program's main window as a musician plays it: its keys across the
// frame's width, a mouse click on a key and the captured computer keyboard (F11) each play the
// instrument, and the host's own recorder keeps the notes at the device's rate and pitch.
#include "LumohostProgramRun.h"
#include "support/PhasePitch.h"
#include "support/SoxRead.h"
#include "support/Soxi.h"
#include "support/ZeroCrossingPitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace lumohostkeyboardbar {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The white keys in a row of the window: runs of white pixels, each at least 8 wide, between the
// lines that part them.
struct KeyRow
{
    int y = -1;
    int keys = 0;
    int left = 0, right = 0;  // the first white key's left edge, the last one's right edge
};

KeyRow whiteKeysAt(const lumohostrun::WindowImage& image, int y)
{
    KeyRow row;
    row.y = y;
    int run = 0;
    for (int x = 0; x <= image.width; ++x) {
        if (x < image.width && image.at(x, y) == 0xFFFFFF) {
            ++run;
            continue;
        }
        if (run >= 8) {
            if (row.keys++ == 0)
                row.left = x - run;
            row.right = x;
        }
        run = 0;
    }
    return row;
}

// The lowest row of the window that crosses the most white keys: the lower part of the keyboard,
// where no black key lies.
KeyRow keyboardRow(const lumohostrun::WindowImage& image)
{
    KeyRow best;
    for (int y = image.height - 1; y >= image.height / 2; --y)
        if (const KeyRow row = whiteKeysAt(image, y); row.keys > best.keys)
            best = row;
    return best;
}

// The frames of the first sound at or after `from` and of the silence after it (at most `end`).
struct Note
{
    int64_t begin = 0, end = 0;
};

Note noteFrom(const testsupport::SoxStereo& sound, int64_t from, int rate)
{
    const auto size = static_cast<int64_t>(sound.left.size());
    Note note;
    note.begin = from;
    while (note.begin < size && std::abs(sound.left[size_t(note.begin)]) < 0.01f)
        ++note.begin;
    // The note ends where a tenth of a second passes below the level.
    int64_t quiet = 0;
    note.end = note.begin;
    while (note.end < size && quiet < rate / 10) {
        quiet = std::abs(sound.left[size_t(note.end)]) < 0.002f ? quiet + 1 : 0;
        ++note.end;
    }
    note.end -= quiet;
    return note;
}

double pitchOf(const testsupport::SoxStereo& sound, const Note& note, int rate)
{
    const int64_t begin = note.begin + rate / 5;
    const int64_t end = note.end - rate / 20;
    std::vector<float> mono(sound.left.size());
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = sound.left[i] + sound.right[i];
    const double guess = testsupport::zeroCrossingFrequency(sound.left, sound.right, begin, end, rate);
    return guess > 0 ? testsupport::phaseFrequency(mono, begin, end, guess, rate) : 0.0;
}

double centsFrom(double frequency, double reference)
{
    return 1200.0 * std::log2(frequency / reference);
}

}  // namespace lumohostkeyboardbar

using LumohostKeyboardBar = lumohostrun::ProgramRun;

TEST_F(LumohostKeyboardBar, KeysPlayByMouseAndCapturedKeysIntoARecordingAtTheDevicesRate)
{
    using namespace std::chrono_literals;
    namespace fs = std::filesystem;
    namespace run = lumohostrun;
    // The optimised program plays on a dummy JACK server at 48 kHz; the sanitizers' program is too
    // slow for the server's cycles and runs its engine at 48 kHz from its own block clock.
#if defined(__SANITIZE_ADDRESS__)
    seed("SampleRate=48000\nWaveOutBufSize=256\n");
    auto program = start({"-noaudio", "-nomidi"}, "keys.txt");
#else
    testsupport::JackServer server(home_.path(), "norva_lumohost_kbd_");
    if (!server.Running())
        GTEST_SKIP() << "jackd does not start here: " << server.Log();
    ::setenv("JACK_DEFAULT_SERVER", server.Name().c_str(), 1);
    seed("WaveOut=JACK: " + server.Name() + "\nSampleRate=48000\nWaveOutBufSize=256\n");
    auto program = start({"-nomidi"}, "keys.txt");
    ::unsetenv("JACK_DEFAULT_SERVER");
#endif
    const std::string window = run::waitForWindow(run::kMainTitle);
    ASSERT_FALSE(window.empty()) << program->Output();
    ASSERT_TRUE(run::waitForEditor(window)) << program->Output();

    // The keys fill the frame's width: 61 keys from C, 36 white ones, beside the two wheels.
    lumohostrun::WindowImage image;
    lumohostkeyboardbar::KeyRow keys;
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            image = run::captureWindow(window);
            keys = lumohostkeyboardbar::keyboardRow(image);
            return keys.keys == 36;
        },
        10s))
        << keys.keys << " white keys";
    EXPECT_GE(keys.right, image.width - 4) << "window " << image.width;
    EXPECT_LT(keys.left, image.width / 5);
    const run::Geometry frame = run::windowGeometry(window);

    // Engine > Recorder > Record, the second item the menu offers without a player file (Alt+N is
    // the next program's key).
    run::menuKeys(window, "alt+f Right Right o Down Return");
    std::this_thread::sleep_for(500ms);
    // A white key held with the mouse, two thirds along the keyboard.
    const int x = frame.x + keys.left + (keys.right - keys.left) * 2 / 3;
    const int y = frame.y + keys.y;
    testsupport::commandOutput("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                               " mousedown 1 sleep 1 mouseup 1 2>/dev/null");
    std::this_thread::sleep_for(800ms);
    // F11 captures the computer keyboard: "y" of the upper row plays A4.
    run::menuKeys(window, "F11");
    testsupport::commandOutput("xdotool keydown y sleep 1 keyup y 2>/dev/null");
    std::this_thread::sleep_for(800ms);
    // F11 again gives the keys back to the menus. Stop: keep the recording, under a name of the
    // test's folder.
    run::menuKeys(window, "F11 alt+f Right Right o Return");
    const std::string question = run::waitForWindow("^LumoHost$", 20s);
    ASSERT_FALSE(question.empty()) << program->Output();
    testsupport::commandOutput("xdotool windowfocus --sync " + question + " 2>/dev/null; xdotool key Return");
    const std::string saveDialog = run::waitForWindow("^Save As$", 20s);
    ASSERT_FALSE(saveDialog.empty()) << program->Output();
    const fs::path take = home_.path() / "take.wav";
    testsupport::commandOutput("xdotool windowfocus --sync " + saveDialog +
                               " 2>/dev/null; xdotool key ctrl+a; xdotool type --delay 20 '" + take.string() +
                               "'; xdotool key Return");
    EXPECT_TRUE(testsupport::waitFor([&] { return fs::exists(take); }, 20s)) << program->Output();
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitForExit(30s), 0) << program->Output();
    EXPECT_NE(stored().find("CaptureKeyboard = 0"), std::string::npos) << stored();
    ASSERT_TRUE(fs::exists(take));

    // The recording carries the device's rate; both notes sound at equal-tempered pitches, the
    // captured "y" at A4.
    const std::string wav = take.string();
    ASSERT_EQ(testsupport::soxi("-r", wav), "48000");
    const testsupport::SoxStereo sound = testsupport::soxStereoSamples(wav);
    const lumohostkeyboardbar::Note clicked = lumohostkeyboardbar::noteFrom(sound, 0, 48000);
    const lumohostkeyboardbar::Note typed = lumohostkeyboardbar::noteFrom(sound, clicked.end, 48000);
    ASSERT_GT(clicked.end - clicked.begin, 48000 / 2) << clicked.begin << " " << clicked.end;
    ASSERT_GT(typed.end - typed.begin, 48000 / 2) << typed.begin << " " << typed.end;
    const double clickedPitch = lumohostkeyboardbar::pitchOf(sound, clicked, 48000);
    const double clickedCents = lumohostkeyboardbar::centsFrom(clickedPitch, 440.0);
    EXPECT_NEAR(clickedCents, std::round(clickedCents / 100) * 100, 1.0) << clickedPitch << " Hz";
    EXPECT_NEAR(lumohostkeyboardbar::centsFrom(lumohostkeyboardbar::pitchOf(sound, typed, 48000), 440.0), 0.0,
                1.0);
}
