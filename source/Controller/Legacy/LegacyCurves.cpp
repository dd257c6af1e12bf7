/*
 * Decodes three binary layouts of point curves into 480-entry arrays and writes them as JSON. The
 * full record and the 65-point bank pass through LegacyCurveRecord and are written by
 * writeLegacyCurveKeys, while the bare 64-point block goes straight to a shape object. Entries a
 * layout does not supply keep neutral defaults (curvature 0.5, point at 1, 1). In each layout the
 * point count is the index of the last point, and that point's x is pinned to 1.0 on output when
 * the index lies inside the arrays.
 */
#include "source/Controller/Legacy/LegacyCurves.h"

#include "source/Controller/Legacy/LegacyParamTable.h"
#include "source/Controller/Legacy/LittleEndian.h"

#include "source/Core/ProductInfo.h"
#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/SoundJsonKeys.h"
#include "source/Core/State/FileHeader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kShapeRecordOffset = 32;
constexpr int32_t kBlockPoints = 64;
// The block starts with 2048 bytes, of which the converter reads three runs of 64 doubles at 0,
// 512 and 1024; the signed index of the last point follows, then the format byte.
constexpr size_t kBlockLastPoint = 2048;
constexpr size_t kBlockVersion = 2049;
// The LFO module's phase parameter (0 to 360 degrees).
const int32_t kLegacyLfoPhaseParam = soundjson::paramIndexByName(LFOParamNames, "kParamPhase");

// Does no bounds check: the caller guarantees 8 * count readable bytes and room for count values
// in out.
void readDoubles(const uint8_t* p, int32_t count, double* out)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = legacy::readLittleEndian<double>(p + 8 * static_cast<size_t>(i));
}

void addShapeHeader(nlohmann::json& shape)
{
    shape["fileType"] = "VellShape";
    shape["vendor"] = product::kVendor;
    shape["url"] = makeVendorUrlValue();
    shape["product"] = fileheader::kInstrumentProduct;
}

}  // namespace

void resetLegacyCurveRecord(LegacyCurveRecord& record)
{
    // Filling all 480 entries first means point 2, the triangle's end at (1, 1), needs no write of
    // its own.
    std::fill(std::begin(record.curveVals), std::end(record.curveVals), 0.5);
    std::fill(std::begin(record.xVals), std::end(record.xVals), 1.0);
    std::fill(std::begin(record.yVals), std::end(record.yVals), 1.0);
    record.xVals[0] = 0.0;
    record.xVals[1] = 0.5;
    record.yVals[1] = 0.0;
    record.anchored = 1;
    record.freeRunning = record.dotted = record.triplets = record.retrigger = record.envelope =
        record.further = 0;
    // An index, not a size: the triangle's three points are 0, 1 and 2.
    record.numPoints = 2;
    record.phasePoint = -1;
    record.loopback = kLegacyCurvePoints;
    record.rate = 0.5f;
    record.smooth = record.delay = record.rise = 0.0f;
}

// Does no length check, so the bank must hold all kLegacyCurveBankSize bytes; the furthest read is
// the rise of curve 3, at 6368 + 12, ending exactly at 6384.
void copyLegacyBankCurve(LegacyCurveRecord& record, const uint8_t* bank, int32_t n)
{
    resetLegacyCurveRecord(record);
    // The mask also keeps negative numbers in range: 5 picks curve 1 and -1 picks curve 3.
    const auto c = static_cast<size_t>(n & 3);
    const auto byteAt = [&](size_t offset) { return bank[offset + c]; };
    const auto floatAt = [&](size_t offset) {
        return legacy::readLittleEndian<float>(bank + offset + 4 * c);
    };
    const auto intAt = [&](size_t offset) {
        return legacy::readLittleEndian<int32_t>(bank + offset + 4 * c);
    };
    constexpr int32_t kBankPoints = 65;
    // Each curve takes 65 doubles, 520 bytes, in each of the three sections, so four curves fill
    // 2080 bytes. For curve 2 the x values start at 2080 + 1040 = 3120.
    readDoubles(bank + 520 * c, kBankPoints, record.curveVals);
    // Only 64 of the 65 slots are copied, so point 64 keeps the reset's (1, 1), and a count of 64
    // still ends there.
    readDoubles(bank + 2080 + 520 * c, kBankPoints - 1, record.xVals);
    readDoubles(bank + 4160 + 520 * c, kBankPoints - 1, record.yVals);
    // Flags take one byte per curve, floats and integers four, hence the separate readers for the
    // fields after the points.
    record.numPoints = byteAt(6240);
    record.rate = floatAt(6244);
    record.anchored = byteAt(6260);
    record.freeRunning = byteAt(6264);
    record.dotted = byteAt(6268);
    record.triplets = byteAt(6272);
    record.retrigger = byteAt(6276);
    record.envelope = byteAt(6280);
    record.further = byteAt(6284);
    record.phasePoint = intAt(6304);
    record.loopback = intAt(6320);
    record.smooth = floatAt(6336);
    record.delay = floatAt(6352);
    record.rise = floatAt(6368);
}

