/*
 * Runs the page of one oscillator type: choosing content, loading it with undo, embedding it, and
 * showing its state in the content menu's box. Menu picks, drops and file selectors end in
 * loadTable, which records enabling and loading as one undo group; drops and selectors first show
 * "Loading..." and wait in the single DeferredLoad. Steps to a neighbouring file send the load
 * directly and are recorded between controlBeginEdit and controlEndEdit. Undo lambdas must be
 * built before the change they reverse, and they hold values and pointers instead of the page.
 * Messages arriving in notify refresh the label.
 */
#include "source/GUI/Osc/OscTypeController.h"

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/frame/CNewFileSelector.h"
#include "sdk/gui/runloop/CVSTGUITimer.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/EditorUtilities.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Samples/SfzSound.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"
#include "source/Modules/Wavetable/OscLoadError.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"

#include <cstring>

using namespace vgui;

namespace {

constexpr int32_t kNumMainSlots = 3;
constexpr int32_t kNoiseSlot = 3;
constexpr const char* kOscTypePageModule = "Oscillator";
const CColor kTransparentWhite{255, 255, 255, 0};

// The "Switch to Wavetable" methods and their load types.
struct ConversionMethod
{
    const char* title;
    int32_t loadType;
};
// The order here is the order of the menu. The load type is stored beside each title because it
// does not follow that order: "Frequency estimation" is fourth but loads as 9.
constexpr ConversionMethod kConversionMethods[] = {
    {"Normal (dynamic pitch zero-snap)", 0},
    {"Normal (dynamic pitch follow)", 1},
    {"Constant framesize (pitch avg)", 2},
    {"Frequency estimation", 9},
    {"FFT 256", 3},
    {"FFT 512", 4},
    {"FFT 1024", 5},
    {"FFT 2048", 6},
};

// Built once and used by convertWithUndo, which restores the whole matrix.
const std::vector<int32_t> allModSlots = [] {
    std::vector<int32_t> slots(NorvaSubController::kNumModSlots);
    for (int32_t slot = 0; slot < NorvaSubController::kNumModSlots; ++slot)
        slots[static_cast<size_t>(slot)] = slot;
    return slots;
}();

}  // namespace

// The one load a drop or a selector started: shown as "Loading..." and run a moment later.
class OscTypeController::DeferredLoad : public CBaseObject
{
public:
    // The run loop may be null, in which case schedule runs the work at once.
    explicit DeferredLoad(IRunLoopService* runLoop) : runLoop_(runLoop) {}
    ~DeferredLoad() override { cancel(); }

    void schedule(std::function<void()> work)
    {
        // A new load replaces one still waiting, so only the last of two quick drops is run.
        // Calling cancel afterwards is harmless to the new work, since it stops the timer and
        // leaves work_ alone.
        work_ = std::move(work);
        if (!runLoop_) {
            runNow();
            return;
        }
        cancel();
        // The timer's callback holds a raw pointer to this object, which is why the destructor
        // must cancel it.
        timer_ = makeOwned<CVSTGUITimer>(
            runLoop_, [this](CVSTGUITimer*) { runNow(); }, kDeferredLoadMs);
    }
    void cancel()
    {
        if (timer_)
            timer_->stop();
        timer_ = nullptr;
    }

private:
    void runNow()
    {
        // The timer would fire again and again if it were not stopped here; this makes it run
        // once.
        cancel();
        // The work is moved out before it is called, so it may schedule another load without that
        // one being wiped afterwards. Clearing work_ is needed as well, because a moved-from
        // std::function has no specified content.
        auto work = std::move(work_);
        work_ = nullptr;
        if (work)
            work();
    }

    IRunLoopService* runLoop_;
    SharedPointer<CVSTGUITimer> timer_;
    std::function<void()> work_;
};

