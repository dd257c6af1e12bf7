/*
 * Fills in the version label of the about page and closes the page by setting a plain parameter
 * back to 0. verifyView picks out the two labelled views as the page is built, and valueChanged
 * then reacts to the close control alone. Both hand their call on to the base class.
 */
#include "source/GUI/Pages/SplashController.h"

#include "sdk/gui/controls/CParamDisplay.h"
#include "source/Core/ProductInfo.h"
#include "source/GUI/Pages/PageParams.h"
#include "source/GUI/Views/VellControlBase.h"

#include <cmath>

using namespace vgui;

SplashController::SplashController(IController* parent, INorvaController* controller,
                                   const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop)
{}

std::string SplashController::versionText()
{
    return std::string("Version ") + product::kVersion;
}

CView* SplashController::verifyView(CView* view, const UIAttributes& attributes,
                                    const UIDescription* description)
{
    const std::string& label = getViewLabel(attributes);
    if (label == "Close")
        registerView(view, closeButton_);
    // Type and label must both match, so a view labelled Version that is not a CTextLabel keeps
    // its own text.
    if (auto* text = dynamic_cast<CTextLabel*>(view); text && label == "Version")
        text->setText(versionText());
    return NorvaSubController::verifyView(view, attributes, description);
}

void SplashController::valueChanged(CControl* control)
{
    // The page closes when the press on it ends.
    if (control == closeButton_ && control->getValue() == 0.f)
        page_params::setEditorPlain(controller_, layout::kShowAboutID, 0.0);
    NorvaSubController::valueChanged(control);
}
