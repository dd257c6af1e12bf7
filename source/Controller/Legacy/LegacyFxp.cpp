/*
 * Recognises preset images by their header and extracts the author, description, hash and tags
 * from the compressed patch record inside. detectLegacyFxpChunk runs first, and its positive
 * result gives the chunk size from which the stream length is located. The stream is then inflated
 * into a LegacyRecord, whose version decides which offsets the tags are read from. A separate
 * table turns chunk versions into product versions.
 */
#include "source/Controller/Legacy/LegacyFxp.h"

#include "source/Controller/Legacy/LegacyRecord.h"
#include "source/Controller/Legacy/LittleEndian.h"
#include "source/Core/State/VellJson.h"

#include <cmath>
#include <cstring>

namespace {

// Three identifier bytes start here; the fourth, at 19, distinguishes the effect's presets.
constexpr size_t kPluginIdOffset = 16;
constexpr size_t kVariantOffset = 19;
constexpr size_t kChunkSizeOffset = 56;
// Stream lengths above this are not taken for a patch record.
constexpr uint32_t kMaxStreamLength = 0xFFFFF;

// Record offsets.
constexpr size_t kChunkVersion = 18836;
constexpr size_t kAuthor = 18848;
constexpr size_t kDescription = 18896;
constexpr size_t kClearedAfterInflate = 19032;
constexpr size_t kEmbeddedData[] = {18792, 18796, 21828};

// Header numbers are big-endian, unlike the little-endian stream length at the chunk's end.
// Widening each byte before shifting keeps the top one out of signed arithmetic.
uint32_t readBigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Byte offsets into the inflated record, not into the preset image.
struct TagFields
{
    size_t wavetableA;
    size_t wavetableB;
    size_t monoSwitch;
    size_t voiceCount;
};

// Where a record of the version keeps the oscillator enables and the mono switch and voice count:
// the fields moved as the record grew. The first row whose bound lies above the version applies.
// The bounds 0.158, 0.159 and 0.16 are compared in double precision, the stored value widened, so
// a stored 0.159 lies below 0.159.
TagFields tagFieldsOf(float version)
{
    struct Row
    {
        double below;
        bool widened;
        TagFields fields;
    };
    static constexpr Row kRows[] = {
        {0.01, false, {14248, 14252, 14336, 14364}},  {0.12999, false, {14256, 14260, 14344, 14372}},
        {0.148, false, {14256, 14260, 19320, 19348}}, {0.151, false, {14256, 14260, 19352, 19380}},
        {0.158, true, {14256, 14260, 19372, 19400}},  {0.159, true, {14256, 14260, 19436, 19464}},
        {0.16, true, {14256, 14260, 19500, 19528}},   {0.163, false, {14256, 14260, 19540, 19568}},
    };
    // The bounds must stay ascending, since the first match wins.
    for (const Row& row : kRows) {
        // Widened, a stored 0.16 is about 0.1599999964 and takes the 0.16 row, while a stored
        // 0.158 lands just above its bound and takes the 0.159 row. The other bounds are rounded
        // to float, so an equal version moves on to the next row.
        const bool below =
            row.widened ? double(version) < row.below : version < static_cast<float>(row.below);
        if (below)
            return row.fields;
    }
    return {14256, 14260, 19544, 19572};
}

// Zero, or not a number.
bool countsAsZero(float value)
{
    // NaN needs its own test because it never equals 0.
    return value == 0.0f || std::isnan(value);
}

}  // namespace

int32_t detectLegacyFxpChunk(const uint8_t* bytes, size_t length)
{
    if (!bytes || length == 0)
        return 0;
    // Comes before any comparison so that all header reads are in bounds; a short input is
    // therefore -2 whatever it contains.
    if (length <= kLegacyFxpHeaderSize)
        return -2;
    if (std::memcmp(bytes, "CcnK", 4) != 0)
        return 0;
    if (std::memcmp(bytes + kPluginIdOffset, "Jqv", 3) != 0)
        return std::memcmp(bytes + kPluginIdOffset, "Syl1", 4) == 0 ? -3 : -1;
    const uint32_t chunkSize = readBigEndian32(bytes + kChunkSizeOffset);
    // The limit also keeps the size within int32_t, so the returned value stays positive. Whether
    // the image really holds that many bytes is left to the caller.
    if (chunkSize == 0 || chunkSize > kLegacyFxpMaxChunk)
        return 0;
    return static_cast<int32_t>(chunkSize);
}

