// The clip player page's files: clips load into the selected slot, banks into all twelve, each
// as one undo step of the bank; "Load Clip..." opens the load selector.
#include "source/GUI/Clips/ClipPlayerPageController.h"

#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Controller/NorvaController.h"
#include "source/GUI/Views/VellOptionMenu.h"

using namespace vgui;

void ClipPlayerController::addClipMenuEntries(COptionMenu* menu)
{
    // The entry runs while the menu is open, that is while the page lives; the file list keeps
    // the menu it filled, so the entry holds neither the page nor the list.
    CFrame* frame = menu->getFrame();
    menu->addEntry(new LambdaMenuItem(kLoadClipTitle, [this, frame] { runLoadSelector(frame); }));
}

void ClipPlayerController::runLoadSelector(CFrame* frame)
{
    ControllerMidiClipBank* clips = bank();
    MenuData* list = clipFiles(slot_);
    if (!clips || !list || !undo_)
        return;
    // The selector keeps its function past the page: it holds the edit controller's objects only.
    INorvaController* controller = controller_;
    UndoManager* undo = undo_;
    controller_->runFileLoadSelector("Load Clip", "Clip", list, frame,
                                     [kept = vst3::IPtr<ControllerMidiClipBank>::share(clips), undo,
                                      controller, slot = slot_](const std::string& path) {
                                         if (!path.empty())
                                             kept->loadClips({path}, slot, *undo, *controller);
                                     });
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

std::function<void(const std::string&, int32_t)> ClipPlayerController::clipWriter() const
{
    INorvaController* controller = controller_;
    return [controller](const std::string& path, int32_t slot) { controller->saveClip(path.c_str(), slot); };
}

std::function<void(const std::string&)> ClipPlayerController::bankWriter() const
{
    INorvaController* controller = controller_;
    return [controller](const std::string& path) { controller->saveClipBank(path.c_str()); };
}
