// The effect pages with graphs of their own, built from the product's templates on a controller
// connected to a processor: the FX filter page (type state, pole-zero sets and presets, drops,
// refresh, context items and the hertz read-out) and the delay page (graph gesture, spectrum
// switch, mode menu, linked channels and stepped time displays), with the host side of every
// edit recorded.
#include "resources/uidesc/NorvaDescription.h"
#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/uidesc/UIDescription.h"
#include "sdk/gui/views/CViewContainer.h"
#include "source/Controller/ControllerContext.h"
#include "source/Core/Messages/MessageIds.h"
#include "source/Core/Messages/VstMessage.h"
#include "source/Core/State/TypedFileWriter.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Effects/VellDelay.h"
#include "source/GUI/FX/DelayDisplay.h"
#include "source/GUI/FX/FXCutoffReadout.h"
#include "source/GUI/FX/DistDisplay.h"
#include "source/GUI/FX/FXDistortionController.h"
#include "source/GUI/Pages/CurveEditorAnchor.h"
#include "source/DSP/Effects/DistortionShape.h"
#include "source/DSP/Effects/VellDist.h"
#include "source/GUI/FX/FilterResponseModel.h"
#include <algorithm>
#include "source/DSP/Effects/OverdriveStages.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/GUI/FX/FXDelayController.h"
#include "source/GUI/FX/FXFilterController.h"
#include "source/GUI/FX/FXModuleFactory.h"
#include "source/GUI/FX/FXModulePages.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/FilterDisplay.h"
#include "source/GUI/Views/NorvaViewCreators.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"
#include "tests/Controller/ConnectedProcessor.h"
#include "tests/GUI/PageAnswerForwarder.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <set>

using namespace vgui;

namespace fx_graph_pages_test {

// Base of the parameter ids of module 0. idOf() adds a parameter's index to it, so index 3 is
// 300000003, and hostCalls() subtracts it again so that the expected strings carry the bare index,
// as in "b:3".
constexpr vst3::ParamID kFXBase = 300000000;
// Id of the bus's first automation slot. build() gives the watched parameters consecutive slots
// from here, so the second one listed is seen by the host as 17000001 and not under its own id.
constexpr vst3::ParamID kProxyBase = 17000000;

// The page of a module of bus 0, position 0, made from its product template.
struct FXGraphPageTest : ::testing::Test
{
    // The processor and the product's description are made once per suite.
    static void SetUpTestSuite()
    {
        // The view creators are registered here, ahead of the first createView() in build(), which
        // makes the template's views. The description is parsed once and reused, so a test must
        // not change it.
        shared = new ConnectedProcessor;
        registerNorvaViewCreators();
        sharedDescription = new UIDescription;
        EXPECT_TRUE(sharedDescription->parse(writeNorvaDescription()));
    }
    static void TearDownTestSuite()
    {
        // The fixtures hold plain references to both objects, bound at construction, so they can
        // go only after the suite's last fixture is destroyed.
        delete sharedDescription;
        sharedDescription = nullptr;
        delete shared;
        shared = nullptr;
    }

    // The processor outlives the test, so whatever a test left in the controller is taken back
    // here: slot mappings, the registered editor, undo steps and the modules of the bus. The body
    // runs before the members are destroyed, so the page and the harness still exist while the
    // view tree is removed.
    ~FXGraphPageTest() override
    {
        // The next fixture starts with an empty watched list and therefore hands out slots from 0
        // again, which must be free by then.
        for (const auto& [proxy, id] : watched)
            processor.controller().unmapFXParamFromProxy(id);
        // Cut off before the views go, so that an answer arriving during the teardown is not
        // passed to a page whose controls are being removed.
        forwarder.page = nullptr;
        // root is null when build() stopped before the view was made. Otherwise the frame holds
        // the view, and removing it with true also gives up the frame's reference.
        if (root)
            harness.frame().removeView(root, true);
        // The controller was given the address of a member of this fixture, so it has to let go of
        // it before the member is destroyed.
        processor.controller().removeEditor(&forwarder);
        undo().clear();
        clearBus();
    }

    // Empties bus 0. Position 0 is removed again and again because the remaining modules move
    // down; the loop ends only because each removal lowers the module count.
    void clearBus()
    {
        while (processor.controller().getNumFXModules(0) > 0)
            processor.controller().removeFXModule(0, 0, true);
    }
    // Puts a module of the type at bus 0, position 0 and builds its page. The host sees the
    // watched parameters through the bus's automation slots.
    void build(int32_t fxType, std::initializer_list<int32_t> watchedIndices)
    {
        // idOf() and engineFilter() address module 0, so the new module is put into an emptied
        // bus.
        clearBus();
        undo().clear();
        // A failed ASSERT leaves build() but not the fixture's constructor, which carries on with
        // a null page; dynamic_cast of null gives null, so the constructors get through.
        // GoogleTest then skips the test body, because the fatal failure happened during
        // construction.
        ASSERT_TRUE(processor.controller().insertFXModule(0, 0, fxType, true, nullptr));
        processor.controller().addEditor(&forwarder);
        // adopt() takes over the reference the factory returns without adding another. The page is
        // given the harness's run loop, which is why harness is declared before page: members are
        // destroyed in reverse, so the page is released first.
        page = vst3::IPtr<FXModuleSubController>::adopt(
            makeFXModulePage(fxType, nullptr, &processor.controller(), 0, &description, &harness.runLoop()));
        // The page is passed as the controller of the template, which is how it gets to know the
        // controls being created. Its template name comes from the module kind, so the test builds
        // what the product's description holds for that type.
        CView* view = description.createView(fxModuleKind(fxType)->templateName, page.get());
        ASSERT_NE(view, nullptr) << description.getCreateError();
        root = view->asViewContainer();
        // From here the frame holds the view; root is just a pointer for searching it and for
        // removing it in the destructor.
        harness.add(root);
        // Set once the view tree stands, so that answers reach the page only when its controls
        // exist.
        forwarder.page = page.get();
        for (const int32_t index : watchedIndices) {
            // The size of the list serves as the next free slot. For the filter page the type gets
            // 17000000, Freq 17000001 and resonance 17000002, in the order of the initializer
            // list.
            const auto slot = static_cast<vst3::ParamID>(watched.size());
            ASSERT_TRUE(processor.controller().mapFXParamToProxy(idOf(index), static_cast<int32_t>(slot)));
            watched.emplace_back(kProxyBase + slot, idOf(index));
        }
        // Building and mapping may already have been recorded by the host handler; the tests count
        // from here.
        clearCalls();
    }

    UndoManager& undo() { return processor.controller().getUndoManager(); }
    // Id of a module parameter from its index. It is valid for module 0 only, as no module offset
    // is added.
    vst3::ParamID idOf(int32_t index) { return kFXBase + static_cast<vst3::ParamID>(index); }
    // The kUIParam tags are not indices of module parameters, so idOf() does not apply to them;
    // the page translates them to the ids of the editor's parameters.
    vst3::ParamID uiIdOf(int32_t tag) { return page->getParamIdForTag(tag); }
    // Takes the value in the parameter's own unit, such as filter type 103 or mode 2, and goes
    // through the connected processor's edit path. setNormalized() sets a 0 to 1 value on the
    // controller directly.
    void setPlain(vst3::ParamID id, double plain) { processor.edit(id, plain); }
    void setNormalized(vst3::ParamID id, double value)
    {
        processor.controller().setParamNormalized(id, value);
    }
    double normalized(vst3::ParamID id) { return processor.controller().getParamNormalized(id); }
    // Runs one round of the message exchange by hand: the processor's idle work first, then the
    // controller's poll. Tests call it wherever a request has to be answered before the next
    // expectation.
    void poll()
    {
        processor.idleLoop->fire();
        processor.controller().messageSender().sendPollForMessages();
    }
    void clearCalls() { processor.fixture.handler->calls.clear(); }
    // Routes the source to the parameter through the page, as a drop does, with the amount and a
    // full output; the slot, or -1.
    int32_t routeSource(int32_t source, vst3::ParamID id, double amount)
    {
        poll();  // the processor's destination list of the new module
        page->assignModSourceToTag(source, id);
        poll();
        // Returns the first of the 64 slots that leads to the parameter. A parameter that already
        // had a route would give that older slot, so the tests route to one that has none.
        for (int32_t slot = 0; slot < 64; ++slot)
            if (processor.controller().getModSlotDestinationID(slot) == id) {
                // Written after the assignment, so that the test's amount and output replace
                // whatever the assignment set for the slot.
                setNormalized(modSlotParamID(slot, kModSlotAmount), amount);
                setNormalized(modSlotParamID(slot, kModSlotOut), 1.);
                return slot;
            }
        // Callers check for this with ASSERT_GE before they use the number as an index.
        return -1;
    }
    // The host's begin/perform/end calls of the ids, in order ("b:id", "p:id", "e:id").
    std::vector<std::string> hostCalls(const std::set<vst3::ParamID>& ids) const
    {
        // The handler records other calls as well; just the three that make up an edit gesture are
        // kept, in the order the host saw them.
        std::vector<std::string> calls;
        for (const auto& call : processor.fixture.handler->calls) {
            if (call.what != "begin" && call.what != "perform" && call.what != "end")
                continue;
            // Translates the slot's id back to the parameter's. With the pair {17000001,
            // 300000003}, a "perform" on 17000001 becomes "p:3". A parameter that was not given to
            // build() has no pair and gives no entry, so an empty result proves something only for
            // a watched one.
            for (const auto& [proxy, id] : watched)
                if (call.id == proxy && ids.count(id))
                    calls.push_back(call.what.substr(0, 1) + ":" + std::to_string(id - kFXBase));
        }
        return calls;
    }
    // Finds a view by class and, unless the tag is -2, by control tag. -2 means no tag is asked
    // for, which leaves -1 free as a tag to search for. The result is null when nothing matches,
    // and it stays owned by its container.
    template <class T>
    T* findView(int32_t tag = -2)
    {
        // Depth-first search with an explicit stack. Children are pushed in order and popped from
        // the back, so among several matches the one added last to its container is found first.
        std::vector<CView*> stack{root};
        while (!stack.empty()) {
            CView* view = stack.back();
            stack.pop_back();
            auto* typed = dynamic_cast<T*>(view);
            auto* control = dynamic_cast<CControl*>(view);
            // With a tag given, a view that is not a CControl cannot match, even if its class
            // fits.
            if (typed && (tag == -2 || (control && control->getTag() == tag)))
                return typed;
            if (auto* container = view->asViewContainer())
                for (uint32_t i = 0; i < container->getNbViews(); ++i)
                    stack.push_back(container->getView(i));
        }
        return nullptr;
    }
    // Separators are written as "-", so a test can check the layout of a menu together with its
    // titles.
    static std::vector<std::string> titlesOf(COptionMenu* menu)
    {
        std::vector<std::string> titles;
        for (int32_t i = 0; i < menu->getNbEntries(); ++i)
            titles.push_back(menu->getEntry(i)->isSeparator() ? "-" : menu->getEntry(i)->getTitle());
        return titles;
    }
    // The filter module inside the processor, looked up by id 0 across the three racks.
    // Expectations on it check what has really arrived in the engine, in contrast to
    // filter->getPZSets(), which is the page's own copy.
    VellFilter& engineFilter()
    {
        auto* filter = dynamic_cast<VellFilter*>(FXRack::moduleById(
            {&processor.dsp->fxRack(0), &processor.dsp->fxRack(1), &processor.dsp->fxRack(2)}, 0));
        EXPECT_NE(filter, nullptr);
        return *filter;
    }

