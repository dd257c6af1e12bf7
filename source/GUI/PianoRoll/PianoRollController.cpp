/*
 * Keeps the views of one piano roll page and the selected clip in step, in both directions.
 * verifyView captures the views while the page is built; a view that has not been captured stays
 * null, so its pointer is tested before use. An edit runs through controlBeginEdit, valueChanged
 * and controlEndEdit: the first saves the old values, the second alters the clip, the last sends
 * the region and records the undo step. Clip messages come back through update, which refreshes
 * the views they concern. animate does the timed work: row flags, marker auto-scroll and the
 * region sends paced by regionSendTime_.
 */
#include "source/GUI/PianoRoll/PianoRollController.h"

#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/runloop/IRunLoopService.h"
#include "sdk/gui/views/CViewContainer.h"
#include "sdk/vst3/parameter.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/PianoRoll/ClipTimeSelection.h"
#include "source/GUI/PianoRoll/PianoRollButtons.h"
#include "source/GUI/PianoRoll/PianoRollMarkerBar.h"
#include "source/GUI/PianoRoll/PianoRollScrollbar.h"
#include "source/GUI/PianoRoll/PianoRollTimeline.h"
#include "source/GUI/Views/DraggableParamDisplays.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

using namespace vgui;

PianoRollController::PianoRollController() = default;

