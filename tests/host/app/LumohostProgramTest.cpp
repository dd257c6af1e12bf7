// The host program started as a user starts it: a link named after the plug-in beside a copy of
// the bundle, settings in a temporary home, the window found and driven with xdotool.
#include "LumohostProgramHome.h"
#include "host/app/lumohost/MidiPanic.h"
#include "host/ui/App.h"
#include "support/CommandOutput.h"
#include "support/JackMidiPorts.h"
#include "support/JackTestServer.h"
#include "support/MainLoop.h"
#include "support/OwnAlsaConfiguration.h"
#include "support/PrivateBus.h"
#include "support/ScratchDir.h"
#include "support/SoxRead.h"
#include "support/SoxStats.h"
#include "support/Soxi.h"
#include "support/TempHome.h"
#include "support/TestTray.h"
#include "support/WaitFor.h"
#include "support/ZeroCrossingPitch.h"

#include <gtest/gtest.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace lumohostprogramtest {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kInstrumentGuid = "{4B545257-6A67-6841-6C6F-736B20370000}";

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first window whose title matches, or empty.
std::string findWindow(const std::string& title)
{
    std::string found =
        testsupport::commandOutput("xdotool search --onlyvisible --name '" + title + "' 2>/dev/null");
    return found.substr(0, found.find('\n'));
}

std::string waitForWindow(const std::string& title, std::chrono::milliseconds limit = 60s)
{
    std::string window;
    testsupport::waitFor([&] { return !(window = findWindow(title)).empty(); }, limit);
    return window;
}

// Keys typed into a window, as a user types them (through the X server's test extension).
void keys(const std::string& window, const std::string& keyNames)
{
    testsupport::commandOutput("xdotool windowfocus --sync " + window +
                               " 2>/dev/null; xdotool key --delay 100 " + keyNames + " 2>/dev/null");
}

void clickAt(const std::string& window, int x, int y)
{
    testsupport::commandOutput("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
                               std::to_string(y) + " click 1 2>/dev/null");
}

class LumohostProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initializeUi());
        bin_ = lumohosthome::installProgram(home_.path(), NORVA_BUNDLE_DIR, "Norva2").parent_path();
        settings_ = lumohosthome::settingsFolder(home_.path());
    }

    void seed(const std::string& settings) { std::ofstream(settings_ / "Norva2.ini") << settings; }
    std::string stored() const { return readFile(settings_ / "Norva2.ini"); }
    fs::path output(const char* name) const { return home_.path() / name; }

    lumohosthome::HostLeakChecksOff leakChecksOff_;
    testsupport::TempHome home_;
    fs::path bin_;
    fs::path settings_;
};

}  // namespace lumohostprogramtest

using lumohostprogramtest::LumohostProgram;

TEST_F(LumohostProgram, LinkBesideTheBundleStartsRunsAndSavesOnSigterm)
{
    using namespace std::chrono_literals;
    seed(std::string("[Settings]\nFX_GUID=") + lumohostprogramtest::kInstrumentGuid + "\n");
    testsupport::Child program({(bin_ / "Norva2").string(), "-noaudio", "-nomidi"}, output("run.txt"));
    ASSERT_TRUE(program.Running());
    ASSERT_FALSE(lumohostprogramtest::waitForWindow("^Norva 2 Program 0: ").empty())
        << lumohostprogramtest::readFile(output("run.txt"));
    // The engine runs from the clock: its blocks reach the input map, which grows to the two
    // inputs of a block.
    testsupport::settle(500ms);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0) << lumohostprogramtest::readFile(output("run.txt"));
    const std::string settings = stored();
    EXPECT_NE(settings.find("[Load]"), std::string::npos) << settings;
    EXPECT_NE(settings.find("InputMap = 0,1"), std::string::npos) << settings;
    EXPECT_NE(settings.find("FX_Program = 0"), std::string::npos) << settings;
    // The window comes up without complaints of the toolkit (a status text set before the bar
    // had its size once asked GTK to repaint a negative area).
    EXPECT_EQ(lumohostprogramtest::readFile(output("run.txt")).find("Gtk-CRITICAL"), std::string::npos)
        << lumohostprogramtest::readFile(output("run.txt"));
}

TEST_F(LumohostProgram, BareNameOnThePathFindsTheBundleBesideTheLink)
{
    using namespace std::chrono_literals;
    seed(std::string("[Settings]\nFX_GUID=") + lumohostprogramtest::kInstrumentGuid + "\n");
    const char* previous = std::getenv("PATH");
    const std::string path = previous != nullptr ? previous : "";
    ::setenv("PATH", (bin_.string() + ":" + path).c_str(), 1);
    testsupport::Child program({"Norva2", "-noaudio", "-nomidi"}, output("bare.txt"));
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(program.Running());
    EXPECT_FALSE(lumohostprogramtest::waitForWindow("^Norva 2 Program 0: ").empty())
        << lumohostprogramtest::readFile(output("bare.txt"));
    program.Signal(SIGINT);
    EXPECT_EQ(program.WaitForExit(20s), 0);
    EXPECT_NE(stored().find("[Load]"), std::string::npos);
}

TEST_F(LumohostProgram, WithoutAStoredClassTheShellChoiceIsStored)
{
    using namespace std::chrono_literals;
    testsupport::Child program({(bin_ / "Norva2").string(), "-noaudio", "-nomidi"}, output("shell.txt"));
    ASSERT_TRUE(program.Running());
    const std::string dialog = lumohostprogramtest::waitForWindow("^Select Plugin...$");
    ASSERT_FALSE(dialog.empty()) << lumohostprogramtest::readFile(output("shell.txt"));
    // The second line of the list, "Norva 2 FX", then OK.
    lumohostprogramtest::clickAt(dialog, 60, 45);
    lumohostprogramtest::keys(dialog, "Return");
    ASSERT_FALSE(lumohostprogramtest::waitForWindow("^Norva 2 FX Program 0: ").empty())
        << lumohostprogramtest::readFile(output("shell.txt"));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0);
    const std::string settings = stored();
    EXPECT_NE(settings.find("FX_GUID = {4B545257-6A67-6845-6C6F-736B20372078}"), std::string::npos)
        << settings;
    EXPECT_NE(settings.find("FX_ShellName = Norva 2 FX"), std::string::npos) << settings;
}

