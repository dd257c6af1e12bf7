/*
 * Wraps one size-checked lookup in typed readers, which differ only in the attribute key, the
 * record size and the element type.
 */
#include "source/Core/Messages/BinaryAttributeReaders.h"

#include "source/Core/Messages/MessageIds.h"

namespace {

template <class T>
bool readOfSize(const VstMessage& message, const char* key, size_t size, const T*& out)
{
    const void* data = nullptr;
    uint32_t got = 0;
    // The size must match exactly, neither shorter nor longer; on failure the caller's pointer
    // keeps its earlier value, so test the result first.
    if (!message.getBinary(key, data, got) || !data || got != size)
        return false;
    out = static_cast<const T*>(data);
    return true;
}

}  // namespace

bool readWTEditorSelection(const VstMessage& message, const uint8_t*& selection)
{
    return readOfSize(message, msg::kWTEditorSelection, record_size::kWTEditorSelection, selection);
}

bool readWTBufferData(const VstMessage& message, const float*& frame)
{
    return readOfSize(message, msg::kData, record_size::kWavetableFrame, frame);
}

bool readScalarCurveData(const VstMessage& message, const uint8_t*& record)
{
    return readOfSize(message, msg::kCurveData, record_size::kScalarCurve, record);
}
