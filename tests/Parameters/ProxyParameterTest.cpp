/*
 * Checks a proxy parameter that stands in for a target while keeping its own ID. Unbound, it uses
 * its own value, texts and description. Once setTarget binds it, sets and settings go to the
 * target, and the target's change notice brings the value back to the proxy and its dependents.
 * The description shown is refreshed by updateInfo after a binding changes. The fixture owns the
 * proxy, one reference to the target and a counter of the proxy's change notices.
 */
#include "ParamTestSupport.h"

#include "source/Parameters/ProxyParameter.h"
#include "source/Parameters/ScaledParameter.h"

#include <gtest/gtest.h>

namespace {

std::string title(const vst3::ParameterInfo& info)
{
    return vst3::utf16ToUtf8(info.title, 128);
}

// Counts the change notices a parameter sends to its dependents.
struct ChangeCounter : vst3::FObject
{
    int changes = 0;
    void update(vst3::FUnknown*, int32_t message) override
    {
        if (message == vst3::IDependent::kChanged)
            ++changes;
    }
};

struct ProxyFixture : ::testing::Test
{
    ProxyFixture()
    {
        target = new ScaledParameter("Feedback", 300000005, rangeSpec(0, 100, 1, 0, 0.0, 3), "%", 7);
        target->setPrecision(0);
        proxy.addDependent(&counter);
    }
    ~ProxyFixture() override
    {
        // The counter is declared last and so destroyed first; it has to leave the proxy while
        // both still exist. The null test covers the test that releases the target itself.
        proxy.removeDependent(&counter);
        if (target)
            target->release();
    }

    ProxyParameter proxy{"FX Main Param 1", 17000000, 24, vst3::ParameterInfo::kCanAutomate};
    ScaledParameter* target;
    ChangeCounter counter;
};

}  // namespace

TEST_F(ProxyFixture, UnboundProxyActsOnItself)
{
    EXPECT_EQ(title(proxy.getInfo()), "FX Main Param 1");
    EXPECT_EQ(vst3::utf16ToUtf8(proxy.getInfo().shortTitle, 128), "");  // stays empty
    EXPECT_EQ(proxy.getInfo().id, 17000000u);
    EXPECT_EQ(textOf(proxy, 0.25), "0.2500");
    EXPECT_TRUE(proxy.setNormalized(1.5));
    EXPECT_EQ(proxy.getNormalized(), 1.0);
    // 1.5 clamps to 1.0, which is already the value, so the call returns false and sends no second
    // notice.
    EXPECT_FALSE(proxy.setNormalized(1.5));
    EXPECT_EQ(counter.changes, 1);

    EXPECT_EQ(parsed(proxy, "0.3"), 0.3);
    EXPECT_EQ(parsed(proxy, "letters"), -7.0);  // accepted, value untouched
    EXPECT_EQ(parsed(proxy, "  "), std::nullopt);
    EXPECT_EQ(proxy.toPlain(0.4), 0.4);
    EXPECT_EQ(proxy.toNormalized(0.4), 0.4);

    proxy.setUnitID(9);
    EXPECT_EQ(proxy.getUnitID(), 9);
    EXPECT_EQ(proxy.getInfo().unitId, 9);
    proxy.setPrecision(1);
    EXPECT_EQ(proxy.getPrecision(), 1);
    EXPECT_EQ(textOf(proxy, 0.25), "0.2");

    // An unbound proxy has no target to pass these settings to, so they leave no trace.
    proxy.setLockable(true);
    proxy.setLocked(true);
    proxy.setDisplayDigits(3);
    EXPECT_FALSE(proxy.isLockable());
    EXPECT_FALSE(proxy.isLocked());
    EXPECT_FALSE(proxy.isModulatable());
    EXPECT_EQ(proxy.getDisplayDigits(), 0);
}

TEST_F(ProxyFixture, BoundProxyShowsAndForwardsToItsTarget)
{
    target->setNormalized(0.4);
    proxy.setTarget(target);
    // The value and unit follow the target, but the ID stays the proxy's own, as the checks below
    // show.
    proxy.updateInfo();
    EXPECT_EQ(proxy.getNormalized(), 0.4);
    EXPECT_EQ(title(proxy.getInfo()), "Feedback");
    EXPECT_EQ(vst3::utf16ToUtf8(proxy.getInfo().units, 128), "%");
    EXPECT_EQ(proxy.getInfo().id, 17000000u);
    EXPECT_EQ(proxy.getUnitID(), 7);
    EXPECT_EQ(textOf(proxy, 0.5), "50");
    EXPECT_EQ(parsed(proxy, "75"), 0.75);
    EXPECT_DOUBLE_EQ(proxy.toPlain(0.5), 50.0);
    EXPECT_TRUE(proxy.isModulatable());
    EXPECT_TRUE(proxy.isLockable());
    proxy.setLocked(true);
    EXPECT_TRUE(target->isLocked());
    proxy.setPrecision(2);
    EXPECT_EQ(target->getPrecision(), 2);

    // Setting the proxy sets the target; the proxy follows through the notice.
    EXPECT_TRUE(proxy.setNormalized(0.8));
    EXPECT_EQ(target->getNormalized(), 0.8);
    EXPECT_EQ(proxy.getNormalized(), 0.8);
    // One notice is the total for binding, updateInfo and the set, so the forwarded set is not
    // announced twice.
    EXPECT_EQ(counter.changes, 1);

    // A change of the target from elsewhere reaches the proxy and its dependents.
    target->setNormalized(0.1);
    EXPECT_EQ(proxy.getNormalized(), 0.1);
    EXPECT_EQ(counter.changes, 2);
}

