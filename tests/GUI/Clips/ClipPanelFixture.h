// What the clip player and arpeggiator panel tests share: an editor whose pages run on the
// harness's clock, a description of both panels, a content folder the file lists scan, a view
// found by tag, a button press and the menu entries by title.
#pragma once

#include "resources/uidesc/ArpPageTemplates.h"
#include "resources/uidesc/ClipPlayerPageTemplates.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Core/Prefs.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Editor/NorvaUIDescription.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "tests/Controller/ConnectedProcessor.h"
#include "tests/support/LoopPageEditor.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

namespace clip_panel_test {

using PanelEditor = LoopPageEditor;

inline vgui::SharedPointer<NorvaUIDescription> panelDescription()
{
    vgui::UIDescriptionBuilder builder;
    addClipPlayerPageTemplates(builder);
    addArpPageTemplates(builder);
    auto description = vgui::makeOwned<NorvaUIDescription>();
    EXPECT_TRUE(description->parse(builder.write())) << description->getParseError();
    return description;
}

// A content folder of the test's own with the folders the preferences ask for and `extra`; the
// file lists scan it afresh.
inline std::filesystem::path panelContentFolder(const char* prefix, std::initializer_list<const char*> extra)
{
    const std::filesystem::path content =
        testsupport::scratchDir(prefix) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (const char* folder : {"Multisamples", "Presets", "Samples", "Skins/Default", "System", "Tables"})
        std::filesystem::create_directories(content / folder);
    for (const char* folder : extra)
        std::filesystem::create_directories(content / folder);
    Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, content.string() + "/");
    MenuData::markAllChanged();
    return content;
}

template <class T>
T* findTagged(vgui::CView* root, int32_t tag)
{
    T* found = nullptr;
    std::function<void(vgui::CView*)> visit = [&](vgui::CView* view) {
        auto* typed = dynamic_cast<T*>(view);
        if (typed && !found && typed->getTag() == tag)
            found = typed;
        if (auto* container = view->asViewContainer())
            container->forEachChild(visit);
    };
    if (root)
        visit(root);
    return found;
}

// A press and release of a button, as its page hears them.
inline void pressButton(vgui::CControl* button)
{
    button->beginEdit();
    button->setValue(1.f);
    button->valueChanged();
    button->setValue(0.f);
    button->valueChanged();
    button->endEdit();
}

inline int32_t entryIndex(vgui::COptionMenu* menu, const std::string& title)
{
    for (int32_t i = 0; i < menu->getNbEntries(); ++i)
        if (menu->getEntry(i)->getTitle() == title)
            return i;
    return -1;
}

// The page's own entry of a menu the page filled.
inline LambdaMenuItem* actionEntry(vgui::COptionMenu* menu, const std::string& title)
{
    const int32_t index = entryIndex(menu, title);
    return index < 0 ? nullptr : dynamic_cast<LambdaMenuItem*>(menu->getEntry(index));
}

// A panel's page on a controller connected to a processor, made by the editor from the panel's
// template; `open` builds it after the test has set the controller up.
template <class Page>
struct PanelTest : ::testing::Test
{
    static void SetUpTestSuite()
    {
        registerNorvaViewCreators();
        processor = new ConnectedProcessor;
    }
    static void TearDownTestSuite()
    {
        delete processor;
        processor = nullptr;
    }
    ~PanelTest() override
    {
        if (root)
            harness.frame().removeView(root, true);
        editor = {};
        undo().clear();
    }

    void open(const char* templateName, const char* pageName)
    {
        undo().clear();
        editor =
            vst3::IPtr<PanelEditor>::adopt(new PanelEditor(&controller(), description, harness.runLoop()));
        auto* made = description->createView(templateName, editor.get());
        EXPECT_NE(made, nullptr) << description->getCreateError();
        root = made ? made->asViewContainer() : nullptr;
        if (root)
            harness.add(root);
        page = dynamic_cast<Page*>(editor->findOrMakeSubController(pageName));
        handler().calls.clear();
    }

    static NorvaController& controller() { return processor->controller(); }
    static testsupport::RecordingHandler& handler() { return *processor->fixture.handler; }
    static UndoManager& undo() { return controller().getUndoManager(); }
    static void set(vst3::ParamID id, double plain)
    {
        vst3::Parameter* p = controller().getParameterObject(id);
        ASSERT_NE(p, nullptr) << id;
        controller().setParamNormalized(id, p->toNormalized(plain));
    }
    static double plain(vst3::ParamID id) { return processor->plain(id); }
    static double normalized(vst3::ParamID id) { return controller().getParamNormalized(id); }
    // Every slot parameter of the page's kind back to its default.
    static void resetSlotParams(int32_t count)
    {
        for (int32_t s = 0; s < 12; ++s)
            for (int32_t index = 0; index < count; ++index)
                if (vst3::Parameter* p = controller().getParameterObject(Page::slotParamId(s, index)))
                    controller().setParamNormalized(Page::slotParamId(s, index),
                                                    p->getInfo().defaultNormalizedValue);
    }
    // How many of the twelve slots' parameter `index` the controller has in an open gesture.
    static int32_t slotsBeingEdited(int32_t index)
    {
        int32_t n = 0;
        for (int32_t s = 0; s < 12; ++s)
            n += controller().isParamBeingEdited(Page::slotParamId(s, index)) ? 1 : 0;
        return n;
    }

    template <class T>
    T* find(int32_t tag) const
    {
        return findTagged<T>(root, tag);
    }
    size_t calls(const char* what, vst3::ParamID id) const
    {
        size_t n = 0;
        for (const auto& call : handler().calls)
            n += call.what == what && call.id == id;
        return n;
    }

    static inline ConnectedProcessor* processor = nullptr;
    vgui::testing::FrameHarness harness{{600., 200.}};
    vgui::SharedPointer<NorvaUIDescription> description = panelDescription();
    vst3::IPtr<PanelEditor> editor;
    vgui::CViewContainer* root = nullptr;
    Page* page = nullptr;
    std::filesystem::path content;
};

}  // namespace clip_panel_test
