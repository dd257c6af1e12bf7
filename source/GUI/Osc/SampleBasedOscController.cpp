/*
 * Ties a sample oscillator's marker, loop and slice parameters to a waveform display, and carries
 * edits made there back to the parameters, the undo manager and the DSP. Parameter changes arrive
 * in onParameterChanged and are turned into view positions by pushMarkers; drags come back through
 * controlBeginEdit, valueChanged and controlEndEdit, where markerValueChanged does the reverse
 * conversion. A drag depends on that order, because the begin call takes the slice and clip
 * snapshots from which the end call builds its undo actions. Messages handled in notify reload the
 * display, while refreshAnimation recomputes modulated marker positions from the parameters and
 * the sounding voices.
 */
#include "source/GUI/Osc/SampleBasedOscController.h"

#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Osc/SoundingVoices.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace sample_based_page {

constexpr vst3::ParamID kOscillatorBase = 1000000;
constexpr vst3::ParamID kPrivateBase = 101000000;
constexpr vst3::ParamID kTemplateBase = 450000000;
// Highest slot index accepted by idOf, inclusive, so slots 0 to 4 have IDs.
constexpr int32_t kMaxSlot = 4;
constexpr int32_t kModSlots = 64;

// Each slot owns a block of 1000 IDs within a base, so base 1000000 with slot 2 and index 20 gives
// 1002020. A slot outside the range yields kNoParamID, which callers have to test for or pass to a
// lookup that may find no parameter.
vst3::ParamID idOf(vst3::ParamID base, int32_t slot, int32_t index)
{
    if (slot < 0 || slot > kMaxSlot)
        return kNoParamID;
    return base + static_cast<vst3::ParamID>(slot) * 1000 + static_cast<vst3::ParamID>(index);
}

