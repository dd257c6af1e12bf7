/*
 * Holds the shapes an LFO plays: curves as points with x, height and bend over one cycle, and
 * paths as points in the unit square joined by lines or arcs. Curve points come from fixed
 * presets, a traced waveform, MIDI notes, JSON or raw bytes, and go out again as JSON or as pitch
 * bend events in a MIDI file. Playback reads a separate LFOPlaybackCurve, whose segment is found
 * from a hint the caller keeps between calls. A curve's numPoints is the index of its last point,
 * while a path's is its true count, so loops and limits differ by one between the two. Stored
 * curve heights run upside down: playback returns 1 minus the height.
 */
#include "source/DSP/Modulation/LFOCurveData.h"

#include "source/Core/Files/Files.h"
#include "source/Core/Math/CurveShapeTable.h"
#include "source/DSP/Tables/CurveTable.h"
#include "source/Modules/Clips/MidiFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

// Three arrays of 480 doubles take 11520 bytes, and the remaining small fields with their padding
// bring each struct to 11528. A changed field or array length stops the build here.
static_assert(sizeof(LFOCurveData) == 11528);
static_assert(sizeof(LFOPathData) == 11528);

namespace {

constexpr double kPi = 3.14159265358979323846;
// Limits that keep traced bends strictly inside 0 to 1; fromWaveform also uses the low one in
// place of a NaN bend.
constexpr double kBendLow = 0.000000000001;
constexpr double kBendHigh = 0.999999999998;

// Reads "key" as an array of at most 480 numbers into the first entries of `field`.
void readNumbers(const nlohmann::json& in, const char* key, double* field)
{
    const auto it = in.find(key);
    if (it == in.end())
        return;
    if (!it->is_array())
        throw nlohmann::json::type_error::create(302, std::string("\"") + key + "\" is not an array", &*it);
    // The size is checked before the first write, so a longer array can't run past the field.
    if (it->size() > static_cast<size_t>(kMaxCurvePoints))
        throw std::out_of_range("input too large");
    // A shorter array fills only the front of the field; the rest keeps the defaults the caller
    // set beforehand. An entry that isn't a number throws with the earlier ones already stored,
    // which is why callers read into a copy.
    size_t i = 0;
    for (const auto& v : *it)
        field[i++] = v.get<double>();
}

void writeNumbers(nlohmann::json& out, const char* key, const double* field, int32_t count)
{
    // The lower limit of 0 keeps a negative count from forming a reversed range.
    out[key] = std::vector<double>(field, field + std::max(count, 0));
}

double clamp01(double v)
{
    // NaN needs its own test because std::clamp would hand it back unchanged.
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

// The curvature table's value for bend c at fraction f.
double shapedFraction(double c, double f)
{
    // Rows run against the bend: bend 1 reads row 0, bend 0 row 255, and 0.5 gives 128. Columns
    // round the fraction over 2048 entries, so 0.5 lands on 1024.
    const int row = std::clamp(static_cast<int>(std::floor((1.0 - c) * 255.0 + 0.5)), 0, 255);
    const int column = std::clamp(static_cast<int>(f * 2047.0 + 0.5), 0, 2047);
    return CurveShapeTable::instance().valueDouble(row, column);
}

}  // namespace

// Starts as one straight segment from (0, 1) to (1, 0), which plays as a rise from 0 to 1. The
// loop includes index kMaxCurvePoints, since lastPoint may be that large when the curve is read.
LFOPlaybackCurve::LFOPlaybackCurve()
{
    for (int32_t i = 0; i <= kMaxCurvePoints; ++i) {
        x[i] = i == 0 ? 0.0 : 1.0;
        y[i] = i == 1 ? 0.0 : 1.0;
        bend[i] = 0.5;
    }
}

// Every point at (1, 1) with a straight segment, the first at x = 0: the part of the triangle
// and linear shapes beyond their used points.
static void fillWithEndPoints(LFOCurveData& c)
{
    std::fill(std::begin(c.xVals), std::end(c.xVals), 1.0);
    std::fill(std::begin(c.yVals), std::end(c.yVals), 1.0);
    std::fill(std::begin(c.curveVals), std::end(c.curveVals), 0.5);
    c.xVals[0] = 0.0;
}

// Uses points 0 to 2: (0, 1), (0.5, 0) and the filled-in (1, 1). Played back, that rises from 0 to
// 1 and falls again. With keepLoopback the loopback point stays as it was.
void LFOCurveData::resetToTriangle(bool keepLoopback)
{
    numPoints = 2;
    fillWithEndPoints(*this);
    xVals[1] = 0.5;
    yVals[1] = 0.0;
    if (!keepLoopback)
        loopbackPointNum = kNoLoopbackPoint;
}

// Uses points (0, 1) and (1, 0), and leaves loopbackPointNum untouched.
void LFOCurveData::resetToLinear()
{
    numPoints = 1;
    fillWithEndPoints(*this);
    yVals[1] = 0.0;
}

// Heights and bends are set for the whole array but x only for the two points in use; later x
// values and the loopback point keep what they held.
void LFOCurveData::resetToConstant()
{
    numPoints = 1;
    xVals[0] = 0.0;
    xVals[1] = 1.0;
    for (int32_t i = 0; i < kMaxCurvePoints; ++i) {
        yVals[i] = 0.5;
        curveVals[i] = 0.5;
    }
}

bool LFOCurveData::differsFrom(const LFOCurveData& other) const
{
    if (numPoints != other.numPoints || loopbackPointNum != other.loopbackPointNum)
        return true;
    // Points 0 to numPoints are in use, hence the extra one. Leftovers beyond them don't count as
    // a difference.
    const int32_t count = std::min(numPoints + 1, kMaxCurvePoints);
    for (int32_t i = 0; i < count; ++i) {
        if (xVals[i] != other.xVals[i] || yVals[i] != other.yVals[i] || curveVals[i] != other.curveVals[i])
            return true;
    }
    return false;
}

void LFOCurveData::clampPointCount()
{
    // The last point's index must stay inside the arrays, so it ends at kMaxCurvePoints - 1.
    numPoints = std::clamp(numPoints, 0, kMaxCurvePoints - 1);
}

// Changes the curve itself, by limiting the first height and the point count before drawing; a
// const caller has to work on a copy, as writeMidiFile does.
void LFOCurveData::renderTable(float* table, int32_t entryCount)
{
    yVals[0] = clamp01(yVals[0]);
    clampPointCount();
    renderCurveToTable(table, entryCount, xVals, yVals, curveVals, numPoints);
}

// Traces 2048 samples into points by following each rising or falling run and placing a point
// where it ends. A run also ends at a jump beyond slopeLimit or where it crosses 0.5. If that
// takes too many points, the whole trace starts over with looser limits.
void LFOCurveData::fromWaveform(std::span<const float, 2048> heights)
{
    constexpr int32_t kCount = 2048;
    const float* p = heights.data();
    double slopeLimit = 0.1625;
    double tolerance = 0.0001;
    int32_t retries = 0;
    int32_t added = 0;
    int32_t cursor = 0;
    int32_t lastSample = 0;
    double reference = 0.0;

    for (bool retrace = true; retrace;) {
        retrace = false;
        loopbackPointNum = kClearedLoopbackPoint;
        xVals[0] = 0.0;
        yVals[0] = p[0];
        bool rising = p[0] <= p[1];
        cursor = 2;
        lastSample = 0;
        reference = p[0];
        added = 0;
        while (cursor < kCount) {
            bool flipped = false;
            while (cursor < kCount) {
                // The run ends once sample c goes against its direction by the tolerance, which
                // makes the sample before it the turning point. The later test compares d with a,
                // two samples apart, so slopeLimit applies to a two-sample step.
                const double a = p[cursor - 1];
                const double c = p[cursor];
                if (rising ? c < a - tolerance : c >= a + tolerance)
                    break;
                ++cursor;
                if (cursor == kCount)
                    break;
                const double d = p[cursor];
                if (std::fabs(d - a) > slopeLimit || (rising && d >= 0.5 && c < 0.5) ||
                    (!rising && d < 0.5 && c >= 0.5)) {
                    flipped = true;
                    break;
                }
            }
            if (cursor >= kCount)
                break;  // the tail belongs to the closing point
            const int32_t last = cursor - 1;
            // A turn within three samples of the last point is treated as ripple: the search moves
            // on one sample in the same direction. Jumps and crossings of 0.5 are exempt and
            // always get their point.
            if (last <= lastSample + 3 && !flipped) {
                cursor = last + 2;
                continue;
            }
            ++added;
            xVals[added] = last / 2048.0;
            yVals[added] = p[last];
            // The bend comes from how far the run has got at its middle sample. Going from 0 to 1
            // with 0.25 at the middle gives a ratio of 0.25 and a bend of 0.75; exactly half way
            // gives the straight 0.5. A NaN from equal heights is kept for the last loop to
            // replace.
            const int32_t middle = std::min(lastSample + (last - lastSample) / 2, kCount - 1);
            const double ratio = std::fabs(p[middle] - reference) / std::fabs(reference - p[last]);
            curveVals[added - 1] = 1.0 - (std::isnan(ratio) ? ratio : std::clamp(ratio, 0.0, 1.0));
            lastSample = last;
            reference = p[last];
            rising = !rising;
            // At most 477 traced points are accepted, which leaves room for the closing one at
            // index 478. After 63 retraces with looser limits the points found so far are kept and
            // the rest of the waveform is covered by the closing segment.
            if (added > 476) {
                if (++retries < 64) {
                    slopeLimit += 0.01625;
                    tolerance += 0.00004;
                    retrace = true;
                }
                break;
            }
        }
    }

    const int32_t closing = added + 1;
    xVals[closing] = xVals[added] > 0.99999999 ? xVals[added] + 0.5 : 0.99999999;
    const double tail = p[kCount - 1];
    // The range test also fails for NaN, so a bad last sample becomes 0.5.
    yVals[closing] = tail >= 0.0 && tail <= 1.0 ? tail : 0.5;
    const int32_t middle = std::min(lastSample + (cursor - lastSample) / 2, kCount - 1);
    const double lastBend = 1.0 - std::fabs(p[middle] - reference) / std::fabs(reference - tail);
    // A level last stretch gives 0/0 and is made straight. Other out-of-range results are left for
    // the limiting loop below.
    curveVals[added] = std::isnan(lastBend) ? 0.5 : lastBend;
    curveVals[closing] = 0.5;
    if (closing < 478) {
        xVals[closing + 1] = 1.0;
        yVals[closing + 1] = yVals[0];
    }
    for (int32_t i = 1; i <= closing; ++i)
        xVals[i] = std::max(xVals[i], xVals[i - 1]);
    for (double& bend : curveVals)
        bend = std::isnan(bend) ? kBendLow : std::clamp(bend, kBendLow, kBendHigh);
    numPoints = closing;
}

void LFOCurveData::flip(bool horizontal)
{
    // The limit keeps both loops inside the arrays whatever numPoints holds.
    const int32_t n = std::clamp(numPoints, 0, kMaxCurvePoints - 1);
    if (horizontal) {
        // The copy is needed because each point takes its value from the mirrored index, which the
        // loop may already have overwritten. With n = 4, a point 1 at x = 0.25 becomes point 3 at
        // 0.75.
        const LFOCurveData old = *this;
        for (int32_t i = 1; i <= n - 1; ++i) {
            xVals[i] = 1.0 - old.xVals[n - i];
            yVals[i] = old.yVals[n - i];
        }
        // Walking a segment backwards reverses its curvature, so the bends change order and are
        // also inverted: 0.75 becomes 0.25.
        for (int32_t j = 0; j <= n - 1; ++j)
            curveVals[j] = 1.0 - old.curveVals[n - 1 - j];
    } else {
        for (int32_t i = 0; i <= n - 1; ++i)
            yVals[i] = 1.0 - yVals[i];
    }
}

// Turns the first 16 note-ons of a single-track file into a step sequence, one sixteenth of the
// cycle each; their timing in the file is ignored. Every failure returns before the first point is
// written, so the curve is then unchanged and `error` holds the reason.
bool LFOCurveData::loadFromMidiFile(const std::string& path, std::string& error)
{
    std::ifstream in;
    openFileStreamUtf8(in, path, std::ios::binary);
    if (!in) {
        error = "File not found";
        return false;
    }
    MidiFile file;
    // The reader's messages go to a local stream that is dropped.
    std::ostringstream quiet;
    file.setDiagnostics(quiet);
    if (!file.readSmf(in)) {
        error = "Invalid MIDI file";
        return false;
    }
    if (file.trackCount() != 1) {
        error = "Invalid header - not a single-track MIDI file";
        return false;
    }
    int32_t notes[16];
    int32_t count = 0;
    const MidiFile::Track& track = file.track(0);
    for (size_t i = 0; i < track.size() && count < 16; ++i) {
        if (track[i].isNoteOn())
            notes[count++] = track[i].bytes[1];
    }
    if (count == 0) {
        error = "MIDI file does not contains any note on events";
        return false;
    }
    for (int32_t j = 0; j < count; ++j) {
        // Each note makes a flat pair of points, and neighbouring pairs share an x, which gives a
        // vertical step. Note 64 has height 0.5; higher notes have a lower stored height and so
        // play higher.
        const double height = 1.0 - notes[j] / 128.0;
        xVals[2 * j] = j / 16.0;
        yVals[2 * j] = height;
        xVals[2 * j + 1] = (j + 1) / 16.0;
        yVals[2 * j + 1] = height;
        curveVals[2 * j] = 0.5;
        curveVals[2 * j + 1] = 0.5;
    }
    // The closing point returns to the first height at x = 1. With fewer than 16 notes a straight
    // line leads there from the end of the last step: four notes end at 0.25. Sixteen notes use
    // index 32 at most.
    xVals[2 * count] = 1.0;
    yVals[2 * count] = yVals[0];
    curveVals[2 * count] = 0.5;
    numPoints = 2 * count;
    loopbackPointNum = 2 * count;
    return true;
}

// Writes the curve as pitch bend events, using a rendered table sampled once per tick. Returns
// false when the file can't be opened or written.
bool LFOCurveData::writeMidiFile(const std::string& path, double rate, bool triplet, bool dotted,
                                 bool freeRunning, double rateFactor) const
{
    constexpr int32_t kTableSize = 65536;
    constexpr int32_t kTicksPerBar = 3840;
    constexpr int32_t kMaxTicks = kTicksPerBar * 32;
    std::vector<float> table(kTableSize);
    LFOCurveData copy = *this;
    copy.renderTable(table.data(), kTableSize);

    double cycles;  // cycles per bar
    int32_t ticks;
    if (freeRunning) {
        // The fourth power of the rate times 5/3 gives cycles per bar, and the file holds one
        // cycle: rate 1 with factor 1 gives 1.667 cycles, or 2304 ticks. Rate 0 makes the length
        // infinite, which becomes the 32-bar maximum.
        cycles = rate * rate * rate * rate * rateFactor * 5.0 / 3.0;
        const double t = kTicksPerBar / cycles;
        ticks = std::isfinite(t) ? static_cast<int32_t>(std::clamp(t, 1.0, double(kMaxTicks))) : kMaxTicks;
    } else {
        // The rate picks one of 43 steps, in groups of three per doubling, from 1/32 cycle per bar
        // upwards. Step 0 thus lasts 32 bars, or 122880 ticks, and step 15 gives 2^5 / 32 = 1
        // cycle per bar. The remainder within a group selects the triplet or dotted variant.
        const int32_t g = static_cast<int32_t>(std::clamp(rate, 0.0, 1.0) * 42.0 + 0.5);
        cycles = std::ldexp(1.0, g / 3);
        if (g % 3 == 2)
            cycles *= triplet ? 1.5 : (dotted ? 1.3333333333 : 1.0);
        else if (g % 3 == 1 && dotted)
            cycles *= 1.3333333333;
        cycles *= 0.03125;
        // From step 15 on the file is one bar long, however many cycles that holds; slower steps
        // get exactly one cycle.
        ticks = g > 14 ? kTicksPerBar : static_cast<int32_t>(kTicksPerBar / cycles);
    }
    // Table entries per tick: 65536 entries over 3840 ticks is 17.066667 at one cycle per bar.
    const double step = cycles * static_cast<double>(17.066667f);

    std::ostringstream quiet;
    std::vector<uint8_t> events;
    int32_t eventTick = 0;
    auto emit = [&](int32_t tick, float u) {
        writeVariableLength(events, static_cast<uint32_t>(std::max(tick - eventTick, 0)), quiet);
        eventTick = tick;
        // Two scales put 0.5 on the bend centre 8192 and 1.0 on 16383, the highest 14-bit value; a
        // single factor of 16384 would overshoot at the top.
        int32_t d = u > 0.5f ? static_cast<int32_t>(u * 16382.0 + 1.0) : static_cast<int32_t>(u * 16384.0);
        d = std::clamp(d, 0, 16383);
        events.push_back(0xE0);
        // Pitch bend carries its low seven bits first.
        events.push_back(static_cast<uint8_t>(d & 0x7F));
        events.push_back(static_cast<uint8_t>((d >> 7) & 0x7F));
    };
    // -1 is outside the 0 to 1 range of heights, so tick 0 always writes its event.
    float last = -1.0f;
    int32_t lastTick = -1;
    for (int32_t i = 0; i < ticks; ++i) {
        // The modulo wraps the position into the table again when the bar holds several cycles.
        const auto index = static_cast<int64_t>(std::ceil(i * step)) % kTableSize;
        const float u = table[static_cast<size_t>(index)];
        if (u == last)
            continue;
        // A held value is repeated one tick before the change so that players glide nowhere.
        if (lastTick >= 0 && i - lastTick > 1)
            emit(i - 1, last);
        emit(i, u);
        last = u;
        lastTick = i;
    }
    // The end-of-track event, zero ticks after the last bend. It has to be in before the length is
    // taken for the track header.
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const auto length = static_cast<uint32_t>(events.size());
    // Header for format 0 with one track and 0x03C0 = 960 ticks per quarter, matching 3840 per
    // four-quarter bar. The track length is stored highest byte first.
    const uint8_t header[] = {'M',
                              'T',
                              'h',
                              'd',
                              0,
                              0,
                              0,
                              6,
                              0,
                              1,
                              0,
                              1,
                              0x03,
                              0xC0,
                              'M',
                              'T',
                              'r',
                              'k',
                              static_cast<uint8_t>(length >> 24),
                              static_cast<uint8_t>(length >> 16),
                              static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(length)};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(events.data()), static_cast<std::streamsize>(events.size()));
    // Flushing first lets a write error that shows up only then reach the result.
    return static_cast<bool>(out.flush());
}

