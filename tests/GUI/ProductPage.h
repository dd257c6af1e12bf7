// A template of the product's own description, drawn with the default skin's art, under the page
// controllers a factory makes, in a frame of its own.
#pragma once

#include "resources/uidesc/NorvaDescription.h"
#include "tests/GUI/PageFixture.h"
#include "tests/GUI/PanelImages.h"

#include <functional>
#include <memory>
#include <string_view>

namespace page_test {

struct ProductPage
{
    // Makes the page controller of a name (null for the others); the page gives its description
    // and frame.
    using Factory = std::function<vgui::IController*(std::string_view name, vgui::IController* parent,
                                                     ProductPage& page)>;

    ProductPage(const char* templateName, const vgui::CPoint& size, Factory factory) : harness(size)
    {
        description.setBitmapCreator(panel_images::skinArtBitmap);
        EXPECT_TRUE(description.parse(writeNorvaDescription()));
        editor = std::make_unique<EditorController>(
            [this, make = std::move(factory)](std::string_view name, vgui::IController* parent) {
                return make(name, parent, *this);
            });
        view = description.createView(templateName, editor.get());
        EXPECT_NE(view, nullptr) << description.getCreateError();
        if (view)
            harness.add(view);
    }
    ~ProductPage()
    {
        if (view)
            harness.frame().removeView(view, true);
    }

    // The page as drawn now.
    vgui::testing::RgbaImage image() { return panel_images::viewImage(harness, view); }

    vgui::UIDescription description;
    vgui::testing::FrameHarness harness;
    std::unique_ptr<EditorController> editor;
    vgui::CView* view = nullptr;
};

}  // namespace page_test