OscTypeController::OscTypeController(IController* parent, INorvaController* controller, OscTypeId type,
                                     const char* moduleType, int32_t slot, const UIDescription* description,
                                     IRunLoopService* runLoop)
    : NorvaModuleSubController(parent, controller, moduleType, slot, description, runLoop), oscType_(type),
      unisonSettingsParamId_(
          controller->getTemplateParamIDFor(kOscTypePageModule, slot, kOpenUnisonSettingsTag)),
      enableId_(controller->getParamIDFor(kOscTypePageModule, slot, 0)),
      deferredLoad_(makeOwned<DeferredLoad>(runLoop))
{
    // The enable and unison ids, like the parameters below, are looked up under "Oscillator" and
    // not under the page's own module type, because they belong to the oscillator that holds the
    // page.
    constexpr int32_t kRegisteredOscParams = 59;
    // Only main slots listen to the whole parameter range. The two registrations after the loop
    // have no slot test, so noise and sub pages still follow their enable parameter.
    if (slot >= 0 && slot < kNumMainSlots)
        for (int32_t index = 0; index < kRegisteredOscParams; ++index) {
            const vst3::ParamID id = controller->getParamIDFor(kOscTypePageModule, slot, index);
            // Indices without a parameter give kNoParamID and are skipped, so gaps in the range do
            // no harm.
            if (id != kNoParamID)
                listenForParamChanges(nullptr, id, true);
        }
    if (unisonSettingsParamId_ != kNoParamID)
        listenForParamChanges(nullptr, unisonSettingsParamId_, true);
    if (enableId_ != kNoParamID)
        listenForParamChanges(nullptr, enableId_, true);
}

OscTypeController::~OscTypeController()
{
    // Waiting work captures this page, so it must not run after the page is destroyed.
    deferredLoad_->cancel();
}

// --- State ---------------------------------------------------------------------------------------

bool OscTypeController::isOscillatorOn() const
{
    // An oscillator without an enable parameter counts as off.
    return enableId_ != kNoParamID && controller_->getParamNormalized(enableId_) != 0.0;
}

MenuData* OscTypeController::getMenuData() const
{
    auto& menus = context_->fileMenus;
    const int32_t slot = getModuleIndex();
    // Noise is answered before the slot test, because its slot lies outside 0 to 2 and the test
    // would refuse it. It has one list, while the other types have one for each main slot.
    if (oscType_ == kOsc_Noise)
        return menus.noises.get();
    if (slot < 0 || slot >= kNumMainSlots)
        return nullptr;
    switch (oscType_) {
    case kOsc_WT:
        return menus.wavetables[static_cast<size_t>(slot)].get();
    case kOsc_MultiSample:
        return menus.multiSamples[static_cast<size_t>(slot)].get();
    // Sample, granular and spectral load the same kind of file and so share the slot's list.
    case kOsc_Sample:
    case kOsc_Granular:
    case kOsc_Spectral:
        return menus.samples[static_cast<size_t>(slot)].get();
    default:
        return nullptr;
    }
}

std::string OscTypeController::getCurrentContentPath() const
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const int32_t slot = getModuleIndex();
    // An empty result means there is no known path. controlBeginEdit and loadTable then fall back
    // to a full state snapshot for undo.
    if (!shared)
        return {};
    if (oscType_ == kOsc_Noise)
        return shared->noiseSamplePath ? std::string(shared->noiseSamplePath->read()) : std::string();
    if (slot < 0 || slot >= kNumMainSlots)
        return {};
    switch (oscType_) {
    case kOsc_WT:
        if (const WTOscState* table = shared->wavetables[static_cast<size_t>(slot)])
            // The user-interface thread is the one reader of the hand-over.
            return const_cast<WTOscState*>(table)->displayInfo().path.read();
        return {};
    case kOsc_Sample:
    case kOsc_Granular:
    case kOsc_Spectral:
        // The path comes from the published sample of the slot and is empty when the processor
        // pointer is null.
        return norva_ ? norva_->getOscSampleData(slot).path : std::string();
    default:
        return {};
    }
}

// --- Views ---------------------------------------------------------------------------------------

void OscTypeController::bindContentMenu(VellAdvancedOptionMenu* menu)
{
    if (!registerView(menu, contentMenu_))
        return;
    // The tag is kept because other controls can carry it too; valueChanged and the edit handlers
    // recognise them by it.
    contentMenuTag_ = menu->getTag();
    // showLoading and showContentError recolour the text, and setContentLabel uses this colour to
    // return it to normal.
    contentFontColour_ = menu->getFontColor();
}

