// The costs a host meets when it opens the bundle: loading the module, creating, initialising and
// connecting one instance (processor and controller), one more while the others stay open, and
// the resident memory of 1, 8 and 32 instances. Cold figures come from a forked child per measurement, so that nothing the bench
// process already loaded or built hides them. NORVA_BUNDLE names another bundle to measure (a
// previous build beside this one); by default the bundle built with this bench.
#include "sdk/vst3/hosting/offlinehost.h"
#include "sdk/vst3/hosting/vst3module.h"
#include "bench/ResidentMemory.h"
#include "tests/support/TempHome.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const testsupport::TempHome home;

constexpr char kInstrumentClass[] = "KTRWjghAlosk 7\0\0";

std::string bundlePath()
{
    const char* path = std::getenv("NORVA_BUNDLE");
    return path && *path ? path : NORVA_BUILT_BUNDLE;
}

std::unique_ptr<vst3::hosting::OfflineHost> openInstance(vst3::hosting::Vst3Module& module)
{
    vst3::TUID cid{};
    std::memcpy(cid, kInstrumentClass, sizeof cid);
    return std::make_unique<vst3::hosting::OfflineHost>(module.factory(), cid,
                                                        vst3::hosting::OfflineHost::Peer::Controller);
}

using benchsupport::minorFaults;
using benchsupport::residentBytes;

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The calling thread's CPU time: the host's own wait, without threads the module starts (the
// transforms' background measuring).
double threadCpuSeconds()
{
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// Runs `work` in a forked child; the values it fills come back through a pipe. Empty when the
// child failed.
std::vector<double> inChild(size_t count, const std::function<bool(std::vector<double>&)>& work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        benchsupport::releaseFreeHeap();
        std::vector<double> values(count, 0.0);
        const bool ok = work(values);
        const size_t bytes = sizeof(double) * count;
        const bool sent = ok && write(channel[1], values.data(), bytes) == ssize_t(bytes);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    std::vector<double> values(count, 0.0);
    const size_t bytes = sizeof(double) * count;
    const bool got = child > 0 && read(channel[0], values.data(), bytes) == ssize_t(bytes);
    close(channel[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return values;
}

// Loading the module in a fresh process: open, enter and take the factory (wall time); cpu_ms
// counts the process's CPU time of the same span, thread_cpu_ms the loading thread's alone, faults
// the minor page faults (pages first touched: the dynamic loader's, the module's constructors').
void BM_ModuleLoad(benchmark::State& state)
{
    double cpu = 0.0;
    double threadCpu = 0.0;
    double faults = 0.0;
    for (auto _ : state) {
        const std::vector<double> v = inChild(4, [](std::vector<double>& out) {
            const double cpu0 = cpuSeconds();
            const double thread0 = threadCpuSeconds();
            const double faults0 = minorFaults();
            const auto t0 = std::chrono::steady_clock::now();
            vst3::hosting::Vst3Module module(bundlePath());
            out[0] = seconds(std::chrono::steady_clock::now() - t0);
            out[1] = cpuSeconds() - cpu0;
            out[2] = threadCpuSeconds() - thread0;
            out[3] = minorFaults() - faults0;
            return module.isLoaded();
        });
        if (v.empty()) {
            state.SkipWithError("the module did not load");
            return;
        }
        state.SetIterationTime(v[0]);
        cpu += v[1];
        threadCpu += v[2];
        faults += v[3];
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["thread_cpu_ms"] = benchmark::Counter(threadCpu * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ModuleLoad)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The first instance of a freshly loaded module: created, initialised and connected to its
// controller, with every process-wide table it builds on the way (faults: the minor page faults
// of the same span; cpu_ms and thread_cpu_ms as for the load).
void BM_FirstInstance(benchmark::State& state)
{
    double cpu = 0.0;
    double threadCpu = 0.0;
    double faults = 0.0;
    for (auto _ : state) {
        const std::vector<double> v = inChild(4, [](std::vector<double>& out) {
            vst3::hosting::Vst3Module module(bundlePath());
            if (!module.isLoaded())
                return false;
            const double cpu0 = cpuSeconds();
            const double thread0 = threadCpuSeconds();
            const double faults0 = minorFaults();
            const auto t0 = std::chrono::steady_clock::now();
            auto instance = openInstance(module);
            out[0] = seconds(std::chrono::steady_clock::now() - t0);
            out[1] = cpuSeconds() - cpu0;
            out[2] = minorFaults() - faults0;
            out[3] = threadCpuSeconds() - thread0;
            return instance->ok();
        });
        if (v.empty()) {
            state.SkipWithError("no instance");
            return;
        }
        state.SetIterationTime(v[0]);
        cpu += v[1];
        faults += v[2];
        threadCpu += v[3];
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["thread_cpu_ms"] = benchmark::Counter(threadCpu * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstInstance)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One more instance of a module that already has one: created, initialised, connected and
// closed again, so that each one reuses the pages of the one before (warm re-creation).
void BM_FurtherInstance(benchmark::State& state)
{
    vst3::hosting::Vst3Module module(bundlePath());
    if (!module.isLoaded()) {
        state.SkipWithError("the module did not load");
        return;
    }
    auto first = openInstance(module);
    for (auto _ : state) {
        auto instance = openInstance(module);
        if (!instance->ok()) {
            state.SkipWithError("no instance");
            return;
        }
        benchmark::DoNotOptimize(instance.get());
    }
}
BENCHMARK(BM_FurtherInstance)->Unit(benchmark::kMillisecond);

// Another instance while the ones before stay open, as a host opens the instrument on one more
// track, in a fresh process: the module is loaded and two instances opened first, then each
// further one is created, initialised and connected (faults, cpu_ms, thread_cpu_ms: its minor
// page faults and CPU time) and then set up for 48 kHz blocks of 512 and activated
// (active_faults, active_cpu_ms: the same for that step). Averages over the further instances.
void BM_OpenInstanceKeptOpen(benchmark::State& state)
{
    constexpr int kKept = 2;
    constexpr int kMeasured = 4;
    std::vector<double> sum(6, 0.0);
    for (auto _ : state) {
        const std::vector<double> v = inChild(7, [](std::vector<double>& out) {
            vst3::hosting::Vst3Module module(bundlePath());
            if (!module.isLoaded())
                return false;
            std::vector<std::unique_ptr<vst3::hosting::OfflineHost>> open;
            const auto activate = [](vst3::hosting::OfflineHost& host) {
                return host.setup(48000.0, 512, vst3::kRealtime) == vst3::kResultOk &&
                       host.activate(true) == vst3::kResultOk;
            };
            for (int i = 0; i < kKept; ++i) {
                open.push_back(openInstance(module));
                if (!open.back()->ok() || !activate(*open.back()))
                    return false;
            }
            double wall = 0.0;
            for (int i = 0; i < kMeasured; ++i) {
                const double cpu0 = cpuSeconds();
                const double thread0 = threadCpuSeconds();
                const double faults0 = minorFaults();
                const auto t0 = std::chrono::steady_clock::now();
                open.push_back(openInstance(module));
                wall += seconds(std::chrono::steady_clock::now() - t0);
                const double cpu1 = cpuSeconds();
                const double thread1 = threadCpuSeconds();
                const double faults1 = minorFaults();
                if (!open.back()->ok() || !activate(*open.back()))
                    return false;
                out[1] += cpu1 - cpu0;
                out[2] += thread1 - thread0;
                out[3] += faults1 - faults0;
                out[4] += cpuSeconds() - cpu1;
                out[5] += threadCpuSeconds() - thread1;
                out[6] += minorFaults() - faults1;
            }
            out[0] = wall;
            for (double& value : out)
                value /= kMeasured;
            return true;
        });
        if (v.empty()) {
            state.SkipWithError("no instances");
            return;
        }
        state.SetIterationTime(v[0]);
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += v[i + 1];
    }
    const auto average = [](double value) {
        return benchmark::Counter(value, benchmark::Counter::kAvgIterations);
    };
    state.counters["cpu_ms"] = average(sum[0] * 1e3);
    state.counters["thread_cpu_ms"] = average(sum[1] * 1e3);
    state.counters["faults"] = average(sum[2]);
    state.counters["active_cpu_ms"] = average(sum[3] * 1e3);
    state.counters["active_thread_cpu_ms"] = average(sum[4] * 1e3);
    state.counters["active_faults"] = average(sum[5]);
}
BENCHMARK(BM_OpenInstanceKeptOpen)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The resident memory of n instances open at once in a fresh process: MB_total is the growth over
// the process before the module loaded, MB_module the module alone, MB_per_instance the growth per
// instance beyond the first (for one instance: the first instance's own); faults_per_instance
// counts the minor page faults the same way.
void BM_ResidentInstances(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<double> v;
    for (auto _ : state) {
        v = inChild(5, [n](std::vector<double>& out) {
            const double base = residentBytes();
            vst3::hosting::Vst3Module module(bundlePath());
            if (!module.isLoaded())
                return false;
            const double loaded = residentBytes();
            const double faultsLoaded = minorFaults();
            std::vector<std::unique_ptr<vst3::hosting::OfflineHost>> open;
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < n; ++i) {
                open.push_back(openInstance(module));
                if (!open.back()->ok())
                    return false;
                if (i == 0) {
                    out[2] = residentBytes();
                    out[4] = minorFaults();
                }
            }
            out[3] = seconds(std::chrono::steady_clock::now() - t0);
            out[0] = residentBytes() - base;
            out[1] = loaded - base;
            out[2] = n > 1 ? (residentBytes() - out[2]) / double(n - 1) : out[2] - loaded;
            out[4] = n > 1 ? (minorFaults() - out[4]) / double(n - 1) : out[4] - faultsLoaded;
            return true;
        });
        if (v.empty()) {
            state.SkipWithError("no instances");
            return;
        }
        state.SetIterationTime(v[3]);
    }
    state.counters["MB_total"] = v[0] / 1048576.0;
    state.counters["MB_module"] = v[1] / 1048576.0;
    state.counters["MB_per_instance"] = v[2] / 1048576.0;
    state.counters["faults_per_instance"] = v[4];
}
BENCHMARK(BM_ResidentInstances)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
