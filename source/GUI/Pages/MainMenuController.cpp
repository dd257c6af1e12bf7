/*
 * Rebuilds the main menu whenever it is about to open, so that ticks and enabled states match the
 * moment of opening, and gives each entry a lambda that does its work. The lambdas hand the work
 * to the controller, to the processor through the message sender, or to the platform shell. The
 * LFO and matrix inits, the warp render and the resampling are wrapped as single undo steps, with
 * the restoring action prepared before the change. The update notice runs apart from the menu:
 * building its scroll view starts the daily check, and a later answer fills the label through
 * lifeToken_.
 */
#include "source/GUI/Pages/MainMenuController.h"

#include "platform/Shell.h"
#include "sdk/gui/controls/CMultiLineTextLabel.h"
#include "sdk/gui/controls/CScrollbar.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/frame/CNewFileSelector.h"
#include "sdk/gui/views/CScrollView.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/DefaultPresetFiles.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Net/VersionChecker.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Pages/PageParams.h"
#include "source/GUI/Views/EditorUtilities.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <cctype>
#include <climits>
#include <optional>

using namespace vgui;

namespace {

// The type parameters of the oscillators lie 1000 apart, so index 2 gives 101000033 + 2000 =
// 101002033.
constexpr vst3::ParamID kOscTypeID = 101000033;
// Bounds the loops that index kOscNames, so the count and the name list have to change together.
constexpr int32_t kNumMainOscillators = 3;
constexpr const char* kOscNames[] = {"OSC A", "OSC B", "OSC C"};
// Left free on both sides of the update notes, so the label is 32 narrower than the visible area.
constexpr double kUpdateTextMargin = 16.;
constexpr float kUpdateFontSize = 16.f;

// Evaluated while the menu is built, so an entry is greyed or enabled by the oscillator type set
// at that time. Only the plain values 0 and 2 enable it.
bool oscCanRenderWarp(INorvaController* controller, int32_t osc)
{
    const auto type = page_params::plainOf(controller, kOscTypeID + 1000u * static_cast<vst3::ParamID>(osc));
    return type == 0.0 || type == 2.0;
}

}  // namespace

MainMenuController::MainMenuController(IController* parent, INorvaController* controller,
                                       const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop)
{}

// Late callbacks hold their own copies of the shared pointer, so the page pointer inside it is
// what must be cleared. Resetting lifeToken_ alone would leave those copies pointing at a
// destroyed page.
MainMenuController::~MainMenuController()
{
    *lifeToken_ = nullptr;
}

// --- Texts -------------------------------------------------------------------------------------

int32_t MainMenuController::bendRangeFromText(const std::string& text)
{
    // A sign or a leading space also counts as no number: "-5" and " 12" both give -1. The cast to
    // unsigned char is needed because isdigit is undefined for negative char values.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front())))
        return -1;
    int64_t value = 0;
    for (char c : text) {
        // Stops at the first other character, so "24 st" gives 24 and "2.5" gives 2.
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        // Capping at INT_MAX after each digit keeps the 64-bit product from overflowing however
        // long the text is, and the final cast to 32 bits stays in range.
        value = std::min<int64_t>(value * 10 + (c - '0'), INT_MAX);
    }
    // Too large a number falls back to the default instead of the maximum: "96" gives 96, but
    // "120" gives 48.
    return value > kMaxBendRange ? kDefaultBendRange : static_cast<int32_t>(value);
}

std::string MainMenuController::mpeItemPrefix(bool mpeEnabled, int32_t pluginFormat)
{
    // With MPE on, the format does not matter. With MPE off, formats 0 and 1 still read "MPE: ",
    // while format 2, for example, reads "Note Exp.: ".
    return mpeEnabled || pluginFormat == 0 || pluginFormat == 1 ? "MPE: " : "Note Exp.: ";
}

// --- The menu ----------------------------------------------------------------------------------

