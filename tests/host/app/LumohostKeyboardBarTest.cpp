// The keyboard bar of the program's main window as a musician plays it, with the test module's
// small editor and with the product's own editor in the frame: its keys across the frame's width, a
// mouse click on a key and the captured computer keyboard (F11) each play the instrument, and the
// host's own recorder keeps the notes at the device's rate and pitch.
#include "LumohostProgramRun.h"
#include "LumohostTake.h"
#include "support/Soxi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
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

// The product's bundle with a content folder as its installer makes it (the folders it asks for
// and the built skin), so that its editor opens on its main page.
lumohostrun::Instrument norvaInstrument()
{
    return {NORVA_BUNDLE_DIR, "Norva2", "{4B545257-6A67-6841-6C6F-736B20370000}",
            "Norva 2 Program 0: ", [](const fs::path& home) {
                const fs::path content = home / "Documents" / "Vell" / "Norva 2 Presets";
                for (const char* folder : {"Presets/User", "Samples", "Multisamples", "Tables", "System"})
                    fs::create_directories(content / folder);
                fs::create_directories(content / "Skins");
                fs::copy(NORVA_SKIN_DIR, content / "Skins" / "Default", fs::copy_options::recursive);
            }};
}

struct BarCase
{
    const char* label;
    lumohostrun::Instrument (*instrument)();
};

void PrintTo(const BarCase& barCase, std::ostream* out)
{
    *out << barCase.label;
}

const BarCase kBarCases[] = {
    {"TestInstrument", lumohostrun::toneInstrument},
    {"Norva2", norvaInstrument},
};

}  // namespace lumohostkeyboardbar

class LumohostKeyboardBar : public lumohostrun::ProgramRun,
                            public ::testing::WithParamInterface<lumohostkeyboardbar::BarCase>
{
protected:
    void SetUp() override { install(GetParam().instrument()); }

    // The optimised program plays on a dummy JACK server at 48 kHz; the sanitizers' program is too
    // slow for the server's cycles and runs its engine at 48 kHz from its own block clock. The
    // server's log when it does not start, else empty.
    std::string startPlaying(const std::string& log)
    {
#if defined(__SANITIZE_ADDRESS__)
        seed("SampleRate=48000\nWaveOutBufSize=256\n");
        program_ = start({"-noaudio", "-nomidi"}, log);
#else
        server_ = std::make_unique<testsupport::JackServer>(home_.path(), "norva_lumohost_kbd_");
        if (!server_->Running())
            return "jackd does not start here: " + server_->Log();
        ::setenv("JACK_DEFAULT_SERVER", server_->Name().c_str(), 1);
        seed("WaveOut=JACK: " + server_->Name() + "\nSampleRate=48000\nWaveOutBufSize=256\n");
        program_ = start({"-nomidi"}, log);
        ::unsetenv("JACK_DEFAULT_SERVER");
#endif
        return {};
    }

    std::unique_ptr<testsupport::JackServer> server_;
    std::unique_ptr<testsupport::Child> program_;
};

