#pragma once

#include "source/Parameters/ScaledParameter.h"

#include <functional>

// Parameter classes of single kinds of oscillator, pitch and display values.

// A pan position: the whole number followed by " L" or " R".
class PanParameter : public ScaledParameter
{
    VST3_CLASS_ID("PanParameter", ScaledParameter)
public:
    PanParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec, vst3::UnitID unitId = 0,
                 int32_t flags = kDefaultFlags, std::string_view shortTitle = {});
    std::string valueText(ParamValue x) const override;
};

// A phase in degrees.
class PhaseParameter : public ScaledParameter
{
    VST3_CLASS_ID("PhaseParameter", ScaledParameter)
public:
    PhaseParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec, vst3::UnitID unitId = 0,
                   int32_t flags = kDefaultFlags, std::string_view shortTitle = {});
    std::string valueText(ParamValue x) const override;
};

// The sub oscillator's phase, shown as "CONT." while its continuous switch is fully on.
class SubPhaseParameter : public PhaseParameter
{
    VST3_CLASS_ID("SubPhaseParameter", PhaseParameter)
public:
    SubPhaseParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                      vst3::Parameter* continuousSwitch, vst3::UnitID unitId = 0,
                      int32_t flags = kDefaultFlags, std::string_view shortTitle = {});
    void update(vst3::FUnknown* changedUnknown, int32_t message) override;
    std::string valueText(ParamValue x) const override;

private:
    WatchedParameter continuousSwitch;
};

// The noise colour: 0..100 % normally, -64..64 semitones while the colour source is fully on.
class NoiseColorParameter : public ScaledParameter
{
    VST3_CLASS_ID("NoiseColorParameter", ScaledParameter)
public:
    NoiseColorParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                        vst3::Parameter* colorSource, vst3::UnitID unitId = 0, int32_t flags = kDefaultFlags,
                        std::string_view shortTitle = {});
    void update(vst3::FUnknown* changedUnknown, int32_t message) override;
    std::string valueText(ParamValue x) const override;
    bool isSemitoneMode() const { return semitoneMode; }
    // Watches `source` from now on and takes its value at once.
    void bindColorSource(vst3::Parameter* source);

private:
    void applySource();

    WatchedParameter colorSource;
    bool semitoneMode = false;
};

// An oscillator's pitch in semitones, or in harmonics (pitch mode 2): plain -1, 0, 1 read
// -2, 1, 2.
class OscPitchParameter : public ScaledParameter
{
    VST3_CLASS_ID("OscPitchParameter", ScaledParameter)
public:
    static constexpr int32_t kHarmonicsMode = 2;

    OscPitchParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                      std::string_view units = {}, vst3::UnitID unitId = 0);
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;
    void setPitchMode(int32_t mode) { pitchMode = mode; }
    int32_t getPitchMode() const { return pitchMode; }

private:
    static ModuleParamSpec withSteps(ModuleParamSpec spec, int32_t steps);
    int32_t pitchMode = 0;
};

// A pitch ratio: plain values below 1 are octaves down (0 reads 0.5, -1 reads 0.25).
class OscPitchRatioParameter : public ScaledParameter
{
    VST3_CLASS_ID("OscPitchRatioParameter", ScaledParameter)
public:
    OscPitchRatioParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                           std::string_view units = {}, vst3::UnitID unitId = 0);
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;
};

// The pitch-bend amount in semitones of the current bend-up and bend-down ranges.
class PitchBendParameter : public NorvaParameter
{
    VST3_CLASS_ID("PitchBendParameter", NorvaParameter)
public:
    static constexpr ParamID kPitchBendParamID = 7;

    PitchBendParameter(std::string_view title, const ModuleParamSpec& spec, vst3::Parameter* bendUpSource,
                       vst3::Parameter* bendDownSource, std::string_view shortTitle = {});
    void update(vst3::FUnknown* changedUnknown, int32_t message) override;
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;
    double getBendUp() const { return bendUp; }
    double getBendDown() const { return bendDown; }

private:
    WatchedParameter bendUpSource;
    WatchedParameter bendDownSource;
    double bendUp = 2.0;
    double bendDown = -2.0;
};

// A warp amount whose range, curve and units follow the selected warp mode.
class WarpParameter : public ScaledParameter
{
    VST3_CLASS_ID("WarpParameter", ScaledParameter)
public:
    // Sent to dependents when the units change between none and "%".
    static constexpr int32_t kTitlesChangedMessage = 4;

    WarpParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                  vst3::Parameter* warpModeSource, vst3::UnitID unitId = 0, std::string_view shortTitle = {});
    void update(vst3::FUnknown* changedUnknown, int32_t message) override;
    std::string valueText(ParamValue x) const override;
    void setSwitchOnly(bool value) { switchOnly = value; }
    int32_t getWarpType() const { return warpType; }

private:
    void applyWarpType();

    WatchedParameter warpModeSource;
    int32_t warpType = 0;
    bool switchOnly = false;
};

// The wavetable position: plain values are frames counted from 1, the maximum the table's frame
// count; a normalised value x reads frame trunc(x * 0.999999 * frames) + 1, as the oscillator
// plays it. Its class id is the scaled parameter's.
class WTPosParam : public ScaledParameter
{
public:
    WTPosParam(std::string_view title, ParamID id, const ModuleParamSpec& spec, vst3::UnitID unitId = 0);
    ParamValue toPlain(ParamValue x) const override;
    ParamValue toNormalized(ParamValue v) const override;
    std::string valueText(ParamValue x) const override;
    // 1..256 frames; the maximum follows ("NumTables" from the processor).
    void setFrameCount(int32_t frames);
    int32_t getFrameCount() const { return frameCount; }

private:
    int32_t frameCount = 1;
};

// The filter type, shown by the name of its row of the filter table; it cannot be typed.
class FilterTypeParameter : public ScaledParameter
{
    VST3_CLASS_ID("FilterTypeParameter", ScaledParameter)
public:
    static constexpr int32_t kFilterTypeCount = 107;
    using NameOfType = std::function<std::string(int32_t)>;

    // nameOfType gives the name of a filter type index; by default its display name in the
    // filter type table.
    FilterTypeParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                        vst3::UnitID unitId = 0, std::string_view shortTitle = {},
                        NameOfType nameOfType = {});
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;
    static int32_t typeIndexOf(double x);

private:
    NameOfType nameOfType;
};

// The tuning frequency in Hz.
class GlobalTuningParam : public ScaledParameter
{
public:
    using ScaledParameter::ScaledParameter;
    std::string valueText(ParamValue x) const override;
};
