#pragma once

#include "source/GUI/NorvaSubController.h"

class NorvaEditor;

// The logo button's menu of window sizes and skins, built anew each time it opens: the default
// size, the skins with the choice of a default skin, the zoom percentages and the choice of a
// default zoom. A size is applied through the editor's zoom parameter, which the editor follows.
class LogoMenuController : public NorvaSubController
{
public:
    static constexpr int32_t kZoomTag = 459000001;
    static constexpr int32_t kZoomPercents[] = {50,  75,  90,  100, 110, 125, 133,
                                                150, 175, 200, 250, 300, 350, 400};

    LogoMenuController(vgui::IController* parent, INorvaController* controller,
                       const vgui::UIDescription* description, vgui::IRunLoopService* runLoop);

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override;
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override;
    void setZoomPercent(int32_t percent);
    // The zoom as a whole percentage (0 without the zoom parameter).
    int32_t currentZoomPercent();

private:
    NorvaEditor* editor() const;
    void addSkinMenu(vgui::COptionMenu* menu);
};
