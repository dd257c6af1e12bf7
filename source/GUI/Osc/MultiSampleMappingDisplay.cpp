/*
 * Turns an instrument's regions into rectangles on a key and velocity grid and paints them, with
 * one picked out and named. setRegions clamps the ranges and copies the file names once; draw then
 * scales the stored cells to the current view through cellRect and uses the region pointers as
 * mere identities. setRegions clears highlightedRegion, so the page has to set it afterwards and
 * call invalid itself.
 */
#include "source/GUI/Osc/MultiSampleMappingDisplay.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "source/Core/Files/PathText.h"
#include "source/GUI/PresetBrowser/PresetChips.h"
#include "source/Modules/Samples/SfzRegion.h"
#include "source/Modules/Samples/SfzSample.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

MultiSampleMappingDisplay::MultiSampleMappingDisplay(const CRect& size, IVellControlListener* listener,
                                                     int32_t tag)
    : VellOnOffButton(size, listener, tag), font(makeBarlowSemiCondensedFont(11.))
{}

void MultiSampleMappingDisplay::setRegions(const std::vector<const libsfz::Region*>& regions)
{
    cells.clear();
    cells.reserve(regions.size());
    for (const auto* r : regions) {
        if (!r)
            continue;
        Cell cell;
        // Ends are exclusive and held to 127, and the max with the start keeps a reversed range
        // from running backwards. Keys 60 to 71 give x 60 to 72; velocities 64 to 127 give y 0 to
        // 64, since rows count down from the loudest. The 64-bit casts keep the + 1 from
        // overflowing on a huge key number.
        cell.x0 = std::max(r->lokey, 0);
        cell.x1 = std::max(cell.x0, double(std::min(int64_t(r->hikey) + 1, int64_t(127))));
        cell.y0 = std::max(127 - int64_t(r->hivel), int64_t(0));
        cell.y1 = std::max(cell.y0, double(std::min(128 - int64_t(r->lovel), int64_t(127))));
        cell.name = r->sample ? getFileName(r->sample->path, true) : std::string();
        cell.region = r;
        cells.push_back(std::move(cell));
    }
    // The old pointer may belong to an instrument that has been replaced.
    highlightedRegion = nullptr;
    invalid();
}

CRect MultiSampleMappingDisplay::cellRect(const Cell& cell) const
{
    const CRect v = getViewSize();
    const double sx = (v.getWidth() + 3.) / 128.;
    const double sy = (v.getHeight() - kNameStripHeight) / 128.;
    // The 1 taken off right and bottom leaves a gap between neighbours. At a width of 381 sx is 3,
    // so keys 60 to 71 span 180 to 215 and the next cell starts at 216.
    return CRect(v.left + std::round(cell.x0 * sx), v.top + std::round(cell.y0 * sy),
                 v.left + std::round(cell.x1 * sx - 1.), v.top + std::round(cell.y1 * sy - 1.));
}

void MultiSampleMappingDisplay::draw(CDrawContext* context)
{
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    const CRect v = getViewSize();
    const auto withAlpha = [](CColor colour, uint8_t alpha) {
        colour.alpha = alpha;
        return colour;
    };
    auto highlighted = context->createGraphicsPath();
    auto others = context->createGraphicsPath();
    for (const Cell& cell : cells) {
        const CRect rect = cellRect(cell);
        if (cell.region != highlightedRegion || !highlightedRegion) {
            others->addRect(rect);
            continue;
        }
        context->setFont(font);
        context->setFontColor(uiColour("_DarkPanelTextColor"));
        context->drawString(cell.name, CRect(v.left, v.bottom - 22., v.right, v.bottom), kCenterText, true);
        highlighted->addRect(rect);
        const double centre = (rect.left + rect.right) / 2.;
        auto gradient = CGradient::create({{0., withAlpha(uiColour("_2DWaveGradientBottom"), 80)},
                                           {1., withAlpha(uiColour("_2DWaveGradientTop"), 80)}});
        context->fillLinearGradient(*highlighted, *gradient, CPoint(centre, rect.top),
                                    CPoint(centre, rect.bottom));
        context->setFrameColor(uiColour("_2DWaveLine"));
        context->drawGraphicsPath(*highlighted, CDrawContext::kPathStroked);
    }
    if (!cells.empty()) {
        const CColor fill = uiColour("_OscMultisampleCellFill");
        // One gradient runs over the whole map, so a cell's strength depends on where it lies in
        // the map.
        auto gradient = CGradient::create({{0., withAlpha(fill, 26)}, {1., fill}});
        const double centre = v.left + v.getWidth() / 2.;
        context->fillLinearGradient(*others, *gradient, CPoint(centre, v.top),
                                    CPoint(centre, v.bottom - kNameStripHeight));
    }
    setDirty(false);
}

CMouseEventResult MultiSampleMappingDisplay::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    // Set outright instead of toggled, so a second click reports 1 as well.
    value = 1.f;
    valueChanged();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