CView* OscTypeController::verifyView(CView* view, const UIAttributes& attributes,
                                     const UIDescription* description)
{
    if (view && view == contentMenu_) {
        vst3::Parameter* enable = controller_->getParameterObject(enableId_);
        // The menu takes the mouse only while the oscillator is on. onParameterChanged keeps this
        // up to date later.
        contentMenu_->setMouseEnabled(enable && enable->getNormalized() != 0.0);
        if (contentMenuTag_ != -1) {
            // The wheel sends 1 or -1 under the menu's tag, and valueChanged reads that value as
            // the direction of the step.
            contentMenu_->setWheelUp(contentMenuTag_, 1.f);
            contentMenu_->setWheelDown(contentMenuTag_, -1.f);
        }
    }
    if (getViewLabel(attributes) == "EmbedButton" && registerView(view, embedButton_))
        embedButton_->setVisible(isContentEmbeddable());
    return NorvaModuleSubController::verifyView(view, attributes, description);
}

IController* OscTypeController::createSubController(std::string_view name, const UIDescription* description)
{
    auto* parent = getParentController();
    if (!parent)
        return nullptr;
    // The slot number is appended so that the parent can tell the oscillators apart: on slot 1 the
    // name becomes "OscController1". Other names go to the parent unchanged.
    if (name == "OscController")
        return parent->createSubController("OscController" + std::to_string(getModuleIndex()), description);
    return parent->createSubController(name, description);
}

// --- Edits ---------------------------------------------------------------------------------------

void OscTypeController::valueChanged(CControl* control)
{
    if (!control)
        return;
    if (control->getTag() == contentMenuTag_ && contentMenuTag_ != -1 && contentMenu_) {
        if (!isOscillatorOn())
            return;
        const auto direction = static_cast<int32_t>(control->getValue());
        MenuData* menu = getMenuData();
        // Only 1 and -1 are steps. The value 0, to which controlEndEdit resets the parameter, must
        // not load anything.
        if ((direction != 1 && direction != -1) || !menu)
            return;
        std::string path = getCurrentContentPath();
        // The list is refreshed and the current file selected first, because selectAdjacentFile
        // steps from the menu's selection.
        menu->refresh(contentMenu_, false);
        menu->selectPath(contentMenu_, path.c_str(), false, false);
        const std::string root = MenuData::contentFolder();
        // A file outside the content folder is not stepped through the menu; its neighbours in its
        // own folder are used. An empty path takes the menu branch instead.
        if (!path.empty() && path.compare(0, root.size(), root) != 0) {
            if (!getPathToNextExternalFile(path, direction)) {
                NorvaModuleSubController::valueChanged(control);
                return;
            }
        } else if (!selectAdjacentFile(direction, path)) {
            // Clearing the path makes a failed step show the error. Otherwise the current file
            // would be loaded again.
            path.clear();
        }
        if (!path.empty()) {
            // No undo is recorded here. controlBeginEdit and controlEndEdit enclose the step and
            // record it.
            sendLoad(path, false, false);
        } else {
            showContentError("no path");
        }
        return;
    }
    if (control == embedButton_) {
        // A kick button reports both its press and its return to 0, so only the non-zero value
        // toggles. Without this test one click would toggle twice.
        const bool kick = dynamic_cast<CKickButton*>(control) != nullptr;
        if (!kick || control->getValue() != 0.f)
            toggleEmbedContent();
        if (!kick && embedButton_) {
            // toggleEmbedContent may refuse, so the button is set from the real state and not left
            // at the value the click gave it.
            embedButton_->setValue(isContentEmbedded() ? 1.f : 0.f);
            embedButton_->invalid();
        }
        return;
    }
    NorvaModuleSubController::valueChanged(control);
}

