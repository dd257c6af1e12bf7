// The controller clip's region and the state of its piano-roll view. Every setter compares with
// the current value and announces one change code when it changes something.
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Controller/Clips/ClipLaneContent.h"

#include "source/Controller/INorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Modules/Clips/ClipEditAction.h"

#include <algorithm>
#include <cmath>

namespace {

// Lower limit, 0.03125, for the region's length, the display length and the grid width alike.
constexpr double kMinLength = 1.0 / 32.0;
constexpr double kMaxEnd = MidiClip::kMaxContentEnd;
// Leaves room for the shortest region or view before kMaxEnd.
constexpr double kMaxStart = kMaxEnd - kMinLength;
constexpr int32_t kMaxAutoDivision = 32;
// The first tag of a module page's parameters (the slot page's play button).
constexpr int32_t kFirstTemplateTag = 1000;

}  // namespace

// --- region ------------------------------------------------------------------------------------

bool ControllerClipBase::changeRegion(double start, double end, double offset, bool send)
{
    // The three region setters below all write through here. No limits are applied at this point;
    // validateRegion does that afterwards.
    EditAction action = addressed(ClipEditAction::region(start, end, offset));
    return applyAndSend(action, kRegionChanged, send);
}

// Moves the view no further than needed: with a view from 0 to 16, a time of 20 gives an offset of
// 4 and sits on the right edge. A time already in view moves nothing.
void ControllerClipBase::scrollToShow(double time)
{
    if (time > gridXOffset + gridWidth)
        setGridXOffset(time - gridWidth, true);
    else if (time < gridXOffset)
        setGridXOffset(time, true);
}

bool ControllerClipBase::setRegionStart(double start, bool scroll, bool send)
{
    if (start == regionStartBeats || !changeRegion(start, regionEndBeats, regionOffsetBeats, send))
        return false;
    if (scroll)
        scrollToShow(start);
    return true;
}

bool ControllerClipBase::setRegionEnd(double end, bool scroll, bool fitWidth, bool send)
{
    if (end == regionEndBeats || !changeRegion(regionStartBeats, end, regionOffsetBeats, send))
        return false;
    // The display length is fitted before the view changes, and the scroll position is published
    // last, when length, width and offset are settled.
    fitDisplayLengthToContent();
    if (fitWidth)
        setGridWidth(regionEndBeats - gridXOffset, true);
    if (scroll)
        scrollToShow(end);
    publishScrollPosition();
    return true;
}

bool ControllerClipBase::setRegionOffset(double offset, bool scroll, bool send)
{
    if (offset == regionOffsetBeats || !changeRegion(regionStartBeats, regionEndBeats, offset, send))
        return false;
    if (scroll)
        scrollToShow(regionStartBeats + offset);
    return true;
}

// The view waits until all three values are set and validated, so it follows the final region. A
// change to one of them forces validateRegion to send the whole region, even if no limit applied.
void ControllerClipBase::setRegion(double start, double end, double offset, bool send, bool scroll)
{
    const bool startChanged = setRegionStart(start, false, send);
    const bool endChanged = setRegionEnd(end, false, false, send);
    const bool offsetChanged = setRegionOffset(offset, false, send);
    validateRegion(startChanged || endChanged || offsetChanged);
    if (scroll)
        scrollToRegion(startChanged, endChanged, offsetChanged);
}

