/*
 * Turns the slice positions of a sample into a clip of consecutive keys, and derives a clip length
 * from a duration and a tempo. The new clip is built in a temporary one and reaches the target
 * through a single replaceWith at the end. Until then the target changes only by the lanes moved
 * out of it when automation is kept.
 */
#include "source/Controller/Clips/ClipFromSlices.h"

#include "source/Controller/Clips/ControllerClips.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

void buildClipFromSlices(ControllerMidiClip& target, const std::vector<double>& slices, double lengthBeats,
                         int32_t firstNote, bool keepAutomation)
{
    auto temp = vst3::IPtr<ControllerMidiClip>::adopt(new ControllerMidiClip(-1));
    const size_t count = slices.size();
    // The sum is made in 64 bits so that a large index cannot overflow. From firstNote 126, only
    // the first two slices get notes.
    for (size_t i = 0; i < count && firstNote + int64_t(i) < 128; ++i) {
        // Slices 0, 0.25 and 0.5 over 4 beats give notes at 0, 1 and 2 with lengths 1, 1 and 2.
        const double next = i + 1 < count ? slices[i + 1] : 1.0;
        auto note = std::make_shared<MidiNote>();
        note->noteNum = firstNote + int32_t(i);
        note->timeStamp = lengthBeats * slices[i];
        note->length = (next - slices[i]) * lengthBeats;
        temp->timeline.push_back({MidiClip::kNoteOnItem, note});
        temp->timeline.push_back({MidiClip::kNoteOffItem, std::move(note)});
    }
    // Items were added in on/off pairs per note, not in time order.
    temp->sortTimeline();
    temp->regionEndBeats = lengthBeats;
    temp->displayLength = std::max(temp->displayLength, lengthBeats);
    temp->gridWidth = std::max(temp->gridWidth, lengthBeats);
    int32_t lo = INT32_MIN;
    int32_t hi = INT32_MIN;
    for (const MidiClip::TimelineItem& item : temp->timeline) {
        lo = lo == INT32_MIN ? item.note->noteNum : std::min(lo, item.note->noteNum);
        hi = std::max(hi, item.note->noteNum);
    }
    // With no note both bounds stay at the smallest int: the height is then 4 rows, held to 8.
    const double span = std::max<double>(double(hi) - double(lo), 2.0);
    // Keys 36 to 51 span 15 and give 17 rows; a single key counts as a span of 2, and its 4 rows
    // are raised to 8.
    temp->gridHeight = std::clamp(span + 2.0, 8.0, temp->rowCount());
    temp->gridYOffset = std::max(double(lo) - 0.5, 0.0);
    if (keepAutomation) {
        // Has to come before replaceWith, which fills the target from temp.
        for (size_t lane = 0; lane < target.lanes.size(); ++lane)
            if (target.laneHasPoints(int(lane)))
                temp->lanes[lane] = std::move(target.lanes[lane]);
        if (target.selectedLane.kind == ControllerClipBase::LaneKind::Automation)
            temp->selectedLane = target.selectedLane;
    }
    target.replaceWith(*temp);
}

double sliceClipLengthBeats(double seconds, double tempo)
{
    double beats = seconds * tempo / 60.0;
    // NaN is tested first because clamp would let it through.
    beats = std::isnan(beats) ? 1.0 : std::clamp(beats, 1.0, 256.0);
    // Rounding the logarithm puts the border between 4 and 8 at about 5.66 beats: 6 has log2 2.58
    // and gives 2^3, 5 has 2.32 and gives 2^2.
    return std::exp2(std::floor(std::log2(beats) + 0.5));
}
