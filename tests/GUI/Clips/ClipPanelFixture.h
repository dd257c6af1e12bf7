// What the clip player and arpeggiator panel tests share: an editor whose pages run on the
// harness's clock, a description of both panels, a content folder the file lists scan, a view
// found by tag, a button press and the menu entries by title.
#pragma once

#include "resources/uidesc/ArpPageTemplates.h"
#include "resources/uidesc/ClipPlayerPageTemplates.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/Menus/MenuData.h"
#include "source/Core/Prefs.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/GUI/Editor/NorvaUIDescription.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

namespace clip_panel_test {

class PanelEditor : public NorvaEditor
{
public:
    PanelEditor(NorvaController* controller, vgui::SharedPointer<NorvaUIDescription> description,
                vgui::IRunLoopService& loop)
        : NorvaEditor(controller, std::move(description)), loop_(loop)
    {}

protected:
    vgui::IRunLoopService* pageRunLoop() override { return &loop_; }

private:
    vgui::IRunLoopService& loop_;
};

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

}  // namespace clip_panel_test
