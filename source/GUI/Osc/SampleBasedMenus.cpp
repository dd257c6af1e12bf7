// The sample-based page's menus and commands: the view's context menu, the sample edits with
// their undo steps, trim, the slicing commands with their clip, the file menu's "Save Sample with
// Slices..." and the embedding checks.
#include "source/GUI/Osc/SampleBasedOscController.h"

#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"

#include <cmath>

using namespace vgui;

namespace sample_based_menus {

// The index is the plain value of the snap mode parameter, so the order must match it. "Snap to
// Slices" stays last because fillDisplayMenu offers only the first four titles unless slicing is
// manual.
constexpr const char* kSnapTitles[] = {"Snap Off", "Snap to Zero", "Snap to Beats", "Snap to Loop",
                                       "Snap to Slices"};

// Puts a reloaded sample's edits back (gain, reversal, trims, fade) and then the four markers,
// each as its own edit.
void reapplySampleEdits(const DSPMessageSender& sender, INorvaController& controller,
                        const SampleBasedOscControllerBase::Ids& ids, int32_t slot,
                        const SampleEditParams& edits,
                        const std::array<double, SampleBasedOscControllerBase::kMarkerCount>& markers)
{
    // The caller must have reloaded the sample first. Gain goes out in every case, but a false
    // reversal, zero trims and a zero fade send nothing, so they would not clear an edit that is
    // still in place.
    sender.sendSampleEditGain(slot, edits.gain);
    if (edits.reversed)
        sender.sendSampleEditReversed(slot, true);
    // Head and tail travel in one message, so a single nonzero value is enough to send both.
    if (edits.head != 0 || edits.tail != 0)
        sender.sendSampleEditTrimHeadTail(slot, static_cast<int32_t>(edits.head),
                                          static_cast<int32_t>(edits.tail));
    if (edits.fadeEdges != 0)
        sender.sendSampleEditFadeEdges(slot, static_cast<int32_t>(edits.fadeEdges));
    // Markers are paired with their parameters by index, so the array must be filled in the order
    // of ids.markers.
    for (size_t k = 0; k < markers.size(); ++k) {
        controller.beginEdit(ids.markers[k]);
        controller.setParamAndPerformEdit(ids.markers[k], markers[k]);
        controller.endEdit(ids.markers[k]);
    }
}

}  // namespace sample_based_menus

// Only the sample display gets this menu; another view, or a page without a display, falls back to
// the base. The new menu is returned with its first reference, which passes to the caller.
COptionMenu* SampleBasedOscControllerBase::createContextMenu(CView* view, const CPoint& where,
                                                             const CButtonState& buttons)
{
    if (!display_ || view != display_)
        return WarpOscControllerBase::createContextMenu(view, where, buttons);
    auto* menu = new VellOptionMenu(kMultipleCheckStyle);
    fillDisplayMenu(menu);
    return menu;
}

