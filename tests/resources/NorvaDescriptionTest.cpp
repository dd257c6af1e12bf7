// The editor's own UI description: written by its builder, clean under the lint, buildable
// headless, and carried by the module as one zstd frame.
#include "resources/EmbeddedDescription.h"
#include "resources/skin/SkinArt.h"
#include "resources/uidesc/NorvaDescription.h"
#include "source/GUI/Views/RuskDialog.h"

#include "sdk/gui/uidesc/CompressedDescription.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/uidesc/UIDescriptionLint.h"
#include "sdk/gui/uidesc/UIViewSwitchContainer.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/VellButtons.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

using namespace vgui;

namespace {

// Looks for the part as a plain substring of a single message, so a caller can quote just the
// wording it cares about. An empty list gives false.
bool mentions(const std::vector<std::string>& problems, const std::string& part)
{
    return std::any_of(problems.begin(), problems.end(),
                       [&](const std::string& p) { return p.find(part) != std::string::npos; });
}

}  // namespace

// Lints the builder's text, then builds each listed template and compares its size with the table.
// The dialog and the whole editor are built once more to look at their children by index, so
// reordering children in the builder breaks these checks.
TEST(NorvaDescriptionTest, TheDescriptionIsCleanAndItsTemplatesBuild)
{
    // Each test that parses the description registers for itself, so none depends on another
    // having run first.
    registerNorvaViewCreators();  // the templates hold the product's own classes
    UIDescription description;
    ASSERT_TRUE(description.parse(writeNorvaDescription())) << description.getParseError();
    // The lint also reports definitions that are never used, so it is given the names that code
    // refers to as well.
    const auto problems = lintUIDescription(description, norvaNamesUsedByCode());
    // gtest evaluates the streamed message only when the check fails, so front() is reached only
    // when the list has an entry.
    EXPECT_TRUE(problems.empty()) << problems.front();

    // The root of a template is built without a parent here, so each rect starts at the origin and
    // its right and bottom are the width and height. A template resized in the builder has to be
    // changed here too.
    const struct
    {
        const char* name;
        CRect rect;
    } templates[] = {
        {"Empty", CRect(0, 0, 1190, 740)},
        {"Dialog", CRect(0, 0, 1190, 740)},
        {"NorvaGUI", CRect(0, 0, 1190, 740)},
        {"Header", CRect(0, 0, 1190, 40)},
        {"VoicePanel", CRect(0, 0, 540, 220)},
        {"Splash", CRect(0, 0, 1190, 740)},
        {"GlobalPage", CRect(0, 0, 1190, 318)},
        {"ModSlot", CRect(0, 0, 880, 34)},
        {"ModMatrix", CRect(0, 0, 880, 500)},
        {"CurveEditor", CRect(0, 0, 580, 400)},
        {"LFO", CRect(0, 0, 460, 300)},
        {"LFOEditor", CRect(0, 0, 980, 500)},
        {"LFOEditor_Normal", CRect(0, 0, 928, 398)},
        // The oscillator slots' type panels (the noise and sub slots are narrower), and the main
        // slots' panels with the slot's own controls for each type.
        {"WTOsc", CRect(0, 0, 270, 292)},
        {"SampleOsc", CRect(0, 0, 270, 292)},
        {"SpectralOsc", CRect(0, 0, 270, 292)},
        {"NoiseOsc", CRect(0, 0, 190, 292)},
        {"SubOsc", CRect(0, 0, 190, 130)},
        {"OscSlot_WTOsc", CRect(0, 0, 270, 292)},
        {"OscSlot_MultiSampleOsc", CRect(0, 0, 270, 292)},
        {"OscSlot_SampleOsc", CRect(0, 0, 270, 292)},
        {"OscSlot_GranularOsc", CRect(0, 0, 270, 292)},
        {"OscSlot_SpectralOsc", CRect(0, 0, 270, 292)},
        {"WTOsc_Overview2D", CRect(0, 0, 268, 99)},
        {"PresetPackAuthoringDialog", CRect(0, 0, 1190, 740)},
        {"WTEditor", CRect(0, 0, 1190, 652)},
        {"WTEditorFFTs", CRect(0, 0, 1032, 159)},
        {"GranularOsc", CRect(0, 0, 270, 292)},
        {"GranularOscBottomDefault", CRect(0, 0, 270, 123)},
        {"GranularOscBottomWarp", CRect(0, 0, 270, 123)},
        {"MultiSampleOsc", CRect(0, 0, 270, 292)},
        {"MultiSampleOscMap", CRect(0, 0, 268, 123)},
        {"MultiSampleOscWaveform", CRect(0, 0, 268, 123)},
        // The main synth page: the header over the main areas, the synth page's upper page,
        // lower page and keyboard strip, and their parts.
        {"NorvaGUIPages", CRect(0, 0, 1190, 740)},
        {"MainUI", CRect(0, 0, 1190, 740)},
        {"MiniNavBar", CRect(0, 0, 1190, 40)},
        {"EditorPage_WTEditor", CRect(0, 0, 1190, 740)},
        {"SynthUI", CRect(0, 0, 1190, 700)},
        {"SynthUIUpperPage", CRect(0, 0, 1190, 320)},
        {"OscPage", CRect(0, 0, 1190, 320)},
        {"RoutingMatrix", CRect(0, 0, 1190, 320)},
        {"FilterPage", CRect(0, 0, 1190, 320)},
        {"MatrixPage", CRect(0, 0, 1190, 320)},
        {"MatrixPageExpanded", CRect(0, 0, 1190, 700)},
        {"ModSources", CRect(0, 0, 1190, 296)},
        {"ModSourceTabs", CRect(0, 0, 400, 140)},
        {"ScalarCurve", CRect(0, 0, 152, 136)},
        {"ArpMini", CRect(0, 0, 1190, 296)},
        {"Voicing", CRect(0, 0, 240, 112)},
        {"MidiOut", CRect(0, 0, 240, 112)},
        {"VoicingMidiOutSwitch", CRect(0, 0, 240, 112)},
        {"MasterGainVU", CRect(0, 0, 24, 32)},
        {"MasterGainVUFX", CRect(0, 0, 48, 32)},
        {"Preferences", CRect(0, 0, 250, 748)},
    };
    for (const auto& t : templates) {
        // The caller gets a reference, which it gives back with forget() below. The null second
        // argument builds the views without a controller.
        auto* view = description.createView(t.name, nullptr);
        // Fatal, because the next line reads the view. A wrong size fails only its own entry, and
        // the loop goes on to the next template.
        ASSERT_TRUE(view) << t.name << ": " << description.getCreateError();
        EXPECT_EQ(view->getViewSize(), t.rect) << t.name;
        view->forget();
    }

    auto* dialog = description.createView("Dialog", nullptr);
    auto* panel = dialog->asViewContainer()->getView(0);
    EXPECT_TRUE(dynamic_cast<RuskDialog*>(panel));
    // 808 by 404 points, centred in the 1190 by 740 dialog: (1190 - 808) / 2 = 191 and (740 - 404)
    // / 2 = 168.
    EXPECT_EQ(panel->getViewSize(), CRect(191, 168, 999, 572));
    // Over the panel, the update notes' scroll view (hidden by its page until an update shows).
    ASSERT_EQ(dialog->asViewContainer()->getNbViews(), 2u);
    // 703 by 166 points, wholly inside the panel: 243 to 946 lies within 191 to 999, and 288 to
    // 454 within 168 to 572.
    EXPECT_EQ(dialog->asViewContainer()->getView(1)->getViewSize(), CRect(243, 288, 946, 454));
    dialog->forget();

    auto* editor = description.createView("NorvaGUI", nullptr);
    // The cast gives null for a first child of another class, which the next line turns into a
    // failure.
    auto* pages = dynamic_cast<UIViewSwitchContainer*>(editor->asViewContainer()->getView(0));
    ASSERT_TRUE(pages);
    EXPECT_EQ(description.getTagForName("UI::NorvaGUI::kUIParamPage"), 459000000);
    // Above the pages: the resize corner, then the cover over everything, on the parameter that
    // tells the processor stands still.
    ASSERT_EQ(editor->asViewContainer()->getNbViews(), 3u);
    auto* corner = dynamic_cast<ResizeControl*>(editor->asViewContainer()->getView(1));
    ASSERT_TRUE(corner);
    // 20 by 20 points, flush with the bottom right of the 1190 by 740 editor, so it has to move
    // whenever the editor's size changes.
    EXPECT_EQ(corner->getViewSize(), CRect(1170, 720, 1190, 740));
    auto* cover = dynamic_cast<Blackout*>(editor->asViewContainer()->getView(2));
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->getViewSize(), CRect(0, 0, 1190, 740));
    EXPECT_EQ(cover->getTag(), 438000036);
    EXPECT_FALSE(cover->isVisible()) << "its page shows it";
    // The label is searched for in the written text, not on the built view, so the match also
    // depends on the writer's spacing: one space after the colon.
    EXPECT_NE(writeNorvaDescription().find(R"("uidesc-label": "ProcessTimeoutBlackout")"), std::string::npos);
    editor->forget();
}

