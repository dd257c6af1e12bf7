#pragma once

#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/dnd/DragAndDrop.h"
#include "sdk/gui/uidesc/UIAttributes.h"
#include "source/GUI/Views/IVellControlListener.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vgui {
class CFrame;
}

// Bits of an own control's view flags, above the toolkit's.
enum VellViewFlags : int32_t
{
    // A modulation source may be dropped on the control (attribute "allowModSourceDrag").
    kViewFlagAllowModSourceDrag = 1 << 16,
    // The typed value entry may open over the control (attribute "allowPopText").
    kViewFlagAllowPopText = 1 << 17,
    // The control never jumps to its default value.
    kViewFlagNoDefaultReset = 1 << 18,
};

// The part every own control shares: the page controller that owns it, what the control stands
// for, its live modulated position and the drawing of a modulation range. It lives inside the
// control it serves (the owner). The first own control of the process installs the rule by which
// every control returns to its default value.
class VellControlBase
{
public:
    // Takes the listener, switches the owner's keyboard focus off and installs the default-value
    // checks once per process. The owner's toolkit listener is the listener's page controller.
    VellControlBase(vgui::CControl* owner, IVellControlListener* listener);
    virtual ~VellControlBase() = default;
    VellControlBase(const VellControlBase&) = delete;
    VellControlBase& operator=(const VellControlBase&) = delete;

    // The modulation range to draw (amount -1..1, output level 0..1); nothing in the base.
    virtual void setModulationDisplay(float amount, float outputLevel, bool bipolar, bool bypassed) {}
    // 0 not modulated, 1 by the selected source, 2 by another source; nothing in the base.
    virtual void setModulationState(int32_t state) {}
    // Whether the typed value entry may open at that point of the control.
    virtual bool allowsPopTextAt(const vgui::CPoint& where) { return true; }

    int32_t getKind() const { return kind_; }
    void setKind(int32_t kind) { kind_ = kind; }
    float getDisplayValue() const { return displayValue_; }
    void setDisplayValue(float value) { displayValue_ = value; }
    IVellControlListener* getVellListener() const { return listener_; }
    void setVellListener(IVellControlListener* listener) { listener_ = listener; }
    // A colour of the page's description by name; white without a page.
    vgui::CColor uiColour(const char* name) const
    {
        return listener_ ? listener_->getUIColor(name) : vgui::CColor(255, 255, 255, 255);
    }
    vgui::CControl* getOwner() const { return owner_; }

    // The flag bits, kept in the owner's view flags.
    bool getAllowModSourceDrag() const { return owner_->hasViewFlag(kViewFlagAllowModSourceDrag); }
    void setAllowModSourceDrag(bool state) { owner_->setViewFlag(kViewFlagAllowModSourceDrag, state); }
    bool getAllowPopText() const { return owner_->hasViewFlag(kViewFlagAllowPopText); }
    void setAllowPopText(bool state) { owner_->setViewFlag(kViewFlagAllowPopText, state); }

    // The page controller of a listener, as the owner's toolkit listener (null without one).
    static vgui::IControlListener* subControllerOf(IVellControlListener* listener)
    {
        return listener ? listener->getSubController() : nullptr;
    }
    // Puts both default-value checks in place; the first call does it, later ones nothing.
    static void installDefaultValueChecks();
    // Offers a press to the default-value check first: true when the check took it (the owner
    // then handles the press no further).
    bool checkDefaultValueClick(vgui::MouseDownEvent& event);
    // Tells the page the owner's value as one edit (begin, change, end) of that kind, then returns
    // to kind 0: how a modulation gesture reaches the page.
    void sendAsKind(int32_t kind);
    // Whether the reset gesture sends a change even when the value already is the default.
    virtual bool resetsAtDefaultValue() const { return false; }

private:
    int32_t kind_ = 0;
    float displayValue_ = -1.f;
    IVellControlListener* listener_;
    vgui::CControl* owner_;
};

// The payload of a modulation source dragged between views of one running editor: a marker of
// this process (8 bytes), then the source id (int32, little-endian).
struct ModSourceDragInfo
{
    static constexpr uint32_t kSize = 12;
    // The bytes of a drag item for the source.
    static std::vector<uint8_t> encode(int32_t source);
};

// A control that exists only to carry one (tag, value) pair to a listener: no size, no listener,
// the value kept as given (not clamped). It is in an edit for its whole life.
class CTagUpdate : public vgui::CControl
{
public:
    CTagUpdate(int32_t tag, float value, vgui::CFrame* frame = nullptr);
    ~CTagUpdate() override;

    void draw(vgui::CDrawContext*) override {}
    vgui::CFrame* getFrame() const override { return frame_; }

private:
    vgui::CFrame* frame_;
};

// Tells the listener that the tag took the value, as if a control with that tag had changed;
// nothing without a listener. With a frame, its editor hears the edit's end.
void sendTagValue(vgui::IControlListener* listener, int32_t tag, float value, vgui::CFrame* frame = nullptr);

// The view's label (attribute "uidesc-label"), or an empty text.
const std::string& getViewLabel(const vgui::UIAttributes& attributes);

// An item of a drag as a file path: a path item as it is, the name element of an XML text item
// (text of more than one character starting with "<?"), else empty.
std::string getDropFilePath(vgui::IDataPackage* drag, uint32_t index);
// The paths of every item, empty ones left out.
std::vector<std::string> getDropFilePaths(vgui::IDataPackage* drag);
// The source of a drag that is exactly one modulation source of this process, else -1.
int32_t getDraggedModSource(vgui::IDataPackage* drag);
