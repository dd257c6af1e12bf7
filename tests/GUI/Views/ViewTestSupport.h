#pragma once

// A page controller and a small description for building the editor's own views in tests.
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "resources/tools/RenderPageController.h"

#include <string>

namespace view_test {

// Answers every listener question with itself and colours from the description, as a page
// controller does.
using FakePageController = RenderPageController;

// Colours (two names of one value, so read-back shows which comes first), a font, a 100 × 100
// bitmap of two halves (red left, blue right) and two control tags.
inline const char* kTestDescription = R"({"vstgui-ui-description": {"version": "1",
  "bitmaps": {"halves": {"path": "halves.png"}, "other": {"path": "other.png"}},
  "fonts": {"Label": {"font-name": "DejaVu Sans", "size": "11"}},
  "colors": {"Amber": "#ffbf00ff", "Blood": "#ff000080", "Crimson": "#ff000080"},
  "control-tags": {"Volume": "42", "Pan": "7"},
  "templates": {}}})";

inline vgui::SharedPointer<vgui::CBitmap> halvesBitmap()
{
    return vgui::renderBitmapOffscreen({100., 100.}, 1., [](vgui::CDrawContext& context) {
        context.setFillColor({255, 0, 0, 255});
        context.drawRect(vgui::CRect(0, 0, 50, 100), vgui::kDrawFilled);
        context.setFillColor({0, 0, 255, 255});
        context.drawRect(vgui::CRect(50, 0, 100, 100), vgui::kDrawFilled);
    });
}

// The test description parsed, with every bitmap name drawn as the two halves.
inline void parseTestDescription(vgui::UIDescription& description, const std::string& text = kTestDescription)
{
    description.setBitmapCreator(
        [](const std::string&, const vgui::UIAttributes&) { return halvesBitmap(); });
    description.parse(text);
}

}  // namespace view_test
