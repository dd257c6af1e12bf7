#include "source/Core/Files/Files.h"
#include "source/Core/State/VellJson.h"

#include "Core/HomeFiles.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/ContainerBytes.h"
#include "tests/support/PeakMemory.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const json kDocument = {{"name", "Glass Pad"},
                        {"values", {1, 2.5, -3, true, nullptr}},
                        {"nested", {{"text", "\xC3\xA9t\xC3\xA9"}, {"big", 1ull << 40}}}};
const json kHeader = {{"fileType", "NorvaPreset"}, {"presetName", "Glass Pad"}, {"version", 7.0}};

uint64_t headerLength(const std::vector<uint8_t>& bytes)
{
    uint64_t length = 0;
    std::memcpy(&length, bytes.data() + 9, 8);
    return length;
}

std::string headerText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin() + 17, bytes.begin() + 17 + static_cast<long>(headerLength(bytes)));
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool haveTool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

using testsupport::containerAround;
using testsupport::zlibContainer;
using testsupport::zlibOf;

TEST(VellJson, RoundTripsWithACompactHashedHeader)
{
    std::vector<uint8_t> bytes = VellJson::compress(kDocument, kHeader);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(std::memcmp(bytes.data(), "VellJson\0", 9), 0);

    std::string text = headerText(bytes);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("\": "), std::string::npos);
    EXPECT_EQ(text.find(", \""), std::string::npos);
    json header = json::parse(text);
    const size_t payloadOffset = 25 + text.size();
    EXPECT_EQ(header["hash"],
              VellJson::hashPayload(bytes.data() + payloadOffset, bytes.size() - payloadOffset));
    header.erase("hash");
    EXPECT_EQ(header, kHeader);
    EXPECT_LT(text.find("\"fileType\""), text.find("\"hash\""));
    EXPECT_LT(text.find("\"hash\""), text.find("\"presetName\""));

    uint32_t codec = 0;
    std::memcpy(&codec, bytes.data() + 21 + text.size(), 4);
    EXPECT_EQ(codec, 2u);

    json read;
    ASSERT_TRUE(VellJson::readHeader(read, bytes.data(), bytes.size()));
    EXPECT_EQ(read["presetName"], "Glass Pad");
    ASSERT_TRUE(VellJson::decompress(read, bytes.data(), bytes.size()));
    EXPECT_EQ(read, kDocument);

    HomeFiles home;
    std::string path = home.path("Glass Pad.NorvaPreset");
    writeFile(path, bytes);
    json loaded;
    EXPECT_TRUE(VellJson::loadFile(loaded, path, std::string("NorvaPreset")));
    EXPECT_EQ(loaded, kDocument);
    EXPECT_TRUE(VellJson::loadFile(loaded, path));
    EXPECT_FALSE(VellJson::loadFile(loaded, path, std::string("NorvaFX")));
    EXPECT_FALSE(VellJson::loadFile(loaded, home.path("missing"), std::string("NorvaPreset")));
}

TEST(VellJson, ContainerWithoutHeader)
{
    std::vector<uint8_t> bytes = VellJson::compress(kDocument, nullptr);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(headerLength(bytes), 0u);
    json header = "unchanged";
    EXPECT_TRUE(VellJson::readHeader(header, bytes.data(), bytes.size()));
    EXPECT_TRUE(header.is_null());
    json document;
    EXPECT_TRUE(VellJson::decompress(document, bytes.data(), bytes.size()));
    EXPECT_EQ(document, kDocument);

    HomeFiles home;
    std::string path = home.path("state.bin");
    writeFile(path, bytes);
    EXPECT_TRUE(VellJson::loadFile(document, path));
    // A typed load of a container without header is refused, not thrown.
    EXPECT_FALSE(VellJson::loadFile(document, path, std::string("NorvaPreset")));

    EXPECT_TRUE(VellJson::compress(nullptr, kHeader).empty());
}

