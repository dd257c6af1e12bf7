/*
 * Drives the controller side of an effect rack against a recording processor side and checks host
 * proxies, slot edits, JSON state and the parameter definitions of each effect type. The fixture
 * builds bus rack 1 with three delays; tests edit the rack, then compare parameter ids, titles,
 * the owner's log and the messages in processor->received. Ids carry the position, so an edit that
 * moves an effect also renumbers its parameters, and bound proxies must follow. Proxies are named
 * into a host container before anything is bound, and that container is announced as going away
 * through notifyParametersDestroying before it is destroyed.
 */
#include "ParamTestSupport.h"
#include "tests/Core/Messages/MessageSides.h"
#include "sdk/vst3/hosting/connectionproxy.h"

#include "source/Parameters/ControllerFXRack.h"
#include "source/Parameters/FXParameterDefinitions.h"
#include "source/Parameters/ScaledParameter.h"
#include "source/Parameters/Definitions/UITemplateParams.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Converts the 128-unit UTF-16 title field to UTF-8, so that titles compare directly with plain
// string literals.
std::string title(const vst3::ParameterInfo& info)
{
    return vst3::utf16ToUtf8(info.title, 128);
}

// Records what the rack tells the host.
struct RecordingOwner : IFXRackOwner
{
    // Id and normalized value of each report in call order; one successful binding is expected to
    // add one entry.
    std::vector<std::pair<ParamID, double>> reported;
    // A running count. Tests set it back to 0 right before the edit they want to measure.
    int titlesChanged = 0;

    void reportParamValue(ParamID id, double value) override { reported.emplace_back(id, value); }
    void announceTitlesChanged() override { ++titlesChanged; }
};

// An effect's parameters as the definition functions make them: ids of slot 0 of rack 0,
// the effect's template parameters with instance 0.
std::shared_ptr<FXParamList> delayParams()
{
    auto list = std::make_shared<FXParamList>();
    // The position in this list is the parameter index the tests use: index 2 is "Feedback", index
    // 5 is "Spread".
    const char* const titles[] = {"Mix", "Time", "Feedback", "Tone", "Width", "Spread"};
    for (int32_t k = 0; k < 6; ++k)
        list->add(new ScaledParameter(titles[k], 300000000u + static_cast<ParamID>(k),
                                      rangeSpec(0, 100, 1, 0, 0.0, 3)));
    // The template parameters are created into a host-style container first and handed on to the
    // list from there, so this container is only temporary.
    vst3::ParameterContainer templ;
    createTemplateParameters(&templ, getFXTemplateParams(kFXDelay), 0);
    for (vst3::Parameter* p : templ.parameters()) {
        // The extra reference is for the list: templ gives up its own when it goes out of scope at
        // the end of this function, while the list lives on.
        p->addRef();
        list->add(static_cast<NorvaParameter*>(p));
    }
    return list;
}

// A bus rack of three delays whose controller side talks to a processor side.
struct RackFixture : messagetest::SidesTest
{
    // The order matters: the base class makes the two sides, the connection and the sender are
    // built on them, and the rack takes the sender. Proxies get their names before any effect is
    // added or bound.
    void SetUp() override
    {
        SidesTest::SetUp();
        link = std::make_unique<vst3::hosting::ProxyConnection>(controller.get(), processor.get());
        sender = std::make_unique<DSPMessageSender>(controller.get());
        rack = std::make_unique<ControllerFXRack>(1, &owner, sender.get());
        rack->nameProxyParameters(hostParams);
        for (int32_t slot = 0; slot < 3; ++slot) {
            // Each list starts with the ids of slot 0 in rack 0, so it is renumbered right after
            // it is added. In slot 2 of this rack, 300000005 becomes 300102005.
            rack->slots().push_back({kFXDelay, delayParams()});
            assignFXProxyParameters(*rack, rack->slots().back().params.get(), slot, kFXDelay);
        }
        // Drops whatever the set-up itself announced, so tests count only their own title changes.
        owner.titlesChanged = 0;
    }
    void TearDown() override
    {
        // The rack goes first because it holds plain pointers to the sender and the owner. The
        // link goes before the base class tears down the two sides it was built from.
        rack.reset();
        NorvaParameter::notifyParametersDestroying(hostParams);
        link.reset();
        SidesTest::TearDown();
    }

    // The "AutomatableParamAssign" messages the processor side received.
    std::vector<messagetest::Attributes> assignments() const
    {
        // Keeps the order of arrival, so assignments()[1] is the second message sent since the
        // fixture was set up.
        std::vector<messagetest::Attributes> out;
        for (const messagetest::Received& r : processor->received)
            if (r.id == "AutomatableParamAssign")
                out.push_back(r.attributes);
        return out;
    }

    // Members are destroyed in reverse order of declaration, so the owner must stay ahead of the
    // rack, which keeps a pointer to it.
    RecordingOwner owner;
    vst3::ParameterContainer hostParams;
    std::unique_ptr<vst3::hosting::ProxyConnection> link;
    std::unique_ptr<DSPMessageSender> sender;
    std::unique_ptr<ControllerFXRack> rack;
};

}  // namespace

