/*
 * Runs the voice panel page: parameters feed the bars, a drag on the bars feeds the parameters,
 * and style files load or store the module's settings. onParameterChanged and fillDisplay bring
 * values in, valueChanged and controlEndEdit bracket the edits going out, and animate polls the
 * engine's voice, the voice count and the style name. selectedRow_ and firstVoiceParam_ change
 * together and decide which parameters the bars stand for. Style data passes through the message
 * sender, while the shared context keeps the current name and the style list.
 */
#include "source/GUI/Pages/VoicePanelController.h"

#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/State/VellJson.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/Views/VoiceModViews.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using namespace vgui;

namespace {

constexpr const char* kModuleType = "VoicePanel";
constexpr const char* kLoadFailedTitle = "Unable to Load Style File: File is Missing or Invalid";
// The step of the LFO time scaling display while its snap is on.
constexpr int32_t kSnapStepInc = 19;
constexpr int32_t kContextMenuStyle = 1024;

// Drops the folder and the last extension only: /styles/Wide.Pad.ext gives Wide.Pad.
std::string styleNameOf(const std::string& path)
{
    return std::filesystem::path(path).stem().string();
}

// The style document of a container file of the style type, or nothing.
std::optional<nlohmann::json> readStyleFile(const std::string& path)
{
    // The error_code form reports a missing file without throwing, and the size is tested first so
    // that an oversized file is turned away before it is read into memory.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > VellJson::kMaxFileSize)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A stream that could not be opened is neither good nor at its end, so that failure ends here.
    if (!in.good() && !in.eof())
        return std::nullopt;
    nlohmann::json header;
    // The header alone tells the type, so a file of another type is refused before its document is
    // decompressed.
    if (!VellJson::readHeader(header, bytes.data(), bytes.size()) || !header.is_object())
        return std::nullopt;
    const auto type = header.find("fileType");
    if (type == header.end() || !type->is_string() || *type != VoicePanelController::kStyleFileType)
        return std::nullopt;
    nlohmann::json document;
    if (!VellJson::decompress(document, bytes.data(), bytes.size()) || !document.is_object())
        return std::nullopt;
    return document;
}

// Loads a style file into the processor and makes it the current style; false (and nothing
// changed) when the file is missing or invalid.
bool loadStyleFile(INorvaController* controller, const DSPMessageSender* sender, const std::string& path)
{
    // Reading the file and checking the sender come before the first change, which is what keeps a
    // false result free of side effects.
    const auto document = readStyleFile(path);
    if (!document || !sender)
        return false;
    sender->sendLoadJson(kModuleType, 0, -1, VoicePanelController::kStyleFileType, *document, false);
    ControllerContext& context = controller->getControllerContext();
    context.voicePanelName = styleNameOf(path);
    context.fileMenus.styles->selectPath(nullptr, path.c_str(), false, false);
    return true;
}

// Serves the forward direction of a load. The undo direction calls loadStyleFile directly, so a
// previous file that has gone leads to the saved snapshot and not to an alert.
void loadStyleFileOrAlert(INorvaController* controller, const DSPMessageSender* sender,
                          const std::string& path)
{
    if (!loadStyleFile(controller, sender, path))
        controller->alert(kLoadFailedTitle, "The attempted path is here: %s", path.c_str());
}

}  // namespace

VoicePanelController::VoicePanelController(IController* parent, INorvaController* controller,
                                           const UIDescription* description, IRunLoopService* runLoop)
    : NorvaModuleSubController(parent, controller, kModuleType, 0, description, runLoop)
{
    // Changes of the style list then arrive in update(); the destructor has to undo this link.
    context_->fileMenus.styles->addDependent(this);
    // Indices 0 to 61 are the module's own parameters. The row selector is a tag outside that
    // range and is asked for separately below.
    for (int32_t index = 0; index < kNumModuleParams; ++index)
        listenForParamChanges(nullptr, static_cast<uint32_t>(index), false);
    listenForParamChanges(nullptr, kSelectedModulatorTag, true);
}

VoicePanelController::~VoicePanelController()
{
    context_->fileMenus.styles->removeDependent(this);
}

// --- Views ---------------------------------------------------------------------------------------