bool readLegacyFxpMetadata(const uint8_t* bytes, size_t length, std::string& author, std::string& description,
                           std::string& hash, std::vector<std::string>& tags)
{
    const int32_t chunkSize = detectLegacyFxpChunk(bytes, length);
    if (chunkSize <= 0 || std::memcmp(bytes + kPluginIdOffset, "Jqv", 3) != 0 ||
        kLegacyFxpHeaderSize + static_cast<size_t>(chunkSize) > length)
        return false;
    // The chunk's last four bytes lie at 60 + size - 4, which is 56 + size: for a chunk of 1000
    // bytes, 1056 to 1059.
    const uint32_t streamLength =
        legacy::readLittleEndian<uint32_t>(bytes + kChunkSizeOffset + static_cast<size_t>(chunkSize));
    // Sets the error texts but leaves tags as they were.
    const auto failWithError = [&] {
        author = "error";
        description = "error";
        hash.clear();
        return false;
    };
    if (streamLength == 0 || streamLength > kMaxStreamLength)
        return failWithError();
    // Must precede both inflating and hashing, which read up to streamLength bytes.
    if (kLegacyFxpHeaderSize + streamLength > length)
        return false;
    LegacyRecord record;
    if (record.inflate(bytes + kLegacyFxpHeaderSize, streamLength) == LegacyRecord::Inflate::kFailed)
        return failWithError();
    record.clear(kClearedAfterInflate, 8);
    // Ratings key on this hash, so it keeps covering the image's first n bytes, header included.
    hash = VellJson::hashPayload(bytes, streamLength);
    author = record.readText(kAuthor);
    description = record.readText(kDescription);
    const float version = record.readFloat(kChunkVersion);
    // The negated range also rejects NaN.
    if (!(version >= 0.002f && version <= 0.999f))
        return false;

    // Replaces tags left from an earlier call, and runs only once nothing can fail any more.
    tags.assign(1, "N1");
    const TagFields fields = tagFieldsOf(version);
    if (record.readFloat(fields.wavetableA) != 0.0f || record.readFloat(fields.wavetableB) != 0.0f)
        tags.emplace_back("Wavetable");
    // Stops at the first nonzero field so that the tag appears once.
    for (const size_t offset : kEmbeddedData) {
        if (record.readInt32(offset) != 0) {
            tags.emplace_back("Embedded-Data");
            break;
        }
    }
    // Poly needs the mono switch off and a nonzero voice count; with both at zero the preset is
    // tagged Mono.
    const bool poly = countsAsZero(record.readFloat(fields.monoSwitch)) &&
                      !countsAsZero(record.readFloat(fields.voiceCount));
    tags.emplace_back(poly ? "Poly" : "Mono");
    if (bytes[kVariantOffset] == 'Y')
        tags.emplace_back("NorvaFX");
    return true;
}

float legacyProductVersion(float chunkVersion, float storedVersion)
{
    if (chunkVersion > 0.15f)
        return storedVersion;
    struct Row
    {
        float below;
        float version;
    };
    static constexpr Row kRows[] = {
        {0.1f, 1.0f},     {0.11f, 1.005f},  {0.131f, 1.01f},  {0.133f, 1.023f}, {0.134f, 1.026f},
        {0.135f, 1.032f}, {0.136f, 1.036f}, {0.137f, 1.035f}, {0.138f, 1.044f}, {0.139f, 1.051f},
        {0.141f, 1.068f}, {0.142f, 1.071f}, {0.143f, 1.072f}, {0.144f, 1.082f}, {0.146f, 1.092f},
        {0.147f, 1.095f}, {0.148f, 1.103f},
    };
    // A bound belongs to the next row: 0.1325 gives 1.023, but exactly 0.133 gives 1.026. Versions
    // from 0.148 to 0.15 match no row and get 1.105.
    for (const Row& row : kRows)
        if (chunkVersion < row.below)
            return row.version;
    return 1.105f;
}
