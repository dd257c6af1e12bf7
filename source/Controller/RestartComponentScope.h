// Collects host restart flags during a batch of changes: the outermost scope asks the host to
// restart once, with the union of the flags, when it ends.
#pragma once

#include <cstdint>

class NorvaController;

class RestartComponentScope
{
public:
    explicit RestartComponentScope(NorvaController& controller);
    ~RestartComponentScope();
    RestartComponentScope(const RestartComponentScope&) = delete;
    RestartComponentScope& operator=(const RestartComponentScope&) = delete;

    void addFlags(int32_t value) { flags |= value; }
    int32_t getFlags() const { return flags; }

private:
    NorvaController& controller;
    int32_t flags = 0;
};