    static inline ConnectedProcessor* shared = nullptr;
    static inline UIDescription* sharedDescription = nullptr;
    // Bound when the fixture is constructed, after SetUpTestSuite() has made the objects.
    ConnectedProcessor& processor = *shared;
    // A frame of 900 by 120, large enough for an effect page of about 889 by 100.
    vgui::testing::FrameHarness harness{{900., 120.}};
    UIDescription& description = *sharedDescription;
    vst3::IPtr<FXModuleSubController> page;
    CViewContainer* root = nullptr;
    PageAnswerForwarder forwarder;
    // The bus's automation slots in use: the slot's id and the parameter it carries.
    std::vector<std::pair<vst3::ParamID, vst3::ParamID>> watched;
};

// --- FX filter page ------------------------------------------------------------------------------

struct FXFilterPageTest : FXGraphPageTest
{
    // The watch list must name each parameter whose host calls a test of this page examines. In
    // the host strings the type is 2, Freq 3 and resonance 4.
    FXFilterPageTest()
    {
        build(kFXFilter, {VellFilter::kParamType, VellFilter::kParamFreq, VellFilter::kParamReso});
        filter = dynamic_cast<FXFilterController*>(page.get());
    }
    // Reads the four sets straight from the engine, without a request by the page.
    FXFilterController::PZSets engineSets()
    {
        FXFilterController::PZSets sets{};
        for (int32_t s = 0; s < 4; ++s)
            sets[static_cast<size_t>(s)] = engineFilter().pzSet(s);
        return sets;
    }
    // The processor's answers to the page's requests.
    void refreshSets()
    {
        // animate() makes the page ask for the sets and poll() brings the answers back. The page
        // then holds the new sets, but its curve follows with the next animate().
        filter->animate();
        poll();
    }

    FXFilterController* filter = nullptr;
};

// Type 103 is the pole-zero type and 7 an ordinary one. Visibility is checked on the controls
// themselves, and the editor's state through the parameter behind the button.
TEST_F(FXFilterPageTest, ThePoleZeroControlsShowOnlyForThePoleZeroTypeWhoseEndClosesTheEditor)
{
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(filter->getDisplay(), nullptr);
    auto* button = findView<CControl>(FXFilterController::kUIParamOpenPZEditor);
    auto* presets = findView<VellOptionMenu>(FXFilterController::kUIParamPZPresetMenu);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(presets, nullptr);
    const vst3::ParamID open = uiIdOf(FXFilterController::kUIParamOpenPZEditor);
    setPlain(idOf(VellFilter::kParamType), 103.);
    EXPECT_TRUE(filter->isPZType());
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(presets->isVisible());
    EXPECT_TRUE(filter->getDisplay()->isPZType);
    // A click opens the editor, which stays open, and a second click closes it.
    CPoint middle = button->getViewSize().getCenter();
    // The same click has to give 1 and then 0, which works out only if the editor is closed when
    // the loop starts.
    for (const double expected : {1., 0.}) {
        button->onMouseDown(middle, CButtonState(kLButton));
        button->onMouseUp(middle, CButtonState(kLButton));
        EXPECT_EQ(processor.plain(open), expected) << "after a click";
    }
    // The loop left the editor closed. It is opened again so that the last expectation shows the
    // type change closing it, and not a value that was 0 anyway.
    setPlain(open, 1.);
    setPlain(idOf(VellFilter::kParamType), 7.);
    EXPECT_FALSE(filter->isPZType());
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(presets->isVisible());
    EXPECT_EQ(processor.plain(open), 0.) << "an open pole-zero editor closes";
}

// The rocker moves the type one step up, from 7 to 8. Only the first and last host calls are
// pinned, since what matters is that the edit lies inside a begin and an end.
TEST_F(FXFilterPageTest, TheTypeMenuAndRockerSetTheTypeAsHostGestures)
{
    auto* menu = findView<VellAdvancedOptionMenu>(VellFilter::kParamType);
    ASSERT_NE(menu, nullptr);
    ASSERT_GT(menu->getNbEntries(), 1) << "the grouped type menu";
    setPlain(idOf(VellFilter::kParamType), 7.);
    clearCalls();
    auto* rocker = findView<CControl>(FXFilterController::kUIParamRockerSwitch);
    ASSERT_NE(rocker, nullptr);
    // setValue() changes the control without telling its listener, so valueChanged() is called by
    // hand, as the control would do after a mouse action.
    rocker->setValue(1.f);
    filter->valueChanged(rocker);
    EXPECT_EQ(processor.plain(idOf(VellFilter::kParamType)), 8.);
    const auto calls = hostCalls({idOf(VellFilter::kParamType)});
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "b:2");
    EXPECT_EQ(calls.back(), "e:2");
}

// One drag edits two parameters. Both begins come before the first perform and both ends after the
// last, with Freq ahead of resonance each time, so the host sees overlapping gestures.
TEST_F(FXFilterPageTest, TheDisplayGestureMovesFreqAndResonanceTogether)
{
    FilterDisplay* display = filter->getDisplay();
    setPlain(idOf(VellFilter::kParamType), 7.);
    clearCalls();
    CPoint centre = display->getViewSize().getCenter();
    harness.drag(centre, centre + CPoint(20., -10.), 3);
    const auto calls = hostCalls({idOf(VellFilter::kParamFreq), idOf(VellFilter::kParamReso)});
    // Two begins, two ends and at least one perform for each parameter make six; the check also
    // keeps the index arithmetic below inside the vector.
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls[0], "b:3");
    EXPECT_EQ(calls[1], "b:4");
    EXPECT_EQ(calls[calls.size() - 2], "e:3");
    EXPECT_EQ(calls.back(), "e:4");
}