CView* VoicePanelController::verifyView(CView* view, const UIAttributes& attributes,
                                        const UIDescription* description)
{
    CView* verified = NorvaModuleSubController::verifyView(view, attributes, description);
    auto* control = dynamic_cast<CControl*>(view);
    // Each branch uses its member pointer only after registerView has reported success. A view is
    // brought up to date as soon as it is registered, so it need not wait for the next change to
    // show the current state.
    if (control && control->getTag() == kStyleMenuTag && registerView(view, styleMenu_)) {
        showStyleName();
    } else if (registerView(view, voiceButtons_)) {
        voiceButtons_->setHighlightedIndex(engineVoice());
    } else if (registerView(view, voiceDisplay_)) {
        voiceDisplay_->displayMode = selectedRow_;
        fillDisplay();
    } else if (control && getParamIdForTag(control->getTag()) == getParamIdForTag(kScalingLfoTime) &&
               registerView(view, lfoScalingDisplay_)) {
        setSnapMode();
    }
    return verified;
}

int32_t VoicePanelController::engineVoice() const
{
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    // Relaxed order is enough because one number is read for display and no other data depends on
    // it.
    return shared && shared->panelVoice ? shared->panelVoice->load(std::memory_order_relaxed) : 0;
}

void VoicePanelController::fillDisplay()
{
    // During a drag the bars hold the user's newer values, which a refill would overwrite.
    if (!voiceDisplay_ || voiceDisplay_->isEditing())
        return;
    for (int32_t voice = 0; voice < VoiceModDisplay::kNumVoices; ++voice) {
        // The bars map to consecutive parameters: with firstVoiceParam_ at 18, bar 0 reads 18 and
        // bar 7 reads 25. A parameter that cannot be found shows as 0.
        vst3::Parameter* parameter = parameterForTag(firstVoiceParam_ + voice);
        const double value = parameter ? parameter->getNormalized() : 0.;
        if (voiceDisplay_->values[voice] != value) {
            voiceDisplay_->values[voice] = value;
            voiceDisplay_->invalid();
        }
    }
}

void VoicePanelController::showStyleName()
{
    if (styleMenu_) {
        // The copy lets animate notice a new name by comparing it with the context's.
        shownStyleName_ = context_->voicePanelName;
        // A sound without a style of its own shows the default style.
        styleMenu_->setDisplayText(shownStyleName_.empty() ? std::string("Default") : shownStyleName_);
        styleMenu_->invalid();
    }
}

void VoicePanelController::setSnapMode()
{
    if (!lfoScalingDisplay_)
        return;
    vst3::Parameter* snap = parameterForTag(kScalingLfoTimeSnap);
    // A normalized value of 0.5 or more counts as on: 0.5 gives a step of 19, 0.49 gives 0.
    const int32_t stepInc = snap && snap->getNormalized() >= 0.5 ? kSnapStepInc : 0;
    if (lfoScalingDisplay_->getStepInc() != stepInc) {
        lfoScalingDisplay_->setStepInc(stepInc);
        lfoScalingDisplay_->invalid();
    }
}

void VoicePanelController::animate()
{
    // The name also changes with presets and undo steps, which tell the style list nothing.
    if (styleMenu_ && shownStyleName_ != context_->voicePanelName)
        showStyleName();
    const int32_t voice = engineVoice();
    // Every property here is compared before it is set, so a tick without a change causes no
    // redraw.
    if (voiceButtons_ && voiceButtons_->getHighlightedIndex() != voice) {
        voiceButtons_->setHighlightedIndex(voice);
        voiceButtons_->invalid();
    }
    if (voiceDisplay_) {
        if (voiceButtons_) {
            // The value of the voice buttons serves as the number of voices, with any fraction cut
            // off.
            const auto count = static_cast<int32_t>(voiceButtons_->getValue());
            if (voiceDisplay_->voiceCount != count) {
                voiceDisplay_->voiceCount = count;
                voiceDisplay_->invalid();
            }
        }
        if (voiceDisplay_->activeIndex != voice) {
            voiceDisplay_->activeIndex = voice;
            voiceDisplay_->invalid();
        }
    }
}

// --- Parameters ----------------------------------------------------------------------------------

void VoicePanelController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    // The selector arrives normalized and toPlain turns it into an index; an index outside 0 to 5
    // leaves the current row alone. Row 2 moves firstVoiceParam_ to 34, after which the bars stand
    // for parameters 34 to 41.
    if (tag == kSelectedModulatorTag && parameter) {
        const auto row = static_cast<int32_t>(parameter->toPlain(normalized));
        if (row >= 0 && row < kNumRows) {
            selectedRow_ = row;
            firstVoiceParam_ = kFirstVoiceParams[row];
            if (voiceDisplay_ && voiceDisplay_->displayMode != row) {
                voiceDisplay_->displayMode = row;
                voiceDisplay_->invalid();
            }
            // Reads through firstVoiceParam_, so it must run after the new row has been stored.
            fillDisplay();
        }
    } else if (tag >= firstVoiceParam_ && tag < firstVoiceParam_ + VoiceModDisplay::kNumVoices &&
               voiceDisplay_ && !voiceDisplay_->isEditing()) {
        // The distance from the row's first parameter is the bar's index: with the row starting at
        // 18, tag 21 is index 3.
        double& bar = voiceDisplay_->values[tag - firstVoiceParam_];
        if (bar != normalized) {
            bar = normalized;
            voiceDisplay_->invalid();
        }
    }
    NorvaModuleSubController::onParameterChanged(tag, normalized, parameter);
    if (tag == kScalingLfoTimeSnap)
        setSnapMode();
}

