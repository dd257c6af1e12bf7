// Controller values between 0..1 and MIDI's 7-bit and 14-bit numbers, with 64 (8192 for 14 bits) as
// the middle: the lower half steps by 1/128 (1/16384), the upper half by 1/126 (1/16382), so that
// 0.5 and 1.0 map exactly.
#pragma once

#include <cstdint>

// 0..1 to a 7-bit controller value: 0.5 gives 64, 1.0 gives 127; a value outside 0..127 gives 0.
uint8_t unitTo7Bit(double value);

// 7-bit controller value to 0..1, the inverse of unitTo7Bit: 64 gives 0.5, 127 gives 1.0.
double midi7BitToUnit(uint8_t value);

// 0..1 to a 14-bit pitch-bend value: 0.5 gives 8192, 1.0 gives 16383; outside 0..16383 gives 0.
uint16_t unitTo14Bit(double value);

// 14-bit pitch-bend value to 0..1, the inverse of unitTo14Bit: 0 gives 0, 8192 0.5, 16383 1.0.
double midi14BitToUnit(uint16_t value);
