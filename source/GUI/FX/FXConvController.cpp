/*
 * Runs the convolution page around one record that the processor publishes: path, embedding flags,
 * file error, size and envelope. The page keeps no state of its own about the impulse; it sends
 * load and embed messages and later reads the outcome back from the record. Menu choices, file
 * selector, rocker and drops all end in loadIR, which records an undo step through performStep.
 * Messages from the processor refresh the menu's title and colours through updateContentMenu,
 * while animate polls the envelope. The record pointer is fetched once in the constructor and may
 * stay null, in which case the path is empty and the state flags read false.
 */
#include "source/GUI/FX/FXConvController.h"

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/uidesc/UIAttributes.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Files/Files.h"
#include "source/Core/Files/PathText.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/FX/FXModuleFactory.h"
#include "source/GUI/FX/IRDisplay.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace vgui;

namespace {

constexpr CColor kConvTransparentWhite(255, 255, 255, 0);

bool convIsDroppableAudio(const std::string& path)
{
    // An empty path is what a drag without a file yields, so it is turned down before the
    // extension test.
    if (path.empty())
        return false;
    for (const char* extension : {"aif", "aiff", "flac", "ogg", "wav"})
        if (hasFileExtension(path.c_str(), extension))
            return true;
    return false;
}

}  // namespace

FXConvController::FXConvController(IController* parent, INorvaController* controller, int32_t moduleId,
                                   const UIDescription* description, IRunLoopService* runLoop)
    : FXModuleSubController(parent, controller, fxModuleKind(kFXConv)->typeName, moduleId,
                            fxModuleKind(kFXConv)->level, fxModuleKind(kFXConv)->wet, kNone, kNone, kNone,
                            description, runLoop)
{
    // The module's bus and position select its slot in the shared data. If either is out of range
    // the record stays null, and the page works without one.
    const NorvaDSPSharedData* shared = controller_ ? controller_->getDSPSharedData() : nullptr;
    const auto bus = size_t(getBus());
    const auto position = size_t(getPosition());
    if (shared && bus < shared->rackMeters.size() && position < shared->rackMeters[bus].size())
        irRecord_ = static_cast<const VellConv::DisplayRecord*>(shared->rackMeters[bus][position]);
}

FXConvController::~FXConvController()
{
    // The display may outlive this controller, so it must not keep a pointer to it as listener.
    if (irDisplay_)
        irDisplay_->unregisterViewEventListener(this);
}

std::string FXConvController::irPath() const
{
    if (!irRecord_)
        return {};
    // The processor rewrites the name between two steps of the count (odd while it writes).
    char copy[VellConv::kNameCapacity];
    // A copy counts only if the count was even before it and unchanged after it: 6 then 6 is
    // accepted, 6 then 8 means the name was rewritten meanwhile, and 7 means a write is under way.
    // After 64 failed tries the path reads as empty, so the interface thread never waits without
    // limit.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const uint32_t before = irRecord_->nameSequence.load(std::memory_order_acquire);
        if (before % 2 != 0)
            continue;
        std::memcpy(copy, irRecord_->name, sizeof(copy));
        // Keeps the copy's reads ahead of the second load of the count. Without it the count could
        // be checked before the name was fully read, and a torn name accepted.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (irRecord_->nameSequence.load(std::memory_order_relaxed) == before) {
            // Guarantees termination even if the published name fills the whole buffer.
            copy[sizeof(copy) - 1] = '\0';
            return copy;
        }
    }
    return {};
}

CView* FXConvController::verifyView(CView* view, const UIAttributes& attributes,
                                    const UIDescription* description)
{
    auto* control = dynamic_cast<CControl*>(view);
    if (control && control->getTag() == kUIParamImpulseMenu && registerView(view, impulseMenu_))
        updateContentMenu();
    const std::string* name = attributes.getAttributeValue("custom-view-name");
    if (control && name && *name == "EmbedButton" && registerView(view, embedButton_)) {
        // The button may be bound before or after the menu, so its state is set here as well as in
        // updateContentMenu. A kick button is momentary and shows no state, so its value is left
        // alone.
        embedButton_->setVisible(isEmbeddable());
        if (!dynamic_cast<CKickButton*>(embedButton_))
            embedButton_->setValue(isEmbedded() ? 1.f : 0.f);
    }
    if (registerView(view, irDisplay_))
        irDisplay_->registerViewEventListener(this);
    return FXModuleSubController::verifyView(view, attributes, description);
}

void FXConvController::onViewWillDelete(CView* view)
{
    // Compared and unregistered before the base class runs, while irDisplay_ still identifies the
    // view.
    if (view && view == static_cast<CView*>(irDisplay_))
        irDisplay_->unregisterViewEventListener(this);
    FXModuleSubController::onViewWillDelete(view);
}

void FXConvController::showNoPath()
{
    if (!impulseMenu_)
        return;
    impulseMenu_->setDisplayText("Error: no path");
    impulseMenu_->invalid();
}

