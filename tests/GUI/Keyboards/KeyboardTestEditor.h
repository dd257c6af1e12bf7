// The product editor whose pages run on a test's run loop (the frame harness's clock).
#pragma once

#include "sdk/gui/runloop/IRunLoopService.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Editor/NorvaUIDescription.h"

class KeyboardTestEditor : public NorvaEditor
{
public:
    KeyboardTestEditor(NorvaController* controller, vgui::SharedPointer<NorvaUIDescription> description,
                       vgui::IRunLoopService& loop)
        : NorvaEditor(controller, std::move(description)), loop_(loop)
    {}

protected:
    vgui::IRunLoopService* pageRunLoop() override { return &loop_; }

private:
    vgui::IRunLoopService& loop_;
};