// Corrects in the order start, end, offset, because the end is held against the start and the
// offset against the resulting length. The setters run unsent and the region goes out once at the
// end. Returns whether it was sent.
bool ControllerClipBase::validateRegion(bool forceSend)
{
    const double start = regionStartBeats;
    const double end = regionEndBeats;
    const double offset = regionOffsetBeats;
    // A value that is not a number fails every comparison: it is held to the lower limit.
    if (!(regionStartBeats >= 0.0))
        setRegionStart(0.0, false, false);
    else if (regionStartBeats > kMaxStart)
        setRegionStart(kMaxStart, false, false);
    // A region from 5 to 5, for example, ends at 5.03125 afterwards.
    if (!(regionEndBeats > regionStartBeats))
        setRegionEnd(regionStartBeats + kMinLength, false, false, false);
    else if (regionEndBeats > kMaxEnd)
        setRegionEnd(kMaxEnd, false, false, false);
    if (!(regionOffsetBeats >= 0.0))
        setRegionOffset(0.0, false, false);
    else if (regionOffsetBeats > regionLength())
        setRegionOffset(regionLength(), false, false);
    // A value that was not a number differs from everything, so replacing it also counts as a
    // change.
    const bool send =
        forceSend || regionStartBeats != start || regionEndBeats != end || regionOffsetBeats != offset;
    if (send)
        sendRegion();
    if (displayLength < gridXOffset + gridWidth)
        setDisplayLength(gridXOffset + gridWidth);
    return send;
}

void ControllerClipBase::sendRegion() const
{
    if (!sender_)
        return;
    EditAction action =
        addressed(ClipEditAction::region(regionStartBeats, regionEndBeats, regionOffsetBeats));
    sender_->sendClipEditAction(action);
}

void ControllerClipBase::scrollToRegion(bool startChanged, bool endChanged, bool offsetChanged)
{
    const double start = regionStartBeats;
    const double end = regionEndBeats;
    if (startChanged) {
        // Moves the left edge and keeps the right one: a view from 8 to 24 with a start of 4
        // becomes 4 to 24. The right edge must be read before the offset changes.
        if (start < gridXOffset) {
            const double right = gridXOffset + gridWidth;
            setGridXOffset(start, true);
            setGridWidth(right - start, true);
        }
        // Centres a start that lies beyond the view: with a width of 16, a start of 40 gives an
        // offset of 32.
        if (start > gridXOffset + gridWidth)
            setGridXOffset(start - gridWidth / 2.0, true);
    }
    if (endChanged) {
        // An end left of the view is centred, one to the right widens the view instead.
        if (end < gridXOffset)
            setGridXOffset(end - gridWidth / 2.0, true);
        if (end > gridXOffset + gridWidth)
            setGridWidth(end - gridXOffset, true);
    }
    // With both ends changed the view has already been placed, so the play position does not move
    // it again.
    if (!offsetChanged || (startChanged && endChanged))
        return;
    const double play = start + regionOffsetBeats;
    // If the offset alone changed, the view keeps its width and centres on the play position.
    // Otherwise it is widened below, so that the region edge just shown stays in view.
    if (!startChanged && !endChanged) {
        if (play < gridXOffset || play > gridXOffset + gridWidth)
            setGridXOffset(play - gridWidth / 2.0, true);
        return;
    }
    if (play < gridXOffset) {
        const double right = gridXOffset + gridWidth;
        setGridXOffset(play, true);
        setGridWidth(right - play, true);
    }
    if (play > gridXOffset + gridWidth)
        setGridWidth(play - gridXOffset, true);
}

// --- view --------------------------------------------------------------------------------------

double ControllerClipBase::getScrollFraction() const
{
    // Avoids dividing by zero when the view covers the whole display. Otherwise an offset of 8
    // with a width of 16 and a length of 32 gives 0.5.
    if (gridWidth == displayLength)
        return 0.0;
    return std::clamp(gridXOffset / (displayLength - gridWidth), 0.0, 1.0);
}

void ControllerClipBase::setDisplayLength(double length)
{
    // NaN is handled separately because std::clamp would pass it through.
    length = std::isnan(length) ? kMinLength : std::clamp(length, kMinLength, kMaxEnd);
    if (length == displayLength)
        return;
    displayLength = length;
    changed(kDisplayLengthChanged);
    publishScrollPosition();
}

