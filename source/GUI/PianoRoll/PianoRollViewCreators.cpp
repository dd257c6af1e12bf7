/*
 * Describes the piano roll's views to a view factory: for each class a name, a second view name, a
 * table of named attributes and a function that constructs the view from a rectangle, a listener
 * and mostly a tag. The small templates turn a colour field into a getter and setter pair;
 * timelineAttributes collects the set the timeline views share, and laneAttributes adapts that set
 * for lanes. Two independent functions return the finished lists, one for the frame and note grid,
 * one for the lanes and their rulers and tabs. Attribute names are lookup strings, so a changed
 * spelling no longer matches descriptions that use the old one.
 */
#include "source/GUI/PianoRoll/PianoRollViewCreators.h"

#include "source/GUI/PianoRoll/AttributeLane.h"
#include "source/GUI/PianoRoll/AutomationLane.h"
#include "source/GUI/PianoRoll/AutomationLaneRuler.h"
#include "source/GUI/PianoRoll/AutomationLaneTabs.h"
#include "source/GUI/PianoRoll/BarBeatNumbox.h"
#include "source/GUI/PianoRoll/ExpressionLane.h"
#include "source/GUI/PianoRoll/NoteGrid.h"
#include "source/GUI/PianoRoll/PianoRollButtons.h"
#include "source/GUI/PianoRoll/PianoRollMarkerBar.h"
#include "source/GUI/PianoRoll/PianoRollScrollbar.h"
#include "source/GUI/PianoRoll/PianoRollTimeline.h"
#include "source/GUI/Views/VellViewCreator.h"

using namespace vgui;

namespace {

using Colours = TimelineControlBase::Colours;

// The setter hands the colour to the view's setGridColour instead of writing the field, so T has
// to offer that method as well as `colours`. The member pointer is captured by value, because the
// lambdas outlive this call.
template <class T>
typename VellViewCreator<T>::Attribute gridColour(const char* name, CColor Colours::*member)
{
    return ColorAttribute<T>(
        name, [member](const T& view) { return view.colours.*member; },
        [member](T& view, CColor colour) { view.setGridColour(member, colour); });
}

// Unlike gridColour, this writes the field directly and only marks the view dirty, so the new
// colour shows at the next redraw and no other method of the view is told.
template <class T>
typename VellViewCreator<T>::Attribute liveColour(const char* name, CColor Colours::*member)
{
    return ColorAttribute<T>(
        name, [member](const T& view) { return view.colours.*member; },
        [member](T& view, CColor colour) {
            view.colours.*member = colour;
            view.setDirty();
        });
}

// For colours that are fields of the view itself, not of its `colours` struct. Owner is deduced
// from the member pointer and may be T or a base class of it, since `&T::field` has the type of
// the class that declares the field. Callers name only T.
template <class T, class Owner>
typename VellViewCreator<T>::Attribute memberColour(const char* name, CColor Owner::*member)
{
    return ColorAttribute<T>(
        name, [member](const T& view) { return view.*member; },
        [member](T& view, CColor colour) {
            view.*member = colour;
            view.setDirty();
        });
}

// "Font" and the colours every timeline view takes.
template <class T>
std::vector<typename VellViewCreator<T>::Attribute> timelineAttributes()
{
    // "Font" has to stay the first entry: laneAttributes drops the first element by position, not
    // by name, and would otherwise remove a colour and leave the font in.
    return {FontAttribute<T>(
                "Font", [](const T& view) { return view.getFont(); },
                [](T& view, CFontDesc* font) {
                    // A null font is ignored, so the view keeps the one it has.
                    if (font)
                        view.setFont(font);
                }),
            gridColour<T>("backgroundColor", &Colours::background),
            gridColour<T>("barBeatStepColorA", &Colours::barLine),
            gridColour<T>("barBeatStepColorB", &Colours::beatLine),
            gridColour<T>("barBeatStepColorC", &Colours::stepLine),
            gridColour<T>("beatOrBarShadeAlpha", &Colours::shade),
            liveColour<T>("playheadColor", &Colours::playhead),
            liveColour<T>("shadePastRegionEndAlphaColor", &Colours::pastRegion),
            liveColour<T>("timeRangeSelectedFillColor", &Colours::selectionFill)};
}

}  // namespace

