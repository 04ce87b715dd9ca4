#pragma once

#include "engine/PlateModel.h"
#include "engine/PlateModelRequest.h"
#include "engine/TripleBuffer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace brevaro
{

/** Builds plate models on a background thread, so the audio thread never waits for a build.

    The audio thread posts requests into `requests` and collects finished models from `models`; the builder
    thread builds only the newest request it finds, then looks again at once, and sleeps 10 ms only when
    nothing is waiting. Both buffers are allocated here, once; nothing on the audio thread's side allocates,
    locks or waits.

    If the system refuses to start the thread, `start` returns false and the builder stays stopped: requests
    then stay unanswered and the engine keeps playing the model it already has; the next `start` tries
    again. */
class PlateModelBuilder
{
public:
    /** Starts a thread running the body it is given; may throw std::system_error like std::thread. */
    using ThreadLauncher = std::function<std::thread(std::function<void()> body)>;

    /** Fills a model from a spec; may throw std::bad_alloc like buildPlateModel. */
    using ModelBuild = std::function<void(PlateModel& model, const PlateModelSpec& spec)>;

    /** Stand-ins for the operating system and the model build, for tests that need a thread start to fail
        or a build to last until they let it finish. Empty members keep the real behaviour. */
    struct TestSeams
    {
        ThreadLauncher launchThread; ///< replaces starting a std::thread
        ModelBuild build;            ///< replaces buildPlateModel
    };

    /** Allocates both buffers and sets the default build settings; starts no thread. */
    PlateModelBuilder();

    /** As the default constructor, with some steps replaced for a test. */
    explicit PlateModelBuilder(TestSeams seams);

    /** Stops and joins the thread (after the build in progress), then frees the buffers. */
    ~PlateModelBuilder();

    PlateModelBuilder(const PlateModelBuilder&) = delete;
    PlateModelBuilder& operator=(const PlateModelBuilder&) = delete;

    /** (Re)starts the thread with new base settings, joining any running one first. Not on the builder
        thread, and not while audio is processed. Returns false, leaving the builder stopped, when the system
        refuses to start a thread. Allocates the work model on first use. */
    bool start(const PlateModelSpec& newSpec);

    /** Ends the thread after the build it may be in; that build is still published. */
    void stop();

    /** True between a successful start and the next stop. */
    bool isRunning() const noexcept { return running.load(); }

    /** Sequence numbers for requests: the audio thread adds 1 atomically and uses the returned value plus 1;
        prepare reads it so that answers to older requests are ignored. */
    std::atomic<std::int32_t> requestCounter { 0 };

    /** Requests from the audio thread (writer) to the builder thread (reader). */
    TripleBuffer<PlateModelRequest> requests;

    /** Finished models from the builder thread (writer) to the audio thread (reader); each model's version is
        the sequence of the request it answers. */
    TripleBuffer<PlateModel> models;

private:
    void run();

    PlateModelSpec spec;                   // base of every build; each request replaces its plate fields
    std::thread thread;                    // not running until start
    std::atomic<bool> running { false };   // read by the thread at every turn of its loop
    std::unique_ptr<PlateModel> workModel; // where each model is built before it is published
    ThreadLauncher launchThread;
    ModelBuild build;
};

} // namespace brevaro
