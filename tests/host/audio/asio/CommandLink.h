// The window layer as the driver tests see it: it records the commands posted to the main window
// (from any thread) and is the process's link while it lives.
#pragma once

#include "host/audio/HostAppLink.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace asiotest {

class CommandLink : public IHostAppLink
{
public:
    CommandLink() { SetHostAppLink(this); }
    ~CommandLink() override { SetHostAppLink(nullptr); }
    IAudioBlockEngine* Engine() override { return nullptr; }
    bool PostToMainWindow(const char*, uint64_t, intptr_t) override { return true; }
    bool SetClipboardText(const char*) override { return true; }
    bool PostCommand(uint32_t command) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        commands_.push_back(command);
        return true;
    }
    void ShowError(const char* text) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        errors_.emplace_back(text);
    }

    std::vector<uint32_t> Commands() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return commands_;
    }
    int Count(uint32_t command) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return static_cast<int>(std::count(commands_.begin(), commands_.end(), command));
    }

private:
    mutable std::mutex lock_;
    std::vector<uint32_t> commands_;
    std::vector<std::string> errors_;
};

}  // namespace asiotest
