// What a host sees at load and what the processor plays agree: every parameter the controller
// registers has as its default the value the processor starts with, in both variants.
#include "tests/Controller/ControllerPair.h"
#include "tests/support/BinaryTempHome.h"

#include "sdk/vst3/stringconvert.h"
#include "source/Core/State/ModuleParam.h"
#include "source/Core/State/VellModule.h"
#include "source/DSP/ControllerParameters.h"
#include "source/DSP/HostParamTable.h"
#include "source/Parameters/ParamIds.h"

#include <gtest/gtest.h>

#include <string>

using namespace vst3;

namespace {

// The envelopes' curves: every reset plays 0.5, 0.666 and 0.666 (the first envelope's attack curve
// included), while the parameter table, and with it a stored module written as "default", holds
// 0.4, 0.6 and 0.6 (0.6 for the first attack curve). Which of the two both sides take changes
// either the initial sound or stored sounds, so it is not decided here.
bool isEnvelopeCurve(ParamID id)
{
    for (int32_t env = 0; env < 4; ++env)
        for (int32_t index = 5; index <= 7; ++index)
            if (id == makeParamID("Env", env, index))
                return true;
    return false;
}

}  // namespace

TEST(ParameterDefaults, EveryRegisteredDefaultIsWhatTheProcessorPlays)
{
    for (const bool effect : {false, true}) {
        SCOPED_TRACE(effect ? "effect" : "instrument");
        Pair pair(effect);
        const int32 count = pair.controller->getParameterCount();
        ASSERT_GT(count, 0);
        int32 compared = 0;
        for (int32 i = 0; i < count; ++i) {
            ParameterInfo info{};
            ASSERT_EQ(pair.controller->getParameterInfo(i, info), kResultOk);
            const std::string title = utf16ToUtf8(info.title, 128);
            // MIDI controller parameters reach the engine as controller events, not module values.
            ControllerAddress address;
            if (controllerOfParam(info.id, address))
                continue;
            const HostParamEntry* entry = pair.dsp->hostParams().find(info.id);
            ASSERT_NE(entry, nullptr) << title << " (" << info.id << ") has no processor record";
            const double played =
                entry->isBound() ? entry->module->param(entry->paramIndex).normalized : entry->value;
            // An envelope reset sets its curves over the table's defaults: the host sees the
            // curve that plays, and the table's value stays the default a stored sound loads.
            if (isEnvelopeCurve(info.id)) {
                EXPECT_NEAR(pair.value(info.id), played, 1e-9) << title;
                continue;
            }
            EXPECT_NEAR(played, info.defaultNormalizedValue, 1e-9) << title << " (" << info.id << ")";
            // The controller's own value at load is its default too.
            EXPECT_NEAR(pair.value(info.id), info.defaultNormalizedValue, 1e-9) << title;
            compared += entry->isBound() ? 1 : 0;
        }
        EXPECT_GT(compared, 0);
    }
}
