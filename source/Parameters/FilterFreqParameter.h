#pragma once

#include "source/Parameters/NorvaParameter.h"

// A filter cutoff in Hz: an exponential curve around the reference pitch of the tuning, with a
// narrower range while the filter's key-tracking switch is on.
class FilterFreqParameter : public NorvaParameter
{
    VST3_CLASS_ID("FilterFreqParameter", NorvaParameter)
public:
    FilterFreqParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                        vst3::Parameter* referencePitch, vst3::Parameter* rangeSwitch,
                        vst3::UnitID unitId = 0, int32_t flags = kDefaultFlags,
                        std::string_view shortTitle = {});

    void update(vst3::FUnknown* changedUnknown, int32_t message) override;
    ParamValue toPlain(ParamValue x) const override;
    ParamValue toNormalized(ParamValue frequency) const override;
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;

    double getReferenceFrequency() const { return referenceFrequency; }
    // The processor's sample rate, which bounds the shown frequency.
    void setSampleRate(double rate) { sampleRate = rate; }
    double getSampleRate() const { return sampleRate; }

protected:
    static constexpr double kDefaultScale = 1.06875;
    static constexpr double kKeyTrackOffset = 0.21875;

    // The curve position of a frequency before the range offset and scale.
    double curvePosition(double frequency) const;
    void applyRangeFlag();

    WatchedParameter referencePitch;
    WatchedParameter rangeSwitch;
    double sampleRate = 44100.0;
    double referenceFrequency = 440.0;
    bool rangeFlag;
    double offset = 0.0;
    double scale = kDefaultScale;
    double limit = kDefaultScale;
};

// The voice filter's cutoff, whose range also follows the filter type.
class VoiceFilterFreqParameter : public FilterFreqParameter
{
    VST3_CLASS_ID("VoiceFilterFreqParameter", FilterFreqParameter)
public:
    static constexpr int32_t kNarrowRangeFilterType = 85;

    VoiceFilterFreqParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                             vst3::Parameter* referencePitch, vst3::Parameter* rangeSwitch,
                             vst3::Parameter* filterType, vst3::UnitID unitId = 0,
                             int32_t flags = kDefaultFlags, std::string_view shortTitle = {});

    void update(vst3::FUnknown* changedUnknown, int32_t message) override;

private:
    WatchedParameter filterType;
    int32_t filterTypeIndex = -1;
};