INSTANTIATE_TEST_SUITE_P(WithEitherEditor, LumohostKeyboardBar,
                         ::testing::ValuesIn(lumohostkeyboardbar::kBarCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(LumohostKeyboardBar, KeysPlayByMouseAndCapturedKeysIntoARecordingAtTheDevicesRate)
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
    const std::string window = run::waitForWindow(instrument_.title);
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

    lumohosttake::startRecording(window);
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
    run::menuKeys(window, "F11");
    const fs::path take = home_.path() / "take.wav";
    EXPECT_TRUE(lumohosttake::stopAndSave(window, take)) << program->Output();
    program->Signal(SIGTERM);
    EXPECT_EQ(program->WaitForExit(30s), 0) << program->Output();
    EXPECT_NE(stored().find("CaptureKeyboard = 0"), std::string::npos) << stored();
    ASSERT_TRUE(fs::exists(take));

    // The recording carries the device's rate; both notes sound at equal-tempered pitches, the
    // captured "y" at A4.
    const std::string wav = take.string();
    ASSERT_EQ(testsupport::soxi("-r", wav), "48000");
    const testsupport::SoxStereo sound = testsupport::soxStereoSamples(wav);
    const lumohosttake::Note clicked = lumohosttake::noteFrom(sound, 0, 48000);
    const lumohosttake::Note typed = lumohosttake::noteFrom(sound, clicked.end, 48000);
    ASSERT_GT(clicked.end - clicked.begin, 48000 / 2) << clicked.begin << " " << clicked.end;
    ASSERT_GT(typed.end - typed.begin, 48000 / 2) << typed.begin << " " << typed.end;
    const double clickedPitch = lumohosttake::pitchOf(sound, clicked, 48000);
    const double clickedCents = lumohosttake::centsFrom(clickedPitch, 440.0);
    EXPECT_NEAR(clickedCents, std::round(clickedCents / 100) * 100, 1.0) << clickedPitch << " Hz";
    EXPECT_NEAR(lumohosttake::centsFrom(lumohosttake::pitchOf(sound, typed, 48000), 440.0), 0.0, 1.0);
}

// A press and its release that reach the program together (a click with no time between them,
// captured keys typed 5 ms apart) leave no note sounding: the recording's end is silent.
TEST_P(LumohostKeyboardBar, QuickPressesAndReleasesLeaveNoNoteSounding)
{
    using namespace std::chrono_literals;
    namespace fs = std::filesystem;
    namespace run = lumohostrun;
    if (const std::string skipped = startPlaying("quick.txt"); !skipped.empty())
        GTEST_SKIP() << skipped;
    const std::string window = run::waitForWindow(instrument_.title);
    ASSERT_FALSE(window.empty()) << program_->Output();
    ASSERT_TRUE(run::waitForEditor(window)) << program_->Output();
    lumohostkeyboardbar::KeyRow keys;
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return (keys = lumohostkeyboardbar::keyboardRow(run::captureWindow(window))).keys == 36; },
        10s));
    const run::Geometry frame = run::windowGeometry(window);

    lumohosttake::startRecording(window);
    // Clicks across the keys, each press followed at once by its release, twice over.
    std::string clicks;
    for (int round = 0; round < 2; ++round)
        for (int key = 0; key < 36; key += 3) {
            const int x = frame.x + keys.left + (keys.right - keys.left) * (2 * key + 1) / 72;
            clicks += " mousemove " + std::to_string(x) + " " + std::to_string(frame.y + keys.y) + " click 1";
        }
    testsupport::commandOutput("xdotool" + clicks + " 2>/dev/null");
    // The captured computer keyboard, typed 5 ms apart.
    run::menuKeys(window, "F11");
    testsupport::commandOutput("xdotool type --delay 5 'qwertyuiopasdfghjkzxcvbnm' 2>/dev/null");
    testsupport::commandOutput("xdotool key --delay 5 q w e r t y u i o p 2>/dev/null");
    run::menuKeys(window, "F11");
    // The notes' releases end well within two seconds; then the take is kept.
    std::this_thread::sleep_for(2s);
    const fs::path take = home_.path() / "quick.wav";
    EXPECT_TRUE(lumohosttake::stopAndSave(window, take)) << program_->Output();
    program_->Signal(SIGTERM);
    EXPECT_EQ(program_->WaitForExit(30s), 0) << program_->Output();
    ASSERT_TRUE(fs::exists(take));

    const testsupport::SoxStereo sound = testsupport::soxStereoSamples(take.string());
    ASSERT_GT(sound.left.size(), size_t{48000});
    float tail = 0;
    for (size_t i = sound.left.size() - 48000 / 2; i < sound.left.size(); ++i)
        tail = std::max({tail, std::abs(sound.left[i]), std::abs(sound.right[i])});
    EXPECT_LT(tail, 0.002f) << "a note still sounds at the end of the take";
}
