// plugview-host with a bundle in a process of its own, its output written to a log; the log names
// the host's window once it is open. The process is ended with the object.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class PlugViewHostProcess
{
public:
    PlugViewHostProcess(const std::string& program, const std::string& bundle,
                        const std::filesystem::path& log)
        : log_(log)
    {
        pid_ = fork();
        if (pid_ == 0) {
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            execl(program.c_str(), program.c_str(), bundle.c_str(), "--seconds", "3600",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~PlugViewHostProcess()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    PlugViewHostProcess(const PlugViewHostProcess&) = delete;
    PlugViewHostProcess& operator=(const PlugViewHostProcess&) = delete;

    bool ok() const { return pid_ > 0; }
    // The host's window, once its log names it (0 before).
    unsigned long window() const
    {
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("window 0x", 0) == 0)
                return std::stoul(line.substr(7), nullptr, 16);
        return 0;
    }
    std::string log() const
    {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path log_;
    pid_t pid_ = -1;
};

}  // namespace testsupport
