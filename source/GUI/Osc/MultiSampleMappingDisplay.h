#pragma once

#include "sdk/gui/draw/CFontDesc.h"
#include "source/GUI/Views/VellControl.h"

#include <string>
#include <vector>

namespace libsfz {
struct Region;
}

// The key and velocity map of the multisample page: one rectangle per region of the instrument,
// keys across (low at the left) and velocities upwards, the region a voice played last highlighted
// with its sample's file name below the map. A left click is told to the page as the value 1.
class MultiSampleMappingDisplay : public VellOnOffButton
{
public:
    // The strip under the map that holds the file name.
    static constexpr double kNameStripHeight = 20.;

    // One region on grids of 128 key columns and 128 velocity rows (row 0 is velocity 127).
    struct Cell
    {
        double x0 = 0., x1 = 0.;
        double y0 = 0., y1 = 0.;
        std::string name;
        const libsfz::Region* region = nullptr;
    };

    MultiSampleMappingDisplay(const vgui::CRect& size, IVellControlListener* listener, int32_t tag);

    // Rebuilds the cells from the regions (read only here), clears the highlight and redraws.
    void setRegions(const std::vector<const libsfz::Region*>& regions);
    const std::vector<Cell>& getCells() const { return cells; }
    // The rectangle a cell is drawn in.
    vgui::CRect cellRect(const Cell& cell) const;

    void draw(vgui::CDrawContext* context) override;
    vgui::CMouseEventResult onMouseDown(vgui::CPoint& where, const vgui::CButtonState& buttons) override;

    vgui::SharedPointer<vgui::CFontDesc> font;
    std::vector<Cell> cells;
    // Compared only, never read through.
    const libsfz::Region* highlightedRegion = nullptr;
};