// Covers two results that need bitmaps: the offsets in the description turn into a nine-part
// bitmap, and the built corner carries the right background. The creator set below supplies blank
// bitmaps instead of image files.
TEST(NorvaDescriptionTest, TheTooltipPanelIsTiledInNinePartsAndTheResizeCornerHasItsArt)
{
    registerNorvaViewCreators();
    UIDescription description;
    ASSERT_TRUE(description.parse(writeNorvaDescription())) << description.getParseError();
    // Has to be set before the first getBitmap or createView that needs a bitmap. It ignores the
    // name and the attributes and answers each request with a 76 by 64 bitmap.
    description.setBitmapCreator(
        [](const std::string&, const UIAttributes&) { return makeOwned<CBitmap>(CPoint(76, 64), 1.); });
    auto* tooltip = dynamic_cast<CNinePartTiledBitmap*>(description.getBitmap("overlay_tooltip"));
    ASSERT_TRUE(tooltip);
    // The offsets are left, top, right and bottom. On a 76 by 64 bitmap they leave a middle part
    // of 76 - 22 - 38 = 16 by 64 - 17 - 32 = 15 points.
    EXPECT_EQ(tooltip->getPartOffsets(), CNinePartTiledDescription(22, 17, 38, 32));
    // The counter-case: this one must not come back as a nine-part bitmap.
    EXPECT_EQ(dynamic_cast<CNinePartTiledBitmap*>(description.getBitmap("hover_light")), nullptr);

    auto* editor = description.createView("NorvaGUI", nullptr);
    ASSERT_TRUE(editor);
    auto* corner = dynamic_cast<ResizeControl*>(editor->asViewContainer()->getView(1));
    ASSERT_TRUE(corner);
    // The view holds a bitmap object and no name, so the description is asked to map the object
    // back to its name.
    EXPECT_EQ(description.lookupBitmapName(corner->getBackground()), "control_resize_corner");
    editor->forget();
}

