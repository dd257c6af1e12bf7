// Another program on the test's display for drags in and out of real windows: the GTK 3 drag peer
// (tests/sdk/gui/tools, its path in NORVA_GTK_DRAG_PEER) run as a child process, and the display's
// pointer and keys moved and pressed through XTEST.
#pragma once

#include "tests/support/FakePointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

// The GTK 3 drag peer (tests/sdk/gui/tools) as a child process whose lines are read as they come.
class GtkPeer
{
public:
    explicit GtkPeer(std::vector<std::string> args, const char* program = NORVA_GTK_DRAG_PEER)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // GTK's own allocations that live until exit are no concern of these tests.
        std::vector<std::string> env{"ASAN_OPTIONS=detect_leaks=0", "NO_AT_BRIDGE=1", "GDK_BACKEND=x11"};
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0)
                env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        fd_ = fds[0];
        ::fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~GtkPeer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Every whole line printed so far.
    const std::vector<std::string>& lines()
    {
        char buffer[4096];
        ssize_t count;
        while (fd_ >= 0 && (count = ::read(fd_, buffer, sizeof buffer)) > 0)
            pending_.append(buffer, size_t(count));
        for (size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1))
            lines_.push_back(pending_.substr(0, end));
        return lines_;
    }
    bool said(const std::string& line)
    {
        const auto& all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
};

// A key of the display's keyboard held down through XTEST while this lives ("Shift_L").
class HeldKey
{
public:
    explicit HeldKey(const char* keysymName) : display_(XOpenDisplay(nullptr))
    {
        if (display_)
            code_ = XKeysymToKeycode(display_, XStringToKeysym(keysymName));
        press(true);
    }
    ~HeldKey()
    {
        press(false);
        if (display_)
            XCloseDisplay(display_);
    }
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;

private:
    void press(bool down)
    {
        if (!display_ || !code_)
            return;
        XTestFakeKeyEvent(display_, code_, down ? True : False, CurrentTime);
        XSync(display_, False);
    }
    Display* display_;
    unsigned int code_ = 0;
};

// The pointer moved from `at` to `to` in steps of at most 10 pixels, `idle` running between them
// (the frame's loop, so that the window follows the pointer).
template <typename Idle>
void glidePointer(FakePointer& pointer, int& atX, int& atY, int toX, int toY, Idle idle)
{
    const int steps = std::max(1, std::max(std::abs(toX - atX), std::abs(toY - atY)) / 10);
    for (int i = 1; i <= steps; ++i) {
        pointer.moveTo(atX + (toX - atX) * i / steps, atY + (toY - atY) * i / steps);
        idle();
    }
    atX = toX;
    atY = toY;
}

}  // namespace testsupport
