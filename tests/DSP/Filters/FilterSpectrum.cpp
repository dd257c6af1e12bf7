/*
 * Renders one impulse through a caller's filter in the constructor, transforms the result and
 * keeps a dB value and a phase per FFT bin. The queries never run the filter again: they turn
 * hertz into bins with binHz_ and read those arrays. At 48 kHz a bin is about 2.93 Hz wide, which
 * limits how finely peaks and notches are placed.
 */
#include "FilterSpectrum.h"

#include "sdk/fft/Fft.h"

#include <algorithm>
#include <cmath>

FilterSpectrum::FilterSpectrum(const std::function<void(float*, int)>& render, double rate, float impulse)
    : db_(kSize / 2 + 1), phase_(kSize / 2 + 1, 0.0), binHz_(rate / kSize)
{
    fft::AlignedBuffer time(kSize);
    fft::AlignedBuffer spectrum(kSize);
    fft::AlignedBuffer work(kSize + 2);
    time[0] = impulse;
    render(time.data(), kSize);
    // Undoes the impulse's height, so a filter that passes its input unchanged reads 0 dB whatever
    // height was used.
    for (int i = 0; i < kSize; ++i)
        time[i] /= impulse;
    const fft::Setup* setup = fft::Setup::get(kSize, fft::Kind::Real);
    setup->transformOrdered(time.data(), spectrum.data(), work.data(), fft::Direction::Forward);
    // The power floor of 1e-30 keeps log10 away from zero, so an empty bin reads -300 dB.
    auto toDb = [](double re, double im) { return 10.0 * std::log10(std::max(re * re + im * im, 1.0e-30)); };
    db_[0] = toDb(spectrum[0], 0.0);
    // The ordered real transform packs the two purely real bins, DC and Nyquist, into slots 0 and
    // 1; complex pairs follow from slot 2.
    db_[kSize / 2] = toDb(spectrum[1], 0.0);
    for (int k = 1; k < kSize / 2; ++k) {
        db_[k] = toDb(spectrum[2 * k], spectrum[2 * k + 1]);
        phase_[k] = std::atan2(spectrum[2 * k + 1], spectrum[2 * k]);
    }
    phase_[0] = spectrum[0] < 0.0 ? 3.14159265358979323846 : 0.0;
}

double FilterSpectrum::phaseAt(double hz) const
{
    const int k = std::clamp(static_cast<int>(std::lround(hz / binHz_)), 0, kSize / 2 - 1);
    return phase_[k];
}

std::vector<double> FilterSpectrum::notchesBelow(double db, double fromHz, double toHz) const
{
    std::vector<double> notches;
    // Both ends stay one bin inside the array because the test reads k - 1 and k + 1.
    const int a = std::max(1, static_cast<int>(fromHz / binHz_)),
              b = std::min(kSize / 2 - 1, static_cast<int>(toHz / binHz_));
    for (int k = a; k <= b; ++k)
        if (db_[k] < db && db_[k] <= db_[k - 1] && db_[k] < db_[k + 1])
            notches.push_back(k * binHz_);
    return notches;
}

double FilterSpectrum::dbAt(double hz) const
{
    const double bin = std::clamp(hz / binHz_, 0.0, static_cast<double>(kSize / 2));
    // Capping k keeps k + 1 valid: at Nyquist k is 8191 and t is 1, giving the last bin exactly.
    const int k = std::min(static_cast<int>(bin), kSize / 2 - 1);
    const double t = bin - k;
    return db_[k] + t * (db_[k + 1] - db_[k]);
}

double FilterSpectrum::peakHz(double fromHz, double toHz) const
{
    const int a = static_cast<int>(fromHz / binHz_), b = static_cast<int>(toHz / binHz_);
    int best = a;
    for (int k = a; k <= b; ++k)
        if (db_[k] > db_[best])
            best = k;
    return best * binHz_;
}

double FilterSpectrum::minDb(double fromHz, double toHz) const
{
    const int a = static_cast<int>(fromHz / binHz_), b = static_cast<int>(toHz / binHz_);
    return *std::min_element(db_.begin() + a, db_.begin() + b + 1);
}

double FilterSpectrum::fallsThroughHz(double fromHz, double db) const
{
    // For -3 dB between bin 10 at -2 and bin 11 at -4, the result is 10.5 bins; without a crossing
    // it is -1.
    for (int k = std::max(1, static_cast<int>(fromHz / binHz_)); k < kSize / 2; ++k)
        if (db_[k - 1] >= db && db_[k] < db)
            return (k - 1 + (db_[k - 1] - db) / (db_[k - 1] - db_[k])) * binHz_;
    return -1.0;
}
