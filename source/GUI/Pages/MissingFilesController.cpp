/*
 * Runs the missing files dialog: it shows the list and the search folders and turns the buttons
 * into searches, cancels and replacement loads. A message from the processor schedules
 * checkMissingFiles(), which refreshes the context, sets the dialog's parameter and lays out both
 * browsers again; onParameterChanged() then shows or hides the view. The action button starts a
 * search, animate() polls it, and a collected result leads after a delay to applyReplacements(),
 * which sends the loads and checks again. The context is shared through the NorvaController, so a
 * search may already be running when this controller's views are built. Views are registered as
 * the description creates them and may be null until then.
 */
#include "source/GUI/Pages/MissingFilesController.h"

#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/controls/CScrollbar.h"
#include "sdk/gui/controls/CTextButton.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/frame/CNewFileSelector.h"
#include "sdk/gui/runloop/CVSTGUITimer.h"
#include "sdk/gui/uidesc/UIAttributes.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/views/CDataBrowser.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/GUI/Pages/MissingFilesContext.h"
#include "source/GUI/Pages/MissingFilesViews.h"
#include "source/GUI/Views/EditorUtilities.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControlBase.h"

#include <cstring>

using namespace vgui;

namespace {

constexpr const char* kDialogLabel = "MissingFilesDialog";
constexpr const char* kCloseLabel = "CloseButton";
constexpr const char* kMissingBrowserName = "MissingFilesBrowser";
constexpr const char* kPathsBrowserName = "SearchPathsBrowser";
constexpr const char* kAddPathLabel = "AddPathButton";
constexpr const char* kRemovePathLabel = "RemovePathButton";
constexpr const char* kStatusLabel = "StatusLabel";
constexpr const char* kActionLabel = "ActionButton";
constexpr const char* kBrowserFont = "Barlow-Condensed-13";
constexpr int32_t kMissingBrowserStyle = 642;
constexpr int32_t kPathsBrowserStyle = 130;
constexpr CCoord kScrollbarWidth = 10.;
// A distance in view coordinates, which relayout() turns into the fraction the scrollbar expects.
constexpr CCoord kScrollStep = 60.;
// An "OscLoadError" of a failed content load: its size and the reasons that mean a missing file.
constexpr uint32_t kLoadErrorSize = 1036;
constexpr int32_t kReasonCannotOpen = 0;
constexpr int32_t kReasonMissingSample = 2;

// The browsers' scrollbars: the description's scroller on a transparent bar.
void styleScrollbar(CDataBrowser* browser, const CColor& scroller)
{
    if (CScrollbar* bar = browser->getVerticalScrollbar()) {
        bar->setScrollerColor(scroller);
        bar->setFrameColor(CColor(0, 0, 0, 0));
        bar->setBackgroundColor(CColor(0, 0, 0, 0));
    }
}

}  // namespace

void setControlTitleText(VellAdvancedOptionMenu* menu, const char* text)
{
    if (!menu)
        return;
    // Null clears a text set earlier, while an empty string is set as a text like any other.
    if (text)
        menu->setDisplayText(text);
    else
        menu->clearDisplayText();
    menu->invalid();
}

MissingFilesController::MissingFilesController(IController* parent, INorvaController* controller,
                                               const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop), runLoop_(runLoop)
{
    if (norva_) {
        // A reference to the controller's own pointer, so the assignment below publishes the new
        // context to later editors too.
        auto& shared = norva_->missingFilesContext();
        if (!shared) {
            shared = std::make_shared<MissingFilesContext>();
            shared->resetSearchPaths(nullptr);
        }
        context_ = shared;
    } else {
        // Without a NorvaController there is nowhere to share the context, and this controller
        // keeps one for itself.
        context_ = std::make_shared<MissingFilesContext>();
        context_->resetSearchPaths(nullptr);
    }
    // checkMissingFiles(), the close button and Escape only write this parameter; the dialog
    // follows because the controller listens to it.
    listenForParamChanges(nullptr, kShowDialogID, true);
    // Files may be missing already when the editor opens, so one check is scheduled without
    // waiting for a message.
    scheduleCheck();
}

MissingFilesController::~MissingFilesController()
{
    tooltipHelper_.reset();
    // The timer's callback holds a plain this and must not fire once the controller is gone.
    if (checkTimer_)
        checkTimer_->stop();
}

// --- Checks --------------------------------------------------------------------------------------

void MissingFilesController::scheduleCheck()
{
    // Each call restarts the delay, so a burst of messages from one sound leads to a single check,
    // kCheckDelayMs after the last of them.
    if (checkTimer_)
        checkTimer_->stop();
    checkTimer_ = makeOwned<CVSTGUITimer>(
        runLoop_,
        [this](CVSTGUITimer* timer) {
            // Stopped at its first tick, so that the check runs once for each schedule.
            timer->stop();
            checkTimer_ = nullptr;
            checkMissingFiles();
        },
        kCheckDelayMs, true);
}

