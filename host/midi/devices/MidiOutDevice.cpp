/*
 * Drives one output port of the backend and turns notes, controllers and system messages into MIDI
 * bytes. The named helpers mask their arguments and go through SendBytes to Send, which writes to
 * the port either as a short message or as a long block. Send, Reset and Close take sendLock_, so
 * the port is not reset or closed in the middle of a write. Nothing is sent until Open has
 * succeeded, and Reset and Close return false on a device that is not open.
 */
#include "host/midi/devices/MidiOutDevice.h"

#include <thread>

CMidiOutDevice::CMidiOutDevice(IMidiBackend& backend) : CMidiDevice(backend) {}

CMidiOutDevice::~CMidiOutDevice()
{
    if (open_)
        CMidiOutDevice::Close();
}

bool CMidiOutDevice::OpenByName(const char* name, uintptr_t callback, uintptr_t instance, uint32_t flags)
{
    return OpenByNameIn(backend_.OutputPorts(), name, callback, instance, flags);
}

bool CMidiOutDevice::Open(int deviceId, uintptr_t callback, uintptr_t instance, uint32_t flags)
{
    // An open device is closed before the arguments are checked, so a refused Open still leaves
    // the old port closed.
    if (open_)
        Close();
    if ((flags & kMidiCallbackTypeMask) != kMidiCallbackFunction)
        return false;
    if (callback == kMidiDefaultCallback)
        callback = reinterpret_cast<uintptr_t>(&CMidiOutDevice::MidiOutCallback);
    // The default callback casts this value back to CMidiOutDevice*, so a caller who passes its
    // own instance with that callback must pass such a pointer.
    if (instance == kMidiDefaultInstance)
        instance = reinterpret_cast<uintptr_t>(this);
    IMidiBackend::Handle handle = 0;
    if (backend_.OpenOutput(deviceId, handle) != kMidiNoError) {
        handle_ = 0;
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(sendLock_);
        handle_ = handle;
        // No status has gone to the new port yet, so its first note-off can't be turned into a
        // note-on.
        lastStatus_ = 0;
    }
    const std::vector<SMidiPortInfo> ports = backend_.OutputPorts();
    // An id outside the port list leaves interfaceName_ as it was.
    if (deviceId >= 0 && deviceId < static_cast<int>(ports.size()))
        interfaceName_ = ports[static_cast<size_t>(deviceId)].interfaceName;
    return CMidiDevice::Open(deviceId, callback, instance, flags);
}

bool CMidiOutDevice::Reset()
{
    if (!open_)
        return false;
    std::lock_guard<std::mutex> guard(sendLock_);
    if (handle_ != 0)
        backend_.ResetOutput(handle_);
    // After a reset the next note-off keeps its own status until another note-on has been sent.
    lastStatus_ = 0;
    return true;
}

bool CMidiOutDevice::Close()
{
    if (!open_)
        return false;
    CMidiDevice::Reset();
    {
        // A Send that waited for the lock finds handle_ at 0 and returns false instead of using
        // the closed handle.
        std::lock_guard<std::mutex> guard(sendLock_);
        if (handle_ != 0)
            backend_.CloseOutput(handle_);
        handle_ = 0;
    }
    return CMidiDevice::Close();
}

void CMidiOutDevice::MidiOutCallback(IMidiBackend::Handle, uint32_t message, uintptr_t instance,
                                     uintptr_t param1, uintptr_t param2)
{
    if (MidiCallbacksEnabled())
        reinterpret_cast<CMidiOutDevice*>(instance)->OnDriverMessage(message, param1, param2);
}

// param1 is read as a header only for kMomDone; other messages pass no parameters on.
void CMidiOutDevice::OnDriverMessage(uint32_t message, uintptr_t param1, uintptr_t)
{
    if (message == kMomOpen)
        OnDriverOpen();
    else if (message == kMomClose)
        OnDriverClose();
    else if (message == kMomDone)
        OnDriverDone(reinterpret_cast<SMidiHeader*>(param1));
}

void CMidiOutDevice::UnprepareHeader(SMidiHeader& header)
{
    // Only the prepared bit is cleared, so a header marked done stays done.
    HeaderFlags(header).fetch_and(~kMidiHeaderPrepared);
}