// A proxy's id is 17000000 + rack * 1000 + its index, while titles count from one: proxy 15 of
// rack 1 has id 17001015 and the title "FX Bus 1 Param 16".
TEST_F(RackFixture, ProxiesAreNamedPerRack)
{
    ASSERT_EQ(hostParams.getParameterCount(), 16);
    EXPECT_EQ(title(hostParams.getParameter(17001000)->getInfo()), "FX Bus 1 Param 1");
    EXPECT_EQ(title(hostParams.getParameter(17001015)->getInfo()), "FX Bus 1 Param 16");
    EXPECT_EQ(rack->proxy(0)->getUnitID(), 25);
    EXPECT_EQ(rack->proxy(0)->getInfo().flags & 18, 18);  // unbound: hidden and read-only

    // Built with neither owner nor sender: naming the proxies and refusing a binding must work
    // without them.
    ControllerFXRack mainRack(0, nullptr, nullptr);
    vst3::ParameterContainer mainHost;
    mainRack.nameProxyParameters(mainHost);
    EXPECT_EQ(title(mainRack.proxy(0)->getOwnInfo()), "FX Main Param 1");
    EXPECT_EQ(mainRack.proxy(0)->getOwnInfo().id, 17000000u);
    EXPECT_FALSE(mainRack.mapParamToProxy(0, 0, -1));  // no effects
    NorvaParameter::notifyParametersDestroying(mainHost);
}

// An effect parameter's id is 300000000 + (rack * 100 + slot) * 1000 + index. Rack 1, slot 2,
// index 5 gives 300102005. The title shows the slot counted from one, hence "FX 3".
TEST_F(RackFixture, RenumberingGivesSlotIdsTitlesUnitsAndTemplateInstances)
{
    FXParamList& third = *rack->slots()[2].params;
    ASSERT_NE(third.byId(300102005), nullptr);
    EXPECT_EQ(title(third.byId(300102005)->getInfo()), "FX 3: Spread");
    EXPECT_EQ(vst3::utf16ToUtf8(third.byId(300102005)->getInfo().shortTitle, 128), "FX 3: Spread");
    EXPECT_EQ(third.byId(300102005)->getUnitID(), 25);
    // The delay template's parameters moved to instance 102 of its block.
    EXPECT_NE(third.byId(415102000), nullptr);
    // Instance 0 is what delayParams() created; finding it again would mean the template
    // parameters were copied or left behind instead of renumbered.
    EXPECT_EQ(third.byId(415000000), nullptr);

    // Moving the effect to the first slot: no second prefix, the first one replaced.
    assignFXProxyParameters(*rack, &third, 0, kFXDelay);
    // Lookup follows the new number at once, and the id of the old slot finds nothing.
    EXPECT_EQ(third.byId(300102005), nullptr);
    ASSERT_NE(third.byId(300100005), nullptr);
    EXPECT_EQ(title(third.byId(300100005)->getInfo()), "FX 1: Spread");
    EXPECT_NE(third.byId(415100000), nullptr);

    // A title with its own ':' part keeps what follows the first ':'.
    vst3::copyToUtf16Field("Unset: Rev Hall", third.byId(300100001)->getInfo().title, 128);
    // Everything before the first ':' counts as the old prefix, so "Unset" is replaced and the
    // result is not "FX 3: Unset: Rev Hall".
    assignFXProxyParameters(*rack, &third, 2, kFXDelay);
    EXPECT_EQ(title(third.byId(300102001)->getInfo()), "FX 3: Rev Hall");

    // Ignored: a missing list, slot 32, an unknown type leaves template ids alone.
    assignFXProxyParameters(*rack, nullptr, 0, kFXDelay);
    // Slots run from 0 to 31. The list keeps the ids of slot 2 it was given just before.
    assignFXProxyParameters(*rack, &third, 32, kFXDelay);
    EXPECT_NE(third.byId(300102001), nullptr);
    // The two groups of ids part here: the effect's own parameters move to slot 1 as 300101001,
    // while the template parameter still carries instance 102.
    assignFXProxyParameters(*rack, &third, 1, 99);
    EXPECT_NE(third.byId(300101001), nullptr);
    EXPECT_NE(third.byId(415102000), nullptr);
}