// The checks and old values are read once, while the menu is built. The sample edit items keep
// copies of the sender, slot and undo manager, whereas items that capture this need the page to be
// alive when they are chosen.
void SampleBasedOscControllerBase::fillDisplayMenu(VellOptionMenu* menu)
{
    addToggleMenuItem(menu, "Show Marker Animation", static_cast<int32_t>(ids_.showMarkerAnimations), -1,
                      nullptr);
    addToggleMenuItem(menu, "Zoom to Start and End", static_cast<int32_t>(ids_.zoomToStartEnd), -1, nullptr);
    const int32_t sliceMode = getSliceMode();
    // Snapping is offered whenever slicing is available, even while it is switched off. Manual
    // slicing gives five modes, the others four.
    if (!isSlicingUnavailable()) {
        menu->addSeparator();
        vst3::Parameter* snap = controller_->getParameterObject(ids_.snapMode);
        // Rounding turns the parameter's floating-point plain value into a whole mode for the
        // comparison below. Without the parameter, mode 0 is shown as checked.
        const long current = snap ? std::lround(snap->toPlain(snap->getNormalized())) : 0;
        const int32_t modes = sliceMode == SampleDisplay::kSlicingManual ? 5 : 4;
        for (int32_t mode = 0; mode < modes; ++mode) {
            const auto tag = static_cast<int32_t>(ids_.snapMode);
            auto* item = new LambdaMenuItem(sample_based_menus::kSnapTitles[mode],
                                            [this, tag, mode] { setParamPlainValue(tag, mode); });
            item->setChecked(current == mode);
            menu->addEntry(item);
        }
    }

    SampleEditParams edits;
    // When the current edits cannot be read there is no old value to go back to. Fade and
    // Normalize then run without an undo step, and Reverse, which needs the present state to know
    // its target, is left out.
    const bool known = getSampleEditParams(edits);
    const DSPMessageSender* sender = sender_;
    const int32_t slot = getModuleIndex();
    UndoManager* undo = undo_;
    menu->addSeparator();
    auto fades = makeOwned<VellOptionMenu>(kMultipleCheckStyle);
    for (int32_t k = 0; k <= kMaxFadeSteps; ++k) {
        // After "None" the times double: k = 1 gives 1 ms, k = 2 gives 2 ms, k = 5 gives 1 << 4 =
        // 16 ms.
        const int64_t ms = k == 0 ? 0 : int64_t(1) << (k - 1);
        auto* item = new LambdaMenuItem(
            k == 0 ? std::string("None") : std::to_string(ms) + "ms", [sender, slot, undo, known, edits, ms] {
                // An unknown fade counts as 0, so "None" sends nothing in that case. The
                // comparison uses the fade from when the menu was built.
                const int64_t old = known ? edits.fadeEdges : 0;
                if (ms == old || !sender)
                    return;
                // Builds the action for a given fade, so that doing and undoing differ only in the
                // value they send.
                auto to = [sender, slot](int64_t value) {
                    return [sender, slot, value] {
                        sender->sendSampleEditFadeEdges(slot, static_cast<int32_t>(value));
                    };
                };
                if (known)
                    performAsOneStep(undo, to(ms), to(old));
                else
                    to(ms)();
            });
        // A fade that is not one of the listed times, such as 3 ms, leaves the whole submenu
        // unchecked.
        item->setChecked(known && edits.fadeEdges == ms);
        fades->addEntry(item);
    }
    menu->addEntry(fades, "Fade Edges");
    // The normalize message carries no value, so undo works by sending back the gain that was
    // stored when the menu was built.
    menu->addEntry(new LambdaMenuItem("Normalize", [sender, slot, undo, known, edits] {
        if (!sender)
            return;
        auto normalize = [sender, slot] { sender->sendSampleEditNormalize(slot); };
        if (known)
            performAsOneStep(undo, normalize,
                             [sender, slot, gain = edits.gain] { sender->sendSampleEditGain(slot, gain); });
        else
            normalize();
    }));
    if (known) {
        // Both directions send an absolute state and not a flip, so repeating undo and redo gives
        // the same result each time.
        auto* reverse = new LambdaMenuItem("Reverse", [sender, slot, undo, reversed = edits.reversed] {
            if (sender)
                performAsOneStep(
                    undo, [sender, slot, reversed] { sender->sendSampleEditReversed(slot, !reversed); },
                    [sender, slot, reversed] { sender->sendSampleEditReversed(slot, reversed); });
        });
        reverse->setChecked(edits.reversed);
        menu->addEntry(reverse);
    }
    menu->addEntry(new LambdaMenuItem("Trim", [this] { trim(); }));

    if (isSlicingUnavailable())
        return;
    menu->addSeparator();
    // This edits the parameter directly and bypasses setSliceMode, which would recompute the
    // slices, send them and possibly rewrite the clip. Switching off this way does none of that.
    auto* off = new LambdaMenuItem("Slicing Off", [this] {
        controller_->beginEdit(ids_.sliceMode);
        setParamPlainValue(static_cast<int32_t>(ids_.sliceMode), 0.0);
        controller_->endEdit(ids_.sliceMode);
    });
    off->setChecked(sliceMode == SampleDisplay::kSlicingOff);
    menu->addEntry(off);
    auto* automatic = new LambdaMenuItem("Slice Auto", [this] { setSliceMode(SampleDisplay::kSlicingAuto); });
    automatic->setChecked(sliceMode == SampleDisplay::kSlicingAuto);
    menu->addEntry(automatic);
    auto* manual =
        new LambdaMenuItem("Slice Manual", [this] { setSliceMode(SampleDisplay::kSlicingManual); });
    manual->setChecked(sliceMode == SampleDisplay::kSlicingManual);
    menu->addEntry(manual);
    if (sliceMode != SampleDisplay::kSlicingOff)
        addSlicingEnabledMenuItems(menu);
}

