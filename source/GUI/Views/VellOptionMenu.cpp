/*
 * Extends the toolkit's option menu with entries that run functions, shortcut hints in titles,
 * context popups, tag checks and stepping by wheel or key. A mouse press or the Return key queues
 * the popup until the current event has been processed, and a choice comes back through
 * onOptionMenuSetPopupResult, since each constructor registers the menu as its own listener. A
 * menu outside any view tree is a child of the frame only while it is open. Wheel and key steps
 * both go through setValue, which filters bad indices, and then report with valueChanged.
 */
#include "source/GUI/Views/VellOptionMenu.h"

#include "sdk/gui/events/Events.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Core/Prefs.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// Bit 7 of a menu's style, kept from the empty menu by the style constructor and cleared with
// the multiple-check style.
constexpr int32_t kStyleBit7 = 1 << 7;

}  // namespace

LambdaMenuItem::LambdaMenuItem(std::string title, std::function<void()> function)
    : CMenuItem(std::move(title), -1, kNoFlags), function_(std::move(function))
{}

CMenuItem* setMenuItemShortcutText(CMenuItem* item, const char* key, int32_t virtualKey, int32_t modifier)
{
    // A null item or a switched-off preference hands the argument straight back, so calls can be
    // chained.
    if (!item || !Prefs::instance().getBool(Prefs::Bool::EnableKeyboardShortcuts))
        return item;
    std::string hint;
    // The modifier is compared as a whole: a combination such as 16 + 32 = 48 matches none of
    // these and gets no prefix.
    if (modifier == kShift)
        hint = "Shift+";
    else if (modifier == kControl)
        hint = "Ctrl+";
    else if (modifier == kAlt)
        hint = "Alt+";
    // A key text wins over the virtual key. Only a to z are raised to capitals; other bytes pass
    // unchanged, which keeps multi-byte UTF-8 characters intact.
    if (key && *key) {
        for (const char* c = key; *c; ++c)
            hint += (*c >= 'a' && *c <= 'z') ? static_cast<char>(*c - 'a' + 'A') : *c;
    } else if (virtualKey == static_cast<int32_t>(VirtualKey::Back)) {
        hint += "Backspace";
    }
    // The hint is appended to the title as it stands, so call this once per item; a second call
    // adds a second hint.
    item->setTitle(item->getTitle() + "\t" + hint);
    return item;
}

VellOptionMenu::VellOptionMenu() : COptionMenu(), VellControlBase(this, nullptr)
{
    registerOptionMenuListener(this);
}

VellOptionMenu::VellOptionMenu(int32_t style) : VellOptionMenu()
{
    // The delegated constructor has already run, so getStyle() is the empty menu's style here. Bit
    // 7 of the argument is dropped and that style's bit takes its place.
    setStyle((style & ~kStyleBit7) | (getStyle() & kStyleBit7));
}

VellOptionMenu::VellOptionMenu(const CRect& size, IVellControlListener* listener, int32_t tag,
                               CBitmap* background, CBitmap* backgroundWhenClicked, int32_t style)
    : COptionMenu(size, subControllerOf(listener), tag, background, backgroundWhenClicked, style),
      VellControlBase(this, listener)
{
    registerOptionMenuListener(this);
}

void VellOptionMenu::setValue(float value)
{
    // NaN would pass the range test below, because every comparison with it is false.
    if (!std::isfinite(value))
        return;
    // Truncation decides which entry is meant: with 3 entries 2.9 is accepted as entry 2, while
    // 3.0 is ignored.
    const float truncated = std::trunc(value);
    if (truncated < 0.f || truncated >= static_cast<float>(getNbEntries()))
        return;
    // Calls the implementation in CParamDisplay directly, bypassing the option menu's own
    // setValue.
    CParamDisplay::setValue(std::clamp(value, getMin(), getMax()));
    setDirty();
}

void VellOptionMenu::setMultipleCheckStyle(bool state)
{
    // Switching off removes only the multiple-check bit; the check style and bit 7 cleared by
    // switching on do not come back.
    int32_t style = getStyle();
    if (state)
        style = (style | kMultipleCheckStyle) & ~(kCheckStyle | kStyleBit7);
    else
        style &= ~kMultipleCheckStyle;
    setStyle(style);
}

// --- Popups --------------------------------------------------------------------------------------