// --- Edits ---------------------------------------------------------------------------------------

void VoicePanelController::valueChanged(CControl* control)
{
    if (voiceDisplay_ && control == voiceDisplay_) {
        const int32_t voice = voiceDisplay_->lastTouchedIndex;
        const int32_t tag = firstVoiceParam_ + voice;
        vst3::Parameter* parameter = parameterForTag(tag);
        if (!parameter)
            return;
        // emplace succeeds only for a voice not yet in the map, so a drag over bars 2 and 3 and
        // back to 2 opens two gestures, not three. This comes before setParamNormalized so that
        // the stored value is the one from before the drag and the host sees the change inside its
        // gesture.
        if (editingVoices_.emplace(voice, parameter->getNormalized()).second)
            controller_->beginEdit(getParamIdForTag(tag));
        setParamNormalized(tag, voiceDisplay_->values[voice]);
        showParamTooltip(getParamIdForTag(tag), control);
        return;
    }
    if (control->getTag() == kSaveStyleButtonTag) {
        // The value falling back to 0 must not open a second file selector.
        if (control->getValue() <= 0.f)
            return;
        // The callback holds a counted reference, so the controller still exists if the path
        // arrives after the page has closed.
        auto self = vst3::IPtr<VoicePanelController>::share(this);
        controller_->runFileSaveSelector("Save Style as...", "Style", "Style File",
                                         context_->fileMenus.styles.get(), control->getFrame(),
                                         [self](const std::string& path) { self->saveStyleFile(path); });
        return;
    }
    NorvaModuleSubController::valueChanged(control);
}

void VoicePanelController::controlBeginEdit(CControl* control)
{
    // The bars open one host gesture per voice as the drag reaches it.
    if (voiceDisplay_ && control == voiceDisplay_)
        return;
    // The save button is handled as a command and not as a parameter, so no host gesture is opened
    // for it; controlEndEdit leaves it out in the same way.
    if (control->getTag() == kSaveStyleButtonTag)
        return;
    NorvaModuleSubController::controlBeginEdit(control);
}

void VoicePanelController::controlEndEdit(CControl* control)
{
    if (voiceDisplay_ && control == voiceDisplay_) {
        // Closes one gesture for each voice that valueChanged recorded. The map is emptied
        // afterwards, so the next drag begins with fresh gestures and fresh starting values.
        for (const auto& [voice, before] : editingVoices_)
            controller_->endEdit(getParamIdForTag(firstVoiceParam_ + voice));
        editingVoices_.clear();
        return;
    }
    if (control->getTag() == kSaveStyleButtonTag)
        return;
    NorvaModuleSubController::controlEndEdit(control);
}

COptionMenu* VoicePanelController::createContextMenu(CView* view, const CPoint& where,
                                                     const CButtonState& buttons)
{
    COptionMenu* menu = NorvaModuleSubController::createContextMenu(view, where, buttons);
    auto* control = dynamic_cast<CControl*>(view);
    // Negative tags and ids from the template range are sorted out before the module index is
    // asked for. Controls other than the random detune one get the base class's menu as it is,
    // which may be null.
    if (!control || control->getTag() < 0 || getParamIdForTag(control->getTag()) >= kUITemplateParamBase ||
        controller_->getModuleParamIndex(getParamIdForTag(control->getTag())) != kRandomOscDetune)
        return menu;
    if (!menu)
        menu = new VellOptionMenu(kContextMenuStyle);
    const vst3::ParamID id = getParamIdForTag(kRandomOscDetune10x);
    vst3::Parameter* parameter = controller_->getParameterObject(id);
    INorvaController* controller = controller_;
    // Captures the controller and the id instead of this, and looks the parameter up again when
    // chosen, so the toggle starts from the value at that moment and not from the one when the
    // menu was built.
    auto* item = new LambdaMenuItem("10x", [controller, id] {
        vst3::Parameter* toggled = controller->getParameterObject(id);
        if (!toggled)
            return;
        // The begin and end calls make the switch a complete gesture for the host.
        controller->beginEdit(id);
        controller->setParamAndPerformEdit(id, toggled->getNormalized() >= 0.5 ? 0. : 1.);
        controller->endEdit(id);
    });
    item->setChecked(parameter && parameter->getNormalized() >= 0.5);
    menu->addEntry(item);
    return menu;
}