TEST_F(LumohostProgram, WithoutABundleTheErrorNamesItsPath)
{
    using namespace std::chrono_literals;
    std::filesystem::create_symlink(LUMOHOST_PROGRAM, bin_ / "Ghost");
    // The texts the program shows are logged by a GTK module of the test.
    const std::filesystem::path labels = output("labels.txt");
    ::setenv("GTK_MODULES", LABEL_LOG_MODULE, 1);
    ::setenv("NORVA_LABEL_LOG", labels.c_str(), 1);
    testsupport::Child program({(bin_ / "Ghost").string()}, output("ghost.txt"));
    ::unsetenv("GTK_MODULES");
    ::unsetenv("NORVA_LABEL_LOG");
    ASSERT_TRUE(program.Running());
    const std::string chooser = lumohostprogramtest::waitForWindow("^Open");
    ASSERT_FALSE(chooser.empty()) << lumohostprogramtest::readFile(output("ghost.txt"));
    lumohostprogramtest::keys(chooser, "Escape");
    const std::string box = lumohostprogramtest::waitForWindow("^Ghost$");
    ASSERT_FALSE(box.empty()) << lumohostprogramtest::readFile(output("ghost.txt"));
    const std::string wanted = "Error loading " + (bin_ / "Ghost.vst3").string() + "\n";
    std::string shown;
    testsupport::waitFor(
        [&] { return (shown = lumohostprogramtest::readFile(labels)).find(wanted) != std::string::npos; },
        5s);
    EXPECT_NE(shown.find(wanted), std::string::npos)
        << shown << lumohostprogramtest::readFile(output("ghost.txt"));
    // The advice speaks of the bundle and the link beside it, not of renaming a program file.
    EXPECT_NE(shown.find("make a link named Attack to LumoHost"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(".exe"), std::string::npos) << shown;
    lumohostprogramtest::keys(box, "Return");
    EXPECT_EQ(program.WaitForExit(20s), 1);
}

namespace lumohostprogramtest {

// The geometry lines of a window's tree ("WxH+x+y").
std::string windowTree(const std::string& window)
{
    return testsupport::commandOutput("xwininfo -tree -id " + window + " 2>/dev/null");
}

int countOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

CSize windowSize(const std::string& window)
{
    const std::string info = testsupport::commandOutput("xwininfo -id " + window + " 2>/dev/null");
    auto valueAfter = [&](const std::string& name) {
        const auto at = info.find(name);
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + name.size());
    };
    return {valueAfter("Width:"), valueAfter("Height:")};
}

// Waits until the editor's window is inside the view.
bool waitForEditor(const std::string& window)
{
    using namespace std::chrono_literals;
    return testsupport::waitFor([&] { return countOf(windowTree(window), "1190x740") >= 2; }, 20s);
}

// Keys for the window's menus: the pointer rests on the menu bar, so the keys reach the frame and
// not the editor's window under it.
void menuKeys(const std::string& window, const std::string& keyNames)
{
    // A menu fills itself when it opens: the next key waits for it.
    testsupport::commandOutput("xdotool mousemove --window " + window +
                               " 600 8 2>/dev/null; xdotool windowfocus --sync " + window +
                               " 2>/dev/null; xdotool key --delay 1000 " + keyNames + " 2>/dev/null");
}

}  // namespace lumohostprogramtest

TEST_F(LumohostProgram, EditorFillsTheViewAndExitSavesThePlacement)
{
    using namespace std::chrono_literals;
    seed(std::string("[Settings]\nFX_GUID=") + lumohostprogramtest::kInstrumentGuid + "\n");
    testsupport::Child program({(bin_ / "Norva2").string(), "-noaudio", "-nomidi"}, output("editor.txt"));
    const std::string window = lumohostprogramtest::waitForWindow("^Norva 2 Program 0: ");
    ASSERT_FALSE(window.empty()) << lumohostprogramtest::readFile(output("editor.txt"));
    // The view's window and the editor's window inside it, both at the editor's size.
    std::string tree;
    testsupport::waitFor(
        [&] {
            return lumohostprogramtest::countOf(tree = lumohostprogramtest::windowTree(window),
                                                "1190x740+0+0") >= 1;
        },
        20s);
    EXPECT_GE(lumohostprogramtest::countOf(tree, "1190x740"), 2) << tree;
    // The frame is the editor plus the menu, the two toolbars, the keyboard bar and the status bar.
    const CSize size = lumohostprogramtest::windowSize(window);
    EXPECT_EQ(size.cx, 1190) << tree;
    EXPECT_GT(size.cy, 740 + 70) << tree;
    EXPECT_LT(size.cy, 740 + 300) << tree;

    ASSERT_TRUE(lumohostprogramtest::waitForEditor(window));
    lumohostprogramtest::menuKeys(window, "alt+f x");
    EXPECT_EQ(program.WaitForExit(20s), 0) << lumohostprogramtest::readFile(output("editor.txt"));
    const std::string settings = stored();
    EXPECT_NE(settings.find("MainPos = 2C000000"), std::string::npos) << settings;
    EXPECT_NE(settings.find("[Settings-SCBar-59397]"), std::string::npos) << settings;
}

namespace lumohostprogramtest {

// Context switches of every thread of a process so far: each is a wake-up or a preemption.
long long contextSwitchesOf(pid_t pid)
{
    long long total = 0;
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::atoll(line.c_str() + line.find(':') + 1);
    }
    return total;
}

// The times the interface thread (the process's first) went to sleep so far: its wake-ups, without
// the preemptions a loaded machine adds.
long long interfaceThreadSleepsOf(pid_t pid)
{
    std::ifstream status(fs::path("/proc") / std::to_string(pid) / "status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::atoll(line.c_str() + line.find(':') + 1);
    return 0;
}

}  // namespace lumohostprogramtest

// With the editor open, no audio device and nothing playing, the host wakes for what is due (the
// block clock at the block rate, the timers of the window and the editor), not every millisecond
// nor at every frame of an idle editor: about 100 wake-ups a second in all, where it was 1,200,
// and about 50 of the interface thread, whose repaint timer, message poll and page animations
// rest (about 120 while they ticked every 16 ms).
TEST_F(LumohostProgram, IdleWithTheEditorOpenWakesOnlyForWhatIsDue)
{
    using namespace std::chrono_literals;
    seed(std::string("[Settings]\nFX_GUID=") + lumohostprogramtest::kInstrumentGuid + "\n");
    testsupport::Child program({(bin_ / "Norva2").string(), "-noaudio", "-nomidi"}, output("idle.txt"));
    const std::string window = lumohostprogramtest::waitForWindow("^Norva 2 Program 0: ");
    ASSERT_FALSE(window.empty()) << lumohostprogramtest::readFile(output("idle.txt"));
    ASSERT_TRUE(lumohostprogramtest::waitForEditor(window));
    testsupport::settle(2s);
    const long long before = lumohostprogramtest::contextSwitchesOf(program.Pid());
    const long long interfaceBefore = lumohostprogramtest::interfaceThreadSleepsOf(program.Pid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(3s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perSecond = double(lumohostprogramtest::contextSwitchesOf(program.Pid()) - before) / seconds;
    const double interfacePerSecond =
        double(lumohostprogramtest::interfaceThreadSleepsOf(program.Pid()) - interfaceBefore) / seconds;
    EXPECT_LT(perSecond, 250.) << "the block clock or the editor's timers run while nothing is due";
    EXPECT_LT(interfacePerSecond, 90.)
        << "the frame's repaint timer, the message poll or the pages' animations tick every 16 ms";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0) << lumohostprogramtest::readFile(output("idle.txt"));
}

TEST_F(LumohostProgram, SigtermSavesThePlacementToo)
{
    using namespace std::chrono_literals;
    seed(std::string("[Settings]\nFX_GUID=") + lumohostprogramtest::kInstrumentGuid + "\n");
    testsupport::Child program({(bin_ / "Norva2").string(), "-noaudio", "-nomidi"}, output("term.txt"));
    ASSERT_FALSE(lumohostprogramtest::waitForWindow("^Norva 2 Program 0: ").empty())
        << lumohostprogramtest::readFile(output("term.txt"));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0);
    EXPECT_NE(stored().find("MainPos = 2C000000"), std::string::npos) << stored();
}

