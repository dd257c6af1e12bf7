/*
 * Passes each received message to the thru output, the keyboard and the engine, and keeps a bitmap
 * of the keys that are down. ReleaseHeldNotes uses that bitmap to end notes whose note-off never
 * came.
 */
#include "host/midi/devices/SpecMidiInDevice.h"

#include "host/midi/devices/SpecMidiOutDevice.h"

void CSpecMidiInDevice::OnMessage(CMidiMessage& message)
{
    CMidiInDevice::OnMessage(message);
    // Send may rewrite a note-off as a note-on of velocity 0, and the steps below then see that
    // form.
    if (thru_ && output_ != nullptr)
        output_->Send(message, true);
    const int length = message.GetLength();
    if (length <= 3 && length > 0 && target_ != nullptr) {
        const uint8_t* bytes = message.Bytes();
        uint32_t packed = 0;
        // The status goes in the lowest byte: 90 3C 64 becomes 0x643C90.
        for (int i = 0; i < length; ++i)
            packed |= static_cast<uint32_t>(bytes[i]) << (8 * i);
        target_->PostKeyboardMessage(packed);
    }
    NoteHeld(message);
    if (target_ != nullptr)
        target_->QueueMidiMessage(message);
}

void CSpecMidiInDevice::NoteHeld(const CMidiMessage& message)
{
    if (message.GetLength() != 3)
        return;
    const uint8_t* bytes = message.Bytes();
    const int status = bytes[0] & 0xF0;
    if (status != 0x90 && status != 0x80)
        return;
    const int key = bytes[1] & 0x7F;
    // Channel nibble 3 with key 70 is word 7, bit 6.
    std::atomic<uint64_t>& word = heldKeys_[static_cast<size_t>((bytes[0] & 0x0F) * 2 + key / 64)];
    const uint64_t bit = uint64_t{1} << (key % 64);
    // A note-on of velocity 0 counts as a release.
    if (status == 0x90 && bytes[2] != 0)
        word.fetch_or(bit, std::memory_order_relaxed);
    else
        word.fetch_and(~bit, std::memory_order_relaxed);
}

void CSpecMidiInDevice::ReleaseHeldNotes()
{
    for (size_t w = 0; w < heldKeys_.size(); ++w) {
        // Taking and clearing the word in one step keeps a second call from ending the same notes
        // again.
        uint64_t keys = heldKeys_[w].exchange(0, std::memory_order_relaxed);
        for (int bit = 0; keys != 0; ++bit, keys >>= 1) {
            if ((keys & 1) == 0 || target_ == nullptr)
                continue;
            // Reverses the index: word 7, bit 6 gives status 0x83 and key 70.
            const auto status = static_cast<uint8_t>(0x80 | (w / 2));
            const auto key = static_cast<uint8_t>((w % 2) * 64 + bit);
            CMidiMessage off(status, key, 0);
            target_->PostKeyboardMessage(status | static_cast<uint32_t>(key) << 8);
            target_->QueueMidiMessage(off);
        }
    }
}
