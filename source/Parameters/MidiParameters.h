#pragma once

#include "source/Parameters/ScaledParameter.h"

// Parameters of MIDI values: controller values 0..127, pitch bend 0..16383 with exact centres,
// and note numbers shown by name.

class MIDICCParameter : public ScaledParameter
{
    VST3_CLASS_ID("MIDICCParameter", ScaledParameter)
public:
    static constexpr vst3::UnitID kMidiUnitId = 29;

    MIDICCParameter(std::string_view title, ParamID id, std::string_view shortTitle = {});
    // 0.5 is exactly 64 and 1.0 exactly 127.
    ParamValue toPlain(ParamValue x) const override;
    ParamValue toNormalized(ParamValue v) const override;
};

class MIDIPBParameter : public ScaledParameter
{
    VST3_CLASS_ID("MIDIPBParameter", ScaledParameter)
public:
    // The range is always 0..16383; the default comes from the record.
    MIDIPBParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                    std::string_view shortTitle = {});
    // 0.5 is exactly 8192 and 1.0 exactly 16383.
    ParamValue toPlain(ParamValue x) const override;
    ParamValue toNormalized(ParamValue v) const override;
};

class MIDINoteParameter : public ScaledParameter
{
    VST3_CLASS_ID("MIDINoteParameter", ScaledParameter)
public:
    static constexpr vst3::UnitID kNoteUnitId = 28;

    MIDINoteParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                      std::string_view shortTitle = {});
    std::string valueText(ParamValue x) const override;
};
