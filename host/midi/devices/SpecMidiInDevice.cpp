#include "host/midi/devices/SpecMidiInDevice.h"

#include "host/midi/devices/SpecMidiOutDevice.h"

void CSpecMidiInDevice::OnMessage(CMidiMessage& message)
{
    CMidiInDevice::OnMessage(message);
    if (thru_ && output_ != nullptr)
        output_->Send(message, true);
    const int length = message.GetLength();
    if (length <= 3 && length > 0 && target_ != nullptr) {
        const uint8_t* bytes = message.Bytes();
        uint32_t packed = 0;
        for (int i = 0; i < length; ++i)
            packed |= static_cast<uint32_t>(bytes[i]) << (8 * i);
        target_->PostKeyboardMessage(packed);
    }
    if (target_ != nullptr)
        target_->QueueMidiMessage(message);
}
