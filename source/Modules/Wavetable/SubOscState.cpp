/*
 * Gives the sub slot its wave shapes and saves its parameters together with one running phase. The
 * shape tables and their pyramids sit in one static block that the first constructed state builds
 * and later ones share. Parameters go through VellModule; the phase is a relaxed atomic beside
 * them, reset, saved and loaded separately.
 */
#include "source/Modules/Wavetable/SubOscState.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Modules/Wavetable/BasicShapes.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

#include <algorithm>
#include <vector>

struct SubOscState::Shapes
{
    std::array<std::vector<float>, kNumShapes> tables;
    std::array<OctavePyramid, kNumShapes> pyramids;
};

const SubOscState::Shapes& SubOscState::shapes()
{
    static const Shapes built = [] {
        Shapes s;
        OctavePyramidBuilder builder;
        builder.prepare(kShapeLength);
        for (int i = 0; i < kNumShapes; ++i) {
            s.tables[size_t(i)].resize(kShapeLength);
            // The last argument is 2048 / 2 - 1 = 1023, one below the half-length at which a
            // 2048-sample cycle reaches Nyquist.
            renderBasicShape(BasicShape(i), s.tables[size_t(i)].data(), kShapeLength, kShapeLength / 2 - 1);
            buildOctavePyramid(builder, s.pyramids[size_t(i)], kShapeLength, s.tables[size_t(i)].data(), true,
                               1.0f);
        }
        return s;
    }();
    return built;
}

SubOscState::SubOscState(int32_t slot)
    : VellModule(subOscParamSpecs().data(), &SubOscParamNames,
                 static_cast<int32_t>(subOscParamSpecs().size()), "SubOsc", slot)
{
    // Called for its side effect: the tables are built here, so a later shapePyramid or shapeTable
    // call does not pay for it.
    shapes();
}

void SubOscState::resetToDefaults(uint8_t writer)
{
    VellModule::resetToDefaults(writer);
    sharedPhase_.store(0, std::memory_order_relaxed);
}

void SubOscState::toJson(nlohmann::json& parent, bool omitIndex) const
{
    VellModule::toJson(parent, omitIndex);
    if (const int64_t phase = sharedPhase(); phase != 0)
        parent[omitIndex ? std::string(typeName) : typeName + std::to_string(instanceIndex)]
              ["storedPhasePos"] = phase;
}

bool SubOscState::fromJson(const nlohmann::json& parent)
{
    bool ok = VellModule::fromJson(parent);
    const nlohmann::json& node = findJsonNode(parent);
    if (!node.is_object())
        return false;
    // Without the key the current phase stays; toJson leaves the key out for phase 0. An empty
    // array is not a whole number, so it fails and keeps the phase too.
    if (const auto it = node.find("storedPhasePos"); it != node.end()) {
        const nlohmann::json* value = &*it;
        if (value->is_array() && !value->empty())
            value = &(*value)[0];
        if (value->is_number_integer())
            sharedPhase_.store(value->get<int64_t>(), std::memory_order_relaxed);
        else
            ok = false;
    }
    return ok;
}

const OctavePyramid& SubOscState::shapePyramid(int shape) const
{
    // Shape 7 reads entry 5, shape -1 reads entry 0.
    return shapes().pyramids[size_t(std::clamp(shape, 0, kNumShapes - 1))];
}

const float* SubOscState::shapeTable(int shape) const
{
    return shapes().tables[size_t(std::clamp(shape, 0, kNumShapes - 1))].data();
}