// Follows the sets through three places: the engine, the page's copy and files on disk. A
// replacement counts as one undo step however many sets it touches, and a refused file must leave
// both the engine and the undo list alone.
TEST_F(FXFilterPageTest, DefaultAndPresetFilesReplaceTheFourSetsInOneUndoStep)
{
    const auto folder = testsupport::scratchDir("norva_fx_pz_");
    setPlain(idOf(VellFilter::kParamType), 103.);
    // The sets the processor reports.
    FXFilterController::PZSets reported{};
    // The gains 0.2, 0.3, 0.4 and 0.5 all differ, so a set that lands at the wrong position is
    // noticed.
    for (int32_t s = 0; s < 4; ++s)
        reported[static_cast<size_t>(s)].gain = 0.2f + 0.1f * static_cast<float>(s);
    // Sends the sets to the processor without going through the page, which learns of them only by
    // the refresh that follows.
    FilterController::setPZs(nullptr, &processor.controller().messageSender(), "FXFilter", 0, {}, reported);
    refreshSets();
    ASSERT_EQ(filter->getPZSets(), reported);

    auto* menu = findView<VellOptionMenu>(FXFilterController::kUIParamPZPresetMenu);
    ASSERT_NE(menu, nullptr);
    // Cleared so that the undo size below counts the menu choice alone.
    undo().clear();
    filter->onOptionMenuPrePopup(menu);
    const auto titles = titlesOf(menu);
    // The fixed entries are four: Default, a separator, another separator and the save entry.
    // Further entries may stand between the separators, which is why the last two are addressed
    // from the end.
    ASSERT_GE(titles.size(), 4u);
    EXPECT_EQ(titles[0], "Default");
    EXPECT_EQ(titles[1], "-");
    EXPECT_EQ(titles[titles.size() - 2], "-");
    EXPECT_EQ(titles.back(), "Save Preset...");
    // Index 0 is "Default". It is chosen through the popup result handler, so no popup has to be
    // opened.
    EXPECT_TRUE(filter->onOptionMenuSetPopupResult(menu, menu, 0));
    EXPECT_EQ(undo().size(), 1u);
    EXPECT_EQ(engineSets(), FXFilterController::PZSets{});
    undo().undo();
    EXPECT_EQ(engineSets(), reported) << "undo gives the reported sets back";
    // Undo has changed the engine; the refresh brings the page's copy back in line before the
    // files are tried.
    refreshSets();

    const auto setJson = [](float gain) {
        VellFilterPZData set;
        set.gain = gain;
        return set.toJson();
    };
    // Writes a document under a given type name, so a file can have fitting contents and the wrong
    // type. The document is taken by value, which gives the writer a copy of its own.
    const auto write = [&](const char* name, nlohmann::json document, const char* type) {
        const std::string path = (folder / name).string();
        EXPECT_TRUE(writeTypedContainerFile(document, path, type, false));
        return path;
    };
    undo().clear();
    // Four reasons for refusal, one per file: a type name that is not the multi-set one, five sets
    // where four is the most, a number in place of the list, and a path with no file behind it.
    const std::string refused[] = {
        write("single.pz", {{"PZs", {setJson(0.3f)}}}, "VellFilterPZSingle"),
        write("five.pz",
              {{"PZs", {setJson(0.1f), setJson(0.1f), setJson(0.1f), setJson(0.1f), setJson(0.1f)}}},
              "VellFilterPZMulti"),
        write("notalist.pz", {{"PZs", 3}}, "VellFilterPZMulti"),
        (folder / "missing.pz").string(),
    };
    for (const auto& path : refused)
        EXPECT_FALSE(filter->loadPZPreset(path)) << path;
    EXPECT_EQ(undo().size(), 0u);
    EXPECT_EQ(engineSets(), reported);

    // Fewer than four sets are accepted. The two given go to positions 0 and 1, and the rest
    // become default sets instead of keeping the gains 0.4 and 0.5 they had. 0.25 and 0.75 are
    // exact in binary, so the JSON round trip can be compared for equality.
    const std::string two = write("two.pz", {{"PZs", {setJson(0.25f), setJson(0.75f)}}}, "VellFilterPZMulti");
    EXPECT_TRUE(filter->loadPZPreset(two));
    EXPECT_EQ(undo().size(), 1u);
    EXPECT_EQ(engineFilter().pzSet(0).gain, 0.25f);
    EXPECT_EQ(engineFilter().pzSet(1).gain, 0.75f);
    EXPECT_EQ(engineFilter().pzSet(2), getDefaultPZData());
    EXPECT_EQ(engineFilter().pzSet(3), getDefaultPZData());
    undo().undo();
    EXPECT_EQ(engineSets(), reported);

    // Saving writes the four sets the page holds, which load back as they were.
    refreshSets();
    // savePZPreset() writes the page's copy, hence the refresh before it: after the undo the
    // engine and the page have to agree again.
    const std::string saved = (folder / "saved.VellFilterPZMulti").string();
    filter->savePZPreset(saved);
    // Starts out with default sets, so equality with the reported ones shows that the four sets
    // were read from the file.
    FXFilterController::PZSets read{};
    ASSERT_TRUE(FilterController::readPZPresetFile(saved, read));
    EXPECT_EQ(read, reported);
}

// Each of the first three messages is wrong in one respect: a byte short, for module 1, or for
// another module type. The last one is right in all of them and must arrive, which shows that the
// earlier ones were ignored for that one fault.
TEST_F(FXFilterPageTest, AnswersForOtherModulesOrOfTheWrongSizeAreIgnored)
{
    VellFilterPZData set;
    set.gain = 0.6f;
    const auto send = [&](const char16_t* type, int64_t module, uint32_t size) {
        auto message = processor.fixture.message(msg::kFilterPZs);
        message->getAttributes()->setString(msg::kModuleTypeString, type);
        message->getAttributes()->setInt(msg::kModuleID, module);
        // The shape id is the index of the set, which is why the expectations look at set 2.
        message->getAttributes()->setInt(msg::kShapeID, 2);
        // One byte more than a set, zero-filled; the size passed to setBinary() decides how much
        // of it the message carries.
        std::vector<uint8_t> bytes(sizeof(VellFilterPZData) + 1);
        set.toBytes(bytes.data());
        message->getAttributes()->setBinary(msg::kData, bytes.data(), size);
        filter->notify(VstMessage(message.get()));
    };
    send(u"FXFilter", 0, 163);
    send(u"FXFilter", 1, 164);
    send(u"VoiceFilter", 0, 164);
    EXPECT_EQ(filter->getPZSets()[2], getDefaultPZData());
    send(u"FXFilter", 0, 164);
    EXPECT_EQ(filter->getPZSets()[2], set);
}

// The source dropped goes to the axis it belongs to and the other axis gets its partner, 33 apart:
// 5 gives 5 on X and 38 on Y, while 40 gives 7 on X and 40 on Y. Both routes together are one undo
// step.
TEST_F(FXFilterPageTest, DroppedSourcesOnTheXYZoneAssignBothAxesInOneStep)
{
    setPlain(idOf(VellFilter::kParamType), 103.);
    FilterDisplay* display = filter->getDisplay();
    const vst3::ParamID x = idOf(VellFilter::kParamX);
    const vst3::ParamID y = idOf(VellFilter::kParamY);
    const struct
    {
        int32_t source, onX, onY;
    } cases[] = {{5, 5, 38}, {40, 7, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        undo().clear();
        // The zone is set by hand in place of a drag hovering over the pad; onDrop() is handed an
        // empty position and goes by the zone.
        display->dropZone = FilterDisplay::kZoneXY;
        const auto bytes = ModSourceDragInfo::encode(c.source);
        CDropSource package(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
        EXPECT_TRUE(filter->onDrop(display, {&package, CPoint(), {}}));
        poll();
        EXPECT_EQ(undo().size(), 1u);
        // A set of source and destination pairs, because it does not matter which slots the two
        // routes take.
        std::set<std::pair<int32_t, vst3::ParamID>> routed;
        // A main source of 0 means the slot is free. The routing is read from the data shared with
        // the processor, so the poll() after the drop has to come first.
        for (int32_t slot = 0; slot < 64; ++slot)
            if (modSlotRouting(processor.controller().getDSPSharedData(), slot).main != 0)
                routed.insert({modSlotRouting(processor.controller().getDSPSharedData(), slot).main,
                               processor.controller().getModSlotDestinationID(slot)});
        const std::set<std::pair<int32_t, vst3::ParamID>> expected = {{c.onX, x}, {c.onY, y}};
        EXPECT_EQ(routed, expected);
        // Takes both routes back before the next case; otherwise its set would hold the two old
        // pairs as well.
        undo().undo();
        poll();
    }
}

// The counter tells how many ticks have passed since the curve was last computed. It is 0 after a
// computation and runs from 1 to 10 while nothing changes.
TEST_F(FXFilterPageTest, TheDisplayRecomputesAtLeastEveryEleventhTick)
{
    setPlain(idOf(VellFilter::kParamType), 7.);
    filter->animate();
    ASSERT_EQ(filter->getRefreshCount(), 0);
    for (int32_t tick = 1; tick <= 10; ++tick) {
        filter->animate();
        EXPECT_EQ(filter->getRefreshCount(), tick);
    }
    filter->animate();
    EXPECT_EQ(filter->getRefreshCount(), 0) << "the 11th tick recomputes";
    setNormalized(idOf(VellFilter::kParamFreq), 0.3);
    // With unchanged knobs this tick would have counted 1. The moved Freq makes it recompute at
    // once, so the count stays 0 and the cached cutoff is 0.3 * 1.06875 = 0.320625.
    filter->animate();
    EXPECT_EQ(filter->getRefreshCount(), 0);
    EXPECT_DOUBLE_EQ(filter->getCachedKnobs().cutoff, 0.3 * 1.06875);
}

TEST_F(FXFilterPageTest, FreqAndDriveOfferKeyTrackAndCleanModeAsSecondEntries)
{
    const struct
    {
        int32_t tag;
        const char* title;
        int32_t toggled;
    } cases[] = {{VellFilter::kParamFreq, "Key Track", VellFilter::kParamKeyTrack},
                 {VellFilter::kParamDrive, "Clean Mode", VellFilter::kParamPad}};
    // Entry 1 is the second line of the menu. The count is asserted first so that getEntry(1)
    // exists.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto* knob = findView<CControl>(c.tag);
        ASSERT_NE(knob, nullptr);
        // createContextMenu() returns a reference the caller has to release; owned() takes it
        // over.
        auto menu = owned(filter->createContextMenu(knob, CPoint(), CButtonState(kRButton)));
        ASSERT_NE(menu, nullptr);
        ASSERT_GT(menu->getNbEntries(), 1);
        EXPECT_EQ(menu->getEntry(1)->getTitle(), c.title);
    }
    auto display =
        owned(filter->createContextMenu(filter->getDisplay(), CPoint(1, 1), CButtonState(kRButton)));
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->getEntry(0)->getTitle(), "Display Mode");
}

