/*
 * Connects one wavetable oscillator's page to its parameters, its DSP state and the undo history.
 * verifyView() collects the views as they are built and sets them to the current state. From then
 * on animate() polls the shared DSP state, and updateOverview() copies position, warps, table and
 * remap curve into the display on show. Edits travel the other way, as parameter changes or as
 * messages through sender_, which may be null. onParameterChanged() keeps buttons, captions and
 * open editors in line with the parameters.
 */
#include "source/GUI/Osc/WTOscController.h"

#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/ControllerLFOPointModAssignments.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/WarpModes.h"
#include "source/DSP/SoundJsonKeys.h"
#include "source/DSP/Tables/CurveTable.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Osc/WTDisplay2D.h"
#include "source/GUI/Osc/WTDisplay3D.h"
#include "source/GUI/Osc/WTPhaseEdit.h"
#include "source/GUI/Views/DelegatingDropTarget.h"
#include "source/GUI/Views/EditorUtilities.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/Views/WavetableDropTargets.h"
#include "source/Modules/Wavetable/WavetableExport.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace vgui;

namespace {

constexpr const char* kWTModuleLetters = "ABC";
// Drag sources 6 to 15 are the LFOs, so dropLFO() subtracts 6 to get an index from 0 to 9.
constexpr int32_t kFirstLFOSource = 6;
constexpr int32_t kLastLFOSource = 15;
constexpr int32_t kMaxWarpMode = 69;
// The files the overlay takes: audio, the table formats and images.
constexpr const char* kOverlayExtensions[] = {"aif", "aiff",      "flac", "ogg", "wav", "256",
                                              "aws", "awv",       "kri",  "mf2", "pcm", "png",
                                              "raw", "wavetable", "wdf",  "wt",  "xi"};

bool isOverlayFile(const std::string& path)
{
    if (path.empty())
        return false;
    for (const char* extension : kOverlayExtensions)
        if (hasFileExtension(path.c_str(), extension))
            return true;
    return false;
}

// A drag of exactly one file whose extension starts with "png".
bool isSinglePng(IDataPackage* drag)
{
    const auto paths = getDropFilePaths(drag);
    if (paths.size() != 1)
        return false;
    const auto dot = paths[0].rfind('.');
    if (dot == std::string::npos)
        return false;
    // Three characters after the last dot are compared in lower case, so "Photo.PNG" matches. A
    // name ending in a dot yields an empty string here, because substr() accepts a start equal to
    // the length.
    std::string extension = paths[0].substr(dot + 1, 3);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == "png";
}

}  // namespace

WTOscController::WTOscController(IController* parent, INorvaController* controller, int32_t slot,
                                 const UIDescription* description, IRunLoopService* runLoop)
    : WarpOscController<WTOscState>(parent, controller, kOsc_WT, "WTOsc", slot, description, runLoop)
{
    // These tags are listened to without a control of their own, so onParameterChanged() hears of
    // them even when the page has no view for them.
    for (int32_t tag :
         {int32_t(kWarpMenuTag), int32_t(kWarpMenu2Tag), kPhaseMemoryTag, kXfadeModeTag, kOpenPhaseEditTag})
        listenForParamChanges(nullptr, uint32_t(tag), false);
    if (vst3::Parameter* position = parameterForTag(kTablePosUITag))
        position->setPrecision(0);
}

WTOscController::~WTOscController() = default;

// --- The table -----------------------------------------------------------------------------------

const WTOscState* WTOscController::table() const
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const int32_t slot = getModuleIndex();
    if (!shared || slot < 0 || slot >= int32_t(shared->wavetables.size()))
        return nullptr;
    return shared->wavetables[size_t(slot)];
}

WTOscState::DisplayInfo* WTOscController::displayInfo() const
{
    // The user-interface thread is the one reader of the hand-over buffers.
    const WTOscState* state = table();
    // The cast is needed because reading the hand-over buffers is not a const operation. Callers
    // must therefore be on the user-interface thread, even though this method is const.
    return state ? &const_cast<WTOscState*>(state)->displayInfo() : nullptr;
}

bool WTOscController::isContentEmbeddable() const
{
    const auto* info = displayInfo();
    return info && info->canEmbed.load();
}

bool WTOscController::isContentEmbedded() const
{
    const auto* info = displayInfo();
    return info && info->embedded.load();
}

// Custom content is embedded but not marked as embeddable. This decides whether the save button
// shows, and it brings up the save entry in the table menu.
bool WTOscController::isContentCustom() const
{
    const auto* info = displayInfo();
    return info && info->embedded.load() && !info->canEmbed.load();
}

// Embedding needs no file on disk, so it passes at once. Otherwise the table's path must open for
// reading; missing display info counts as a missing file and raises the same alert.
bool WTOscController::checkContentFiles(bool embed)
{
    if (embed)
        return true;
    auto* info = displayInfo();
    if (info && fileOpensForReading(info->path.read()))
        return true;
    controller_->alert("Error", "Some of the %s files no longer exist.", "wavetable");
    return false;
}

