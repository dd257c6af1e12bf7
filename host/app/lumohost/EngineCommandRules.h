// The small rules of the engine and device commands: the Linear Knobs toggle, the restart delay
// after a wave engine error, the keys the on-screen keyboard captures and the driver channel
// masks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Linear Knobs: mode 2 from any mode below 2, else 0.
int NextLinearKnobMode(int currentMode);
// Whether the Linear Knobs item carries its check mark.
bool LinearKnobsChecked(int currentMode);

// "ReloadWaveDelay" in milliseconds: up to 4 becomes 5, above 5000 becomes 5000.
int ReloadWaveDelay(int stored);

// Whether a key of this scan code goes to the on-screen keyboard while it captures the keyboard.
bool IsCapturedScanCode(unsigned scanCode);

// 256 channel bits, bit n in byte n / 8.
using ChannelMask = std::array<uint8_t, 32>;
// An empty name selects every channel; a name selects the channel that bears it (without regard
// to case) and the one after it; a name no channel bears, or a driver without channels, selects
// all 256.
ChannelMask DriverChannelMask(const std::vector<std::string>& channelNames, const std::string& wanted);