TEST_F(FXFilterPageTest, TheFreqTextShowsHertzOnlyWhileKeyTrackedOrModulated)
{
    const vst3::ParamID freq = idOf(VellFilter::kParamFreq);
    setNormalized(freq, 0.);
    setPlain(idOf(VellFilter::kParamKeyTrack), 0.);
    // adjustTooltipValueText() appends to the text it is given, so "0" has to come back untouched
    // when there is nothing to add.
    std::string text = "0";
    filter->adjustTooltipValueText(text, freq);
    EXPECT_EQ(text, "0") << "neither key-tracked nor modulated";
    setPlain(idOf(VellFilter::kParamKeyTrack), 1.);
    text.clear();
    filter->adjustTooltipValueText(text, freq);
    // Note 0 lies 69 semitones below 440 Hz: 440 * 2^(-69/12) is about 8.18, shown as 8.
    EXPECT_EQ(text, " (8 Hz)") << "note 0 at 440 Hz tuning";
    text.clear();
    filter->adjustTooltipValueText(text, idOf(VellFilter::kParamReso));
    EXPECT_EQ(text, "");
    // 1.06875 is the cutoff at Freq 1. A cutoff beyond it, here 2, must read the same, so the
    // read-out is held at the top.
    EXPECT_EQ(fxCutoffReadoutHz(2., 440.), fxCutoffReadoutHz(1.06875, 440.)) << "the top of the range";
}

// The curve after a preset of pole-zero sets is loaded: the page asks the processor for the sets
// it now plays and draws what the module's own filter (at 80 kHz, as every filter display)
// computes for them and the page's knobs; the same holds for an ordinary type.
TEST_F(FXFilterPageTest, AfterAPresetLoadTheCurveIsTheModulesResponseToTheLoadedSets)
{
    // A folder of its own below the scratch directory, created here because the writer is given a
    // complete path inside it.
    const auto folder = testsupport::scratchDir("norva_fx_pz_") / "curve";
    std::filesystem::create_directories(folder);
    nlohmann::json sets = nlohmann::json::array();
    // Three sets with different gains and pole frequencies, gain 0.4, 0.55 and 0.7 and fp 0.3, 0.5
    // and 0.7. The fourth position is left to be filled on loading.
    for (int32_t s = 0; s < 3; ++s) {
        VellFilterPZData set;
        set.gain = 0.4f + 0.15f * static_cast<float>(s);
        set.types[0] = VellFilterPZData::kBell;
        set.fp[0] = 0.3f + 0.2f * static_cast<float>(s);
        set.qp[0] = 0.3f;
        set.fz[0] = 0.5f;
        set.qz[0] = 0.6f;
        sets.push_back(set.toJson());
    }
    const std::string path = (folder / "three.VellFilterPZMulti").string();
    nlohmann::json document = {{"PZs", sets}};
    ASSERT_TRUE(writeTypedContainerFile(document, path, "VellFilterPZMulti", false));
    for (const double type : {103., 7.}) {
        SCOPED_TRACE(type);
        setPlain(idOf(VellFilter::kParamType), type);
        setNormalized(idOf(VellFilter::kParamX), 0.3);
        setNormalized(idOf(VellFilter::kParamY), 0.7);
        ASSERT_TRUE(filter->loadPZPreset(path));
        // One refresh asks for the sets, the next draws with the answers.
        refreshSets();
        filter->animate();
        // Without this the curve comparison could fail just because the page still held old sets.
        ASSERT_EQ(filter->getPZSets(), engineSets());
        // A second filter fed with the engine's sets and the page's cached knobs. The expected
        // display has the same view size, and both go through computeResponse(), so the two curves
        // have to be equal to the bit and no tolerance is used.
        VellFilter reference(0, "FXFilter");
        reference.setSampleRate(80000.f);
        for (int32_t s = 0; s < 4; ++s)
            reference.setPZData(s, engineFilter().pzSet(s));
        FilterDisplay expected(filter->getDisplay()->getViewSize(), nullptr, 0);
        expected.computeResponse(reference, filter->getCachedKnobs());
        // Makes sure the knobs handed to the reference carry the type of this case; with stale
        // knobs both curves could agree on the wrong type.
        EXPECT_EQ(filter->getCachedKnobs().type, static_cast<int32_t>(type));
        EXPECT_EQ(filter->getDisplay()->response, expected.response);
    }
    // The loaded sets shape the pole-zero curve: the default sets draw another one.
    setPlain(idOf(VellFilter::kParamType), 103.);
    refreshSets();
    filter->animate();
    // A copy, since the display's own vector is overwritten by the next computation.
    const std::vector<float> loaded = filter->getDisplay()->response;
    auto* presets = findView<VellOptionMenu>(FXFilterController::kUIParamPZPresetMenu);
    ASSERT_NE(presets, nullptr);
    filter->onOptionMenuPrePopup(presets);
    ASSERT_TRUE(filter->onOptionMenuSetPopupResult(presets, presets, 0)) << "Default";
    refreshSets();
    filter->animate();
    EXPECT_NE(filter->getDisplay()->response, loaded);
}

// While the processor sounds, the pole-zero type's XY pad marks the range each slot on X or Y sweeps
// and where the modulation stands; unipolar slots reach from the knob by their amount, bipolar
// ones half each way.
TEST_F(FXFilterPageTest, LiveXYMarksShowTheRangeOfTheSlotsOnXAndY)
{
    // The modulation marks belong to the XY pad, so the pole-zero type has to be set first.
    setPlain(idOf(VellFilter::kParamType), 103.);
    const vst3::ParamID x = idOf(VellFilter::kParamX);
    const vst3::ParamID y = idOf(VellFilter::kParamY);
    setNormalized(x, 0.3);
    setNormalized(y, 0.6);
    // The amount parameter runs from -1 to 1, so the normalized 0.8 is an amount of 2 * 0.8 - 1 =
    // 0.6. This is the 0.6 in the expected ranges.
    const int32_t slot = routeSource(5, x, 0.8);
    ASSERT_GE(slot, 0);
    FilterDisplay* display = filter->getDisplay();
    // The controller sees the status as const. The test writes the sounding flag in the
    // processor's place, as no audio is running.
    auto* status = const_cast<NorvaDSPStatus*>(processor.controller().getDSPSharedData()->status);
    ASSERT_NE(status, nullptr);

    status->sounding = 0;
    filter->animate();
    EXPECT_EQ(display->xModRange, FilterDisplay::ModRange{}) << "no marks while the processor is silent";
    status->sounding = 1;
    const struct
    {
        double bipolar;
        FilterDisplay::ModRange onX;
    } cases[] = {{0., {0.3, 0.3 + 0.6, 0.3}}, {1., {0.3 - 0.3, 0.3 + 0.3, 0.3}}};
    // From the knob at 0.3, the unipolar slot reaches from 0.3 to 0.9. The bipolar one goes half
    // the amount each way, from 0.0 to 0.6. The current mark stays on the knob in both cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bipolar);
        setNormalized(modSlotParamID(slot, kModSlotBipolar), c.bipolar);
        filter->animate();
        EXPECT_NEAR(display->xModRange.minimum, c.onX.minimum, 1e-9);
        EXPECT_NEAR(display->xModRange.maximum, c.onX.maximum, 1e-9);
        EXPECT_NEAR(display->xModRange.current, c.onX.current, 1e-9);
        // A range whose ends coincide covers nothing; this is how an axis without a slot is told
        // apart.
        EXPECT_EQ(display->yModRange.minimum, display->yModRange.maximum) << "nothing on Y";
    }
    // The status belongs to the processor shared by the suite, so the flag is put back, and the
    // undo removes the route made by routeSource().
    status->sounding = 0;
    undo().undo();
    poll();
}

// --- Delay page ----------------------------------------------------------------------------------

struct FXDelayPageTest : FXGraphPageTest
{
    // In the host strings of this page Freq is 2, BW 3, TimeR 7, Mode 8, OffsetL 10 and OffsetR
    // 11. TimeL is not watched, so its edits do not show up in hostCalls().
    FXDelayPageTest()
    {
        build(kFXDelay, {FXDelayController::kParamFreq, FXDelayController::kParamBW,
                         FXDelayController::kParamTimeR, FXDelayController::kParamMode,
                         FXDelayController::kParamOffsetL, FXDelayController::kParamOffsetR});
        delay = dynamic_cast<FXDelayController*>(page.get());
        // Stays null if the page could not be made or has another class.
        graph = delay ? delay->getGraph() : nullptr;
    }
    FXDelayController* delay = nullptr;
    DelayDisplay* graph = nullptr;
};

// The first drag ends 50 units beyond the top right corner and must stop at exactly 1 for both
// values; the second ends beyond the bottom left and must stop at 0. Right means a higher
// frequency and up a wider band.
TEST_F(FXDelayPageTest, DraggingTheGraphIsOneGestureOfFreqAndBandwidthThatStaysInside)
{
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->getViewSize(), CRect(539, 7, 539 + 135, 7 + 85));
    const CRect view = graph->getViewSize();
    harness.drag(view.getCenter(), CPoint(view.right + 50., view.top - 50.), 4);
    EXPECT_EQ(graph->frequency, 1.f);
    EXPECT_EQ(graph->bandwidth, 1.f);
    EXPECT_EQ(normalized(idOf(FXDelayController::kParamFreq)), 1.);
    EXPECT_EQ(normalized(idOf(FXDelayController::kParamBW)), 1.);
    const auto calls = hostCalls({idOf(FXDelayController::kParamFreq), idOf(FXDelayController::kParamBW)});
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls[0], "b:2");
    EXPECT_EQ(calls[1], "b:3");
    EXPECT_EQ(calls[calls.size() - 2], "e:2");
    EXPECT_EQ(calls.back(), "e:3");
    // The mouse is pressed and released on the graph in a drag too, so this separates a drag from
    // the click that switches the spectrum.
    EXPECT_FALSE(graph->showSpectrum) << "a drag does not switch the spectrum";
    harness.drag(view.getCenter(), CPoint(view.left - 40., view.bottom + 40.), 2);
    EXPECT_EQ(graph->frequency, 0.f);
    EXPECT_EQ(graph->bandwidth, 0.f);
}

