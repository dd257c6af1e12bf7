/*
 * Carries what the controls share beyond drawing: the gesture that returns a control to its
 * default, the short edits that tell a page a value, and the reading of drag items. Two
 * process-wide callbacks decide about the reset; the mixin's constructor installs them, and a
 * control can offer a press to them before handling it. Values sent from here are wrapped in a
 * begin and an end, so a listener sees a complete edit without a pointer drag.
 */
#include "source/GUI/Views/VellControlBase.h"

#include "sdk/gui/events/Events.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/DefaultValueGesture.h"
#include "source/Core/Files/PathText.h"

#include <cstring>

using namespace vgui;

namespace {

// What marks a modulation source's drag item as this process's: the address of this object.
const char kModSourceDragMarker = 0;

uint64_t modSourceMarker()
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&kModSourceDragMarker));
}

// A control without the mixin gives a null cast and is not exempt: the flag bit has this meaning
// only for own controls.
bool excludedFromReset(CControl* control)
{
    auto* own = dynamic_cast<VellControlBase*>(control);
    return own && control->hasViewFlag(kViewFlagNoDefaultReset);
}

// The gesture of the process's choice: exactly Control with the left button, or a double click.
bool isResetGesture(bool leftAlone, bool control, bool doubleClick)
{
    if (!leftAlone)
        return false;
    return default_value_gesture::controlClickResets() ? control : doubleClick;
}

bool checkEvent(CControl* control, MouseDownEvent& event)
{
    if (excludedFromReset(control))
        return false;
    if (!isResetGesture(event.buttonState.isLeft(), event.modifiers.is(ModifierKey::Control),
                        event.clickCount == 2))
        return false;
    auto* own = dynamic_cast<VellControlBase*>(control);
    // A control already at its default sends no edit unless it asks for one; the press is consumed
    // below either way.
    if (control->getValue() != control->getDefaultValue() || (own && own->resetsAtDefaultValue())) {
        control->beginEdit();
        control->setValue(control->getDefaultValue());
        control->valueChanged();
        control->endEdit();
        control->setDirty();
    }
    event.consumed = true;
    event.ignoreFollowUpMoveAndUpEvents(true);
    return false;
}

// Only answers whether the press is a reset; unlike checkEvent it leaves the value alone.
bool checkButtons(CControl* control, CButtonState buttons)
{
    if (excludedFromReset(control))
        return false;
    return isResetGesture(buttons.getButtonState() == kLButton, buttons.getModifierState() == kControl,
                          buttons.isDoubleClick());
}

}  // namespace

VellControlBase::VellControlBase(CControl* owner, IVellControlListener* listener)
    : listener_(listener), owner_(owner)
{
    // Works only because the owner lists its toolkit base before this mixin, so that base is
    // already built when this runs.
    owner_->setWantsFocus(false);
    installDefaultValueChecks();
}

void VellControlBase::installDefaultValueChecks()
{
    static const bool installed = [] {
        CControl::setCheckDefaultValueEventFunc(checkEvent);
        CControl::setCheckDefaultValueFunc(checkButtons);
        return true;
    }();
    (void)installed;
}

bool VellControlBase::checkDefaultValueClick(MouseDownEvent& event)
{
    // The outcome is read from the event, because checkEvent returns false even after a reset.
    owner_->checkDefaultValue(event);
    return event.consumed;
}

std::vector<uint8_t> ModSourceDragInfo::encode(int32_t source)
{
    std::vector<uint8_t> bytes(kSize);
    const uint64_t marker = modSourceMarker();
    // Lowest byte first, matching the shifts in getDraggedModSource(); below, source 258 becomes
    // 2, 1, 0, 0 in the last four bytes.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(marker >> (8 * i));
    const auto value = static_cast<uint32_t>(source);
    for (int i = 0; i < 4; ++i)
        bytes[8 + i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

CTagUpdate::CTagUpdate(int32_t tag, float value, CFrame* frame)
    : CControl(CRect(), nullptr, tag, nullptr), frame_(nullptr)
{
    this->value = value;
    beginEdit();
    // Set after the edit has begun, so getFrame() gives null at the begin and the frame at the
    // end.
    frame_ = frame;
}

CTagUpdate::~CTagUpdate()
{
    endEdit();
}

void sendTagValue(IControlListener* listener, int32_t tag, float value, CFrame* frame)
{
    if (!listener)
        return;
    // The edit ends when this object leaves scope, after the listener has heard the change.
    CTagUpdate update(tag, value, frame);
    listener->valueChanged(&update);
}

const std::string& getViewLabel(const UIAttributes& attributes)
{
    static const std::string empty;
    const std::string* label = attributes.getAttributeValue("uidesc-label");
    return label ? *label : empty;
}

std::string getDropFilePath(IDataPackage* drag, uint32_t index)
{
    if (!drag)
        return {};
    const void* buffer = nullptr;
    IDataPackage::Type type = IDataPackage::kError;
    const uint32_t size = drag->getData(index, buffer, type);
    if (!buffer || size == 0)
        return {};
    std::string text(static_cast<const char*>(buffer), size);
    // Texts may arrive with their terminating zero.
    if (const auto end = text.find('\0'); end != std::string::npos)
        text.resize(end);
    if (type == IDataPackage::kFilePath)
        return text;
    if (type != IDataPackage::kText || text.size() < 2 || !text.starts_with("<?"))
        return {};
    // A snippet without a name element names no file.
    if (text.find("me>") == std::string::npos)
        return {};
    extractNameElement(text);
    return text;
}

std::vector<std::string> getDropFilePaths(IDataPackage* drag)
{
    std::vector<std::string> paths;
    if (!drag)
        return paths;
    for (uint32_t i = 0; i < drag->getCount(); ++i)
        if (auto path = getDropFilePath(drag, i); !path.empty())
            paths.push_back(std::move(path));
    return paths;
}

int32_t getDraggedModSource(IDataPackage* drag)
{
    if (!drag || drag->getCount() != 1)
        return -1;
    const void* buffer = nullptr;
    IDataPackage::Type type = IDataPackage::kError;
    // Exactly 12 bytes must be there before the loops below read bytes 0 to 11.
    if (drag->getData(0, buffer, type) != ModSourceDragInfo::kSize || !buffer)
        return -1;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    uint64_t marker = 0;
    for (int i = 0; i < 8; ++i)
        marker |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    if (marker != modSourceMarker())
        return -1;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(bytes[8 + i]) << (8 * i);
    return static_cast<int32_t>(value);
}

void VellControlBase::sendAsKind(int32_t kind)
{
    // Set before the edit begins, so a listener can read the kind from the start. A fader puts
    // savedValue_ back in its endEdit(), so it must fill that before calling sendAsKind().
    kind_ = kind;
    owner_->beginEdit();
    owner_->valueChanged();
    owner_->endEdit();
    kind_ = 0;
}
