/*
 * Connects controls and parameters in both directions. A control enters through verifyView and is
 * bound by listenForParamChanges into the ControlMap of its parameter id. A user edit runs from
 * valueChanged to the page's setParamNormalized, and a parameter change returns through
 * ControlMap::update and onParameterChanged to the bound controls. The bindings, view list and
 * member slots hold bare pointers, so viewWillDelete has to take out a view before it goes.
 * Bindings are found through the control's tag, so a tag change must be enclosed by
 * controlTagWillChange and controlTagDidChange.
 */
#include "source/GUI/VellSubController.h"

#include "sdk/gui/base/UTF8.h"
#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/runloop/IRunLoopService.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/vst3/stringconvert.h"
#include "source/GUI/Views/IControlUsesPlainValues.h"
#include "source/GUI/Views/VellControlBase.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <typeinfo>

using namespace vgui;

namespace {

// Passes the animator's ticks on to one page. It holds a plain reference, so the page must remove
// its animation before it goes, as its destructor does.
class PageAnimationTarget : public Animation::IAnimationTarget
{
public:
    explicit PageAnimationTarget(VellSubController& page) : page_(page) {}
    void animationStart(CView*, IdStringPtr) override {}
    void animationTick(CView*, IdStringPtr, float) override { page_.onAnimationTick(); }
    void animationFinished(CView*, IdStringPtr, bool) override {}

private:
    VellSubController& page_;
};

// The pages on one run loop share an animator: one timer ticks them all, whatever their number.
struct SharedAnimator
{
    SharedPointer<Animation::Animator> animator;
    // A loop made at the address of one that went gets an animator of its own.
    IRunLoopService::Lifetime loop;
    // The number of pages that took the animator and have not given it back; the entry is erased
    // when it reaches 0.
    int32_t pages = 0;
};

// Created at the first call, so it does not depend on the initialization order of other static
// objects.
std::map<IRunLoopService*, SharedAnimator>& sharedAnimators()
{
    static std::map<IRunLoopService*, SharedAnimator> animators;
    return animators;
}

// Hands out the loop's animator and counts the page. Each call needs one giveBackSharedAnimator
// with the same loop and animator.
SharedPointer<Animation::Animator> takeSharedAnimator(IRunLoopService* runLoop)
{
    // The lookup inserts an empty entry for a new loop, which the null test then recognizes. When
    // an expired loop's entry is replaced, pages still holding the old animator keep it alive
    // through their own pointers.
    SharedAnimator& shared = sharedAnimators()[runLoop];
    if (!shared.animator || shared.loop.expired())
        shared = {makeOwned<Animation::Animator>(runLoop), runLoop->lifetime(), 0};
    ++shared.pages;
    return shared.animator;
}

// Uses the loop only as a key and never calls it, so the loop may already be gone.
void giveBackSharedAnimator(IRunLoopService* runLoop, const Animation::Animator* animator)
{
    auto& animators = sharedAnimators();
    const auto found = animators.find(runLoop);
    // A page of a gone loop may return an animator whose entry has since been replaced. The
    // comparison comes before the decrement, so such a page does not lower the new animator's
    // count.
    if (found != animators.end() && found->second.animator.get() == animator && --found->second.pages <= 0)
        animators.erase(found);
}

bool hasUnitRange(const CControl& control)
{
    return control.getMin() == 0.f && control.getMax() == 1.f;
}

// These controls hold the parameter's plain value instead of a normalized one, and their range is
// set to match when they are bound.
bool usesPlainValues(CControl* control)
{
    return dynamic_cast<COptionMenu*>(control) || dynamic_cast<IControlUsesPlainValues*>(control);
}

// UTF-8 as UTF-16; a text that is not UTF-8 is read as Latin-1.
std::u16string typedTextToUtf16(const std::string& text)
{
    if (utf8::isValid(text))
        return vst3::utf8ToUtf16(text);
    std::u16string wide;
    wide.reserve(text.size());
    // The unsigned type matters: byte 0xE9 must become 0x00E9, while a signed char would be
    // extended to 0xFFE9.
    for (unsigned char c : text)
        wide.push_back(static_cast<char16_t>(c));
    return wide;
}

}  // namespace

