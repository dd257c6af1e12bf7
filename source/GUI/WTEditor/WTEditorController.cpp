/*
 * Runs the wavetable editor page for one focused oscillator, showing the table set shared by the
 * DSP and turning gestures on the page into messages to the processor. Data comes in through
 * animate(), which compares the set's version and the modulated table position with what was last
 * shown and redraws on a difference. Edits go out through valueChanged(), evaluateTextBox() and
 * onDrop(), which send actions for focusOsc_ and do not touch the shared tables themselves. The
 * two directions meet in lastTableSetVersion_ and shownTableCount_: setting them to -1 makes the
 * next animation tick read everything again. Views can be created and deleted at any moment, so
 * verifyView() replays the current values into new ones and the other methods test their view
 * pointers before use.
 */
#include "source/GUI/WTEditor/WTEditorController.h"

#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/FX/QMEQMulti.h"
#include "source/GUI/Osc/WTDisplay2D.h"
#include "source/GUI/Osc/WaveformThumb.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/DelegatingDropTarget.h"
#include "source/GUI/Views/DraggableParamDisplays.h"
#include "source/GUI/Views/FileDropTarget.h"
#include "source/GUI/Views/NorvaScrollView.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellButtons.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VellSwitches.h"
#include "source/GUI/Views/VellTextLabel.h"
#include "source/GUI/Views/WavetableDropTargets.h"
#include "source/GUI/WTEditor/FormulaMessageTarget.h"
#include "source/GUI/WTEditor/SpeechEntry.h"
#include "source/GUI/WTEditor/ProcessMenus.h"
#include "source/GUI/WTEditor/SplitLengthEntry.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/ProxyParameter.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// Base of the id range that tablePosId() divides into blocks of 1000 ids, one block for each
// oscillator.
constexpr vst3::ParamID kFirstWTOscParamId = 200000000;
// Serves both as the wheel's parameter id and as the index sent with the assignment message.
constexpr int32_t kModWheelIndex = 8;
constexpr const char* kEnterFormula = "(enter formula)";
constexpr const char* kTextTooLong = "text too long! past char limit.";
// evaluateTextBox() refuses an entry of this many bytes or more, so the longest one accepted has
// 2047.
constexpr size_t kMaxTextEntryBytes = 2048;
// The files a drop on the waveform takes: audio first, then the table formats
// and images.
constexpr const char* kWaveformDropExtensions[] = {"aif", "aiff",      "flac", "ogg", "wav", "256",
                                                   "aws", "awv",       "kri",  "mf2", "pcm", "png",
                                                   "raw", "wavetable", "wdf",  "wt",  "xi"};

// Decides by extension alone whether a dragged file is accepted over the waveform. onDrop() asks
// classifyWavetableFile() instead, so a change to the accepted formats has to keep the two in
// step.
bool isWaveformDropFile(const std::string& path)
{
    if (path.empty())
        return false;
    return std::any_of(std::begin(kWaveformDropExtensions), std::end(kWaveformDropExtensions),
                       [&path](const char* extension) { return hasFileExtension(path.c_str(), extension); });
}

}  // namespace

WTEditorController::WTEditorController(IController* parent, INorvaController* controller,
                                       const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop)
{
    for (Param param : {kUIParamFFTZoomWidth, kUIParamShapeDrawSel, kUIParamGridSizeX, kUIParamGridSizeY,
                        kUIParamMirror, kUIParamFocusOsc})
        listenForParamChanges(nullptr, uint32_t(idOf(param)), true);
    // The member is set directly rather than through setFocus(), so a later notification for the
    // same oscillator counts as unchanged and does not add a second listener for its table
    // position.
    focusOsc_ = int32_t(std::lround(getParamPlainValue(idOf(kUIParamFocusOsc))));
    if (focusOsc_ >= 0)
        listenForParamChanges(nullptr, tablePosId(focusOsc_), true);
}

WTEditorController::~WTEditorController()
{
    // The mod wheel goes back to the "Global" module's wheel.
    auto* proxy = dynamic_cast<ProxyParameter*>(controller_->getParameterObject(kModWheelProxyParamID));
    auto* wheel =
        dynamic_cast<NorvaParameter*>(controller_->getParameterObject(vst3::ParamID(kModWheelIndex)));
    // The proxy points elsewhere once retargetModWheel() has run. If it is already on the wheel,
    // neither the parameter nor the processor needs a message.
    if (proxy && wheel && proxy->getTarget() != wheel) {
        proxy->setTarget(wheel);
        proxy->updateInfo();
        // The processor keeps its own assignment, so it is told as well and receives the wheel's
        // present value along with it.
        if (sender_)
            sender_->sendAutomatableParamAssign("Global", 0, int32_t(kModWheelProxyParamID), kModWheelIndex,
                                                float(wheel->getNormalized()));
    }
}

// --- The table ----------------------------------------------------------------------------------

const WTOscState* WTEditorController::focusedTable() const
{
    // Null stands for missing shared data, no focus, or an index past the end of the list. Callers
    // test the result before reading frames from it.
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    if (!shared || focusOsc_ < 0 || focusOsc_ >= int32_t(shared->wavetables.size()))
        return nullptr;
    return shared->wavetables[size_t(focusOsc_)];
}