void MissingFilesController::checkMissingFiles()
{
    // An unchanged list ends here without writing the parameter, so a dialog the user has closed
    // does not reopen for the same files.
    if (!context_->refresh(controller_))
        return;
    setParamPlainValue(static_cast<int32_t>(kShowDialogID), context_->records.empty() ? 0. : 1.);
    if (!context_->isScanRunning())
        setActionTitle(kStartSearch);
    relayout(missingFilesBrowser_);
    // The folders depend on the loaded preset, since a first-generation one adds another folder,
    // and are rebuilt together with the list.
    context_->resetSearchPaths(controller_);
    relayout(searchPathsBrowser_);
}

void MissingFilesController::notify(const VstMessage& message)
{
    if (message.isID("Changed")) {
        scheduleCheck();
    } else if (message.isID("OscLoadError")) {
        const void* data = nullptr;
        uint32_t size = 0;
        // The size must match exactly before the reason is copied from the first four bytes. Any
        // other reason, or the initial -1, starts no check.
        if (message.getBinary("OscLoadError", data, size) && size == kLoadErrorSize) {
            int32_t reason = -1;
            std::memcpy(&reason, data, sizeof reason);
            if (reason == kReasonCannotOpen || reason == kReasonMissingSample)
                scheduleCheck();
        }
    }
}

// --- Views ---------------------------------------------------------------------------------------

CView* MissingFilesController::createView(const UIAttributes& attributes, const UIDescription* description)
{
    const std::string* name = attributes.getAttributeValue("custom-view-name");
    if (!name)
        return NorvaSubController::createView(attributes, description);
    const auto colour = [description](const char* named, const CColor& fallback) {
        // Starts as the fallback, which is what remains when there is no description to ask.
        CColor found = fallback;
        if (description)
            description->getColor(named, found);
        return found;
    };
    const CColor text = colour("_DarkPanelTextColor", CColor(255, 255, 255));
    const CColor inactive = colour("_DarkPanelTextColorInactive", CColor(160, 160, 160));
    CFontDesc* font = description ? description->getFont(kBrowserFont) : nullptr;
    if (*name == kMissingBrowserName) {
        // The source reads the context's vector through a pointer, so a replaced list needs only a
        // new layout, not a new source. context_ has to stay alive as long as the source is used.
        missingSource_ = makeOwned<MissingFilesDataSource>(&context_->records);
        missingSource_->setColours(text, inactive, font);
        auto* browser =
            new CDataBrowser(CRect(), missingSource_.get(), kMissingBrowserStyle, kScrollbarWidth);
        registerView(browser, missingFilesBrowser_);
        styleScrollbar(browser, colour("ScrollHandle", CColor(120, 120, 120)));
        // The tooltip callback gets its own share of the context, so the records outlive the
        // helper.
        auto context = context_;
        tooltipHelper_ = std::make_unique<TooltipHelper>(
            browser,
            [context](int32_t row) {
                // The list can shrink while the pointer rests on a row, so the row is checked
                // against the present size; outside it the text is empty.
                return row >= 0 && static_cast<size_t>(row) < context->records.size()
                           ? context->records[static_cast<size_t>(row)].path
                           : std::string();
            },
            runLoop_);
        return browser;
    }
    if (*name == kPathsBrowserName) {
        pathsSource_ = makeOwned<GenericStringListDataBrowserSource>(&context_->searchPaths, this);
        const CColor selection = colour("PresetBrowserRowbackSelected", CColor(60, 60, 60));
        const CColor rows = colour("kMyTransparentCColor", CColor(0, 0, 0, 0));
        pathsSource_->setupUI(selection, text, rows, rows, rows, font);
        auto* browser = new CDataBrowser(CRect(), pathsSource_.get(), kPathsBrowserStyle, kScrollbarWidth);
        registerView(browser, searchPathsBrowser_);
        styleScrollbar(browser, colour("ScrollHandle", CColor(120, 120, 120)));
        // A drop goes through addFolder() like a folder from the selector, so a refusal shows up
        // in the status text.
        browser->setDropTarget(makeOwned<DirDropTarget>([this](const std::string& folder) {
            addFolder(folder);
            return true;
        }));
        return browser;
    }
    return NorvaSubController::createView(attributes, description);
}

