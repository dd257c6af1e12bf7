// Clips to and from tracks of standard MIDI files: notes with their velocities, controllers,
// channel pressure and pitch bend as automation lanes.
#include "source/Modules/Clips/ClipMidiConversion.h"

#include "source/Core/Math/Midi7Bit.h"
#include "source/Core/Math/TransportState.h"
#include "source/Modules/Clips/LoadedNotes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Also the spacing of the grid on which the export writes its steps.
constexpr double kHoldGap = 0.125;  // controller events further apart than this step

// A clip time as an export tick, swung when the swing amount is not 0.5.
int32_t exportTick(double time, double swingAmount, double swingPeriod)
{
    if (swingAmount != 0.5)
        time = swingTime(swingAmount, swingPeriod, time);
    const double tick = std::trunc(time * kExportTicksPerQuarter);
    // Written as a negated test so that NaN takes this branch too. Casting such a value, or one
    // out of range, to int32_t would be undefined.
    if (!(tick >= std::numeric_limits<int32_t>::min() && tick <= std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(tick);
}

}  // namespace

// Expects points in time order, since each is compared with the last one. Numbers that are not
// lanes are dropped.
void addImportedLanePoint(MidiClip& clip, int lane, double time, double value)
{
    if (!isAutomationDest(lane))
        return;
    auto& points = clip.lanes[static_cast<size_t>(lane)];
    if (!points)
        points = std::make_unique<AutomationPoints>();
    if (!points->empty()) {
        const AutomationEvent& last = points->back();
        // Repeats the old value just before the new one, turning a ramp into a jump. After 0.2 at
        // beat 1, a 0.8 at beat 2 gives (1, 0.2), (2, 0.2), (2, 0.8); at beat 1.1 it gives no
        // extra point and the lane ramps. The sustain pedal, CC64, jumps at any distance.
        if (value != last.value && (time > last.timeStamp + kHoldGap || lane == kAutoDest_CC64))
            points->push_back({time, last.value, 0.5, false});
    }
    points->push_back({time, value, 0.5, false});
}

// Notes keep their channel, but lanes do not: events from all channels of the track end up in the
// same lane.
void MidiClip::fromMidiTrack(const MidiFile& file, int trackIndex, double beatsPerTick)
{
    clear(true, true);
    // The clip is already cleared, so a bad track or tick length leaves it empty. The negated
    // comparison also catches NaN.
    if (trackIndex < 0 || static_cast<size_t>(trackIndex) >= file.trackCount() || !(beatsPerTick > 0.0))
        return;
    const MidiFile::Track& track = file.track(static_cast<size_t>(trackIndex));
    // The timeline's room is counted first: a large file fills it without growing it.
    size_t notes = 0;
    // Must use the same conditions as the loop below, or the reserved room would not match the
    // notes added.
    for (size_t i = 0; i < track.size(); ++i)
        if (track[i].isNoteOn() && track[i].partner && track[i].tick * beatsPerTick < kMaxContentEnd)
            ++notes;
    reserveTimeline(notes * 2);
    for (size_t i = 0; i < track.size(); ++i) {
        const MidiFile::Event& e = track[i];
        const double time = e.tick * beatsPerTick;
        const uint8_t kind = e.status() & 0xF0;
        // A note-on without a partner has no end; it becomes no note and matches none of the kinds
        // below.
        if (e.isNoteOn() && e.partner) {
            if (time >= kMaxContentEnd)
                continue;
            auto note = std::make_shared<MidiNote>();
            note->channel = e.status() & 0x0F;
            note->noteNum = e.bytes[1];
            note->timeStamp = time;
            // Widened to 64 bits first, so that the difference of two distant ticks cannot
            // overflow.
            const double length = (static_cast<int64_t>(e.partner->tick) - e.tick) * beatsPerTick;
            // The end is cut at kMaxContentEnd first and the minimum applied last, so even a note
            // with both events on one tick gets kMinNoteLength.
            note->length = std::max(std::min(length, kMaxContentEnd - time), kMinNoteLength);
            note->attributes[kAttrVelocity] = e.bytes[2] / 127.0;
            note->attributes[kAttrRelVelo] = e.partner->bytes.size() >= 3 ? e.partner->bytes[2] / 127.0 : 0.0;
            timeline.push_back({kNoteOnItem, note});
            timeline.push_back({kNoteOffItem, std::move(note)});
            continue;
        }
        if (time >= kMaxContentEnd)
            continue;
        if (e.bytes.size() == 3 && kind == 0xB0)
            addImportedLanePoint(*this, e.bytes[1] & 0x7F, time, midi7BitToUnit(e.bytes[2]));
        else if (e.bytes.size() == 2 && kind == 0xD0)
            addImportedLanePoint(*this, kAutoDest_ChanPressure, time, midi7BitToUnit(e.bytes[1]));
        else if (e.bytes.size() == 3 && kind == 0xE0)
            addImportedLanePoint(*this, kAutoDest_PitchBend, time,
                                 midi14BitToUnit(static_cast<uint16_t>((e.bytes[2] << 7) | e.bytes[1])));
    }
    loadedNotes().addNotesOf(*this);
    auto& sustain = lanes[kAutoDest_CC64];
    // Without this point the pedal would count as held from the beginning. A first value of 1 at
    // beat 2 becomes (2, 0), (2, 1), so it is up until then.
    if (sustain && !sustain->empty() && sustain->front().timeStamp > 0.0 && sustain->front().value > 0.0)
        sustain->insert(sustain->begin(), {sustain->front().timeStamp, 0.0, 0.5, false});
    // Done after the pedal point is added, so the room is based on the final sizes.
    for (auto& lane : lanes)
        if (lane)
            lane->reserve(clip_capacity::forPoints(lane->size()));
    sortTimeline();
    bool hasPoints = false;
    for (int lane = 0; lane < kNumAutomationDests; ++lane)
        hasPoints = hasPoints || laneHasPoints(lane);
    // A track without notes or points keeps the region end that clear() left.
    if (!timeline.empty() || hasPoints)
        regionEndBeats = getContentEnd();
}

// Messages go out on channel 0. A bend is split low seven bits first, so 8192 becomes the bytes 0
// and 64; any other output is taken as a controller number.
std::vector<uint8_t> laneEventMessage(int output, double value)
{
    if (output == kAutoDest_ChanPressure)
        return {0xD0, unitTo7Bit(value)};
    if (output == kAutoDest_PitchBend) {
        const uint16_t bend = unitTo14Bit(value);
        return {0xE0, static_cast<uint8_t>(bend & 0x7F), static_cast<uint8_t>(bend >> 7)};
    }
    return {0xB0, static_cast<uint8_t>(output & 0x7F), unitTo7Bit(value)};
}

void writeTimelineItemToMidi(const MidiClip::TimelineItem& item, MidiFile& file, int track,
                             double swingAmount, double swingPeriod)
{
    const MidiNote& note = *item.note;
    // Adding 0.5 makes the later cast round to nearest: 0.5 gives 63.5 + 0.5 = 64. Full velocity
    // gives 127.5, which the clamp brings back to 127.
    const float velocity = static_cast<float>(note.attributes[kAttrVelocity]) * 127.0f + 0.5f;
    // NaN is replaced before the clamp, which would pass it on to an undefined cast.
    const auto velocityByte =
        static_cast<uint8_t>(std::isnan(velocity) ? 0.0f : std::clamp(velocity, 0.0f, 127.0f));
    const bool on = item.kind == MidiClip::kNoteOnItem;
    const auto status = static_cast<uint8_t>((on ? 0x90 : 0x80) + (note.channel & 0x0F));
    const auto key = static_cast<uint8_t>(note.noteNum & 0x7F);
    file.track(static_cast<size_t>(track))
        .append({status, key, velocityByte}, exportTick(item.time(), swingAmount, swingPeriod));
}

// `lane` is where the points come from, `output` the message they become; the two differ when a
// parameter lane is written as a controller.
void MidiClip::writeAutomationLaneToMidi(MidiFile& file, int trackIndex, int lane, int output,
                                         double swingAmount, double swingPeriod) const
{
    if (!laneHasPoints(lane))
        return;
    const AutomationPoints& points = *lanes[static_cast<size_t>(lane)];
    MidiFile::Track& track = file.track(static_cast<size_t>(trackIndex));
    const bool bipolar = lane == kAutoDest_PitchBend;
    // Gives the receiver the lane's first value from the start when the first point comes later.
    if (points.front().timeStamp != 0.0)
        track.append(laneEventMessage(output, points.front().value), 0);
    for (size_t i = 0; i < points.size(); ++i) {
        const AutomationEvent& point = points[i];
        if (i > 0) {
            const AutomationEvent& before = points[i - 1];
            // Close points and equal values need no steps between them.
            if (before.value != point.value && point.timeStamp - before.timeStamp > kHoldGap) {
                // Curved segments as steps on the eighth-beat grid.
                for (double grid = std::ceil(before.timeStamp * 8.0) / 8.0; grid < point.timeStamp;
                     grid += 0.125) {
                    // The previous point has already been written at this time.
                    if (grid == before.timeStamp)
                        continue;
                    const double value = getAutomationValue(lane, grid, static_cast<int64_t>(i - 1), bipolar);
                    track.append(laneEventMessage(output, value), exportTick(grid, swingAmount, swingPeriod));
                }
            }
        }
        track.append(laneEventMessage(output, point.value),
                     exportTick(point.timeStamp, swingAmount, swingPeriod));
    }
}

bool exportClipToMidi(const MidiClip& clip, const std::string& path, const ClipExportSettings& settings,
                      std::ostream* diagnostics)
{
    MidiFile file;
    if (diagnostics)
        file.setDiagnostics(*diagnostics);
    file.ticksPerQuarterNote = static_cast<int32_t>(kExportTicksPerQuarter);
    const int track = settings.singleTrack ? 0 : file.addTrack();
    // Muted notes are left out of the file altogether.
    for (const MidiClip::TimelineItem& item : clip.timeline)
        if (!item.note->muted)
            writeTimelineItemToMidi(item, file, track, settings.swingAmount, settings.swingPeriod);
    // For these lanes the lane number is also the output.
    for (int lane = 0; lane < kNumMidiAutomationDests; ++lane)
        clip.writeAutomationLaneToMidi(file, track, lane, lane, settings.swingAmount, settings.swingPeriod);
    for (int i = 0; i < kNumParamAutomationDests; ++i) {
        const int controller = settings.parameterControllers[static_cast<size_t>(i)];
        // A controller outside 0 to 127 means the parameter is not exported. One whose own lane
        // has points is skipped too, so that two curves are not mixed in a single controller.
        if (controller < 0 || controller > 127 || clip.laneHasPoints(controller))
            continue;
        clip.writeAutomationLaneToMidi(file, track, kAutoDest_Macro0 + i, controller, settings.swingAmount,
                                       settings.swingPeriod);
    }
    // Notes and lanes were appended one after another, not in time order, so the tracks must be
    // sorted before writing.
    file.sortTracks();
    return file.write(path);
}

// Writes one lane to track 0 without notes. A lane without points adds no events, yet the file is
// still written.
bool exportLaneToMidi(const MidiClip& clip, int lane, int output, const std::string& path,
                      const ClipExportSettings& settings, std::ostream* diagnostics)
{
    MidiFile file;
    if (diagnostics)
        file.setDiagnostics(*diagnostics);
    file.ticksPerQuarterNote = static_cast<int32_t>(kExportTicksPerQuarter);
    clip.writeAutomationLaneToMidi(file, 0, lane, output, settings.swingAmount, settings.swingPeriod);
    file.sortTracks();
    return file.write(path);
}