// Called only while slicing is on. The toggles act on parameters, while the root note and clip
// items go through methods that build their own undo groups.
void SampleBasedOscControllerBase::addSlicingEnabledMenuItems(VellOptionMenu* menu)
{
    menu->addSeparator();
    addToggleMenuItem(menu, "Play Slice To End", static_cast<int32_t>(ids_.playToEnd), -1, nullptr);
    addToggleMenuItem(menu, "Play Single Slice", static_cast<int32_t>(ids_.playSingleSlice), -1, nullptr);
    if (vst3::Parameter* root = controller_->getParameterObject(ids_.rootNote)) {
        auto notes = makeOwned<VellOptionMenu>(kMultipleCheckStyle);
        // The parameter's own limits decide the entries: a plain range of -1 to 3 would list C-1,
        // C0, C1, C2 and C3.
        const auto low = static_cast<int32_t>(std::lround(root->toPlain(0.0)));
        const auto high = static_cast<int32_t>(std::lround(root->toPlain(1.0)));
        const long current = std::lround(root->toPlain(root->getNormalized()));
        for (int32_t n = low; n <= high; ++n) {
            // Converted now, so the item carries a ready value for setRootNote and needs no
            // parameter pointer later.
            const double normalized = root->toNormalized(n);
            auto* item =
                new LambdaMenuItem("C" + std::to_string(n), [this, normalized] { setRootNote(normalized); });
            item->setChecked(current == n);
            notes->addEntry(item);
        }
        menu->addEntry(notes, "Root Note");
    }
    vst3::Parameter* selected = controller_->getParameterObject(kSelectedClipId);
    // Clips are counted from 0 in the parameter and from 1 in the title, so plain value 3 reads
    // "(4)". A missing parameter shows clip 1, which matches the slot 0 used by
    // makeClipUndoLambda.
    const long clip = selected ? std::lround(selected->toPlain(selected->getNormalized())) + 1 : 1;
    menu->addEntry(new LambdaMenuItem("Send to Selected Clip (" + std::to_string(clip) + ")",
                                      [this] { syncSlicesToClip(false); }));
    auto* sync = new LambdaMenuItem("Auto-Sync to Clip", [this] { toggleAutoSyncSlicing(); });
    sync->setChecked(isAutoSyncOn());
    menu->addEntry(sync);
}

// --- Slicing -------------------------------------------------------------------------------------

void SampleBasedOscControllerBase::setSliceMode(int32_t mode)
{
    // Changes the mode and whatever follows from it as one undo group: the parameter edit, the new
    // slices and, with auto-sync on, the clip. Choosing the current mode does nothing, and neither
    // does a call without an undo manager.
    const int32_t old = getSliceMode();
    if (mode == old || !undo_)
        return;
    undo_->beginUndoGroup();
    controller_->beginEdit(ids_.sliceMode);
    setParamPlainValue(static_cast<int32_t>(ids_.sliceMode), mode);
    controller_->endEdit(ids_.sliceMode);
    if (display_) {
        const std::vector<double> before = display_->getSlices();
        const std::shared_ptr<const OscSample> sample = getSample();
        // Going from off to manual keeps the slices when the sample brings its own markers. With 8
        // such markers nothing is recomputed, before equals after, and no slice undo or clip sync
        // follows. Going from auto to manual recomputes even if the sample has markers.
        const bool keepFileMarkers = old == SampleDisplay::kSlicingOff &&
                                     mode == SampleDisplay::kSlicingManual && sample &&
                                     !sample->sliceMarkers.empty();
        if (!keepFileMarkers) {
            display_->recomputeAutoSlices();
            sendSlices(display_->getSlices());
        }
        const std::vector<double> after = display_->getSlices();
        // The sizes must be compared first, because this form of std::equal reads as many elements
        // from after as before holds.
        if (before.size() != after.size() || !std::equal(before.begin(), before.end(), after.begin())) {
            addSliceUndo(before, after);
            if (isAutoSyncOn())
                syncSlicesToClip(true);
        }
    }
    undo_->endUndoGroup();
}