namespace {

// Whether segment a (from point a - 1 to point a) holds x: the first point from 1 upward whose x
// reaches x.
inline bool segmentHolds(const LFOPlaybackCurve& curve, int32_t a, double x)
{
    // Segment 1 has no lower bound, so it also takes an x before the first point. Where points
    // share an x, the first of them wins, so a zero-width segment after segment 1 is passed over.
    return curve.x[a] >= x && (a == 1 || curve.x[a - 1] < x);
}

// The segment of x from the one found last (1..last): x rises, so the kept segment or the one
// after it is the answer while the phase moves on, and a binary search otherwise.
inline int32_t segmentOf(const LFOPlaybackCurve& curve, int32_t last, int32_t a, double x)
{
    if (segmentHolds(curve, a, x))
        return a;
    if (a < last && segmentHolds(curve, a + 1, x))
        return a + 1;
    // The hint affects only speed, not the answer, as long as the points' x never decreases. For
    // an x past the last point the search ends one beyond it, and the minimum brings it back to
    // the last segment.
    const double* found = std::lower_bound(curve.x + 1, curve.x + last + 1, x);
    return std::min(static_cast<int32_t>(found - curve.x), last);
}

}  // namespace

// Gives the same results as calling valueAt for each phase, but looks up a segment once per run of
// phases inside it. Any change to the arithmetic has to be made in both.
void LFOCurveData::valuesAt(const LFOPlaybackCurve& curve, const double* xs, int32_t count, float* out,
                            int32_t& hint)
{
    const int32_t last = std::clamp(curve.lastPoint, 1, kMaxCurvePoints);
    int32_t a = std::clamp(hint, 1, last);
    for (int32_t s = 0; s < count;) {
        a = segmentOf(curve, last, a, xs[s]);
        // The segment's terms as valueAt computes them, then every phase it holds in a row.
        const double x0 = curve.x[a - 1];
        // The tiny addend matters when the first two points both lie at 0: phase 0 then gives 0 /
        // 1.18e-38 = 0 instead of 0/0. At ordinary positions it vanishes in rounding.
        const double width = curve.x[a] + 1.1754943508222875e-38 - x0;
        const double y0 = curve.y[a - 1];
        const double rise = curve.y[a] - y0;
        const double c = curve.bend[a - 1];
        const double top = curve.x[a];
        // Mirrors segmentHolds, where segment 1 is open downwards.
        const double below = a == 1 ? -std::numeric_limits<double>::infinity() : x0;
        const auto value = [&](double x) {
            double f = (x - x0) / width;
            if (f > 1.0)
                f -= std::floor(f);
            const double v = c == 0.5 ? y0 + rise * f : y0 + rise * shapedFraction(c, f);
            return static_cast<float>(1.0 - clamp01(v));
        };
        // The first phase is evaluated without a range test, so the loop moves on even when the
        // phase lies past the last point and the inner loop would refuse it.
        out[s] = value(xs[s]);
        for (++s; s < count && xs[s] <= top && xs[s] > below; ++s)
            out[s] = value(xs[s]);
    }
    hint = a;
}

