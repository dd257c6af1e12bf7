/*
 * Keeps the page, upper page, main area and browser parameters in step with each other and feeds
 * the voice text, meters, CPU graph and MIDI output display. verifyView picks out the views as
 * they are set up, valueChanged handles what the user does, and onParameterChanged caches
 * parameter values and derives further ones from them. updateMainArea computes the main area from
 * the browser, expansion and upper page values, so those have to be set before it is called.
 * animate polls the processor's shared data, while the drop targets pass drags and dropped files
 * back to the page.
 */
#include "source/GUI/Pages/GlobalController.h"

#include "sdk/gui/frame/CFrame.h"
#include "sdk/vst3/stringconvert.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/MidiOutputDisplayData.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/Prefs.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Pages/ModSourceController.h"
#include "source/GUI/Pages/PageParams.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/DraggableParamDisplays.h"
#include "source/GUI/Views/Meters.h"
#include "source/GUI/Views/MidiOutputDisplay.h"
#include "source/GUI/Views/VellButtons.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/Views/VellVuMeter.h"
#include "source/Parameters/ProxyParameter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

using namespace vgui;

namespace {

// Meter scale per pair: main, main 2, oscillators A-C, noise, sub, filters 1-2, buses 1-2, direct.
constexpr float kMeterScales[GlobalController::kNumMeterPairs] = {
    0.70710677f, 0.70710677f, 3.3114064f, 3.3114064f, 3.3114064f, 3.3114064f,
    3.3114064f,  0.8278516f,  0.8278516f, 0.8278516f, 0.8278516f, 0.70710677f};
// The grain counts of the granular "Max Grains" steps.
constexpr int32_t kGrainCounts[] = {2, 3, 4, 6, 8, 12, 16, 24, 32, 64, 128, 256};
// Grains that one unison voice adds to the capacity of a granular oscillator, before the grain
// step caps the sum.
constexpr int32_t kMaxUnisonGrains = 30;
// From this height on, a meter of the first two pairs uses the square-root curve that the other
// pairs have at any height.
constexpr float kMeterTallHeight = 100.f;
// A normalized 0.503 still counts as centred, 0.506 does not.
constexpr double kSwingCentreTolerance = 0.005;
// The index of a name is the plain value its menu item writes, so the order here decides what each
// item sets.
constexpr const char* kVoicePriorityNames[] = {"Newest", "Oldest", "Highest", "Lowest", "Velocity"};

bool swingIsOffCentre(double normalized)
{
    return std::fabs(normalized - 0.5) > kSwingCentreTolerance;
}

}  // namespace

// --- Construction ------------------------------------------------------------------------------

GlobalController::GlobalController(IController* parent, INorvaController* controller,
                                   const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop)
{
    listenForParamChanges(nullptr, kScrollSpeedID, true);
    listenForParamChanges(nullptr, kPolyCountTag, false);
    // The voice text counts one voice while mono is on, with or without the mono switch shown.
    listenForParamChanges(nullptr, kMonoTag, false);
    // The ids of one setting lie 1000 apart per oscillator, which is how onParameterChanged gets
    // the oscillator's index back. Type and unison are followed for the main oscillators alone,
    // since the others count as one voice each.
    for (int32_t n = 0; n < kNumOscillators; ++n)
        listenForParamChanges(nullptr, kOscEnableID + 1000u * static_cast<uint32_t>(n), true);
    for (int32_t n = 0; n < kNumMainOscillators; ++n)
        listenForParamChanges(nullptr, kOscTypeID + 1000u * static_cast<uint32_t>(n), true);
    for (int32_t n = 0; n < kNumMainOscillators; ++n)
        listenForParamChanges(nullptr, kOscUnisonID + 1000u * static_cast<uint32_t>(n), true);
    listenForParamChanges(nullptr, layout::kPageID, true);
    listenForParamChanges(nullptr, layout::kMainAreaID, true);
    // Starts scrolling at the speed the parameter already holds, without waiting for it to change.
    restartMidiOutAnimation(plainOf(kScrollSpeedID));
}

// Undoes what this object attached elsewhere: the selector's drop target, the data behind the MIDI
// display and the named animation. The animation is removed by the same null view and name it was
// added under, so the two places must agree.
GlobalController::~GlobalController()
{
    if (pageSelector_)
        pageSelector_->setDropTarget(nullptr);
    if (midiOutputDisplay_)
        midiOutputDisplay_->setData(nullptr);
    if (auto* animator = getAnimator())
        animator->removeAnimation(nullptr, kMidiOutAnimationName);
    meters_.clear();
}

// --- Values ------------------------------------------------------------------------------------

int32_t GlobalController::plainOf(vst3::ParamID id)
{
    // Rounded to a whole number, so pages and switches can be compared with == in the rest of the
    // class.
    return page_params::roundedPlainOf(controller_, id);
}

void GlobalController::setUIPlain(vst3::ParamID id, double plain)
{
    page_params::setEditorPlain(controller_, id, plain);
}

