// The processor component: the synthesizer or its effect variant as the host sees it.
#pragma once

#include "sdk/vst3/audioeffect.h"
#include "sdk/vst3/parameter.h"

class NorvaDSP : public vst3::AudioEffect
{
public:
    explicit NorvaDSP(bool isEffect);
    ~NorvaDSP() override;

    bool isEffect() const { return isEffect_; }

    // The controller's parameters of the "Global" module (one instance, so the instance is
    // not used): host-visible ones into hostParams, private ones into privateParams. Nothing
    // happens unless both containers are given.
    static void createParams(int32_t instance, vst3::ParameterContainer* hostParams,
                             vst3::ParameterContainer* privateParams);

    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult setProcessing(vst3::TBool state) override;
    vst3::tresult process(vst3::ProcessData& data) override;

private:
    void createBuses();

    const bool isEffect_;
};
