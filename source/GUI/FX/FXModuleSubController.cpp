/*
 * Ties the controls of one effect module's page to its parameters, level meters and preset menu.
 * verifyView picks out the special controls while the page is built, and the meter, knob and
 * preset code does nothing until they are found. An edit first marks the bus as customised and
 * then goes to the base class, except for an Alt-click on the enable switch, which is spread over
 * the bus. The module id gives bus and position, so 203 is position 3 of bus 2; rack names and
 * preset lists are shared through the controller's context.
 */
#include "source/GUI/FX/FXModuleSubController.h"

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CRockerSwitch.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/ControllerContext.h"
#include "source/GUI/FX/FXModuleFactory.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/FX/FXRackController.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/Views/VellVuMeter.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// Module parameter ids start here: 100000 per bus, 1000 per position, then the parameter index.
// The enable switch of position 2 on bus 1 is 300102000.
constexpr vst3::ParamID kFXModuleParamBase = 300000000;

// Every effect with a wet mix (all but the equaliser and the splitters) has a mix-or-gain switch
// at editor tag 1001.
bool hasMixOrGainSwitch(int32_t fxType)
{
    const FXModuleKind* kind = fxModuleKind(fxType);
    return kind && kind->wet != -1;
}

}  // namespace

FXModuleSubController::FXModuleSubController(IController* parent, INorvaController* controller,
                                             const char* moduleTypeName, int32_t moduleId, int32_t gainTag,
                                             int32_t mixTag, int32_t swingHostTag, int32_t beatSyncTag,
                                             int32_t swingTag, const UIDescription* description,
                                             IRunLoopService* runLoop)
    : NorvaModuleSubController(parent, controller, moduleTypeName, moduleId, description, runLoop),
      moduleTypeName_(moduleTypeName), moduleId_(moduleId), gainTag_(gainTag), mixTag_(mixTag),
      swingHostTag_(swingHostTag), beatSyncTag_(beatSyncTag), swingTag_(swingTag),
      fxType_(fxModuleTypeOf(moduleTypeName))
{
    // Set in the body because fxType_ is declared after mixOrGainUITag_: members are initialised
    // in declaration order, so an initialiser would read fxType_ too early.
    mixOrGainUITag_ = hasMixOrGainSwitch(fxType_) ? kMixOrGainTag : kNone;
}

