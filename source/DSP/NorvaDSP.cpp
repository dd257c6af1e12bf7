#include "source/DSP/NorvaDSP.h"

#include "source/Core/Prefs.h"
#include "source/Parameters/Definitions/GlobalParams.h"

#include <cstring>

using namespace vst3;

NorvaDSP::NorvaDSP(bool isEffect) : isEffect_(isEffect) {}

NorvaDSP::~NorvaDSP() = default;

void NorvaDSP::createParams(int32_t, ParameterContainer* hostParams, ParameterContainer* privateParams)
{
    createGlobalParams(hostParams, privateParams);
}

tresult NorvaDSP::initialize(FUnknown* context)
{
    const tresult result = AudioEffect::initialize(context);
    if (result != kResultOk)
        return result;
    createBuses();
    return kResultOk;
}

void NorvaDSP::createBuses()
{
    if (isEffect_) {
        addAudioInput("Stereo In", SpeakerArr::kStereo);
        addAudioOutput("Stereo Out", SpeakerArr::kStereo);
    } else {
        addAudioOutput("Audio Output", SpeakerArr::kStereo);
        if (Prefs::instance().getInt("Num Output Pairs") == 2)
            addAudioOutput("Direct Output", SpeakerArr::kStereo, kAux);
    }
    addEventInput("Event Input", 16);
    addEventOutput("Event Output", 16);
}

tresult NorvaDSP::setProcessing(TBool /*state*/)
{
    return kResultOk;
}

tresult NorvaDSP::process(ProcessData& data)
{
    // Until the engine renders, every output is silent.
    if (data.numSamples <= 0 || !data.outputs || data.symbolicSampleSize != kSample32)
        return kResultOk;
    for (int32 bus = 0; bus < data.numOutputs; ++bus) {
        AudioBusBuffers& out = data.outputs[bus];
        if (!out.channelBuffers32 || out.numChannels <= 0)
            continue;
        for (int32 ch = 0; ch < out.numChannels; ++ch)
            if (out.channelBuffers32[ch])
                std::memset(out.channelBuffers32[ch], 0,
                            sizeof(Sample32) * static_cast<size_t>(data.numSamples));
        out.silenceFlags = out.numChannels >= 64 ? ~uint64(0) : ((uint64(1) << out.numChannels) - 1);
    }
    return kResultOk;
}