void OscTypeController::controlBeginEdit(CControl* control)
{
    if (control && contentMenu_ && (control == contentMenu_ || control->getTag() == contentMenuTag_)) {
        // The undo is prepared before the content changes. A known file only needs its path and
        // embed state, whereas custom content or content without a path needs the full snapshot.
        pathAtBeginEdit_ = getCurrentContentPath();
        undoBeforeEdit_ = isContentCustom() || pathAtBeginEdit_.empty()
                              ? makeUndoLambda()
                              : makeUndoLambdaFromPath(pathAtBeginEdit_, isContentEmbedded());
    }
    NorvaModuleSubController::controlBeginEdit(control);
}

void OscTypeController::controlEndEdit(CControl* control)
{
    if (control && contentMenu_ && (control == contentMenu_ || control->getTag() == contentMenuTag_)) {
        const std::string now = getCurrentContentPath();
        // Recorded only when the path really changed, so an edit that ends on the same file leaves
        // no empty undo step. The load has already been sent, and the lambda for the new path
        // serves as the redo.
        if (now != pathAtBeginEdit_ && undo_ && undoBeforeEdit_)
            undo_->addLambdaAction(OscTypeController::makeUndoLambdaFromPath(now, false),
                                   std::move(undoBeforeEdit_));
        pathAtBeginEdit_.clear();
        undoBeforeEdit_ = nullptr;
        // Back to 0, so that a second step in the same direction is a change of value again.
        setParamPlainValue(contentMenuTag_, 0.0);
    }
    NorvaModuleSubController::controlEndEdit(control);
}

void OscTypeController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    if (contentMenu_ && parameter && parameter->getInfo().id == enableId_)
        contentMenu_->setMouseEnabled(normalized != 0.0);
    NorvaModuleSubController::onParameterChanged(tag, normalized, parameter);
}

// --- Loads ---------------------------------------------------------------------------------------

void OscTypeController::sendLoad(const std::string& path, bool selectFromPath, bool embed) const
{
    if (sender_)
        sender_->sendLoadTable(oscType_, getModuleIndex(), path.c_str(), 0, selectFromPath, embed, true, true,
                               0);
}

void OscTypeController::loadTable(const std::string& path, const std::string& previousPath)
{
    // Without an undo manager nothing is loaded, not even without a record.
    if (path.empty() || !undo_)
        return;
    INorvaController* controller = controller_;
    const vst3::ParamID enable = enableId_;
    vst3::Parameter* enableParam = controller->getParameterObject(enable);
    // The earlier state is kept because loading switches the oscillator on. If it was off, undo
    // writes 0.0 back; if it was on, undo leaves it on.
    const double previous = enableParam ? enableParam->getNormalized() : 0.0;
    UndoManager* undo = undo_;
    // Performs the action once and then records it with its undo. The busy scope covers only the
    // action and is closed before addLambdaAction is called.
    auto performOnce = [undo](std::function<void()> perform, std::function<void()> undoFn) {
        {
            UndoManager::BusyScope busy(*undo);
            perform();
        }
        undo->addLambdaAction(std::move(perform), std::move(undoFn));
    };
    undo->beginUndoGroup();
    performOnce([controller, enable] { controller->setParamAndPerformEdit(enable, 1.0); },
                [controller, enable, previous] { controller->setParamAndPerformEdit(enable, previous); });
    const DSPMessageSender* sender = sender_;
    const int32_t type = oscType_;
    const int32_t slot = getModuleIndex();
    auto loader = [sender, type, slot, undo](std::string file, bool embed) {
        return [sender, type, slot, undo, file = std::move(file), embed] {
            // isBusy is read when the lambda runs and not when it is built. The first run happens
            // inside the busy scope of performOnce.
            if (sender)
                sender->sendLoadTable(type, slot, file.c_str(), 0, undo->isBusy(), embed, true, true, 0);
        };
    };
    // Reloading by path is enough while the previous file can still be read. If it has gone, or
    // there was none, the undo carries the oscillator's whole state. Either way it is built before
    // the new load is sent.
    std::function<void()> undoLoad = fileOpensForReading(previousPath)
                                         ? makeUndoLambdaFromPath(previousPath, isContentEmbedded())
                                         : makeUndoLambda();
    performOnce(loader(path, false), std::move(undoLoad));
    undo->endUndoGroup();
}