void ControllerClipBase::fitDisplayLengthToContent()
{
    setDisplayLength(std::max({regionEndBeats, getContentEnd(), gridXOffset + gridWidth}));
}

void ControllerClipBase::setGridXOffset(double offset, bool refit)
{
    offset = std::isnan(offset) ? 0.0 : std::clamp(offset, 0.0, kMaxStart);
    if (offset == gridXOffset)
        return;
    // Moving left from the end of the display lets the display shrink back behind the view.
    if (refit && offset < gridXOffset && gridXOffset + gridWidth >= displayLength)
        setDisplayLength(std::max({regionEndBeats, getContentEnd(), offset + gridWidth}));
    gridXOffset = offset;
    publishScrollPosition();
    changed(kGridXOffsetChanged);
    // Near the upper limit the width gives way, so that offset plus width stays within kMaxEnd.
    if (gridWidth > kMaxEnd - offset || gridWidth < kMinLength)
        setGridWidth(std::clamp(gridWidth, kMinLength, kMaxEnd - offset), true);
}

// Steps of zoom around a width of 4: widths 4, 2 and 1 give 0, 1 and 2. Wider views go negative,
// with 8 giving -1 and 16 giving -2. Zero, negative and non-finite widths give 0.
int32_t ControllerClipBase::zoomExponentOf(double width)
{
    const double x = 4.0 / width;
    if (!std::isfinite(x) || x <= 0.0)
        return 0;
    if (x >= 1.0)
        return static_cast<int32_t>(std::floor(std::log2(std::trunc(x))));
    return -static_cast<int32_t>(std::floor(std::log2(std::trunc(1.0 / x + 1.0))));
}

void ControllerClipBase::setGridWidth(double width, bool refit)
{
    width = std::isnan(width) ? kMinLength : std::clamp(width, kMinLength, kMaxEnd);
    if (width == gridWidth)
        return;
    if (refit && width < gridWidth && gridXOffset + gridWidth >= displayLength)
        setDisplayLength(std::max({regionEndBeats, getContentEnd(), gridXOffset + width}));
    gridWidth = width;
    changed(kGridWidthChanged);
    if (!autoAdjustGrid)
        return;
    // Reduces the division to its odd part, so 12 gives 3 and 16 gives 1, as the lower limit while
    // zooming out. The floor of 1 also keeps a division of 0 from looping forever.
    int32_t lowest = std::max(gridDivision, 1);
    while (lowest % 2 == 0)
        lowest /= 2;
    // A division that cannot double within 32 is its own upper limit: 24 stays at 24 rather than
    // becoming 32, which would lose its factor of 3.
    const int32_t highest = gridDivision * 2 > kMaxAutoDivision ? gridDivision : kMaxAutoDivision;
    // Scales from the anchored division, not the current one, so zooming in and back returns to
    // the same grid. Anchored at 16 with a width of 16, a width of 32 gives 8, and a width of 4
    // gives 64, which is held to 32.
    const double scaled =
        std::ldexp(1.0, zoomExponentOf(width) - autoGridZoomExponent) * autoGridBaseDivision;
    // Clamped before the cast, since converting a double that does not fit an int32_t is
    // undefined.
    const int32_t m =
        static_cast<int32_t>(std::clamp(std::trunc(scaled), 0.0, double(kMaxAutoDivision) * 2.0));
    const int32_t division = m > highest ? highest : std::max(m, lowest);
    if (division != gridDivision) {
        gridDivision = division;
        changed(kGridDivisionChanged);
    }
}

void ControllerClipBase::clampGridHeight()
{
    // Limits the height to the rows left below the offset, but to no fewer than 8: with 128 rows
    // and an offset of 100, a height of 40 becomes 28.
    const double height = std::min(std::max(std::min(gridHeight, rowCount_ - gridYOffset), 8.0), rowCount_);
    if (height != gridHeight) {
        gridHeight = height;
        changed(kGridHeightChanged);
    }
}

