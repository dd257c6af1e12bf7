// The preset list: a table with a header over rows, five columns, multiple selection, its look
// (row and header heights, font, star and play-button art) set by the description. Its contents
// and everything the user does with them go to its delegate, the preset list's data source.
#pragma once

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/views/CDataBrowser.h"

class PresetDataBrowser : public vgui::CDataBrowser
{
public:
    explicit PresetDataBrowser(const vgui::CRect& size);

    double getHeaderHeight() const { return headerHeight_; }
    void setHeaderHeight(double height) { headerHeight_ = height; }
    double getRowHeightAttribute() const { return rowHeight_; }
    void setRowHeightAttribute(double height) { rowHeight_ = height; }
    vgui::CFontDesc* getFont() const { return font_; }
    // Null keeps the font.
    void setFont(vgui::CFontDesc* font);
    vgui::CBitmap* getStarBitmap() const { return starBitmap_; }
    void setStarBitmap(vgui::CBitmap* bitmap) { starBitmap_ = vgui::shared(bitmap); }
    vgui::CBitmap* getPlayButtonBitmap() const { return playButtonBitmap_; }
    void setPlayButtonBitmap(vgui::CBitmap* bitmap) { playButtonBitmap_ = vgui::shared(bitmap); }

    // One wheel step scrolls 60 px.
    void recalculateLayout(bool rememberSelection = false) override;

private:
    double headerHeight_ = 24.;
    double rowHeight_ = 24.;
    vgui::SharedPointer<vgui::CFontDesc> font_;
    vgui::SharedPointer<vgui::CBitmap> starBitmap_;
    vgui::SharedPointer<vgui::CBitmap> playButtonBitmap_;
};
