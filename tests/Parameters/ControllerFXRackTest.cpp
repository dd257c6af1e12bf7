#include "ParamTestSupport.h"
#include "tests/Core/Messages/MessageSides.h"
#include "sdk/vst3/hosting/connectionproxy.h"

#include "source/Parameters/ControllerFXRack.h"
#include "source/Parameters/ScaledParameter.h"
#include "source/Parameters/Definitions/UITemplateParams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string title(const vst3::ParameterInfo& info)
{
    return vst3::utf16ToUtf8(info.title, 128);
}

// Records what the rack tells the host.
struct RecordingOwner : IFXRackOwner
{
    std::vector<std::pair<ParamID, double>> reported;
    int titlesChanged = 0;

    void reportParamValue(ParamID id, double value) override { reported.emplace_back(id, value); }
    void announceTitlesChanged() override { ++titlesChanged; }
};

// An effect's parameters as the definition functions make them: ids of slot 0 of rack 0,
// the effect's template parameters with instance 0.
std::shared_ptr<FXParamList> delayParams()
{
    auto list = std::make_shared<FXParamList>();
    const char* const titles[] = {"Mix", "Time", "Feedback", "Tone", "Width", "Spread"};
    for (int32_t k = 0; k < 6; ++k)
        list->add(new ScaledParameter(titles[k], 300000000u + static_cast<ParamID>(k),
                                      rangeSpec(0, 100, 1, 0, 0.0, 3)));
    vst3::ParameterContainer templ;
    createTemplateParameters(&templ, getFXTemplateParams(kFXDelay), 0);
    for (vst3::Parameter* p : templ.parameters()) {
        p->addRef();
        list->add(static_cast<NorvaParameter*>(p));
    }
    return list;
}

// A bus rack of three delays whose controller side talks to a processor side.
struct RackFixture : messagetest::SidesTest
{
    void SetUp() override
    {
        SidesTest::SetUp();
        link = std::make_unique<vst3::hosting::ProxyConnection>(controller.get(), processor.get());
        sender = std::make_unique<DSPMessageSender>(controller.get());
        rack = std::make_unique<ControllerFXRack>(1, &owner, sender.get());
        rack->nameProxyParameters(hostParams);
        for (int32_t slot = 0; slot < 3; ++slot) {
            rack->slots().push_back({kFXDelay, delayParams()});
            assignFXProxyParameters(*rack, rack->slots().back().params.get(), slot, kFXDelay);
        }
        owner.titlesChanged = 0;
    }
    void TearDown() override
    {
        rack.reset();
        NorvaParameter::notifyParametersDestroying(hostParams);
        link.reset();
        SidesTest::TearDown();
    }

    // The "AutomatableParamAssign" messages the processor side received.
    std::vector<messagetest::Attributes> assignments() const
    {
        std::vector<messagetest::Attributes> out;
        for (const messagetest::Received& r : processor->received)
            if (r.id == "AutomatableParamAssign")
                out.push_back(r.attributes);
        return out;
    }

    RecordingOwner owner;
    vst3::ParameterContainer hostParams;
    std::unique_ptr<vst3::hosting::ProxyConnection> link;
    std::unique_ptr<DSPMessageSender> sender;
    std::unique_ptr<ControllerFXRack> rack;
};

}  // namespace

TEST_F(RackFixture, ProxiesAreNamedPerRack)
{
    ASSERT_EQ(hostParams.getParameterCount(), 16);
    EXPECT_EQ(title(hostParams.getParameter(17001000)->getInfo()), "FX Bus 1 Param 1");
    EXPECT_EQ(title(hostParams.getParameter(17001015)->getInfo()), "FX Bus 1 Param 16");
    EXPECT_EQ(rack->proxy(0)->getUnitID(), 25);
    EXPECT_EQ(rack->proxy(0)->getInfo().flags & 18, 18);  // unbound: hidden and read-only

    ControllerFXRack mainRack(0, nullptr, nullptr);
    vst3::ParameterContainer mainHost;
    mainRack.nameProxyParameters(mainHost);
    EXPECT_EQ(title(mainRack.proxy(0)->getOwnInfo()), "FX Main Param 1");
    EXPECT_EQ(mainRack.proxy(0)->getOwnInfo().id, 17000000u);
    EXPECT_FALSE(mainRack.mapParamToProxy(0, 0, -1));  // no effects
    NorvaParameter::notifyParametersDestroying(mainHost);
}

TEST_F(RackFixture, RenumberingGivesSlotIdsTitlesUnitsAndTemplateInstances)
{
    FXParamList& third = *rack->slots()[2].params;
    ASSERT_NE(third.byId(300102005), nullptr);
    EXPECT_EQ(title(third.byId(300102005)->getInfo()), "FX 3: Spread");
    EXPECT_EQ(vst3::utf16ToUtf8(third.byId(300102005)->getInfo().shortTitle, 128), "FX 3: Spread");
    EXPECT_EQ(third.byId(300102005)->getUnitID(), 25);
    // The delay template's parameters moved to instance 102 of its block.
    EXPECT_NE(third.byId(415102000), nullptr);
    EXPECT_EQ(third.byId(415000000), nullptr);

    // Moving the effect to the first slot: no second prefix, the first one replaced.
    assignFXProxyParameters(*rack, &third, 0, kFXDelay);
    EXPECT_EQ(third.byId(300102005), nullptr);
    ASSERT_NE(third.byId(300100005), nullptr);
    EXPECT_EQ(title(third.byId(300100005)->getInfo()), "FX 1: Spread");
    EXPECT_NE(third.byId(415100000), nullptr);

    // A title with its own ':' part keeps what follows the first ':'.
    vst3::copyToUtf16Field("Unset: Rev Hall", third.byId(300100001)->getInfo().title, 128);
    assignFXProxyParameters(*rack, &third, 2, kFXDelay);
    EXPECT_EQ(title(third.byId(300102001)->getInfo()), "FX 3: Rev Hall");

    // Ignored: a missing list, slot 32, an unknown type leaves template ids alone.
    assignFXProxyParameters(*rack, nullptr, 0, kFXDelay);
    assignFXProxyParameters(*rack, &third, 32, kFXDelay);
    EXPECT_NE(third.byId(300102001), nullptr);
    assignFXProxyParameters(*rack, &third, 1, 99);
    EXPECT_NE(third.byId(300101001), nullptr);
    EXPECT_NE(third.byId(415102000), nullptr);
}

