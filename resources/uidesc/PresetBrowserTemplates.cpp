/*
 * Builds the preset browser page as one UI description template and registers the tags and colours
 * it refers to. addPresetBrowserTemplates sets three column builders side by side, and the columns
 * use small helpers that put a shared font, colours and control tag onto a view node. Views are
 * tied to their tags and colours through strings, so a name has to be spelled alike where it is
 * registered and where a view asks for it. The list, header and chip colours come from one table,
 * which also feeds presetBrowserNamesUsedByCode.
 */
#include "resources/uidesc/PresetBrowserTemplates.h"

#include "resources/uidesc/TemplateParts.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

#include <string>
#include <vector>

using namespace vgui;

namespace {

// Tag of the first slot of kBrowserParams. The others follow by index, so kUIParamContentFilter at
// index 4 gets 453000004. The order of that table is part of the numbering: inserting or removing
// an entry renumbers the ones after it.
constexpr int kFirstBrowserTag = 453000000;

// The colours the list, its header and the tag and category chips ask for by name.
const template_parts::NamedColour kPresetListColours[] = {
    {"PresetBrowserRowback", {26, 28, 33, 255}},
    {"PresetBrowserRowbackAlt", {31, 33, 39, 255}},
    {"PresetBrowserRowline", {40, 43, 50, 255}},
    {"PresetBrowserHeaderFill", {36, 38, 45, 255}},
    {"PresetBrowserHeaderBorder", {70, 74, 84, 255}},
    {"PresetBrowserHeaderText", {170, 176, 188, 255}},
    {"PresetBrowserText", {200, 206, 216, 255}},
    {"PresetBrowserTextFirstColumn", {240, 242, 246, 255}},
    {"PresetTagFill", {44, 47, 55, 255}},
    {"PresetTagFillSelected", {255, 176, 46, 255}},
    {"PresetTagText", {200, 206, 216, 255}},
    {"PresetTagTextSelected", {22, 24, 28, 255}},
};

// The "PresetBrowser" block's parameters by index (null: not on this page).
constexpr const char* kBrowserParams[] = {
    "kUIParamSearchText",
    "kUIParamClearSearchText",
    nullptr,  // closing the page is the main page's
    "kUIParamPresetBrowserMenu",
    "kUIParamContentFilter",
    "kUIParamRatingFilterMenu",
    "kUIParamRebuildText",
    nullptr,  // the category menu and texts belong to the preset bar
    nullptr,
    nullptr,
    "kUIParamInspectorName",
    "kUIParamInspectorAuthor",
    "kUIParamInspectorCategory",
    "kUIParamInspectorDescription",
    "kUIParamInspectorUserComments",
    "kUIParamInspectorDate",
};

// Forms the full tag name, for example UI::PresetBrowser::kUIParamSearchText. Registration and the
// views both go through here, which keeps the two spellings equal. The name must not be null,
// since appending a null C string is undefined.
std::string browserTag(const char* name)
{
    return std::string("UI::PresetBrowser::") + name;
}

// Common base of the browser's fields and menus. It takes the bare parameter name and adds the
// prefix itself, so a name that already has the prefix would end up with it twice and match no
// registered tag. Callers chain further attributes onto the returned node.
UIViewNode browserControl(const char* className, double x, double y, double width, double height,
                          const char* tag)
{
    return view(className)
        .at(x, y)
        .size(width, height)
        .attr("control-tag", browserTag(tag))
        .attr("font", "Barlow-Condensed-13")
        .attr("font-color", "~ WhiteCColor");
}

// Adds the look of an input box to browserControl, with the fill and edge colours that
// addPresetBrowserTemplates registers. The class is a parameter because single-line edits,
// multi-line edits and the inspector's date label share this look.
UIViewNode browserField(const char* className, double x, double y, double width, double height,
                        const char* tag)
{
    return browserControl(className, x, y, width, height, tag)
        .attr("text-alignment", "left")
        .attr("text-inset", "4, 0")
        .attr("back-color", "PresetBrowserField")
        .attr("frame-color", "PresetBrowserFieldEdge");
}

// Fixed text, so it has no control tag. The inspector's rows count on the height of 16: a caption
// at y 46 ends at 62, where its field begins.
UIViewNode browserCaption(double x, double y, const char* text)
{
    return view("CTextLabel")
        .at(x, y)
        .size(130, 16)
        .attr("title", text)
        .attr("font", "Barlow-Condensed-13")
        .attr("font-color", "_DarkPanelTextColorInactive")
        .attr("text-alignment", "left")
        .attr("style-no-frame", true)
        .attr("transparent", true);
}

// Shares the box colours of browserField but sets no text alignment or inset. The height is fixed
// at 22, so callers choose only the place and the width.
UIViewNode browserMenu(double x, double y, double width, const char* tag)
{
    return browserControl("VellAdvancedOptionMenu", x, y, width, 22, tag)
        .attr("back-color", "PresetBrowserField")
        .attr("frame-color", "PresetBrowserFieldEdge");
}

// Search, the category or tag filter buttons and the location tree.
UIViewNode browserFilterColumn()
{
    // The parts fill the column's height of 632: the category area runs from 62 to 298, the
    // caption from 306 to 322 and the location tree from 324 to 632. The two scroll views carry a
    // custom-view-name instead of a control tag, so they have no entry in kBrowserParams.
    return view("CViewContainer")
        .at(10, 10)
        .size(240, 632)
        .attr("transparent", true)
        .add(browserField("CTextEdit", 0, 0, 212, 24, "kUIParamSearchText"))
        .add(view("CTextButton")
                 .at(216, 2)
                 .size(20, 20)
                 .attr("control-tag", browserTag("kUIParamClearSearchText"))
                 .attr("font", "Barlow-Condensed-13")
                 .attr("title", "x")
                 .attr("kick-style", true))
        .add(browserMenu(0, 32, 116, "kUIParamContentFilter"))
        .add(browserMenu(120, 32, 120, "kUIParamRatingFilterMenu"))
        .add(view("CScrollView")
                 .at(0, 62)
                 .size(240, 236)
                 .attr("custom-view-name", "CategoryFilters")
                 .attr("container-size", "240, 236")
                 .attr("background-color", "PresetBrowserPanel")
                 .attr("vertical-scrollbar", true)
                 .attr("horizontal-scrollbar", false)
                 .attr("scrollbar-width", 6.))
        .add(browserCaption(0, 306, "LOCATION"))
        .add(view("CScrollView")
                 .at(0, 324)
                 .size(240, 308)
                 .attr("custom-view-name", "LocationScrollView")
                 .attr("container-size", "240, 308")
                 .attr("background-color", "PresetBrowserPanel")
                 .attr("vertical-scrollbar", true)
                 .attr("horizontal-scrollbar", false)
                 .attr("scrollbar-width", 6.));
}

// The list with its options menu and the database's rebuild progress below it.
UIViewNode browserListColumn()
{
    // The list ends at 604 and the row below it takes 610 to 632. In that row the menu covers x 0
    // to 120 and the progress text 130 to 640, so widening one means narrowing the other.
    return view("CViewContainer")
        .at(260, 10)
        .size(640, 632)
        .attr("transparent", true)
        .add(view("PresetDataBrowser")
                 .at(0, 0)
                 .size(640, 604)
                 .attr("heightOfHeader", 22.)
                 .attr("heightOfRow", 20.)
                 .attr("font", "Barlow-Condensed-13")
                 .attr("starBitmap", "preset_star")
                 .attr("playButtonBitmap", "preset_play"))
        .add(browserMenu(0, 610, 120, "kUIParamPresetBrowserMenu"))
        .add(browserControl("CTextLabel", 130, 610, 510, 22, "kUIParamRebuildText")
                 .attr("text-alignment", "right")
                 .attr("style-no-frame", true)
                 .attr("transparent", true));
}

// The inspector of the selected presets, and the preview switch and fallback clip menu.
UIViewNode browserInspectorColumn()
{
    // Each row advances by caption, field and a gap of 8: 16 + 22 + 8 = 46 for a single line, 16 +
    // 96 + 8 = 120 for a multi-line box. A field that changes height therefore shifts the rows
    // after it. The switch, its caption and the menu at the bottom have different heights but
    // share the centre line y = 616.
    return view("CViewContainer")
        .at(910, 10)
        .size(270, 632)
        .attr("transparent", true)
        .add(browserCaption(0, 0, "NAME"))
        .add(browserField("CTextEdit", 0, 16, 270, 22, "kUIParamInspectorName"))
        .add(browserCaption(0, 46, "AUTHOR"))
        .add(browserField("CTextEdit", 0, 62, 270, 22, "kUIParamInspectorAuthor"))
        .add(browserCaption(0, 92, "CATEGORY"))
        .add(browserField("CTextEdit", 0, 108, 270, 22, "kUIParamInspectorCategory"))
        .add(browserCaption(0, 138, "DESCRIPTION"))
        .add(browserField("MultiLineTextEdit", 0, 154, 270, 96, "kUIParamInspectorDescription")
                 .attr("line-layout", "wrap"))
        .add(browserCaption(0, 258, "MY NOTES"))
        .add(browserField("MultiLineTextEdit", 0, 274, 270, 96, "kUIParamInspectorUserComments")
                 .attr("line-layout", "wrap"))
        .add(browserCaption(0, 378, "MODIFIED"))
        // A field as the others: it shows its box while no preset gives it a date.
        .add(browserField("CTextLabel", 0, 394, 270, 22, "kUIParamInspectorDate"))
        .add(browserCaption(0, 424, "TAGS"))
        .add(view("CViewContainer")
                 .at(0, 440)
                 .size(270, 150)
                 .attr("custom-view-name", "TagsEditor")
                 .attr("background-color", "PresetBrowserPanel"))
        .add(view("VellOnOffButton")
                 .at(0, 600)
                 .size(32, 32)
                 .attr("custom-view-name", "PreviewToggle")
                 .attr("bitmap", "control_switch"))
        .add(browserCaption(38, 608, "PREVIEW"))
        .add(view("COptionMenu")
                 .at(130, 605)
                 .size(140, 22)
                 .attr("custom-view-name", "PreviewMenu")
                 .attr("font", "Barlow-Condensed-13")
                 .attr("font-color", "~ WhiteCColor")
                 .attr("back-color", "PresetBrowserField")
                 .attr("frame-color", "PresetBrowserFieldEdge"));
}

}  // namespace

