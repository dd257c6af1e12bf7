// What the editor base asks of the edit controller while it builds and runs its frame.
#pragma once

#include "sdk/gui/base/CPoint.h"
#include "sdk/vst3/vsttypes.h"

#include <string_view>

class VellVST3Editor;

namespace vgui {
class CView;
class COptionMenu;
class IController;
class UIAttributes;
class UIDescription;
}  // namespace vgui

class IVellVST3EditorDelegate
{
public:
    virtual ~IVellVST3EditorDelegate() = default;

    // A view for a template node with "custom-view-name" (null: none).
    virtual vgui::CView* createCustomView(std::string_view name, const vgui::UIAttributes& attributes,
                                          const vgui::UIDescription* description, VellVST3Editor* editor) = 0;
    // The view to use for one the description made: the given one, another one or null.
    virtual vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                                    const vgui::UIDescription* description, VellVST3Editor* editor) = 0;
    // The parameter at a point of the frame where no control lies; false for none.
    virtual bool findParameter(const vgui::CPoint& position, vst3::ParamID& id, VellVST3Editor* editor) = 0;
    // True hides a parameter from the host's parameter finder.
    virtual bool isPrivateParameter(vst3::ParamID id) = 0;
    virtual void didOpen(VellVST3Editor* editor) = 0;
    virtual void willClose(VellVST3Editor* editor) = 0;
    virtual vgui::COptionMenu* createContextMenu(const vgui::CPoint& position, VellVST3Editor* editor) = 0;
    virtual vgui::IController* createSubController(std::string_view name,
                                                   const vgui::UIDescription* description,
                                                   VellVST3Editor* editor) = 0;
    virtual void onZoomChanged(VellVST3Editor* editor, double zoomFactor) = 0;
};