// --- ControlMap ----------------------------------------------------------------------------------

VellSubController::ControlMap::ControlMap(vst3::Parameter* parameter, VellSubController* owner, int32_t tag)
    : parameter(parameter), owner(owner), tag(tag)
{
    // The reference is taken before registering, so the parameter stays alive as long as this map
    // depends on it.
    parameter->addRef();
    parameter->addDependent(this);
}

VellSubController::ControlMap::~ControlMap()
{
    // Unregistering comes first, since the release may give up the last reference to the
    // parameter.
    parameter->removeDependent(this);
    parameter->release();
}

// Turns the parameter's messages into calls on the page; messages other than these two are
// ignored.
void VellSubController::ControlMap::update(vst3::FUnknown*, vst3::int32 message)
{
    if (message == kChanged) {
        // A page that rebinds its controls here (another module instance) erases this map.
        addRef();
        owner->onParameterChanged(tag, parameter->getNormalized(), parameter);
        release();
    } else if (message == kWillDestroy) {
        // Erasing the entry releases this map; it lives until the call returns.
        addRef();
        // Forces the entry out although controls may still be bound to it. They stay on the page
        // with the value they last showed.
        owner->stopListeningForParamChanges(nullptr, parameter->getInfo().id, true, true);
        release();
    }
}

// --- Construction --------------------------------------------------------------------------------

VellSubController::VellSubController(IController* parent, vst3::EditController* editController,
                                     const UIDescription* description, IRunLoopService* runLoop)
    : DelegationController(parent), editController_(editController), description_(description)
{
    addDependent(this);
    if (runLoop) {
        animatorRunLoop_ = runLoop;
        animator_ = takeSharedAnimator(runLoop);
        // The animation is added without a view, so its name alone tells the pages in the shared
        // animator apart; the address makes it unique.
        animationName_ =
            std::string(kAnimationName) + "@" + std::to_string(reinterpret_cast<uintptr_t>(this));
        animator_->addAnimation(nullptr, animationName_.c_str(), new PageAnimationTarget(*this),
                                new EndlessTimingFunction(Animation::Animator::kTickIntervalMs));
    }
}

VellSubController::~VellSubController()
{
    // The animation goes first because its target refers to this page. The animator is dropped
    // last, as its pointer is still needed to find the shared entry.
    if (animator_) {
        animator_->removeAnimation(nullptr, animationName_.c_str());
        giveBackSharedAnimator(animatorRunLoop_, animator_.get());
        animator_ = nullptr;
    }
    removeDependent(this);
    // Views may outlive the page, so each one still listed loses its links to it. A listener is
    // reset only if it is still this page, which leaves one set by somebody else in place.
    for (CView* view : views_) {
        view->unregisterViewListener(this);
        view->removeAttribute(kCViewControllerAttribute);
        if (auto* menu = dynamic_cast<COptionMenu*>(view))
            menu->unregisterOptionMenuListener(this);
        if (auto* own = dynamic_cast<VellControlBase*>(view); own && own->getVellListener() == this)
            own->setVellListener(nullptr);
        if (auto* control = dynamic_cast<CControl*>(view); control && control->getListener() == this)
            control->setListener(nullptr);
    }
    // Releasing here instead of through eraseEntry keeps the iteration valid; the pointers are
    // cleared afterwards.
    for (auto& [id, entry] : controlMaps_)
        entry->release();
    controlMaps_.clear();
}

void VellSubController::setAnimationInterval(uint32_t intervalMs)
{
    if (animator_)
        animator_->setTickInterval(intervalMs);
}

// --- Listener and controller ---------------------------------------------------------------------

