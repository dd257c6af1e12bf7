// A fresh process that measures one cold step of the bundle as a host meets it and prints the
// figures on one line (the instance bench starts it once per measurement):
//   module_instance_probe load <bundle>         wall s, process CPU s, thread CPU s, minor faults
//   module_instance_probe first <bundle>        the same for the first instance of the loaded module
//   module_instance_probe kept-open <bundle>    per further instance while the ones before stay
//       open (two opened first, four measured): create, initialise and connect (wall s, CPU s,
//       thread CPU s, faults), then set up for 48 kHz blocks of 512 and activate (CPU s, thread
//       CPU s, faults)
//   module_instance_probe resident <n> <bundle> n instances open at once: growth of the resident
//       set in bytes in all, for the module alone and per instance beyond the first (for one: the
//       first's own), wall s of the opening, minor faults per instance counted the same way
// Exit status 1 when the module or an instance failed.
#include "bench/module/OpenInstance.h"
#include "bench/ResidentMemory.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using benchsupport::minorFaults;
using benchsupport::residentBytes;

using benchsupport::openInstrument;

bool activate(vst3::hosting::OfflineHost& host)
{
    return host.setup(48000.0, 512, vst3::kRealtime) == vst3::kResultOk &&
           host.activate(true) == vst3::kResultOk;
}

double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The figures of one span: wall, process CPU and calling thread's CPU time, minor page faults.
class Span
{
public:
    Span()
        : wall_(std::chrono::steady_clock::now()), cpu_(cpuSeconds()),
          thread_(cpuSeconds(CLOCK_THREAD_CPUTIME_ID)), faults_(minorFaults())
    {}
    void addTo(std::vector<double>& out, bool withWall) const
    {
        if (withWall)
            out.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count());
        out.push_back(cpuSeconds() - cpu_);
        out.push_back(cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread_);
        out.push_back(minorFaults() - faults_);
    }

private:
    std::chrono::steady_clock::time_point wall_;
    double cpu_;
    double thread_;
    double faults_;
};

bool load(const std::string& bundle, std::vector<double>& out)
{
    const Span span;
    vst3::hosting::Vst3Module module(bundle);
    span.addTo(out, true);
    return module.isLoaded();
}

bool firstInstance(const std::string& bundle, std::vector<double>& out)
{
    vst3::hosting::Vst3Module module(bundle);
    if (!module.isLoaded())
        return false;
    const Span span;
    auto instance = openInstrument(module);
    span.addTo(out, true);
    return instance->ok();
}

bool keptOpen(const std::string& bundle, std::vector<double>& out)
{
    constexpr int kKept = 2;
    constexpr int kMeasured = 4;
    vst3::hosting::Vst3Module module(bundle);
    if (!module.isLoaded())
        return false;
    std::vector<std::unique_ptr<vst3::hosting::OfflineHost>> open;
    for (int i = 0; i < kKept; ++i) {
        open.push_back(openInstrument(module));
        if (!open.back()->ok() || !activate(*open.back()))
            return false;
    }
    std::vector<double> sum(7, 0.0);
    for (int i = 0; i < kMeasured; ++i) {
        std::vector<double> figures;
        const Span opening;
        open.push_back(openInstrument(module));
        opening.addTo(figures, true);
        if (!open.back()->ok())
            return false;
        const Span activation;
        if (!activate(*open.back()))
            return false;
        activation.addTo(figures, false);
        for (size_t k = 0; k < sum.size(); ++k)
            sum[k] += figures[k];
    }
    for (double value : sum)
        out.push_back(value / kMeasured);
    return true;
}

bool resident(int n, const std::string& bundle, std::vector<double>& out)
{
    const double base = residentBytes();
    vst3::hosting::Vst3Module module(bundle);
    if (!module.isLoaded())
        return false;
    const double loaded = residentBytes();
    const double faultsLoaded = minorFaults();
    std::vector<std::unique_ptr<vst3::hosting::OfflineHost>> open;
    double firstResident = 0.0, firstFaults = 0.0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        open.push_back(openInstrument(module));
        if (!open.back()->ok())
            return false;
        if (i == 0) {
            firstResident = residentBytes();
            firstFaults = minorFaults();
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    out.push_back(residentBytes() - base);
    out.push_back(loaded - base);
    out.push_back(n > 1 ? (residentBytes() - firstResident) / double(n - 1) : firstResident - loaded);
    out.push_back(wall);
    out.push_back(n > 1 ? (minorFaults() - firstFaults) / double(n - 1) : firstFaults - faultsLoaded);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string work = argv[1];
    std::vector<double> out;
    bool ok = false;
    if (work == "load")
        ok = load(argv[2], out);
    else if (work == "first")
        ok = firstInstance(argv[2], out);
    else if (work == "kept-open")
        ok = keptOpen(argv[2], out);
    else if (work == "resident" && argc >= 4)
        ok = resident(std::atoi(argv[2]), argv[3], out);
    else
        return 2;
    if (!ok)
        return 1;
    for (size_t i = 0; i < out.size(); ++i)
        std::printf("%s%.9g", i == 0 ? "" : " ", out[i]);
    std::printf("\n");
    std::fflush(stdout);
    // Leave without the module's exit-time work: the figures are out.
    std::_Exit(0);
}