// Runs when the save button or the table menu is registered and when the DSP reports "UpdateMenu".
// Without display info the old label stays, but the save button is still updated and hides.
void WTOscController::createContentLabel()
{
    if (auto* info = displayInfo()) {
        const std::string name = info->name.read();
        setContentLabel(name.c_str(), info->labelState.load() != 0);
    }
    if (saveButton_)
        saveButton_->setVisible(isContentCustom());
}

std::string WTOscController::substituteModuleLetter(std::string text) const
{
    const int32_t slot = getModuleIndex();
    // The slot indexes the three letters, so slot 1 turns "Osc ?" into "Osc B". For a slot outside
    // 0 to 2 the question mark stays.
    if (slot >= 0 && slot < 3)
        std::replace(text.begin(), text.end(), '?', kWTModuleLetters[slot]);
    return text;
}

CControl* WTOscController::getSaveButton() const
{
    return saveButton_;
}

CControl* WTOscController::getRemapButton() const
{
    return remapButton_;
}

// --- Views ---------------------------------------------------------------------------------------

CView* WTOscController::verifyView(CView* view, const UIAttributes& attributes,
                                   const UIDescription* description)
{
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t tag = control ? control->getTag() : -1;
    if (tag == kSaveTag && registerView(view, saveButton_))
        createContentLabel();
    if (getViewLabel(attributes) == "WTImport" && registerView(view, importPanel_))
        importPanel_->setVisible(false);
    bool overview = false;
    if (registerView(view, display2D_)) {
        overviewDisplay_ = display2D_;
        overview = true;
    } else if (registerView(view, display3D_)) {
        overviewDisplay_ = display3D_;
        overview = true;
    }
    if (overview) {
        // A new display holds no data yet. These two resets make updateOverview() hand it the
        // remap curve and the table at once, even if neither has changed since the last display
        // was filled.
        remapDirty_ = true;
        shownDisplay_ = nullptr;
        updateOverview();
        view->setDropTarget(makeOwned<DelegatingDropTarget>(this, view));
    }
    // The remap switch's caption is made before the switch and follows it.
    if (getViewLabel(attributes) == "RemapCaption" && registerView(view, remapCaption_))
        remapCaption_->setVisible(remapButton_ && remapButton_->isVisible());
    if (tag == kOpenRemapEditTag && registerView(view, remapButton_)) {
        // Replaying both warp menus through onParameterChanged() gives the new button the right
        // visibility without repeating the remap test here.
        for (int32_t menu : {int32_t(kWarpMenuTag), int32_t(kWarpMenu2Tag)})
            if (vst3::Parameter* parameter = parameterForTag(menu))
                onParameterChanged(menu, parameter->getNormalized(), parameter);
    }
    if (registerView(view, dropOverlay_))
        dropOverlay_->setVisible(false);
    // Rounds to the nearest mode and limits it to 0 to 2, so a plain value of 1.6 gives mode 2.
    const auto phaseMode = int32_t(std::clamp(std::floor(getParamPlainValue(kPhaseMemoryTag) + 0.5), 0., 2.));
    if (tag == kOpenPhaseEditTag && registerView(view, phaseEditButton_))
        phaseEditButton_->setVisible(phaseMode == WTOscState::kPhaseMemoryPerVoice);
    if (getViewLabel(attributes) == "PhaseEditCaption" && registerView(view, phaseEditCaption_))
        phaseEditCaption_->setVisible(phaseMode == WTOscState::kPhaseMemoryPerVoice);
    if (registerView(view, phaseEdit_))
        phaseEdit_->setVisible(getParamPlainValue(kOpenPhaseEditTag) != 0.);
    // The mode menu carries this tag too, so menus are excluded: hiding the menu in mode 0 would
    // leave no way to choose another mode.
    if (tag == kPhaseMemoryTag && !dynamic_cast<COptionMenu*>(view) &&
        registerView(view, phaseMemoryControl_))
        phaseMemoryControl_->setVisible(phaseMode != 0);
    if (tag == kTableMenuTag) {
        if (auto* menu = dynamic_cast<VellAdvancedOptionMenu*>(view)) {
            // When the page brings a different table menu, the old one stops listening before the
            // new one is bound.
            if (contentMenu_ && contentMenu_ != menu)
                stopListeningForParamChanges(contentMenu_, uint32_t(kTableMenuTag), false, false);
            bindContentMenu(menu);
            createContentLabel();
        }
    }
    return WarpOscController<WTOscState>::verifyView(view, attributes, description);
}