// For a line from (0, 1) to (1, 0), phase 0.25 gives a height of 0.75 and returns 0.25. The hint
// may hold any number, since it is limited before use, and comes back as the segment found.
float LFOCurveData::valueAt(const LFOPlaybackCurve& curve, double x, int32_t& hint)
{
    const int32_t last = std::clamp(curve.lastPoint, 1, kMaxCurvePoints);
    const int32_t a = segmentOf(curve, last, std::clamp(hint, 1, last), x);
    hint = a;
    const double x0 = curve.x[a - 1];
    double f = (x - x0) / (curve.x[a] + 1.1754943508222875e-38 - x0);
    // Only a phase past the last point gets here; it wraps within the last segment, so 1.25 reads
    // as 0.25.
    if (f > 1.0)
        f -= std::floor(f);
    const double y0 = curve.y[a - 1];
    const double y1 = curve.y[a];
    const double c = curve.bend[a - 1];
    // A straight segment skips the table, so its fraction isn't rounded to one of 2048 columns.
    const double v = c == 0.5 ? y0 + (y1 - y0) * f : y0 + (y1 - y0) * shapedFraction(c, f);
    return static_cast<float>(1.0 - clamp01(v));
}

void curveToJson(const LFOCurveData& curve, nlohmann::json& out, bool linearDefault)
{
    static const LFOCurveData triangle;
    static const LFOCurveData linear = [] {
        LFOCurveData c;
        c.resetToLinear();
        return c;
    }();
    // A curve equal to the default is stored as an empty object. The reader must pass the same
    // linearDefault, or the missing keys would bring back the other shape.
    if (!curve.differsFrom(linearDefault ? linear : triangle)) {
        out = nlohmann::json::object();
        return;
    }
    out = nlohmann::json::object();
    const int32_t count = std::min(curve.numPoints + 1, kMaxCurvePoints);
    writeNumbers(out, "curveVals", curve.curveVals, count);
    writeNumbers(out, "xVals", curve.xVals, count);
    writeNumbers(out, "yVals", curve.yVals, count);
    out["numPoints"] = curve.numPoints;
    if (curve.loopbackPointNum != kNoLoopbackPoint)
        out["loopbackPointNum"] = curve.loopbackPointNum;
}

