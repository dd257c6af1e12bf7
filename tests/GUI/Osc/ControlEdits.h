// Whether a control of an oscillator page edits the parameter its tag names on its page: the
// controller holds the control's value afterwards, and a parameter the host knows hears one begin,
// perform and end. The parameter is set back afterwards.
#pragma once

#include "tests/Controller/ConnectedProcessor.h"

#include "sdk/gui/controls/CButtons.h"
#include "sdk/gui/controls/CKnob.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/GUI/VellSubController.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/VellFader.h"
#include "source/Parameters/ParamIds.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace osc_test {

// The knobs, faders, switches and value displays below a container whose tags name parameters
// of their page (tags below 1000).
inline std::vector<vgui::CControl*> parameterControlsIn(vgui::CViewContainer* root)
{
    std::vector<vgui::CControl*> controls;
    std::function<void(vgui::CViewContainer*)> collect = [&](vgui::CViewContainer* container) {
        container->forEachChild([&](vgui::CView* view) {
            if (auto* inner = view->asViewContainer())
                collect(inner);
            auto* control = dynamic_cast<vgui::CControl*>(view);
            if (control && control->getTag() >= 0 && control->getTag() < 1000 &&
                (dynamic_cast<vgui::CKnobBase*>(view) || dynamic_cast<VellFader*>(view) ||
                 dynamic_cast<vgui::COnOffButton*>(view) || dynamic_cast<BitmapTextParamDisp*>(view)))
                controls.push_back(control);
        });
    };
    collect(root);
    return controls;
}

inline void expectControlEditsItsParameter(ConnectedProcessor& processor, vgui::CControl* control)
{
    auto* listener = dynamic_cast<VellSubController*>(control->getListener());
    ASSERT_NE(listener, nullptr) << control->getTag();
    const vst3::ParamID id = listener->getParamIdForTag(control->getTag());
    vst3::Parameter* parameter = processor.controller().getParameterObject(id);
    ASSERT_NE(parameter, nullptr) << control->getTag() << " " << id;
    SCOPED_TRACE(id);
    const double before = parameter->getNormalized();
    processor.fixture.handler->calls.clear();
    control->beginEdit();
    control->setValueNormalized(before < 0.5f ? 1.f : 0.f);
    control->valueChanged();
    control->endEdit();
    const double after = parameter->getNormalized();
    EXPECT_NE(after, before) << control->getTag();
    const int32_t steps = parameter->getInfo().stepCount;
    EXPECT_NEAR(after, control->getValueNormalized(), steps > 0 ? 0.5 / steps + 1e-6 : 1e-6);
    if (id < kPrivateParamOffset) {
        std::string kinds;
        for (const auto& call : processor.fixture.handler->calls)
            if (call.id == id)
                kinds += call.what + " ";
        EXPECT_EQ(kinds.substr(0, 6), "begin ") << control->getTag();
        EXPECT_EQ(kinds.size() >= 4 ? kinds.substr(kinds.size() - 4) : kinds, "end ");
    }
    processor.controller().setParamAndPerformEdit(id, before);
}

}  // namespace osc_test