TEST_F(RackFixture, BindingAndUnbindingAProxy)
{
    FXParamList& second = *rack->slots()[1].params;
    second.byId(300101002)->setNormalized(0.25);
    ASSERT_TRUE(rack->mapParamToProxy(1, 2, -1));
    ProxyParameter* proxy = rack->proxy(0);
    EXPECT_EQ(proxy->getTarget(), second.byId(300101002));
    EXPECT_EQ(title(proxy->getInfo()), "FX 2: Feedback");
    EXPECT_EQ(proxy->getInfo().id, 17001000u);
    EXPECT_EQ(proxy->getInfo().flags, vst3::ParameterInfo::kCanAutomate);
    EXPECT_EQ(proxy->getNormalized(), 0.25);
    using messagetest::Attribute;
    ASSERT_EQ(assignments().size(), 1u);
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
    moveFXAssignment(rack->slots(), 1, 0);
    assignFXProxyParameters(*rack, rack->slots()[0].params.get(), 0, kFXDelay);
    EXPECT_EQ(title(proxy->getInfo()), "FX 1: Feedback");
    EXPECT_EQ(owner.titlesChanged, 1);
    // Renumbering without a change of slot number changes no title.
    assignFXProxyParameters(*rack, rack->slots()[0].params.get(), 0, kFXDelay);
    EXPECT_EQ(owner.titlesChanged, 1);

    second.byId(300100002)->setNormalized(0.75);
    EXPECT_EQ(proxy->getNormalized(), 0.75);

    unassignProxyParameter(*rack, proxy);
    EXPECT_FALSE(proxy->hasTarget());
    EXPECT_EQ(proxy->getNormalized(), 0.75);
    EXPECT_EQ(title(proxy->getInfo()), "FX Bus 1 Param 1");
    EXPECT_EQ(proxy->getInfo().flags, 18);
    ASSERT_EQ(assignments().size(), 2u);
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

TEST_F(RackFixture, RemovingABoundEffectUnbindsItsProxiesAndRenumbersTheRest)
{
    rack->slots()[1].params->byId(300101003)->setNormalized(0.5);
    ASSERT_TRUE(rack->mapParamToProxy(1, 3, 4));
    ASSERT_TRUE(rack->mapParamToProxy(2, 2, 5));
    std::weak_ptr<FXParamList> removed = rack->slots()[1].params;
    owner.titlesChanged = 0;

    rack->removeSlot(1);
    EXPECT_TRUE(removed.expired());
    ProxyParameter* unbound = rack->proxy(4);
    EXPECT_FALSE(unbound->hasTarget());
    EXPECT_EQ(unbound->getNormalized(), 0.5);
    EXPECT_EQ(title(unbound->getInfo()), "FX Bus 1 Param 5");
    EXPECT_EQ(unbound->getInfo().flags & 18, 18);  // hidden and read-only
    ASSERT_EQ(assignments().size(), 3u);
    EXPECT_EQ(assignments()[2].at("ModuleTypeString"), messagetest::Attribute(std::string()));
    EXPECT_EQ(assignments()[2].at("AutomatableParamID"), messagetest::Attribute(int64_t{17001004}));

    // The effect behind it moved up a slot; its proxy stays bound and shows the new prefix.
    ASSERT_EQ(rack->slots().size(), 2u);
    EXPECT_NE(rack->slots()[1].params->byId(300101002), nullptr);
    EXPECT_EQ(title(rack->proxy(5)->getInfo()), "FX 2: Feedback");
    EXPECT_GE(owner.titlesChanged, 1);

    rack->clear();
    EXPECT_TRUE(rack->slots().empty());
    EXPECT_FALSE(rack->proxy(5)->hasTarget());
    EXPECT_EQ(assignments().size(), 4u);
    rack->removeSlot(0);  // nothing left
}

TEST(FXRackTest, MovingSlotEntries)
{
    std::vector<ControllerFXRack::Slot> slots;
    for (int32_t t = 0; t < 4; ++t)
        slots.push_back({t, nullptr});
    auto types = [&] {
        std::vector<int32_t> out;
        for (const auto& s : slots)
            out.push_back(s.fxType);
        return out;
    };
    moveFXAssignment(slots, 0, 2);
    EXPECT_EQ(types(), (std::vector<int32_t>{1, 2, 0, 3}));
    moveFXAssignment(slots, 3, 0);
    EXPECT_EQ(types(), (std::vector<int32_t>{3, 1, 2, 0}));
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
    EXPECT_STREQ(fxModuleTypeName(16), "");
}
