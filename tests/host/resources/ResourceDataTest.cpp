// Resource data from the host's own resources, from files and from memory, and its serialised form.
#include "host/resources/HostResources.h"
#include "host/resources/Resource.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// Holds for a resource after Free, after SetData with null or a size of zero, and after a failed
// file load. The module flag is part of that state: it returns to true, even where the last
// content came from memory or a file.
void expectEmpty(const CResource& resource)
{
    EXPECT_TRUE(resource.IsFromModule());
    EXPECT_EQ(resource.GetSize(), 0u);
    EXPECT_EQ(resource.GetData(), nullptr);
    EXPECT_TRUE(resource.GetName().IsEmpty());
    EXPECT_TRUE(resource.GetType().IsEmpty());
}

TEST(ResourceData, FromTheHostsResourcesByNumberOrName)
{
    registerHostResources();
    struct Case
    {
        ResourceName name;
        ResourceName type;
        std::string starts;  // empty: not found
    };
    // The hex escape ends before P, which is no hex digit, so this is the byte 0x89 followed by
    // three letters.
    const std::string png = "\x89PNG";
    // Where the text can't be loaded, the question mark stands in. It isn't empty, so the cases
    // below still expect a hit and a missing text fails the test.
    const std::string text = loadTextResource(67, "TXT").value_or("?");
    // The lower-case html case must find the same bytes as HTML. A name that is a path to a text
    // must not be found, nor a known name under another type.
    const Case cases[] = {
        {67, "TXT", text.substr(0, 8)},
        {67, "html", loadTextResource(67, "HTML").value_or("?").substr(0, 8)},
        {146, "BITMAP", png},
        {"VWHEEL", "PNG", png},
        {68, "TXT", ""},
        {"../text/67", "TXT", ""},
        {67, 10, ""},
        {67, "WAVE", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.ToString() + " " + c.type.ToString());
        CResource resource;
        EXPECT_EQ(resource.LoadFromModule(c.name, c.type), !c.starts.empty());
        // Checked before the branch because the flag and the name must be set even when nothing
        // was found.
        EXPECT_TRUE(resource.IsFromModule());
        EXPECT_EQ(resource.GetName().ToString(), c.name.ToString());
        if (c.starts.empty()) {
            EXPECT_EQ(resource.GetData(), nullptr);
            continue;
        }
        // Fatal on purpose: with less data than the expected start, memcmp would read past its
        // end.
        ASSERT_GE(resource.GetSize(), c.starts.size());
        EXPECT_EQ(std::memcmp(resource.GetData(), c.starts.data(), c.starts.size()), 0);
        resource.Free();
        expectEmpty(resource);
    }
    CResource text67;
    ASSERT_TRUE(text67.LoadFromModule(67, "TXT"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text67.GetData()), text67.GetSize()), text);
}

TEST(ResourceData, FromMemoryAndFromFiles)
{
    CResource resource;
    // Null data or a zero size counts as success and leaves an empty resource, whatever the other
    // argument says.
    EXPECT_TRUE(resource.SetData(nullptr, 16));
    expectEmpty(resource);
    const char bytes[] = "abc";
    EXPECT_TRUE(resource.SetData(bytes, 0));
    expectEmpty(resource);
    ASSERT_TRUE(resource.SetData(bytes, 3));
    EXPECT_FALSE(resource.IsFromModule());
    EXPECT_EQ(resource.GetSize(), 3u);
    EXPECT_EQ(std::memcmp(resource.GetData(), "abc", 3), 0);

    const auto dir = testsupport::scratchDir("norva_resource_");
    const std::string file = (dir / "data.bin").string();
    // The length is given because the first byte is zero; without it the string would end there
    // and the file would be empty.
    std::ofstream(file, std::ios::binary) << std::string("\0\1\2\3\4", 5);
    ASSERT_TRUE(resource.LoadFromFile(file));
    EXPECT_EQ(resource.GetSize(), 5u);
    EXPECT_EQ(resource.GetName().Text(), file);
    EXPECT_FALSE(resource.IsFromModule());

    const std::string fifo = (dir / "pipe").string();
    ::mkfifo(fifo.c_str(), 0600);
    // Opening a pipe for reading normally waits for a writer, so the load has to refuse it without
    // blocking. The five bytes loaded before must be gone after the first failure.
    for (const std::string& bad : {fifo, dir.string(), (dir / "none").string(), std::string()}) {
        EXPECT_FALSE(resource.LoadFromFile(bad)) << bad;
        expectEmpty(resource);
    }
}

TEST(ResourceData, SerialisesOnlyTheSize)
{
    CVersionResource resource;
    EXPECT_STREQ(resource.GetRuntimeClass(), "CVersionResource");
    ASSERT_TRUE(resource.SetData("0123456789", 10));
    std::stringstream archive;
    // A stringstream is both an input and an output stream, so the cast picks the writing overload
    // here and the reading one below.
    resource.Serialize(static_cast<std::ostream&>(archive));
    // The size 10 is written as four bytes, lowest first: 0a 00 00 00.
    EXPECT_EQ(archive.str(), std::string("\x0a\0\0\0", 4));
    CResource loaded;
    EXPECT_STREQ(loaded.GetRuntimeClass(), "CResource");
    ASSERT_TRUE(loaded.Serialize(static_cast<std::istream&>(archive)));
    // After reading, the size is 10 while the data is null, so a size above zero doesn't prove
    // there is data to read.
    EXPECT_EQ(loaded.GetSize(), 10u);
    EXPECT_EQ(loaded.GetData(), nullptr);
    // Two of the four size bytes are there, so reading must report failure.
    std::stringstream cut(std::string("\x0a\0", 2));
    EXPECT_FALSE(loaded.Serialize(static_cast<std::istream&>(cut)));
}

}  // namespace
