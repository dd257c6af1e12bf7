/*
 * Turns host parameter ids and their points into MIDI controller changes. An id is first split
 * into a channel and a controller number; that address then decides whether MIDI learn can be
 * skipped, and it is packed with the point's value into an event. Nothing is kept between calls,
 * so each result depends on the arguments alone.
 */
#include "source/DSP/ControllerParameters.h"

#include "source/DSP/Realtime/ControllerEvent.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr ParamID kFirstControllerParamId = 500000000u;
constexpr uint32_t kControllersPerChannel = 1000000;
constexpr int32_t kNumChannels = 16;

}  // namespace

bool controllerOfParam(ParamID id, ControllerAddress& address)
{
    if (id == kPitchBendProxyParamID) {
        address = {0, kControllerPitchBend};
        return true;
    }
    if (id == kModWheelProxyParamID) {
        address = {0, 1};
        return true;
    }
    if (id < kFirstControllerParamId)
        return false;
    // The check above keeps this unsigned subtraction from wrapping. Id 502,000,074 gives channel
    // 2, controller 74.
    const uint32_t channel = (id - kFirstControllerParamId) / kControllersPerChannel;
    const uint32_t controller = (id - kFirstControllerParamId) % kControllersPerChannel;
    if (channel >= kNumChannels || controller > kControllerPitchBend)
        return false;
    address = {static_cast<int32_t>(channel), static_cast<int32_t>(controller)};
    return true;
}

bool convertsWithoutLearnCheck(const ControllerAddress& address, bool mpeEnabled, int32_t mpeConfig)
{
    const int32_t cc = address.controller;
    if (cc == 0 || cc == 1 || cc == 64 || cc == 123 || cc > 127)
        return true;
    if (mpeEnabled && (cc == 10 || cc == 74 || cc == 102 || (cc == 70 && address.channel > 0)))
        return true;
    // Shifted as unsigned, so a negative configuration brings in no copies of its sign bit.
    const bool configControllers = ((static_cast<uint32_t>(mpeConfig) >> 24) & 0xFF) != 0;
    return configControllers && (cc == 6 || cc == 100 || cc == 101);
}

vst3::Event controllerChangeFromPoint(const ControllerAddress& address, int32_t sampleOffset, double value)
{
    vst3::Event e;
    std::memset(&e, 0, sizeof e);
    e.busIndex = 0;
    e.sampleOffset = std::max(sampleOffset, 0);
    e.ppqPosition = 0.0;
    e.flags = 0;
    e.type = kControllerChangeEvent;
    e.midiCCOut.controlNumber = static_cast<uint8_t>(address.controller);
    e.midiCCOut.channel = static_cast<int8_t>(address.channel);
    const double v = std::clamp(value, 0.0, 1.0);
    if (address.controller == kControllerPitchBend) {
        // Both slopes give 8,192 at 0.5. The upper one ends at 16,383, because 16,384 would need a
        // fifteenth bit and leave both 7-bit halves at 0.
        const auto bend = static_cast<int32_t>(v > 0.5 ? v * 16382.0 + 1.0 : v * 16384.0);
        e.midiCCOut.value = static_cast<int8_t>(bend & 0x7F);
        e.midiCCOut.value2 = static_cast<int8_t>((bend >> 7) & 0x7F);
    } else {
        // Same two slopes in 7 bits: 0.5 gives 64 and 1.0 gives 127.
        auto cc = static_cast<int32_t>(v > 0.5 ? v * 126.0 + 1.0 : v * 128.0);
        if ((cc & 0x80) != 0)
            cc = 0;
        e.midiCCOut.value = static_cast<int8_t>(cc);
    }
    return e;
}
