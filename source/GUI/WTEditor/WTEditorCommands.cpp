// The wavetable editor's commands: the process menus with their dispatcher, and
// the spectrum: its analysis into the bar views, the spectrum menu with its
// commands and the resynthesis of the edited bars into the current table.
#include "source/GUI/WTEditor/WTEditorController.h"

#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/DialogRequest.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/FX/QMEQMulti.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/WTEditor/FormulaMenu.h"
#include "source/GUI/WTEditor/ProcessMenus.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "source/Modules/Wavetable/WavetableExport.h"
#include "source/Modules/Wavetable/WavetableSpectrum.h"

#include <algorithm>
#include <cstdio>

using namespace vgui;

// --- Process menus ------------------------------------------------------------------------------

void WTEditorController::processActionMenuSelect(int32_t action, CFrame* frame)
{
    // Takes the action through an ordered chain of cases: imports, exports and the special actions
    // come first, and the process item table decides for the rest. An action without a table entry
    // still goes out, as a plain edit with value 0.
    if (!sender_ || focusOsc_ < 0)
        return;
    const auto marks = selection();
    const bool anyMarked = std::any_of(marks.begin(), marks.end(), [](uint8_t mark) { return mark != 0; });
    // The undo request has to go out before the edit it covers. Sending to noise is left out
    // because it registers its own undo step below.
    if (action != kActionSendToNoise)
        sender_->sendProcessWTMakeUndo(focusOsc_, action > 99);
    const ProcessMenuItem* item = findProcessMenuItem(action);
    const DSPMessageSender* sender = sender_;
    const int32_t osc = focusOsc_;
    if (const ImportMenuItem* import = findImportMenuItem(action)) {
        controller_->runFileSelector(import->selectorTitle, CNewFileSelector::kSelectFile, import->code,
                                     frame);
    } else if (action >= 600 && action <= 604) {
        WavetableFrameSelection frames{};
        for (size_t i = 0; i < frames.size() && i < marks.size(); ++i)
            frames[i] = marks[i] != 0;
        // With no frame marked, the export falls back to the current thumbnail, provided its
        // position lies inside the selection array.
        const int32_t current = currentThumbnailPosition();
        if (!anyMarked && current >= 0 && current < int32_t(frames.size()))
            frames[size_t(current)] = true;
        controller_->runWavetableSaveSelector(action, osc, frames, frame);
        // Leaves before the resets at the end, since an export does not change the table.
        return;
    } else if (action == kActionSendToNoise) {
        // Sender and oscillator are captured by value because the undo manager keeps this lambda
        // for a later redo, when the focus may be on another oscillator.
        auto perform = [sender, osc] {
            sender->sendPerformWTEditAction(kActionSendToNoise, osc, 0.f, nullptr);
        };
        // Must be made before perform() runs, so that it restores the state from before the
        // action.
        auto restore = controller_->makePresetRestoreLambda();
        if (undo_) {
            {
                // The busy scope covers just the action and closes before the step is added to the
                // same undo manager.
                UndoManager::BusyScope busy(*undo_);
                perform();
            }
            undo_->addLambdaAction(std::move(perform), std::move(restore));
        } else {
            perform();
        }
    } else if (isOtherOscAction(action)) {
        // Tries the next oscillator, then the one after it: from 2 that is 0, then 1. If neither
        // plays a wavetable, nothing is sent.
        int32_t other = (osc + 1) % 3;
        if (!isWavetableOsc(other))
            other = (osc + 2) % 3;
        if (isWavetableOsc(other))
            sendEdit(action, float(other), false);
    } else if (isMorphAction(action)) {
        const WTOscState* table = focusedTable();
        if (!table || table->frameCount() < 2)
            controller_->alert("Can Not Morph: Only One Table", "%s",
                               "Morph functions require more than one table in the wavetable set.");
        else
            sendEdit(action, 0.f, false);
    } else if (item && item->selection == ProcessSelection::WhenMarked) {
        // An item that needs marked frames does nothing without them, whereas an Always item is
        // sent whether or not there are marks.
        if (anyMarked)
            sendEdit(action, 0.f, true);
    } else if (item && item->selection == ProcessSelection::Always) {
        sendEdit(action, 0.f, true);
    } else if (item && item->value == ProcessValue::Grid) {
        sendEdit(action, float(gridPlain(kUIParamGridSizeX)), false);
    } else {
        sendEdit(action, 0.f, false);
    }
    // No real table count is -1, so the next comparison with these remembered values finds a
    // difference. Paths that sent nothing get here as well.
    shownTableCount_ = -1;
    lastTableSetVersion_ = -1;
}

