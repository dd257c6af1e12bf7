/*
 * Turns linear peaks into the dB readout and the meter bar's position. CLevelHold keeps a decaying
 * peak; CLevelMeterState rises at once in SetLevel, while with fall steps Drawn alone lowers the
 * bar.
 */
#include "host/app/lumohost/LevelMeter.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// 20 / ln 10.
constexpr double kDbPerNeper = 8.685889638065037;
// Readouts at or below this level show as silence.
constexpr double kSilentDb = -130.0;

}  // namespace

double LevelInDb(double level)
{
    return level > 0 ? std::log(level) * kDbPerNeper : -200.0;
}

CLevelHold::CLevelHold(int levelMilliseconds) : decay_(levelMilliseconds / 2000.0) {}

void CLevelHold::Offer(double peak)
{
    if (peak > held_)
        held_ = peak;
}

std::string CLevelHold::Tick(double peak)
{
    Offer(peak);
    const double db = LevelInDb(held_);
    char text[32];
    if (db <= kSilentDb)
        std::snprintf(text, sizeof text, "-oo dB");
    else
        std::snprintf(text, sizeof text, "%.1f dB", db);
    // Decays after the readout is made; a tiny rest becomes exactly 0.
    held_ = held_ > 1e-20 ? held_ * decay_ : 0.0;
    return text;
}

bool CLevelMeterState::SetLevel(float level)
{
    float db;
    // NaN becomes the lowest float, far below the scale, so its fraction is negative.
    if (std::isnan(level))
        db = std::numeric_limits<float>::lowest();
    else
        db = static_cast<float>(LevelInDb(level));
    const float fraction = (db - floor_) / (ceiling_ - floor_);
    bool force = false;
    float next = fraction;
    // The bar stays put here and a redraw is forced, so that Drawn can lower it: 20 steps take off
    // 0.05 a drawing.
    if (fallSteps_ > 0 && fraction_ > fraction) {
        next = fraction_;
        force = true;
    }
    if (!force && !pending_ && next == fraction_)
        return false;
    fraction_ = next;
    pending_ = false;
    return true;
}

void CLevelMeterState::SetText(const std::string& text)
{
    if (text == text_)
        return;
    text_ = text;
    pending_ = true;
}

void CLevelMeterState::Drawn()
{
    if (fallSteps_ > 0 && fraction_ > 0)
        fraction_ -= 1.0f / static_cast<float>(fallSteps_);
}