TEST_F(LumohostProgram, ParameterSwitchShowsTheParameterView)
{
    using namespace std::chrono_literals;
    seed(std::string("[Settings]\nFX_GUID=") + lumohostprogramtest::kInstrumentGuid + "\n");
    const std::filesystem::path labels = output("parm-labels.txt");
    ::setenv("GTK_MODULES", LABEL_LOG_MODULE, 1);
    ::setenv("NORVA_LABEL_LOG", labels.c_str(), 1);
    testsupport::Child program({(bin_ / "Norva2").string(), "-noaudio", "-nomidi", "-parm"},
                               output("parm.txt"));
    ::unsetenv("GTK_MODULES");
    ::unsetenv("NORVA_LABEL_LOG");
    const std::string window = lumohostprogramtest::waitForWindow("^Norva 2 Program 0: ");
    ASSERT_FALSE(window.empty()) << lumohostprogramtest::readFile(output("parm.txt"));
    // The value of the first parameter as a number ("%8f"), and no editor.
    std::string shown;
    testsupport::waitFor(
        [&] {
            shown = lumohostprogramtest::readFile(labels);
            return shown.find(".000000\n") != std::string::npos || shown.find("0000\n") != std::string::npos;
        },
        10s);
    EXPECT_NE(shown.find("0000\n"), std::string::npos) << shown;
    EXPECT_EQ(lumohostprogramtest::windowTree(window).find("1190x740"), std::string::npos);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0);
}

TEST_F(LumohostProgram, HiddenMenuBarComesBackAsTheContextMenu)
{
    using namespace std::chrono_literals;
    seed(std::string("[Settings]\nFX_GUID=") + lumohostprogramtest::kInstrumentGuid + "\n");
    const std::filesystem::path labels = output("menu-labels.txt");
    ::setenv("GTK_MODULES", LABEL_LOG_MODULE, 1);
    ::setenv("NORVA_LABEL_LOG", labels.c_str(), 1);
    testsupport::Child program({(bin_ / "Norva2").string(), "-noaudio", "-nomidi"}, output("menu.txt"));
    ::unsetenv("GTK_MODULES");
    ::unsetenv("NORVA_LABEL_LOG");
    const std::string window = lumohostprogramtest::waitForWindow("^Norva 2 Program 0: ");
    ASSERT_FALSE(window.empty()) << lumohostprogramtest::readFile(output("menu.txt"));
    ASSERT_TRUE(lumohostprogramtest::waitForEditor(window));
    const CSize shown = lumohostprogramtest::windowSize(window);
    // View → Keyboard Bar hides the bar: the window keeps the editor's size without it, and gets
    // it back with the bar.
    lumohostprogramtest::menuKeys(window, "alt+v k");
    testsupport::waitFor([&] { return lumohostprogramtest::windowSize(window).cy < shown.cy; }, 5s);
    EXPECT_LE(lumohostprogramtest::windowSize(window).cy, shown.cy - 60);
    lumohostprogramtest::menuKeys(window, "alt+v k");
    testsupport::waitFor([&] { return lumohostprogramtest::windowSize(window).cy == shown.cy; }, 5s);
    EXPECT_EQ(lumohostprogramtest::windowSize(window).cy, shown.cy);
    // View → Menu Bar hides it; the window loses the menu's height.
    lumohostprogramtest::menuKeys(window, "alt+v e");
    testsupport::waitFor([&] { return lumohostprogramtest::windowSize(window).cy < shown.cy; }, 5s);
    const CSize hidden = lumohostprogramtest::windowSize(window);
    EXPECT_LT(hidden.cy, shown.cy);
    EXPECT_EQ(hidden.cx, shown.cx);
    // A right click on the status bar opens the main menu as a pop-up.
    const std::size_t before = lumohostprogramtest::readFile(labels).size();
    testsupport::commandOutput("xdotool mousemove --window " + window + " 100 " +
                               std::to_string(hidden.cy - 5) + " click 3 2>/dev/null");
    std::string opened;
    testsupport::waitFor(
        [&] {
            opened = lumohostprogramtest::readFile(labels).substr(before);
            return opened.find("PlugIn") != std::string::npos;
        },
        5s);
    EXPECT_NE(opened.find("File\nPlugIn\n"), std::string::npos) << opened;
    lumohostprogramtest::keys(window, "Escape");
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0);
    EXPECT_NE(stored().find("MenuBar = 0"), std::string::npos) << stored();
}

TEST_F(LumohostProgram, KeyboardSheetStoresTheBarSettings)
{
    using namespace std::chrono_literals;
    seed(std::string("[Settings]\nFX_GUID=") + lumohostprogramtest::kInstrumentGuid + "\n");
    testsupport::Child program({(bin_ / "Norva2").string(), "-noaudio", "-nomidi"}, output("kbd.txt"));
    const std::string window = lumohostprogramtest::waitForWindow("^Norva 2 Program 0: ");
    ASSERT_FALSE(window.empty()) << lumohostprogramtest::readFile(output("kbd.txt"));
    ASSERT_TRUE(lumohostprogramtest::waitForEditor(window));
    lumohostprogramtest::menuKeys(window, "alt+v c");
    const std::string sheet = lumohostprogramtest::waitForWindow("^Keyboard Bar Configuration$", 10s);
    ASSERT_FALSE(sheet.empty()) << lumohostprogramtest::readFile(output("kbd.txt"));
    // OK: the left one of the two buttons in the sheet's lower right corner.
    const CSize sheetSize = lumohostprogramtest::windowSize(sheet);
    testsupport::commandOutput("xdotool mousemove --window " + sheet + " " +
                               std::to_string(sheetSize.cx - 134) + " " + std::to_string(sheetSize.cy - 21) +
                               " click 1 2>/dev/null");
    testsupport::waitFor(
        [&] { return lumohostprogramtest::findWindow("^Keyboard Bar Configuration$").empty(); }, 5s);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0);
    const std::string settings = stored();
    const auto at = settings.find("bdbar = ");
    ASSERT_NE(at, std::string::npos) << settings;
    const std::string value = settings.substr(at + 8, settings.find('\n', at) - at - 8);
    EXPECT_EQ(value.size(), 376u) << value;
    EXPECT_EQ(value.find_first_not_of("0123456789ABCDEF"), std::string::npos) << value;
}

