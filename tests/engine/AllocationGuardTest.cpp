/*
 * Checks that an allocation guard counts the heap use of its own thread, from its construction to
 * the end of its scope. Each counting test does known heap work inside such a scope and copies the
 * counters into plain variables, which are compared once the guard is gone, so the test
 * framework's own allocations cannot disturb them. Pointers pass through one volatile variable to
 * keep the compiler from removing the work. Separate tests cover alignment, nested guards and
 * guards with a second thread running.
 */
#include "support/plain/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace brevaro::test
{
namespace
{
    // Keeps the compiler from eliding a new/delete pair it can see through.
    void* volatile escape = nullptr;

    // An alignment of 64 is above what plain operator new guarantees on common platforms, so new
    // expressions for this type go through the aligned overloads.
    struct alignas (64) OverAligned
    {
        float lanes[16];
    };

    struct AllocationCase
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing, and calling it
        // adds no allocation of its own to the count.
        void (*allocateAndFree)();
    };

    // Each case must allocate exactly once and free exactly once. The string has 100 characters to
    // outgrow the small buffer inside std::string, and make_shared places the value and its
    // control block in one allocation.
    const AllocationCase allocationCases[] {
        { "new", [] { auto* p = new int (1); escape = p; delete p; } },
        { "new[]", [] { auto* p = new int[8]; escape = p; delete[] p; } },
        { "nothrow new", [] { auto* p = new (std::nothrow) int (1); escape = p; delete p; } },
        { "nothrow new[]", [] { auto* p = new (std::nothrow) int[8]; escape = p; delete[] p; } },
        { "aligned new", [] { auto* p = new OverAligned(); escape = p; delete p; } },
        { "aligned new[]", [] { auto* p = new OverAligned[3]; escape = p; delete[] p; } },
        { "aligned nothrow new", [] { auto* p = new (std::nothrow) OverAligned(); escape = p; delete p; } },
        { "operator new", [] { auto* p = ::operator new (24); escape = p; ::operator delete (p); } },
        { "std::vector", [] { std::vector<double> v (100); escape = v.data(); } },
        { "std::string", [] { std::string s (100, 'x'); escape = s.data(); } },
        { "make_shared", [] { auto p = std::make_shared<int> (3); escape = p.get(); } },
    };
} // namespace

TEST (AllocationGuard, SeesEveryFormOfNewAndDelete)
{
    for (const auto& c : allocationCases)
    {
        std::size_t allocations = 0, deallocations = 0;
        {
            AllocationGuard guard;
            c.allocateAndFree();
            allocations = guard.allocations();
            deallocations = guard.deallocations();
        }
        EXPECT_EQ (allocations, 1u) << c.name;
        EXPECT_EQ (deallocations, 1u) << c.name;
    }
}

TEST (AllocationGuard, AlignedAllocationsHonourTheirAlignment)
{
    std::unique_ptr<OverAligned> one (new OverAligned());
    // Checking the start is enough for the array: each element is 64 bytes, so the rest follow on
    // the same alignment.
    std::unique_ptr<OverAligned[]> many (new OverAligned[5]);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (one.get()) % 64, 0u);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (many.get()) % 64, 0u);
}

TEST (AllocationGuard, CountsNothingOutsideItsLifeOrWithoutHeapUse)
{
    // Allocated before the guard and freed after it, so neither half may show up in its counts.
    auto* before = new int (1);
    std::size_t allocations = 0, deallocations = 0;
    {
        AllocationGuard guard;
        int onStack[16] {};
        escape = onStack;
        allocations = guard.allocations();
        deallocations = guard.deallocations();
    }
    delete before;
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (deallocations, 0u);
    EXPECT_FALSE (AllocationGuard::isArmed());
}

// An inner guard must count from zero without taking anything from the outer one: the outer sees
// both vectors, 40 and 1000 bytes, and the inner sees just the second.
TEST (AllocationGuard, RecordsSizesAndNests)
{
    std::size_t outerAllocations = 0, innerAllocations = 0, innerBytes = 0, lastSize = 0;
    bool armedBetween = false;
    {
        AllocationGuard outer;
        std::vector<char> first (40);
        escape = first.data();
        {
            AllocationGuard inner;
            std::vector<char> second (1000);
            escape = second.data();
            innerAllocations = inner.allocations();
            innerBytes = inner.bytesAllocated();
            lastSize = AllocationGuard::lastAllocationSize();
        }
        // Read after the inner guard has ended, to show that its end does not disarm the outer one
        // still alive.
        armedBetween = AllocationGuard::isArmed();
        outerAllocations = outer.allocations();
    }
    EXPECT_EQ (innerAllocations, 1u);
    EXPECT_EQ (innerBytes, 1000u);
    EXPECT_EQ (lastSize, 1000u);
    EXPECT_TRUE (armedBetween);
    EXPECT_EQ (outerAllocations, 2u);
}

TEST (AllocationGuard, IgnoresOtherThreads)
{
    std::size_t afterStart = 0, afterJoin = 0;
    {
        AllocationGuard guard;
        std::thread worker ([] {
            for (int i = 0; i < 100; ++i)
            {
                std::vector<int> v (64);
                escape = v.data();
            }
        });
        afterStart = guard.allocations(); // starting the thread allocates here, on this thread
        // Joining first ensures that all 100 of the worker's allocations have happened before the
        // second reading, so an equal count means they were ignored.
        worker.join();
        afterJoin = guard.allocations();
    }
    EXPECT_EQ (afterJoin, afterStart);
}

TEST (AllocationGuard, GuardsOnAnotherThreadCountOnlyThere)
{
    std::size_t workerAllocations = 0;
    std::thread worker ([&] {
        AllocationGuard guard;
        std::vector<int> v (64);
        escape = v.data();
        // Written on the worker and read after join, which orders the two accesses without a lock.
        workerAllocations = guard.allocations();
    });
    worker.join();
    EXPECT_EQ (workerAllocations, 1u);
    EXPECT_FALSE (AllocationGuard::isArmed());
}

} // namespace brevaro::test
