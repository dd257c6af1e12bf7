/*
 * Finds the device a port change concerns and posts one numbered notification for it.
 */
#include "host/midi/devices/MidiDeviceNotification.h"

#include "platform/ProfileFile.h"

CMidiDeviceNotification::CMidiDeviceNotification(std::array<CMidiDevice*, 4> inputs, CMidiDevice* output,
                                                 Post post)
    : inputs_(inputs), output_(output), post_(std::move(post))
{}

void CMidiDeviceNotification::OnMidiDeviceChange(bool arrived, bool, const std::string& interfaceName)
{
    if (!post_)
        return;
    // An empty name matches nothing; otherwise it would match a device that has not had a port
    // yet.
    auto names = [&](const CMidiDevice* device) {
        return device != nullptr && !interfaceName.empty() &&
               platform::equalsIgnoringCase(device->GetInterfaceName(), interfaceName);
    };
    // The first match ends the search, so when inputs 1 and 3 share a port only 3 is posted.
    for (int number = 3; number >= 0; --number) {
        if (names(inputs_[static_cast<size_t>(number)])) {
            post_(arrived ? kInputArrived : kInputRemoved, static_cast<uint32_t>(number));
            return;
        }
    }
    if (names(output_)) {
        post_(arrived ? kOutputArrived : kOutputRemoved, 0);
        return;
    }
    post_(arrived ? kOtherArrived : kOtherRemoved, 0);
}