void WTOscController::onViewWillDelete(CView* view)
{
    if (view && view == overviewDisplay_) {
        overviewDisplay_ = nullptr;
        // shownDisplay_ must be cleared as well. A later display could be allocated at the same
        // address and would then pass for one that is already filled.
        shownDisplay_ = nullptr;
    }
    WarpOscController<WTOscState>::onViewWillDelete(view);
}

void WTOscController::setVisible(int32_t tag, bool visible)
{
    // Reaches the controls through the parameter's map entry, so all controls bound to the tag
    // change together. phaseMemoryControl_ is left out because onParameterChanged() gives it its
    // own visibility.
    const auto found = getControlMaps().find(getParamIdForTag(tag));
    if (found == getControlMaps().end())
        return;
    for (const auto& [control, own] : found->second->controls)
        if (control && control != phaseMemoryControl_)
            control->setVisible(visible);
}

// --- Edits ---------------------------------------------------------------------------------------

void WTOscController::afterEvent(CControl* control, std::function<void()> function)
{
    CFrame* frame = control ? control->getFrame() : nullptr;
    // The displays use this to change kOverviewTag from within their own event, so the change
    // waits until that event is finished. Without a frame there is nothing to wait for and the
    // function runs at once.
    if (frame)
        frame->doAfterEventProcessing(std::move(function));
    else
        function();
}

// Turns the editor's integer phases into fractions of a cycle: half of kPhaseUnit becomes 0.5. The
// list has one entry per voice and is empty without an editor.
std::vector<double> WTOscController::editorPhases() const
{
    std::vector<double> phases;
    if (phaseEdit_)
        for (int64_t phase : phaseEdit_->startPhases)
            phases.push_back(double(phase) / double(WTPhaseEdit::kPhaseUnit));
    return phases;
}

void WTOscController::sendPhases(const std::vector<double>& phases, bool changeMode) const
{
    if (sender_)
        sender_->sendSetWTStartPhases(getModuleIndex(), phases, changeMode);
}

// Makes one undo step of leaving the per-voice mode. The stored phases are part of it, so undo
// first restores the mode and then sends the phases again.
void WTOscController::leavePerVoice(CControl* control)
{
    vst3::Parameter* parameter = parameterForTag(kPhaseMemoryTag);
    if (!parameter)
        return;
    const vst3::ParamID id = parameter->getInfo().id;
    // Must run before the parameter takes the control's value, since the old mode is read from the
    // parameter and the new one from the control.
    const double before = parameter->getNormalized();
    const double after = control->getValueNormalized();
    INorvaController* controller = controller_;
    const DSPMessageSender* sender = sender_;
    const int32_t slot = getModuleIndex();
    // Without a phase editor the step keeps an empty list.
    std::vector<double> phases = editorPhases();
    performAsOneStep(
        undo_, [controller, id, after] { controller->setParamAndPerformEdit(id, after); },
        [controller, sender, id, before, slot, phases] {
            controller->setParamAndPerformEdit(id, before);
            if (sender)
                sender->sendSetWTStartPhases(slot, phases, true);
        });
}

void WTOscController::valueChanged(CControl* control)
{
    if (!control)
        return;
    const int32_t tag = control->getTag();
    const float v = control->getValue();
    if (tag == kRandomPhaseTag && display2D_)
        display2D_->setRandomPhase(v);
    if (tag == kInitialPhaseTag && display2D_) {
        const auto* own = dynamic_cast<const VellControlBase*>(control);
        if (own && own->getKind() == 0)
            display2D_->setPhase(v);
    }
    // At this point the parameter still holds the old mode, because the control's value is passed
    // on by the base class at the end of this method. leavePerVoice() makes the change itself, so
    // returning here keeps it from being applied twice.
    if (tag == kPhaseMemoryTag && control->getFrame() &&
        int32_t(std::floor(getParamPlainValue(kPhaseMemoryTag) + 0.5)) == WTOscState::kPhaseMemoryPerVoice) {
        leavePerVoice(control);
        return;
    }
    // A non-zero value is the press; the release with 0 saves nothing.
    if (tag == kSaveTag && v != 0.f)
        saveTable(control->getFrame());
    if (display2D_ && control == display2D_) {
        setParamPlainValue(kOpenRemapEditTag, 0.);
        // Values between 0.65 and 0.67 close the remap editor but do not switch the overview.
        // Other values, such as 1, set kOverviewTag to 1, and a click on the 3-D display sets it
        // back to 0.
        if (!(v > 0.65f && v < 0.67f))
            afterEvent(control, [this] { setParamPlainValue(kOverviewTag, 1.); });
    }
    if (display3D_ && control == display3D_) {
        setParamPlainValue(kOpenRemapEditTag, 0.);
        afterEvent(control, [this] { setParamPlainValue(kOverviewTag, 0.); });
    }
    if (phaseEdit_ && control == phaseEdit_) {
        // Each movement in the phase editor goes to the DSP at once, without a change of mode. The
        // undo step follows in controlEndEdit(), and the base class is not involved.
        sendPhases(editorPhases(), false);
        return;
    }
    // Acts on the release. By the time kEditorPageId becomes 1, kFocusOscId already holds this
    // slot.
    if (tag == kOpenEditorTag && v == 0.f) {
        setParamPlainValue(kOpenRemapEditTag, 0.);
        setParamPlainValue(int32_t(kFocusOscId), getModuleIndex());
        setParamPlainValue(int32_t(kEditorPageId), 1.);
    }
    WarpOscController<WTOscState>::valueChanged(control);
}