void MainMenuController::onOptionMenuPrePopup(COptionMenu* menu)
{
    // The hook can be called for other menus too, and those must keep their entries.
    if (!menu || menu->getTag() != kMenuTag)
        return;
    // Without this, each opening would append a second set of entries to the last one.
    menu->removeAllEntry();
    CFrame* frame = menu->getFrame();
    // Local copies let the lambdas capture just the pointers they use instead of the whole page.
    INorvaController* controller = controller_;
    NorvaController* norva = norva_;
    ControllerContext* context = context_;
    const DSPMessageSender* sender = sender_;
    using page_params::addLambdaItem;

    addLambdaItem(menu, "About...",
                  [controller] { page_params::setEditorPlain(controller, layout::kShowAboutID, 1.0); });
    addLambdaItem(menu, "Read the manual...", [] { platform::openWithDesktop(kManualAddress); });
    menu->addSeparator();
    addLambdaItem(
        menu, "Init Preset",
        [norva] {
            if (norva)
                norva->initPreset();
        },
        norva != nullptr);
    addLambdaItem(menu, "Init LFOs + LFO Mods", [this] { initLfosAndLfoMods(); });
    addLambdaItem(menu, "Init Modulations", [this] { initModMatrix(); });
    menu->addSeparator();
    addLambdaItem(menu, "Load Preset...", [controller, frame] {
        controller->runFileSelector("Load Preset", CNewFileSelector::kSelectFile,
                                    NorvaController::kSelectorLoadPreset, frame);
    });
    std::function<void()> revert = controller->getRevertAction();
    // Must be read before the call below, because the lambda moves revert away and the order in
    // which call arguments are evaluated is unspecified. An empty action leaves the entry
    // disabled.
    const bool canRevert = static_cast<bool>(revert);
    addLambdaItem(
        menu, "Revert to Saved",
        [revert = std::move(revert)] {
            if (revert)
                revert();
        },
        canRevert);
    addLambdaItem(menu, "Save as Default Preset", [controller, context] {
        // Read when the entry is chosen, so a folder changed since the menu opened is respected.
        // The parts are joined as they stand: any separator must come from the preference or from
        // kFolder.
        const std::string folder = Prefs::instance().getString(Prefs::Text::NorvaPresetsPath);
        const char* name = context->isFX ? default_presets::kEffectFile : default_presets::kSynthFile;
        controller->savePresetFile((folder + default_presets::kFolder + name).c_str());
    });
    menu->addSeparator();
    addLambdaItem(menu, "Import Preset Pack...", [this, frame] {
        // The false makes the smart pointer take over the reference that create returns instead of
        // adding another, which would leak the selector.
        SharedPointer<CNewFileSelector> selector(
            CNewFileSelector::create(frame, CNewFileSelector::kSelectFile), false);
        if (!selector)
            return;
        selector->setTitle("Import Preset Pack");
        selector->addFileExtension(CFileExtension("Norva Preset Pack", "NorvaPack"));
        runFileSelector(selector, frame, [this](CNewFileSelector* chosen) {
            // A dialog closed without a choice yields no files, and then nothing is opened.
            if (chosen->getNumSelectedFiles() > 0 && chosen->getSelectedFile(0))
                openFileOrInstallPack(chosen->getSelectedFile(0));
        });
    });
    menu->addSeparator();
    auto render = makeOwned<VellOptionMenu>(vgui::kMultipleCheckStyle);
    for (int32_t osc = 0; osc < kNumMainOscillators; ++osc)
        addLambdaItem(
            render.get(), kOscNames[osc], [this, osc] { renderWarp(osc); },
            oscCanRenderWarp(controller, osc));
    menu->addEntry(render.get(), "Render OSC Warp");
    auto resample = makeOwned<VellOptionMenu>(vgui::kMultipleCheckStyle);
    for (int32_t osc = 0; osc < kNumMainOscillators; ++osc)
        addLambdaItem(resample.get(), kOscNames[osc], [this, osc] { resampleToOsc(osc, false); });
    // The stereo case passes index 0 with the flag set, so one command covers the pair and needs
    // no index of its own.
    addLambdaItem(resample.get(), "OSC A+B (Stereo)", [this] { resampleToOsc(0, true); });
    menu->addEntry(resample.get(), "Resample to");
    menu->addSeparator();
    addLambdaItem(menu, "Open Norva 2 Presets Folder", [] {
        const std::string folder = Prefs::instance().getString(Prefs::Text::NorvaPresetsPath);
        if (!folder.empty())
            platform::openWithDesktop(folder);
    });
    addLambdaItem(menu, "Rescan Folders on Disk", [context] {
        // The cached file menus are dropped even when there is no preset manager to start the
        // rebuild.
        context->invalidateFileMenus();
        if (context->presetManager)
            context->presetManager->startRebuildThread();
    });
    menu->addSeparator();
    addLambdaItem(menu, "Load MIDI Map...", [controller, frame] {
        controller->runFileSelector("Load MIDI Map...", CNewFileSelector::kSelectFile,
                                    NorvaController::kSelectorLoadMidiMap, frame);
    });
    addLambdaItem(menu, "Save MIDI Map...", [controller, frame] {
        controller->runFileSelector("Save MIDI Map as...", CNewFileSelector::kSelectSaveFile,
                                    NorvaController::kSelectorSaveMidiMap, frame);
    });
    addLambdaItem(menu, "Load Tuning (.tun)...", [controller, frame] {
        controller->runFileSelector("Load Tuning File...", CNewFileSelector::kSelectFile,
                                    NorvaController::kSelectorLoadTuning, frame);
    });
    menu->addSeparator();

    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const NorvaDSPStatus* status = shared ? shared->status : nullptr;
    // Shared data or its status may be absent, in which case MPE counts as off. The flag is atomic
    // because it is shared with the processor side, and a relaxed load is enough for one
    // independent value.
    const bool mpe = status && status->mpeEnabled.load(std::memory_order_relaxed) != 0;
    addLambdaItem(
        menu, "MPE Enabled",
        [sender, mpe] {
            if (sender)
                sender->sendMPEEnabled(!mpe);
        },
        true, mpe);
    const std::string prefix = mpeItemPrefix(mpe, context_->wrapperKind);
    const char* routings[] = {"XYZ \xE2\x86\x92 Macro 1, 2, 3", "YZ \xE2\x86\x92 Macro 1, 2",
                              "Y \xE2\x86\x92 Mod Wheel"};
    // Without a stored configuration this is 0, which matches none of the values 1 to 3, so no
    // routing is ticked.
    const int32_t current =
        shared && shared->mpeConfig ? shared->mpeConfig->load(std::memory_order_relaxed) : 0;
    for (int32_t config = 1; config <= 3; ++config)
        addLambdaItem(
            menu, prefix + routings[config - 1],
            [sender, config] {
                if (sender)
                    sender->sendMPEConfig(config);
            },
            true, config == current);
    // mpe can be true only if status was found, so status needs no second null check here.
    if (mpe)
        addLambdaItem(menu, "MPE Bend Range: " + std::to_string(status->mpePitchBendRange),
                      [this] { askMPEBendRange(); });
}