CView* VellSubController::verifyView(CView* view, const UIAttributes& attributes,
                                     const UIDescription* description)
{
    // The view is tracked before it is bound, so its deletion is heard from then on. Seeing a view
    // again is harmless here: addView and listenForParamChanges both recognize what they already
    // hold.
    addView(view);
    if (auto* control = dynamic_cast<CControl*>(view)) {
        if (control->getListener() != this)
            control->setListener(this);
        if (control->getTag() != -1)
            listenForParamChanges(control, static_cast<uint32_t>(-1), false);
    }
    if (auto* menu = dynamic_cast<COptionMenu*>(view)) {
        // A value menu (the check style) lists its parameter's values from the start, so that its
        // box shows the current one before it was ever opened: a list's items, or an on/off
        // switch's two states.
        vst3::Parameter* parameter = parameterForTag(menu->getTag());
        if (parameter && parameter->getInfo().stepCount > 0 && (menu->getStyle() & kCheckStyle))
            addOptionMenuEntries(menu);
        menu->registerOptionMenuListener(this);
    }
    return DelegationController::verifyView(view, attributes, description);
}

// Lets through only what counts as a user edit and hands it to setParamNormalized, where the page
// decides how to apply it.
void VellSubController::valueChanged(CControl* control)
{
    const int32_t tag = control->getTag();
    if (tag == -1)
        return;
    if (dynamic_cast<CTagUpdate*>(control) && !parameterForTag(tag))
        return;
    // A value set outside an edit, such as one coming from the parameter, must not be sent back as
    // a user edit. Option menus are exempt and may report a choice without an open edit.
    if (!control->isEditing() && !dynamic_cast<COptionMenu*>(control))
        return;
    double value = control->getValueNormalized();
    if (auto* edit = dynamic_cast<CTextEdit*>(control)) {
        // Typed text counts only when Return was pressed; leaving the field in another way changes
        // no parameter.
        if (!edit->bWasReturnPressed)
            return;
        std::u16string text = typedTextToUtf16(edit->getText());
        vst3::ParamValue parsed = 0.0;
        if (editController_->getParamValueByString(getParamIdForTag(tag), text.data(), parsed) !=
            vst3::kResultOk) {
            // Text the edit controller can't parse leaves the parameter as it is. Its current
            // value is pushed to the bound controls again, so the field does not keep a value that
            // was never applied.
            vst3::Parameter* parameter = parameterForTag(tag);
            onParameterChanged(tag, parameter ? parameter->getNormalized() : 0.0, parameter);
            return;
        }
        value = parsed;
    }
    setParamNormalized(tag, value);
}

// Begin and end find the parameter by the same route, so they name the same id as long as the
// control's tag and its mapping stay put during the gesture.
void VellSubController::controlBeginEdit(CControl* control)
{
    editController_->beginEdit(getParamIdForTag(getTagForControl(control)));
}

void VellSubController::controlEndEdit(CControl* control)
{
    editController_->endEdit(getParamIdForTag(getTagForControl(control)));
}

// Runs while the control still has its old tag, the only way to find the old binding.
// controlTagDidChange then binds it under the new one.
void VellSubController::controlTagWillChange(CControl* control)
{
    stopListeningForParamChanges(control, static_cast<uint32_t>(-1), false, false);
}

void VellSubController::controlTagDidChange(CControl* control)
{
    listenForParamChanges(control, static_cast<uint32_t>(-1), false);
}

int32_t VellSubController::getTagForControl(CControl* control)
{
    return control->getTag();
}

// White stands in when there is no description, no name or no colour of that name.
CColor VellSubController::getUIColor(const char* name)
{
    CColor color = kWhiteCColor;
    if (!description_ || !name || !description_->getColor(name, color))
        return kWhiteCColor;
    return color;
}

// --- Binding -------------------------------------------------------------------------------------

vst3::Parameter* VellSubController::parameterForTag(int32_t tag)
{
    return editController_->getParameterObject(getParamIdForTag(tag));
}

