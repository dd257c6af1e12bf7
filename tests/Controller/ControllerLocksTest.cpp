/*
 * Checks how a controller locks parameters and modules, links a parameter across instances,
 * renames macros and answers the editor's id lookups. The cases drive the controller of a
 * ControllerFixture directly, then compare its answers with what went out: lock records caught by
 * the connected recorder, or host calls logged by the fixture's handler. Where records are
 * counted, the recorder has to be connected before the first lock call, because the counts are
 * exact. The linking case also uses a table shared by the whole process and resets it before and
 * after.
 */
#include "ControllerFixture.h"

#include "sdk/vst3/stringconvert.h"
#include "source/Controller/LinkedParamTable.h"
#include "source/Controller/RestartComponentScope.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/NorvaParameter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace vst3;

namespace {

// The "LockMessage" records the controller sent, in order.
std::vector<LockMessageRecord> lockMessages(const ControllerFixture& fixture)
{
    // The recorder keeps what it has seen, so a second call returns the earlier records again with
    // the new ones behind them.
    return sentRecords<LockMessageRecord>(fixture, "LockMessage");
}

// Keeps the locked ids in the order they were given, so the result can be compared directly with a
// literal list in that same order.
std::vector<ParamID> lockedAmong(NorvaController& controller, const std::vector<ParamID>& ids)
{
    std::vector<ParamID> locked;
    for (ParamID id : ids)
        if (controller.isParamLocked(id))
            locked.push_back(id);
    return locked;
}

}  // namespace

// Sets one lock per case on a fresh controller and looks at which of LFO 3's seven parameters end
// up locked. The rate 4003000 with the group flag takes five companions but not the smoothing
// 4003001, which makes six ids and six records. The same flag on beat sync adds nothing.
TEST(NorvaControllerLocks, ParameterLocksTakeTheRateGroupOnlyFromAnLFORate)
{
    // LFO 3: its rate, smoothing, beat sync, dotted, triplets, rate x10 and swing.
    const std::vector<ParamID> lfo3 = {4003000,   4003001,   104003006, 104003008,
                                       104003009, 104003017, 104003018};
    struct Case
    {
        const char* what;
        ParamID id;
        bool rateGroup;
        // Has to follow the order of lfo3, as the vectors are compared element by element. Its
        // size is also the number of records expected.
        std::vector<ParamID> locked;
    };
    const Case cases[] = {
        {"rate with its group",
         4003000,
         true,
         {4003000, 104003006, 104003008, 104003009, 104003017, 104003018}},
        {"rate alone", 4003000, false, {4003000}},
        {"beat sync takes no group", 104003006, true, {104003006}},
        {"smoothing is not lockable", 4003001, true, {}},
    };
    for (const Case& c : cases) {
        // A new fixture per case starts without locks and with an empty recorder, so neither
        // carries over from the case before.
        ControllerFixture fixture;
        ASSERT_TRUE(fixture.initialized);
        fixture.connectRecorder();
        NorvaController& controller = *fixture.controller;
        // The third argument asks for the records to be sent; the unlock further down passes false
        // and stays quiet.
        controller.setParamLock(c.id, true, true, c.rateGroup);
        EXPECT_EQ(lockedAmong(controller, lfo3), c.locked) << c.what;
        const auto sent = lockMessages(fixture);
        // For the smoothing case this is zero: a parameter that cannot be locked sends nothing.
        ASSERT_EQ(sent.size(), c.locked.size()) << c.what;
        for (const LockMessageRecord& record : sent) {
            EXPECT_EQ(record.kind, LockMessageRecord::kOneParameter);
            EXPECT_STREQ(record.moduleType, "LFO");
            EXPECT_EQ(record.moduleIndex, 3);
            EXPECT_EQ(record.owner, 1);
        }
        // Takes the same rateGroup as the lock did, since releasing the rate with its group has to
        // free all six ids and not just the rate.
        controller.setParamLock(c.id, false, false, c.rateGroup);
        EXPECT_TRUE(lockedAmong(controller, lfo3).empty()) << c.what;
    }
}