std::function<void()> OscTypeController::makeUndoLambda()
{
    const DSPMessageSender* sender = sender_;
    INorvaController* controller = controller_;
    const int32_t slot = getModuleIndex();
    const bool custom = isContentCustom();
    // The state is taken at the moment of the call, so callers must ask for this lambda before
    // they change the oscillator.
    std::vector<uint8_t> state =
        sender ? sender->sendAddToJsonAsCbor(kOscTypePageModule, slot, false) : std::vector<uint8_t>();
    return [sender, controller, slot, custom, state = std::move(state)] {
        if (!sender)
            return;
        // The lock is checked when the undo runs, not when it is built. A locked oscillator is
        // unlocked for the load and locked again afterwards, so the user's lock survives the undo.
        const bool locked = controller->isModuleLocked(kOscTypePageModule, slot);
        if (locked)
            controller->setModuleLock(kOscTypePageModule, slot, false, false, true);
        sender->sendLoadJsonFromCbor(kOscTypePageModule, slot, "json", state, custom);
        if (locked)
            controller->setModuleLock(kOscTypePageModule, slot, true, false, true);
    };
}

std::function<void()> OscTypeController::makeUndoLambdaFromPath(const std::string& path, bool embed)
{
    const DSPMessageSender* sender = sender_;
    const int32_t type = oscType_;
    const int32_t slot = getModuleIndex();
    // Stores only the path, so it is much lighter than makeUndoLambda but needs the file to be
    // there still when it runs.
    return [sender, type, slot, path, embed] {
        if (sender)
            sender->sendLoadTable(type, slot, path.c_str(), 0, true, embed, true, true, 0);
    };
}

void OscTypeController::showLoadingThenRun(std::function<void()> work)
{
    // The label changes first and the work waits for the timer, which gives the frame a chance to
    // draw "Loading..." before the load starts.
    showLoading();
    deferredLoad_->schedule(std::move(work));
}

bool OscTypeController::onDrop(CView* view, DragEventData data)
{
    const std::string path = getDropFilePath(data.drag, 0);
    if (path.empty())
        return NorvaModuleSubController::onDrop(view, data);
    // The previous path is read when the work runs, not at the drop, so undo returns to the
    // content in place just before the load. The drop is reported as taken at once, before the
    // load has run.
    showLoadingThenRun([this, path] { loadTable(path, getCurrentContentPath()); });
    return true;
}

bool OscTypeController::getPathToNextExternalFile(std::string& path, int32_t direction) const
{
    const int32_t type = oscType_;
    // Files this type cannot load are skipped, so a step does not stop on unrelated files in the
    // folder.
    return getAdjacentFileInFolder(
        path, direction, [type](const std::string& file) { return isLoadableFileForKind(type, file); });
}

// --- Embedding -----------------------------------------------------------------------------------

void OscTypeController::toggleEmbedContent()
{
    const bool embedded = isContentEmbedded();
    // The check is asked about the state being switched to and can stop the toggle before anything
    // is sent or recorded.
    if (!checkContentFiles(!embedded))
        return;
    const DSPMessageSender* sender = sender_;
    const std::string type = getModuleType();
    const int32_t slot = getModuleIndex();
    // Both lambdas send a fixed state instead of flipping the current one. From not embedded, the
    // action always sends true and undo always sends false, however often they are repeated.
    performAsOneStep(
        undo_,
        [sender, type, slot, embedded] {
            if (sender)
                sender->sendSetEmbedContent(type, slot, !embedded);
        },
        [sender, type, slot, embedded] {
            if (sender)
                sender->sendSetEmbedContent(type, slot, embedded);
        });
}

void OscTypeController::updateEmbedButton(bool missing)
{
    if (!embedButton_)
        return;
    embedButton_->setVisible(isContentEmbeddable() && !missing);
    // A kick button does not hold a value, so only other kinds of button show the embed state.
    if (!dynamic_cast<CKickButton*>(embedButton_)) {
        embedButton_->setValue(isContentEmbedded() ? 1.f : 0.f);
        embedButton_->invalid();
    }
}

