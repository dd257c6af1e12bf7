// A type page for the tests of the type page base and the warp menus: it binds the content menu
// of tag 1000 and answers the content questions from fields the test sets.
#pragma once

#include "source/GUI/Osc/WarpOscController.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace osc_test {

// The titles of a menu's entries ("-" for a separator), and the entry of a title.
inline std::vector<std::string> titlesOf(vgui::COptionMenu* menu)
{
    std::vector<std::string> titles;
    if (menu)
        for (const auto& item : menu->getItems())
            titles.push_back(item->isSeparator() ? "-" : item->getTitle());
    return titles;
}

inline vgui::CMenuItem* itemOf(vgui::COptionMenu* menu, const std::string& title)
{
    for (const auto& item : menu->getItems())
        if (item->getTitle() == title)
            return item;
    return nullptr;
}

// Runs the action of the entry of a title (a test failure when there is none).
inline void chooseItem(vgui::COptionMenu* menu, const std::string& title)
{
    auto* action = dynamic_cast<LambdaMenuItem*>(itemOf(menu, title));
    ASSERT_NE(action, nullptr) << title;
    action->getFunction()();
}

template <class Base>
class TestTypePage : public Base
{
public:
    using Base::Base;

    vgui::CView* verifyView(vgui::CView* view, const vgui::UIAttributes& attributes,
                            const vgui::UIDescription* description) override
    {
        if (auto* menu = dynamic_cast<VellAdvancedOptionMenu*>(view);
            menu && menu->getTag() == OscTypeController::kContentMenuTag)
            this->bindContentMenu(menu);
        return Base::verifyView(view, attributes, description);
    }
    void onOptionMenuPrePopup(vgui::COptionMenu* menu) override
    {
        if (menu && menu == this->getContentMenu()) {
            menu->removeAllEntry();
            this->onFileMenuPrePopup(this->getCurrentContentPath());
            return;
        }
        Base::onOptionMenuPrePopup(menu);
    }
    bool isContentEmbeddable() const override { return embeddable; }
    bool isContentCustom() const override { return custom; }
    bool isContentEmbedded() const override { return embedded; }
    bool checkContentFiles(bool) override { return allowEmbedChange; }
    void createContentLabel() override
    {
        ++labels;
        this->setContentLabel("label", missing);
    }

    bool embeddable = true;
    bool custom = false;
    bool embedded = false;
    bool allowEmbedChange = true;
    bool missing = false;
    int32_t labels = 0;
};

}  // namespace osc_test
