/*
 * Checks interface ids as bytes and as text, and the template that supplies queries and reference
 * counting for an implementing class. Ids are compared byte by byte, because host and plug-in must
 * agree on their layout.
 */
#include "sdk/vst3/funknown.h"
#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/ipluginbase.h"
#include "sdk/vst3/ivstcomponent.h"

#include <gtest/gtest.h>

using namespace vst3;

TEST(Uid, WordsBecomeBigEndianBytes)
{
    // Each 32-bit word is stored with its highest byte first: 0xF2D54301 becomes F2 D5 43 01.
    const unsigned char expected[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                        0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
    EXPECT_EQ(std::memcmp(IComponent::iid.bytes, expected, 16), 0);
    const unsigned char unknown[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    EXPECT_EQ(std::memcmp(FUnknown::iid.bytes, unknown, 16), 0);
}

TEST(FUID, TextForms)
{
    FUID id(IComponent::iid);
    EXPECT_EQ(id.toString(), "E831FF31F2D54301928EBBEE25697802");
    EXPECT_EQ(id.toRegistryString(), "{E831FF31-F2D5-4301-928E-BBEE25697802}");
    EXPECT_EQ(id.getLong2(), 0xF2D54301u);

    FUID parsed;
    EXPECT_TRUE(parsed.fromString("e831ff31f2d54301928ebbee25697802"));
    EXPECT_EQ(parsed, id);
    // In turn: empty, 31 digits, 33 digits, a brace among 32 characters, and a letter that is no
    // hex digit.
    for (const char* bad : {"", "E831FF31F2D54301928EBBEE2569780", "E831FF31F2D54301928EBBEE256978021",
                            "{831FF31F2D54301928EBBEE25697802", "G831FF31F2D54301928EBBEE25697802"}) {
        // Starts from a valid id to show that a failed parse does not overwrite it.
        FUID unchanged(id);
        EXPECT_FALSE(unchanged.fromString(bad)) << bad;
        EXPECT_EQ(unchanged, id);
    }
    EXPECT_FALSE(FUID().isValid());
}

namespace {

// Names only the newest interface; the older ones must be found through its bases. The methods are
// stubs.
class Factory3Object : public ImplementsInterfaces<IPluginFactory3>
{
public:
    tresult getFactoryInfo(PFactoryInfo*) override { return kResultOk; }
    int32 countClasses() override { return 0; }
    tresult getClassInfo(int32, PClassInfo*) override { return kResultFalse; }
    tresult createInstance(FIDString, FIDString, void**) override { return kResultFalse; }
    tresult getClassInfo2(int32, PClassInfo2*) override { return kResultFalse; }
    tresult getClassInfoUnicode(int32, PClassInfoW*) override { return kResultFalse; }
    tresult setHostContext(FUnknown*) override { return kResultFalse; }
};

}  // namespace

TEST(ImplementsInterfaces, AnswersEveryInterfaceOfTheChainAndCounts)
{
    auto* object = new Factory3Object();
    for (const Uid* iid :
         {&FUnknown::iid, &IPluginFactory::iid, &IPluginFactory2::iid, &IPluginFactory3::iid}) {
        void* out = nullptr;
        ASSERT_EQ(object->queryInterface(iid->data(), &out), kResultOk);
        // The interfaces form a single chain, so they share one address.
        EXPECT_EQ(out, static_cast<IPluginFactory3*>(object));
        EXPECT_EQ(object->referenceCount(), 2u);
        object->release();
    }
    // Starts non-null to show that a failed query clears the pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->queryInterface(IComponent::iid.data(), &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(object->release(), 0u);
}
