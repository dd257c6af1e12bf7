/*
 * Keeps a clip's timeline and lanes consistent while clips are copied, moved, cleared and edited.
 * Each note is shared by its note-on and note-off items, so copying has to give both items the
 * same new note, either in one walk or by rebuilding the pairs and sorting. The searches and the
 * content end rely on the timeline being in the order of isOrderedBefore; after an edit,
 * findNewItemIndex gives the place and moveTimelineItem shifts the item there. Whenever a clip
 * drops its notes it reports this to the loaded-notes list, whose sweep then looks for notes to
 * free.
 */
#include "source/Modules/Clips/MidiClip.h"

#include "source/Modules/Clips/ClipEditAction.h"
#include "source/Modules/Clips/LoadedNotes.h"

#include <algorithm>

MidiClip::MidiClip()
{
    reserveTimeline(0);
}

MidiClip::MidiClip(const MidiClip& other)
{
    copyContentFrom(other);
}

MidiClip::MidiClip(MidiClip&& other) noexcept
    : regionStartBeats(other.regionStartBeats), regionEndBeats(other.regionEndBeats),
      regionOffsetBeats(other.regionOffsetBeats), timeline(std::move(other.timeline))
{
    // The notes changed owner and none was dropped, so nothing is reported to the loaded-notes
    // list.
    other.timeline.clear();
    lanes.swap(other.lanes);
    clearSelectionFlags();
}

MidiClip& MidiClip::operator=(const MidiClip& other)
{
    // Without this test, assigning a clip to itself would release its notes before they could be
    // copied.
    if (this != &other) {
        releaseTimeline();
        copyContentFrom(other);
    }
    return *this;
}

MidiClip& MidiClip::operator=(MidiClip&& other) noexcept
{
    if (this != &other) {
        regionStartBeats = other.regionStartBeats;
        regionEndBeats = other.regionEndBeats;
        regionOffsetBeats = other.regionOffsetBeats;
        // The swap hands this clip's old notes to the other clip, which then drops and reports
        // them; the old lanes go the same way below.
        timeline.swap(other.timeline);
        other.releaseTimeline();
        lanes.swap(other.lanes);
        for (auto& lane : other.lanes)
            lane.reset();
        clearSelectionFlags();
    }
    return *this;
}

MidiClip::~MidiClip()
{
    // Releasing here puts the report after the drop; left to the member's own destruction, the
    // notes would go unreported.
    releaseTimeline();
}

// Expects an empty timeline, since the walk in copyTimelineInOrder reads indices of the other clip
// as indices of this one.
void MidiClip::copyContentFrom(const MidiClip& other)
{
    regionStartBeats = other.regionStartBeats;
    regionEndBeats = other.regionEndBeats;
    regionOffsetBeats = other.regionOffsetBeats;
    timeline.reserve(
        clip_capacity::forCopy(other.timeline.capacity(), clip_capacity::forTimeline(other.timeline.size())));
    if (!copyTimelineInOrder(other)) {
        for (const TimelineItem& item : other.timeline) {
            // Each note is copied once, from its note-on item. Copying at both items would split
            // it into two separate notes.
            if (item.kind != kNoteOnItem)
                continue;
            auto note = std::make_shared<MidiNote>(*item.note);
            timeline.push_back({kNoteOnItem, note});
            timeline.push_back({kNoteOffItem, std::move(note)});
        }
        sortTimeline();
    }
    for (size_t lane = 0; lane < lanes.size(); ++lane)
        lanes[lane] =
            other.lanes[lane] ? std::make_unique<AutomationPoints>(copyPoints(*other.lanes[lane])) : nullptr;
    clearSelectionFlags();
}

bool MidiClip::copyTimelineInOrder(const MidiClip& other)
{
    // A note-off item finds its note's copy at the note-on item's index, which the controller's
    // clips keep in each note: the copy is then made in one walk, with no sort and no sort buffer.
    for (size_t i = 0; i < other.timeline.size(); ++i) {
        const TimelineItem& item = other.timeline[i];
        if (item.kind == kNoteOnItem) {
            timeline.push_back({kNoteOnItem, std::make_shared<MidiNote>(*item.note)});
            continue;
        }
        const int64_t on = item.note->onItemIndex;
        // The stored index is checked before use: it must point to an earlier note-on item of the
        // very same note. For the items on A, on B, off A, off B, the third finds index 0 and
        // shares the copy made there. A mismatch drops the partial copy and leaves the work to the
        // sorting path.
        if (on < 0 || static_cast<size_t>(on) >= i ||
            other.timeline[static_cast<size_t>(on)].note != item.note ||
            other.timeline[static_cast<size_t>(on)].kind != kNoteOnItem) {
            timeline.clear();
            return false;
        }
        timeline.push_back({kNoteOffItem, timeline[static_cast<size_t>(on)].note});
    }
    return true;
}

void MidiClip::releaseTimeline()
{
    // An empty timeline drops nothing, and a report would make the next sweep go through the whole
    // list for no reason.
    if (timeline.empty())
        return;
    timeline.clear();
    LoadedNotes::noteLetGo();
}

void MidiClip::reserveTimeline(size_t items)
{
    timeline.reserve(clip_capacity::forTimeline(items));
}

// Emptied lanes stay allocated, so later points can go into them without a new lane being made.
void MidiClip::clear(bool resetRegion, bool deleteLanes)
{
    releaseTimeline();
    if (resetRegion) {
        regionStartBeats = 0.0;
        regionEndBeats = 4.0;
        regionOffsetBeats = 0.0;
    }
    for (auto& lane : lanes) {
        if (deleteLanes)
            lane.reset();
        else if (lane)
            lane->clear();
    }
}

