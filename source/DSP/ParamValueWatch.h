// The normalised parameter values of a few modules taken before a change, so that afterwards
// only the parameters that moved are reported to the controller.
#pragma once

#include "source/Core/State/VellModule.h"

#include <cstdint>
#include <utility>
#include <vector>

class ParamValueWatch
{
public:
    void take(VellModule* module)
    {
        if (!module)
            return;
        std::vector<double> values;
        module->getNormalizedValues(values);
        taken_.emplace_back(module, std::move(values));
    }

    // Calls changed(module, index) for each parameter whose value differs from the one taken.
    template <class Changed>
    void forEachChanged(Changed changed) const
    {
        std::vector<double> now;
        for (const auto& [module, before] : taken_) {
            module->getNormalizedValues(now);
            for (size_t i = 0; i < now.size() && i < before.size(); ++i)
                if (now[i] != before[i])
                    changed(module, int32_t(i));
        }
    }

private:
    std::vector<std::pair<VellModule*, std::vector<double>>> taken_;
};