// Leaves the record alone on failure. The single length check covers every read below, the last of
// which ends at byte 11556.
bool readLegacyCurveRecord(const uint8_t* bytes, size_t length, LegacyCurveRecord& record)
{
    if (!bytes || length < LegacyCurveRecord::kSize)
        return false;
    readDoubles(bytes, kLegacyCurvePoints, record.curveVals);
    readDoubles(bytes + 3840, kLegacyCurvePoints, record.xVals);
    readDoubles(bytes + 7680, kLegacyCurvePoints, record.yVals);
    // Three runs of 480 doubles end at 11520. The seven flags occupy 11520 to 11526, and the
    // integers start at the next multiple of four, 11528.
    record.anchored = bytes[11520];
    record.freeRunning = bytes[11521];
    record.dotted = bytes[11522];
    record.triplets = bytes[11523];
    record.retrigger = bytes[11524];
    record.envelope = bytes[11525];
    record.further = bytes[11526];
    // Taken as stored, without a range check; the functions that write the record out bound the
    // count and the phase point where they use them as indices.
    record.numPoints = legacy::readLittleEndian<int32_t>(bytes + 11528);
    record.phasePoint = legacy::readLittleEndian<int32_t>(bytes + 11532);
    record.loopback = legacy::readLittleEndian<int32_t>(bytes + 11536);
    record.rate = legacy::readLittleEndian<float>(bytes + 11540);
    record.smooth = legacy::readLittleEndian<float>(bytes + 11544);
    record.delay = legacy::readLittleEndian<float>(bytes + 11548);
    record.rise = legacy::readLittleEndian<float>(bytes + 11552);
    return true;
}

void writeLegacyCurveKeys(nlohmann::json& curve, const LegacyCurveRecord& record)
{
    // A count of 500 becomes 1, while 480 and negative counts are written unchanged.
    const int32_t numPoints = record.numPoints <= kLegacyCurvePoints ? record.numPoints : 1;
    curve["numPoints"] = numPoints;
    curve["curveVals"] = std::vector<double>(std::begin(record.curveVals), std::end(record.curveVals));
    // The end point is pinned on a copy, so the record keeps its stored x, which the LFO phase may
    // still read.
    std::vector<double> x(std::begin(record.xVals), std::end(record.xVals));
    // A negative count or one of exactly 480 names no point inside the curve.
    if (numPoints >= 0 && numPoints < kLegacyCurvePoints)
        x[static_cast<size_t>(numPoints)] = 1.0;
    curve["xVals"] = std::move(x);
    curve["yVals"] = std::vector<double>(std::begin(record.yVals), std::end(record.yVals));
}

