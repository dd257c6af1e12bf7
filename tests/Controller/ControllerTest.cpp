/*
 * Drives a plug-in's VST3 edit controller the way a host does and checks what comes back: results,
 * registered parameters, calls on the recorded component handler and messages to a recorded peer.
 * The tests get their controllers from ControllerFixture, already initialized, except the one
 * about calls outside initialize, which builds its own. Edits travel from beginEdit, performEdit
 * and endEdit or setParamNormalized into the controller, and the assertions read the traces they
 * leave. Traces pile up, so a test clears handler calls and takes recorder messages before a step
 * it wants to see alone. Preferences, the linked parameter table and the editor factory are shared
 * by the process, so what one test leaves there reaches the next.
 */
#include "ControllerFixture.h"

#include "resources/EmbeddedDescription.h"
#include "sdk/vst3/hostmessage.h"
#include "sdk/vst3/iplugview.h"
#include "sdk/vst3/stringconvert.h"
#include "source/Controller/LinkedParamTable.h"
#include "source/Controller/RestartComponentScope.h"
#include "source/GUI/Editor/NorvaEditor.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/ListParameter.h"
#include "source/Parameters/OscillatorParameters.h"
#include "source/Parameters/ProxyParameter.h"
#include "source/Parameters/ScaledParameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace vst3;

// The host name is given when the fixture is built, so each row needs a controller of its own. The
// same names decide both the swing range and the two host flags, and a name that matches nothing
// keeps the defined range with both flags off.
TEST(NorvaControllerRegistration, SwingRangeAndHostFlagsFollowTheHostName)
{
    struct Row
    {
        const char* host;
        double range;  // 0: the defined range
        bool live;
        bool bitwig;
    };
    const Row rows[] = {
        {"Bitwig Studio 5", 150.0, false, true}, {"Reaper64", 150.0, false, false},
        {"Cubase 13", 225.0, false, false},      {"Renoise", 112.5, false, false},
        {"Live 11.3", 0.0, true, false},         {"Ableton Live", 0.0, true, false},
        {"Norva Test Host", 0.0, false, false},
    };
    // A failed ASSERT leaves the whole test, so the rows after it are not run; a failed EXPECT
    // goes on to the next row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        ControllerFixture fixture(false, row.host);
        ASSERT_TRUE(fixture.initialized);
        auto* swing = dynamic_cast<ScaledParameter*>(fixture.controller->getParameterObject(14));
        ASSERT_NE(swing, nullptr);
        // A host range is symmetric about zero: 225.0 for Cubase gives -225 to 225. The defined
        // range, 12.5 to 87.5, is not, so it needs its own branch.
        if (row.range > 0.0) {
            EXPECT_DOUBLE_EQ(swing->getMin(), -row.range);
            EXPECT_DOUBLE_EQ(swing->getMax(), row.range);
        } else {
            EXPECT_DOUBLE_EQ(swing->getMin(), 12.5);
            EXPECT_DOUBLE_EQ(swing->getMax(), 87.5);
        }
        EXPECT_EQ(fixture.controller->isHostAbletonLive(), row.live);
        EXPECT_EQ(fixture.controller->isHostBitwig(), row.bitwig);
        EXPECT_EQ(fixture.controller->getHostName(), row.host);
    }
}

TEST(NorvaControllerRegistration, PitchQuantizerListsKeysAndTheScaleTable)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    auto* key = dynamic_cast<ListParameter*>(fixture.controller->getParameterObject(14000000));
    auto* scale = dynamic_cast<ListParameter*>(fixture.controller->getParameterObject(14000001));
    ASSERT_NE(key, nullptr);
    ASSERT_NE(scale, nullptr);
    // The whole flags word is compared, so an extra flag on either list fails as much as a missing
    // one.
    for (const ListParameter* list : {key, scale})
        EXPECT_EQ(list->getInfo().flags, vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsList);
    // Thirteen entries are the "--" entry in front and twelve keys, the last of them "B".
    ASSERT_EQ(key->getItems().size(), 13u);
    EXPECT_EQ(key->getItems().front(), "--");
    EXPECT_EQ(key->getItems().back(), "B");
    // The definitions file written on first use holds 51 scales; the other slots show "-".
    const std::vector<std::string>& names = scale->getItems();
    ASSERT_EQ(names.size(), 64u);
    EXPECT_EQ(names[0], "Major");
    EXPECT_EQ(names[50], "Chromatic");
    // Slots 51 to 63 are 13 entries, so a count of 13 means that every slot after the last scale
    // shows "-".
    EXPECT_EQ(std::count(names.begin() + 51, names.end(), "-"), 13);
}

TEST(NorvaControllerRegistration, OscillatorProxiesVariantAndSecondInitialize)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    NorvaController& controller = *fixture.controller;
    // The 22 proxies have the ids 1002033 to 1002054 and the titles "C Param34" to "C Param55":
    // the number in the title is the last digits of the id plus one.
    for (int32_t j = 0; j < 22; ++j) {
        ParameterInfo info{};
        Parameter* proxy = controller.getParameterObject(1002033 + j);
        ASSERT_NE(proxy, nullptr);
        info = proxy->getInfo();
        EXPECT_EQ(utf16ToUtf8(info.title, 128), "C Param" + std::to_string(34 + j));
        EXPECT_EQ(info.unitId, 3);
    }
    // This is 1002033 + 22, the first id after the run, and must find nothing. The Sub run below
    // ends earlier, at 1004035, whose title again carries the index plus one.
    EXPECT_EQ(controller.getParameterObject(1002055), nullptr);
    EXPECT_EQ(utf16ToUtf8(controller.getParameterObject(1004035)->getInfo().title, 128), "Sub Param36");
    EXPECT_EQ(controller.getParameterObject(1004036), nullptr);

    const double instrumentVariant = controller.getParamNormalized(NorvaController::kEffectVariantParamID);
    // An exact comparison is enough, as 1.0 is the value the effect variant reports and the
    // instrument must differ from it.
    EXPECT_NE(instrumentVariant, 1.0);
    ControllerFixture effect(true);
    EXPECT_DOUBLE_EQ(effect.controller->getParamNormalized(NorvaController::kEffectVariantParamID), 1.0);

    // A second initialize without a terminate in between has to be refused before it registers
    // anything, or every parameter would be there twice. The unchanged count shows that.
    const int32 count = controller.getParameterCount();
    EXPECT_EQ(controller.initialize(fixture.host->unknown()), kResultFalse);
    EXPECT_EQ(controller.getParameterCount(), count);
}