// Follows one binding through its whole life: bind, refused binds, a move to another slot, a value
// change, unbind, and a second unbind that must do nothing.
TEST_F(RackFixture, BindingAndUnbindingAProxy)
{
    FXParamList& second = *rack->slots()[1].params;
    // Set before binding, to show that the proxy and the assignment message both take over the
    // value the parameter already has.
    second.byId(300101002)->setNormalized(0.25);
    // The arguments are slot, parameter index and proxy index. With -1 the rack picks a free
    // proxy, which is proxy 0 here since none is bound yet.
    ASSERT_TRUE(rack->mapParamToProxy(1, 2, -1));
    ProxyParameter* proxy = rack->proxy(0);
    EXPECT_EQ(proxy->getTarget(), second.byId(300101002));
    EXPECT_EQ(title(proxy->getInfo()), "FX 2: Feedback");
    EXPECT_EQ(proxy->getInfo().id, 17001000u);
    // Compared as a whole and not masked, so the hidden and read-only bits of the unbound state
    // must be gone.
    EXPECT_EQ(proxy->getInfo().flags, vst3::ParameterInfo::kCanAutomate);
    EXPECT_EQ(proxy->getNormalized(), 0.25);
    using messagetest::Attribute;
    ASSERT_EQ(assignments().size(), 1u);
    // ModuleID is rack * 100 + slot, so slot 1 of rack 1 is 101. AutomatableParamID names the
    // proxy, and ModuleParamID is the index within the effect.
    EXPECT_EQ(assignments()[0],
              (messagetest::Attributes{{"ModuleTypeString", Attribute(std::string("FXDelay"))},
                                       {"ModuleID", Attribute(int64_t{101})},
                                       {"ShapeID", Attribute(int64_t{-1})},
                                       {"AutomatableParamID", Attribute(int64_t{17001000})},
                                       {"ModuleParamID", Attribute(int64_t{2})},
                                       {"ParamValue", Attribute(0.25)}}));
    EXPECT_EQ(owner.reported.size(), 1u);
    EXPECT_EQ(owner.titlesChanged, 1);

    EXPECT_FALSE(rack->mapParamToProxy(1, 2, 0));    // proxy 0 is taken
    EXPECT_FALSE(rack->mapParamToProxy(1, 40, -1));  // no such parameter
    EXPECT_FALSE(rack->mapParamToProxy(5, 0, -1));   // no such slot

    // The bound proxy follows the effect to its new slot with a new title prefix.
    owner.titlesChanged = 0;
    // This only reorders the slot entries. Ids and titles change in the renumbering call that
    // follows it.
    moveFXAssignment(rack->slots(), 1, 0);
    assignFXProxyParameters(*rack, rack->slots()[0].params.get(), 0, kFXDelay);
    EXPECT_EQ(title(proxy->getInfo()), "FX 1: Feedback");
    EXPECT_EQ(owner.titlesChanged, 1);
    // Renumbering without a change of slot number changes no title.
    assignFXProxyParameters(*rack, rack->slots()[0].params.get(), 0, kFXDelay);
    // Still 1 from the renumbering before: an announcement is expected only when a title really
    // changes.
    EXPECT_EQ(owner.titlesChanged, 1);

    // The reference is still valid after the move because it names the parameter list itself,
    // which the slot entry only points to. The id now has slot 0 in it.
    second.byId(300100002)->setNormalized(0.75);
    EXPECT_EQ(proxy->getNormalized(), 0.75);

    unassignProxyParameter(*rack, proxy);
    EXPECT_FALSE(proxy->hasTarget());
    // The proxy keeps the target's last value when it is unbound, so the host sees no jump.
    EXPECT_EQ(proxy->getNormalized(), 0.75);
    EXPECT_EQ(title(proxy->getInfo()), "FX Bus 1 Param 1");
    EXPECT_EQ(proxy->getInfo().flags, 18);
    ASSERT_EQ(assignments().size(), 2u);
    // Unbinding sends the same message with an empty type and -1 in the other fields. Only
    // AutomatableParamID keeps its value, to tell the processor which proxy became free.
    EXPECT_EQ(assignments()[1], (messagetest::Attributes{{"ModuleTypeString", Attribute(std::string())},
                                                         {"ModuleID", Attribute(int64_t{-1})},
                                                         {"ShapeID", Attribute(int64_t{-1})},
                                                         {"AutomatableParamID", Attribute(int64_t{17001000})},
                                                         {"ModuleParamID", Attribute(int64_t{-1})},
                                                         {"ParamValue", Attribute(-1.0)}}));
    EXPECT_EQ(owner.titlesChanged, 2);

    unassignProxyParameter(*rack, proxy);  // already unbound: nothing
    EXPECT_EQ(assignments().size(), 2u);
}