// Takes the frame of the first registered view that has one; null as long as none of them is
// attached.
CFrame* GlobalController::findFrame() const
{
    for (CView* view : getViews())
        if (CFrame* frame = view->getFrame())
            return frame;
    return nullptr;
}

// Puts the function off until the frame has finished the current event. Without a frame it runs
// before this call returns, so a caller must not count on the delay.
void GlobalController::afterEvent(std::function<void()> function)
{
    if (CFrame* frame = findFrame())
        frame->doAfterEventProcessing(std::move(function));
    else
        function();
}

std::string GlobalController::voiceCountText(int32_t sounding, int32_t capacityUsed)
{
    char text[48];
    // 7 and 16 give "  7  /  16". Two full-length ints with their signs and the separator need 26
    // characters, which fits the buffer.
    std::snprintf(text, sizeof(text), "%3i  / %3i", sounding, capacityUsed);
    return text;
}

float GlobalController::meterValue(float level, int32_t pair, bool tall)
{
    // Written as !(level > 0) so that a NaN level also ends up as 0.
    if (pair < 0 || pair >= kNumMeterPairs || !(level > 0.f))
        return 0.f;
    // The factor 1.010101 is 1 / 0.99: it stretches the range left after subtracting 0.01, so a
    // root of 1 gives 1 again. At level 1 a tall main meter shows about 0.84, from sqrt(0.7071) =
    // 0.841.
    if (tall || pair > 1)
        return std::max(std::sqrt(level * kMeterScales[pair]) - 0.01f, 0.f) * 1.010101f;
    // Low meters of the first two pairs follow the logarithm: level 1 gives 1, level 0.1 gives
    // exp(-0.9), about 0.41, and level 0.01 gives about 0.17. Below that the value drops straight
    // to 0.
    return level >= 0.01f ? std::exp(0.9f * std::log10(level)) : 0.f;
}

// The result has 1 in all cases, plus 2 for upper page 1 or plus 4 for upper page 2, both on page
// 0. Main area 1 is upper page 2 in its expanded form, so it gives the same 5; the other nonzero
// areas hide the upper page's extras and give 1.
int32_t GlobalController::meteringFlags(int32_t page, int32_t mainArea, int32_t upperPage)
{
    if (page != 0)
        return 1;
    if (mainArea == 1)
        return 5;
    if (mainArea != 0)
        return 1;
    if (upperPage == 1)
        return 3;
    return upperPage == 2 ? 5 : 1;
}

// --- Views -------------------------------------------------------------------------------------

CView* GlobalController::verifyView(CView* view, const UIAttributes& attributes,
                                    const UIDescription* description)
{
    const std::string& label = getViewLabel(attributes);
    auto* control = dynamic_cast<CControl*>(view);
    // A view that is no control gets -1, which turns into the largest id when cast to ParamID. The
    // tests below therefore check control before they compare the tag.
    const int32_t tag = control ? control->getTag() : -1;
    if (label == "FXLogo" || label == "NoteLatch")
        view->setVisible(context_->isFX != 0);
    if (auto* graph = dynamic_cast<CPUGraph*>(view)) {
        registerView(view, cpuGraph_);
        graph->setVisible(Prefs::instance().getBool(Prefs::Bool::EnableCpuGraph));
    }
    if (label == "PolyBlackout")
        registerView(view, polyBlackout_);
    if (label == "NorvaGUI") {
        // The view's existing target is kept as the inner one, and the reference held here keeps
        // it alive while setDropTarget replaces it. The type check stops a second pass over the
        // same view from wrapping the wrapper.
        SharedPointer<IDropTarget> inner = view->getDropTarget();
        if (!dynamic_cast<GlobalDropTarget*>(inner.get()))
            view->setDropTarget(makeOwned<GlobalDropTarget>(this, view, inner));
    }
    if (control && static_cast<vst3::ParamID>(tag) == kVoiceCountDisplayID)
        registerView(view, voiceCountDisplay_);
    if (control && static_cast<vst3::ParamID>(tag) == layout::kExpandedTopPanelID) {
        registerView(view, expandButton_);
        view->setViewFlag(kViewFlagNoDefaultReset, true);
        updateExpandButton();
    }
    if (control && getParamIdForTag(tag) == getParamIdForTag(kPolyCountTag) &&
        registerView(view, polyCountDisplay_)) {
        // Replays the current mono state now that the poly display is known. That branch touches
        // the two poly views only when both are registered, and it refreshes the voice text too.
        voiceText_.clear();
        onParameterChanged(kMonoTag, page_params::normalizedOf(controller_, getParamIdForTag(kMonoTag)),
                           controller_->getParameterObject(getParamIdForTag(kMonoTag)));
    }
    // animate() derives the level's index from the tag, so a meter without a tag is left out. The
    // search keeps a view that is verified twice from being listed twice.
    if (auto* meter = dynamic_cast<VellVuMeter*>(view); meter && tag != -1)
        if (std::find(meters_.begin(), meters_.end(), meter) == meters_.end())
            meters_.push_back(meter);
    if (control && static_cast<vst3::ParamID>(tag) == layout::kUpperPageID) {
        registerView(view, pageSelector_);
        view->setDropTarget(makeOwned<PageSelectorDropTarget>(
            controller_->getParameterObject(layout::kUpperPageID), control, controller_));
    }
    if (control && tag == kSwingDivTag) {
        // Sets the visibility for the present swing value; later changes go through
        // onParameterChanged with the same test.
        registerView(view, swingDivControl_);
        view->setVisible(
            swingIsOffCentre(page_params::normalizedOf(controller_, getParamIdForTag(kSwingTag))));
    }

    CView* result = NorvaSubController::verifyView(view, attributes, description);

    // The base gave the voice display its parameter's text; the page's text replaces it.
    if (view == voiceCountDisplay_)
        updateVoiceCountDisplay();

    if (control && tag == kMasterVolumeTag && registerView(view, masterVolumeDisplay_)) {
        // Returning true tells the display that the text has been filled in. The function captures
        // this, so the page must outlive the display's use of it.
        masterVolumeDisplay_->setValueToStringFunction2(
            [this](float value, std::string& text, CParamDisplay*) {
                text = formatMasterVolume(value);
                return true;
            });
        masterVolumeDisplay_->setValue(masterVolumeDisplay_->getValue());
    }
    if (auto* display = dynamic_cast<MidiOutputDisplay*>(view); display && norva_) {
        registerView(view, midiOutputDisplay_);
        // The data belongs to the controller, not to the page or the view. Its layout starts at 0,
        // 0 whatever the view's position in its parent, and is set before the display receives the
        // data.
        MidiOutputDisplayData& data = norva_->getMidiOutputDisplayData();
        data.setLayout(CRect(0, 0, view->getWidth(), view->getHeight()));
        display->setData(&data);
        display->invalid();
    }
    return result;
}