void SampleBasedOscControllerBase::setRootNote(double normalized)
{
    // Notes are compared as rounded plain values, so picking the checked note adds no empty undo
    // step.
    vst3::Parameter* root = controller_->getParameterObject(ids_.rootNote);
    if (!root || !undo_ ||
        std::lround(root->toPlain(normalized)) == std::lround(root->toPlain(root->getNormalized())))
        return;
    undo_->beginUndoGroup();
    controller_->beginEdit(ids_.rootNote);
    setParamNormalized(static_cast<int32_t>(ids_.rootNote), normalized);
    controller_->endEdit(ids_.rootNote);
    // The sync runs after the note has changed but inside the group, so one undo takes back both
    // the note and the clip.
    if (isAutoSyncOn())
        syncSlicesToClip(true);
    undo_->endUndoGroup();
}

void SampleBasedOscControllerBase::toggleAutoSyncSlicing()
{
    if (!undo_)
        return;
    // Flips auto-sync for this oscillator. Turning it on also switches it off in another
    // oscillator that has it and pushes the slices to the clip at once; turning it off leaves the
    // clip as it is.
    const double next = isAutoSyncOn() ? 0.0 : 1.0;
    vst3::ParamID other = kNoParamID;
    if (next == 1.0)
        for (int32_t osc = 0; osc < 3; ++osc) {
            // The ids lie 1000 apart: 450000006, 450001006 and 450002006. If this is slot 0 and
            // slot 2 is syncing, other becomes 450002006; if no other slot is syncing it stays
            // kNoParamID.
            const vst3::ParamID id = 450000006 + static_cast<vst3::ParamID>(osc) * 1000;
            if (osc != getModuleIndex() && id != kNoParamID && normalizedOf(id) != 0.0)
                other = id;
        }
    INorvaController* controller = controller_;
    const vst3::ParamID own = ids_.autoSync;
    // The two parameters get opposite values. Turning on writes 0 to the other and then 1 to this
    // one, and undo writes 1 and 0, which gives the sync back to the other oscillator. When
    // turning off, other is unset and only this slot's parameter changes.
    auto set = [controller, own, other](double value) {
        return [controller, own, other, value] {
            if (other != kNoParamID)
                controller->setParamAndPerformEdit(other, 1.0 - value);
            controller->setParamAndPerformEdit(own, value);
        };
    };
    undo_->beginUndoGroup();
    performAsOneStep(undo_, set(next), set(1.0 - next));
    if (next == 1.0)
        syncSlicesToClip(false);
    undo_->endUndoGroup();
}

void SampleBasedOscControllerBase::syncSlicesToClip(bool keepAutomation)
{
    // The clip has to be captured before the push, as this becomes the undo side. The same
    // function called after the push captures the result for redo. With no clip to capture, the
    // push still runs but no undo action is added.
    clipUndoSnapshot_ = makeClipUndoLambda();
    pushSlicesToClip(keepAutomation);
    if (undo_ && clipUndoSnapshot_)
        undo_->addLambdaAction(makeClipUndoLambda(), clipUndoSnapshot_);
    clipUndoSnapshot_ = nullptr;
}

void SampleBasedOscControllerBase::pushSlicesToClip(bool keepAutomation)
{
    // Without a display there are no slices to send, so the clip stays untouched. Explicit sends
    // pass keepAutomation as false, while the syncs that follow a mode or root note change pass
    // true.
    if (display_)
        controller_->dumpSlicesToClip(getModuleIndex(), display_->getSlices(), keepAutomation);
}