// Two effects are bound and the one in the middle is removed, so one proxy must be released while
// the other follows its effect from slot 2 to slot 1.
TEST_F(RackFixture, RemovingABoundEffectUnbindsItsProxiesAndRenumbersTheRest)
{
    rack->slots()[1].params->byId(300101003)->setNormalized(0.5);
    ASSERT_TRUE(rack->mapParamToProxy(1, 3, 4));
    ASSERT_TRUE(rack->mapParamToProxy(2, 2, 5));
    // A weak pointer watches the list without keeping it alive; a shared one would make the expiry
    // check below fail.
    std::weak_ptr<FXParamList> removed = rack->slots()[1].params;
    owner.titlesChanged = 0;

    rack->removeSlot(1);
    // Neither the rack nor the proxy that was bound to the effect may still hold its parameter
    // list.
    EXPECT_TRUE(removed.expired());
    ProxyParameter* unbound = rack->proxy(4);
    EXPECT_FALSE(unbound->hasTarget());
    EXPECT_EQ(unbound->getNormalized(), 0.5);
    EXPECT_EQ(title(unbound->getInfo()), "FX Bus 1 Param 5");
    EXPECT_EQ(unbound->getInfo().flags & 18, 18);  // hidden and read-only
    // Two bindings and one release. The effect that moved up a slot adds no assignment message of
    // its own.
    ASSERT_EQ(assignments().size(), 3u);
    EXPECT_EQ(assignments()[2].at("ModuleTypeString"), messagetest::Attribute(std::string()));
    EXPECT_EQ(assignments()[2].at("AutomatableParamID"), messagetest::Attribute(int64_t{17001004}));

    // The effect behind it moved up a slot; its proxy stays bound and shows the new prefix.
    ASSERT_EQ(rack->slots().size(), 2u);
    EXPECT_NE(rack->slots()[1].params->byId(300101002), nullptr);
    EXPECT_EQ(title(rack->proxy(5)->getInfo()), "FX 2: Feedback");
    // Only a lower bound, because both the released proxy and the renumbered one change their
    // titles here.
    EXPECT_GE(owner.titlesChanged, 1);

    rack->clear();
    EXPECT_TRUE(rack->slots().empty());
    EXPECT_FALSE(rack->proxy(5)->hasTarget());
    // Clearing releases proxy 5, the last one bound, which adds the fourth message.
    EXPECT_EQ(assignments().size(), 4u);
    rack->removeSlot(0);  // nothing left
}

TEST(FXRackTest, MovingSlotEntries)
{
    // The types 0 to 3 serve as labels for the entries. The parameter lists stay null because only
    // the order is looked at.
    std::vector<ControllerFXRack::Slot> slots;
    for (int32_t t = 0; t < 4; ++t)
        slots.push_back({t, nullptr});
    auto types = [&] {
        std::vector<int32_t> out;
        for (const auto& s : slots)
            out.push_back(s.fxType);
        return out;
    };
    // The second index is the final position of the moved entry: from {0, 1, 2, 3}, moving 0 to 2
    // gives {1, 2, 0, 3}, with entries 1 and 2 closing up.
    moveFXAssignment(slots, 0, 2);
    EXPECT_EQ(types(), (std::vector<int32_t>{1, 2, 0, 3}));
    moveFXAssignment(slots, 3, 0);
    EXPECT_EQ(types(), (std::vector<int32_t>{3, 1, 2, 0}));
    // Three moves that change nothing: onto itself, to position 4 in a list of four, and from a
    // negative position.
    moveFXAssignment(slots, 1, 1);
    moveFXAssignment(slots, 0, 4);
    moveFXAssignment(slots, -1, 0);
    EXPECT_EQ(types(), (std::vector<int32_t>{3, 1, 2, 0}));
}

TEST(FXRackTest, TitlePrefixesOfUtilityAndSplitterModules)
{
    EXPECT_EQ(utilsLabel("Gain"), "Utils Gain");
    EXPECT_EQ(splitLabel("Low"), "Split Low");
    EXPECT_EQ(split3Label("Mid"), "Split3 Mid");
    EXPECT_EQ(splitMSLabel("Side"), "SplitMS Side");
    EXPECT_STREQ(fxModuleTypeName(kFXCompressor), "FXComp");
    // An unknown type yields an empty string and not a null pointer, which EXPECT_STREQ would
    // report as different.
    EXPECT_STREQ(fxModuleTypeName(16), "");
}

namespace {

// The fields of the "FXRackMessage" records the processor side received.
std::vector<std::array<int32_t, 6>> rackRecords(const std::vector<messagetest::Received>& received)
{
    // Turns each record into one array of six integers, so that a whole record can be compared at
    // once. Messages with other ids are skipped and the order of arrival is kept.
    std::vector<std::array<int32_t, 6>> out;
    for (const messagetest::Received& r : received) {
        if (r.id != "FXRackMessage")
            continue;
        const auto& bytes = std::get<std::vector<uint8_t>>(r.attributes.at("FXRackMessage"));
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(bytes.size(), 24u);
        std::array<int32_t, 6> fields{};
        // The first 20 bytes are five 32-bit integers. They are copied out because a byte buffer
        // can't be read through an integer pointer directly.
        std::memcpy(fields.data(), bytes.data(), 20);
        // The sixth field is a single byte at offset 20, widened here. The last three bytes of the
        // 24 are not compared.
        fields[5] = bytes[20];
        out.push_back(fields);
    }
    return out;
}

std::vector<int32_t> typesOf(const ControllerFXRack& rack)
{
    std::vector<int32_t> out;
    for (const auto& s : rack.slots())
        out.push_back(s.fxType);
    return out;
}

}  // namespace