void MidiClip::clearSelectionFlags()
{
    for (const TimelineItem& item : timeline) {
        if (item.kind != kNoteOnItem)
            continue;
        item.note->selected = false;
        for (AutomationPoints& points : item.note->expressionEvents)
            for (AutomationEvent& point : points)
                point.selected = false;
    }
    for (auto& lane : lanes)
        if (lane)
            for (AutomationEvent& point : *lane)
                point.selected = false;
}

// Adds both items at the end, whatever their times; the timeline has to be sorted before anything
// searches it.
void MidiClip::appendLoadedNote(std::shared_ptr<MidiNote> note)
{
    loadedNotes().add(note);
    timeline.push_back({kNoteOnItem, note});
    timeline.push_back({kNoteOffItem, std::move(note)});
}

bool MidiClip::isOrderedBefore(const TimelineItem& a, const TimelineItem& b)
{
    const double ta = a.time();
    const double tb = b.time();
    if (ta != tb)
        return ta < tb;
    // At one time, note-offs go first: a note that ends at beat 2 is closed before the same key
    // starts again at beat 2.
    if (a.kind != b.kind)
        return a.kind == kNoteOffItem;
    const MidiNote& na = *a.note;
    const MidiNote& nb = *b.note;
    if (na.noteNum != nb.noteNum)
        return na.noteNum < nb.noteNum;
    if (na.channel != nb.channel)
        return na.channel < nb.channel;
    if (na.length != nb.length)
        return na.length < nb.length;
    return na.attributes[kAttrVelocity] < nb.attributes[kAttrVelocity];
}

void MidiClip::sortTimeline()
{
    // Stable, so items that compare equal keep the order in which they were added.
    std::stable_sort(timeline.begin(), timeline.end(), &MidiClip::isOrderedBefore);
}

// The range must already be in order; the result is an index into the whole timeline, not into the
// range.
size_t MidiClip::lowerBound(const TimelineItem& item, size_t begin, size_t end) const
{
    const auto first = timeline.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto last = timeline.begin() + static_cast<std::ptrdiff_t>(end);
    return static_cast<size_t>(std::lower_bound(first, last, item, &MidiClip::isOrderedBefore) -
                               timeline.begin());
}

size_t MidiClip::findNewItemIndex(size_t index, bool earlier) const
{
    // An edited item mostly lands near where it was: the search widens from there in doubling
    // steps and then halves the last step, which finds the same place as a search of the whole
    // side in a few comparisons instead of one per halving of the clip.
    const TimelineItem& item = timeline[index];
    size_t step = 1;
    if (earlier) {
        // Every item in [high, index) is not ordered before the item.
        size_t high = index;
        while (high > 0) {
            // From index 100 the probes are 99, 97, 93 and 85. If item 85 is the first found to be
            // ordered before the item, the place lies in 86 to 93.
            const size_t probe = high > step ? high - step : 0;
            if (isOrderedBefore(timeline[probe], item))
                return lowerBound(item, probe + 1, high);
            high = probe;
            step *= 2;
        }
        return 0;
    }
    // Every item in (index, low) is ordered before the item.
    size_t low = index + 1;
    const size_t end = timeline.size();
    while (low < end) {
        const size_t probe = end - low > step ? low + step - 1 : end - 1;
        // The place is counted with the item already taken out, which shifts everything behind it
        // down by one: a bound of 16 means index 15.
        if (!isOrderedBefore(timeline[probe], item))
            return lowerBound(item, low, probe) - 1;
        low = probe + 1;
        step *= 2;
    }
    return end - 1;
}

// `to` is the item's final index, as findNewItemIndex returns it. Moving 2 to 5 shifts items 3, 4
// and 5 down by one; moving 5 to 2 shifts 2, 3 and 4 up, from the back so that none is
// overwritten. The onItemIndex of the notes is not updated here.
void MidiClip::moveTimelineItem(size_t from, size_t to)
{
    if (from == to)
        return;
    movingItem = std::move(timeline[from]);
    if (from < to)
        std::move(timeline.begin() + static_cast<std::ptrdiff_t>(from + 1),
                  timeline.begin() + static_cast<std::ptrdiff_t>(to + 1),
                  timeline.begin() + static_cast<std::ptrdiff_t>(from));
    else
        std::move_backward(timeline.begin() + static_cast<std::ptrdiff_t>(to),
                           timeline.begin() + static_cast<std::ptrdiff_t>(from),
                           timeline.begin() + static_cast<std::ptrdiff_t>(from + 1));
    timeline[to] = std::move(movingItem);
    movingItem = {};
}

int64_t MidiClip::findLaneEventIndex(int lane, double time, bool backward) const
{
    if (!isAutomationDest(lane) || !lanes[static_cast<size_t>(lane)])
        return -1;
    return findAutomationEventIndex(*lanes[static_cast<size_t>(lane)], time, backward);
}

bool MidiClip::laneHasPoints(int lane) const
{
    return isAutomationDest(lane) && lanes[static_cast<size_t>(lane)] &&
           !lanes[static_cast<size_t>(lane)]->empty();
}

double MidiClip::getAutomationValue(int lane, double time, int64_t hint, bool bipolar) const
{
    if (!laneHasPoints(lane))
        return bipolar ? 0.5 : 0.0;
    return automationValueAt(*lanes[static_cast<size_t>(lane)], time, hint);
}

double MidiClip::getContentEnd() const
{
    double end = 0.0;
    for (const auto& lane : lanes)
        if (lane && !lane->empty())
            end = std::max(end, lane->back().timeStamp);
    if (timeline.empty())
        return end;
    // The timeline is in time order, so its last item is also its latest.
    return std::max(timeline.back().time(), end);
}