// Returns an empty function when there is no controller or no clip in the slot, so callers must
// test the result before running it. It serves for undo and redo alike, since it restores whatever
// the clip held when it was called.
std::function<void()> SampleBasedOscControllerBase::makeClipUndoLambda()
{
    NorvaController* norva = norva_;
    if (!norva)
        return nullptr;
    vst3::Parameter* selected = controller_->getParameterObject(kSelectedClipId);
    // The slot is fixed here, so a later undo goes to the clip that was changed even if another
    // one has been selected since.
    const auto slot =
        static_cast<int32_t>(selected ? std::lround(selected->toPlain(selected->getNormalized())) : 0);
    ControllerMidiClip* clip = norva->midiClipBank().clip(slot);
    if (!clip)
        return nullptr;
    // The clip as it is now, kept apart from the slot; each run hands a fresh copy over.
    auto kept = std::make_shared<const MidiClip>(static_cast<const MidiClip&>(*clip));
    return [norva, slot, kept] {
        // Recording is stopped before the content is exchanged. The clip is then looked up again
        // by slot, because a pointer kept from the time of the snapshot might no longer be valid.
        norva->stopClipRecording();
        ControllerMidiClip* target = norva->midiClipBank().clip(slot);
        if (!target)
            return;
        // adopt takes over the reference that new creates, so the temporary is released at the end
        // of the run. The assignment fills only its MidiClip part, which is all that was kept.
        auto copy = vst3::IPtr<ControllerMidiClip>::adopt(new ControllerMidiClip(-1));
        static_cast<MidiClip&>(*copy) = *kept;
        target->replaceWith(*copy);
    };
}

// --- Sample edits --------------------------------------------------------------------------------

void SampleBasedOscControllerBase::trim()
{
    // The first two markers are start and end. At 0 and 1 they span the whole sample, so there is
    // nothing to cut.
    const double start = normalizedOf(ids_.markers[0]);
    const double end = normalizedOf(ids_.markers[1]);
    if ((start == 0.0 && end == 1.0) || !sender_)
        return;
    const DSPMessageSender* sender = sender_;
    const int32_t slot = getModuleIndex();
    SampleEditParams edits;
    // Without known edits or an undo manager the trim is still sent, but it cannot be undone.
    if (!getSampleEditParams(edits) || !undo_) {
        sender->sendSampleEditTrim(slot);
        return;
    }
    // A readable file can be loaded again from its path together with its edits. Otherwise, as for
    // embedded content whose file is gone, the snapshot holds the whole oscillator.
    const std::string path = getCurrentContentPath();
    std::function<void()> snapshot =
        fileOpensForReading(path) ? makeUndoLambdaFromPath(path, isContentEmbedded()) : makeUndoLambda();
    // Markers, slices and clip are captured before the trim is sent, because undo needs their
    // values from before it.
    std::array<double, 4> markers{};
    for (size_t k = 0; k < 4; ++k)
        markers[k] = normalizedOf(ids_.markers[k]);
    const std::vector<double> slices = display_ ? display_->getSlices() : std::vector<double>();
    const bool autoSync = getSliceMode() != SampleDisplay::kSlicingOff && isAutoSyncOn();
    std::function<void()> clip = autoSync ? makeClipUndoLambda() : nullptr;
    // Local copies keep this out of the [=] capture below, so the undo step does not depend on the
    // page still existing.
    INorvaController* controller = controller_;
    const Ids ids = ids_;
    performAsOneStep(
        undo_, [sender, slot] { sender->sendSampleEditTrim(slot); },
        [=] {
            // Auto-sync is held off while sample, markers and slices come back, so that these
            // steps do not rewrite the clip. The snapshot has its own pause, but it finds
            // auto-sync already off and leaves it so, which keeps it off until the clip has been
            // restored here.
            const bool syncing = controller->getParamNormalized(ids.autoSync) != 0.0;
            if (syncing)
                controller->setParamAndPerformEdit(ids.autoSync, 0.0);
            snapshot();
            sample_based_menus::reapplySampleEdits(*sender, *controller, ids, slot, edits, markers);
            sender->sendSetSliceMarkers(slot, slices);
            if (clip)
                clip();
            if (syncing)
                controller->setParamAndPerformEdit(ids.autoSync, 1.0);
        });
}

// --- File menu and embedding ---------------------------------------------------------------------