TEST(NorvaControllerRegistration, TerminateEmptiesEveryContainer)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    // The containers are checked for content first, since the zeros after terminate would prove
    // nothing if they had been empty all along.
    ASSERT_GT(controller.getParameterCount(), 0);
    ASSERT_GT(controller.privateParameters().getParameterCount(), 0);
    ASSERT_GT(controller.uiParameters().getParameterCount(), 0);
    EXPECT_EQ(controller.terminate(), kResultOk);
    EXPECT_EQ(controller.getParameterCount(), 0);
    EXPECT_EQ(controller.privateParameters().getParameterCount(), 0);
    EXPECT_EQ(controller.uiParameters().getParameterCount(), 0);
    for (int32_t block = 0; block < NorvaController::kNumOscTypeBlocks; ++block)
        EXPECT_EQ(controller.oscTypeParameters(block).getParameterCount(), 0);
    EXPECT_EQ(controller.getUnitCount(), 0);
    EXPECT_EQ(controller.getProgramListCount(), 0);
    EXPECT_EQ(controller.noteExpressionTypes().getNoteExpressionCount(), 0);
    // And a fresh start works.
    EXPECT_EQ(controller.initialize(fixture.host->unknown()), kResultOk);
    EXPECT_GT(controller.getParameterCount(), 0);
}

// The checks a host's conformance scan makes of parameters, units, programs and MIDI mapping.
TEST(NorvaControllerRegistration, PassesTheHostScan)
{
    for (bool effect : {false, true}) {
        SCOPED_TRACE(effect ? "effect" : "instrument");
        ControllerFixture fixture(effect);
        NorvaController& controller = *fixture.controller;

        // The unit ids are gathered before the parameters because each parameter's unitId is
        // looked up in this set further down.
        std::set<UnitID> unitIds;
        int roots = 0;
        for (int32 i = 0; i < controller.getUnitCount(); ++i) {
            UnitInfo unit{};
            ASSERT_EQ(controller.getUnitInfo(i, unit), kResultOk);
            // insert reports false in second when the id was there already, which makes this the
            // check for duplicates.
            EXPECT_TRUE(unitIds.insert(unit.id).second);
            EXPECT_FALSE(utf16ToUtf8(unit.name, 128).empty());
            EXPECT_NE(unit.parentUnitId, unit.id);
            // The unit tree has two levels: one root, which owns program list 9, and units
            // directly below it without a program list. A unit nested deeper would fail the parent
            // check.
            if (unit.parentUnitId == kNoParentUnitId) {
                ++roots;
                EXPECT_EQ(unit.id, kRootUnitId);
                EXPECT_EQ(unit.programListId, 9);
            } else {
                EXPECT_EQ(unit.parentUnitId, kRootUnitId);
                EXPECT_EQ(unit.programListId, kNoProgramListId);
            }
        }
        EXPECT_EQ(roots, 1);
        // The 32 units include the root, so 31 hang below it.
        EXPECT_EQ(unitIds.size(), 32u);

        std::set<ParamID> ids;
        for (int32 i = 0; i < controller.getParameterCount(); ++i) {
            ParameterInfo info{};
            ASSERT_EQ(controller.getParameterInfo(i, info), kResultOk);
            SCOPED_TRACE(info.id);
            EXPECT_TRUE(ids.insert(info.id).second);
            // VST3 leaves parameter ids with the top bit set to the host, so a plug-in's ids end
            // at 0x7FFFFFFF.
            EXPECT_LE(info.id, 0x7FFFFFFFu);
            EXPECT_GE(info.stepCount, 0);
            EXPECT_FALSE(utf16ToUtf8(info.title, 128).empty());
            EXPECT_GE(info.defaultNormalizedValue, 0.0);
            EXPECT_LE(info.defaultNormalizedValue, 1.0);
            EXPECT_TRUE(unitIds.count(info.unitId) == 1);
            // A read-only parameter takes no values from the host, so it may be neither
            // automatable nor the program change parameter.
            const bool readOnly = (info.flags & ParameterInfo::kIsReadOnly) != 0;
            EXPECT_FALSE(readOnly && (info.flags & ParameterInfo::kCanAutomate));
            EXPECT_FALSE(readOnly && (info.flags & ParameterInfo::kIsProgramChange));
        }

        ASSERT_EQ(controller.getProgramListCount(), 1);
        ProgramListInfo list{};
        ASSERT_EQ(controller.getProgramListInfo(0, list), kResultOk);
        EXPECT_EQ(utf16ToUtf8(list.name, 128), "Bank");
        EXPECT_EQ(list.programCount, 128);
        String128 name{};
        // Program indices start at zero while the names count from one, so the last index, 127,
        // reads "Prog 128".
        ASSERT_EQ(controller.getProgramName(9, 127, name), kResultOk);
        EXPECT_EQ(utf16ToUtf8(name, 128), "Prog 128");

        // In VST3 numbering the controllers 0 to 127 are the MIDI ones, 128 is aftertouch and 129
        // pitch bend. Every assignment must lead to a parameter found in the loop above, and 130
        // is the one controller that may be refused.
        for (int16 channel = 0; channel < 16; ++channel)
            for (int16 cc = 0; cc <= 130; ++cc) {
                ParamID id = 0;
                if (controller.getMidiControllerAssignment(0, channel, cc, id) == kResultOk) {
                    EXPECT_EQ(ids.count(id), 1u) << channel << " " << cc;
                } else
                    EXPECT_EQ(cc, 130);
            }
        ParamID id = 0;
        // Channels count from zero, so 16 is the first one out of range.
        EXPECT_EQ(controller.getMidiControllerAssignment(0, 16, 1, id), kResultFalse);

        // The start value differs from the expected 0, so a call that reports success without
        // writing the unit is caught.
        UnitID unit = -5;
        EXPECT_EQ(controller.getUnitByBus(kEvent, kInput, 0, 0, unit), kResultOk);
        EXPECT_EQ(unit, 0);
        EXPECT_EQ(controller.getUnitByBus(kEvent, kInput, 1, 0, unit), kResultFalse);
    }
}