TEST_F(LumohostProgram, DonationRequestOncePerHostVersion)
{
    using namespace std::chrono_literals;
    seed(std::string("[Settings]\nFX_GUID=") + lumohostprogramtest::kInstrumentGuid + "\n");
    std::ofstream(settings_ / "LumoHost.ini") << "[Settings]\nDonateShown=1.2\n";
    testsupport::Child program({(bin_ / "Norva2").string(), "-noaudio", "-nomidi"}, output("donate.txt"));
    const std::string request = lumohostprogramtest::waitForWindow("^Please contribute!$", 60s);
    ASSERT_FALSE(request.empty()) << lumohostprogramtest::readFile(output("donate.txt"));
    lumohostprogramtest::keys(request, "Escape");
    testsupport::waitFor([&] { return lumohostprogramtest::findWindow("^Please contribute!$").empty(); }, 5s);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0);
    EXPECT_NE(lumohostprogramtest::readFile(settings_ / "LumoHost.ini").find("DonateShown = 1.43"),
              std::string::npos)
        << lumohostprogramtest::readFile(settings_ / "LumoHost.ini");

    // The same version asks no more.
    testsupport::Child again({(bin_ / "Norva2").string(), "-noaudio", "-nomidi"}, output("again.txt"));
    ASSERT_FALSE(lumohostprogramtest::waitForWindow("^Norva 2 Program 0: ").empty());
    testsupport::settle(1500ms);
    EXPECT_TRUE(lumohostprogramtest::findWindow("^Please contribute!$").empty());
    again.Signal(SIGTERM);
    EXPECT_EQ(again.WaitForExit(20s), 0);
}

namespace lumohostprogramtest {

constexpr const char* kTestSynthGuid = "{11111111-2222-2222-3333-333344444444}";

// The texts the program shows, and later texts of its shown labels, logged by the test's GTK
// module into a file of the test.
class LabelLog
{
public:
    explicit LabelLog(std::filesystem::path path) : path_(std::move(path))
    {
        ::setenv("GTK_MODULES", LABEL_LOG_MODULE, 1);
        ::setenv("NORVA_LABEL_LOG", path_.c_str(), 1);
        ::setenv("NORVA_LABEL_CHANGES", "1", 1);
    }
    // After the program started: the test's own windows log nothing.
    void stopForTest() const
    {
        ::unsetenv("GTK_MODULES");
        ::unsetenv("NORVA_LABEL_LOG");
        ::unsetenv("NORVA_LABEL_CHANGES");
    }
    ~LabelLog() { stopForTest(); }
    std::string text() const { return readFile(path_); }
    // Waits until a text appears in the log after the given length of it.
    bool waitForText(const std::string& wanted, std::size_t after = 0) const
    {
        using namespace std::chrono_literals;
        return testsupport::waitFor(
            [&] {
                const std::string log = text();
                return log.size() > after && log.find(wanted, after) != std::string::npos;
            },
            20s);
    }

private:
    std::filesystem::path path_;
};

}  // namespace lumohostprogramtest

// The system's sleep notice (logind's PrepareForSleep on a private bus standing in for the system
// bus) stops the running engine, and waking starts it again: the tempo field says so.
TEST_F(LumohostProgram, SleepStopsTheEngineAndWakingStartsIt)
{
    using namespace std::chrono_literals;
    testsupport::PrivateBus bus;
    ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
    seed(std::string("[Settings]\nFX_GUID=") + lumohostprogramtest::kInstrumentGuid + "\n");
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str(), 1);
    lumohostprogramtest::LabelLog labels(output("sleep-labels.txt"));
    testsupport::Child program({(bin_ / "Norva2").string(), "-noaudio", "-nomidi"}, output("sleep.txt"));
    labels.stopForTest();
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ASSERT_FALSE(lumohostprogramtest::waitForWindow("^Norva 2 Program 0: ").empty())
        << lumohostprogramtest::readFile(output("sleep.txt"));
    ASSERT_TRUE(labels.waitForText("120 bpm\n")) << labels.text();

    GDBusConnection* logind = bus.connect();
    ASSERT_NE(logind, nullptr);
    ASSERT_TRUE(testsupport::ownBusName(logind, "org.freedesktop.login1"));
    std::size_t seen = labels.text().size();
    testsupport::emitPrepareForSleep(logind, "/org/freedesktop/login1", g_variant_new("(b)", TRUE));
    EXPECT_TRUE(labels.waitForText("--- bpm\n", seen)) << labels.text();
    seen = labels.text().size();
    testsupport::emitPrepareForSleep(logind, "/org/freedesktop/login1", g_variant_new("(b)", FALSE));
    EXPECT_TRUE(labels.waitForText("120 bpm\n", seen)) << labels.text();
    g_object_unref(logind);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0) << lumohostprogramtest::readFile(output("sleep.txt"));
}

// Minimised with "MinSysTray" where the desktop has a tray (the test is the tray): the window
// goes and the icon stays; a double click on the icon brings the window back and the icon goes.
// Without a window manager the test unmaps the window itself, as a manager does when it
// minimises one.
TEST_F(LumohostProgram, MinimisedIntoTheTrayAndBackByTheIcon)
{
    using namespace std::chrono_literals;
    seed(std::string("[Settings]\nMinSysTray=1\nFX_GUID=") + lumohostprogramtest::kInstrumentGuid + "\n");
    testsupport::TestTray tray;
    testsupport::Child program({(bin_ / "Norva2").string(), "-noaudio", "-nomidi"}, output("tray.txt"));
    const std::string window = lumohostprogramtest::waitForWindow("^Norva 2 Program 0: ");
    ASSERT_FALSE(window.empty()) << lumohostprogramtest::readFile(output("tray.txt"));
    ASSERT_TRUE(lumohostprogramtest::waitForEditor(window));
    testsupport::runLoopUntil([] { return false; }, 1);
    EXPECT_FALSE(tray.holdsIcon()) << "no icon before the window is minimised";

    testsupport::commandOutput("xdotool windowunmap " + window + " 2>/dev/null");
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return tray.holdsIcon(); }, 10))
        << lumohostprogramtest::readFile(output("tray.txt"));
    // The icon stays while the window is away.
    testsupport::runLoopUntil([] { return false; }, 1);
    EXPECT_TRUE(tray.holdsIcon());

    const std::string doubleClick = "xdotool mousemove --window " + std::to_string(tray.windowId()) +
                                    " 12 12 click --repeat 2 --delay 80 1 2>/dev/null";
    testsupport::commandOutput(doubleClick);
    EXPECT_TRUE(testsupport::runLoopUntil(
        [&] { return !lumohostprogramtest::findWindow("^Norva 2 Program 0: ").empty(); }, 10))
        << lumohostprogramtest::readFile(output("tray.txt"));
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return !tray.holdsIcon(); }, 10));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0) << lumohostprogramtest::readFile(output("tray.txt"));
}

namespace lumohostprogramtest {

// The test module's instrument started as the only class of the program: a link named after a
// copy of its bundle, its class stored.
std::string startTestSynth(const fs::path& bin, const fs::path& settings, const fs::path& bundle)
{
    const std::string name = bundle.stem().string();
    fs::copy(bundle, bin / (name + ".vst3"), fs::copy_options::recursive);
    fs::create_symlink(LUMOHOST_PROGRAM, bin / name);
    std::ofstream(settings / (name + ".ini")) << "[Settings]\nFX_GUID=" << kTestSynthGuid << "\n";
    return (bin / name).string();
}

}  // namespace lumohostprogramtest

