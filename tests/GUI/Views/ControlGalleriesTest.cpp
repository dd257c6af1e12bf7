// Two galleries of the own controls with values and modulation ranges set, drawn with the default
// skin's art at 100 % and 200 % against their golden images: the value displays, vector knob and
// slider, text switch, pitch bender and drag-export button; and the control family's buttons, grid
// switch, fader, text fields, modulation indicators and meters; and the wavetable import panel
// with a sound file over one of its zones.
#include "resources/tools/RenderPageController.h"
#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/VellControlBase.h"
#include "source/GUI/Views/WavetableDropTargets.h"
#include "tests/GUI/PanelImages.h"
#include "tests/GUI/Views/LogListener.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace control_galleries_test {

using namespace vgui;

// A control's value and, where it has one, its modulation range (amount, output, bipolar).
struct Shown
{
    // Normalized, as render() hands it to setValueNormalized(). A control with whole steps
    // therefore takes step / maximum: 5.f / 7.f puts the grid switch, whose max-value is 7, on 5.
    float value;
    // At 0 render() leaves the control's modulation alone, so output and bipolar then have no
    // effect. A negative amount counts as modulation, since the test there is for being unequal to
    // 0.
    float amount = 0.f;
    float output = 0.f;
    bool bipolar = false;
};

// The tags "T1" to "T14" and the colours the controls ask their page for.
void addTags(UIDescriptionBuilder& builder)
{
    // The number in the name is the tag itself, so the value maps can be keyed by what getTag()
    // returns. The highest tag in use is 14, on the resize control; a control with a higher one
    // needs a longer loop.
    for (int32_t tag = 1; tag <= 14; ++tag)
        builder.tag("T" + std::to_string(tag), tag);
    // Both galleries share these colours, so a change here can alter all four of their golden
    // images. The two ShadeOut pairs run from fully clear to black at alpha 90.
    builder.color("PointBlue", CColor(63, 167, 214))
        .color("ArcBlu", CColor(40, 110, 170))
        .color("ArcWht", CColor(235, 240, 245))
        .color("ArcOtherWht", CColor(200, 170, 120))
        .color("ArcByp", CColor(120, 120, 120))
        .color("kMyRedCColor", CColor(220, 50, 40))
        .color("kMyWhiteCColor", CColor(255, 255, 255))
        .color("NumBoxRockerWhite", CColor(226, 229, 235))
        .color("YellowHilight", CColor(255, 255, 0))
        .color("_GlobalYellow", CColor(255, 214, 80))
        .color("ShadeOutG0A", CColor(0, 0, 0, 0))
        .color("ShadeOutG0B", CColor(0, 0, 0, 90))
        .color("ShadeOutG1A", CColor(0, 0, 0, 0))
        .color("ShadeOutG1B", CColor(0, 0, 0, 90))
        .color("TransFillColor", CColor(63, 167, 214, 60))
        .color("NewWTEditorBluePixSelector", CColor(63, 167, 214));
}

UIViewNode tagged(const char* className, double x, double y, double w, double h, int32_t tag)
{
    // The attribute refers to the tag by name and not by number, so addTags() must have put that
    // name into the same builder.
    return view(className).at(x, y).size(w, h).attr("control-tag", "T" + std::to_string(tag));
}

