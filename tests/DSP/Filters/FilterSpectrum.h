#pragma once
// Magnitude responses of filters from their impulse responses, for the filter tests.
#include <functional>
#include <vector>

// The magnitude in dB of a 16,384-sample impulse response (impulse of height `impulse`, the
// response divided by it), one value per FFT bin 0..8192.
class FilterSpectrum
{
public:
    static constexpr int kSize = 16384;

    // `render` filters the buffer in place.
    FilterSpectrum(const std::function<void(float*, int)>& render, double rate, float impulse = 1.0e-3f);

    // dB at a frequency, interpolated linearly between bins.
    double dbAt(double hz) const;
    // The frequency of the largest (or smallest) magnitude between two frequencies.
    double peakHz(double fromHz, double toHz) const;
    double minDb(double fromHz, double toHz) const;
    // The lowest frequency above fromHz where the response falls through `db` (interpolated).
    double fallsThroughHz(double fromHz, double db) const;
    // The phase in radians (-pi..pi) at the bin nearest a frequency.
    double phaseAt(double hz) const;
    // Frequencies of the local minima below `db` between two frequencies.
    std::vector<double> notchesBelow(double db, double fromHz, double toHz) const;

private:
    std::vector<double> db_;
    std::vector<double> phase_;
    double binHz_;
};