bool curveFromJson(LFOCurveData& curve, const nlohmann::json& in, bool linearDefault, bool keepLoopback)
{
    // All reading goes into a copy, so an exception from a bad entry leaves `curve` as it was.
    // Input that isn't an object still sets the default shape, but returns false.
    LFOCurveData read = curve;
    if (linearDefault)
        read.resetToLinear();
    else
        read.resetToTriangle(keepLoopback);
    if (!in.is_object()) {
        curve = read;
        return false;
    }
    readNumbers(in, "xVals", read.xVals);
    readNumbers(in, "yVals", read.yVals);
    readNumbers(in, "curveVals", read.curveVals);
    if (const auto it = in.find("numPoints"); it != in.end())
        read.numPoints = it->get<int32_t>();
    // A missing key means no loopback point, matching what curveToJson leaves out. With
    // linearDefault or keepLoopback the key is ignored.
    if (!linearDefault && !keepLoopback) {
        const auto it = in.find("loopbackPointNum");
        read.loopbackPointNum = it == in.end() ? kNoLoopbackPoint : it->get<int32_t>();
        if (read.loopbackPointNum > kNoLoopbackPoint || read.loopbackPointNum < 0)
            read.loopbackPointNum = kClearedLoopbackPoint;
    }
    for (int32_t i = 0; i < kMaxCurvePoints; ++i) {
        double& bend = read.curveVals[i];
        // Written as a negated range test so that NaN is caught too. A bad bend becomes straight
        // rather than being moved to the nearest limit.
        if (!(bend >= 0.0 && bend <= 1.0))
            bend = 0.5;
        double& x = read.xVals[i];
        // For linear-default curves an x outside the range goes to 0, so 1.5 becomes 0 here but 1
        // otherwise.
        if (linearDefault && !(x >= 0.0 && x <= 1.0))
            x = 0.0;
        x = clamp01(x);
        read.yVals[i] = clamp01(read.yVals[i]);
    }
    read.xVals[0] = 0.0;
    // Makes x non-decreasing by raising any point that lies before its predecessor: 0, 0.6, 0.4,
    // 0.8 becomes 0, 0.6, 0.6, 0.8.
    for (int32_t i = 1; i < kMaxCurvePoints; ++i)
        read.xVals[i] = std::max(read.xVals[i], read.xVals[i - 1]);
    // Must come before clampPointCount, which would turn a count that is too large into 479
    // instead of 1.
    if (read.numPoints > kMaxCurvePoints - 1)
        read.numPoints = 1;
    read.clampPointCount();
    curve = read;
    return true;
}

