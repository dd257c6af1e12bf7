#include <benchmark/benchmark.h>

#include "sdk/vst3/updatehandler.h"
#include "source/Core/MainThreadInvoker.h"
#include "source/Core/Net/VersionChecker.h"

#include <optional>
#include <string>

namespace {

// An update reply whose release notes hold the given number of bytes of marked-up text.
std::string updateReply(size_t noteBytes)
{
    std::string notes;
    while (notes.size() < noteBytes)
        notes += "<p><strong>Fixed</strong> &quot;Drift&quot; &amp; the filter&#39;s click.</p>\\r\\n\\r\\n";
    return R"({"latest_version": {"version_number": "2.1.0", "release_notes": ")" + notes + "\"}}";
}

// What the main thread spends on an answer of the update service: parsing and cleaning.
void BM_HandleUpdateReply(benchmark::State& state)
{
    const std::string body = updateReply(static_cast<size_t>(state.range(0)));
    size_t notesSize = 0;
    const VersionChecker::ResultFunction result = [&](bool, const std::string&, const std::string&,
                                                      const std::optional<std::string>& notes) {
        notesSize = notes ? notes->size() : 0;
    };
    for (auto _ : state) {
        VersionChecker::handleReply(303, body, result);
        benchmark::DoNotOptimize(notesSize);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_HandleUpdateReply)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);

void BM_HostQueryValue(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(VersionChecker::hostQueryValue("com.image-line.flstudio.vst3host"));
}
BENCHMARK(BM_HostQueryValue);

// One hand-over to the main thread: scheduling and the delivery by the update handler's pump.
void BM_MainThreadInvokerRoundTrip(benchmark::State& state)
{
    vst3::UpdateHandler& handler = vst3::UpdateHandler::instance();
    handler.bindMainThread();
    const auto batch = static_cast<int>(state.range(0));
    int runs = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            MainThreadInvoker::invoke([&runs] { ++runs; });
        handler.processDeferredUpdates();
    }
    benchmark::DoNotOptimize(runs);
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_MainThreadInvokerRoundTrip)->Arg(1)->Arg(64);

}  // namespace
