// The costs a host meets when it opens the bundle: loading the module, creating, initialising and
// connecting one instance (processor and controller), one more while the others stay open, and
// the resident memory of 1, 8 and 32 instances. Cold figures come from a fresh process per
// measurement (module_instance_probe, started with its own exec), so that nothing the bench process
// already loaded, built or touched hides them: the probe holds only its own start when it loads
// the module. NORVA_BUNDLE names another bundle to measure (a previous build beside this one); by
// default the bundle built with this bench.
#include "bench/module/OpenInstance.h"
#include "tests/support/TempHome.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const testsupport::TempHome home;

std::string bundlePath()
{
    const char* path = std::getenv("NORVA_BUNDLE");
    return path && *path ? path : NORVA_BUILT_BUNDLE;
}

using benchsupport::openInstrument;

// Runs the probe in a fresh process with `arguments` (the bundle added last) and returns the
// figures it printed; empty when it failed or printed fewer than `count`.
std::vector<double> inProbe(std::vector<std::string> arguments, size_t count)
{
    arguments.insert(arguments.begin(), NORVA_INSTANCE_PROBE);
    arguments.push_back(bundlePath());
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n = 0; spawned == 0 && (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(channel[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    std::istringstream in(text);
    std::vector<double> values;
    for (double v = 0.0; in >> v;)
        values.push_back(v);
    if (values.size() < count)
        return {};
    return values;
}

benchmark::Counter average(double sum)
{
    return benchmark::Counter(sum, benchmark::Counter::kAvgIterations);
}

// Loading the module in a fresh process: open, enter and take the factory (wall time); cpu_ms
// counts the process's CPU time of the same span, thread_cpu_ms the loading thread's alone, faults
// the minor page faults (pages first touched: the dynamic loader's, the module's constructors').
// BM_FirstInstance: the first instance of the freshly loaded module, created, initialised and
// connected to its controller, with every process-wide table it builds on the way.
void coldStep(benchmark::State& state, const char* step)
{
    std::vector<double> sum(3, 0.0);
    for (auto _ : state) {
        const std::vector<double> v = inProbe({step}, 4);
        if (v.empty()) {
            state.SkipWithError("the probe failed");
            return;
        }
        state.SetIterationTime(v[0]);
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += v[i + 1];
    }
    state.counters["cpu_ms"] = average(sum[0] * 1e3);
    state.counters["thread_cpu_ms"] = average(sum[1] * 1e3);
    state.counters["faults"] = average(sum[2]);
}
void BM_ModuleLoad(benchmark::State& state)
{
    coldStep(state, "load");
}
BENCHMARK(BM_ModuleLoad)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
void BM_FirstInstance(benchmark::State& state)
{
    coldStep(state, "first");
}
BENCHMARK(BM_FirstInstance)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One more instance of a module that already has one: created, initialised, connected and
// closed again, so that each one reuses the pages of the one before (warm re-creation, in the
// bench's own process; BM_OpenInstanceKeptOpen measures another instance as a host opens one).
void BM_FurtherInstance(benchmark::State& state)
{
    vst3::hosting::Vst3Module module(bundlePath());
    if (!module.isLoaded()) {
        state.SkipWithError("the module did not load");
        return;
    }
    auto first = openInstrument(module);
    for (auto _ : state) {
        auto instance = openInstrument(module);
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
// (active_faults, active_cpu_ms: the same for that step; total_*: both steps). Averages over the
// further instances.
void BM_OpenInstanceKeptOpen(benchmark::State& state)
{
    std::vector<double> sum(6, 0.0);
    for (auto _ : state) {
        const std::vector<double> v = inProbe({"kept-open"}, 7);
        if (v.empty()) {
            state.SkipWithError("the probe failed");
            return;
        }
        state.SetIterationTime(v[0]);
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += v[i + 1];
    }
    state.counters["cpu_ms"] = average(sum[0] * 1e3);
    state.counters["thread_cpu_ms"] = average(sum[1] * 1e3);
    state.counters["faults"] = average(sum[2]);
    state.counters["active_cpu_ms"] = average(sum[3] * 1e3);
    state.counters["active_thread_cpu_ms"] = average(sum[4] * 1e3);
    state.counters["active_faults"] = average(sum[5]);
    state.counters["total_cpu_ms"] = average((sum[0] + sum[3]) * 1e3);
    state.counters["total_faults"] = average(sum[2] + sum[5]);
}
BENCHMARK(BM_OpenInstanceKeptOpen)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The resident memory of n instances open at once in a fresh process: MB_total is the growth over
// the process before the module loaded, MB_module the module alone, MB_per_instance the growth per
// instance beyond the first (for one instance: the first instance's own); faults_per_instance
// counts the minor page faults the same way.
void BM_ResidentInstances(benchmark::State& state)
{
    std::vector<double> v;
    for (auto _ : state) {
        v = inProbe({"resident", std::to_string(state.range(0))}, 5);
        if (v.empty()) {
            state.SkipWithError("the probe failed");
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