// Insert, remove and move change the controller's lists, renumber the parameters after the
// change and send one record each; refused edits send nothing.
TEST_F(RackFixture, InsertRemoveAndMoveSendTheirRecords)
{
    // Both extra racks share the fixture's owner and sender, so the records of all three racks
    // arrive at one processor in the order of the edits.
    ControllerFXRack main(0, &owner, sender.get());
    ControllerFXRack bus2(2, &owner, sender.get());
    vst3::ParameterContainer otherHost;
    main.nameProxyParameters(otherHost);
    bus2.nameProxyParameters(otherHost);
    // The position in this array is the rack number that moveModule takes, so the main rack must
    // come first and bus 2 last.
    const std::array<ControllerFXRack*, 3> racks{&main, rack.get(), &bus2};
    // With the key registered as an address of kind Json, the attribute arrives as a Claim that
    // the test can compare below.
    processor->addressKeys["JsonPtr"] = AddressKind::Json;
    const nlohmann::json state = {{"type", 7}};

    ASSERT_TRUE(rack->insertModule(1, kFXEQ, true, &state));
    EXPECT_EQ(typesOf(*rack), (std::vector<int32_t>{kFXDelay, kFXEQ, kFXDelay, kFXDelay}));
    EXPECT_EQ(title(rack->slots()[1].params->byId(300101001)->getInfo()), "FX 2: EQ FreqL");
    EXPECT_NE(rack->slots()[3].params->byId(300103005), nullptr);  // the last delay moved to slot 4
    EXPECT_EQ(processor->received.back().attributes.at("JsonPtr"),
              messagetest::Attribute(messagetest::Claim{AddressKind::Json, true}));

    // Binds "Feedback" of the last delay, in slot 3, to proxy 6; the two moves further down take
    // exactly this delay.
    ASSERT_TRUE(rack->mapParamToProxy(3, 2, 6));
    ASSERT_TRUE(bus2.insertModule(0, kFXChorus, false, nullptr));
    ASSERT_TRUE(bus2.insertModule(1, kFXUtils, false, nullptr));
    ASSERT_TRUE(bus2.insertModule(2, kFXPhaser, false, nullptr));
    ASSERT_TRUE(bus2.insertModule(3, kFXFlanger, false, nullptr));
    ASSERT_TRUE(bus2.removeModule(3, true));
    // Within a rack, then from bus 1 into the main rack: the proxy bound to the moving delay
    // cannot follow it into another rack.
    ASSERT_TRUE(ControllerFXRack::moveModule(racks, 1, 3, 1, 0, false));
    EXPECT_EQ(typesOf(*rack), (std::vector<int32_t>{kFXDelay, kFXDelay, kFXEQ, kFXDelay}));
    // The delay went from slot 3 to slot 0 within its rack, and the binding is found under the new
    // slot.
    EXPECT_EQ(rack->findProxyForParam(0, 2), rack->proxy(6));
    ASSERT_TRUE(ControllerFXRack::moveModule(racks, 1, 0, 0, 0, true));
    EXPECT_FALSE(rack->proxy(6)->hasTarget());
    EXPECT_EQ(typesOf(main), (std::vector<int32_t>{kFXDelay}));
    EXPECT_EQ(typesOf(*rack), (std::vector<int32_t>{kFXDelay, kFXEQ, kFXDelay}));
    EXPECT_NE(main.slots()[0].params->byId(300000002), nullptr);
    // The EQ closed up from slot 2 to slot 1 when the delay left, so the rack that loses an effect
    // is renumbered too.
    EXPECT_NE(rack->slots()[1].params->byId(300101001), nullptr);

    // Refused: positions out of range, unknown type or rack, a 33rd effect.
    EXPECT_FALSE(rack->insertModule(5, kFXEQ, false, nullptr));
    EXPECT_FALSE(rack->insertModule(0, 16, false, nullptr));
    EXPECT_FALSE(rack->removeModule(3, false));
    EXPECT_FALSE(ControllerFXRack::moveModule(racks, 1, 0, 3, 0, false));
    EXPECT_FALSE(ControllerFXRack::moveModule(racks, 1, 0, 1, 3, false));
    while (main.slots().size() < 32)
        ASSERT_TRUE(main.insertModule(0, kFXUtils, false, nullptr));
    // Counted after the main rack is full, so the comparison below covers just the two refused
    // edits and not the inserts that filled it.
    const size_t sent = rackRecords(processor->received).size();
    EXPECT_FALSE(main.insertModule(0, kFXUtils, false, nullptr));
    EXPECT_FALSE(ControllerFXRack::moveModule(racks, 1, 0, 0, 0, false));
    EXPECT_EQ(rackRecords(processor->received).size(), sent);

    const std::vector<std::array<int32_t, 6>> records = rackRecords(processor->received);
    // The inserts that fill the main rack come after these eight, so the total is larger and only
    // the start of the list is compared.
    ASSERT_GE(records.size(), 8u);
    // The fields are the kind of edit (0 insert, 1 remove, 2 move), rack, slot, then effect type
    // or target rack, target slot, and the flag passed by the caller. Fields without a meaning
    // hold -1. {2, 1, 3, 1, 0, 0} is the move from rack 1 slot 3 to rack 1 slot 0.
    const std::array<int32_t, 6> expected[] = {
        {0, 1, 1, kFXEQ, -1, 1},     {0, 2, 0, kFXChorus, -1, 0},  {0, 2, 1, kFXUtils, -1, 0},
        {0, 2, 2, kFXPhaser, -1, 0}, {0, 2, 3, kFXFlanger, -1, 0}, {1, 2, 3, -1, -1, 1},
        {2, 1, 3, 1, 0, 0},          {2, 1, 0, 0, 0, 1},
    };
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(records[i], expected[i]) << i;
    main.clear();
    bus2.clear();
    NorvaParameter::notifyParametersDestroying(otherHost);
}

