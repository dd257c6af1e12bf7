#include "VellFilterSEM.h"

#include "FilterModelTables.h"

#include <algorithm>

void VellFilterSEM::updateCoefficients(const FilterSettings& settings, double, double rate)
{
    if (ladder_.getSampleRate() != static_cast<float>(rate))
        ladder_.setSampleRate(static_cast<float>(rate));
    if (ladder_.getTuningReference() != getTuningReference())
        ladder_.setTuningReference(getTuningReference());
    ladder_.setCoefficients(settings);
    resonance_ = std::clamp(settings.resonance, 0.0, 1.0);
}

void VellFilterSEM::processBlock(float* buffer, int count)
{
    float input[kBlock];
    for (int done = 0; done < count; done += kBlock) {
        const int n = std::min(kBlock, count - done);
        float* x = buffer + done;
        std::copy(x, x + n, input);
        ladder_.processWithoutDrive(x, n);
        for (int i = 0; i < n; ++i)
            x[i] += filters::lookupTableB(resonance_, input[i], x[i]);
    }
}

void VellFilterSEM::resetState()
{
    ladder_.reset();
}
