// Time of one plate model build, the work the builder thread does on every change of structure.

#include "engine/PlateModel.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

brevaro::PlateModelSpec defaultFourPlates()
{
    return {};
}

brevaro::PlateModelSpec onePlate()
{
    brevaro::PlateModelSpec spec;
    spec.plateCount = 1;
    return spec;
}

brevaro::PlateModelSpec oneMembrane()
{
    brevaro::PlateModelSpec spec;
    spec.plateCount = 1;
    spec.geometry[0].stiffness = 0.0f; // far above the sampling threshold
    return spec;
}

brevaro::PlateModelSpec densestListedPlate()
{
    // The largest, squarest plate just stiff enough to stay below the sampling threshold: the most
    // candidates the exhaustive path ever lists.
    brevaro::PlateModelSpec spec;
    spec.plateCount = 1;
    spec.geometry[0].size = 2.0f;
    spec.geometry[0].shape = 3.0f;
    spec.geometry[0].stiffness = 0.21f;
    return spec;
}

void buildBenchmark (benchmark::State& state, brevaro::PlateModelSpec (*makeSpec)())
{
    const auto spec = makeSpec();
    auto model = std::make_unique<brevaro::PlateModel>();
    for (auto _ : state)
    {
        brevaro::buildPlateModel (*model, spec);
        benchmark::DoNotOptimize (model->normalisation);
    }
    state.counters["modes"] = model->modeCount;
    state.SetItemsProcessed (state.iterations() * model->modeCount);
}

BENCHMARK_CAPTURE (buildBenchmark, defaultFourPlates, defaultFourPlates)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (buildBenchmark, onePlate, onePlate)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (buildBenchmark, oneMembrane, oneMembrane)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (buildBenchmark, densestListedPlate, densestListedPlate)->Unit (benchmark::kMillisecond);

} // namespace