// Value displays with rockers and a step range, the vector knob with a clamped ring and a bipolar
// one, the sliders, a four-row text switch, the bender and the export button.
UIDescriptionBuilder valueControls()
{
    UIDescriptionBuilder builder;
    addTags(builder);
    // The first name is the one the template's attributes use, the second the art file, which
    // render() has skinArtBitmap supply. An attribute whose name is missing here has no bitmap to
    // refer to.
    builder.bitmap("control_vector_knob", "control_vector_knob.png")
        .bitmap("control_vector_knob_small", "control_vector_knob_small.png")
        .bitmap("control_vector_knob_handle", "control_vector_knob_handle.png")
        .bitmap("control_param_glow", "control_param_glow.png")
        .bitmap("control_text_switch_rows", "control_text_switch_rows.png")
        .bitmap("control_pitch_bender", "control_pitch_bender.png")
        .bitmap("drag_export", "drag_export.png")
        .bitmap("drag_export_active", "drag_export_active.png")
        .color("GalleryBackground", CColor(32, 36, 40))
        .color("GalleryText", CColor(226, 229, 235))
        .color("VectorSliderFillColor", CColor(63, 167, 214))
        .color("MouseTargetCornersColor", CColor(255, 176, 46))
        .font("GalleryFont", "DejaVu Sans", 11.);
    // render() asks for the template by the name "Gallery", and the tests expect an image 320 ×
    // zoom wide, so name and width can't be changed here alone.
    builder.tpl(
        "Gallery",
        view("CViewContainer")
            .size(320, 140)
            .attr("background-color", "GalleryBackground")
            .add(tagged("BitmapTextParamDisp", 10, 10, 100, 20, 1)
                     .attr("stepRange", "4")
                     .attr("glowBitmap", "control_param_glow")
                     .attr("font", "GalleryFont")
                     .attr("font-color", "GalleryText"))
            .add(tagged("DraggableParamDisplay", 10, 40, 100, 20, 2)
                     .attr("font", "GalleryFont")
                     .attr("font-color", "GalleryText"))
            .add(tagged("SimpleDraggableParamDisplay", 10, 70, 100, 20, 3)
                     .attr("font", "GalleryFont")
                     .attr("font-color", "GalleryText"))
            .add(tagged("VectorKnob", 120, 6, 48, 50, 4)
                     .attr("bitmap", "control_vector_knob")
                     .attr("handle-bitmap", "control_vector_knob_handle"))
            .add(tagged("VectorKnob", 170, 6, 44, 46, 5)
                     .attr("bitmap", "control_vector_knob_small")
                     .attr("handle-bitmap", "control_vector_knob_handle"))
            .add(tagged("VectorSlider", 120, 66, 96, 10, 6))
            .add(
                tagged("VectorSlider", 120, 84, 96, 10, 7).attr("biPolar", "true").attr("drawHandle", "true"))
            .add(tagged("VectorSlider", 226, 10, 10, 80, 8).attr("vertical", "true"))
            .add(tagged("TextVerticalSwitch", 242, 10, 40, 80, 9)
                     .attr("bitmap", "control_text_switch_rows")
                     .attr("max-value", "3")
                     .attr("font", "GalleryFont")
                     .attr("font-color", "GalleryText"))
            .add(tagged("PitchBender", 292, 10, 20, 24, 10)
                     .attr("bitmap", "control_pitch_bender")
                     .attr("height-of-one-image", "24"))
            .add(tagged("DragExportButton", 10, 100, 32, 24, 11)
                     .attr("bitmap", "drag_export")
                     .attr("activeBitmap", "drag_export_active")));
    return builder;
}

// Keyed by tag. The text switch has a max-value of 3, so 2 / 3 sets it to 2 on its scale of 0 to
// 3. Tags 1, 4 and 5 carry modulation, and of these 5 is the bipolar one.
const std::map<int32_t, Shown> kValueControlValues = {
    {1, {0.75f, 0.2f, 1.f}},
    {2, {0.3f}},
    {3, {0.6f}},
    {4, {0.5f, 0.8f, 1.f}},
    {5, {0.9f, 0.6f, 1.f, true}},
    {6, {0.35f}},
    {7, {0.7f}},
    {8, {0.6f}},
    {9, {2.f / 3.f}},
    {10, {0.75f}},
    {11, {1.f}},
};