void OscTypeController::addEmbedOptionToFileMenu()
{
    if (!contentMenu_ || !isContentEmbeddable())
        return;
    auto* item = new LambdaMenuItem("Embed in Preset", [this] { toggleEmbedContent(); });
    // The check mark is set each time the entry is added, and it shows the state at that moment.
    item->setChecked(isContentEmbedded());
    contentMenu_->addEntry(item);
}

// --- The content label ---------------------------------------------------------------------------

void OscTypeController::setContentLabel(const char* text, bool missing)
{
    if (!contentMenu_)
        return;
    // Remembered for onFileMenuPrePopup, which then offers to locate the files instead of
    // embedding them.
    missingFiles_ = missing;
    if (missing) {
        contentMenu_->setBackColor(getUIColor("_ContentMenuBackMissing"));
        contentMenu_->setOverlayColor(kTransparentWhite);
    } else {
        contentMenu_->setBackColor(kTransparentWhite);
        // The first match wins: custom content is shown as custom even if it is also embedded, and
        // embedded content is not shown as merely embeddable.
        const char* overlay = isContentCustom()       ? "_ContentMenuBackCustom"
                              : isContentEmbedded()   ? "_ContentMenuBackEmbedded"
                              : isContentEmbeddable() ? "_ContentMenuBackEmbeddable"
                                                      : nullptr;
        contentMenu_->setOverlayColor(overlay ? getUIColor(overlay) : kTransparentWhite);
    }
    contentMenu_->setFontColor(contentFontColour_);
    // Without content the box names the kind of file it loads.
    std::string title = text ? text : "";
    if (title.empty()) {
        // getMenuData reads through the context, so the context is tested first. A list folder of
        // "Samples/" would be shown as "Samples"; the size test keeps a lone "/" from becoming
        // empty.
        const MenuData* list = context_ ? getMenuData() : nullptr;
        title = list ? list->getFolder() : "-";
        while (title.size() > 1 && title.back() == '/')
            title.pop_back();
    }
    contentMenu_->setDisplayText(title);
    contentMenu_->invalid();
    updateEmbedButton(missing);
}

void OscTypeController::showLoading()
{
    if (!contentMenu_)
        return;
    contentMenu_->setBackColor(getUIColor("kMyTransparentCColor"));
    contentMenu_->setOverlayColor(kTransparentWhite);
    contentMenu_->setFontColor(getUIColor("kMyGreenCColor"));
    contentMenu_->setDisplayText("Loading...");
    contentMenu_->invalid();
}

void OscTypeController::showContentError(const std::string& text)
{
    if (!contentMenu_)
        return;
    // Only the text and its colour change; the background stays. The error remains until
    // setContentLabel or showLoading replaces it.
    contentMenu_->setFontColor(getUIColor("kMyRedCColor"));
    contentMenu_->setDisplayText("Error: " + text);
    contentMenu_->invalid();
}

// --- Messages ------------------------------------------------------------------------------------

void OscTypeController::notify(const VstMessage& message)
{
    if (!contentMenu_)
        return;
    if (message.isID("Loading...")) {
        showLoading();
    } else if (message.isID("SetEmbedContent")) {
        createContentLabel();
    } else if (message.isID("OscLoadError")) {
        const void* data = nullptr;
        uint32_t size = 0;
        // The size must match the structure exactly, so a shorter or longer block is ignored and
        // the copy below cannot read past its end.
        if (!message.getBinary("OscLoadError", data, size) || !data || size != sizeof(OscLoadError))
            return;
        // Only the three numbers are read: the path is the dialog's business.
        int32_t numbers[3];
        // This relies on kind, type and slot being the first three 32-bit fields of OscLoadError,
        // in that order. Moving them would misread the message without any compile error.
        std::memcpy(numbers, data, sizeof(numbers));
        const auto [kind, type, slot] = numbers;
        // The message must match both this slot and this type. Rebuilding the label then replaces
        // a "Loading..." that would otherwise stay after the failed load.
        if (slot == getModuleIndex() && type == oscType_ && kind != 2 &&
            kind != OscLoadError::kNotSpectralTable)
            createContentLabel();
    }
}

