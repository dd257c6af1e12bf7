#pragma once

#include "host/midi/devices/MidiDevice.h"

#include <array>
#include <cstdint>
#include <functional>

// Turns the backends' port arrivals and removals into the main window's MIDI notifications: the
// port's name is compared, without regard to case, with the interface name of inputs 4 down to 1
// and then of the output (a closed device keeps the name of the port it last had open). An input
// gives 12 (arrived) or 11 (removed) with its number 0 to 3, the output 14 or 13 with 0, and a port
// that no device names 16 or 15.
class CMidiDeviceNotification : public IMidiDeviceChangeClient
{
public:
    static constexpr int kInputRemoved = 11;
    static constexpr int kInputArrived = 12;
    static constexpr int kOutputRemoved = 13;
    static constexpr int kOutputArrived = 14;
    static constexpr int kOtherRemoved = 15;
    static constexpr int kOtherArrived = 16;

    using Post = std::function<void(int kind, uint32_t value)>;

    CMidiDeviceNotification(std::array<CMidiDevice*, 4> inputs, CMidiDevice* output, Post post);

    void OnMidiDeviceChange(bool arrived, bool input, const std::string& interfaceName) override;

private:
    std::array<CMidiDevice*, 4> inputs_;
    CMidiDevice* output_;
    Post post_;
};