void WTEditorController::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (menu && menu->getTag() == idOf(kUIParamFormulaMenu))
        fillFormulaMenu(*menu);
    // Uses the same test as the dispatcher, so an entry that needs a second wavetable oscillator
    // is greyed out when choosing it would have no effect.
    if (menu && menu->getTag() == idOf(kUIParamActionMenuB) && focusOsc_ >= 0) {
        const bool other = isWavetableOsc((focusOsc_ + 1) % 3) || isWavetableOsc((focusOsc_ + 2) % 3);
        for (const auto& entry : menu->getItems())
            if (isOtherOscAction(entry->getTag()))
                entry->setEnabled(other);
    }
    NorvaSubController::onOptionMenuPrePopup(menu);
}

// --- Formula menu -------------------------------------------------------------------------------

void WTEditorController::fillFormulaMenu(COptionMenu& menu)
{
    // Loaded again at each opening, so a formula saved since the last one shows up in the menu.
    formulas_->load(MenuData::contentFolder());
    FormulaMenuActions actions;
    actions.choose = [this](const std::string& formula) {
        if (!formulaEdit_)
            return;
        formulaEdit_->setText(formula);
        evaluateTextBox();
    };
    actions.save = [this] { askFormulaName(); };
    buildFormulaMenu(menu, *formulas_, lastFormula_, formulaEdit_ ? formulaEdit_->getText() : std::string(),
                     actions);
}

void WTEditorController::askFormulaName()
{
    if (lastFormula_.empty())
        return;
    DialogRequest request;
    request.title = "Enter Formula Name";
    request.style = DialogRequest::kTextPrompt;
    request.inputText = lastFormula_;
    // The callback holds copies instead of `this`, so it saves the formula that was current when
    // the dialog opened, even if another has been evaluated since.
    request.callback = [lists = formulas_, controller = controller_,
                        formula = lastFormula_](DialogButton button, const std::string& name) {
        if (button != DialogButton::kOK || name.empty())
            return;
        const std::string folder = MenuData::contentFolder();
        switch (lists->saveUserFormula(folder, name, formula)) {
        case FormulaLists::SaveResult::Saved:
            break;
        case FormulaLists::SaveResult::Refused:
            controller->alert("Error", "A formula name cannot hold \"[\", \"]\" or a line break.");
            break;
        case FormulaLists::SaveResult::WriteFailed:
            controller->alert("Save Aborted!! An Error Occured While Trying to Save the File:", "%s",
                              FormulaLists::userFilePath(folder, formula).c_str());
            break;
        }
    };
    controller_->showDialogRequest(std::move(request));
}

// --- Spectrum -----------------------------------------------------------------------------------

void WTEditorController::analyseSpectrum(const float* frame)
{
    if (!fftMagnitudeView_ || !fftPhaseView_ || !frame)
        return;
    // Starting from the views' own bars keeps their drawing flags, as the analysis replaces only
    // the values.
    SpectrumBars magnitudes = barsOf(*fftMagnitudeView_);
    SpectrumBars phases = barsOf(*fftPhaseView_);
    frameToHarmonics(frame, magnitudes.values.data(), phases.values.data());
    // The last bar of both views is held at 0 whatever the analysis put there.
    magnitudes.values.back() = 0.f;
    phases.values.back() = 0.f;
    showSpectrumBars(magnitudes, phases);
}

void WTEditorController::sendSpectrumEdit()
{
    if (!sender_ || focusOsc_ < 0 || currentTable_ < 0 || !fftMagnitudeView_ || !fftPhaseView_)
        return;
    // Stays set across both messages, so code that runs during the sends can tell that the change
    // comes from the spectrum. An early return added in between would leave it stuck.
    sendingSpectrumEdit_ = true;
    sender_->sendProcessWTMakeUndo(focusOsc_, false);
    std::array<float, kFrameSize> frame{};
    // Resynthesis reads the bars from the views, so edited bars must be shown before this method
    // is called.
    harmonicsToFrame(fftMagnitudeView_->getValues().data(), fftPhaseView_->getValues().data(), frame.data());
    sender_->sendProcessWTBuffer(2, focusOsc_, currentTable_, frame);
    sendingSpectrumEdit_ = false;
}

SpectrumBars WTEditorController::barsOf(const QMEQMulti& view) const
{
    SpectrumBars bars;
    // The view must not hold more values than the fixed array in SpectrumBars, as the copy has no
    // bound of its own.
    std::copy(view.getValues().begin(), view.getValues().end(), bars.values.begin());
    bars.evenOnly = view.getDrawEvenHarmonicsOnly();
    bars.oddOnly = view.getDrawOddHarmonicsOnly();
    bars.snapToQuarters = view.getSnapToQuarters();
    bars.scaleByBinIndex = view.getScaleByBinIndex();
    return bars;
}

void WTEditorController::showSpectrumBars(const SpectrumBars& magnitudes, const SpectrumBars& phases)
{
    // Neither view is checked for null here; callers do that first.
    const auto show = [](QMEQMulti* view, const SpectrumBars& bars) {
        view->setValues(bars.values);
        view->setDrawEvenHarmonicsOnly(bars.evenOnly);
        view->setDrawOddHarmonicsOnly(bars.oddOnly);
        view->setSnapToQuarters(bars.snapToQuarters);
        view->setScaleByBinIndex(bars.scaleByBinIndex);
        view->invalid();
    };
    show(fftMagnitudeView_, magnitudes);
    show(fftPhaseView_, phases);
}

