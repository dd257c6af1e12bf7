// Every control of the editor's templates is drawn: a bitmap control names skin art made for its
// view (as wide as the view, one cell per state as high as the view), and every shown control
// drawn from skin art changes the pixels of its area when the page is drawn. Pages of the editor are
// kept as golden images at 100 % and 200 %.
#include "resources/skin/SkinArt.h"
#include "resources/tools/RenderPageController.h"
#include "resources/uidesc/NorvaDescription.h"
#include "tests/GUI/PanelImages.h"

#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/draw/IPlatformFont.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/GUI/Keyboards/PianoKeyboards.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/VellButtons.h"
#include "source/GUI/Views/VellKnob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace skin_coverage_test {

using namespace vgui;

// How a bitmap control lays its states out in its bitmap: cells stacked downwards, each as high
// as the view.
const std::map<std::string, int> kStateCellsOfClass = {
    {"VellOnOffButton", 2}, {"VellKickButton", 2},   {"VellRadioButton", 2},      {"FXEnableButton", 2},
    {"GridSwitch", 2},      {"VellRockerSwitch", 3}, {"COneShotRockerSwitch", 3}, {"CHoverKickButton", 3},
};

struct ParsedDescription
{
    UIDescription description;
    std::map<std::string, CPoint> skin;

    ParsedDescription()
    {
        registerNorvaViewCreators();
        description.setBitmapCreator(panel_images::skinArtBitmap);
        EXPECT_TRUE(description.parse(writeNorvaDescription())) << description.getParseError();
        for (const auto& piece : skinArtPieces())
            skin[piece.name] = piece.size;
    }
};

std::string nameOfNode(const UIAttributes& attributes, const std::string& viewClass)
{
    for (const char* key : {"uidesc-label", "control-tag", "custom-view-name"})
        if (const std::string* value = attributes.getAttributeValue(key))
            return viewClass + " " + *value;
    return viewClass;
}

// The views of a view tree that are shown (they and every container above them visible).
void visitShown(CView* view, const std::function<void(CView*)>& visit)
{
    if (!view->isVisible())
        return;
    visit(view);
    if (auto* container = view->asViewContainer())
        for (uint32_t i = 0; i < container->getNbViews(); ++i)
            visitShown(container->getView(i), visit);
}

// A view's rectangle in the frame.
CRect frameRectOf(CView* view)
{
    CRect r = view->getViewSize();
    CPoint topLeft = r.getTopLeft();
    if (auto* parent = view->getParentView())
        parent->localToFrame(topLeft);
    return r.moveTo(topLeft);
}

bool samePixels(const vgui::testing::RgbaImage& a, const vgui::testing::RgbaImage& b, const CRect& r)
{
    for (int y = static_cast<int>(r.top); y < static_cast<int>(r.bottom); ++y)
        for (int x = static_cast<int>(r.left); x < static_cast<int>(r.right); ++x)
            if (x >= 0 && y >= 0 && x < a.width && y < a.height && !(a.at(x, y) == b.at(x, y)))
                return false;
    return true;
}

// A template drawn with the product's views and the skin's art, in a frame of its own size.
struct DrawnTemplate
{
    std::unique_ptr<RenderPageController> controller;
    std::unique_ptr<vgui::testing::FrameHarness> harness;
    CView* root = nullptr;

    DrawnTemplate(const UIDescription& description, const std::string& name, double zoom = 1.)
        : controller(std::make_unique<RenderPageController>(description))
    {
        root = description.createView(name, controller.get());
        if (!root)
            return;
        const CPoint size = root->getViewSize().getSize();
        if (size.x <= 0. || size.y <= 0. || size.x > 4000. || size.y > 4000.) {
            root->forget();
            root = nullptr;
            return;
        }
        harness = std::make_unique<vgui::testing::FrameHarness>(size, zoom);
        harness->add(root);
    }
    vgui::testing::RgbaImage image()
    {
        harness->frame().invalid();
        return vgui::testing::readImage(*harness->render());
    }
};