std::string GlobalController::formatMasterVolume(float value)
{
    // Removes the first percent sign only: "75%" becomes "75", and text without one comes back as
    // it is.
    std::string text = getParamStringByValueUtf8(getParamIdForTag(kMasterVolumeTag), value, controller_);
    if (const size_t percent = text.find('%'); percent != std::string::npos)
        text.erase(percent, 1);
    return text;
}

void GlobalController::onViewWillDelete(CView* view)
{
    // animate() dereferences each entry of meters_, so a view has to leave the list before it is
    // destroyed.
    meters_.erase(std::remove(meters_.begin(), meters_.end(), view), meters_.end());
    // Applies to any such display, not just the one in midiOutputDisplay_, because the data
    // outlives the view.
    if (auto* display = dynamic_cast<MidiOutputDisplay*>(view))
        display->setData(nullptr);
    NorvaSubController::onViewWillDelete(view);
}

// --- Edits -------------------------------------------------------------------------------------

void GlobalController::valueChanged(CControl* control)
{
    // Edits of the blackout view end here; neither the tag tests below nor the base sees them.
    if (control == polyBlackout_)
        return;
    const int32_t tag = control->getTag();
    // These two tags are the channels of meter pair 0 in the numbering that animate() uses. The
    // edit still goes on to the base afterwards.
    if (tag == kFirstMeterTag || tag == kFirstMeterTag + 1) {
        if (sender_)
            sender_->sendMasterOpClip();
    }
    if (tag == kResizeTag) {
        if (auto* corner = dynamic_cast<ResizeControl*>(control)) {
            // A press at or left of the corner's own origin gives no scale.
            const double pressX = corner->getPressPoint().x;
            if (pressX > 0.) {
                vst3::Parameter* zoom = controller_->getParameterObject(kResizeID);
                if (zoom) {
                    const double current = zoom->toPlain(zoom->getNormalized());
                    // The zoom scales with the pointer's distance from the corner's origin:
                    // pressed at 20 and dragged to 30, a zoom of 100 becomes 150. The clamp to the
                    // parameter's range follows, as a drag to the left can give zero or less.
                    const double wanted = current * (corner->getLastPoint().x / pressX);
                    const double lowest = zoom->toPlain(0.), highest = zoom->toPlain(1.);
                    setUIPlain(kResizeID, std::clamp(wanted, lowest, highest));
                }
            }
        }
    }
    if (static_cast<vst3::ParamID>(tag) == kLockPolyID) {
        const vst3::ParamID polyId = getParamIdForTag(kPolyCountTag);
        vst3::Parameter* poly = controller_->getParameterObject(polyId);
        auto* norvaParameter = dynamic_cast<NorvaParameter*>(poly);
        // The control acts as a toggle, and the lock state is read from the parameter, not from
        // the control's value. A parameter of another type counts as unlocked.
        const bool locked = norvaParameter && norvaParameter->isLocked();
        controller_->setParamLock(polyId, !locked, true, false);
        return;
    }
    if (static_cast<vst3::ParamID>(tag) == layout::kUpperPageID &&
        std::lround(control->getValue()) != kNoUpperPage) {
        // The browser goes off before the new page is set, because updateMainArea gives the
        // browser precedence and would pick area 3 while it is on. Page 0 follows once the event
        // is over. Setting the close parameter to 1 and back to 0 is a pulse that leaves it ready
        // for the next one.
        setUIPlain(layout::kShowPresetBrowserID, 0);
        NorvaSubController::valueChanged(control);
        afterEvent([this] {
            setUIPlain(layout::kPageID, 0);
            setUIPlain(kLFOEditorCloseID, 1);
            setUIPlain(kLFOEditorCloseID, 0);
        });
        return;
    }
    // Any of the output displays (the MIDI-out panel's and the arpeggiator page's) cycles the speed.
    if (dynamic_cast<MidiOutputDisplay*>(control) && control->getValue() > 0.01f)
        setUIPlain(kScrollSpeedID, (plainOf(kScrollSpeedID) + 1) % 3);
    // The code above acts before the base handles the edit, the code below after it. The speed
    // step above wraps 0, 1, 2, 0.
    NorvaSubController::valueChanged(control);
    if (static_cast<vst3::ParamID>(tag) == layout::kExpandedTopPanelID) {
        // Upper pages 2 and 3 each remember their own expansion, which onParameterChanged restores
        // when the page is chosen again. Expanding also sets the lower page to 0, because with the
        // lower page at 1 the next change of the upper page would collapse the panel.
        const int32_t upper = plainOf(layout::kUpperPageID);
        const double value = control->getValueNormalized();
        if (upper == 2)
            controller_->setParamNormalized(layout::kFXExpandedID, value);
        else if (upper == 3)
            controller_->setParamNormalized(layout::kMatrixExpandedID, value);
        if (value >= 1. && (upper == 2 || upper == 3))
            setUIPlain(layout::kLowerPageID, 0);
    }
    if (static_cast<vst3::ParamID>(tag) == layout::kShowPresetBrowserID ||
        static_cast<vst3::ParamID>(tag) == layout::kExpandedTopPanelID) {
        // Worked out now and captured as a bool, so the deferred function has no need of the
        // control, which may be gone by then.
        const bool browser = static_cast<vst3::ParamID>(tag) == layout::kShowPresetBrowserID;
        afterEvent([this, browser] {
            updateMainArea();
            if (browser)
                setUIPlain(layout::kPageID, 0);
        });
    }
}