bool CMidiOutDevice::Send(CMidiMessage& message, bool)
{
    const int length = message.GetLength();
    std::lock_guard<std::mutex> guard(sendLock_);
    // The length test also protects the read of bytes[0] below.
    if (!open_ || handle_ == 0 || length == 0)
        return false;
    const uint8_t* bytes = message.Bytes();
    // A message that starts with 0xF0 or with a data byte takes the long path even when it has
    // three bytes or fewer.
    if (length <= 3 && bytes[0] >= 0x80 && bytes[0] != 0xF0) {
        uint8_t b[3] = {bytes[0], length > 1 ? bytes[1] : uint8_t{0}, length > 2 ? bytes[2] : uint8_t{0}};
        const uint8_t status = b[0];
        // With 0x90 as the last status, 80 3C 00 goes out as 90 3C 00. A note-off for another
        // channel, or one flagged kKeepNoteOnZero, is left alone.
        if (RunningStatus() && (status & 0xF0) == 0x80 && lastStatus_ == (0x90 | (status & 0x0F)) &&
            !message.HasFlag(CMidiMessage::kKeepNoteOnZero)) {
            const uint8_t defaultVelocity =
                static_cast<uint8_t>((CMidiMessage::DefaultNoteOff() >> 16) & 0x7F);
            // A note-on of velocity 0 can't carry a release velocity, so only a velocity of 0 or
            // the default one may be dropped; any other keeps the note-off as it is.
            if (b[2] == 0 || b[2] == defaultVelocity) {
                b[0] = static_cast<uint8_t>(0x90 | (status & 0x0F));
                b[2] = 0;
                // The caller's message is rewritten too, so it matches the bytes sent.
                message.SetShort(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8);
            }
        }
        // System messages leave the remembered status alone: a clock between a note-on and its
        // note-off does not stop the conversion.
        if (b[0] < 0xF0)
            lastStatus_ = b[0];
        // The length comes from the status, not from the message, so filler data bytes are not
        // sent; it is at least one byte.
        const int sendLength = std::max(1, MidiStatusLength(b[0]));
        return backend_.SendShort(handle_, b, sendLength) == kMidiNoError;
    }
    // Long messages: the backend writes them whole, so the header is done when the write returns.
    SMidiHeader* header = message.LongData();
    if (header != nullptr) {
        // Done is cleared before the write and set after it, even when the write fails, so the
        // header never stays pending.
        HeaderFlags(*header).fetch_and(~kMidiHeaderDone);
        HeaderFlags(*header).fetch_or(kMidiHeaderPrepared);
    }
    const int result = backend_.SendLong(handle_, bytes, length);
    if (header != nullptr) {
        HeaderFlags(*header).fetch_or(kMidiHeaderDone);
        std::this_thread::yield();
        UnprepareHeader(*header);
    }
    return result == kMidiNoError;
}

bool CMidiOutDevice::SendBytes(uint8_t status, uint8_t data1, uint8_t data2)
{
    // Send may rewrite the message, which here is only this local copy.
    CMidiMessage message(status, data1, data2);
    const bool sent = Send(message, true);
    message.Clear();
    return sent;
}

namespace {

uint8_t channelStatus(int kind, int channel)
{
    // Channels count from 0, and only the low four bits are used: 16 becomes channel 0.
    return static_cast<uint8_t>(kind | (channel & 0x0F));
}

uint8_t low7(int value)
{
    return static_cast<uint8_t>(value & 0x7F);
}

uint8_t high7(int value)
{
    // Bits 7 to 13 of a 14-bit value: 1000 gives 7 here and 104 from low7, as 7 * 128 + 104 =
    // 1000.
    return static_cast<uint8_t>((value >> 7) & 0x7F);
}

}  // namespace

bool CMidiOutDevice::NoteOn(int channel, int note, int velocity)
{
    return SendBytes(channelStatus(0x90, channel), low7(note), low7(velocity));
}

bool CMidiOutDevice::NoteOff(int channel, int note, int velocity)
{
    return SendBytes(channelStatus(0x80, channel), low7(note), low7(velocity));
}

bool CMidiOutDevice::PolyPressure(int channel, int note, int value)
{
    return SendBytes(channelStatus(0xA0, channel), low7(note), low7(value));
}

bool CMidiOutDevice::ChannelPressure(int channel, int value)
{
    return SendBytes(channelStatus(0xD0, channel), low7(value), 0);
}

bool CMidiOutDevice::ControlChange(int channel, int controller, int value)
{
    return SendBytes(channelStatus(0xB0, channel), low7(controller), low7(value));
}

bool CMidiOutDevice::ControlChange14(int channel, int controller, int value)
{
    // The high part goes first, and if it fails the low part is not sent. The low part uses the
    // controller 32 above: controller 1 with value 1000 sends 7 on 1 and 104 on 33.
    if (!SendBytes(channelStatus(0xB0, channel), low7(controller), high7(value)))
        return false;
    return SendBytes(channelStatus(0xB0, channel), low7(controller + 32), low7(value));
}

bool CMidiOutDevice::ProgramChange(int channel, int program)
{
    return SendBytes(channelStatus(0xC0, channel), low7(program), 0);
}

bool CMidiOutDevice::PitchBend(int channel, int value)
{
    // The value is unsigned with its centre at 8192, which gives the data bytes 0 and 64, low part
    // first.
    return SendBytes(channelStatus(0xE0, channel), low7(value), high7(value));
}

bool CMidiOutDevice::MtcQuarterFrame(int value)
{
    // The caller packs the whole data byte, with the piece number in bits 4 to 6 and its nibble in
    // bits 0 to 3: piece 2 with nibble 5 is 0x25.
    return SendBytes(0xF1, low7(value), 0);
}

bool CMidiOutDevice::SongPosition(int value)
{
    // Low part first: position 300 goes out as 44, then 2.
    return SendBytes(0xF2, low7(value), high7(value));
}

bool CMidiOutDevice::SongSelect(int song)
{
    return SendBytes(0xF3, low7(song), 0);
}

bool CMidiOutDevice::TuneRequest()
{
    return SendBytes(0xF6, 0, 0);
}

bool CMidiOutDevice::Clock()
{
    return SendBytes(0xF8, 0, 0);
}

bool CMidiOutDevice::Tick()
{
    return SendBytes(0xF9, 0, 0);
}

bool CMidiOutDevice::MidiStart()
{
    return SendBytes(0xFA, 0, 0);
}

bool CMidiOutDevice::MidiContinue()
{
    return SendBytes(0xFB, 0, 0);
}

bool CMidiOutDevice::MidiStop()
{
    return SendBytes(0xFC, 0, 0);
}

bool CMidiOutDevice::ActiveSensing()
{
    return SendBytes(0xFE, 0, 0);
}

bool CMidiOutDevice::SystemReset()
{
    // This is a message to the connected equipment; Reset acts on the backend's port instead and
    // sends no 0xFF itself.
    return SendBytes(0xFF, 0, 0);
}