// Every button and rocker of the oscillator panels names a bitmap the skin draws: a control
// without one draws nothing.
TEST(NorvaDescriptionTest, EveryOscillatorPanelButtonDrawsASkinBitmap)
{
    registerNorvaViewCreators();
    UIDescription description;
    ASSERT_TRUE(description.parse(writeNorvaDescription())) << description.getParseError();
    std::set<std::string> skin;
    for (const auto& piece : skinArtPieces())
        skin.insert(piece.name);
    const std::set<std::string> buttonClasses = {"VellOnOffButton", "VellKickButton", "VellRockerSwitch",
                                                 "COneShotRockerSwitch", "VellRadioButton"};
    int buttons = 0;
    // A std::function and not auto, because the lambda calls itself by name for the children.
    std::function<void(const UINode&)> visit = [&](const UINode& node) {
        const auto& attributes = node.getAttributes();
        // A child without a "class" attribute is a view of the class it is named after.
        const std::string* named = attributes.getAttributeValue("class");
        const std::string& viewClass = named ? *named : node.getName();
        const std::string* label = attributes.getAttributeValue("uidesc-label");
        if (buttonClasses.count(viewClass)) {
            // Counted before the bitmap is checked, so a button with a missing bitmap still adds
            // to the total.
            ++buttons;
            const std::string* bitmap = attributes.getAttributeValue("bitmap");
            // The pointer is tested first, so a missing attribute fails the check instead of being
            // dereferenced. The check is not fatal, so one run lists each faulty button it meets.
            EXPECT_TRUE(bitmap && skin.count(*bitmap))
                << viewClass << " " << (label ? *label : "") << " " << (bitmap ? *bitmap : "(no bitmap)");
        }
        for (const auto& child : node.getChildren())
            visit(*child);
    };
    for (const char* name :
         {"OscPage", "WTOsc", "SampleOsc", "NoiseOsc", "SpectralOsc", "GranularOsc",
          "GranularOscBottomDefault", "GranularOscBottomWarp", "MultiSampleOsc", "SubOsc"}) {
        SCOPED_TRACE(name);
        const UINode* node = description.getTemplate(name);
        ASSERT_NE(node, nullptr);
        visit(*node);
    }
    // Keeps the test from passing with little or nothing checked, as it would if the class names
    // above stopped matching the description.
    EXPECT_GE(buttons, 16);
}