// Each call builds a fresh list that the caller owns. Views with a timeline start from the shared
// attributes, append their own and move the vector into the creator, so the local vector must not
// be used after that. The construction lambdas capture nothing and return a new view by raw
// pointer, so whoever calls them takes charge of it.
std::vector<std::unique_ptr<VellViewCreatorBase>> pianoRollFrameCreators()
{
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    auto markerBar = timelineAttributes<PianoRollMarkerBar>();
    markerBar.push_back(memberColour<PianoRollMarkerBar>("markerColor", &PianoRollMarkerBar::markerColour));
    markerBar.push_back(
        memberColour<PianoRollMarkerBar>("markerHighlightColor", &PianoRollMarkerBar::markerHighlightColour));
    markerBar.push_back(
        memberColour<PianoRollMarkerBar>("markerModulatedColor", &PianoRollMarkerBar::markerModulatedColour));
    markerBar.push_back(
        memberColour<PianoRollMarkerBar>("selectionBorderColor", &PianoRollMarkerBar::selectionBorderColour));
    // This is the marker bar's own field. The shared set already holds
    // "timeRangeSelectedFillColor", which writes `colours.selectionFill`, so the two fills are set
    // separately.
    markerBar.push_back(
        memberColour<PianoRollMarkerBar>("selectionFillColor", &PianoRollMarkerBar::selectionFillColour));
    creators.push_back(std::make_unique<VellViewCreator<PianoRollMarkerBar>>(
        "PianoRollMarkerBar", "CControl", std::move(markerBar),
        [](const VellViewInputs& in) { return new PianoRollMarkerBar(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<PianoRollScrollbar>>(
        "PianoRollScrollbar", "CControl",
        std::vector{
            memberColour<PianoRollScrollbar>("backgroundColor", &PianoRollScrollbar::backgroundColour),
            memberColour<PianoRollScrollbar>("scrollerColor", &PianoRollScrollbar::scrollerColour)},
        [](const VellViewInputs& in) { return new PianoRollScrollbar(in.rect, in.listener, in.tag); }));
    // The element type of a braced `std::vector` is deduced from its entries, so every helper used
    // in one list has to return the same Attribute type for the same view class.
    creators.push_back(std::make_unique<VellViewCreator<PianoRollScrollButton>>(
        "PianoRollScrollButton", "VellKickButton",
        std::vector{
            SimpleAttribute<PianoRollScrollButton, bool>(
                "scrollLeft", [](const PianoRollScrollButton& view) { return view.scrollLeft; },
                [](PianoRollScrollButton& view, bool left) {
                    view.scrollLeft = left;
                    view.setDirty();
                }),
            memberColour<PianoRollScrollButton>("backgroundColor", &PianoRollScrollButton::backgroundColour)},
        [](const VellViewInputs& in) { return new PianoRollScrollButton(in.rect, in.listener, in.tag); }));
    auto timeline = timelineAttributes<PianoRollTimeline>();
    timeline.push_back(memberColour<PianoRollTimeline>("textColor", &PianoRollTimeline::textColour));
    creators.push_back(std::make_unique<VellViewCreator<PianoRollTimeline>>(
        "PianoRollTimeline", "CControl", std::move(timeline),
        [](const VellViewInputs& in) { return new PianoRollTimeline(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<ZoomToFitButton>>(
        "ZoomToFitButton", "VellKickButton",
        std::vector{memberColour<ZoomToFitButton>("frameColor", &ZoomToFitButton::frameColour),
                    memberColour<ZoomToFitButton>("frameHighlightColor", &ZoomToFitButton::highlightColour)},
        [](const VellViewInputs& in) { return new ZoomToFitButton(in.rect, in.listener, in.tag); }));
    // A view with no attributes of its own still needs a table. The vector's type is spelled out
    // because an empty list gives nothing to deduce it from.
    creators.push_back(std::make_unique<VellViewCreator<NoteFoldButton>>(
        "NoteFoldButton", "VellOnOffButton", std::vector<VellViewCreator<NoteFoldButton>::Attribute>{},
        [](const VellViewInputs& in) { return new NoteFoldButton(in.rect, in.listener, in.tag); }));
    // This constructor takes no tag, so the tag from the inputs is not passed on.
    creators.push_back(std::make_unique<VellViewCreator<PianoRollInfoText>>(
        "PianoRollInfoText", "VellParamDisplay", std::vector<VellViewCreator<PianoRollInfoText>::Attribute>{},
        [](const VellViewInputs& in) { return new PianoRollInfoText(in.rect, in.listener); }));
    creators.push_back(std::make_unique<VellViewCreator<BarBeatNumbox>>(
        "BarBeatNumbox", "VellTextEdit", std::vector<VellViewCreator<BarBeatNumbox>::Attribute>{},
        [](const VellViewInputs& in) { return new BarBeatNumbox(in.rect, in.listener, in.tag); }));

    auto noteGrid = timelineAttributes<NoteGrid>();
    noteGrid.push_back(SimpleAttribute<NoteGrid, double>(
        "pitchExpressionNoteAlphaReduce",
        [](const NoteGrid& view) { return view.pitchExpressionNoteAlphaReduce; },
        [](NoteGrid& view, double value) {
            view.pitchExpressionNoteAlphaReduce = value;
            view.setDirty();
        }));
    // Registers one attribute per grid colour from the name table. The table is indexed by the
    // enum value, so kColourNames must keep the order of Colour and hold at least kNumColours
    // entries; a new colour needs a row at the matching place. `which` is a copy made in each
    // pass, so each pair of lambdas stays tied to its own colour after the loop moves on.
    for (int32_t i = 0; i < NoteGrid::kNumColours; ++i) {
        const auto which = NoteGrid::Colour(i);
        noteGrid.push_back(ColorAttribute<NoteGrid>(
            NoteGrid::kColourNames[size_t(i)].attribute,
            [which](const NoteGrid& view) { return view.getColour(which); },
            [which](NoteGrid& view, CColor colour) { view.setColour(which, colour); }));
    }
    creators.push_back(std::make_unique<VellViewCreator<NoteGrid>>(
        "NoteGrid", "CControl", std::move(noteGrid),
        [](const VellViewInputs& in) { return new NoteGrid(in.rect, in.listener, in.tag); }));
    return creators;
}

namespace {

// The timeline attributes and the handle and lasso colours of a lane.
template <class T>
std::vector<typename VellViewCreator<T>::Attribute> laneAttributes(int32_t colourCount)
{
    auto attributes = timelineAttributes<T>();
    // Lanes keep the default label font: the first timeline attribute, "Font", is not theirs.
    attributes.erase(attributes.begin());
    // `colourCount` is an exclusive upper bound on the enum, not a choice of single colours: a
    // count of 3 registers the colours 0, 1 and 2. The names come from LaneViewBase's table, so
    // the lanes share their spelling for the same colour.
    for (int32_t i = 0; i < colourCount; ++i) {
        const auto which = LaneViewBase::Colour(i);
        attributes.push_back(ColorAttribute<T>(
            LaneViewBase::kColourNames[size_t(i)].attribute,
            [which](const T& view) { return view.getColour(which); },
            [which](T& view, CColor colour) { view.setColour(which, colour); }));
    }
    return attributes;
}

}  // namespace

// Built separately from the frame's list, with the same ownership. The three lanes differ only in
// class and colour count; the ruler, tab and tab container do not use the timeline attributes and
// list their own.
std::vector<std::unique_ptr<VellViewCreatorBase>> pianoRollLaneCreators()
{
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    // An enumerator serves as the count here: the lane gets the colours that come before
    // kNoteActive and not that one or those after it. Moving entries across kNoteActive in the
    // enum therefore changes which attributes this lane accepts, while the two lanes below take
    // the full set.
    creators.push_back(std::make_unique<VellViewCreator<AutomationLane>>(
        "AutomationLane", "CControl", laneAttributes<AutomationLane>(LaneViewBase::kNoteActive),
        [](const VellViewInputs& in) { return new AutomationLane(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<AttributeLane>>(
        "AttributeLane", "CControl", laneAttributes<AttributeLane>(LaneViewBase::kNumColours),
        [](const VellViewInputs& in) { return new AttributeLane(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<ExpressionLane>>(
        "ExpressionLane", "CControl", laneAttributes<ExpressionLane>(LaneViewBase::kNumColours),
        [](const VellViewInputs& in) { return new ExpressionLane(in.rect, in.listener, in.tag); }));
    // The font attribute is spelled "font" in lower case here and for the tab, unlike the timeline
    // views' "Font". The ruler offset goes through its setter, while the colours are written as
    // fields and mark the view dirty.
    creators.push_back(std::make_unique<VellViewCreator<AutomationLaneRuler>>(
        "AutomationLaneRuler", "CView",
        std::vector{
            FontAttribute<AutomationLaneRuler>(
                "font", [](const AutomationLaneRuler& view) { return view.getFont(); },
                [](AutomationLaneRuler& view, CFontDesc* font) {
                    if (font)
                        view.setFont(font);
                }),
            PointAttribute<AutomationLaneRuler>(
                "rulerOffset", [](const AutomationLaneRuler& view) { return view.getRulerOffset(); },
                [](AutomationLaneRuler& view, const CPoint& offset) { view.setRulerOffset(offset); }),
            memberColour<AutomationLaneRuler>("backgroundColor", &AutomationLaneRuler::backgroundColour),
            memberColour<AutomationLaneRuler>("textColor", &AutomationLaneRuler::textColour)},
        [](const VellViewInputs& in) { return new AutomationLaneRuler(in.rect, in.listener); }));
    creators.push_back(std::make_unique<VellViewCreator<AutomationLaneTab>>(
        "AutomationLaneTab", "VellOnOffButton",
        std::vector{FontAttribute<AutomationLaneTab>(
                        "font", [](const AutomationLaneTab& view) { return view.getFont(); },
                        [](AutomationLaneTab& view, CFontDesc* font) {
                            if (font)
                                view.setFont(font);
                        }),
                    memberColour<AutomationLaneTab>("textColor", &AutomationLaneTab::textColour),
                    PointAttribute<AutomationLaneTab>(
                        "textRectOffset", [](const AutomationLaneTab& view) { return view.textOffset; },
                        [](AutomationLaneTab& view, const CPoint& offset) {
                            // The offset is a plain field, so the setter has to mark the view
                            // dirty itself for the text to be redrawn at its new place.
                            view.textOffset = offset;
                            view.setDirty();
                        })},
        [](const VellViewInputs& in) { return new AutomationLaneTab(in.rect, in.listener, in.tag); }));
    // The attribute names leave out the `tab` prefix of the fields they write. Both setters change
    // the container's fields and mark the container dirty, and make no call to a tab.
    creators.push_back(std::make_unique<VellViewCreator<AutomationLaneTabContainer>>(
        "AutomationLaneTabContainer", "VellScrollView",
        std::vector{
            memberColour<AutomationLaneTabContainer>("textColor", &AutomationLaneTabContainer::tabTextColour),
            memberColour<AutomationLaneTabContainer>("textSelectedColor",
                                                     &AutomationLaneTabContainer::tabSelectedTextColour)},
        [](const VellViewInputs& in) {
            return new AutomationLaneTabContainer(in.rect, in.listener, in.tag);
        }));
    return creators;
}
