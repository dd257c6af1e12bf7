// What a Pane window tells accessibility clients about itself and its controls.
#include "host/Pane/Wnd.h"

namespace Pane {

// Child ids run 0 for the window, then the native children, then the controls. With 2 native
// children and 3 controls, id 3 gives index 0, id 5 gives index 2 and id 6 gives null. Ids 0 to 2
// also give null, so a null alone does not tell a bad id from the window or a native child.
Control* Wnd::AccControl(int childId) const
{
    const int index = childId - GetNativeChildCount() - 1;
    return index >= 0 && index < static_cast<int>(controls_.size()) ? controls_[static_cast<size_t>(index)]
                                                                    : nullptr;
}

Wnd::AccResult Wnd::AccGetText(int childId, AccText what, std::string& text) const
{
    text.clear();
    const int native = GetNativeChildCount();
    // This check also guards the control branch below, which uses AccControl's result without a
    // null test.
    if (childId < 0 || childId > AccChildCount())
        return kAccInvalidArg;
    if (childId == 0) {
        switch (what) {
        case AccText::Name:
            text = GetName();
            break;
        case AccText::Description:
            text = GetTypeDescription();
            break;
        case AccText::Help:
            text = GetAccHelp();
            break;
        case AccText::KeyboardShortcut:
            text = GetAccKeyboardShortcut();
            break;
        case AccText::DefaultAction:
            text = GetAccDefaultAction();
            break;
        case AccText::Value:
            text = GetAccValue();
            break;
        }
    } else if (childId <= native) {
        // A native child answers for itself: its name is its text.
        if (what == AccText::Name)
            text = children()[static_cast<size_t>(childId - 1)]->GetWindowText();
    } else {
        const Control* control = AccControl(childId);
        switch (what) {
        case AccText::Name:
            text = control->GetName();
            break;
        case AccText::Description:
            text = control->GetTypeDescription();
            break;
        case AccText::Help:
            text = control->GetAccHelp();
            break;
        case AccText::KeyboardShortcut:
            text = control->GetAccKeyboardShortcut();
            break;
        case AccText::DefaultAction:
            text = control->GetAccDefaultAction();
            break;
        case AccText::Value:
            text = control->GetAccValue();
            // A control without an accessible value of its own answers with its text instead.
            if (text.empty())
                text = control->GetText();
            break;
        }
    }
    // An empty text counts as no answer, so a native child asked for anything but its name gives
    // kAccFalse.
    return text.empty() ? kAccFalse : kAccOk;
}

Wnd::AccResult Wnd::AccGetState(int childId, std::uint32_t& state) const
{
    state = 0;
    const Control* control = AccControl(childId);
    // With 2 native children and 3 controls, ids 0 to 2 are valid but have no control state and
    // give kAccFalse, while -1 and 6 give kAccInvalidArg.
    if (control == nullptr)
        return childId > AccChildCount() || childId < 0 ? kAccInvalidArg : kAccFalse;
    if (control->IsChecked())
        state |= kStateChecked;
    if (control->IsAnimated())
        state |= kStateAnimated;
    if (control->IsFocusable())
        state |= kStateFocusable;
    if (control == focusControl_)
        state |= kStateFocused;
    if (!control->IsVisible())
        state |= kStateInvisible;
    if (control->IsSelectable())
        state |= kStateSelectable;
    if (control->IsSelected())
        state |= kStateSelected;
    return kAccOk;
}

Wnd::AccResult Wnd::AccLocation(int childId, CRect& screenRect) const
{
    const Control* control = AccControl(childId);
    // Only controls are located here: the window's id 0 and the native ids also end in
    // kAccInvalidArg, with screenRect left as it was.
    if (control == nullptr)
        return kAccInvalidArg;
    const CRect& rect = control->GetRect();
    CPoint corner = ContentToScreen(rect.TopLeft());
    screenRect = CRect(corner.x, corner.y, corner.x + rect.Width(), corner.y + rect.Height());
    return kAccOk;
}

Wnd::AccResult Wnd::AccHitTest(CPoint screenPoint, int& childId) const
{
    childId = 0;
    CPoint client = screenPoint;
    ScreenToClient(&client);
    // Native children are tested before the controls, and by their screen rectangles, so they take
    // the unconverted point.
    for (size_t i = 0; i < children().size(); ++i) {
        CRect rect;
        children()[i]->GetWindowRect(&rect);
        if (rect.PtInRect(screenPoint)) {
            childId = static_cast<int>(i) + 1;
            return kAccOk;
        }
    }
    // Control rectangles and the extent are in content coordinates. With scrollY_ at 100, client y
    // 20 is content y 120.
    CPoint content(client.x + scrollX_, client.y + scrollY_);
    if (!extent_.PtInRect(content))
        return kAccFalse;
    // Walking from the end lets the later of two overlapping controls win. Controls with a parent
    // are skipped, so the parent is reported for them. If nothing matches, childId stays 0 and the
    // result is still kAccOk: the point is on the window itself.
    for (size_t i = controls_.size(); i-- > 0;) {
        const Control* control = controls_[i];
        if (control->GetParent() == nullptr && control->IsVisible() && control->GetRect().PtInRect(content)) {
            childId = GetNativeChildCount() + 1 + static_cast<int>(i);
            break;
        }
    }
    return kAccOk;
}

Wnd::AccResult Wnd::AccNavigate(int direction, int start, int& childId) const
{
    childId = 0;
    const int count = AccChildCount();
    if (start < 0 || start > count)
        return kAccInvalidArg;
    if (direction < kNavUp || direction > kNavLastChild)
        return kAccOk;
    // First and last child exist only from the window (start 0). With 5 children they are ids 1
    // and 5.
    if (direction == kNavFirstChild || direction == kNavLastChild) {
        if (start != 0 || count == 0)
            return kAccFalse;
        childId = direction == kNavFirstChild ? 1 : count;
        return kAccOk;
    }
    if (start == 0)
        return kAccFalse;  // the window's own neighbours are its parent's to tell
    // Siblings follow id order, not their place on screen, so up equals previous and down equals
    // next. The ends do not wrap: of 5 children, 1 has no previous and 5 has no next.
    switch (direction) {
    case kNavUp:
    case kNavPrevious:
        if (start < 2)
            return kAccFalse;
        childId = start - 1;
        return kAccOk;
    case kNavLeft:
    case kNavRight:
        return kAccFalse;
    default:  // down, next
        if (start + 1 > count)
            return kAccFalse;
        childId = start + 1;
        return kAccOk;
    }
}

int Wnd::AccFocus() const
{
    for (size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i] == focusControl_)
            return GetNativeChildCount() + 1 + static_cast<int>(i);
    return 0;
}

Wnd::AccResult Wnd::AccSelect(int flags, int childId)
{
    // The result is kAccOk even if the id names no control or flag 1 is missing, so a caller that
    // needs to know must check the id first.
    Control* control = AccControl(childId);
    if (control != nullptr && (flags & 1))
        control->SetFocus();
    return kAccOk;
}

}  // namespace Pane
