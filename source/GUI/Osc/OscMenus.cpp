// The oscillator page's menus: the type, pitch source and loop mode menus, the context menus of
// its knobs and header, and the loop toggles they offer.
#include "source/GUI/Pages/PageParams.h"
#include "source/GUI/Osc/OscController.h"

#include "source/Controller/ControllerContext.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Osc/OscSlots.h"
#include "source/GUI/Osc/OscTypeController.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControl.h"

#include <algorithm>
#include <string>

using namespace vgui;

namespace {

using osc_slots::kNoiseIndex;
using osc_slots::kNumMainTypes;
using osc_slots::kOscillatorModule;
constexpr int32_t kNumPitchModes = 4;
// These three are parameter indices inside the "SpectralOsc" and "GranularOsc" modules, not tags
// of this page, so they are turned into full parameter IDs with getParamIDFor before a menu item
// can use them.
constexpr int32_t kSpectralPhaseLock = 10;
constexpr int32_t kSpectralTransients = 11;
constexpr int32_t kGranularLoopGrains = 32;

using page_params::normalizedOf;

}  // namespace

// --- Menus ---------------------------------------------------------------------------------------

void OscController::fillLoopModeMenu(COptionMenu* menu)
{
    vst3::Parameter* parameter = parameterForTag(kParamLoopMode);
    menu->removeAllEntry();
    if (!parameter)
        return;
    // At least 1, so that a parameter without steps doesn't divide by zero. Each entry's text is
    // read at its normalized value: with a step count of 4, entry 3 asks for the string at 0.75.
    const double steps = std::max(1, parameter->getInfo().stepCount);
    for (int32_t n = 0; n <= parameter->getInfo().stepCount; ++n)
        menu->addEntry(getParamStringByValueUtf8(parameter->getInfo().id, n / steps, getEditController()))
            ->setTag(n);
}

// Used to grey out pitch sources that would close a circle. Looking two steps back is enough
// because there are only three main oscillators, so at most one other can sit between `other` and
// this one. Example: on A, asking about C when C follows B (1) and B follows A (0), the first step
// gives 1 and the second gives 0, so the answer is true.
bool OscController::pitchFollows(int32_t other)
{
    const int32_t self = getModuleIndex();
    auto sourceOf = [this](int32_t osc) {
        const vst3::ParamID id = controller_->getParamIDFor(kOscillatorModule, osc, kParamPitchSource);
        vst3::Parameter* parameter = controller_->getParameterObject(id);
        // The plain value counts from 1 for oscillator A, so 0 becomes -1, as does a parameter
        // that isn't found. Both then count as "no oscillator".
        return parameter ? static_cast<int32_t>(parameter->toPlain(parameter->getNormalized())) - 1 : -1;
    };
    const int32_t first = sourceOf(other);
    if (first == self)
        return true;
    // Only a different main oscillator can be followed one step further; -1 and an oscillator that
    // names itself end the search here.
    if (first < 0 || first >= ControllerContext::kNumMainOscillators || first == other)
        return false;
    const int32_t second = sourceOf(first);
    return second == self;
}

