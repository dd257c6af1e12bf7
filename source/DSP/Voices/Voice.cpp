#include "source/DSP/Voices/Voice.h"

#include "source/DSP/Modulation/VoiceModSources.h"

Voice::Voice() : modSources_(std::make_unique<VoiceModSources>()) {}

Voice::~Voice() = default;

void Voice::setRates(double sampleRate, int32_t subSamples, double tuningReference)
{
    sampleRate_ = sampleRate;
    subSamples_ = subSamples;
    tuningReference_ = tuningReference;
}

void Voice::setSourceValue(int32_t source, double value)
{
    if (source >= 0 && source < kNumModSources)
        sources_[static_cast<size_t>(source)] = value;
}

double Voice::sourceValue(int32_t source) const
{
    return source >= 0 && source < kNumModSources ? sources_[static_cast<size_t>(source)] : 0.0;
}