void WTOscController::controlBeginEdit(CControl* control)
{
    if (!control)
        return;
    const int32_t tag = control->getTag();
    // While either phase control is held, the 2-D display is given the current phase and random
    // range; controlEndEdit() takes the phase away again.
    if ((tag == kInitialPhaseTag || tag == kRandomPhaseTag) && display2D_) {
        const auto* own = dynamic_cast<const VellControlBase*>(control);
        if (tag == kRandomPhaseTag || (own && own->getKind() == 0))
            display2D_->setPhase(
                parameterForTag(kInitialPhaseTag) ? parameterForTag(kInitialPhaseTag)->getNormalized() : 0.);
        display2D_->setRandomPhase(
            parameterForTag(kRandomPhaseTag) ? parameterForTag(kRandomPhaseTag)->getNormalized() : 0.);
    }
    // controlEndEdit() returns early for the same tag. The two must agree, or the base class would
    // see an edit begin without an end, or end without a beginning.
    if (tag == kPhaseMemoryTag)
        return;
    // Kept as the undo value, since the phases change in the editor and in the DSP during the
    // drag.
    if (phaseEdit_ && control == phaseEdit_)
        phasesBeforeEdit_ = editorPhases();
    WarpOscController<WTOscState>::controlBeginEdit(control);
}

void WTOscController::controlEndEdit(CControl* control)
{
    if (!control)
        return;
    const int32_t tag = control->getTag();
    if ((tag == kInitialPhaseTag || tag == kRandomPhaseTag) && display2D_)
        display2D_->setPhase(-0.01);
    if (tag == kPhaseMemoryTag)
        return;
    // An empty list means that no edit began here or that there are no voices, and then no step is
    // added.
    if (phaseEdit_ && control == phaseEdit_ && !phasesBeforeEdit_.empty()) {
        const DSPMessageSender* sender = sender_;
        const int32_t slot = getModuleIndex();
        const std::vector<double> after = editorPhases();
        const std::vector<double> before = std::move(phasesBeforeEdit_);
        // A moved-from vector has no guaranteed content, so it is cleared explicitly; the test
        // above relies on it being empty.
        phasesBeforeEdit_.clear();
        if (undo_)
            undo_->addLambdaAction(
                [sender, slot, after] {
                    if (sender)
                        sender->sendSetWTStartPhases(slot, after, false);
                },
                [sender, slot, before] {
                    if (sender)
                        sender->sendSetWTStartPhases(slot, before, false);
                });
    }
    WarpOscController<WTOscState>::controlEndEdit(control);
}

int32_t WTOscController::warpMode(int32_t menuTag)
{
    const double plain = getParamPlainValue(menuTag);
    // NaN would pass through the clamp, and converting it to an integer is undefined, so it is
    // caught first. Finite values round to the nearest mode: 3.6 gives 4, and anything above 69
    // gives 69.
    if (!std::isfinite(plain))
        return 0;
    return int32_t(std::clamp(std::trunc(plain + 0.5), 0., double(kMaxWarpMode)));
}

