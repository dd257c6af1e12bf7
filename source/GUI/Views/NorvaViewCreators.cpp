/*
 * Makes the editor's own view classes buildable from a UI description. For each class a creator
 * ties the name used in the description to a base view name, a table of attributes and a function
 * that makes the view. Small functions gather these by family; norvaViewCreators moves them, with
 * the sets of other view modules, into one store that lasts as long as the process, registers them
 * with the toolkit's factory on its first call and returns the list. The lint at the end walks a
 * description's templates for views that need a listener but have no sub-controller, and triggers
 * the registration it relies on itself.
 */
#include "source/GUI/Views/NorvaViewCreators.h"

#include "sdk/gui/uidesc/UIViewFactory.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/CScrollThumbContainer.h"
#include "source/GUI/Views/ColorView.h"
#include "source/GUI/Views/DraggableParamDisplays.h"
#include "source/GUI/Views/HoverView.h"
#include "source/GUI/Views/IVellControlListener.h"
#include "source/GUI/Views/ImageView.h"
#include "source/GUI/Views/LFOViewCreators.h"
#include "source/GUI/Views/SampleViewCreators.h"
#include "source/GUI/Views/LinkButton.h"
#include "source/GUI/Views/ListView.h"
#include "source/GUI/Views/Meters.h"
#include "source/GUI/Views/MidiActivityMeter.h"
#include "source/GUI/Views/MidiOutputDisplay.h"
#include "source/GUI/Views/ModIndicators.h"
#include "source/GUI/Views/ModSourceView.h"
#include "source/GUI/Views/ModulationViewCreators.h"
#include "source/GUI/Views/NorvaScrollView.h"
#include "source/GUI/PresetBrowser/PresetBrowserViewCreators.h"
#include "source/GUI/PianoRoll/PianoRollKeyboardCreators.h"
#include "source/GUI/PianoRoll/PianoRollViewCreators.h"
#include "source/GUI/FX/FXViewCreators.h"
#include "source/GUI/FX/FXGraphViewCreators.h"
#include "source/GUI/Views/RuskDialog.h"
#include "source/GUI/Views/ScalarCurveDisplay.h"
#include "source/GUI/Views/VellViewSwitch.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VectorControls.h"
#include "source/GUI/Views/VellButtons.h"
#include "source/GUI/Views/VellControl.h"
#include "source/GUI/Views/VellFader.h"
#include "source/GUI/Views/VellKnob.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "source/GUI/Views/VellScrollView.h"
#include "source/GUI/Views/VellSliders.h"
#include "source/GUI/Views/VellSwitches.h"
#include "source/GUI/Osc/UnisonOverview.h"
#include "source/GUI/Osc/WavetableViewCreators.h"
#include "source/GUI/Views/WavetableDropTargets.h"
#include "source/GUI/Views/VellTextLabel.h"
#include "source/GUI/Views/VellVuMeter.h"
#include "source/GUI/Clips/ClipViewCreators.h"
#include "source/GUI/Keyboards/KeyboardViewCreators.h"
#include "source/GUI/Views/VoiceModViews.h"
#include "source/GUI/Views/VellViewCreator.h"
#include "source/GUI/Osc/MultiSampleViewCreators.h"
#include "source/GUI/Osc/GranularViewCreators.h"

#include <algorithm>
#include <memory>

using namespace vgui;

