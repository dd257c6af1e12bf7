#include "source/GUI/Clips/ClipPlayerPageRules.h"

#include "source/Controller/INorvaController.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/NorvaDSPStatus.h"
#include "source/GUI/PianoRoll/BarBeatNumbox.h"

#include <algorithm>
#include <cmath>

namespace clip_page {

int32_t nearestRatePosition(double target, std::span<const double> speeds)
{
    if (speeds.empty())
        return 0;
    size_t k = 0;
    while (k < speeds.size() && !(target >= speeds[k]))
        ++k;
    if (k == speeds.size())
        return int32_t(speeds.size() - 1);
    if (k > 0 && std::abs(speeds[k - 1] - target) < std::abs(speeds[k] - target))
        --k;
    while (k > 0 && speeds[k - 1] == speeds[k])
        --k;
    return int32_t(k);
}

std::optional<double> requestedRegionEnd(const BarBeatNumbox& box, double start, double end)
{
    const double units = box.getValue();
    switch (box.getDragSegment()) {
    case BarBeatNumbox::kBarSegment:
        return end + 4.0 * units;
    case BarBeatNumbox::kBeatSegment:
        return end + units;
    case BarBeatNumbox::kStepSegment:
        return end + 0.25 * units;
    default:
        break;
    }
    double length = 0.0;
    if (!box.parseBeats(length))
        return std::nullopt;
    return start + length;
}

std::optional<double> limitedRegionEnd(double start, double oldEnd, double requested)
{
    if (!std::isfinite(requested) || requested == oldEnd ||
        (requested < kMinRegionLength && oldEnd < kMinRegionLength))
        return std::nullopt;
    const double floored = std::floor(requested * 4.0) / 4.0;
    const double limited = std::min(std::max(floored, start + kMinRegionLength), kMaxRegionEnd);
    if (limited == oldEnd)
        return std::nullopt;
    return limited;
}

std::string fileMenuTitle(const std::string& name, bool marked)
{
    return marked ? name + "*" : name;
}

std::optional<double> msPerBeat(const INorvaController& controller)
{
    const NorvaDSPSharedData* shared = controller.getDSPSharedData();
    if (!shared || !shared->status)
        return std::nullopt;
    const double tempo = shared->status->tempo;
    if (!std::isfinite(tempo) || tempo <= 0.0)
        return std::nullopt;
    return 60000.0 / tempo;
}

}  // namespace clip_page