TEST(SkinCoverageTest, EveryBitmapControlNamesSkinArtOfItsViewsSizeWithACellPerState)
{
    ParsedDescription parsed;
    std::vector<std::string> faults;
    std::function<void(const std::string&, const UINode&)> visit = [&](const std::string& templateName,
                                                                       const UINode& node) {
        const auto& attributes = node.getAttributes();
        const std::string* named = attributes.getAttributeValue("class");
        const std::string& viewClass = named ? *named : node.getName();
        const auto cells = kStateCellsOfClass.find(viewClass);
        CPoint size;
        const bool sized = attributes.getPointAttribute("size", size);
        const std::string* bitmap = attributes.getAttributeValue("bitmap");
        // Covers keep their own art and checks: the blackouts, the kick buttons over a panel that
        // draw a panel's art, and the buttons over the whole editor that close an overlay.
        const bool cover = attributes.getAttributeValue("custom-view-name") ||
                           (bitmap && bitmap->starts_with("panel_")) || size.x >= kEditorWidth;
        if (cells != kStateCellsOfClass.end() && sized && !cover) {
            const std::string where = templateName + ": " + nameOfNode(attributes, viewClass);
            const auto art = bitmap ? parsed.skin.find(*bitmap) : parsed.skin.end();
            if (art == parsed.skin.end())
                faults.push_back(where + " names no skin art");
            else if (art->second.x != size.x || art->second.y != size.y * cells->second)
                faults.push_back(where + " (" + std::to_string(int(size.x)) + " x " +
                                 std::to_string(int(size.y)) + ") draws \"" + *bitmap + "\" of " +
                                 std::to_string(int(art->second.x)) + " x " +
                                 std::to_string(int(art->second.y)));
        }
        for (const auto& child : node.getChildren())
            visit(templateName, *child);
    };
    for (const auto& name : parsed.description.getTemplateNames())
        visit(name, *parsed.description.getTemplate(name));
    std::string all;
    for (const auto& fault : faults)
        all += fault + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " controls:\n" << all;
}

TEST(SkinCoverageTest, EveryShownSkinControlOfEveryTemplateDrawsInItsArea)
{
    ParsedDescription parsed;
    std::vector<std::string> faults;
    int checked = 0;
    for (const auto& name : parsed.description.getTemplateNames()) {
        DrawnTemplate drawn(parsed.description, name);
        if (!drawn.root)
            continue;
        std::vector<CView*> controls;
        visitShown(drawn.root, [&](CView* view) {
            const CRect r = view->getViewSize();
            // The controls drawn from skin art; text fields, value boxes and displays show what
            // their page gives them.
            if (dynamic_cast<CControl*>(view) && view->getDrawBackground() && r.getWidth() >= 1. &&
                r.getHeight() >= 1.)
                controls.push_back(view);
        });
        if (controls.empty())
            continue;
        const CRect page(CPoint(0, 0), drawn.root->getViewSize().getSize());
        std::erase_if(controls, [&](CView* control) {
            // Outside the page (below a scroll view's visible part), or drawing what its page
            // gives it: the trigger keys their clips, the export button the page's export.
            const CRect r = frameRectOf(control);
            return CRect(r).bound(page).isEmpty() || dynamic_cast<ClipTriggerKeyboard*>(control) ||
                   dynamic_cast<DragExportButton*>(control);
        });
        const auto with = drawn.image();
        for (CView* control : controls)
            control->setVisible(false);
        const auto without = drawn.image();
        for (CView* control : controls) {
            ++checked;
            if (samePixels(with, without, frameRectOf(control))) {
                std::string label = typeid(*control).name();
                if (auto* c = dynamic_cast<CControl*>(control))
                    label += " tag " + std::to_string(c->getTag());
                faults.push_back(name + ": " + label + " at " +
                                 std::to_string(int(frameRectOf(control).left)) + "," +
                                 std::to_string(int(frameRectOf(control).top)));
            }
        }
    }
    std::string all;
    for (const auto& fault : faults)
        all += fault + "\n";
    EXPECT_GT(checked, 0);
    EXPECT_TRUE(faults.empty()) << faults.size() << " controls draw nothing:\n" << all;
}

// Where a caption's text lands in its parent: its font's width of the title, placed by the
// label's alignment inside its box less the text inset, one font size high about the box's middle.
CRect captionTextRect(CTextLabel* label)
{
    const CRect box = label->getViewSize();
    const double width = label->getFont()->getPlatformFont()->getStringWidth(label->getText());
    const double height = label->getFont()->getSize();
    const double inset = label->getTextInset().x;
    double left = box.left + inset;
    if (label->getHoriAlign() == kCenterText)
        left = box.getCenter().x - width / 2.;
    else if (label->getHoriAlign() == kRightText)
        left = box.right - inset - width;
    const double middle = box.getCenter().y;
    return CRect(left, middle - height / 2., left + width, middle + height / 2.);
}