TEST(VellJson, PayloadDecodesWithTheCommandLineTools)
{
    if (!haveTool("zstd") || !haveTool("md5sum")) {
        GTEST_SKIP() << "zstd or md5sum not installed";
    }
    HomeFiles home;
    std::vector<uint8_t> bytes = VellJson::compress(kDocument, kHeader);
    const size_t payloadOffset = 25 + headerLength(bytes);
    std::string payloadPath = home.path("payload.zst");
    writeFile(payloadPath,
              std::vector<uint8_t>(bytes.begin() + static_cast<long>(payloadOffset), bytes.end()));

    std::string decoded = testsupport::commandOutput("zstd -dc '" + payloadPath + "'");
    std::vector<uint8_t> cbor = json::to_cbor(kDocument);
    EXPECT_EQ(decoded, std::string(cbor.begin(), cbor.end()));

    std::string md5 = testsupport::commandOutput("md5sum '" + payloadPath + "'").substr(0, 32);
    EXPECT_EQ(json::parse(headerText(bytes))["hash"], md5);
}

TEST(VellJson, OlderZlibCodecsStillLoad)
{
    json document;
    std::vector<uint8_t> ubjson = zlibContainer(json::to_ubjson(kDocument), 0);
    ASSERT_TRUE(VellJson::decompress(document, ubjson.data(), ubjson.size()));
    EXPECT_EQ(document, kDocument);
    std::vector<uint8_t> cbor = zlibContainer(json::to_cbor(kDocument), 1);
    ASSERT_TRUE(VellJson::decompress(document, cbor.data(), cbor.size()));
    EXPECT_EQ(document, kDocument);

    // A stated size below the real one is refused rather than cut.
    std::vector<uint8_t> small = zlibContainer(json::to_cbor(kDocument), 1);
    small[17] = 4;
    small[18] = small[19] = small[20] = 0;
    EXPECT_FALSE(VellJson::decompress(document, small.data(), small.size()));
}

// Documents are decoded as they are read, but a frame written with a window larger than the
// reader streams (another tool's highest levels), a frame cut short and one followed by a second
// frame still read as they did.
TEST(VellJson, ZstandardFramesOfAnyWindowLoad)
{
    std::vector<uint8_t> noise(20u << 20);
    uint32_t state = 1;
    for (uint8_t& byte : noise) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    const json large = {{"name", "Noise"}, {"data", json::binary_t(noise)}};
    const std::vector<uint8_t> cbor = json::to_cbor(large);
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 1);
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, 25);
    std::vector<uint8_t> frame(ZSTD_compressBound(cbor.size()));
    frame.resize(ZSTD_compress2(context, frame.data(), frame.size(), cbor.data(), cbor.size()));
    ZSTD_freeCCtx(context);
    json out;
    const std::vector<uint8_t> wide = containerAround(frame, uint32_t(cbor.size()), 2);
    ASSERT_TRUE(VellJson::decompress(out, wide.data(), wide.size()));
    EXPECT_EQ(out, large);

    const std::vector<uint8_t> small = json::to_cbor(kDocument);
    std::vector<uint8_t> one(ZSTD_compressBound(small.size()));
    one.resize(ZSTD_compress(one.data(), one.size(), small.data(), small.size(), 3));
    std::vector<uint8_t> cut(one.begin(), one.end() - 3);
    const std::vector<uint8_t> shortened = containerAround(cut, uint32_t(small.size()), 2);
    EXPECT_FALSE(VellJson::decompress(out, shortened.data(), shortened.size()));
    // Two frames whose bytes together are no one value.
    std::vector<uint8_t> twice = one;
    twice.insert(twice.end(), one.begin(), one.end());
    const std::vector<uint8_t> doubled = containerAround(twice, uint32_t(2 * small.size()), 2);
    EXPECT_FALSE(VellJson::decompress(out, doubled.data(), doubled.size()));
}