// Goes from narrow to wide on one controller: a mod slot, the whole matrix, an oscillator with its
// type blocks, then a table of modules. The steps build on each other, so the record counts
// include earlier steps and the table still finds oscillator 1 locked.
TEST(NorvaControllerLocks, ModuleLocksAndTheirMessages)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    fixture.connectRecorder();
    NorvaController& controller = *fixture.controller;

    // A mod slot alone locks its curve to smoothing link; amount, output and curve input stay free.
    controller.setModuleLock("ModSlot", 5, true, false, true);
    // Indexes 0 to 2 must be free and 3 to 13 locked: for k = 2 the right side is false, for k = 3
    // it is true.
    for (int32_t k = 0; k < 14; ++k)
        EXPECT_EQ(controller.isParamLocked(controller.getParamIDFor("ModSlot", 5, k)), k >= 3) << k;
    auto sent = lockMessages(fixture);
    // Eleven parameters were locked, yet one module record stands for them all.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, LockMessageRecord::kOneModule);
    EXPECT_STREQ(sent[0].moduleType, "ModSlot");
    EXPECT_EQ(sent[0].moduleIndex, 5);
    // An index of -1 says that the record is not about a single parameter.
    EXPECT_EQ(sent[0].paramIndex, -1);
    // Index 3 is lockable, as slot 5 has just shown, so a free one in slot 6 proves that the lock
    // stays within its slot.
    EXPECT_FALSE(controller.isParamLocked(controller.getParamIDFor("ModSlot", 6, 3)));

    // The whole matrix: every slot's lockable parameters, one message of its own.
    controller.setModMatrixLock(true, true);
    EXPECT_TRUE(controller.isModMatrixLocked());
    // Index 0 stayed free when slot 5 was locked alone, so the matrix lock reaches further than a
    // slot's own lock.
    EXPECT_TRUE(controller.isParamLocked(controller.getParamIDFor("ModSlot", 63, 0)));
    sent = lockMessages(fixture);
    // The first record is still the slot's, so the matrix added exactly one, however many slots it
    // locked.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].kind, LockMessageRecord::kModMatrix);
    EXPECT_STREQ(sent[1].moduleType, "");
    EXPECT_EQ(sent[1].moduleIndex, -1);

    // An oscillator with all its parameters takes its type blocks along.
    controller.setModuleLock("Oscillator", 1, true, true, false);
    EXPECT_TRUE(controller.isModuleLocked("Oscillator", 1));
    EXPECT_TRUE(controller.isParamLocked(controller.getParamIDFor("Oscillator", 1, 0)));
    // Every lockable parameter of the five main type blocks of oscillator 1, and no other slot's.
    int lockable = 0;
    // Each pair is a block's first id and its number of parameters. Ids are first + slot * 1000 +
    // k, so k = 2 of oscillator 1 in the second block is 201001002.
    for (const auto& [first, count] :
         {std::pair{200000000u, 14}, {201000000u, 18}, {202000000u, 6}, {203000000u, 34}, {204000000u, 15}}) {
        for (int32_t k = 0; k < count; ++k) {
            for (const ParamID slot : {0u, 1u}) {
                NorvaParameter* parameter = controller.getNorvaParameter(first + slot * 1000 + k);
                // Ids with no parameter behind them, or with one that cannot be locked, say
                // nothing about the lock and are passed over.
                if (!parameter || !parameter->isLockable())
                    continue;
                lockable += slot == 1 ? 1 : 0;
                EXPECT_EQ(parameter->isLocked(), slot == 1) << first + slot * 1000 + k;
            }
        }
    }
    // Without this the loop would also succeed if it had passed over every id.
    EXPECT_GT(lockable, 0);
    EXPECT_FALSE(controller.isParamLocked(200000000));
    EXPECT_FALSE(controller.isParamLocked(controller.getParamIDFor("Oscillator", 0, 0)));

    struct Flag
    {
        const char* type;
        int32_t index;
        bool locked;
    };
    // Rack 3 and LFO 10 are given a lock here but must read as unlocked below, while rack 2 and
    // the arp keep theirs.
    controller.setModuleLock("FXRack", 2, true, false, false);
    controller.setModuleLock("FXRack", 3, true, false, false);
    controller.setModuleLock("LFO", 10, true, false, false);
    controller.setModuleLock("Arp", 0, true, false, false);
    // Covers modules that were locked, left alone, out of range or unknown, and a null type.
    // ModSlot 5 answers false although its parameters were locked above: a slot's lock shows in
    // its parameters, not in this query.
    const Flag flags[] = {
        {"Oscillator", 1, true},   {"Oscillator", 0, false}, {"Oscillator", 5, false},
        {"Oscillator", -1, false}, {"FXRack", 2, true},      {"FXRack", 3, false},
        {"LFO", 10, false},        {"Arp", 0, true},         {"ClipPlayer", 0, false},
        {"ModSlot", 5, false},     {nullptr, 0, false},      {"Nothing", 0, false},
    };
    // Streaming a null char pointer is undefined, so the failure text spells the word out instead.
    for (const Flag& flag : flags)
        EXPECT_EQ(controller.isModuleLocked(flag.type, flag.index), flag.locked)
            << (flag.type ? flag.type : "null") << " " << flag.index;
    EXPECT_TRUE(controller.isFXRackLocked(2));
    EXPECT_FALSE(controller.isFXRackLocked(-1));
    // The same lock read from the rack itself, where it is held as an owner number.
    EXPECT_EQ(controller.fxRack(2).getOwnerLock(), 1);
}