TEST(SkinCoverageTest, EveryCaptionFitsItsBoxAndTouchesNoOtherCaptionAt100Percent)
{
    ParsedDescription parsed;
    std::vector<std::string> faults;
    for (const auto& name : parsed.description.getTemplateNames()) {
        RenderPageController controller(parsed.description);
        CView* root = parsed.description.createView(name, &controller);
        if (!root)
            continue;
        std::map<CViewContainer*, std::vector<CTextLabel*>> captionsOfParent;
        visitShown(root, [&](CView* view) {
            auto* label = dynamic_cast<CTextLabel*>(view);
            // Only the template's own captions: labels of a page show what it gives them.
            if (label && typeid(*label) == typeid(CTextLabel) && !label->getText().empty() &&
                label->getFont())
                captionsOfParent[label->getParentView() ? label->getParentView()->asViewContainer() : nullptr]
                    .push_back(label);
        });
        for (const auto& [parent, captions] : captionsOfParent)
            for (size_t i = 0; i < captions.size(); ++i) {
                const CRect text = captionTextRect(captions[i]);
                const CRect box = captions[i]->getViewSize();
                const std::string where = name + ": \"" + captions[i]->getText() + "\"";
                if (text.getWidth() > box.getWidth() - 2. * captions[i]->getTextInset().x + 0.5)
                    faults.push_back(where + " is " + std::to_string(int(text.getWidth())) +
                                     " px wide in a " + std::to_string(int(box.getWidth())) + " px box");
                // Texts closer than two pixels read as one phrase.
                const CRect spaced(text.left - 2., text.top, text.right + 2., text.bottom);
                for (size_t j = i + 1; j < captions.size(); ++j)
                    if (spaced.rectOverlap(captionTextRect(captions[j])))
                        faults.push_back(where + " touches \"" + captions[j]->getText() + "\"");
            }
        root->forget();
    }
    std::string all;
    for (const auto& fault : faults)
        all += fault + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " captions:\n" << all;
}

// A template's shown captions and knobs, in its frame.
struct CaptionsAndKnobs
{
    RenderPageController controller;
    CView* root = nullptr;
    std::vector<CRect> captions;
    std::vector<CView*> knobs;

    CaptionsAndKnobs(const UIDescription& description, const std::string& name) : controller(description)
    {
        root = description.createView(name, &controller);
        if (!root)
            return;
        visitShown(root, [&](CView* view) {
            // Any label with a text from its template, the page's own labels included.
            auto* label = dynamic_cast<CTextLabel*>(view);
            if (label && !label->getText().empty())
                captions.push_back(frameRectOf(view));
            // Knobs big enough to turn; the 8-pixel nudge strips sit between the displays they step.
            if (dynamic_cast<VellAnimKnob*>(view) && view->getViewSize().getWidth() >= 16.)
                knobs.push_back(view);
        });
    }
    ~CaptionsAndKnobs()
    {
        if (root)
            root->forget();
    }
};

TEST(SkinCoverageTest, EveryShownKnobHasACaptionBesideIt)
{
    ParsedDescription parsed;
    // Rows listed under another template's column headings: a heading over each knob's column.
    const std::map<std::string, std::string> headingsOfRow = {{"ModSlot", "ModMatrix"}};
    std::vector<std::string> faults;
    for (const auto& name : parsed.description.getTemplateNames()) {
        const CaptionsAndKnobs shown(parsed.description, name);
        const auto row = headingsOfRow.find(name);
        const auto headings = row == headingsOfRow.end()
                                  ? std::vector<CRect>()
                                  : CaptionsAndKnobs(parsed.description, row->second).captions;
        const auto& captions = shown.captions;
        for (CView* knob : shown.knobs) {
            // A caption over or under the knob, its box at most 16 pixels away.
            const CRect r = frameRectOf(knob);
            const CRect near(r.left - 8., r.top - 16., r.right + 8., r.bottom + 16.);
            const bool captioned = std::any_of(captions.begin(), captions.end(),
                                               [&](const CRect& c) { return near.rectOverlap(c); }) ||
                                   std::any_of(headings.begin(), headings.end(), [&](const CRect& c) {
                                       return c.left < r.right && r.left < c.right;
                                   });
            if (!captioned)
                faults.push_back(name + ": knob tag " +
                                 std::to_string(dynamic_cast<CControl*>(knob)->getTag()) + " at " +
                                 std::to_string(int(r.left)) + "," + std::to_string(int(r.top)));
        }
    }
    std::string all;
    for (const auto& fault : faults)
        all += fault + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " knobs without a caption:\n" << all;
}