void ControllerClipBase::setGridYOffset(double rows)
{
    // Keeps at least 8 rows below the offset. std::clamp needs its limits in order, so rowCount_
    // must be at least 8.
    rows = std::isnan(rows) ? 0.0 : std::clamp(rows, 0.0, rowCount_ - 8.0);
    if (rows == gridYOffset)
        return;
    gridYOffset = rows;
    changed(kGridYOffsetChanged);
    clampGridHeight();
}

void ControllerClipBase::setGridHeight(double rows)
{
    rows = std::isnan(rows) ? 8.0 : std::clamp(rows, 8.0, rowCount_);
    if (rows == gridHeight)
        return;
    gridHeight = rows;
    changed(kGridHeightChanged);
}

void ControllerClipBase::setNoteFoldMode(NoteFoldMode mode)
{
    if (mode == noteFoldMode)
        return;
    // The page parameter is written only while this clip is the edited one; for another clip
    // noteFoldPending is set instead.
    noteFoldMode = mode;
    changed(kNoteFoldModeChanged);
    if (isEditedClip())
        writePageParam(pageParams().noteFold, double(mode));
    else
        noteFoldPending = true;
}

// Stores division and zoom as a pair, the reference from which setGridWidth derives later
// divisions. Both must be taken at the same moment.
void ControllerClipBase::anchorAutoGrid()
{
    autoGridBaseDivision = gridDivision;
    autoGridZoomExponent = zoomExponentOf(gridWidth);
}

void ControllerClipBase::setGridDivision(int32_t division)
{
    if (division == gridDivision)
        return;
    gridDivision = division;
    anchorAutoGrid();
    changed(kGridDivisionChanged);
    // With snap off the parameter stays at the 0 that setSnapEnabled wrote, while gridDivision
    // keeps the new value for when snap is turned on again.
    if (snapEnabled && isEditedClip())
        writePageParam(pageParams().gridDivision, double(gridDivision));
}

void ControllerClipBase::setSnapEnabled(bool enabled)
{
    if (enabled == snapEnabled)
        return;
    snapEnabled = enabled;
    anchorAutoGrid();
    changed(kSnapChanged);
    if (isEditedClip())
        writePageParam(pageParams().gridDivision, snapEnabled ? double(gridDivision) : 0.0);
}

// Takes a plain value and converts it through the parameter. Without a controller, an id or a
// matching parameter, nothing is written.
void ControllerClipBase::writePageParam(ParamID id, double plain) const
{
    vst3::Parameter* parameter =
        controller_ && id != kNoParamID ? controller_->getParameterObject(id) : nullptr;
    if (parameter)
        controller_->setParamNormalized(id, parameter->toNormalized(plain));
}

void ControllerClipBase::publishScrollPosition()
{
    if (isEditedClip())
        writePageParam(pageParams().scroll, getScrollFraction());
}

void ControllerClipBase::publishPlayState()
{
    // Addressed by slot instead of by the edited page, so it also works for a clip that is not
    // being edited. A negative slot index writes nothing.
    if (controller_ && slotIndex_ >= 0)
        writePageParam(controller_->getTemplateParamIDFor(kindName_.c_str(), slotIndex_, kFirstTemplateTag),
                       playState_ != 0 ? 1.0 : 0.0);
}

bool ControllerClipBase::isMidiSelectEnabled() const
{
    const ParamID id = pageParams().triggerOctave;
    const vst3::Parameter* octave =
        controller_ && id != kNoParamID ? controller_->getParameterObject(id) : nullptr;
    return octave && octave->getNormalized() > 0.0;
}

int32_t ControllerClipBase::getMidiSelectBaseKey() const
{
    const ParamID id = pageParams().triggerOctave;
    const vst3::Parameter* octave =
        controller_ && id != kNoParamID ? controller_->getParameterObject(id) : nullptr;
    if (!octave)
        return -1;
    const auto o = static_cast<int32_t>(octave->toPlain(octave->getNormalized()));
    // Octave -2 gives key 0, 0 gives 24 and 3 gives 60. Below -2, as without the parameter, the
    // result is -1.
    return o < -2 ? -1 : 24 + 12 * o;
}