TEST_F(ProxyFixture, DestroyedTargetLeavesTheLastValueAndTheOwnDescription)
{
    target->setNormalized(0.6);
    proxy.setTarget(target);
    proxy.updateInfo();
    // The notice comes before the release, so the proxy drops its target while the object still
    // exists. It keeps the last value, 0.6, but returns to its own title, unit and four-decimal
    // text without a call to updateInfo.
    target->changed(vst3::IDependent::kWillDestroy);
    target->release();
    // Clearing the pointer keeps the fixture's destructor from releasing the target again.
    target = nullptr;
    EXPECT_FALSE(proxy.hasTarget());
    EXPECT_EQ(proxy.getNormalized(), 0.6);
    EXPECT_EQ(title(proxy.getInfo()), "FX Main Param 1");
    EXPECT_EQ(proxy.getUnitID(), 24);
    EXPECT_EQ(textOf(proxy, 0.5), "0.5000");
}

TEST_F(ProxyFixture, RebindingLeavesTheOldTarget)
{
    auto* other = new ScaledParameter("Mix", 300000006, rangeSpec(0, 1));
    proxy.setTarget(target);
    proxy.setTarget(other);
    target->setNormalized(0.9);  // no longer followed
    EXPECT_EQ(proxy.getNormalized(), 0.0);
    // Binding to the second target also ends the registration with the first, leaving one
    // dependent in total.
    EXPECT_EQ(target->dependentCount(), 0);
    EXPECT_EQ(other->dependentCount(), 1);
    proxy.setTarget(nullptr);
    EXPECT_EQ(other->dependentCount(), 0);
    other->release();
}

// Proxies with equal descriptions share one copy of their own description and of the shown one;
// a binding or a change of one proxy's description stays with that proxy.
TEST_F(ProxyFixture, SharedDescriptionsStayEachProxysOwn)
{
    ProxyParameter twin{"FX Main Param 1", 17000000, 24, vst3::ParameterInfo::kCanAutomate};
    // The const reference reads the description without using the writable getInfo, which a later
    // step uses to change twin alone. Comparing addresses shows whether two proxies share one
    // copy.
    const auto shown = [](const ProxyParameter& p) { return &p.getInfo(); };
    for (ProxyParameter* p : {&proxy, &twin}) {
        p->shareInfo();
        EXPECT_TRUE(p->sharesInfo());
    }
    EXPECT_EQ(shown(proxy), shown(twin));
    EXPECT_EQ(&proxy.getOwnInfo(), &twin.getOwnInfo());

    proxy.setTarget(target);
    proxy.updateInfo();
    EXPECT_EQ(title(*shown(proxy)), "Feedback");
    EXPECT_EQ(shown(proxy)->id, 17000000u);
    EXPECT_EQ(title(*shown(twin)), "FX Main Param 1");
    twin.setTarget(target);
    twin.updateInfo();
    EXPECT_EQ(shown(proxy), shown(twin));  // the same target shows the same description

    // Writing through getInfo gives twin a copy of its own, so proxy keeps its flags although both
    // have the same target.
    twin.getInfo().flags = vst3::ParameterInfo::kIsReadOnly;
    EXPECT_NE(shown(proxy), shown(twin));
    EXPECT_EQ(shown(proxy)->flags, vst3::ParameterInfo::kCanAutomate);
    EXPECT_EQ(shown(twin)->flags, vst3::ParameterInfo::kIsReadOnly);

    proxy.setTarget(nullptr);
    proxy.updateInfo();
    // Now unbound, the proxy changes its own description, which it shared with twin until here;
    // twin's stays at unit 24.
    proxy.setUnitID(9);
    EXPECT_EQ(title(*shown(proxy)), "FX Main Param 1");
    EXPECT_EQ(shown(proxy)->unitId, 9);
    EXPECT_EQ(proxy.getOwnInfo().unitId, 9);
    EXPECT_EQ(twin.getOwnInfo().unitId, 24);
    EXPECT_EQ(title(*shown(twin)), "Feedback");
}
