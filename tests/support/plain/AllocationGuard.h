#pragma once

#include <cstddef>

namespace brevaro::test
{

/** Records every heap allocation and deallocation made on the constructing thread while it lives.

    The test executables replace the global operator new and delete (every form: plain, array,
    sized, aligned and nothrow), so anything that reaches the heap through them is seen, whether it
    comes from our code, the standard library or JUCE. The state is thread-local: work on other
    threads (the message thread's timers, a builder thread) is never counted, and guards on several
    threads do not disturb each other. Guards nest; each counts what happened during its own life.

    Use it around real-time code and check the counts after the call under test, e.g.

        AllocationGuard guard;
        engine.process (buffer);
        EXPECT_EQ (guard.allocations(), 0);

    The check itself may allocate (Google Test builds its messages on the heap), so read the counts
    into locals first when a check sits between two guarded calls; a guard's counts only include
    allocations made before they are read. Direct calls to malloc and free are not seen. */
class AllocationGuard
{
public:
    /** Starts recording on this thread. */
    AllocationGuard() noexcept;

    /** Stops recording on this thread unless an enclosing guard is still alive. */
    ~AllocationGuard();

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

    /** Allocations made on this thread since this guard was constructed. */
    [[nodiscard]] std::size_t allocations() const noexcept;

    /** Deallocations made on this thread since this guard was constructed (a free can take a lock too). */
    [[nodiscard]] std::size_t deallocations() const noexcept;

    /** Bytes requested by the allocations counted by allocations(). */
    [[nodiscard]] std::size_t bytesAllocated() const noexcept;

    /** Size of the last allocation recorded on this thread while any guard was alive, or 0: a hint when a
        test fails. */
    [[nodiscard]] static std::size_t lastAllocationSize() noexcept;

    /** True while a guard is alive on this thread. */
    [[nodiscard]] static bool isArmed() noexcept;

private:
    std::size_t allocationsAtStart;
    std::size_t deallocationsAtStart;
    std::size_t bytesAtStart;
};

} // namespace brevaro::test