// The MPE message switches the controller between two assignment tables and between four note
// expressions and none. The same rows are read in both states, which also shows the controllers
// that the switch leaves alone.
TEST(NorvaControllerMidi, MappingAndNoteExpressionWithMPEOffAndOn)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    struct Row
    {
        int16 channel;
        CtrlNumber cc;
        ParamID off;
        ParamID on;
    };
    // The per-channel ids are 500000000 + channel * 1000000 + controller: channel 5 with
    // controller 1 is 505000001 and channel 3 with pitch bend is 503000129. With MPE off,
    // controllers 1 and 129 go to 516000000 and 516000001 on every channel listed. Channel 0 stays
    // on those two with MPE on as well, while controllers 7 and 128 keep their per-channel id in
    // both states.
    const Row rows[] = {
        {5, 1, 516000000, 505000001},   {5, 7, 505000007, 505000007},   {0, 128, 500000128, 500000128},
        {0, 129, 516000001, 516000001}, {3, 129, 516000001, 503000129}, {0, 1, 516000000, 516000000},
    };
    auto setMPE = [&](bool on) {
        auto message = IPtr<IMessage>::adopt(nullptr);
        // The host hands over a raw pointer with one reference, which adopt takes without adding
        // another; wrapping it any other way would leak the message.
        void* raw = nullptr;
        TUID iid;
        IMessage::iid.copyTo(iid);
        // An ASSERT inside a lambda returns from the lambda only, so the test goes on after a
        // failure here.
        ASSERT_EQ(fixture.host->createInstance(iid, iid, &raw), kResultOk);
        message = IPtr<IMessage>::adopt(static_cast<IMessage*>(raw));
        message->setMessageID("MPE");
        message->getAttributes()->setInt("MPEEnabled", on ? 1 : 0);
        EXPECT_EQ(controller.notify(message.get()), kResultOk);
    };
    for (bool mpe : {false, true}) {
        SCOPED_TRACE(mpe ? "MPE on" : "MPE off");
        setMPE(mpe);
        for (const Row& row : rows) {
            ParamID id = 0;
            ASSERT_EQ(controller.getMidiControllerAssignment(0, row.channel, row.cc, id), kResultOk);
            EXPECT_EQ(id, mpe ? row.on : row.off) << row.channel << " " << row.cc;
        }
        EXPECT_EQ(controller.getNoteExpressionCount(0, 0), mpe ? 0 : 4);
    }
    // The two messages of the loop must have caused one restart each. The flags 96 are 32 for
    // changed MIDI controller assignments plus 64 for changed note expressions, so the host asks
    // again for both tables.
    EXPECT_EQ(fixture.handler->count("restart"), 2u);
    EXPECT_EQ(fixture.handler->calls.back(), (HandlerCall{"restart", 96, 0}));

    // The loop ended with MPE on, where no note expression is listed, so it has to be switched off
    // before the entries can be read.
    setMPE(false);
    NoteExpressionTypeInfo info{};
    // Index 4 is one past the last of the four entries and gives kInvalidArgument, whereas a
    // channel other than 0 gives kResultFalse. Callers can tell the two apart.
    EXPECT_EQ(controller.getNoteExpressionInfo(0, 0, 4, info), kInvalidArgument);
    EXPECT_EQ(controller.getNoteExpressionInfo(0, 1, 0, info), kResultFalse);
    EXPECT_EQ(controller.getNoteExpressionCount(1, 0), 0);
    // Index and type id part ways at the end: index 3 holds type 5. Code that needs a type must go
    // by typeId and not by its place in the list.
    const uint32 expectedIds[] = {0, 1, 2, 5};
    for (int32 i = 0; i < 4; ++i) {
        ASSERT_EQ(controller.getNoteExpressionInfo(0, 0, i, info), kResultOk);
        EXPECT_EQ(info.typeId, expectedIds[i]);
    }
    // All entries start at 0, which is itself a listed type id, so the controller has to write
    // each one. Pressure has no note expression and must be set to kInvalidTypeID, not left as it
    // was.
    PhysicalUIMap map[3] = {{kPUIXMovement, 0}, {kPUIYMovement, 0}, {kPUIPressure, 0}};
    PhysicalUIMapList list{3, map};
    ASSERT_EQ(controller.getPhysicalUIMapping(0, 0, list), kResultOk);
    EXPECT_EQ(map[0].noteExpressionTypeID, 2u);
    EXPECT_EQ(map[1].noteExpressionTypeID, 5u);
    EXPECT_EQ(map[2].noteExpressionTypeID, kInvalidTypeID);
}

