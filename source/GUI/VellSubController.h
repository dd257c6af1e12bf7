#pragma once

#include "sdk/gui/animation/Animator.h"
#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/uidesc/IController.h"
#include "sdk/gui/views/IViewListener.h"
#include "sdk/vst3/editcontroller.h"
#include "sdk/vst3/fobject.h"
#include "sdk/vst3/parameter.h"
#include "source/GUI/Views/IVellControlListener.h"

#include <cstdint>
#include <map>
#include <string>
#include <functional>
#include <utility>
#include <vector>

namespace vgui {
class IRunLoopService;
class UIDescription;
}  // namespace vgui

class VellControlBase;
class VstMessage;

// A timing function that never ends: its position at t ms is the whole number of steps passed
// (t / step), so a target hears one tick per step.
class EndlessTimingFunction : public vgui::Animation::ITimingFunction
{
public:
    explicit EndlessTimingFunction(uint32_t stepMs) : stepMs_(stepMs == 0 ? 1 : stepMs) {}
    float getPosition(uint32_t milliseconds) override { return static_cast<float>(milliseconds / stepMs_); }
    bool isDone(uint32_t) override { return false; }
    uint32_t getStepMs() const { return stepMs_; }

private:
    uint32_t stepMs_;
};

// The base of every editor page controller: binds each control with a tag to a parameter of the
// edit controller and keeps both sides in step (user edits reach the parameter, parameter changes
// reach every control bound to it), tracks every view it has seen so that nothing points at a
// deleted view, and runs the page's endless animation. Pages say how a tag maps to a parameter
// and how an edit is applied.
class VellSubController : public vgui::DelegationController,
                          public vgui::IOptionMenuListener,
                          public vgui::ViewListenerAdapter,
                          public IVellControlListener,
                          public vst3::FObject
{
public:
    static constexpr const char* kAnimationName = "SubControllerAnimation";

    // The followers of one parameter: the controls bound to it, in binding order. It depends on
    // the parameter (and holds a reference to it) for its whole life.
    class ControlMap : public vst3::FObject
    {
    public:
        ControlMap(vst3::Parameter* parameter, VellSubController* owner, int32_t tag);
        ~ControlMap() override;

        void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;

        vst3::Parameter* parameter;
        std::vector<std::pair<vgui::CControl*, VellControlBase*>> controls;
        VellSubController* owner;
        int32_t tag;
    };

    // The description may be null; the run loop drives the page's animation (none without one).
    VellSubController(vgui::IController* parent, vst3::EditController* editController,
                      const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);
    ~VellSubController() override;

    // IControlListener and IController.
    void valueChanged(vgui::CControl* control) override;
    void controlBeginEdit(vgui::CControl* control) override;
    void controlEndEdit(vgui::CControl* control) override;
    void controlTagWillChange(vgui::CControl* control) override;
    void controlTagDidChange(vgui::CControl* control) override;
    vgui::IControlListener* getControlListener(std::string_view name) override { return this; }
    // Pages are counted by references: a view holding the page gives up its own.
    void releasedByView() override { release(); }
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;

    // The page's own operations.
    // A message from the processor; pages react to the ids they know.
    virtual void notify(const VstMessage& message) {}
    // The page's periodic work.
    virtual void animate() {}
    // Recomputes what depends on the modulation routing.
    virtual void resetModulationState() {}
    // Every tick of the page's endless animation.
    virtual void onAnimationTick() {}
    // Pushes a parameter's value to the controls bound to it.
    virtual void onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter);
    // Called first when a view the page knows is about to be deleted.
    virtual void onViewWillDelete(vgui::CView* view) {}
    virtual vst3::ParamID getParamIdForTag(int32_t tag) = 0;
    virtual double getModulatedValue(int32_t tag) = 0;
    virtual int32_t getTagForParamId(vst3::ParamID id) = 0;
    // Fills a list parameter's menu with its value names.
    virtual void addOptionMenuEntries(vgui::COptionMenu* menu);
    // Applies a user edit to the tag's parameter.
    virtual void setParamNormalized(int32_t tag, double normalized) = 0;
    virtual std::string getParamTitle(int32_t tag);
    virtual int32_t getTagForControl(vgui::CControl* control);

    // Binding. A control's own tag replaces tagOrId; with isId the number is a parameter id.
    void listenForParamChanges(vgui::CControl* control, uint32_t tagOrId, bool isId);
    void stopListeningForParamChanges(vgui::CControl* control, uint32_t tagOrId, bool isId, bool removeEntry);
    // Binds every control again under the ids its tag now resolves to (after a module switch).
    void rebindControls();
    // The first control bound to the parameter, or null.
    vgui::CControl* findControlEntry(vst3::ParamID id) const;
    const std::map<vst3::ParamID, ControlMap*>& getControlMaps() const { return controlMaps_; }

    // Keeps a view of class T in a member slot, cleared when the view is deleted.
    template <class T>
    bool registerView(vgui::CView* view, T*& slot)
    {
        auto* typed = dynamic_cast<T*>(view);
        if (!typed)
            return false;
        slot = typed;
        addView(view);
        T** address = &slot;
        for (auto& known : viewSlots_)
            if (known.address == address) {
                known.view = view;
                return true;
            }
        viewSlots_.push_back({address, view, [address] { *address = nullptr; }});
        return true;
    }

    // Values through the tag's parameter (0, empty or nothing without one).
    double getParamPlainValue(int32_t tag);
    void setParamPlainValue(int32_t tag, double plain);
    void resetParamToDefault(int32_t tag);
    std::string getParamValueText(int32_t tag);
    std::string getParamUnits(int32_t tag);
    static std::string getParamStringByValueUtf8(vst3::ParamID id, double normalized,
                                                 vst3::EditController* editController);
    // Shows a parameter's value on a control.
    static void updateControlFromParam(vgui::CControl* control, double normalized,
                                       vst3::EditController* editController, vst3::Parameter* parameter);

    // IVellControlListener: the page itself and the description's colours; the rest is the pages'.
    vgui::IControlListener* getSubController() override { return this; }
    vgui::CColor getUIColor(const char* name) override;
    bool getHoverText(vgui::CControl*) override { return false; }
    bool acceptsModSourceDrag(vgui::CControl*, vgui::DragEventData) override { return false; }
    void beginControlDrag(vgui::CView*, vgui::CPoint&, const vgui::CButtonState&) override {}
    vgui::DragOperation onDragEnter(vgui::CView*, vgui::DragEventData) override
    {
        return vgui::DragOperation::None;
    }
    vgui::DragOperation onDragMove(vgui::CView*, vgui::DragEventData) override
    {
        return vgui::DragOperation::None;
    }
    void onDragLeave(vgui::CView*, vgui::DragEventData) override {}
    bool onDrop(vgui::CView*, vgui::DragEventData) override { return false; }
    bool showTooltip(vgui::CControl*) override { return false; }

    // IViewListener
    void viewWillDelete(vgui::CView* view) override;

    vst3::EditController* getEditController() const { return editController_; }
    const vgui::UIDescription* getDescription() const { return description_; }
    const std::vector<vgui::CView*>& getViews() const { return views_; }
    // The animator of the pages on the page's run loop (null without one), for animations of its
    // own; give each a name of its own.
    vgui::Animation::Animator* getAnimator() const { return animator_.get(); }
    // The pace of the pages' animation tick (shared by the pages on the run loop).
    void setAnimationInterval(uint32_t intervalMs);

protected:
    vst3::Parameter* parameterForTag(int32_t tag);

private:
    void addView(vgui::CView* view);
    void eraseEntry(std::map<vst3::ParamID, ControlMap*>::iterator entry);

    vgui::SharedPointer<vgui::Animation::Animator> animator_;
    vgui::IRunLoopService* animatorRunLoop_ = nullptr;
    // The page's tick in the shared animator: the animation name with the page's address.
    std::string animationName_;
    std::map<vst3::ParamID, ControlMap*> controlMaps_;
    std::vector<vgui::CView*> views_;
    // The member slots registerView filled: the slot's address, the view it holds and how to
    // clear it.
    struct ViewSlot
    {
        void* address;
        vgui::CView* view;
        std::function<void()> clear;
    };
    std::vector<ViewSlot> viewSlots_;
    vst3::EditController* editController_;
    const vgui::UIDescription* description_;
};