void MainMenuController::askMPEBendRange()
{
    const DSPMessageSender* sender = sender_;
    DialogRequest request;
    request.title = "Enter Number of Semitones";
    request.message = "Default is 48 for MPE.";
    request.style = DialogRequest::kTextEntry;
    request.inputText = "48";
    // Captures the sender but not the page, since the dialog answers after this method has
    // returned.
    request.callback = [sender](DialogButton button, const std::string& text) {
        if (button != DialogButton::kOK || !sender)
            return;
        const int32_t range = bendRangeFromText(text);
        // Zero passes as a valid range; only the -1 of an unreadable text is held back.
        if (range >= 0)
            sender->sendMPEBendRange(range);
    };
    controller_->showDialogRequest(std::move(request));
}

// --- Commands ----------------------------------------------------------------------------------

void MainMenuController::performWithPresetRestore(std::function<void()> perform)
{
    // The restore lambda is an argument, so it is created before performAsOneStep starts and thus
    // before perform can change the sound.
    performAsOneStep(undo_, perform, controller_->makePresetRestoreLambda());
}

void MainMenuController::initLfosAndLfoMods()
{
    const DSPMessageSender* sender = sender_;
    ControllerContext* context = context_;
    // The message covers the processor's part. The curve and path names are kept in the
    // controller's context, so they are cleared here as well, or the old names would outlive the
    // shapes.
    performWithPresetRestore([sender, context] {
        if (sender)
            sender->sendInitModule("LFO", -1);
        for (auto& name : context->lfoCurveNames)
            name.clear();
        for (auto& name : context->lfoPathNames)
            name.clear();
    });
}

void MainMenuController::initModMatrix()
{
    // Lists every slot from 0 to kNumModSlots - 1, so the undo covers the whole matrix.
    std::vector<int32_t> slots(kNumModSlots);
    for (int32_t slot = 0; slot < kNumModSlots; ++slot)
        slots[static_cast<size_t>(slot)] = slot;
    INorvaController* controller = controller_;
    const DSPMessageSender* sender = sender_;
    // Has to be built before the edits below, while the slots still hold the values to return to.
    auto restore = makeModMatrixRestoreLambda(controller, sender, slots);
    performAsOneStep(
        undo_,
        [controller, sender] {
            // The matrix lock's message tells the processor the slots are free again.
            for (int32_t slot = 0; slot < kNumModSlots; ++slot)
                controller->setModuleLock("ModSlot", slot, false, true, false);
            controller->setModMatrixLock(false, true);
            for (int32_t slot = 0; slot < kNumModSlots; ++slot)
                for (int32_t index = 0; index < kNumModSlotParams; ++index) {
                    const vst3::ParamID id = modSlotParamID(slot, index);
                    // Ids with no parameter object are skipped. Each of the others goes to its own
                    // declared default, which need not be zero.
                    if (vst3::Parameter* parameter = controller->getParameterObject(id))
                        controller->setParamAndPerformEdit(id, parameter->getInfo().defaultNormalizedValue);
                }
            if (sender)
                sender->sendModMatrixInit(1);
        },
        std::move(restore));
}

void MainMenuController::renderWarp(int32_t osc)
{
    const DSPMessageSender* sender = sender_;
    performWithPresetRestore([sender, osc] {
        if (sender)
            sender->sendPerformWTEditAction(kRenderWarpAction, osc, 0.f, nullptr);
    });
}