namespace {

using Listener = VellViewCreatorBase::Listener;

// Some views are given the toolkit's plain listener interface instead of the page's own, so this
// asks the page's listener for its sub-controller. With no listener the answer is null, which
// spares the builders of LinkButton and VoiceModButtons a check of their own.
IControlListener* subControllerOf(IVellControlListener* listener)
{
    return listener ? listener->getSubController() : nullptr;
}

// The plain views.
std::vector<std::unique_ptr<VellViewCreatorBase>> plainViewCreators()
{
    // This vector owns the creators only until norvaViewCreators moves them into the lasting
    // store. The other functions of this kind work the same way.
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    // An entry has four parts: the class name a description uses, the name of the base view whose
    // attributes apply as well, the attribute table and the builder. A description can thus set
    // fillColor on a ColorView on top of what CView offers. Both view names are plain text, so the
    // compiler does not notice a misspelt one, and renaming a class here breaks the descriptions
    // that use it.
    creators.push_back(std::make_unique<VellViewCreator<ColorView>>(
        "ColorView", "CView",
        std::vector{
            ColorAttribute<ColorView>("fillColor", &ColorView::getFillColor, &ColorView::setFillColor)},
        [](const VellViewInputs& in) { return new ColorView(in.rect); }));
    // The base is CView and not ColorView, so fillColor has to be listed again with HoverView's
    // own accessors; nothing carries over from the entry above.
    creators.push_back(std::make_unique<VellViewCreator<HoverView>>(
        "HoverView", "CView",
        std::vector{
            ColorAttribute<HoverView>("fillColor", &HoverView::getFillColor, &HoverView::setFillColor)},
        [](const VellViewInputs& in) { return new HoverView(in.rect); }));
    // An empty table has to spell out its element type, because std::vector cannot deduce one from
    // no elements. The filled tables get theirs from the records in the braces.
    creators.push_back(std::make_unique<VellViewCreator<ImageView>>(
        "ImageView", "CView", std::vector<VellViewCreator<ImageView>::Attribute>{},
        [](const VellViewInputs& in) { return new ImageView(in.rect); }));
    // The closing NeededToBuild marks a class whose builder needs a page's listener, which is what
    // lintNorvaViewListeners looks for. LinkButton and VellFader are the two entries here that
    // carry it; the others leave the argument at its default.
    creators.push_back(std::make_unique<VellViewCreator<LinkButton>>(
        "LinkButton", "CView",
        std::vector{StringAttribute<LinkButton>("url", &LinkButton::getUrl, &LinkButton::setUrl)},
        [](const VellViewInputs& in) {
            // The button is handed the sub-controller, not the page's listener, so its clicks go
            // to the plain listener interface.
            return new LinkButton(in.rect, subControllerOf(in.listener), in.tag);
        },
        Listener::NeededToBuild));
    return creators;
}

// The two flags every own control carries in its view flags.
template <class T>
std::vector<typename VellViewCreator<T>::Attribute> controlFlags()
{
    // The accessors are members of VellControlBase, so T must derive from it. A class whose named
    // base already lists these flags leaves them out of its own table and gets them through that
    // base, as CHoverKickButton does over VellKickButton.
    return {SimpleAttribute<T, bool>("allowModSourceDrag", &VellControlBase::getAllowModSourceDrag,
                                     &VellControlBase::setAllowModSourceDrag),
            SimpleAttribute<T, bool>("allowPopText", &VellControlBase::getAllowPopText,
                                     &VellControlBase::setAllowPopText)};
}

// Puts the two common flags ahead of a class's own attributes. T cannot be deduced from the
// argument, because the record type is nested in VellViewCreator<T>, so each call has to name it.
// For GridSwitch the result holds three records: allowModSourceDrag, allowPopText and grid-size.
template <class T>
std::vector<typename VellViewCreator<T>::Attribute>
withControlFlags(std::vector<typename VellViewCreator<T>::Attribute> more)
{
    auto table = controlFlags<T>();
    // The list came in by value, so its records can be moved out without touching anything the
    // caller still holds.
    for (auto& record : more)
        table.push_back(std::move(record));
    return table;
}

// For a class that adds no attributes of its own. It still answers to those of the base view named
// beside it, so an empty table does not mean that a description can set nothing.
template <class T>
std::vector<typename VellViewCreator<T>::Attribute> noAttributes()
{
    return {};
}

// The family of small controls: buttons, displays, text fields and the members that change one or
// two behaviours of their base (their attributes are their base's).
std::vector<std::unique_ptr<VellViewCreatorBase>> controlFamilyCreators()
{
    // Entries in this function serve as bases for others here and in valueControlCreators, so a
    // change to the table of VellKickButton, VellOnOffButton, VellParamDisplay or VellTextEdit
    // also reaches the classes that name them.
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    // The toolkit's CKickButton knows nothing of the two flags, so they are added at this level,
    // the first one that belongs to the editor. CHoverKickButton, ResizeControl, Blackout and
    // DragExportButton rely on this entry for them.
    creators.push_back(std::make_unique<VellViewCreator<VellKickButton>>(
        "VellKickButton", "CKickButton", controlFlags<VellKickButton>(),
        [](const VellViewInputs& in) { return new VellKickButton(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<CHoverKickButton>>(
        "CHoverKickButton", "VellKickButton", noAttributes<CHoverKickButton>(),
        [](const VellViewInputs& in) { return new CHoverKickButton(in.rect, in.listener, in.tag); }));
    // The flags are two steps away: this class names CHoverKickButton, which has an empty table
    // too and names VellKickButton, where they are listed. Naming CKickButton as the base here
    // would lose them without any error from the compiler.
    creators.push_back(std::make_unique<VellViewCreator<CHoverKickButton2>>(
        "CHoverKickButton2", "CHoverKickButton", noAttributes<CHoverKickButton2>(),
        [](const VellViewInputs& in) { return new CHoverKickButton2(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<ResizeControl>>(
        "ResizeControl", "VellKickButton", noAttributes<ResizeControl>(),
        [](const VellViewInputs& in) { return new ResizeControl(in.rect, in.listener, in.tag); }));
    // Some names differ from the accessors behind them: title sets the message and back-color sets
    // the panel colour. The text on the left is what descriptions are written with, so an accessor
    // can be renamed freely as long as its text stays the same.
    creators.push_back(std::make_unique<VellViewCreator<Blackout>>(
        "Blackout", "VellKickButton",
        std::vector{
            StringAttribute<Blackout>("title", &Blackout::getMessage, &Blackout::setMessage),
            FontAttribute<Blackout>("font", &Blackout::getFont, &Blackout::setFont),
            ColorAttribute<Blackout>("font-color", &Blackout::getFontColor, &Blackout::setFontColor),
            ColorAttribute<Blackout>("shade-color", &Blackout::getShadeColor, &Blackout::setShadeColor),
            ColorAttribute<Blackout>("back-color", &Blackout::getPanelColor, &Blackout::setPanelColor)},
        [](const VellViewInputs& in) { return new Blackout(in.rect, in.listener, in.tag); }));
    // FXEnableButton, UnisonOverview and WavetableDropTarget name this class as their base and
    // have empty tables, so both flags reach them only from here.
    creators.push_back(std::make_unique<VellViewCreator<VellOnOffButton>>(
        "VellOnOffButton", "COnOffButton", controlFlags<VellOnOffButton>(),
        [](const VellViewInputs& in) { return new VellOnOffButton(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<FXEnableButton>>(
        "FXEnableButton", "VellOnOffButton", noAttributes<FXEnableButton>(),
        [](const VellViewInputs& in) { return new FXEnableButton(in.rect, in.listener, in.tag); }));
    // The constructor is given no tag, unlike those of the buttons above.
    // SimpleDraggableParamDisplay and DraggableParamDisplay name this class as their base and take
    // the two flags from it.
    creators.push_back(std::make_unique<VellViewCreator<VellParamDisplay>>(
        "VellParamDisplay", "CParamDisplay", controlFlags<VellParamDisplay>(),
        [](const VellViewInputs& in) { return new VellParamDisplay(in.rect, in.listener); }));
    creators.push_back(std::make_unique<VellViewCreator<VellTextEdit>>(
        "VellTextEdit", "CTextEdit", controlFlags<VellTextEdit>(),
        [](const VellViewInputs& in) { return new VellTextEdit(in.rect, in.listener, in.tag); }));
    // Adds five attributes to what VellTextEdit offers. The type given to SimpleAttribute has to
    // fit the getter and the setter, here bool, while sizes and offsets with two parts go through
    // PointAttribute.
    creators.push_back(std::make_unique<VellViewCreator<CBitmapTextEdit>>(
        "CBitmapTextEdit", "VellTextEdit",
        std::vector{SimpleAttribute<CBitmapTextEdit, bool>("ALLCAPS", &CBitmapTextEdit::getAllCaps,
                                                           &CBitmapTextEdit::setAllCaps),
                    SimpleAttribute<CBitmapTextEdit, bool>("drawCentered", &CBitmapTextEdit::getDrawCentered,
                                                           &CBitmapTextEdit::setDrawCentered),
                    SimpleAttribute<CBitmapTextEdit, bool>("requiresDoubleClick",
                                                           &CBitmapTextEdit::getRequiresDoubleClick,
                                                           &CBitmapTextEdit::setRequiresDoubleClick),
                    PointAttribute<CBitmapTextEdit>("textRectExtend", &CBitmapTextEdit::getTextRectExtend,
                                                    &CBitmapTextEdit::setTextRectExtend),
                    PointAttribute<CBitmapTextEdit>("textRectOffset", &CBitmapTextEdit::getTextRectOffset,
                                                    &CBitmapTextEdit::setTextRectOffset)},
        [](const VellViewInputs& in) { return new CBitmapTextEdit(in.rect, in.listener, in.tag); }));
    // VellOptionMenu supplies the two flags and multipleCheckStyle, so only the additions stand
    // here. The last two describe an image strip: height-of-one-image is a double bound to the
    // frame height, and sub-pixmaps is an int32_t bound to the frame count. ModSourceView uses the
    // same two names and types with accessors of its own.
    creators.push_back(std::make_unique<VellViewCreator<VellAdvancedOptionMenu>>(
        "VellAdvancedOptionMenu", "VellOptionMenu",
        std::vector{
            SimpleAttribute<VellAdvancedOptionMenu, bool>("useAltKey", &VellAdvancedOptionMenu::getUseAltKey,
                                                          &VellAdvancedOptionMenu::setUseAltKey),
            SimpleAttribute<VellAdvancedOptionMenu, bool>("useCapsForDisplayText",
                                                          &VellAdvancedOptionMenu::getUseCapsForDisplayText,
                                                          &VellAdvancedOptionMenu::setUseCapsForDisplayText),
            PointAttribute<VellAdvancedOptionMenu>("textRectExtend",
                                                   &VellAdvancedOptionMenu::getTextRectExtend,
                                                   &VellAdvancedOptionMenu::setTextRectExtend),
            PointAttribute<VellAdvancedOptionMenu>("textRectOffset",
                                                   &VellAdvancedOptionMenu::getTextRectOffset,
                                                   &VellAdvancedOptionMenu::setTextRectOffset),
            SimpleAttribute<VellAdvancedOptionMenu, double>("height-of-one-image",
                                                            &VellAdvancedOptionMenu::getFrameHeight,
                                                            &VellAdvancedOptionMenu::setFrameHeight),
            SimpleAttribute<VellAdvancedOptionMenu, int32_t>("sub-pixmaps",
                                                             &VellAdvancedOptionMenu::getFrameCount,
                                                             &VellAdvancedOptionMenu::setFrameCount)},
        [](const VellViewInputs& in) { return new VellAdvancedOptionMenu(in.rect, in.listener, in.tag); }));
    // The middle of a chain: the base VellAnimKnob is entered in controlCreators, and PitchBender
    // in valueControlCreators names this class in turn. An attribute added here would therefore
    // reach PitchBender as well.
    creators.push_back(std::make_unique<VellViewCreator<CFracAnimKnob>>(
        "CFracAnimKnob", "VellAnimKnob", noAttributes<CFracAnimKnob>(),
        [](const VellViewInputs& in) { return new CFracAnimKnob(in.rect, in.listener, in.tag); }));
    // The attribute vertical and the two flags come from VellRockerSwitch, which is entered in
    // controlCreators, so a description can turn this switch just as it can its base.
    creators.push_back(std::make_unique<VellViewCreator<COneShotRockerSwitch>>(
        "COneShotRockerSwitch", "VellRockerSwitch", noAttributes<COneShotRockerSwitch>(),
        [](const VellViewInputs& in) { return new COneShotRockerSwitch(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<UnisonOverview>>(
        "UnisonOverview", "VellOnOffButton", noAttributes<UnisonOverview>(),
        [](const VellViewInputs& in) { return new UnisonOverview(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<WavetableDropTarget>>(
        "WavetableDropTarget", "VellOnOffButton", noAttributes<WavetableDropTarget>(),
        [](const VellViewInputs& in) { return new WavetableDropTarget(in.rect, in.listener, in.tag); }));
    // Registered over CView, so a description cannot give it the attributes of a control. The
    // builder passes the page's listener but no tag.
    creators.push_back(std::make_unique<VellViewCreator<WTImportPanel>>(
        "WTImportPanel", "CView", noAttributes<WTImportPanel>(),
        [](const VellViewInputs& in) { return new WTImportPanel(in.rect, in.listener); }));
    // The names dragNumAssigns and dragNumOffset stand for the bitmap and the offset of the badge.
    // The base is the toolkit's CControl and the table does not call withControlFlags, so
    // allowModSourceDrag and allowPopText are not set through this entry.
    creators.push_back(std::make_unique<VellViewCreator<ModSourceView>>(
        "ModSourceView", "CControl",
        std::vector{BitmapAttribute<ModSourceView>("dragNumAssigns", &ModSourceView::getBadgeBitmap,
                                                   &ModSourceView::setBadgeBitmap),
                    PointAttribute<ModSourceView>("dragNumOffset", &ModSourceView::getBadgeOffset,
                                                  &ModSourceView::setBadgeOffset),
                    SimpleAttribute<ModSourceView, double>("height-of-one-image",
                                                           &ModSourceView::getFrameHeight,
                                                           &ModSourceView::setFrameHeight),
                    SimpleAttribute<ModSourceView, int32_t>("sub-pixmaps", &ModSourceView::getFrameCount,
                                                            &ModSourceView::setFrameCount)},
        [](const VellViewInputs& in) { return new ModSourceView(in.rect, in.listener, in.tag); }));
    // This vertical belongs to ModLine alone. VellRockerSwitch, VectorSlider and VellVuMeter each
    // bind the same name to their own accessors, so a change to one of them does not carry over to
    // the rest.
    creators.push_back(std::make_unique<VellViewCreator<ModLine>>(
        "ModLine", "CControl",
        std::vector{SimpleAttribute<ModLine, bool>("vertical", &ModLine::isVertical, &ModLine::setVertical)},
        [](const VellViewInputs& in) { return new ModLine(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<MiniModArc>>(
        "MiniModArc", "CControl",
        std::vector{SimpleAttribute<MiniModArc, bool>("onlyDrawSelected", &MiniModArc::getOnlyDrawSelected,
                                                      &MiniModArc::setOnlyDrawSelected)},
        [](const VellViewInputs& in) { return new MiniModArc(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<ProgressBar>>(
        "ProgressBar", "CControl",
        std::vector{
            ColorAttribute<ProgressBar>("fillColor", &ProgressBar::getFillColor, &ProgressBar::setFillColor)},
        [](const VellViewInputs& in) { return new ProgressBar(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<ValueMeter>>(
        "ValueMeter", "CControl",
        std::vector{
            SimpleAttribute<ValueMeter, bool>("isFinal", &ValueMeter::getIsFinal, &ValueMeter::setIsFinal)},
        [](const VellViewInputs& in) { return new ValueMeter(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<FFTDisplay>>(
        "FFTDisplay", "CControl", noAttributes<FFTDisplay>(),
        [](const VellViewInputs& in) { return new FFTDisplay(in.rect, in.listener, in.tag); }));
    // Built from its rectangle alone: neither the listener nor the tag in the inputs is used.
    creators.push_back(std::make_unique<VellViewCreator<CPUGraph>>(
        "CPUGraph", "CView", noAttributes<CPUGraph>(),
        [](const VellViewInputs& in) { return new CPUGraph(in.rect); }));
    // The base is the toolkit's CHorizontalSwitch and not VellHorizontalSwitch, so the flags have
    // to be added here. If the base were changed to VellHorizontalSwitch, they would come from
    // there and withControlFlags would list them a second time.
    creators.push_back(std::make_unique<VellViewCreator<GridSwitch>>(
        "GridSwitch", "CHorizontalSwitch",
        withControlFlags<GridSwitch>(
            {PointAttribute<GridSwitch>("grid-size", &GridSwitch::getGridSize, &GridSwitch::setGridSize)}),
        [](const VellViewInputs& in) { return new GridSwitch(in.rect, in.listener, in.tag); }));
    return creators;
}

// The value boxes, vector knobs and the controls built on the family's members.
std::vector<std::unique_ptr<VellViewCreatorBase>> valueControlCreators()
{
    using Display = BitmapTextParamDisp;
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    // The base is the toolkit's CParamDisplay and not VellParamDisplay, so the ten records below
    // are all that is added and the two control flags are not among them. The mouse ranges are
    // floats and may be fractions, while stepRange and stepInc are whole numbers.
    creators.push_back(std::make_unique<VellViewCreator<Display>>(
        "BitmapTextParamDisp", "CParamDisplay",
        std::vector{
            BitmapAttribute<Display>("glowBitmap", &Display::getGlowBitmap, &Display::setGlowBitmap),
            SimpleAttribute<Display, bool>("centerDetentSticky", &Display::getCenterDetentSticky,
                                           &Display::setCenterDetentSticky),
            SimpleAttribute<Display, bool>("defeatStepWithShift", &Display::getDefeatStepWithShift,
                                           &Display::setDefeatStepWithShift),
            SimpleAttribute<Display, float>("mouseRange", &Display::getMouseRange, &Display::setMouseRange),
            SimpleAttribute<Display, float>("mouseRangeShiftMultiplier",
                                            &Display::getMouseRangeShiftMultiplier,
                                            &Display::setMouseRangeShiftMultiplier),
            SimpleAttribute<Display, int32_t>("stepRange", &Display::getStepRange, &Display::setStepRange),
            SimpleAttribute<Display, int32_t>("stepInc", &Display::getStepInc, &Display::setStepInc),
            PointAttribute<Display>("rockerOffset", &Display::getRockerOffset, &Display::setRockerOffset),
            PointAttribute<Display>("textOffset", &Display::getTextOffset, &Display::setTextOffset),
            SimpleAttribute<Display, bool>("hideRockers", &Display::getHideRockers,
                                           &Display::setHideRockers)},
        [](const VellViewInputs& in) { return new Display(in.rect, in.listener); }));
    using Simple = SimpleDraggableParamDisplay;
    // Has mouseRange and stepRange in common with BitmapTextParamDisp by name only. The two
    // classes do not name each other as base, so each table binds its own accessors and a change
    // to one leaves the other as it was.
    creators.push_back(std::make_unique<VellViewCreator<Simple>>(
        "SimpleDraggableParamDisplay", "VellParamDisplay",
        std::vector{
            ColorAttribute<Simple>("frameHighlightColor", &Simple::getFrameHighlightColor,
                                   &Simple::setFrameHighlightColor),
            SimpleAttribute<Simple, float>("mouseRange", &Simple::getMouseRange, &Simple::setMouseRange),
            SimpleAttribute<Simple, bool>("showOnHover", &Simple::getShowOnHover, &Simple::setShowOnHover),
            SimpleAttribute<Simple, int32_t>("stepRange", &Simple::getStepRange, &Simple::setStepRange)},
        [](const VellViewInputs& in) { return new Simple(in.rect, in.listener); }));
    using Draggable = DraggableParamDisplay;
    // Takes the tag as well as the listener, unlike the two displays above, whose constructors are
    // given only the listener.
    creators.push_back(std::make_unique<VellViewCreator<Draggable>>(
        "DraggableParamDisplay", "VellParamDisplay",
        std::vector{SimpleAttribute<Draggable, bool>("drawCorners", &Draggable::getDrawCorners,
                                                     &Draggable::setDrawCorners),
                    SimpleAttribute<Draggable, int32_t>("stepRange", &Draggable::getStepRange,
                                                        &Draggable::setStepRange)},
        [](const VellViewInputs& in) { return new Draggable(in.rect, in.listener, in.tag); }));
    // The two flags, and whatever CKnob offers, arrive through VellKnob, so stepRange is all that
    // has to be listed.
    creators.push_back(std::make_unique<VellViewCreator<VectorKnob>>(
        "VectorKnob", "VellKnob",
        std::vector{SimpleAttribute<VectorKnob, int32_t>("stepRange", &VectorKnob::getStepRange,
                                                         &VectorKnob::setStepRange)},
        [](const VellViewInputs& in) { return new VectorKnob(in.rect, in.listener, in.tag); }));
    // Although it is a slider, it is registered over VellKnob, so it takes a knob's attributes and
    // the two flags, and not those of CSlider. Apart from fillColor, the records added here are
    // bools.
    creators.push_back(std::make_unique<VellViewCreator<VectorSlider>>(
        "VectorSlider", "VellKnob",
        std::vector{SimpleAttribute<VectorSlider, bool>("biPolar", &VectorSlider::getBiPolar,
                                                        &VectorSlider::setBiPolar),
                    ColorAttribute<VectorSlider>("fillColor", &VectorSlider::getFillColor,
                                                 &VectorSlider::setFillColor),
                    SimpleAttribute<VectorSlider, bool>("vertical", &VectorSlider::getVertical,
                                                        &VectorSlider::setVertical),
                    SimpleAttribute<VectorSlider, bool>("drawHandle", &VectorSlider::getDrawHandle,
                                                        &VectorSlider::setDrawHandle),
                    SimpleAttribute<VectorSlider, bool>("centerDetentSticky",
                                                        &VectorSlider::getCenterDetentSticky,
                                                        &VectorSlider::setCenterDetentSticky),
                    SimpleAttribute<VectorSlider, bool>("dontDrawDefaultValue",
                                                        &VectorSlider::getDontDrawDefaultValue,
                                                        &VectorSlider::setDontDrawDefaultValue)},
        [](const VellViewInputs& in) { return new VectorSlider(in.rect, in.listener, in.tag); }));
    // The two flags come from VellVerticalSwitch, which is entered in controlCreators.
    creators.push_back(std::make_unique<VellViewCreator<TextVerticalSwitch>>(
        "TextVerticalSwitch", "VellVerticalSwitch", noAttributes<TextVerticalSwitch>(),
        [](const VellViewInputs& in) { return new TextVerticalSwitch(in.rect, in.listener, in.tag); }));
    // The end of a chain of four names: PitchBender, CFracAnimKnob, VellAnimKnob, CAnimKnob. The
    // flags enter at VellAnimKnob, so taking either of the middle entries out would cut
    // PitchBender off from them.
    creators.push_back(std::make_unique<VellViewCreator<PitchBender>>(
        "PitchBender", "CFracAnimKnob", noAttributes<PitchBender>(),
        [](const VellViewInputs& in) { return new PitchBender(in.rect, in.listener, in.tag); }));
    // Adds one bitmap to VellKickButton, from which it also takes the two flags.
    creators.push_back(std::make_unique<VellViewCreator<DragExportButton>>(
        "DragExportButton", "VellKickButton",
        std::vector{BitmapAttribute<DragExportButton>("activeBitmap", &DragExportButton::getActiveBitmap,
                                                      &DragExportButton::setActiveBitmap)},
        [](const VellViewInputs& in) { return new DragExportButton(in.rect, in.listener, in.tag); }));
    return creators;
}

// The own controls.
std::vector<std::unique_ptr<VellViewCreatorBase>> controlCreators()
{
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    // VectorKnob and VectorSlider name this class as their base, so an attribute added here
    // becomes settable on both of them too.
    creators.push_back(std::make_unique<VellViewCreator<VellKnob>>(
        "VellKnob", "CKnob", controlFlags<VellKnob>(),
        [](const VellViewInputs& in) { return new VellKnob(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<VellHorizontalSwitch>>(
        "VellHorizontalSwitch", "CHorizontalSwitch", controlFlags<VellHorizontalSwitch>(),
        [](const VellViewInputs& in) { return new VellHorizontalSwitch(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<VellVerticalSwitch>>(
        "VellVerticalSwitch", "CVerticalSwitch", controlFlags<VellVerticalSwitch>(),
        [](const VellViewInputs& in) { return new VellVerticalSwitch(in.rect, in.listener, in.tag); }));
    // With the two flags in front, this table has three records. MidiOutputDisplay,
    // ScalarCurveDisplay and COneShotRockerSwitch name this class as their base and share all
    // three.
    creators.push_back(std::make_unique<VellViewCreator<VellRockerSwitch>>(
        "VellRockerSwitch", "CRockerSwitch",
        withControlFlags<VellRockerSwitch>({SimpleAttribute<VellRockerSwitch, bool>(
            "vertical", &VellRockerSwitch::isVertical, &VellRockerSwitch::setVertical)}),
        [](const VellViewInputs& in) { return new VellRockerSwitch(in.rect, in.listener, in.tag); }));
    // Four records in all: the two flags, then clickValue and toggleValue. Both values are floats,
    // as a control's value is in this toolkit.
    creators.push_back(std::make_unique<VellViewCreator<VellRadioButton>>(
        "VellRadioButton", "COnOffButton",
        withControlFlags<VellRadioButton>(
            {SimpleAttribute<VellRadioButton, float>("clickValue", &VellRadioButton::getClickValue,
                                                     &VellRadioButton::setClickValue),
             SimpleAttribute<VellRadioButton, float>("toggleValue", &VellRadioButton::getToggleValue,
                                                     &VellRadioButton::setToggleValue)}),
        [](const VellViewInputs& in) { return new VellRadioButton(in.rect, in.listener, in.tag); }));
    // These three records also reach VellAdvancedOptionMenu, which names this class as its base
    // and therefore does not repeat them.
    creators.push_back(std::make_unique<VellViewCreator<VellOptionMenu>>(
        "VellOptionMenu", "COptionMenu",
        withControlFlags<VellOptionMenu>({SimpleAttribute<VellOptionMenu, bool>(
            "multipleCheckStyle", &VellOptionMenu::getMultipleCheckStyle,
            &VellOptionMenu::setMultipleCheckStyle)}),
        [](const VellViewInputs& in) { return new VellOptionMenu(in.rect, in.listener, in.tag); }));
    // The last constructor argument is fixed to false, and no attribute in this table changes it.
    // Code that needs the other setting has to construct the knob itself.
    creators.push_back(std::make_unique<VellViewCreator<VellAnimKnob>>(
        "VellAnimKnob", "CAnimKnob", controlFlags<VellAnimKnob>(),
        [](const VellViewInputs& in) { return new VellAnimKnob(in.rect, in.listener, in.tag, false); }));
    creators.push_back(std::make_unique<VellViewCreator<VellVerticalSlider>>(
        "VellVerticalSlider", "CSlider", controlFlags<VellVerticalSlider>(),
        [](const VellViewInputs& in) { return new VellVerticalSlider(in.rect, in.listener, in.tag); }));
    // It stands on CSlider, as VellVerticalSlider does, but is also marked NeededToBuild. The lint
    // therefore reports a VellFader that has no sub-controller on its own node or above it, and
    // stays silent about a VellVerticalSlider in the same place.
    creators.push_back(std::make_unique<VellViewCreator<VellFader>>(
        "VellFader", "CSlider", controlFlags<VellFader>(),
        [](const VellViewInputs& in) { return new VellFader(in.rect, in.listener, in.tag); },
        Listener::NeededToBuild));
    // The base is the toolkit's general CControl, which has no scroll bar colours, so the three
    // colours are listed here. Their accessors are members of CScrollbar and are usable because
    // VellScrollbar derives from it. With the two flags the table has five records.
    creators.push_back(std::make_unique<VellViewCreator<VellScrollbar>>(
        "VellScrollbar", "CControl",
        withControlFlags<VellScrollbar>(
            {ColorAttribute<VellScrollbar>("draw-background-color", &CScrollbar::getBackgroundColor,
                                           &CScrollbar::setBackgroundColor),
             ColorAttribute<VellScrollbar>("draw-frame-color", &CScrollbar::getFrameColor,
                                           &CScrollbar::setFrameColor),
             ColorAttribute<VellScrollbar>("draw-scroller-color", &CScrollbar::getScrollerColor,
                                           &CScrollbar::setScrollerColor)}),
        [](const VellViewInputs& in) { return new VellScrollbar(in.rect, in.listener, in.tag); }));
    // A label is built from its rectangle alone, so it receives neither the page's listener nor
    // the tag through its constructor.
    creators.push_back(std::make_unique<VellViewCreator<VellTextLabel>>(
        "VellTextLabel", "CTextLabel", controlFlags<VellTextLabel>(),
        [](const VellViewInputs& in) { return new VellTextLabel(in.rect); }));
    // The four colours are added to what VellRockerSwitch offers, so vertical and the two flags
    // can be set on this display as well.
    creators.push_back(std::make_unique<VellViewCreator<MidiOutputDisplay>>(
        "MidiOutputDisplay", "VellRockerSwitch",
        std::vector{
            ColorAttribute<MidiOutputDisplay>("backgroundColor", &MidiOutputDisplay::getBackgroundColor,
                                              &MidiOutputDisplay::setBackgroundColor),
            ColorAttribute<MidiOutputDisplay>("noteActiveColor", &MidiOutputDisplay::getNoteActiveColor,
                                              &MidiOutputDisplay::setNoteActiveColor),
            ColorAttribute<MidiOutputDisplay>("noteColor", &MidiOutputDisplay::getNoteColor,
                                              &MidiOutputDisplay::setNoteColor),
            ColorAttribute<MidiOutputDisplay>("arpNoteColor", &MidiOutputDisplay::getArpNoteColor,
                                              &MidiOutputDisplay::setArpNoteColor)},
        [](const VellViewInputs& in) { return new MidiOutputDisplay(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<ScalarCurveDisplay>>(
        "ScalarCurveDisplay", "VellRockerSwitch", noAttributes<ScalarCurveDisplay>(),
        [](const VellViewInputs& in) { return new ScalarCurveDisplay(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<MidiActivityMeter>>(
        "MidiActivityMeter", "CView",
        std::vector{ColorAttribute<MidiActivityMeter>("color", &MidiActivityMeter::getColor,
                                                      &MidiActivityMeter::setColor)},
        [](const VellViewInputs& in) { return new MidiActivityMeter(in.rect); }));
    // Appended after the entries above, with the value controls last, so in the finished list a
    // base entered by one of these three functions stands ahead of the classes that name it:
    // VellAnimKnob, then CFracAnimKnob, then PitchBender.
    for (auto& creator : controlFamilyCreators())
        creators.push_back(std::move(creator));
    for (auto& creator : valueControlCreators())
        creators.push_back(std::move(creator));
    return creators;
}

// Views without a listener of their own.
std::vector<std::unique_ptr<VellViewCreatorBase>> displayCreators()
{
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    // The meter is built with a tag but without a listener, so the builder does not pass on the
    // page's listener.
    creators.push_back(std::make_unique<VellViewCreator<VellVuMeter>>(
        "VellVuMeter", "CControl",
        std::vector{
            BitmapAttribute<VellVuMeter>("offBitmap", &VellVuMeter::getOffBitmap, &VellVuMeter::setOffBitmap),
            SimpleAttribute<VellVuMeter, bool>("vertical", &VellVuMeter::isVertical,
                                               &VellVuMeter::setVertical),
            SimpleAttribute<VellVuMeter, float>("decreaseStep", &VellVuMeter::getDecreaseStep,
                                                &VellVuMeter::setDecreaseStep),
            SimpleAttribute<VellVuMeter, int32_t>("nbLed", &VellVuMeter::getNbLed, &VellVuMeter::setNbLed)},
        [](const VellViewInputs& in) { return new VellVuMeter(in.rect, in.tag); }));
    // The setter only stores the inset. A bar takes it over when it next reports a scroll, so
    // applying this attribute does not move a scroller by itself.
    creators.push_back(std::make_unique<VellViewCreator<NorvaScrollView>>(
        "NorvaScrollView", "CScrollView",
        std::vector{PointAttribute<NorvaScrollView>("scrollerInset", &NorvaScrollView::getScrollerInset,
                                                    &NorvaScrollView::setScrollerInset)},
        [](const VellViewInputs& in) { return new NorvaScrollView(in.rect); }));
    // Unlike the entries above, the list is given the page's listener. Its scrollerInset comes
    // from NorvaScrollView, which it names as its base.
    creators.push_back(std::make_unique<VellViewCreator<ListView>>(
        "ListView", "NorvaScrollView", noAttributes<ListView>(),
        [](const VellViewInputs& in) { return new ListView(in.rect, in.listener); }));
    // The wavetable editor's thumbnail strip takes its colours from the page that builds it.
    creators.push_back(std::make_unique<VellViewCreator<CScrollThumbContainer>>(
        "CScrollThumbContainer", "NorvaScrollView",
        std::vector{BitmapAttribute<CScrollThumbContainer>("addButtonBitmap",
                                                           &CScrollThumbContainer::getAddButtonBitmap,
                                                           &CScrollThumbContainer::setAddButtonBitmap),
                    FontAttribute<CScrollThumbContainer>("font", &CScrollThumbContainer::getFont,
                                                         &CScrollThumbContainer::setFont)},
        [](const VellViewInputs& in) {
            auto* strip = new CScrollThumbContainer(in.rect);
            // The constructor takes only the rectangle, so the listener has to be handed over
            // separately. Doing it before the strip is returned means that the colour source is in
            // place by the time the factory applies the bitmap and font attributes.
            strip->setColourSource(in.listener);
            return strip;
        }));
    // This one stands on the toolkit's CScrollView directly and not on NorvaScrollView, so
    // scrollerInset is not an attribute of it.
    creators.push_back(std::make_unique<VellViewCreator<VellScrollView>>(
        "VellScrollView", "CScrollView", std::vector<VellViewCreator<VellScrollView>::Attribute>{},
        [](const VellViewInputs& in) { return new VellScrollView(in.rect); }));
    return creators;
}

// The in-editor dialog panel and the page switch.
std::vector<std::unique_ptr<VellViewCreatorBase>> editorCreators()
{
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    creators.push_back(std::make_unique<VellViewCreator<RuskDialog>>(
        "RuskDialog", "CControl", std::vector<VellViewCreator<RuskDialog>::Attribute>{},
        [](const VellViewInputs& in) { return new RuskDialog(in.rect, in.listener, in.tag); }));
    // The page switch: its controller follows the switch parameter of the description's
    // controller in charge.
    creators.push_back(std::make_unique<VellViewCreator<VellUIViewSwitchContainer>>(
        "VellUIViewSwitchContainer", "UIViewSwitchContainer",
        std::vector<VellViewCreator<VellUIViewSwitchContainer>::Attribute>{}, [](const VellViewInputs& in) {
            auto* container = new VellUIViewSwitchContainer(in.rect);
            // Without a description the container is returned with no switch controller. The
            // controller in charge is asked for right here, while the view is being built, because
            // the answer depends on which part of the description is being worked on at that
            // moment.
            if (in.description)
                container->setController(new VellUIDescriptionViewSwitchController(
                    container, in.description, in.description->getCurrentController()));
            return container;
        }));
    // The voice panel's button row and bars.
    creators.push_back(std::make_unique<VellViewCreator<VoiceModButtons>>(
        "VoiceModButtons", "CControl",
        std::vector{
            ColorAttribute<VoiceModButtons>("fontColor", &VoiceModButtons::getFontColor,
                                            &VoiceModButtons::setFontColor),
            ColorAttribute<VoiceModButtons>("fontColorActive", &VoiceModButtons::getFontColorActive,
                                            &VoiceModButtons::setFontColorActive),
            ColorAttribute<VoiceModButtons>("fontColorDisabled", &VoiceModButtons::getFontColorDisabled,
                                            &VoiceModButtons::setFontColorDisabled),
            FontAttribute<VoiceModButtons>("font", &VoiceModButtons::getFont, &VoiceModButtons::setFont)},
        [](const VellViewInputs& in) {
            // As with LinkButton, the view is given the sub-controller behind the page's listener,
            // or null when there is no listener.
            return new VoiceModButtons(in.rect, subControllerOf(in.listener), in.tag);
        }));
    creators.push_back(std::make_unique<VellViewCreator<VoiceModDisplay>>(
        "VoiceModDisplay", "CControl",
        std::vector{SimpleAttribute<VoiceModDisplay, double>("lineWidth", &VoiceModDisplay::getLineWidth,
                                                             &VoiceModDisplay::setLineWidth)},
        [](const VellViewInputs& in) { return new VoiceModDisplay(in.rect, in.listener, in.tag); }));
    return creators;
}

// The creators live as long as the process: the factory keeps pointers to them.
std::vector<std::unique_ptr<VellViewCreatorBase>>& ownedCreators()
{
    // The vector is made with new and not deleted, so no destructor runs for it at exit. A plain
    // static vector would be destroyed during shutdown and leave the factory with dangling
    // pointers if it were asked for a view after that.
    static auto* creators = new std::vector<std::unique_ptr<VellViewCreatorBase>>;
    return *creators;
}

}  // namespace

// Gathers and registers the creators on the first call and returns the same list on every call.
// The list holds plain pointers; the creators belong to ownedCreators, so callers must not delete
// them.
const std::vector<const VellViewCreatorBase*>& norvaViewCreators()
{
    // A local static is initialised once, even when several threads get here together, so calling
    // this again does not register a class a second time.
    static const std::vector<const VellViewCreatorBase*> registered = [] {
        auto& owned = ownedCreators();
        // The returned vector is a temporary that the range-for keeps alive until the loop ends.
        // Moving each creator out leaves null pointers behind, which go away with it. The loops
        // below work the same way, and their order is the order of the returned list.
        for (auto& creator : plainViewCreators())
            owned.push_back(std::move(creator));
        // This set already contains those of controlFamilyCreators and valueControlCreators.
        // Adding loops for them here would enter and register their classes twice.
        for (auto& creator : controlCreators())
            owned.push_back(std::move(creator));
        for (auto& creator : displayCreators())
            owned.push_back(std::move(creator));
        for (auto& creator : lfoDisplayCreators())
            owned.push_back(std::move(creator));
        for (auto& creator : editorCreators())
            owned.push_back(std::move(creator));
        for (auto& creator : envelopeAndGraphCreators())
            owned.push_back(std::move(creator));
        for (auto& creator : presetBrowserCreators())
            owned.push_back(std::move(creator));
        for (auto& creator : pianoRollFrameCreators())
            owned.push_back(std::move(creator));
        for (auto& creator : pianoRollLaneCreators())
            owned.push_back(std::move(creator));
        for (auto& creator : pianoRollKeyboardCreators())
            owned.push_back(std::move(creator));
        for (auto& creator : sampleViewCreators())
            owned.push_back(std::move(creator));
        for (auto& creator : wavetableViewCreators())
            owned.push_back(std::move(creator));
        for (auto& creator : fxRackViewCreators())
            owned.push_back(std::move(creator));
        for (auto& creator : clipViewCreators())
            owned.push_back(std::move(creator));
        for (auto& creator : fxGraphViewCreators())
            owned.push_back(std::move(creator));
        for (auto& creator : multiSampleViewCreators())
            owned.push_back(std::move(creator));
        for (auto& creator : granularViewCreators())
            owned.push_back(std::move(creator));
        // A new function that returns creators needs a loop of its own among these. Without one
        // its classes still compile, but the factory is not told of them and a description cannot
        // build them.
        for (auto& creator : keyboardViewCreators())
            owned.push_back(std::move(creator));
        // Registration waits until the store is complete. The raw pointers stay valid in any case,
        // because growing the store moves the unique_ptrs and not the creators they point to.
        std::vector<const VellViewCreatorBase*> list;
        for (const auto& creator : owned) {
            // The factory is given the creator inside the store and not a copy, so the move into
            // the store has to come before this call.
            UIViewFactory::registerViewCreator(*creator);
            list.push_back(creator.get());
        }
        return list;
    }();
    return registered;
}

void registerNorvaViewCreators()
{
    // The returned list is ignored; the call is made for the registration that its first run
    // performs.
    norvaViewCreators();
}

namespace {

// Checks one node and everything below it, and adds a line to problems for each view that needs a
// listener without a sub-controller on its node or above it. For a child called view with the
// class VellFader in the template Main, the line ends in "at templates/Main/view". The className
// argument is the fallback for a node without a class attribute, and templateStack holds the names
// of the templates being walked.
void lintListeners(const UIDescription& description, const UINode& node, const std::string& className,
                   bool underSubController, const std::string& path, std::vector<std::string>& problems,
                   std::vector<std::string>& templateStack)
{
    const auto& attributes = node.getAttributes();
    // A sub-controller on the node itself counts for that node too. The flag is passed by value,
    // so it holds for the children but does not leak to the node's siblings.
    underSubController = underSubController || attributes.hasAttribute("sub-controller");
    // A node that refers to a template is replaced by that template's root, and nothing else of
    // the node is examined. The state of the flag goes along, so a template placed under a
    // sub-controller is judged as being under it.
    if (const auto* name = attributes.getAttributeValue("template")) {
        const auto* inner = description.getTemplate(*name);
        // An unknown template name is passed over without a report. A name already on the stack
        // means that the template contains itself: with A holding B and B holding A, the stack is
        // A, B when A turns up again, and the walk stops there and does not recurse for ever.
        if (!inner || std::find(templateStack.begin(), templateStack.end(), *name) != templateStack.end())
            return;
        templateStack.push_back(*name);
        lintListeners(description, *inner, {}, underSubController, path, problems, templateStack);
        // Taking the name off again lets the same template be walked at its next use. Two sibling
        // uses are thus both checked, each with its own path and its own sub-controller state.
        templateStack.pop_back();
        return;
    }
    // The class attribute decides; a node without one is looked up under the name handed in by its
    // parent.
    const auto* classValue = attributes.getAttributeValue("class");
    const std::string viewClass = classValue ? *classValue : className;
    // The cast gives null for a class the factory does not know and for the toolkit's own
    // creators, which do not derive from VellViewCreatorBase. Such nodes cannot be reported
    // themselves, but their children are still visited below.
    const auto* creator = dynamic_cast<const VellViewCreatorBase*>(UIViewFactory::getViewCreator(viewClass));
    if (creator && creator->needsListenerToBuild() && !underSubController)
        problems.push_back(viewClass +
                           " needs a page controller but stands outside every sub-controller at " + path);
    // The path grows by one node name per level, so siblings with the same name share a path in
    // the report.
    for (const auto& child : node.getChildren())
        lintListeners(description, *child, child->getName(), underSubController,
                      path + "/" + child->getName(), problems, templateStack);
}

}  // namespace

// Returns one message per finding, in the order of the walk, and an empty list when there is
// nothing to report. Views are only looked up by class name here; none is built.
std::vector<std::string> lintNorvaViewListeners(const UIDescription& description)
{
    // The walk finds creators through the factory. Before registration these classes would be
    // unknown to it, and the result would be empty whatever the description holds.
    registerNorvaViewCreators();
    std::vector<std::string> problems;
    for (const auto& name : description.getTemplateNames()) {
        // The stack starts with the template's own name, so a reference back to it from inside is
        // caught at the first return.
        std::vector<std::string> stack{name};
        // Each template is walked as a root with no sub-controller assumed above it, in addition
        // to the walks that reach it through references. The dereference relies on the name coming
        // from this same description.
        lintListeners(description, *description.getTemplate(name), {}, false, "templates/" + name, problems,
                      stack);
    }
    return problems;
}
