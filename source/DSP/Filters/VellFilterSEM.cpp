/*
 * Runs audio through a four-pole ladder, then adds to each output sample a table value read at the
 * resonance, the dry input and the ladder's output. The constructor prepares the tables;
 * updateCoefficients passes the settings to the ladder and keeps the clamped resonance that both
 * process methods read.
 */
#include "VellFilterSEM.h"

#include "FilterModelTables.h"

#include <algorithm>

VellFilterSEM::VellFilterSEM()
{
    filters::prepareFilterTables();
}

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
        // The ladder works in place, so the dry samples are saved first; the lookup below needs
        // both.
        std::copy(x, x + n, input);
        ladder_.processWithoutDrive(x, n);
        for (int i = 0; i < n; ++i)
            x[i] += filters::lookupTableB(resonance_, input[i], x[i]);
    }
}

bool VellFilterSEM::processPairBlock(VellFilterBase& partnerBase, float* own, float* other, int count)
{
    // The cast is unchecked: the partner must be a VellFilterSEM as well.
    auto& partner = static_cast<VellFilterSEM&>(partnerBase);
    float input[2][kBlock];
    for (int done = 0; done < count; done += kBlock) {
        const int n = std::min(kBlock, count - done);
        float* x[2] = {own + done, other + done};
        std::copy(x[0], x[0] + n, input[0]);
        std::copy(x[1], x[1] + n, input[1]);
        ladder_.processPairWithoutDrive(partner.ladder_, x[0], x[1], n);
        // Each channel is corrected at its own filter's resonance, since the two may be set
        // differently.
        const double resonance[2] = {resonance_, partner.resonance_};
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                x[c][i] += filters::lookupTableB(resonance[c], input[c][i], x[c][i]);
    }
    return true;
}

void VellFilterSEM::resetState()
{
    ladder_.reset();
}