// The buttons of the family, the grid switch, the fader, the text fields and menu, a modulation
// line and arc, and the meters.
UIDescriptionBuilder familyControls()
{
    UIDescriptionBuilder builder;
    addTags(builder);
    builder.bitmap("control_frac_knob", "control_frac_knob.png")
        .bitmap("control_switch", "control_switch.png")
        .bitmap("control_grid_switch", "control_grid_switch.png")
        .bitmap("control_fader_track", "control_fader_track.png")
        .bitmap("control_fader_handle", "control_fader_handle.png")
        .bitmap("control_mod_arc", "control_mod_arc.png")
        .bitmap("control_hover_close", "control_hover_close.png")
        .bitmap("control_resize_corner", "control_resize_corner.png")
        .color("GalleryBackground", CColor(32, 36, 40))
        .color("GalleryText", CColor(226, 229, 235))
        .font("GalleryFont", "DejaVu Sans", 11.);
    // Name and width match the other gallery's, so one render() and one width check serve both.
    // The grid switch has 4 × 2 cells, which is why its values end at 7.
    builder.tpl(
        "Gallery",
        view("CViewContainer")
            .size(320, 140)
            .attr("background-color", "GalleryBackground")
            .add(tagged("VellOnOffButton", 10, 10, 32, 32, 1).attr("bitmap", "control_switch"))
            .add(tagged("FXEnableButton", 50, 10, 32, 32, 2).attr("bitmap", "control_switch"))
            .add(tagged("CFracAnimKnob", 94, 14, 24, 24, 3)
                     .attr("bitmap", "control_frac_knob")
                     .attr("height-of-one-image", "24"))
            .add(tagged("GridSwitch", 130, 10, 80, 32, 4)
                     .attr("grid-size", "4, 2")
                     .attr("max-value", "7")
                     .attr("bitmap", "control_grid_switch"))
            .add(tagged("VellFader", 220, 10, 20, 120, 5)
                     .attr("bitmap", "control_fader_track")
                     .attr("handle-bitmap", "control_fader_handle"))
            .add(tagged("CBitmapTextEdit", 10, 52, 100, 18, 6)
                     .attr("ALLCAPS", "true")
                     .attr("font", "GalleryFont")
                     .attr("font-color", "GalleryText"))
            .add(tagged("VellAdvancedOptionMenu", 10, 76, 80, 18, 7)
                     .attr("font", "GalleryFont")
                     .attr("font-color", "GalleryText"))
            .add(tagged("ModLine", 120, 52, 6, 60, 8))
            .add(tagged("MiniModArc", 140, 52, 32, 32, 9).attr("bitmap", "control_mod_arc"))
            .add(tagged("CHoverKickButton", 184, 56, 24, 24, 13).attr("bitmap", "control_hover_close"))
            .add(tagged("ResizeControl", 290, 110, 20, 20, 14).attr("bitmap", "control_resize_corner"))
            .add(tagged("ValueMeter", 250, 10, 26, 120, 10))
            .add(tagged("ProgressBar", 10, 110, 160, 10, 11).attr("fillColor", "#3fa7d6ff"))
            .add(tagged("FFTDisplay", 180, 100, 36, 30, 12)));
    return builder;
}

// Tags 13 and 14, the hover button and the resize corner, have no entry, so render() passes over
// them and they are drawn with the value they were created with. The fader's amount is below 0,
// which gives the gallery a negative modulation range as well.
const std::map<int32_t, Shown> kFamilyControlValues = {
    {1, {1.f}},
    {2, {0.f}},
    {3, {0.4f}},
    {4, {5.f / 7.f}},
    {5, {0.65f, -0.4f, 0.5f}},
    {6, {0.f}},
    {7, {0.f}},
    {8, {0.5f, 0.6f, 0.5f, true}},
    {9, {0.5f, 0.7f, 0.4f}},
    {10, {0.5f}},
    {11, {0.4f}},
    {12, {0.f}},
};

// The gallery drawn at a zoom with the values set.
vgui::testing::RgbaImage render(const UIDescriptionBuilder& builder, const std::map<int32_t, Shown>& values,
                                double zoom, const std::function<void(CViewContainer*)>& more = {})
{
    // Comes before createView(), which has to turn class names such as "VectorKnob" into views. It
    // runs again for each gallery and zoom.
    registerNorvaViewCreators();
    UIDescription description;
    // Set before parsing and view creation, so that the bitmaps come from the skin's art whenever
    // they are first looked up.
    description.setBitmapCreator(panel_images::skinArtBitmap);
    // The checks here are EXPECTs because GoogleTest's fatal assertions can't be used in a
    // function that returns a value. When the view couldn't be made, the return below ends the
    // function, and the callers look at the image's width before they compare it.
    EXPECT_TRUE(description.parse(builder.write())) << description.getParseError();
    // Page and description are declared before the harness, so they are destroyed after it and
    // outlast the frame and the views built from them.
    RenderPageController page(description);
    CView* view = description.createView("Gallery", &page);
    EXPECT_NE(view, nullptr) << description.getCreateError();
    if (!view)
        return {};
    // The frame gets the gallery's unzoomed size, 320 × 140. The zoom goes to the harness
    // separately, so at 2 the image read back is 640 pixels wide.
    vgui::testing::FrameHarness harness(view->getViewSize().getSize(), zoom);
    auto* gallery = harness.add(view)->asViewContainer();
    for (uint32_t i = 0; i < gallery->getNbViews(); ++i) {
        auto* control = dynamic_cast<CControl*>(gallery->getView(i));
        // A child that isn't a CControl has no tag to look up and takes the end iterator, so it is
        // skipped like a control without an entry.
        const auto shown = control ? values.find(control->getTag()) : values.end();
        if (shown == values.end())
            continue;
        control->setValueNormalized(shown->second.value);
        // A control that isn't a VellControlBase gets just its value, even where its entry has an
        // amount. For tag 5 of the value controls the calls below pass 0.6, 1 and bipolar.
        if (auto* base = dynamic_cast<VellControlBase*>(control); base && shown->second.amount != 0.f) {
            base->setModulationState(1);
            base->setModulationDisplay(shown->second.amount, shown->second.output, shown->second.bipolar,
                                       false);
        }
        control->invalid();
    }
    if (more)
        more(gallery);
    CBitmap* frame = harness.render();
    EXPECT_NE(frame, nullptr);
    auto image = frame ? vgui::testing::readImage(*frame) : vgui::testing::RgbaImage{};
    harness.frame().removeView(view, true);
    return image;
}

