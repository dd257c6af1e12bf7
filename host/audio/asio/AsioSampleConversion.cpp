/*
 * Moves one channel's block between the driver's sample format and float. Both directions first
 * reject an unknown type or a null pointer, then pick a routine from g_converters by type. The two
 * byte orders of a format share one case, because the swap is a step of its own: first when
 * reading, last when writing.
 */
#include "host/audio/asio/AsioSampleConversion.h"

#include "host/audio/asio/AsioInterface.h"
#include "host/audio/converters/ConverterTable.h"

#include <cstring>

namespace {

// The width of the samples of the 32-bit integer types, 0 for the others.
int int32Bits(int32_t type)
{
    // The result doubles as a test: known() takes a nonzero width as a supported type, so 0 must
    // stay reserved for the rest.
    switch (type) {
    case kAsioInt32Msb:
    case kAsioInt32Lsb:
        return 32;
    case kAsioInt32Msb16:
    case kAsioInt32Lsb16:
        return 16;
    case kAsioInt32Msb18:
    case kAsioInt32Lsb18:
        return 18;
    case kAsioInt32Msb20:
    case kAsioInt32Lsb20:
        return 20;
    case kAsioInt32Msb24:
    case kAsioInt32Lsb24:
        return 24;
    default:
        return 0;
    }
}

bool bigEndian(int32_t type)
{
    // Relies on the enum's numbering: big-endian types lie in 0 to 11, little-endian ones start at
    // 16. The unused values 5 to 7 also pass, so known() has to run first.
    return type >= kAsioInt16Msb && type <= kAsioInt32Msb24;
}

// The swap of a big-endian type.
ConverterTable::SwapFn swapOf(int32_t type)
{
    switch (type) {
    case kAsioInt16Msb:
        return g_converters.SwapBytes16;
    case kAsioInt24Msb:
        return g_converters.SwapBytes24;
    case kAsioFloat64Msb:
        return g_converters.SwapBytes64;
    default:
        return g_converters.SwapBytes32;
    }
}

bool known(int32_t type)
{
    switch (type) {
    case kAsioInt16Msb:
    case kAsioInt24Msb:
    case kAsioFloat32Msb:
    case kAsioFloat64Msb:
    case kAsioInt16Lsb:
    case kAsioInt24Lsb:
    case kAsioFloat32Lsb:
    case kAsioFloat64Lsb:
        return true;
    default:
        return int32Bits(type) != 0;
    }
}

}  // namespace

bool ConvertFromDriver(int32_t sampleType, void* driverBuffer, float* destination, int frames)
{
    if (!known(sampleType) || driverBuffer == nullptr || destination == nullptr)
        return false;
    // The driver's buffer stays swapped afterwards, so converting the same block a second time
    // would swap it back and misread it.
    if (bigEndian(sampleType))
        swapOf(sampleType)(driverBuffer, frames);
    switch (sampleType) {
    case kAsioInt16Msb:
    case kAsioInt16Lsb:
        g_converters.Int16ToFloat(static_cast<const int16_t*>(driverBuffer), destination, frames);
        break;
    case kAsioInt24Msb:
    case kAsioInt24Lsb:
        g_converters.Int24ToFloat(static_cast<const uint8_t*>(driverBuffer), destination, frames);
        break;
    case kAsioFloat32Msb:
    case kAsioFloat32Lsb:
        // A negative count cast to size_t would become a huge length. With no frames nothing is
        // copied, yet the call still answers true.
        if (frames > 0)
            std::memcpy(destination, driverBuffer, static_cast<size_t>(frames) * sizeof(float));
        break;
    case kAsioFloat64Msb:
    case kAsioFloat64Lsb:
        g_converters.DoubleToFloat(static_cast<const double*>(driverBuffer), destination, frames);
        break;
    default:
        g_converters.Int32BitsToFloat(static_cast<const int32_t*>(driverBuffer), destination,
                                      int32Bits(sampleType), frames);
        break;
    }
    return true;
}

bool ConvertToDriver(int32_t sampleType, const float* source, void* driverBuffer, int frames)
{
    if (!known(sampleType) || driverBuffer == nullptr || source == nullptr)
        return false;
    switch (sampleType) {
    case kAsioInt16Msb:
    case kAsioInt16Lsb:
        g_converters.FloatToInt16(source, static_cast<int16_t*>(driverBuffer), frames);
        break;
    case kAsioInt24Msb:
    case kAsioInt24Lsb:
        g_converters.FloatToInt24(source, static_cast<uint8_t*>(driverBuffer), frames);
        break;
    case kAsioFloat32Msb:
    case kAsioFloat32Lsb:
        if (frames > 0)
            std::memcpy(driverBuffer, source, static_cast<size_t>(frames) * sizeof(float));
        break;
    case kAsioFloat64Msb:
    case kAsioFloat64Lsb:
        g_converters.FloatToDbl(source, static_cast<double*>(driverBuffer), frames);
        break;
    default:
        g_converters.FloatToInt32Bits(source, static_cast<int32_t*>(driverBuffer), int32Bits(sampleType),
                                      frames);
        break;
    }
    // The cases above wrote the same bytes as for the little-endian twin, so an Int16 sample
    // 0x1234 stored as 34 12 becomes 12 34 here.
    if (bigEndian(sampleType))
        swapOf(sampleType)(driverBuffer, frames);
    return true;
}