TEST(NorvaControllerMidi, ExprYFollowsTheBidirectionalPreference)
{
    Prefs& prefs = Prefs::instance();
    // The preferences are one object for the whole process, so the old value is kept here and put
    // back at the end for the tests that follow.
    const bool saved = prefs.getBool(Prefs::Bool::ExprYActsBiDirectional);
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    for (bool bidirectional : {true, false}) {
        prefs.setBool(Prefs::Bool::ExprYActsBiDirectional, bidirectional);
        // The test passes the new preferences to the controller itself and then reads the rebuilt
        // values.
        controller.prefsChanged(prefs);
        NoteExpressionTypeInfo info{};
        ASSERT_EQ(controller.getNoteExpressionInfo(0, 0, 3, info), kResultOk);
        // In VST3 the flag 4 marks an absolute expression and 1 a bipolar one, so 5 is both
        // together.
        EXPECT_EQ(info.flags, bidirectional ? 5 : 4);
        auto* exprY =
            dynamic_cast<RangeNoteExpressionType*>(controller.noteExpressionTypes().getNoteExpressionType(5));
        ASSERT_NE(exprY, nullptr);
        // Minimum and default move as a pair: a two-sided range rests at its middle, 0.5, and a
        // one-sided range at its bottom, 0.0. Changing one without the other would make a note
        // start off its resting position.
        EXPECT_DOUBLE_EQ(exprY->getMinimum(), bidirectional ? -100.0 : 0.0);
        EXPECT_DOUBLE_EQ(info.valueDesc.defaultValue, bidirectional ? 0.5 : 0.0);
    }
    prefs.setBool(Prefs::Bool::ExprYActsBiDirectional, saved);
    controller.prefsChanged(prefs);
}

// An undo step is made when the outermost gesture ends and only if a value differs from the one
// before the gesture.
TEST(NorvaControllerEdits, UndoStepsFollowGestures)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    UndoManager& undo = controller.getUndoManager();
    const ParamID id = makeMacroParamID(1, 0);
    ASSERT_NE(controller.getParameterObject(id), nullptr);
    const double start = controller.getParamNormalized(id);

    // A value restored by the end of the gesture leaves no step.
    controller.beginEdit(id);
    // setParamNormalized changes the controller's value and performEdit reports it to the host, so
    // an edit as a user makes it takes both, in this order.
    controller.setParamNormalized(id, 0.9);
    controller.performEdit(id, 0.9);
    controller.setParamNormalized(id, start);
    controller.performEdit(id, start);
    controller.endEdit(id);
    EXPECT_EQ(undo.size(), 0u);

    // Nested gestures on two ids make one step holding both.
    controller.beginEdit(1);
    controller.beginEdit(2);
    controller.setParamNormalized(1, 0.3);
    controller.setParamNormalized(2, 0.4);
    controller.endEdit(2);
    // The inner endEdit must not close the step, as the gesture on id 1 is still open; the step
    // appears with the last endEdit.
    EXPECT_EQ(undo.size(), 0u);
    controller.endEdit(1);
    EXPECT_EQ(undo.size(), 1u);
    undo.undo();
    // The start values were not stored, so undo is checked by the values having left 0.3 and 0.4.
    // Redo can be checked exactly.
    EXPECT_NE(controller.getParamNormalized(1), 0.3);
    EXPECT_NE(controller.getParamNormalized(2), 0.4);
    undo.redo();
    EXPECT_DOUBLE_EQ(controller.getParamNormalized(1), 0.3);
    EXPECT_DOUBLE_EQ(controller.getParamNormalized(2), 0.4);
    // Undo and redo write parameters too, but those writes must not be recorded as a new step, so
    // the size stays at 1.
    EXPECT_EQ(undo.size(), 1u);

    EXPECT_EQ(controller.beginEdit(kNoParamID), kResultFalse);
    EXPECT_EQ(controller.performEdit(kNoParamID, 0.0), kResultFalse);
    EXPECT_EQ(controller.endEdit(kNoParamID), kResultFalse);
}

TEST(NorvaControllerEdits, PresetEditedFlagAndPrivateEdits)
{
    ControllerFixture fixture;
    fixture.connectRecorder();
    NorvaController& controller = *fixture.controller;
    // Parameter 9 is an automatable edit that does not count as a change to the preset, while
    // parameter 3 does. The order matters, because the flag stays set once it has been raised.
    controller.performEdit(9, 0.5);
    EXPECT_FALSE(controller.isPresetEdited());
    controller.performEdit(3, 0.5);
    EXPECT_TRUE(controller.isPresetEdited());
    EXPECT_EQ(fixture.handler->calls.back(), (HandlerCall{"perform", 3, 0.5}));

    // Both records are emptied so that what follows holds the traces of the private edit alone.
    fixture.recorder->takeMessages();
    fixture.handler->calls.clear();
    // The host does not know private parameters, so their value goes to the processor side as a
    // message. The handler gets no "perform" call, only the dirty mark, which tells the host that
    // the state needs saving.
    EXPECT_EQ(controller.performEdit(100000021, 0.25), kResultOk);
    const auto sent = fixture.recorder->takeMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, "PrivateParamChange");
    EXPECT_EQ(fixture.handler->calls, (std::vector<HandlerCall>{{"dirty", 1, 0}}));

    // A UI id never reaches the host.
    EXPECT_EQ(controller.performEdit(459000001, 0.5), kResultFalse);
}