// Every cover that takes controls away (a "Blackout", or the compressor's "multiband_blackout")
// draws a skin bitmap whose cell covers the whole view: without one the controls beneath look
// live while the cover swallows their clicks. The covers of the whole editor are left bare.
TEST(NorvaDescriptionTest, EveryBlackoutDrawsASkinCoverAsLargeAsItself)
{
    registerNorvaViewCreators();
    UIDescription description;
    ASSERT_TRUE(description.parse(writeNorvaDescription())) << description.getParseError();
    std::map<std::string, CPoint> skin;
    for (const auto& piece : skinArtPieces())
        skin[piece.name] = piece.size;
    std::set<std::string> covers;
    std::function<void(const UINode&)> visit = [&](const UINode& node) {
        const auto& attributes = node.getAttributes();
        const std::string* named = attributes.getAttributeValue("class");
        const std::string& viewClass = named ? *named : node.getName();
        const std::string* custom = attributes.getAttributeValue("custom-view-name");
        CPoint size;
        // The order matters: getPointAttribute fills size, and only then is size.x read. A node
        // without a size is skipped, as is a cover at least as wide as the editor.
        if ((viewClass == "Blackout" || (custom && custom->ends_with("_blackout"))) &&
            attributes.getPointAttribute("size", size) && size.x < kEditorWidth) {
            const std::string* label = attributes.getAttributeValue("uidesc-label");
            const std::string name = label ? *label : (custom ? *custom : viewClass);
            // Recorded before the art is checked, so a cover with bad art still counts as found
            // and the list at the end reports only covers that are gone.
            covers.insert(name);
            const std::string* bitmap = attributes.getAttributeValue("bitmap");
            const auto art = bitmap ? skin.find(*bitmap) : skin.end();
            // A fatal failure inside the lambda leaves only this call: the node's children are
            // skipped, but the walk goes on with its siblings.
            ASSERT_TRUE(art != skin.end()) << name << " " << (bitmap ? *bitmap : "(no bitmap)");
            EXPECT_GE(art->second.x, size.x) << name;
            // The art stacks two cells, so a cover of 100 by 50 needs art at least 100 wide and
            // 100 high, 50 for each cell.
            EXPECT_GE(art->second.y / 2, size.y) << name << ": each of the button's two cells";
        }
        for (const auto& child : node.getChildren())
            visit(*child);
    };
    for (const auto& name : description.getTemplateNames())
        visit(*description.getTemplate(name));
    // Known covers that the walk must have met. Without them, a changed class or name would leave
    // the checks above with nothing to do and the test would still pass.
    for (const char* expected : {"PolyBlackout", "EnvelopeDisabledBlackout", "Env Mode Blackout",
                                 "AnchorBlackout", "multiband_blackout"})
        EXPECT_TRUE(covers.count(expected)) << expected;
}

// Shows that the lint can fail. One edit has to give two messages: the planted name is unknown,
// and the real one has lost its use.
TEST(NorvaDescriptionTest, TheLintCatchesAPlantedUnknownTag)
{
    registerNorvaViewCreators();
    auto text = writeNorvaDescription();
    const std::string tag = "\"UI::NorvaGUI::kUIParamPage\"";
    // The last occurrence has to be a use and not the definition, or the real name would no longer
    // be defined. The quotes inside the tag keep longer names from matching.
    const auto use = text.rfind(tag);
    ASSERT_NE(use, std::string::npos);
    text.replace(use, tag.size(), "\"UI::NorvaGUI::kUIParamNoSuchPage\"");
    UIDescription description;
    ASSERT_TRUE(description.parse(text));
    const auto problems = lintUIDescription(description, norvaNamesUsedByCode());
    EXPECT_TRUE(mentions(problems, "UI::NorvaGUI::kUIParamNoSuchPage")) << problems.size();
    EXPECT_TRUE(mentions(problems, "control tag \"UI::NorvaGUI::kUIParamPage\" is defined but never used"));
}

TEST(NorvaDescriptionTest, TheModuleCarriesTheDescriptionAsOneFrame)
{
    const auto frame = embeddedDescriptionFrame();
    ASSERT_GT(frame.size(), 4u);
    // zstd reports the length of the first frame alone, so equality with the whole size rules out
    // trailing bytes. Its error codes are huge values and fail the comparison too.
    EXPECT_EQ(ZSTD_findFrameCompressedSize(frame.data(), frame.size()), frame.size()) << "exactly one frame";
    const auto text = writeNorvaDescription();
    // zstd returns special values, not a length, when the header lacks the size or cannot be read,
    // and these do not equal the text's size.
    EXPECT_EQ(ZSTD_getFrameContentSize(frame.data(), frame.size()), text.size())
        << "the size is in the header";
    EXPECT_LE(frame.size(), CompressedDescription::kMaxSize);

    CompressedDescription::resetForTesting();
    // The unpacked text must equal the builder's output byte for byte, so a frame made before the
    // last change to the builder fails here.
    EXPECT_EQ(CompressedDescription::text(frame.data(), frame.size()), text);
    CompressedDescription::resetForTesting();
}