void OscController::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (!menu)
        return;
    if (menu == pitchSourceMenu_) {
        if (menu->getNbEntries() == 0)
            addOptionMenuEntries(menu);
        // Entry k stands for oscillator k - 1, and entry 0 always stays available. An oscillator
        // can't choose itself or one that already takes its pitch from it: on A, while B follows
        // A, entries 1 and 2 are disabled. This is worked out at each popup because the other
        // oscillators' sources may have changed since.
        for (int32_t k = 1; k <= ControllerContext::kNumMainOscillators && k < menu->getNbEntries(); ++k)
            menu->getEntry(k)->setEnabled(!(k - 1 == getModuleIndex() || pitchFollows(k - 1)));
    } else if (menu->getTag() == kParamType && getModuleIndex() < ControllerContext::kNumMainOscillators) {
        vst3::Parameter* parameter = parameterForTag(kParamType);
        menu->removeAllEntry();
        // The main types lie 0.25 apart in normalized value, so type 2 is named by the string at
        // 0.5. Choosing one goes through setOscType and not through a plain parameter edit.
        for (int32_t type = 0; parameter && type < kNumMainTypes; ++type)
            menu->addEntry(new LambdaMenuItem(
                getParamStringByValueUtf8(parameter->getInfo().id, type * 0.25, getEditController()),
                [this, type] { setOscType(type); }));
    } else if (menu == loopModeMenu_) {
        // The menu is rebuilt at each popup, since the toggles below the modes depend on the
        // current type and on the manual position mode.
        fillLoopModeMenu(menu);
        menu->addSeparator();
        if (isManualKind()) {
            // With manual positioning on, no loop mode may show as the current one. The loop runs
            // before "Manual" is added, so that entry isn't touched by it.
            if (getParamPlainValue(kParamManualPositionMode) == 1.0)
                for (const auto& item : menu->getItems())
                    item->setChecked(false);
            addToggleMenuItem(menu, "Manual", kParamManualPositionMode, -1, nullptr);
            menu->addSeparator();
        }
        // These two entries bring their own action because the flag decides how the stored loop
        // markers are read; the markers have to be converted together with it.
        addToggleMenuItem(menu, "Relative Loop", kParamLoopStartLink, -1, [this] { toggleRelativeLoop(); });
        addToggleMenuItem(menu, "Link Loop Length", kParamLinkLoopLength, -1,
                          [this] { toggleLinkLoopLength(); });
        addToggleMenuItem(menu, "Exit Loop on Release", kParamLoopEndsAtRelease, -1, nullptr);
        if (getOscType() == kOsc_Granular) {
            // The grain loop switch belongs to another module, so its full parameter ID is passed
            // where the other entries pass a tag of this page.
            const vst3::ParamID grains =
                controller_->getParamIDFor("GranularOsc", getModuleIndex(), kGranularLoopGrains);
            addToggleMenuItem(menu, "Loop Grains", static_cast<int32_t>(grains), -1, nullptr);
        }
    }
}

bool OscController::onOptionMenuSetPopupResult(COptionMenu* menu, COptionMenu* chosenIn, int32_t index)
{
    // Handles the "Range" submenu that createContextMenu hangs into the scan rate menu. That
    // submenu is filled from step 0 upwards, so the chosen index is already the plain value. Other
    // choices go to the base class.
    if (chosenIn && chosenIn->getTag() == kParamScanRange && menu != chosenIn) {
        setPlainWithEdit(kParamScanRange, index);
        return false;
    }
    return NorvaModuleSubController::onOptionMenuSetPopupResult(menu, chosenIn, index);
}

bool OscController::onOptionMenuWheel(VellOptionMenu* menu, int32_t direction)
{
    if (!menu || menu != loopModeMenu_ || !isSampleKind())
        return false;
    // While manual positioning is on, the loop mode isn't the active choice, so the wheel leaves
    // it alone.
    if (isManualKind() && normalizedOf(controller_, getParamIdForTag(kParamManualPositionMode)) >= 0.5)
        return false;
    int32_t mode = static_cast<int32_t>(getParamPlainValue(kParamLoopMode)) + direction;
    // The wheel wraps around at both ends: from mode 4 one step up gives 5 and so 0, from mode 0
    // one step down gives -1 and so 4.
    if (mode >= kNumLoopModes)
        mode = 0;
    else if (mode < 0)
        mode = kNumLoopModes - 1;
    setParamPlainValue(kParamLoopMode, mode);
    return true;
}