void FXConvController::valueChanged(CControl* control)
{
    if (control && impulseMenu_ && control->getTag() == kUIParamImpulseRockerSwitch) {
        // Truncation means only a full step in either direction counts; 0, as when the rocker
        // returns to rest, does nothing.
        const auto step = int32_t(std::trunc(control->getValue()));
        if (step == 1 || step == -1) {
            std::string path = irPath();
            MenuData* impulses = context_ ? context_->fileMenus.impulses.get() : nullptr;
            const std::string root = impulses ? impulses->getRootPath() : std::string();
            // With no impulse loaded, or one below the menu's root folder, stepping follows the
            // menu's own order. An impulse from elsewhere steps through the audio files of its own
            // folder instead.
            if (path.empty() || (!root.empty() && path.compare(0, root.size(), root) == 0)) {
                if (impulses) {
                    // The menu data must first be set to the current impulse, since selectAdjacent
                    // steps from the selection and writes the neighbour into path.
                    impulses->selectPath(nullptr, path.c_str(), false, false);
                    if (!impulses->selectAdjacent(nullptr, step, path))
                        path.clear();
                } else {
                    path.clear();
                }
            } else if (!getAdjacentFileInFolder(path, step, [](const std::string& candidate) {
                           return classifyWavetableFile(candidate) == kWavetableFileAudio;
                       })) {
                // No neighbour in the folder: the current impulse stays loaded and no error is
                // shown, unlike the menu case, where an empty path leads to showNoPath.
                FXModuleSubController::valueChanged(control);
                return;
            }
            if (path.empty())
                showNoPath();
            else
                loadIR(path);
        }
    }
    // A kick button reports both press and release, so only its non-zero value toggles; otherwise
    // one click would toggle twice. Other buttons toggle on each change.
    if (control && control == embedButton_ &&
        (control->getValue() != 0.f || !dynamic_cast<CKickButton*>(control)))
        toggleEmbedContent();
    FXModuleSubController::valueChanged(control);
}

void FXConvController::performStep(std::function<void()> perform, std::function<void()> undo)
{
    if (!undo_) {
        perform();
        return;
    }
    {
        UndoManager::BusyScope busy(*undo_);
        perform();
    }
    undo_->addLambdaAction(std::move(perform), std::move(undo));
}

void FXConvController::loadIR(const std::string& path)
{
    const DSPMessageSender* sender = sender_;
    const int32_t moduleId = getModuleId();
    // The path and embedding state are read before the load message goes out, because the
    // processor will replace them in the record and undo needs the old ones.
    const std::string previous = irPath();
    const bool previousEmbedded = isEmbedded();
    performStep(
        [sender, moduleId, path] {
            if (sender)
                sender->sendLoadIR(moduleId, path.c_str(), false);
        },
        [sender, moduleId, previous, previousEmbedded] {
            if (sender)
                sender->sendLoadIR(moduleId, previous.c_str(), previousEmbedded);
        });
}

void FXConvController::toggleEmbedContent()
{
    const bool embedded = isEmbedded();
    if (embedded) {
        const std::string path = irPath();
        // Leaving the embedded state makes the preset depend on the file again, so it must open
        // for reading first.
        if (!std::ifstream(path, std::ios::binary).is_open()) {
            controller_->alert("Error", "Some of the %s files no longer exist.", "sample");
            return;
        }
    } else if (irRecord_ && irRecord_->byteSize > kMaxEmbedBytes) {
        controller_->alert("Error", "The %ss are too large to embed. The maximum embeddable size is 64 MB.",
                           "sample");
        return;
    }
    const DSPMessageSender* sender = sender_;
    const int32_t moduleId = getModuleId();
    performStep(
        [sender, moduleId, embedded] {
            if (sender)
                sender->sendSetEmbedContent("FXConv", moduleId, !embedded);
        },
        [sender, moduleId, embedded] {
            if (sender)
                sender->sendSetEmbedContent("FXConv", moduleId, embedded);
        });
}

void FXConvController::updateContentMenu()
{
    if (!impulseMenu_)
        return;
    // The order sets the precedence: a missing file outranks embedded, and embedded outranks
    // embeddable. Each branch sets both the background and the overlay, so no colour from the
    // previous state remains.
    if (isMissing()) {
        impulseMenu_->setBackColor(getUIColor("_ContentMenuBackMissing"));
        impulseMenu_->setOverlayColor(kConvTransparentWhite);
    } else if (isEmbedded()) {
        impulseMenu_->setBackColor(kConvTransparentWhite);
        impulseMenu_->setOverlayColor(getUIColor("_ContentMenuBackEmbedded"));
    } else if (isEmbeddable()) {
        impulseMenu_->setBackColor(kConvTransparentWhite);
        impulseMenu_->setOverlayColor(getUIColor("_ContentMenuBackEmbeddable"));
    } else {
        impulseMenu_->setBackColor(kConvTransparentWhite);
        impulseMenu_->setOverlayColor(kConvTransparentWhite);
    }
    std::string title = irPath();
    stripToFileName(title, true);
    impulseMenu_->setDisplayText(title);
    impulseMenu_->invalid();
    if (embedButton_) {
        embedButton_->setVisible(isEmbeddable() && !isMissing());
        if (!dynamic_cast<CKickButton*>(embedButton_))
            embedButton_->setValue(isEmbedded() ? 1.f : 0.f);
    }
}