// --- Styles --------------------------------------------------------------------------------------

void VoicePanelController::onOptionMenuPrePopup(COptionMenu* menu)
{
    // Filling the menu just before it opens lets it show the style list as it stands then.
    if (styleMenu_ && menu == styleMenu_)
        context_->fileMenus.styles->populateMenu(menu);
    NorvaModuleSubController::onOptionMenuPrePopup(menu);
}

bool VoicePanelController::onOptionMenuSetPopupResult(COptionMenu* menu, COptionMenu* chosenIn, int32_t index)
{
    if (!styleMenu_ || menu != styleMenu_)
        return NorvaModuleSubController::onOptionMenuSetPopupResult(menu, chosenIn, index);
    MenuData& styles = *context_->fileMenus.styles;
    // Read before the choice is resolved, because this is the file that undoing the load goes back
    // to.
    const std::string previous = styles.getSelectedPath();
    std::string path;
    // Without a path there is no file to load and no undo step to add.
    if (!styles.getPathForMenuItem(menu, chosenIn, index, path))
        return true;
    loadDataFromFile(path, previous);
    return false;
}

void VoicePanelController::update(vst3::FUnknown* changedUnknown, vst3::int32 message)
{
    // Compared by identity: only a change of the style list itself is handled here, and other
    // objects or messages go to the base class.
    if (changedUnknown == static_cast<vst3::FUnknown*>(context_->fileMenus.styles.get()) &&
        message == kChanged) {
        showStyleName();
        return;
    }
    NorvaModuleSubController::update(changedUnknown, message);
}

// Collects the snapshot and the old name before anything is loaded, since loading replaces both.
// The snapshot sits behind a shared pointer, so copying the undo lambda does not copy its bytes.
// Without a sender it is empty.
void VoicePanelController::loadDataFromFile(const std::string& path, const std::string& previousPath)
{
    INorvaController* controller = controller_;
    const DSPMessageSender* sender = sender_;
    // What there is now, kept for the undo when no earlier file can stand for it.
    auto panel = std::make_shared<const std::vector<uint8_t>>(
        sender ? sender->sendAddToJsonAsCbor(kModuleType, 0, false) : std::vector<uint8_t>());
    const std::string name = context_->voicePanelName;
    // Neither lambda captures this, so the undo step does not depend on the page still being open.
    auto forward = [controller, sender, path] { loadStyleFileOrAlert(controller, sender, path); };
    auto backward = [controller, sender, previousPath, panel, name] {
        if (!previousPath.empty() && loadStyleFile(controller, sender, previousPath))
            return;
        if (sender)
            sender->sendLoadJsonFromCbor(kModuleType, 0, kStyleFileType, *panel, false);
        ControllerContext& context = controller->getControllerContext();
        context.voicePanelName = name;
        // The restored settings come from the snapshot and not from a file, so no entry of the
        // list may stay selected.
        context.fileMenus.styles->clearSelection(true);
        context.fileMenus.styles->refresh(nullptr, false);
    };
    // The scope covers the load alone and ends before addLambdaAction is called.
    if (undo_) {
        UndoManager::BusyScope busy(*undo_);
        forward();
    } else {
        forward();
    }
    // The recorded step holds the same forward lambda that has just run, so a redo reads the file
    // from its path again and not from memory.
    if (undo_)
        undo_->addLambdaAction(forward, backward);
}

void VoicePanelController::saveStyleFile(const std::string& path)
{
    if (!sender_)
        return;
    nlohmann::json document;
    sender_->sendAddToJson(kModuleType, 0, -1, false, document, kStyleFileType);
    controller_->saveJsonFile(document, path.c_str(), kStyleFileType);
    // The list may have been built before this file existed, so it is invalidated and refreshed
    // before the new path is selected.
    MenuData& styles = *context_->fileMenus.styles;
    styles.invalidate();
    styles.refresh(nullptr, false);
    context_->voicePanelName = styleNameOf(path);
    styles.selectPath(nullptr, path.c_str(), false, false);
    // Comes last because it takes the name from the context, which was set just above.
    showStyleName();
}
