/*
 * Decides whether a MIDI message is dropped and rewrites those that go on. The public calls split
 * the status byte and hand channel and system messages to separate virtual methods, where
 * CMidiFilterTrans adds transposition, a fixed channel, a velocity map and latching notes.
 * Filtering judges the incoming bytes, so it has to run before transforming, which alters them in
 * place. Both use noteState_, indexed by incoming channel and key, where a note-on records how it
 * went out so that its release can follow.
 */
#include "host/midi/filters/MidiFilter.h"

#include "host/curves/Spline.h"
#include "host/midi/messages/MidiMessage.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

int countBits(const uint8_t* set)
{
    int bits = 0;
    for (int i = 0; i < 16; ++i)
        bits += std::popcount(static_cast<unsigned>(set[i]));
    return bits;
}

}  // namespace

void CMidiFilter::SetNoteFilter(const uint8_t* set)
{
    TakeSet(noteSet_, set, kNoteSetInUse, kDropNoteOn);
}

void CMidiFilter::SetControllerFilter(const uint8_t* set)
{
    TakeSet(controllerSet_, set, kControllerSetInUse, kDropControlChange);
}

void CMidiFilter::TakeSet(uint8_t* target, const uint8_t* set, uint32_t inUse, uint32_t dropAll)
{
    // Both arrays must hold 16 bytes, one bit per number: 60 is bit 4 of byte 7, as 60 >> 3 is 7
    // and 60 & 7 is 4.
    std::memcpy(target, set, 16);
    const int bits = countBits(target);
    if (bits > 0) {
        flags_ |= inUse;
        if (bits == 128)
            flags_ |= dropAll;
    } else {
        flags_ &= ~inUse;
    }
}

bool CMidiFilter::Filter(const CMidiMessage& message)
{
    return FilterBytes(message.Bytes(), message.GetLength());
}

bool CMidiFilter::Transform(CMidiMessage& message)
{
    return TransformBytes(const_cast<uint8_t*>(message.Bytes()), message.GetLength());
}

bool CMidiFilter::FilterBytes(const uint8_t* bytes, int length)
{
    if (bytes == nullptr || length <= 0)
        return false;
    int kind = bytes[0] & 0xF0;
    const int channel = bytes[0] & 0x0F;
    if (kind >= 0x80 && kind <= 0xE0) {
        // Missing data bytes count as 0, so a note-on cut short before its velocity is judged as a
        // note-off.
        const int data1 = length > 1 ? bytes[1] : 0;
        const int data2 = length > 2 ? bytes[2] : 0;
        if (kind == 0x90 && data2 == 0)
            kind = 0x80;
        return FilterChannelMessage(kind, channel, data1, data2);
    }
    return FilterSystemMessage(kind, channel, length);
}

bool CMidiFilter::TransformBytes(uint8_t* bytes, int length)
{
    if (bytes == nullptr || length <= 0)
        return false;
    int kind = bytes[0] & 0xF0;
    const int channel = bytes[0] & 0x0F;
    if (kind >= 0x80 && kind <= 0xE0) {
        const int needed = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
        if (length < needed)
            return false;  // a truncated message is passed as it is
        if (kind == 0x90 && bytes[2] == 0)
            kind = 0x80;
        return TransformChannelMessage(bytes, kind, channel);
    }
    return TransformSystemMessage(bytes, length);
}

void CMidiFilter::Reset()
{
    flags_ = 0;
    systemMask_ = kDefaultSystemMask;
    std::memset(noteSet_, 0, sizeof noteSet_);
    std::memset(controllerSet_, 0, sizeof controllerSet_);
}

bool CMidiFilter::FilterChannelMessage(int kindStatus, int channel, int data1, int)
{
    if ((flags_ >> (channel & 15)) & 1)
        return true;
    // The kind picks a bit from 16 up: 0xB0 >> 4 is 11, & 7 leaves 3, so a control change tests
    // bit 19, kDropControlChange.
    if ((flags_ >> (16 + ((kindStatus >> 4) & 7))) & 1)
        return true;
    if (kindStatus == 0xB0)
        return (flags_ & kControllerSetInUse) != 0 && TestBit(controllerSet_, data1);
    if (kindStatus == 0x80 || kindStatus == 0x90 || kindStatus == 0xA0)
        return (flags_ & kNoteSetInUse) != 0 && TestBit(noteSet_, data1);
    return false;
}

bool CMidiFilter::FilterSystemMessage(int highNibble, int lowNibble, int)
{
    if (systemMask_ == 0)
        return false;
    // Bytes without a status bit share mask bit 0 with 0xF0. For the rest the low nibble picks the
    // bit, so the default mask 0xC000 drops 0xFE and 0xFF.
    if (highNibble < 0x80)
        return (systemMask_ & 1) != 0;
    return ((systemMask_ >> (lowNibble & 15)) & 1) != 0;
}

CMidiFilterTrans::CMidiFilterTrans()
{
    IdentityVelocityMap();
}

void CMidiFilterTrans::IdentityVelocityMap()
{
    for (int v = 0; v < 128; ++v)
        velocityMap_[v] = static_cast<uint8_t>(v);
}

void CMidiFilterTrans::SetVelocityMap(const uint8_t* map)
{
    // Masking keeps each entry a valid data byte. An entry of 0 makes FilterChannelMessage drop
    // the note-on.
    for (int v = 0; v < 128; ++v)
        velocityMap_[v] = static_cast<uint8_t>(map[v] & 0x7F);
}