void WTEditorController::runSpectrumCommand(int32_t index, bool onPhases, bool record)
{
    if (!fftMagnitudeView_ || !fftPhaseView_)
        return;
    // Recorded ahead of the formula branch, so evaluating the formula can be repeated like the
    // other commands.
    if (record)
        recordLastSpectrumCommand(index, onPhases);
    if (index == kSpectrumFormula) {
        evaluateTextBox();
        return;
    }
    SpectrumBars magnitudes = barsOf(*fftMagnitudeView_);
    SpectrumBars phases = barsOf(*fftPhaseView_);
    // The command works on the two copies, and the outcome says how far to go: Nothing leaves the
    // views alone, a change of drawing flags is only shown, and edited values are also sent to the
    // table.
    const SpectrumOutcome outcome =
        runSpectrumCommandOn(index, onPhases, spectrumCursorBin_, magnitudes, phases);
    if (outcome == SpectrumOutcome::Nothing)
        return;
    showSpectrumBars(magnitudes, phases);
    if (outcome == SpectrumOutcome::ValuesEdited)
        sendSpectrumEdit();
}

void WTEditorController::recordLastSpectrumCommand(int32_t index, bool onPhases)
{
    lastSpectrumCommand_ = index;
    lastSpectrumCommandOnPhases_ = onPhases;
    hasLastSpectrumCommand_ = true;
    if (repeatButton_)
        repeatButton_->setVisible(true);
}

void WTEditorController::buildSpectrumMenu(COptionMenu& menu, bool phases)
{
    QMEQMulti* view = phases ? fftPhaseView_ : fftMagnitudeView_;
    // The bin is taken while the menu is being built, because the pointer leaves the bar once it
    // moves to an entry. The command later reads this stored value.
    spectrumCursorBin_ = view ? view->getHoverBin() : -1;
    const SpectrumBars bars = view ? barsOf(*view) : SpectrumBars{};
    menu.addEntry(phases ? "FFT Phases" : "FFT Mags", -1, CMenuItem::kDisabled | CMenuItem::kTitle);
    menu.addSeparator();
    menu.addEntry("Clear All");
    char text[36];
    // Bins count from 0 but are shown from 1, so hovering bin 4 reads "Bin 5", and no hovered bin
    // (-1) reads 0.
    std::snprintf(text, sizeof(text), "Clear HF (Bin %i to End) ", spectrumCursorBin_ + 1);
    menu.addEntry(text);
    std::snprintf(text, sizeof(text), "Clear LF (Start to %i) ", spectrumCursorBin_ + 1);
    menu.addEntry(text);
    menu.addSeparator();
    // Entries are added without tags, so their order matters: inserting one shifts the position of
    // all those below it.
    for (const char* title :
         {"Generate Saw", "Randomize Low 16 Bins", "Randomize Low 32 Bins", "Randomize Low 64 Bins",
          "Randomize Low 16 Bins (with Half)", "Randomize Low 32 Bins (with Half)",
          "Randomize Low 64 Bins (with Half)", "Randomize All", "Create Random Series Gaps",
          "Progressive Fade", "Shift Octave Up", "Shift Octave Down",
          "Repeat Bin Group (Start to Cursor Pos)"})
        menu.addEntry(title);
    menu.addSeparator();
    // If both flags are set, only the odd entry gets the check mark.
    menu.addEntry("Draw Even Harmonics Only")->setChecked(bars.evenOnly && !bars.oddOnly);
    menu.addEntry("Draw Odd Harmonics Only")->setChecked(bars.oddOnly);
    menu.addEntry("Snap Vertical Draw to Quarters")->setChecked(bars.snapToQuarters);
    // Comes last, so leaving it out for phases does not move the other entries.
    if (!phases)
        menu.addEntry("Scale Freq Values by Bin Index")->setChecked(bars.scaleByBinIndex);
}

COptionMenu* WTEditorController::createContextMenu(CView* view, const CPoint& where,
                                                   const CButtonState& buttons)
{
    // A null view or one of another class gives null here and goes to the base class, as does a
    // bar view that is not one of the two spectrum views.
    auto* bars = dynamic_cast<QMEQMulti*>(view);
    if (!bars || (bars != fftMagnitudeView_ && bars != fftPhaseView_))
        return NorvaSubController::createContextMenu(view, where, buttons);
    const bool phases = bars == fftPhaseView_;
    // The tag records which of the two views the menu belongs to, so a handler can tell phases
    // from magnitudes.
    auto* menu = new VellOptionMenu(
        CRect(), this, phases ? idOf(kUIParamFFTPhaseContextMenu) : idOf(kUIParamFFTContextMenu));
    buildSpectrumMenu(*menu, phases);
    return menu;
}