// Three controllers live side by side: one is edited, one follows, and one is locked and must stay
// as it is. They meet in the LinkedParamTable entry for parameter 14.
TEST(NorvaControllerEdits, LinkedSwingReachesOtherInstancesUnlessLocked)
{
    ControllerFixture first;
    ControllerFixture second;
    ControllerFixture locked;
    LinkedParamTable::Entry* swing = LinkedParamTable::instance().find(14);
    ASSERT_NE(swing, nullptr);
    // link makes the entry active with a start value of 0.5, which the edit below replaces by 0.8.
    swing->link(0.5);
    auto* lockedSwing = locked.controller->getNorvaParameter(14);
    ASSERT_NE(lockedSwing, nullptr);
    lockedSwing->setLockable(true);
    lockedSwing->setLocked(true);
    // Read after linking and locking, so the later comparison covers the edit and nothing before
    // it.
    const double lockedBefore = locked.controller->getParamNormalized(14);

    first.controller->beginEdit(14);
    first.controller->setParamNormalized(14, 0.8);
    first.controller->performEdit(14, 0.8);
    first.controller->endEdit(14);

    // The following instance repeats the complete gesture to its own host, so that host can record
    // the change as automation. Comparing the whole list also rules out extra calls, such as an
    // echo coming back.
    EXPECT_EQ(second.handler->calls,
              (std::vector<HandlerCall>{{"begin", 14, 0}, {"perform", 14, 0.8}, {"end", 14, 0}}));
    EXPECT_DOUBLE_EQ(second.controller->getParamNormalized(14), 0.8);
    EXPECT_TRUE(locked.handler->calls.empty());
    EXPECT_DOUBLE_EQ(locked.controller->getParamNormalized(14), lockedBefore);
    // The entry keeps the last linked value as well, apart from any instance.
    EXPECT_DOUBLE_EQ(swing->load(), 0.8);

    // Unlinked, nothing travels.
    swing->unlink();
    // The calls of the linked edit are dropped first, so an empty list below means that the
    // unlinked edit sent nothing.
    second.handler->calls.clear();
    first.controller->beginEdit(14);
    first.controller->performEdit(14, 0.2);
    first.controller->endEdit(14);
    EXPECT_TRUE(second.handler->calls.empty());
}

TEST(NorvaControllerEdits, RoutingSlotsFiveAndSixNeverBothZero)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    Parameter* five = controller.getParameterObject(109005003);
    Parameter* six = controller.getParameterObject(109006003);
    ASSERT_NE(five, nullptr);
    ASSERT_NE(six, nullptr);
    // Slot six goes to zero before slot five is set to one, which leaves the state five = 1, six =
    // 0 that the test needs.
    controller.setParamNormalized(109006003, six->toNormalized(0.0));
    controller.setParamNormalized(109005003, five->toNormalized(1.0));
    // Without this check the test could pass with six at 1 from the start, and the correction
    // would never have been exercised.
    ASSERT_EQ(std::lround(six->toPlain(six->getNormalized())), 0);
    // Setting five to 0 would leave both at zero, so the controller raises the other slot to 1 and
    // keeps the value that was asked for. The plain values are doubles and are rounded before they
    // are compared.
    controller.setParamNormalized(109005003, five->toNormalized(0.0));
    EXPECT_EQ(std::lround(six->toPlain(six->getNormalized())), 1);
    EXPECT_EQ(std::lround(five->toPlain(five->getNormalized())), 0);
}

TEST(NorvaControllerEdits, ParameterLookupByIdRange)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    struct Row
    {
        ParamID id;
        ParameterContainer* container;  // null: no parameter
    };
    // Ids of the oscillator type blocks are 200000000 + block * 1000000 + oscillator * 1000 +
    // index, with oscillator A as 0: 204002014 is block 4, oscillator C, index 14. Several null
    // rows sit one past the end of a block, so that an index too large is refused and does not run
    // into a neighbouring range.
    const Row rows[] = {
        {kNoParamID, nullptr},
        {14, &controller.getParameters()},
        {500000007, &controller.getParameters()},
        {100000027, &controller.privateParameters()},
        {459000006, &controller.uiParameters()},
        {471000012, &controller.uiParameters()},
        {1000003, &controller.getParameters()},         // oscillator A's own
        {101000033, &controller.privateParameters()},   // oscillator A's type
        {200000006, &controller.oscTypeParameters(0)},  // the wavetable block
        {205003000, &controller.oscTypeParameters(5)},  // the noise block
        {206004003, &controller.oscTypeParameters(6)},  // the sub block
        {202000000, &controller.oscTypeParameters(2)},  // the sample block
        {203000033, &controller.oscTypeParameters(3)},  // the granular block's last
        {204002014, &controller.oscTypeParameters(4)},  // oscillator C's spectral block
        {204000015, nullptr},                           // beyond the spectral oscillator's fifteen
        {201000000, &controller.oscTypeParameters(1)},  // the multisample block
        {201002017, &controller.oscTypeParameters(1)},  // its hidden "Delay BPM"
        {201002018, nullptr},                           // beyond the multisample block's 18
        {206004004, nullptr},                           // beyond the sub oscillator's four
        {300102005, nullptr},                           // no effect in that slot
        {411000000, nullptr},                           // an FX template id without a module
        {199999999, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Parameter* found = controller.getParameterObject(row.id);
        if (!row.container) {
            EXPECT_EQ(found, nullptr);
        } else {
            // The pointers are compared, so the lookup must return the very object its container
            // holds. Two null pointers would also be equal, hence the second check.
            EXPECT_EQ(found, row.container->getParameter(row.id));
            EXPECT_NE(found, nullptr);
        }
    }
    // A wavetable template parameter lives in the wavetable block.
    const ParamID overview = 467000003;
    EXPECT_EQ(controller.getParameterObject(overview),
              controller.oscTypeParameters(0).getParameter(overview));
    EXPECT_NE(controller.getParameterObject(overview), nullptr);
}