uint64_t PianoRollController::now() const
{
    // Only differences between two results are used, so either clock will do as long as one drag
    // does not mix them.
    if (auto* loop = runLoop())
        return loop->nowMs();
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

std::string PianoRollController::gridLabel(bool snap, int32_t division)
{
    if (!snap)
        return "-off-";
    // The division counts steps in a beat, and a multiple of three means triplets. Taking a third
    // away gives the straight division they come from: 6 becomes 4, times 4 is 16, so "1/16T".
    if (division > 0 && division % 3 == 0)
        return "1/" + std::to_string((division - division / 3) * 4) + "T";
    return "1/" + std::to_string(division * 4);
}

namespace {

std::string barBeatText(double beats)
{
    // A bar is four beats here. floor, unlike truncation, also keeps times before zero in order:
    // beat -1 falls in bar -1 and reads "0.4".
    const double bar = std::floor(beats / 4.0);
    char text[48];
    // Rounding to thousandths lets %g drop the trailing zeros: beat 5.5 is in bar 1 counted from
    // 0, and 5.5 - 4 + 1 is 2.5, so the text is "2.2.5".
    std::snprintf(text, sizeof(text), "%.0f.%g", bar + 1.0,
                  std::round((beats - 4.0 * bar + 1.0) * 1000.0) / 1000.0);
    return text;
}

}  // namespace

std::string PianoRollController::selectionText(ControllerClipBase& clip)
{
    const bool notes = clip_time_selection::selectedNotesRange(clip).has_value();
    // A range stored in the clip counts only while notes are selected or the time selection is
    // active. The empty result is what makes refreshInfoText hide the box.
    if (!(notes || clip.timeSelectionActive) || !clip_time_selection::has(clip))
        return {};
    return barBeatText(clip.timeSelection.start) + " - " + barBeatText(clip.timeSelection.end);
}

void PianoRollController::refreshInfoText()
{
    auto* clip = getCurrentClip();
    if (!infoText_ || !clip)
        return;
    const std::string text = selectionText(*clip);
    infoText_->setInfoText(text);
    infoText_->setVisible(!text.empty() && !isRecording());
}

void PianoRollController::refresh()
{
    // Replays the parameter's present value through onParameterChanged, so a view captured late is
    // bound the same way as on a clip change. Without the parameter the tag still matches, and the
    // clip of slot 0 is used.
    if (auto* parameter = roleParameter(PianoRollConfig::kSelectedClip))
        onParameterChanged(config().paramIds[PianoRollConfig::kSelectedClip], parameter->getNormalized(),
                           parameter);
    else
        onParameterChanged(config().paramIds[PianoRollConfig::kSelectedClip], 0.0, nullptr);
}

CView* PianoRollController::verifyView(CView* view, const UIAttributes& attributes,
                                       const UIDescription* description)
{
    const auto* name = attributes.getAttributeValue("custom-view-name");
    const int32_t gridId = config().paramIds[PianoRollConfig::kGridDivision];
    auto* control = dynamic_cast<CControl*>(view);
    // The container needs its name attribute and the grid display its parameter tag; the other
    // fields rely on what registerView accepts. The chain ends at the first field that takes the
    // view.
    if (name && *name == "PianoRollContainer" && view->asViewContainer()) {
        registerView(view, container_);
    } else if (control && gridId != PianoRollConfig::kNoParam && control->getTag() == gridId &&
               registerView(view, gridDisplay_)) {
        updateGridLabel();
    } else if (registerView(view, infoText_)) {
        refreshInfoText();
    } else if (registerView(view, scrollbar_)) {
        refresh();
    } else if (registerView(view, timeline_)) {
        // The controller goes in before refresh, because refresh hands the timeline its clip
        // through the pointer just captured.
        timeline_->setController(this);
        refresh();
    } else if (registerView(view, markerBar_)) {
        markerBar_->setController(this);
        refresh();
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

void PianoRollController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const int32_t selected = config().paramIds[PianoRollConfig::kSelectedClip];
    if (tag == selected) {
        // Read from the parameter itself, not from the normalized argument. It may be null, and
        // the views are given the null as well so that they do not keep the previous clip.
        auto* clip = getCurrentClip();
        if (markerBar_)
            markerBar_->setClip(clip);
        if (scrollbar_) {
            scrollbar_->setClip(clip);
            scrollbar_->updateThumbSize();
            scrollbar_->invalid();
        }
        if (timeline_)
            timeline_->setClip(clip);
        // The scroll parameter still holds the previous clip's position, so it is overwritten with
        // that of the new one.
        if (clip && config().paramIds[PianoRollConfig::kScroll] != PianoRollConfig::kNoParam)
            setParamNormalized(config().paramIds[PianoRollConfig::kScroll], clip->getScrollFraction());
        updateGridLabel();
        refreshInfoText();
    }
    // The grid division is held back from the base class, because updateGridLabel writes that
    // display with the snap state taken into account.
    if (tag != config().paramIds[PianoRollConfig::kGridDivision])
        NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

void PianoRollController::updateGridLabel()
{
    auto* clip = getCurrentClip();
    if (!clip)
        return;
    auto* parameter = roleParameter(PianoRollConfig::kGridDivision);
    double normalized = 0.0;
    if (parameter) {
        // Normalized 0 stands for snap off, while the clip's own gridDivision is left as it is for
        // when snap returns.
        normalized = clip->snapEnabled ? parameter->toNormalized(clip->gridDivision) : 0.0;
        parameter->setNormalized(normalized);
    }
    if (!gridDisplay_)
        return;
    gridDisplay_->setValueNormalized(float(normalized));
    // Read back through the parameter, so the label shows the division as the parameter's
    // conversion yields it. With snap off the number is ignored by gridLabel.
    const int32_t division =
        parameter ? int32_t(parameter->toPlain(parameter->getNormalized())) : clip->gridDivision;
    gridDisplay_->displayText = gridLabel(clip->snapEnabled, division);
    gridDisplay_->invalid();
}

void PianoRollController::valueChanged(CControl* control)
{
    auto* clip = getCurrentClip();
    const int32_t tag = control->getTag();
    const auto& ids = config().paramIds;
    if (control == gridDisplay_ && clip) {
        auto* parameter = roleParameter(PianoRollConfig::kGridDivision);
        // A plain value of 0 is the "off" position. It must not reach the clip as a division, so
        // it switches snap off instead; a missing parameter gives the same result.
        const int32_t division = parameter ? int32_t(parameter->toPlain(control->getValueNormalized())) : 0;
        if (division != 0) {
            clip->setSnapEnabled(true);
            clip->setGridDivision(division);
        } else {
            clip->setSnapEnabled(false);
        }
    } else if (clip && tag == ids[PianoRollConfig::kScroll] && tag != PianoRollConfig::kNoParam) {
        // The value spans the part that can be scrolled: with a length of 16 and a width of 4, a
        // value of 0.5 gives offset 6. The test for kNoParam keeps a control with that tag from
        // matching a role that has no parameter.
        clip->setGridXOffset((clip->displayLength - clip->gridWidth) * control->getValueNormalized(), true);
    } else if (clip && tag != PianoRollConfig::kNoParam &&
               (tag == ids[PianoRollConfig::kScrollLeft] || tag == ids[PianoRollConfig::kScrollRight]) &&
               control->getValueNormalized() == 1.f) {
        const double step = tag == ids[PianoRollConfig::kScrollLeft] ? -1.0 : 1.0;
        // The inner max keeps the bounds of std::clamp in order when the whole clip fits in the
        // view, which then stays at 0. With length 16, width 4 and offset 11.5, a step to the
        // right stops at 12. Acting only on value 1 keeps the button's release from scrolling
        // again.
        clip->setGridXOffset(
            std::clamp(clip->gridXOffset + step, 0.0, std::max(0.0, clip->displayLength - clip->gridWidth)),
            true);
    }
    if (control != markerBar_) {
        NorvaSubController::valueChanged(control);
        return;
    }
    // The marker bar's edit is read from its drag fields rather than from its control value, so
    // the base class is not told of it.
    dragMarker();
}

void PianoRollController::dragMarker()
{
    auto* clip = getCurrentClip();
    if (!clip || !markerBar_)
        return;
    // The pointer's position plus what autoScrollMarker has added while the pointer was held
    // outside the bar.
    const double p = markerBar_->markerDragBeats + markerBar_->autoScrollBeats;
    if (!std::isfinite(p))
        return;
    // One grid step, but at least 1/32 beat: division 4 gives 0.25. The inner max avoids dividing
    // by zero.
    const double minLength = std::max(1.0 / std::max(clip->gridDivision, 1), 0.03125);
    auto* frame = markerBar_->getFrame();
    // Alt has to be the only modifier held; together with another one the drag counts as a plain
    // one.
    const bool alt = frame && frame->getCurrentMouseButtons().getModifierState() == kAlt;
    const double oldStart = clip->regionStartBeats;
    const double oldEnd = clip->regionEndBeats;
    switch (markerBar_->markerDragMode) {
    case PianoRollMarkerBar::kDragRegionStart:
        if (p == oldStart)
            return;
        if (alt) {
            // Alt moves the whole region at constant length: from 4 to 8 with the pointer at 6,
            // the end becomes 10 and the start 6. Both sums use the old values saved above, so the
            // first setter cannot disturb the second.
            clip->setRegionEnd(oldEnd + (p - oldStart), false, false, false);
            clip->setRegionStart(p, true, false);
        } else {
            // The start stops one minimum length short of the end: with the end at 8 and a length
            // of 0.25, it goes no further than 7.75.
            clip->setRegionStart(std::min(p, oldEnd - minLength), true, false);
        }
        break;
    case PianoRollMarkerBar::kDragRegionEnd:
    case PianoRollMarkerBar::kDragRegionEndExtending: {
        if (p == oldEnd)
            return;
        // Both end modes share the same arithmetic; they differ only in two flags handed to
        // setRegionEnd.
        const bool extending = markerBar_->markerDragMode == PianoRollMarkerBar::kDragRegionEndExtending;
        if (alt) {
            clip->setRegionEnd(p, false, false, false);
            clip->setRegionStart(p - oldEnd + oldStart, false, false);
        } else {
            clip->setRegionEnd(std::max(p, oldStart + minLength), !extending, extending, false);
        }
        break;
    }
    case PianoRollMarkerBar::kDragRegionOffset:
        // The offset is stored relative to the region start: for a region from 4 to 12, a pointer
        // at 6 gives 2 and one at 20 gives 8. Start and end do not move, so validateRegion is not
        // needed.
        clip->setRegionOffset(std::clamp(p, clip->regionStartBeats, clip->regionEndBeats) -
                                  clip->regionStartBeats,
                              false, false);
        return;
    default:
        return;
    }
    // A true result restarts the interval, so animate waits another full kRegionSendIntervalMs
    // before its next send.
    if (clip->validateRegion(false))
        regionSendTime_ = now();
}

void PianoRollController::controlBeginEdit(CControl* control)
{
    auto* clip = getCurrentClip();
    if (control == gridDisplay_) {
        auto* parameter = roleParameter(PianoRollConfig::kGridDivision);
        // Kept so that controlEndEdit can restore it if the drag ends at "off".
        savedGridDivision_ = parameter ? int32_t(parameter->toPlain(parameter->getNormalized())) : 0;
    } else if (control == markerBar_ && clip &&
               markerBar_->markerDragMode >= PianoRollMarkerBar::kDragRegionStart) {
        // These must be taken before the first change of the drag, as they are both the undo
        // values and the test for whether anything moved.
        savedRegionStart_ = clip->regionStartBeats;
        savedRegionEnd_ = clip->regionEndBeats;
        savedRegionOffset_ = clip->regionOffsetBeats;
        // Having a value here is what switches on the periodic sends in animate.
        regionSendTime_ = now();
    }
    NorvaSubController::controlBeginEdit(control);
}

void PianoRollController::addRegionDragStep(ControllerClipBase* clip)
{
    const double start = clip->regionStartBeats;
    const double end = clip->regionEndBeats;
    const double offset = clip->regionOffsetBeats;
    // A click on a marker, or a drag that returns to where it began, leaves no undo step.
    if (start == savedRegionStart_ && end == savedRegionEnd_ && offset == savedRegionOffset_)
        return;
    if (!undo_)
        return;
    // The step holds what the edit controller owns (its clip and itself), never this page.
    INorvaController* controller = stepsEndRecording() ? controller_ : nullptr;
    auto* selected = roleParameter(PianoRollConfig::kSelectedClip);
    const int32_t slot = clip->slotIndex();
    auto apply = [controller, clip, selected, slot](double s, double e, double o) {
        if (controller)
            controller->stopClipRecording();
        bool shown = true;
        if (selected) {
            // Looked up when the step runs, not when it is made, because another clip may have
            // been selected since. A step from slot 2 undone while slot 0 is selected passes false
            // for shown.
            const double plain = selected->toPlain(selected->getNormalized());
            shown = int32_t(std::round(plain)) == slot;
        }
        clip->setRegion(s, e, o, true, shown);
    };
    // Copied into locals because the next drag overwrites the members, while this step must keep
    // its own values.
    const double oldStart = savedRegionStart_;
    const double oldEnd = savedRegionEnd_;
    const double oldOffset = savedRegionOffset_;
    undo_->addLambdaAction([apply, start, end, offset] { apply(start, end, offset); },
                           [apply, oldStart, oldEnd, oldOffset] { apply(oldStart, oldEnd, oldOffset); });
}

void PianoRollController::controlEndEdit(CControl* control)
{
    auto* clip = getCurrentClip();
    if (control == gridDisplay_) {
        auto* parameter = roleParameter(PianoRollConfig::kGridDivision);
        const int32_t division = parameter ? int32_t(parameter->toPlain(parameter->getNormalized())) : 0;
        // A drag down to "off" passes through smaller divisions, and valueChanged stores each in
        // the clip. Putting the first one back means that a clip at 4 returns to 4 when snap is
        // enabled again, not to the last value passed.
        if (division == 0 && savedGridDivision_ != 0 && clip)
            clip->setGridDivision(savedGridDivision_);
        NorvaSubController::controlEndEdit(control);
        return;
    }
    if (control == markerBar_ && clip && markerBar_->markerDragMode >= PianoRollMarkerBar::kDragRegionStart) {
        // The final region goes out at once, whatever the interval. The reset then stops the timed
        // sends, and the undo step compares the finished values with the saved ones.
        clip->sendRegion();
        regionSendTime_.reset();
        addRegionDragStep(clip);
    }
    NorvaSubController::controlEndEdit(control);
}

void PianoRollController::autoScrollMarker()
{
    auto* clip = getCurrentClip();
    if (!markerBar_ || !clip || markerBar_->markerDragMode < PianoRollMarkerBar::kDragRegionStart ||
        markerBar_->outsideTicks < 0)
        return;
    // A negative count means the pointer is not being held outside. From 0, three ticks only count
    // and the fourth scrolls.
    if (++markerBar_->outsideTicks < kAutoScrollTicks)
        return;
    markerBar_->outsideTicks = 0;
    const int32_t mode = markerBar_->markerDragMode;
    if (markerBar_->getLastPoint().x < markerBar_->getViewSize().left) {
        const double minLength = clip->snapEnabled ? markerBar_->getStepLength() : 0.03125;
        // At these limits the marker can go no further left, so autoScrollBeats must stop too.
        // Otherwise it would keep growing unseen and shift the positions that dragMarker works out
        // later.
        const bool startAtZero =
            (mode == PianoRollMarkerBar::kDragRegionStart || mode == PianoRollMarkerBar::kDragRegionOffset) &&
            clip->regionStartBeats <= 0.0;
        const bool shortest = (mode == PianoRollMarkerBar::kDragRegionEnd ||
                               mode == PianoRollMarkerBar::kDragRegionEndExtending) &&
                              clip->regionLength() <= minLength;
        if (startAtZero || shortest)
            return;
        markerBar_->autoScrollBeats -= kAutoScrollStep;
    } else {
        markerBar_->autoScrollBeats += kAutoScrollStep;
    }
    // The pointer may be at rest, so the drag is reported from here for the new sum to take
    // effect.
    markerBar_->reportDrag();
}

void PianoRollController::animate()
{
    const auto& cfg = config();
    // Both ends of the row range count: rows 36 to 47 make 12 flags. Clearing comes first so that
    // rows go dark even when there is no clip.
    if (cfg.rowFlags)
        std::fill(cfg.rowFlags, cfg.rowFlags + (cfg.maxRow - cfg.minRow + 1), uint8_t(0));
    if (auto* clip = getCurrentClip(); clip && cfg.rowFlags) {
        const double position = getPlayPosition();
        for (const auto& note : clip->noteList()) {
            // Stopping here relies on the note list being sorted by start time.
            if (note->timeStamp > position)
                break;
            const int32_t row = note->noteNum - cfg.minRow;
            // The last note begun on a row decides its flag, and the end is exclusive: a note from
            // 1 to 2 is on at 1.5 and off at 2.
            if (row >= 0 && row <= cfg.maxRow - cfg.minRow)
                cfg.rowFlags[row] = position < note->endTime() ? 1 : 0;
        }
    }
    autoScrollMarker();
    if (regionSendTime_ && now() - *regionSendTime_ >= kRegionSendIntervalMs) {
        if (auto* clip = getCurrentClip())
            clip->sendRegion();
        regionSendTime_ = now();
    }
}

COptionMenu* PianoRollController::createGridMenu()
{
    auto* clip = getCurrentClip();
    if (!clip)
        return nullptr;
    auto* menu = new VellOptionMenu(1024);
    auto add = [this, menu](const char* title, int32_t command, const char* key, bool checked) {
        // Only the command is captured; gridCommand looks up the clip when the entry is chosen.
        auto* item = new LambdaMenuItem(title, [this, command] { gridCommand(command); });
        if (checked)
            item->setChecked(true);
        menu->addEntry(setMenuItemShortcutText(item, key, 0, kControl));
    };
    // The division commands do nothing in gridCommand while snap is off, so they are not offered.
    if (!clip->snapEnabled) {
        add("Enable Snap", kToggleSnap, "4", false);
        return menu;
    }
    add("Double Grid", kDoubleGrid, "1", false);
    add("Half Grid", kHalfGrid, "2", false);
    add("Triplets", kTriplets, "3", clip->gridDivision % 3 == 0);
    add("Disable Snap", kToggleSnap, "4", false);
    add("Auto Adjust Grid", kToggleAutoAdjust, "5", clip->autoAdjustGrid);
    return menu;
}

COptionMenu* PianoRollController::createContextMenu(CView* view, const CPoint& where,
                                                    const CButtonState& buttons)
{
    auto* clip = getCurrentClip();
    if (view == markerBar_ && markerBar_) {
        // Wrapping is offered only for an offset strictly inside the region; at 0 the clip already
        // begins there.
        if (clip && markerBar_->offsetRect.pointInside(where) && clip->regionOffsetBeats > 0.0 &&
            clip->regionOffsetBeats < clip->regionLength()) {
            auto* menu = new VellOptionMenu(1024);
            menu->addEntry(new LambdaMenuItem("Wrap Clip to Begin Here", [this] { wrapClip(); }));
            return menu;
        }
        return NorvaSubController::createContextMenu(view, where, buttons);
    }
    if (view == gridDisplay_ && gridDisplay_)
        return createGridMenu();
    return NorvaSubController::createContextMenu(view, where, buttons);
}

void PianoRollController::followScroll(ControllerClipBase& clip)
{
    // While the thumb is dragged, valueChanged is what moves the clip, and writing the position
    // back would work against the user's hand.
    if (!scrollbar_ || scrollbar_->isEditing())
        return;
    // Narrowed to float before comparing, since the control holds a float and a double would often
    // differ by rounding alone and cause needless redraws.
    const float fraction = float(clip.getScrollFraction());
    if (scrollbar_->getValue() != fraction) {
        scrollbar_->setValue(fraction);
        scrollbar_->invalid();
    }
}

void PianoRollController::update(vst3::FUnknown* changedUnknown, vst3::int32 message)
{
    // Handled before the test for the current clip, because a clip in another slot or the lasso
    // can go away too.
    if (message == vst3::IDependent::kWillDestroy) {
        forgetDependency(changedUnknown);
        return;
    }
    auto* clip = getCurrentClip();
    if (!clip || changedUnknown != static_cast<vst3::FUnknown*>(clip)) {
        NorvaSubController::update(changedUnknown, message);
        return;
    }
    switch (message) {
    case ControllerClipBase::kNotesChanged:
        if (markerBar_)
            markerBar_->invalid();
        if (scrollbar_)
            scrollbar_->updateThumbSize();
        break;
    case ControllerClipBase::kRegionChanged:
    case ControllerClipBase::kClipLoaded:
        if (markerBar_)
            markerBar_->updateMarkerRects();
        break;
    case ControllerClipBase::kGridXOffsetChanged:
        if (markerBar_)
            markerBar_->updateBarOffset();
        if (timeline_)
            timeline_->updateBarOffset();
        followScroll(*clip);
        break;
    case ControllerClipBase::kGridWidthChanged:
        if (markerBar_)
            markerBar_->updateScale();
        if (scrollbar_)
            scrollbar_->updateThumbSize();
        if (timeline_)
            timeline_->updateScale();
        break;
    case ControllerClipBase::kDisplayLengthChanged:
        if (scrollbar_)
            scrollbar_->updateThumbSize();
        // The same offset is another fraction of a new length: offset 6 with width 4 is 0.5 of
        // length 16, but 0.25 of length 28.
        followScroll(*clip);
        break;
    case ControllerClipBase::kGridDivisionChanged:
        if (timeline_)
            timeline_->setGridDivision(clip->gridDivision);
        if (markerBar_)
            markerBar_->setGridDivision(clip->gridDivision);
        updateGridLabel();
        break;
    case ControllerClipBase::kSnapChanged:
        updateGridLabel();
        break;
    case ControllerClipBase::kNoteSelectionChanged:
    case ControllerClipBase::kSelectedNotesEdited:
    case ControllerClipBase::kTimeSelectionChanged:
        if (markerBar_)
            markerBar_->invalid();
        refreshInfoText();
        break;
    default:
        break;
    }
}
