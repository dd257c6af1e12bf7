// The settings and edited shape of one of the ten LFOs, read by the per-voice LFOs.
#pragma once

#include "source/Core/State/VellModule.h"
#include "source/DSP/Modulation/LFOCurveData.h"
#include "source/DSP/Realtime/TripleBuffer.h"
#include "source/DSP/VellRandom.h"

#include <atomic>
#include <cstdint>

namespace vst3 {
class ParameterContainer;
}

// What the per-voice LFOs read of the shape: the curve closed at x = 1 on its first height,
// the path, and the loopback point of an envelope-mode curve.
struct LFOPlaybackShape
{
    LFOPlaybackCurve curve;
    LFOPathData path;
    bool hasLoopback = false;
    double loopbackX = 1.0;
};

class LFOState : public VellModule, public VellRandom
{
public:
    explicit LFOState(int32_t instance);

    // Back to the triangle shape and the initial path; both changed flags are raised.
    void resetShape();

    // The module state plus "curveData" and "pathData" in the module's own object.
    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    // The module state; Mode away from the Type's default clears DefaultMode. Unless an owner
    // holds the module, the shape is read too (a shape that fails to read keeps the previous one
    // and answers false).
    bool fromJson(const nlohmann::json& parent) override;

    // Hands the edited curve (closed on its first height) and path to the per-voice LFOs.
    void syncPlaybackCurve();
    // Audio thread: the newest shape handed over.
    const LFOPlaybackShape& playback()
    {
        playback_.takeNewest();
        return playback_.readSlot();
    }
    // Audio thread: the next draw of the module's random generator (sample-and-hold seeds).
    uint32_t nextRandom();

    // Set when the curve (0) or the path (1) changed and the editor has not been told; consumed
    // by the poll with an exchange.
    bool takeShapeChanged(int32_t which) { return shapeChanged[which & 1].exchange(0) != 0; }
    void markShapeChanged(int32_t which) { shapeChanged[which & 1].store(1); }

    // The host parameters of LFO `instance` in the order the controller registers them.
    static void createParams(int32_t instance, vst3::ParameterContainer* hostParams,
                             vst3::ParameterContainer* privateParams);

    LFOCurveData curve;  // edited on the message thread
    LFOPathData path;
    uint64_t randomState = 0;
    bool n1Compatibility = false;

private:
    std::atomic<uint8_t> shapeChanged[2] = {1, 1};
    TripleBuffer<LFOPlaybackShape> playback_;
};

// "LFO <instance + 1> <name>".
std::string lfoParamTitle(int32_t instance, std::string_view name);