// An editor that refuses to open leaves the program running with its view empty; its menus still
// work (File → Exit ends it normally).
TEST_F(LumohostProgram, AnEditorThatRefusesToOpenLeavesTheProgramWorking)
{
    using namespace std::chrono_literals;
    namespace fs = std::filesystem;
    const std::string programPath = lumohostprogramtest::startTestSynth(
        bin_, settings_, fs::weakly_canonical(fs::path(EDITOR_REFUSED_BUNDLE)));
    testsupport::Child program({programPath, "-noaudio", "-nomidi"}, output("refused.txt"));
    const std::string window = lumohostprogramtest::waitForWindow("Synth Program 0: ");
    ASSERT_FALSE(window.empty()) << lumohostprogramtest::readFile(output("refused.txt"));
    testsupport::settle(2s);
    EXPECT_TRUE(program.Running());
    lumohostprogramtest::menuKeys(window, "alt+f x");
    EXPECT_EQ(program.WaitForExit(20s), 0) << lumohostprogramtest::readFile(output("refused.txt"));
}

// An editor that asks for another size once open, and again for a key typed in the window: the
// view takes each size and the frame is fitted to it.
TEST_F(LumohostProgram, TheEditorsSizeRequestRefitsTheFrame)
{
    using namespace std::chrono_literals;
    namespace fs = std::filesystem;
    const std::string programPath = lumohostprogramtest::startTestSynth(
        bin_, settings_, fs::weakly_canonical(fs::path(EDITOR_RESIZING_BUNDLE)));
    testsupport::Child program({programPath, "-noaudio", "-nomidi"}, output("resize.txt"));
    const std::string window = lumohostprogramtest::waitForWindow("Synth Program 0: ");
    ASSERT_FALSE(window.empty()) << lumohostprogramtest::readFile(output("resize.txt"));
    std::string tree;
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            return lumohostprogramtest::countOf(tree = lumohostprogramtest::windowTree(window), "900x650") >=
                   1;
        },
        10s))
        << tree;
    EXPECT_TRUE(testsupport::waitFor([&] { return lumohostprogramtest::windowSize(window).cx == 900; }, 5s))
        << lumohostprogramtest::windowSize(window).cx;
    const int tallHeight = lumohostprogramtest::windowSize(window).cy;
    EXPECT_GT(tallHeight, 650 + 70);
    // A key typed in the window reaches the editor, which then asks for 1000 x 560: wider, and
    // 90 lower, which the window follows down (as after a zoom back from 125 % to 100 %).
    lumohostprogramtest::clickAt(window, 450, 400);
    lumohostprogramtest::keys(window, "k");
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            return lumohostprogramtest::countOf(tree = lumohostprogramtest::windowTree(window), "1000x560") >=
                   1;
        },
        10s))
        << tree;
    EXPECT_TRUE(testsupport::waitFor([&] { return lumohostprogramtest::windowSize(window).cx == 1000; }, 5s))
        << lumohostprogramtest::windowSize(window).cx;
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return lumohostprogramtest::windowSize(window).cy == tallHeight - 90; }, 5s))
        << lumohostprogramtest::windowSize(window).cy << " after " << tallHeight;
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0) << lumohostprogramtest::readFile(output("resize.txt"));
}

namespace lumohostprogramtest {

using testsupport::JackMidiSink;
using testsupport::JackMidiSource;

// The panic's messages, in order, as the rules give them.
class PanicMessages : public IMidiPanicOutput
{
public:
    void Send(uint8_t status, uint8_t data1, uint8_t data2) override
    {
        sent.push_back({status, data1, data2});
    }
    void Pause(int) override {}
    bool DispatchWaiting() override { return true; }
    void ShowStatus(const std::string&) override {}
    std::vector<JackMidiSink::Message> sent;
};

}  // namespace lumohostprogramtest

// On a dummy JACK server: the stored MIDI input is connected at the start, connected again when
// its port went away and came back, and the panic's messages all reach the stored MIDI output.
TEST_F(LumohostProgram, MidiPortsOnJackComeBackAndCarryThePanic)
{
    using namespace std::chrono_literals;
    namespace fs = std::filesystem;
    testsupport::JackServer server(home_.path(), "norva_lumohost_midi_");
    if (!server.Running())
        GTEST_SKIP() << "jackd does not start here: " << server.Log();
    ::setenv("JACK_DEFAULT_SERVER", server.Name().c_str(), 1);
    auto keys = std::make_unique<lumohostprogramtest::JackMidiSource>(server.Name(), "keys");
    lumohostprogramtest::JackMidiSink sink(server.Name(), "sink");
    ASSERT_TRUE(keys->ready());
    ASSERT_TRUE(sink.ready());

    const std::string programPath = lumohostprogramtest::startTestSynth(
        bin_, settings_, fs::weakly_canonical(fs::path(EDITOR_RESIZING_BUNDLE)));
    std::ofstream(settings_ / "BindingEditorResizing.ini", std::ios::app)
        << "MidiIn=JACK: keys:out\nMidiOut=JACK: sink:in\n";
    testsupport::Child program({programPath, "-noaudio"}, output("midi.txt"));
    const std::string window = lumohostprogramtest::waitForWindow("Synth Program 0: ");
    ::unsetenv("JACK_DEFAULT_SERVER");
    ASSERT_FALSE(window.empty()) << lumohostprogramtest::readFile(output("midi.txt"));
    ASSERT_TRUE(testsupport::waitFor([&] { return keys->connected() && sink.connected(); }, 20s))
        << lumohostprogramtest::readFile(output("midi.txt"));

    keys.reset();
    testsupport::settle(500ms);
    keys = std::make_unique<lumohostprogramtest::JackMidiSource>(server.Name(), "keys");
    ASSERT_TRUE(keys->ready());
    EXPECT_TRUE(testsupport::waitFor([&] { return keys->connected(); }, 10s))
        << lumohostprogramtest::readFile(output("midi.txt"));

    // Engine → Midi Panic (Alt+N is the next program's accelerator: the menu is reached from File).
    lumohostprogramtest::PanicMessages expected;
    ASSERT_TRUE(SendMidiPanic(expected));
    lumohostprogramtest::menuKeys(window, "alt+f Right Right a");
    // They come in the panic's order. The dummy server of a loaded machine may skip a cycle of the
    // test's own client, losing its events: nearly all of them must arrive.
    testsupport::waitFor([&] { return sink.count() >= expected.sent.size(); }, 30s);
    const std::vector<lumohostprogramtest::JackMidiSink::Message> received = sink.received();
    EXPECT_GE(received.size() * 100, expected.sent.size() * 95)
        << received.size() << " of " << expected.sent.size();
    auto next = expected.sent.begin();
    for (const auto& message : received)
        next = std::find(next, expected.sent.end(), message);
    EXPECT_TRUE(next != expected.sent.end()) << "a message out of the panic's order";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0) << lumohostprogramtest::readFile(output("midi.txt"));
}