// Oscillator 2, for example, gives 200000000 + 2000 + kTablePosIndex. The index is cast to an
// unsigned id, so a negative one would wrap round; callers check or clamp the focus first.
vst3::ParamID WTEditorController::tablePosId(int32_t osc) const
{
    return kFirstWTOscParamId + vst3::ParamID(osc) * 1000 + kTablePosIndex;
}

// A type whose plain value rounds to 0 is a wavetable oscillator. A missing type parameter counts
// as not being one.
bool WTEditorController::isWavetableOsc(int32_t osc)
{
    const vst3::ParamID id = controller_->getParamIDFor("Oscillator", osc, kOscTypeIndex);
    vst3::Parameter* type = controller_->getParameterObject(id);
    return type && std::lround(type->toPlain(type->getNormalized())) == 0;
}

// Turns the table position into a zero-based frame index within the given count. The result 0 also
// covers an empty set and a missing parameter, so it does not prove that a table exists; callers
// settle the count beforehand.
int32_t WTEditorController::tableIndexFor(int32_t tableCount)
{
    if (tableCount < 1 || !controller_->getParameterObject(tablePosId(focusOsc_)))
        return 0;
    // The parameter's value, plus the modulation the processor publishes while voices sound.
    const double position = controller_->getModulatedParamValue(tablePosId(focusOsc_), false);
    return std::clamp(WavetableFrames::currentFrame(position, tableCount), 0, tableCount - 1);
}

double WTEditorController::gridPlain(Param param)
{
    return getParamPlainValue(idOf(param));
}

// Sends one edit action for the focused oscillator and silently does nothing without a sender or a
// focus. With withSelection the current selection travels along as a fixed-size byte record.
void WTEditorController::sendEdit(int32_t action, float value, bool withSelection) const
{
    if (!sender_ || focusOsc_ < 0)
        return;
    if (!withSelection) {
        sender_->sendPerformWTEditAction(action, focusOsc_, value, nullptr);
        return;
    }
    // The record is a view of these bytes, so the local has to stay alive until the send has
    // returned.
    const auto bytes = selection();
    const RecordBytes<record_size::kWTEditorSelection> record = std::as_bytes(std::span(bytes));
    sender_->sendPerformWTEditAction(action, focusOsc_, value, &record);
}

// --- Animation ----------------------------------------------------------------------------------

void WTEditorController::animate()
{
    const WTOscState* table = focusOsc_ >= 0 ? focusedTable() : nullptr;
    if (!table)
        return;
    showTableName(*table);
    const int32_t count = std::min(table->frameCount(), kMaxTables);
    if (count < 1)
        return;
    // The version is read before the frame data. If the set changes during the reading below, the
    // next tick sees a different version and reads again.
    const int32_t version = table->tableVersion();
    const int32_t current = tableIndexFor(count);
    bool reread = current != currentTable_;
    if (version != lastTableSetVersion_) {
        // A count of -1 matches no real set, so the thumbnail strip cannot take its stored count
        // for current.
        shownTableCount_ = -1;
        lastTableSetVersion_ = version;
        reread = true;
    }
    if (reread) {
        currentTable_ = current;
        const float* frame = table->table().frame(current);
        // A waveform being drawn on is left alone, otherwise the table from the processor would
        // overwrite the stroke under the mouse.
        if (waveView_ && !waveView_->isEditing())
            waveView_->setFrame(frame);
        // The bars follow the waveform only while that link is switched on. During a spectrum edit
        // they are the source of the change, and analysing the frame would replace them with its
        // result.
        if (!sendingSpectrumEdit_ && getParamPlainValue(idOf(kUIParamWaveToFFT)) != 0.)
            analyseSpectrum(frame);
    }
    stripTick(*table, count, current);
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    // From here on a negative number means that nothing is being recorded, whether the capture
    // object is absent or idle.
    const int32_t recording = shared && shared->inputCapture ? shared->inputCapture->displayedFrame() : -1;
    if (captureLabel_) {
        captureLabel_->setVisible(recording >= 0);
        if (recording >= 0) {
            // The fixed text takes 20 characters and an int at most 11 more, so the buffer holds
            // any frame number.
            char text[40];
            std::snprintf(text, sizeof(text), "Recording to frame: %2i", recording);
            captureLabel_->setText(text);
        }
    }
    // With no frame being recorded the capture switch is put back to off. The test for a non-zero
    // value avoids writing the parameter again on each tick.
    if (recording < 0 && getParamPlainValue(idOf(kUIParamCaptureInput)) != 0.)
        setParamPlainValue(idOf(kUIParamCaptureInput), 0.);
}

// This runs on every animation tick that finds a table, so the menu is redrawn only when the name
// differs from the one last shown.
void WTEditorController::showTableName(const WTOscState& table)
{
    if (!tableMenu_)
        return;
    // The user-interface thread is the one reader of the hand-over buffers.
    std::string name = const_cast<WTOscState&>(table).displayInfo().name.read();
    // After this the name cannot be empty. That is why clearing shownTableName_ is enough to make
    // a newly created menu receive its text.
    if (name.empty())
        name = "-";
    if (name == shownTableName_)
        return;
    shownTableName_ = name;
    tableMenu_->setDisplayText(name);
    tableMenu_->invalid();
}

// --- Views --------------------------------------------------------------------------------------

