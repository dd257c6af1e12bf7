// Texts of class and interface ids, and class ids that carry a plug-in id.

#include "host/binding/ClassIdText.h"
#include "host/binding/InterfaceNames.h"
#include "host/binding/UniqueId.h"
#include "sdk/vst3/ivstmessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Converts 16-byte ids to text and back, and plug-in ids to class ids and back, checking failures
// as closely as successes. The tests share no state. Within a test the output variables are
// reused, so a value planted beforehand or left by an earlier call shows whether a failing call
// wrote to its output.
TEST(ClassIdText, DisplayTextsAndTheirReadingBack)
{
    std::string text = "old";
    // A null id fails but still replaces the text, unlike GetInterfaceName below, which leaves it
    // alone.
    EXPECT_FALSE(GuidToDisplayString(nullptr, text));
    EXPECT_EQ(text, "{NULL}");

    ASSERT_TRUE(GuidToDisplayString(vst3::FUnknown::iid.data(), text));
    EXPECT_EQ(text, "FUnknown");
    ASSERT_TRUE(GuidToDisplayString(vst3::IConnectionPoint::iid.data(), text));
    EXPECT_EQ(text, "Vst::IConnectionPoint");

    // An unknown id: the registry form of its bytes in order, read back into the same bytes.
    const vst3::Uid unknown(0x12345678, 0x9ABCDEF0, 0x0F1E2D3C, 0x4B5A6978);
    // No group is byte-swapped: the second word 0x9ABCDEF0 reads 9ABC-DEF0, and the third is split
    // between 0F1E and the start of the last group.
    ASSERT_TRUE(GuidToDisplayString(unknown.data(), text));
    EXPECT_EQ(text, "{12345678-9ABC-DEF0-0F1E-2D3C4B5A6978}");
    char back[16] = {};
    ASSERT_TRUE(TextToGuid(text.c_str(), back));
    EXPECT_EQ(std::memcmp(back, unknown.data(), 16), 0);
    ASSERT_TRUE(TextToGuid("{12345678-9abc-def0-0f1e-2d3c4b5a6978}", back));
    EXPECT_EQ(std::memcmp(back, unknown.data(), 16), 0);

    // Braces, length, dash positions and hex digits are all checked; only letter case is free.
    for (const char* bad :
         {"12345678-9ABC-DEF0-0F1E-2D3C4B5A6978", "123456789ABCDEF00F1E2D3C4B5A6978",
          "{12345678-9ABC-DEF0-0F1E-2D3C4B5A6978", "{12345678-9ABC-DEF0-0F1E-2D3C4B5A69780}",
          "{12345678+9ABC-DEF0-0F1E-2D3C4B5A6978}", "{12345678-9ABC-DEF0-0F1E-2D3C4B5A697G}", ""}) {
        std::memset(back, 0x55, sizeof back);
        EXPECT_FALSE(TextToGuid(bad, back)) << bad;
    }
    EXPECT_FALSE(TextToGuid(nullptr, back));
}

TEST(ClassIdText, InterfaceNamesLeaveOtherIdsAlone)
{
    std::string text = "kept";
    const vst3::Uid unknown(1, 2, 3, 4);
    EXPECT_FALSE(GetInterfaceName(unknown.data(), text));
    EXPECT_FALSE(GetInterfaceName(nullptr, text));
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(GetInterfaceName(vst3::IMessage::iid.data(), text));
    EXPECT_EQ(text, "Vst::IMessage");
}

TEST(UniqueId, ClassIdsCarryingAPlugInId)
{
    char classId[16];
    ASSERT_TRUE(UniqueIdToGuid(0x41420043, classId));
    std::uint32_t id = 7;
    ASSERT_TRUE(GuidToUniqueId(classId, &id));
    EXPECT_EQ(id, 0x41420043u);
    std::string text;
    // With true the id reads as characters from the high byte down: 0x41 'A', 0x42 'B', 0x00 as a
    // space, 0x43 'C'. With false it is decimal.
    ASSERT_TRUE(UniqueIdToText(classId, text, true));
    EXPECT_EQ(text, "AB C");
    ASSERT_TRUE(UniqueIdToText(classId, text, false));
    EXPECT_EQ(text, std::to_string(0x41420043));

    // Zero is a valid plug-in id, so only the return value tells it from a failure, which also
    // sets the id to 0.
    ASSERT_TRUE(UniqueIdToGuid(0, classId));
    EXPECT_TRUE(GuidToUniqueId(classId, &id));
    EXPECT_EQ(id, 0u);
    EXPECT_FALSE(GuidToUniqueId(nullptr, &id));
    EXPECT_FALSE(UniqueIdToGuid(1, nullptr));

    // One flipped bit in the last byte is enough for the class id to stop counting as a carrier.
    classId[15] ^= 1;
    id = 7;
    EXPECT_FALSE(GuidToUniqueId(classId, &id));
    EXPECT_EQ(id, 0u);
    text = "kept";
    EXPECT_FALSE(UniqueIdToText(classId, text, true));
    EXPECT_EQ(text, "kept");
}

}  // namespace
