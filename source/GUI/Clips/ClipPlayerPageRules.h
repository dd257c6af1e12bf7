// What the clip player page and the arpeggiator page compute alike: the synced division nearest
// to a free rate, the region end a length-box report asks for, the titles of the file menus and
// the processor's tempo.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

class BarBeatNumbox;
class ControllerClipBase;
class INorvaController;
class UndoManager;

namespace clip_page {

// The longest region a clip holds, in beats.
inline constexpr double kMaxRegionEnd = 3996.0;
// The shortest region, in beats.
inline constexpr double kMinRegionLength = 0.25;

// The position in `speeds` (largest first) for a free speed: the first position whose speed the
// target reaches, the one before it when that is strictly nearer, then back over equal speeds;
// the last position when the target is below every speed.
int32_t nearestRatePosition(double target, std::span<const double> speeds);

// The region end a length-box report asks for: the dragged field's units added to `end` (bars of
// 4 beats, beats, steps of 0.25 beat) or the typed length measured from `start`. None for a text
// that does not read.
std::optional<double> requestedRegionEnd(const BarBeatNumbox& box, double start, double end);

// The end a request becomes: floored to a quarter beat and held to start + 0.25 .. 3996. None when
// it leaves the end as it is (the box then shows the old length again).
std::optional<double> limitedRegionEnd(double start, double oldEnd, double requested);

// A length-box report applied to the clip's region end without sending it; true when the region's
// validation sent it. A report that changes nothing leaves the clip as it is.
bool applyLengthReport(ControllerClipBase& clip, const BarBeatNumbox& box);

// The region end's change from `before` to the clip's end as one undo step, added without being
// performed: each way first runs `endRecording` (when given), sets the end, validates the region
// (sending it when the end changed) and keeps the end in view when the piano roll shows the clip.
void addRegionEndStep(UndoManager& undo, ControllerClipBase& clip, double before,
                      std::function<void()> endRecording);

// A file menu's title: the name with "*" when marked.
std::string fileMenuTitle(const std::string& name, bool marked);

// The tempo the processor publishes, in beats per minute; none without a processor or for a tempo
// that is not a positive number.
std::optional<double> tempo(const INorvaController& controller);
// Milliseconds per beat at that tempo.
std::optional<double> msPerBeat(const INorvaController& controller);

}  // namespace clip_page