void ControllerClipBase::setAutoAdjustGrid(bool enabled)
{
    if (enabled == autoAdjustGrid)
        return;
    autoAdjustGrid = enabled;
    // Anchoring to the current division and width means that switching this on does not change the
    // grid by itself.
    anchorAutoGrid();
    changed(kAutoAdjustGridChanged);
}

void ControllerClipBase::setSelectedLane(const LaneTab& tab)
{
    if (tab == selectedLane)
        return;
    // Read once before the lane changes, so that both tests below use the same answer.
    const bool macroLanesShown = isMacroAutomationShown(false);
    clearExpressionLaneSelection();
    if (!macroLanesShown)
        clearAutomationEventSelection();
    // Leaving an automation lane takes the lane out of the time selection, because the flag refers
    // to the lane shown.
    if (selectedLane.kind == LaneKind::Automation && timeSelectionIncludesLane) {
        timeSelectionIncludesLane = false;
        changed(kTimeSelectionChanged);
    }
    selectedLane = tab;
    if (tab.kind == LaneKind::Automation && !macroLanesShown)
        selectAutomationLane(tab.index);
    changed(kSelectedLaneChanged);
    if (std::find(laneTabs.begin(), laneTabs.end(), tab) == laneTabs.end()) {
        laneTabs.push_back(tab);
        changed(kLanesChanged);
    }
}

bool laneHasContent(const ControllerClipBase& clip, const ControllerClipBase::LaneTab& lane)
{
    using LaneKind = ControllerClipBase::LaneKind;
    using NoteRef = ControllerClipBase::NoteRef;
    const auto& notes = clip.noteList();
    switch (lane.kind) {
    case LaneKind::Attribute: {
        // An index out of range is clamped to the nearest attribute. Attribute 0 counts as content
        // even without notes, while the others need a note that differs from the resting value.
        const int32_t attribute = std::clamp(lane.index, 0, kNumNoteAttributes - 1);
        if (attribute == 0)
            return true;
        const bool releaseVelocity = attribute == kNumNoteAttributes - 1;
        const double rest = releaseVelocity ? 64.0 / 127.0 : clip.defaultNoteAttribute(attribute);
        return std::any_of(notes.begin(), notes.end(), [&](const NoteRef& note) {
            const double value = note->attributes[size_t(attribute)];
            // 64/127 has no exact binary form, so the last attribute is compared with a tolerance;
            // the others must equal their default exactly.
            return releaseVelocity ? std::abs(value - rest) >= 1e-6 : value != rest;
        });
    }
    case LaneKind::Automation:
        return isAutomationDest(lane.index) && clip.lanes[size_t(lane.index)] &&
               !clip.lanes[size_t(lane.index)]->empty();
    case LaneKind::Expression:
        return lane.index >= 0 && lane.index < kNumNoteExpressions &&
               std::any_of(notes.begin(), notes.end(), [&](const NoteRef& note) {
                   return !note->expressionEvents[size_t(lane.index)].empty();
               });
    default:
        return false;
    }
}

bool ControllerClipBase::isAutomationLaneActive(int32_t lane) const
{
    // While macro automation is shown, the eight macro lanes count as active together, whatever
    // selectedLane holds.
    if (isMacroAutomationShown(false))
        return lane >= kAutoDest_Macro0 && lane <= kAutoDest_Macro7;
    return selectedLane.kind == LaneKind::Automation && selectedLane.index == lane && isAutomationDest(lane);
}

bool ControllerClipBase::isBipolarLane(int32_t lane) const
{
    return lane == kAutoDest_PitchBend || lane == kAutoDest_Transpose;
}
