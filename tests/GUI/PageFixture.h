// A page of own controls built from a description into an offscreen frame, bound through a
// product page controller to the parameters of a controller connected to a processor; the host
// side of every edit is recorded.
#pragma once

#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/GUI/NorvaSubController.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/Controller/IDialogNotifier.h"
#include "tests/Controller/ConnectedProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace page_test {

// Keeps the dialogs a controller shows: their titles, and each as "title: message".
struct AlertLog : IDialogPresenter
{
    void showDialog(DialogRequest request) override
    {
        titles.push_back(request.title);
        shown.push_back(request.title + ": " + request.message);
        requests.push_back(std::move(request));
    }
    bool isShowingDialog() const override { return false; }
    void clear()
    {
        titles.clear();
        shown.clear();
        requests.clear();
    }
    std::vector<std::string> titles;
    std::vector<std::string> shown;
    // The requests themselves, so that a test can answer them.
    std::vector<DialogRequest> requests;
};

// Makes the page controllers by name; everything else is left to the toolkit's defaults.
class EditorController : public vgui::IController
{
public:
    using Factory = std::function<vgui::IController*(std::string_view name, vgui::IController* parent)>;
    explicit EditorController(Factory factory) : factory_(std::move(factory)) {}

    void valueChanged(vgui::CControl*) override {}
    vgui::IController* createSubController(std::string_view name, const vgui::UIDescription*) override
    {
        return factory_(name, this);
    }

private:
    Factory factory_;
};

// The processor and controller are made once per test suite (starting a processor is the slow
// part); each test sets the values it reads.
struct PageFixture
{
    static void startProcessor() { suiteProcessor = new ConnectedProcessor; }
    static void stopProcessor()
    {
        delete suiteProcessor;
        suiteProcessor = nullptr;
    }

    // Global parameter indices used as tags: the host sees the edits of all but Oversampling and
    // Voice Priority, which go to the processor alone.
    static constexpr int32_t kVolumeTag = 0;
    static constexpr int32_t kPortaCurveTag = 4;
    static constexpr int32_t kMonoTag = 10;
    static constexpr int32_t kSwingDivTag = 15;
    static constexpr int32_t kTransposeTag = 16;
    static constexpr int32_t kOversamplingTag = 22;
    static constexpr int32_t kVoicePriorityTag = 33;

    PageFixture() { registerNorvaViewCreators(); }
    ~PageFixture()
    {
        if (root)
            harness.frame().removeView(root, true);
    }

    // Builds the template "Page" of the builder's text under a page controller the factory makes.
    vgui::CViewContainer* build(const vgui::UIDescriptionBuilder& builder, EditorController::Factory factory)
    {
        description.parse(builder.write());
        EXPECT_TRUE(description.isParsed()) << description.getParseError();
        editor = std::make_unique<EditorController>(std::move(factory));
        auto* view = description.createView("Page", editor.get());
        EXPECT_NE(view, nullptr) << description.getCreateError();
        root = view ? view->asViewContainer() : nullptr;
        if (root)
            harness.add(root);
        return root;
    }

    // Builds the template "Page" under a page controller of class Page made for the name.
    template <class Page>
    Page* buildPage(const vgui::UIDescriptionBuilder& builder, std::string_view pageName)
    {
        Page* made = nullptr;
        build(
            builder,
            [this, &made, pageName](std::string_view name, vgui::IController* parent) -> vgui::IController* {
                if (name != pageName)
                    return nullptr;
                made = new Page(parent, &processor.controller(), &description, &harness.runLoop());
                page = made;
                return made;
            });
        return made;
    }

    // A page on the "Global" module.
    vgui::CViewContainer* buildGlobalPage(vgui::UIViewNode content)
    {
        vgui::UIDescriptionBuilder builder;
        tags(builder).tpl("Page", std::move(content));
        return build(builder, [this](std::string_view, vgui::IController* parent) {
            page = new NorvaSubController(parent, &processor.controller(), &description, &harness.runLoop());
            return page;
        });
    }

    static vgui::UIDescriptionBuilder& tags(vgui::UIDescriptionBuilder& builder)
    {
        return builder.tag("Volume", kVolumeTag)
            .tag("PortaCurve", kPortaCurveTag)
            .tag("Mono", kMonoTag)
            .tag("SwingDiv", kSwingDivTag)
            .tag("Transpose", kTransposeTag)
            .tag("Oversampling", kOversamplingTag)
            .tag("VoicePriority", kVoicePriorityTag);
    }

    template <class T>
    T* viewAt(int index)
    {
        return dynamic_cast<T*>(root->getView(index));
    }

    vst3::ParamID idOf(int32_t tag) { return page->getParamIdForTag(tag); }
    // Sets a parameter of the controller by its id and plain value (no host edit).
    void setPlainOfId(vst3::ParamID id, double plain)
    {
        vst3::Parameter* parameter = processor.controller().getParameterObject(id);
        ASSERT_NE(parameter, nullptr) << id;
        processor.controller().setParamNormalized(id, parameter->toNormalized(plain));
    }
    vst3::Parameter* parameterOf(int32_t tag) { return processor.controller().getParameterObject(idOf(tag)); }
    void setNormalized(int32_t tag, double value)
    {
        processor.controller().setParamNormalized(idOf(tag), value);
    }

    // The host calls about one parameter, in order.
    std::vector<testsupport::HandlerCall> callsFor(vst3::ParamID id) const
    {
        std::vector<testsupport::HandlerCall> calls;
        for (const auto& call : processor.fixture.handler->calls)
            if ((call.what == "begin" || call.what == "perform" || call.what == "end") && call.id == id)
                calls.push_back(call);
        return calls;
    }
    // The kinds of those calls with the performs' values ("begin perform:0.5 end").
    std::string gesture(vst3::ParamID id) const
    {
        std::string text;
        for (const auto& call : callsFor(id)) {
            if (!text.empty())
                text += ' ';
            text += call.what;
            if (call.what == "perform") {
                char value[32];
                std::snprintf(value, sizeof(value), ":%g", call.value);
                text += value;
            }
        }
        return text;
    }
    void clearCalls() { processor.fixture.handler->calls.clear(); }

    static inline ConnectedProcessor* suiteProcessor = nullptr;
    ConnectedProcessor& processor = *suiteProcessor;
    vgui::testing::FrameHarness harness{{400., 300.}};
    vgui::UIDescription description;
    std::unique_ptr<EditorController> editor;
    vgui::CViewContainer* root = nullptr;
    NorvaSubController* page = nullptr;
};

}  // namespace page_test
