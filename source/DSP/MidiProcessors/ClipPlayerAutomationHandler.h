// Where the clip player's parameter lanes go: lanes 130 to 137 are the eight macros, 138 the
// global transpose, 139 and 140 the pitch quantizer's key and scale.
#pragma once

#include <cstdint>

class ClipPlayerAutomationHandler
{
public:
    static constexpr int32_t kFirstMacroLane = 130;
    static constexpr int32_t kTransposeLane = 138;
    static constexpr int32_t kKeyLane = 139;
    static constexpr int32_t kScaleLane = 140;

    // Applies a lane value (0..1) to the parameter behind the lane; other lanes do nothing.
    virtual void applyClipAutomation(int32_t lane, double value) = 0;

protected:
    ~ClipPlayerAutomationHandler() = default;
};
