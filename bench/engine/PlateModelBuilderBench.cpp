#include "engine/PlateModelBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

// How long the audio thread waits from posting a request until the finished model can be taken, for the
// default four-plate model, against the time the build alone takes in the same process.

namespace brevaro
{
namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

/** The default plates, with the left pickups nudged so that consecutive requests differ. */
PlateModelRequest defaultRequest(std::int32_t sequence)
{
    PlateModelRequest request;
    request.sequence = sequence;
    for (auto& plate : request.geometry)
        plate.pickLX = (sequence % 2 == 0) ? 0.23f : 0.24f;
    return request;
}

void BM_BuildDefaultModelDirectly(benchmark::State& state)
{
    auto model = std::make_unique<PlateModel>();
    const PlateModelSpec spec;
    for (auto _ : state)
    {
        buildPlateModel(*model, spec);
        benchmark::DoNotOptimize(model->modeCount);
    }
    state.counters["modes"] = model->modeCount;
}

void BM_RequestToModelLatency(benchmark::State& state)
{
    const auto requestCount = static_cast<int>(state.range(0));
    auto model = std::make_unique<PlateModel>();

    // The reference: the build alone, on this thread.
    std::vector<double> buildTimes;
    const PlateModelSpec spec;
    for (int i = 0; i < 20; ++i)
    {
        const auto begin = Clock::now();
        buildPlateModel(*model, spec);
        buildTimes.push_back(millisecondsBetween(begin, Clock::now()));
    }

    std::vector<double> latencies;
    latencies.reserve(static_cast<std::size_t>(requestCount));

    for (auto _ : state)
    {
        PlateModelBuilder builder;
        builder.start(spec);

        // Requests come at any point of the builder's 10 ms idle sleep: spread them over it.
        std::uint32_t random = 12345u;
        for (int i = 0; i < requestCount; ++i)
        {
            random = random * 1664525u + 1013904223u;
            std::this_thread::sleep_for(std::chrono::microseconds(random % 10000u));

            const auto sequence = builder.requestCounter.fetch_add(1) + 1;
            const auto begin = Clock::now();
            builder.requests.publish(defaultRequest(sequence));
            while (!(builder.models.takeLatest(*model) && model->version == sequence))
                std::this_thread::yield();
            latencies.push_back(millisecondsBetween(begin, Clock::now()));
        }
        builder.stop();
    }

    const double buildMedian = median(buildTimes);
    const double latencyMedian = median(latencies);
    state.counters["requests"] = static_cast<double>(latencies.size());
    state.counters["build_median_ms"] = buildMedian;
    state.counters["latency_median_ms"] = latencyMedian;
    state.counters["latency_p95_ms"] = percentile(latencies, 0.95);
    state.counters["latency_worst_ms"] = *std::max_element(latencies.begin(), latencies.end());
    state.counters["latency_over_build"] = latencyMedian / buildMedian;
    state.counters["overhead_median_ms"] = latencyMedian - buildMedian;
}

BENCHMARK(BM_BuildDefaultModelDirectly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestToModelLatency)->Arg(300)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace brevaro