void MainMenuController::resampleToOsc(int32_t osc, bool stereo)
{
    const DSPMessageSender* sender = sender_;
    performWithPresetRestore([sender, osc, stereo] {
        if (sender)
            sender->sendOfflineRenderOscillator(osc, stereo);
    });
}

// --- The update dialog -------------------------------------------------------------------------

CView* MainMenuController::verifyView(CView* view, const UIAttributes& attributes,
                                      const UIDescription* description)
{
    // The name is tested first, so no other scroll view can be registered as the update container.
    // The code inside relies on updateScroll_ being set by registerView.
    if (getViewLabel(attributes) == "VersionUpdateContainer" && registerView(view, updateScroll_)) {
        // The size is a placeholder; showUpdateAvailableDialog sets the real width once the
        // visible area is known.
        auto* label = new CMultiLineTextLabel(CRect(0, 0, 10, 10));
        label->setFontColor(kWhiteCColor);
        label->setBackColor(kTransparentCColor);
        label->setFrameColor(kTransparentCColor);
        label->setFont(makeOwned<CFontDesc>(kSystemFont->getName(), kUpdateFontSize));
        label->setLineLayout(CMultiLineTextLabel::LineLayout::wrap);
        label->setAutoHeight(true);
        label->setHoriAlign(kLeftText);
        updateScroll_->addView(label);
        registerView(label, updateLabel_);
        updateScroll_->setVisible(false);
        // Called last, so the scroll view and its label already exist when an answer arrives.
        checkForUpdatesOnceADay();
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

void MainMenuController::showUpdateAvailableDialog(const char* title, const char* notes)
{
    CScrollView* scroll = updateScroll_;
    if (scroll && updateLabel_) {
        // The width is set before the text because the label wraps and derives its height from it.
        // For a visible width of 300 the label runs from 16 to 284, that is 268 wide; the lower
        // bound of 1 keeps a very narrow view from giving a negative width.
        const CRect visible = scroll->getVisibleClientRect();
        updateLabel_->setViewSize(
            CRect(kUpdateTextMargin, 0,
                  kUpdateTextMargin + std::max(visible.getWidth() - 2 * kUpdateTextMargin, 1.),
                  updateLabel_->getHeight()));
        updateLabel_->setText(notes ? notes : "");
        // Read after setText, when the automatic height fits the new notes, so the scroll range
        // reaches their end.
        scroll->setContainerSize(CRect(0, 0, visible.getWidth(), updateLabel_->getHeight()));
        scroll->setVisible(true);
        page_params::setWheelStepPixels(scroll, kWheelScrollPixels);
    }
    DialogRequest request;
    request.title = title ? title : "";
    request.style = DialogRequest::kUpdateNotice;
    request.callback = [page = lifeToken_](DialogButton button, const std::string&) {
        if (button == DialogButton::kOK)
            platform::openWithDesktop(kDownloadAddress);
        // Runs for whichever button closed the dialog. The token is tested first, because the
        // editor may have closed while the dialog was open.
        if (*page && (*page)->updateScroll_)
            (*page)->updateScroll_->setVisible(false);
    };
    controller_->showDialogRequest(std::move(request));
}

std::string MainMenuController::updateCheckDay(std::time_t when)
{
    std::tm day{};
    gmtime_r(&when, &day);
    // The text takes ten characters and a terminator, for example "1970-01-01" for time 0.
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &day);
    return text;
}

const char* MainMenuController::updateCheckFormat(int32_t pluginFormat)
{
    return pluginFormat == 0 ? "AAX" : pluginFormat == 1 ? "AU" : "VST";
}

void MainMenuController::checkForUpdatesOnceADay()
{
    Prefs& prefs = Prefs::instance();
    const std::string today = updateCheckDay(std::time(nullptr));
    // The controller is part of this test, ahead of the date being stored, so a page without one
    // does not use up the day's check.
    if (!prefs.getBool(Prefs::Bool::AutomaticallyCheckForUpdates) ||
        prefs.getString(Prefs::Text::LastUpdateCheck) == today || !norva_)
        return;
    // Stored before the question is sent, so a failed check is not repeated until the next UTC
    // day, and a second editor opened meanwhile does not ask again.
    prefs.setStringPref(Prefs::Text::LastUpdateCheck, today);
    const ControllerContext& context = norva_->getControllerContext();
    VersionChecker::check(updateCheckFormat(context.wrapperKind), context.hostName,
                          [page = lifeToken_](bool success, const std::string& title, const std::string&,
                                              const std::optional<std::string>& notes) {
                              // All three are required: a successful answer, notes to show, and a
                              // page that still exists when the answer comes.
                              if (success && notes && *page)
                                  (*page)->showUpdateAvailableDialog(title.c_str(), notes->c_str());
                          });
}
