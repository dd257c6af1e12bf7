// The clip player page's files: clips load into the selected slot, banks into all twelve, each
// as one undo step of the bank; "Load Clip..." opens the load selector.
#include "source/GUI/Clips/ClipPlayerPageController.h"

#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/GUI/Views/VellOptionMenu.h"

using namespace vgui;

void ClipPlayerController::addClipMenuEntries(COptionMenu* menu)
{
    auto self = vst3::IPtr<ClipPlayerController>::share(this);
    CFrame* frame = menu->getFrame();
    const int32_t slot = slot_;
    menu->addEntry(new LambdaMenuItem(kLoadClipTitle, [self, frame, slot] {
        MenuData* list = self->clipFiles(slot);
        if (!list)
            return;
        self->controller_->runFileLoadSelector("Load Clip", "Clip", list, frame,
                                               [self](const std::string& path) { self->loadClipFile(path); });
    }));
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

void ClipPlayerController::writeClipFile(const std::string& path, int32_t slot)
{
    controller_->saveClip(path.c_str(), slot);
}

void ClipPlayerController::writeBankFile(const std::string& path)
{
    controller_->saveClipBank(path.c_str());
}
