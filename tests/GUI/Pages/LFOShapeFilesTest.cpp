// Shape and path files written by the LFO page and read back: the container's header and payload
// as zstd, cbor2 and jq read them, the round trip, the menu that follows the saved file, and bad
// files refused with the path unchanged.
#include "source/Controller/ControllerContext.h"
#include "source/Core/Prefs.h"
#include "source/Core/State/VellJson.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/GUI/Pages/LFOController.h"
#include "source/GUI/Pages/LFOShapeFiles.h"
#include "source/GUI/Views/LFODisplay.h"
#include "tests/GUI/Pages/EngineLFOCycle.h"
#include "source/GUI/Views/TextControls.h"
#include "tests/GUI/PageFixture.h"
#include "tests/support/BinaryTempHome.h"
#include "tests/support/ContainerTools.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace lfo_shape_files_test {

using namespace vgui;
using page_test::PageFixture;
namespace fs = std::filesystem;

// The tests save shapes and paths through the page, or write containers by hand, and load them
// back into LFO 0. The bytes on disk are checked apart from the page's own loader: the header
// through headerOf, the payload through testsupport::payloadThroughTools. A load is then judged on
// the controller's context, which holds the names and the path, and on the processor's shared
// data, which holds what is played. One processor serves the whole suite, so the fixture's
// constructor puts LFO 0 back to its defaults before it builds the small test page.
std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads the header without unpacking the payload. The tests fetch the type with value() and a
// fallback, so a header object that lacks the key fails the comparison instead of throwing.
nlohmann::json headerOf(const std::string& path)
{
    const auto bytes = fileBytes(path);
    nlohmann::json header;
    VellJson::readHeader(header, bytes.data(), bytes.size());
    return header;
}

struct LFOShapeFilesTest : PageFixture, ::testing::Test
{
    // The processor starts before the first fixture object exists and stops after the last one is
    // gone. Whatever a test leaves in it is still there for the next test, which is why the
    // constructor resets so much.
    static void SetUpTestSuite() { startProcessor(); }
    static void TearDownTestSuite() { stopProcessor(); }

    LFOShapeFilesTest()
    {
        // The content folder ends in the name of the running test, so one test does not find the
        // files of another in its lists.
        content = testsupport::scratchDir("norva_lfo_files_") /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A valid content folder, so that the file lists scan it.
        for (const char* folder : {"LFO Shapes", "LFO Paths", "Multisamples", "Presets", "Samples",
                                   "Skins/Default", "System", "Tables"})
            fs::create_directories(content / folder);
        // The preference has to point at the new folder before the menu data is marked changed,
        // because lists kept from an earlier test would name files of that test's folder.
        Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, content.string() + "/");
        MenuData::markAllChanged();
        auto& controller = processor.controller();
        vst3::Parameter* lfo = controller.getParameterObject(NorvaSubController::kSelectedLFOID);
        // Plain value 0 selects the LFO that the whole suite works on; sendCurve, the context
        // arrays and lfoModules are indexed with the same 0.
        controller.setParamNormalized(NorvaSubController::kSelectedLFOID, lfo->toNormalized(0));
        lfo_shapes::sendCurve(&controller.messageSender(), 0, LFOCurveData());
        // The path is reset on the controller's side alone, with no message to the processor,
        // while the curve above goes out through the message sender. The extra reset() gives the
        // same state that the saved path test later expects from a file without keys.
        context().lfoPaths[0] = LFOPathData();
        context().lfoPaths[0].reset();
        context().lfoCurveNames[0].clear();
        context().lfoPathNames[0].clear();
        UIDescriptionBuilder builder;
        builder.tag("ShapeMenu", LFOController::kShapeMenuTag);
        builder.tpl("Page", view("CViewContainer")
                                .size(400, 300)
                                .sub("LFOController")
                                .add(view("LFODisplay").at(10, 10).size(200, 100))
                                .add(view("VellAdvancedOptionMenu")
                                         .at(220, 10)
                                         .size(150, 20)
                                         .attr("control-tag", "ShapeMenu")));
        // The page's controller is created in this callback, which keeps it twice: as lfoPage for
        // the calls of these tests, and as page for PageFixture.
        build(builder, [this](std::string_view, IController* parent) {
            lfoPage = new LFOController(parent, &processor.controller(), &description, &harness.runLoop());
            page = lfoPage;
            return lfoPage;
        });
        processor.controller().addDialogPresenter(&alerts);
    }
    // The controller outlives the fixture, but alerts is a member of it, so the presenter must be
    // taken out here or the controller would keep a dangling pointer. The undo steps go too, or
    // the next test would begin with steps of this one.
    ~LFOShapeFilesTest() override
    {
        processor.controller().removeDialogPresenter(&alerts);
        processor.controller().getUndoManager().clear();
    }

    ControllerContext& context() { return processor.controller().getControllerContext(); }
    // Reads the curve from the processor's shared data and not from the page, so a comparison with
    // it also proves that the curve got through to the processor.
    const LFOCurveData& processorCurve()
    {
        return processor.controller().getDSPSharedData()->lfoModules[0]->curve;
    }
    std::string shapePath(const char* name) { return (content / "LFO Shapes" / name).string(); }
    std::string pathPath(const char* name) { return (content / "LFO Paths" / name).string(); }
    // The type goes into the header alone and the payload is written as given, so a test can pair
    // a payload with a type that does not match it. The stream is a temporary that closes at the
    // end of its statement, so the file is complete when the method returns.
    void writeContainer(const std::string& path, const nlohmann::json& payload, const char* type)
    {
        const auto bytes = VellJson::compress(payload, {{"fileType", type}});
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    fs::path content;
    LFOController* lfoPage = nullptr;
    page_test::AlertLog alerts;
};

