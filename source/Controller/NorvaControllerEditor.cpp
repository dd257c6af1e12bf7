// The controller's editor view: the description the module carries, shown from its "Empty"
// template, with the controller's timer on the host's run loop while the view is open.
#include "resources/EmbeddedDescription.h"
#include "sdk/gui/uidesc/CompressedDescription.h"
#include "sdk/gui/vst3/DescriptionEditor.h"
#include "sdk/vst3/iplugview.h"
#include "source/Controller/NorvaController.h"

#include <cstdio>
#include <cstring>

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
        if (auto* runLoop = getRunLoop())
            controller_->attachEditorRunLoop(runLoop->getHost());
    }
    void removedFromParent() override { controller_->attachEditorRunLoop(nullptr); }

private:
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