// --- The content menu ----------------------------------------------------------------------------

int32_t OscTypeController::populateFileMenu()
{
    MenuData* menu = getMenuData();
    if (!contentMenu_)
        return 0;
    if (menu)
        menu->populateMenu(contentMenu_);
    // The count is taken after the file entries are in. onFileMenuPrePopup uses it to find where
    // its own entries begin.
    return contentMenu_->getNbEntries();
}

bool OscTypeController::getPathForMenuItem(COptionMenu* itemMenu, int32_t index, std::string& path)
{
    MenuData* menu = getMenuData();
    return menu && contentMenu_ && menu->getPathForMenuItem(contentMenu_, itemMenu, index, path);
}

bool OscTypeController::selectAdjacentFile(int32_t direction, std::string& path)
{
    MenuData* menu = getMenuData();
    return menu && contentMenu_ && menu->selectAdjacent(contentMenu_, direction, path);
}

bool OscTypeController::onOptionMenuSetPopupResult(COptionMenu* menu, COptionMenu* chosenIn, int32_t index)
{
    if (menu && menu == contentMenu_) {
        // The entry is looked up in the menu it was chosen from, which can be a submenu with an
        // index of its own.
        if (dynamic_cast<LambdaMenuItem*>(chosenIn ? chosenIn->getEntry(index) : nullptr))
            return true;  // the menu runs the action
        return onContentMenuPick(chosenIn, index);
    }
    // The page's other menus (window shape, spawn pattern, ...) set their parameter as chosen.
    return NorvaModuleSubController::onOptionMenuSetPopupResult(menu, chosenIn, index);
}

bool OscTypeController::onContentMenuPick(COptionMenu* itemMenu, int32_t index)
{
    if (!contentMenu_ || !getMenuData())
        return true;
    // Read before the load is sent, since loadTable needs the path of the content being replaced
    // for its undo.
    const std::string previous = getCurrentContentPath();
    std::string path;
    // A negative index is treated as the first entry. The result is false when a path was found
    // and passed to loadTable, and true in the other cases.
    if (getPathForMenuItem(itemMenu, index < 0 ? 0 : index, path)) {
        loadTable(path, previous);
        return false;
    }
    if (path.empty())
        showContentError("no path");
    return true;
}