TEST_F(LFOShapeFilesTest, ASavedShapeDecodesWithTheToolsAndLoadsBack)
{
    // The default triangle is written as null under "LFO".
    const std::string triangle = shapePath("Triangle.VellShape");
    lfoPage->saveShapeAs(triangle);
    EXPECT_EQ(headerOf(triangle).value("fileType", ""), "VellShape");
    const auto defaultPayload =
        nlohmann::json::parse(testsupport::payloadThroughTools(fileBytes(triangle), "triangle"));
    EXPECT_EQ(defaultPayload.value("fileType", ""), "VellShape");
    ASSERT_TRUE(defaultPayload.contains("LFO"));
    EXPECT_TRUE(defaultPayload["LFO"].is_null() || defaultPayload["LFO"].empty()) << defaultPayload.dump();

    // A curve of numPoints segments fills numPoints + 1 entries. With 3 the loop writes x 0, 1/3,
    // 2/3, 1 and y 0, 0.25, 0.5, 0.75; the last y is then set to 0, the height of the first point.
    LFOCurveData steps;
    steps.numPoints = 3;
    for (int32_t i = 0; i <= 3; ++i) {
        steps.xVals[i] = i / 3.;
        steps.yVals[i] = 0.25 * i;
        steps.curveVals[i] = 0.5;
    }
    steps.yVals[3] = 0.;
    // saveShapeAs takes only a file name, so the curve has to be sent first; the numPoints of 3 in
    // the decoded file shows that this curve was written and not the default one from before.
    lfo_shapes::sendCurve(&processor.controller().messageSender(), 0, steps);
    const std::string saved = shapePath("Steps.VellShape");
    lfoPage->saveShapeAs(saved);
    const auto decoded = nlohmann::json::parse(testsupport::payloadThroughTools(fileBytes(saved), "steps"));
    ASSERT_TRUE(decoded.contains("LFO"));
    EXPECT_EQ(decoded["LFO"]["numPoints"], 3);
    // The name is the file name without folder and extension. The context has it at once, whereas
    // the menu's text is read after one animate() call.
    EXPECT_EQ(context().lfoCurveNames[0], "Steps");
    lfoPage->animate();
    EXPECT_EQ(lfoPage->getShapeMenu()->shownText(), "Steps") << "the menu shows the saved file";
    EXPECT_EQ(context().fileMenus.shapes[0]->getSelectedPath(), saved);

    // The default curve replaces the steps before the load. Without this the comparison below
    // would hold even if the load did nothing.
    lfo_shapes::sendCurve(&processor.controller().messageSender(), 0, LFOCurveData());
    lfoPage->loadDataFromFile(saved, "");
    EXPECT_FALSE(processorCurve().differsFrom(steps)) << "the file loads to the same curve";
    // The engine plays the loaded shape as the display shows it.
    page_test::answerLFOCurveEdit(processor, *lfoPage);
    auto* display = lfoPage->getDisplay();
    ASSERT_NE(display, nullptr);
    // The shared data is const for the controller, but the helper that runs the engine's LFO needs
    // a state it can change, hence the cast.
    auto* loaded = const_cast<LFOState*>(processor.controller().getDSPSharedData()->lfoModules[0]);
    EXPECT_LT(page_test::engineDepartureFromDisplay(*loaded, *display), 1e-4);
    // Undo returns to the curve in place just before the load, the default one sent above, and the
    // name becomes Custom because that curve was sent and not read from a file.
    processor.controller().getUndoManager().undo();
    EXPECT_FALSE(processorCurve().differsFrom(LFOCurveData()));
    EXPECT_EQ(context().lfoCurveNames[0], "Custom");
}