void GlobalController::controlBeginEdit(CControl* control)
{
    // The flag is 1 from the start of a swing edit until controlEndEdit clears it, so each begin
    // needs its end.
    if (control->getTag() == kSwingTag)
        setUIPlain(kShowSwingInPianoRollID, 1);
    NorvaSubController::controlBeginEdit(control);
}

void GlobalController::controlEndEdit(CControl* control)
{
    if (control->getTag() == kSwingTag)
        setUIPlain(kShowSwingInPianoRollID, 0);
    // Choosing upper page 0 while page 1 is open leads back to page 0. Testing at the end of the
    // edit makes this work even if the selector already stood at 0 and its value did not change.
    if (control == pageSelector_ && plainOf(layout::kPageID) == 1 && std::lround(control->getValue()) == 0)
        setUIPlain(layout::kPageID, 0);
    NorvaSubController::controlEndEdit(control);
}

// --- Parameter changes -------------------------------------------------------------------------

void GlobalController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const vst3::ParamID id = parameter ? parameter->getInfo().id : getParamIdForTag(tag);
    // Without a parameter object the normalized value is used as it stands, which suits switches
    // but not values with a wider range.
    const double plain = parameter ? parameter->toPlain(normalized) : normalized;
    if (id == getParamIdForTag(kMonoTag)) {
        // polyCount_ keeps its value while mono is on, so the voice limit returns by itself when
        // mono goes off.
        mono_ = normalized >= 0.5;
        if (polyBlackout_ && polyCountDisplay_) {
            polyBlackout_->setVisible(mono_);
            polyCountDisplay_->setMouseEnabled(!mono_);
        }
        updateVoiceCountDisplay();
    } else if (id == kScrollSpeedID) {
        restartMidiOutAnimation(static_cast<int32_t>(std::lround(plain)));
    } else if (id == getParamIdForTag(kPolyCountTag)) {
        polyCount_ = static_cast<int32_t>(std::lround(plain));
        updateVoiceCountDisplay();
    } else if (id >= kOscEnableID && id < kOscEnableID + 1000u * kNumOscillators &&
               (id - kOscEnableID) % 1000 == 0) {
        // The range and remainder tests above make this a valid index: kOscEnableID + 2000 is
        // oscillator 2, while an id 2001 above the base belongs to something else and is passed
        // over.
        oscEnabled_[(id - kOscEnableID) / 1000] = normalized >= 0.5;
        updateVoiceCountDisplay();
    } else if (id >= kOscTypeID && id < kOscTypeID + 1000u * kNumMainOscillators &&
               (id - kOscTypeID) % 1000 == 0) {
        oscType_[(id - kOscTypeID) / 1000] = static_cast<int32_t>(std::lround(plain));
        updateVoiceCountDisplay();
    } else if (id >= kOscUnisonID && id < kOscUnisonID + 1000u * kNumMainOscillators &&
               (id - kOscUnisonID) % 1000 == 0) {
        oscUnison_[(id - kOscUnisonID) / 1000] = static_cast<int32_t>(std::lround(plain));
        updateVoiceCountDisplay();
    } else if (id == getParamIdForTag(kSwingTag)) {
        if (swingDivControl_)
            swingDivControl_->setVisible(swingIsOffCentre(normalized));
    } else if (id == layout::kPageID) {
        const int32_t page = static_cast<int32_t>(std::lround(plain));
        if (page != 0)
            setUIPlain(layout::kShowPresetBrowserID, 0);
        // Clearing the upper page does not lose it: the kUpperPageID branch stores real pages in
        // lastUpperPage_ and skips kNoUpperPage, so a return to page 0 can bring the old one back.
        if (page == 2 || page == 3)
            setUIPlain(layout::kUpperPageID, kNoUpperPage);
        // Page 1 keeps the upper page selected and does not rebind the wheel proxy. The base has
        // to be called here, since the return skips the shared call at the end.
        if (page == 1) {
            updateExpandButton();
            NorvaSubController::onParameterChanged(tag, normalized, parameter);
            return;
        }
        if (page == 0 && plainOf(layout::kMainAreaID) != 3) {
            if (plainOf(layout::kUpperPageID) == kNoUpperPage)
                setUIPlain(layout::kUpperPageID, lastUpperPage_);
        }
        // On page 0 the browser switch follows the main area, where 3 stands for the browser.
        // updateMainArea applies the same pairing in the other direction.
        if (page == 0)
            setUIPlain(layout::kShowPresetBrowserID, plainOf(layout::kMainAreaID) == 3 ? 1 : 0);
        rebindModWheelProxy();
        updateExpandButton();
    } else if (id == layout::kMainAreaID) {
        const int32_t area = static_cast<int32_t>(std::lround(plain));
        // Leaving the browser area on page 0 must not leave the selector empty, so the last real
        // upper page comes back. Entering area 3 clears it.
        if (area != 3 && plainOf(layout::kPageID) == 0 && plainOf(layout::kUpperPageID) == kNoUpperPage)
            setUIPlain(layout::kUpperPageID, lastUpperPage_);
        if (area == 3)
            setUIPlain(layout::kUpperPageID, kNoUpperPage);
        updateExpandButton();
        updateMeteringFlags();
    } else if (id == layout::kUpperPageID) {
        const int32_t upper = static_cast<int32_t>(std::lround(plain));
        if (upper == kNoUpperPage) {
            updateMeteringFlags();
        } else {
            lastUpperPage_ = upper;
            // With the lower page at 1 the upper panel is kept collapsed. Otherwise pages 2 and 3
            // get their remembered expansion back; for the other pages the value stays, and
            // updateMainArea ignores it.
            if (plainOf(layout::kLowerPageID) != 1) {
                if (upper == 2)
                    controller_->setParamNormalized(
                        layout::kExpandedTopPanelID,
                        page_params::normalizedOf(controller_, layout::kFXExpandedID));
                else if (upper == 3)
                    controller_->setParamNormalized(
                        layout::kExpandedTopPanelID,
                        page_params::normalizedOf(controller_, layout::kMatrixExpandedID));
            } else {
                setUIPlain(layout::kExpandedTopPanelID, 0);
            }
            // Must follow the expansion changes above, because it reads them to choose the area.
            updateMainArea();
            updateExpandButton();
            updateMeteringFlags();
        }
    }
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

