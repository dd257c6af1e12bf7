// The arpeggiator page's file menus (patterns and arp banks), their rockers and dialogs, the
// renaming of the active pattern and the page's dependents.
#include "source/GUI/Clips/ArpPageController.h"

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

void ArpController::refreshPatternTitle()
{
    ControllerArpClip* c = activeClip();
    if (!patternMenu_ || !c)
        return;
    patternMenu_->setDisplayText(
        clip_page::fileMenuTitle(c->displayName(), !c->filePath().empty() && c->isModified()));
    patternMenu_->invalid();
}

void ArpController::refreshBankTitle()
{
    auto* patterns = bank();
    if (!bankMenu_ || !patterns)
        return;
    bankMenu_->setDisplayText(
        clip_page::fileMenuTitle(patterns->name(), !patterns->filePath().empty() && patterns->isModified()));
    bankMenu_->invalid();
}

void ArpController::onOptionMenuPrePopup(COptionMenu* menu)
{
    auto self = vst3::IPtr<ArpController>::share(this);
    CFrame* frame = menu->getFrame();
    if (bankMenu_ && menu == bankMenu_) {
        if (MenuData* files = bankFiles())
            files->populateMenu(menu);
        menu->addSeparator();
        menu->addEntry(new LambdaMenuItem(kSaveBankTitle, [self, frame] { self->saveBank(frame); }));
    } else if (patternMenu_ && menu == patternMenu_) {
        if (MenuData* files = patternFiles(slot_))
            files->populateMenu(menu);
        menu->addSeparator();
        menu->addEntry(new LambdaMenuItem(kSavePatternTitle, [self, frame] { self->savePattern(frame); }));
        if (nameField_)
            menu->addEntry(new LambdaMenuItem(kRenamePatternTitle, [self] { self->startRename(); }));
        ControllerArpClip* c = activeClip();
        if (c && !c->filePath().empty() && c->isModified()) {
            const std::string path = c->filePath();
            menu->addEntry(
                new LambdaMenuItem(kReloadPatternTitle, [self, path] { self->loadPatternFile(path); }));
        }
    }
    NorvaModuleSubController::onOptionMenuPrePopup(menu);
}

bool ArpController::onOptionMenuSetPopupResult(COptionMenu* menu, COptionMenu* chosenIn, int32_t index)
{
    const bool isBank = bankMenu_ && menu == bankMenu_;
    const bool isPattern = patternMenu_ && menu == patternMenu_;
    if (!isBank && !isPattern)
        return NorvaModuleSubController::onOptionMenuSetPopupResult(menu, chosenIn, index);
    if (dynamic_cast<LambdaMenuItem*>(chosenIn ? chosenIn->getEntry(index) : nullptr))
        return true;
    MenuData* files = isBank ? bankFiles() : patternFiles(slot_);
    std::string path;
    if (!files || !files->getPathForMenuItem(menu, chosenIn, index, path))
        return false;
    if (isBank)
        loadBankFile(path);
    else
        loadPatternFile(path);
    return false;
}

void ArpController::stepFile(bool bankList, float direction)
{
    MenuData* files = bankList ? bankFiles() : patternFiles(slot_);
    std::string path;
    if (!files || direction == 0.f ||
        !files->selectAdjacent(bankList ? bankMenu_ : patternMenu_, direction > 0.f ? 1 : -1, path))
        return;
    if (bankList)
        loadBankFile(path);
    else
        loadPatternFile(path);
}

void ArpController::loadPatternFile(const std::string& path)
{
    auto* patterns = bank();
    if (!patterns || path.empty())
        return;
    clip_slots::Context<ControllerArpClip> context{
        vst3::IPtr<ControllerClipBank<ControllerArpClip>>::share(patterns), undo_, nullptr, false};
    clip_slots::loadDroppedArpFiles(context, {path}, slot_, *controller_);
    refreshPatternTitle();
}

void ArpController::loadBankFile(const std::string& path)
{
    // Whole arp banks load through the bank itself, which does not read them yet: the file stays
    // selected in the list and nothing changes.
    (void)path;
    refreshBankTitle();
}

void ArpController::savePattern(CFrame* frame)
{
    ControllerArpClip* c = activeClip();
    MenuData* files = patternFiles(slot_);
    if (!c || !files)
        return;
    auto self = vst3::IPtr<ArpController>::share(this);
    const int32_t slot = slot_;
    const std::string name = c->displayName();
    controller_->runFileSaveSelector(
        "Save Pattern as", name.c_str(), "Pattern", files, frame, [self, slot](const std::string& path) {
            if (path.empty())
                return;
            self->controller_->saveArpClip(path.c_str(), slot);
            if (MenuData* list = self->patternFiles(slot)) {
                list->invalidate();
                list->refresh(nullptr, false);
                list->selectPath(slot == self->slot_ ? self->patternMenu_ : nullptr, path.c_str(), false,
                                 false);
            }
            self->refreshPatternTitle();
        });
}

