// The controller's editor view comes from the factory that the module entry installs: the editor
// lives in the user-interface library above the controller.
#include "source/Controller/NorvaController.h"

#include "sdk/vst3/iplugview.h"

#include <atomic>
#include <cstring>

using namespace vst3;

namespace {

std::atomic<NorvaController::EditorViewFactory> gEditorViewFactory{nullptr};

}  // namespace

void NorvaController::setEditorViewFactory(EditorViewFactory factory)
{
    gEditorViewFactory.store(factory);
}

IPlugView* NorvaController::createView(FIDString name)
{
    if (!name || std::strcmp(name, ViewType::kEditor) != 0)
        return nullptr;
    const auto factory = gEditorViewFactory.load();
    if (!factory)
        return nullptr;
    try {
        return factory(*this);
    } catch (...) {
        return nullptr;
    }
}