bool VellOptionMenu::popup(PopupCallback callback)
{
    auto* frame = getFrame();
    if (!frame)
        return false;
    // A menu its page fills before each popup may be empty until then: the toolkit's popup asks
    // the page first and shows nothing when the menu is still empty.
    CPoint where(getViewSize().left, getViewSize().bottom);
    // The corner is converted to frame coordinates and the zoom is then divided out: at zoom 2,
    // (100, 60) is passed on as (50, 30). The qualified call is needed because this class's own
    // frame popup refuses an attached menu.
    localToFrame(where);
    const double zoom = frame->getZoom();
    COptionMenu::popup(frame, CPoint(where.x / zoom, where.y / zoom), std::move(callback));
    return true;
}

bool VellOptionMenu::popup(CFrame* frame, const CPoint& frameLocation, PopupCallback callback)
{
    if (!frame || getNbEntries() == 0 || isAttached() || getParentView())
        return false;
    // Must be read before the menu joins the frame, so that closing can hand the focus back to the
    // view that had it.
    CView* focus = frame->getFocusView();
    setViewSize(CRect(frameLocation, CPoint()));
    frame->addView(this);
    auto closed = [focus, callback = std::move(callback)](COptionMenu* menu) {
        // Removing the menu gives up the frame's reference, so this one keeps the menu alive until
        // the callback has run. The focus is tested before the removal and restored only if the
        // menu still held it; focus that has moved elsewhere stays there.
        SharedPointer<COptionMenu> keep = shared(menu);
        if (auto* owner = menu->getFrame()) {
            const bool hadFocus = owner->getFocusView() == menu;
            owner->removeView(menu, true);
            if (hadFocus)
                owner->setFocusView(focus);
        } else {
            menu->forget();
        }
        if (callback)
            callback(menu);
    };
    // When the toolkit does not open the menu, the addView above has to be undone here.
    if (!COptionMenu::popup(frame, frameLocation, closed)) {
        frame->removeView(this, true);
        return false;
    }
    return true;
}

bool VellOptionMenu::popup(CView* view, const CPoint& where)
{
    auto* frame = view ? view->getFrame() : nullptr;
    if (!frame || getNbEntries() == 0 || isAttached() || getParentView())
        return false;
    CPoint location = where;
    view->localToFrame(location);
    const double zoom = frame->getZoom();
    location = {location.x / zoom, location.y / zoom};
    SharedPointer<CFrame> keepFrame = shared(frame);
    // The true answered below means queued, not shown. The captured references keep menu and frame
    // alive until then, and the frame may have closed meanwhile, hence the isOpen test; the frame
    // popup repeats the other checks.
    frame->doAfterEventProcessing([self = shared(this), keepFrame, location] {
        if (keepFrame->isOpen())
            self->popup(keepFrame, location, {});
    });
    return true;
}

void VellOptionMenu::popupAfterEvent()
{
    auto* frame = getFrame();
    if (!frame)
        return;
    frame->doAfterEventProcessing([self = shared(this)] {
        // A menu with a clicked background is redrawn once before opening and once more on
        // closing, so the picture can follow the open state.
        if (self->getBackgroundWhenClicked())
            self->invalid();
        self->popup(PopupCallback([](COptionMenu* menu) {
            if (menu->getBackgroundWhenClicked())
                menu->invalid();
        }));
    });
}

bool VellOptionMenu::onOptionMenuSetPopupResult(COptionMenu*, COptionMenu* chosenIn, int32_t index)
{
    auto* item = dynamic_cast<LambdaMenuItem*>(chosenIn ? chosenIn->getEntry(index) : nullptr);
    if (!item)
        return true;
    // A copy, so the queued call does not depend on the item still existing. Inside event
    // processing the function waits until the event is done; otherwise it runs at once.
    auto function = item->getFunction();
    auto* frame = getFrame();
    if (frame && frame->inEventProcessing())
        frame->doAfterEventProcessing([function] {
            if (function)
                function();
        });
    else if (function)
        function();
    return false;
}

// --- Entries -------------------------------------------------------------------------------------

bool VellOptionMenu::checkEntryWithTag(int32_t tag)
{
    bool any = false;
    // The loop does not stop at a match: each visit also clears old checks, in nested
    // VellOptionMenus too. A match in a submenu checks the entry there and the entry leading to
    // it.
    for (const auto& item : getItems()) {
        item->setChecked(false);
        bool inSubmenu = false;
        if (auto* submenu = dynamic_cast<VellOptionMenu*>(item->getSubmenu()))
            inSubmenu = submenu->checkEntryWithTag(tag);
        if (item->getTag() == tag || inSubmenu) {
            item->setChecked(true);
            any = true;
        }
    }
    return any;
}

void VellOptionMenu::uncheckAllEntries()
{
    for (const auto& item : getItems()) {
        if (auto* submenu = dynamic_cast<VellOptionMenu*>(item->getSubmenu()))
            submenu->uncheckAllEntries();
        item->setChecked(false);
    }
}

