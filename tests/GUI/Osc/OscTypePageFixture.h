// A type page of oscillator A under its module page, on a controller connected to a running
// processor, with a scratch folder for the suite's files: the suite starts and stops the processor
// and the folder, each test builds its page's template and switches the oscillator's type.
#pragma once

#include "tests/GUI/Osc/OscTypePageSupport.h"
#include "tests/GUI/Osc/PageMessageForwarder.h"
#include "tests/GUI/PageFixture.h"

#include "sdk/vst3/hostprocessdata.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Osc/OscController.h"
#include "support/ScratchDir.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace osc_test {

struct OscTypePageFixture : page_test::PageFixture
{
    // The processor runs 64-sample blocks at 44.1 kHz; the folder takes the suite's files.
    static void startSuite(const char* folderPrefix)
    {
        startProcessor();
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 64, 44100.0};
        suiteProcessor->dsp->setupProcessing(setup);
        suiteProcessor->dsp->setActive(true);
        suiteProcessor->dsp->setProcessing(true);
        folder = new std::filesystem::path(testsupport::scratchDir(folderPrefix));
        std::filesystem::create_directories(*folder);
    }
    static void stopSuite()
    {
        std::filesystem::remove_all(*folder);
        delete folder;
        folder = nullptr;
        suiteProcessor->dsp->setProcessing(false);
        suiteProcessor->dsp->setActive(false);
        stopProcessor();
    }
    // Runs a shell command in the folder; whether it succeeded.
    static bool runInFolder(const std::string& command)
    {
        return std::system(("cd '" + folder->string() + "' && " + command + " 2>/dev/null").c_str()) == 0;
    }

    // The template "Page": oscillator A's module page around the type page, whose content menu
    // (tag "Content") comes first and the views after it.
    static vgui::UIViewNode typePageTemplate(const char* subController, std::vector<vgui::UIViewNode> views)
    {
        vgui::UIViewNode page = vgui::view("CViewContainer")
                                    .size(400, 300)
                                    .sub(subController)
                                    .add(vgui::view("VellAdvancedOptionMenu")
                                             .at(0, 0)
                                             .size(120, 16)
                                             .attr("control-tag", "Content"));
        for (auto& node : views)
            page.add(std::move(node));
        return vgui::view("CViewContainer").size(400, 300).sub("OscController0").add(std::move(page));
    }

    ~OscTypePageFixture()
    {
        processor.controller().initModule("Oscillator", 0);
        poll();
        undo().clear();
    }

    // Builds the template "Page" (holding "OscController0") and switches oscillator A to the type;
    // the processor takes it in a block.
    void buildOscPage(const vgui::UIDescriptionBuilder& builder, int32_t type)
    {
        processor.controller().initModule("Oscillator", 0);
        poll();
        build(builder, [this](std::string_view, vgui::IController* parent) -> vgui::IController* {
            osc = new OscController(parent, &processor.controller(), &description, &harness.runLoop(), 0);
            page = osc;
            return osc;
        });
        osc->setParamPlainValue(OscController::kParamType, type);
        process();
        poll();
        forwarder = std::make_unique<PageMessageForwarder>(processor.controller(), osc);
    }
    // Loads a file of the folder into oscillator A as the type's content.
    void loadContent(int32_t type, const char* name)
    {
        const std::string path = (*folder / name).string();
        processor.controller().messageSender().sendLoadTable(type, 0, path.c_str(), 0, false, false, true,
                                                             true, 0);
        poll();
    }

    UndoManager& undo() { return processor.controller().getUndoManager(); }
    void poll()
    {
        processor.controller().messageSender().sendPollForMessages();
        processor.idleLoop->fire();
    }
    void process(int32_t blocks = 1)
    {
        for (int32_t i = 0; i < blocks; ++i) {
            block.beginBlock(64);
            processor.dsp->process(block.data());
        }
    }
    // The first control of the tag in the page that the filter does not pass over.
    vgui::CControl* control(int32_t tag, const std::function<bool(vgui::CView*)>& skip = nullptr,
                            vgui::CViewContainer* in = nullptr)
    {
        vgui::CControl* found = nullptr;
        (in ? in : root)->forEachChild([&](vgui::CView* child) {
            if (found)
                return;
            if (auto* c = dynamic_cast<vgui::CControl*>(child);
                c && c->getTag() == tag && !(skip && skip(child)))
                found = c;
            else if (auto* inner = child->asViewContainer())
                found = control(tag, skip, inner);
        });
        return found;
    }

    static inline std::filesystem::path* folder = nullptr;
    vst3::HostProcessData block{std::vector<vst3::int32>{}, std::vector<vst3::int32>{2}, 64};
    OscController* osc = nullptr;
    std::unique_ptr<PageMessageForwarder> forwarder;
};

}  // namespace osc_test
