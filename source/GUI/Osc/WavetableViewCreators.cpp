/*
 * Builds the list of creators through which views can be made by name. Each entry joins a view
 * name, a second view name, the attributes with their getters and setters, and a function that
 * constructs the view from the rectangle, listener and tag it is given. The caller receives
 * ownership of the creators.
 */
#include "source/GUI/Osc/WavetableViewCreators.h"

#include "source/GUI/Osc/SpectrogramDisplay.h"
#include "source/GUI/Osc/WTDisplay2D.h"
#include "source/GUI/Osc/WTDisplay3D.h"
#include "source/GUI/Osc/WTPhaseEdit.h"
#include "source/GUI/Views/IVellControlListener.h"
#include "source/GUI/Views/VellViewCreator.h"

using namespace vgui;

std::vector<std::unique_ptr<VellViewCreatorBase>> wavetableViewCreators()
{
    // The entries are added one at a time because an initializer list would have to copy the
    // unique_ptrs.
    std::vector<std::unique_ptr<VellViewCreatorBase>> creators;
    creators.push_back(std::make_unique<VellViewCreator<WTDisplay2D>>(
        "WTDisplay2D", "CControl",
        std::vector{
            SimpleAttribute<WTDisplay2D, bool>("isTiny", &WTDisplay2D::getIsTiny, &WTDisplay2D::setIsTiny)},
        [](const VellViewInputs& in) { return new WTDisplay2D(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<WTDisplay3D>>(
        "WTDisplay3D", "CControl", std::vector<VellViewCreator<WTDisplay3D>::Attribute>{},
        [](const VellViewInputs& in) { return new WTDisplay3D(in.rect, in.listener, in.tag); }));
    creators.push_back(std::make_unique<VellViewCreator<WTPhaseEdit>>(
        "WTPhaseEdit", "CControl",
        std::vector{
            ColorAttribute<WTPhaseEdit>("centerColor", &WTPhaseEdit::getCenterColor,
                                        &WTPhaseEdit::setCenterColor),
            ColorAttribute<WTPhaseEdit>("sideColor", &WTPhaseEdit::getSideColor, &WTPhaseEdit::setSideColor),
            ColorAttribute<WTPhaseEdit>("rulerColor", &WTPhaseEdit::getRulerColor,
                                        &WTPhaseEdit::setRulerColor)},
        [](const VellViewInputs& in) {
            // This view takes the listener's sub-controller instead of the listener itself, and
            // gets a null pointer when there is no listener.
            return new WTPhaseEdit(in.rect, in.listener ? in.listener->getSubController() : nullptr, in.tag);
        }));
    creators.push_back(std::make_unique<VellViewCreator<XYSampleDisplay>>(
        "XYSampleDisplay", "SampleDisplay",
        std::vector{ColorAttribute<XYSampleDisplay>("xyColor", &XYSampleDisplay::getCursorColor,
                                                    &XYSampleDisplay::setCursorColor)},
        [](const VellViewInputs& in) { return new XYSampleDisplay(in.rect, in.listener, in.tag); }));
    // The second name refers to the entry added just before, not to CControl.
    creators.push_back(std::make_unique<VellViewCreator<SpectrogramDisplay>>(
        "SpectrogramDisplay", "XYSampleDisplay",
        std::vector<VellViewCreator<SpectrogramDisplay>::Attribute>{},
        [](const VellViewInputs& in) { return new SpectrogramDisplay(in.rect, in.listener, in.tag); }));
    return creators;
}