TEST(NorvaControllerEdits, NestedScopesRestartTheHostOnce)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    {
        // Flags raised while a scope is open are collected, and the host hears of them when the
        // outermost scope is destroyed. The braces in this test therefore decide when the restart
        // is sent.
        RestartComponentScope outer(controller);
        controller.raiseRestartFlags(kParamTitlesChanged);
        {
            RestartComponentScope inner(controller);
            controller.raiseRestartFlags(kLatencyChanged);
        }
        // The end of the inner scope sends nothing, and flags raised after it still join the same
        // restart.
        EXPECT_EQ(fixture.handler->count("restart"), 0u);
        controller.raiseRestartFlags(kNoteExpressionChanged);
    }
    // One call carries all three flags: 16 for titles, 8 for latency and 64 for note expressions,
    // 88 in total.
    EXPECT_EQ(fixture.handler->calls, (std::vector<HandlerCall>{{"restart", 16 | 8 | 64, 0}}));
}

// The rack page's edits through the controller: the new effect's parameters are found by id, a
// proxy binds to one, each edit restarts the host once; the voice filters' parameters are there.
TEST(NorvaControllerEdits, RackEditsAndVoiceFilterParameters)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    EXPECT_EQ(utf16ToUtf8(controller.getParameterObject(2001003)->getInfo().title, 128), "Filter 2 Freq");
    EXPECT_NE(controller.privateParameters().getParameter(102000011), nullptr);

    fixture.handler->calls.clear();
    // Both modules are inserted at slot 0, so the delay pushes the utilities on to slot 1. That is
    // why the utilities' parameter is looked up under 300101002 and titled "FX 2".
    ASSERT_TRUE(controller.insertFXModule(1, 0, kFXUtils, false, nullptr));
    ASSERT_TRUE(controller.insertFXModule(1, 0, kFXDelay, false, nullptr));
    EXPECT_FALSE(controller.insertFXModule(3, 0, kFXDelay, false, nullptr));
    // Rack parameter ids are 300000000 + rack * 100000 + slot * 1000 + index, so 300100009 is rack
    // 1, slot 0, parameter 9. An id names a position and not a module, and it changes when a
    // module moves.
    Parameter* feedback = controller.getParameterObject(300100009);
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(utf16ToUtf8(feedback->getInfo().title, 128), "FX 1: Dly Feedback");
    EXPECT_EQ(utf16ToUtf8(controller.getParameterObject(300101002)->getInfo().title, 128),
              "FX 2: Utils Level");

    EXPECT_FALSE(controller.isFXParamMappedToProxy(1, 0, 9));
    // Proxy index 16 is refused and must leave the parameter unmapped, so the mapping to 3 that
    // follows starts from a clean state.
    EXPECT_FALSE(controller.mapFXParamToProxy(1, 0, 9, 16));
    ASSERT_TRUE(controller.mapFXParamToProxy(1, 0, 9, 3));
    EXPECT_TRUE(controller.isFXParamMappedToProxy(1, 0, 9));
    EXPECT_EQ(controller.findProxyForParam(300100009), controller.fxRack(1).proxy(3));

    // Moving the delay to slot 1 turns its parameter's id from 300100009 into 300101009. The proxy
    // has to follow the module to the new id and not stay with the slot.
    ASSERT_TRUE(controller.moveFXModule(1, 0, 1, 1, false));
    EXPECT_EQ(controller.findProxyForParam(300101009), controller.fxRack(1).proxy(3));
    // After the removal only the utilities are left, so slot 1 has no parameters and the proxy
    // must drop its target, which no longer exists in the rack.
    ASSERT_TRUE(controller.removeFXModule(1, 1, false));
    EXPECT_EQ(controller.getParameterObject(300101009), nullptr);
    EXPECT_FALSE(controller.fxRack(1).proxy(3)->hasTarget());
    for (const HandlerCall& call : fixture.handler->calls) {
        if (call.what == "restart") {
            // The flag is tested as a bit, so a restart may carry other flags too, as long as it
            // also announces the titles.
            EXPECT_EQ(call.id & static_cast<ParamID>(kParamTitlesChanged),
                      static_cast<ParamID>(kParamTitlesChanged));
        }
    }
    // Five edits succeeded: two inserts, the mapping, the move and the removal. The refused ones
    // must not add a restart.
    EXPECT_LE(fixture.handler->count("restart"), 5u);
}

TEST(NorvaControllerEditor, TheEditorViewReportsTheEmptyTemplatesSizeBeforeOpening)
{
    ControllerFixture fixture;
    // Without the module entry's factory there is no editor.
    NorvaController::setEditorViewFactory(nullptr);
    EXPECT_EQ(fixture.controller->createView(ViewType::kEditor), nullptr);
    // The factory belongs to the class and not to one controller, so it stays in place for
    // controllers made later in the process.
    NorvaController::setEditorViewFactory([](NorvaController& controller) {
        return createNorvaEditor(controller, embeddedDescriptionFrame());
    });
    // With the factory in place, a null result here comes from the view name alone.
    EXPECT_EQ(fixture.controller->createView("other"), nullptr);
    EXPECT_EQ(fixture.controller->createView(nullptr), nullptr);
    auto view = IPtr<IPlugView>::adopt(fixture.controller->createView(ViewType::kEditor));
    ASSERT_TRUE(view);
    ViewRect size;
    // Hosts ask for the size before they attach the view to make a window that fits, so it must be
    // known without an open editor.
    ASSERT_EQ(view->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), 1190);
    EXPECT_EQ(size.getHeight(), 740);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    // Without a plug frame there is no run loop to open on.
    EXPECT_NE(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultOk);
}