CView* FXModuleSubController::verifyView(CView* view, const UIAttributes& attributes,
                                         const UIDescription* description)
{
    if (auto* control = dynamic_cast<CControl*>(view)) {
        const int32_t tag = control->getTag();
        // Either tag is accepted, as the one knob serves both parameters. The kNone test keeps an
        // untagged control from matching on a page whose mix or gain tag is kNone.
        if (tag != kNone && (tag == mixTag_ || tag == gainTag_))
            registerView(view, mixOrGainControl_);
        // The preset menu's entries are the type's files, listed when it opens; until then its box
        // names what it holds.
        if (tag == kPresetMenuTag && registerView(view, presetMenu_))
            presetMenu_->setDisplayText("Presets");
        // The first meter found becomes the left one and the next the right, so the order in which
        // the views arrive decides the sides.
        if (dynamic_cast<VellVuMeter*>(view))
            registerView(view, meterLeft_ ? meterRight_ : meterLeft_);
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

void FXModuleSubController::markBusCustomised()
{
    const int32_t bus = getBus();
    if (!context_ || bus < 0 || bus >= ControllerContext::kNumRacks)
        return;
    // A reference into the shared context, so clearing it changes the stored name. An empty name
    // means there is nothing left to clear, so later edits return at once.
    std::string& name = context_->fxRackNames[static_cast<size_t>(bus)];
    if (name.empty())
        return;
    name.clear();
    if (auto& list = context_->fileMenus.fxRacks[static_cast<size_t>(bus)])
        list->clearSelection(false);
}

void FXModuleSubController::valueChanged(CControl* control)
{
    markBusCustomised();
    // isEditing limits this to the user's own click; a value that arrives from a parameter change
    // must not spread to the other modules. The modifiers come from the frame because this
    // callback gets no event.
    if (control && control->isEditing() && control->getTag() == kEnableTag &&
        dynamic_cast<COnOffButton*>(control)) {
        CFrame* frame = control->getFrame();
        const CButtonState buttons = frame ? frame->getCurrentMouseButtons() : CButtonState();
        if ((buttons.getModifierState() & kAlt) != 0) {
            setWholeBusEnabled(control);
            return;
        }
    }
    NorvaSubController::valueChanged(control);
}

void FXModuleSubController::setWholeBusEnabled(CControl* control)
{
    const int32_t bus = getBus();
    const int32_t own = getPosition();
    const int32_t count = controller_->getNumFXModules(bus);
    const double value = control->getValueNormalized();
    for (int32_t i = 0; i < count; ++i) {
        const auto id = kFXModuleParamBase + static_cast<vst3::ParamID>(bus * 100000 + i * 1000);
        // The clicked switch is already inside its own edit gesture, so only the other positions
        // need a begin and an end here; without the test this module's gesture would be opened
        // twice.
        if (i != own)
            controller_->beginEdit(id);
        setParamNormalized(static_cast<int32_t>(id), value);
        if (i != own)
            controller_->endEdit(id);
    }
}

void FXModuleSubController::controlEndEdit(CControl* control)
{
    if (auto* rocker = dynamic_cast<CRockerSwitch*>(control))
        setParamPlainValue(rocker->getTag(), rocker->getValue());
    NorvaSubController::controlEndEdit(control);
}

void FXModuleSubController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    // 0 on the switch points the knob at the wet mix, any other value at the output level. The
    // knob is retagged before the base class handles the change.
    if (tag == mixOrGainUITag_ && mixOrGainUITag_ != kNone && mixOrGainControl_)
        mixOrGainControl_->setTag(normalized != 0. ? gainTag_ : mixTag_);
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

double FXModuleSubController::meterValue(float level)
{
    // The level is taken as a squared amplitude. 0.25 gives 0.5, less the floor 0.49, scaled about
    // 0.495; 0.0001 gives 0. Negative input is cut to 0 before the root, and with 0.f as the first
    // argument NaN ends as 0 too.
    const double amplitude = std::sqrt(std::max(0.f, level));
    return std::max(amplitude - kMeterFloor, 0.) * kMeterScale;
}

void FXModuleSubController::animate()
{
    if (!meterLeft_ || !meterRight_)
        return;
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const int32_t bus = getBus();
    const int32_t position = getPosition();
    // The position is moduleId % 100 and could reach 99, beyond kMaxModules, so the range is
    // tested before it is used as an index.
    if (!shared || bus < 0 || bus >= NorvaDSPSharedData::kNumRacks || position < 0 || position >= kMaxModules)
        return;
    const float* levels = shared->rackLevels[static_cast<size_t>(bus)];
    if (!levels)
        return;
    // Levels lie in left/right pairs: position 3 reads entries 6 and 7.
    meterLeft_->setValueNormalized(static_cast<float>(meterValue(levels[2 * position])));
    meterRight_->setValueNormalized(static_cast<float>(meterValue(levels[2 * position + 1])));
    meterLeft_->invalid();
    meterRight_->invalid();
}

COptionMenu* FXModuleSubController::createContextMenu(CView* view, const CPoint& where,
                                                      const CButtonState& buttons)
{
    COptionMenu* menu = NorvaSubController::createContextMenu(view, where, buttons);
    auto* control = dynamic_cast<CControl*>(view);
    if (!menu || !control || swingHostTag_ == kNone || control->getTag() != swingHostTag_)
        return menu;
    vst3::Parameter* beatSync = parameterForTag(beatSyncTag_);
    // Swing is offered only while beat sync is on, meaning a plain value above 0; a missing
    // parameter counts as off.
    if (!beatSync || beatSync->toPlain(beatSync->getNormalized()) <= 0.)
        return menu;
    vst3::Parameter* swingParameter = parameterForTag(swingTag_);
    const double swing = swingParameter ? swingParameter->getNormalized() : 0.;
    menu->setStyle(menu->getStyle() | kCheckStyle);
    const int32_t swingTag = swingTag_;
    // The entry toggles the value read when the menu was made: below 0.5 goes to 1, otherwise to
    // 0. The begin and end make it one edit for the host.
    auto* item = new LambdaMenuItem("Swing", [this, swing, swingTag] {
        const vst3::ParamID id = getParamIdForTag(swingTag);
        controller_->beginEdit(id);
        setParamNormalized(swingTag, swing < 0.5 ? 1. : 0.);
        controller_->endEdit(id);
    });
    item->setChecked(swing != 0.);
    menu->addEntry(item, 1);
    return menu;
}

std::string FXModuleSubController::defaultPresetPath(INorvaController* controller, int32_t fxType)
{
    ControllerContext* context = controller ? &controller->getControllerContext() : nullptr;
    if (!context || fxType < 0 || fxType >= ControllerContext::kNumFXTypes)
        return {};
    const auto& list = context->fileMenus.fxTypes[static_cast<size_t>(fxType)];
    if (!list)
        return {};
    std::string path = list->getRootPath();
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + "User/Default.NorvaFX";
}

void FXModuleSubController::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (!menu || menu != static_cast<COptionMenu*>(presetMenu_) || fxType_ < 0 ||
        fxType_ >= ControllerContext::kNumFXTypes || !context_)
        return;
    auto& list = context_->fileMenus.fxTypes[static_cast<size_t>(fxType_)];
    if (list)
        list->populateMenu(menu);
    // Copies for the save entries, which capture these instead of the page, so the callback that
    // runs once a file is chosen needs only the controller and the module id.
    const int32_t moduleId = moduleId_;
    const int32_t fxType = fxType_;
    INorvaController* controller = controller_;
    menu->addSeparator();
    menu->addEntry(new LambdaMenuItem("Save FX Preset...", [controller, moduleId, menu, fxType] {
        ControllerContext* context = &controller->getControllerContext();
        MenuData* presets = context ? context->fileMenus.fxTypes[static_cast<size_t>(fxType)].get() : nullptr;
        controller->runFileSaveSelector("Save FX Preset", "Preset", "FX File", presets, menu->getFrame(),
                                        [controller, moduleId](const std::string& path) {
                                            controller->saveFXPreset(path.c_str(), moduleId);
                                        });
    }));
    menu->addEntry(new LambdaMenuItem("Save as Default Preset", [controller, moduleId, fxType] {
        const std::string path = defaultPresetPath(controller, fxType);
        if (!path.empty())
            controller->saveFXPreset(path.c_str(), moduleId);
    }));
    menu->addSeparator();
    FXRackController* rack = rackController_;
    CMenuItem* duplicate = menu->addEntry(new LambdaMenuItem("Duplicate FX Module", [rack, this] {
        if (rack)
            rack->duplicateFX(this);
    }));
    duplicate->setEnabled(controller_->canAddFXModule(getBus(), fxType_));
    const int32_t position = getPosition();
    menu->addEntry(new LambdaMenuItem("Remove FX Module", [rack, position] {
        if (rack)
            rack->removeFX(position);
    }));
}

bool FXModuleSubController::onOptionMenuSetPopupResult(COptionMenu* menu, COptionMenu* chosenIn,
                                                       int32_t index)
{
    if (!menu || !chosenIn || menu != static_cast<COptionMenu*>(presetMenu_) || !context_ || fxType_ < 0 ||
        fxType_ >= ControllerContext::kNumFXTypes)
        return false;
    auto& list = context_->fileMenus.fxTypes[static_cast<size_t>(fxType_)];
    std::string path;
    // An entry that yields no preset path, or a missing list, ends here with true and loads
    // nothing. A negative index is looked up as 0.
    if (!list || !list->getPathForMenuItem(menu, chosenIn, std::max(index, 0), path))
        return true;
    list->clearSelection(false);
    controller_->loadFX(path.c_str(), moduleId_);
    return false;
}
