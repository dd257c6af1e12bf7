/*
 * Builds the list of view creators for the preset browser, one for each view class that can be
 * made from a description. Each entry pairs a class name and a base view name with the attributes
 * that can be read and written, and with a lambda that constructs the view from the inputs.
 */
#include "source/GUI/PresetBrowser/PresetBrowserViewCreators.h"

#include "source/GUI/PresetBrowser/MultiLineTextEdit.h"
#include "source/GUI/PresetBrowser/PresetDataBrowser.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/VellViewCreator.h"

using namespace vgui;

std::vector<std::unique_ptr<VellViewCreatorBase>> presetBrowserCreators()
{
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    // The vector's element type is deduced, so all the attribute helpers in this list must yield
    // one and the same type; an entry of another type would not compile.
    creators.push_back(std::make_unique<VellViewCreator<PresetDataBrowser>>(
        "PresetDataBrowser", "NorvaScrollView",
        std::vector{
            SimpleAttribute<PresetDataBrowser, double>("heightOfHeader", &PresetDataBrowser::getHeaderHeight,
                                                       &PresetDataBrowser::setHeaderHeight),
            SimpleAttribute<PresetDataBrowser, double>("heightOfRow",
                                                       &PresetDataBrowser::getRowHeightAttribute,
                                                       &PresetDataBrowser::setRowHeightAttribute),
            FontAttribute<PresetDataBrowser>("font", &PresetDataBrowser::getFont,
                                             &PresetDataBrowser::setFont),
            BitmapAttribute<PresetDataBrowser>("starBitmap", &PresetDataBrowser::getStarBitmap,
                                               &PresetDataBrowser::setStarBitmap),
            BitmapAttribute<PresetDataBrowser>("playButtonBitmap", &PresetDataBrowser::getPlayButtonBitmap,
                                               &PresetDataBrowser::setPlayButtonBitmap)},
        [](const VellViewInputs& in) { return new PresetDataBrowser(in.rect); }));
    // With no attributes there is nothing to deduce from, so the element type is spelled out.
    // Unlike the browser above, this view also needs a controller, derived from the listener, and
    // a tag at construction.
    creators.push_back(std::make_unique<VellViewCreator<MultiLineTextEdit>>(
        "MultiLineTextEdit", "CMultiLineTextLabel",
        std::vector<VellViewCreator<MultiLineTextEdit>::Attribute>{}, [](const VellViewInputs& in) {
            return new MultiLineTextEdit(in.rect, VellControlBase::subControllerOf(in.listener), in.tag);
        }));
    return creators;
}
