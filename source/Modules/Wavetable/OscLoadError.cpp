/*
 * Builds the flat failure record from its values, cutting the path to fit its fixed-size field.
 */
#include "source/Modules/Wavetable/OscLoadError.h"

#include "sdk/vst3/stringconvert.h"

OscLoadError OscLoadError::make(int32_t reason, int32_t oscType, int32_t slot, std::string_view path)
{
    OscLoadError record;
    record.reason = reason;
    record.oscType = oscType;
    record.slot = slot;
    vst3::copyToField(path, record.path, kPathSize);
    return record;
}