// Pages as a musician sees them, against their golden images: the oscillator page and the
// wavetable editor at 100 %, the effect pages, the floating editors, overlays and dialogs whole at
// 200 %, the first oscillator slot and a corner of every larger page at 200 %.
TEST(SkinCoverageTest, PagesDrawAsTheirGoldenImagesAt100And200Percent)
{
    ParsedDescription parsed;
    const struct
    {
        const char* templateName;
        double zoom;
        CRect area;  // in template points; empty for all of it
        const char* golden;
    } pages[] = {
        {"OscPage", 1., {}, "skin-osc-page"},
        {"WTEditor", 1., {}, "skin-wavetable-editor"},
        {"FXFlanger", 1., {}, "skin-fx-flanger"},
        {"FXFlanger", 2., {}, "skin-fx-flanger-200"},
        {"OscPage", 2., CRect(0, 0, 270, 320), "skin-osc-slot-200"},
        // The other pages' art at 200 %, a corner each (their 100 % images are the page tests').
        {"GlobalPage", 2., CRect(0, 0, 400, 240), "skin-global-page-200"},
        {"MatrixPage", 2., CRect(0, 0, 400, 200), "skin-matrix-page-200"},
        {"FXPage", 2., CRect(0, 0, 400, 240), "skin-fx-page-200"},
        {"PresetBrowser", 2., CRect(0, 0, 600, 240), "skin-preset-browser-200"},
        {"FXFilter", 2., {}, "skin-fx-filter-200"},
        {"FXDelay", 2., {}, "skin-fx-delay-200"},
        {"FXDistortion", 2., {}, "skin-fx-distortion-200"},
        {"FXReverb", 2., {}, "skin-fx-reverb-200"},
        {"FXEQ", 2., {}, "skin-fx-eq-200"},
        {"FXCompressor", 2., {}, "skin-fx-compressor-200"},
        {"FXHyper", 2., {}, "skin-fx-hyper-200"},
        {"FXBode", 2., {}, "skin-fx-bode-200"},
        {"FXConv", 2., {}, "skin-fx-convolution-200"},
        {"PZEditorOverlay", 2., {}, "skin-pole-zero-editor-200"},
        {"CurveEditor", 2., {}, "skin-curve-editor-200"},
        {"ZoneEditorOverlay", 2., {}, "skin-zone-editor-200"},
        {"MissingFilesOverlay", 2., {}, "skin-missing-files-200"},
        {"PresetPackAuthoringDialog", 2., {}, "skin-pack-authoring-200"},
        {"Dialog", 2., {}, "skin-dialog-200"},
        {"RoutingMatrix", 2., {}, "skin-routing-200"},
        {"RoutingPopover_Osc", 2., {}, "skin-routing-popover-200"},
        {"ClipPlayer", 2., CRect(0, 0, 400, 240), "skin-clip-player-200"},
        {"Arp", 2., CRect(0, 0, 400, 240), "skin-arp-200"},
        {"WTEditor", 2., CRect(0, 0, 400, 240), "skin-wavetable-editor-200"},
        {"Arp", 2., CRect(360, 0, 560, 150), "skin-arp-pattern-buttons-200"},
        {"GlobalPage", 2., CRect(818, 0, 1190, 200), "skin-global-settings-200"},
        {"LFO", 2., CRect(0, 200, 460, 300), "skin-lfo-controls-200"},
        {"PresetBrowser", 2., CRect(900, 360, 1190, 652), "skin-preset-inspector-200"},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.golden);
        DrawnTemplate drawn(parsed.description, page.templateName, page.zoom);
        ASSERT_TRUE(drawn.root);
        auto image = drawn.image();
        if (!page.area.isEmpty()) {
            CRect pixels = page.area;
            pixels.left *= page.zoom;
            pixels.top *= page.zoom;
            pixels.right *= page.zoom;
            pixels.bottom *= page.zoom;
            image = panel_images::cropOf(image, pixels);
        }
        const auto report =
            vgui::testing::compareWithGolden(page.golden, image, panel_images::textTolerance());
        EXPECT_TRUE(report.empty()) << report;
    }
}

}  // namespace skin_coverage_test
