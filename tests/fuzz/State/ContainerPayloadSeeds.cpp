// Writes the container payload fuzzer's seeds into the folder given: the hostile payloads of the
// container tests (the empty arrays scaled down to seed size) and two plain documents, each with
// its codec byte in front.

#include "source/Core/State/VellJson.h"
#include "tests/support/ContainerBytes.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::vector<testsupport::HostilePayload> seeds = testsupport::hostilePayloads(1000);
    const nlohmann::json plain = {
        {"name", "Glass Pad"}, {"values", {1, 2.5, -3, true, nullptr}}, {"n", {{"a", {}}}}};
    seeds.push_back({"plain UBJSON", nlohmann::json::to_ubjson(plain, true, true), 0});
    seeds.push_back({"plain CBOR", nlohmann::json::to_cbor(plain), 1});
    int index = 0;
    for (const testsupport::HostilePayload& seed : seeds) {
        std::vector<uint8_t> bytes = {static_cast<uint8_t>(seed.codec)};
        bytes.insert(bytes.end(), seed.encoded.begin(), seed.encoded.end());
        const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(index++);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
