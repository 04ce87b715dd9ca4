#include "engine/TripleBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace brevaro
{
namespace
{

TEST(TripleBuffer, TakesNothingBeforeTheFirstPublish)
{
    TripleBuffer<int> buffer;
    int out = 42;
    EXPECT_FALSE(buffer.takeLatest(out));
    EXPECT_EQ(out, 42);
}

TEST(TripleBuffer, TwoPublishesBeforeATakeGiveTheNewestOnce)
{
    TripleBuffer<int> buffer;
    buffer.publish(1);
    buffer.publish(2);

    int out = 0;
    ASSERT_TRUE(buffer.takeLatest(out));
    EXPECT_EQ(out, 2);

    out = 0;
    EXPECT_FALSE(buffer.takeLatest(out));
    EXPECT_EQ(out, 0);

    buffer.publish(3);
    ASSERT_TRUE(buffer.takeLatest(out));
    EXPECT_EQ(out, 3);
    EXPECT_FALSE(buffer.takeLatest(out));
}

TEST(TripleBuffer, SlotsStartWithTheDefaultValue)
{
    struct Value
    {
        int a = 7;
        float b = 0.5f;
    };
    TripleBuffer<Value> buffer;
    Value fresh;
    buffer.publish(fresh);
    Value out { 0, 0.0f };
    ASSERT_TRUE(buffer.takeLatest(out));
    EXPECT_EQ(out.a, 7);
    EXPECT_EQ(out.b, 0.5f);
}

/** A value that records which slot each publish writes and can run a publish while the reader copies it, so
    the writer's choice can be watched with the reader's mark in place. */
struct SlotProbe
{
    int value = 0;
    std::vector<const SlotProbe*>* writes = nullptr; // set in the template value; slots log into it
    std::function<void()>* duringCopy = nullptr;     // set on the reader's destination only

    SlotProbe() = default;
    SlotProbe(const SlotProbe&) = default;

    SlotProbe& operator=(const SlotProbe& other)
    {
        value = other.value;
        if (duringCopy != nullptr)
        {
            (*duringCopy)();
            return *this;
        }
        writes = other.writes;
        if (writes != nullptr)
            writes->push_back(this);
        return *this;
    }
};

TEST(TripleBuffer, WriterChoosesTheLowestSlotThatIsNeitherMarkedNorNewest)
{
    // Each take marks the newest slot, then runs the given number of publishes while it copies; the slots
    // those publishes (and the ones before the take) write are compared with the expected sequence.
    struct Step
    {
        int publishesBefore;
        int publishesWhileReading;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> expectedSlots;
    };

    const std::vector<Case> cases {
        { "no mark: first publish 0, then away from the newest", { { 3, 0 } }, { 0, 1, 0 } },
        { "reader marks 0, newest 0: writes 1", { { 1, 1 } }, { 0, 1 } },
        { "reader marks 0, newest 1: writes 2", { { 1, 2 } }, { 0, 1, 2 } },
        { "reader marks 1, newest 1: writes 0", { { 2, 1 } }, { 0, 1, 0 } },
        { "reader marks 1, newest 0: writes 2", { { 2, 2 } }, { 0, 1, 0, 2 } },
        { "reader marks 1, newest 2: writes 0", { { 2, 3 } }, { 0, 1, 0, 2, 0 } },
        { "reader marks 2, newest 2: writes 0", { { 1, 2 }, { 0, 1 } }, { 0, 1, 2, 0 } },
        { "reader marks 2, newest 0: writes 1", { { 1, 2 }, { 0, 2 } }, { 0, 1, 2, 0, 1 } },
        { "mark released, newest 2: writes 0", { { 1, 2 }, { 1, 0 } }, { 0, 1, 2, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TripleBuffer<SlotProbe> buffer;
        std::vector<const SlotProbe*> writes;
        int nextValue = 1;

        SlotProbe source;
        source.writes = &writes;
        auto publishNext = [&]
        {
            source.value = nextValue++;
            buffer.publish(source);
        };

        for (const auto& step : c.steps)
        {
            for (int i = 0; i < step.publishesBefore; ++i)
                publishNext();

            const int newestBeforeTake = nextValue - 1;
            std::function<void()> whileReading = [&]
            {
                for (int i = 0; i < step.publishesWhileReading; ++i)
                    publishNext();
            };
            SlotProbe out;
            out.duringCopy = &whileReading;
            ASSERT_TRUE(buffer.takeLatest(out));
            EXPECT_EQ(out.value, newestBeforeTake) << "the marked slot was overwritten while it was read";
        }

        // The first publish into a fresh buffer goes to slot 0, which gives the other slots' positions.
        ASSERT_FALSE(writes.empty());
        std::vector<int> slots;
        for (const auto* w : writes)
            slots.push_back(static_cast<int>(w - writes.front()));
        EXPECT_EQ(slots, c.expectedSlots);

        // Whatever was published while the last take read is what the next take sees.
        SlotProbe out;
        const bool gotNewer = buffer.takeLatest(out);
        if (c.steps.back().publishesWhileReading > 0)
        {
            ASSERT_TRUE(gotNewer);
            EXPECT_EQ(out.value, nextValue - 1);
        }
    }
}

/** A value that carries a checksum of its own content, so a copy that raced a publish shows. */
template <std::size_t words> struct StressValue
{
    std::uint64_t sequence = 0;
    std::array<std::uint32_t, words> payload {};
    std::uint64_t checksum = 0;

    std::uint64_t contentChecksum() const
    {
        std::uint64_t h = 1469598103934665603ull ^ sequence;
        for (auto word : payload)
            h = (h ^ word) * 1099511628211ull;
        return h;
    }

    void fill(std::uint64_t newSequence)
    {
        sequence = newSequence;
        auto state = static_cast<std::uint32_t>(newSequence * 2654435761ull);
        for (auto& word : payload)
        {
            state = state * 1664525u + 1013904223u;
            word = state;
        }
        checksum = contentChecksum();
    }
};

struct StressResult
{
    std::uint64_t published = 0, takes = 0, torn = 0, backwards = 0, lastSeen = 0;
};

// Takes the reader must have made before the writer stops: however the scheduler shares the cores out, the
// two threads race for at least this many hand-overs.
constexpr std::uint64_t leastTakes = 100;

/** One writer publishing as fast as it can for the given time, and on until the reader has taken `leastTakes`
    values, while one reader takes as fast as it can. */
template <std::size_t words> StressResult runWriterAgainstReader(std::chrono::milliseconds duration)
{
    TripleBuffer<StressValue<words>> buffer;
    std::atomic<bool> writerDone { false };
    std::atomic<std::uint64_t> lastPublished { 0 };
    std::atomic<std::uint64_t> takes { 0 };

    std::thread writer(
        [&]
        {
            StressValue<words> v;
            const auto end = std::chrono::steady_clock::now() + duration;
            std::uint64_t sequence = 0;
            while (std::chrono::steady_clock::now() < end || takes.load() < leastTakes)
            {
                v.fill(++sequence);
                buffer.publish(v);
            }
            lastPublished.store(sequence);
            writerDone.store(true);
        });

    StressResult r;
    StressValue<words> out;
    auto takeAndCheck = [&]
    {
        if (!buffer.takeLatest(out))
            return;
        ++r.takes;
        takes.store(r.takes);
        if (out.checksum != out.contentChecksum())
            ++r.torn;
        if (out.sequence < r.lastSeen)
            ++r.backwards;
        r.lastSeen = out.sequence;
    };

    while (!writerDone.load())
        takeAndCheck();
    writer.join();

    // Once the writer has stopped, the reader ends up with its last value.
    for (int i = 0; i < 3 && r.lastSeen != lastPublished.load(); ++i)
        takeAndCheck();
    r.published = lastPublished.load();
    return r;
}

void expectNoTornOrOlderValue(const StressResult& r)
{
    EXPECT_EQ(r.torn, 0u);
    EXPECT_EQ(r.backwards, 0u);
    EXPECT_GE(r.takes, leastTakes);
    EXPECT_EQ(r.lastSeen, r.published);
}

TEST(TripleBuffer, ConcurrentWriterAndReaderNeverTearAValueNorGoBackwards)
{
    // Small values race the reader's mark against two quick publishes; large ones race the copies.
    {
        SCOPED_TRACE("small values");
        expectNoTornOrOlderValue(runWriterAgainstReader<8>(std::chrono::milliseconds(750)));
    }
    {
        SCOPED_TRACE("large values");
        expectNoTornOrOlderValue(runWriterAgainstReader<512>(std::chrono::milliseconds(750)));
    }
}

} // namespace
} // namespace brevaro
