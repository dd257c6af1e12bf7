// Feeds arbitrary bytes to the first-generation readers: fxp detection and the metadata reader
// (a read that succeeds starts its tags with "N1" and holds a 32-character hash), the patch
// converter (a converted patch names its file type), the shape file and bare curve block importers
// (a shape of 480 points), the MIDI map, FX rack and FX preset importers (a failed import leaves
// its object alone); all within the input's bytes.
#include "source/Controller/Legacy/LegacyCurves.h"
#include "source/Controller/Legacy/LegacyFxImport.h"
#include "source/Controller/Legacy/LegacyFxp.h"
#include "source/Controller/Legacy/LegacyPatch.h"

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
    if (chunk > 0 && size - 60 >= static_cast<size_t>(chunk)) {
        nlohmann::json preset;
        if (convertLegacyPatch(LegacyImportContext{(size & 2) != 0, nullptr}, preset, image.data() + 60,
                               chunk, image[19] == 'Y', "fuzz.fxp") &&
            preset["fileType"] != "NorvaPreset")
            __builtin_trap();
    }
    // The whole input as a program chunk as well, so that its stream and record are reached
    // without a valid header.
    if (size >= 40 && size <= 0x4000000) {
        nlohmann::json preset;
        convertLegacyPatch(LegacyImportContext{}, preset, image.data(), static_cast<int32_t>(size), false,
                           "fuzz");
    }
    const nlohmann::json untouched = {{"kept", true}};
    nlohmann::json imported = untouched;
    if (!importLegacyMidiCCMap(LegacyImportContext{}, imported, image.data(), image.size()) &&
        imported != untouched)
        __builtin_trap();
    imported = untouched;
    if (!importLegacyFXRackPreset(LegacyImportContext{}, imported, image.data(), image.size()) &&
        imported != untouched)
        __builtin_trap();
    imported = untouched;
    if (!importLegacyFXPreset(LegacyImportContext{}, imported, image.data(), image.size(),
                              int32_t(size % 11)) &&
        imported != untouched)
        __builtin_trap();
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