// The click changes the graph's own flag at once. The editor's parameter follows with the next
// animate(), so the parameter is read only after that call.
TEST_F(FXDelayPageTest, AClickSwitchesTheSpectrumAndTheEditorParameterFollows)
{
    const vst3::ParamID showFFT = uiIdOf(FXDelayController::kUIParamShowFFT);
    // Gives the first click a known start, as it switches and does not set.
    setPlain(showFFT, 0.);
    harness.click(graph->getViewSize().getCenter());
    EXPECT_TRUE(graph->showSpectrum);
    delay->animate();
    EXPECT_TRUE(delay->getShowFFT());
    EXPECT_EQ(processor.plain(showFFT), 1.);
    harness.click(graph->getViewSize().getCenter());
    delay->animate();
    EXPECT_EQ(processor.plain(showFFT), 0.);
}

TEST_F(FXDelayPageTest, TheModeMenuListsTheThreeModesAndHighQuality)
{
    auto* menu = findView<VellAdvancedOptionMenu>(FXDelayController::kParamMode);
    ASSERT_NE(menu, nullptr);
    const vst3::ParamID mode = idOf(FXDelayController::kParamMode);
    setPlain(mode, 1.);
    setPlain(idOf(FXDelayController::kParamHQ), 1.);
    delay->onOptionMenuPrePopup(menu);
    const auto titles = titlesOf(menu);
    ASSERT_EQ(titles.size(), 5u);
    for (int32_t i = 0; i < 3; ++i) {
        // Three modes lie at the normalized values 0, 0.5 and 1, hence i * 0.5. The titles must be
        // the parameter's own texts, and plain mode 1 puts the check mark on the middle entry.
        EXPECT_EQ(titles[static_cast<size_t>(i)],
                  VellSubController::getParamStringByValueUtf8(mode, i * 0.5, &processor.controller()));
        EXPECT_EQ(menu->getEntry(i)->isChecked(), i == 1) << i;
    }
    EXPECT_EQ(titles[3], "-");
    EXPECT_EQ(titles[4], "High Quality");
    EXPECT_TRUE(menu->getEntry(4)->isChecked());
    clearCalls();
    // Runs the third entry's action directly. The exact list below demands one begin, one perform
    // and one end, with no second perform.
    dynamic_cast<LambdaMenuItem*>(menu->getEntry(2))->getFunction()();
    EXPECT_EQ(processor.plain(mode), 2.);
    EXPECT_EQ(hostCalls({mode}), (std::vector<std::string>{"b:8", "p:8", "e:8"}));
}

// Switching the link on copies left to right. While it is on, an edit of one channel opens and
// closes a gesture on its partner as well, in both directions.
TEST_F(FXDelayPageTest, LinkCopiesTheLeftChannelAndPairsTheEdits)
{
    const vst3::ParamID link = idOf(FXDelayController::kParamLink);
    // Unlinked first, so that the four values below can be set without one channel following the
    // other. They all differ, which shows the direction of the copy: the right time becomes 0.3
    // and the right offset 0.2.
    setPlain(link, 0.);
    setNormalized(idOf(FXDelayController::kParamTimeL), 0.3);
    setNormalized(idOf(FXDelayController::kParamTimeR), 0.7);
    setNormalized(idOf(FXDelayController::kParamOffsetL), 0.2);
    setNormalized(idOf(FXDelayController::kParamOffsetR), 0.9);
    auto* linkSwitch = findView<CControl>(FXDelayController::kParamLink);
    ASSERT_NE(linkSwitch, nullptr);
    clearCalls();
    linkSwitch->setValue(1.f);
    delay->valueChanged(linkSwitch);
    EXPECT_DOUBLE_EQ(normalized(idOf(FXDelayController::kParamTimeR)), 0.3);
    EXPECT_DOUBLE_EQ(normalized(idOf(FXDelayController::kParamOffsetR)), 0.2);
    // The two copied parameters are edited as one interleaved gesture: both begins, both performs,
    // both ends.
    EXPECT_EQ(hostCalls({idOf(7), idOf(11)}),
              (std::vector<std::string>{"b:7", "b:11", "p:7", "p:11", "e:7", "e:11"}));

    setPlain(link, 1.);
    // The left time must bring along the right time, index 7, and the right offset the left
    // offset, index 10. No value changes between begin and end, so no perform is expected.
    for (const int32_t tag : {FXDelayController::kParamTimeL, FXDelayController::kParamOffsetR}) {
        auto* control = findView<CControl>(tag);
        ASSERT_NE(control, nullptr) << tag;
        const int32_t partner = tag == FXDelayController::kParamTimeL ? 7 : 10;
        clearCalls();
        delay->controlBeginEdit(control);
        delay->controlEndEdit(control);
        EXPECT_EQ(hostCalls({idOf(partner)}),
                  (std::vector<std::string>{"b:" + std::to_string(partner), "e:" + std::to_string(partner)}));
    }
    setPlain(link, 0.);
    clearCalls();
    auto* left = findView<CControl>(FXDelayController::kParamTimeL);
    delay->controlBeginEdit(left);
    delay->controlEndEdit(left);
    // Index 7 is on the watch list, so an empty list really means that the partner was left alone.
    EXPECT_TRUE(hostCalls({idOf(7)}).empty()) << "unlinked";
}

// The switch turns at half: 0.5 counts as synced and gives a step range of 11, while 0.49 gives 0,
// which leaves the displays without steps. Going back and forth shows that the range is also taken
// away again.
TEST_F(FXDelayPageTest, TheTimeDisplaysStepWhileBeatSynced)
{
    auto* left = findView<BitmapTextParamDisp>(FXDelayController::kParamTimeL);
    auto* right = findView<BitmapTextParamDisp>(FXDelayController::kParamTimeR);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    const struct
    {
        double sync;
        int32_t steps;
    } cases[] = {{0.5, 11}, {0.49, 0}, {1., 11}, {0., 0}};
    for (const auto& c : cases) {
        setNormalized(idOf(FXDelayController::kParamBeatSync), c.sync);
        EXPECT_EQ(left->getStepRange(), c.steps) << c.sync;
        EXPECT_EQ(right->getStepRange(), c.steps) << c.sync;
    }
}

// One step up takes the mode from 0 to 1. As with the filter page's rocker, setValue() is followed
// by a hand-made valueChanged().
TEST_F(FXDelayPageTest, TheRockerStepsTheModeAsAGesture)
{
    const vst3::ParamID mode = idOf(FXDelayController::kParamMode);
    setPlain(mode, 0.);
    auto* rocker = findView<CControl>(FXDelayController::kUIParamRockerSwitch);
    ASSERT_NE(rocker, nullptr);
    clearCalls();
    rocker->setValue(1.f);
    delay->valueChanged(rocker);
    EXPECT_EQ(processor.plain(mode), 1.);
    const auto calls = hostCalls({mode});
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "b:8");
    EXPECT_EQ(calls.back(), "e:8");
}

// --- Delay graph ---------------------------------------------------------------------------------

TEST(DelayDisplayTest, ThePeakSitsAtAThirdOfTheHeightAndMinusTwentyDecibelsLower)
{
    DelayDisplay display(CRect(0, 0, 135, 85), nullptr, -1);
    // The height the curve is scaled to is the view's height plus 3, so 88 here. The points' y
    // values grow downwards, which is why the peak is the smallest y.
    const double v = std::round(85. + 3.);
    EXPECT_NEAR(DelayDisplay::delayBandPassLog(1000., 1000., 3.), 0., 1e-12);
    display.frequency = 0.5f;
    display.bandwidth = 0.1f;
    double top = 1e9;
    // Four points per unit of width, so that the narrow peak is not missed between two points.
    for (const CPoint& point : display.curvePoints(4.))
        top = std::min(top, point.y);
    // At the peak the logarithm is 0, so y = 0.625 * 88 / 2 = 27.5, which is 0.3125 * 88. The
    // tolerance is one hundredth of the height.
    EXPECT_NEAR(top, 0.3125 * v, 0.01 * v);
    // log10 of the magnitude at -20 dB is -1.
    EXPECT_NEAR((0.625 - -1.) * v / 2., 0.8125 * v, 1e-9);
    // One point per device pixel, with the extra one at the left.
    EXPECT_EQ(display.curvePoints(1.).size(), 138u + 1u);
    EXPECT_EQ(display.curvePoints(2.).size(), 276u + 1u);
    display.bandwidth = 1.f;
    EXPECT_NEAR(DelayDisplay::delayOctaves(display.bandwidth), 14.3, 1e-9);
}