CView* WTEditorController::verifyView(CView* view, const UIAttributes& attributes,
                                      const UIDescription* description)
{
    // Views that are not controls get the tag -1 and match by type or label. Each recognised view
    // is stored in its member and then brought up to date, because the parameters and tables may
    // have changed before it existed.
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t tag = control ? control->getTag() : -1;
    // The instrument has no audio input to capture: its capture controls are left out.
    if ((tag == idOf(kUIParamCaptureInput) || tag == idOf(kUIParamCaptureCurrentTable)) && context_ &&
        !context_->isFX)
        return new CView(CRect());
    // Both spectrum displays share one class; the tag or the view's own phase flag tells them
    // apart. The flag is then set in either case, so that later code can rely on it.
    if (auto* bars = dynamic_cast<QMEQMulti*>(view)) {
        if (tag == idOf(kUIParamWaveformFFTPhasesEdit) || bars->getIsPhaseDisplay()) {
            registerView(view, fftPhaseView_);
            bars->setIsPhaseDisplay(true);
        } else {
            registerView(view, fftMagnitudeView_);
        }
        // New bars hold no analysis yet, and an outdated version makes the next tick supply one.
        lastTableSetVersion_ = -1;
    } else if (registerView(view, dropZone_)) {
        dropZone_->setVisible(false);
    } else if (registerView(view, waveView_)) {
        waveView_->setIsTiny(false);
        view->setDropTarget(makeOwned<DelegatingDropTarget>(this, view));
        lastTableSetVersion_ = -1;
        // The replay goes through onParameterChanged() so that a new waveform view gets its grid,
        // mirror and brush by the same path as a later change.
        for (Param param : {kUIParamGridSizeX, kUIParamGridSizeY, kUIParamMirror, kUIParamShapeDrawSel})
            if (vst3::Parameter* parameter = controller_->getParameterObject(idOf(param)))
                onParameterChanged(idOf(param), parameter->getNormalized(), parameter);
    } else if (verifyStripView(view)) {
        shownTableCount_ = -1;
        lastTableSetVersion_ = -1;
    } else if (auto* scroll = dynamic_cast<NorvaScrollView*>(view);
               scroll && getViewLabel(attributes) == "FFT ScrollContainer") {
        registerView(view, fftScrollView_);
    } else if (auto* edit = dynamic_cast<CTextEdit*>(view); edit && tag == idOf(kUIParamFormulaParse)) {
        registerView(view, formulaEdit_);
        // The empty box shows what it is for; typing starts on an empty text.
        formulaEdit_->setPlaceholderString(kEnterFormula);
        // Text saved by onViewWillDelete() returns to the rebuilt field and is then dropped, so it
        // is restored once.
        formulaEdit_->setText(pendingFormulaText_);
        pendingFormulaText_.clear();
    } else if (tag == idOf(kUIParamCaptureCurrentTable) && registerView(view, captureLabel_)) {
        captureLabel_->setVisible(false);
    } else if (tag == idOf(kUIParamRepeatFFTMenuFunction) && registerView(view, repeatButton_)) {
        repeatButton_->setVisible(hasLastSpectrumCommand_);
    } else if (tag == idOf(kUIParamTableSelect) && registerView(view, tableNumberDisplay_)) {
        // Replaying the focus gives the new number display its tag and its listener, which
        // setFocus() does even when the oscillator is unchanged.
        if (vst3::Parameter* parameter = controller_->getParameterObject(idOf(kUIParamFocusOsc)))
            onParameterChanged(idOf(kUIParamFocusOsc), parameter->getNormalized(), parameter);
    } else if (tag == idOf(kUIParamFFTZoomWidth)) {
        registerView(view, zoomDisplay_);
    } else if (tag == idOf(kUIParamTotalNumTables) && registerView(view, tableCountDisplay_)) {
        // Without a focus the index is -1, which would form an id outside the oscillator blocks;
        // the first oscillator's parameter is used in its place.
        if (vst3::Parameter* parameter = controller_->getParameterObject(tablePosId(std::max(focusOsc_, 0))))
            onParameterChanged(int32_t(parameter->getInfo().id), parameter->getNormalized(), parameter);
    } else if (tag == idOf(kUIParamShapeDrawSel)) {
        registerView(view, brushSwitch_);
    }
    // Menus are handled outside the chain above because a view may have been registered there and
    // still need its entries filled here.
    if (auto* menu = dynamic_cast<VellAdvancedOptionMenu*>(view)) {
        if (tag == idOf(kUIParamFormulaMenu)) {
            formulas_->load(MenuData::contentFolder());
            // The box names what its entries hold: formulas for the field beside it.
            menu->setDisplayText("f(x)");
        }
        // The action menus have consecutive tags, so the distance from the first one selects the
        // contents. Tags below or beyond the range fall out through the bounds test.
        const int32_t index = tag - idOf(kUIParamActionMenu);
        if (index >= 0 && index < kNumProcessMenus)
            fillProcessMenu(*menu, index, idOf(kUIParamActionMenuLast), this);
        if (tag == 1000 || tag == 1001) {
            // The wavetable page's file menu and rocker are bound to the focused
            // oscillator's page.
            if (tag == 1000 && registerView(view, tableMenu_)) {
                // The cleared name differs from any that showTableName() can produce, so the new
                // menu is filled at once.
                shownTableName_.clear();
                if (const WTOscState* table = focusOsc_ >= 0 ? focusedTable() : nullptr)
                    showTableName(*table);
            }
        }
    }
    if (tag == 1001)
        registerView(view, tableRocker_);
    // An oscillator selector of an oscillator that plays no wavetable cannot be
    // chosen.
    const std::string& name = getViewLabel(attributes);
    // A label containing "OscB" yields the letter B and hence oscillator index 1. The length test
    // keeps the read inside the label when it ends in "Osc".
    if (const auto at = name.find("Osc"); at != std::string::npos && at + 3 < name.size()) {
        const char letter = name[at + 3];
        if (letter >= 'A' && letter <= 'C' && !isWavetableOsc(letter - 'A')) {
            view->setMouseEnabled(false);
            view->setAlphaValue(0.25f);
        }
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

// The saved text is cleared together with the visible one, otherwise the old formula would come
// back when the field is next created.
void WTEditorController::clearFormulaText()
{
    pendingFormulaText_.clear();
    if (formulaEdit_)
        formulaEdit_->setText("");
}

void WTEditorController::onViewWillDelete(CView* view)
{
    // The text is taken while the field still exists, before the deletion is passed on to the
    // strip and the base class.
    if (formulaEdit_ && view == formulaEdit_)
        pendingFormulaText_ = formulaEdit_->getText();
    stripViewWillDelete(view);
    NorvaSubController::onViewWillDelete(view);
}

// --- Values -------------------------------------------------------------------------------------

bool WTEditorController::altHeld() const
{
    // The first view attached to a frame answers for the whole page. With no view on a frame there
    // are no modifiers to read, and the key counts as released.
    for (CView* view : getViews())
        if (CFrame* frame = view->getFrame())
            return (frame->getCurrentMouseButtons().getModifierState() & kAlt) != 0;
    return false;
}

bool WTEditorController::shiftClick() const
{
    for (CView* view : getViews())
        if (CFrame* frame = view->getFrame()) {
            const CButtonState buttons = frame->getCurrentMouseButtons();
            return buttons.isLeftButton() && (buttons.getModifierState() & kShift) != 0;
        }
    return false;
}

// Postpones the function until the frame has finished the current event, or calls it at once when
// no event is in progress. Closing the page or resetting a button inside its own handler would
// change the control that is still being processed.
void WTEditorController::afterEvent(std::function<void()> function)
{
    for (CView* view : getViews())
        if (CFrame* frame = view->getFrame(); frame && frame->inEventProcessing()) {
            frame->doAfterEventProcessing(std::move(function));
            return;
        }
    function();
}

// Controls kept in members are recognised by pointer first, the others by tag. Whatever branch is
// taken, the base class receives the change at the end.
void WTEditorController::valueChanged(CControl* control)
{
    if (!control)
        return;
    const int32_t tag = control->getTag();
    const float value = control->getValue();
    if (fftMagnitudeView_ == control || fftPhaseView_ == control) {
        sendSpectrumEdit();
    } else if (waveView_ == control) {
        // After a change of focus currentTable_ is -1 until animate() has chosen a table, and a
        // stroke is not sent without a target. Its undo message was already sent by
        // controlBeginEdit().
        if (sender_ && focusOsc_ >= 0 && currentTable_ >= 0)
            sender_->sendProcessWTBuffer(0, focusOsc_, currentTable_, waveView_->frame);
    } else if (auto* thumb = dynamic_cast<WaveformThumb*>(control)) {
        thumbnailGesture(*thumb);
    } else if (formulaEdit_ == control) {
        evaluateTextBox();
    } else if (tag >= idOf(kUIParamActionMenu) && tag <= idOf(kUIParamActionMenuLast)) {
        if (auto* menu = dynamic_cast<VellOptionMenu*>(control)) {
            // A negative tag means that no entry was chosen.
            const int32_t action = menu->getLastSelectedTag();
            if (action >= 0)
                processActionMenuSelect(action, control->getFrame());
        }
    } else if (tag == idOf(kUIParamFFTContextMenu) || tag == idOf(kUIParamFFTPhaseContextMenu)) {
        if (auto* menu = dynamic_cast<COptionMenu*>(control))
            runSpectrumCommand(menu->getLastResult() >= 0 ? menu->getLastResult() : int32_t(value),
                               tag == idOf(kUIParamFFTPhaseContextMenu), true);
    } else if (tag == idOf(kUIParamGridSizeX) || tag == idOf(kUIParamGridSizeY)) {
        // A shift-click carries the new size over to the other axis. It travels as a plain value
        // because the two parameters convert normalized values by themselves.
        if (shiftClick()) {
            const int32_t other =
                tag == idOf(kUIParamGridSizeX) ? idOf(kUIParamGridSizeY) : idOf(kUIParamGridSizeX);
            if (vst3::Parameter* parameter = parameterForTag(tag))
                setParamPlainValue(other, parameter->toPlain(value));
        }
    } else if (tag == idOf(kUIParamNudgeBothZooms)) {
        if (vst3::Parameter* parameter = parameterForTag(idOf(kUIParamGridSizeX))) {
            // The value is read on the horizontal grid's scale and the result is given to both
            // axes.
            const double plain = parameter->toPlain(value);
            setParamPlainValue(idOf(kUIParamGridSizeX), plain);
            setParamPlainValue(idOf(kUIParamGridSizeY), plain);
        }
    } else if (tag == idOf(kUIParamNudgeTime) && value != 0.f) {
        // The rockers' values are -1 and +1.
        if (sender_ && focusOsc_ >= 0) {
            // The undo message goes ahead of the edit so that it refers to the table as it was
            // before the nudge.
            sender_->sendProcessWTMakeUndo(focusOsc_, false);
            // With a grid of 16 the rocker sends -16 or +16. A grid below 1 counts as 1, so a step
            // never shrinks to nothing.
            sendEdit(kActionNudgeTime, float(std::max(gridPlain(kUIParamGridSizeX), 1.) * value), false);
        }
    } else if (tag == idOf(kUIParamNudgeAmp) && value != 0.f) {
        const double grid = gridPlain(kUIParamGridSizeY);
        // A vertical grid of 0 has no step size and would divide by zero below.
        if (sender_ && focusOsc_ >= 0 && grid != 0.) {
            sender_->sendProcessWTMakeUndo(focusOsc_, false);
            // The step is two divided by the grid, with the sign turned round: a grid of 8 and a
            // value of +1 send -0.25.
            sendEdit(kActionNudgeAmp, float(-2. * value / grid), false);
        }
    } else if (tag == idOf(kUIParamCloseWTEditor) && value != 0.f) {
        afterEvent([this] { setParamPlainValue(int32_t(kEditorPageId), 0.); });
    } else if (tag == idOf(kUIParamCaptureInput)) {
        capture(value);
    } else if (tag == idOf(kUIParamCopy) && value != 0.f) {
        sendEdit(kActionCopy, 0.f, true);
    } else if (tag == idOf(kUIParamPaste) && value != 0.f) {
        sendEdit(kActionPaste, 0.f, false);
    } else if ((tag == idOf(kUIParamUndo) || tag == idOf(kUIParamRedo)) && value != 0.f && undo_) {
        if (tag == idOf(kUIParamUndo))
            undo_->undo();
        else
            undo_->redo();
    } else if (tag == idOf(kUIParamIncOrDecTables) && value != 0.f) {
        // The rocker sends -1 or +1, the strip's add button 1.
        const double direction = value < 0.f ? -1. : 1.;
        if (sender_ && focusOsc_ >= 0) {
            // The flag is true for edits that change the number of tables, here and in onDrop(),
            // and false for those that alter one waveform.
            sender_->sendProcessWTMakeUndo(focusOsc_, true);
            // With Alt the signed direction itself is sent as the value. Without it the direction
            // selects one of two separate actions, which take no value.
            if (altHeld())
                sendEdit(kActionAddOrRemove, float(direction), false);
            else
                sendEdit(direction >= 0. ? kActionInsertTable : kActionRemoveCurrent, 0.f, false);
        }
        // The button goes back to 0 so that its next click is a change again. The zero does not
        // edit anything, because this branch requires a non-zero value.
        if (dynamic_cast<CHoverKickButton*>(control))
            afterEvent([this] { setParamPlainValue(idOf(kUIParamIncOrDecTables), 0.); });
    } else if (tag == idOf(kUIParamRepeatFFTMenuFunction) && value != 0.f) {
        if (hasLastSpectrumCommand_) {
            // With Alt the same command runs a second time on the other display, so magnitudes and
            // phases are both treated.
            runSpectrumCommand(lastSpectrumCommand_, lastSpectrumCommandOnPhases_, true);
            if (altHeld())
                runSpectrumCommand(lastSpectrumCommand_, !lastSpectrumCommandOnPhases_, false);
        }
    }
    NorvaSubController::valueChanged(control);
}

void WTEditorController::controlBeginEdit(CControl* control)
{
    // One undo message is sent at the start of a stroke, rather than one for each value change
    // while the mouse moves.
    if (control && control == waveView_ && sender_ && focusOsc_ >= 0)
        sender_->sendProcessWTMakeUndo(focusOsc_, false);
    NorvaSubController::controlBeginEdit(control);
}

void WTEditorController::capture(float value)
{
    if (!sender_ || focusOsc_ < 0)
        return;
    // The mode packs the oscillator and the Alt key into one number: oscillator 1 gives 3 normally
    // and 2 with Alt. Switching off sends -1.
    const int32_t mode = value > 0.f ? 2 * focusOsc_ + (altHeld() ? 0 : 1) : -1;
    sender_->sendInputCapture(mode, splitLength_);
}

// Widens the spectrum inside its scroll view. A visible width of 500 at zoom 4 gives a content
// width of 2000; values below 2 show a dash and keep the plain width.
void WTEditorController::setZoom(int32_t zoom)
{
    if (zoomDisplay_)
        zoomDisplay_->setFixedText(zoom < 2 ? std::string("-") : std::to_string(zoom) + "x");
    if (!fftScrollView_)
        return;
    const double width = fftScrollView_->getWidth() * std::max(zoom, 1);
    CRect size = fftScrollView_->getContainerSize();
    size.setWidth(width);
    fftScrollView_->setContainerSize(size);
    // The mouse area is set along with the size, otherwise bars in the widened part would be drawn
    // but could not be reached.
    const auto widen = [width](CView* view) {
        if (!view)
            return;
        CRect rect = view->getViewSize();
        rect.setWidth(width);
        view->setViewSize(rect);
        view->setMouseableArea(rect);
        view->invalid();
    };
    if (CScrollContainer* content = fftScrollView_->getScrollContainer())
        widen(content->getView(0));
    widen(fftMagnitudeView_);
    widen(fftPhaseView_);
}

void WTEditorController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const vst3::ParamID id = parameter ? parameter->getInfo().id : vst3::ParamID(tag);
    // Without a parameter object there is no range to convert with, and the value is taken as
    // plain already.
    const double plain = parameter ? parameter->toPlain(normalized) : normalized;
    // The text field is evaluated through valueChanged(), so its parameter is neither handled here
    // nor passed to the base class.
    if (id == vst3::ParamID(idOf(kUIParamFormulaParse)))
        return;
    if (id == vst3::ParamID(idOf(kUIParamFFTZoomWidth))) {
        setZoom(int32_t(std::lround(plain)));
    } else if (id == vst3::ParamID(idOf(kUIParamShapeDrawSel)) && waveView_) {
        const int32_t brush = int32_t(std::lround(plain));
        // Brush 11 works with a reference of the waveform, taken at the moment of switching to it.
        // This has to precede setBrush(), which would hide the change, and choosing 11 again keeps
        // the earlier reference.
        if (brush == 11 && waveView_->brush != 11)
            waveView_->referenceFrame = waveView_->frame;
        waveView_->setBrush(brush);
    } else if ((id == vst3::ParamID(idOf(kUIParamGridSizeX)) ||
                id == vst3::ParamID(idOf(kUIParamGridSizeY))) &&
               waveView_) {
        // setGrid() takes both sizes together, so both are read again whichever of them changed.
        waveView_->setGrid(int32_t(std::lround(gridPlain(kUIParamGridSizeX))),
                           int32_t(std::lround(gridPlain(kUIParamGridSizeY))));
        waveView_->invalid();
    } else if (id == vst3::ParamID(idOf(kUIParamMirror)) && waveView_) {
        waveView_->mirror = normalized != 0.;
    } else if (id == vst3::ParamID(idOf(kUIParamFocusOsc))) {
        setFocus(int32_t(std::lround(plain)));
    } else if (focusOsc_ >= 0 && id == tablePosId(focusOsc_)) {
        const WTOscState* table = focusedTable();
        // The count is at least 1 even without a table, which keeps the display at "1 / 1" in that
        // case. The index is zero-based and is shown one higher.
        const int32_t count = table ? std::clamp(table->frameCount(), 1, kMaxTables) : 1;
        const int32_t current = tableIndexFor(count);
        if (tableNumberDisplay_)
            tableNumberDisplay_->setFixedText(std::to_string(current + 1));
        setCurrentThumbnail(current);
        if (tableCountDisplay_) {
            const std::string text = "/ " + std::to_string(count);
            // The text is captured by value because the display keeps the function and calls it
            // after this method has returned.
            tableCountDisplay_->setValueToStringFunction2([text](float, std::string& result, CParamDisplay*) {
                result = text;
                return true;
            });
            tableCountDisplay_->setValue(tableCountDisplay_->getValue());
            tableCountDisplay_->invalid();
        }
    }
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

void WTEditorController::setFocus(int32_t osc)
{
    const bool changed = osc != focusOsc_;
    // The old listener is removed while focusOsc_ still names the previous oscillator, since the
    // id is derived from it.
    if (changed && focusOsc_ >= 0)
        stopListeningForParamChanges(nullptr, tablePosId(focusOsc_), true, true);
    focusOsc_ = osc;
    if (osc < 0)
        return;
    if (changed)
        listenForParamChanges(nullptr, tablePosId(osc), true);
    // This also runs when the focus is unchanged, because verifyView() comes here with a display
    // that has just been created and is not bound yet.
    if (tableNumberDisplay_) {
        tableNumberDisplay_->setTag(int32_t(tablePosId(osc)));
        listenForParamChanges(tableNumberDisplay_, tablePosId(osc), true);
    }
    for (CView* view : getViews())
        if (auto* control = dynamic_cast<CBitmapTextEdit*>(view);
            control && control->getTag() == idOf(kUIParamTitleBar)) {
            char title[32];
            std::snprintf(title, sizeof(title), "Oscillator %c Table Edit", char('A' + osc));
            control->setText(title);
        }
    if (Prefs::instance().getBool(Prefs::Bool::ModWheelOverrideInWtEditor))
        retargetModWheel(osc);
    if (changed) {
        // None of the remembered values apply to the new oscillator. The next tick therefore reads
        // its set afresh, and edits that need a current table wait until then.
        shownTableCount_ = -1;
        lastTableSetVersion_ = -1;
        currentTable_ = -1;
    }
}

// Makes the mod wheel move the table position of the given oscillator while the editor is open;
// the destructor undoes this. The processor is informed even if the proxy already has the right
// target.
void WTEditorController::retargetModWheel(int32_t osc)
{
    auto* proxy = dynamic_cast<ProxyParameter*>(controller_->getParameterObject(kModWheelProxyParamID));
    auto* target = dynamic_cast<NorvaParameter*>(controller_->getParameterObject(tablePosId(osc)));
    if (!proxy || !target)
        return;
    if (proxy->getTarget() != target) {
        proxy->setTarget(target);
        proxy->updateInfo();
    }
    if (sender_)
        sender_->sendAutomatableParamAssign("WTOsc", osc, int32_t(kModWheelProxyParamID), kTablePosIndex,
                                            float(target->getNormalized()));
}

// --- Messages -----------------------------------------------------------------------------------

void WTEditorController::notify(const VstMessage& message)
{
    if (!message.isID("WTEdit")) {
        NorvaSubController::notify(message);
        return;
    }
    int64_t osc = -1;
    int64_t guessed = 0;
    // A guess for another oscillator is dropped here and does not reach the base class either.
    if (!message.getInt("OscID", osc) || osc != focusOsc_ || !message.getInt("GuessedFrameSize", guessed))
        return;
    // The old length is cleared first, so a guess that is not accepted leaves no stale length
    // behind. The number then takes the same path as a typed entry.
    splitLength_ = 0;
    if (applySplitLengthText(std::to_string(guessed)) && dropZone_)
        dropZone_->setSplitSamples(splitLength_);
}

// Returns false, with nothing changed, when the text is no split length, which lets
// evaluateTextBox() go on to its other readings of the entry. An accepted length is also shown in
// the field, with its own colour for captions.
bool WTEditorController::applySplitLengthText(const std::string& text)
{
    const auto entry = parseSplitLengthEntry(text);
    if (!entry)
        return false;
    splitLength_ = entry->length;
    if (formulaEdit_) {
        formulaEdit_->setFontColor(getUIColor(entry->isCaption ? "kMyGreenCColor" : "kBasicFontCColor"));
        formulaEdit_->setText(entry->shownText);
        formulaEdit_->invalid();
    }
    return true;
}

// Tries the entry in a fixed order: too long, empty, split length, speech, and last a formula. The
// first reading that fits ends the method, so a plain length never reaches the evaluator.
void WTEditorController::evaluateTextBox()
{
    if (!formulaEdit_)
        return;
    const std::string text = formulaEdit_->getText();
    // The remembered formula is cleared at the start and set again only after a successful
    // evaluation, so a failed entry leaves none behind.
    lastFormula_.clear();
    recordLastSpectrumCommand(kSpectrumFormula, false);
    if (text.size() >= kMaxTextEntryBytes) {
        formulaEdit_->setText(kTextTooLong);
        return;
    }
    // This removes the red of an earlier failed formula before the new entry is judged.
    formulaEdit_->setFontColor(getUIColor("kBasicFontCColor"));
    if (text.empty())
        return;
    if (applySplitLengthText(text))
        return;
    const WTOscState* table = focusedTable();
    if (!table || !sender_ || focusOsc_ < 0)
        return;
    // An entry that begins with a double quote is spoken into the table set.
    FormulaMessageTarget speech(*sender_, focusOsc_);
    if (renderSpeechText(text, speech)) {
        shownTableCount_ = -1;
        lastTableSetVersion_ = -1;
        return;
    }
    if (!evaluator_)
        evaluator_ = std::make_unique<FormulaEvaluator>();
    FormulaInput input;
    input.tableCount = std::clamp(table->frameCount(), 1, kMaxTables);
    // currentTable_ can be -1 or lie past the end of a set that has shrunk, so it is limited to
    // the tables present.
    input.currentTable = std::clamp(currentTable_, 0, input.tableCount - 1);
    // The evaluator pulls frames through this function when it needs them. It reads the live set,
    // so the table has to outlast the evaluate() call.
    input.readTable = [table](int index, std::span<float, kFormulaFrameLength> frame) {
        const float* samples = table->table().frame(index);
        std::copy(samples, samples + kFormulaFrameLength, frame.begin());
    };
    // A display that does not exist contributes default bars, and the formula is still evaluated.
    const SpectrumBars magnitudes = fftMagnitudeView_ ? barsOf(*fftMagnitudeView_) : SpectrumBars{};
    const SpectrumBars phases = fftPhaseView_ ? barsOf(*fftPhaseView_) : SpectrumBars{};
    input.scaleByBinIndex = magnitudes.scaleByBinIndex;
    input.magnitudeBars = magnitudes.values;
    input.phaseBars = phases.values;
    // Tables produced by the formula go to the processor through the sender, while spectrum
    // results are written straight into the matching display.
    FormulaMessageTarget target(*sender_, focusOsc_,
                                [this](bool onPhases, std::span<const float, kFormulaHarmonics> values) {
                                    if (QMEQMulti* view = onPhases ? fftPhaseView_ : fftMagnitudeView_) {
                                        view->setValues(values);
                                        view->invalid();
                                    }
                                });
    if (!evaluator_->evaluate(text, input, target)) {
        formulaEdit_->setFontColor(getUIColor("kMyRedCColor"));
        formulaEdit_->invalid();
        return;
    }
    lastFormula_ = text;
    shownTableCount_ = -1;
    lastTableSetVersion_ = -1;
}

// --- Drops --------------------------------------------------------------------------------------

DragOperation WTEditorController::onDragEnter(CView* view, DragEventData data)
{
    return onDragMove(view, data);
}

DragOperation WTEditorController::onDragMove(CView* view, DragEventData data)
{
    if (view && view == waveView_ && dropZone_) {
        const auto paths = getDropFilePaths(data.drag);
        const uint32_t count = data.drag ? data.drag->getCount() : 0;
        // Fewer paths than dragged items means that something other than a file is among them. One
        // unsuitable item refuses the whole drag.
        if (paths.empty() || paths.size() != count ||
            !std::all_of(paths.begin(), paths.end(), isWaveformDropFile))
            return DragOperation::None;
        dropZone_->setVisible(true);
        return DragOperation::Copy;
    }
    return NorvaSubController::onDragMove(view, data);
}

// Handles files dropped on a thumbnail, the waveform or its import zones. A single file off the
// thumbnails reloads the oscillator under one undo step of the controller; the other drops go into
// separate tables and use the processor's undo. False means that nothing was loaded.
bool WTEditorController::onDrop(CView* view, DragEventData data)
{
    auto* thumb = dynamic_cast<WaveformThumb*>(view);
    const bool onZone = view && (view == waveView_ || view == dropZone_);
    if (!thumb && !onZone)
        return NorvaSubController::onDrop(view, data);
    // The zones are hidden before the checks, so they also disappear when the drop is refused.
    if (dropZone_)
        dropZone_->setVisible(false);
    const auto paths = getDropFilePaths(data.drag);
    if (paths.empty() || !sender_ || !undo_ || focusOsc_ < 0)
        return false;
    // All files are checked before the first message is sent, so a mixed drop does not load half
    // of its files.
    for (const auto& path : paths)
        if (classifyWavetableFile(path) == kWavetableFileNone)
            return false;
    int32_t mode = 0;
    int32_t length = -1;
    if (onZone && dropZone_) {
        mode = getImportDropZone(dropZone_, data.pos);
        // A known split length of at least 8 samples overrides the zone under the mouse, but only
        // for a single file, since one length cannot be assumed to fit several.
        if (paths.size() == 1 && dropZone_->getSplitSamples() >= 8) {
            mode = 8;
            length = dropZone_->getSplitSamples();
        }
    }
    const DSPMessageSender* sender = sender_;
    const int32_t osc = focusOsc_;
    if (paths.size() == 1 && !thumb) {
        // One step that restores the whole oscillator: its state now with the
        // table's custom mark.
        INorvaController* controller = controller_;
        const WTOscState* table = focusedTable();
        const bool custom = table && table->isTableModified();
        // The state has to be fetched before the load below, otherwise undoing would restore the
        // new table.
        std::vector<uint8_t> state = sender->sendAddToJsonAsCbor("Oscillator", osc, false);
        // The step stays in the undo manager, so it captures its values and not this controller,
        // which may be gone when it runs. A locked module is unlocked for the load and locked
        // again afterwards.
        auto restore = [sender, controller, osc, custom, state = std::move(state)] {
            const bool locked = controller->isModuleLocked("Oscillator", osc);
            if (locked)
                controller->setModuleLock("Oscillator", osc, false, false, true);
            sender->sendLoadJsonFromCbor("Oscillator", osc, "json", state, custom);
            if (locked)
                controller->setModuleLock("Oscillator", osc, true, false, true);
        };
        const std::string path = paths.front();
        auto load = [sender, osc, path, mode, length] {
            sender->sendLoadTable(0, osc, path.c_str(), mode, true, false, true, true,
                                  mode == 8 ? length : -1);
        };
        {
            // The first load runs with the undo manager marked as busy, and the pair is added
            // afterwards as one step. The same function then serves as the redo, which is why it
            // is moved only after it has been called.
            UndoManager::BusyScope busy(*undo_);
            load();
        }
        undo_->addLambdaAction(std::move(load), std::move(restore));
    } else {
        // Every append copies the current table in right behind it, so all of them go first: the
        // first file then replaces the dropped-on table (or the one table left), the others fill
        // the copies in drop order, and no file lands on one loaded before it. Files for which
        // the set has no room are left out.
        const WTOscState* table = focusedTable();
        const int32_t tables = thumb && table ? std::max(table->frameCount(), 1) : 1;
        // The first file needs no new table, so only the others use up free room. With five files
        // and two free places the count is 3, and the last two files are left out.
        const int32_t count =
            1 + std::clamp(int32_t(std::min<size_t>(paths.size(), kMaxTables)) - 1, 0, kMaxTables - tables);
        // The table the processor copies: its own table position, unmodulated.
        const int32_t current =
            thumb ? std::clamp(WavetableFrames::currentFrame(controller_->getParamNormalized(tablePosId(osc)),
                                                             tables),
                               0, tables - 1)
                  : 0;
        int32_t target = thumb ? thumb->frameIndex : 0;
        // The copies are inserted behind the current table and push later ones back. With current
        // 2, target 5 and three files, two copies move the target to 7, and the other files go to
        // 3 and 4.
        if (target > current)
            target += count - 1;
        sender->sendProcessWTMakeUndo(osc, true);
        // A drop on the waveform replaces the whole set. The undo message precedes the clearing so
        // that it still covers the old tables.
        if (!thumb)
            sender->sendPerformWTEditAction(kActionClearSet, osc, 0.f, nullptr);
        for (int32_t i = 1; i < count; ++i)
            sender->sendPerformWTEditAction(kActionAppendTable, osc, 0.f, nullptr);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t destination = i == 0 ? target : current + i;
            // In mode 7 the last argument carries the destination index, whereas mode 8 above uses
            // the same place for the split length.
            if (destination < kMaxTables)
                sender->sendLoadTable(0, osc, paths[size_t(i)].c_str(), 7, true, false, true, true,
                                      destination);
        }
    }
    // The processor changes the set in its own time, so the views are not updated here but left to
    // the following ticks.
    shownTableCount_ = -1;
    lastTableSetVersion_ = -1;
    return true;
}