void GlobalController::rebindModWheelProxy()
{
    auto* proxy = dynamic_cast<ProxyParameter*>(controller_->getParameterObject(kModWheelProxyParamID));
    auto* wheel =
        dynamic_cast<NorvaParameter*>(controller_->getParameterObject(getParamIdForTag(kModWheelTag)));
    // The target is exchanged only when it differs, and the proxy's info is refreshed after that,
    // since it depends on the new target. With no wheel parameter the old target stays and the
    // message below carries 0.
    if (proxy && wheel && proxy->getTarget() != wheel) {
        proxy->setTarget(wheel);
        proxy->updateInfo();
    }
    // Sent in any case; the processor leaves a binding that does not change as it is.
    if (sender_)
        sender_->sendAutomatableParamAssign("Global", 0, static_cast<int32_t>(kModWheelProxyParamID),
                                            kModWheelTag,
                                            wheel ? static_cast<float>(wheel->getNormalized()) : 0.f);
}

void GlobalController::restartMidiOutAnimation(int32_t speed)
{
    Animation::Animator* animator = getAnimator();
    if (!animator)
        return;
    // Removed first, so that a change of speed replaces the running animation. The animator takes
    // ownership of both new objects.
    animator->removeAnimation(nullptr, kMidiOutAnimationName);
    // Keeps the index within the three speeds: a speed of 7 uses step 2.
    const int32_t step = std::clamp(speed, 0, 2);
    animator->addAnimation(
        nullptr, kMidiOutAnimationName,
        new MidiOutputDisplayAnimation(norva_ ? &norva_->getMidiOutputDisplayData() : nullptr),
        new EndlessTimingFunction(kScrollStepsMs[step]));
}