CView* MissingFilesController::verifyView(CView* view, const UIAttributes& attributes,
                                          const UIDescription* description)
{
    const std::string& label = getViewLabel(attributes);
    if (label == kDialogLabel && registerView(view, dialog_)) {
        dialog_->setBackgroundColor(CColor(0, 0, 0, 100));
        // The parameter may have changed before this view existed, so its present value decides
        // whether the dialog starts visible.
        vst3::Parameter* shown = controller_->getParameterObject(kShowDialogID);
        dialog_->setVisible(shown && shown->getNormalized() != 0.);
    } else if (label == kCloseLabel) {
        registerView(view, closeButton_);
    } else if (label == kAddPathLabel) {
        registerView(view, addPathButton_);
    } else if (label == kRemovePathLabel) {
        registerView(view, removePathButton_);
    } else if (label == kStatusLabel) {
        registerView(view, statusLabel_);
    } else if (label == kActionLabel && registerView(view, actionButton_)) {
        // The title follows the shared context, where a search may have been started before this
        // button was created.
        setActionTitle(context_->isScanRunning() ? kCancelSearch : kStartSearch);
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

void MissingFilesController::onViewWillDelete(CView* view)
{
    // The helper was built on this browser and has to go before it.
    if (view == missingFilesBrowser_)
        tooltipHelper_.reset();
}

void MissingFilesController::relayout(CDataBrowser* browser)
{
    if (!browser)
        return;
    browser->recalculateLayout(true);
    const CCoord visible = browser->getHeight();
    const CCoord content = browser->getNumRows() * browser->getRowHeight();
    // With 400 of content in a view of 280, 120 lie beyond it and the step is 60 / 120 = 0.5. When
    // everything fits the step is 0, which also avoids dividing by zero.
    const CCoord beyond = content - visible;
    if (CScrollbar* bar = browser->getVerticalScrollbar())
        bar->setStep(static_cast<float>(beyond > 0. ? kScrollStep / beyond : 0.));
}

void MissingFilesController::showDialog(bool shown)
{
    if (dialog_ && dialog_->isVisible() != shown) {
        dialog_->setVisible(shown);
        dialog_->invalid();
    }
}

void MissingFilesController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    // The parameter's own id is compared, not the tag; the base class is told about the change in
    // either case.
    if (parameter && parameter->getInfo().id == kShowDialogID)
        showDialog(normalized != 0.);
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

// --- Texts ---------------------------------------------------------------------------------------

void MissingFilesController::setStatus(const std::string& text)
{
    // animate() sets the same text again and again during a search, so the label is redrawn only
    // when the text differs.
    if (statusLabel_ && statusLabel_->getText() != text) {
        statusLabel_->setText(text);
        statusLabel_->invalid();
    }
}

std::string MissingFilesController::getStatusText() const
{
    return statusLabel_ ? statusLabel_->getText() : std::string();
}

void MissingFilesController::setActionTitle(const char* title)
{
    // The description may supply either kind of control as the action button. Before one is
    // registered both casts give null and nothing happens.
    if (auto* menu = dynamic_cast<VellAdvancedOptionMenu*>(actionButton_))
        setControlTitleText(menu, title);
    else if (auto* button = dynamic_cast<CTextButton*>(actionButton_))
        button->setTitle(title);
}

std::string MissingFilesController::getActionTitle() const
{
    if (auto* menu = dynamic_cast<VellAdvancedOptionMenu*>(actionButton_))
        return menu->shownText();
    if (auto* button = dynamic_cast<CTextButton*>(actionButton_))
        return button->getTitle();
    return {};
}

// --- The search ----------------------------------------------------------------------------------

void MissingFilesController::startOrCancelSearch()
{
    // A cancelled task that is still winding down counts as running, yet a press then means a new
    // search; startScan() waits for the old task to end.
    if (context_->isScanRunning() && !context_->cancelRequested.load()) {
        cancelSearch();
        return;
    }
    // Drops a delayed applyReplacements() left over from the search before, which returns early
    // without this flag.
    applying_ = false;
    context_->startScan();
    setActionTitle(kCancelSearch);
}

void MissingFilesController::cancelSearch()
{
    context_->cancelScan();
    // The title changes at once, without waiting for the task to notice the request. From then on
    // animate() writes no more folder names, because it checks the cancel flag.
    setActionTitle(kStartSearch);
    setStatus("");
}

void MissingFilesController::animate()
{
    MissingFilesContext& context = *context_;
    // Answers true once for a search, so of several controllers sharing the context only the one
    // that collects the result goes on to apply it.
    if (context.collectFinishedScan()) {
        setStatus("Loading replacements...");
        applying_ = true;
        // The strong reference keeps the controller alive until the delayed call has run.
        auto self = vst3::IPtr<MissingFilesController>::share(this);
        callLater(
            runLoop_, [self] { self->applyReplacements(); }, kApplyDelayMs);
        return;
    }
    if (context.isScanRunning() && !context.cancelRequested.load()) {
        const auto index = static_cast<size_t>(context.currentSearchPath.load());
        // With no folders listed the index is 0, and this test keeps it from being used.
        if (index < context.searchPaths.size())
            setStatus("Scanning " + context.searchPaths[index]);
    }
}

void MissingFilesController::applyReplacements()
{
    if (!applying_)
        return;
    applying_ = false;
    // Without a sender nothing can be asked for and the count is 0.
    resolved_ = sender_ ? context_->applyReplacements(*sender_) : 0;
    checkMissingFiles();
    // Read after the check, so it is the size of the list as it now stands. With 3 records left
    // and 2 loads asked for, the text reads "3 missing file(s); 2 resolved file(s)".
    const size_t missing = context_->records.size();
    if (missing == 0)
        setStatus("");
    else
        setStatus(std::to_string(missing) + " missing file(s); " + std::to_string(resolved_) +
                  " resolved file(s)");
    // Needed here as well, because checkMissingFiles() returns before setting the title when the
    // list is unchanged.
    setActionTitle(kStartSearch);
}

void MissingFilesController::addFolder(const std::string& path)
{
    const std::string refused = context_->addSearchPath(path);
    // An empty answer covers both an added and an ignored folder, so only a refusal changes the
    // status.
    if (!refused.empty())
        setStatus(refused);
    relayout(searchPathsBrowser_);
}

void MissingFilesController::removeSelectedFolder()
{
    if (!searchPathsBrowser_)
        return;
    const int32_t row = searchPathsBrowser_->getSelectedRow();
    if (row == CDataBrowser::kNoSelection)
        return;
    // Rows and entries share their numbering. For a built-in folder, or during a search, the call
    // refuses and the list stays as it was.
    context_->removeSearchPath(static_cast<size_t>(row));
    relayout(searchPathsBrowser_);
}

// --- Buttons and keys ----------------------------------------------------------------------------

void MissingFilesController::controlBeginEdit(CControl* control)
{
    // These four buttons trigger actions here, so the base class sees no edit for them.
    // controlEndEdit() must skip the same four, or the base would get an end without its
    // beginning.
    if (control == closeButton_ || control == actionButton_ || control == addPathButton_ ||
        control == removePathButton_)
        return;
    NorvaSubController::controlBeginEdit(control);
}

void MissingFilesController::controlEndEdit(CControl* control)
{
    if (control == closeButton_ || control == actionButton_ || control == addPathButton_ ||
        control == removePathButton_)
        return;
    NorvaSubController::controlEndEdit(control);
}

void MissingFilesController::valueChanged(CControl* control)
{
    // A button reports its return to zero as well; acting only on a non-zero value gives one
    // action for each click.
    const bool pressed = control->getValue() != 0.f;
    if (control == addPathButton_) {
        if (!pressed)
            return;
        CFrame* frame = control->getFrame();
        auto selector =
            owned(frame ? CNewFileSelector::create(frame, CNewFileSelector::kSelectDirectory) : nullptr);
        if (!selector)
            return;
        selector->setTitle("Add Search Directory");
        // The selector may finish after this function has returned, so the callback holds a
        // reference to the controller.
        auto self = vst3::IPtr<MissingFilesController>::share(this);
        runFileSelector(selector, frame, [self](CNewFileSelector* done) {
            // A selector closed without a choice has no files, and nothing is added.
            if (const char* folder = done->getNumSelectedFiles() > 0 ? done->getSelectedFile(0) : nullptr)
                self->addFolder(folder);
        });
    } else if (control == removePathButton_) {
        if (pressed)
            removeSelectedFolder();
    } else if (control == closeButton_) {
        if (!pressed)
            return;
        // Closing also stops the search; the parameter written next is what hides the dialog.
        cancelSearch();
        setParamPlainValue(static_cast<int32_t>(kShowDialogID), 0.);
    } else if (control == actionButton_) {
        if (pressed)
            startOrCancelSearch();
    } else {
        NorvaSubController::valueChanged(control);
    }
}

void MissingFilesController::onKeyboardEvent(KeyboardEvent& event, CFrame*)
{
    if (event.type != EventType::KeyDown || event.virt != VirtualKey::Escape)
        return;
    vst3::Parameter* shown = controller_->getParameterObject(kShowDialogID);
    // With the dialog hidden the key is left unconsumed for others to handle.
    if (!shown || shown->getNormalized() < 0.5)
        return;
    // Only the parameter is written here, so unlike the close button this leaves a running search
    // going.
    setParamPlainValue(static_cast<int32_t>(kShowDialogID), 0.);
    event.consumed = true;
}