TEST(VellJson, RefusesMalformedAndLyingContainers)
{
    const std::vector<uint8_t> good = VellJson::compress(kDocument, kHeader);
    const size_t fields = 17 + headerLength(good);
    struct Case
    {
        const char* what;
        size_t offset;
        uint8_t value;
    };
    const Case cases[] = {
        {"ninth magic byte", 8, 1},
        {"magic letter", 0, 'v'},
        {"document size bit 31", fields + 3, 0x80},
        {"codec 3", fields + 4, 3},
        {"header length past the end", 13, 1},
        {"document size too small", fields + 1, 0},
    };
    json out;
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        bytes[c.offset] = c.value;
        if (c.offset == fields + 1) {
            bytes[fields] = 1;  // size 1 instead of the real one
        }
        EXPECT_FALSE(VellJson::decompress(out, bytes.data(), bytes.size())) << c.what;
    }
    EXPECT_FALSE(VellJson::decompress(out, nullptr, 10));
    EXPECT_FALSE(VellJson::decompress(out, good.data(), 0));
    EXPECT_FALSE(VellJson::readHeader(out, nullptr, 10));

    // Every truncation is refused without reading past the end.
    for (size_t length = 0; length < good.size(); ++length) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(length));
        EXPECT_FALSE(VellJson::decompress(out, cut.data(), cut.size())) << length;
        if (length < fields) {
            EXPECT_FALSE(VellJson::readHeader(out, cut.data(), cut.size())) << length;
        }
    }

    // Corrupted payload bytes never crash; any result they give is a whole document or false.
    for (size_t i = fields + 8; i < good.size(); ++i) {
        std::vector<uint8_t> bytes = good;
        bytes[i] ^= 0x5A;
        json document;
        if (VellJson::decompress(document, bytes.data(), bytes.size())) {
            EXPECT_FALSE(document.is_discarded());
        }
    }
}

TEST(VellJson, DeeplyNestedDocumentsAreRefused)
{
    std::vector<uint8_t> cbor(100000, 0x81);  // arrays of one element, nested
    cbor.push_back(0x01);
    EXPECT_TRUE(jsonFromCbor(cbor.data(), cbor.size()).is_discarded());
    std::vector<uint8_t> bytes = zlibContainer(cbor, 1);
    json out;
    EXPECT_FALSE(VellJson::decompress(out, bytes.data(), bytes.size()));

    std::vector<uint8_t> shallow(20, 0x81);
    shallow.push_back(0x01);
    EXPECT_FALSE(jsonFromCbor(shallow.data(), shallow.size()).is_discarded());
}

// A Zstandard frame that claims `claimed` bytes of content and holds one block of 128 KiB of
// zeros (a run-length block: a few bytes).
std::vector<uint8_t> lyingZstdFrame(uint32_t claimed)
{
    std::vector<uint8_t> frame = {0x28, 0xB5, 0x2F, 0xFD, 0xA0};  // magic; single segment, 4-byte size
    for (int i = 0; i < 4; ++i) {
        frame.push_back(static_cast<uint8_t>(claimed >> (8 * i)));
    }
    const uint32_t block = 1u | (1u << 1) | ((128u * 1024u) << 3);  // last, run-length, size
    frame.insert(frame.end(), {uint8_t(block), uint8_t(block >> 8), uint8_t(block >> 16), 0x00});
    return frame;
}

TEST(VellJson, ClaimedSizesNeverDecideTheMemoryUsed)
{
    json out;
    // 38 bytes that claim a document of 2 GiB: refused before anything is allocated.
    std::vector<uint8_t> huge = containerAround(lyingZstdFrame(0x7FFFFFF0), 0x7FFFFFF0, 2);
    EXPECT_LT(huge.size(), 48u);
    EXPECT_FALSE(VellJson::decompress(out, huge.data(), huge.size()));

    // Within the product's maximum, a lie costs only what the decoder really produces.
    const uint32_t claimed = 200u << 20;
    std::vector<uint8_t> lying = containerAround(lyingZstdFrame(claimed), claimed, 2);
    int64_t growth = 0;
    growth = testsupport::peakMemoryGrowth([&] {
        json document;
        if (VellJson::decompress(document, lying.data(), lying.size())) {
            _exit(2);  // the frame holds less than it claims
        }
    });
    ASSERT_GE(growth, 0);
    EXPECT_LT(growth, 32 << 20);

    // A zlib stream that inflates to 32 MiB fills its stated size once, without a doubling copy.
    const std::vector<uint8_t> bomb = zlibOf(std::vector<uint8_t>(32u << 20, 0), 1);
    std::vector<uint8_t> zlibBomb = containerAround(bomb, 32u << 20, 1);
    growth = testsupport::peakMemoryGrowth([&] {
        json document;
        if (VellJson::decompress(document, zlibBomb.data(), zlibBomb.size())) {
            _exit(2);  // zeros are not one CBOR value
        }
    });
    ASSERT_GE(growth, 0);
    EXPECT_LT(growth, 40 << 20);
    // More output than stated is refused.
    std::vector<uint8_t> understated = containerAround(bomb, 1u << 20, 1);
    EXPECT_FALSE(VellJson::decompress(out, understated.data(), understated.size()));
}