void OscTypeController::onFileMenuPrePopup(const std::string& currentPath)
{
    if (!contentMenu_)
        return;
    const int32_t count = populateFileMenu();
    VellAdvancedOptionMenu* menu = contentMenu_;
    auto add = [menu](const char* title, std::function<void()> action) {
        return menu->addEntry(new LambdaMenuItem(title, std::move(action)));
    };
    // Missing files cannot be embedded, so the two entries exclude each other.
    if (missingFiles_) {
        INorvaController* controller = controller_;
        add("Locate Missing Files...",
            [controller] { controller->setParamNormalized(kShowMissingFileDialogID, 1.0); });
    } else {
        addEmbedOptionToFileMenu();
    }
    const int32_t slot = getModuleIndex();
    MenuData* files = getMenuData();
    CFrame* frame = contentMenu_->getFrame();
    // Selectors call this after the menu has closed. It reads the replaced path only when the
    // deferred load runs, as onDrop does.
    auto loadLater = [this](const std::string& path) {
        showLoadingThenRun([this, path] { loadTable(path, getCurrentContentPath()); });
    };
    if (oscType_ == kOsc_MultiSample) {
        if (!currentPath.empty())
            add("Show SFZ in folder", [currentPath] { showInFileBrowser(currentPath); });
        add("Load SFZ...", [this, files, frame, loadLater] {
            controller_->runFileLoadSelector("Load SFZ", "SFZ", files, frame, loadLater);
        });
        // The instrument of the slot, as its voices play it; a played region makes it convertible.
        const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
        const OscState* state = shared && slot >= 0 && slot < kNumMainSlots
                                    ? shared->oscStates[static_cast<size_t>(slot)]
                                    : nullptr;
        const MultiSampleOscState* multi = state ? state->multiSample() : nullptr;
        const libsfz::Sound* instrument = multi ? multi->playedInstrument() : nullptr;
        if (instrument && !instrument->samples().empty()) {
            INorvaController* controller = controller_;
            CMenuItem* single = add("Switch to Single Sample", [this, controller, slot] {
                convertWithUndo([controller, slot] { controller->convertToSampleOsc(slot); });
            });
            // Only a null test is made on the pointer and the region is not read through it, so
            // relaxed ordering is enough. With no region the entry is shown but greyed out.
            single->setEnabled(multi->displayedRegion.load(std::memory_order_relaxed) != nullptr);
        }
    } else if (oscType_ == kOsc_Sample || oscType_ == kOsc_Granular || oscType_ == kOsc_Spectral ||
               oscType_ == kOsc_Noise) {
        if (!currentPath.empty() && !missingFiles_) {
            add("Show Sample in folder", [currentPath] { showInFileBrowser(currentPath); });
            // Loads the same path again, with that path as the previous one too, so the file is
            // read afresh. Noise does not get this entry.
            if (oscType_ != kOsc_Noise)
                add("Reload Sample", [this, currentPath] { loadTable(currentPath, currentPath); });
        }
        add("Load Sample...", [this, files, frame, loadLater] {
            controller_->runFileLoadSelector("Load Sample", "Sample", files, frame, loadLater);
        });
        if (oscType_ == kOsc_Spectral)
            add("Import PNG...", [frame, loadLater] {
                // create returns a reference the caller owns, and owned takes it over without
                // adding another, so the selector is released when the last holder lets go.
                auto selector = owned(CNewFileSelector::create(frame, CNewFileSelector::kSelectFile));
                if (!selector)
                    return;
                selector->setTitle("Import PNG...");
                selector->addFileExtension(CFileExtension("PNG", "png"));
                runFileSelector(selector, frame, [loadLater](CNewFileSelector* done) {
                    // Closing the selector without a choice gives no file, and then nothing is
                    // loaded.
                    if (done->getNumSelectedFiles() > 0 && done->getSelectedFile(0))
                        loadLater(done->getSelectedFile(0));
                });
            });
        // The conversion targets a main slot, which leaves noise out, and it needs a loaded sample
        // with at least one frame.
        if (slot >= 0 && slot < kNumMainSlots && norva_) {
            const PublishedSample sample = norva_->getOscSampleData(slot);
            if (sample.sample && sample.sample->frames() > 0) {
                auto submenu = createSampleToWavetableMenu();
                contentMenu_->addEntry(submenu, "Switch to Wavetable");
            }
        }
    }
    // A separator is inserted only if entries were added after the files. With 12 file entries and
    // 2 actions it goes in at index 12, and the actions move to 13 and 14.
    if (contentMenu_->getNbEntries() != count)
        contentMenu_->addSeparator(count);
}

SharedPointer<VellOptionMenu> OscTypeController::createSampleToWavetableMenu()
{
    auto menu = makeOwned<VellOptionMenu>(vgui::kMultipleCheckStyle);
    const int32_t slot = getModuleIndex();
    for (const ConversionMethod& method : kConversionMethods) {
        // Copied into the lambda by value, since the entry runs long after this loop has ended.
        const int32_t loadType = method.loadType;
        menu->addEntry(new LambdaMenuItem(method.title, [this, slot, loadType] {
            INorvaController* controller = controller_;
            convertWithUndo(
                [controller, slot, loadType] { controller->convertToWavetableOsc(slot, loadType); });
        }));
    }
    return menu;
}

void OscTypeController::convertWithUndo(std::function<void()> convert)
{
    // Both restores are built before the conversion, which can change the oscillator's type and
    // routings. Undo brings back the oscillator first and the matrix second, the same order as
    // withUndo in the oscillator's controller.
    auto before = makeUndoLambda();
    auto matrix = makeModMatrixRestoreLambda(controller_, sender_, allModSlots);
    performAsOneStep(undo_, std::move(convert), [before, matrix] {
        before();
        matrix();
    });
}
