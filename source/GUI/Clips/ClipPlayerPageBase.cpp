/*
 * Runs the file menus, the rename field and the length box of a page that edits one clip slot,
 * asking the derived page for the clips, lists, loaders and writers. Views come in through
 * verifyFileView and edits through fileViewValueChanged; changes of the clips, the bank and the
 * lists come back through update, which refreshes what is shown. A length edit goes from
 * beginLengthEdit over value changes and animation ticks to endLengthEdit, and these share the
 * stored region end and the time of the last send.
 */
#include "source/GUI/Clips/ClipPlayerPageBase.h"

#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/runloop/IRunLoopService.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/GUI/Clips/ClipPlayerPageRules.h"
#include "source/GUI/Clips/ClipSlotCommands.h"
#include "source/GUI/PianoRoll/BarBeatNumbox.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <chrono>

using namespace vgui;

ClipPageBase::ClipPageBase(IController* parent, INorvaController* controller, const char* moduleType,
                           const UIDescription* description, IRunLoopService* runLoop, const FileViews& views)
    : NorvaModuleSubController(parent, controller, moduleType, 0, description, runLoop), views_(views),
      runLoop_(runLoop)
{}

// bankObject, slotClip and the list getters are pure virtual in this class, so this can only run
// while the derived part of the page exists: in the body of its constructor or destructor, not in
// those of this class.
void ClipPageBase::observeClipsAndFiles(bool observe)
{
    const auto follow = [this, observe](vst3::FObject* object) {
        if (!object)
            return;
        if (observe)
            object->addDependent(this);
        else
            object->removeDependent(this);
    };
    follow(bankObject());
    for (int32_t s = 0; s < kNumSlots; ++s) {
        follow(slotClip(s));
        follow(clipFiles(s));
    }
    follow(bankFiles());
    // onViewWillDelete clears the same flag, so whichever of the two comes first unregisters the
    // page and the other does nothing.
    if (!observe && nameField_ && listeningToNameField_) {
        nameField_->unregisterTextEditListener(this);
        listeningToNameField_ = false;
    }
}