// Binds a control, or with a null control just opens an entry so that the page hears the
// parameter's changes. Either way the current value is pushed at once. A tag of -1 or an id
// without a parameter does nothing.
void VellSubController::listenForParamChanges(CControl* control, uint32_t tagOrId, bool isId)
{
    if (control)
        tagOrId = static_cast<uint32_t>(control->getTag());
    if (tagOrId == static_cast<uint32_t>(-1))
        return;
    const vst3::ParamID id = isId ? tagOrId : getParamIdForTag(static_cast<int32_t>(tagOrId));
    vst3::Parameter* parameter = editController_->getParameterObject(id);
    if (!parameter)
        return;
    auto entry = controlMaps_.find(id);
    // The entry is keyed by parameter id, so controls with different tags share it when their tags
    // resolve to the same id. The map owns the new object's first reference, which eraseEntry
    // gives up.
    if (entry == controlMaps_.end())
        entry =
            controlMaps_.emplace(id, new ControlMap(parameter, this, static_cast<int32_t>(tagOrId))).first;
    if (control) {
        auto& controls = entry->second->controls;
        const bool bound = std::any_of(controls.begin(), controls.end(),
                                       [control](const auto& bound) { return bound.first == control; });
        // A control already bound skips the setup and only has its value refreshed.
        if (!bound) {
            controls.emplace_back(control, dynamic_cast<VellControlBase*>(control));
            const vst3::ParameterInfo& info = parameter->getInfo();
            if (auto* display = dynamic_cast<CParamDisplay*>(control);
                display && !dynamic_cast<COptionMenu*>(control)) {
                vst3::EditController* editController = editController_;
                // The function captures the id and the edit controller but not the page, because
                // the display may outlive the page.
                display->setValueToStringFunction2(
                    [id, editController](float value, std::string& text, CParamDisplay*) {
                        text = getParamStringByValueUtf8(id, value, editController);
                        return true;
                    });
            }
            // The range comes from the parameter's two ends: one running from 0 to 24 gives the
            // control a minimum of 0 and a maximum of 24. Other controls keep their range, and
            // only those from 0 to 1 take the normalized default.
            if (usesPlainValues(control)) {
                control->setMin(static_cast<float>(parameter->toPlain(0.0)));
                control->setMax(static_cast<float>(parameter->toPlain(1.0)));
                control->setDefaultValue(static_cast<float>(parameter->toPlain(info.defaultNormalizedValue)));
            } else if (hasUnitRange(*control)) {
                control->setDefaultValue(static_cast<float>(info.defaultNormalizedValue));
            }
        }
    }
    onParameterChanged(static_cast<int32_t>(tagOrId), parameter->getNormalized(), parameter);
}

// Undoes a binding. With a null control it acts on the entry alone, which goes if it has no
// controls or if removeEntry is set.
void VellSubController::stopListeningForParamChanges(CControl* control, uint32_t tagOrId, bool isId,
                                                     bool removeEntry)
{
    if (control)
        tagOrId = static_cast<uint32_t>(control->getTag());
    if (tagOrId == static_cast<uint32_t>(-1))
        return;
    const vst3::ParamID id = isId ? tagOrId : getParamIdForTag(static_cast<int32_t>(tagOrId));
    auto entry = controlMaps_.find(id);
    if (entry == controlMaps_.end())
        return;
    if (control) {
        auto& controls = entry->second->controls;
        std::erase_if(controls, [control](const auto& bound) { return bound.first == control; });
    }
    // The last control to leave takes the entry with it, even if the entry was first opened
    // without a control. A page that still wants the changes has to listen again.
    if (entry->second->controls.empty() || removeEntry)
        eraseEntry(entry);
    // An unbound control must not go on showing its former parameter's modulation. It is redrawn
    // only if its display value was not already -1. A null control fails the cast and skips this.
    if (auto* own = dynamic_cast<VellControlBase*>(control)) {
        own->setModulationState(0);
        own->setModulationDisplay(0.f, 1.f, false, false);
        if (own->getDisplayValue() != -1.f) {
            own->setDisplayValue(-1.f);
            control->setDirty();
        }
    }
}