void WTOscController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const vst3::ParamID id = parameter ? parameter->getInfo().id : vst3::ParamID(-1);
    // The unison settings and the phase editor exclude each other: opening one closes the other.
    // Both sides react to non-zero values alone, so the 0 written here does not come back as
    // another change.
    if (normalized != 0. && id == getUnisonSettingsParamId())
        setParamPlainValue(kOpenPhaseEditTag, 0.);
    if (id == getParamIdForTag(kWarpMenuTag) || id == getParamIdForTag(kWarpMenu2Tag)) {
        // Both menus are read whichever one changed, since a remap mode in either of them is
        // enough to keep the button.
        const int32_t mode1 = warpMode(kWarpMenuTag);
        const int32_t mode2 = warpMode(kWarpMenu2Tag);
        const auto isRemap = [](int32_t mode) { return mode >= warp::kRemap_1 && mode <= warp::kRemap_4; };
        const bool remap = isRemap(mode1) || isRemap(mode2);
        if (remapButton_)
            remapButton_->setVisible(remap);
        if (remapCaption_)
            remapCaption_->setVisible(remap);
        // A remap mode asks for a fresh copy of the curve at the next update. Without one there is
        // nothing to edit, so the remap editor is closed.
        if (remap)
            remapDirty_ = true;
        else
            setParamPlainValue(kOpenRemapEditTag, 0.);
    }
    if (id == getParamIdForTag(kOpenPhaseEditTag)) {
        if (normalized != 0.)
            setParamPlainValue(int32_t(getUnisonSettingsParamId()), 0.);
        if (phaseEdit_)
            phaseEdit_->setVisible(normalized != 0.);
    }
    if (id == getParamIdForTag(kPhaseMemoryTag)) {
        const double plain = getParamPlainValue(kPhaseMemoryTag);
        // A non-finite value counts as mode 0, because it must not reach the integer conversion.
        const auto mode = int32_t(std::clamp(std::floor((std::isfinite(plain) ? plain : 0.) + 0.5), 0., 2.));
        if (phaseEditButton_)
            phaseEditButton_->setVisible(mode == WTOscState::kPhaseMemoryPerVoice);
        if (phaseEditCaption_)
            phaseEditCaption_->setVisible(mode == WTOscState::kPhaseMemoryPerVoice);
        // The phase editor belongs to the per-voice mode, so leaving that mode closes it through
        // its parameter, which in turn hides the view.
        if (phaseEdit_ && mode != WTOscState::kPhaseMemoryPerVoice)
            setParamPlainValue(kOpenPhaseEditTag, 0.);
        // Mode 0 shows the initial and random phase controls; the other modes show
        // phaseMemoryControl_ instead.
        setVisible(kInitialPhaseTag, mode == 0);
        setVisible(kRandomPhaseTag, mode == 0);
        if (phaseMemoryControl_)
            phaseMemoryControl_->setVisible(mode != 0);
    }
    WarpOscController<WTOscState>::onParameterChanged(tag, normalized, parameter);
}

// --- Messages and the overview -------------------------------------------------------------------

void WTOscController::notify(const VstMessage& message)
{
    WarpOscController<WTOscState>::notify(message);
    if (!message.isID("WTOsc"))
        return;
    int64_t flag = 0;
    if (message.getInt("UpdateMenu", flag) && flag != 0)
        createContentLabel();
    flag = 0;
    // Only a mark is set here; the curve is copied by the next updateOverview(), so several
    // messages before it cost one copy.
    if (message.getInt("UpdateRemap", flag) && flag != 0)
        remapDirty_ = true;
}

void WTOscController::animate()
{
    // While the user drags in the editor, the DSP's stored phases must not overwrite the values
    // being edited.
    if (phaseEdit_ && !phaseEdit_->isEditing()) {
        const WTOscState* state = table();
        const double unison = getParamPlainValue(
            int32_t(controller_->getParamIDFor("Oscillator", getModuleIndex(), kOscUnisonIndex)));
        const int32_t voices = std::isfinite(unison) ? std::clamp(int32_t(unison), 0, 64) : 0;
        // Voices beyond the stored phases stay at 0. The others are limited to kPhaseUnit - 1, so
        // editorPhases() yields fractions below 1.
        std::vector<int64_t> phases(size_t(voices), 0);
        if (state)
            for (int32_t i = 0; i < std::min(voices, int32_t(WTOscState::kNumStoredPhases)); ++i)
                phases[size_t(i)] =
                    std::clamp<int64_t>(state->storedPhase(i), 0, WTPhaseEdit::kPhaseUnit - 1);
        // The editor is redrawn when something differs, not on each tick.
        if (voices != phaseEdit_->voiceCount || phases != phaseEdit_->startPhases) {
            phaseEdit_->voiceCount = voices;
            phaseEdit_->startPhases = std::move(phases);
            phaseEdit_->invalid();
        }
    }
    if (overviewDisplay_)
        updateOverview();
    WarpOscController<WTOscState>::animate();
}

