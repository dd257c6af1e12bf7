// First-generation program files: telling them from other files, and what the preset database
// reads of them (author, description, hash and tags), hostile images included.
#include "Controller/Legacy/LegacyFxpImage.h"

#include "source/Controller/Legacy/LegacyFxp.h"

#include "support/CommandOutput.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

namespace {

using legacytest::fxpImage;
using legacytest::ImageOptions;
using legacytest::RecordWriter;

// Byte offsets into the inflated record, not into the file image, where the record is compressed.
constexpr size_t kVersion = 18836;
constexpr size_t kAuthor = 18848;
constexpr size_t kDescription = 18896;

// What one read returned and left in its outputs. The outputs start as "kept", so a value the
// reader cleared can be told from one it did not touch.
struct Metadata
{
    std::string author = "kept";
    std::string description = "kept";
    std::string hash = "kept";
    std::vector<std::string> tags = {"kept"};
    bool read = false;

    // The return value is left out on purpose: callers check it separately from the outputs.
    bool untouched() const
    {
        return author == "kept" && description == "kept" && hash == "kept" &&
               tags == std::vector<std::string>{"kept"};
    }
};

Metadata readMetadata(const std::vector<uint8_t>& image)
{
    Metadata out;
    out.read =
        readLegacyFxpMetadata(image.data(), image.size(), out.author, out.description, out.hash, out.tags);
    return out;
}

// The smallest useful record: a version and two texts, all else zero. Zero voice fields read as
// "Mono", so a test that wants "Poly" has to set the voice count.
RecordWriter record(float version)
{
    RecordWriter writer;
    writer.setFloat(kVersion, version).setText(kAuthor, "Ann").setText(kDescription, "Warm pad");
    return writer;
}

std::vector<uint8_t> image(float version, const ImageOptions& options = {})
{
    return fxpImage(record(version).deflated(), options);
}

// The result carries several meanings: a positive number is the chunk size from the header, 0
// stands for no usable program file, and -1, -2 and -3 are distinct refusals that depend on the
// plug-in id or the length.
TEST(LegacyFxp, DetectionClassifiesImagesInTheirOrder)
{
    std::vector<uint8_t> program = image(0.17f);
    const auto withId = [&](const char* id) {
        std::vector<uint8_t> bytes = program;
        std::memcpy(bytes.data() + 16, id, 4);
        return bytes;
    };
    // A bare 64-byte header with nothing at byte 8, where fxpImage puts "FPCh". It is still
    // accepted with a valid size, so detection does not depend on that mark.
    const auto withChunk = [&](uint32_t chunk) {
        std::vector<uint8_t> bytes(64, 0);
        std::memcpy(bytes.data(), "CcnK", 4);
        std::memcpy(bytes.data() + 16, "Jqv1", 4);
        for (size_t i = 0; i < 4; ++i)
            bytes[56 + i] = static_cast<uint8_t>(chunk >> (8 * (3 - i)));
        return bytes;
    };
    std::vector<uint8_t> noMagic = program;
    noMagic[0] = 'X';
    // Sixty bytes give -2, but 61 already give the full chunk size although the rest is absent:
    // detection reports the stored size without comparing it to the length. Ids are
    // case-sensitive, as "jqvA" shows. The largest size accepted is 0x4000000; 0xFFFFFFFF must
    // give 0, as turning it into a signed number would yield -1, which has a meaning of its own.
    const std::pair<std::vector<uint8_t>, int32_t> cases[] = {
        {{}, 0},
        {std::vector<uint8_t>(program.begin(), program.begin() + 60), -2},
        {std::vector<uint8_t>(program.begin(), program.begin() + 61),
         static_cast<int32_t>(program.size() - 60)},
        {noMagic, 0},
        {withId("Syl1"), -3},
        {withId("Syl2"), -1},
        {withId("jqvA"), -1},
        {withId("JqvY"), static_cast<int32_t>(program.size() - 60)},
        {withChunk(0), 0},
        {withChunk(0x4000000), 0x4000000},
        {withChunk(0x4000001), 0},
        {withChunk(0xFFFFFFFF), 0},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(detectLegacyFxpChunk(bytes.data(), bytes.size()), expected) << bytes.size();
    // A null pointer is refused even when the length claims 100 bytes.
    EXPECT_EQ(detectLegacyFxpChunk(nullptr, 100), 0);
}

TEST(LegacyFxp, MetadataFailuresLeaveTheOutputsOrMarkAnError)
{
    const std::vector<uint8_t> good = image(0.17f);
    std::vector<uint8_t> garbageStream = good;
    // The first byte written is 60 * 37 = 2220, which is 0xAC after the cast. Its low four bits
    // are 12 where zlib requires 8 for deflate, so inflation fails at the stream's header.
    for (size_t i = 60; i < 90; ++i)
        garbageStream[i] = static_cast<uint8_t>(i * 37);
    const std::vector<uint8_t> stream = record(0.17f).deflated();
    // fxpImage stores the halved length as well, so the container is consistent and the missing
    // end shows up during inflation.
    const std::vector<uint8_t> halfStream(stream.begin(),
                                          stream.begin() + static_cast<long>(stream.size() / 2));
    std::vector<uint8_t> otherPlugin = good;
    otherPlugin[16] = 'K';
    std::vector<uint8_t> bigChunk = good;
    bigChunk[56] = 0x04;  // 0x4000000 and more: the chunk lies past the image's end

    // The outcomes follow the reader's progress. A bad container leaves everything alone. A bad
    // stream or stream length puts "error" in both texts and empties the hash. A refused version
    // comes after the texts and hash are filled in, so those are real; the tags stay untouched in
    // all three.
    enum Outcome
    {
        kUntouched,
        kError,
        kVersionRefused
    };
    // Each image breaks one thing. A stored length of stream + 5 exceeds the chunk of stream + 4
    // by one byte. The 1,048,576 case adds that much padding, so the length fits the image and is
    // refused for its size. Versions 0.0015 and 0.9995 lie just outside the range; 0.005 and 0.999
    // are read in the next test.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        Outcome outcome;
    } cases[] = {
        {"60 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 60), kUntouched},
        {"another plug-in", otherPlugin, kUntouched},
        {"chunk past the end", bigChunk, kUntouched},
        {"cut inside the chunk", std::vector<uint8_t>(good.begin(), good.end() - 1), kUntouched},
        {"n past the end", fxpImage(stream, ImageOptions::stored(uint32_t(stream.size() + 5))), kUntouched},
        {"n 0", fxpImage(stream, ImageOptions::stored(0)), kError},
        {"n 1,048,576", fxpImage(stream, ImageOptions::stored(1048576, 1048576)), kError},
        {"damaged stream", garbageStream, kError},
        {"stream cut short", fxpImage(halfStream), kError},
        {"version 0.0015", image(0.0015f), kVersionRefused},
        {"version 0.9995", image(0.9995f), kVersionRefused},
        {"version NaN", image(std::numeric_limits<float>::quiet_NaN()), kVersionRefused},
        {"version -inf", image(-std::numeric_limits<float>::infinity()), kVersionRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Metadata read = readMetadata(c.bytes);
        EXPECT_FALSE(read.read);
        switch (c.outcome) {
        case kUntouched:
            EXPECT_TRUE(read.untouched());
            break;
        case kError:
            EXPECT_EQ(read.author, "error");
            EXPECT_EQ(read.description, "error");
            EXPECT_EQ(read.hash, "");
            EXPECT_EQ(read.tags, std::vector<std::string>{"kept"});
            break;
        case kVersionRefused:
            EXPECT_EQ(read.author, "Ann");
            EXPECT_EQ(read.description, "Warm pad");
            // An MD5 written as hexadecimal digits is 32 characters long.
            EXPECT_EQ(read.hash.size(), 32u);
            EXPECT_EQ(read.tags, std::vector<std::string>{"kept"});
            break;
        }
    }
}

// The oscillator enables and the mono switch and voice count lie where the record's version
// put them; a record tagged from the wrong place would say "Mono" where it is "Poly".
TEST(LegacyFxp, TagsReadTheFieldsWhereTheVersionKeptThem)
{
    // Neighbouring rows bracket the versions at which the fields moved. A change to the offsets or
    // comparisons in the reader must keep both sides of each step.
    const struct
    {
        float version;
        size_t wavetable;
        size_t monoSwitch;  // the voice count follows 28 bytes later
    } rows[] = {
        {0.005f, 14248, 14336},
        {0.1f, 14256, 14344},
        {0.13f, 14256, 19320},
        {0.149f, 14256, 19352},
        // Widened, a stored 0.158 lies above 0.158, a stored 0.159 below 0.159 and 0.16 below 0.16.
        {0.1575f, 14256, 19372},
        {0.158f, 14256, 19436},
        {0.159f, 14256, 19436},
        {0.1595f, 14256, 19500},
        {0.16f, 14256, 19500},
        {0.1605f, 14256, 19540},
        {0.163f, 14256, 19544},
        {0.999f, 14256, 19544},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.version);
        // One record is changed step by step, since the setters modify it in place. With the
        // switch off, a voice count of 1 gives "Poly".
        RecordWriter poly = record(row.version);
        poly.setFloat(row.monoSwitch, 0.0f).setFloat(row.monoSwitch + 28, 1.0f);
        EXPECT_EQ(readMetadata(fxpImage(poly.deflated())).tags, (std::vector<std::string>{"N1", "Poly"}));
        // The enable four bytes after the first is enough for the "Wavetable" tag, with the first
        // one still zero.
        poly.setFloat(row.wavetable + 4, 1.0f);
        EXPECT_EQ(readMetadata(fxpImage(poly.deflated())).tags,
                  (std::vector<std::string>{"N1", "Wavetable", "Poly"}));
        // The switch wins over the voice count, which is still 1.
        poly.setFloat(row.monoSwitch, 1.0f);
        EXPECT_EQ(readMetadata(fxpImage(poly.deflated())).tags,
                  (std::vector<std::string>{"N1", "Wavetable", "Mono"}));
    }
}

TEST(LegacyFxp, TagsForEmbeddedDataTheEffectAndUnreadableVoiceFields)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // At version 0.17 the switch is at 19544 and the voice count 28 bytes on, at 19572. Any of
    // three nonzero integers marks embedded data, even a negative one. A NaN switch counts as off
    // and a NaN voice count as too low for "Poly", yet a NaN enable counts as on. The effect's tag
    // comes last.
    const struct
    {
        const char* what;
        RecordWriter record;
        const char* pluginId;
        std::vector<std::string> tags;
    } cases[] = {
        {"empty", record(0.17f), "JqvA", {"N1", "Mono"}},
        {"embedded 18792", record(0.17f).setInt32(18792, 1), "JqvA", {"N1", "Embedded-Data", "Mono"}},
        {"embedded 18796", record(0.17f).setInt32(18796, -1), "JqvA", {"N1", "Embedded-Data", "Mono"}},
        {"embedded 21828", record(0.17f).setInt32(21828, 7), "JqvA", {"N1", "Embedded-Data", "Mono"}},
        {"effect", record(0.17f).setFloat(19572, 1.0f), "JqvY", {"N1", "Poly", "NorvaFX"}},
        {"NaN switch", record(0.17f).setFloat(19544, nan).setFloat(19572, 1.0f), "JqvA", {"N1", "Poly"}},
        {"NaN voices", record(0.17f).setFloat(19572, nan), "JqvA", {"N1", "Mono"}},
        {"NaN enable", record(0.17f).setFloat(14256, nan), "JqvA", {"N1", "Wavetable", "Mono"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Metadata read = readMetadata(fxpImage(c.record.deflated(), ImageOptions::plugin(c.pluginId)));
        EXPECT_TRUE(read.read);
        EXPECT_EQ(read.author, "Ann");
        EXPECT_EQ(read.description, "Warm pad");
        EXPECT_EQ(read.tags, c.tags);
    }
}

TEST(LegacyFxp, RecordsAreCutAtTheirSizeAndTextsAtTheirEnd)
{
    // A stream that inflates past the record is read up to the record's end.
    RecordWriter longer(kLegacyRecordSize + 50000);
    longer.setFloat(kVersion, 0.17f).setText(kAuthor, "Ann").setFloat(kLegacyRecordSize + 100, 1.0f);
    Metadata read = readMetadata(fxpImage(longer.deflated()));
    EXPECT_TRUE(read.read);
    EXPECT_EQ(read.author, "Ann");

    // A short record leaves the rest zero; a text without its NUL ends at the record's end.
    RecordWriter shortRecord(kDescription + 3);
    shortRecord.setFloat(kVersion, 0.1f).setText(kAuthor, "Bo");
    std::memcpy(const_cast<uint8_t*>(shortRecord.bytes().data()) + kDescription, "abc", 3);
    read = readMetadata(fxpImage(shortRecord.deflated()));
    EXPECT_TRUE(read.read);
    EXPECT_EQ(read.author, "Bo");
    EXPECT_EQ(read.description, "abc");
    RecordWriter unterminated;
    unterminated.setFloat(kVersion, 0.1f);
    std::memset(const_cast<uint8_t*>(unterminated.bytes().data()) + kLegacyRecordSize - 10, 'z', 10);
    // The 100 letters run past anything the author field's 48 bytes might suggest as a width, and
    // the zero byte after them ends the text.
    std::memset(const_cast<uint8_t*>(unterminated.bytes().data()) + kDescription, 'y', 100);
    EXPECT_EQ(readMetadata(fxpImage(unterminated.deflated())).description, std::string(100, 'y'));
}

// The hash covers the image's first n bytes, n the stored stream length, header included: what
// `head -c n | md5sum` gives, and the same for files that differ only after them.
TEST(LegacyFxp, TheHashIsTheMd5OfTheFirstNBytes)
{
    const std::vector<uint8_t> stream = record(0.17f).deflated();
    const std::vector<uint8_t> bytes = fxpImage(stream, ImageOptions::padded(40));
    std::vector<uint8_t> differentTail = bytes;
    differentTail[stream.size() + 10] ^= 0xFF;  // inside the padding after the first n bytes
    const Metadata read = readMetadata(bytes);
    ASSERT_TRUE(read.read);
    EXPECT_EQ(readMetadata(differentTail).hash, read.hash);

    const std::filesystem::path folder = testsupport::scratchDir("legacy_fxp_hash_");
    const std::filesystem::path file = folder / "Pad.fxp";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the shell command reads it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string md5 = testsupport::commandOutput("head -c " + std::to_string(stream.size()) + " '" +
                                                       file.string() + "' | md5sum");
    // md5sum prints the digest followed by a name, so the first 32 characters are compared. The
    // external tool gives a result independent of the reader's own MD5 code.
    EXPECT_EQ(md5.substr(0, 32), read.hash);
    std::filesystem::remove_all(folder);
}

TEST(LegacyFxp, RandomAndTruncatedImagesAreRefusedWithoutHarm)
{
    std::mt19937 random(78);
    const std::vector<uint8_t> good = image(0.17f);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bytes = good;
        // Both bounds are inclusive, so a round can get an empty image or one of full length. The
        // loop below checks for empty first, because size() - 1 would wrap around.
        bytes.resize(std::uniform_int_distribution<size_t>(0, good.size())(random));
        for (int flip = 0; flip < 4 && !bytes.empty(); ++flip)
            bytes[std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random)] =
                static_cast<uint8_t>(random());
        Metadata read = readMetadata(bytes);
        // Damage may miss everything that matters, so success is allowed; the tags must then have
        // replaced the initial "kept" and start with "N1".
        if (read.read) {
            EXPECT_EQ(read.tags.front(), "N1");
        }
        detectLegacyFxpChunk(bytes.data(), bytes.size());
    }
}

TEST(LegacyFxp, ProductVersionsFollowTheChunkVersionUpTo0_15)
{
    // The stored 9.0 is a decoy: if it came back, the stored version was used where the chunk
    // version should decide. At 0.16 the stored 1.2 is returned, and a NaN chunk version gives the
    // same 1.105 as 0.15.
    const struct
    {
        float chunk;
        float stored;
        float expected;
    } rows[] = {
        {0.05f, 9.0f, 1.0f},     {0.1f, 9.0f, 1.005f},    {0.1365f, 9.0f, 1.035f},
        {0.1355f, 9.0f, 1.036f}, {0.1475f, 9.0f, 1.103f}, {0.149f, 9.0f, 1.105f},
        {0.15f, 9.0f, 1.105f},   {0.16f, 1.2f, 1.2f},     {std::nanf(""), 9.0f, 1.105f},
    };
    // The comparison is exact, so the function has to return these very float values, not results
    // rounded on the way.
    for (const auto& row : rows)
        EXPECT_EQ(legacyProductVersion(row.chunk, row.stored), row.expected) << row.chunk;
}

}  // namespace