void VellSubController::eraseEntry(std::map<vst3::ParamID, ControlMap*>::iterator entry)
{
    // The pointer is copied first, since erasing makes the iterator invalid. The release comes
    // after the entry has left the map.
    ControlMap* map = entry->second;
    controlMaps_.erase(entry);
    map->release();
}

// Notes everything that is followed, drops all entries and then listens again, so that tags are
// resolved anew. The shared pointers keep the controls alive meanwhile.
void VellSubController::rebindControls()
{
    std::vector<SharedPointer<CControl>> controls;
    std::vector<uint32_t> ids;
    std::vector<uint32_t> tags;
    for (const auto& [id, entry] : controlMaps_) {
        // Entries without controls are sorted by how they were opened. Opening by id stores the id
        // as the tag, so tag 500 under id 500 is bound by id again. Tag 12 under id 500 was opened
        // by tag and may now lead to another id.
        if (!entry->controls.empty()) {
            for (const auto& bound : entry->controls)
                controls.push_back(shared(bound.first));
        } else if (static_cast<uint32_t>(entry->tag) != id) {
            tags.push_back(static_cast<uint32_t>(entry->tag));
        } else {
            ids.push_back(id);
        }
    }
    // All old entries go before the first new one is made. Otherwise a control could join an old
    // entry under its new id and be dropped along with it.
    while (!controlMaps_.empty())
        eraseEntry(controlMaps_.begin());
    for (const auto& control : controls)
        listenForParamChanges(control, static_cast<uint32_t>(-1), false);
    for (uint32_t id : ids)
        listenForParamChanges(nullptr, id, true);
    for (uint32_t tag : tags)
        listenForParamChanges(nullptr, tag, false);
}

CControl* VellSubController::findControlEntry(vst3::ParamID id) const
{
    const auto entry = controlMaps_.find(id);
    if (entry == controlMaps_.end() || entry->second->controls.empty())
        return nullptr;
    return entry->second->controls.front().first;
}

// Finds the controls by the parameter's own id; the tag is there for overriding pages and is not
// used here. A null parameter or one without an entry is ignored.
void VellSubController::onParameterChanged(int32_t, double normalized, vst3::Parameter* parameter)
{
    if (!parameter)
        return;
    const auto entry = controlMaps_.find(parameter->getInfo().id);
    if (entry == controlMaps_.end())
        return;
    // A copy: a control's update may bind or unbind controls.
    const auto controls = entry->second->controls;
    for (const auto& bound : controls)
        updateControlFromParam(bound.first, normalized, editController_, parameter);
}

// Sets the value first, then the default in the control's own scale, and finally the text of a
// label. A control whose range is neither 0 to 1 nor in plain values keeps its default.
void VellSubController::updateControlFromParam(CControl* control, double normalized,
                                               vst3::EditController* editController,
                                               vst3::Parameter* parameter)
{
    control->setValueNormalized(static_cast<float>(normalized));
    const double defaultNormalized = parameter->getInfo().defaultNormalizedValue;
    if (hasUnitRange(*control))
        control->setDefaultValue(static_cast<float>(defaultNormalized));
    else if (usesPlainValues(control))
        control->setDefaultValue(static_cast<float>(parameter->toPlain(defaultNormalized)));
    // The exact type is compared, so classes derived from CCheckBox are still marked for redrawing
    // here.
    if (typeid(*control) != typeid(CCheckBox))
        control->setDirty();
    if (auto* label = dynamic_cast<CTextLabel*>(control))
        label->setText(getParamStringByValueUtf8(parameter->getInfo().id, normalized, editController));
}