void addPresetBrowserTemplates(UIDescriptionBuilder& builder)
{
    int index = 0;
    for (const char* name : kBrowserParams) {
        // Null entries must not reach browserTag. Their numbers stay unassigned here.
        if (name)
            builder.tag(browserTag(name), kFirstBrowserTag + index);
        // Counts the null entries too, so each name keeps the number of its slot:
        // kUIParamInspectorName sits at index 10 behind four nulls and gets 453000010, not
        // 453000006.
        ++index;
    }
    // These serve as attributes of the page's own views. They are not in kPresetListColours, so
    // presetBrowserNamesUsedByCode does not report them.
    builder.color("PresetBrowserPanel", CColor(30, 32, 38, 255))
        .color("PresetBrowserField", CColor(18, 19, 23, 255))
        .color("PresetBrowserFieldEdge", CColor(70, 74, 84, 255));
    // The columns fit the page with margins and gaps of 10: 10 + 240 + 10 + 640 + 10 + 270 + 10 =
    // 1190 wide and 10 + 632 + 10 = 652 high. A column that changes width moves the x of those to
    // its right.
    builder.tpl("PresetBrowser", view("CViewContainer")
                                     .size(1190, 652)
                                     .sub("PresetBrowserController")
                                     .attr("background-color", "PresetBrowserBackground")
                                     .add(browserFilterColumn())
                                     .add(browserListColumn())
                                     .add(browserInspectorColumn()));
    builder.color("PresetBrowserBackground", CColor(22, 24, 28, 255));
    template_parts::addColours(builder, kPresetListColours);
}

// Copies the names out of kPresetListColours in table order, so a colour added to the table is
// both registered and reported without a second list to maintain.
std::vector<std::string> presetBrowserNamesUsedByCode()
{
    std::vector<std::string> names;
    for (const auto& named : kPresetListColours)
        names.emplace_back(named.name);
    return names;
}