// Copies whole doubles in the machine's byte order and drops a partial one at the end: 20 bytes
// give two values. Fewer than 8 bytes change nothing. The destination needs room for 480 values,
// the most that pass the size check.
void curveFromBytes(std::span<const uint8_t> bytes, double* destination)
{
    if (bytes.size() >= sizeof(double) * kMaxCurvePoints + 8)
        throw std::out_of_range("input too large");
    if (bytes.size() < sizeof(double))
        return;
    std::memcpy(destination, bytes.data(), bytes.size() / sizeof(double) * sizeof(double));
}

LFOPathData::LFOPathData() : numPoints(1), isOpen(false)
{
    std::fill(std::begin(xVals), std::end(xVals), 0.0);
    std::fill(std::begin(yVals), std::end(yVals), 0.0);
    std::fill(std::begin(curveVals), std::end(curveVals), 0.5);
}

// Leaves isOpen alone, and puts the single point in the middle, unlike the constructor, which
// leaves it at (0, 0).
void LFOPathData::reset()
{
    std::fill(std::begin(xVals), std::end(xVals), 0.0);
    std::fill(std::begin(yVals), std::end(yVals), 0.0);
    std::fill(std::begin(curveVals), std::end(curveVals), 0.5);
    xVals[0] = 0.5;
    yVals[0] = 0.5;
    numPoints = 1;
}

