#include "source/GUI/Editor/NorvaEditorView.h"

#include "sdk/gui/uidesc/CompressedDescription.h"
#include "sdk/gui/vst3/DescriptionEditor.h"
#include "sdk/vst3/iplugview.h"
#include "source/Controller/NorvaController.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vst3;

namespace {

class NorvaEditorView : public vgui::DescriptionEditor
{
public:
    NorvaEditorView(NorvaController* controller, vgui::SharedPointer<vgui::UIDescription> description)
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
    ~NorvaEditorView() override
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
    static std::vector<NorvaEditorView*>& openViews()
    {
        static std::vector<NorvaEditorView*> views;
        return views;
    }

    NorvaController* controller_;
};

}  // namespace

IPlugView* createNorvaEditorView(NorvaController& controller, std::span<const uint8_t> descriptionFrame)
{
    const auto text = vgui::CompressedDescription::text(descriptionFrame.data(), descriptionFrame.size());
    auto description = vgui::makeOwned<vgui::UIDescription>();
    if (text.empty() || !description->parse(text)) {
        std::fprintf(stderr, "editor: the module's UI description cannot be read: %s\n",
                     description->getParseError().c_str());
        return nullptr;
    }
    return new NorvaEditorView(&controller, std::move(description));
}