TEST(ControlGalleries, TheValueDisplaysKnobsSlidersSwitchBenderAndExportButtonAtBothZooms)
{
    for (const double zoom : {1., 2.}) {
        SCOPED_TRACE(zoom);
        const auto image = render(valueControls(), kValueControlValues, zoom);
        // Catches a zoom that didn't reach the drawing: 2 must give 640. As an ASSERT it ends the
        // test, whereas a mismatch with the golden image below still lets the next zoom run.
        ASSERT_EQ(image.width, 320 * static_cast<int>(zoom));
        EXPECT_EQ(
            vgui::testing::compareWithGolden(zoom == 1. ? "norva-value-controls" : "norva-value-controls-200",
                                             image, panel_images::textTolerance()),
            "");
    }
}

TEST(ControlGalleries, TheControlFamilyWithModulationAndMetersAtBothZooms)
{
    for (const double zoom : {1., 2.}) {
        SCOPED_TRACE(zoom);
        const auto image = render(familyControls(), kFamilyControlValues, zoom);
        ASSERT_EQ(image.width, 320 * static_cast<int>(zoom));
        EXPECT_EQ(vgui::testing::compareWithGolden(zoom == 1. ? "norva-family-controls"
                                                              : "norva-family-controls-200",
                                                   image, panel_images::textTolerance()),
                  "");
    }
}

TEST(ControlGalleries, TheImportPanelsArtShowsEachZoneWhereItTakesTheDrop)
{
    SharedPointer<CBitmap> art;
    for (const auto& piece : skinArtPieces())
        if (std::string(piece.name) == "panel_wt_import")
            art = renderSkinArt(piece, 1.);
    ASSERT_TRUE(art);
    // The wavetable panel's size, which the panel covers.
    ASSERT_EQ(art->getSize(), CPoint(270, 292));
    vgui::testing::FrameHarness harness({270., 292.});
    view_test::LogListener page;
    auto* panel = harness.add(new WTImportPanel(CRect(0, 0, 270, 292), &page));
    panel->setBackground(art);
    CDropSource file;
    file.addFilePath("/tmp/loop.wav");
    // Over the last sound-file zone (118, 259, 183, 280).
    panel->getDropTarget()->onDragEnter({&file, {150, 270}, {}});
    // Code 102 belongs to the zone under (150, 270). The loop below uses it to pick out the zone
    // that must be lit.
    ASSERT_EQ(panel->getHoveredCode(), 102);
    CBitmap* frame = harness.render();
    ASSERT_TRUE(frame);
    const auto image = vgui::testing::readImage(*frame);
    // Every zone's corner shows a button of the art, lit under the pointer.
    ASSERT_EQ(panel->getZones().size(), 11u);
    // The shade of an unlit button, taken at (122, 44), well away from the hovered zone. The zones
    // without the pointer must match it exactly.
    const CColor plate = image.at(118 + 4, 40 + 4);
    for (const auto& zone : panel->getZones()) {
        const CColor shown =
            image.at(static_cast<int>(zone.rect.left) + 4, static_cast<int>(zone.rect.top) + 4);
        if (zone.code == 102) {
            // Lit means more than 40 brighter in red. As a channel ends at 255, this can hold only
            // while the plate's red is at most 214.
            EXPECT_GT(shown.red, plate.red + 40) << zone.code;
        } else
            EXPECT_EQ(shown, plate) << zone.code;
        // Just outside the zone lies the panel.
        EXPECT_NE(image.at(static_cast<int>(zone.rect.left) - 4, static_cast<int>(zone.rect.top) + 4), plate)
            << zone.code;
    }
    EXPECT_EQ(vgui::testing::compareWithGolden("norva-wt-import-panel", image, panel_images::textTolerance()),
              "");
    // Ends the drag while the local drop source still exists.
    panel->getDropTarget()->onDragLeave({&file, {0, 0}, {}});
}

}  // namespace control_galleries_test