bool LFOPathData::differsFrom(const LFOPathData& other) const
{
    if (numPoints != other.numPoints || isOpen != other.isOpen)
        return true;
    const int32_t count = std::clamp(numPoints, 0, kMaxCurvePoints);
    for (int32_t i = 0; i < count; ++i) {
        if (xVals[i] != other.xVals[i] || yVals[i] != other.yVals[i] || curveVals[i] != other.curveVals[i])
            return true;
    }
    return false;
}

void LFOPathData::clampPointCount()
{
    numPoints = std::clamp(numPoints, 1, kMaxCurvePoints);
}

void LFOPathData::toJson(nlohmann::json& out) const
{
    out = nlohmann::json::object();
    // Only a single, closed, straight point in the middle is stored as an empty object, which
    // fromJson reads back as the same path.
    if (numPoints == 1 && !isOpen && xVals[0] == 0.5 && yVals[0] == 0.5 && curveVals[0] == 0.5)
        return;
    const int32_t count = std::clamp(numPoints, 1, kMaxCurvePoints);
    out["numPoints"] = numPoints;
    out["isOpen"] = isOpen;
    writeNumbers(out, "xVals", xVals, count);
    writeNumbers(out, "yVals", yVals, count);
    writeNumbers(out, "curveVals", curveVals, count);
}

