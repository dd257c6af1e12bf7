#include "ControllerFixture.h"

#include "source/Core/State/VellJson.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::vector<uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint64_t littleEndian(const uint8_t* bytes, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

// The file is a whole container: its header and document both carry the product keys and the
// type, the header's hash is md5sum's digest of the payload, and zstd decodes the payload to the
// document's CBOR.
TEST(NorvaControllerFiles, SaveJsonFileWritesATypedContainer)
{
    ControllerFixture fixture;
    ASSERT_TRUE(fixture.initialized);
    const auto dir = testsupport::scratchDir();
    const auto path = dir / "Curve \"one\".vellshape";

    nlohmann::json document = {{"points", {0.0, 0.5, 1.0}}, {"fileType", "stale"}, {"product", "other"}};
    fixture.controller->saveJsonFile(document, path.c_str(), "VellShape");
    EXPECT_EQ(takeQueuedDialogs(*fixture.controller), 0u);
    EXPECT_EQ(document["fileType"], "VellShape");
    EXPECT_EQ(document["product"], "Norva2");
    EXPECT_TRUE(document.contains("vendor") && document.contains("productVersion") &&
                document.contains("version"));

    nlohmann::json loaded;
    ASSERT_TRUE(VellJson::loadFile(loaded, path.string(), std::string("VellShape")));
    EXPECT_EQ(loaded, document);

    const std::vector<uint8_t> bytes = readBytes(path);
    ASSERT_GT(bytes.size(), 25u);
    const size_t headerLength = littleEndian(&bytes[9], 8);
    ASSERT_LT(25 + headerLength, bytes.size());
    const nlohmann::json header =
        nlohmann::json::parse(bytes.begin() + 17, bytes.begin() + 17 + std::ptrdiff_t(headerLength));
    EXPECT_EQ(header["fileType"], "VellShape");
    EXPECT_EQ(header["product"], "Norva2");
    EXPECT_EQ(littleEndian(&bytes[21 + headerLength], 4), 2u);  // zstd + CBOR

    const auto payload = dir / "payload.zst";
    testsupport::writeFileBytes(
        payload, std::vector<uint8_t>(bytes.begin() + 25 + std::ptrdiff_t(headerLength), bytes.end()));
    const std::string md5 = testsupport::commandOutput("md5sum '" + payload.string() + "'");
    EXPECT_EQ(md5.substr(0, 32), header["hash"].get<std::string>());

    const auto cbor = dir / "payload.cbor";
    testsupport::commandOutput("zstd -q -d -f -o '" + cbor.string() + "' '" + payload.string() + "'");
    const std::vector<uint8_t> decoded = readBytes(cbor);
    EXPECT_EQ(littleEndian(&bytes[17 + headerLength], 4), decoded.size());
    EXPECT_EQ(jsonFromCbor(decoded.data(), decoded.size()), document);
}

// A write that fails tells the user and leaves an existing file as it was; a document that is not
// an object and a missing path or type write nothing at all.
TEST(NorvaControllerFiles, SaveJsonFileRefusalsAndFailures)
{
    ControllerFixture fixture;
    NorvaController& controller = *fixture.controller;
    const auto dir = testsupport::scratchDir();
    const auto existing = dir / "kept.vellpath";
    testsupport::writeFileBytes(existing, {'o', 'l', 'd'});

    nlohmann::json array = nlohmann::json::array({1, 2});
    controller.saveJsonFile(array, existing.c_str(), "VellPath");
    nlohmann::json object = {{"a", 1}};
    controller.saveJsonFile(object, nullptr, "VellPath");
    controller.saveJsonFile(object, existing.c_str(), nullptr);
    EXPECT_EQ(readBytes(existing), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(takeQueuedDialogs(controller), 0u);

    const std::string missingFolder = (dir / "no such folder" / "x.vellpath").string();
    controller.saveJsonFile(object, missingFolder.c_str(), "VellPath");
    std::string message;
    EXPECT_EQ(takeQueuedDialogs(controller, &message), 1u);
    EXPECT_EQ(message, missingFolder);
    EXPECT_FALSE(std::filesystem::exists(missingFolder));

    // A folder in the file's place cannot be replaced: the folder stays.
    const auto folder = dir / "folder.vellpath";
    std::filesystem::create_directories(folder);
    controller.saveJsonFile(object, folder.c_str(), "VellPath");
    EXPECT_EQ(takeQueuedDialogs(controller), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}
