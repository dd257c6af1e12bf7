// Feeds arbitrary bytes to every reader of point curves: as JSON to the curve and path readers,
// as raw doubles and as a MIDI file. Whatever they accept must leave a curve that evaluates and
// renders inside its arrays.

#include "source/DSP/Modulation/LFOCurveData.h"

#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

void exercise(LFOCurveData& curve)
{
    std::vector<float> table(256);
    curve.renderTable(table.data(), 256);
    LFOPlaybackCurve playback;
    const int32_t n = curve.numPoints;
    for (int32_t i = 0; i < n; ++i) {
        playback.x[i] = curve.xVals[i];
        playback.y[i] = curve.yVals[i];
        playback.bend[i] = curve.curveVals[i];
    }
    playback.lastPoint = n < 1 ? 1 : n;
    for (double x = 0.0; x <= 1.0; x += 0.125)
        (void)LFOCurveData::valueAt(playback, x);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    for (bool linear : {false, true}) {
        LFOCurveData curve;
        try {
            curveFromJson(curve, json, linear, false);
        } catch (const std::exception&) {
        }
        exercise(curve);
    }
    LFOPathData path;
    try {
        path.fromJson(json);
    } catch (const std::exception&) {
    }
    float x = 0.0f, y = 0.0f;
    for (double t = 0.0; t <= 1.0; t += 0.125)
        LFOPathData::pointAt(path, t, x, y);
    (void)path.insertPoint(0.5, 0.5);

    std::vector<double> doubles(480);
    try {
        curveFromBytes(bytes, doubles.data());
    } catch (const std::exception&) {
    }

    static const std::string file = "/tmp/norva_curve_fuzz_" + std::to_string(::getpid()) + ".mid";
    if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    LFOCurveData fromMidi;
    std::string error;
    if (fromMidi.loadFromMidiFile(file, error))
        exercise(fromMidi);
    return 0;
}