// Host calls on a controller that was never initialised, and on one after terminate, are refused
// or answered empty and change nothing.
TEST(NorvaControllerRegistration, CallsOutsideInitializeAreRefused)
{
    auto host = IPtr<hosting::HostApplication>::adopt(new hosting::HostApplication("Norva Test Host"));
    auto fresh = IPtr<NorvaController>::adopt(new NorvaController(false));
    auto ended = IPtr<NorvaController>::adopt(new NorvaController(true));
    ASSERT_EQ(ended->initialize(host->unknown()), kResultOk);
    ASSERT_EQ(ended->terminate(), kResultOk);
    // One recording handler serves both controllers. It is installed so that a call passed on to
    // the host by mistake would be recorded and found by the check after the loop.
    auto handler = IPtr<RecordingHandler>::adopt(new RecordingHandler);
    for (NorvaController* controller : {fresh.get(), ended.get()}) {
        SCOPED_TRACE(controller == fresh.get() ? "never initialised" : "terminated");
        EXPECT_EQ(controller->setComponentHandler(handler.get()), kResultOk);
        EXPECT_EQ(controller->getParameterCount(), 0);
        ParameterInfo info{};
        EXPECT_EQ(controller->getParameterInfo(0, info), kResultFalse);
        // Id 3 is an ordinary parameter that other tests edit with success, so the refusals here
        // come from the controller's state and not from the id.
        EXPECT_EQ(controller->setParamNormalized(3, 0.5), kResultFalse);
        EXPECT_EQ(controller->getParamNormalized(3), 0.0);
        String128 string{};
        EXPECT_EQ(controller->getParamStringByValue(3, 0.5, string), kResultFalse);
        EXPECT_EQ(controller->beginEdit(3), kResultFalse);
        EXPECT_EQ(controller->performEdit(3, 0.5), kResultFalse);
        EXPECT_EQ(controller->endEdit(3), kResultFalse);
        EXPECT_EQ(controller->getParameterObject(1002033), nullptr);
        EXPECT_EQ(controller->getParameterObject(300102005), nullptr);
        EXPECT_EQ(controller->getUnitCount(), 0);
        EXPECT_EQ(controller->getProgramListCount(), 0);
        ParamID id = 0;
        EXPECT_EQ(controller->getMidiControllerAssignment(0, 0, 1, id), kResultFalse);
        EXPECT_EQ(controller->getNoteExpressionCount(0, 0), 0);
        NoteExpressionTypeInfo expression{};
        // With no expressions listed, index 0 is already past the end and gives the same
        // kInvalidArgument as any index too large.
        EXPECT_EQ(controller->getNoteExpressionInfo(0, 0, 0, expression), kInvalidArgument);
        PhysicalUIMap map{kPUIXMovement, 0};
        PhysicalUIMapList maps{1, &map};
        controller->getPhysicalUIMapping(0, 0, maps);
        EXPECT_EQ(map.noteExpressionTypeID, kInvalidTypeID);

        // Messages are taken without effect.
        auto learn = IPtr<HostMessage>::adopt(new HostMessage);
        learn->setMessageID("MIDILearn");
        learn->getAttributes()->setInt("ParamID", 3);
        learn->getAttributes()->setInt("CCNum", 74);
        EXPECT_EQ(controller->notify(learn.get()), kResultOk);
        auto setup = IPtr<HostMessage>::adopt(new HostMessage);
        setup->setMessageID("ProcessSetup");
        setup->getAttributes()->setFloat("SampleRate", 48000.0);
        EXPECT_EQ(controller->notify(setup.get()), kResultOk);
        EXPECT_EQ(controller->getParameterCount(), 0);
        EXPECT_EQ(controller->getTimer(), nullptr);
        // The controller lets go of the shared handler before the next one takes it, and a null
        // handler must be accepted for that.
        EXPECT_EQ(controller->setComponentHandler(nullptr), kResultOk);
    }
    EXPECT_TRUE(handler->calls.empty());
    EXPECT_FALSE(fresh->isPresetEdited());
    EXPECT_FALSE(ended->isPresetEdited());
}

