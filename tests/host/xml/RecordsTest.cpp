/*
 * Checks the storage underneath the parser: the string pool, the two in-place normalizers, the
 * growth of default attribute lists and the deep copy of a CDTD. The pool tests build one string
 * at a time and then finish, discard or clear it. The copy test fills a source CDTD with records
 * that point at one another, copies it, and checks that the pointers in the copy lead to the
 * copy's own records.
 */
#include "host/xml/Encoding.h"
#include "host/xml/Records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace LMXML;

namespace {

TEST(StringPool, LongStringBuiltOneCharacterAtATimeStaysWholeAndContiguous)
{
    CStringPool pool;
    // Finished before the long string starts, so it shows whether growing the open string disturbs
    // earlier ones.
    const char* first = pool.CopyString("kept");
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        char c = static_cast<char>('a' + i % 26);
        ASSERT_TRUE(pool.AppendChar(c));
        expected += c;
    }
    // The terminator must be in the pool before Start() can be compared as a C string.
    ASSERT_TRUE(pool.AppendChar(0));
    EXPECT_STREQ(pool.Start(), expected.c_str());
    pool.Finish();
    EXPECT_STREQ(first, "kept") << "finished strings stay where they are";
}

TEST(StringPool, ClearedBlocksAreReusedAndDiscardDropsTheString)
{
    CStringPool pool;
    const char* a = pool.CopyString("abc");
    pool.Clear();
    const char* b = pool.CopyString("xyz");
    EXPECT_EQ(a, b) << "the first free block is taken again";
    ASSERT_NE(pool.Append(&g_latin1Encoding, "\xE9t\xE9", "\xE9t\xE9" + 3), nullptr);
    // Each 0xE9 byte takes two bytes in UTF-8 and the t takes one: 2 + 1 + 2 = 5.
    EXPECT_EQ(pool.Length(), 5u) << "converted to UTF-8";
    pool.Discard();
    EXPECT_EQ(pool.Length(), 0u);
    // The length is given because the text holds zero bytes, at which a plain literal would be
    // cut.
    const std::string wide("a\0b\0", 4);
    EXPECT_STREQ(pool.Store(&g_little2Encoding, wide.data(), wide.data() + 4), "ab");
}

TEST(Records, PublicIdentifierAndLineEndNormalization)
{
    // Carriage return, line feed and space shrink to one space and the ends are trimmed, but the
    // tab stays as an ordinary character together with the space after it.
    char pubid[] = "  -//A\r\n B//EN\t x  ";
    NormalizePublicId(pubid);
    EXPECT_STREQ(pubid, "-//A B//EN\t x");
    // A CR LF pair is one line end, while LF followed by CR is two, hence the two line feeds at
    // the end of the result.
    char lines[] = "a\r\nb\rc\n\r";
    NormalizeLines(lines);
    EXPECT_STREQ(lines, "a\nb\nc\n\n");
}

TEST(Records, DefaultAttributesGrowAndMarkTokenizedIds)
{
    CElementType type;
    CAttributeId id;
    // The ninth addition no longer fits in eight places, and the list is expected to have room for
    // 16 afterwards.
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(AddDefaultAttribute(&type, &id, true, "v"));
    EXPECT_EQ(type.allocDefaultAtts, 16);
    EXPECT_EQ(id.maybeTokenized, 0);
    // The third argument says whether the attribute is CDATA; one declaration that is not is
    // enough to set the mark on the id.
    ASSERT_TRUE(AddDefaultAttribute(&type, &id, false, nullptr));
    EXPECT_EQ(id.maybeTokenized, 1);
}