// This module's parameters are never locked singly. Locking through 14000001 and releasing through
// 14000000 shows that either id acts on the module as a whole.
TEST(NorvaControllerLocks, PitchQuantizerParametersFollowTheModuleLock)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    fixture.connectRecorder();
    NorvaController& controller = *fixture.controller;
    // Locking one parameter locks the whole module, with one module message.
    controller.setParamLock(14000001, true, true, false);
    EXPECT_TRUE(controller.isModuleLocked("PitchQuantizer", 0));
    EXPECT_TRUE(controller.isParamLocked(14000000));
    EXPECT_TRUE(controller.isParamLocked(14000001));
    // Unlocking one unlocks the module and every parameter in it.
    controller.setParamLock(14000000, false, true, false);
    EXPECT_FALSE(controller.isModuleLocked("PitchQuantizer", 0));
    EXPECT_FALSE(controller.isParamLocked(14000001));
    const auto sent = lockMessages(fixture);
    ASSERT_EQ(sent.size(), 2u);
    for (const LockMessageRecord& record : sent) {
        EXPECT_EQ(record.kind, LockMessageRecord::kModuleAndClaimableParameters);
        EXPECT_STREQ(record.moduleType, "PitchQuantizer");
    }
    // Owner 1 marks a lock and 0 a release; the records come in the order of the two calls.
    EXPECT_EQ(sent[0].owner, 1);
    EXPECT_EQ(sent[1].owner, 0);
}

// Locks one module of each kind and bypass, clears everything and checks what is left, once for
// each value of the flag. The flag decides over the clip player and the arp; the pitch quantizer
// and the matrix stay locked either way.
TEST(NorvaControllerLocks, ClearAllLocksKeepsWhatItIsAskedToKeep)
{
    for (const bool keepClipAndArp : {false, true}) {
        ControllerFixture fixture;
        ASSERT_TRUE(fixture.initialized);
        fixture.connectRecorder();
        NorvaController& controller = *fixture.controller;
        controller.setModuleLock("Oscillator", 0, true, true, false);
        controller.setModuleLock("LFO", 9, true, true, false);
        controller.setModuleLock("FXRack", 0, true, false, false);
        controller.setModuleLock("ClipPlayer", 0, true, false, false);
        controller.setModuleLock("Arp", 0, true, false, false);
        controller.setModuleLock("PitchQuantizer", 0, true, true, false);
        controller.setModMatrixLock(true, false);
        NorvaParameter* bypass = controller.getNorvaParameter(NorvaController::kBypassParamID);
        ASSERT_NE(bypass, nullptr);
        // Bypass is made lockable and locked on the parameter object itself, not through the
        // controller's lock calls.
        bypass->setLockable(true);
        bypass->setLocked(true);

        controller.clearAllLocks(keepClipAndArp);
        EXPECT_FALSE(controller.isModuleLocked("Oscillator", 0));
        EXPECT_FALSE(controller.isModuleLocked("LFO", 9));
        EXPECT_FALSE(controller.isFXRackLocked(0));
        EXPECT_EQ(controller.isClipPlayerLocked(), keepClipAndArp);
        EXPECT_EQ(controller.isModuleLocked("Arp", 0), keepClipAndArp);
        EXPECT_TRUE(controller.isModuleLocked("PitchQuantizer", 0));
        // The matrix keeps its own lock state although the parameters of its slots are freed, as
        // the check on ModSlot 0 below shows. The two are separate.
        EXPECT_TRUE(controller.isModMatrixLocked());
        // Parameters of every container are free again, bypass keeps its lock.
        EXPECT_FALSE(controller.isParamLocked(controller.getParamIDFor("Oscillator", 0, 0)));
        // An id from a type block of oscillator 0. The next one is LFO 9's beat sync, numbered
        // like 104003006 for LFO 3.
        EXPECT_FALSE(controller.isParamLocked(200000000));
        EXPECT_FALSE(controller.isParamLocked(104009006));
        EXPECT_FALSE(controller.isParamLocked(controller.getParamIDFor("ModSlot", 0, 0)));
        EXPECT_TRUE(bypass->isLocked());
        const auto sent = lockMessages(fixture);
        // The seven lock calls above passed false for sending, so the one record left is the one
        // from clearAllLocks.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].kind,
                  keepClipAndArp ? LockMessageRecord::kEveryModuleButClips : LockMessageRecord::kEveryModule);
        EXPECT_EQ(sent[0].owner, 0);
    }
}

