#pragma once

#include "host/binding/vst3/Vst3PlugIn.h"

#include <string>

// The host's VST3 wrapper: the calls that run on the audio thread or change parameters are
// guarded, so a fault or an exception inside the plug-in becomes an error text and an answer
// (-1, or 0.0 for GetParameter), disables the plug-in and is reported to its interface.
class CSpecVst3PlugIn : public CVST3PlugIn
{
public:
    explicit CSpecVst3PlugIn(CPlugInHost* host, CVSTMADll::EntryRule rule = CVSTMADll::EntryRule::Strict)
        : CVST3PlugIn(host, rule)
    {}

    std::string GetErrorText() override { return errorText_; }

    int ProcessAccumulating(float** inputs, float** outputs, int frames) override;
    int ProcessDoubleReplacing(double** inputs, double** outputs, int frames) override;
    int ProcessReplacing(float** inputs, float** outputs, int frames) override;
    int SetParameter(int index, double value) override;
    double GetParameter(int index) override;

private:
    template <class Call, class Describe>
    auto Guard(Call&& call, decltype(call()) failed, Describe&& describe) -> decltype(call());

    std::string errorText_;
};