TEST_F(LFOShapeFilesTest, ASavedPathDecodesWithTheToolsAndLoadsBack)
{
    // The context still holds the reset path from the constructor. Such a path is written as a
    // payload with its file type and none of the five path keys, which is checked key by key
    // below.
    const std::string empty = pathPath("Default.VellPath");
    lfoPage->savePathAs(empty);
    EXPECT_EQ(headerOf(empty).value("fileType", ""), "VellPath");
    const auto defaultPayload =
        nlohmann::json::parse(testsupport::payloadThroughTools(fileBytes(empty), "defaultpath"));
    EXPECT_EQ(defaultPayload.value("fileType", ""), "VellPath");
    for (const char* key : {"numPoints", "isOpen", "xVals", "yVals", "curveVals"})
        EXPECT_FALSE(defaultPayload.contains(key)) << key;
    EXPECT_EQ(context().lfoPathNames[0], "Default");

    // A path of 4 points fills exactly entries 0 to 3; it has no extra end entry like the curve in
    // the test before. Count, open flag and curve values are set as well, so that a key lost on
    // the way shows up in differsFrom.
    LFOPathData square;
    square.numPoints = 4;
    square.isOpen = true;
    const double xs[] = {0.1, 0.9, 0.9, 0.1};
    const double ys[] = {0.1, 0.1, 0.9, 0.9};
    for (int32_t i = 0; i < 4; ++i) {
        square.xVals[i] = xs[i];
        square.yVals[i] = ys[i];
        square.curveVals[i] = 0.25;
    }
    // The path is put straight into the context without a message, so savePathAs must take it from
    // there.
    context().lfoPaths[0] = square;
    const std::string saved = pathPath("Square.VellPath");
    lfoPage->savePathAs(saved);
    const auto decoded = nlohmann::json::parse(testsupport::payloadThroughTools(fileBytes(saved), "square"));
    EXPECT_EQ(decoded["numPoints"], 4);
    EXPECT_EQ(decoded["isOpen"], true);
    // The file holds one value for each point, here 4, and not the whole array of the path data.
    EXPECT_EQ(decoded["xVals"].size(), 4u);

    context().lfoPaths[0].reset();
    // With a message sender the load also passes the path on to the processor, which is checked
    // below. The tests that pass nullptr look at the context alone.
    ASSERT_TRUE(
        lfo_shapes::loadPathFile(&processor.controller(), &processor.controller().messageSender(), 0, saved));
    EXPECT_FALSE(context().lfoPaths[0].differsFrom(square));
    EXPECT_FALSE(processor.controller().getDSPSharedData()->lfoModules[0]->path.differsFrom(square))
        << "the processor plays the loaded path";
    // The square is still loaded here, so a file without keys must clear the path; keeping the old
    // values for missing keys would fail.
    ASSERT_TRUE(
        lfo_shapes::loadPathFile(&processor.controller(), &processor.controller().messageSender(), 0, empty));
    LFOPathData reset;
    reset.reset();
    EXPECT_FALSE(context().lfoPaths[0].differsFrom(reset));
}

