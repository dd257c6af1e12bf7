/*
 * Turns what a page's controls report into values a clip can take, and reads the processor's
 * tempo. A length edit passes through three steps: requestedRegionEnd reads the box,
 * limitedRegionEnd bounds the result, and applyLengthReport writes it to the clip.
 * addRegionEndStep works from the end before the edit and the clip's present end, so it has to run
 * after the change. An empty optional means there is nothing to apply.
 */
#include "source/GUI/Clips/ClipPlayerPageRules.h"

#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Controller/INorvaController.h"
#include "source/Core/UndoManager.h"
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
    // The negated comparison lets a NaN target run off the end and take the last position. With
    // speeds 4, 2, 1 a target of 3.5 stops at 2, then steps back to 4, which is 0.5 away rather
    // than 1.5.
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
    // With start 4 a request of 6.4 becomes 6.25, and one of 3 is raised to 4.25. Rounding comes
    // before the limits, and the upper limit is applied last.
    const double floored = std::floor(requested * 4.0) / 4.0;
    const double limited = std::min(std::max(floored, start + kMinRegionLength), kMaxRegionEnd);
    if (limited == oldEnd)
        return std::nullopt;
    return limited;
}

bool applyLengthReport(ControllerClipBase& clip, const BarBeatNumbox& box)
{
    const auto requested = requestedRegionEnd(box, clip.regionStartBeats, clip.regionEndBeats);
    if (!requested)
        return false;
    const auto end = limitedRegionEnd(clip.regionStartBeats, clip.regionEndBeats, *requested);
    if (!end)
        return false;
    clip.setRegionEnd(*end, false, false, false);
    return clip.validateRegion(false);
}

void addRegionEndStep(UndoManager& undo, ControllerClipBase& clip, double before,
                      std::function<void()> endRecording)
{
    const double after = clip.regionEndBeats;
    if (after == before)
        return;
    // The step holds the clip (the edit controller's), never a page.
    auto kept = vst3::IPtr<ControllerClipBase>::share(&clip);
    // One lambda serves undo and redo, which differ just in the target. It owns its captures
    // because it runs long after this call returns.
    auto apply = [kept, endRecording](double target) {
        if (endRecording)
            endRecording();
        const double old = kept->regionEndBeats;
        kept->setRegionEnd(target, false, false, false);
        // Compares the end read back from the clip, not the target, so a set that leaves the end
        // alone counts as no change.
        const bool changed = kept->regionEndBeats != old;
        kept->validateRegion(changed);
        if (!changed || !kept->isEditedClip())
            return;
        const double end = kept->regionEndBeats;
        // An end left of the view scrolls it to the middle: end 20 with width 16 gives offset 12.
        // An end past the right edge widens the view instead: end 56 at offset 32 gives width 24.
        if (end < kept->gridXOffset)
            kept->setGridXOffset(end - kept->gridWidth / 2.0, false);
        else if (end > kept->gridXOffset + kept->gridWidth)
            kept->setGridWidth(end - kept->gridXOffset, false);
    };
    undo.addLambdaAction([apply, after] { apply(after); }, [apply, before] { apply(before); });
}

std::string fileMenuTitle(const std::string& name, bool marked)
{
    return marked ? name + "*" : name;
}

std::optional<double> tempo(const INorvaController& controller)
{
    const NorvaDSPSharedData* shared = controller.getDSPSharedData();
    if (!shared || !shared->status)
        return std::nullopt;
    const double bpm = shared->status->tempo;
    if (!std::isfinite(bpm) || bpm <= 0.0)
        return std::nullopt;
    return bpm;
}

std::optional<double> msPerBeat(const INorvaController& controller)
{
    const auto bpm = tempo(controller);
    if (!bpm)
        return std::nullopt;
    // A minute is 60000 ms, so 120 beats per minute gives 500.
    return 60000.0 / *bpm;
}

}  // namespace clip_page
