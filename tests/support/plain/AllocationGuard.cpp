/*
 * Counts the heap allocations and frees a thread makes while at least one AllocationGuard lives on
 * it. Either the replaced global operators or the sanitizer's hooks report to recordAllocation and
 * recordDeallocation, which add to per-thread totals only while armed. A guard remembers the
 * totals at its start and answers with differences, so guards can nest without resetting each
 * other. Direct malloc calls are seen only in the sanitizer builds.
 */
#include "support/plain/AllocationGuard.h"

#include <cstdlib>
#include <new>

// Under AddressSanitizer and ThreadSanitizer the runtime owns operator new and delete (replacing them
// fails to link under ThreadSanitizer); there the guard listens to the sanitizer allocator's hooks instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BREVARO_GUARD_USES_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// The __has_feature test is nested under its own defined() check because a preprocessor that lacks
// it could not parse both in one condition.
#define BREVARO_GUARD_USES_SANITIZER_HOOKS 1
#endif
#endif
#ifndef BREVARO_GUARD_USES_SANITIZER_HOOKS
// The macro is always defined, as 0 or 1, so the code below tests its value and not its presence.
#define BREVARO_GUARD_USES_SANITIZER_HOOKS 0
#endif

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace brevaro::test
{
namespace
{
    // Trivial and constant-initialised, so touching it from operator new never allocates itself.
    struct ThreadAllocationState
    {
        // The number of guards now alive on this thread; a count and not a flag, so that the end
        // of an inner guard leaves the outer one armed.
        int armedDepth = 0;
        // These totals run on for the life of the thread and are never reset, since live guards
        // hold earlier values to subtract.
        std::size_t allocations = 0;
        std::size_t deallocations = 0;
        std::size_t bytes = 0;
        std::size_t lastSize = 0;
    };

    // Each thread has its own state, so no locking is needed and a guard does not see what other
    // threads allocate.
    thread_local ThreadAllocationState threadState;

    void recordAllocation (std::size_t size) noexcept
    {
        auto& state = threadState;
        if (state.armedDepth > 0)
        {
            ++state.allocations;
            state.bytes += size;
            state.lastSize = size;
        }
    }

    // Deleting null frees nothing and is not counted. A block allocated before the guard began
    // still counts when it is freed under it.
    void recordDeallocation (void* pointer) noexcept
    {
        auto& state = threadState;
        if (pointer != nullptr && state.armedDepth > 0)
            ++state.deallocations;
    }

#if ! BREVARO_GUARD_USES_SANITIZER_HOOKS
    // malloc may answer null for zero bytes, which the callers would take for a lack of memory, so
    // at least one byte is requested.
    void* allocateUnaligned (std::size_t size) noexcept
    {
        return std::malloc (size == 0 ? 1 : size);
    }

    void* allocateAligned (std::size_t size, std::size_t alignment) noexcept
    {
        if (size == 0)
            size = 1;
#if defined(_WIN32)
        return _aligned_malloc (size, alignment);
#else
        // aligned_alloc wants the size to be a multiple of the alignment.
        const auto rounded = (size + alignment - 1) / alignment * alignment;
        // For example, 100 bytes at alignment 64 give 163 / 64 * 64 = 128.
        return std::aligned_alloc (alignment, rounded);
#endif
    }

    // Must mirror allocateAligned: on Windows a block from _aligned_malloc may go only to
    // _aligned_free, while aligned_alloc pairs with plain free.
    void freeAligned (void* pointer) noexcept
    {
#if defined(_WIN32)
        _aligned_free (pointer);
#else
        std::free (pointer);
#endif
    }

    // The standard's loop: ask the new-handler for memory until it gives up, then throw.
    template <typename Allocate>
    void* allocateOrThrow (std::size_t size, Allocate&& allocate)
    {
        // Recorded once, before the first attempt and with the size the caller asked for, so
        // retries do not add to the count, and a request that fails in the end is still counted.
        recordAllocation (size);
        for (;;)
        {
            if (auto* pointer = allocate())
                return pointer;
            // A handler that returns may have released memory, so the allocation is tried again;
            // it may also throw, which leaves the loop.
            if (auto handler = std::get_new_handler())
                handler();
            else
                throw std::bad_alloc();
        }
    }

    // Goes through the throwing version so that counting and the new-handler work alike, then
    // turns any exception, including one thrown by the handler, into null.
    template <typename Allocate>
    void* allocateOrNull (std::size_t size, Allocate&& allocate) noexcept
    {
        try
        {
            return allocateOrThrow (size, allocate);
        }
        catch (...)
        {
            return nullptr;
        }
    }
#endif
} // namespace

// Takes the totals as they stand and then arms the thread; from here on allocations are recorded.
AllocationGuard::AllocationGuard() noexcept
    : allocationsAtStart (threadState.allocations)
    , deallocationsAtStart (threadState.deallocations)
    , bytesAtStart (threadState.bytes)
{
    ++threadState.armedDepth;
}

// Must run on the thread that built the guard, because it lowers the depth of the current thread.
AllocationGuard::~AllocationGuard()
{
    --threadState.armedDepth;
}

// If the thread's total was 5 at the start and is 8 now, the answer is 3. Allocations made under a
// nested guard are included.
std::size_t AllocationGuard::allocations() const noexcept
{
    return threadState.allocations - allocationsAtStart;
}

std::size_t AllocationGuard::deallocations() const noexcept
{
    return threadState.deallocations - deallocationsAtStart;
}

// The sum of the requested sizes; frees do not lower it.
std::size_t AllocationGuard::bytesAllocated() const noexcept
{
    return threadState.bytes - bytesAtStart;
}

// Not relative to any guard: the size of the last allocation recorded on this thread, still
// readable after its guard has ended, and 0 if none was recorded.
std::size_t AllocationGuard::lastAllocationSize() noexcept
{
    return threadState.lastSize;
}

bool AllocationGuard::isArmed() noexcept
{
    return threadState.armedDepth > 0;
}

} // namespace brevaro::test