// The recorder through the main window's own commands, with the engine on its own clock: Engine →
// Recorder → Record while a note comes in from a JACK MIDI port, then Stop, the question answered
// and the save dialog given a path; the kept file holds the note at its pitch.
TEST_F(LumohostProgram, TheRecorderCommandsKeepWhatTheEnginePlayed)
{
    using namespace std::chrono_literals;
    namespace fs = std::filesystem;
    testsupport::JackServer server(home_.path(), "norva_lumohost_rec_");
    if (!server.Running())
        GTEST_SKIP() << "jackd does not start here: " << server.Log();
    ::setenv("JACK_DEFAULT_SERVER", server.Name().c_str(), 1);
    lumohostprogramtest::JackMidiSource keys(server.Name(), "player");
    ASSERT_TRUE(keys.ready());
    seed(std::string("[Settings]\nFX_GUID=") + lumohostprogramtest::kInstrumentGuid +
         "\nMidiIn=JACK: player:out\n");
    const fs::path labels = output("rec-labels.txt");
    ::setenv("GTK_MODULES", LABEL_LOG_MODULE, 1);
    ::setenv("NORVA_LABEL_LOG", labels.c_str(), 1);
    testsupport::Child program({(bin_ / "Norva2").string(), "-noaudio"}, output("rec.txt"));
    ::unsetenv("GTK_MODULES");
    ::unsetenv("NORVA_LABEL_LOG");
    ::unsetenv("JACK_DEFAULT_SERVER");
    const std::string window = lumohostprogramtest::waitForWindow("^Norva 2 Program 0: ");
    ASSERT_FALSE(window.empty()) << lumohostprogramtest::readFile(output("rec.txt"));
    ASSERT_TRUE(lumohostprogramtest::waitForEditor(window));
    ASSERT_TRUE(testsupport::waitFor([&] { return keys.connected(); }, 20s))
        << lumohostprogramtest::readFile(output("rec.txt"));

    // Record is the second item the Recorder menu offers without a player file (after Stop).
    lumohostprogramtest::menuKeys(window, "alt+f Right Right o Down Return");
    testsupport::settle(300ms);
    ASSERT_TRUE(keys.send(0x90, 69, 100));
    testsupport::settle(2000ms);
    ASSERT_TRUE(testsupport::waitFor([&] { return keys.sent(); }, 1s));
    ASSERT_TRUE(keys.send(0x80, 69, 0));
    testsupport::settle(500ms);
    lumohostprogramtest::menuKeys(window, "alt+f Right Right o Return");

    const std::string question = lumohostprogramtest::waitForWindow("^LumoHost$", 10s);
    ASSERT_FALSE(question.empty()) << lumohostprogramtest::readFile(output("rec.txt"));
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            return lumohostprogramtest::readFile(labels).find("Do you want to save the recording?") !=
                   std::string::npos;
        },
        5s));
    lumohostprogramtest::keys(question, "Return");
    const std::string saveDialog = lumohostprogramtest::waitForWindow("^Save As$", 10s);
    ASSERT_FALSE(saveDialog.empty()) << lumohostprogramtest::readFile(output("rec.txt"));
    const fs::path take = home_.path() / "take.wav";
    testsupport::commandOutput("xdotool windowfocus --sync " + saveDialog +
                               " 2>/dev/null; xdotool key ctrl+a; "
                               "xdotool type --delay 20 '" +
                               take.string() + "'; xdotool key Return");
    EXPECT_TRUE(testsupport::waitFor([&] { return fs::exists(take); }, 10s))
        << lumohostprogramtest::readFile(output("rec.txt"));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0) << lumohostprogramtest::readFile(output("rec.txt"));
    ASSERT_TRUE(fs::exists(take));

    const std::string wav = take.string();
    const int rate = std::atoi(testsupport::soxi("-r", wav).c_str());
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(testsupport::soxi("-c", wav), "2");
    const auto stats = testsupport::soxStats(wav);
    ASSERT_TRUE(stats.count("Pk lev dB"));
    EXPECT_GT(stats.at("Pk lev dB"), -30.0);
    // The note measured after its attack.
    const testsupport::SoxStereo sound = testsupport::soxStereoSamples(wav);
    const int64_t onset = sound.firstSound(0.01f);
    ASSERT_LT(onset + rate / 2, static_cast<int64_t>(sound.left.size()));
    EXPECT_NEAR(testsupport::zeroCrossingFrequency(sound.left, sound.right, onset + rate / 10,
                                                   onset + rate / 2, rate),
                440.0, 440.0 * 0.02);
}

namespace lumohostprogramtest {

std::size_t lineCount(const fs::path& path)
{
    const std::string text = readFile(path);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace lumohostprogramtest

// Left alone with the editor open, the program draws its window only where something changed:
// over quiet seconds the frame is drawn a few times at most (a status pane's figure may move),
// where a style that restyled itself once drew it at every frame of the display.
TEST_F(LumohostProgram, AnIdleWindowWithTheEditorOpenIsNotDrawnAgain)
{
    using namespace std::chrono_literals;
    seed(std::string("[Settings]\nFX_GUID=") + lumohostprogramtest::kInstrumentGuid + "\n");
    const std::filesystem::path draws = output("draws.txt");
    ::setenv("GTK_MODULES", LABEL_LOG_MODULE, 1);
    ::setenv("NORVA_DRAW_LOG", draws.c_str(), 1);
    testsupport::Child program({(bin_ / "Norva2").string(), "-noaudio", "-nomidi"}, output("idle.txt"));
    ::unsetenv("GTK_MODULES");
    ::unsetenv("NORVA_DRAW_LOG");
    ASSERT_FALSE(lumohostprogramtest::waitForWindow("^Norva 2 Program 0: ").empty())
        << lumohostprogramtest::readFile(output("idle.txt"));
    ASSERT_TRUE(testsupport::waitFor([&] { return lumohostprogramtest::lineCount(draws) > 0; }, 30s));
    // The editor opens and the window takes its size: then it rests.
    std::this_thread::sleep_for(testsupport::scaledLimit(3s));
    const std::size_t before = lumohostprogramtest::lineCount(draws);
    std::this_thread::sleep_for(3s);
    EXPECT_LE(lumohostprogramtest::lineCount(draws) - before, 6u);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0) << lumohostprogramtest::readFile(output("idle.txt"));
}

// The device dialogs show every caption beside its list, so that inputs and outputs can be told
// apart (a label once kept the text its control was made with from reaching the screen).
TEST_F(LumohostProgram, TheDeviceDialogsShowTheirCaptions)
{
    using namespace std::chrono_literals;
    testsupport::OwnAlsaConfiguration alsa(home_.path());
    seed(std::string("[Settings]\nFX_GUID=") + lumohostprogramtest::kInstrumentGuid + "\n");
    const std::filesystem::path labels = output("caption-labels.txt");
    ::setenv("GTK_MODULES", LABEL_LOG_MODULE, 1);
    ::setenv("NORVA_LABEL_LOG", labels.c_str(), 1);
    testsupport::Child program({(bin_ / "Norva2").string(), "-noaudio", "-nomidi"}, output("captions.txt"));
    ::unsetenv("GTK_MODULES");
    ::unsetenv("NORVA_LABEL_LOG");
    const std::string window = lumohostprogramtest::waitForWindow("^Norva 2 Program 0: ");
    ASSERT_FALSE(window.empty()) << lumohostprogramtest::readFile(output("captions.txt"));
    ASSERT_TRUE(lumohostprogramtest::waitForEditor(window));
    struct Case
    {
        const char* keys;
        const char* title;
        std::vector<std::string> captions;
    };
    for (const Case& c :
         {Case{"alt+d m",
               "^Select MIDI Devices$",
               {"Input Port 1:", "Input Port 2:", "Input Port 3:", "Input Port 4:", "Output Port:"}},
          Case{"alt+d w",
               "^Select Wave Devices$",
               {"Input port: ", "Output Port:", "Sample Rate:", "Buffer Size:"}}}) {
        SCOPED_TRACE(c.title);
        std::filesystem::remove(labels);
        lumohostprogramtest::menuKeys(window, c.keys);
        const std::string dialog = lumohostprogramtest::waitForWindow(c.title, 20s);
        ASSERT_FALSE(dialog.empty()) << lumohostprogramtest::readFile(output("captions.txt"));
        const auto shown = [&](const std::string& caption) {
            return lumohostprogramtest::readFile(labels).find("\n" + caption + "\n") != std::string::npos ||
                   lumohostprogramtest::readFile(labels).rfind(caption + "\n", 0) == 0;
        };
        testsupport::waitFor([&] { return shown(c.captions.back()); }, 5s);
        for (const std::string& caption : c.captions)
            EXPECT_TRUE(shown(caption)) << caption << " in:\n" << lumohostprogramtest::readFile(labels);
        lumohostprogramtest::keys(dialog, "Escape");
        ASSERT_TRUE(
            testsupport::waitFor([&] { return lumohostprogramtest::findWindow(c.title).empty(); }, 10s));
    }
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0) << lumohostprogramtest::readFile(output("captions.txt"));
}