// Inserts from position 1, behind the first entry of the menu it is given. `position` moves on
// with each optional entry, so the submenus follow without a gap whether or not the pitch bend
// entry is there.
void OscController::addPitchItems(COptionMenu* menu, int32_t tag)
{
    addToggleMenuItem(menu, "Enable Pitch Tracking", kParamPitchTrack, 1, nullptr);
    int32_t position = 2;
    if (isSampleKind() && getParamPlainValue(kParamPitchTrack) == 0.0)
        addToggleMenuItem(menu, "Enable Pitch Bend Tracking", kParamPitchBendTrack, position++, nullptr);
    vst3::Parameter* pitchMode = parameterForTag(kParamPitchMode);
    if (!pitchMode)
        return;
    // Truncation finds the mode from the normalized value: with four evenly spaced modes, mode 2
    // is stored as 2/3, and 2.67 becomes 2. The top value 1.0 would give 4, hence the cap at 3.
    const int32_t current = std::min(static_cast<int32_t>(pitchMode->getNormalized() * kNumPitchModes), 3);
    const std::string tuning =
        norva_
            ? std::string(controller_->getDSPSharedData() ? controller_->getDSPSharedData()->tuningName : "")
            : std::string();
    const bool mts = tuning.starts_with("MTS-ESP");
    auto modes = makeOwned<VellOptionMenu>(vgui::kMultipleCheckStyle);
    for (int32_t mode = 0; mode < kNumPitchModes; ++mode) {
        // Mode 1 is offered when the tuning name begins with "MTS-ESP". Without that it is listed
        // only if it is the current mode, then checked but disabled, so the menu still shows what
        // is set.
        if (mode == 1 && current != 1 && !mts)
            continue;
        auto* item = modes->addEntry(
            new LambdaMenuItem(getParamStringByValueUtf8(pitchMode->getInfo().id,
                                                         pitchMode->toNormalized(mode), getEditController()),
                               [this, mode] { setPlainWithEdit(kParamPitchMode, mode); }));
        item->setChecked(mode == current);
        if (mode == 1 && !mts)
            item->setEnabled(false);
    }
    menu->addEntry(new CMenuItem("Mode", modes), position++);
    if (tag == 7) {
        vst3::Parameter* ratioMode = parameterForTag(kParamPitchRatioModMode);
        if (!ratioMode)
            return;
        auto modulation = makeOwned<VellOptionMenu>(vgui::kMultipleCheckStyle);
        const int32_t value = static_cast<int32_t>(ratioMode->toPlain(ratioMode->getNormalized()));
        for (int32_t mode = 0; mode <= ratioMode->getInfo().stepCount; ++mode) {
            auto* item = modulation->addEntry(new LambdaMenuItem(
                getParamStringByValueUtf8(ratioMode->getInfo().id, ratioMode->toNormalized(mode),
                                          getEditController()),
                [this, mode] { setPlainWithEdit(kParamPitchRatioModMode, mode); }));
            item->setChecked(mode == value);
        }
        menu->addEntry(new CMenuItem("Modulation", modulation), position);
    }
}

void OscController::addHeaderItems(COptionMenu* menu)
{
    const int32_t index = getModuleIndex();
    menu->addEntry(new LambdaMenuItem("Init Module", [this] { initModule(); }));
    // Copy and paste are for the main oscillators, the noise oscillator has "Copy to" instead, and
    // the sub oscillator gets neither.
    if (index < ControllerContext::kNumMainOscillators) {
        menu->addSeparator();
        menu->addEntry(new LambdaMenuItem("Copy", [this] { setClipboardLambda(false); }));
        menu->addEntry(new LambdaMenuItem("Copy (w/mods)", [this] { setClipboardLambda(true); }));
        auto* pasteItem = menu->addEntry(new LambdaMenuItem("Paste", [this] { paste(); }));
        // Paste needs something on the clipboard, which is held in the shared context, and a
        // destination that isn't locked. Both are checked when the menu is built.
        pasteItem->setEnabled(context_->oscClipboard &&
                              !controller_->isModuleLocked(kOscillatorModule, index));
    } else if (index == kNoiseIndex) {
        auto targets = makeOwned<VellOptionMenu>(vgui::kMultipleCheckStyle);
        for (int32_t k = 0; k < ControllerContext::kNumMainOscillators; ++k)
            targets->addEntry(
                new LambdaMenuItem(std::string("OSC ") + kModuleLetters[k], [this, k] { copyNoiseTo(k); }));
        menu->addEntry(new CMenuItem("Copy to", targets));
    }
    menu->addSeparator();
    addToggleMenuItem(menu, "Enable Pitch Tracking", kParamPitchTrack, -1, nullptr);
    if (isSampleKind() && getParamPlainValue(kParamPitchTrack) == 0.0)
        addToggleMenuItem(menu, "Enable Pitch Bend Tracking", kParamPitchBendTrack, -1, nullptr);
}

