// The arpeggiator page's files: a pattern loads into the active slot as one undo step; patterns
// and arp banks are written by the edit controller.
#include "source/GUI/Clips/ArpPageController.h"

#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"

// The clip pointer is upcast to the shared base; every read and title refresh in the base class
// that needs a clip goes through here.
ControllerClipBase* ArpController::slotClip(int32_t slot) const
{
    return clip(slot);
}

vst3::FObject* ArpController::bankObject() const
{
    return bank();
}

std::string ArpController::bankName() const
{
    // With no bank the empty string makes refreshBankTitle show the bank kind from the page's file
    // views instead of a name.
    return bank() ? bank()->name() : std::string();
}

std::string ArpController::bankPath() const
{
    // Empty stands for "no file behind the bank"; the base class then leaves the "*" off the title
    // whatever bankModified answers.
    return bank() ? bank()->filePath() : std::string();
}

bool ArpController::bankModified() const
{
    return bank() && bank()->isModified();
}

void ArpController::markBankModified()
{
    if (auto* patterns = bank())
        patterns->setModifiedFlag(true);
}

MenuData* ArpController::clipFiles(int32_t slot) const
{
    // The range test has to come before the cast, since a slot of -1 would turn into a huge index.
    if (!context_ || slot < 0 || slot >= kNumSlots)
        return nullptr;
    return context_->fileMenus.arpClips[size_t(slot)].get();
}

MenuData* ArpController::bankFiles() const
{
    return context_ ? context_->fileMenus.arpBanks.get() : nullptr;
}

void ArpController::loadClipFile(const std::string& path)
{
    ControllerArpClipBank* patterns = bank();
    // The loader takes the undo object by reference, so without one nothing is loaded at all.
    if (!patterns || !undo_ || path.empty())
        return;
    patterns->loadClips({path}, slot_, *undo_, *controller_);
    refreshClipTitle();
}

void ArpController::loadBankFile(const std::string& path)
{
    ControllerArpClipBank* patterns = bank();
    if (!patterns || !undo_ || path.empty())
        return;
    patterns->loadClipsFromBank(path, *undo_, *controller_);
    // Both titles are redrawn because loading a bank can change the active slot's clip as well as
    // the bank's name.
    refreshBankTitle();
    refreshClipTitle();
}

std::function<void(const std::string&, int32_t)> ArpController::clipWriter() const
{
    // Copied to a local so that the lambda captures the pointer and not the page, which may be
    // gone when the file selector calls back.
    INorvaController* controller = controller_;
    return
        [controller](const std::string& path, int32_t slot) { controller->saveArpClip(path.c_str(), slot); };
}

std::function<void(const std::string&)> ArpController::bankWriter() const
{
    // Held without the page for the same reason as in clipWriter; this pointer may be null, so it
    // is tested when the function runs.
    NorvaController* norva = norva_;
    return [norva](const std::string& path) {
        if (norva)
            norva->saveArpBank(path.c_str());
    };
}