// The delay's feedback band-pass measured on an impulse at 48 kHz against the graph's curve.
TEST(DelayDisplayTest, TheCurveIsTheDelaysFeedbackBandPass)
{
    constexpr double kRate = 48000.;
    // 8192 samples are about 0.17 s at 48 kHz. The response has to have died away by then, or
    // cutting it off would falsify the low frequencies.
    constexpr int32_t kLength = 8192;
    const struct
    {
        float frequency, bandwidth;
    } cases[] = {{0.3f, 0.1f}, {0.5f, 0.3f}, {0.6f, 0.8f}, {0.2f, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frequency << " " << c.bandwidth);
        const double centre = DelayDisplay::delayCentreHz(c.frequency);
        const double octaves = DelayDisplay::delayOctaves(c.bandwidth);
        const auto coefficients = DelayBandpass::Coefficients::at(centre, octaves, kRate);
        DelayBandpass filter;
        std::vector<float> impulse(kLength);
        for (int32_t n = 0; n < kLength; ++n)
            impulse[static_cast<size_t>(n)] = filter.step(n == 0 ? 1.f : 0.f, coefficients);
        // The response at one frequency, as the sum of the impulse response times a rotating
        // phase. The phase is advanced by multiplying with a fixed turn per sample, which spares a
        // sine and cosine for each one.
        const auto measuredDb = [&](double hz) {
            std::complex<double> sum;
            const std::complex<double> turn = std::polar(1., -2. * 3.141592653589793 * hz / kRate);
            std::complex<double> phase(1., 0.);
            for (int32_t n = 0; n < kLength; ++n) {
                sum += static_cast<double>(impulse[static_cast<size_t>(n)]) * phase;
                phase *= turn;
            }
            return 20. * std::log10(std::abs(sum));
        };
        // From 30 Hz to 6 kHz in factors of 1.25. The display's function gives log10 of the
        // magnitude, so 20 times it is in decibels and may differ by 0.5.
        for (double hz = 30.; hz <= 6000.; hz *= 1.25)
            EXPECT_NEAR(measuredDb(hz), 20. * DelayDisplay::delayBandPassLog(hz, centre, octaves), 0.5) << hz;
        double peakHz = 0., peakDb = -1e9;
        // Looks for the maximum within 10 percent of the centre in steps of 0.4 percent, finer
        // than the 2 percent allowed below.
        for (double hz = centre * 0.9; hz <= centre * 1.1; hz *= 1.004)
            if (const double db = measuredDb(hz); db > peakDb) {
                peakDb = db;
                peakHz = hz;
            }
        // Only the narrow cases are held to the centre; a wide band is so flat at its top that the
        // place of its maximum says little.
        if (c.bandwidth <= 0.3f) {
            EXPECT_NEAR(peakHz, centre, 0.02 * centre);
        }
    }
}

// --- Distortion page -----------------------------------------------------------------------------

struct FXDistortionPageTest : FXGraphPageTest
{
    // Freq is 5 and BW 6 in the host strings of this page.
    FXDistortionPageTest()
    {
        build(kFXDistortion, {FXDistortionController::kParamFreq, FXDistortionController::kParamBW});
        distortion = dynamic_cast<FXDistortionController*>(page.get());
    }
    // A "CurveEdit" answer for this page's module with the curve's bytes cut or padded to size.
    void sendCurve(const LFOCurveData& curve, int64_t module, int64_t shape, uint32_t size,
                   bool updateGraph = true)
    {
        auto message = processor.fixture.message(msg::kCurveEdit);
        message->getAttributes()->setString(msg::kModuleTypeString, u"FXDistortion");
        message->getAttributes()->setInt(msg::kModuleID, module);
        message->getAttributes()->setInt(msg::kShapeID, shape);
        // For false the attribute is left out altogether; it is not sent as 0.
        if (updateGraph)
            message->getAttributes()->setInt(msg::kUpdateGraph, 1);
        // Zero-filled with 8 spare bytes, so the size given may fall short of the curve or run a
        // little past it.
        std::vector<uint8_t> bytes(sizeof(LFOCurveData) + 8);
        std::memcpy(bytes.data(), &curve, sizeof(LFOCurveData));
        message->getAttributes()->setBinary(msg::kData, bytes.data(), size);
        distortion->notify(VstMessage(message.get()));
    }
    FXDistortionController* distortion = nullptr;
};

