// A fake file selector program: a "zenity" first on PATH that records its arguments, waits while
// a "hold" file exists and then prints the "answer" file, or cancels when there is none. The
// frames of the tests show their file selectors through it as the editor's window does.
#pragma once

#include "sdk/gui/runloop/PollRunLoop.h"
#include "sdk/gui/testing/OffscreenPlatformFrame.h"
#include "sdk/gui/x11/ExternalFileSelector.h"
#include "support/WaitFor.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

struct FakeZenity
{
    std::filesystem::path dir;
    std::string oldPath;

    explicit FakeZenity(const std::filesystem::path& where) : dir(where)
    {
        std::filesystem::create_directories(dir);
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // First on PATH; the tools the script uses come after it.
        ::setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
        const std::filesystem::path program = dir / "zenity";
        std::ofstream(program) << "#!/bin/sh\n"
                               << "printf '%s\\n' \"$@\" > '" << (dir / "args.tmp").string() << "'\n"
                               << "mv '" << (dir / "args.tmp").string() << "' '" << (dir / "args").string()
                               << "'\n"
                               << "while [ -e '" << (dir / "hold").string() << "' ]; do sleep 0.02; done\n"
                               << "[ -e '" << (dir / "answer").string() << "' ] || exit 1\n"
                               << "cat '" << (dir / "answer").string() << "'\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    ~FakeZenity() { ::setenv("PATH", oldPath.c_str(), 1); }
    FakeZenity(const FakeZenity&) = delete;
    FakeZenity& operator=(const FakeZenity&) = delete;

    void answer(const std::string& path) const { std::ofstream(dir / "answer") << path << "\n"; }
    void cancel() const { std::filesystem::remove(dir / "answer"); }
    void hold() const { std::ofstream(dir / "hold"); }
    void release() const { std::filesystem::remove(dir / "hold"); }
    // The last run's "--filename=" argument, without the option.
    std::string startPath() const
    {
        std::ifstream in(dir / "args");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("--filename=", 0) == 0)
                return line.substr(11);
        return {};
    }
    bool ran() const { return std::filesystem::exists(dir / "args"); }
    void forget() const { std::filesystem::remove(dir / "args"); }

    // Runs the loop (the program's answer comes through it) until done() answers true; false
    // after 10 s.
    template <class Done>
    static bool runUntil(vgui::PollRunLoop& loop, Done done, int stepMs = 5)
    {
        const auto end =
            std::chrono::steady_clock::now() + testsupport::scaledLimit(std::chrono::seconds(10));
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            loop.runOnce(stepMs);
        }
        return true;
    }

    // Makes an offscreen frame show its file selectors through the program on PATH, as the
    // editor's X11 window does.
    static void showSelectorsOf(vgui::testing::OffscreenPlatformFrame& platform)
    {
        platform.setFileSelectorFactory([](vgui::CFrame* owner, int32_t style) -> vgui::CNewFileSelector* {
            return new vgui::X11::ExternalFileSelector(owner,
                                                       static_cast<vgui::CNewFileSelector::Style>(style));
        });
    }
};

}  // namespace testsupport
