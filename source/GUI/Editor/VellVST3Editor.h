#pragma once

#include "sdk/gui/uidesc/IController.h"
#include "sdk/gui/vst3/DescriptionEditor.h"
#include "sdk/vst3/iplugview.h"
#include "source/Controller/IVellVST3EditorDelegate.h"

#include <string_view>

namespace vgui {
class CControl;
}

// The plug-in's VST3 view over one template of its UI description: the frame at the host's
// content scale times the user's zoom, the zoom told to the views through the frame attribute
// kVellZoomFactorAttribute, the description's focus-drawing settings, and the host's parameter
// finder. Views and page controllers the description asks for by name come from the delegate
// (the edit controller); a subclass makes its own pages.
//
// The base binds no control to a parameter: the page controllers do. Its own control-listener
// operations do nothing.
class VellVST3Editor : public vgui::DescriptionEditor, public vst3::IParameterFinder, public vgui::IController
{
public:
    // delegate: the edit controller's editor delegate, or null (then views and pages come from
    // the description alone and the parameter finder answers only for controls).
    VellVST3Editor(void* controller, IVellVST3EditorDelegate* delegate,
                   vgui::SharedPointer<vgui::UIDescription> description, std::string templateName);

    // FUnknown, answered by the view for both of its interface families.
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override
    {
        return DescriptionEditor::queryInterface(iid, obj);
    }
    vst3::uint32 addRef() override { return DescriptionEditor::addRef(); }
    vst3::uint32 release() override { return DescriptionEditor::release(); }

    // IParameterFinder: the parameter of the enabled control under a point of the view (host
    // pixels), through its page's tag mapping; past views that are no controls and transparent
    // controls; else what the delegate finds. kResultFalse for none, for -1 and for private ones.
    vst3::tresult findParameter(vst3::int32 xPos, vst3::int32 yPos, vst3::ParamID& resultTag) override;

    // The user's zoom: an open frame asks the host for its size; once the frame took it, the
    // frame attribute holds the factor and the delegate hears of it. False when the host refused
    // (the factor stays for the next open all the same).
    bool applyZoomFactor(double factor);

    IVellVST3EditorDelegate* getDelegate() const { return delegate_; }

    // IController: custom views and verification through the delegate; the editor's control
    // listener operations do nothing.
    void valueChanged(vgui::CControl*) override {}
    vgui::CView* createView(const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    vgui::IController* createSubController(std::string_view name,
                                           const vgui::UIDescription* description) override;
    // The editor is no view's sub-controller: nothing to release.
    void releasedByView() override {}

    // The control whose parameter findParameter reports at a point of the frame (its own
    // coordinates), or null.
    vgui::CControl* findParameterControl(const vgui::CPoint& where) const;
    // The id a control stands for: its page's mapping of its tag, else the tag.
    static vst3::ParamID parameterIdOf(vgui::CControl& control);
    // The page a view belongs to: a control's listener when that is a controller, else the
    // controller the description attached to the view or to its nearest enclosing view; null for
    // none.
    static vgui::IController* pageControllerOf(vgui::CView* view);

protected:
    bool open(void* parent, vgui::PlatformType type, vgui::IPlatformFrameConfig* config) override;
    void close() override;
    vgui::IController* getViewController() override { return this; }
    void* findInterface(const char* iid) override;

private:
    // Focus drawing as the description's "FocusDrawing" set says, after moving the older
    // "frame-*" settings of the "VellVST3Editor" set into it.
    void applyFocusDrawing();

    IVellVST3EditorDelegate* delegate_;
};