void GlobalController::updateMainArea()
{
    // The browser wins with 3. Otherwise an expanded upper page 2 gives 1, an expanded page 3
    // gives 2, and the rest gives 0. With no upper page selected, the last one decides.
    int32_t target = 0;
    if (plainOf(layout::kShowPresetBrowserID) != 0) {
        target = 3;
    } else if (plainOf(layout::kExpandedTopPanelID) != 0) {
        int32_t upper = plainOf(layout::kUpperPageID);
        if (upper == kNoUpperPage)
            upper = lastUpperPage_;
        target = upper == 2 ? 1 : upper == 3 ? 2 : 0;
    }
    // Writes just real changes, because the kMainAreaID branch of onParameterChanged writes the
    // upper page in turn.
    if (plainOf(layout::kMainAreaID) != target)
        setUIPlain(layout::kMainAreaID, target);
}

void GlobalController::updateExpandButton()
{
    if (!expandButton_)
        return;
    const int32_t upper = plainOf(layout::kUpperPageID);
    // Pages 2 and 3 are the ones for which updateMainArea has an expanded area.
    expandButton_->setVisible(upper == 2 || upper == 3);
}

void GlobalController::updateMeteringFlags()
{
    if (sender_)
        sender_->sendMeteringFlags(meteringFlags(plainOf(layout::kPageID), plainOf(layout::kMainAreaID),
                                                 plainOf(layout::kUpperPageID)));
}

void GlobalController::updateVoiceCountDisplay()
{
    if (!voiceCountDisplay_)
        return;
    // lanes is how many voices one note sounds, capacity how many it may use. With a limit of 8,
    // one plain oscillator at unison 4 and one of the extra oscillators, both are 5, so 3 active
    // notes show 15 of 40.
    const int32_t limit = mono_ ? 1 : polyCount_;
    int32_t lanes = 0;
    int32_t capacity = 0;
    for (int32_t n = 0; n < kNumOscillators; ++n) {
        if (!oscEnabled_[n])
            continue;
        if (n >= kNumMainOscillators) {
            ++lanes;
            ++capacity;
        } else if (oscType_[n] == kGranularType) {
            // The rounded step is clamped to the table, so an out-of-range value picks the first
            // or last grain count.
            const auto step = static_cast<size_t>(
                std::clamp<int32_t>(static_cast<int32_t>(std::lround(
                                        page_params::plainOf(controller_, kMaxGrainsID + 1000u * n))),
                                    0, static_cast<int32_t>(std::size(kGrainCounts)) - 1));
            // Step 10 stands for 128 grains: with unison 2 the unison sets the bound at 60, with
            // unison 5 the step does at 128. lanes stays as it is, because the processor reports
            // the sounding grains as a number of their own.
            capacity += std::min(kGrainCounts[step], oscUnison_[n] * kMaxUnisonGrains);
        } else {
            lanes += oscUnison_[n];
            capacity += oscUnison_[n];
        }
    }
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const NorvaDSPStatus* status = shared ? shared->status : nullptr;
    // Missing status counts as silence. The products are formed in 64 bits and clamped afterwards,
    // so large counts cannot overflow on the way to the text.
    const int64_t voices = status ? status->activeVoices : 0;
    const int64_t grains = status ? status->grains : 0;
    const auto clampInt = [](int64_t value) {
        return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    };
    std::string text =
        voiceCountText(clampInt(voices * lanes + grains), clampInt(static_cast<int64_t>(limit) * capacity));
    // Set only when it changed, against the display's own text (a value set on the display
    // replaces it with the parameter's text).
    voiceText_ = text;
    if (voiceCountDisplay_->getDisplayText() != voiceText_)
        voiceCountDisplay_->setDisplayText(voiceText_);
}

// --- Processor ---------------------------------------------------------------------------------

void GlobalController::notify(const VstMessage& message)
{
    // The arpeggiator's report: its held notes (the controller keeps them) and its current step.
    if (message.isID("Arp") && norva_) {
        MidiOutputDisplayData& display = norva_->getMidiOutputDisplayData();
        // A local copy that just shows whether the record is there and readable; a successful read
        // makes the display's views redraw.
        ControllerContext::ArpHeldNotes notes{};
        if (message.readRecord("ArpNotes", notes))
            display.invalidateViews();
        // The step is passed on only if the message has one; otherwise the display keeps the step
        // it had.
        int32_t step = 0;
        if (message.getInt32("CurrentStep", step))
            display.setCurrentArpStep(step);
    }
    NorvaSubController::notify(message);
}

