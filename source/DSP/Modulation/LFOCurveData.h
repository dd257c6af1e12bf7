// Editable point shapes of the modulation system: the one-dimensional curve of an LFO, a mod
// slot or the shaper, and the two-dimensional path of an LFO in path mode. Both are flat records
// of fixed size, copied by value on the audio thread; only the JSON, byte, MIDI and table
// functions allocate.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <nlohmann/json_fwd.hpp>

inline constexpr int32_t kMaxCurvePoints = 480;
inline constexpr int32_t kNoLoopbackPoint = 480;
inline constexpr int32_t kClearedLoopbackPoint = 481;

// The copy of a curve that the audio thread reads: the edited points plus a closing point at
// x = 1 with the first point's height. `lastPoint` is the closing point's index.
struct LFOPlaybackCurve
{
    double x[kMaxCurvePoints + 1];
    double y[kMaxCurvePoints + 1];
    double bend[kMaxCurvePoints + 1];
    int32_t lastPoint = 1;

    // x = 0, 1, 1, ...; y = 1, 0, 1, 1, ...; every bend straight.
    LFOPlaybackCurve();
};

// Heights are display heights: 0 is the top, the value a point stands for is 1 - y. Bends shape
// the segment that starts at each point; 0.5 is straight.
struct LFOCurveData
{
    double xVals[kMaxCurvePoints];
    double yVals[kMaxCurvePoints];
    double curveVals[kMaxCurvePoints];
    int32_t numPoints;         // index of the last point, 0..479
    int32_t loopbackPointNum;  // where an envelope-mode LFO loops; 480 or 481 mean none

    // The triangle without a loopback point.
    LFOCurveData() { resetToTriangle(false); }

    void resetToTriangle(bool keepLoopback);
    void resetToLinear();
    void resetToConstant();
    bool differsFrom(const LFOCurveData& other) const;
    // Brings numPoints into 0..479 (values from outside).
    void clampPointCount();

    // Renders the points into `entryCount` output values 0..1 (clamps the first height and a
    // negative point count in the curve itself).
    void renderTable(float* table, int32_t entryCount);
    // Replaces the curve by points traced from 2048 display heights.
    void fromWaveform(std::span<const float, 2048> heights);
    void flip(bool horizontal);
    // A step curve from the first 16 note-ons of a single-track MIDI file. On failure `error`
    // holds the reason and the curve is unchanged.
    bool loadFromMidiFile(const std::string& path, std::string& error);
    // One cycle (at least one bar) of the curve as pitch bends at 960 ticks a beat.
    bool writeMidiFile(const std::string& path, double rate, bool triplet, bool dotted, bool freeRunning,
                       double rateFactor) const;

    // The value (1 - height, 0..1) of a playback curve at phase x. `hint` is the segment found
    // last time (any value works; the search result is the same).
    static float valueAt(const LFOPlaybackCurve& curve, double x, int32_t& hint);
    static float valueAt(const LFOPlaybackCurve& curve, double x)
    {
        int32_t hint = 1;
        return valueAt(curve, x, hint);
    }
    // valueAt for each of count phases in turn, the same floats, walking the segments along.
    static void valuesAt(const LFOPlaybackCurve& curve, const double* xs, int32_t count, float* out,
                         int32_t& hint);
};

// JSON form: {} for the default shape (linear or, without the flag, the triangle); otherwise
// "curveVals", "xVals", "yVals", "numPoints" and "loopbackPointNum" when there is one.
void curveToJson(const LFOCurveData& curve, nlohmann::json& out, bool linearDefault);
// Reads a curve; a value that is not an object gives the default and false. Throws
// std::out_of_range("input too large") for more than 480 values and the JSON type errors; the
// curve keeps its previous shape when anything throws.
bool curveFromJson(LFOCurveData& curve, const nlohmann::json& in, bool linearDefault, bool keepLoopback);
// Copies raw little-endian doubles into `destination` (room for 480); throws
// std::out_of_range("input too large") from 3848 bytes up; fewer than 8 bytes copy nothing.
void curveFromBytes(std::span<const uint8_t> bytes, double* destination);

// A two-dimensional path of 1..480 points; a closed path also runs from the last point back to
// the first. A bend of 0.5 is a straight segment, others are circular arcs.
struct LFOPathData
{
    double xVals[kMaxCurvePoints];
    double yVals[kMaxCurvePoints];
    double curveVals[kMaxCurvePoints];
    int32_t numPoints;  // 1..480
    bool isOpen;

    // One point at the origin, closed.
    LFOPathData();
    // One point at (0.5, 0.5); keeps isOpen.
    void reset();
    bool differsFrom(const LFOPathData& other) const;
    void clampPointCount();

    // {} for the reset path.
    void toJson(nlohmann::json& out) const;
    // Null gives the reset path. Throws as curveFromJson; the path keeps its shape then.
    bool fromJson(const nlohmann::json& in);
    // Inserts (x, y) into the nearest segment; answers the new point's index, or the unchanged
    // count for an empty or full path.
    int32_t insertPoint(double x, double y);

    // The point at position t (0..1) along the path.
    static void pointAt(const LFOPathData& path, double t, float& x, float& y);
    // live[kind][n] = base[kind][n] + offset clamped to 0..1; kind 0 x, 1 y, 2 bend.
    static void setPoint(LFOPathData& live, int32_t n, const LFOPathData& base, int32_t kind, float offset);
};

// Squared distance from (x, y) to segment s of a path.
double pathSegmentDistance(const LFOPathData& path, int32_t segment, double x, double y);
