#pragma once

#include "sdk/gui/uidesc/UIViewSwitchContainer.h"
#include "sdk/vst3/fobject.h"

namespace vst3 {
class Parameter;
}

// A switch container of the product: its template follows a parameter of the edit controller.
class VellUIViewSwitchContainer : public vgui::UIViewSwitchContainer
{
public:
    using UIViewSwitchContainer::UIViewSwitchContainer;
};

// Shows the template at the integer part of the switch parameter's plain value: the parameter
// the page controller maps the switch tag to (under the editor itself the tag is the id). It
// follows the parameter whether or not a control for it is on screen; a change during an event
// switches after the event, so the view under the mouse outlives its own event. With no
// parameter to follow (a template drawn without its pages) it shows its first template.
class VellUIDescriptionViewSwitchController : public vgui::UIDescriptionViewSwitchController,
                                              public vst3::FObject
{
public:
    VellUIDescriptionViewSwitchController(vgui::UIViewSwitchContainer* container,
                                          const vgui::UIDescription* description,
                                          vgui::IController* uiController);
    ~VellUIDescriptionViewSwitchController() override;

    void switchContainerAttached() override;
    void switchContainerRemoved() override;
    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;

    vst3::Parameter* getParameter() const { return parameter_; }
    int32_t getIndex() const { return index_; }

private:
    void releaseParameter();
    void switchTo(int32_t index);

    vgui::IController* uiController_;
    vst3::Parameter* parameter_ = nullptr;
    int32_t index_ = -1;
};
