/*
 * Stores one pole-zero set and converts it to and from JSON and raw bytes. Both readers fill a
 * temporary set, sanitise it and only then assign it, so rejected input leaves the target as it
 * was. readPZDataArray applies the same idea to a whole group of sets.
 */
#include "VellFilterPZData.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

float unitValue(float v)
{
    // NaN has to be caught first, because it fails both comparisons inside std::clamp and would
    // come back unchanged.
    if (std::isnan(v))
        return 0.0f;
    return std::clamp(v, 0.0f, 1.0f);
}

// Has no bound of its own: checkArraySizes must have run first, or a long array would write past
// out. Entries that are not numbers keep their current value but still use up their index.
void readFloats(const nlohmann::json& json, const char* key, float (&out)[VellFilterPZData::kNumSections])
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_array())
        return;
    for (size_t i = 0; i < it->size(); ++i)
        if ((*it)[i].is_number())
            out[i] = (*it)[i].get<float>();
}

void checkArraySizes(const nlohmann::json& json)
{
    for (const char* key : {"fz", "qz", "fp", "qp", "types"}) {
        const auto it = json.find(key);
        if (it != json.end() && it->is_array() && it->size() > VellFilterPZData::kNumSections)
            throw std::out_of_range("input too large");
    }
}

}  // namespace

void VellFilterPZData::reset()
{
    gain = 0.5f;
    for (int i = 0; i < kNumSections; ++i) {
        // Spreads the sections evenly over the range: 0.0625, 0.1875 and so on up to 0.9375, with
        // zero and pole at the same place.
        fz[i] = fp[i] = 0.0625f + static_cast<float>(i) / 8.0f;
        qz[i] = qp[i] = 0.5f;
        types[i] = kBypass;
    }
}

// Floats are compared by value, so a set holding NaN is not even equal to itself; sanitise removes
// that case.
bool VellFilterPZData::operator==(const VellFilterPZData& o) const
{
    return gain == o.gain && std::equal(fz, fz + kNumSections, o.fz) &&
           std::equal(qz, qz + kNumSections, o.qz) && std::equal(fp, fp + kNumSections, o.fp) &&
           std::equal(qp, qp + kNumSections, o.qp) && std::equal(types, types + kNumSections, o.types);
}

void VellFilterPZData::sanitise()
{
    gain = unitValue(gain);
    for (int i = 0; i < kNumSections; ++i) {
        fz[i] = unitValue(fz[i]);
        qz[i] = unitValue(qz[i]);
        fp[i] = unitValue(fp[i]);
        qp[i] = unitValue(qp[i]);
        if (types[i] < 0 || types[i] >= kNumSectionTypes)
            types[i] = kBypass;
    }
}

nlohmann::json VellFilterPZData::toJson() const
{
    nlohmann::json j;
    j["gain"] = gain;
    j["fz"] = fz;
    j["qz"] = qz;
    j["fp"] = fp;
    j["qp"] = qp;
    j["types"] = types;
    return j;
}

void VellFilterPZData::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return;
    // Has to come before the reads below, which rely on its size limit.
    checkArraySizes(json);
    VellFilterPZData next = *this;
    // Unlike the arrays, a missing gain does not keep the current value.
    next.gain = 1.0f;
    if (const auto it = json.find("gain"); it != json.end() && it->is_number())
        next.gain = it->get<float>();
    readFloats(json, "fz", next.fz);
    readFloats(json, "qz", next.qz);
    readFloats(json, "fp", next.fp);
    readFloats(json, "qp", next.qp);
    if (const auto it = json.find("types"); it != json.end() && it->is_array())
        for (size_t i = 0; i < it->size(); ++i)
            if ((*it)[i].is_number()) {
                // The range is tested as a double before the cast, since converting an
                // out-of-range value to an integer is undefined. Fractions are cut off: 6.9 reads
                // as 6 (Bell), while 8 and -0.5 read as Bypass.
                const double t = (*it)[i].get<double>();
                next.types[i] = std::isfinite(t) && t >= 0.0 && t < static_cast<double>(kNumSectionTypes)
                                    ? static_cast<int32_t>(t)
                                    : kBypass;
            }
    next.sanitise();
    *this = next;
}

// The caller must provide room for sizeof(VellFilterPZData) bytes.
void VellFilterPZData::toBytes(uint8_t* out) const
{
    std::memcpy(out, this, sizeof(VellFilterPZData));
}

bool VellFilterPZData::fromBytes(const uint8_t* data, size_t size)
{
    if (data == nullptr || size != sizeof(VellFilterPZData))
        return false;
    VellFilterPZData next;
    std::memcpy(&next, data, sizeof(VellFilterPZData));
    next.sanitise();
    *this = next;
    return true;
}

const VellFilterPZData& getDefaultPZData()
{
    static const VellFilterPZData defaults;
    return defaults;
}

void readPZDataArray(const nlohmann::json& list, VellFilterPZData (&sets)[VellFilterPZData::kNumSets])
{
    if (!list.is_array())
        return;
    if (list.size() > VellFilterPZData::kNumSets)
        throw std::out_of_range("input too large");
    // Works on copies, so an exception from a later set cannot leave the earlier ones changed.
    // Sets beyond the end of the list, and entries that are not objects, keep their contents.
    VellFilterPZData next[VellFilterPZData::kNumSets];
    std::copy(sets, sets + VellFilterPZData::kNumSets, next);
    for (size_t i = 0; i < list.size(); ++i)
        next[i].fromJson(list[i]);
    std::copy(next, next + VellFilterPZData::kNumSets, sets);
}