void WTOscController::updateOverview()
{
    WTDisplay* display = overviewDisplay_;
    if (!display)
        return;
    const int32_t mode1 = warpMode(kWarpMenuTag);
    const int32_t mode2 = warpMode(kWarpMenu2Tag);
    const double position = getModulatedValue(kTablePosTag);
    const auto* info = displayInfo();
    const int32_t frames = info ? info->numFrames.load() : 0;
    // The factor just below 1 keeps a position of 1 inside the table: with 4 frames it gives
    // 3.999996 and so frame 3. A position of 0.5 gives 1.999998 and so frame 1.
    const double scaled = std::floor(std::abs(position) * 0.999999 * frames);
    // An empty table or a non-finite position gives frame 0. dropLFO() later writes into the frame
    // stored here.
    currentFrame_ =
        std::isfinite(scaled) ? int32_t(std::clamp(scaled, 0., double(std::max(frames - 1, 0)))) : 0;
    if (vst3::Parameter* shown = parameterForTag(kTablePosUITag))
        shown->setNormalized(currentFrame_ / 255.);

    display->setTablePosition(position, frames);
    // Stores a value and asks for a redraw when it differs, so an idle page does not repaint on
    // each tick.
    const auto store = [display](auto& field, auto value) {
        if (field != value) {
            field = value;
            display->invalid();
        }
    };
    store(display->warpAmount1, float(getModulatedValue(kWarpTag)));
    store(display->warpAmount2, float(getModulatedValue(kWarp2Tag)));
    store(display->warpMode1, mode1);
    store(display->warpMode2, mode2);
    store(display->syncWindow1, float(getModulatedValue(kWarpVarTag)));
    store(display->syncWindow2, float(getModulatedValue(kWarpVar2Tag)));
    store(display->interpolate, getParamPlainValue(kXfadeModeTag) != 0.);
    store(display->interpolationAmount, 1.);

    const WTOscState* state = table();
    if (!state)
        return;
    const WavetableFrames& frameStore = state->table();
    const int32_t count = std::clamp(frameStore.frameCount(), 0, WTDisplay::kMaxFrames);
    const auto flags = frameStore.interpolatedMarks();
    // The 2-D view follows the position; the 3-D view keeps its copy until the table changes.
    const bool changed = display != shownDisplay_ || state->tableVersion() != shownVersion_ ||
                         count != shownFrames_ || flags != shownFlags_;
    if (changed || display == display2D_) {
        // All frames are handed over as one span from frame 0 on. With an empty table nothing is
        // sent, but the state is still recorded, so the same empty table does not count as a
        // change next time.
        if (count > 0)
            display->setTableData(
                std::span<const float>(frameStore.frame(0), size_t(count) * WTDisplay::kFrameSize), flags);
        shownDisplay_ = display;
        shownVersion_ = state->tableVersion();
        shownFrames_ = count;
        shownFlags_ = flags;
    }
    // The mark stays set until the DSP has a curve to offer, so a request made too early is not
    // lost.
    if (remapDirty_ && state->remapTable()) {
        display->setRemapTable(std::span<const float>(state->remapTable(), WTOscState::kRemapTableSize));
        display->invalid();
        remapDirty_ = false;
    }
}

// --- Menus ---------------------------------------------------------------------------------------

void WTOscController::saveTable(CFrame* frame)
{
    WavetableFrameSelection none{};
    controller_->runWavetableSaveSelector(NorvaController::kExportAll32Bit, getModuleIndex(), none, frame);
}

void WTOscController::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (menu && menu == contentMenu_) {
        // The menu is refilled on each opening, because its entries depend on the table loaded at
        // that moment.
        menu->removeAllEntry();
        const auto* info = displayInfo();
        const std::string path =
            info ? const_cast<WTOscState::DisplayInfo*>(info)->path.read() : std::string();
        onFileMenuPrePopup(path);
        const std::string presets = Prefs::instance().getString(Prefs::Text::NorvaPresetsPath);
        // The table counts as a preset when its path begins with the presets folder. An unset
        // folder matches nothing, so the save entry is then offered.
        const bool inPresets = !presets.empty() && path.compare(0, presets.size(), presets) == 0;
        if (isContentCustom() || !inPresets) {
            if (!isContentEmbeddable())
                menu->addSeparator();
            CFrame* frame = menu->getFrame();
            menu->addEntry(new LambdaMenuItem("Save Table...", [this, frame] { saveTable(frame); }));
        }
    }
    WarpOscController<WTOscState>::onOptionMenuPrePopup(menu);
}

COptionMenu* WTOscController::createContextMenu(CView* view, const CPoint& where, const CButtonState& buttons)
{
    COptionMenu* menu = WarpOscController<WTOscState>::createContextMenu(view, where, buttons);
    auto* control = dynamic_cast<CControl*>(view);
    if (!menu || !control)
        return menu;
    if (control->getTag() == kTablePosTag)
        addToggleMenuItem(menu, "Smooth Interpolation", kXfadeModeTag, 1, nullptr);
    // The two phase switches appear while the kN1CompatibilityId parameter is off, that is, below
    // 0.5.
    if (control->getTag() == kInitialPhaseTag && controller_->getParamNormalized(kN1CompatibilityId) < 0.5) {
        addToggleMenuItem(menu, "Wrap Phase", kWrapPhaseTag, 1, nullptr);
        addToggleMenuItem(menu, "Phase Legato", kPhaseLegatoTag, 2, nullptr);
    }
    return menu;
}

// --- Drags and drops -----------------------------------------------------------------------------

void WTOscController::onFileDragEnter(IDataPackage* drag)
{
    // A single PNG does not bring up the import panel; it can still be dropped on the overlay,
    // whose list of extensions includes it.
    if (importPanel_ && !isSinglePng(drag))
        importPanel_->setVisible(true);
}

