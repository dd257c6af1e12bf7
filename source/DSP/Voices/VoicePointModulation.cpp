// LFO point modulation: a voice's LFOs play its own copies of their modules' shapes, with single
// points moved by the voice's values of the sixteen point-modulation buses.
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/Modulation/VoiceModSources.h"
#include "source/DSP/QueuedMessage.h"
#include "source/DSP/Voices/Voice.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kNumBuses = VoiceModSources::kNumLFOBuses;
constexpr int32_t kKindCurve = 0;
constexpr int32_t kKindPath = 1;
constexpr int32_t kCoordinateX = 0;
constexpr int32_t kCoordinateY = 1;
constexpr int32_t kCoordinateBend = 2;

struct Entry
{
    int32_t bus, lfo, kind, point, coordinate;
};

Entry entryOf(const LFOPointModAssignment& a)
{
    return {a.values[0], a.values[1], a.values[2], a.values[3], a.values[4]};
}

// Guards the array indices and the shift by e.lfo. The point's upper limit depends on the shape,
// so it is checked later, when the entry is applied.
bool addresses(const Entry& e)
{
    return e.bus >= 0 && e.bus < kNumBuses && e.lfo >= 0 && e.lfo < Voice::kNumLFOs &&
           (e.kind == kKindCurve || e.kind == kKindPath) && e.coordinate >= kCoordinateX &&
           e.coordinate <= kCoordinateBend && e.point >= 0;
}

// The used part of a shape: the curve up to its closing point, the path's points.
void copyShape(LFOPlaybackShape& to, const LFOPlaybackShape& from)
{
    // lastPoint is an index, so last + 1 values are copied; the path's numPoints is a count, so
    // exactly n are.
    const int32_t last = std::clamp(from.curve.lastPoint, 0, kMaxCurvePoints);
    to.curve.lastPoint = last;
    std::copy_n(from.curve.x, last + 1, to.curve.x);
    std::copy_n(from.curve.y, last + 1, to.curve.y);
    std::copy_n(from.curve.bend, last + 1, to.curve.bend);
    const int32_t n = std::clamp(from.path.numPoints, 1, kMaxCurvePoints);
    to.path.numPoints = n;
    to.path.isOpen = from.path.isOpen;
    std::copy_n(from.path.xVals, n, to.path.xVals);
    std::copy_n(from.path.yVals, n, to.path.yVals);
    std::copy_n(from.path.curveVals, n, to.path.curveVals);
    to.hasLoopback = from.hasLoopback;
    to.loopbackX = from.loopbackX;
}

// Moves point n of the curve by e; the closing point takes the first point's height and bend as
// its base, and 1 as its x, so the curve stays closed.
void movePoint(LFOPlaybackCurve& live, const LFOPlaybackCurve& base, int32_t n, int32_t coordinate, double e)
{
    const int32_t last = live.lastPoint;
    const int32_t b = n == last ? 0 : n;
    switch (coordinate) {
    case kCoordinateY:
        // Y runs against the amount: a base of 0.5 with e = 0.2 gives 0.3, while bend would rise
        // to 0.7.
        live.y[n] = std::clamp(base.y[b] - e, 0.0, 1.0);
        break;
    case kCoordinateBend:
        live.bend[n] = std::clamp(base.bend[b] + e, 0.0, 1.0);
        break;
    default: {
        // The limits come from the live neighbours, which earlier entries may have moved, so the
        // order of entries can change the result.
        const double next = n < last ? live.x[n + 1] : 1.0;
        if (n == 0) {
            // The first point moves by twice the amount: base 0 and e = 0.1 give 0.2, unless the
            // next point lies lower.
            live.x[0] = std::clamp(2.0 * e + base.x[0], 0.0, std::max(next, 0.0));
        } else {
            const double previous = live.x[n - 1];
            const double x = (n == last ? 1.0 : base.x[n]) + e;
            // With neighbours at 0.4 and 0.6, a base of 0.5 and e = 0.3 stop at 0.6. The max keeps
            // the upper bound from falling below the lower one, which std::clamp requires.
            live.x[n] = std::clamp(x, previous, std::max(previous, next));
        }
        break;
    }
    }
}

}  // namespace

// Works in passes: find the LFOs that have a valid entry and an installed shape, release those no
// longer modulated, refresh the private copies, then move the points.
void Voice::applyLFOPointModulation(const LFOPointModAssignment* entries, int32_t count)
{
    uint32_t used = 0;
    for (int32_t i = 0; i < count; ++i)
        if (const Entry e = entryOf(entries[i]); addresses(e) && hasPointShape(e.lfo))
            used |= 1u << e.lfo;
    // Without bound modules there are no base shapes to copy; clearing the mask also makes the
    // next loop drop the overrides still set.
    if (binding_.lfos == nullptr)
        used = 0;
    // Only LFOs leaving the set are touched: an old mask of 0b101 and a new one of 0b001 release
    // LFO 2.
    for (int32_t k = 0; k < kNumLFOs; ++k)
        if (((pointModulated_ & ~used) >> k) & 1u)
            modSources_->lfos[static_cast<size_t>(k)].setPlaybackOverride(nullptr);
    pointModulated_ = used;
    if (used == 0)
        return;

    // Moves are computed from these unmodified shapes, so two entries for the same curve
    // coordinate do not add up; the later one wins.
    std::array<const LFOPlaybackShape*, kNumLFOs> bases{};
    for (int32_t k = 0; k < kNumLFOs; ++k) {
        if (((used >> k) & 1u) == 0)
            continue;
        LFOPlaybackShape& own = *pointShapes_[static_cast<size_t>(k)];
        bases[static_cast<size_t>(k)] = &binding_.lfos[k]->playback();
        // Copying afresh on every call wipes the previous call's moves, so offsets never
        // accumulate.
        copyShape(own, *bases[static_cast<size_t>(k)]);
        modSources_->lfos[static_cast<size_t>(k)].setPlaybackOverride(&own);
    }
    for (int32_t i = 0; i < count; ++i) {
        const Entry e = entryOf(entries[i]);
        if (!addresses(e) || ((used >> e.lfo) & 1u) == 0)
            continue;
        const double amount = modSources_->lfoBuses[static_cast<size_t>(e.bus)].value(0);
        // std::clamp would let a NaN through into the shape, so such an entry is skipped.
        if (!std::isfinite(amount))
            continue;
        LFOPlaybackShape& own = *pointShapes_[static_cast<size_t>(e.lfo)];
        const LFOPlaybackShape& base = *bases[static_cast<size_t>(e.lfo)];
        if (e.kind == kKindPath) {
            if (e.point < own.path.numPoints)
                LFOPathData::setPoint(own.path, e.point, base.path, e.coordinate, static_cast<float>(amount));
        } else if (e.point <= own.curve.lastPoint) {
            movePoint(own.curve, base.curve, e.point, e.coordinate, amount);
        }
    }
}

const LFOPlaybackShape* Voice::pointModulatedShape(int32_t k) const
{
    if (k < 0 || k >= kNumLFOs || ((pointModulated_ >> k) & 1u) == 0)
        return nullptr;
    return pointShapes_[static_cast<size_t>(k)].get();
}

// Ownership moves only if k is valid and hasPointShape(k) is false; otherwise the caller keeps the
// shape. Until one is installed, applyLFOPointModulation ignores entries for this LFO.
void Voice::installPointShape(int32_t k, std::unique_ptr<LFOPlaybackShape>& shape)
{
    if (k >= 0 && k < kNumLFOs && !hasPointShape(k))
        pointShapes_[static_cast<size_t>(k)] = std::move(shape);
}
