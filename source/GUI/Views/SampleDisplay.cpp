/*
 * Backs an interactive waveform view whose markers, slices and zoom window are fractions 0..1 of
 * the sample, while the playhead and the detected beats are in frames. A press picks a target
 * through hitTest or nearestSlice, prepareDragValue loads its value, and each move goes through
 * dragTo, which pans and zooms, edits a slice or the threshold, or moves markers. Results leave
 * through report and reportAs, where dragTarget_ names the value being sent; marker drags do not
 * write markerPos_, which setMarkers fills. zoomStart_ and zoomWidth_ feed drawing geometry, hit
 * testing and the snapping search alike, so zoom changes go through setZoom.
 */
#include "source/GUI/Views/SampleDisplay.h"

#include "sdk/fft/Fft.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/DefaultValueGesture.h"
#include "source/Core/Prefs.h"
#include "source/GUI/Views/WavetableDropTargets.h"
#include "source/Modules/Samples/OscSample.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace sample_display_detail {

// Measured in view pixels, horizontally, for marker lines and for deciding whether an Alt-click
// lands on an existing slice.
constexpr double kHitReach = 10.0;
constexpr double kFlagWidth = 16.0;
constexpr double kFlagHeight = 9.0;
constexpr double kThresholdHandleHeight = 20.0;
// Both limits are powers of two, 2^11 and 2^14, and must agree with the exponents 11 and 14 tested
// in loopMatchSize.
constexpr int32_t kMinLoopFft = 2048;
constexpr int32_t kMaxLoopFft = 16384;
// Uses the same scale as the automatic slices, which pass threshold squared times 100: a threshold
// of about 0.316 gives the same sensitivity of 10.
constexpr float kBeatSensitivity = 10.f;

// A double click, or a Control-click while double clicks open the typed value entry.
bool isResetGesture(const vgui::CButtonState& buttons)
{
    // The modifier state is compared for equality, so Control together with another modifier is
    // not a reset.
    return default_value_gesture::controlClickResets() ? buttons.getModifierState() == vgui::kControl
                                                       : buttons.isDoubleClick();
}