void WTOscController::onFileDragLeave()
{
    if (importPanel_)
        importPanel_->setVisible(false);
    if (dropOverlay_)
        dropOverlay_->setVisible(false);
}

bool WTOscController::isOverview(const CView* view) const
{
    return view && view == overviewDisplay_;
}

// The Alt key must be held: without it a dragged LFO is not taken as a wave to be drawn into the
// table.
bool WTOscController::dropsLFO(DragEventData data) const
{
    const int32_t source = getDraggedModSource(data.drag);
    return source >= kFirstLFOSource && source <= kLastLFOSource && data.modifiers.is(ModifierKey::Alt);
}

DragOperation WTOscController::dragOperationFor(CView* view, DragEventData data)
{
    if (isOverview(view))
        return dropsLFO(data) ? DragOperation::Copy : DragOperation::None;
    return lastDragOperation_;
}

DragOperation WTOscController::onDragEnter(CView* view, DragEventData data)
{
    DragOperation answer;
    // A source of -1 means the drag carries no modulation source, so it is examined for files.
    if (isOverview(view) && getDraggedModSource(data.drag) == -1) {
        const auto paths = getDropFilePaths(data.drag);
        // The test for an empty list is needed because all_of() is true for one. One unsuitable
        // file keeps the overlay hidden.
        if (dropOverlay_ && !paths.empty() && std::all_of(paths.begin(), paths.end(), isOverlayFile))
            dropOverlay_->setVisible(true);
        // The display itself refuses files; they are taken by the overlay that has just come up,
        // through dropFilesOnOverlay().
        answer = DragOperation::None;
    } else if (isOverview(view) && dropsLFO(data)) {
        answer = DragOperation::Copy;
    } else if (isOverview(view)) {
        answer = DragOperation::None;
    } else {
        answer = WarpOscController<WTOscState>::onDragEnter(view, data);
    }
    lastDragOperation_ = answer;
    return answer;
}

DragOperation WTOscController::onDragMove(CView* view, DragEventData data)
{
    if (isOverview(view))
        return dragOperationFor(view, data);
    return WarpOscController<WTOscState>::onDragMove(view, data);
}

void WTOscController::onDragLeave(CView* view, DragEventData data)
{
    // Leaving the display does not hide the overlay, so the drag can move on to it.
    if (view && view == dropOverlay_)
        dropOverlay_->setVisible(false);
    WarpOscController<WTOscState>::onDragLeave(view, data);
}

// Writes an LFO's curve into the current frame as one cycle, either rendered here or, when its
// points are modulated, by the DSP.
void WTOscController::dropLFO(int32_t source)
{
    if (!sender_)
        return;
    const int32_t slot = getModuleIndex();
    const int32_t lfo = source - kFirstLFOSource;
    // Sent ahead of both ways of writing, so the table's undo state is made before the frame
    // changes.
    sender_->sendProcessWTMakeUndo(slot, true);
    bool pointsModulated = false;
    if (norva_)
        if (const auto* assignments = norva_->getLFOPointModAssignments())
            for (const auto& entry : assignments->entries())
                pointsModulated = pointsModulated || (entry.values[soundjson::kPointModLfo] == lfo &&
                                                      entry.values[soundjson::kPointModType] == 0);
    if (pointsModulated) {
        // The stored curve does not contain the modulation of its points, so rendering it here
        // would give a different shape.
        sender_->sendOfflineRenderLFO(slot, lfo);
        return;
    }
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const LFOState* state = shared ? shared->lfoModules[size_t(lfo)] : nullptr;
    if (!state)
        return;
    const LFOCurveData& curve = state->curve;
    std::array<float, WTDisplay::kFrameSize> frame{};
    // The count is kept from 1 to kMaxCurvePoints - 1, whatever the state holds.
    const int32_t segments = std::clamp(curve.numPoints, 1, int32_t(kMaxCurvePoints) - 1);
    renderCurveToTable(frame.data(), WTDisplay::kFrameSize, curve.xVals, curve.yVals, curve.curveVals,
                       segments);
    for (float& y : frame)
        y = y * 2.f - 1.f;
    sender_->sendProcessWTBuffer(1, slot, currentFrame_, frame);
}

