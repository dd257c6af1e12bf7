// The product editor whose page controllers run on a loop the caller gives (a frame harness's),
// without opening a window: for tests and benchmarks of pages.
#pragma once

#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Editor/NorvaUIDescription.h"

class LoopPageEditor : public NorvaEditor
{
public:
    LoopPageEditor(NorvaController* controller, vgui::SharedPointer<NorvaUIDescription> description,
                   vgui::IRunLoopService& loop)
        : NorvaEditor(controller, std::move(description)), loop_(loop)
    {}

protected:
    vgui::IRunLoopService* pageRunLoop() override { return &loop_; }

private:
    vgui::IRunLoopService& loop_;
};
