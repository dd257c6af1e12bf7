// The host program started as a user starts it, for the tests that play it: a link named after the
// plug-in beside a copy of the bundle (by default the test module's instrument, which plays a sine
// at the held note's pitch and has a 400 x 300 editor), settings in a temporary home, its windows
// found and driven through the X server's test extension (xdotool) and read with xwininfo.
#pragma once

#include "LumohostProgramHome.h"
#include "support/CommandOutput.h"
#include "support/JackTestServer.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace lumohostrun {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kInstrumentClass = "{11111111-2222-2222-3333-333344444444}";
constexpr const char* kProgramName = "BindingTone";
// The main window's title.
constexpr const char* kMainTitle = "Synth Program 0: ";

inline std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first visible window whose title matches, or empty.
inline std::string findWindow(const std::string& title)
{
    const std::string found =
        testsupport::commandOutput("xdotool search --onlyvisible --name '" + title + "' 2>/dev/null");
    return found.substr(0, found.find('\n'));
}

inline std::string waitForWindow(const std::string& title, std::chrono::milliseconds limit = 60s)
{
    std::string window;
    testsupport::waitFor([&] { return !(window = findWindow(title)).empty(); }, limit);
    return window;
}

// An X window's place on the screen and its size.
struct Geometry
{
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
};

// The windows below a window, from "xwininfo -tree", with their places on the screen.
inline std::vector<Geometry> childWindows(const std::string& window)
{
    static const std::regex line(R"((0x[0-9a-f]+) .*\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+))");
    std::vector<Geometry> found;
    std::stringstream lines(testsupport::commandOutput("xwininfo -tree -id " + window + " 2>/dev/null"));
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (std::regex_search(text, match, line))
            found.push_back({match[1], std::stoi(match[4]), std::stoi(match[5]), std::stoi(match[2]),
                             std::stoi(match[3])});
    }
    return found;
}

inline Geometry windowGeometry(const std::string& window)
{
    const std::string info = testsupport::commandOutput("xwininfo -id " + window + " 2>/dev/null");
    auto valueAfter = [&](const std::string& name) {
        const auto at = info.find(name);
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + name.size());
    };
    return {window, valueAfter("Absolute upper-left X:"), valueAfter("Absolute upper-left Y:"),
            valueAfter("Width:"), valueAfter("Height:")};
}

// A window's pixels as xwd takes them from the X server (0xRRGGBB, rows from the top).
struct WindowImage
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline WindowImage captureWindow(const std::string& window)
{
    const std::string dump = testsupport::commandOutput("xwd -silent -id " + window + " 2>/dev/null");
    WindowImage image;
    auto field = [&](size_t index) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(dump.data() + 4 * index);
        return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    };
    if (dump.size() < 100 || field(11) != 32)  // 32 bits a pixel, as a 24-bit screen gives
        return image;
    const uint32_t headerSize = field(0), bigEndian = field(7), bytesPerLine = field(12), colours = field(19);
    const size_t start = headerSize + size_t(colours) * 12;
    image.width = int(field(4));
    image.height = int(field(5));
    if (dump.size() < start + size_t(bytesPerLine) * size_t(image.height))
        return {};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(dump.data() + start +
                                                                   size_t(y) * bytesPerLine + 4 * size_t(x));
            const uint32_t value = bigEndian ? (uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3])
                                             : (uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]);
            image.pixels.push_back(value & 0xFFFFFF);
        }
    return image;
}

// The frame's view with the editor (400 x 300) in it, once it is there (an empty id until then):
// the view's own X window, at least the editor's size, below the menu and the toolbars.
inline Geometry editorWindow(const std::string& window)
{
    for (const Geometry& child : childWindows(window))
        if (child.width >= 400 && child.height >= 300)
            return child;
    return {};
}

inline bool waitForEditor(const std::string& window)
{
    return testsupport::waitFor([&] { return !editorWindow(window).id.empty(); }, 30s);
}

// Keys for the window's menus: the pointer rests on the menu bar, so that the keys reach the frame
// and not the editor's window under it; a menu fills itself when it opens, so the keys wait.
inline void menuKeys(const std::string& window, const std::string& keyNames)
{
    testsupport::commandOutput("xdotool mousemove --window " + window +
                               " 600 8 2>/dev/null; xdotool windowfocus --sync " + window +
                               " 2>/dev/null; xdotool key --delay 1000 " + keyNames + " 2>/dev/null");
}

// A plug-in the program plays: its bundle, the name of the program's link (and of its settings
// file), its instrument class, the start of the main window's title, and what it needs in the home
// before it starts.
struct Instrument
{
    fs::path bundle;
    std::string name;
    std::string instrumentClass;
    std::string title;
    std::function<void(const fs::path& home)> prepareHome;
};

inline Instrument toneInstrument()
{
    return {TONE_BUNDLE, kProgramName, kInstrumentClass, kMainTitle, {}};
}

// The program with its settings in a temporary home; the plug-in module's leaks at exit are not
// the host's.
class ProgramRun : public ::testing::Test
{
protected:
    void SetUp() override { install(toneInstrument()); }

    void install(Instrument instrument)
    {
        instrument_ = std::move(instrument);
        bin_ = lumohosthome::installProgram(home_.path(), fs::weakly_canonical(instrument_.bundle),
                                            instrument_.name)
                   .parent_path();
        settings_ = lumohosthome::settingsFolder(home_.path());
        if (instrument_.prepareHome)
            instrument_.prepareHome(home_.path());
    }

    // The instrument's settings with further lines of "[Settings]".
    void seed(const std::string& lines) const
    {
        std::ofstream(settings_ / (instrument_.name + ".ini"))
            << "[Settings]\nFX_GUID=" << instrument_.instrumentClass << "\n"
            << lines;
    }
    std::string stored() const { return readText(settings_ / (instrument_.name + ".ini")); }
    fs::path output(const std::string& name) const { return home_.path() / name; }
    std::unique_ptr<testsupport::Child> start(std::vector<std::string> switches, const std::string& log) const
    {
        switches.insert(switches.begin(), (bin_ / instrument_.name).string());
        return std::make_unique<testsupport::Child>(std::move(switches), output(log));
    }

    Instrument instrument_;

    lumohosthome::HostLeakChecksOff leakChecksOff_;
    testsupport::TempHome home_;
    fs::path bin_;
    fs::path settings_;
};

}  // namespace lumohostrun