#if BREVARO_GUARD_USES_SANITIZER_HOOKS

// The sanitizer runtimes call these (weak in the runtime) for every allocation and free they serve.
extern "C" void __sanitizer_malloc_hook (const volatile void*, std::size_t size)
{
    // Malloc calls arrive here as well as operator new, so counts can be higher than with the
    // replaced operators.
    brevaro::test::recordAllocation (size);
}

extern "C" void __sanitizer_free_hook (const volatile void* pointer)
{
    // The cast only fits the parameter type; the pointer is compared with null and never followed.
    brevaro::test::recordDeallocation (const_cast<void*> (pointer));
}

#else

// The replacements: every form of the global operators, so nothing that reaches the heap through
// new or delete escapes the guard.
namespace guard = brevaro::test;

// The compiler adds any room it needs for an array's element count before calling the array form,
// so the recorded size can exceed the elements alone.
void* operator new (std::size_t size)
{
    return guard::allocateOrThrow (size, [size] { return guard::allocateUnaligned (size); });
}

void* operator new[] (std::size_t size)
{
    return guard::allocateOrThrow (size, [size] { return guard::allocateUnaligned (size); });
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return guard::allocateOrNull (size, [size] { return guard::allocateUnaligned (size); });
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return guard::allocateOrNull (size, [size] { return guard::allocateUnaligned (size); });
}

// The compiler picks the aligned forms for types whose alignment exceeds what plain new
// guarantees. Their blocks must come back through the aligned deletes.
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return guard::allocateOrThrow (size, [=] { return guard::allocateAligned (size, static_cast<std::size_t> (alignment)); });
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return guard::allocateOrThrow (size, [=] { return guard::allocateAligned (size, static_cast<std::size_t> (alignment)); });
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return guard::allocateOrNull (size, [=] { return guard::allocateAligned (size, static_cast<std::size_t> (alignment)); });
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return guard::allocateOrNull (size, [=] { return guard::allocateAligned (size, static_cast<std::size_t> (alignment)); });
}

// Pairs with allocateUnaligned, whose blocks come from malloc.
void operator delete (void* pointer) noexcept
{
    guard::recordDeallocation (pointer);
    std::free (pointer);
}

void operator delete[] (void* pointer) noexcept
{
    guard::recordDeallocation (pointer);
    std::free (pointer);
}

// Compilers may call the sized forms directly, so they are replaced too; free does not need the
// size.
void operator delete (void* pointer, std::size_t) noexcept
{
    guard::recordDeallocation (pointer);
    std::free (pointer);
}

void operator delete[] (void* pointer, std::size_t) noexcept
{
    guard::recordDeallocation (pointer);
    std::free (pointer);
}

// Called when a constructor throws inside a nothrow new expression, to give the memory back.
void operator delete (void* pointer, const std::nothrow_t&) noexcept
{
    guard::recordDeallocation (pointer);
    std::free (pointer);
}

void operator delete[] (void* pointer, const std::nothrow_t&) noexcept
{
    guard::recordDeallocation (pointer);
    std::free (pointer);
}

// The aligned deletes go through freeAligned, as their blocks came from allocateAligned; the
// alignment value itself is not needed to free them.
void operator delete (void* pointer, std::align_val_t) noexcept
{
    guard::recordDeallocation (pointer);
    guard::freeAligned (pointer);
}

void operator delete[] (void* pointer, std::align_val_t) noexcept
{
    guard::recordDeallocation (pointer);
    guard::freeAligned (pointer);
}

void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept
{
    guard::recordDeallocation (pointer);
    guard::freeAligned (pointer);
}

void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept
{
    guard::recordDeallocation (pointer);
    guard::freeAligned (pointer);
}

void operator delete (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    guard::recordDeallocation (pointer);
    guard::freeAligned (pointer);
}

void operator delete[] (void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    guard::recordDeallocation (pointer);
    guard::freeAligned (pointer);
}

#endif