// The controller state's rack object read by jq and read back: defaults, stored editor values
// and proxy bindings; entries naming nothing are skipped.
TEST_F(RackFixture, ControllerJsonRoundTrip)
{
    ControllerFXRack source(2, &owner, sender.get());
    vst3::ParameterContainer otherHost;
    source.nameProxyParameters(otherHost);
    ASSERT_TRUE(source.insertModule(0, kFXDelay, false, nullptr));
    ASSERT_TRUE(source.insertModule(1, kFXBode, false, nullptr));
    // Rack 2, slot 0, index 9: the feedback of the delay just inserted.
    NorvaParameter* feedback = source.slots()[0].params->byId(300200009);
    ASSERT_NE(feedback, nullptr);
    // Changes the default and not the current value. On the plain scale 0.6 is 60, the number the
    // jq expression looks for.
    feedback->getInfo().defaultNormalizedValue = 0.6;
    ASSERT_TRUE(source.mapParamToProxy(1, 3, 9));
    ASSERT_TRUE(source.mapParamToProxy(0, 9, -1));

    nlohmann::json document;
    source.toJson(document, true);
    const std::string path = testing::TempDir() + "controller_rack.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before jq opens it.
    std::ofstream(path) << document.dump();
    // With -e, jq's exit status follows the result of the expression, and && joins both runs, so
    // the command returns 0 only if every condition holds. This needs jq to be installed where the
    // test runs.
    const std::string jq =
        "jq -e '.FXRack2.FX | length == 2' " + path +
        " >/dev/null && jq -e '.FXRack2.proxyParams[\"9\"] == {\"fxID\": 1, \"paramIndex\": 3} "
        "and .FXRack2.proxyParams[\"0\"].paramIndex == 9 and "
        "(.FXRack2.FX[0].defaultPlainValues.kParamFeedback - 60 | fabs) < 1e-6' " +
        path + " >/dev/null";
    EXPECT_EQ(std::system(jq.c_str()), 0);
    std::remove(path.c_str());

    // Extra entries: a proxy slot above 15, a key that is no number, a binding to nothing, a
    // default of an unknown name.
    document["FXRack2"]["proxyParams"]["16"] = {{"fxID", 0}, {"paramIndex", 1}};
    document["FXRack2"]["proxyParams"]["x"] = {{"fxID", 0}, {"paramIndex", 1}};
    document["FXRack2"]["proxyParams"]["3"] = {{"fxID", 7}, {"paramIndex", 1}};
    document["FXRack2"]["FX"][0]["defaultPlainValues"]["kParamNoSuch"] = 3;
    // The copy gets the same two effects before loading, since the stored defaults and bindings
    // refer to slots that must already be filled.
    ControllerFXRack copy(2, &owner, sender.get());
    copy.nameProxyParameters(otherHost);
    ASSERT_TRUE(copy.insertModule(0, kFXDelay, false, nullptr));
    ASSERT_TRUE(copy.insertModule(1, kFXBode, false, nullptr));
    copy.loadFromJson(document, true);
    EXPECT_NEAR(copy.slots()[0].params->byId(300200009)->getInfo().defaultNormalizedValue, 0.6, 1e-9);
    EXPECT_EQ(copy.findProxyForParam(1, 3), copy.proxy(9));
    EXPECT_EQ(copy.findProxyForParam(0, 9), copy.proxy(0));
    // The added entry for proxy 3 names effect 7, but there are only two, so the proxy stays free.
    EXPECT_FALSE(copy.proxy(3)->hasTarget());
    EXPECT_EQ(copy.findProxyForParam(2, 0), nullptr);  // beyond the list
    source.clear();
    copy.clear();
    NorvaParameter::notifyParametersDestroying(otherHost);
}