int32_t SampleBasedOscControllerBase::populateFileMenu()
{
    if (!contentMenu_)
        return 0;
    const std::string current = getCurrentContentPath();
    const std::string tables = wavetableMenu_->getRootPath();
    // The file counts as a wavetable when its path begins with the root of the wavetable list. A
    // path shorter than the root does not match.
    const bool wavetable = !current.empty() && current.compare(0, tables.size(), tables) == 0;
    MenuData* files = getMenuData();
    // The sample list drops its old selection before it is put into the menu, so a file from the
    // wavetable list is not shown beside a stale check.
    if (wavetable && files)
        files->clearSelection(false);
    OscTypeController::populateFileMenu();
    if (!wavetable && files)
        files->selectPath(contentMenu_, current.c_str(), false, false);
    contentMenu_->addSeparator();
    // Rebuilt each time the menu is filled. It is kept as a member because getPathForMenuItem
    // needs it to recognise a choice made inside it.
    wavetableSubmenu_ = makeOwned<VellOptionMenu>(kMultipleCheckStyle);
    wavetableMenu_->populateMenu(wavetableSubmenu_);
    if (wavetable)
        wavetableMenu_->selectPath(wavetableSubmenu_, current.c_str(), false, false);
    else
        wavetableMenu_->clearSelection(false);
    CMenuItem* entry = contentMenu_->addEntry(wavetableSubmenu_, "Wavetables");
    if (entry)
        entry->setChecked(wavetable);
    // The count covers the separator and the submenu entry as well as the files.
    return contentMenu_->getNbEntries();
}

bool SampleBasedOscControllerBase::getPathForMenuItem(COptionMenu* itemMenu, int32_t index, std::string& path)
{
    // The wavetable submenu is asked first and the sample list gets what it does not recognise.
    // Until the menu has been filled once there is no submenu, and only the base is asked.
    if (wavetableSubmenu_ && wavetableMenu_->getPathForMenuItem(wavetableSubmenu_, itemMenu, index, path))
        return true;
    return OscTypeController::getPathForMenuItem(itemMenu, index, path);
}

bool SampleBasedOscControllerBase::selectAdjacentFile(int32_t direction, std::string& path)
{
    const std::string tables = wavetableMenu_->getRootPath();
    if (path.empty() || path.compare(0, tables.size(), tables) != 0)
        return OscTypeController::selectAdjacentFile(direction, path);
    // The list is refreshed and set to the given path first, since stepping starts from its
    // selection. No menu is passed, so this works without an open popup, and path receives the
    // neighbour.
    wavetableMenu_->refresh(nullptr, false);
    wavetableMenu_->selectPath(nullptr, path.c_str(), false, false);
    return wavetableMenu_->selectAdjacent(nullptr, direction, path);
}

// --- Undo snapshots of the oscillator ------------------------------------------------------------

std::function<void()> SampleBasedOscControllerBase::withAutoSyncPaused(std::function<void()> restore)
{
    // Whether the clip belongs to the snapshot is decided now, from slicing and auto-sync as they
    // are; whether auto-sync needs pausing is checked only when the restore runs.
    const bool slicing = getSliceMode() != SampleDisplay::kSlicingOff;
    std::function<void()> clip = slicing && isAutoSyncOn() ? makeClipUndoLambda() : nullptr;
    INorvaController* controller = controller_;
    const vst3::ParamID autoSync = ids_.autoSync;
    return [controller, autoSync, restore = std::move(restore), clip = std::move(clip)] {
        const bool syncing = autoSync != kNoParamID && controller->getParamNormalized(autoSync) != 0.0;
        if (syncing)
            controller->setParamAndPerformEdit(autoSync, 0.0);
        // restore is called without a test, so it must not be empty. The clip comes after it and
        // before auto-sync returns, so the stored clip is what remains.
        restore();
        if (clip)
            clip();
        if (syncing)
            controller->setParamAndPerformEdit(autoSync, 1.0);
    };
}

std::function<void()> SampleBasedOscControllerBase::makeUndoLambda()
{
    // The base restores the oscillator, and the slice mode is written after it, so the mode
    // captured here is the one that stands.
    std::function<void()> state = OscTypeController::makeUndoLambda();
    INorvaController* controller = controller_;
    const vst3::ParamID sliceModeId = ids_.sliceMode;
    const double sliceMode = normalizedOf(sliceModeId);
    return withAutoSyncPaused([state = std::move(state), controller, sliceModeId, sliceMode] {
        state();
        if (sliceModeId != kNoParamID)
            controller->setParamAndPerformEdit(sliceModeId, sliceMode);
    });
}