void FXConvController::notify(const VstMessage& message)
{
    // The message's content is not examined; any message is taken as a sign that the record may
    // have changed.
    updateContentMenu();
    FXModuleSubController::notify(message);
}

void FXConvController::animate()
{
    FXModuleSubController::animate();
    if (!irDisplay_ || !irRecord_)
        return;
    // The envelope is compared byte by byte with the last one shown, so the display is rebuilt
    // only on a change. overviewShown_ forces the first pass, since an all-zero envelope would
    // equal the zeroed overview_ and never be shown.
    const bool changed = std::memcmp(overview_.data(), irRecord_->envelope, sizeof(irRecord_->envelope)) != 0;
    if (!changed && overviewShown_)
        return;
    std::memcpy(overview_.data(), irRecord_->envelope, sizeof(irRecord_->envelope));
    irDisplay_->clearSampleInfo();
    SampleDisplay::Audio audio;
    // The display is handed a pointer into overview_, a member, rather than into the record the
    // processor writes to.
    audio.channel0 = overview_.data();
    audio.frames = int32_t(overview_.size());
    irDisplay_->setSampleInfo(audio, {});
    irDisplay_->invalid();
    overviewShown_ = true;
}

void FXConvController::onOptionMenuPrePopup(COptionMenu* menu)
{
    MenuData* impulses = context_ ? context_->fileMenus.impulses.get() : nullptr;
    if (menu && menu == static_cast<COptionMenu*>(impulseMenu_) && impulses) {
        // The file entries are filled in and the current impulse selected before the extra entries
        // are appended below the separator.
        impulses->populateMenu(menu);
        impulses->selectPath(menu, irPath().c_str(), false, false);
        menu->addSeparator();
        INorvaController* controller = controller_;
        menu->addEntry(new LambdaMenuItem("Load IR...", [this, controller, impulses, menu] {
            controller->runFileLoadSelector("Load IR", "Impulse Response", impulses, menu->getFrame(),
                                            [this](const std::string& path) { loadIR(path); });
        }));
        if (isEmbeddable()) {
            menu->addSeparator();
            menu->setStyle(menu->getStyle() | kCheckStyle);
            CMenuItem* embed =
                menu->addEntry(new LambdaMenuItem("Embed in Preset", [this] { toggleEmbedContent(); }));
            embed->setChecked(isEmbedded());
        }
    }
    FXModuleSubController::onOptionMenuPrePopup(menu);
}

bool FXConvController::onOptionMenuSetPopupResult(COptionMenu* menu, COptionMenu* chosenIn, int32_t index)
{
    MenuData* impulses = context_ ? context_->fileMenus.impulses.get() : nullptr;
    if (!menu || menu != static_cast<COptionMenu*>(impulseMenu_) || !chosenIn || !impulses)
        return FXModuleSubController::onOptionMenuSetPopupResult(menu, chosenIn, index);
    std::string path;
    // A negative index is looked up as entry 0. Success starts the load and returns false;
    // otherwise the result is true, with the error text shown if no path came back.
    if (impulses->getPathForMenuItem(menu, chosenIn, std::max(index, 0), path) && !path.empty()) {
        loadIR(path);
        return false;
    }
    if (path.empty())
        showNoPath();
    return true;
}

void FXConvController::viewOnEvent(CView* view, Event& event)
{
    if (view != static_cast<CView*>(irDisplay_) || event.type != EventType::MouseDown || !impulseMenu_)
        return;
    // Clicking the envelope opens the impulse menu, and marking the event consumed ends its
    // handling here.
    event.consumed = true;
    static_cast<COptionMenu*>(impulseMenu_)->popup();
}

DragOperation FXConvController::onDragMove(CView* view, DragEventData data)
{
    if (!view || view != static_cast<CView*>(irDisplay_))
        return FXModuleSubController::onDragMove(view, data);
    // Only the first dragged file is considered, matching onDrop, which loads index 0 as well.
    return convIsDroppableAudio(getDropFilePath(data.drag, 0)) ? DragOperation::Copy : DragOperation::None;
}

DragOperation FXConvController::fileDragOperation(CControl* control, DragEventData data)
{
    return onDragMove(control, data);
}

bool FXConvController::onDrop(CView* view, DragEventData data)
{
    const std::string path = getDropFilePath(data.drag, 0);
    if (path.empty())
        return NorvaSubController::onDrop(view, data);
    std::error_code error;
    // The error_code overload keeps a failed lookup from throwing; such a path counts as no folder
    // and goes on to loadIR.
    if (std::filesystem::is_directory(path, error))
        return false;
    loadIR(path);
    return true;
}