void writeLegacyLfoCurve(nlohmann::json& lfo, const LegacyCurveRecord& record)
{
    nlohmann::json& curve = lfo["curveData"];
    writeLegacyCurveKeys(curve, record);
    curve["loopbackPointNum"] = record.loopback;
    nlohmann::json& plain = lfo["plainParams"];
    // The first argument is the setting's row in the legacy parameter table, which selects the
    // conversion to the current value.
    plain["kParamRate"] = convertLegacyParamValue(61, record.rate);
    plain["kParamSmooth"] = convertLegacyParamValue(223, record.smooth);
    plain["kParamRise"] = convertLegacyParamValue(273, record.rise);
    plain["kParamDelay"] = convertLegacyParamValue(281, record.delay);
    // Envelope wins when both flags are set.
    plain["kParamMode"] = record.envelope ? "Envelope" : record.retrigger ? "Retrig" : "Free";
    // The sense is inverted: a free-running LFO is one without beat sync.
    plain["kParamBeatSync"] = record.freeRunning ? 0 : 1;
    // A free-running LFO in Free mode is written as anchored whatever its flag says. With
    // freeRunning 1 and anchored 0 the result is 1, but 0 once retrigger is set.
    plain["kParamAnchored"] =
        record.freeRunning && !record.envelope && !record.retrigger ? 1 : int32_t(record.anchored);
    plain["kParamDotted"] = int32_t(record.dotted);
    plain["kParamTriplets"] = int32_t(record.triplets);
    // Point 0, -1 and anything from 480 up write no phase, so a value already in plainParams
    // stays.
    if (record.phasePoint > 0 && record.phasePoint < kLegacyCurvePoints)
        plain["kParamPhase"] = lfoSpecValueToJson(kLegacyLfoPhaseParam, record.xVals[record.phasePoint]);
}

bool importLegacyShapeFile(nlohmann::json& shape, const uint8_t* bytes, size_t length)
{
    if (!bytes || length < 8 || std::memcmp(bytes, "NORVASHP", 8) != 0)
        return false;
    LegacyCurveRecord record;
    // Clamping the subtraction stops the unsigned length from wrapping: a 20-byte file yields 0
    // and is refused. An accepted file needs at least 32 + 11560 = 11592 bytes.
    if (!readLegacyCurveRecord(bytes + kShapeRecordOffset, length - std::min(length, kShapeRecordOffset),
                               record))
        return false;
    // Reached only once the record has been read, which keeps the object untouched on failure;
    // keys an existing object holds under other names survive.
    if (!shape.is_object())
        shape = nlohmann::json::object();
    writeLegacyCurveKeys(shape, record);
    addShapeHeader(shape);
    return true;
}

bool convertLegacyCurveToShapeJson(nlohmann::json& shape, const uint8_t* bytes, size_t length, bool oldScale)
{
    if (!bytes || (length != 2056 && length != 2064))
        return false;
    const auto stored = static_cast<int8_t>(bytes[kBlockLastPoint]);
    // The byte is signed, so 0xFF reads as -1 and becomes 0, while 100 exceeds 64 and becomes 1.
    // The result, 0 to 64, is always a valid index for the pinning below.
    const int32_t numPoints = stored < 0 ? 0 : stored > kBlockPoints ? 1 : stored;
    const bool editorScale = oldScale || bytes[kBlockVersion] < 8;
    // In editor units x 194 and y 120 both become 0.5; in the other scale x 32768 becomes 0.5.
    const double xScale = editorScale ? 1.0 / 388.0 : 1.0 / 65536.0;
    const double yScale = editorScale ? 1.0 / 240.0 : 1.0;
    std::vector<double> curveVals(kLegacyCurvePoints, 0.5);
    std::vector<double> x(kLegacyCurvePoints, 1.0);
    std::vector<double> y(kLegacyCurvePoints, 1.0);
    for (int32_t i = 0; i < kBlockPoints; ++i) {
        const size_t at = 8 * static_cast<size_t>(i);
        curveVals[static_cast<size_t>(i)] = legacy::readLittleEndian<double>(bytes + at);
        x[static_cast<size_t>(i)] = legacy::readLittleEndian<double>(bytes + 512 + at) * xScale;
        y[static_cast<size_t>(i)] = legacy::readLittleEndian<double>(bytes + 1024 + at) * yScale;
    }
    x[static_cast<size_t>(numPoints)] = 1.0;
    if (!shape.is_object())
        shape = nlohmann::json::object();
    shape["numPoints"] = numPoints;
    shape["curveVals"] = std::move(curveVals);
    shape["xVals"] = std::move(x);
    shape["yVals"] = std::move(y);
    // 480 is one past the last index and stands for no loopback point; none is taken from the
    // block.
    shape["loopbackPointNum"] = kLegacyCurvePoints;
    addShapeHeader(shape);
    return true;
}
