// First-generation point curves: the curve record (with its LFO settings) that first-generation
// shape files hold at byte 32, and the older bare curve block; both become the current point-curve
// keys ("numPoints", "curveVals", "xVals", "yVals", "loopbackPointNum") of a shape object.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

inline constexpr int32_t kLegacyCurvePoints = 480;

struct LegacyCurveRecord
{
    static constexpr size_t kSize = 11560;

    double curveVals[kLegacyCurvePoints];
    double xVals[kLegacyCurvePoints];
    double yVals[kLegacyCurvePoints];
    uint8_t anchored;
    uint8_t freeRunning;
    uint8_t dotted;
    uint8_t triplets;
    uint8_t retrigger;
    uint8_t envelope;
    uint8_t further;
    int32_t numPoints;   // the index of the last point
    int32_t phasePoint;  // -1 for none
    int32_t loopback;    // 480 for none
    float rate;
    float smooth;
    float delay;
    float rise;
};

// The defaults: a triangle from (0, 1) over (0.5, 0) to (1, 1), anchored, no phase or loopback
// point, rate 0.5.
void resetLegacyCurveRecord(LegacyCurveRecord& record);

// The older bank of four 65-point curves that first-generation patch records keep.
inline constexpr size_t kLegacyCurveBankSize = 6384;

// Fills the record from curve n (taken modulo 4) of a bank: 65 curvatures, 64 points, the point
// count, flags, phase and loopback points, rate, smooth, delay and rise. The entries beyond the
// copied ones keep their defaults.
void copyLegacyBankCurve(LegacyCurveRecord& record, const uint8_t* bank, int32_t n);

// Reads the little-endian record from the first LegacyCurveRecord::kSize bytes; false when fewer.
bool readLegacyCurveRecord(const uint8_t* bytes, size_t length, LegacyCurveRecord& record);

// Writes "numPoints" (1 for a count above 480), "curveVals", "xVals" (the last point's x set to
// 1.0 where that point exists) and "yVals" of the record into the object.
void writeLegacyCurveKeys(nlohmann::json& curve, const LegacyCurveRecord& record);

// An LFO's curve: the curve keys under "curveData" with its "loopbackPointNum", and the LFO's
// timing, mode and phase as "plainParams".
void writeLegacyLfoCurve(nlohmann::json& lfo, const LegacyCurveRecord& record);

// A first-generation shape file ("NORVASHP", then the curve record at byte 32) as a shape object:
// the curve keys at the top level and the shape file's header keys. False, and the object
// untouched, for anything else, a file too short for its record included.
bool importLegacyShapeFile(nlohmann::json& shape, const uint8_t* bytes, size_t length);

// The older bare curve block (exactly 2056 or 2064 bytes) as a shape object. Its editor units are
// scaled by 1/388 (x) and 1/240 (y) when oldScale is set or its format byte is below 8, otherwise
// x by 1/65,536 with y as stored. False, and the object untouched, for any other length.
bool convertLegacyCurveToShapeJson(nlohmann::json& shape, const uint8_t* bytes, size_t length, bool oldScale);