// Counts and sizes that the payload announces are held to what the input and the memory budget
// allow before anything is built: each container is refused at once, in a child whose peak memory
// is measured.
TEST(VellJson, AnnouncedCountsNeverDecideTheMemoryUsed)
{
    for (const testsupport::HostileContainer& c : testsupport::hostileContainers()) {
        const int64_t growth = testsupport::reportedPeakMemoryGrowth("container: " + c.what, [&] {
            json document;
            if (VellJson::decompress(document, c.bytes.data(), c.bytes.size())) {
                _exit(2);
            }
        });
        ASSERT_GE(growth, 0) << c.what;
        EXPECT_LT(growth, 256 << 20) << c.what;
    }
}

// The decoded document's memory is held to a multiple of its encoded size, its arrays and objects
// to one per so many bytes and its members to one per so many stored bytes; the usual shapes of a
// sound, large ones too, stay well inside all three.
TEST(VellJson, DocumentMemoryIsBoundedByItsEncodedSize)
{
    // 100,000 members of short names and numbers, as modules' parameters are stored, and three
    // tables of 256 frames as arrays of numbers.
    json parameters = json::object();
    for (int i = 0; i < 100000; ++i) {
        parameters["kParam" + std::to_string(i)] = i * 0.5;
    }
    std::vector<float> frames(256 * 2048);
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i] = float(std::sin(0.01 * double(i)));
    }
    const json tables = {{"a", frames}, {"b", frames}, {"c", frames}};
    // A clip of 55,000 notes as clips store them: 275,000 members, each in about 1.5 stored bytes.
    json notes = json::array();
    for (int i = 0; i < 55000; ++i) {
        notes.push_back({{"channel", 0},
                         {"noteNum", 36 + i * 7 % 60},
                         {"timeStamp", i * 0.25},
                         {"length", 0.25 + (i % 5) * 0.125},
                         {"expressionEvents", json::array({nullptr, nullptr, nullptr, nullptr})}});
    }
    const json clip = {{"clip", {{"notes", std::move(notes)}}}};
    for (const json& shape : {parameters, tables, clip}) {
        const std::vector<uint8_t> large = VellJson::compress(shape, nullptr);
        json out;
        ASSERT_TRUE(VellJson::decompress(out, large.data(), large.size()));
        EXPECT_EQ(out, shape);
    }

    // Empty arrays are one container per encoded byte: 200,000 of them pass on the base, 20
    // million are refused.
    for (const auto& [count, loads] : {std::pair{200000u, true}, std::pair{20000000u, false}}) {
        std::vector<uint8_t> cbor = {0x9A};
        for (int i = 3; i >= 0; --i) {
            cbor.push_back(static_cast<uint8_t>(count >> (8 * i)));
        }
        cbor.resize(cbor.size() + count, 0x80);
        const std::vector<uint8_t> bytes = testsupport::zlibContainer(cbor, 1);
        json out;
        EXPECT_EQ(VellJson::decompress(out, bytes.data(), bytes.size()), loads) << count;
        EXPECT_EQ(jsonFromCbor(cbor.data(), cbor.size()).is_discarded(), !loads) << count;
    }

    // A document of audio loads within a few times its size (the decoded bytes, the value built
    // from them and its growth as it is read), the most a document of the maximum size can take.
    const json audio = {{"name", "Long Sample"},
                        {"data", json::binary_t(std::vector<uint8_t>(16u << 20, 7))}};
    const std::vector<uint8_t> bytes = VellJson::compress(audio, nullptr);
    ASSERT_FALSE(bytes.empty());
    const int64_t growth = testsupport::reportedPeakMemoryGrowth("container: 16 MiB of audio", [&] {
        json document;
        if (!VellJson::decompress(document, bytes.data(), bytes.size()) || document != audio) {
            _exit(2);
        }
    });
    ASSERT_GE(growth, 0);
    EXPECT_LT(growth, 6 * (16 << 20));
}