bool LFOPathData::fromJson(const nlohmann::json& in)
{
    // Reading into a copy keeps the path intact if an entry throws. Null input resets the points
    // but keeps the present isOpen, while an object without that key closes the path.
    LFOPathData read = *this;
    read.reset();
    if (!in.is_null()) {
        read.numPoints = in.value("numPoints", 1);
        read.isOpen = in.value("isOpen", false);
        readNumbers(in, "xVals", read.xVals);
        readNumbers(in, "yVals", read.yVals);
        readNumbers(in, "curveVals", read.curveVals);
        read.clampPointCount();
    }
    *this = read;
    return true;
}

// Splits the segment nearest to (x, y) and returns the new point's index. An empty or full path is
// left alone and its point count returned, which is not the index of an existing point.
int32_t LFOPathData::insertPoint(double x, double y)
{
    const int32_t n = numPoints;
    if (n <= 0 || n >= kMaxCurvePoints)
        return n;
    // A closed path has one more segment, from the last point back to the first; splitting that
    // one appends the new point at the end.
    const int32_t segments = isOpen ? n - 1 : n;
    double best = 1000.0;
    int32_t s = 0;
    for (int32_t i = 0; i < segments; ++i) {
        const double d = pathSegmentDistance(*this, i, x, y);
        if (d < best) {
            best = d;
            s = i;
        }
    }
    const double oldBend = curveVals[s];
    // Shifts from the top down so that no point is overwritten before it has been moved.
    for (int32_t i = n; i > s + 1; --i) {
        xVals[i] = xVals[i - 1];
        yVals[i] = yVals[i - 1];
        curveVals[i] = curveVals[i - 1];
    }
    numPoints = n + 1;
    xVals[s + 1] = x;
    yVals[s + 1] = y;
    double bend = 0.5;
    if (numPoints >= 3) {
        // Both halves get a flatter bend than the whole: the signed curvature is cubed, so 0.75
        // gives 0.5, then 0.125, and a bend of 0.5625. Its side is kept. A path that had one point
        // gets a straight segment.
        const double v = 2.0 * oldBend - 1.0;
        bend = v * v * v / 2.0 + 0.5;
    }
    curveVals[s] = bend;
    curveVals[s + 1] = bend;
    return s + 1;
}

// Each segment takes an equal share of t whatever its length: in a closed path of four points, t =
// 0.625 gives 2.5, half way along segment 2. A NaN t returns the first point, as does t = 1 on a
// closed path.
void LFOPathData::pointAt(const LFOPathData& path, double t, float& x, float& y)
{
    const int32_t n = std::clamp(path.numPoints, 1, kMaxCurvePoints);
    if (!(t > 0.0) || (t >= 1.0 && !path.isOpen) || n < 2) {
        x = static_cast<float>(path.xVals[0]);
        y = static_cast<float>(path.yVals[0]);
        return;
    }
    const int32_t segments = n - (path.isOpen ? 1 : 0);
    const double p = segments * std::min(t, 1.0);
    // An open path at t = 1 lands on its last point with fraction 0, so the wrapped neighbour in
    // `j` has no effect.
    const int32_t i = std::min(static_cast<int32_t>(p), n - 1);
    const double f = p - i;
    const int32_t j = (i + 1) % n;
    const double x0 = path.xVals[i];
    const double y0 = path.yVals[i];
    const double dx = path.xVals[j] - x0;
    const double dy = path.yVals[j] - y0;
    const double c = path.curveVals[i];
    if (c == 0.5) {
        x = static_cast<float>(x0 + dx * f);
        y = static_cast<float>(y0 + dy * f);
        return;
    }
    // The bend sets the arc's angle: 0.75 is a quarter circle, 1 and 0 are half circles on
    // opposite sides. 0.5 would be angle 0 and divide by a zero sine, so it has to be handled
    // above.
    const double theta = 2.0 * kPi * c - kPi;
    const double s = std::sin(theta * 0.5);
    const double k = std::cos(theta * 0.5);
    // In chord lengths, `u` is the signed radius and `v` places the centre across the chord. For
    // bend 0.75 they are 0.707 and -0.5, so the arc's middle stands 0.207 chord lengths off the
    // line.
    const double u = 0.5 / s;
    const double v = -0.5 * k / s;
    const double phi = (f - 0.5) * theta;
    const double sp = std::sin(phi);
    const double cp = std::cos(phi);
    // Arcs can bulge out of the unit square; the part outside is flattened onto its edge.
    x = static_cast<float>(clamp01(x0 + 0.5 * dx - v * dy + u * (dx * sp - dy * cp)));
    y = static_cast<float>(clamp01(y0 + 0.5 * dy + v * dx + u * (dy * sp + dx * cp)));
}

