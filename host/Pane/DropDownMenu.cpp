/*
 * Implements drop-down and up-down controls whose value selects an entry from a list of marked-up
 * strings or a command of a supplied CMenu. parseItem reads an entry's prefixes; GetText, UseItems
 * and BuildMenu then walk the list with a running number, so a value, its text and its command id
 * (value + 1) have to be counted alike. A press in the drop area opens the menu through TrackMenu,
 * and the choice is posted to the window as a control action. UpDown replaces that menu with timed
 * stepping whose speed follows the pointer, carrying fractions in accumulator_. ValueBox adds a
 * bar with a knob that shows where the value lies in its range.
 */
#include "host/Pane/DropDownMenu.h"

#include "host/Pane/Parse.h"
#include "host/Pane/Wnd.h"
#include "host/ui/KeyCodes.h"
#include "host/ui/Menu.h"

#include <glib.h>
#include <pango/pango.h>

#include <cmath>
#include <cstdio>

namespace Pane {
namespace {

// An item with its prefixes read: "(N)" an own command id, ":" checked, "|" greyed.
struct ParsedItem
{
    // A view into the string given to parseItem, so that string must outlive the ParsedItem.
    std::string_view rest;
    // 0 means the entry has no id of its own and takes the running number.
    int ownId = 0;
    UINT flags = 0;
};

// Strips prefixes in whatever order they come until something else leads: ":(12)Open" gives
// MF_CHECKED, ownId 12 and rest "Open". A parenthesis that holds no number from 1 to 65534 ends
// the parsing and stays in the text, so "(new)" is shown as written.
ParsedItem parseItem(std::string_view item)
{
    ParsedItem parsed{item};
    for (;;) {
        std::string_view& rest = parsed.rest;
        if (!rest.empty() && rest.front() == '(') {
            size_t close = rest.find(')');
            int id = 0;
            // A close position of 1 means "()", which has no digits and counts as text.
            bool digits = close != std::string_view::npos && close > 1;
            for (size_t i = 1; digits && i < close; ++i) {
                // Testing id before it is multiplied bounds it, so a long run of digits cannot
                // overflow the int.
                digits = rest[i] >= '0' && rest[i] <= '9' && id <= 65534;
                id = id * 10 + (rest[i] - '0');
            }
            if (!digits || id < 1 || id > 65534)
                return parsed;  // plain text
            parsed.ownId = id;
            rest.remove_prefix(close + 1);
        } else if (!rest.empty() && rest.front() == ':') {
            parsed.flags |= MF_CHECKED;
            rest.remove_prefix(1);
        } else if (!rest.empty() && rest.front() == '|') {
            parsed.flags |= MF_GRAYED;
            rest.remove_prefix(1);
        } else {
            return parsed;
        }
    }
}

// An entry starting with "-H" is not shown but still uses up a number, so the entries after it
// keep their values. Any other "-" entry is a separator and uses none.
bool isHidden(std::string_view rest)
{
    return rest.size() >= 2 && rest[0] == '-' && rest[1] == 'H';
}

// The text of a plain entry as the menu shows it: one leading blank removed.
std::string menuText(std::string_view rest)
{
    // The blank lets a label start with a character that would otherwise be read as a marker: "
    // -5" is shown as "-5".
    if (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    return std::string(rest);
}

// GetKeyState sets the high bit while the key is down, which makes its signed result negative.
bool shiftDown()
{
    return GetKeyState(VK_SHIFT) < 0;
}

}  // namespace

// Until a drop rectangle is set, the whole control is the drop area, so a left press anywhere on
// it opens the menu.
DropDownMenu::DropDownMenu(const std::string& text, Wnd* window, const CRect& rect, int id)
    : Text(text, window, rect, id), dropRect_(rect), items_(&ownItems_)
{
    // Control quantizes a value to stepSize × zoomFactor. Its default zoom of 0.1 would allow
    // tenths, so both are 1 here to keep values on whole entry numbers.
    stepSize_ = 1.0;
    zoomFactor_ = 1.0;
    wheelStepSize_ = 1.0;
    wheelZoomFactor_ = 1.0;
}

DropDownMenu::~DropDownMenu() = default;

// itemCount_ holds the highest entry number, not the number of entries: four entries give 3 and a
// range of 0 to 3. With one entry or none it is not above 0, and the range set on Control applies.
double DropDownMenu::GetMin() const
{
    return itemCount_ > 0 ? 0.0 : Control::GetMin();
}

double DropDownMenu::GetMax() const
{
    return itemCount_ > 0 ? static_cast<double>(itemCount_) : Control::GetMax();
}

bool DropDownMenu::SetValue(double value, int redraw)
{
    bool changed = Control::SetValue(value, redraw);
    // The displayed text is derived from the value, so it is refreshed on a change, and also on an
    // unchanged value when a redraw is asked for.
    if (changed || redraw != 0)
        SetText(GetText(), redraw);
    return changed;
}

// Finds the text for the current value. With a supplied menu the value is itself the command id;
// with a list it is the entry's running number, or ownId - 1 for an entry with its own id, so
// "(50)Far" belongs to value 49. Without entries the stored text is returned, and a value that
// matches none gives an empty string.
std::string DropDownMenu::GetText() const
{
    const int v = static_cast<int>(std::lround(value_));
    if (menu_ != nullptr) {
        std::string text;
        menu_->GetMenuString(static_cast<UINT>(v), text, MF_BYCOMMAND);
        return text;
    }
    if (items_ == nullptr || items_->empty())
        return Control::GetText();
    int n = 0;
    for (const std::string& item : *items_) {
        if (item.empty())
            continue;
        ParsedItem parsed = parseItem(item);
        std::string_view rest = parsed.rest;
        if (!rest.empty() && (rest.front() == '<' || rest.front() == '>'))
            continue;
        if (!rest.empty() && rest.front() == '-') {
            // Must count as UseItems and BuildMenu do: a hidden entry advances the number, a
            // separator or submenu marker does not.
            if (isHidden(rest))
                ++n;
            continue;
        }
        bool match = parsed.ownId != 0 ? v == parsed.ownId - 1 : v == n;
        if (match)
            return std::string(rest);
        // An entry with its own id advances the running number too, so giving an entry an id does
        // not shift its neighbours.
        ++n;
    }
    return {};
}

// Only the pointer is kept, and GetText and TrackMenu use it later, so the menu must stay alive
// while it is set. It takes precedence over a list of items.
void DropDownMenu::SetMenu(CMenu* menu)
{
    menu_ = menu;
    itemCount_ = kMenuItemCount;
    SetText(GetText(), kMarkOnly);
}

// Copies the list, so the caller's may go away; UseItems instead refers to the caller's own.
void DropDownMenu::SetItems(const StringList& items)
{
    ownItems_ = items;
    UseItems(&ownItems_);
}

// Keeps a pointer to the list, which must outlive its use here. The count is taken now, so call
// this again after changing the list's contents.
void DropDownMenu::UseItems(const StringList* items)
{
    items_ = items;
    int count = 0;
    if (items_ != nullptr)
        for (const std::string& item : *items_) {
            if (item.empty())
                continue;
            std::string_view rest = parseItem(item).rest;
            if (!rest.empty() && (rest.front() == '<' || rest.front() == '>'))
                continue;
            if (!rest.empty() && rest.front() == '-' && !isHidden(rest))
                continue;
            ++count;
        }
    // The highest entry number. Both a null list and one without countable entries give -1, which
    // hands the range back to Control.
    itemCount_ = items_ == nullptr ? -1 : count - 1;
    SetText(GetText(), kMarkOnly);
}

// Appends one menu level, starting at firstIndex with command id firstId. A submenu gets only a
// placeholder naming where its entries start, and OnInitMenuPopup fills it on opening. For "A",
// ">More", "B", "C", "<", "D", the top level has A as 1, More with placeholder "<&2&>" and id 2,
// and D as 4. Returns false when there is no list or firstIndex is past its end.
bool DropDownMenu::BuildMenu(CMenu& menu, size_t firstIndex, UINT firstId) const
{
    if (items_ == nullptr || firstIndex >= items_->size())
        return false;
    // Command ids are one above the values because TrackMenu reads 0 as nothing chosen.
    const UINT current = static_cast<UINT>(static_cast<int>(value_) + 1);
    UINT id = firstId;
    int depth = 0;
    for (size_t i = firstIndex; i < items_->size(); ++i) {
        ParsedItem parsed = parseItem((*items_)[i]);
        std::string_view rest = parsed.rest;
        if (rest.empty())
            continue;
        switch (rest.front()) {
        case '-':
            if (isHidden(rest))
                ++id;
            else if (depth == 0)
                menu.AppendMenu(MF_SEPARATOR);
            break;
        case '>':
            // Only a submenu directly under this level is added; deeper ones just change the depth
            // and are added when their parent is opened.
            if (++depth == 1) {
                auto submenu = std::make_unique<CMenu>();
                submenu->CreatePopupMenu();
                char placeholder[32];
                std::snprintf(placeholder, sizeof placeholder, "<&%zu&>", i + 1);
                submenu->AppendMenu(MF_STRING, id, placeholder);
                menu.AppendMenu(MF_POPUP, std::move(submenu), std::string(rest.substr(1)));
            }
            break;
        case '<':
            // The marker that closes the level being built, which is how filling a submenu stops
            // before its parent's later entries.
            if (--depth < 0)
                return true;
            break;
        default: {
            UINT flags = MF_STRING | parsed.flags;
            if (id == current)
                flags |= MF_CHECKED;
            if (depth == 0)
                menu.AppendMenu(flags, parsed.ownId != 0 ? static_cast<UINT>(parsed.ownId) : id,
                                menuText(rest));
            // Advances for entries inside submenus as well, although they are not appended here,
            // so the ids after a submenu stay in step with GetText.
            ++id;
            break;
        }
        }
    }
    return true;
}

// Replaces a submenu's placeholder with its real entries. A popup whose first item is not a
// placeholder is left alone, so one that is already filled is not filled twice. Returns 1 only
// when it filled the popup.
int DropDownMenu::OnInitMenuPopup(CMenu* menu, UINT, bool)
{
    if (menu == nullptr || menu_ != nullptr || items_ == nullptr || menu->GetMenuItemCount() == 0)
        return 0;
    std::string text;
    menu->GetMenuString(0, text, MF_BYPOSITION);
    int index = -1;
    char end = 0;
    if (std::sscanf(text.c_str(), "<&%d&%c", &index, &end) != 2 || end != '>' || index < 0)
        return 0;
    // The id has to be read before the placeholder is deleted, as it is the number of the
    // submenu's first entry.
    UINT id = menu->GetMenuItemID(0);
    menu->DeleteMenu(0, MF_BYPOSITION);
    BuildMenu(*menu, static_cast<size_t>(index), id);
    return 1;
}

// Shows the supplied menu, or one built from the list, at a point in content coordinates. Returns
// 0 when there is nothing to show and 1 once a menu was shown, even if it was dismissed.
int DropDownMenu::TrackMenu(CPoint point)
{
    if (window_ == nullptr)
        return 0;
    CMenu built;
    CMenu* shown = menu_;
    if (shown == nullptr) {
        if (items_ == nullptr || items_->empty() || !built.CreatePopupMenu() || !BuildMenu(built, 0, 1))
            return 0;
        shown = &built;
    }
    // The items show in the control's menu font.
    if (menuFont_ != nullptr && menuFont_->description() != nullptr) {
        // Pango allocates this string, and it must be released with g_free.
        char* font = pango_font_description_to_string(menuFont_->description());
        shown->SetFont(font);
        g_free(font);
    }
    CPoint screen = window_->ContentToScreen(point);
    // Set only while the menu is tracked, so that it does not outlast the popup.
    window_->SetMenuControl(this);
    UINT chosen = static_cast<UINT>(Wnd::TrackMenuNoAnimation(
        window_, shown, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, screen.x, screen.y, nullptr));
    window_->SetMenuControl(nullptr);
    double next = value_;
    // A supplied menu's command id is the value itself, while built ids are one higher: command 4
    // becomes value 3. A dismissed menu returns 0 and leaves next equal to value_, so nothing is
    // posted.
    if (chosen != 0)
        next = menu_ != nullptr ? chosen : static_cast<double>(chosen) - 1;
    if (static_cast<int>(next) != static_cast<int>(value_))
        window_->PostControlAction(this, 0, next, nullptr);
    return 1;
}

void DropDownMenu::removeDropArea(int redraw)
{
    // A zero-width rectangle at the right edge contains no point, so presses there no longer reach
    // the drop handling, and nothing is drawn for it.
    SetDropRect(CRect(rect_.right, rect_.top, rect_.right, rect_.bottom), false, redraw);
}

bool DropDownMenu::SetAttribute(const char* name, const char* value, int redraw)
{
    if (name == nullptr || value == nullptr)
        return false;
    const std::string_view word = name;
    if (word == "style" && Trim(value) == "no-dropdown") {
        removeDropArea(redraw);
        return true;
    }
    if (word == "ddrect" || word == "ddsize") {
        CRect rect;
        // An empty rectangle is refused here; the "no-dropdown" style is the way to remove the
        // area.
        if (!ParseRect(value, rect, word == "ddrect") || rect.IsRectEmpty())
            return false;
        SetDropRect(rect, drawDrop_, redraw);
        return true;
    }
    if (word == "ddbgcolor" || word == "dddraw") {
        int number = 0;
        if (!ParseNumber(value, number))
            return false;
        if (word == "ddbgcolor")
            SetDropColor(number, redraw);
        else
            SetDropDraw(number != 0, redraw);
        return true;
    }
    return Text::SetAttribute(name, value, redraw);
}

bool DropDownMenu::SetAttributes(const char* name, const std::vector<std::string>& values, int redraw)
{
    // The values together form one list here, where the base applies them one after another.
    if (name != nullptr && std::string_view(name) == "items") {
        SetItems(values);
        return true;
    }
    return Control::SetAttributes(name, values, redraw);
}

void DropDownMenu::SetRect(const CRect& rect, int redraw)
{
    // Must come before the base call, while rect_ still holds the old position. The area moves
    // with the control but keeps its size.
    dropRect_.OffsetRect(rect.left - rect_.left, rect.top - rect_.top);
    Text::SetRect(rect, redraw);
}

void DropDownMenu::SetDropRect(const CRect& rect, bool draw, int redraw)
{
    if (rect != dropRect_) {
        dropRect_ = rect;
        Invalidate(redraw);
    }
    SetDropDraw(draw, redraw);
}

void DropDownMenu::SetDropDraw(bool draw, int redraw)
{
    if (draw == drawDrop_)
        return;
    drawDrop_ = draw;
    Invalidate(redraw);
}

void DropDownMenu::SetDropColor(int color, int redraw)
{
    if (color == dropColor_)
        return;
    dropColor_ = color;
    Invalidate(redraw);
}

// Scales the bitmap to the current drop rectangle, so set that first. A failed load clears the
// previous bitmap, and the area is drawn in its plain form again.
bool DropDownMenu::LoadDropBitmap(int resourceId)
{
    Bitmap* bitmap = LoadScaledBitmap(resourceId, dropRect_);
    SetDropBitmap(bitmap);
    return bitmap != nullptr;
}

void DropDownMenu::SetDropBitmap(Bitmap* bitmap)
{
    dropBitmap_ = bitmap;
    Invalidate(kRedraw);
}

void DropDownMenu::SetValueBitmap(Bitmap* bitmap)
{
    valueBitmap_ = bitmap;
    valueFrameSize_ = GetFrameSize(bitmap);
    Invalidate(kRedraw);
}

// For the value bitmap, -1 or a 24-bit colour is stored as the transparent colour. Anything else
// is taken as an alpha level in its low nine bits: 0x1000080 gives 128. The setting is written
// into the Bitmap itself, so other users of the same object see it.
void DropDownMenu::SetTransparentColor(int color, int redraw)
{
    if (valueBitmap_ != nullptr) {
        if (color == -1 || (color >= 0 && color < 0x1000000)) {
            valueBitmap_->transparentColor = color;
        } else {
            valueBitmap_->transparentColor = -1;
            valueBitmap_->alphaLevel = static_cast<short>(color & 0x1FF);
        }
    }
    Control::SetTransparentColor(color, redraw);
}

void DropDownMenu::SetAlphaLevel(int alpha, int redraw)
{
    if (valueBitmap_ != nullptr)
        valueBitmap_->alphaLevel = static_cast<short>(alpha);
    Control::SetAlphaLevel(alpha, redraw);
}

int DropDownMenu::OnButtonDown(int button, UINT flags, CPoint point)
{
    if (!dropRect_.PtInRect(point))
        return Control::OnButtonDown(button, flags, point);
    if (button != kLeftButton)
        return 0;
    // The menu opens at the control's lower left corner, wherever in the drop area the press was.
    return TrackMenu(CPoint(rect_.left, rect_.bottom));
}

// The value picks a frame of the value bitmap, drawn unscaled and centred: a 20-wide frame in a
// 100-wide control starts 40 in. A value without a frame falls back to the text. The drop area is
// drawn last because it may lie over either.
void DropDownMenu::Draw(CDC* dc, CDC* memDC, const CRect& clip)
{
    const int frame = static_cast<int>(value_);
    if (valueBitmap_ != nullptr && frame >= 0 && frame < GetFrameCount(valueBitmap_)) {
        CRect dest(rect_.left + (rect_.Width() - valueFrameSize_.cx) / 2,
                   rect_.top + (rect_.Height() - valueFrameSize_.cy) / 2, 0, 0);
        dest.right = dest.left + valueFrameSize_.cx;
        dest.bottom = dest.top + valueFrameSize_.cy;
        DrawBitmap(dc, memDC, valueBitmap_, dest, GetFrameOrigin(valueBitmap_, frame));
        drawBorder(dc);
    } else {
        Text::Draw(dc, memDC, clip);
    }
    if (drawDrop_ && !dropRect_.IsRectEmpty())
        DrawDropArea(dc, memDC);
}

// Trims one pixel only on the sides where the area meets the control's edge, so that filling it
// does not cover the border. An area along the right end loses its top, right and bottom pixels
// but keeps its left.
CRect DropDownMenu::dropFillRect() const
{
    CRect fill = dropRect_;
    if (border_) {
        if (fill.left == rect_.left)
            ++fill.left;
        if (fill.top == rect_.top)
            ++fill.top;
        if (fill.right == rect_.right)
            --fill.right;
        if (fill.bottom == rect_.bottom)
            --fill.bottom;
    }
    return fill;
}

void DropDownMenu::DrawDropArea(CDC* dc, CDC* memDC)
{
    if (dropBitmap_ != nullptr) {
        DrawBitmap(dc, memDC, dropBitmap_, dropRect_, GetFrameOrigin(dropBitmap_, 0));
        return;
    }
    CRect fill = dropFillRect();
    dc->FillSolidRect(&fill,
                      dropColor_ == -1 ? GetSysColor(COLOR_BTNFACE) : static_cast<COLORREF>(dropColor_));
    dc->DrawText("...", &fill, DT_CENTER | DT_END_ELLIPSIS);
}

UpDown::UpDown(const std::string& text, Wnd* window, const CRect& rect, int id)
    : DropDownMenu(text, window, rect, id)
{}

// Limits the value before it is stored. The upper limit applies only when it is above the lower
// one, so an empty range does not cap the value. With five entries the range is 0 to 4, and 7
// becomes 4.
bool UpDown::SetValue(double value, int redraw)
{
    double lo = 0;
    double hi = 0;
    GetMinMax(lo, hi);
    if (value < lo)
        value = lo;
    else if (value > hi && hi > lo)
        value = hi;
    return DropDownMenu::SetValue(value, redraw);
}

bool UpDown::SetAttribute(const char* name, const char* value, int redraw)
{
    if (name == nullptr || value == nullptr)
        return false;
    const std::string_view word = name;
    if (word == "style" && Trim(value) == "no-updown") {
        removeDropArea(redraw);
        return true;
    }
    if (word == "reverse") {
        int number = 0;
        if (!ParseNumber(value, number))
            return false;
        reverse_ = number != 0;
        return true;
    }
    return DropDownMenu::SetAttribute(name, value, redraw);
}

// Gives 0.1 per pixel from the control's middle row, limited to 10, with upward positive unless
// reversed. For a control from 0 to 21 the middle is 10, so y = 0 gives 1.0 and y = 10 gives 0.
// Shift scales the result after the limit.
double UpDown::SpeedFromPointer(int y) const
{
    double speed = std::clamp((y - (rect_.top + rect_.bottom - 1) / 2) * 0.1, -10.0, 10.0);
    if (shiftDown())
        speed *= zoomFactor_;
    return reverse_ ? speed : -speed;
}

int UpDown::OnButtonDown(int button, UINT flags, CPoint point)
{
    if (!dropRect_.PtInRect(point))
        return Control::OnButtonDown(button, flags, point);
    if (button != kLeftButton)
        return 0;
    SetCapture();
    valueAtPress_ = value_;
    tracking_ = true;
    delayLeft_ = kRepeatDelayMs;
    accumulator_ = 0;
    speed_ = SpeedFromPointer(point.y);
    // The press itself moves by one whole unit in the pointer's direction, however near the middle
    // it is; the speed only governs the repeats.
    if (speed_ < 0)
        Step(-1);
    else if (speed_ > 0)
        Step(1);
    Invalidate(kMarkOnly);
    return 1;
}

int UpDown::OnButtonDblClk(int button, UINT flags, CPoint point)
{
    // A second quick press arrives as a double click, so it is handled as a press to let rapid
    // clicking keep stepping.
    if (dropRect_.PtInRect(point))
        return OnButtonDown(button, flags, point);
    return Text::OnButtonDblClk(button, flags, point);
}

// Only changes the speed; the stepping is left to OnTimer, so the value keeps moving while the
// pointer rests.
int UpDown::OnMouseMove(int buttons, UINT flags, CPoint point)
{
    if (!tracking_)
        return Control::OnMouseMove(buttons, flags, point);
    double speed = SpeedFromPointer(point.y);
    if (speed != speed_) {
        speed_ = speed;
        Invalidate(kMarkOnly);
    }
    return 1;
}

void UpDown::OnTimer(int elapsedMs)
{
    // The tick that uses up the delay does not step; repeating starts with the one after it.
    if (delayLeft_ > 0) {
        delayLeft_ -= elapsedMs;
        return;
    }
    if (speed_ != 0)
        Step(speed_);
}

// Ends the stepping for whichever button is released. The button-ups that OnCaptureLost sends come
// here too: the first ends it and the others go to the base.
int UpDown::OnButtonUp(int button, UINT flags, CPoint point)
{
    if (!tracking_)
        return Control::OnButtonUp(button, flags, point);
    // Cleared before the capture is released, so a button-up arriving during the release would not
    // end the stepping a second time.
    tracking_ = false;
    ReleaseCapture();
    speed_ = 0;
    Invalidate(kMarkOnly);
    // Step has already reported the changes along the way; this reports the final value, unless it
    // is back where the press began.
    if (value_ != valueAtPress_)
        NotifyValue();
    return 1;
}

int UpDown::OnMouseWheel(UINT flags, double notches, CPoint)
{
    double delta = notches * wheelStepSize_;
    if (flags & MK_SHIFT)
        delta *= wheelZoomFactor_;
    Step(delta);
    return 1;
}

// Moves the value by delta in value units, keeping what does not make a full step. At value 4 with
// step 1, two calls with 0.3 bring accumulator_ to 0.6; 4.6 rounds to 5, and -0.4 is carried on,
// so the average speed is kept.
void UpDown::Step(double delta)
{
    accumulator_ += delta;
    double step = stepSize_;
    if (shiftDown())
        step *= zoomFactor_;
    double next = QuantizeValue(value_ + accumulator_, step);
    if (next != value_) {
        // Has to run before SetValue, which changes value_ and with it the distance to subtract.
        accumulator_ -= next - value_;
        if (SetValue(next, kRedraw))
            NotifyValue();
    }
    const double lo = GetMin();
    const double hi = GetMax();
    // Holds the carried part within the range. Otherwise pushing against a limit would pile up an
    // excess to be undone before the value could turn back.
    if (value_ + accumulator_ > hi)
        accumulator_ = hi - value_;
    else if (value_ + accumulator_ < lo)
        accumulator_ = lo - value_;
}

void UpDown::DrawDropArea(CDC* dc, CDC* memDC)
{
    if (dropBitmap_ != nullptr) {
        int frame = 0;
        // Needs at least three frames: 0 at rest, 1 while going down and 2 while going up.
        if (speed_ != 0 && GetFrameCount(dropBitmap_) > 2)
            frame = speed_ > 0 ? 2 : 1;
        DrawBitmap(dc, memDC, dropBitmap_, dropRect_, GetFrameOrigin(dropBitmap_, frame));
        return;
    }
    CRect fill = dropFillRect();
    dc->FillSolidRect(&fill,
                      dropColor_ == -1 ? GetSysColor(COLOR_BTNFACE) : static_cast<COLORREF>(dropColor_));
    CPen pen(PS_SOLID, 1, GetSysColor(IsEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    CPen* old = dc->SelectObject(&pen);
    const int x0 = fill.left + 1;
    const int y0 = fill.top + 1;
    int xr = fill.right - 2;
    // An even width gives the arrows a tip exactly in the middle. With fill from 0 to 16, x0 is 1,
    // xr goes from 14 to 13 and xa is 7.
    if ((xr - x0) % 2 != 0)
        --xr;
    const int xa = x0 + (xr - x0 + 1) / 2;
    const int ym = y0 + (fill.bottom - 2 - y0 + 1) / 2;
    dc->MoveTo(x0, ym - 1);
    dc->LineTo(xa, y0);
    dc->LineTo(xr, ym - 1);
    dc->LineTo(x0, ym - 1);
    dc->MoveTo(x0, ym + 1);
    dc->LineTo(xa, fill.bottom - 2);
    dc->LineTo(xr, ym + 1);
    dc->LineTo(x0, ym + 1);
    // The pen must be deselected before it is destroyed at the end of this function.
    dc->SelectObject(old);
}

ValueBox::ValueBox(const std::string& text, Wnd* window, const CRect& rect, int id)
    : UpDown(text, window, rect, id)
{}

bool ValueBox::SetBarHeight(int height, int redraw)
{
    if (height < 0 || height > rect_.Height())
        return false;
    if (height == barRect_.Height())
        return true;
    // Negative when the bar grows. Adding a first bar of 3 to a text area 20 high gives -3: the
    // text keeps 17 rows and the bar takes the last three. A height that would leave the text no
    // rows is refused before anything changes.
    const int d = barRect_.Height() - height;
    if (!textRect_.IsRectEmpty() && textRect_.Height() + d <= 0)
        return false;
    barRect_ = textRect_.IsRectEmpty() ? rect_ : textRect_;
    barRect_.top = barRect_.bottom - height;
    if (!textRect_.IsRectEmpty())
        textRect_.bottom += d;
    Invalidate(redraw);
    return true;
}

// The knob's offset from the bar's left end. The knob is a square as wide as the bar is high, so
// it travels the width less that height: for a 100 by 3 bar and a range of 0 to 10, value 5 gives
// 48.5, rounded to 49. An empty range gives 0.
int ValueBox::KnobPosition() const
{
    const int h = barRect_.Height();
    const int span = barRect_.Width() - h;
    const double range = GetMax() - GetMin();
    double pos = range != 0 ? span * (value_ - GetMin()) / range : 0;
    // The inner max keeps the bounds in order when the bar is narrower than the knob, as
    // std::clamp requires.
    return std::clamp(static_cast<int>(std::lround(pos)), 0, std::max(0, span));
}

bool ValueBox::SetAttribute(const char* name, const char* value, int redraw)
{
    if (name != nullptr && value != nullptr && std::string_view(name) == "style" &&
        Trim(value) == "horiz-valuebar") {
        SetBarHeight(3, redraw);
        return true;
    }
    return UpDown::SetAttribute(name, value, redraw);
}

void ValueBox::SetRect(const CRect& rect, int redraw)
{
    // Uses the old rect_, so it must precede the base call. An absent bar is skipped.
    if (!barRect_.IsRectEmpty())
        barRect_.OffsetRect(rect.left - rect_.left, rect.top - rect_.top);
    DropDownMenu::SetRect(rect, redraw);
}

void ValueBox::Draw(CDC* dc, CDC* memDC, const CRect& clip)
{
    DropDownMenu::Draw(dc, memDC, clip);
    const int h = barRect_.Height();
    if (h <= 0)
        return;
    // The filled part, the knob and the background join without overlap: pos + h + (span - pos) is
    // the full width.
    const int span = barRect_.Width() - h;
    const int pos = KnobPosition();
    if (pos > 0)
        dc->FillSolidRect(barRect_.left, barRect_.top, pos, h, barFill_);
    dc->FillSolidRect(barRect_.left + pos, barRect_.top, h, h, barKnob_);
    if (pos < span)
        dc->FillSolidRect(barRect_.left + pos + h, barRect_.top, span - pos, h, barBackground_);
}

// The caller gets a plain pointer; as Control's constructor describes, a given window owns the new
// control.
Control* DropDownMenuTypeReg::Create(Wnd* window, const CRect& rect, int id) const
{
    return new DropDownMenu("", window, rect, id);
}

Control* UpDownTypeReg::Create(Wnd* window, const CRect& rect, int id) const
{
    return new UpDown("", window, rect, id);
}

Control* ValueBoxTypeReg::Create(Wnd* window, const CRect& rect, int id) const
{
    return new ValueBox("", window, rect, id);
}

}  // namespace Pane