// Documents of the cheapest elements each form has, inflated from a few kilobytes: the budget
// charges what each element really takes (a text is a block of its own even when empty), so
// every one is refused cleanly, within a few times its budget (8 bytes per decoded byte plus
// 16 MiB), and the half-built document is taken apart without needing memory of its own.
TEST(VellJson, DocumentsOfCheapElementsAreRefusedWithinTheirBudget)
{
    constexpr uint32_t kCount = 2000000;
    const auto cborArray = [](uint8_t head, uint32_t count, std::vector<uint8_t> element) {
        std::vector<uint8_t> cbor = {head};
        for (int i = 3; i >= 0; --i) {
            cbor.push_back(static_cast<uint8_t>(count >> (8 * i)));
        }
        const size_t start = cbor.size();
        cbor.resize(start + size_t(count) * element.size());
        for (size_t at = start; at < cbor.size(); at += element.size()) {
            std::memcpy(cbor.data() + at, element.data(), element.size());
        }
        return cbor;
    };
    std::vector<uint8_t> deep(100000, 0x81);
    deep.push_back(0xF6);
    // UBJSON's optimized array of nulls, whose elements take no bytes at all.
    std::vector<uint8_t> ubjsonNulls = {'[', '$', 'Z', '#', 'l'};
    for (int i = 3; i >= 0; --i) {
        ubjsonNulls.push_back(static_cast<uint8_t>(kCount >> (8 * i)));
    }
    const struct
    {
        const char* what;
        std::vector<uint8_t> encoded;
        uint32_t codec;
    } rows[] = {
        {"array of empty texts", cborArray(0x9A, kCount, {0x60}), 1},
        {"array of nulls", cborArray(0x9A, kCount, {0xF6}), 1},
        {"array of empty objects", cborArray(0x9A, kCount, {0xA0}), 1},
        {"array of empty arrays of one null", cborArray(0x9A, kCount / 2, {0x81, 0xF6}), 1},
        {"object of empty names and texts", cborArray(0xBA, kCount / 2, {0x60, 0x60}), 1},
        {"nesting 100,000 deep", deep, 1},
        {"UBJSON nulls of no bytes", ubjsonNulls, 0},
    };
    for (const auto& row : rows) {
        const std::vector<uint8_t> bytes = testsupport::zlibContainer(row.encoded, row.codec);
        ASSERT_LT(bytes.size(), 200000u) << row.what;
        const int64_t budget = (16 << 20) + 8 * int64_t(row.encoded.size());
        const int64_t growth =
            testsupport::reportedPeakMemoryGrowth(std::string("document: ") + row.what, [&] {
                json document;
                if (VellJson::decompress(document, bytes.data(), bytes.size())) {
                    _exit(2);
                }
            });
        ASSERT_GE(growth, 0) << row.what << ": the load ended the process or was accepted";
        // The sanitizers' guard zones double what each small block takes.
        EXPECT_LT(growth, 3 * budget) << row.what;
        EXPECT_TRUE(jsonFromCbor(row.encoded.data(), row.encoded.size()).is_discarded() || row.codec == 0)
            << row.what;
    }
}

