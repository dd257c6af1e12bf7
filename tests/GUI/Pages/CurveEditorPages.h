// The curve editor as the tests make it: on a page of its own over a display at the product's
// place, and as the product's "CurveEditor" panel in a frame wide enough for every owner's place.
#pragma once

#include "source/GUI/Pages/CurveEditorController.h"
#include "tests/GUI/PageFixture.h"
#include "tests/GUI/ProductPage.h"

#include <string_view>

namespace page_test {

// The template "Page": the curve editor's page around its display.
inline vgui::UIDescriptionBuilder curveEditorPageTemplate()
{
    vgui::UIDescriptionBuilder builder;
    builder.tpl("Page", vgui::view("CViewContainer")
                            .size(580, 400)
                            .sub("CurveEditorController")
                            .add(vgui::view("LFODisplay").at(26, 53).size(528, 259)));
    return builder;
}

// Builds the template "Page" on the fixture's processor.
inline CurveEditorController* buildCurveEditorPage(PageFixture& fixture)
{
    CurveEditorController* made = nullptr;
    fixture.build(curveEditorPageTemplate(),
                  [&](std::string_view name, vgui::IController* parent) -> vgui::IController* {
                      if (name != "CurveEditorController")
                          return nullptr;
                      made = new CurveEditorController(parent, &fixture.processor.controller(),
                                                       &fixture.description, &fixture.harness.runLoop());
                      fixture.page = made;
                      return made;
                  });
    return made;
}

struct ProductCurveEditor
{
    explicit ProductCurveEditor(ConnectedProcessor& processor)
        : product("CurveEditor", {1100., 400.},
                  [this, &processor](std::string_view name, vgui::IController* parent,
                                     ProductPage& made) -> vgui::IController* {
                      if (name != "CurveEditorController")
                          return nullptr;
                      editor = new CurveEditorController(parent, &processor.controller(), &made.description,
                                                         &made.harness.runLoop());
                      return editor;
                  })
    {}

    CurveEditorController* editor = nullptr;
    ProductPage product;
};

}  // namespace page_test
