// An open editor as the controller sees it, handing the processor's messages to one module page
// (which hands them on to its type pages).
#pragma once

#include "source/Controller/IDialogNotifier.h"
#include "source/Controller/NorvaController.h"
#include "source/GUI/VellSubController.h"

namespace osc_test {

class PageMessageForwarder : public IControllerEditor
{
public:
    PageMessageForwarder(NorvaController& controller, VellSubController* page)
        : controller_(controller), page_(page)
    {
        controller_.addEditor(this);
    }
    ~PageMessageForwarder() { controller_.removeEditor(this); }
    PageMessageForwarder(const PageMessageForwarder&) = delete;
    PageMessageForwarder& operator=(const PageMessageForwarder&) = delete;

    void reopen() override {}
    bool notifyOscController(const std::string&, int32_t, int32_t) override { return false; }
    void notifyWTEditorController() override {}
    void notifyPages(const VstMessage& message) override { page_->notify(message); }

private:
    NorvaController& controller_;
    VellSubController* page_;
};

}  // namespace osc_test
