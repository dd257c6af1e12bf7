/*
 * Copies the map's size, start key and period into plain fields and reports whether one moved,
 * taking the logarithm only when the period ratio changes.
 */
#include "source/DSP/Tuning/MTSMapInfo.h"

#include "platform/MtsEsp.h"

#include <cmath>

namespace {

constexpr double kSemitonesPerLogRatio = 17.312340490667562;  // 12 / ln 2

bool store(double& field, double value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

}  // namespace

bool MTSMapInfo::refresh()
{
    double size = -1.0;
    double start = -1.0;
    double semitones = 12.0;
    if (enabled != 0 && client) {
        size = client->mapSize();
        start = client->mapStartKey();
        const double ratio = client->periodRatio();
        if (ratio != lastRatio_) {
            lastRatio_ = ratio;
            lastRatioSemitones_ = std::log(ratio) * kSemitonesPerLogRatio;
        }
        semitones = lastRatioSemitones_;
    }
    // The stores run before their results are combined, since || would stop at the first change
    // and leave the later fields old.
    const bool sizeChanged = store(mapSize, size);
    const bool startChanged = store(mapStartKey, start);
    const bool periodChanged = store(period, semitones);
    return sizeChanged || startChanged || periodChanged;
}
