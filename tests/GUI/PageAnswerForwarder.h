// An open editor window as the controller sees it, reduced to handing the processor's messages to
// one page (the pages of a test or benchmark are made without the product editor).
#pragma once

#include "source/Controller/IDialogNotifier.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/GUI/VellSubController.h"

#include <string>

class PageAnswerForwarder : public IControllerEditor
{
public:
    void reopen() override {}
    bool notifyOscController(const std::string&, int32_t, int32_t) override { return false; }
    void notifyWTEditorController() override {}
    void notifyPages(const VstMessage& message) override
    {
        if (page)
            page->notify(message);
    }

    VellSubController* page = nullptr;
};