uint64_t ClipPageBase::now() const
{
    // Only differences between two readings are used, so either clock will do. runLoop_ is set
    // once in the constructor, so the two are never mixed.
    if (runLoop_)
        return runLoop_->nowMs();
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

double ClipPageBase::plainOf(vst3::ParamID id) const
{
    const vst3::Parameter* parameter = controller_->getParameterObject(id);
    // A parameter that does not exist reads as 0, the same as in normalizedOf.
    return parameter ? parameter->toPlain(parameter->getNormalized()) : 0.0;
}

double ClipPageBase::normalizedOf(vst3::ParamID id) const
{
    const vst3::Parameter* parameter = controller_->getParameterObject(id);
    return parameter ? parameter->getNormalized() : 0.0;
}

void ClipPageBase::editParameter(vst3::ParamID id, double normalized)
{
    controller_->beginEdit(id);
    controller_->setParamAndPerformEdit(id, normalized);
    controller_->endEdit(id);
}

// --- Views ---------------------------------------------------------------------------------------

bool ClipPageBase::verifyFileView(CView* view, int32_t tag)
{
    if (tag == int32_t(views_.bankMenu) && registerView(view, bankMenu_)) {
        refreshBankTitle();
    } else if (tag == int32_t(views_.clipMenu) && registerView(view, clipMenu_)) {
        refreshClipTitle();
    } else if (tag == int32_t(views_.clipName) && registerView(view, nameField_)) {
        nameField_->setValueToStringFunction2(nullptr);
        // The field stays empty outside a rename; startRename fills it and the loss of focus
        // empties it again.
        nameField_->setText("");
        nameField_->registerTextEditListener(this);
        // The length box has no tag in the page's file views, so registerView alone decides here,
        // after the tagged views had their turn.
        listeningToNameField_ = true;
    } else if (registerView(view, lengthBox_)) {
        lengthBox_->setValueToStringFunction2(nullptr);
        showClipLength();
    } else {
        return false;
    }
    return true;
}

void ClipPageBase::onViewWillDelete(CView* view)
{
    if (view == nameField_ && listeningToNameField_) {
        nameField_->unregisterTextEditListener(this);
        listeningToNameField_ = false;
    }
    NorvaModuleSubController::onViewWillDelete(view);
}

void ClipPageBase::refreshClipTitle()
{
    ControllerClipBase* clip = currentClip();
    if (!clipMenu_ || !clip)
        return;
    clipMenu_->setDisplayText(
        clip_page::fileMenuTitle(clip->displayName(), !clip->filePath().empty() && clip->isModified()));
    clipMenu_->invalid();
}

void ClipPageBase::refreshBankTitle()
{
    if (!bankMenu_)
        return;
    // Before a bank was loaded or saved the box names what it holds.
    const std::string name = bankName();
    bankMenu_->setDisplayText(name.empty()
                                  ? std::string(views_.bankKind)
                                  : clip_page::fileMenuTitle(name, !bankPath().empty() && bankModified()));
    bankMenu_->invalid();
}

void ClipPageBase::showClipLength()
{
    if (!lengthBox_)
        return;
    if (ControllerClipBase* clip = currentClip())
        lengthBox_->setBeats(clip->regionLength());
    lengthBox_->invalid();
}

// --- Edits ---------------------------------------------------------------------------------------

bool ClipPageBase::fileViewValueChanged(CControl* control)
{
    const auto id = vst3::ParamID(uint32_t(control->getTag()));
    if (lengthBox_ && control == lengthBox_) {
        ControllerClipBase* clip = currentClip();
        if (clip && clip_page::applyLengthReport(*clip, *lengthBox_))
            lengthEditTime_ = now();
        // The box is set again from the clip whether or not the report was applied, so it shows
        // the length the clip really has.
        showClipLength();
        if (CFrame* frame = lengthBox_->getFrame(); frame && frame->getFocusView() == lengthBox_)
            frame->setFocusView(nullptr);
    } else if (nameField_ && control == nameField_) {
        commitRename();
    } else if (id == views_.clipRocker) {
        // Stepping needs the menu whose selection moves, so the rocker does nothing without it,
        // yet the edit still counts as handled.
        if (clipMenu_)
            stepFile(false, control->getValue());
    } else if (id == views_.bankRocker) {
        if (bankMenu_)
            stepFile(true, control->getValue());
    } else {
        return false;
    }
    return true;
}

bool ClipPageBase::beginLengthEdit(CControl* control)
{
    if (!lengthBox_ || control != lengthBox_)
        return false;
    if (ControllerClipBase* clip = currentClip())
        storedRegionEnd_ = clip->regionEndBeats;
    // A time other than zero also marks the edit as running for onAnimationTick.
    lengthEditTime_ = now();
    return true;
}

bool ClipPageBase::endLengthEdit(CControl* control)
{
    if (!lengthBox_ || control != lengthBox_)
        return false;
    // Cleared first, which ends the periodic sends even when there is no clip.
    lengthEditTime_ = 0;
    ControllerClipBase* clip = currentClip();
    if (!clip)
        return true;
    // The final region goes out at once, without waiting for the interval, so the last change of a
    // drag is not lost.
    clip->sendRegion();
    if (undo_)
        clip_page::addRegionEndStep(*undo_, *clip, storedRegionEnd_, stepPreamble());
    return true;
}

void ClipPageBase::onAnimationTick()
{
    NorvaModuleSubController::onAnimationTick();
    // Zero means that no edit is running. If one starts at 5000 ms and no value change restarts
    // the interval, a tick at 5900 sends nothing and one at 6000 sends the region and counts on
    // from there.
    if (lengthEditTime_ != 0 && now() - lengthEditTime_ >= kRegionSendIntervalMs) {
        if (ControllerClipBase* clip = currentClip())
            clip->sendRegion();
        lengthEditTime_ = now();
    }
}

// --- File menus ----------------------------------------------------------------------------------

void ClipPageBase::onOptionMenuPrePopup(COptionMenu* menu)
{
    // The entries run while the menu is open, that is while the page lives; a file list keeps
    // the menu it filled, so they do not hold the page.
    CFrame* frame = menu->getFrame();
    if (bankMenu_ && menu == bankMenu_) {
        if (MenuData* files = bankFiles())
            files->populateMenu(menu);
        menu->addSeparator();
        menu->addEntry(new LambdaMenuItem(views_.saveBankEntry, [this, frame] { saveBank(frame); }));
    } else if (clipMenu_ && menu == clipMenu_) {
        if (MenuData* files = clipFiles(slot_))
            files->populateMenu(menu);
        menu->addSeparator();
        addClipMenuEntries(menu);
        menu->addEntry(new LambdaMenuItem(views_.saveClipEntry, [this, frame] { saveClip(frame); }));
        // Renaming happens in the name field, so a page without one gets no such entry.
        if (nameField_)
            menu->addEntry(new LambdaMenuItem(views_.renameEntry, [this] { startRename(); }));
        ControllerClipBase* clip = currentClip();
        // Reloading is offered only where it would bring something back: the clip has a file and
        // was edited since.
        if (clip && !clip->filePath().empty() && clip->isModified()) {
            // Copied into the entry, which so reloads the file the clip had when the menu opened.
            const std::string path = clip->filePath();
            menu->addEntry(new LambdaMenuItem(views_.reloadEntry, [this, path] { loadClipFile(path); }));
        }
    }
    NorvaModuleSubController::onOptionMenuPrePopup(menu);
}

bool ClipPageBase::onOptionMenuSetPopupResult(COptionMenu* menu, COptionMenu* chosenIn, int32_t index)
{
    const bool isBank = bankMenu_ && menu == bankMenu_;
    const bool isClip = clipMenu_ && menu == clipMenu_;
    if (!isBank && !isClip)
        return NorvaModuleSubController::onOptionMenuSetPopupResult(menu, chosenIn, index);
    // The page's own entries run themselves.
    if (dynamic_cast<LambdaMenuItem*>(chosenIn ? chosenIn->getEntry(index) : nullptr))
        return true;
    MenuData* files = isBank ? bankFiles() : clipFiles(slot_);
    std::string path;
    // An entry that the list cannot turn into a path loads nothing.
    if (!files || !files->getPathForMenuItem(menu, chosenIn, index, path))
        return false;
    if (isBank)
        loadBankFile(path);
    else
        loadClipFile(path);
    return false;
}

void ClipPageBase::stepFile(bool bankList, float direction)
{
    MenuData* files = bankList ? bankFiles() : clipFiles(slot_);
    std::string path;
    // selectAdjacent comes last in the condition, so a rocker value of 0 leaves the selection
    // alone. Only the sign counts: 0.5 steps by 1 and -1.0 by -1.
    if (!files || direction == 0.f ||
        !files->selectAdjacent(bankList ? bankMenu_ : clipMenu_, direction > 0.f ? 1 : -1, path))
        return;
    if (bankList)
        loadBankFile(path);
    else
        loadClipFile(path);
}

namespace {

// After a save the list scans again and selects the saved file; its dependents (the pages) hear
// of it and show the title.
void selectSavedClipFile(const vst3::IPtr<MenuData>& files, const std::string& path)
{
    // The cached list has to be dropped before the refresh, and the new file must be listed before
    // it can be selected.
    files->invalidate();
    files->refresh(nullptr, false);
    files->selectPath(nullptr, path.c_str(), false, false);
}

}  // namespace

void ClipPageBase::saveClip(CFrame* frame)
{
    ControllerClipBase* clip = currentClip();
    MenuData* files = clipFiles(slot_);
    if (!clip || !files)
        return;
    const std::string name = clip->displayName();
    controller_->runFileSaveSelector(views_.saveClipTitle, name.c_str(), views_.clipKind, files, frame,
                                     [write = clipWriter(), list = vst3::IPtr<MenuData>::share(files),
                                      slot = slot_](const std::string& path) {
                                         if (path.empty())
                                             return;
                                         // Written before the list scans again, so that the scan
                                         // can find the file.
                                         write(path, slot);
                                         selectSavedClipFile(list, path);
                                     });
}

void ClipPageBase::saveBank(CFrame* frame)
{
    MenuData* files = bankFiles();
    if (!files)
        return;
    controller_->runFileSaveSelector(
        views_.saveBankTitle, "Untitled", views_.bankKind, files, frame,
        [write = bankWriter(), list = vst3::IPtr<MenuData>::share(files)](const std::string& path) {
            if (path.empty())
                return;
            write(path);
            selectSavedClipFile(list, path);
        });
}

// --- Renaming ------------------------------------------------------------------------------------

void ClipPageBase::startRename()
{
    ControllerClipBase* clip = currentClip();
    if (!nameField_ || !clip)
        return;
    CFrame* frame = nameField_->getFrame();
    // A second request during a rename must not replace the text being typed.
    if (frame && frame->getFocusView() == nameField_)
        return;
    // Text and mouse are set before the focus moves, so the field is ready when editing starts.
    nameField_->setText(clip->displayName());
    nameField_->setMouseEnabled(true);
    if (frame)
        frame->setFocusView(nameField_);
}

void ClipPageBase::onTextEditPlatformControlTookFocus(CTextEdit* textEdit)
{
    if (textEdit != nameField_ || !clipMenu_)
        return;
    // The title is blanked and the menu deaf to the mouse while the name is edited; the handler of
    // the lost focus undoes both.
    clipMenu_->setDisplayText("");
    clipMenu_->setMouseEnabled(false);
    clipMenu_->invalid();
}

void ClipPageBase::onTextEditPlatformControlLostFocus(CTextEdit* textEdit)
{
    if (textEdit != nameField_)
        return;
    if (clipMenu_)
        clipMenu_->setMouseEnabled(true);
    nameField_->setText("");
    nameField_->setMouseEnabled(false);
    // The title is read from the clip again, so it comes out right after a finished rename and
    // after an abandoned one.
    refreshClipTitle();
}

void ClipPageBase::commitRename()
{
    ControllerClipBase* clip = currentClip();
    // Only Return commits. Any other way of leaving the field keeps the old name.
    if (!clip || !nameField_ || !nameField_->bWasReturnPressed)
        return;
    clip_slots::renameClip(undo_, *clip, nameField_->getText(), clip->displayName(), stepPreamble());
    markBankModified();
    refreshClipTitle();
}

// --- Dependents ----------------------------------------------------------------------------------

void ClipPageBase::update(vst3::FUnknown* changedUnknown, vst3::int32 message)
{
    // The cast takes the object to its FUnknown base, so that like addresses are compared; a null
    // object never matches.
    const auto is = [changedUnknown](vst3::FObject* object) {
        return object && changedUnknown == static_cast<vst3::FUnknown*>(object);
    };
    if (is(bankFiles())) {
        refreshBankTitle();
        return;
    }
    // Lists of the other slots are recognised too, but end here without a redraw, because only the
    // active slot's title is on show.
    for (int32_t s = 0; s < kNumSlots; ++s)
        if (is(clipFiles(s))) {
            if (s == slot_)
                refreshClipTitle();
            return;
        }
    if (vst3::FObject* bank = bankObject(); is(bank)) {
        if (message == kWillDestroy) {
            bank->removeDependent(this);
        } else if (message == kBankFilePathChanged) {
            // A bank without a path belongs to no entry, so the list's selection is dropped before
            // the title is drawn.
            if (bankPath().empty())
                if (MenuData* files = bankFiles())
                    files->clearSelection(false);
            refreshBankTitle();
        } else if (message == kBankModifiedChanged && !bankPath().empty()) {
            refreshBankTitle();
        }
        return;
    }
    for (int32_t s = 0; s < kNumSlots; ++s) {
        ControllerClipBase* clip = slotClip(s);
        if (!is(clip))
            continue;
        switch (message) {
        case kWillDestroy:
            clip->removeDependent(this);
            break;
        case ControllerClipBase::kClipNameChanged:
        case ControllerClipBase::kFileStateChanged:
            if (MenuData* files = clipFiles(s)) {
                // Every slot's list follows its clip, but only the active slot's list is given the
                // visible menu; the others get null.
                if (!clip->filePath().empty())
                    files->selectPath(s == slot_ ? clipMenu_ : nullptr, clip->filePath().c_str(), false,
                                      false);
                else
                    files->clearSelection(false);
            }
            if (s == slot_)
                refreshClipTitle();
            break;
        case ControllerClipBase::kRegionChanged:
            if (s == slot_)
                showClipLength();
            break;
        // Without a file the title has no "*" to gain, so there is nothing to redraw.
        case ControllerClipBase::kBecameModified:
            if (s == slot_ && !clip->filePath().empty())
                refreshClipTitle();
            break;
        // Applies to all slots, not just the active one: an edit in any clip is an edit of the
        // bank.
        case ControllerClipBase::kContentModified:
            markBankModified();
            break;
        default:
            onSlotClipChanged(s, message);
            break;
        }
        return;
    }
    // Reached only when the sender is none of the lists, the bank or the clips.
    NorvaModuleSubController::update(changedUnknown, message);
}