// The processor's state rebuilds the list: known types in order with their stored values, other
// elements skipped; a locked rack keeps what it has.
TEST_F(RackFixture, LoadingTheProcessorStateRebuildsTheList)
{
    const nlohmann::json state = nlohmann::json::parse(R"({"FXRack1": {"FX": [
        {"type": 4, "FXDelay": {"plainParams": {"kParamFeedback": 80, "kParamMode": 2}}},
        {"type": 99}, {"type": "x"}, {},
        {"type": 9, "FXHyperD": {"plainParams": "default"}}]}})");
    // While the lock is set, loading must leave the three delays of the fixture in place; setting
    // it back to 0 lets the same state through.
    rack->setOwnerLock(1);
    rack->loadFromComponentJson(state);
    EXPECT_EQ(typesOf(*rack), (std::vector<int32_t>{kFXDelay, kFXDelay, kFXDelay}));
    rack->setOwnerLock(0);
    // Bound to an effect that the load throws away, to show that rebuilding the list releases the
    // proxies first bound to it.
    ASSERT_TRUE(rack->mapParamToProxy(0, 1, 0));
    rack->loadFromComponentJson(state);
    EXPECT_FALSE(rack->proxy(0)->hasTarget());
    // Five elements, two of them usable. The kept effects close up, so the hyper effect lands in
    // slot 1 although it was the fifth element.
    EXPECT_EQ(typesOf(*rack), (std::vector<int32_t>{kFXDelay, kFXHyper}));
    const FXParamList& delay = *rack->slots()[0].params;
    // A stored 80 on the feedback's scale of 0 to 100 becomes 0.8, and mode 2, the top of its
    // range, becomes 1.0.
    EXPECT_NEAR(delay.byId(300100009)->getNormalized(), 0.8, 1e-9);
    EXPECT_NEAR(delay.byId(300100008)->getNormalized(), 1.0, 1e-9);
    EXPECT_NEAR(delay.byId(300100001)->getNormalized(), 0.3, 1e-9);  // not stored: the default
    EXPECT_EQ(title(rack->slots()[1].params->byId(300101004)->getInfo()), "FX 2: Hyp Unison");
}

// Each type's host parameters: one per row of its table, titled with the type's prefix, of the
// class that shows the value, flagged automatable, automatable list or hidden.
TEST(FXParameterDefinitions, TitlesClassesAndFlagsPerType)
{
    struct Case
    {
        int32_t type;
        // Counts only the effect's own parameters, without those its editor template adds.
        size_t moduleParams;
        // Before a rack renumbers them, the ids are simply the indexes within the effect.
        ParamID index;
        const char* title;
        const char* className;
        // Bits of the VST3 flags: 1 is automatable, 9 adds the list bit 8, and 18 is hidden (16)
        // plus read-only (2).
        int32_t flags;
    };
    const Case cases[] = {
        {kFXDistortion, 11, 4, "Dist Mode", "ListParameter", 9},
        {kFXDistortion, 11, 5, "Dist Freq", "FilterFreqParameter", 1},
        {kFXFlanger, 9, 3, "Flg Rate", "FXLFORateParameter", 1},
        {kFXPhaser, 12, 6, "Phs Freq", "LogParameter", 1},
        {kFXChorus, 12, 10, "Cho FiltMode", "ListParameter", 9},
        {kFXDelay, 14, 6, "Dly TimeL", "DelayTimeParameter", 1},
        {kFXDelay, 14, 11, "Dly OffsetR", "DelayOffsetParameter", 1},
        {kFXCompressor, 35, 3, "Comp Ratio", "CompRatioParameter", 1},
        {kFXCompressor, 35, 6, "Comp Gain", "CompGainParameter", 1},
        {kFXCompressor, 35, 2, "Comp Thresh", "GainParameter", 1},
        {kFXEQ, 10, 8, "EQ TypeH", "ListParameter", 9},
        {kFXFilter, 13, 2, "FX Fil Type", "FilterTypeParameter", 9},
        {kFXFilter, 13, 7, "FX Fil Pan", "ScaledParameter", 1},
        {kFXHyper, 10, 9, "Hyp im Level", "GainParameter", 1},
        {kFXBode, 15, 6, "Bode Delay", "BodeDelayTimeParameter", 1},
        {kFXBode, 15, 13, "Bode Retrig", "ListParameter", 9},
        {kFXUtils, 11, 6, "Utils Mono Side Xover", "LogParameter", 1},
        {kFXSplit, 7, 4, "Split kParamSolo", "NorvaParameter", 18},
        {kFXSplit3, 10, 2, "Split3 Freq2", "LogParameter", 1},
        {kFXSplitMS, 6, 5, "SplitMS kParamModuleCount2", "NorvaParameter", 18},
        {kFXReverb, 16, 15, "Rev Type", "ListParameter", 9},
        {kFXReverb, 16, 3, "Unset: Rev Predelay", "ReverbDelayParameter", 1},
        {kFXReverb, 16, 8, "Unset: Rev ", "ReverbScaledParameter", 1},
        {kFXReverb, 16, 13, "Rev Predelay", "BodeDelayTimeParameter", 1},
        {kFXConv, 12, 4, "Conv Size", "LogParameter", 1},
        {kFXConv, 12, 6, "Conv Decay", "EnvTimeParameter", 1},
        {kFXConv, 12, 9, "Conv Predelay", "BodeDelayTimeParameter", 1},
    };
    for (const Case& c : cases) {
        // Adds the row's title to each failure message, since all rows run through the same
        // checks.
        SCOPED_TRACE(c.title);
        FXParamList list;
        defineFXParameters(&list, c.type);
        size_t moduleParams = 0;
        for (vst3::Parameter* p : list.params())
            moduleParams += p->getInfo().id < kUITemplateParamBase ? 1 : 0;
        EXPECT_EQ(moduleParams, c.moduleParams);
        // Holds in both directions: a type with a template table must add parameters beyond its
        // own, and one without must add none.
        EXPECT_EQ(list.params().size() > moduleParams, getFXTemplateParams(c.type) != nullptr);
        NorvaParameter* p = list.byId(c.index);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(title(p->getInfo()), c.title);
        // With false, base classes are not considered, so the parameter must be of exactly the
        // named class.
        EXPECT_TRUE(p->isTypeOf(c.className, false)) << p->isA();
        EXPECT_EQ(p->getInfo().flags, c.flags);
    }
    // Unknown types add nothing.
    for (const int32_t type : {-1, 16}) {
        FXParamList list;
        defineFXParameters(&list, type);
        EXPECT_TRUE(list.params().empty()) << type;
    }
}