// Three controllers act as three instances in one process. Linking takes the first one's value as
// the shared one and pushes it to the others: the second adopts it and tells its host, the third
// keeps its own because its swing is locked.
TEST(NorvaControllerLocks, LinkingSwingSpreadsItToUnlockedInstances)
{
    // The table outlives single cases, so links made elsewhere must not show up here.
    LinkedParamTable::instance().reset();
    ControllerFixture first;
    ControllerFixture second;
    ControllerFixture locked;
    ASSERT_TRUE(first.initialized && second.initialized && locked.initialized);
    locked.controller->setParamLock(NorvaController::kSwingParamID, true, false, false);
    ASSERT_TRUE(locked.controller->isParamLocked(NorvaController::kSwingParamID));
    // Read rather than written down, so the case does not depend on the default of swing.
    const double lockedBefore = locked.controller->getParamNormalized(NorvaController::kSwingParamID);
    // Set before linking, since the value in place at that moment is the one that spreads.
    first.controller->setParamNormalized(NorvaController::kSwingParamID, 0.75);

    first.controller->setParamLinked(NorvaController::kSwingParamID, true);
    LinkedParamTable::Entry* swing = LinkedParamTable::instance().find(NorvaController::kSwingParamID);
    ASSERT_NE(swing, nullptr);
    EXPECT_TRUE(swing->isLinked());
    EXPECT_DOUBLE_EQ(swing->load(), 0.75);
    EXPECT_DOUBLE_EQ(second.controller->getParamNormalized(NorvaController::kSwingParamID), 0.75);
    // One perform call and nothing else: the adopted value reaches the host without a begin or end
    // around it.
    EXPECT_EQ(second.handler->calls, (std::vector<HandlerCall>{{"perform", 14, 0.75}}));
    EXPECT_DOUBLE_EQ(locked.controller->getParamNormalized(NorvaController::kSwingParamID), lockedBefore);
    EXPECT_TRUE(locked.handler->calls.empty());
    // The linking instance is the source of the value, so its own host has nothing to hear.
    EXPECT_TRUE(first.handler->calls.empty());

    first.controller->setParamLinked(NorvaController::kSwingParamID, false);
    // Uses the entry found before, so unlinking has to clear its state and leave the entry itself
    // in place.
    EXPECT_FALSE(swing->isLinked());
    // Ids outside the table change nothing.
    first.controller->setParamLinked(NorvaController::kBypassParamID, true);
    EXPECT_EQ(LinkedParamTable::instance().find(NorvaController::kBypassParamID), nullptr);
    LinkedParamTable::instance().reset();
}