namespace lumohostprogramtest {

// The processor time a process has used, in seconds.
double cpuSeconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // After the command's name in parentheses: state, then fields 4 to 13, then utime and stime.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int n = 3; n <= 13; ++n)
        fields >> field;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace lumohostprogramtest

// On a machine without a sound card ALSA offers only "null", which takes and gives any number of
// frames at once: the engine on it runs at the device's rate, and the program takes a small
// share of a core, for the read-write and the memory-mapped devices alike.
TEST_F(LumohostProgram, TheNullAlsaDeviceRunsTheEngineAtItsRate)
{
    using namespace std::chrono_literals;
    testsupport::OwnAlsaConfiguration alsa(home_.path());
    for (const char* device : {"ALSA: null", "ALSA mmap: null"}) {
        SCOPED_TRACE(device);
        seed(std::string("[Settings]\nFX_GUID=") + lumohostprogramtest::kInstrumentGuid +
             "\nWaveIn=" + device + "\nWaveOut=" + device + "\n");
        testsupport::Child program({(bin_ / "Norva2").string(), "-nomidi"}, output("null.txt"));
        ASSERT_FALSE(lumohostprogramtest::waitForWindow("^Norva 2 Program 0: ").empty())
            << lumohostprogramtest::readFile(output("null.txt"));
        // The editor opens and the engine runs past its first buffer.
        std::this_thread::sleep_for(testsupport::scaledLimit(3s));
        const double before = lumohostprogramtest::cpuSeconds(program.Pid());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(3s);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double share = (lumohostprogramtest::cpuSeconds(program.Pid()) - before) / seconds;
        EXPECT_LT(share, 0.4) << "of a core";
        std::printf("%s: %.0f %% of a core\n", device, share * 100);
        program.Signal(SIGTERM);
        EXPECT_EQ(program.WaitForExit(20s), 0) << lumohostprogramtest::readFile(output("null.txt"));
    }
}

namespace lumohostprogramtest {

// A window's place on the screen and its size.
struct Geometry
{
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
};

// The menus open as windows of their own on the root, which the X server overrides no placement
// of: the first one shown, or an empty id.
Geometry shownPopup()
{
    std::stringstream lines(testsupport::commandOutput("xwininfo -root -children 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("0x");
        if (at == std::string::npos || line.find("root window") != std::string::npos)
            continue;
        const std::string id = line.substr(at, line.find(' ', at) - at);
        const std::string info = testsupport::commandOutput("xwininfo -id " + id + " 2>/dev/null");
        if (info.find("IsViewable") == std::string::npos ||
            info.find("Override Redirect State: yes") == std::string::npos)
            continue;
        auto valueAfter = [&](const std::string& name) {
            const auto found = info.find(name);
            return found == std::string::npos ? 0 : std::atoi(info.c_str() + found + name.size());
        };
        return {id, valueAfter("Absolute upper-left X:"), valueAfter("Absolute upper-left Y:"),
                valueAfter("Width:"), valueAfter("Height:")};
    }
    return {};
}

std::string windowTitle(const std::string& window)
{
    const std::string name = testsupport::commandOutput("xdotool getwindowname " + window + " 2>/dev/null");
    return name.substr(0, name.find('\n'));
}

Geometry waitForPopup()
{
    using namespace std::chrono_literals;
    Geometry popup;
    testsupport::waitFor([&] { return !(popup = shownPopup()).id.empty(); }, 20s);
    return popup;
}

}  // namespace lumohostprogramtest

// The PlugIn menu shows all its entries the first time it opens in a process (its program
// submenus are added as it opens): it is as tall then as when it opens again, and a click on its
// first entry, "Load Bank...", opens the file chooser.
TEST_F(LumohostProgram, ThePlugInMenuOpensWholeTheFirstTime)
{
    using namespace std::chrono_literals;
    namespace test = lumohostprogramtest;
    seed(std::string("[Settings]\nFX_GUID=") + test::kInstrumentGuid + "\n");
    testsupport::Child program({(bin_ / "Norva2").string(), "-noaudio", "-nomidi"}, output("menu.txt"));
    const std::string window = test::waitForWindow("^Norva 2 Program 0: ");
    ASSERT_FALSE(window.empty()) << test::readFile(output("menu.txt"));
    ASSERT_TRUE(test::waitForEditor(window));

    test::clickAt(window, 67, 12);  // "PlugIn" on the menu bar
    const test::Geometry first = test::waitForPopup();
    ASSERT_FALSE(first.id.empty()) << test::readFile(output("menu.txt"));
    testsupport::commandOutput("xdotool mousemove " + std::to_string(first.x + first.width / 2) + " " +
                               std::to_string(first.y + 16) + " click 1 2>/dev/null");
    const std::string chooser = test::waitForWindow("^Open$", 20s);
    EXPECT_FALSE(chooser.empty()) << "the click on \"Load Bank...\" opens no file chooser";
    testsupport::commandOutput("xdotool key Escape 2>/dev/null");
    EXPECT_TRUE(testsupport::waitFor([] { return test::findWindow("^Open$").empty(); }, 20s));

    test::clickAt(window, 67, 12);  // "PlugIn" on the menu bar
    const test::Geometry again = test::waitForPopup();
    ASSERT_FALSE(again.id.empty());
    EXPECT_EQ(first.height, again.height) << "the first opening is cut";
    testsupport::commandOutput("xdotool key Escape 2>/dev/null");
    // The names of the programs in the menu leave the current program and the title as they were.
    testsupport::settle(1s);
    EXPECT_EQ(test::windowTitle(window).rfind("Norva 2 Program 0: ", 0), 0u) << test::windowTitle(window);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0) << test::readFile(output("menu.txt"));
    EXPECT_NE(stored().find("FX_Program = 0"), std::string::npos) << stored();
}

namespace lumohostprogramtest {

// The editor's window on the screen at its size (the view holds it below the menu and the two
// toolbars).
Geometry editorOnScreen(const std::string& window, int width = 1190, int height = 740)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::stringstream lines(windowTree(window));
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(size);
        const auto absolute = line.rfind(" +");
        if (at == std::string::npos || absolute == std::string::npos || absolute < at)
            continue;
        int x = 0, y = 0;
        if (std::sscanf(line.c_str() + absolute, " +%d+%d", &x, &y) == 2)
            return {"", x, y, width, height};
    }
    return {};
}

}  // namespace lumohostprogramtest