// Modes 11 and 12 show the two curve buttons, 16 the stage count and 0 neither. Mode 11 is tried
// again at the end to show that hidden buttons come back.
TEST_F(FXDistortionPageTest, TheModeShowsTheCurveButtonsOrTheStagesAndClosesTheCurveEditors)
{
    ASSERT_NE(distortion, nullptr);
    ASSERT_NE(distortion->getTransferDisplay(), nullptr);
    ASSERT_NE(distortion->getPanel(), nullptr);
    EXPECT_EQ(distortion->getTransferDisplay()->getViewSize(), CRect(683, 8, 683 + 82, 8 + 82));
    EXPECT_EQ(distortion->getGraph()->getViewSize(), CRect(305, 5, 305 + 152, 5 + 46));
    auto* buttonA = findView<CControl>(FXDistortionController::kUIParamOpenCurveEditorA);
    auto* buttonB = findView<CControl>(FXDistortionController::kUIParamOpenCurveEditorB);
    auto* stages = findView<CControl>(FXDistortionController::kParamNumStages);
    ASSERT_NE(buttonA, nullptr);
    ASSERT_NE(buttonB, nullptr);
    ASSERT_NE(stages, nullptr);
    EXPECT_EQ(buttonA->getWidth(), 32.);
    const vst3::ParamID openA = uiIdOf(FXDistortionController::kUIParamOpenCurveEditorA);
    const vst3::ParamID openB = uiIdOf(FXDistortionController::kUIParamOpenCurveEditorB);
    const struct
    {
        double mode;
        bool buttons, stages;
    } cases[] = {
        {11., true, false}, {12., true, false}, {16., false, true}, {0., false, false}, {11., true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Both editors are opened before every change, so each case has something to close. Going
        // from 11 to 12 closes them too, although the buttons stay visible.
        setPlain(openA, 1.);
        setPlain(openB, 1.);
        setPlain(idOf(FXDistortionController::kParamMode), c.mode);
        EXPECT_EQ(buttonA->isVisible(), c.buttons);
        EXPECT_EQ(buttonB->isVisible(), c.buttons);
        EXPECT_EQ(stages->isVisible(), c.stages);
        EXPECT_EQ(distortion->getTransferDisplay()->mode, static_cast<int32_t>(c.mode));
        EXPECT_EQ(processor.plain(openA), 0.);
        EXPECT_EQ(processor.plain(openB), 0.);
    }
    vst3::Parameter* count =
        processor.controller().getParameterObject(idOf(FXDistortionController::kParamNumStages));
    ASSERT_NE(count, nullptr);
    // The stage count is set through the helper that turns a count into this parameter's
    // normalized value, so the test does not depend on the parameter's range.
    setNormalized(idOf(FXDistortionController::kParamNumStages),
                  FXSplitControllerBase::normalizedModuleCount(count, 5));
    EXPECT_EQ(distortion->getTransferDisplay()->stages, 5);
}

TEST_F(FXDistortionPageTest, ACurveButtonRecordsWhereThePageLies)
{
    auto* buttonB = findView<CControl>(FXDistortionController::kUIParamOpenCurveEditorB);
    // Moves the page to y = 20, so that the recorded point can be told from a default of 0.
    root->setViewSize(CRect(0, 20, 889, 120));
    buttonB->setValue(1.f);
    distortion->valueChanged(buttonB);
    ASSERT_TRUE(getCurveEditorAnchor().has_value());
    EXPECT_EQ(*getCurveEditorAnchor(), CPoint(0, 20));
    // An anchor low in the window gives a place above it, 500 to 120, and one near the top a place
    // below it, 20 to 100. An anchor at 359 gives 360, the same as having no anchor at all.
    EXPECT_EQ(curveEditorTopForAnchor(CPoint(0, 500)), 120.);
    EXPECT_EQ(curveEditorTopForAnchor(CPoint(0, 20)), 100.);
    EXPECT_EQ(curveEditorTopForAnchor(CPoint(0, 359)), 360.);
    EXPECT_EQ(curveEditorTopForAnchor(std::nullopt), 360.);
}

TEST_F(FXDistortionPageTest, XShaperCurvesOfTheModuleReachTheTransferDisplay)
{
    setPlain(idOf(FXDistortionController::kParamMode), 11.);
    setNormalized(idOf(FXDistortionController::kParamWet), 1.);
    DistDisplay* display = distortion->getTransferDisplay();
    // Set on the display itself, because with wet at 0 the curve would be the plain diagonal and
    // no shaper curve could be seen in it.
    display->wet = 1.f;
    const std::vector<float> before = display->transferCurve(1.);
    LFOCurveData constant;
    constant.resetToConstant();
    LFOCurveData wild = constant;
    // Each row differs in one respect from the message sent after the loop, which is accepted:
    // 11528 bytes, module 0, shape 0 and the update attribute present.
    const struct
    {
        const char* what;
        int64_t module, shape;
        uint32_t size;
        bool updateGraph;
    } ignored[] = {{"11,527 bytes", 0, 0, 11527, true},
                   {"another module", 1, 0, 11528, true},
                   {"shape 2", 0, 2, 11528, true},
                   {"no UpdateGraph", 0, 0, 11528, false}};
    for (const auto& c : ignored) {
        sendCurve(constant, c.module, c.shape, c.size, c.updateGraph);
        EXPECT_EQ(display->transferCurve(1.), before) << c.what;
    }
    sendCurve(constant, 0, 0, 11528);
    EXPECT_NE(display->transferCurve(1.), before);
    // The point count arrives as raw bytes of the message, so it can be negative or far too large.
    // Nothing is expected of the curve here; the test is that both calls return.
    for (const int32_t count : {-1, 9999}) {
        wild.numPoints = count;
        sendCurve(wild, 0, 0, 11528);  // brought into range, no crash
    }
}

TEST_F(FXDistortionPageTest, TheFilterGraphMorphsWithLPHPAndColoursWithPrePost)
{
    DelayDisplay* graph = distortion->getGraph();
    setNormalized(idOf(FXDistortionController::kParamLPHP), 0.25);
    EXPECT_TRUE(graph->filterMode);
    EXPECT_FLOAT_EQ(graph->morph, 0.25f);
    // The morph fades from low-pass through band-pass to high-pass. At 0.25 it is halfway through
    // the first half, so low and band have 0.5 each; at 0.75 it is halfway through the second,
    // with band and high at 0.5 each.
    graph->model.setCoefficients(0.5f, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(graph->model.lowPass, 0.5f);
    EXPECT_FLOAT_EQ(graph->model.bandPass, 0.5f);
    graph->model.setCoefficients(0.5f, 0.5f, 0.75f);
    EXPECT_FLOAT_EQ(graph->model.bandPass, 0.5f);
    EXPECT_FLOAT_EQ(graph->model.highPass, 0.5f);
    // Remembered so that the pre/post switch can be shown to leave the curve's frequency alone.
    const float frequency = graph->frequency;
    setPlain(idOf(FXDistortionController::kParamPrePost), 1.);
    EXPECT_TRUE(graph->primaryColours);
    setPlain(idOf(FXDistortionController::kParamPrePost), 0.);
    EXPECT_FALSE(graph->primaryColours);
    EXPECT_EQ(graph->frequency, frequency) << "only the colours change";

    clearCalls();
    const CRect view = graph->getViewSize();
    // Moves both ways, so that Freq and BW each get at least one perform; with two begins and two
    // ends this makes the six calls asserted below.
    harness.drag(view.getCenter(), view.getCenter() + CPoint(10., 5.), 3);
    const auto calls =
        hostCalls({idOf(FXDistortionController::kParamFreq), idOf(FXDistortionController::kParamBW)});
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls[0], "b:5");
    EXPECT_EQ(calls[1], "b:6");
    EXPECT_EQ(calls.back(), "e:6");
}

TEST_F(FXDistortionPageTest, FreqOffersKeyTrackAndShowsHertzWhileKeyTracked)
{
    auto* freq = findView<CControl>(FXDistortionController::kParamFreq);
    ASSERT_NE(freq, nullptr);
    auto menu = owned(distortion->createContextMenu(freq, CPoint(), CButtonState(kRButton)));
    ASSERT_NE(menu, nullptr);
    ASSERT_GT(menu->getNbEntries(), 1);
    EXPECT_EQ(menu->getEntry(1)->getTitle(), "Key Track");
    const vst3::ParamID id = idOf(FXDistortionController::kParamFreq);
    setNormalized(id, 0.);
    setPlain(idOf(FXDistortionController::kParamKeyTrack), 0.);
    std::string text;
    distortion->adjustTooltipValueText(text, id);
    EXPECT_EQ(text, "");
    // The text is still empty from the check above, so after this call it holds just the appended
    // part. Freq 0 with key tracking is note 0, about 8.18 Hz.
    setPlain(idOf(FXDistortionController::kParamKeyTrack), 1.);
    distortion->adjustTooltipValueText(text, id);
    EXPECT_EQ(text, " (8 Hz)");
}

// Under modulation the Freq text carries the modulated frequency: a source routed to Freq whose
// slot the processor reports moving shifts the read-out from the knob's value.
TEST_F(FXDistortionPageTest, FreqShowsTheModulatedHertzWhileASourceDrivesIt)
{
    const vst3::ParamID id = idOf(FXDistortionController::kParamFreq);
    setNormalized(id, 0.5);
    setPlain(idOf(FXDistortionController::kParamKeyTrack), 0.);
    const int32_t slot = routeSource(5, id, 1.);
    ASSERT_GE(slot, 0);
    // This local hides the fixture's static of the same name: here it is the data block the
    // processor shares with the controller, not the processor.
    const NorvaDSPSharedData* shared = processor.controller().getDSPSharedData();
    // The controller's view is const. The test writes the slot's output and the sounding flag
    // itself, playing the processor's part without running audio.
    auto* outputs = const_cast<double*>(shared->modOutputValues);
    auto* status = const_cast<NorvaDSPStatus*>(shared->status);
    ASSERT_NE(outputs, nullptr);
    outputs[slot] = 0.25;
    status->sounding = 1;
    const double modulated = distortion->getModulatedValue(FXDistortionController::kParamFreq);
    EXPECT_GT(std::fabs(modulated - 0.5), 0.1) << "the slot moves Freq";
    std::string text;
    distortion->adjustTooltipValueText(text, id);
    // The expected text is built from the page's modulated value, scaled by 1.06875 from knob to
    // cutoff. The next check makes sure that this frequency, in whole hertz, is not the same as
    // the unmodulated one.
    EXPECT_EQ(text, " (" + std::to_string(fxCutoffReadoutHz(modulated * 1.06875, 440.)) + " Hz)");
    EXPECT_NE(text, " (" + std::to_string(fxCutoffReadoutHz(0.5 * 1.06875, 440.)) + " Hz)");
    // Both values live in the processor shared by the suite and are reset for the tests that
    // follow. The undo then removes the route.
    status->sounding = 0;
    outputs[slot] = 0.;
    undo().undo();
    poll();
    text.clear();
    distortion->adjustTooltipValueText(text, id);
    EXPECT_EQ(text, "") << "no source left on Freq";
}

// --- Transfer curve ------------------------------------------------------------------------------

std::vector<float> rampOf(int32_t count)
{
    // An even ramp from -1 to just below 1: with 82 values, index 0 is -1, index 41 is 0 and index
    // 81 is about 0.976. The diagonal test compares it for equality with the display's curve, so
    // even the order of the float operations matters.
    std::vector<float> ramp(static_cast<size_t>(count));
    for (int32_t j = 0; j < count; ++j)
        ramp[static_cast<size_t>(j)] = static_cast<float>(j) * 2.f / static_cast<float>(count) - 1.f;
    return ramp;
}

TEST(DistTransferCurveTest, EveryShapedModeIsTheEffectsRoutineAtASettledDrive)
{
    VellDist module(0);
    // Modes 8 and 16, downsample and overdrive, are left out because they do not go through
    // applyDistortionShape() in the display; the next test covers them.
    for (int32_t mode = 0; mode < 18; ++mode) {
        if (mode == 8 || mode == 16)
            continue;
        for (const float drive : {0.f, 0.5f, 1.f}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " drive " << drive);
            std::vector<float> curve = rampOf(164);
            std::vector<float> expected = curve;
            DistDisplay::computeTransferCurve(module, curve.data(), mode, drive, 164, 1);
            // The routine keeps a running drive value. Starting it at the target means there is
            // nothing left to glide, so the result can be compared for equality with the
            // display's.
            float state = drive;
            applyDistortionShape(module, expected.data(), mode, drive, 164, state);
            EXPECT_EQ(curve, expected);
        }
    }
}

TEST(DistTransferCurveTest, OverdriveAndDownsampleFollowTheirOwnRules)
{
    VellDist module(0);
    // Overdrive, drive 0: a gain of 10^0.05 and the limiter per stage.
    float value = 0.1f;
    // The last two arguments are the number of values and the number of stages: one value through
    // three stages.
    DistDisplay::computeTransferCurve(module, &value, 16, 0.f, 1, 3);
    float expected = 0.1f;
    for (int32_t stage = 0; stage < 3; ++stage)
        expected = softClipAbove09(expected * std::pow(10.f, 0.05f)) * 0.9886f;
    EXPECT_FLOAT_EQ(value, expected);
    float untouched = 0.3f;
    // Neither zero stages nor zero values may touch the data; the same variable is used for both
    // checks.
    DistDisplay::computeTransferCurve(module, &untouched, 16, 1.f, 1, 0);
    EXPECT_EQ(untouched, 0.3f) << "no stages";
    DistDisplay::computeTransferCurve(module, &untouched, 3, 1.f, 0, 1);
    EXPECT_EQ(untouched, 0.3f) << "count 0";
    float notANumber = 0.3f;
    // A drive that is not a number, through 40 stages, must still end in a finite value, since the
    // result is used for drawing.
    DistDisplay::computeTransferCurve(module, &notANumber, 16, std::nanf(""), 1, 40);
    EXPECT_TRUE(std::isfinite(notANumber));

    // Downsample, drive 0: every value passes, held inside +-64.
    std::vector<float> values{1.f, 100.f, -100.f, 0.5f};
    DistDisplay::computeTransferCurve(module, values.data(), 8, 0.f, 4, 1);
    EXPECT_EQ(values, (std::vector<float>{1.f, 64.f, -64.f, 0.5f}));
    // Drive 1 at 44.1 kHz: each taken value is held for 89 values, nothing before the first take.
    std::vector<float> ramp = rampOf(300);
    const std::vector<float> input = ramp;
    DistDisplay::computeTransferCurve(module, ramp.data(), 8, 1.f, 300, 1);
    // The first value is taken at index 88, so indices 0 to 87 are 0. It is held from 88 to 176,
    // which is 89 values, and the next is taken at 177.
    EXPECT_EQ(ramp[0], 0.f);
    EXPECT_EQ(ramp[87], 0.f);
    EXPECT_EQ(ramp[88], input[88]);
    EXPECT_EQ(ramp[176], input[88]);
    EXPECT_EQ(ramp[177], input[177]);
}

