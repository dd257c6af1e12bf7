// The controller's editor view: the description the module carries, shown from its "Empty"
// template, with the controller's timer on the host's run loop while the view is open.
#include "resources/EmbeddedDescription.h"
#include "sdk/gui/uidesc/CompressedDescription.h"
#include "sdk/gui/vst3/DescriptionEditor.h"
#include "sdk/vst3/iplugview.h"
#include "source/Controller/NorvaController.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace vst3;

namespace {

class ControllerEditorView : public vgui::DescriptionEditor
{
public:
    ControllerEditorView(NorvaController* controller, vgui::SharedPointer<vgui::UIDescription> description)
        : DescriptionEditor(controller, std::move(description), "Empty"), controller_(controller)
    {}

protected:
    void attachedToParent() override
    {
        openViews().push_back(this);
        controller_->attachEditorRunLoop(getRunLoop()->getHost());
    }
    void removedFromParent() override { leaveOpenViews(); }

public:
    // A host may release the view without `removed()`: it still leaves the list, so no other view
    // reads it later (the controller may be gone by now, so it is not called).
    ~ControllerEditorView() override
    {
        auto& views = openViews();
        views.erase(std::remove(views.begin(), views.end(), this), views.end());
    }

private:
    // The timer stays on a run loop while any view of the controller is open.
    void leaveOpenViews()
    {
        auto& views = openViews();
        const auto found = std::find(views.begin(), views.end(), this);
        if (found == views.end())
            return;
        views.erase(found);
        Linux::IRunLoop* next = nullptr;
        for (auto* view : views)
            if (view->controller_ == controller_ && view->getRunLoop())
                next = view->getRunLoop()->getHost();
        controller_->attachEditorRunLoop(next);
    }

    // The open views of every controller (user-interface thread).
    static std::vector<ControllerEditorView*>& openViews()
    {
        static std::vector<ControllerEditorView*> views;
        return views;
    }

    NorvaController* controller_;
};

}  // namespace

IPlugView* NorvaController::createView(FIDString name)
{
    if (!name || std::strcmp(name, ViewType::kEditor) != 0)
        return nullptr;
    try {
        const auto frame = embeddedDescriptionFrame();
        const auto text = vgui::CompressedDescription::text(frame.data(), frame.size());
        auto description = vgui::makeOwned<vgui::UIDescription>();
        if (text.empty() || !description->parse(text)) {
            std::fprintf(stderr, "editor: the module's UI description cannot be read: %s\n",
                         description->getParseError().c_str());
            return nullptr;
        }
        return new ControllerEditorView(this, std::move(description));
    } catch (...) {
        return nullptr;
    }
}