TEST(VellJson, HighlyCompressibleStatesLoad)
{
    // Three silent tables of 256 frames compress far beyond 100:1.
    const json::binary_t silence(std::vector<uint8_t>(256 * 2048 * 4, 0));
    const json state = {{"tables", {silence, silence, silence}}, {"name", "Init"}};
    const std::vector<uint8_t> bytes = VellJson::compress(state, nullptr);
    ASSERT_FALSE(bytes.empty());
    EXPECT_LT(bytes.size() * 1000, 3 * silence.size());
    json out;
    ASSERT_TRUE(VellJson::decompress(out, bytes.data(), bytes.size()));
    EXPECT_EQ(out, state);
}

json deeplyNested(int depth)
{
    json value = 1;
    for (int i = 0; i < depth; ++i) {
        json array = json::array();
        array.push_back(std::move(value));
        value = std::move(array);
    }
    return value;
}

TEST(VellJson, DeepHeadersAndTextsAreRefusedEverywhere)
{
    HomeFiles home;
    const std::string deepText = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_TRUE(readJsonFile(home.write("Norva2Prefs.json", deepText)).is_null());
    EXPECT_TRUE(jsonFromText(deepText).is_discarded());
    EXPECT_EQ(readJsonFile(home.write("shallow.json", "[[[[1]]]]")), json::parse("[[[[1]]]]"));

    // A container whose header text nests 200,000 deep.
    std::vector<uint8_t> bytes = {'V', 'e', 'l', 'l', 'J', 's', 'o', 'n', 0};
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<uint8_t>(uint64_t(deepText.size()) >> (8 * i)));
    }
    bytes.insert(bytes.end(), deepText.begin(), deepText.end());
    const std::vector<uint8_t> rest = VellJson::compress(kDocument, nullptr);
    bytes.insert(bytes.end(), rest.begin() + 17, rest.end());
    json out;
    EXPECT_FALSE(VellJson::readHeader(out, bytes.data(), bytes.size()));
    const std::string path = home.path("deep.NorvaPreset");
    writeFile(path, bytes);
    VellJson::rewriteHeader(path, [](json& header) { header = json::object({{"a", 1}}); });
    EXPECT_EQ(readFileBytes(path), bytes);

    // Values built in memory that are too deep to encode give a failed save.
    EXPECT_TRUE(VellJson::compress(deeplyNested(100000), nullptr).empty());
    EXPECT_TRUE(VellJson::compress(kDocument, json::object({{"deep", deeplyNested(100000)}})).empty());
    EXPECT_FALSE(VellJson::compress(deeplyNested(100), json::object({{"deep", deeplyNested(100)}})).empty());
}

TEST(VellJson, InvalidUtf8InAHeaderIsReplaced)
{
    const json latin1 = {{"fileType", "NorvaPreset"}, {"presetName", "Caf\xe9 Pad"}};
    const std::vector<uint8_t> bytes = VellJson::compress(kDocument, latin1);
    ASSERT_FALSE(bytes.empty());
    json header;
    ASSERT_TRUE(VellJson::readHeader(header, bytes.data(), bytes.size()));
    EXPECT_EQ(header["presetName"], "Caf\xEF\xBF\xBD Pad");

    HomeFiles home;
    const std::string path = home.path("Pad.NorvaPreset");
    writeFile(path, bytes);
    VellJson::rewriteHeader(path, [](json& edited) { edited["presetAuthor"] = "Jos\xe9"; });
    json document;
    ASSERT_TRUE(VellJson::loadFile(document, path, std::string("NorvaPreset")));
    EXPECT_EQ(document, kDocument);
    const std::vector<uint8_t> rewritten = readFileBytes(path);
    ASSERT_TRUE(VellJson::readHeader(header, rewritten.data(), rewritten.size()));
    EXPECT_EQ(header["presetAuthor"], "Jos\xEF\xBF\xBD");
}