void GlobalController::animate()
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    // Without shared data the meters keep their last values, while the voice text and the CPU
    // graph are still updated.
    const float* levels = shared ? shared->meters : nullptr;
    if (levels) {
        for (VellVuMeter* meter : meters_) {
            // Tags count left to right through the pairs: index 5 is pair 2, second channel, and
            // reads levels[5]. Meters with tags outside that range are not driven from here.
            const int32_t index = meter->getTag() - kFirstMeterTag;
            if (index < 0 || index >= 2 * kNumMeterPairs)
                continue;
            const int32_t pair = index / 2;
            const float level = levels[2 * pair + index % 2];
            const float value = meterValue(level, pair, meter->getHeight() >= kMeterTallHeight);
            // The main pair lights while the output clips, until three seconds after or a click.
            const bool clipping =
                pair == 0 && shared->outputClip && shared->outputClip->load(std::memory_order_relaxed);
            // Comparing first limits the redraws to meters whose level or clip light has changed.
            if (value != meter->getValue() || clipping != meter->isClipping()) {
                meter->setValue(value);
                meter->setClipping(clipping);
                meter->invalid();
            }
        }
    }
    // The voice and grain counts arrive without a parameter change, so the text is also recomputed
    // on each tick.
    updateVoiceCountDisplay();
    if (cpuGraph_) {
        cpuGraph_->setStats(shared ? shared->status : nullptr);
        cpuGraph_->invalid();
    }
    NorvaSubController::animate();
}

// --- Menus, drops and keys ---------------------------------------------------------------------

COptionMenu* GlobalController::createContextMenu(CView* view, const CPoint& where,
                                                 const CButtonState& buttons)
{
    COptionMenu* menu = NorvaSubController::createContextMenu(view, where, buttons);
    // Just the poly display's menu gets the extra entries; a null menu from the base is passed on
    // as null.
    if (!menu || view != polyCountDisplay_)
        return menu;
    addToggleMenuItem(menu, "Limit Same Note Poly to 1", kLimitSameNoteTag, -1, nullptr);
    const vst3::ParamID priorityId = getParamIdForTag(kVoicePriorityTag);
    const int32_t current = static_cast<int32_t>(std::lround(page_params::plainOf(controller_, priorityId)));
    auto priorities = makeOwned<VellOptionMenu>(1024);
    vst3::Parameter* priority = controller_->getParameterObject(priorityId);
    for (int32_t value = 0; value < static_cast<int32_t>(std::size(kVoicePriorityNames)); ++value) {
        // The item captures the controller and the ids by value, not this, so choosing it does not
        // go through the page.
        INorvaController* controller = controller_;
        page_params::addLambdaItem(
            priorities.get(), kVoicePriorityNames[value],
            [controller, priorityId, priority, value] {
                if (!priority)
                    return;
                // The begin and end calls enclose the change, so the host sees one complete edit
                // gesture.
                controller->beginEdit(priorityId);
                controller->setParamAndPerformEdit(priorityId, priority->toNormalized(value));
                controller->endEdit(priorityId);
            },
            priority != nullptr, value == current);
    }
    auto* submenu = new CMenuItem("Voice Steal Priority");
    submenu->setSubmenu(priorities.get());
    // Position 2 counts from zero. The menu takes over the new item, and the item holds its own
    // reference to the submenu.
    menu->addEntry(submenu, 2);
    return menu;
}

bool GlobalController::onDrop(CView* view, DragEventData data)
{
    // Only the first dropped item is looked at. A file goes to the installer whatever view it
    // lands on, which is why GlobalDropTarget can pass a null view.
    const std::string path = getDropFilePath(data.drag, 0);
    if (!path.empty())
        return openFileOrInstallPack(path);
    return NorvaSubController::onDrop(view, data);
}

void GlobalController::updateHoverFromDrag(const CPoint& where)
{
    if (auto* editor = dynamic_cast<NorvaEditor*>(getParentController()))
        editor->updateHoverView(where);
}

void GlobalController::followDrag(const CPoint& where, DragEventData data)
{
    updateHoverFromDrag(where);
    if (auto* editor = dynamic_cast<NorvaEditor*>(getParentController()))
        if (auto* strip =
                dynamic_cast<ModSourceController*>(editor->findOrMakeSubController("ModSourceController"))) {
            // data is this call's own copy, so giving it the frame position leaves the caller's
            // coordinates alone.
            data.pos = where;
            strip->followDraggedSource(data);
        }
}

void GlobalController::onKeyboardEvent(KeyboardEvent& event, CFrame*)
{
    if (event.type != EventType::KeyDown || !event.modifiers.is(ModifierKey::Alt) ||
        !Prefs::instance().getBool(Prefs::Bool::EnableKeyboardShortcuts))
        return;
    const char32_t key = event.character;
    if (key >= U'1' && key <= U'6') {
        // Keys 1 to 6 select upper pages 0 to 5. The browser goes off first for updateMainArea's
        // sake, and the upper page is set before page 0, so that the page branch finds one
        // selected and does not restore the last.
        setUIPlain(layout::kShowPresetBrowserID, 0);
        setUIPlain(layout::kUpperPageID, static_cast<double>(key - U'1'));
        setUIPlain(layout::kPageID, 0);
        updateMainArea();
        event.consumed = true;
    } else if (key == U'9') {
        // A second press leads from page 2 back to page 0.
        setUIPlain(layout::kPageID, plainOf(layout::kPageID) == 2 ? 0 : 2);
        updateMainArea();
        event.consumed = true;
    } else if (key == U'0') {
        if (plainOf(layout::kPageID) != 0) {
            setUIPlain(layout::kShowPresetBrowserID, 1);
            setUIPlain(layout::kPageID, 0);
            setUIPlain(layout::kMainAreaID, 3);
        } else {
            setUIPlain(layout::kShowPresetBrowserID, plainOf(layout::kShowPresetBrowserID) != 0 ? 0 : 1);
        }
        updateMainArea();
        event.consumed = true;
    } else if (key == U'f' && plainOf(layout::kPageID) == 0 && plainOf(layout::kMainAreaID) != 3) {
        const int32_t upper = plainOf(layout::kUpperPageID);
        if (upper == 2 || upper == 3)
            sendTagValue(this, static_cast<int32_t>(layout::kExpandedTopPanelID),
                         plainOf(layout::kExpandedTopPanelID) != 0 ? 0.f : 1.f);
    }
}

