/*
 * Stateless functions that turn a stored setting, a key's scan code or a list of channel names
 * into the value a command acts on.
 */
#include "host/app/lumohost/EngineCommandRules.h"

#include <algorithm>
#include <strings.h>

int NextLinearKnobMode(int currentMode)
{
    return currentMode < 2 ? 2 : 0;
}

bool LinearKnobsChecked(int currentMode)
{
    return currentMode > 1;
}

int ReloadWaveDelay(int stored)
{
    return std::clamp(stored, 5, 5000);
}

bool IsCapturedScanCode(unsigned scanCode)
{
    static constexpr unsigned captured[] = {3,  4,  6,  7,  8,  10, 11, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                            25, 31, 32, 34, 35, 36, 38, 39, 42, 44, 45, 46, 47, 48, 49, 50,
                                            51, 52, 53, 54, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83};
    return std::find(std::begin(captured), std::end(captured), scanCode) != std::end(captured);
}

ChannelMask DriverChannelMask(const std::vector<std::string>& channelNames, const std::string& wanted)
{
    ChannelMask mask{};
    auto set = [&mask](std::size_t n) {
        // The check drops bits past the mask, such as n + 1 when channel 255 matches. A match at
        // index 7 sets bit 7 of byte 0 and bit 0 of byte 1.
        if (n < 256)
            mask[n / 8] |= static_cast<uint8_t>(1u << (n % 8));
    };
    bool matched = false;
    for (std::size_t n = 0; n < channelNames.size(); ++n) {
        if (wanted.empty())
            set(n);
        else if (strcasecmp(channelNames[n].c_str(), wanted.c_str()) == 0) {
            set(n);
            set(n + 1);
            matched = true;
            // The first channel bearing the name wins; later ones with the same name are not
            // looked at.
            break;
        }
    }
    if (channelNames.empty() || (!wanted.empty() && !matched))
        mask.fill(0xFF);
    return mask;
}