// A macro's name goes into the long and the short title of its parameter, and the host learns of
// it through a restart call with kParamTitlesChanged.
TEST(NorvaControllerLocks, MacroNamesReachBothTitlesAndTheHost)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    NorvaController& controller = *fixture.controller;
    const ParamID macro2 = controller.getParamIDFor("Macro", 2, 0);
    Parameter* parameter = controller.getParameterObject(macro2);
    ASSERT_NE(parameter, nullptr);
    // Both lambdas ask for the info again on each call, so they see the title as the last rename
    // left it.
    const auto title = [&] { return utf16ToUtf8(parameter->getInfo().title, 128); };
    const auto shortTitle = [&] { return utf16ToUtf8(parameter->getInfo().shortTitle, 128); };
    struct Case
    {
        // Just a pointer, so longName has to live as long as the table.
        const char* name;
        std::string expected;
    };
    const std::string longName(200, 'x');
    // The second name has characters of two and three UTF-8 bytes, which must survive the way to
    // UTF-16 and back. The 200 characters of the third come back as 127, since a title holds 128
    // units with its terminator. Null empties both titles.
    const Case cases[] = {
        {"Brightness", "Brightness"},
        {"H\xC3\xA9lice \xE2\x86\x92 2", "H\xC3\xA9lice \xE2\x86\x92 2"},
        {longName.c_str(), std::string(127, 'x')},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        fixture.handler->calls.clear();
        controller.setMacroName(2, c.name, true);
        EXPECT_EQ(title(), c.expected);
        EXPECT_EQ(shortTitle(), c.expected);
        EXPECT_EQ(fixture.handler->calls, (std::vector<HandlerCall>{{"restart", kParamTitlesChanged, 0}}));
    }
    // Inside a scope the host hears once, at its end; without notifyHost not at all.
    fixture.handler->calls.clear();
    {
        // Holds restart requests back until it is destroyed, so the inner block has to close
        // before the call is counted.
        RestartComponentScope scope(controller);
        controller.setMacroName(0, "One", true);
        controller.setMacroName(1, "Two", true);
        EXPECT_TRUE(fixture.handler->calls.empty());
    }
    EXPECT_EQ(fixture.handler->count("restart"), 1u);
    fixture.handler->calls.clear();
    // The first rename does not ask for a notice. The other two do, but 8 and -1 name no macro, so
    // the host must hear nothing.
    controller.setMacroName(3, "Quiet", false);
    controller.setMacroName(8, "Nobody", true);
    controller.setMacroName(-1, "Nobody", true);
    EXPECT_TRUE(fixture.handler->calls.empty());
}

// A page control's tag is 1000 plus the parameter's index in the template: tag 1001 on oscillator
// 1 means index 1 and has to give paramIDOfIndex(1, 1). What cannot be placed gives kNoParamID.
TEST(NorvaControllerLocks, TheEditorsInterfaceComposesPageControlIds)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    INorvaController& editorSide = *fixture.controller;
    const UITemplateParams* osc = nullptr;
    const char* const* names = uiTemplateNames();
    // Looked up by name, so the case does not depend on the template's position in the list.
    for (int32_t t = 0; t < kNumUITemplates; ++t)
        if (std::strcmp(names[t], "Osc") == 0)
            osc = getUITemplateParams(t);
    ASSERT_NE(osc, nullptr);
    const UITemplateParams* reverb = getFXTemplateParams(kFXReverb);
    ASSERT_NE(reverb, nullptr);
    struct Case
    {
        const char* type;
        int32_t index;
        int32_t tag;
        ParamID expected;
    };
    // The refused rows sit at the edges: 999 is one below the first tag, 1000 + paramCount() one
    // past the last parameter, and -1 is no instance.
    const Case cases[] = {
        {"Oscillator", 1, 1000, osc->paramIDOfIndex(0, 1)},
        {"Oscillator", 1, 1001, osc->paramIDOfIndex(1, 1)},
        {"Oscillator", 1, 999, kNoParamID},
        {"Oscillator", 1, 2000, kNoParamID},
        {"Oscillator", 1, 1000 + osc->paramCount(), kNoParamID},
        {"Oscillator", -1, 1000, kNoParamID},
        {"FXReverb", 102, 1000, reverb->paramIDOfIndex(0, 102)},
        {"LFO", 0, 1000, kNoParamID},
        {nullptr, 0, 1000, kNoParamID},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editorSide.getTemplateParamIDFor(c.type, c.index, c.tag), c.expected)
            << (c.type ? c.type : "null") << " " << c.index << " " << c.tag;
    // If this were kNoParamID too, the first row would succeed without having found anything.
    EXPECT_NE(osc->paramIDOfIndex(0, 1), kNoParamID);
    // Effect ids are composed as 300000000 + 102 * 1000 + 7.
    EXPECT_EQ(editorSide.getParamIDFor("FXReverb", 102, 7), 300102007u);

    // Locks through the editor's side reach the controller's own view of them.
    editorSide.setModuleLock("VoiceFilter", 1, true, false, false);
    EXPECT_TRUE(fixture.controller->isModuleLocked("VoiceFilter", 1));
    EXPECT_FALSE(editorSide.isModuleLocked("VoiceFilter", 2));
}
