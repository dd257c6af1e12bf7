// The values of some modules taken before a change, so that afterwards only the parameters that
// changed are reported to the controller: automatable ones through the host's output parameter
// changes, the others (or all, when the watch is all-private) through the poll answer.
#pragma once

#include <cstdint>
#include <vector>

class NorvaDSP;
class VellModule;

class ModuleValueWatch
{
public:
    explicit ModuleValueWatch(bool allPrivate = false) : allPrivate_(allPrivate) {}

    // Takes the module's normalised values now; a null module is skipped.
    void add(VellModule* module);
    // The same, reported before the entries taken so far.
    void addFront(VellModule* module);
    // For each entry in order, the parameters whose value differs from the one taken (values
    // that are not numbers never differ). An automatable parameter is marked for the host's
    // output and left at that, whether or not it is a host parameter; the others are queued.
    void reportChanges(NorvaDSP& processor) const;

private:
    struct Entry
    {
        VellModule* module;
        std::vector<double> values;
    };
    Entry take(VellModule* module) const;

    bool allPrivate_;
    std::vector<Entry> entries_;
};
