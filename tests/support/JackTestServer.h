// Programs of the tests that play through JACK: a child process with its output in a file, and a
// dummy JACK server of the test's own.
#pragma once

#include "support/WaitFor.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

using namespace std::chrono_literals;

// A program of the test, its output in a file; killed when it goes.
class Child
{
public:
    Child(std::vector<std::string> arguments, const std::filesystem::path& output) : output_(output)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { Kill(); }

    void Kill() { Stop(SIGKILL); }
    // Asks the program to end and waits for it (at most three seconds, then it is killed).
    void Terminate() { Stop(SIGTERM); }
    bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    pid_t Pid() const { return pid_; }
    void Signal(int number) const
    {
        if (pid_ > 0)
            ::kill(pid_, number);
    }
    // The exit code (128 + the signal for a program a signal ended) once the program ended within
    // the limit (stretched by the machine's load), else -1 (it keeps running).
    int WaitForExit(std::chrono::milliseconds limit)
    {
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + scaledLimit(limit);
        while (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end)
                return -1;
            std::this_thread::sleep_for(5ms);
        }
        if (pid_ <= 0)
            return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string Output() const
    {
        std::ifstream in(output_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    void Stop(int signal)
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, signal);
        const auto end = std::chrono::steady_clock::now() + scaledLimit(3s);
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        pid_ = -1;
    }

    pid_t pid_ = -1;
    std::filesystem::path output_;
};

// A JACK client of the test with one MIDI port, "<name>:out" or "<name>:in", whose cycles go to
// the derived class: its constructor activates the client once it is ready for them, and its
// destructor closes the client before its own members go.
class JackMidiTestClient
{
public:
    JackMidiTestClient(const std::string& server, const char* name, bool output)
    {
        jack_status_t status{};
        client_ = jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                   &status, server.c_str());
        if (client_ == nullptr)
            return;
        port_ = jack_port_register(client_, output ? "out" : "in", JACK_DEFAULT_MIDI_TYPE,
                                   output ? JackPortIsOutput : JackPortIsInput, 0);
        jack_set_process_callback(
            client_,
            [](jack_nframes_t frames, void* self) {
                return static_cast<JackMidiTestClient*>(self)->cycle(frames);
            },
            this);
        jack_set_xrun_callback(
            client_,
            [](void* self) {
                ++static_cast<JackMidiTestClient*>(self)->xruns_;
                return 0;
            },
            this);
    }
    virtual ~JackMidiTestClient() { close(); }
    JackMidiTestClient(const JackMidiTestClient&) = delete;
    JackMidiTestClient& operator=(const JackMidiTestClient&) = delete;

    bool ready() const { return port_ != nullptr; }
    bool connected() const { return port_ != nullptr && jack_port_connected(port_) > 0; }
    // The cycles the server found late since the client started (a late client's MIDI of that
    // cycle is dropped by the server).
    int xruns() const { return xruns_.load(); }

protected:
    void activate()
    {
        if (client_ != nullptr)
            jack_activate(client_);
    }
    void close()
    {
        if (client_ == nullptr)
            return;
        jack_deactivate(client_);
        jack_client_close(client_);
        client_ = nullptr;
    }
    virtual int cycle(jack_nframes_t frames) = 0;

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::atomic<int> xruns_{0};
};

// A dummy JACK server of the test. A server that ends without cleaning up keeps its entry in
// JACK's table of servers until one of the same name starts, so each test program uses a few
// fixed names of its own prefix and takes the first that no running server has (another run of
// the program may be using one) and that starts.
class JackServer
{
public:
    explicit JackServer(const std::filesystem::path& dir, const std::string& prefix = "norva_midi_test_",
                        int period = 256)
    {
        jack_set_error_function([](const char*) {});  // the probes fail until the server is up
        for (int slot = 0; slot < 4 && !running_; ++slot) {
            name_ = prefix + std::to_string(slot);
            if (Answers())
                continue;
            jackd_ = std::make_unique<Child>(std::vector<std::string>{"jackd", "--no-realtime", "-t", "5000",
                                                                      "-n", name_, "-d", "dummy", "-r",
                                                                      "48000", "-p", std::to_string(period)},
                                             dir / ("jackd" + std::to_string(slot) + ".txt"));
            running_ = testsupport::waitFor([&] { return Answers() || !jackd_->Running(); }, 3000ms) &&
                       jackd_->Running();
            if (!running_) {
                log_ += jackd_->Output();
                jackd_->Kill();
            }
        }
    }
    ~JackServer()
    {
        if (jackd_)
            jackd_->Terminate();
    }

    bool Running() const { return running_; }
    // Ends the server at once, as a crash would.
    void Kill()
    {
        if (jackd_)
            jackd_->Kill();
    }
    const std::string& Name() const { return name_; }
    const std::string& Log() const { return log_; }
    std::string Output() const { return jackd_ ? jackd_->Output() : std::string(); }

private:
    // Whether a server of this name takes clients.
    bool Answers() const
    {
        jack_status_t status{};
        jack_client_t* probe = jack_client_open(
            "probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, name_.c_str());
        if (probe != nullptr)
            jack_client_close(probe);
        return probe != nullptr;
    }

    std::unique_ptr<Child> jackd_;
    std::string name_;
    std::string log_;
    bool running_ = false;
};

}  // namespace testsupport
