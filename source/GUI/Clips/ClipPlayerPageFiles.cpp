// The clip player page's file menus (clips and clip banks), their rockers and dialogs, and the
// renaming of the selected clip.
#include "source/GUI/Clips/ClipPlayerPageController.h"

#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Controller/NorvaController.h"
#include "source/GUI/Clips/ClipPlayerPageRules.h"
#include "source/GUI/Clips/ClipSlotCommands.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"

using namespace vgui;

void ClipPlayerController::refreshClipTitle()
{
    ControllerMidiClip* c = selectedClip();
    if (!clipMenu_ || !c)
        return;
    clipMenu_->setDisplayText(
        clip_page::fileMenuTitle(c->displayName(), !c->filePath().empty() && c->isModified()));
    clipMenu_->invalid();
}

void ClipPlayerController::refreshBankTitle()
{
    ControllerMidiClipBank* clips = bank();
    if (!bankMenu_ || !clips)
        return;
    bankMenu_->setDisplayText(
        clip_page::fileMenuTitle(clips->name(), !clips->filePath().empty() && clips->isModified()));
    bankMenu_->invalid();
}

void ClipPlayerController::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (bankMenu_ && menu == bankMenu_) {
        if (MenuData* files = bankFiles())
            files->populateMenu(menu);
        menu->addSeparator();
        CFrame* frame = menu->getFrame();
        auto self = vst3::IPtr<ClipPlayerController>::share(this);
        menu->addEntry(new LambdaMenuItem(kSaveBankTitle, [self, frame] { self->saveBank(frame); }));
    } else if (clipMenu_ && menu == clipMenu_) {
        buildClipMenu(menu);
    }
    NorvaModuleSubController::onOptionMenuPrePopup(menu);
}

void ClipPlayerController::buildClipMenu(COptionMenu* menu)
{
    MenuData* files = clipFiles(slot_);
    if (files)
        files->populateMenu(menu);
    menu->addSeparator();
    CFrame* frame = menu->getFrame();
    auto self = vst3::IPtr<ClipPlayerController>::share(this);
    const int32_t slot = slot_;
    menu->addEntry(new LambdaMenuItem(kLoadClipTitle, [self, frame, slot] {
        MenuData* list = self->clipFiles(slot);
        if (!list)
            return;
        self->controller_->runFileLoadSelector("Load Clip", "Clip", list, frame,
                                               [self](const std::string& path) { self->loadClipFile(path); });
    }));
    menu->addEntry(new LambdaMenuItem(kSaveClipTitle, [self, frame] { self->saveClip(frame); }));
    if (nameField_)
        menu->addEntry(new LambdaMenuItem(kRenameClipTitle, [self] { self->startRename(); }));
    ControllerMidiClip* c = selectedClip();
    if (c && !c->filePath().empty() && c->isModified()) {
        const std::string path = c->filePath();
        menu->addEntry(new LambdaMenuItem(kReloadClipTitle, [self, path] { self->loadClipFile(path); }));
    }
}

bool ClipPlayerController::onOptionMenuSetPopupResult(COptionMenu* menu, COptionMenu* chosenIn, int32_t index)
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
    if (!files || !files->getPathForMenuItem(menu, chosenIn, index, path))
        return false;
    if (isBank)
        loadBankFile(path);
    else
        loadClipFile(path);
    return false;
}

void ClipPlayerController::stepFile(bool bankList, float direction)
{
    MenuData* files = bankList ? bankFiles() : clipFiles(slot_);
    if (!files || direction == 0.f)
        return;
    std::string path;
    if (!files->selectAdjacent(bankList ? bankMenu_ : clipMenu_, direction > 0.f ? 1 : -1, path))
        return;
    if (bankList)
        loadBankFile(path);
    else
        loadClipFile(path);
}

void ClipPlayerController::loadClipFile(const std::string& path)
{
    ControllerMidiClipBank* clips = bank();
    if (!clips || !undo_ || path.empty())
        return;
    clips->loadClips({path}, slot_, *undo_, *controller_);
    refreshClipTitle();
}

void ClipPlayerController::loadBankFile(const std::string& path)
{
    ControllerMidiClipBank* clips = bank();
    if (!clips || !undo_ || path.empty())
        return;
    setSpanKeyboardClip(-1);
    if (context_)
        context_->stickySpanKeyboardClip = -1;
    clips->loadClipsFromBank(path, *undo_, *controller_);
    refreshBankTitle();
    refreshClipTitle();
}

void ClipPlayerController::saveClip(CFrame* frame)
{
    ControllerMidiClip* c = selectedClip();
    MenuData* files = clipFiles(slot_);
    if (!c || !files)
        return;
    auto self = vst3::IPtr<ClipPlayerController>::share(this);
    const int32_t slot = slot_;
    const std::string name = c->displayName();
    controller_->runFileSaveSelector(
        "Save Clip as", name.c_str(), "Clip", files, frame, [self, slot](const std::string& path) {
            if (path.empty())
                return;
            self->controller_->saveClip(path.c_str(), slot);
            if (MenuData* list = self->clipFiles(slot)) {
                list->invalidate();
                list->refresh(nullptr, false);
                list->selectPath(slot == self->slot_ ? self->clipMenu_ : nullptr, path.c_str(), false, false);
            }
            self->refreshClipTitle();
        });
}

void ClipPlayerController::saveBank(CFrame* frame)
{
    MenuData* files = bankFiles();
    if (!files)
        return;
    auto self = vst3::IPtr<ClipPlayerController>::share(this);
    controller_->runFileSaveSelector("Save Clip Bank as", "Untitled", "Clip Bank", files, frame,
                                     [self](const std::string& path) {
                                         if (path.empty())
                                             return;
                                         self->controller_->saveClipBank(path.c_str());
                                         if (MenuData* list = self->bankFiles()) {
                                             list->invalidate();
                                             list->refresh(nullptr, false);
                                             list->selectPath(self->bankMenu_, path.c_str(), false, false);
                                         }
                                         self->refreshBankTitle();
                                     });
}

// --- Renaming ------------------------------------------------------------------------------------

void ClipPlayerController::startRename()
{
    ControllerMidiClip* c = selectedClip();
    if (!nameField_ || !c)
        return;
    CFrame* frame = nameField_->getFrame();
    if (frame && frame->getFocusView() == nameField_)
        return;
    nameField_->setText(c->displayName());
    nameField_->setMouseEnabled(true);
    if (frame)
        frame->setFocusView(nameField_);
}

void ClipPlayerController::onTextEditPlatformControlTookFocus(CTextEdit* textEdit)
{
    if (textEdit != nameField_ || !clipMenu_)
        return;
    clipMenu_->setDisplayText("");
    clipMenu_->setMouseEnabled(false);
    clipMenu_->invalid();
}

void ClipPlayerController::onTextEditPlatformControlLostFocus(CTextEdit* textEdit)
{
    if (textEdit != nameField_)
        return;
    if (clipMenu_)
        clipMenu_->setMouseEnabled(true);
    nameField_->setText("");
    nameField_->setMouseEnabled(false);
    refreshClipTitle();
}

void ClipPlayerController::commitRename()
{
    ControllerMidiClip* c = selectedClip();
    if (!c || !nameField_ || !nameField_->bWasReturnPressed)
        return;
    INorvaController* controller = controller_;
    clip_slots::renameClip(undo_, *c, nameField_->getText(), c->displayName(),
                           [controller] { controller->stopClipRecording(); });
    markBankModified();
    refreshClipTitle();
}
