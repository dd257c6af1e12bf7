// The host program started as a user starts it: a link named after the plug-in beside a copy of
// the bundle, settings in a temporary home, the window found and driven with xdotool.
#include "host/ui/App.h"
#include "support/CommandOutput.h"
#include "support/JackTestServer.h"
#include "support/ScratchDir.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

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
        // The program loads the plug-in module, whose leaks at exit are not the host's.
        const char* asan = std::getenv("ASAN_OPTIONS");
        asanOptions_ = asan != nullptr ? std::optional<std::string>(asan) : std::nullopt;
        ::setenv("ASAN_OPTIONS", (asanOptions_.value_or("") + ":detect_leaks=0").c_str(), 1);
        bin_ = home_.path() / "bin";
        fs::create_directories(bin_);
        fs::copy(NORVA_BUNDLE_DIR, bin_ / "Norva2.vst3", fs::copy_options::recursive);
        fs::create_symlink(LUMOHOST_PROGRAM, bin_ / "Norva2");
        settings_ = home_.path() / ".config" / "Tarn";
        fs::create_directories(settings_);
        std::ofstream(settings_ / "LumoHost.ini") << "[Settings]\nDonateShown=1.43\n";
    }

    void TearDown() override
    {
        if (asanOptions_)
            ::setenv("ASAN_OPTIONS", asanOptions_->c_str(), 1);
        else
            ::unsetenv("ASAN_OPTIONS");
    }

    void seed(const std::string& settings) { std::ofstream(settings_ / "Norva2.ini") << settings; }
    std::string stored() const { return readFile(settings_ / "Norva2.ini"); }
    fs::path output(const char* name) const { return home_.path() / name; }

    testsupport::TempHome home_;
    fs::path bin_;
    fs::path settings_;
    std::optional<std::string> asanOptions_;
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
    std::this_thread::sleep_for(500ms);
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
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(lumohostprogramtest::findWindow("^Please contribute!$").empty());
    again.Signal(SIGTERM);
    EXPECT_EQ(again.WaitForExit(20s), 0);
}
