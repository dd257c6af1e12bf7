/*
 * Checks the plug-in factory where a host meets it: class records readable as UTF-16, bad
 * arguments refused, and exceptions from creation functions turned into result codes. The creation
 * functions here do nothing but throw, so createInstance goes straight to its error path.
 */
#include "sdk/vst3/ivstcomponent.h"
#include "sdk/vst3/pluginfactory.h"
#include "sdk/vst3/stringconvert.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using namespace vst3;

namespace {

FUnknown* throwsBadAlloc(void*)
{
    throw std::bad_alloc();
}

FUnknown* throwsOther(void*)
{
    throw std::runtime_error("broken");
}

}  // namespace

TEST(CPluginFactory, KeepsBothTextFormsAndRefusesBadIndices)
{
    auto* factory =
        new CPluginFactory(makeFactoryInfo("Vendor", "https://example.invalid", "a@b.invalid", 16));
    const PClassInfo2 info = makeClassInfo2(
        "0123456789ABCDEF", PClassInfo::kManyInstances, kVstAudioEffectClass,
        "A name that is much longer than the sixty-four characters a class name field can hold", 0, "Fx", "",
        "1.0", kVstVersionString);
    ASSERT_TRUE(factory->registerClass(info, throwsBadAlloc));
    PClassInfoW wide{};
    ASSERT_EQ(factory->getClassInfoUnicode(0, &wide), kResultOk);
    // The field holds 64 units with the terminator, which leaves 63 for the name.
    EXPECT_EQ(utf16ToUtf8(wide.name, 64).size(), 63u);
    PClassInfo plain{};
    // With one class registered only index 0 is valid; -1 and 1 lie just outside.
    EXPECT_EQ(factory->getClassInfo(-1, &plain), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo(1, &plain), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo(0, nullptr), kInvalidArgument);
    factory->release();
}

TEST(CPluginFactory, ExceptionsFromCreationNeverReachTheHost)
{
    auto* factory = new CPluginFactory(makeFactoryInfo("V", "", "", 16));
    factory->registerClass(
        makeClassInfo2("AAAAAAAAAAAAAAAA", 1, kVstAudioEffectClass, "a", 0, "", "", "1", ""), throwsBadAlloc);
    factory->registerClass(
        makeClassInfo2("BBBBBBBBBBBBBBBB", 1, kVstAudioEffectClass, "b", 0, "", "", "1", ""), throwsOther);
    void* obj = nullptr;
    // Running out of memory has a result code of its own; the other exception becomes an internal
    // error. The output pointer stays null after both.
    EXPECT_EQ(factory->createInstance("AAAAAAAAAAAAAAAA", IComponent::iid.data(), &obj), kOutOfMemory);
    EXPECT_EQ(factory->createInstance("BBBBBBBBBBBBBBBB", IComponent::iid.data(), &obj), kInternalError);
    EXPECT_EQ(obj, nullptr);
    factory->release();
}