// Adds a separator and two entries on the spectral type and does nothing on the others. From
// position 6 they land at 6, 7 and 8. A negative position appends all three, which is why the
// offsets are skipped then: -1 + 1 would put "Phase Lock" at the front.
void OscController::addSpectralPhaseItems(COptionMenu* menu, int32_t position)
{
    if (getOscType() != kOsc_Spectral)
        return;
    menu->addSeparator(position);
    const int32_t slot = getModuleIndex();
    addToggleMenuItem(
        menu, "Phase Lock",
        static_cast<int32_t>(controller_->getParamIDFor("SpectralOsc", slot, kSpectralPhaseLock)),
        position < 0 ? -1 : position + 1, nullptr);
    addToggleMenuItem(
        menu, "Transients",
        static_cast<int32_t>(controller_->getParamIDFor("SpectralOsc", slot, kSpectralTransients)),
        position < 0 ? -1 : position + 2, nullptr);
}

COptionMenu* OscController::createContextMenu(CView* view, const CPoint& where, const CButtonState& buttons)
{
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t tag = control ? control->getTag() : -1;
    // The type control gets no context menu at all, not even the base class's entries.
    if (tag == kParamType)
        return nullptr;
    // The base class makes the menu and the cases below insert into it, mostly from position 1 on,
    // so its first entry stays on top. A view that isn't a control has tag -1 and keeps the menu
    // as it is.
    COptionMenu* menu = NorvaModuleSubController::createContextMenu(view, where, buttons);
    if (!menu)
        return menu;
    switch (tag) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case kParamPitchSource:
        addPitchItems(menu, tag);
        break;
    case kParamEnable:
        // The disabled overlay is kept out here, so a click on it doesn't offer the header's
        // entries.
        if (view != disabledOverlay_)
            addHeaderItems(menu);
        break;
    case kParamScanRate: {
        vst3::Parameter* range = parameterForTag(kParamScanRange);
        if (range) {
            auto submenu = makeOwned<VellOptionMenu>(CRect(), this, kParamScanRange);
            for (int32_t n = 0; n <= range->getInfo().stepCount; ++n)
                submenu->addEntry(getParamStringByValueUtf8(range->getInfo().id, range->toNormalized(n),
                                                            getEditController()));
            menu->addEntry(new CMenuItem("Range", submenu), 1);
            // Needed for the submenu to work: its entries carry no action, and the choice arrives
            // in onOptionMenuSetPopupResult through this listener.
            menu->registerOptionMenuListener(this);
        }
        // The entries are numbered as they are added, because "Key Track" is left out on the
        // sample type. On the spectral type they take 2 to 5 and the phase entries start at 6; on
        // the sample type "Lock Scan Rate" moves up to 3.
        int32_t position = 2;
        addToggleMenuItem(menu, "Reverse", kParamReverse, position++, nullptr);
        if (getOscType() != kOsc_Sample)
            addToggleMenuItem(menu, "Key Track", kParamScanKeyTrack, position++, nullptr);
        addToggleMenuItem(menu, "Lock Scan Rate (to Tempo)", kParamScanTempoLock, position++, nullptr);
        auto* bpm = addToggleMenuItem(menu, "Sample Length to BPM", kParamScanBPMDivide, position++, nullptr);
        // Can be changed here only while the scan rate isn't locked to the tempo.
        if (bpm)
            bpm->setEnabled(getParamPlainValue(kParamScanTempoLock) == 0.0);
        addSpectralPhaseItems(menu, position);
        break;
    }
    case kParamScanBPMRate: {
        // Like the scan rate menu but without "Range" and the tempo lock, so the entries begin one
        // position earlier.
        int32_t position = 1;
        addToggleMenuItem(menu, "Reverse", kParamReverse, position++, nullptr);
        if (getOscType() != kOsc_Sample)
            addToggleMenuItem(menu, "Key Track", kParamScanKeyTrack, position++, nullptr);
        addToggleMenuItem(menu, "Sample Length to BPM", kParamScanBPMDivide, position++, nullptr);
        addSpectralPhaseItems(menu, position);
        break;
    }
    case kParamPosition:
        if (isManualKind()) {
            addToggleMenuItem(menu, "Wrap Position", kParamWrapPosition, 1, nullptr);
            if (getOscType() == kOsc_Spectral) {
                addSpectralPhaseItems(menu, 2);
                // The phase entries fill 2 to 4 (separator, "Phase Lock", "Transients"), so 5
                // closes the group.
                menu->addSeparator(5);
            }
        }
        break;
    case kParamUnisonSpan:
        addToggleMenuItem(menu, "Bipolar", kParamUnisonSpanBipolar, 1, nullptr);
        break;
    default:
        break;
    }
    return menu;
}

