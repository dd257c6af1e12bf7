// What a walk through the editor's pages checks on each page the window shows: every option menu's
// box draws its choice or placeholder, every caption draws its text whole inside its box and panel,
// no two texts come closer than 2 px anywhere in the window, every caption names a view drawn beside
// it, and every knob and unlabelled switch has a caption. Each check reads the window's pixels and
// the editor's view tree, and returns its findings as lines to report.
// Include it last: it includes the editor window fixture, which includes Xlib.
#pragma once

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CKnob.h"
#include "sdk/gui/controls/CMultiLineTextLabel.h"
#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/controls/CSwitch.h"
#include "sdk/gui/controls/CTextEdit.h"
#include "sdk/gui/draw/IPlatformFont.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/views/CScrollView.h"
#include "sdk/vst3/stringconvert.h"
#include "source/GUI/Editor/VellVST3Editor.h"
#include "source/GUI/PianoRoll/AutomationLaneTabs.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellButtons.h"
#include "source/GUI/Views/VellTextLabel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "tests/GUI/Windows/EditorWindowFixture.h"

namespace editor_window_test {

// A caption: a plain text label showing a text of its own, not a parameter's value.
inline bool isCaption(const CView& view)
{
    const auto* label = dynamic_cast<const CTextLabel*>(&view);
    return label && (typeid(view) == typeid(CTextLabel) || typeid(view) == typeid(VellTextLabel)) &&
           label->getTag() == -1;
}

// A text the window shows on top: a caption or a value box's value, where its line lands in the
// window (its font's width of the text placed by the alignment inside the box less the inset, one
// font size high about the box's middle).
struct ShownText
{
    CParamDisplay* view = nullptr;
    std::string text;
    CRect box;   // the view, in the window
    CRect line;  // the text, in the window
    bool caption = false;
};

// The view the window shows on top at a point of it: the deepest view there, or a container
// above it that paints a background of its own over it (a pop-over's backdrop).
inline CView* topViewAt(CFrame& frame, const CPoint& at)
{
    ViewList views;
    frame.getViewsAt(at, views, GetViewOptions().deep().includeViewContainer());
    for (const auto& view : views) {
        CViewContainer* container = view->asViewContainer();
        if (!container || (!container->getTransparency() &&
                           (container->getBackgroundColor().alpha > 0 || container->getDrawBackground())))
            return view.get();
    }
    return nullptr;
}

// Whether the window shows a view whole on top: its middle and its corners (a pixel inside) are
// its own. A control half under a panel shows no caption that the panel covers.
inline bool shownWhole(CFrame& frame, CView& view, const CRect& r)
{
    const CPoint points[] = {r.getCenter(), CPoint(r.left + 1, r.top + 1), CPoint(r.right - 1, r.top + 1),
                             CPoint(r.left + 1, r.bottom - 1), CPoint(r.right - 1, r.bottom - 1)};
    return std::all_of(std::begin(points), std::end(points),
                       [&](const CPoint& at) { return topViewAt(frame, at) == &view; });
}

// The text an option menu's box draws itself now: an advanced menu's shown text, any other menu's
// value text unless its style draws none.
inline std::string drawnTextOf(COptionMenu& menu)
{
    if (menu.getStyle() & kNoTextStyle)
        return {};
    if (auto* advanced = dynamic_cast<VellAdvancedOptionMenu*>(&menu))
        return advanced->shownText();
    return menu.getStyle() & kPopupStyle ? std::string() : menu.getValueText();
}

// Every option menu shown now whose box shows no text: its rectangle without the drop-down arrow
// at its right end holds too little ink for one character.
inline std::vector<std::string> blankMenus(EditorInWindow& t,
                                           const std::function<bool(const std::string&)>& wanted,
                                           std::map<std::string, int>& checked)
{
    t.frame()->invalid();
    t.pump(300);
    const double zoom = t.frame()->getZoom();
    const WindowPixels shot = capture(t);
    std::vector<std::string> blank;
    forEachView(*t.frame(), [&](CView& v) {
        auto* menu = dynamic_cast<COptionMenu*>(&v);
        if (!menu || !shown(*menu) || menu->getWidth() < 12 || menu->getHeight() < 8 ||
            (menu->getStyle() & (int32_t(kNoTextStyle) | int32_t(kPopupStyle))))
            return;
        const CRect box = windowRectOf(*menu);
        // Only a box the window shows whole: not one scrolled out of its view, or out of the window.
        bool whole = box.left >= 0 && box.top >= 0 && box.right <= shot.width && box.bottom <= shot.height;
        for (CView* parent = menu->getParentView(); whole && parent && parent->getParentView();
             parent = parent->getParentView()) {
            const CRect clip = windowRectOf(*parent);
            whole = box.left >= clip.left - 0.5 && box.top >= clip.top - 0.5 &&
                    box.right <= clip.right + 0.5 && box.bottom <= clip.bottom + 0.5;
        }
        // The parameter's title, or the tag that no parameter carries (its name is ambiguous: the
        // pages number their own tags).
        std::string title;
        if (menu->getTag() != -1) {
            if (vst3::Parameter* parameter =
                    t.processor.controller().getParameterObject(VellVST3Editor::parameterIdOf(*menu)))
                title = vst3::utf16ToUtf8(parameter->getInfo().title, 128);
            else
                title = "tag " + std::to_string(menu->getTag());
        }
        // Only the view the window shows on top there: not a page left attached behind another, nor
        // a menu under a cover or a pop-over's backdrop.
        if (!whole || !wanted(title) || topViewAt(*t.frame(), box.getCenter()) != menu)
            return;
        ++checked[title];
        CRect text = box;
        text.right -= 10 * zoom;
        // A short text ("--") thickens less than its box grows with the zoom, and a lone dash (an
        // empty multisample's name) holds less ink than one letter.
        const std::string own = drawnTextOf(*menu);
        const double ink = own.empty() ? 8. : std::min(8., 3. * double(own.size()));
        if (shot.inkIn(text) >= ink * zoom)
            return;
        std::string what = "the menu of \"" + title + "\"";
        const CRect at = box;
        what += " at (" + std::to_string(int(at.left)) + ", " + std::to_string(int(at.top)) + ") " +
                std::to_string(int(at.getWidth())) + " x " + std::to_string(int(at.getHeight())) +
                ", its own text \"" + own + "\", " + std::to_string(menu->getNbEntries()) + " entries";
        blank.push_back(what);
    });
    return blank;
}

inline std::vector<ShownText> shownTexts(EditorInWindow& t, const WindowPixels& shot)
{
    const double zoom = t.frame()->getZoom();
    std::vector<ShownText> texts;
    forEachView(*t.frame(), [&](CView& v) {
        auto* display = dynamic_cast<CParamDisplay*>(&v);
        if (!display || !shown(*display) || !display->getFont() || dynamic_cast<COptionMenu*>(display) ||
            dynamic_cast<CTextEdit*>(display) || dynamic_cast<CMultiLineTextLabel*>(display) ||
            (display->getStyle() & (kNoTextStyle | kNoDrawStyle)))
            return;
        auto* label = dynamic_cast<CTextLabel*>(display);
        auto* valueBox = dynamic_cast<BitmapTextParamDisp*>(display);
        ShownText shownText{display,
                            label      ? label->getText()
                            : valueBox ? valueBox->shownText()
                                       : display->getValueText(),
                            windowRectOf(*display),
                            {}};
        shownText.caption = isCaption(*display);
        const size_t first = shownText.text.find_first_not_of(' ');
        if (first == std::string::npos)
            return;
        shownText.text = shownText.text.substr(first, shownText.text.find_last_not_of(' ') + 1 - first);
        const CRect box = shownText.box;
        // Only what the window shows on top, whole inside the window.
        if (box.left < 0 || box.top < 0 || box.right > shot.width || box.bottom > shot.height ||
            topViewAt(*t.frame(), box.getCenter()) != display)
            return;
        const double width = display->getFont()->getPlatformFont()->getStringWidth(shownText.text) * zoom;
        const double height = display->getFont()->getSize() * zoom;
        const double inset = display->getTextInset().x * zoom;
        double left = box.left + inset;
        if (display->getHoriAlign() == kCenterText)
            left = box.getCenter().x - width / 2.;
        else if (display->getHoriAlign() == kRightText)
            left = box.right - inset - width;
        shownText.line =
            CRect(left, box.getCenter().y - height / 2., left + width, box.getCenter().y + height / 2.);
        texts.push_back(shownText);
    });
    return texts;
}

// The switches that must carry a caption: those the skin draws with its unlabelled switch art (a
// lamp or a plain plate names nothing, and a hover name shows only under the pointer), a routing
// slot's envelope switch and the voice filters' on switches.
inline bool switchNeedsACaption(EditorInWindow& t, CControl& control)
{
    if (!dynamic_cast<COnOffButton*>(&control) && !dynamic_cast<CKickButton*>(&control) &&
        !dynamic_cast<CHorizontalSwitch*>(&control) && !dynamic_cast<CVerticalSwitch*>(&control))
        return false;
    // A lane tab draws its own title; a cover over a panel is no switch to name.
    if (auto* tab = dynamic_cast<AutomationLaneTab*>(&control))
        return tab->title.empty();
    if (control.getWidth() > 64. || control.getHeight() > 64.)
        return false;
    const CBitmap* art = control.getDrawBackground();
    if (art && (art->getName().starts_with("control_led_") || art->getName().starts_with("control_switch")))
        return true;
    vst3::Parameter* parameter =
        control.getTag() == -1
            ? nullptr
            : t.processor.controller().getParameterObject(VellVST3Editor::parameterIdOf(control));
    const std::string title = parameter ? vst3::utf16ToUtf8(parameter->getInfo().title, 128) : "";
    return title.ends_with(">Env1") || title.starts_with("Filter 1 On") || title.starts_with("Filter 2 On");
}

// Whether a caption and a view's box stand next to each other in reading order: over or under it
// at most `rowGap` apart, beside it at most `columnGap` apart, or on it.
inline bool nextTo(const CRect& line, const CRect& box, double rowGap, double columnGap)
{
    const bool acrossColumns = line.left < box.right && box.left < line.right;
    const bool acrossRows = line.top < box.bottom && box.top < line.bottom;
    const double above = box.top - line.bottom;  // the caption over the box
    const double below = line.top - box.bottom;  // the caption under it
    const double left = box.left - line.right;   // the caption left of it
    const double right = line.left - box.right;  // the caption right of it
    return (acrossColumns && above <= rowGap && below <= rowGap) ||
           (acrossRows && left <= columnGap && right <= columnGap);
}

// The view on top at a point of the window, looking through captions: a caption lying on a tab or
// a button does not hide it.
inline CView* topViewUnderCaptionsAt(CFrame& frame, const CPoint& at)
{
    ViewList views;
    frame.getViewsAt(at, views, GetViewOptions().deep().includeViewContainer());
    for (const auto& view : views) {
        if (isCaption(*view))
            continue;
        CViewContainer* container = view->asViewContainer();
        if (!container || (!container->getTransparency() &&
                           (container->getBackgroundColor().alpha > 0 || container->getDrawBackground())))
            return view.get();
    }
    return nullptr;
}

// A cover: a view holding no shown view of its own, laid over shown controls and drawn in one flat
// colour, so that what it covers does not show. It names nothing, however much it stands out.
inline bool isFlatCover(CFrame& frame, CView& view, const CRect& box, const WindowPixels& shot, double zoom)
{
    if (dynamic_cast<CControl*>(&view))
        return false;
    if (CViewContainer* container = view.asViewContainer()) {
        bool holdsAView = false;
        forEachView(*container, [&](CView& inner) { holdsAView = holdsAView || shown(inner); });
        if (holdsAView)
            return false;
    }
    if (shot.inkAgainstItsOwnBackground(box, 6) >= 6 * zoom * zoom)
        return false;
    ViewList under;
    frame.getViewsAt(box.getCenter(), under, GetViewOptions().deep());
    return std::any_of(under.begin(), under.end(), [&](const auto& v) {
        return v.get() != &view && dynamic_cast<CControl*>(v.get()) && shown(*v);
    });
}

// The views a caption may name, each with its box in the window: every shown view but a caption
// (controls, value boxes, menus, lists, meters, displays and panels) that the window shows on top at
// its middle and that draws something there, standing out from what lies around it; not a flat
// cover laid over controls.
inline std::vector<std::pair<CView*, CRect>> drawingViews(EditorInWindow& t, const WindowPixels& shot)
{
    const double zoom = t.frame()->getZoom();
    std::vector<std::pair<CView*, CRect>> found;
    forEachView(*t.frame(), [&](CView& v) {
        if (isCaption(v) || !shown(v))
            return;
        const CRect box = windowRectOf(v);
        if (box.getWidth() < 2 || box.getHeight() < 2 || box.right <= 0 || box.bottom <= 0 ||
            box.left >= shot.width || box.top >= shot.height)
            return;
        bool onTop = false;
        for (CView* p = topViewUnderCaptionsAt(*t.frame(), box.getCenter()); !onTop && p;
             p = p->getParentView())
            onTop = p == &v;
        if (onTop && shot.inkAgainstItsSurroundings(box, 2. * zoom, 6) >= 6 * zoom * zoom &&
            !isFlatCover(*t.frame(), v, box, shot, zoom))
            found.emplace_back(&v, box);
    });
    return found;
}

// A heading of a group: a caption in the first row of its container (no shown view of the
// container but a caption lies wholly above it) over views the container holds below it.
inline bool headsItsGroup(const ShownText& caption, const std::vector<std::pair<CView*, CRect>>& views)
{
    CViewContainer* group =
        caption.view->getParentView() ? caption.view->getParentView()->asViewContainer() : nullptr;
    if (!group || group->getParentView() == nullptr)
        return false;
    bool first = true;
    forEachView(*group, [&](CView& v) {
        if (!isCaption(v) && shown(v) && windowRectOf(v).bottom <= caption.line.top + 0.5)
            first = false;
    });
    const bool viewsBelow = std::any_of(views.begin(), views.end(), [&](const auto& view) {
        return view.second.top >= caption.line.bottom - 1. && group->isChild(view.first, true);
    });
    return first && viewsBelow;
}

// The title of a row: its container is one line high and holds views drawn beside it.
inline bool titlesItsRow(const ShownText& caption, const std::vector<std::pair<CView*, CRect>>& views,
                         double zoom)
{
    CView* row = caption.view->getParentView();
    if (!row || windowRectOf(*row).getHeight() > caption.box.getHeight() + zoom)
        return false;
    return std::any_of(views.begin(), views.end(), [&](const auto& view) {
        return view.first != row && row->asViewContainer()->isChild(view.first, true) &&
               view.second.top < caption.line.bottom && caption.line.top < view.second.bottom;
    });
}

// Captions that name nothing: a caption the window shows stands over, under or beside (a few
// pixels apart) a control that draws something, unless it heads a group of controls below it.
inline std::vector<std::string> captionsOverNothing(EditorInWindow& t, const WindowPixels& shot,
                                                    const std::vector<ShownText>& texts)
{
    const double zoom = t.frame()->getZoom();
    const std::vector<std::pair<CView*, CRect>> views = drawingViews(t, shot);
    std::vector<std::string> faults;
    for (const ShownText& text : texts) {
        if (!text.caption || !shownWhole(*t.frame(), *text.view, text.box))
            continue;
        // A panel the caption stands in is no view it names (a tab or a button it lies on is).
        const bool names = std::any_of(views.begin(), views.end(), [&](const auto& view) {
            CRect common = view.second;
            common.bound(text.line);
            return (!view.first->asViewContainer() || common != text.line) &&
                   nextTo(text.line, view.second, 5. * zoom, 16. * zoom);
        });
        if (!names && !headsItsGroup(text, views) && !titlesItsRow(text, views, zoom))
            faults.push_back("\"" + text.text + "\" at (" + std::to_string(int(text.box.left / zoom)) + ", " +
                             std::to_string(int(text.box.top / zoom)) + ") names no shown control");
    }
    return faults;
}

// What is wrong with the texts the window shows now: a text wider than its box or cut by a panel
// around it, a caption that draws no text, two texts closer than 2 px, a caption that names no
// shown view, a knob or an unlabelled switch with no caption beside it.
inline std::vector<std::string> faultsOfTheTexts(EditorInWindow& t, std::map<std::string, int>& checked)
{
    t.frame()->invalid();
    t.pump(300);
    const double zoom = t.frame()->getZoom();
    const WindowPixels shot = capture(t);
    const std::vector<ShownText> texts = shownTexts(t, shot);
    std::vector<std::string> faults;
    const auto named = [&](const ShownText& text) {
        return "\"" + text.text + "\" at (" + std::to_string(int(text.box.left / zoom)) + ", " +
               std::to_string(int(text.box.top / zoom)) + ")";
    };
    for (size_t i = 0; i < texts.size(); ++i) {
        const ShownText& text = texts[i];
        ++checked[text.text];
        const double room = text.box.getWidth() - 2. * text.view->getTextInset().x * zoom;
        if (text.line.getWidth() > room + 0.5 * zoom)
            faults.push_back(named(text) + " is " + std::to_string(int(text.line.getWidth() / zoom)) +
                             " px wide in a " + std::to_string(int(room / zoom)) + " px box");
        // A row a list scrolls partly out of sight is no cut text.
        for (CView* parent = text.view->getParentView(); parent && parent->getParentView();
             parent = parent->getParentView()) {
            if (dynamic_cast<CScrollView*>(parent) || dynamic_cast<CScrollView*>(parent->getParentView()))
                break;
            const CRect clip = windowRectOf(*parent);
            if (text.line.left < clip.left - 0.5 || text.line.right > clip.right + 0.5 ||
                text.box.getCenter().y - 3. * zoom < clip.top ||
                text.box.getCenter().y + 3. * zoom > clip.bottom) {
                faults.push_back(named(text) + " is cut by the edge of its panel");
                break;
            }
        }
        CRect ink = text.line;
        ink.bound(text.box);
        if (text.caption && shot.inkIn(ink) < 4 * zoom * zoom)
            faults.push_back(named(text) + " draws no text");
        // Texts closer than two pixels read as one phrase.
        const CRect spaced(text.line.left - 2. * zoom, text.line.top, text.line.right + 2. * zoom,
                           text.line.bottom);
        for (size_t j = i + 1; j < texts.size(); ++j)
            if (spaced.rectOverlap(texts[j].line))
                faults.push_back(named(text) + " touches " + named(texts[j]));
    }
    // A value box fills its box: a caption's line keeps a pixel clear of it.
    for (const ShownText& caption : texts) {
        if (!caption.caption)
            continue;
        const CRect clear(caption.line.left, caption.line.top - zoom, caption.line.right,
                          caption.line.bottom + zoom);
        for (const ShownText& value : texts)
            if (!value.caption && dynamic_cast<BitmapTextParamDisp*>(value.view) &&
                clear.rectOverlap(value.box))
                faults.push_back(named(caption) + " is covered by the value box " + named(value));
    }
    for (const std::string& fault : captionsOverNothing(t, shot, texts))
        faults.push_back(fault);
    // Knobs big enough to turn and the switches named above, each with a caption of its own over,
    // under or beside it (one no other of these controls stands closer to: a knob's caption, or a
    // panel's title under the knob, does not name the switch beside the knob), or a heading over its
    // column in a panel that holds it (the matrix's rows).
    std::vector<std::pair<CControl*, CRect>> captionable;
    forEachView(*t.frame(), [&](CView& v) {
        auto* control = dynamic_cast<CControl*>(&v);
        if (!control || !shown(*control) ||
            !(dynamic_cast<CKnobBase*>(control) || switchNeedsACaption(t, *control)))
            return;
        const CRect r = windowRectOf(*control);
        if (r.getWidth() < 12 * zoom || r.getHeight() < 12 * zoom || r.left < 0 || r.top < 0 ||
            r.right > shot.width || r.bottom > shot.height || !shownWhole(*t.frame(), *control, r))
            return;
        captionable.emplace_back(control, r);
    });
    const auto gap = [](const CRect& a, const CRect& b) {
        const double x = std::max({0., a.left - b.right, b.left - a.right});
        const double y = std::max({0., a.top - b.bottom, b.top - a.bottom});
        return std::hypot(x, y);
    };
    // How far a caption's line is from a control: the gap between them, and between equal gaps the
    // distance of their middles (a name under a knob and the switch beside it is the knob's).
    const auto distance = [&](const CRect& line, const CRect& box) {
        const CPoint a = line.getCenter();
        const CPoint b = box.getCenter();
        return std::make_pair(gap(line, box), std::hypot(a.x - b.x, a.y - b.y));
    };
    for (const auto& entry : captionable) {
        CControl* control = entry.first;
        const CRect r = entry.second;
        ++checked[dynamic_cast<CKnobBase*>(control) ? "knobs" : "switches"];
        const auto ownCaption = [&](const ShownText& text) {
            const auto mine = distance(text.line, r);
            return std::none_of(captionable.begin(), captionable.end(), [&](const auto& other) {
                return other.first != control && distance(text.line, other.second) < mine;
            });
        };
        const CRect near(r.left - 16. * zoom, r.top - 16. * zoom, r.right + 16. * zoom,
                         r.bottom + 16. * zoom);
        // A heading stands at most 300 px over its column, or anywhere over the rows of a list.
        const auto heading = [&](const ShownText& text) {
            CViewContainer* panel = text.view->getParentView()->asViewContainer();
            if (text.line.bottom > r.top || r.getCenter().x <= text.line.left ||
                r.getCenter().x >= text.line.right || !panel->isChild(control, true))
                return false;
            bool inList = false;
            for (CView* v = control->getParentView(); v && v != panel; v = v->getParentView())
                inList = inList || dynamic_cast<CScrollView*>(v);
            return inList || r.top - text.line.bottom < 300. * zoom;
        };
        if (std::none_of(texts.begin(), texts.end(), [&](const ShownText& text) {
                return text.caption && ((near.rectOverlap(text.line) && ownCaption(text)) || heading(text));
            }))
            faults.push_back(std::string(typeid(*control).name()) + " tag " +
                             std::to_string(control->getTag()) + " at (" +
                             std::to_string(int(r.left / zoom)) + ", " + std::to_string(int(r.top / zoom)) +
                             ") has no caption of its own");
    }
    return faults;
}

// Menus whose empty boxes are meant (by a part of their parameter's title): the convolution's
// impulse menu is titled with the loaded file's name and stays empty while no impulse is loaded.
inline constexpr const char* kMenusLeftBlank[] = {"kUIParamImpulseMenu"};

// Every finding of the checks on the window as it shows now: its texts and captions, and the
// option menus that draw no text in their boxes. `checked` counts the texts and controls seen.
inline std::vector<std::string> faultsOfThePage(EditorInWindow& t, std::map<std::string, int>& checked)
{
    std::vector<std::string> faults = faultsOfTheTexts(t, checked);
    const auto checkedMenu = [](const std::string& title) {
        return std::none_of(std::begin(kMenusLeftBlank), std::end(kMenusLeftBlank),
                            [&](const char* name) { return title.find(name) != std::string::npos; });
    };
    for (std::string& menu : blankMenus(t, checkedMenu, checked))
        faults.push_back(std::move(menu) + " draws no text");
    return faults;
}

}  // namespace editor_window_test
