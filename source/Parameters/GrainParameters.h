#pragma once
// The granular engine's grain length and density, each free, synced or in a reading of its own.

#include "source/Parameters/ParamText.h"
#include "source/Parameters/TempoSyncParameters.h"

// The granular mode switch that both grain parameters follow: 0 free, 1 a synced division,
// 2 the parameter's own third reading. Base is the time or rate class the parameter extends.
template <typename Base>
class GrainModeParameter : public Base
{
public:
    using Base::Base;

    void update(vst3::FUnknown* changedUnknown, int32_t message) override
    {
        if (modeSource.changedBy(changedUnknown, message)) {
            readMode();
            this->changed(vst3::IDependent::kChanged);
        }
        Base::update(changedUnknown, message);
    }
    int32_t getMode() const { return mode; }

protected:
    // Starts following the switch (free until it says otherwise); call from the constructor of
    // the derived class, so that its applyMode() runs.
    void followMode(vst3::Parameter* param)
    {
        this->synced = false;
        modeSource.attach(param, this);
        if (modeSource)
            readMode();
    }
    // What the mode read last means for the parameter's range and texts.
    virtual void applyMode() = 0;

    int32_t mode = 0;

private:
    void readMode()
    {
        mode = truncToInt32(modeSource.plain());
        this->synced = mode == 1;
        applyMode();
    }

    WatchedParameter modeSource;
};

// The granular grain length: a time, a synced division (mode 1) or a percentage (mode 2).
class GrainLengthParameter : public GrainModeParameter<LFOTimeParameter>
{
    VST3_CLASS_ID("GrainLengthParameter", LFOTimeParameter)
public:
    GrainLengthParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                         vst3::Parameter* dotted, vst3::Parameter* triplet, vst3::Parameter* mode,
                         vst3::UnitID unitId = 0, int32_t flags = kDefaultFlags,
                         std::string_view shortTitle = {});
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;

private:
    void applyMode() override;
};

// The granular grain density: a rate, a synced division (mode 1) or a grain count (mode 2).
class GrainDensityParameter : public GrainModeParameter<LFORateParameter>
{
    VST3_CLASS_ID("GrainDensityParameter", LFORateParameter)
public:
    GrainDensityParameter(std::string_view title, ParamID id, const ModuleParamSpec& spec,
                          vst3::Parameter* dotted, vst3::Parameter* triplet, vst3::Parameter* mode,
                          vst3::UnitID unitId = 0, int32_t flags = kDefaultFlags,
                          std::string_view shortTitle = {});
    std::string valueText(ParamValue x) const override;
    bool parseText(const std::string& text, ParamValue& x) const override;

private:
    void applyMode() override;
};
