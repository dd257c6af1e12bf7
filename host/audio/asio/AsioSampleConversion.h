#pragma once

#include <cstdint>

// Conversions between a driver channel's buffer, in its sample type, and the engine's 32-bit
// float samples, through the converter table. Big-endian types are swapped in place in the
// driver's buffer (before reading it, after writing it). A type without a conversion leaves the
// destination as it was; the answer says whether anything was converted.
bool ConvertFromDriver(int32_t sampleType, void* driverBuffer, float* destination, int frames);
bool ConvertToDriver(int32_t sampleType, const float* source, void* driverBuffer, int frames);