// Adds the offset to the base path's value rather than to the live one, so repeated calls don't
// accumulate. Kinds other than 0, 1 and 2 do nothing.
void LFOPathData::setPoint(LFOPathData& live, int32_t n, const LFOPathData& base, int32_t kind, float offset)
{
    if (n < 0 || n >= kMaxCurvePoints)
        return;
    const double* from = kind == 0   ? base.xVals
                         : kind == 1 ? base.yVals
                         : kind == 2 ? base.curveVals
                                     : nullptr;
    double* to = kind == 0 ? live.xVals : kind == 1 ? live.yVals : kind == 2 ? live.curveVals : nullptr;
    if (to != nullptr)
        to[n] = std::clamp(from[n] + static_cast<double>(offset), 0.0, 1.0);
}

// Returns the squared distance, which is enough for insertPoint's comparison. The end index wraps,
// so the last segment leads back to point 0.
double pathSegmentDistance(const LFOPathData& path, int32_t segment, double qx, double qy)
{
    const int32_t n = std::clamp(path.numPoints, 1, kMaxCurvePoints);
    const int32_t s = std::clamp(segment, 0, n - 1);
    const int32_t e = (s + 1) % n;
    const double x0 = path.xVals[s], y0 = path.yVals[s];
    const double x1 = path.xVals[e], y1 = path.yVals[e];
    const double dx = x1 - x0, dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    auto squared = [](double ax, double ay, double bx, double by) {
        return (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
    };
    const double toEnds = std::min(squared(qx, qy, x0, y0), squared(qx, qy, x1, y1));
    // Coinciding ends have no direction, and the divisions by length2 below would fail.
    if (length2 == 0.0)
        return toEnds;
    const double c = path.curveVals[s];
    if (c == 0.5) {
        const double before = (x1 - qx) * dx + (y1 - qy) * dy;
        const double after = (qx - x0) * dx + (qy - y0) * dy;
        // The two projections add up to length2, so they can't both be negative, and equal signs
        // mean the foot of the perpendicular lies on the segment. From (0, 0) to (1, 0), the point
        // (0.5, 0.2) gives 0.04, while (1.5, 0) falls back to the end at 0.25.
        if (before == 0.0 || after == 0.0 || (before > 0.0) == (after > 0.0)) {
            const double cross = (x0 - qx) * dy - (y0 - qy) * dx;
            return cross * cross / length2;
        }
        return toEnds;
    }
    // Arc coordinates in chord units: u along the chord from its middle, v across it (towards
    // (-dy, dx)) from the circle's centre.
    const double offset = 0.5 * std::tan(c * kPi);
    const double u = ((qx - x0) * dx + (qy - y0) * dy) / length2 - 0.5;
    const double v = (-(qx - x0) * dy + (qy - y0) * dx) / length2 - offset;
    const double rho2 = u * u + v * v;
    const double side = c >= 0.5 ? 1.0 : -1.0;
    const double sine = std::sin(c * kPi);
    // Accepts points inside the wedge spanned by the arc, where the nearest arc point lies on the
    // ray from the centre. The sine is the cosine of half the arc's angle: 45 degrees for bend
    // 0.75. The centre itself is excluded, as it has no ray and would make `distance` zero.
    if (rho2 != 0.0 && side * v > 0.0 && v * v > sine * sine * rho2) {
        const double cx = x0 + 0.5 * dx - offset * dy;
        const double cy = y0 + 0.5 * dy + offset * dx;
        const double radius = 0.5 * std::sqrt(length2) / std::fabs(std::cos(c * kPi));
        const double distance = std::sqrt(squared(qx, qy, cx, cy));
        // Limited to the unit square as in pointAt, so the distance refers to the flattened arc.
        const double px = clamp01(cx + radius * (qx - cx) / distance);
        const double py = clamp01(cy + radius * (qy - cy) / distance);
        return squared(qx, qy, px, py);
    }
    return toEnds;
}
