// The pole-zero editor's private state, shared by the sources of the editor's page.
#pragma once

#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/views/CView.h"
#include "source/DSP/Filters/VellFilterPZ.h"
#include "source/GUI/FX/PZEditorController.h"
#include "source/GUI/Views/FloatingPanelDrag.h"
#include "source/GUI/Views/VellTextLabel.h"

#include <array>
#include <set>
#include <vector>

namespace pz_editor {
inline constexpr int32_t kNumSets = VellFilterPZData::kNumSets;
}  // namespace pz_editor

struct PZEditorController::Impl : public vgui::IViewEventListener
{
    explicit Impl(PZEditorController& owner) : owner(owner)
    {
        panelDrag.inset = kPanelInset;
        for (int32_t k = 0; k < pz_editor::kNumSets; ++k)
            model.attachSource(&sets[static_cast<size_t>(k)], k);
        model.setSampleRate(kModelRate);
    }
    ~Impl() override
    {
        if (titleLabel)
            titleLabel->unregisterViewEventListener(this);
    }
    void viewOnEvent(vgui::CView* view, vgui::Event& event) override
    {
        panelDrag.handleViewEvent(view, event, panel ? panel->asViewContainer() : nullptr);
    }

    PZEditorController& owner;
    bool responseDirty = true;
    std::set<vst3::ParamID> openParamIDs;
    int32_t activeOpenParamID = -1;
    const char* moduleType = nullptr;
    int32_t moduleIndex = -1;
    VellFilterPZ model;
    PZSets sets{};
    // Which sets the processor answered since the editor opened on its filter.
    std::array<bool, pz_editor::kNumSets> fresh{};
    VellFilterPZData editSnapshot;
    // A graph or gain edit began on fresh sets (only such an edit becomes a step).
    bool editOpen = false;
    filter_response::SpectrumHistory spectrumHistory;
    std::vector<float> curve;
    FloatingPanelDrag panelDrag;
    vgui::CView* panel = nullptr;
    VellTextLabel* titleLabel = nullptr;
    PZEditorGraph* graph = nullptr;
    vgui::COptionMenu* presetMenu = nullptr;
};
