/*
 * Builds the creators that let the two LFO displays be made by view name and have their attributes
 * read and set by text name. Each creator joins the view's name, the name of the view type it
 * extends, a list of attributes and a function that constructs the view from a rectangle, listener
 * and tag. The path display keeps its colours in public fields, so one template supplies the
 * reader and writer for each of them.
 */
#include "source/GUI/Views/LFOViewCreators.h"

#include "source/GUI/Views/LFODisplay.h"
#include "source/GUI/Views/LFOPathDisplay.h"
#include "source/GUI/Views/VellViewCreator.h"

using namespace vgui;

namespace {

// The field is a template argument, so neither lambda captures anything:
// pathColor<&LFOPathDisplay::lineColor>("lineColor") reads and writes view.lineColor directly.
// Nothing ties the text to the field, so the two must be kept in step by hand.
template <CColor LFOPathDisplay::*Member>
VellViewCreator<LFOPathDisplay>::Attribute pathColor(const char* name)
{
    return ColorAttribute<LFOPathDisplay>(
        name, [](const LFOPathDisplay& view) { return view.*Member; },
        [](LFOPathDisplay& view, CColor color) { view.*Member = color; });
}

}  // namespace

std::vector<std::unique_ptr<VellViewCreatorBase>> lfoDisplayCreators()
{
    // Filled with push_back because unique_ptr can't be copied out of an initializer list.
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    creators.push_back(std::make_unique<VellViewCreator<LFODisplay>>(
        "LFODisplay", "VellRockerSwitch",
        std::vector{ColorAttribute<LFODisplay>("smoothLineColor", &LFODisplay::getSmoothLineColor,
                                               &LFODisplay::setSmoothLineColor)},
        [](const VellViewInputs& in) { return new LFODisplay(in.rect, in.listener, in.tag); }));
    // std::vector deduces its element type from this list, so the bitmap attribute and the colour
    // attributes must all have the same type.
    creators.push_back(std::make_unique<VellViewCreator<LFOPathDisplay>>(
        "LFOPathDisplay", "CControl",
        std::vector{BitmapAttribute<LFOPathDisplay>("playbackPosBitmap",
                                                    &LFOPathDisplay::getPlaybackPosBitmap,
                                                    &LFOPathDisplay::setPlaybackPosBitmap),
                    pathColor<&LFOPathDisplay::dragTargetFrameColor>("dragTargetFrameColor"),
                    pathColor<&LFOPathDisplay::gridlineMajorColor>("gridlineMajorColor"),
                    pathColor<&LFOPathDisplay::gridlineMinorColor>("gridlineMinorColor"),
                    pathColor<&LFOPathDisplay::lineColor>("lineColor"),
                    pathColor<&LFOPathDisplay::modulatorColor>("modulatorColor"),
                    pathColor<&LFOPathDisplay::pointColor>("pointColor"),
                    pathColor<&LFOPathDisplay::pointHoverBorderFillColor>("pointHoverBorderFillColor"),
                    pathColor<&LFOPathDisplay::selectionFillColor>("selectionFillColor"),
                    pathColor<&LFOPathDisplay::selectionFrameColor>("selectionFrameColor"),
                    pathColor<&LFOPathDisplay::startPositionColor>("startPositionColor"),
                    pathColor<&LFOPathDisplay::textColor>("textColor"),
                    pathColor<&LFOPathDisplay::textShadowColor>("textShadowColor")},
        [](const VellViewInputs& in) { return new LFOPathDisplay(in.rect, in.listener, in.tag); }));
    return creators;
}
