#include "source/Controller/Legacy/LegacyCurves.h"

#include "source/Controller/Legacy/LittleEndian.h"

#include "source/Core/ProductInfo.h"
#include "source/Core/State/FileHeader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kShapeRecordOffset = 32;
constexpr int32_t kBlockPoints = 64;
constexpr size_t kBlockLastPoint = 2048;
constexpr size_t kBlockVersion = 2049;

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
    std::fill(std::begin(record.curveVals), std::end(record.curveVals), 0.5);
    std::fill(std::begin(record.xVals), std::end(record.xVals), 1.0);
    std::fill(std::begin(record.yVals), std::end(record.yVals), 1.0);
    record.xVals[0] = 0.0;
    record.xVals[1] = 0.5;
    record.yVals[1] = 0.0;
    record.anchored = 1;
    record.freeRunning = record.dotted = record.triplets = record.retrigger = record.envelope =
        record.further = 0;
    record.numPoints = 2;
    record.phasePoint = -1;
    record.loopback = kLegacyCurvePoints;
    record.rate = 0.5f;
    record.smooth = record.delay = record.rise = 0.0f;
}

bool readLegacyCurveRecord(const uint8_t* bytes, size_t length, LegacyCurveRecord& record)
{
    if (!bytes || length < LegacyCurveRecord::kSize)
        return false;
    readDoubles(bytes, kLegacyCurvePoints, record.curveVals);
    readDoubles(bytes + 3840, kLegacyCurvePoints, record.xVals);
    readDoubles(bytes + 7680, kLegacyCurvePoints, record.yVals);
    record.anchored = bytes[11520];
    record.freeRunning = bytes[11521];
    record.dotted = bytes[11522];
    record.triplets = bytes[11523];
    record.retrigger = bytes[11524];
    record.envelope = bytes[11525];
    record.further = bytes[11526];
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
    const int32_t numPoints = record.numPoints <= kLegacyCurvePoints ? record.numPoints : 1;
    curve["numPoints"] = numPoints;
    curve["curveVals"] = std::vector<double>(std::begin(record.curveVals), std::end(record.curveVals));
    std::vector<double> x(std::begin(record.xVals), std::end(record.xVals));
    // A negative count or one of exactly 480 names no point inside the curve.
    if (numPoints >= 0 && numPoints < kLegacyCurvePoints)
        x[static_cast<size_t>(numPoints)] = 1.0;
    curve["xVals"] = std::move(x);
    curve["yVals"] = std::vector<double>(std::begin(record.yVals), std::end(record.yVals));
}

bool importLegacyShapeFile(nlohmann::json& shape, const uint8_t* bytes, size_t length)
{
    if (!bytes || length < 8 || std::memcmp(bytes, "NORVASHP", 8) != 0)
        return false;
    LegacyCurveRecord record;
    if (!readLegacyCurveRecord(bytes + kShapeRecordOffset, length - std::min(length, kShapeRecordOffset),
                               record))
        return false;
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
    const int32_t numPoints = stored < 0 ? 0 : stored > kBlockPoints ? 1 : stored;
    const bool editorScale = oldScale || bytes[kBlockVersion] < 8;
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
    shape["loopbackPointNum"] = kLegacyCurvePoints;
    addShapeHeader(shape);
    return true;
}
