// Feeds arbitrary bytes to the first-generation readers: fxp detection and the metadata reader
// (a read that succeeds starts its tags with "N1" and holds a 32-character hash), and the shape
// file and bare curve block importers (a shape of 480 points); all within the input's bytes.
#include "source/Controller/Legacy/LegacyCurves.h"
#include "source/Controller/Legacy/LegacyFxp.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so that a read past its end is seen by the sanitizer.
    std::vector<uint8_t> image(data, data + size);
    const int32_t chunk = detectLegacyFxpChunk(image.data(), image.size());
    if (chunk > 0 && (size <= 60 || static_cast<uint32_t>(chunk) > 0x4000000))
        __builtin_trap();
    std::string author;
    std::string description;
    std::string hash;
    std::vector<std::string> tags;
    if (readLegacyFxpMetadata(image.data(), image.size(), author, description, hash, tags)) {
        if (tags.empty() || tags.front() != "N1" || hash.size() != 32)
            __builtin_trap();
    }
    nlohmann::json shape;
    if (importLegacyShapeFile(shape, image.data(), image.size()) && shape["xVals"].size() != 480)
        __builtin_trap();
    shape = nullptr;
    if (convertLegacyCurveToShapeJson(shape, image.data(), image.size(), (size & 1) != 0) &&
        shape["xVals"].size() != 480)
        __builtin_trap();
    if (size >= 8) {
        float chunkVersion;
        float stored;
        std::memcpy(&chunkVersion, data, 4);
        std::memcpy(&stored, data + 4, 4);
        legacyProductVersion(chunkVersion, stored);
    }
    return 0;
}