TEST_F(LFOShapeFilesTest, PathFilesWithMissingKeysTakeTheDefaults)
{
    const std::string path = pathPath("Partial.VellPath");
    // The count comes from numPoints and not from the length of xVals: three points with two x
    // values are accepted, and the third x stays at its default.
    writeContainer(path, {{"numPoints", 3}, {"xVals", {0.2, 0.4}}}, "VellPath");
    ASSERT_TRUE(lfo_shapes::loadPathFile(&processor.controller(), nullptr, 0, path));
    const LFOPathData& read = context().lfoPaths[0];
    EXPECT_EQ(read.numPoints, 3);
    EXPECT_FALSE(read.isOpen);
    EXPECT_EQ(read.xVals[1], 0.4);
    EXPECT_EQ(read.xVals[2], 0.) << "the third point keeps x 0";
    // With only isOpen given, the count must drop to 1; a 3 here would be left over from the load
    // before.
    writeContainer(path, nlohmann::json::object({{"isOpen", true}}), "VellPath");
    ASSERT_TRUE(lfo_shapes::loadPathFile(&processor.controller(), nullptr, 0, path));
    EXPECT_EQ(context().lfoPaths[0].numPoints, 1);
}

TEST_F(LFOShapeFilesTest, BadPathFilesLeaveThePathAsItWas)
{
    // The kept path has its own count and one x of 0.7, so a loader that cleared or partly filled
    // the path before it refused a file would be noticed.
    LFOPathData kept;
    kept.numPoints = 2;
    kept.xVals[1] = 0.7;
    context().lfoPaths[0] = kept;
    const std::string good = pathPath("Good.VellPath");
    writeContainer(good, {{"numPoints", 2}}, "VellPath");
    const auto goodBytes = fileBytes(good);
    // One value more than the 480 points a path can hold.
    const std::vector<double> tooMany(481, 0.5);
    const struct
    {
        const char* what;
        std::function<void(const std::string&)> write;
        // The first three rows are turned away silently, since they are no complete container or
        // carry another type in the header. The last three have the right type but a payload that
        // does not fit, and those raise an alert.
        bool alerts;
    } rows[] = {
        {"empty", [](const std::string& p) { std::ofstream(p, std::ios::binary); }, false},
        {"truncated",
         [&](const std::string& p) {
             std::ofstream(p, std::ios::binary)
                 .write(reinterpret_cast<const char*>(goodBytes.data()),
                        static_cast<std::streamsize>(goodBytes.size() / 2));
         },
         false},
        {"a shape file",
         [this](const std::string& p) {
             writeContainer(p, {{"LFO", nullptr}}, "VellShape");
         },
         false},
        {"numPoints as text",
         [this](const std::string& p) {
             writeContainer(p, {{"numPoints", "3"}}, "VellPath");
         },
         true},
        {"481 values",
         [&](const std::string& p) {
             writeContainer(p, {{"xVals", tooMany}}, "VellPath");
         },
         true},
        {"a payload that is an array",
         [this](const std::string& p) {
             writeContainer(p, {1, 2}, "VellPath");
         },
         true},
    };
    // The rows reuse one file name, each write replacing the file of the row before. The kept path
    // is not set again between rows, so each row has to leave it alone.
    for (const auto& row : rows) {
        const std::string path = pathPath("Bad.VellPath");
        row.write(path);
        alerts.clear();
        EXPECT_FALSE(lfo_shapes::loadPathFile(&processor.controller(), nullptr, 0, path)) << row.what;
        EXPECT_FALSE(context().lfoPaths[0].differsFrom(kept)) << row.what;
        EXPECT_EQ(alerts.titles.empty(), !row.alerts) << row.what;
        // A failed EXPECT does not stop the test, so the list is checked again before back(),
        // which must not be called on an empty vector.
        if (row.alerts && !alerts.shown.empty()) {
            EXPECT_NE(alerts.shown.back().find("Bad.VellPath"), std::string::npos) << alerts.shown.back();
        }
    }
    // Counts outside 1..480 come into range.
    for (const double count : {-1., 1e9}) {
        // A wrong count is handled differently from too many values: it is brought into range and
        // raises no refusal here. Both counts fit into 32 bits, so this is about the limits and
        // not about integer overflow.
        writeContainer(good, {{"numPoints", count}}, "VellPath");
        lfo_shapes::loadPathFile(&processor.controller(), nullptr, 0, good);
        EXPECT_GE(context().lfoPaths[0].numPoints, 1) << count;
        EXPECT_LE(context().lfoPaths[0].numPoints, 480) << count;
    }
}