// The proxies of oscillator A follow its type: each type binds the first proxies to its block's
// automatable parameters (the wavetable 10, the multisample 17) and leaves the rest unassigned;
// every change is announced to the processor, with one host restart for values and titles.
TEST(NorvaControllerEdits, OscillatorProxiesFollowTheOscillatorsType)
{
    constexpr ParamID kOscAType = 101000033;
    constexpr ParamID kFirstProxy = 1000033;
    ControllerFixture fixture;
    fixture.connectRecorder();
    NorvaController& controller = *fixture.controller;
    Parameter* type = controller.getParameterObject(kOscAType);
    ASSERT_NE(type, nullptr);
    ASSERT_DOUBLE_EQ(type->toPlain(type->getNormalized()), 0.0);
    // The proxies are bound explicitly here so that the first check has a defined start, whatever
    // initialization did about them.
    controller.rebindOscillatorProxies();

    // Reading the recorder empties it, so each call returns the announcements made since the one
    // before, narrowed down to oscillator A's 22 proxies. The message id is tested first because
    // at throws when a message has no such attribute.
    auto assignsOfOscA = [&] {
        std::vector<hosting::RecordedMessage> assigns;
        for (const hosting::RecordedMessage& message : fixture.recorder->takeMessages())
            if (message.id == "AutomatableParamAssign" &&
                message.ints.at("AutomatableParamID") >= kFirstProxy &&
                message.ints.at("AutomatableParamID") < kFirstProxy + 22)
                assigns.push_back(message);
        return assigns;
    };
    auto expectBound = [&](ParamID firstId, int32_t count) {
        for (int32_t j = 0; j < 22; ++j) {
            SCOPED_TRACE(j);
            auto* proxy = dynamic_cast<ProxyParameter*>(controller.getParameterObject(kFirstProxy + j));
            ASSERT_NE(proxy, nullptr);
            // A bound proxy shows its target's title but keeps its own id, so automation stored by
            // the host stays valid when the type changes. An unbound one falls back to its
            // numbered title, "A Param34" for the first.
            if (j < count) {
                ASSERT_NE(proxy->getTarget(), nullptr);
                EXPECT_EQ(proxy->getTarget()->getInfo().id, firstId + j);
                EXPECT_EQ(utf16ToUtf8(proxy->getInfo().title, 128),
                          utf16ToUtf8(proxy->getTarget()->getInfo().title, 128));
                EXPECT_EQ(proxy->getInfo().id, kFirstProxy + j);
            } else {
                EXPECT_EQ(proxy->getTarget(), nullptr);
                EXPECT_EQ(utf16ToUtf8(proxy->getInfo().title, 128), "A Param" + std::to_string(34 + j));
            }
        }
    };
    expectBound(200000000, 10);
    fixture.recorder->takeMessages();
    fixture.handler->calls.clear();

    struct Row
    {
        double type;
        ParamID firstId;
        int32_t count;       // of bound proxies
        int32_t announced;   // proxies whose target changed from the row before
        const char* module;  // of the bound proxies' announcements
    };
    // From the wavetable's 10 to the multisample's 17, all first 17 proxies get a new target. On
    // the way back 10 are bound anew and 7, numbers 10 to 16, are released, which again makes 17
    // messages. Proxies 17 to 21 are unassigned throughout and stay silent.
    const Row rows[] = {{1.0, 201000000, 17, 17, "MultiSampleOsc"}, {0.0, 200000000, 10, 17, "WTOsc"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        // Setting the type is enough to rebind the proxies; the test does not call
        // rebindOscillatorProxies for it.
        ASSERT_EQ(controller.setParamNormalized(kOscAType, type->toNormalized(row.type)), kResultOk);
        EXPECT_EQ(fixture.handler->calls,
                  (std::vector<HandlerCall>{{"restart", kParamValuesChanged | kParamTitlesChanged, 0}}));
        fixture.handler->calls.clear();
        expectBound(row.firstId, row.count);
        const auto assigns = assignsOfOscA();
        // This has to be an ASSERT, as the loop below indexes the list up to the announced count.
        ASSERT_EQ(assigns.size(), static_cast<size_t>(row.announced));
        for (int32_t j = 0; j < row.announced; ++j) {
            const hosting::RecordedMessage& sent = assigns[static_cast<size_t>(j)];
            const bool bound = j < row.count;
            EXPECT_EQ(sent.ints.at("AutomatableParamID"), kFirstProxy + j);
            // A released proxy is announced too, with an empty module name and the parameter index
            // -1, so that the receiver can drop the old assignment.
            EXPECT_EQ(sent.strings.at("ModuleTypeString"), bound ? row.module : "");
            EXPECT_EQ(sent.ints.at("ModuleParamID"), bound ? j : -1);
        }
        // A further call finds each proxy on its proper target and returns false, so repeating it
        // is harmless.
        EXPECT_FALSE(controller.rebindOscillatorProxies());
    }

    // The sample type binds the first proxies to the sample block.
    ASSERT_EQ(controller.setParamNormalized(kOscAType, type->toNormalized(2.0)), kResultOk);
    auto* first = dynamic_cast<ProxyParameter*>(controller.getParameterObject(kFirstProxy));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->getTarget(), nullptr);
    EXPECT_EQ(first->getTarget()->getInfo().id, 202000000u);
    // The granular and spectral types bind them to their own blocks.
    for (const auto& [kind, id] : {std::pair{3.0, 203000000u}, std::pair{4.0, 204000000u}}) {
        ASSERT_EQ(controller.setParamNormalized(kOscAType, type->toNormalized(kind)), kResultOk);
        // The proxy object stays the same through all type changes and only its target is
        // exchanged, so the pointer taken above can be reused.
        ASSERT_NE(first->getTarget(), nullptr) << kind;
        EXPECT_EQ(first->getTarget()->getInfo().id, id);
    }
}

TEST(NorvaControllerRegistration, NoiseColourReadsInSemitonesWhileItsSourceIsFullyOn)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    auto* color = dynamic_cast<NoiseColorParameter*>(controller.getParameterObject(205003000));
    ASSERT_NE(color, nullptr);
    ASSERT_NE(controller.getParameterObject(1003009), nullptr);
    struct Row
    {
        double source;
        bool semitones;
        double top;
    };
    // The source goes on, half on and on again, so the switch is tested in both directions. At 0.5
    // the colour reads up to 100, and only at the full 1.0 does its top become 64 semitones.
    for (const Row& row : {Row{1.0, true, 64.0}, Row{0.5, false, 100.0}, Row{1.0, true, 64.0}}) {
        SCOPED_TRACE(row.source);
        EXPECT_EQ(controller.setParamNormalized(1003009, row.source), kResultOk);
        EXPECT_EQ(color->isSemitoneMode(), row.semitones);
        EXPECT_DOUBLE_EQ(color->toPlain(1.0), row.top);
    }
}