// A click on the tempo field opens its editor; a tempo typed there is the engine's once the editor
// loses the focus (a click into the editor's window), and the field shows the engine's new tempo.
TEST_F(LumohostProgram, ATempoTypedIntoTheTempoFieldIsTheEngines)
{
    using namespace std::chrono_literals;
    namespace test = lumohostprogramtest;
    seed(std::string("[Settings]\nFX_GUID=") + test::kInstrumentGuid + "\n");
    test::LabelLog labels(output("tempo-labels.txt"));
    testsupport::Child program({(bin_ / "Norva2").string(), "-noaudio", "-nomidi"}, output("tempo.txt"));
    labels.stopForTest();
    const std::string window = test::waitForWindow("^Norva 2 Program 0: ");
    ASSERT_FALSE(window.empty()) << test::readFile(output("tempo.txt"));
    ASSERT_TRUE(test::waitForEditor(window));
    ASSERT_TRUE(labels.waitForText("120 bpm\n")) << labels.text();
    const test::Geometry editor = test::editorOnScreen(window);
    // The field stands in the toolbar (above the recorder bar, 36 pixels each) in place of its tenth
    // button: 2 + 23 + 8 + 3 x 23 + 8 + 2 x 23 + 8 pixels from the left, 69 wide.
    const std::string field = std::to_string(editor.x + 164 + 34) + " " + std::to_string(editor.y - 55);
    const std::string away = std::to_string(editor.x + 600) + " " + std::to_string(editor.y + 400);
    const std::size_t seen = labels.text().size();
    testsupport::commandOutput(
        "xdotool mousemove " + field +
        " click 1 sleep 1 type --delay 100 140 2>/dev/null; xdotool sleep 0.5 mousemove " + away +
        " click 1 2>/dev/null");
    EXPECT_TRUE(labels.waitForText("140 bpm\n", seen)) << labels.text().substr(seen);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0) << test::readFile(output("tempo.txt"));
}

namespace lumohostprogramtest {

// Picks a zoom in the menu of the editor's logo (10, 8, 80 x 24 at 100 %): a click on the logo,
// then Up from below the menu's last entry ("Set ... as Default", a separator, then the
// percentages from 400 % down) and Return. The menu opens inside the editor, where the test cannot
// see it: a choice that left the editor at its size is made again. Whether the editor's window
// took the size it was asked for.
bool zoomEditor(const std::string& window, CSize from, CSize to, int upKeys)
{
    using namespace std::chrono_literals;
    const double zoom = from.cx / 1190.0;
    const auto at = [&](int x) { return std::to_string(static_cast<int>(x * zoom)); };
    const std::string size = std::to_string(to.cx) + "x" + std::to_string(to.cy);
    std::string keys;
    for (int n = 0; n < upKeys; ++n)
        keys += " Up";
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Geometry editor = editorOnScreen(window, from.cx, from.cy);
        testsupport::commandOutput("xdotool mousemove " + std::to_string(editor.x) + " " +
                                   std::to_string(editor.y) + " mousemove_relative " + at(50) + " " + at(20) +
                                   " click 1 2>/dev/null");
        testsupport::settle(1s);
        testsupport::commandOutput("xdotool key --delay 100" + keys + " Return 2>/dev/null");
        if (testsupport::waitFor([&] { return countOf(windowTree(window), size) >= 1; }, 10s))
            return true;
    }
    return false;
}

}  // namespace lumohostprogramtest

// The window follows the editor's zoom both ways: up from 100 % to 125 % (as wide as the screen
// allows) and back down to the editor's own 1190 pixels, with the view at the editor's size.
TEST_F(LumohostProgram, TheWindowFollowsTheEditorsZoomUpAndDown)
{
    using namespace std::chrono_literals;
    namespace test = lumohostprogramtest;
    namespace fs = std::filesystem;
    seed(std::string("[Settings]\nFX_GUID=") + test::kInstrumentGuid + "\n");
    // The content folder as the installer makes it, so that the editor opens on its main page.
    const fs::path content = home_.path() / "Documents" / "Vell" / "Norva 2 Presets";
    for (const char* folder : {"Presets/User", "Samples", "Multisamples", "Tables", "System"})
        fs::create_directories(content / folder);
    fs::create_directories(content / "Skins");
    fs::copy(NORVA_SKIN_DIR, content / "Skins" / "Default", fs::copy_options::recursive);
    testsupport::Child program({(bin_ / "Norva2").string(), "-noaudio", "-nomidi"}, output("zoom.txt"));
    const std::string window = test::waitForWindow("^Norva 2 Program 0: ");
    ASSERT_FALSE(window.empty()) << test::readFile(output("zoom.txt"));
    ASSERT_TRUE(test::waitForEditor(window));
    ASSERT_TRUE(testsupport::waitFor([&] { return test::windowSize(window).cx == 1190; }, 10s))
        << test::windowSize(window).cx;
    const int height = test::windowSize(window).cy;

    ASSERT_TRUE(test::zoomEditor(window, {1190, 740}, {1487, 925}, 10))  // 125 %
        << test::windowTree(window);
    EXPECT_TRUE(testsupport::waitFor([&] { return test::windowSize(window).cx == 1280; }, 10s))
        << test::windowSize(window).cx;

    ASSERT_TRUE(test::zoomEditor(window, {1487, 925}, {1190, 740}, 12))  // 100 %
        << test::windowTree(window);
    // The view is at the editor's size again, with no stale pixels beside it.
    std::string tree;
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return test::countOf(tree = test::windowTree(window), "1190x740") >= 2; }, 10s))
        << tree;
    EXPECT_TRUE(testsupport::waitFor([&] { return test::windowSize(window) == CSize(1190, height); }, 10s))
        << test::windowSize(window).cx << "x" << test::windowSize(window).cy << " after 1190x" << height;
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(20s), 0) << test::readFile(output("zoom.txt"));
}