std::function<void()> SampleBasedOscControllerBase::makeUndoLambdaFromPath(const std::string& path,
                                                                           bool embed)
{
    SampleEditParams edits;
    // Unknown edits become neutral ones: no trim, gain 1, no fade, not reversed. On restore only
    // the gain and the markers are then sent.
    if (!getSampleEditParams(edits))
        edits = SampleEditParams{0, 0, 1.0, 0, false};
    std::array<double, kMarkerCount> markers{};
    for (size_t k = 0; k < markers.size(); ++k)
        markers[k] = normalizedOf(ids_.markers[k]);
    const std::vector<double> slices = display_ ? display_->getSlices() : std::vector<double>();
    const double sliceMode = normalizedOf(ids_.sliceMode);
    const DSPMessageSender* sender = sender_;
    INorvaController* controller = controller_;
    const int32_t type = oscType_;
    const int32_t slot = getModuleIndex();
    const Ids ids = ids_;
    // [=] copies the string behind the path reference, so the step can run long after the caller's
    // argument is gone.
    return withAutoSyncPaused([=] {
        if (!sender)
            return;
        sender->sendLoadTable(type, slot, path.c_str(), 0, true, embed, false, false, 0);
        sample_based_menus::reapplySampleEdits(*sender, *controller, ids, slot, edits, markers);
        // The mode is set before the slices are sent, the same order as in setSliceMode, so the
        // stored slices have the last word.
        if (ids.sliceMode != kNoParamID)
            controller->setParamAndPerformEdit(ids.sliceMode, sliceMode);
        sender->sendSetSliceMarkers(slot, slices);
    });
}

void SampleBasedOscControllerBase::onFileMenuPrePopup(const std::string& currentPath)
{
    OscTypeController::onFileMenuPrePopup(currentPath);
    // The base has already filled the menu, so the extra entry lands at its end. It appears only
    // for a present file with slicing on and a display to take the slices from.
    if (!contentMenu_ || currentPath.empty() || hasMissingFiles() || !display_ ||
        getSliceMode() == SampleDisplay::kSlicingOff)
        return;
    const std::vector<double> slices = display_->getSlices();
    INorvaController* controller = controller_;
    const int32_t slot = getModuleIndex();
    VellAdvancedOptionMenu* menu = contentMenu_;
    // The slices are those from when the menu opened. The pointer passed on refers to the copy
    // inside the item, while the frame is asked for only when the item is chosen.
    contentMenu_->addEntry(new LambdaMenuItem("Save Sample with Slices...", [controller, slot, menu, slices] {
        controller->runSampleSaveSelector(slot, menu->getFrame(), slices.data(), slices.size());
    }));
}

bool SampleBasedOscControllerBase::isContentEmbeddable() const
{
    // A sample that did not come from a file cannot change its embedding, and neither can a slot
    // without a sample.
    const std::shared_ptr<const OscSample> sample = getSample();
    return sample && sample->fromFile;
}

bool SampleBasedOscControllerBase::isContentEmbedded() const
{
    const std::shared_ptr<const OscSample> sample = getSample();
    return sample && sample->embedded;
}

bool SampleBasedOscControllerBase::checkContentFiles(bool embed)
{
    const std::shared_ptr<const OscSample> sample = getSample();
    if (!sample)
        return false;
    if (embed) {
        // Counts 4 bytes for each value of each channel, in 64 bits so that long samples do not
        // overflow. 10,000,000 stereo frames make 80,000,000 bytes, more than the 64 MB named in
        // the alert. A size exactly at the limit passes, and a channel count below 1 is taken as
        // 1.
        const uint64_t bytes = uint64_t(sample->frames()) * uint64_t(std::max(sample->channels(), 1)) * 4u;
        if (bytes > kMaxEmbedBytes) {
            if (norva_)
                norva_->alert("Error",
                              "The %ss are too large to embed. The maximum embeddable size is 64 MB.",
                              "sample");
            return false;
        }
        return true;
    }
    // Without embedding the content depends on its file, so the change is refused when that file
    // cannot be opened.
    if (!fileOpensForReading(sample->path)) {
        if (norva_)
            norva_->alert("Error", "Some of the %s files no longer exist.", "sample");
        return false;
    }
    return true;
}