bool sameList(const std::vector<double>& a, const std::vector<double>& b)
{
    // The size test must come first, because this form of std::equal reads as many elements from b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace sample_display_detail

namespace detail = sample_display_detail;

SampleDisplay::SampleDisplay(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag), target_(makeOwned<ViewDropTarget<SampleDisplay>>(this))
{
    setViewFlag(kViewFlagNoDefaultReset, true);
}

SampleDisplay::~SampleDisplay()
{
    // getDropTarget hands out shared references, so the target can outlive this view and has to be
    // detached before the view is gone.
    static_cast<ViewDropTarget<SampleDisplay>*>(target_.get())->detach();
}

// --- Data ----------------------------------------------------------------------------------------

void SampleDisplay::setSampleInfo(Audio audio, const std::string& name)
{
    if (name != name_) {
        name_ = name;
        invalid();
    }
    // A negative length or a missing first channel turns into 0 frames, so the rest of the class
    // can test audio_.frames alone to recognise an empty sample.
    if (audio.frames < 0 || !audio.channel0)
        audio.frames = 0;
    // The same buffers and length count as the same sample: only the owner is replaced, and peaks,
    // beats and onsets are kept. New content is therefore noticed only if a pointer or the length
    // differs.
    if (audio.channel0 == audio_.channel0 && audio.channel1 == audio_.channel1 &&
        audio.frames == audio_.frames) {
        audio_.owner = std::move(audio.owner);
        return;
    }
    audio_ = std::move(audio);
    // Everything derived from the old audio goes before onSampleChanged runs, so that hook sees
    // the new sample with no stale results. Markers, slices and zoom are left as they were.
    peaks_.clear();
    beatCandidates_.clear();
    beatsDetected_ = false;
    detectedOnsets_.clear();
    dropCache();
    onSampleChanged();
    invalid();
}

void SampleDisplay::clearSampleInfo()
{
    setSampleInfo({}, {});
}

void SampleDisplay::setMarkers(double start, double end, double loopStart, double loopEnd)
{
    // The order start, end, loop start, loop end is the index order of markerPos_ and shownPos_.
    const std::array<double, 4> values{start, end, loopStart, loopEnd};
    if (values != markerPos_) {
        markerPos_ = values;
        invalid();
    }
    // The shown position follows the real one except for a marker that is being animated, whose
    // shown position belongs to setMarkerAnimation until its flag is cleared.
    for (size_t k = 0; k < 4; ++k)
        if (!(showAnimation_ && animated_[k]))
            shownPos_[k] = markerPos_[k];
}

void SampleDisplay::setPlayhead(double frames)
{
    // NaN differs from itself, so without the second test a playhead that stays NaN would cause a
    // repaint on every call.
    if (frames == playhead_ || (std::isnan(frames) && std::isnan(playhead_)))
        return;
    const double old = playhead_;
    playhead_ = frames;
    // Without two valid positions there is no strip to compute, so the whole view is repainted,
    // for instance when the playhead appears or disappears.
    if (audio_.frames <= 0 || !std::isfinite(old) || !std::isfinite(frames) || old < 0 || frames < 0) {
        invalid();
        return;
    }
    const CRect plot = getPlotRect();
    auto xOf = [&](double p) {
        return (p / audio_.frames - zoomStart_) * plot.getWidth() / zoomWidth_ + plot.left;
    };
    const double a = xOf(old), b = xOf(frames);
    // The strip covers the old and the new line over the full view height, with 3 pixels to spare
    // on the left and 1 on the right. With 1000 frames on a 500 pixel plot at left 0 and full
    // zoom, moving from frame 100 to 110 gives x 50 and 55 and repaints 47 to 56.
    CRect strip(std::floor(std::min(a, b) - 3.0), getViewSize().top, std::ceil(std::max(a, b) + 1.0),
                getViewSize().bottom);
    invalidRect(strip);
}

void SampleDisplay::setSlices(const std::vector<double>& positions)
{
    // Kept ascending within 0..1: a list from a file or a message may be neither.
    std::vector<double> sorted;
    // Non-finite entries are dropped before sorting, since NaN would break the ordering std::sort
    // relies on; the others are clamped, so 1.2 becomes 1. Duplicates stay.
    sorted.reserve(positions.size());
    for (double position : positions)
        if (std::isfinite(position))
            sorted.push_back(std::clamp(position, 0.0, 1.0));
    std::sort(sorted.begin(), sorted.end());
    if (detail::sameList(sorted, slices_))
        return;
    slices_ = std::move(sorted);
    invalid();
}

std::vector<int32_t> SampleDisplay::detectFrames(float sensitivity) const
{
    if (audio_.frames <= 0)
        return {};
    return detectSliceMarkers(audio_.channel0, audio_.channel1, audio_.frames, sampleRate_, sensitivity);
}

std::vector<double> SampleDisplay::detect(float sensitivity) const
{
    // The division is reached only for a detected frame, and an empty sample yields none, so it
    // cannot divide by 0.
    std::vector<double> onsets;
    for (int32_t frame : detectFrames(sensitivity))
        onsets.push_back(static_cast<double>(frame) / audio_.frames);
    return onsets;
}

void SampleDisplay::recomputeAutoSlices()
{
    // Clearing needs its own repaint: if detection then finds nothing, applyAutoSlices compares
    // two empty lists and reports no change.
    slices_.clear();
    detectedOnsets_.clear();
    invalid();
    if (audio_.frames <= 0)
        return;
    // Squaring gives finer control at the low end: a threshold of 0.1 becomes sensitivity 1, 0.5
    // becomes 25 and 1 becomes 100.
    detectedOnsets_ = detect(static_cast<float>(threshold_ * threshold_ * 100.0));
    applyAutoSlices();
}

// Filters the stored onsets down to the range between start and end, both inclusive, and returns
// true if the slice list changed. The unfiltered onsets are kept, so after a marker move the
// filter can run again without a new detection.
bool SampleDisplay::applyAutoSlices()
{
    if (detectedOnsets_.empty() && audio_.frames > 0)
        detectedOnsets_ = detect(static_cast<float>(threshold_ * threshold_ * 100.0));
    std::vector<double> kept;
    for (double onset : detectedOnsets_)
        if (!markersVisible_ || (onset >= markerPos_[kStart] && onset <= markerPos_[kEnd]))
            kept.push_back(onset);
    if (detail::sameList(kept, slices_))
        return false;
    slices_ = std::move(kept);
    invalid();
    return true;
}

float SampleDisplay::frameValue(int64_t frame) const
{
    return sampleFrameValue(audio_.channel0, audio_.channel1, audio_.frames, frame);
}

// --- Geometry ------------------------------------------------------------------------------------

double SampleDisplay::markerX(double position) const
{
    // Uses the width less 1 so that position 1 falls on the last pixel column: on a 500 pixel plot
    // at full zoom it gives 499, where sliceX gives 500.
    const CRect plot = getPlotRect();
    return plot.left + (position - zoomStart_) / zoomWidth_ * (plot.getWidth() - 1.0);
}

double SampleDisplay::sliceX(double position) const
{
    const CRect plot = getPlotRect();
    return plot.left + (position - zoomStart_) * plot.getWidth() / zoomWidth_;
}

double SampleDisplay::positionAt(double x) const
{
    // The inverse of sliceX, not of markerX. The result is not clamped, so an x outside the plot
    // can give a position outside 0..1.
    const CRect plot = getPlotRect();
    const double width = std::max(plot.getWidth(), 1.0);
    return zoomStart_ + (x - plot.left) * zoomWidth_ / width;
}

CRect SampleDisplay::getMarkerRect(int32_t target, bool useShownPositions) const
{
    const CRect plot = getPlotRect();
    if (target >= kStart && target <= kLoopEnd) {
        const auto k = static_cast<size_t>(target);
        const double x = markerX(useShownPositions ? shownPos_[k] : markerPos_[k]);
        // Loop flags sit at the top of the plot and start and end flags around its middle, so that
        // they stay apart when their positions coincide.
        const double top = target >= kLoopStart ? plot.top : plot.top + plot.getHeight() / 2.0 - 5.0;
        // Even targets are the two starts. With the line at x 100, a start flag covers 100 to 116
        // and an end flag 84 to 100, so in a forward range both point inwards.
        const bool rightward = target % 2 == 0;
        return CRect(rightward ? x : x - detail::kFlagWidth, top, rightward ? x + detail::kFlagWidth : x,
                     top + detail::kFlagHeight);
    }
    if (target == kLoopRegion) {
        const CRect a = getMarkerRect(kLoopStart, useShownPositions);
        const CRect b = getMarkerRect(kLoopEnd, useShownPositions);
        // Normally the region is the gap between the two flags. If the flags overlap or the loop
        // runs backwards, it spans the two marker lines instead: loop lines at 100 and 120 have
        // flags 100 to 116 and 104 to 120, so the region becomes 100 to 120.
        if (a.right <= b.left)
            return CRect(a.right, a.top, b.left, a.bottom);
        CRect between(b.right, a.top, a.left, a.bottom);
        return between.normalize();
    }
    if (target == kThreshold && sliceMode_ == kSlicingAuto) {
        // Threshold 0 lies on the bottom edge and 1 on the top edge; dragTo uses the same mapping
        // in reverse.
        const double y = plot.bottom - plot.getHeight() * threshold_;
        return CRect(plot.left, y - detail::kThresholdHandleHeight / 2.0, plot.right,
                     y + detail::kThresholdHandleHeight / 2.0);
    }
    return CRect();
}

int32_t SampleDisplay::hitTest(const CPoint& where, bool useShownPositions) const
{
    if (!markersVisible_ || audio_.frames <= 0)
        return kNoTarget;
    const CRect plot = getPlotRect();
    double best = detail::kHitReach;
    int32_t result = kNoTarget;
    // hitCount_ is 2 or 5 as set by setLoopMode, so with looping off just start and end can be
    // hit.
    for (int32_t i = 0; i < hitCount_ && i <= kLoopRegion; ++i) {
        // Starting beyond the best distance makes a target lose unless a test below succeeds; the
        // loop region has no line and counts only when the point is inside it.
        double distance = best + 1.0;
        if (getMarkerRect(i, useShownPositions).pointInside(where)) {
            distance = 0.0;
        } else if (i < kLoopRegion) {
            const double p =
                useShownPositions ? shownPos_[static_cast<size_t>(i)] : markerPos_[static_cast<size_t>(i)];
            distance = std::abs((where.x - plot.left) - plot.getWidth() * (p - zoomStart_) / zoomWidth_);
        }
        // With equality accepted, a point exactly 10 pixels away still hits, and a tie goes to the
        // later target: if start and loop start share a position, the loop start is taken.
        if (distance <= best) {
            best = distance;
            result = i;
        }
    }
    if (result == kNoTarget && sliceMode_ == kSlicingAuto &&
        getMarkerRect(kThreshold, false).pointInside(where))
        result = kThreshold;
    // With a linked loop length, moving the region and moving the loop start are the same action.
    if (result == kLoopRegion && loopLengthLinked_)
        result = kLoopStart;
    return result;
}

int32_t SampleDisplay::nearestSlice(const CPoint& where) const
{
    // A held marker excludes slices, so onMouseDown has to set dragTarget_ before it asks for the
    // nearest slice.
    if (sliceMode_ == kSlicingOff || dragTarget_ != kNoTarget || slices_.empty())
        return kNoTarget;
    const double p = positionAt(where.x);
    if (p <= slices_.front())
        return 0;
    if (p >= slices_.back())
        return static_cast<int32_t>(slices_.size()) - 1;
    // The checks against the first and last slice guarantee that there is a slice on each side
    // here. A tie goes to the later one: with slices at 0.25 and 0.75, position 0.5 gives index 1.
    // Distance is not limited.
    const auto above = std::upper_bound(slices_.begin(), slices_.end(), p);
    const auto later = static_cast<int32_t>(above - slices_.begin());
    return p - slices_[static_cast<size_t>(later - 1)] < *above - p ? later - 1 : later;
}

// --- Snapping ------------------------------------------------------------------------------------

double SampleDisplay::snapPosition(double x, double reference)
{
    // x is a fraction of the plot width. The search window is one visible width centred on the
    // resulting position: with zoom start 0.4, width 0.2 and x 0.5, p is 0.5 and the window runs
    // from 0.4 to 0.6.
    const double width = std::clamp(zoomWidth_, 0.0, 1.0);
    const double p = std::clamp(width * x + zoomStart_, 0.0, 1.0);
    if (!std::isfinite(p))
        return 0.0;
    const double k = static_cast<double>(audio_.frames) - 1.0;
    const auto windowStart = static_cast<int64_t>(std::floor(k * std::max(p - width / 2.0, 0.0)));
    const auto windowEnd = static_cast<int64_t>(std::floor(k * std::min(p + width / 2.0, 1.0)));
    // A window without at least two frames leaves nothing to search, and this also keeps k above 0
    // for the divisions in the snap methods.
    if (audio_.frames <= 1 || windowEnd <= windowStart)
        return p;
    switch (snapMode_) {
    case kSnapLoop:
        return snapToLoop(p, std::isfinite(reference) ? reference : p);
    case kSnapBeats:
        return snapToBeats(p, windowEnd);
    case kSnapSlices:
        return sliceMode_ == kSlicingManual && !slices_.empty() ? snapToSlices(p) : p;
    // Any other mode value ends up here, kSnapOff included, so callers test for that mode before
    // they call.
    default:
        return snapToZero(p, windowEnd);
    }
}

int32_t SampleDisplay::loopMatchSize(int32_t frames, double zoomWidth)
{
    // Takes about 1/128 of the visible frames, rounded down to a power of two. A million frames at
    // full zoom give log2 of about 19.93, less 7 is 12.93, so the size is 2^12, or 4096.
    const double exponent = std::floor(std::log2(static_cast<double>(frames) * zoomWidth) - 7.0);
    // Written as a negation so that NaN also falls back to the smallest size.
    if (!(exponent >= 11.0))
        return detail::kMinLoopFft;
    if (exponent >= 14.0)
        return detail::kMaxLoopFft;
    return 1 << static_cast<int32_t>(exponent);
}

// Finds the point near p whose following audio best resembles the audio after the reference, by
// cross-correlation through the FFT. The result can lie slightly outside 0..1 near the sample
// edges; callers clamp it.
double SampleDisplay::snapToLoop(double p, double reference) const
{
    const double frames = audio_.frames;
    const int32_t n = loopMatchSize(audio_.frames, zoomWidth_);
    const fft::Setup* setup = fft::Setup::get(n, fft::Kind::Real);
    if (!setup)
        return p;
    const auto size = static_cast<size_t>(n);
    fft::AlignedBuffer a(size), b(size), work(setup->workFloatCount());
    // The window starts half its length before p, so index n/2 of the result means no shift. Near
    // the beginning fromA is negative, and such indices go to frameValue unchanged.
    const auto fromA = static_cast<int64_t>(std::floor(frames * p - n / 2.0));
    const auto fromB = static_cast<int64_t>(std::floor(frames * reference));
    // B holds only the quarter after the reference (the rest 0), so that the circular correlation
    // compares offsets 0 .. 3N/4 of A without wrapping around: a full-length B mixes two shifts
    // at every offset and can answer a point half a period off on tonal material.
    const int64_t compared = n / 4;
    for (int64_t i = 0; i < n; ++i) {
        a[static_cast<size_t>(i)] = frameValue(fromA + i);
        b[static_cast<size_t>(i)] = i < compared ? frameValue(fromB + i) : 0.f;
    }
    setup->transformOrdered(a.data(), a.data(), work.data(), fft::Direction::Forward);
    setup->transformOrdered(b.data(), b.data(), work.data(), fft::Direction::Forward);
    // A × conj(B); the packed DC and Nyquist bins are real.
    a[0] *= b[0];
    a[1] *= b[1];
    // The remaining bins are stored as pairs of real and imaginary part, hence the step of 2.
    for (size_t bin = 2; bin < size; bin += 2) {
        const float ar = a[bin], ai = a[bin + 1], br = b[bin], bi = b[bin + 1];
        a[bin] = ar * br + ai * bi;
        a[bin + 1] = ai * br - ar * bi;
    }
    // The result is not rescaled, because only the largest value is sought and a common factor
    // does not move it.
    setup->transformOrdered(a.data(), a.data(), work.data(), fft::Direction::Backward);
    const int32_t middle = n / 2;
    // Beyond this offset the compared quarter would wrap around. For n = 2048, the middle is 1024
    // and the last usable offset is 1536.
    const int32_t last = n - static_cast<int32_t>(compared);
    int32_t peak = middle;
    // Searches outwards from the middle and moves only for a strictly larger value, so equal
    // matches resolve to the smallest shift and silence leaves p unchanged.
    for (int32_t d = 1; d <= middle; ++d) {
        for (int32_t index : {middle + d, middle - d})
            if (index >= 0 && index <= last && a[static_cast<size_t>(index)] > a[static_cast<size_t>(peak)])
                peak = index;
    }
    return p + static_cast<double>(peak - middle) / frames;
}

double SampleDisplay::snapToBeats(double p, int64_t windowEnd)
{
    // A separate flag is needed because an empty candidate list is a valid result, and testing the
    // list would repeat the detection on every drag step.
    if (!beatsDetected_) {
        beatCandidates_ = detectFrames(detail::kBeatSensitivity);
        beatsDetected_ = true;
    }
    const double k = static_cast<double>(audio_.frames) - 1.0;
    const double at = std::floor(k * p);
    // Only beats within half the visible width are considered; if there is none, the nearest zero
    // crossing is used instead.
    const double reach = k * zoomWidth_ / 2.0;
    double bestDistance = reach;
    int32_t best = -1;
    for (int32_t candidate : beatCandidates_) {
        const double distance = std::abs(candidate - at);
        if (distance <= bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best >= 0 ? best / k : snapToZero(p, windowEnd);
}

// Looks both ways for a rising crossing, from below 0 to 0 or above. Accepting one direction only
// means that two snapped points meet with the waveform heading the same way. When both sides are
// equally far, the forward one is chosen.
double SampleDisplay::snapToZero(double p, int64_t windowEnd) const
{
    const double k = static_cast<double>(audio_.frames) - 1.0;
    const auto at = static_cast<int64_t>(std::floor(k * p));
    int64_t forward = windowEnd - 1;
    for (int64_t i = at; i < windowEnd - 1; ++i)
        if (frameValue(i) < 0.f && frameValue(i + 1) >= 0.f) {
            forward = i;
            break;
        }
    int64_t backward = at < 2 ? at : 1;
    for (int64_t i = at; i >= 2; --i)
        if (frameValue(i - 1) < 0.f && frameValue(i) >= 0.f) {
            backward = i;
            break;
        }
    const int64_t chosen = std::abs(backward - at) < std::abs(forward - at) ? backward : forward;
    return static_cast<double>(chosen) / k;
}

double SampleDisplay::snapToSlices(double p) const
{
    // The sample edges 0 and 1 act as extra slices, and a tie goes to the earlier one. With slices
    // at 0.25 and 0.75, position 0.5 gives 0.25 and 0.9 gives 1.
    const auto atOrAfter = std::lower_bound(slices_.begin(), slices_.end(), p);
    const double after = atOrAfter == slices_.end() ? 1.0 : *atOrAfter;
    const double before = atOrAfter == slices_.begin() ? 0.0 : *(atOrAfter - 1);
    return p - before <= after - p ? before : after;
}

// --- Setters -------------------------------------------------------------------------------------

namespace sample_display_detail {

// Returns true only if the value differed, which lets setters skip needless repaints. A NaN never
// equals itself and so counts as a change each time.
template <class T>
bool store(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

}  // namespace sample_display_detail

void SampleDisplay::setSnapMode(int32_t mode)
{
    if (detail::store(snapMode_, mode))
        invalid();
}

void SampleDisplay::setSliceMode(int32_t mode)
{
    if (detail::store(sliceMode_, mode))
        invalid();
}

void SampleDisplay::setThreshold(double value)
{
    // Cleaning the value first keeps NaN out of the comparison in store and out of the threshold
    // geometry.
    if (detail::store(threshold_, std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0))
        invalid();
}

void SampleDisplay::setRootNote(int32_t note)
{
    if (detail::store(rootNote_, note))
        invalid();
}

void SampleDisplay::setLoopMode(int32_t mode)
{
    // Both stores run before the test; joined in one condition, a change in the first would skip
    // the second.
    const bool a = detail::store(loopMode_, mode);
    const bool b = detail::store(hitCount_, mode >= 1 && mode <= 3 ? 5 : 2);
    if (a || b)
        invalid();
}

void SampleDisplay::setLinks(bool loopStartLinked, bool loopLengthLinked)
{
    const bool a = detail::store(loopStartLinked_, loopStartLinked);
    const bool b = detail::store(loopLengthLinked_, loopLengthLinked);
    if (a || b)
        invalid();
}

void SampleDisplay::setZoomToStartEnd(bool on)
{
    if (detail::store(zoomToStartEnd_, on))
        invalid();
}

void SampleDisplay::setReversed(bool on)
{
    if (detail::store(reversed_, on))
        invalid();
}

void SampleDisplay::setShowAnimation(bool on)
{
    if (!detail::store(showAnimation_, on))
        return;
    // Switching either way puts the shown markers back on their real positions, and none counts as
    // moving until setMarkerAnimation says so.
    shownPos_ = markerPos_;
    animated_.fill(false);
    invalid();
}

void SampleDisplay::setLoopCrossfade(double amount)
{
    if (detail::store(loopCrossfade_, std::isfinite(amount) ? amount : 0.0))
        invalid();
}

void SampleDisplay::setSampleRate(float rate)
{
    // The negated comparison rejects NaN along with zero and negative rates, and the previous rate
    // stays in force.
    if (!(rate > 0.f) || !std::isfinite(rate))
        return;
    if (detail::store(sampleRate_, rate)) {
        // Beat detection depends on the rate, so the next beat snap detects again; clearing the
        // flag is enough, as the list is overwritten then.
        beatsDetected_ = false;
        invalid();
    }
}

void SampleDisplay::setMarkersVisible(bool on)
{
    // Hidden markers cannot be hit, and applyAutoSlices then keeps onsets outside start and end as
    // well.
    if (detail::store(markersVisible_, on))
        invalid();
}

void SampleDisplay::setMarkerAnimation(int32_t marker, double shown, bool isAnimated, double low, double high)
{
    if (marker < 0 || marker > kLoopEnd)
        return;
    const auto k = static_cast<size_t>(marker);
    bool changed = detail::store(shownPos_[k], shown);
    // store stands on the left of the || so that it runs even when an earlier field has already
    // changed.
    changed = detail::store(animated_[k], isAnimated) || changed;
    changed = detail::store(rangeLow_[k], low) || changed;
    changed = detail::store(rangeHigh_[k], high) || changed;
    if (changed)
        invalid();
}

void SampleDisplay::setDragTarget(int32_t target)
{
    if (detail::store(dragTarget_, target))
        invalid();
}

void SampleDisplay::setZoom(double start, double width)
{
    if (!std::isfinite(width))
        width = zoomWidth_;
    if (!std::isfinite(start))
        start = zoomStart_;
    // The width is settled first because the start's upper limit depends on it: start 0.9 with
    // width 0.3 becomes 0.7, keeping the window inside the sample.
    width = std::clamp(width, kMinZoomWidth, 1.0);
    start = std::clamp(start, 0.0, 1.0 - width);
    if (start == zoomStart_ && width == zoomWidth_)
        return;
    zoomStart_ = start;
    zoomWidth_ = width;
    dropCache();
    invalid();
}

void SampleDisplay::setViewSize(const CRect& rect, bool invalidate)
{
    if (rect != getViewSize())
        dropCache();
    VellControl::setViewSize(rect, invalidate);
}

// --- Mouse ---------------------------------------------------------------------------------------

void SampleDisplay::prepareDragValue()
{
    // The length is signed, negative when the loop end lies before the loop start, and stays fixed
    // for the whole drag. Marker drags use it to restore the loop's size and direction.
    // dragTarget_ must be set before this call.
    loopLength_ = markerPos_[kLoopEnd] - markerPos_[kLoopStart];
    if (dragTarget_ == kLoopRegion)
        dragValue_ = markerPos_[kLoopStart];
    else if (dragTarget_ == kThreshold)
        dragValue_ = threshold_;
    else if (dragTarget_ == kNoTarget || !isOwnMarker(dragTarget_))
        dragValue_ = 1.0;
    else
        dragValue_ = markerPos_[static_cast<size_t>(dragTarget_)];
    setValue(static_cast<float>(dragValue_));
}

void SampleDisplay::setFrameCursor(CCursorType cursor)
{
    if (auto* frame = getFrame())
        frame->setCursor(cursor);
}

void SampleDisplay::report(double value)
{
    // dragValue_ keeps double precision for the next relative step, while the control's own value
    // is only a float, too coarse to address single frames in very long samples.
    dragValue_ = value;
    setValue(static_cast<float>(value));
    valueChanged();
}

void SampleDisplay::reportAs(int32_t target, double value)
{
    // Sends one value under another target's name and then restores the drag state. The control's
    // float value is not restored, so a caller that needs it must set it again.
    const int32_t saved = dragTarget_;
    const double savedValue = dragValue_;
    dragTarget_ = target;
    report(value);
    dragTarget_ = saved;
    dragValue_ = savedValue;
}

CMouseEventResult SampleDisplay::onMouseEntered(CPoint&, const CButtonState&)
{
    hovering_ = true;
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult SampleDisplay::onMouseExited(CPoint&, const CButtonState&)
{
    hovering_ = false;
    mousePos_ = CPoint(0, 0);
    invalid();
    setFrameCursor(kCursorDefault);
    return kMouseEventHandled;
}

CMouseEventResult SampleDisplay::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton() || (buttons.getButtonState() & ~kLButton) != 0)
        return kMouseEventNotHandled;
    const bool altSlicing = (buttons.getModifierState() & kAlt) != 0 && sliceMode_ != kSlicingOff;
    int32_t target = altSlicing ? kNoTarget : hitTest(where, false);
    if (showAnimation_ && target >= kStart && target <= kLoopRegion) {
        // An animated marker cannot be grabbed, and the loop region is blocked if either of its
        // ends is moving. The press then goes to a slice or to the background.
        const bool moving = target == kLoopRegion ? animated_[kLoopStart] || animated_[kLoopEnd]
                                                  : animated_[static_cast<size_t>(target)];
        if (moving)
            target = kNoTarget;
    }
    dragTarget_ = target;
    mousePos_ = CPoint(where.x - getViewSize().left, where.y - getViewSize().top);
    prepareDragValue();
    // Automatic slices come from detection and cannot be dragged; in that mode a press outside the
    // markers and the threshold pans and zooms.
    draggedSlice_ = sliceMode_ == kSlicingAuto ? kNoTarget : nearestSlice(where);

    if (altSlicing && draggedSlice_ != kNoTarget) {
        editSliceAt(where);
        draggedSlice_ = kNoTarget;
        dragTarget_ = kNoTarget;
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (detail::isResetGesture(buttons) &&
        (target == kLoopStart || target == kLoopEnd || target == kLoopRegion)) {
        resetLoop();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // Opens the edit that onMouseMoved checks through isEditing and onMouseUp closes.
    beginEdit();
    valueChanged();
    // A drag step without movement: a snapping marker jumps to its snap point right away, while
    // pan, zoom and threshold stay where they are.
    dragTo(where, where);
    invalid();
    return kMouseEventHandled;
}

void SampleDisplay::editSliceAt(const CPoint& where)
{
    const double p = std::clamp(positionAt(where.x), 0.0, 1.0);
    const auto index = static_cast<size_t>(draggedSlice_);
    // Compared in pixels, so the same reach applies at every zoom. Within it the slice is removed,
    // otherwise a new one is inserted in order; the first slice is never removed and an exact
    // duplicate is not added.
    const bool near = std::abs(sliceX(slices_[index]) - where.x) <= detail::kHitReach;
    std::vector<double> changed = slices_;
    if (!near && std::find(slices_.begin(), slices_.end(), p) == slices_.end())
        changed.insert(std::upper_bound(changed.begin(), changed.end(), p), p);
    else if (near && index > 0)
        changed.erase(changed.begin() + static_cast<std::ptrdiff_t>(index));
    else
        return;
    draggedSlice_ = 0;
    beginEdit();
    slices_ = std::move(changed);
    valueChanged();
    endEdit();
    invalid();
}

void SampleDisplay::resetLoop()
{
    // One edit encloses both reports, so resetting the whole region is a single change.
    beginEdit();
    if (dragTarget_ == kLoopStart || dragTarget_ == kLoopRegion)
        reportAs(kLoopStart, markerPos_[kStart]);
    if (dragTarget_ == kLoopEnd || dragTarget_ == kLoopRegion)
        reportAs(kLoopEnd, markerPos_[kEnd]);
    endEdit();
    dragTarget_ = kNoTarget;
    draggedSlice_ = kNoTarget;
    invalid();
}

CMouseEventResult SampleDisplay::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    const CPoint local(where.x - getViewSize().left, where.y - getViewSize().top);
    // Without an open edit the move is mere hovering. It tests the shown positions, since the
    // pointer should react to where an animated marker appears.
    if (!buttons.isLeftButton() || !isEditing()) {
        mousePos_ = local;
        invalid();
        CCursorType cursor = kCursorDefault;
        const bool altSlicing = (buttons.getModifierState() & kAlt) != 0 && sliceMode_ != kSlicingOff;
        if (showAnimation_ && !altSlicing) {
            const int32_t target = hitTest(where, true);
            const bool moving = target == kLoopRegion ? animated_[kLoopStart] || animated_[kLoopEnd]
                                : target >= kStart && target <= kLoopEnd
                                    ? animated_[static_cast<size_t>(target)]
                                    : false;
            if (moving)
                cursor = kCursorNotAllowed;
        }
        setFrameCursor(cursor);
        return kMouseEventHandled;
    }
    // mousePos_ is stored relative to the view, so the previous point is rebuilt from the view's
    // current origin.
    const CPoint previous(mousePos_.x + getViewSize().left, mousePos_.y + getViewSize().top);
    dragTo(previous, where);
    mousePos_ = local;
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult SampleDisplay::onMouseUp(CPoint&, const CButtonState&)
{
    if (isEditing())
        endEdit();
    dragTarget_ = kNoTarget;
    draggedSlice_ = kNoTarget;
    invalid();
    return kMouseEventHandled;
}

void SampleDisplay::dragTo(const CPoint& previous, const CPoint& now)
{
    const CRect plot = getPlotRect();
    const double width = std::max(plot.getWidth(), 1.0);
    const double height = std::max(plot.getHeight(), 1.0);
    if (dragTarget_ == kNoTarget && draggedSlice_ == kNoTarget) {
        if (zoomToStartEnd_)
            return;
        const double t = positionAt(now.x);
        const double u = (now.x - previous.x) / width;
        // Vertical movement zooms by a squared factor: on a 100 pixel plot, 10 pixels down gives
        // 0.81 of the width and 10 pixels up gives 1.21.
        const double g = std::pow((now.y - previous.y) / height - 1.0, 2.0) * zoomWidth_;
        const double w = std::clamp(g, kMinZoomWidth, 1.0);
        // Keeps the position under the pointer in place while the width changes, then shifts the
        // window against the horizontal movement, so the waveform travels with the mouse.
        setZoom(t - ((now.x - plot.left) / width) * w - u * w, w);
        return;
    }
    if (draggedSlice_ != kNoTarget) {
        const auto i = static_cast<size_t>(draggedSlice_);
        // The next slice, or the sample end, is the reference for loop snapping.
        const double next = i + 1 < slices_.size() ? slices_[i + 1] : 1.0;
        double value =
            snapMode_ != kSnapOff ? snapPosition((now.x - plot.left) / width, next) : positionAt(now.x);
        const double low = i > 0 ? slices_[i - 1] + kSliceGap : 0.0;
        const double high = i + 1 < slices_.size() ? slices_[i + 1] - kSliceGap : 1.0;
        // A slice stays between its neighbours with a gap, which keeps the list ascending as
        // nearestSlice requires. The inner max protects std::clamp, whose upper bound must not be
        // below the lower one, when neighbours are very close.
        value = std::clamp(value, low, std::max(low, high));
        slices_[i] = value;
        report(value);
        return;
    }
    if (dragTarget_ == kThreshold) {
        // A press alone must not move the threshold or start a detection. The slices are
        // recomputed before the report, so they match the new threshold when the listener hears of
        // it.
        if (now != previous) {
            threshold_ = std::clamp(1.0 - (now.y - plot.top) / height, 0.0, 1.0);
            recomputeAutoSlices();
            report(threshold_);
        }
        return;
    }
    // Markers of derived views are dragged by those views.
    if (dragTarget_ > kLoopRegion)
        return;
    if (snapMode_ == kSnapLoop &&
        (dragTarget_ == kLoopRegion || (dragTarget_ == kLoopStart && loopLengthLinked_))) {
        dragLinkedLoop(previous, now);
        return;
    }
    dragMarker(previous, now);
}

void SampleDisplay::dragLinkedLoop(const CPoint& previous, const CPoint& now)
{
    const CRect plot = getPlotRect();
    const double width = std::max(plot.getWidth(), 1.0);
    const double start = markerPos_[kStart], end = std::max(markerPos_[kEnd], start);
    const double v = std::clamp(dragValue_ + zoomWidth_ / width * (now.x - previous.x), start, end);
    // The loop end is sought near the new start plus the loop length, within the visible part. At
    // full zoom with v 0.3 and length 0.2, x is 0.5 and the audio there is compared with the audio
    // after 0.3.
    const double x = std::clamp((v + loopLength_ - zoomStart_) / zoomWidth_, 0.0, 1.0);
    const double loopEnd = std::clamp(snapPosition(x, v), start, end);
    const int32_t saved = dragTarget_;
    dragTarget_ = kLoopStart;
    report(v);
    dragTarget_ = kLoopEnd;
    report(loopEnd);
    dragTarget_ = saved;
    // Reporting the loop end overwrote dragValue_; the next relative step has to continue from the
    // loop start.
    dragValue_ = v;
    followValue(v);
    // Widens the view until the loop end sits at three quarters of it: with zoom start 0.2 and
    // loop end 0.5 the width becomes 0.4. It runs after followValue because that can move
    // zoomStart_.
    if (loopEnd > zoomStart_ + 0.75 * zoomWidth_)
        setZoom(zoomStart_, std::min(1.0, (loopEnd - zoomStart_) * 4.0 / 3.0));
}

void SampleDisplay::dragMarker(const CPoint& previous, const CPoint& now)
{
    const CRect plot = getPlotRect();
    const double width = std::max(plot.getWidth(), 1.0);
    const double start = markerPos_[kStart], end = markerPos_[kEnd];
    // Indexed by the dragged marker, this gives its counterpart, so a dragged loop end is matched
    // against the audio at the loop start. The region has no entry and must take the relative
    // branch below.
    static constexpr int32_t kReferences[4] = {kEnd, kStart, kLoopEnd, kLoopStart};
    double h = 0.0;
    // Unsnapped drags add the mouse movement to the last value, so a marker grabbed beside its
    // line does not jump; snapped drags use the absolute pointer position.
    if (snapMode_ == kSnapOff || dragTarget_ == kLoopRegion)
        h = dragValue_ + zoomWidth_ / width * (now.x - previous.x);
    else
        h = snapPosition((now.x - plot.left) / width,
                         markerPos_[static_cast<size_t>(kReferences[dragTarget_])]);
    if (!std::isfinite(h))
        return;
    switch (dragTarget_) {
    case kStart:
        h = std::clamp(h, 0.0, std::max(end, 0.0));
        if (!loopStartLinked_) {
            // A start moved past the loop pushes the loop along and keeps its length while there
            // is room. With loop 0.5 to 0.7 and end 0.75, dragging start to 0.6 puts the loop at
            // 0.6 to 0.75.
            if (loopLength_ >= 0 && h > markerPos_[kLoopStart]) {
                reportAs(kLoopStart, h);
                reportAs(kLoopEnd, std::min(end, h + loopLength_));
            } else if (loopLength_ < 0 && h > markerPos_[kLoopEnd]) {
                // In a backwards loop the loop end comes first, so it is the one pushed;
                // subtracting the negative length places the loop start after it.
                reportAs(kLoopEnd, h);
                reportAs(kLoopStart, std::min(end, h - loopLength_));
            }
        }
        break;
    case kEnd:
        h = std::clamp(h, std::min(start, 1.0), 1.0);
        // The mirror case: with start 0.1 and loop 0.3 to 0.6, pulling end down to 0.5 moves the
        // loop to 0.2 to 0.5.
        if (loopLength_ >= 0 && h < markerPos_[kLoopEnd]) {
            reportAs(kLoopEnd, h);
            reportAs(kLoopStart, std::max(start, h - loopLength_));
        } else if (loopLength_ < 0 && h < markerPos_[kLoopStart]) {
            reportAs(kLoopStart, h);
            reportAs(kLoopEnd, std::max(start, h + loopLength_));
        }
        break;
    case kLoopRegion: {
        // h is the loop start, and the limits keep both ends in range. With start 0.1 and end 0.9,
        // length 0.2 allows 0.1 to 0.7 and length -0.2 allows 0.3 to 0.9.
        const double low = loopLength_ >= 0 ? start : start - loopLength_;
        const double high = loopLength_ >= 0 ? end - loopLength_ : end;
        h = std::clamp(h, low, std::max(low, high));
        break;
    }
    default:
        h = std::clamp(h, start, std::max(start, end));
        break;
    }
    dragValue_ = h;
    followValue(h);
    if (dragTarget_ == kLoopRegion) {
        if (h + loopLength_ > zoomStart_ + 0.75 * zoomWidth_)
            setZoom(zoomStart_, std::min(1.0, (h + loopLength_ - zoomStart_) * 4.0 / 3.0));
        reportAs(kLoopStart, h);
        reportAs(kLoopEnd, h + loopLength_);
        // The last report left the loop end as the control's value, so it is set back to the
        // dragged loop start.
        setValue(static_cast<float>(h));
    } else {
        report(h);
    }
}

void SampleDisplay::followValue(double value)
{
    // Keeps the value in the middle half of the view by scrolling without zooming. With zoom start
    // 0.4 and width 0.4, value 0.45 moves the start to 0.35, which puts the value on the quarter
    // line.
    if (value < zoomStart_ + zoomWidth_ / 4.0)
        setZoom(std::max(0.0, value - zoomWidth_ / 4.0), zoomWidth_);
    else if (value > zoomStart_ + 0.75 * zoomWidth_)
        setZoom(std::min(1.0 - zoomWidth_, value - 0.75 * zoomWidth_), zoomWidth_);
}

void SampleDisplay::zoomBy(double factor, double mouseX)
{
    if (!std::isfinite(factor))
        return;
    const CRect plot = getPlotRect();
    const double width = std::clamp(factor * zoomWidth_, kMinZoomWidth, 1.0);
    double start = zoomStart_;
    // In the leftmost sixteenth of the plot the left edge stays fixed, which makes it easy to zoom
    // in on the first visible frames.
    if (mouseX > plot.getWidth() / 16.0) {
        double fixed = zoomStart_ + mouseX / std::max(plot.getWidth(), 1.0) * zoomWidth_;
        if (dragTarget_ != kNoTarget)
            fixed = dragValue_;
        else if (draggedSlice_ != kNoTarget && static_cast<size_t>(draggedSlice_) < slices_.size())
            fixed = slices_[static_cast<size_t>(draggedSlice_)];
        // Keeps the fixed point at the same fraction of the view: with start 0.2, width 0.4 and
        // fixed point 0.4, halving the width gives start 0.3, and the point stays in the middle.
        start = fixed - (fixed - zoomStart_) / zoomWidth_ * width;
    }
    setZoom(start, width);
}

void SampleDisplay::onMouseWheelEvent(MouseWheelEvent& event)
{
    if (zoomToStartEnd_ || !getMouseEnabled())
        return;
    const double inc = getWheelInc();
    const double s = event.modifiers.has(ModifierKey::Shift) ? 0.1 : 1.0;
    const bool control = event.modifiers.has(ModifierKey::Control) && !event.modifiers.has(ModifierKey::Alt);
    const bool alt = event.modifiers.has(ModifierKey::Alt);
    const bool wheelToControls = Prefs::instance().getBool(Prefs::Bool::EnableMousewheelToControls);
    const double mouseX = event.mousePosition.x - getPlotRect().left;
    auto zoom = [&](double delta) {
        // Squaring keeps the zoom factor from going negative. A product of 0.1 gives 0.64 and
        // zooms in, -0.1 gives 1.44 and zooms out; Shift makes the steps ten times finer.
        const double factor = 2.0 * inc * delta * s - 1.0;
        zoomBy(factor * factor, mouseX);
    };
    auto scroll = [&](double delta) {
        // The step scales with the visible width, so scrolling looks equally fast at every zoom.
        const double moved = zoomStart_ + inc * delta * 0.4 * s * zoomWidth_;
        if (std::isfinite(moved))
            setZoom(moved, zoomWidth_);
    };
    if (control)
        zoom(event.deltaY);
    else if (wheelToControls)
        alt ? scroll(event.deltaY) : zoom(event.deltaY);
    else
        scroll(alt ? event.deltaY : event.deltaX);
    invalid();
    event.consumed = true;
}

// --- Drops ---------------------------------------------------------------------------------------

SharedPointer<IDropTarget> SampleDisplay::getDropTarget()
{
    // A drop target provided by the base class takes precedence over the view's own.
    if (auto own = VellControl::getDropTarget())
        return own;
    return target_;
}

DragOperation SampleDisplay::dragEnter(DragEventData data)
{
    auto* pages = dynamic_cast<SampleDisplayDragListener*>(getVellListener());
    // The kind of drag is decided once on entry, and dragMove relies on it. A modulation source is
    // tried first and needs a loaded sample; files need a listener that accepts them.
    dropState_ = kDropNone;
    if (acceptsModSourceDrops() && audio_.frames > 0 && getDraggedModSource(data.drag) >= 0) {
        dropState_ = kDropModSource;
        hovering_ = true;
    } else if (!getDropFilePaths(data.drag).empty() && pages &&
               pages->fileDragOperation(this, data) != DragOperation::None) {
        dropState_ = kDropFiles;
    }
    return dragMove(data);
}

DragOperation SampleDisplay::dragMove(DragEventData data)
{
    if (dropState_ == kDropFiles)
        return DragOperation::Copy;
    if (dropState_ == kDropNone)
        return DragOperation::None;
    int32_t target = kNoTarget;
    // The first rectangle that contains the pointer wins, without the extra reach that hitTest
    // gives to marker lines.
    for (int32_t i = kStart; i <= kLoopRegion; ++i)
        if (getMarkerRect(i, false).pointInside(data.pos)) {
            target = i;
            break;
        }
    if (target != dropTarget_) {
        dropTarget_ = target;
        invalid();
    }
    auto* pages = dynamic_cast<SampleDisplayDragListener*>(getVellListener());
    if (target == kNoTarget || !pages)
        return DragOperation::None;
    // dropTarget_ is already updated here, so the listener can read the marker under the pointer
    // from the view.
    return pages->modSourceDragOperation(this, data);
}

void SampleDisplay::dragLeave(DragEventData data)
{
    hovering_ = false;
    dropState_ = kDropNone;
    dropTarget_ = kNoTarget;
    invalid();
    if (auto* listener = getVellListener())
        listener->onDragLeave(this, data);
}

bool SampleDisplay::drop(DragEventData data)
{
    auto* listener = getVellListener();
    // The listener runs before the drop state is cleared, while the view still knows what was
    // dropped on which marker.
    const bool taken = listener && listener->onDrop(this, data);
    hovering_ = false;
    dropState_ = kDropNone;
    dropTarget_ = kNoTarget;
    invalid();
    return taken;
}
