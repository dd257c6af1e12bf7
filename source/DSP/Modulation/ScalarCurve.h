// A small editable response curve of at most 17 points, rendered into 128 output values: the
// processor's velocity and note curves. The rendered table reaches the audio thread whole.
#pragma once

#include "source/DSP/Realtime/TripleBuffer.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include <nlohmann/json_fwd.hpp>

class ScalarCurve
{
public:
    static constexpr int32_t kTableSize = 128;
    static constexpr int32_t kPointCapacity = 17;
    static constexpr int32_t kMaxLastPoint = kPointCapacity - 1;
    static constexpr size_t kRecordSize = 1440;  // the "CurveData" message payload

    using Table = std::array<double, kTableSize>;

    // The straight line from 0 to 1, rendered; raises the changed flag.
    ScalarCurve();
    ScalarCurve(const ScalarCurve&) = delete;
    ScalarCurve& operator=(const ScalarCurve&) = delete;

    // The default shape; renders the table when asked; raises the changed flag.
    void reset(bool render = true);
    // Renders the table from the points and hands it to the audio thread.
    void render();

    // {} left untouched for the default shape.
    void toJson(nlohmann::json& out) const;
    // A non-object value gives the default curve. Throws std::out_of_range("input too large")
    // for more than 17 values and the JSON type errors; the curve keeps its shape then.
    void fromJson(const nlohmann::json& in);

    // The record as its 1440 payload bytes, little-endian.
    std::array<uint8_t, kRecordSize> toBytes() const;
    // Takes a record of exactly 1440 bytes and renders the table from its points; answers false
    // (and changes nothing) for any other size.
    bool fromBytes(std::span<const uint8_t> bytes);

    // Audio thread: takes a newly rendered table, then reads the current one at t (0..1) with
    // linear interpolation.
    void takeNewestTable() { published_.takeNewest(); }
    double valueAt(double t) const;
    // Audio thread: the table taken last.
    const Table& playedTable() const { return published_.readSlot(); }
    const Table& table() const { return table_; }

    bool takeChanged() { return changed_.exchange(0) != 0; }
    // Message thread, after an edit: also hands the legato switch to the audio thread.
    void markChanged()
    {
        playedLegato_.store(legato, std::memory_order_relaxed);
        changed_.store(1);
    }
    // Audio thread: the legato switch as last rendered or marked changed.
    bool playedLegato() const { return playedLegato_.load(std::memory_order_relaxed); }

    std::array<double, kPointCapacity> xVals{};
    std::array<double, kPointCapacity> yVals{};      // display heights: the output is 1 - y
    std::array<double, kPointCapacity> curveVals{};  // 0.5 is a straight segment
    int32_t numPoints = 1;                           // index of the last point, 1..16
    bool legato = true;

private:
    Table table_{};  // the message thread's copy
    std::atomic<uint8_t> changed_{0};
    std::atomic<bool> playedLegato_{true};
    TripleBuffer<Table> published_;
};