// Fills the menu anew from the parameter's steps. A parameter without steps leaves the menu
// untouched.
void VellSubController::addOptionMenuEntries(COptionMenu* menu)
{
    vst3::Parameter* parameter = parameterForTag(menu->getTag());
    if (!parameter || parameter->getInfo().stepCount == 0)
        return;
    const vst3::ParamID id = parameter->getInfo().id;
    menu->removeAllEntry();
    // The upper bound is included, as n steps separate n + 1 values: a step count of 3 gives the
    // entries 0 to 3.
    for (int32_t i = 0; i <= parameter->getInfo().stepCount; ++i)
        menu->addEntry(getParamStringByValueUtf8(id, parameter->toNormalized(i), editController_));
    // The plain value serves as the entry's index, so plain 2 selects the third entry. This relies
    // on plain values that start at 0.
    menu->setValue(static_cast<float>(std::trunc(parameter->toPlain(parameter->getNormalized()))));
}

// --- Views ---------------------------------------------------------------------------------------

void VellSubController::addView(CView* view)
{
    // Each view is listed and registered once, which matches the single unregistration in
    // viewWillDelete.
    if (std::find(views_.begin(), views_.end(), view) != views_.end())
        return;
    view->registerViewListener(this);
    views_.push_back(view);
}

void VellSubController::viewWillDelete(CView* view)
{
    // The page is told first, while its member slots and bindings still point to the view.
    onViewWillDelete(view);
    view->unregisterViewListener(this);
    view->removeAttribute(kCViewControllerAttribute);
    std::erase(views_, view);
    if (auto* control = dynamic_cast<CControl*>(view)) {
        // The binding is looked up through the control's current tag. Unlike
        // stopListeningForParamChanges, this leaves an emptied entry in place, so the page goes on
        // hearing that parameter.
        const auto entry = controlMaps_.find(getParamIdForTag(control->getTag()));
        if (entry != controlMaps_.end())
            std::erase_if(entry->second->controls,
                          [control](const auto& bound) { return bound.first == control; });
    }
    if (auto* menu = dynamic_cast<COptionMenu*>(view))
        menu->unregisterOptionMenuListener(this);
    // The test also does the clearing: a slot that holds this view is set to null before its
    // record is removed. A view kept in several slots is cleared from each of them.
    std::erase_if(viewSlots_, [view](const ViewSlot& slot) {
        if (slot.view != view)
            return false;
        slot.clear();
        return true;
    });
}

// --- Values --------------------------------------------------------------------------------------

double VellSubController::getParamPlainValue(int32_t tag)
{
    vst3::Parameter* parameter = parameterForTag(tag);
    return parameter ? parameter->toPlain(parameter->getNormalized()) : 0.0;
}

// Converts to the normalized scale and goes through setParamNormalized, so the page's own way of
// applying an edit holds here too.
void VellSubController::setParamPlainValue(int32_t tag, double plain)
{
    if (vst3::Parameter* parameter = parameterForTag(tag))
        setParamNormalized(tag, parameter->toNormalized(plain));
}

void VellSubController::resetParamToDefault(int32_t tag)
{
    if (vst3::Parameter* parameter = parameterForTag(tag))
        setParamNormalized(tag, parameter->getInfo().defaultNormalizedValue);
}

std::string VellSubController::getParamValueText(int32_t tag)
{
    vst3::Parameter* parameter = parameterForTag(tag);
    return getParamStringByValueUtf8(getParamIdForTag(tag), parameter ? parameter->getNormalized() : 0.0,
                                     editController_);
}

std::string VellSubController::getParamTitle(int32_t tag)
{
    vst3::Parameter* parameter = parameterForTag(tag);
    return parameter ? vst3::utf16ToUtf8(parameter->getInfo().title, 128) : std::string();
}

std::string VellSubController::getParamUnits(int32_t tag)
{
    vst3::Parameter* parameter = parameterForTag(tag);
    return parameter ? vst3::utf16ToUtf8(parameter->getInfo().units, 128) : std::string();
}

// Gives an empty text when there is no edit controller or it can't format the value. The result is
// at most what a String128 holds.
std::string VellSubController::getParamStringByValueUtf8(vst3::ParamID id, double normalized,
                                                         vst3::EditController* editController)
{
    vst3::String128 text{};
    if (!editController || editController->getParamStringByValue(id, normalized, text) != vst3::kResultOk)
        return {};
    return vst3::utf16ToUtf8(text, 128);
}
