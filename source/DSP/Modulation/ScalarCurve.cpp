/*
 * Keeps an editable point curve and its table of output values in step. The points are the master
 * copy: render() turns them into the message thread's table, copies that into the triple buffer
 * and publishes it, and loading from JSON or from a byte record ends there too. valueAt() reads
 * only the slot taken last, so a new shape is heard after takeNewestTable() has run. Edits made
 * straight to the public point arrays reach neither table until render() is called.
 */
#include "source/DSP/Modulation/ScalarCurve.h"

#include "source/DSP/Tables/CurveTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

// The offsets follow from the field sizes: 128 doubles take 1024 bytes, then three arrays of 17
// doubles take 136 each (1160, 1296, 1432), and the 4-byte count puts the legato byte at 1436.
constexpr size_t kTableOffset = 0;
constexpr size_t kXOffset = 1024;
constexpr size_t kYOffset = 1160;
constexpr size_t kBendOffset = 1296;
constexpr size_t kCountOffset = 1432;
constexpr size_t kLegatoOffset = 1436;
constexpr size_t kChangedOffset = 1438;

// A missing key leaves the field alone and a short array replaces only its leading values. A wrong
// element type throws midway with the field partly written, so callers must pass a copy.
template <size_t N>
void readValues(const nlohmann::json& in, const char* key, std::array<double, N>& field)
{
    const auto it = in.find(key);
    if (it == in.end())
        return;
    if (!it->is_array())
        throw nlohmann::json::type_error::create(302, std::string("\"") + key + "\" is not an array", &*it);
    if (it->size() > N)
        throw std::out_of_range("input too large");
    size_t i = 0;
    for (const auto& v : *it)
        field[i++] = v.get<double>();
}

}  // namespace

ScalarCurve::ScalarCurve()
{
    reset(true);
}

void ScalarCurve::reset(bool renderTable)
{
    numPoints = 1;
    for (int32_t i = 0; i < kMaxLastPoint; ++i) {
        xVals[static_cast<size_t>(i)] = i == 0 ? 0.0 : i == 1 ? 1.0 : 0.5;
        // Heights are stored upside down: y from 1 to 0 gives an output from 0 to 1.
        yVals[static_cast<size_t>(i)] = i == 0 ? 1.0 : i == 1 ? 0.0 : 0.5;
    }
    curveVals.fill(0.5);
    legato = true;
    // Without a render, both tables and the played legato switch keep the former shape.
    if (renderTable)
        render();
    changed_.exchange(1);
}

void ScalarCurve::render()
{
    // numPoints is a public field, so it is limited here before it serves as an index.
    const int32_t n = std::clamp(numPoints, 1, kMaxLastPoint);
    renderCurveToTable(table_.data(), kTableSize, xVals.data(), yVals.data(), curveVals.data(), n);
    published_.writeSlot() = table_;
    published_.publish();
    playedLegato_.store(legato, std::memory_order_relaxed);
}

void ScalarCurve::toJson(nlohmann::json& out) const
{
    static const ScalarCurve defaults;
    if (numPoints == defaults.numPoints && legato == defaults.legato && xVals == defaults.xVals &&
        yVals == defaults.yVals && curveVals == defaults.curveVals)
        return;
    // numPoints is the last index, so a curve ending at point 2 writes three values per array.
    const size_t count = static_cast<size_t>(std::clamp(numPoints + 1, 0, kPointCapacity));
    out["curveVals"] = std::vector<double>(curveVals.begin(), curveVals.begin() + count);
    out["xVals"] = std::vector<double>(xVals.begin(), xVals.begin() + count);
    out["yVals"] = std::vector<double>(yVals.begin(), yVals.begin() + count);
    out["numPoints"] = numPoints;
    out["legato"] = legato;
}

void ScalarCurve::fromJson(const nlohmann::json& in)
{
    // Whatever can throw works on these locals; the members are assigned only after the last read
    // has succeeded.
    auto x = xVals, y = yVals, bends = curveVals;
    int32_t points = 1;
    bool isLegato = true;
    if (in.is_object()) {
        // Read into copies of the default so that a bad value leaves the current curve.
        std::array<double, kPointCapacity> dx = xVals, dy = yVals;
        for (int32_t i = 0; i < kMaxLastPoint; ++i) {
            dx[static_cast<size_t>(i)] = i == 0 ? 0.0 : i == 1 ? 1.0 : 0.5;
            dy[static_cast<size_t>(i)] = i == 0 ? 1.0 : i == 1 ? 0.0 : 0.5;
        }
        x = dx;
        y = dy;
        bends.fill(0.5);
        readValues(in, "xVals", x);
        readValues(in, "yVals", y);
        readValues(in, "curveVals", bends);
        points = std::clamp(in.value("numPoints", 1), 1, kMaxLastPoint);
        isLegato = in.value("legato", true);
    } else {
        reset(true);
        return;
    }
    xVals = x;
    yVals = y;
    curveVals = bends;
    numPoints = points;
    legato = isLegato;
    render();
    changed_.exchange(1);
}

std::array<uint8_t, ScalarCurve::kRecordSize> ScalarCurve::toBytes() const
{
    std::array<uint8_t, kRecordSize> out{};
    std::memcpy(out.data() + kTableOffset, table_.data(), sizeof table_);
    std::memcpy(out.data() + kXOffset, xVals.data(), sizeof xVals);
    std::memcpy(out.data() + kYOffset, yVals.data(), sizeof yVals);
    std::memcpy(out.data() + kBendOffset, curveVals.data(), sizeof curveVals);
    std::memcpy(out.data() + kCountOffset, &numPoints, sizeof numPoints);
    out[kLegatoOffset] = legato ? 1 : 0;
    // Reads the flag without clearing it, unlike takeChanged().
    out[kChangedOffset] = changed_.load();
    return out;
}

bool ScalarCurve::fromBytes(std::span<const uint8_t> bytes)
{
    if (bytes.size() != kRecordSize)
        return false;
    std::memcpy(xVals.data(), bytes.data() + kXOffset, sizeof xVals);
    std::memcpy(yVals.data(), bytes.data() + kYOffset, sizeof yVals);
    std::memcpy(curveVals.data(), bytes.data() + kBendOffset, sizeof curveVals);
    std::memcpy(&numPoints, bytes.data() + kCountOffset, sizeof numPoints);
    numPoints = std::clamp(numPoints, 1, kMaxLastPoint);
    legato = bytes[kLegatoOffset] != 0;
    // Takes over the record's flag instead of raising it, so a record with 0 here clears a pending
    // change.
    changed_.store(bytes[kChangedOffset]);
    // The table always follows the points, whatever the record carried.
    render();
    return true;
}

double ScalarCurve::valueAt(double t) const
{
    const Table& table = published_.readSlot();
    // For t = 0.5 the position is 63.5, halfway between entries 63 and 64. NaN has to be caught
    // first, since clamp lets it through and its conversion to an index is undefined.
    const double position = (std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0)) * (kTableSize - 1);
    const auto i = static_cast<size_t>(position);
    // At t = 1 there is no entry 128 to interpolate towards.
    if (i >= kTableSize - 1)
        return table[kTableSize - 1];
    const double f = position - static_cast<double>(i);
    return table[i] + f * (table[i + 1] - table[i]);
}