// --- Loop markers --------------------------------------------------------------------------------

OscController::LoopMarkers OscController::readLoopMarkers()
{
    return {normalizedOf(controller_, getParamIdForTag(kParamStart)),
            normalizedOf(controller_, getParamIdForTag(kParamEnd)),
            normalizedOf(controller_, getParamIdForTag(kParamLoopStart)),
            normalizedOf(controller_, getParamIdForTag(kParamLoopEnd))};
}

// Switches the loop markers between absolute positions and offsets from the sample start, keeping
// the loop where it is as far as the limits allow. The loop end has a second form: with linked
// length it holds the signed length as (length + 1) / 2. The clamps need start <= end.
void OscController::toggleRelativeLoop()
{
    const auto [s, e, ls, le] = readLoopMarkers();
    const bool linked = getParamPlainValue(kParamLinkLoopLength) != 0.0;
    const bool turningOn = getParamPlainValue(kParamLoopStartLink) == 0.0;
    double start = 0.0;
    double end = 0.0;
    if (turningOn) {
        // Example with start 0.2, end 0.8, loop 0.4 to 0.6: the loop start becomes 0.2 and the
        // loop end 0.4. With linked length the stored end 0.6 means a length of 0.2, which fits
        // between -0.2 and 0.4 and so stays 0.6. A loop start before the sample start becomes 0.
        start = std::max(ls - s, 0.0);
        end = linked ? (std::clamp(2 * le - 1, -start, (e - s) - start) + 1) * 0.5
                     : std::clamp(le - s, 0.0, e - s);
    } else {
        // The way back: offsets 0.2 and 0.4 with start 0.2 give 0.4 and 0.6 again. The loop start
        // can't pass the sample end, and a linked length is limited so that the loop end falls
        // between start and end.
        start = std::min(ls + s, e);
        end = linked ? (std::clamp(2 * le - 1, s - start, e - start) + 1) * 0.5 : std::clamp(le + s, s, e);
    }
    // All new values were computed from the old markers before the first write. The group makes
    // the flag and both markers one undo step, so undo can't leave markers that don't match the
    // flag.
    undo_->beginUndoGroup();
    setPlainWithEdit(kParamLoopStartLink, turningOn ? 1.0 : 0.0);
    setNormalizedWithEdit(kParamLoopStart, start);
    setNormalizedWithEdit(kParamLoopEnd, end);
    undo_->endUndoGroup();
}

// Converts only the loop end, between a position and a signed length from the loop start; the loop
// start keeps its value. A length of -1 to 1 is stored as 0 to 1, with 0.5 for an empty loop and
// less for an end before the loop start.
void OscController::toggleLinkLoopLength()
{
    const auto [s, e, ls, le] = readLoopMarkers();
    const bool relative = getParamPlainValue(kParamLoopStartLink) != 0.0;
    const bool turningOn = getParamPlainValue(kParamLinkLoopLength) == 0.0;
    double end = 0.0;
    if (turningOn) {
        // Both markers share the same origin, so the difference is the length in either mode; only
        // the limits differ. Example, absolute, with start 0.2, end 0.8, loop 0.4 to 0.7: the
        // length 0.3 lies between -0.2 and 0.4 and is stored as 0.65.
        const double length = le - ls;
        end = relative ? (std::clamp(length, -ls, (e - s) - ls) + 1) * 0.5
                       : (std::clamp(length, s - ls, e - ls) + 1) * 0.5;
    } else {
        // Decodes the length (2 * le - 1) and adds the loop start in one step: 1.3 + 0.4 - 1 gives
        // back 0.7. The result is relative or absolute just as the loop start is, so it is clamped
        // to the matching range.
        const double d = 2 * le + ls - 1;
        end = relative ? std::clamp(d, 0.0, e - s) : std::clamp(d, s, e);
    }
    undo_->beginUndoGroup();
    setPlainWithEdit(kParamLinkLoopLength, turningOn ? 1.0 : 0.0);
    setNormalizedWithEdit(kParamLoopEnd, end);
    undo_->endUndoGroup();
}