int32_t VellOptionMenu::getLastSelectedTag() const
{
    // The last choice may have been made in a submenu, so the tag is read from that menu's current
    // entry.
    int32_t index = -1;
    const COptionMenu* menu = getLastItemMenu(index);
    if (!menu)
        return -1;
    const CMenuItem* item = menu->getEntry(menu->getCurrentIndex());
    return item ? item->getTag() : -1;
}

// --- Input ---------------------------------------------------------------------------------------

void VellOptionMenu::onMouseDownEvent(MouseDownEvent& event)
{
    if (checkDefaultValueClick(event))
        return;
    // Closes an edit the wheel left open before the popup starts one of its own.
    finishWheelEditing();
    const bool popupButton = event.buttonState.has(MouseButton::Left) ||
                             event.buttonState.has(MouseButton::Right) ||
                             event.modifiers.has(ModifierKey::Super);
    if (!popupButton)
        return;
    popupAfterEvent();
    event.consumed = true;
    event.ignoreFollowUpMoveAndUpEvents(true);
}

void VellOptionMenu::onMouseWheelEvent(MouseWheelEvent& event)
{
    if (!getMouseEnabled() || event.deltaY == 0. || !std::isfinite(event.deltaY))
        return;
    // Positive travel means the next entry. A plain wheel delta counts in full and a precise one a
    // tenth: a precise 0.5 adds 0.05 and waits, and a second one reaches 0.1, beyond the 0.08
    // threshold, and steps.
    const double sign = (event.flags & MouseWheelEvent::DirectionInvertedFromDevice) ? 1. : -1.;
    const double scale = (event.flags & MouseWheelEvent::PreciseDeltas) ? -0.1 : -1.;
    wheelAccumulator_ += event.deltaY * sign * scale;
    if (wheelAccumulator_ >= -kWheelThreshold && wheelAccumulator_ <= kWheelThreshold)
        return;
    const int32_t direction = wheelAccumulator_ > 0. ? 1 : -1;
    // One crossing makes one step however far the wheel went; the surplus is dropped.
    wheelAccumulator_ = 0.;
    onMouseWheelEditing(this);
    if (getWheelInc() == 0.f)
        return;
    event.consumed = true;
    // A fixed tag for the direction comes first, then the page's handler, then the menu's own
    // step. A tag of -1 means none is set.
    if (direction > 0 && wheelUpTag_ >= 0) {
        sendTagValue(getListener(), wheelUpTag_, wheelUpValue_);
        return;
    }
    if (direction < 0 && wheelDownTag_ >= 0) {
        sendTagValue(getListener(), wheelDownTag_, wheelDownValue_);
        return;
    }
    if (auto* handler = dynamic_cast<MouseWheelHandler*>(getListener());
        handler && handler->onOptionMenuWheel(this, direction))
        return;
    // At either end setValue ignores the index, the value stays equal and nothing is sent: with 4
    // entries, a step up from 3 asks for 4.
    const float before = getValue();
    setValue(static_cast<float>(getCurrentIndex() + direction));
    if (getValue() != before)
        valueChanged();
}

void VellOptionMenu::onKeyboardEvent(KeyboardEvent& event)
{
    if (event.type != EventType::KeyDown || event.character != 0 || !event.modifiers.empty()) {
        COptionMenu::onKeyboardEvent(event);
        return;
    }
    switch (event.virt) {
    case VirtualKey::Return:
        popupAfterEvent();
        event.consumed = true;
        return;
    case VirtualKey::Up:
    case VirtualKey::Down:
        // Several entries may be checked at once in this style, so there is no single one to step
        // from; the event stays unconsumed.
        if (getMultipleCheckStyle())
            return;
        stepByKey(event.virt == VirtualKey::Up ? -1 : 1);
        event.consumed = true;
        return;
    default:
        COptionMenu::onKeyboardEvent(event);
        return;
    }
}

bool VellOptionMenu::stepByKey(int32_t direction)
{
    const int32_t count = getNbEntries();
    const int32_t current = getCurrentIndex();
    if (current < 0 || current >= count)
        return false;
    // Stops at the ends without wrapping. If entry 1 opens a submenu, Down from 0 lands on 2.
    for (int32_t index = current + direction; index >= 0 && index < count; index += direction) {
        const CMenuItem* item = getEntry(index);
        if (!item || !item->isSelectable() || item->getSubmenu())
            continue;
        setValue(static_cast<float>(index));
        valueChanged();
        setDirty();
        return true;
    }
    return false;
}