bool differ(const std::vector<double>& a, const std::vector<double>& b)
{
    // Sizes are compared first because this form of std::equal reads as many elements from b as a
    // has. Values are compared exactly, without a tolerance, so the smallest movement counts as a
    // change.
    return a.size() != b.size() || !std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace sample_based_page

namespace page = sample_based_page;

SampleBasedOscControllerBase::SampleBasedOscControllerBase(IController* parent, INorvaController* controller,
                                                           OscTypeId type, const char* moduleType,
                                                           int32_t slot, const UIDescription* description,
                                                           IRunLoopService* runLoop,
                                                           const WarpMenuTable& table)
    : WarpOscControllerBase(parent, controller, type, moduleType, slot, description, runLoop, table),
      wavetableMenu_(vst3::IPtr<MenuData>::adopt(new WaveTableMenuData()))
{
    using page::idOf;
    ids_.markers = {idOf(page::kOscillatorBase, slot, 10), idOf(page::kOscillatorBase, slot, 11),
                    idOf(page::kOscillatorBase, slot, 17), idOf(page::kOscillatorBase, slot, 18)};
    ids_.reverse = idOf(page::kOscillatorBase, slot, 12);
    ids_.loopMode = idOf(page::kOscillatorBase, slot, 20);
    ids_.loopStartLink = idOf(page::kOscillatorBase, slot, 21);
    ids_.linkLoopLength = idOf(page::kPrivateBase, slot, 52);
    ids_.showMarkerAnimations = idOf(page::kTemplateBase, slot, 4);
    ids_.zoomToStartEnd = idOf(page::kTemplateBase, slot, 5);
    ids_.snapMode = idOf(page::kTemplateBase, slot, 7);
    ids_.sliceMode = idOf(page::kPrivateBase, slot, 47);
    ids_.playToEnd = idOf(page::kOscillatorBase, slot, 23);
    ids_.threshold = idOf(page::kPrivateBase, slot, 48);
    ids_.rootNote = idOf(page::kPrivateBase, slot, 49);
    ids_.playSingleSlice = idOf(page::kPrivateBase, slot, 50);
    ids_.autoSync = idOf(page::kTemplateBase, slot, 6);
    // These IDs are listened to explicitly so that changes reach onParameterChanged. The test
    // skips the kNoParamID entries that idOf returns for a slot out of range.
    for (vst3::ParamID id : {ids_.showMarkerAnimations, ids_.zoomToStartEnd, ids_.snapMode, ids_.autoSync,
                             ids_.linkLoopLength, ids_.sliceMode, ids_.threshold, ids_.rootNote})
        if (id != kNoParamID)
            listenForParamChanges(nullptr, id, true);
}

double SampleBasedOscControllerBase::normalizedOf(vst3::ParamID id) const
{
    vst3::Parameter* parameter = controller_->getParameterObject(id);
    return parameter ? parameter->getNormalized() : 0.0;
}

// Rounds the plain value and clamps it to 0 to 2, so callers can compare it directly with the
// slicing constants. A missing parameter counts as mode 0.
int32_t SampleBasedOscControllerBase::getSliceMode()
{
    vst3::Parameter* parameter = controller_->getParameterObject(ids_.sliceMode);
    if (!parameter)
        return 0;
    return std::clamp(static_cast<int32_t>(std::lround(parameter->toPlain(parameter->getNormalized()))), 0,
                      2);
}

bool SampleBasedOscControllerBase::isAutoSyncOn()
{
    return normalizedOf(ids_.autoSync) != 0.0;
}

void SampleBasedOscControllerBase::sendSlices(const std::vector<double>& slices) const
{
    if (sender_)
        sender_->sendSetSliceMarkers(getModuleIndex(), slices);
}

// --- The published sample ------------------------------------------------------------------------

std::shared_ptr<const OscSample> SampleBasedOscControllerBase::getSample() const
{
    return norva_ ? norva_->getOscSampleData(getModuleIndex()).sample : nullptr;
}

// Hands the display pointers into the sample's own buffers rather than a copy. With no sample, or
// an empty left channel, the display still receives an Audio without data, which replaces whatever
// it showed before.
void SampleBasedOscControllerBase::showPublishedSample()
{
    if (!display_ || !norva_)
        return;
    const PublishedSample published = norva_->getOscSampleData(getModuleIndex());
    SampleDisplay::Audio audio;
    if (const OscSample* sample = published.sample.get(); sample && !sample->left.empty()) {
        audio.channel0 = sample->left.data(0);
        // A mono sample has an empty right channel, which is passed on as a null second channel.
        audio.channel1 = sample->right.empty() ? nullptr : sample->right.data(0);
        audio.frames = sample->left.length(0);
        // Shares ownership of the sample with the view, so the raw channel pointers stay valid for
        // as long as the view holds this Audio, even if another sample is published meanwhile.
        audio.owner = published.sample;
        display_->setSampleRate(static_cast<float>(sample->sampleRate()));
    }
    display_->setSampleInfo(std::move(audio), {});
}

// Passes a null name when no sample is published. A sample that exists but carries a load error
// keeps its name and is flagged as missing.
void SampleBasedOscControllerBase::createPublishedContentLabel()
{
    if (!norva_)
        return;
    const PublishedSample published = norva_->getOscSampleData(getModuleIndex());
    const bool missing = published.sample && published.sample->loadError != 0;
    setContentLabel(published.sample ? published.name.c_str() : nullptr, missing);
}

// Returns false without touching the menu when it is not this controller's content menu. Otherwise
// the old entries are removed first, so that opening the menu repeatedly does not pile up
// duplicates.
bool SampleBasedOscControllerBase::prepareContentMenu(COptionMenu* menu)
{
    if (!menu || menu != getContentMenu() || !norva_)
        return false;
    menu->removeAllEntry();
    onFileMenuPrePopup(norva_->getOscSampleData(getModuleIndex()).path);
    return true;
}

// --- Binding -------------------------------------------------------------------------------------

void SampleBasedOscControllerBase::bindDisplay(SampleDisplay* view)
{
    if (!registerView(view, display_))
        return;
    display_->setMarkersVisible(true);
    initDisplay();
}

// Brings a freshly bound view up to date by loading the sample and then replaying the current
// parameter values through onParameterChanged, so the same conversion code serves both start-up
// and later changes. Parameters that do not exist are skipped.
void SampleBasedOscControllerBase::initDisplay()
{
    if (!display_)
        return;
    refreshDisplayFromSample();
    for (vst3::ParamID id :
         {ids_.markers[0], ids_.markers[1], ids_.loopMode, ids_.markers[2], ids_.markers[3],
          ids_.loopStartLink, ids_.linkLoopLength, ids_.zoomToStartEnd, ids_.snapMode, ids_.sliceMode,
          ids_.threshold, ids_.showMarkerAnimations, ids_.reverse})
        if (vst3::Parameter* parameter = controller_->getParameterObject(id))
            onParameterChanged(static_cast<int32_t>(id), parameter->getNormalized(), parameter);
}

void SampleBasedOscControllerBase::showLoopCrossfade(double amount)
{
    if (display_)
        display_->setLoopCrossfade(amount);
}

// --- The view's values ---------------------------------------------------------------------------

void SampleBasedOscControllerBase::valueChanged(CControl* control)
{
    if (!display_ || control != display_) {
        WarpOscControllerBase::valueChanged(control);
        return;
    }
    const int32_t t = display_->getDragTarget();
    const double v = display_->getDragValue();
    // The threshold is a parameter as well as a slice control: its value is stored here, and the
    // slices it leads to are sent by the branch below.
    if (t == SampleDisplay::kThreshold)
        setParamNormalized(static_cast<int32_t>(ids_.threshold), v);
    // Slice drags and threshold drags both end in a new slice list, which goes to the clip when
    // auto sync is on and then to the DSP. Returning here keeps the marker code from running for
    // them.
    if (display_->getDraggedSlice() != SampleDisplay::kNoTarget || t == SampleDisplay::kThreshold) {
        if (isAutoSyncOn())
            pushSlicesToClip(true);
        sendSlices(display_->getSlices());
        return;
    }
    if (t == SampleDisplay::kNoTarget || t == SampleDisplay::kLoopRegion) {
        OscTypeController::valueChanged(control);
        return;
    }
    if (t >= 0 && t < kMarkerCount)
        markerValueChanged(t, v);
}

// Converts the dragged view position v into the stored value c, the inverse of pushMarkers. With
// both links on, start 0.1, stored loop start 0.2 and v 0.8, the loop start is shown at 0.3 and c
// is (0.8 - 0.3 + 1) * 0.5 = 0.75; pushMarkers turns that back into 2 * 0.75 + 0.3 - 1 = 0.8. Any
// change to one formula needs the same change in the other.
void SampleBasedOscControllerBase::markerValueChanged(int32_t t, double v)
{
    const bool startLinked = normalizedOf(ids_.loopStartLink) != 0.0;
    const bool lengthLinked = normalizedOf(ids_.linkLoopLength) != 0.0;
    const double start = normalizedOf(ids_.markers[0]);
    double c = v;
    if (t == SampleDisplay::kLoopStart && startLinked) {
        c = v - start;
    } else if (t == SampleDisplay::kLoopEnd && lengthLinked) {
        // The length is measured from the loop start as shown, so a linked start has to be added
        // to it. This case is tested before the plain start link because it already accounts for
        // that offset.
        const double loopStart = normalizedOf(ids_.markers[2]) + (startLinked ? start : 0.0);
        c = (v - loopStart + 1.0) * 0.5;
    } else if (t == SampleDisplay::kLoopEnd && startLinked) {
        c = v - start;
    }
    const auto k = static_cast<size_t>(t);
    // A drag can report a marker other than the one grabbed in controlBeginEdit. Its edit is
    // opened on first use, and controlEndEdit closes it through the same flags.
    if (!editBegun_[k]) {
        editBegun_[k] = true;
        controller_->beginEdit(ids_.markers[k]);
    }
    if ((t == SampleDisplay::kStart || t == SampleDisplay::kEnd) &&
        getSliceMode() == SampleDisplay::kSlicingAuto) {
        // The view filters its onsets by the markers it shows: give it the new one first.
        std::array<double, 4> shown{display_->markerPos(0), display_->markerPos(1), display_->markerPos(2),
                                    display_->markerPos(3)};
        // The view works in shown positions, so it gets v here and not the converted c that is
        // written to the parameter at the end.
        shown[k] = v;
        display_->setMarkers(shown[0], shown[1], shown[2], shown[3]);
        if (display_->applyAutoSlices()) {
            sendSlices(display_->getSlices());
            if (isAutoSyncOn())
                pushSlicesToClip(true);
        }
    }
    setParamNormalized(static_cast<int32_t>(ids_.markers[k]), c);
}

// --- Gestures ------------------------------------------------------------------------------------

void SampleBasedOscControllerBase::addSliceUndo(const std::vector<double>& before,
                                                const std::vector<double>& after)
{
    if (!undo_)
        return;
    const DSPMessageSender* sender = sender_;
    const int32_t slot = getModuleIndex();
    undo_->addLambdaAction(
        [sender, slot, after] {
            if (sender)
                sender->sendSetSliceMarkers(slot, after);
        },
        [sender, slot, before] {
            if (sender)
                sender->sendSetSliceMarkers(slot, before);
        });
    // The lambda made now, after the edit, is the redo side; the one stored when the edit began is
    // the undo side. An empty snapshot means that auto sync was off at the start, and then no clip
    // action is added.
    if (clipUndoSnapshot_)
        undo_->addLambdaAction(makeClipUndoLambda(), clipUndoSnapshot_);
}

// Sorts the gesture by what is being dragged: nothing, the loop region, a marker, or a slice or
// the threshold. Whatever is opened or recorded here must be matched by the corresponding branch
// of controlEndEdit.
void SampleBasedOscControllerBase::controlBeginEdit(CControl* control)
{
    if (!display_ || control != display_) {
        WarpOscControllerBase::controlBeginEdit(control);
        return;
    }
    const int32_t s = display_->getDraggedSlice();
    const int32_t t = display_->getDragTarget();
    if (s == SampleDisplay::kNoTarget && t == SampleDisplay::kNoTarget) {
        OscTypeController::controlBeginEdit(control);
        return;
    }
    if (s == SampleDisplay::kNoTarget && t == SampleDisplay::kLoopRegion) {
        // Dragging the region moves loop start and loop end together, so both parameters are
        // opened for editing and both flags are set.
        editBegun_[2] = editBegun_[3] = true;
        controller_->beginEdit(ids_.markers[2]);
        controller_->beginEdit(ids_.markers[3]);
        return;
    }
    if (s == SampleDisplay::kNoTarget && t >= 0 && t < kMarkerCount) {
        editBegun_[static_cast<size_t>(t)] = true;
        // Moving start or end in automatic slicing also changes the slices. The group opened here
        // spans the marker edit and the slice change, and controlEndEdit closes it under the same
        // condition, so the two tests must stay alike.
        if (t <= SampleDisplay::kEnd && getSliceMode() == SampleDisplay::kSlicingAuto) {
            if (undo_)
                undo_->beginUndoGroup();
            slicesAtEditStart_ = display_->getSlices();
            if (isAutoSyncOn())
                clipUndoSnapshot_ = makeClipUndoLambda();
        }
        controller_->beginEdit(ids_.markers[static_cast<size_t>(t)]);
        return;
    }
    // Reached for a slice or threshold drag. The slices are copied now because controlEndEdit
    // compares against them and uses them as the undo state.
    slicesAtEditStart_ = display_->getSlices();
    if (isAutoSyncOn())
        clipUndoSnapshot_ = makeClipUndoLambda();
    // A threshold drag edits a parameter too, so its undo group must open before beginEdit. A
    // slice drag has no parameter edit, and its group is opened at the end, if the slices really
    // changed.
    if (t == SampleDisplay::kThreshold) {
        if (undo_)
            undo_->beginUndoGroup();
        controller_->beginEdit(ids_.threshold);
    }
}

void SampleBasedOscControllerBase::controlEndEdit(CControl* control)
{
    if (!display_ || control != display_) {
        WarpOscControllerBase::controlEndEdit(control);
        return;
    }
    const int32_t s = display_->getDraggedSlice();
    const int32_t t = display_->getDragTarget();
    if (s != SampleDisplay::kNoTarget || t == SampleDisplay::kThreshold) {
        if (t == SampleDisplay::kThreshold)
            controller_->endEdit(ids_.threshold);
        const std::vector<double>& now = display_->getSlices();
        if (page::differ(now, slicesAtEditStart_)) {
            // The threshold's group is already open since controlBeginEdit; opening another here
            // would leave one unclosed, since a single endUndoGroup follows.
            if (t != SampleDisplay::kThreshold && undo_)
                undo_->beginUndoGroup();
            addSliceUndo(slicesAtEditStart_, now);
            if (undo_)
                undo_->endUndoGroup();
        } else if (t == SampleDisplay::kThreshold && undo_) {
            // The slices came out the same, but the group from controlBeginEdit still has to be
            // closed.
            undo_->endUndoGroup();
        }
        // Dropped after each gesture, so that a later one made with auto sync off does not add an
        // undo action for an outdated clip state.
        clipUndoSnapshot_ = nullptr;
        return;
    }
    if (t == SampleDisplay::kLoopRegion) {
        editBegun_[2] = editBegun_[3] = false;
        controller_->endEdit(ids_.markers[2]);
        controller_->endEdit(ids_.markers[3]);
        return;
    }
    if (t >= 0 && t < kMarkerCount) {
        // Closes the edits that markerValueChanged opened for other markers during this drag, then
        // the grabbed marker's own, so that each beginEdit gets its endEdit before the flags are
        // cleared.
        for (int32_t k = 0; k < kMarkerCount; ++k)
            if (k != t && editBegun_[static_cast<size_t>(k)])
                controller_->endEdit(ids_.markers[static_cast<size_t>(k)]);
        controller_->endEdit(ids_.markers[static_cast<size_t>(t)]);
        editBegun_.fill(false);
        if (t <= SampleDisplay::kEnd && getSliceMode() == SampleDisplay::kSlicingAuto) {
            if (page::differ(display_->getSlices(), slicesAtEditStart_))
                addSliceUndo(slicesAtEditStart_, display_->getSlices());
            if (undo_)
                undo_->endUndoGroup();
            clipUndoSnapshot_ = nullptr;
        }
        return;
    }
    OscTypeController::controlEndEdit(control);
}

// --- Parameters into the view --------------------------------------------------------------------

void SampleBasedOscControllerBase::pushMarkers(int32_t changedMarker, double changedValue)
{
    std::array<double, 4> values{};
    for (int32_t k = 0; k < kMarkerCount; ++k)
        values[static_cast<size_t>(k)] =
            k == changedMarker ? changedValue : normalizedOf(ids_.markers[static_cast<size_t>(k)]);
    const auto [s, e, ls, le] = values;
    const bool startLinked = normalizedOf(ids_.loopStartLink) != 0.0;
    const bool lengthLinked = normalizedOf(ids_.linkLoopLength) != 0.0;
    const double loopStart = startLinked ? ls + s : ls;
    // With the length link, a stored 0.5 means a loop of zero length: a loop start shown at 0.5
    // and a stored 0.75 give 2 * 0.75 + 0.5 - 1 = 1.0. Below 0.5 the end falls before the loop
    // start. The start offset is not added again, as loopStart already contains it.
    const double loopEnd = lengthLinked ? 2.0 * le + loopStart - 1.0 : (startLinked ? le + s : le);
    // The end is raised to the start if it lies before it, for display alone; the stored parameter
    // is not altered.
    display_->setMarkers(s, std::max(e, s), loopStart, loopEnd);
}

void SampleBasedOscControllerBase::pushLoopLinks()
{
    const bool startLinked = normalizedOf(ids_.loopStartLink) != 0.0;
    const bool lengthLinked = normalizedOf(ids_.linkLoopLength) != 0.0;
    display_->setLinks(startLinked, lengthLinked);
    // The same stored values mean other positions once a link changes, so all markers are
    // recalculated.
    pushMarkers(-1, 0.0);
}

void SampleBasedOscControllerBase::onParameterChanged(int32_t tag, double normalized,
                                                      vst3::Parameter* parameter)
{
    const vst3::ParamID id = parameter ? parameter->getInfo().id : kNoParamID;
    if (display_ && id != kNoParamID) {
        const double plain = parameter->toPlain(normalized);
        const auto marker = std::find(ids_.markers.begin(), ids_.markers.end(), id);
        if (marker != ids_.markers.end()) {
            pushMarkers(static_cast<int32_t>(marker - ids_.markers.begin()), normalized);
        } else if (id == ids_.loopMode) {
            display_->setLoopMode(static_cast<int32_t>(std::lround(plain)));
        } else if (id == ids_.loopStartLink || id == ids_.linkLoopLength) {
            pushLoopLinks();
        } else if (id == ids_.zoomToStartEnd) {
            display_->setZoomToStartEnd(normalized != 0.0);
        } else if (id == ids_.snapMode) {
            display_->setSnapMode(std::clamp(static_cast<int32_t>(std::lround(plain)), 0, 4));
        } else if (id == ids_.sliceMode) {
            const int32_t mode = std::clamp(static_cast<int32_t>(std::lround(plain)), 0, 2);
            // The view shows slicing as off where it is unavailable, while the parameter keeps the
            // mode chosen.
            display_->setSliceMode(isSlicingUnavailable() ? 0 : mode);
            vst3::Parameter* snap = controller_->getParameterObject(ids_.snapMode);
            // Snapping to slices is kept for manual slicing; on a switch to another mode the snap
            // parameter itself is set back to plain value 0, not merely the view.
            if (mode != SampleDisplay::kSlicingManual && snap &&
                std::lround(snap->toPlain(snap->getNormalized())) == SampleDisplay::kSnapSlices)
                setParamPlainValue(static_cast<int32_t>(ids_.snapMode), 0.0);
        } else if (id == ids_.threshold) {
            display_->setThreshold(normalized);
        } else if (id == ids_.rootNote) {
            // Twelve semitones per step from note 24, so a plain value of 3 gives note 60.
            display_->setRootNote(static_cast<int32_t>(std::lround(plain)) * 12 + 24);
        } else if (id == ids_.showMarkerAnimations) {
            display_->setShowAnimation(normalized != 0.0);
            pushMarkers(-1, 0.0);
        } else if (id == ids_.reverse) {
            display_->setReversed(plain != 0.0);
        }
    }
    // The base class gets the change in every case, including when no display is bound or the ID
    // was handled above.
    WarpOscControllerBase::onParameterChanged(tag, normalized, parameter);
}

// --- Marker animation ----------------------------------------------------------------------------

void SampleBasedOscControllerBase::animate()
{
    if (display_ && display_->getShowAnimation())
        refreshAnimation();
}

// Computes for each marker the position to show and the range its modulation can cover. It first
// works in stored values, then applies the same link formulas as pushMarkers, with the moving
// start in place of the parameter's. It uses display_ without a test, so callers must check it, as
// animate does.
void SampleBasedOscControllerBase::refreshAnimation()
{
    std::array<double, 4> upper{}, lower{}, shown{};
    std::array<bool, 4> animated{};
    for (size_t k = 0; k < 4; ++k) {
        upper[k] = lower[k] = normalizedOf(ids_.markers[k]);
        shown[k] = controller_->getModulatedParamValue(ids_.markers[k], false);
    }
    for (int32_t i = 0; i < page::kModSlots; ++i) {
        const vst3::ParamID destination = controller_->getModSlotDestinationID(i);
        const auto marker = std::find(ids_.markers.begin(), ids_.markers.end(), destination);
        // The kNoParamID test matters because the marker IDs may hold that value themselves, and
        // an unassigned modulation slot would then match one of them.
        if (destination == kNoParamID || marker == ids_.markers.end())
            continue;
        const auto k = static_cast<size_t>(marker - ids_.markers.begin());
        const auto slot = static_cast<vst3::ParamID>(i) * 1000;
        const double amount = normalizedOf(6000000 + slot);
        const double out = normalizedOf(6000001 + slot);
        // Maps the amount from 0..1 to -1..1 and scales it by the output: amount 0.75 and output
        // 0.8 give 0.5 * 0.8 = 0.4. One-sided, that raises the upper limit by 0.4; with the flag
        // below set, it widens the range by 0.2 each way. Several slots aimed at one marker add
        // up.
        double p = (2.0 * amount - 1.0) * out;
        if (normalizedOf(106000004 + slot) != 0.0) {
            p *= 0.5;
            upper[k] += p;
            lower[k] -= p;
        } else if (p >= 0.0) {
            upper[k] += p;
        } else {
            lower[k] += p;
        }
        animated[k] = true;
    }
    // With slicing on, the start marker stays at its parameter value and shows no modulation
    // range, unless a live position replaces it below.
    if (getSliceMode() != SampleDisplay::kSlicingOff) {
        animated[0] = false;
        shown[0] = normalizedOf(ids_.markers[0]);
    }
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const bool sounding = voicesSounding(shared);
    // A negative live position means there is none to use. It is also ignored when no voice is
    // sounding, so the marker returns to its calculated place.
    if (const double live = getLiveStartPosition(); live >= 0.0 && sounding)
        shown[0] = live;
    const double b = shown[0];
    const bool startLinked = normalizedOf(ids_.loopStartLink) != 0.0;
    const bool lengthLinked = normalizedOf(ids_.linkLoopLength) != 0.0;
    // The loop start must be shifted before the length formula runs, because that formula reads
    // shown[2]. Without the length link, the loop end is simply offset by the start as well.
    if (startLinked) {
        upper[2] += b, lower[2] += b, shown[2] += b;
        if (!lengthLinked)
            upper[3] += b, lower[3] += b, shown[3] += b;
    }
    // All three values are measured from the loop start currently shown, so the end's range moves
    // along with it. A stored 0.75 with the loop start at 0.3 becomes 0.8.
    if (lengthLinked)
        for (double* x : {&upper[3], &lower[3], &shown[3]})
            *x = 2.0 * *x + shown[2] - 1.0;
    // Limits are applied last, so that the link formulas work on unclamped values. The end is kept
    // from falling before the shown start.
    shown[1] = std::max(shown[1], b);
    shown[2] = std::clamp(shown[2], 0.0, 1.0);
    shown[3] = std::clamp(shown[3], 0.0, 1.0);
    for (int32_t k = 0; k < kMarkerCount; ++k) {
        const auto i = static_cast<size_t>(k);
        display_->setMarkerAnimation(k, shown[i], animated[i], lower[i], upper[i]);
    }
}

// --- Messages ------------------------------------------------------------------------------------

void SampleBasedOscControllerBase::notify(const VstMessage& message)
{
    OscTypeController::notify(message);
    if (message.isID("SetSliceMarkers")) {
        if (display_)
            refreshDisplayFromSample();
    } else if (message.isID(getModuleType())) {
        int64_t update = 0;
        if (message.getInt("UpdateMenu", update) && update != 0)
            createContentLabel();
        if (display_) {
            // The old sample information is cleared before the refresh, so the view does not go on
            // using it if nothing new is published.
            display_->clearSampleInfo();
            refreshDisplayFromSample();
        }
    } else if (message.isID("SampleEdit") && sampleEditReply_) {
        SampleEditParams params;
        int64_t reversed = 0;
        const bool complete = message.getInt("Head", params.head) && message.getInt("Tail", params.tail) &&
                              message.getFloat("Gain", params.gain) &&
                              message.getInt("FadeEdges", params.fadeEdges) &&
                              message.getInt("Reversed", reversed);
        // The callback is taken out of the member before it runs, so it is answered once and may
        // itself set up another request. The member is reset explicitly because a moved-from
        // std::function has an unspecified state. An incomplete message uses up the request
        // without calling back.
        auto reply = std::move(sampleEditReply_);
        sampleEditReply_ = nullptr;
        if (complete) {
            params.reversed = reversed != 0;
            reply(params);
        }
    }
}

// Works as a blocking request: the answer has to reach notify while sendSampleEdit is still
// running. If none arrives, or it is not valid, the result is false and out is left unchanged.
bool SampleBasedOscControllerBase::getSampleEditParams(SampleEditParams& out)
{
    SampleEditParams answer;
    sampleEditReply_ = [&answer](const SampleEditParams& params) { answer = params; };
    if (sender_)
        sender_->sendSampleEdit(getModuleIndex());
    // The callback refers to the local answer, so it must be removed before this method returns; a
    // late message would otherwise write to a dead variable.
    sampleEditReply_ = nullptr;
    if (!answer.valid())
        return false;
    out = answer;
    return true;
}

// --- Drops ---------------------------------------------------------------------------------------

bool SampleBasedOscControllerBase::onDrop(CView* view, DragEventData data)
{
    const int32_t source = getDraggedModSource(data.drag);
    // Drops that are not a modulation source, or not on the display, go to the base class.
    if (!display_ || view != display_ || source < 0)
        return OscTypeController::onDrop(view, data);
    CPoint where = data.pos;
    const int32_t target = display_->hitTest(where, true);
    if (target < SampleDisplay::kStart || target > SampleDisplay::kLoopRegion)
        return false;
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const bool sounding = voicesSounding(shared);
    const bool moving = target == SampleDisplay::kLoopRegion
                            ? display_->isAnimated(2) || display_->isAnimated(3)
                            : display_->isAnimated(target);
    // While voices sound, an animated marker is not where its parameter says, so a drop on it is
    // refused. The loop region counts as moving if either of its two markers does.
    if (sounding && moving)
        return false;
    if (target == SampleDisplay::kLoopRegion) {
        // The region stands for two parameters; the group makes both assignments a single undo
        // step.
        if (undo_)
            undo_->beginUndoGroup();
        assignModSourceToTag(source, ids_.markers[2]);
        assignModSourceToTag(source, ids_.markers[3]);
        if (undo_)
            undo_->endUndoGroup();
    } else {
        assignModSourceToTag(source, ids_.markers[static_cast<size_t>(target)]);
    }
    showModSourceTab(data);
    return true;
}

DragOperation SampleBasedOscControllerBase::fileDragOperation(CControl* control, DragEventData data)
{
    if (control != display_)
        return modSourceDragOperation(control, data);
    // The first dropped file decides, and its kind must suit the current oscillator type.
    const std::string path = getDropFilePath(data.drag, 0);
    return !path.empty() && isLoadableFileForKind(getOscType(), path) ? DragOperation::Copy
                                                                      : DragOperation::None;
}

// Uses the same test for moving markers as onDrop, so the cursor refuses a sounding, animated
// marker before the drop happens. The target comes from the view's own tracking of the drag
// instead of a new hit test.
DragOperation SampleBasedOscControllerBase::modSourceDragOperation(CControl* control, DragEventData data)
{
    if (!display_ || control != display_ || getDraggedModSource(data.drag) < 0)
        return DragOperation::None;
    const int32_t target = display_->getMarkerDropTarget();
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const bool sounding = voicesSounding(shared);
    if (target == SampleDisplay::kNoTarget || !sounding)
        return DragOperation::Copy;
    const bool moving = target == SampleDisplay::kLoopRegion
                            ? display_->isAnimated(2) || display_->isAnimated(3)
                            : display_->isAnimated(target);
    return moving ? DragOperation::None : DragOperation::Copy;
}
