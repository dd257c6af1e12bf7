#pragma once
// One pole-zero set of the pole-zero filter: an overall gain and eight second-order sections,
// each a zero and a pole (frequency and Q, 0..1) and a section type. 164 bytes, the layout the
// "Data" of a "FilterPZs" message carries.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>

struct VellFilterPZData
{
    enum SectionType : int32_t
    {
        kHPF = 0,
        kLPF,
        kBypass,
        kAPF,
        kBPF,
        kNotch,
        kBell,
        kFree,
        kNumSectionTypes
    };
    static constexpr int kNumSections = 8;
    static constexpr int kNumSets = 4;

    float gain;
    float fz[kNumSections];  // zero frequency, Hz = 8 * 2500^value
    float qz[kNumSections];
    float fp[kNumSections];  // pole frequency
    float qp[kNumSections];
    int32_t types[kNumSections];

    VellFilterPZData() { reset(); }
    // gain 0.5, frequencies 0.0625 + i / 8, Qs 0.5, every section Bypass.
    void reset();

    bool operator==(const VellFilterPZData& other) const;

    nlohmann::json toJson() const;
    // Reads {"gain", "fz", "qz", "fp", "qp", "types"}: a missing "gain" reads 1.0, missing or
    // short arrays keep the current entries; values are clamped to 0..1 and section types outside
    // 0..7 read as Bypass. An array of more than 8 entries throws std::out_of_range
    // ("input too large") and leaves the set unchanged.
    void fromJson(const nlohmann::json& json);

    // The 164-byte form, native byte order; reading it sanitises like fromJson. False (set
    // unchanged) unless exactly 164 bytes are given.
    void toBytes(uint8_t* out) const;
    bool fromBytes(const uint8_t* data, size_t size);

    // Clamps every value to 0..1 (not finite: 0, or 1 for +inf) and bad section types to Bypass.
    void sanitise();
};

static_assert(sizeof(VellFilterPZData) == 164);

// The default set, one shared instance made thread-safely on first use.
const VellFilterPZData& getDefaultPZData();

// Reads a "PZs" list into sets[0..3]: up to four sets, each read as fromJson reads it. More than
// four sets, or a bad set, throws std::out_of_range ("input too large") with no set changed.
void readPZDataArray(const nlohmann::json& list, VellFilterPZData (&sets)[VellFilterPZData::kNumSets]);