TEST(DistDisplayTest, TheCurveSpansTheDevicePixelsAndWetZeroIsTheDiagonal)
{
    DistDisplay display(CRect(0, 0, 82, 82), nullptr);
    display.mode = 2;
    display.drive = 1.f;
    EXPECT_EQ(display.transferCurve(1.).size(), 82u);
    EXPECT_EQ(display.transferCurve(2.).size(), 164u);
    // With wet at 0 the output is the input, so the curve is the ramp itself, whatever the mode
    // and drive.
    display.wet = 0.f;
    EXPECT_EQ(display.transferCurve(1.), rampOf(82));
    display.mode = 16;
    display.stages = 2;
    display.wet = 1.f;
    display.drive = 0.f;
    const std::vector<float> twice = display.transferCurve(1.);
    // Index 60 of 82 is an input of 60 * 2 / 82 - 1, about 0.463. The two passes of the loop match
    // the two stages set above.
    float expected = rampOf(82)[60];
    for (int32_t stage = 0; stage < 2; ++stage)
        expected = softClipAbove09(expected * std::pow(10.f, 0.05f)) * 0.9886f;
    EXPECT_FLOAT_EQ(twice[60], expected);
}

TEST(DistDisplayTest, TheLevelHistoryMovesOnlyWhileThereIsALevel)
{
    DistDisplay display(CRect(0, 0, 82, 82), nullptr);
    vgui::testing::RecordingDrawContext context(CRect(0, 0, 100, 100));
    display.level = 0.5f;
    display.draw(&context);
    // The history stores heights, not levels: 0.5 * 82 / 2 = 20.5, with the newest at index 0.
    EXPECT_FLOAT_EQ(display.history[0], 0.5f * 82.f / 2.f);
    const size_t withBars = context.recordsOf(vgui::testing::DrawRecord::Op::Gradient).size();
    EXPECT_EQ(withBars, 3u) << "the bars twice and the curve";
    context.clear();
    display.level = 0.f;
    display.draw(&context);
    // A draw at level 0 neither adds an entry nor shows the bars, so just the gradient of the
    // curve is recorded.
    EXPECT_FLOAT_EQ(display.history[0], 0.5f * 82.f / 2.f) << "kept while silent";
    EXPECT_EQ(context.recordsOf(vgui::testing::DrawRecord::Op::Gradient).size(), 1u);
    display.level = 0.25f;
    display.draw(&context);
    // The new level took index 0 and pushed the 20.5 to index 1. The silent draw left no gap
    // between them.
    EXPECT_FLOAT_EQ(display.history[1], 0.5f * 82.f / 2.f) << "resumes from its old contents";
    // A view of no width: the history and an empty curve.
    DistDisplay empty(CRect(0, 0, 0, 82), nullptr);
    // With a level set, the drawing also goes through the history part, which has no columns to
    // fill at this width.
    empty.level = 0.5f;
    empty.draw(&context);
    EXPECT_TRUE(empty.transferCurve(2.).empty());
}

// The transfer curve against the effect: a slow triangle through the distortion (filter off, wet
// 1, level 0.5) comes out as the curve at twice the input, a quarter as high; every mode but
// Downsample and Overdrive (which the curve models apart) and the three with a DC blocker.
TEST(DistTransferCurveTest, ASlowTriangleThroughTheEffectTracesTheCurve)
{
    constexpr double kRate = 48000.;
    // A module of its own for the curve, so that evaluating it does not disturb the state of the
    // one that processes the audio.
    VellDist curves(0);
    // Of the 18 modes, 8 and 16 are missing because the curve treats them by rules of their own,
    // and 11, 12 and 13 because of their DC blocker.
    for (const int32_t mode : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 14, 15, 17}) {
        SCOPED_TRACE(mode);
        VellDist dist(0);
        dist.setSampleRate(static_cast<float>(kRate));
        //       enable wet drive lphp mode         freq bw  prepost level stages keytrack
        const std::vector<double> params{1., 1., 0.5, 0., mode / 17., 0.5, 0.5, 0., 0.5, 0., 0.};
        std::vector<float> left(static_cast<size_t>(kRate)), right;
        for (size_t n = 0; n < left.size(); ++n) {
            const double phase = static_cast<double>(n) / kRate;
            // One triangle per second: -0.5 at the start, 0.5 in the middle and back to -0.5. It
            // moves so slowly that neighbouring samples are nearly equal.
            left[n] = static_cast<float>(0.5 * (phase < 0.5 ? 4. * phase - 1. : 3. - 4. * phase));
        }
        const std::vector<float> input = left;
        right = left;
        // 48000 samples are exactly 750 blocks of 64, so the fixed block size does not run past
        // the end.
        for (size_t at = 0; at < left.size(); at += 64)
            dist.process(&left[at], &right[at], 64, params.data(), FXProcessContext{});
        double worst = 0.;
        // Skips the first 0.1 s, in which the effect settles, and then samples with a step of 97.
        for (size_t n = 4800; n < left.size(); n += 97) {
            // The output lags by the effect's latency, so it is compared with the input that many
            // samples earlier. Doubling the input of +-0.5 spreads it over the curve's full range
            // of +-1.
            float shaped = 2.f * input[n - VellDist::kLatency];
            DistDisplay::computeTransferCurve(curves, &shaped, mode, 0.5f, 1, 1);
            worst = std::max(worst, std::fabs(static_cast<double>(left[n]) - 0.25 * shaped));
        }
        EXPECT_LT(worst, 0.02);
    }
}

// The distortion's filter graph against the effect: the level of small sines through a Tube
// distortion at drive 0 with the filter before the shaper, both normalised at their peak.
TEST(DistFilterGraphTest, TheGraphIsTheEffectsFilter)
{
    constexpr double kRate = 48000.;
    constexpr int32_t kSettle = 4800;
    const struct
    {
        float frequency, bandwidth, morph;
    } cases[] = {{0.5f, 0.5f, 0.5f}, {0.45f, 0.3f, 0.f}, {0.55f, 0.7f, 1.f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frequency << " " << c.bandwidth << " " << c.morph);
        VellDist dist(0);
        dist.setSampleRate(static_cast<float>(kRate));
        //       enable wet drive lphp     mode freq         bw           prepost level stages keytrack
        const std::vector<double> params{1., 1., 0., c.morph, 0., c.frequency, c.bandwidth, 0.5, 0.5, 0., 0.};
        FilterResponseModel model;
        model.rate = static_cast<float>(kRate);
        model.setCoefficients(c.frequency, c.bandwidth, c.morph);
        std::vector<double> measured, drawn;
        for (double hz = 50.; hz <= 15000.; hz *= 1.45) {
            // Removes what the previous sine left in the filter and the delays, so each frequency
            // is measured from a fresh state.
            dist.clear();
            // The longest stretch of whole periods within 4800 samples, so the sine and cosine
            // sums see no cut-off period. At 72.5 Hz that is 7 periods, about 4634 samples.
            const auto window = static_cast<int32_t>(std::floor(4800. * hz / kRate) * kRate / hz);
            std::vector<float> left(static_cast<size_t>(kSettle + window)), right;
            for (size_t n = 0; n < left.size(); ++n)
                left[n] = 0.01f * static_cast<float>(std::sin(2. * 3.141592653589793 * hz * n / kRate));
            right = left;
            for (size_t at = 0; at < left.size(); at += 64) {
                // The window is seldom a multiple of 64, so the last block may be shorter.
                const auto count = static_cast<int32_t>(std::min<size_t>(64, left.size() - at));
                dist.process(&left[at], &right[at], count, params.data(), FXProcessContext{});
            }
            double sine = 0., cosine = 0.;
            for (int32_t n = kSettle; n < kSettle + window; ++n) {
                const double phase = 2. * 3.141592653589793 * hz * n / kRate;
                sine += left[static_cast<size_t>(n)] * std::sin(phase);
                cosine += left[static_cast<size_t>(n)] * std::cos(phase);
            }
            // Two times the length of the sine and cosine sums over the window is the amplitude at
            // this frequency, whatever phase the effect gave it.
            measured.push_back(20. * std::log10(2. * std::hypot(sine, cosine) / window));
            // magnitudeAt() gives a squared magnitude, hence the factor 10 where the measured
            // amplitude takes 20.
            drawn.push_back(10. * std::log10(model.magnitudeAt(static_cast<float>(hz))));
        }
        const double measuredPeak = *std::max_element(measured.begin(), measured.end());
        const double drawnPeak = *std::max_element(drawn.begin(), drawn.end());
        // Each series is taken relative to its own peak, so the overall gain of the shaper and the
        // level drops out and only the shape is compared, to within 1 dB.
        for (size_t k = 0; k < measured.size(); ++k)
            EXPECT_NEAR(measured[k] - measuredPeak, drawn[k] - drawnPeak, 1.)
                << 50. * std::pow(1.45, k) << " Hz";
    }
}

}  // namespace fx_graph_pages_test
