#pragma once

#include <cstddef>
#include <cstdint>

// One wheel of the keyboard bar, as stored (44 bytes).
struct SKbdWheel
{
    int32_t layout;  // layout value; 0x80 marks the pitch-bend wheel's layout
    char label[24];
    uint8_t secondKind;
    uint8_t padding1[3];
    int32_t kind;  // 255 no wheel, 254 and 253 the special wheels, 0 to 127 a controller
    uint16_t value16;
    uint16_t padding2;
    uint32_t value32;
};

// The keyboard bar settings, stored whole as one 188-byte binary setting ("KbdBar").
struct SKbdSettings
{
    static constexpr int32_t kNoWheel = 255;
    static constexpr int32_t kPitchBendWheel = 254;

    // Each wheel: layout 64, empty label, controller 255, kind 255, values 0xFFFF and 0; then
    // the defaults.
    SKbdSettings();
    // 61 keys from 36 at velocity 100, polyphonic, channel 0, polyphonic aftertouch sent,
    // black and white keys, computer-keyboard rows from 48 and 60, a pitch-bend wheel and a
    // modulation wheel, default wheel background.
    void SetDefaults();

    uint8_t keyCount;
    uint8_t padding0[3];
    uint8_t firstKey;
    uint8_t padding4[3];
    uint8_t velocity;
    uint8_t padding8[3];
    int32_t octaveIndicators;
    int32_t keyLabels;
    int32_t monophonic;
    uint8_t monophonicMode;
    uint8_t padding25[3];
    int32_t sendPolyAftertouch;
    int32_t sendChannelPressure;
    uint8_t channel;
    uint8_t padding37[3];
    uint32_t keyColors[2];
    uint8_t lowerRowNote;
    uint8_t upperRowNote;
    uint8_t padding50[2];
    SKbdWheel wheels[3];
    int32_t wheelBackground;  // -1: default
};

static_assert(sizeof(SKbdWheel) == 44);
static_assert(offsetof(SKbdWheel, secondKind) == 28 && offsetof(SKbdWheel, kind) == 32 &&
              offsetof(SKbdWheel, value16) == 36 && offsetof(SKbdWheel, value32) == 40);
static_assert(sizeof(SKbdSettings) == 188);
static_assert(offsetof(SKbdSettings, octaveIndicators) == 12 &&
              offsetof(SKbdSettings, monophonicMode) == 24 && offsetof(SKbdSettings, channel) == 36 &&
              offsetof(SKbdSettings, keyColors) == 40 && offsetof(SKbdSettings, lowerRowNote) == 48 &&
              offsetof(SKbdSettings, wheels) == 52 && offsetof(SKbdSettings, wheelBackground) == 184);