TEST(VellJson, HeaderRewriteKeepsThePayload)
{
    HomeFiles home;
    std::string path = home.path("Pad.NorvaPreset");
    const std::vector<uint8_t> original = VellJson::compress(kDocument, kHeader);
    writeFile(path, original);
    const size_t oldPayload = 25 + headerLength(original);

    // No change: the file is not touched.
    timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    VellJson::rewriteHeader(path, [](json& header) { header["presetName"] = "Glass Pad"; });
    struct stat info
    {};
    stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mtime, 1000000000);
    EXPECT_EQ(readFileBytes(path), original);

    VellJson::rewriteHeader(path, [](json& header) {
        header["presetName"] = "Renamed Pad";
        header["tags"] = {"warm"};
    });
    std::vector<uint8_t> rewritten = readFileBytes(path);
    const size_t newPayload = 25 + headerLength(rewritten);
    EXPECT_TRUE(std::equal(original.begin() + static_cast<long>(oldPayload), original.end(),
                           rewritten.begin() + static_cast<long>(newPayload), rewritten.end()));
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    json header;
    ASSERT_TRUE(VellJson::readHeader(header, rewritten.data(), rewritten.size()));
    EXPECT_EQ(header["presetName"], "Renamed Pad");
    EXPECT_EQ(header["hash"],
              VellJson::hashPayload(rewritten.data() + newPayload, rewritten.size() - newPayload));
    json document;
    EXPECT_TRUE(VellJson::loadFile(document, path, std::string("NorvaPreset")));
    EXPECT_EQ(document, kDocument);

    EXPECT_THROW(VellJson::rewriteHeader(path, nullptr), std::bad_function_call);
    EXPECT_EQ(readFileBytes(path), rewritten);
}

TEST(VellJson, HeaderRewriteLeavesInvalidFilesAlone)
{
    HomeFiles home;
    auto touchHeader = [](json& header) { header["presetName"] = "changed"; };
    std::vector<uint8_t> zeroSize = VellJson::compress(kDocument, kHeader);
    const size_t fields = 17 + headerLength(zeroSize);
    std::fill(zeroSize.begin() + static_cast<long>(fields), zeroSize.begin() + static_cast<long>(fields) + 4,
              0);
    std::vector<uint8_t> lyingLength = VellJson::compress(kDocument, kHeader);
    lyingLength[15] = 0x7F;
    std::vector<uint8_t> noHeader = VellJson::compress(kDocument, nullptr);
    std::vector<uint8_t> truncated = VellJson::compress(kDocument, kHeader);
    truncated.resize(fields + 2);
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'c', 'o',
                                       'n', 't', 'a', 'i', 'n', 'e', 'r'};

    for (const auto& bytes : {zeroSize, lyingLength, noHeader, truncated, text}) {
        std::string path = home.path("file.bin");
        writeFile(path, bytes);
        VellJson::rewriteHeader(path, touchHeader);
        EXPECT_EQ(readFileBytes(path), bytes);
        EXPECT_FALSE(fs::exists(path + ".tmp"));
    }
    VellJson::rewriteHeader(home.path("missing"), touchHeader);
    EXPECT_FALSE(fs::exists(home.path("missing")));
}

TEST(VellJson, HashAndPlainJsonReaders)
{
    EXPECT_EQ(VellJson::hashPayload(reinterpret_cast<const uint8_t*>("abc"), 3),
              "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(VellJson::hashPayload(nullptr, 0), "d41d8cd98f00b204e9800998ecf8427e");

    HomeFiles home;
    EXPECT_EQ(readJsonFile(home.write("ok.json", "{\"a\": [1, 2]}")), json({{"a", {1, 2}}}));
    EXPECT_TRUE(readJsonFile(home.write("bad.json", "{\"a\": ")).is_null());
    EXPECT_TRUE(readJsonFile(home.write("comment.json", "// note\n{}")).is_null());
    EXPECT_TRUE(readJsonFile(home.path("missing.json")).is_null());

    std::vector<uint8_t> cbor = json::to_cbor(kDocument);
    EXPECT_EQ(jsonFromCbor(cbor.data(), cbor.size()), kDocument);
    cbor.pop_back();
    EXPECT_TRUE(jsonFromCbor(cbor.data(), cbor.size()).is_discarded());
}

}  // namespace