// The voice filters' thirteen parameters each: titles in creation order, ids, units, and Key
// Track and Pad hidden among the private parameters.
TEST(FXParameterDefinitions, VoiceFilterParameters)
{
    vst3::ParameterContainer host, hidden;
    defineVoiceFilterParameters(&host, &hidden, nullptr);
    // Two filters with eleven visible parameters each make 22, and two private ones each make 4.
    ASSERT_EQ(host.getParameterCount(), 22);
    ASSERT_EQ(hidden.getParameterCount(), 4);
    const char* const titles[] = {"Level", "On",  "Type",   "Freq", "Res", "Drive",
                                  "Var",   "Wet", "Stereo", "X",    "Y"};
    // Runs parallel to titles: entry k is the index of the k-th parameter created. "Level" is
    // created first but has index 8.
    const ParamID indices[] = {8, 0, 2, 3, 4, 5, 6, 1, 7, 9, 10};
    for (int32_t n = 0; n < 2; ++n)
        for (int32_t k = 0; k < 11; ++k) {
            vst3::Parameter* p = host.getParameterByIndex(n * 11 + k);
            EXPECT_EQ(title(p->getInfo()), "Filter " + std::to_string(n + 1) + " " + titles[k]);
            // Filter 2's "Freq" is n = 1 and k = 3: position 14 in the container, id 2000000 +
            // 1000 + 3 = 2001003.
            EXPECT_EQ(p->getInfo().id, 2000000u + static_cast<ParamID>(n) * 1000u + indices[k]);
            EXPECT_EQ(p->getUnitID(), n + 6);
        }
    // Each filter adds its two private parameters together, so position 2 is the first one of
    // filter 2.
    EXPECT_EQ(title(hidden.getParameterByIndex(2)->getInfo()), "Filter 2 KeyTrack");
    EXPECT_EQ(hidden.getParameterByIndex(2)->getInfo().flags, 18);
    EXPECT_GE(hidden.getParameterByIndex(2)->getInfo().id, 100000000u);
    NorvaParameter::notifyParametersDestroying(host);
    NorvaParameter::notifyParametersDestroying(hidden);
}

// The reverb and convolution parameters are registered in their order (a watched parameter before
// its watchers), and the reverb's titled knobs follow the type.
TEST(FXParameterDefinitions, ReverbAndConvolutionParameterOrder)
{
    const struct
    {
        int32_t type;
        std::vector<ParamID> order;
    } cases[] = {
        {kFXReverb, {15, 0, 1, 2, 3, 4, 6, 5, 7, 8, 9, 11, 12, 10, 14, 13}},
        {kFXConv, {0, 1, 3, 2, 4, 5, 6, 7, 8, 10, 9, 11}},
    };
    for (const auto& c : cases) {
        FXParamList list;
        defineFXParameters(&list, c.type);
        // Collected in list order and not sorted, because the order of registration is what is
        // compared here.
        std::vector<ParamID> ids;
        for (vst3::Parameter* p : list.params())
            if (p->getInfo().id < kUITemplateParamBase)
                ids.push_back(p->getInfo().id);
        EXPECT_EQ(ids, c.order) << c.type;
    }
    FXParamList reverb;
    defineFXParameters(&reverb, kFXReverb);
    // Index 15 is the reverb type. The values below, in steps of 0.25 from 0 to 1, select its five
    // types.
    NorvaParameter* type = reverb.byId(15);
    ASSERT_NE(type, nullptr);
    const struct
    {
        double type;
        ParamID index;
        const char* title;
    } titles[] = {
        {0.0, 3, "Unset: Rev Predelay"},    {0.25, 3, "Unset: Rev Decay"}, {1.0, 3, "Unset: Rev Feedback"},
        {0.5, 8, "Unset: Rev Diffusion A"}, {0.75, 9, "Unset: Rev Mode"},  {0.25, 5, "Unset: Rev Spin Rate"},
        {0.5, 12, "Unset: Rev Scale ER"},   {0.0, 12, "Unset: Rev "},
    };
    // All rows use the same list, so each one starts from the type of the row before. The last two
    // show a title being taken back: "Unset: Rev Scale ER" at 0.5 returns to "Unset: Rev " at 0.
    for (const auto& t : titles) {
        type->setNormalized(t.type);
        EXPECT_EQ(title(reverb.byId(t.index)->getInfo()), t.title) << t.type;
    }
}