void ArpController::saveBank(CFrame* frame)
{
    MenuData* files = bankFiles();
    if (!files || !norva_)
        return;
    auto self = vst3::IPtr<ArpController>::share(this);
    controller_->runFileSaveSelector("Save Arp Bank as", "Untitled", "Arp Bank", files, frame,
                                     [self](const std::string& path) {
                                         if (path.empty() || !self->norva_)
                                             return;
                                         self->norva_->saveArpBank(path.c_str());
                                         if (MenuData* list = self->bankFiles()) {
                                             list->invalidate();
                                             list->refresh(nullptr, false);
                                             list->selectPath(self->bankMenu_, path.c_str(), false, false);
                                         }
                                         self->refreshBankTitle();
                                     });
}

// --- Renaming ------------------------------------------------------------------------------------

void ArpController::startRename()
{
    ControllerArpClip* c = activeClip();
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

void ArpController::onTextEditPlatformControlTookFocus(CTextEdit* textEdit)
{
    if (textEdit != nameField_ || !patternMenu_)
        return;
    patternMenu_->setDisplayText("");
    patternMenu_->setMouseEnabled(false);
    patternMenu_->invalid();
}

void ArpController::onTextEditPlatformControlLostFocus(CTextEdit* textEdit)
{
    if (textEdit != nameField_)
        return;
    if (patternMenu_)
        patternMenu_->setMouseEnabled(true);
    const bool returnPressed = nameField_->bWasReturnPressed;
    nameField_->setText("");
    nameField_->setMouseEnabled(false);
    if (!returnPressed)
        refreshPatternTitle();
}

void ArpController::commitRename()
{
    ControllerArpClip* c = activeClip();
    if (!c || !nameField_ || !nameField_->bWasReturnPressed)
        return;
    clip_slots::renameClip(undo_, *c, nameField_->getText(), c->displayName(), nullptr);
    markBankModified();
    refreshPatternTitle();
}

void ArpController::markBankModified()
{
    if (auto* patterns = bank())
        patterns->setModifiedFlag(true);
}

// --- Dependents ----------------------------------------------------------------------------------

void ArpController::update(vst3::FUnknown* changedUnknown, vst3::int32 message)
{
    auto* patterns = bank();
    if (changedUnknown == static_cast<vst3::FUnknown*>(bankFiles())) {
        refreshBankTitle();
        return;
    }
    for (int32_t s = 0; s < kNumSlots; ++s)
        if (changedUnknown == static_cast<vst3::FUnknown*>(patternFiles(s))) {
            if (s == slot_)
                refreshPatternTitle();
            return;
        }
    if (patterns && changedUnknown == static_cast<vst3::FUnknown*>(patterns)) {
        if (message == kWillDestroy) {
            patterns->removeDependent(this);
        } else if (message == ControllerArpClipBank::kFilePathChanged) {
            if (patterns->filePath().empty())
                if (MenuData* files = bankFiles())
                    files->clearSelection(false);
            refreshBankTitle();
        } else if (message == ControllerArpClipBank::kModifiedChanged && !patterns->filePath().empty()) {
            refreshBankTitle();
        }
        return;
    }
    for (int32_t s = 0; s < kNumSlots; ++s) {
        ControllerArpClip* c = clip(s);
        if (!c || changedUnknown != static_cast<vst3::FUnknown*>(static_cast<vst3::FObject*>(c)))
            continue;
        switch (message) {
        case kWillDestroy:
            c->removeDependent(this);
            break;
        case ControllerClipBase::kClipNameChanged:
        case ControllerClipBase::kFileStateChanged:
            if (MenuData* files = patternFiles(s)) {
                if (!c->filePath().empty())
                    files->selectPath(s == slot_ ? patternMenu_ : nullptr, c->filePath().c_str(), false,
                                      false);
                else
                    files->clearSelection(false);
            }
            if (s == slot_)
                refreshPatternTitle();
            break;
        case ControllerClipBase::kRegionChanged:
            if (s == slot_)
                showPatternLength();
            break;
        case ControllerClipBase::kBecameModified:
            if (s == slot_ && !c->filePath().empty())
                refreshPatternTitle();
            break;
        case ControllerClipBase::kContentModified:
            markBankModified();
            break;
        default:
            break;
        }
        return;
    }
    NorvaModuleSubController::update(changedUnknown, message);
}
