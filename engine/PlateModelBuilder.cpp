#include "engine/PlateModelBuilder.h"

#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

namespace brevaro
{
namespace
{
constexpr auto idlePollInterval = std::chrono::milliseconds(10);

std::thread launchStandardThread(std::function<void()> body)
{
    return std::thread(std::move(body));
}
} // namespace

PlateModelBuilder::PlateModelBuilder()
    : PlateModelBuilder(TestSeams {})
{
}

PlateModelBuilder::PlateModelBuilder(TestSeams seams)
    : launchThread(seams.launchThread ? std::move(seams.launchThread) : ThreadLauncher(launchStandardThread))
    , build(seams.build ? std::move(seams.build) : ModelBuild(buildPlateModel))
{
    spec.plateCount = 4;
    spec.geometry = {};
    spec.crossovers = { 250.0f, 1000.0f, 4000.0f };
    spec.seed = 0x9E3779B9u;
    spec.keepFraction = 0.7;
    spec.sampleRate = 48000.0;
    spec.gainExponent = 1.0;
    spec.detuneDepth = 0.005;
}

PlateModelBuilder::~PlateModelBuilder()
{
    stop();
}

bool PlateModelBuilder::start(const PlateModelSpec& newSpec)
{
    // The old thread finishes and publishes the build it may be in before the settings change under it.
    stop();
    spec = newSpec;

    if (workModel == nullptr)
        workModel = std::make_unique<PlateModel>();

    running.store(true);
    try
    {
        thread = launchThread([this] { run(); });
    }
    catch (const std::system_error&)
    {
        // Without a thread the engine keeps the model it has; requests wait for a later start.
        running.store(false);
        return false;
    }
    return true;
}

void PlateModelBuilder::stop()
{
    running.store(false);
    if (thread.joinable())
        thread.join();
}

void PlateModelBuilder::run()
{
    PlateModelRequest request;

    while (running.load())
    {
        const auto attemptStart = std::chrono::steady_clock::now();

        if (requests.takeLatest(request))
        {
            auto requestSpec = spec;
            requestSpec.geometry = request.geometry;
            requestSpec.crossovers = request.crossovers;
            requestSpec.plateCount = request.plateCount;

            try
            {
                build(*workModel, requestSpec);
            }
            catch (const std::exception&)
            {
                // Out of memory while building: an exception leaving this thread would end the host's
                // process, so the request goes unanswered and the engine keeps the model it plays.
                continue;
            }

            workModel->version = request.sequence;
            models.publish(*workModel);
            continue; // a request that came in during the build is taken at once
        }

        std::this_thread::sleep_until(attemptStart + idlePollInterval);
    }
}

} // namespace brevaro
