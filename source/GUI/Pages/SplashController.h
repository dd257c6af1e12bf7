#pragma once

#include "source/GUI/NorvaSubController.h"
#include "source/GUI/Pages/LayoutParams.h"

#include <cstdint>
#include <string>

// The about page that covers the whole editor: any click on it closes it when released.
class SplashController : public NorvaSubController
{
public:
    SplashController(vgui::IController* parent, INorvaController* controller,
                     const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    void valueChanged(vgui::CControl* control) override;
    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;

    // "Version " and the product's version.
    static std::string versionText();

private:
    vgui::CControl* closeButton_ = nullptr;
};