// --- Drop targets and the MIDI output animation ------------------------------------------------

GlobalDropTarget::GlobalDropTarget(GlobalController* page, CView* container, SharedPointer<IDropTarget> inner)
    : page_(page), container_(container), inner_(std::move(inner))
{}

bool GlobalDropTarget::isPresetOrPack(const std::string& path)
{
    // The last dot has to come after the last slash: "/a.b/file" has no extension, "/a/Bass.fxp"
    // has "fxp". An empty path fails here too. The comparison below is case-sensitive, so "ZIP" is
    // refused.
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    const std::string extension = path.substr(dot + 1);
    return extension == "zip" || extension == "NorvaPreset" || extension == "NorvaPack" || extension == "fxp";
}

void GlobalDropTarget::followHover(DragEventData data)
{
    if (!page_)
        return;
    // The position arrives relative to the container; localToFrame converts this copy in place,
    // while data keeps the original.
    CPoint where = data.pos;
    if (container_)
        container_->localToFrame(where);
    page_->followDrag(where, data);
}

DragOperation GlobalDropTarget::onDragEnter(DragEventData data)
{
    // Decided once on entry and reused by onDragMove and onDrop, as the dragged items stay the
    // same during a drag. The inner target's answer comes first, and Copy replaces it only where
    // it is None.
    acceptedFile_ = isPresetOrPack(getDropFilePath(data.drag, 0));
    const DragOperation operation = inner_ ? inner_->onDragEnter(data) : DragOperation::None;
    return operation == DragOperation::None && acceptedFile_ ? DragOperation::Copy : operation;
}

DragOperation GlobalDropTarget::onDragMove(DragEventData data)
{
    followHover(data);
    const DragOperation operation = inner_ ? inner_->onDragMove(data) : DragOperation::None;
    return operation == DragOperation::None && acceptedFile_ ? DragOperation::Copy : operation;
}

void GlobalDropTarget::onDragLeave(DragEventData data)
{
    followHover(data);
    if (inner_)
        inner_->onDragLeave(data);
}

bool GlobalDropTarget::onDrop(DragEventData data)
{
    followHover(data);
    // Asks the inner target again at the final position. If it declines an accepted file, it gets
    // a leave call, so that it can end its drag, and the page opens the file. In all other cases
    // the inner target receives the drop.
    const DragOperation inner = inner_ ? inner_->onDragMove(data) : DragOperation::None;
    if (inner == DragOperation::None && acceptedFile_) {
        if (inner_)
            inner_->onDragLeave(data);
        return page_ && page_->onDrop(nullptr, data);
    }
    return inner_ && inner_->onDrop(data);
}

PageSelectorDropTarget::PageSelectorDropTarget(vst3::Parameter* parameter, CControl* selector,
                                               INorvaController* controller)
    : parameter_(parameter), selector_(selector), controller_(controller)
{}

DragOperation PageSelectorDropTarget::onDragMove(DragEventData data)
{
    if (!parameter_ || !selector_)
        return DragOperation::None;
    // Reacts to a dragged modulation source or file and ignores everything else.
    if (getDraggedModSource(data.drag) < 0 && getDropFilePath(data.drag, 0).empty())
        return DragOperation::None;
    const CRect size = selector_->getViewSize();
    if (size.getWidth() <= 0.)
        return DragOperation::None;
    // The top plain value plus one is the number of pages. With 6 pages on a width of 300, an
    // offset of 130 gives floor(2.6) = page 2; the right edge would give 6 and is clamped to 5.
    const int32_t pages = static_cast<int32_t>(std::lround(parameter_->toPlain(1.0))) + 1;
    const int32_t page = std::clamp(
        static_cast<int32_t>(std::floor(pages * (data.pos.x - size.left) / size.getWidth())), 0, pages - 1);
    const double normalized = parameter_->toNormalized(page);
    // Sets the page once on crossing into its segment, not on each move within it.
    if (normalized != parameter_->getNormalized())
        controller_->setParamNormalized(parameter_->getInfo().id, normalized);
    // None in every case: hovering turns the page, but the selector does not offer to take the
    // drop.
    return DragOperation::None;
}

void MidiOutputDisplayAnimation::animationTick(CView*, IdStringPtr, float)
{
    // The data is null when the animation was created without the controller behind norva_; the
    // tick then does nothing.
    if (data_)
        data_->animate();
}