void CMidiFilterTrans::SetToggleSet(const uint8_t* set)
{
    std::memcpy(toggleSet_, set, sizeof toggleSet_);
}

void CMidiFilterTrans::Reset()
{
    // noteState_ is left alone here, so the release of a held note can still follow its note-on.
    CMidiFilter::Reset();
    IdentityVelocityMap();
    transpose_ = 0;
    channel_ = kKeepChannel;
    std::memset(toggleSet_, 0, sizeof toggleSet_);
}

void CMidiFilterTrans::ResetTransform()
{
    // Unlike Reset, this keeps the filter flags, sets and system mask but forgets the sounding
    // notes, so later releases follow the current settings.
    IdentityVelocityMap();
    transpose_ = 0;
    channel_ = kKeepChannel;
    std::memset(toggleSet_, 0, sizeof toggleSet_);
    std::memset(noteState_, 0, sizeof noteState_);
}

bool CMidiFilterTrans::FilterChannelMessage(int kindStatus, int channel, int data1, int data2)
{
    const int note = data1 & 0x7F;
    const uint16_t state = noteState_[channel & 15][note];
    switch (kindStatus) {
    case 0x90:
        if (velocityMap_[data2 & 0x7F] == 0 || OutOfRange(note))
            return true;
        break;
    case 0x80:
        // The key release of a latching note is swallowed, as a second press is what ends the
        // note; 0x4000 records that the key went up.
        if (Toggles(note)) {
            noteState_[channel & 15][note] = static_cast<uint16_t>(state | 0x4000);
            return true;
        }
        // A sounding note passes even when the present transposition would put it out of range,
        // since its release uses the stored one.
        if ((state & 0x8000) == 0 && OutOfRange(note))
            return true;
        break;
    case 0xA0:
        if ((state & 0x8000) == 0 && OutOfRange(note))
            return true;
        break;
    default:
        break;
    }
    return CMidiFilter::FilterChannelMessage(kindStatus, channel, data1, data2);
}

bool CMidiFilterTrans::TransformChannelMessage(uint8_t* bytes, int kindStatus, int channel)
{
    bool changed = false;
    const int key = bytes[1] & 0x7F;
    uint16_t& state = noteState_[channel & 15][key];
    int outputChannel = channel;
    if (channel_ < 0x80) {
        outputChannel = channel_ & 0x0F;
        if (outputChannel != channel) {
            bytes[0] = static_cast<uint8_t>(kindStatus | outputChannel);
            changed = true;
        }
    }
    if (kindStatus == 0x90) {
        const uint8_t mapped = velocityMap_[bytes[2] & 0x7F];
        if (mapped != bytes[2]) {
            bytes[2] = mapped;
            changed = true;
        }
        // The second press of a latching note becomes a note-off and goes on to the release code
        // below, which restores the stored channel and transposition.
        if (Toggles(key) && (state & 0x8000) != 0) {
            bytes[0] = static_cast<uint8_t>(0x80 | outputChannel);
            changed = true;
            kindStatus = 0x80;
        } else {
            if (transpose_ != 0) {
                bytes[1] = static_cast<uint8_t>(bytes[1] + transpose_);
                changed = true;
            }
            // Bit 15 marks a sounding note, bits 7 to 11 hold the output channel plus 1, and bits
            // 0 to 6 the transposition plus 48, which fits for -48 to 79. Channel 2 with +12 gives
            // 0x8000 | 3 << 7 | 60 = 0x81BC.
            state = static_cast<uint16_t>(0x8000 | (outputChannel + 1) << 7 | (transpose_ + 48));
            return changed;
        }
    }
    if (kindStatus != 0x80 && kindStatus != 0xA0)
        return changed;
    if ((state & 0x8000) != 0) {
        const int storedChannel = ((state >> 7) & 0x1F) - 1;
        const int storedTranspose = (state & 0x7F) - 48;
        if (storedChannel != outputChannel)
            changed = true;
        bytes[0] = static_cast<uint8_t>((bytes[0] & 0xF0) | (storedChannel & 0x0F));
        if (storedTranspose != 0) {
            bytes[1] = static_cast<uint8_t>(key + storedTranspose);
            changed = true;
        }
        if (kindStatus == 0x80)
            state = 0;
        return changed;
    }
    if (transpose_ != 0) {
        bytes[1] = static_cast<uint8_t>(bytes[1] + transpose_);
        return true;
    }
    return changed;
}

bool CSpecMidiFilter::SetVelocityCurve(const CSplinePointArray& points)
{
    curve_ = points;
    CalcVelocityMap();
    return true;
}

void CSpecMidiFilter::CalcVelocityMap()
{
    IdentityVelocityMap();
    if (curve_.empty())
        return;
    constexpr int kInputs = 127;
    constexpr int kOutputs = 128;
    CSplinePointArray table;
    CSegmentedSpline(curve_).Render(table, kInputs, kOutputs, false, true, kInputs / 2);
    table.ToTable(kInputs, kOutputs, true, true, false);
    // Entry v - 1 belongs to velocity v, so table[0] sets velocity 1 and table[126] sets 127.
    // Velocity 0 stays 0, and velocities beyond a short table keep the identity.
    for (int v = 1; v <= kInputs && static_cast<size_t>(v - 1) < table.size(); ++v)
        velocityMap_[v] = static_cast<uint8_t>(std::clamp(table[static_cast<size_t>(v - 1)].y, 0, 127));
}
