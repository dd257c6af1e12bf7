#pragma once

#include "sdk/gui/controls/COptionMenu.h"
#include "source/GUI/Views/VellControlBase.h"

#include <functional>
#include <string>

// A menu entry that runs a function when chosen, instead of changing the menu's value.
class LambdaMenuItem : public vgui::CMenuItem
{
public:
    LambdaMenuItem(std::string title, std::function<void()> function);
    const std::function<void()>& getFunction() const { return function_; }

private:
    std::function<void()> function_;
};

// Appends the keyboard shortcut of an entry to its title after a tab ("Ctrl+Z"; "Backspace" for
// the back key without a key text) while the preference "Enable Keyboard Shortcuts" is on.
// Modifier 16 is Shift, 32 Ctrl, 64 Alt. Answers the item.
vgui::CMenuItem* setMenuItemShortcutText(vgui::CMenuItem* item, const char* key, int32_t virtualKey,
                                         int32_t modifier);

// The editor's option menu: the value menus of the description and the context menus pages
// build on the fly. The wheel and the Up and Down keys step through the entries; the wheel may
// instead send fixed values to other tags, or be taken by the page.
class VellOptionMenu : public vgui::COptionMenu,
                       public VellControlBase,
                       public vgui::CMouseWheelEditingSupport,
                       public vgui::IOptionMenuListener
{
public:
    // The wheel travel that makes one step.
    static constexpr double kWheelThreshold = 0.08;

    // What a page implements to take over the wheel steps of its menus.
    class MouseWheelHandler
    {
    public:
        virtual ~MouseWheelHandler() = default;
        // direction +1 or -1; true when handled.
        virtual bool onOptionMenuWheel(VellOptionMenu* menu, int32_t direction) = 0;
    };

    VellOptionMenu();
    // The empty menu with that style; bit 0x80 stays as the empty menu has it.
    explicit VellOptionMenu(int32_t style);
    VellOptionMenu(const vgui::CRect& size, IVellControlListener* listener, int32_t tag,
                   vgui::CBitmap* background = nullptr, vgui::CBitmap* backgroundWhenClicked = nullptr,
                   int32_t style = 0);

    // An index outside the entries is ignored; the value is clamped to the range.
    void setValue(float value) override;

    // Opens the menu of an attached menu below itself; false without a frame.
    bool popup(PopupCallback callback);
    // Opens a menu that is not in a view tree at a frame position: the menu joins the frame
    // while it is open and leaves it (giving up the reference the frame took) when it closes,
    // then the callback runs. False without a frame or entries, or when the menu is attached.
    bool popup(vgui::CFrame* frame, const vgui::CPoint& frameLocation, PopupCallback callback);
    // A context menu at a point of the view (its mouse coordinates), opened after the current
    // event.
    bool popup(vgui::CView* view, const vgui::CPoint& where);

    // Checks every entry with the tag, and every entry whose submenu holds it; true when any.
    bool checkEntryWithTag(int32_t tag);
    void uncheckAllEntries();
    // The tag of the entry last chosen, or -1.
    int32_t getLastSelectedTag() const;

    void setWheelUp(int32_t tag, float value)
    {
        wheelUpTag_ = tag;
        wheelUpValue_ = value;
    }
    void setWheelDown(int32_t tag, float value)
    {
        wheelDownTag_ = tag;
        wheelDownValue_ = value;
    }

    bool getMultipleCheckStyle() const { return getStyle() & vgui::kMultipleCheckStyle; }
    // On also clears the check style and bit 7.
    void setMultipleCheckStyle(bool state);

    void onMouseDownEvent(vgui::MouseDownEvent& event) override;
    void onMouseWheelEvent(vgui::MouseWheelEvent& event) override;
    void onKeyboardEvent(vgui::KeyboardEvent& event) override;
    bool onOptionMenuSetPopupResult(vgui::COptionMenu* menu, vgui::COptionMenu* chosenIn,
                                    int32_t index) override;
    bool resetsAtDefaultValue() const override { return true; }

private:
    // Steps from the current entry to the next selectable one without submenu; false for none.
    bool stepByKey(int32_t direction);
    void popupAfterEvent();

    int32_t wheelUpTag_ = -1;
    int32_t wheelDownTag_ = -1;
    float wheelUpValue_ = 0.f;
    float wheelDownValue_ = 0.f;
    double wheelAccumulator_ = 0.;
};