TEST_F(LFOShapeFilesTest, ShapeFilesOfTheCurveEditorAndFirstGenerationNamesLoad)
{
    LFOCurveData ramp;
    ramp.resetToLinear();
    nlohmann::json curve;
    curveToJson(ramp, curve, false);
    const std::string editorShape = shapePath("FromEditor.VellShape");
    // The editor's curve is placed under the same "LFO" key that saveShapeAs writes, so both kinds
    // of file go through one loader.
    writeContainer(editorShape, {{"LFO", curve}}, "VellShape");
    lfoPage->loadDataFromFile(editorShape, "");
    EXPECT_FALSE(processorCurve().differsFrom(ramp));

    // Another file type is ignored: the shape stays.
    const std::string path = shapePath("Path.VellShape");
    // The extension says shape but the header says path, and the header decides. The payload is
    // the valid ramp, so only the type can be the reason to refuse it.
    writeContainer(path, {{"LFO", curve}}, "VellPath");
    // The ramp from the first load is replaced by the default curve, so that an accepted file
    // would show as a change.
    lfo_shapes::sendCurve(&processor.controller().messageSender(), 0, LFOCurveData());
    lfoPage->loadDataFromFile(path, "");
    EXPECT_FALSE(processorCurve().differsFrom(LFOCurveData()));
}

}  // namespace lfo_shape_files_test

namespace lfo_shape_files_test {

TEST_F(LFOShapeFilesTest, TheFileMenuListsTheShapesAndLoadingOneIsUndoneToTheFileBefore)
{
    LFOCurveData first;
    first.resetToLinear();
    lfo_shapes::sendCurve(&processor.controller().messageSender(), 0, first);
    const std::string a = shapePath("A.VellShape");
    lfoPage->saveShapeAs(a);
    lfo_shapes::sendCurve(&processor.controller().messageSender(), 0, LFOCurveData());
    const std::string b = shapePath("B.VellShape");
    lfoPage->saveShapeAs(b);

    VellAdvancedOptionMenu* menu = lfoPage->getShapeMenu();
    ASSERT_NE(menu, nullptr);
    // Called by hand, this fills the menu the way it is filled just before it opens.
    lfoPage->onOptionMenuPrePopup(menu);
    std::vector<std::string> titles;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i)
        titles.push_back(menu->getEntry(i)->isSeparator() ? "-" : menu->getEntry(i)->getTitle());
    // An ASSERT, because the checks below index the first two titles and read the last.
    ASSERT_GE(titles.size(), 4u);
    EXPECT_EQ(titles[0], "Default");
    EXPECT_EQ(titles[1], "-");
    // These titles must be present, but their order is left open; only the first two and the last
    // entry have a fixed place.
    for (const char* title : {"A", "B", "Random (Curved)", "Random (Flat)", "Wavetable A to LFO",
                              "Wavetable B to LFO", "Wavetable C to LFO", "Save Shape..."})
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
    EXPECT_EQ(titles.back(), "Save Shape...");

    // B is selected (saved last); loading A from it and undoing shows B again.
    processor.controller().getUndoManager().clear();
    // The second argument is the file that was selected before. The undo below has to restore all
    // three parts of that state: B's curve, its name and the selected path in the menu.
    lfoPage->loadDataFromFile(a, b);
    EXPECT_FALSE(processorCurve().differsFrom(first));
    EXPECT_EQ(context().lfoCurveNames[0], "A");
    processor.controller().getUndoManager().undo();
    EXPECT_FALSE(processorCurve().differsFrom(LFOCurveData()));
    EXPECT_EQ(context().lfoCurveNames[0], "B");
    EXPECT_EQ(context().fileMenus.shapes[0]->getSelectedPath(), b);
}

}  // namespace lfo_shape_files_test
