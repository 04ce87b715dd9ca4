/*
 * Exercises a builder that takes plate requests through one mailbox, builds a model for the newest
 * on its own thread and hands it back through another. The tests publish to requests, poll models
 * and compare the result with a model built directly on the test thread. A model's version carries
 * the sequence of the request it answers, which is how a test tells which request was built. Where
 * timing or failure matters, TestSeams replaces the thread launcher or the build function, and
 * shared atomics report what happened on the builder thread.
 */
#include "engine/PlateModelBuilder.h"

#include "support/plain/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

namespace brevaro
{
namespace
{
using namespace std::chrono_literals;

// Generous: under ThreadSanitizer a four-plate build is many times slower.
constexpr auto patience = 60s;

// Tests the predicate before the clock, so even a zero timeout gives it one try. The predicate may
// have side effects: it is called until it first returns true and not again after that.
template <typename Predicate>
bool waitUntil(Predicate predicate, std::chrono::milliseconds timeout = patience)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!predicate())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A successful takeLatest fills out and uses up the model, so a second wait without a new request
// runs into its timeout. Tests use that to show nothing further was built.
bool waitForModel(PlateModelBuilder& builder, PlateModel& out, std::chrono::milliseconds timeout = patience)
{
    return waitUntil([&] { return builder.models.takeLatest(out); }, timeout);
}

// Gives every plate the same pickLX and leaves the other geometry and the crossovers at their
// defaults. Differing pickLX values are what make the models of two requests distinguishable.
PlateModelRequest makeRequest(std::int32_t sequence, float pickupX, std::int32_t plateCount = 4)
{
    PlateModelRequest request;
    request.sequence = sequence;
    request.plateCount = plateCount;
    for (auto& plate : request.geometry)
        plate.pickLX = pickupX;
    return request;
}

/** The model a request must come back as: built directly from the start settings and the request. */
std::unique_ptr<PlateModel> expectedModel(const PlateModelSpec& startSpec, const PlateModelRequest& request)
{
    // Only geometry, crossovers and plate count come from the request; the seed, sample rate and
    // remaining settings must survive from the start settings.
    auto spec = startSpec;
    spec.geometry = request.geometry;
    spec.crossovers = request.crossovers;
    spec.plateCount = request.plateCount;
    auto model = std::make_unique<PlateModel>();
    buildPlateModel(*model, spec);
    // Set after the build, so whatever the build does to version cannot affect the comparison.
    model->version = request.sequence;
    return model;
}

void expectSameModel(const PlateModel& actual, const PlateModel& expected)
{
    EXPECT_EQ(actual.version, expected.version);
    EXPECT_EQ(actual.modeCount, expected.modeCount);
    EXPECT_EQ(actual.plateCount, expected.plateCount);
    EXPECT_EQ(actual.normalisation, expected.normalisation);
    EXPECT_EQ(actual.crossovers, expected.crossovers);
    EXPECT_TRUE(actual.bandLayout == expected.bandLayout);

    // Only the first modeCount entries are valid; the builder reuses one work model, so the rest may differ.
    const auto valid = static_cast<std::size_t>(std::clamp(expected.modeCount, 0, maxModes));
    auto samePrefix = [valid](const auto& a, const auto& b)
    { return std::equal(a.begin(), a.begin() + valid, b.begin()); };
    EXPECT_TRUE(samePrefix(actual.modes.frequency, expected.modes.frequency));
    EXPECT_TRUE(samePrefix(actual.modes.driverGain, expected.modes.driverGain));
    EXPECT_TRUE(samePrefix(actual.modes.pickupLeft, expected.modes.pickupLeft));
    EXPECT_TRUE(samePrefix(actual.modes.pickupRight, expected.modes.pickupRight));
    EXPECT_TRUE(samePrefix(actual.modes.waterCoupling, expected.modes.waterCoupling));
    EXPECT_TRUE(samePrefix(actual.modes.band, expected.modes.band));
}

PlateModelSpec specAt(double sampleRate)
{
    PlateModelSpec spec;
    spec.sampleRate = sampleRate;
    return spec;
}

TEST(PlateModelBuilder, AnswersOnlyTheNewestRequestWithAModelOfItsGeometryAndTheStartSettings)
{
    PlateModelBuilder builder;
    EXPECT_FALSE(builder.isRunning());

    // Both arrive before the thread first looks: only the newer is built.
    const auto older = makeRequest(1, 0.3f);
    // Differs from the older request in pickup, plate count and first crossover, so a builder that
    // drops one of these fields on the way fails the comparison.
    auto newer = makeRequest(2, 0.61f, 2);
    newer.crossovers = { 400.0f, 1000.0f, 4000.0f };
    builder.requests.publish(older);
    builder.requests.publish(newer);

    auto startSpec = specAt(96000.0);
    // Not the default seed, so a builder that ignored its start settings and used a fresh spec
    // would not be compared with its own mistake.
    startSpec.seed = 12345u;
    ASSERT_TRUE(builder.start(startSpec));
    EXPECT_TRUE(builder.isRunning());

    auto model = std::make_unique<PlateModel>();
    ASSERT_TRUE(waitForModel(builder, *model));
    expectSameModel(*model, *expectedModel(startSpec, newer));
    // The expected outcome is a timeout, so a passing run spends the full 100 ms here.
    EXPECT_FALSE(waitForModel(builder, *model, 100ms)) << "a superseded request was built";

    // A request made while the builder idles is answered too.
    const auto later = makeRequest(3, 0.4f, 3);
    builder.requests.publish(later);
    ASSERT_TRUE(waitForModel(builder, *model));
    expectSameModel(*model, *expectedModel(startSpec, later));

    builder.stop();
    EXPECT_FALSE(builder.isRunning());
}

TEST(PlateModelBuilder, AudioThreadSideNeitherAllocatesNorFrees)
{
    PlateModelBuilder builder;
    ASSERT_TRUE(builder.start(specAt(48000.0)));
    // Allocated before the guard exists, as the polling below only fills this storage.
    auto model = std::make_unique<PlateModel>();
    auto request = makeRequest(0, 0.5f);

    // What a control block does: post a request when the plates changed, then poll for a model.
    std::size_t allocations = 0, deallocations = 0;
    bool answered = false;
    {
        test::AllocationGuard guard;
        // The counter starts at 0 and fetch_add returns the old value, so the first request gets 0
        // + 1 = 1, the version expected below.
        request.sequence = builder.requestCounter.fetch_add(1) + 1;
        builder.requests.publish(request);
        const auto end = std::chrono::steady_clock::now() + patience;
        while (!answered && std::chrono::steady_clock::now() < end)
        {
            answered = builder.models.takeLatest(*model);
            std::this_thread::sleep_for(1ms);
        }
        // Copied out while the guard is alive; the checks wait until after its scope, since a
        // failing one allocates its message.
        allocations = guard.allocations();
        deallocations = guard.deallocations();
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(model->version, 1);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(deallocations, 0u);
}

/** Counts the builder threads that exist at once. */
struct ThreadCensus
{
    // launched only grows, on the thread that calls start. live and mostAtOnce are changed by the
    // launched threads themselves.
    std::atomic<int> launched { 0 };
    std::atomic<int> live { 0 };
    std::atomic<int> mostAtOnce { 0 };
};

// Both lambdas hold the census by shared_ptr, so it outlives any thread still counting in it.
PlateModelBuilder::ThreadLauncher countingLauncher(std::shared_ptr<ThreadCensus> census)
{
    return [census](std::function<void()> body)
    {
        ++census->launched;
        return std::thread(
            [census, body = std::move(body)]
            {
                const int now = ++census->live;
                int most = census->mostAtOnce.load();
                // Raises the maximum without a lock. On failure compare_exchange_weak reloads
                // most: with now 2 and most 1 it stores 2, but if another thread stored 3 first,
                // most becomes 3 and the loop ends.
                while (now > most && !census->mostAtOnce.compare_exchange_weak(most, now))
                {
                }
                body();
                --census->live;
            });
    };
}

TEST(PlateModelBuilder, TwoStartsLeaveExactlyOneThreadWithTheNewSettings)
{
    auto census = std::make_shared<ThreadCensus>();
    PlateModelBuilder builder(PlateModelBuilder::TestSeams { countingLauncher(census), {} });

    ASSERT_TRUE(builder.start(specAt(44100.0)));
    const auto secondSpec = specAt(96000.0);
    ASSERT_TRUE(builder.start(secondSpec));

    EXPECT_EQ(census->launched.load(), 2);
    // Waits because start can return before the new thread has reached its own increment of live.
    EXPECT_TRUE(waitUntil([&] { return census->live.load() == 1; }));
    EXPECT_EQ(census->mostAtOnce.load(), 1) << "the first thread still ran when the second started";

    const auto request = makeRequest(1, 0.5f);
    builder.requests.publish(request);
    auto model = std::make_unique<PlateModel>();
    ASSERT_TRUE(waitForModel(builder, *model));
    expectSameModel(*model, *expectedModel(secondSpec, request));

    builder.stop();
    // Read without waiting: it holds only if stop returns after the thread body has ended.
    EXPECT_EQ(census->live.load(), 0);
    EXPECT_EQ(census->launched.load(), 2);
}

/** Holds a build open until the test lets it finish. */
struct BuildGate
{
    std::atomic<bool> started { false };
    std::atomic<bool> released { false };
    std::atomic<bool> finished { false };
};

// Sets started before it blocks and finished after the real build, so a caller that sees finished
// knows the model is complete.
PlateModelBuilder::ModelBuild gatedBuild(std::shared_ptr<BuildGate> gate)
{
    return [gate](PlateModel& model, const PlateModelSpec& spec)
    {
        gate->started = true;
        while (!gate->released)
            std::this_thread::sleep_for(1ms);
        buildPlateModel(model, spec);
        gate->finished = true;
    };
}

TEST(PlateModelBuilder, StopDuringABuildWaitsForItAndStillPublishesTheModel)
{
    auto gate = std::make_shared<BuildGate>();
    PlateModelBuilder builder(PlateModelBuilder::TestSeams { {}, gatedBuild(gate) });
    ASSERT_TRUE(builder.start(specAt(48000.0)));
    builder.requests.publish(makeRequest(1, 0.5f));
    // Makes sure stop meets a build in progress; without this wait it could arrive before the
    // request was picked up.
    ASSERT_TRUE(waitUntil([&] { return gate->started.load(); }));

    auto stopping = std::async(std::launch::async,
                               [&]
                               {
                                   builder.stop();
                                   return gate->finished.load();
                               });
    // Must not end the test on failure: the gate is still closed, and the future's destructor
    // would wait for a stop that waits for the build.
    EXPECT_EQ(stopping.wait_for(50ms), std::future_status::timeout) << "stop did not wait for the build";

    gate->released = true;
    EXPECT_TRUE(stopping.get()) << "stop returned before the build ended";
    EXPECT_FALSE(builder.isRunning());

    auto model = std::make_unique<PlateModel>();
    // Asks once without polling, since the model must already be published when stop returns.
    ASSERT_TRUE(builder.models.takeLatest(*model));
    EXPECT_EQ(model->version, 1);
}

TEST(PlateModelBuilder, DestroyingDuringABuildReturnsAfterThatBuild)
{
    auto gate = std::make_shared<BuildGate>();
    auto builder = std::make_unique<PlateModelBuilder>(PlateModelBuilder::TestSeams { {}, gatedBuild(gate) });
    ASSERT_TRUE(builder->start(specAt(48000.0)));
    builder->requests.publish(makeRequest(1, 0.5f));
    ASSERT_TRUE(waitUntil([&] { return gate->started.load(); }));

    auto destroying = std::async(std::launch::async,
                                 [&]
                                 {
                                     // Reads finished right after reset on the same thread, so
                                     // true means the destructor outlasted the build.
                                     builder.reset();
                                     return gate->finished.load();
                                 });
    EXPECT_EQ(destroying.wait_for(50ms), std::future_status::timeout) << "destruction did not wait";

    gate->released = true;
    EXPECT_TRUE(destroying.get()) << "destruction returned before the build ended";
}

TEST(PlateModelBuilder, RefusedThreadLeavesTheBuilderStoppedAndALaterStartRetries)
{
    auto refuse = std::make_shared<std::atomic<bool>>(true);
    PlateModelBuilder::TestSeams seams;
    // Throws the same exception type std::thread uses when the system cannot create a thread.
    seams.launchThread = [refuse](std::function<void()> body)
    {
        if (refuse->load())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    };
    PlateModelBuilder builder(seams);

    EXPECT_FALSE(builder.start(specAt(48000.0)));
    EXPECT_FALSE(builder.isRunning());

    // The audio thread's side keeps working; its requests simply stay unanswered.
    builder.requests.publish(makeRequest(1, 0.3f));
    builder.requests.publish(makeRequest(2, 0.4f));
    auto model = std::make_unique<PlateModel>();
    EXPECT_FALSE(waitForModel(builder, *model, 50ms));
    builder.stop();

    refuse->store(false);
    ASSERT_TRUE(builder.start(specAt(48000.0)));
    EXPECT_TRUE(builder.isRunning());
    // Nothing is published after the refusal, so this model shows that the waiting request 2
    // outlived both the failed start and the stop, and had replaced request 1.
    ASSERT_TRUE(waitForModel(builder, *model));
    EXPECT_EQ(model->version, 2);
}

TEST(PlateModelBuilder, BuilderThatNeverStartedIsDestroyedCleanly)
{
    {
        PlateModelBuilder neverStarted;
    }
    PlateModelBuilder::TestSeams seams;
    // The return type must be spelled out: a lambda that only throws would deduce void, which
    // cannot become a std::thread.
    seams.launchThread = [](std::function<void()>) -> std::thread
    { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); };
    auto refused = std::make_unique<PlateModelBuilder>(seams);
    EXPECT_FALSE(refused->start(specAt(48000.0)));
    EXPECT_FALSE(refused->start(specAt(48000.0)));
    refused.reset();
}

TEST(PlateModelBuilder, BuildThatRunsOutOfMemoryDropsItsRequestAndTheThreadCarriesOn)
{
    auto builds = std::make_shared<std::atomic<int>>(0);
    PlateModelBuilder::TestSeams seams;
    seams.build = [builds](PlateModel& model, const PlateModelSpec& spec)
    {
        // fetch_add returns the count before this build, so the first call sees 0 and throws,
        // while the second sees 1 and builds normally.
        if (builds->fetch_add(1) == 0)
            throw std::bad_alloc();
        buildPlateModel(model, spec);
    };
    PlateModelBuilder builder(seams);
    ASSERT_TRUE(builder.start(specAt(48000.0)));

    builder.requests.publish(makeRequest(1, 0.3f));
    // Request 2 may only follow once the first build has begun. Otherwise it could replace request
    // 1, be the one that throws, and leave the last wait without a model.
    ASSERT_TRUE(waitUntil([&] { return builds->load() == 1; }));
    EXPECT_TRUE(builder.isRunning());

    builder.requests.publish(makeRequest(2, 0.4f));
    auto model = std::make_unique<PlateModel>();
    ASSERT_TRUE(waitForModel(builder, *model));
    EXPECT_EQ(model->version, 2) << "the failed build was published";
}

} // namespace
} // namespace brevaro
