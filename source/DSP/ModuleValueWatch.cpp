/*
 * Snapshots module values and later compares them with the current ones, sending each difference
 * to the processor by one of two routes. Entries keep plain module pointers, so the modules must
 * still exist when reportChanges() runs.
 */
#include "source/DSP/ModuleValueWatch.h"

#include "source/DSP/NorvaDSP.h"

#include <algorithm>

namespace {

// An unordered comparison (a NaN on either side) counts as equal.
bool differs(double a, double b)
{
    return a < b || a > b;
}

}  // namespace

ModuleValueWatch::Entry ModuleValueWatch::take(VellModule* module) const
{
    Entry entry{module, {}};
    module->getNormalizedValues(entry.values);
    return entry;
}

void ModuleValueWatch::add(VellModule* module)
{
    if (module)
        entries_.push_back(take(module));
}

void ModuleValueWatch::addFront(VellModule* module)
{
    if (module)
        entries_.insert(entries_.begin(), take(module));
}

void ModuleValueWatch::reportChanges(NorvaDSP& processor) const
{
    std::vector<double> now;
    for (const Entry& entry : entries_) {
        VellModule& module = *entry.module;
        module.getNormalizedValues(now);
        const size_t common = std::min(now.size(), entry.values.size());
        // Splits the indices between the two loops. A negative count becomes 0 before the cast,
        // which would otherwise make it huge; 5 automatable of 8 values gives 0..4 and 5..7.
        const size_t automatable =
            allPrivate_
                ? 0
                : std::min(static_cast<size_t>(std::max(module.getNumAutomatableParams(), 0)), now.size());
        // Values added since the snapshot count as changed, and testing i against common first
        // keeps the read inside entry.values.
        for (size_t i = 0; i < automatable; ++i)
            if (i >= common || differs(now[i], entry.values[i]))
                processor.markHostParamForOutput(module.typeName, module.instanceIndex,
                                                 static_cast<int32_t>(i));
        for (size_t i = automatable; i < now.size(); ++i)
            if (i >= common || differs(now[i], entry.values[i]))
                processor.queueParamChange(&module, static_cast<int32_t>(i));
    }
}