bool WTOscController::dropFilesOnOverlay(DragEventData data)
{
    dropOverlay_->setVisible(false);
    const int32_t zone = getImportDropZone(dropOverlay_, data.pos);
    const auto paths = getDropFilePaths(data.drag);
    if (paths.empty())
        return false;
    // One file of an unknown kind refuses the whole drop before anything has been sent.
    for (const auto& path : paths)
        if (path.empty() || classifyWavetableFile(path) == 0)
            return false;
    const DSPMessageSender* sender = sender_;
    const int32_t slot = getModuleIndex();
    if (paths.size() >= 2) {
        // The work runs later, so the lambda holds copies of the paths and does not touch the drag
        // data.
        showLoadingThenRun([sender, slot, paths] {
            if (!sender)
                return;
            // Several files rely on the table's own undo state, made before the reset, instead of
            // a step on the undo history.
            sender->sendProcessWTMakeUndo(slot, true);
            sender->sendPerformWTEditAction(kResetToOneFrame, slot, 0.f, nullptr);
            // The frames are made first: each one is a copy inserted after the table's current
            // frame, so that loading file i into frame i keeps the drop order wherever that is.
            const size_t count = std::min(paths.size(), size_t(WTDisplay::kMaxFrames));
            // The reset leaves one frame, so three files need two more and then fill frames 0 to
            // 2. Files beyond kMaxFrames are ignored.
            for (size_t i = 1; i < count; ++i)
                sender->sendPerformWTEditAction(kAppendFrame, slot, 0.f, nullptr);
            for (size_t i = 0; i < count; ++i)
                sender->sendLoadTable(kOsc_WT, slot, paths[i].c_str(), kSingleTableLoad, true, false, true,
                                      true, int32_t(i));
        });
        return true;
    }
    const std::string path = paths[0];
    showLoadingThenRun([this, sender, slot, path, zone] {
        // makeUndoLambda() is an argument, so it runs before the step is performed and captures
        // the state before the load. The drop zone is passed on as the load type.
        performAsOneStep(
            undo_,
            [sender, slot, path, zone] {
                if (sender)
                    sender->sendLoadTable(kOsc_WT, slot, path.c_str(), zone, true, false, true, true, -1);
            },
            makeUndoLambda());
    });
    return true;
}

bool WTOscController::dropOnImportPanel(DragEventData data)
{
    const std::string path = getDropFilePath(data.drag, 0);
    // The hovered field is read while the panel is still visible, before hiding it can affect the
    // hover state.
    const int32_t code = importPanel_->getHoveredCode();
    importPanel_->setVisible(false);
    if (path.empty())
        return false;
    INorvaController* controller = controller_;
    const DSPMessageSender* sender = sender_;
    const int32_t slot = getModuleIndex();
    const vst3::ParamID enable = getEnableId();
    const vst3::ParamID typeId = controller->getParamIDFor("Oscillator", slot, kOscTypeIndex);
    showLoadingThenRun([this, controller, sender, slot, path, code, enable, typeId] {
        const auto setPlain = [controller](vst3::ParamID id, double plain) {
            controller->setParamAndPerformEdit(id, controller->plainParamToNormalized(id, plain));
        };
        // Codes below 100 are load types for this wavetable oscillator. The others change the
        // oscillator's type: 101 to granular, 102 to spectral and the rest to sample.
        if (code < 100) {
            const int32_t loadType = code;
            performAsOneStep(
                undo_,
                [controller, sender, slot, path, loadType, enable, setPlain] {
                    if (sender)
                        sender->sendLoadTable(kOsc_WT, slot, path.c_str(), loadType, true, false, true, true,
                                              -1);
                    setPlain(enable, 1.);
                },
                makeUndoLambda());
            return;
        }
        const int32_t type = code == 101 ? kOsc_Granular : code == 102 ? kOsc_Spectral : kOsc_Sample;
        // Both restore lambdas are made before the step, while the old type and its modulations
        // are still in place. The matrix lambda covers all kNumModSlots slots.
        auto page = makeUndoLambda();
        std::vector<int32_t> slots(kNumModSlots);
        for (int32_t i = 0; i < kNumModSlots; ++i)
            slots[size_t(i)] = i;
        auto matrix = makeModMatrixRestoreLambda(controller, sender, slots);
        performAsOneStep(
            undo_,
            [controller, sender, slot, path, type, enable, typeId, setPlain] {
                // The type changes first, so the slot already has its new kind when the load is
                // sent; enabling the oscillator comes last.
                setPlain(typeId, type);
                if (sender)
                    sender->sendLoadTable(type, slot, path.c_str(), 0, true, false, true, true, -1);
                setPlain(enable, 1.);
            },
            [page, matrix] {
                // Undo runs in this order so that the modulation slots are restored after the page
                // and not overwritten by it.
                page();
                matrix();
            });
    });
    return true;
}

bool WTOscController::onDrop(CView* view, DragEventData data)
{
    // An LFO on the display is handled first, then the overlay and the import panel. Other drops,
    // including files let go on the display itself, go to the base class.
    if (isOverview(view) && dropsLFO(data)) {
        dropLFO(getDraggedModSource(data.drag));
        showModSourceTab(data);
        return true;
    }
    if (view && view == dropOverlay_)
        return dropFilesOnOverlay(data);
    if (view && view == importPanel_)
        return dropOnImportPanel(data);
    return WarpOscController<WTOscState>::onDrop(view, data);
}
