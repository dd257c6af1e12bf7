#pragma once
// Where each output bin of a moved spectrum reads the analysed fields: the whole source bin, the
// fraction towards the next one and the power slope; then the records read there. The wide path
// places four bins at a time in the same double operations as one bin at a time, and reads four
// bins at a time in the same float operations (whole vectors where the four source bins are in a
// row, gathered otherwise), so both paths give the same bits.

#include "source/DSP/Oscillators/SpectralVoice.h"
#include "source/DSP/Oscillators/SpectralWarp.h"
#include "source/DSP/Simd/CpuPath.h"

#include <cstdint>

class SpectralBinPlacement
{
public:
    // Three fields of 2048 bins each; `path` chooses the wide path or the baseline one.
    SpectralBinPlacement(int32_t* sourceBin, float* fraction, float* slopes,
                         CpuPath path = detectedCpuPath());

    // Places every bin from the partials (count > 0, `moved` and `shift` set): each bin below the
    // first partial's moved position and from the last one's on reads `shift` bins away; between
    // two partials the shift goes from one's to the other's along a smoothstep, the slope being
    // that curve's derivative.
    void place(const spectral::Partial* partials, int32_t count) const;

    // The analysed fields the records are read from (16 zero bins either side of each), and the
    // previous output spectrum the carried phase is measured against.
    struct Sources
    {
        const float* power;
        const float* warped;
        const float* timeBefore;  // null: the records' time measure is left as it is
        const float* predicted;   // null (after silence): nothing is carried
        const float* previous;
    };
    // The records at the placed positions, each read between two bins: power (times the slope),
    // spectrum and time measure; the spectrum against its neighbours one and four bins below (zero
    // where there is none); the carried phase: the prediction's, turned by the previous output and
    // scaled by the larger of its power and the target power.
    void read(const Sources& from, const SpectralRecords& records) const;

private:
    void readOne(int32_t k, const Sources& from, const SpectralRecords& records) const;
    void readWide(const Sources& from, const SpectralRecords& records) const;

    int32_t* sourceBin_;
    float* fraction_;
    float* slopes_;
    bool wide_;
};