TEST(Records, CopyFromCopiesEveryRecord)
{
    CDTD source;
    source.base = source.pool.CopyString("file:///base/");
    const char* pname = source.pool.CopyString("p");
    auto* prefix = static_cast<CPrefix*>(source.prefixes.Lookup(pname, &NewPrefix));
    // The zero byte goes in front of the attribute name in the same pool string, and the + 1 below
    // steps over it to the name itself. The byte stays reachable just before the name.
    source.pool.AppendChar(0);
    const char* aname = source.pool.CopyString("p:x") + 1;
    auto* id = static_cast<CAttributeId*>(source.attributeIds.Lookup(aname, &NewAttributeId));
    id->prefix = prefix;
    source.pool.AppendChar(0);
    const char* xname = source.pool.CopyString("xmlns") + 1;
    auto* xmlns = static_cast<CAttributeId*>(source.attributeIds.Lookup(xname, &NewAttributeId));
    // This points into the source object itself and not at a table entry, so the copy has to
    // redirect it to its own defaultPrefix.
    xmlns->prefix = &source.defaultPrefix;
    xmlns->xmlns = 1;
    auto* type = static_cast<CElementType*>(
        source.elementTypes.Lookup(source.pool.CopyString("p:e"), &NewElementType));
    type->prefix = prefix;
    AddDefaultAttribute(type, id, false, source.pool.CopyString("dv"));
    AddDefaultAttribute(type, xmlns, true, nullptr);
    auto* internal =
        static_cast<CEntity*>(source.generalEntities.Lookup(source.pool.CopyString("i"), &NewEntity));
    internal->textPtr = source.pool.CopyString("text");
    internal->textLen = 4;
    auto* external =
        static_cast<CEntity*>(source.generalEntities.Lookup(source.pool.CopyString("x"), &NewEntity));
    external->systemId = source.pool.CopyString("sys");
    external->base = source.base;
    external->publicId = source.pool.CopyString("pub");
    external->notation = source.pool.CopyString("n");
    source.complete = 0;
    source.standalone = 1;

    CDTD copy;
    ASSERT_TRUE(copy.CopyFrom(source));
    EXPECT_STREQ(copy.base, "file:///base/");
    EXPECT_NE(copy.base, source.base);
    // Lookups in the copy pass no creator, so a record that is found was put there by CopyFrom.
    auto* copiedPrefix = static_cast<CPrefix*>(copy.prefixes.Lookup("p", nullptr));
    ASSERT_NE(copiedPrefix, nullptr);
    auto* copiedId = static_cast<CAttributeId*>(copy.attributeIds.Lookup("p:x", nullptr));
    ASSERT_NE(copiedId, nullptr);
    EXPECT_EQ(copiedId->prefix, copiedPrefix);
    // Set in the source by the non-CDATA default added above, and carried over.
    EXPECT_EQ(copiedId->maybeTokenized, 1);
    EXPECT_EQ(copiedId->Scratch(), 0);
    EXPECT_EQ(static_cast<CAttributeId*>(copy.attributeIds.Lookup("xmlns", nullptr))->prefix,
              &copy.defaultPrefix);
    auto* copiedType = static_cast<CElementType*>(copy.elementTypes.Lookup("p:e", nullptr));
    ASSERT_NE(copiedType, nullptr);
    ASSERT_EQ(copiedType->nDefaultAtts, 2);
    EXPECT_EQ(copiedType->defaultAtts[0].id, copiedId);
    EXPECT_STREQ(copiedType->defaultAtts[0].value, "dv");
    EXPECT_EQ(copiedType->defaultAtts[1].value, nullptr);
    EXPECT_EQ(copiedType->prefix, copiedPrefix);
    auto* copiedInternal = static_cast<CEntity*>(copy.generalEntities.Lookup("i", nullptr));
    // Compared by length, since the entity text is described by textPtr and textLen.
    EXPECT_EQ(std::string(copiedInternal->textPtr, 4), "text");
    auto* copiedExternal = static_cast<CEntity*>(copy.generalEntities.Lookup("x", nullptr));
    EXPECT_STREQ(copiedExternal->systemId, "sys");
    // Compared as pointers: the entity shares the copy's base string.
    EXPECT_EQ(copiedExternal->base, copy.base);
    EXPECT_EQ(copiedExternal->publicId, nullptr) << "the public identifier is not copied";
    EXPECT_STREQ(copiedExternal->notation, "n");
    EXPECT_EQ(copy.complete, 0);
    EXPECT_EQ(copy.standalone, 1);
}

}  // namespace
