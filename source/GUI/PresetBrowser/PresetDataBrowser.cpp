/*
 * Sets the preset table's style and default font, and fits the scrollbar's wheel step to the
 * content whenever the layout is recalculated.
 */
#include "source/GUI/PresetBrowser/PresetDataBrowser.h"

#include "sdk/gui/controls/CScrollbar.h"

using namespace vgui;

PresetDataBrowser::PresetDataBrowser(const CRect& size)
    : CDataBrowser(size, nullptr, kDrawRowLines | kDrawColumnLines | kDrawHeader | kMultiSelectionStyle),
      font_(makeOwned<CFontDesc>("Nunito", 12.))
{
    if (CScrollbar* bar = getVerticalScrollbar())
        bar->setWheelInc(0.00005f);
}

void PresetDataBrowser::setFont(CFontDesc* font)
{
    if (font)
        font_ = shared(font);
}

void PresetDataBrowser::recalculateLayout(bool rememberSelection)
{
    CDataBrowser::recalculateLayout(rememberSelection);
    if (CScrollbar* bar = getVerticalScrollbar()) {
        // Needs the sizes the base class has just worked out. The step is a fraction of the hidden
        // height: 1200 hidden px give 60 / 1200 = 0.05, and with nothing hidden it is 0, which
        // also avoids a division by zero.
        const double hidden = getContainerSize().getHeight() - getVisibleClientRect().getHeight();
        bar->setWheelInc(hidden > 0. ? static_cast<float>(60. / hidden) : 0.f);
    }
}
