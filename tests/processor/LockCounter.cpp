/*
 * Counts lock calls by defining the four pthread lock functions itself, so that calls to them
 * arrive here first. Each one notes the call in thread-local state and forwards it to the next
 * definition that dlsym finds. A counter arms its thread while it lives and reports the difference
 * from the totals it saw at the start, so counters can nest. Where the functions are not
 * interposed, the totals stay at zero.
 */
#include "LockCounter.h"

#if defined(__SANITIZE_THREAD__)
#define BREVARO_LOCK_COUNTER_AVAILABLE 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Tested in a nested #if because a preprocessor without __has_feature could not parse the call,
// even behind a failed defined().
#define BREVARO_LOCK_COUNTER_AVAILABLE 0
#endif
#endif
#ifndef BREVARO_LOCK_COUNTER_AVAILABLE
#if defined(__linux__)
#define BREVARO_LOCK_COUNTER_AVAILABLE 1
#else
#define BREVARO_LOCK_COUNTER_AVAILABLE 0
#endif
#endif

#include <atomic>
#include <cstdint>

#if BREVARO_LOCK_COUNTER_AVAILABLE
#include <dlfcn.h>
#include <pthread.h>
#endif

namespace brevaro::test
{
namespace
{
// Trivial and constant-initialised: touching it from inside a lock function never locks or allocates.
struct ThreadLockState
{
    int armedDepth = 0;
    // Running totals that are never reset; counters subtract their own starting values.
    std::size_t locks = 0;
    std::size_t callerLocks = 0;
};

thread_local ThreadLockState threadState;

// A half-open range shared by all threads. With both ends zero no address is below the end, so
// nothing matches.
std::atomic<std::uintptr_t> callerRangeBegin { 0 };
std::atomic<std::uintptr_t> callerRangeEnd { 0 };

[[maybe_unused]] void recordLock (const void* caller) noexcept
{
    auto& state = threadState;
    if (state.armedDepth > 0)
    {
        ++state.locks;
        const auto address = reinterpret_cast<std::uintptr_t> (caller);
        if (address >= callerRangeBegin.load (std::memory_order_relaxed)
            && address < callerRangeEnd.load (std::memory_order_relaxed))
            ++state.callerLocks;
    }
}
} // namespace

// For example, if three locks are taken before a nested counter starts and two after, the inner
// one reports 2 and the outer one 5.
LockCounter::LockCounter() noexcept
    : locksAtStart (threadState.locks)
    , callerLocksAtStart (threadState.callerLocks)
{
    ++threadState.armedDepth;
}

LockCounter::~LockCounter()
{
    --threadState.armedDepth;
}

std::size_t LockCounter::locks() const noexcept
{
    // Reads the calling thread's total, so ask on the thread that constructed the counter.
    return threadState.locks - locksAtStart;
}

std::size_t LockCounter::callerLocks() const noexcept
{
    return threadState.callerLocks - callerLocksAtStart;
}

void LockCounter::setCallerRange (const void* begin, const void* end) noexcept
{
    // The two stores are not one atomic step, so set the range before counting starts.
    callerRangeBegin.store (reinterpret_cast<std::uintptr_t> (begin), std::memory_order_relaxed);
    callerRangeEnd.store (reinterpret_cast<std::uintptr_t> (end), std::memory_order_relaxed);
}

bool LockCounter::isAvailable() noexcept
{
    return BREVARO_LOCK_COUNTER_AVAILABLE != 0;
}

} // namespace brevaro::test

#if BREVARO_LOCK_COUNTER_AVAILABLE

namespace
{
// The C library's own functions, looked up on first use. A race between two first uses is harmless (both find
// the same address); no function-local static, whose guard could itself lock.
template <typename Function> Function next (std::atomic<Function>& cache, const char* name) noexcept
{
    auto function = cache.load (std::memory_order_acquire);
    if (function == nullptr)
    {
        // RTLD_NEXT skips the definition in this executable; calling the function by name would
        // recurse without end.
        function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        cache.store (function, std::memory_order_release);
    }
    return function;
}

using MutexFunction = int (*) (pthread_mutex_t*);
using RwLockFunction = int (*) (pthread_rwlock_t*);

std::atomic<MutexFunction> realMutexLock { nullptr };
std::atomic<MutexFunction> realMutexTryLock { nullptr };
std::atomic<RwLockFunction> realReadLock { nullptr };
std::atomic<RwLockFunction> realWriteLock { nullptr };
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    // Taken here rather than in a helper, so that it is the address of the code that called the
    // lock function.
    brevaro::test::recordLock (__builtin_return_address (0));
    return next (realMutexLock, "pthread_mutex_lock") (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    brevaro::test::recordLock (__builtin_return_address (0));
    return next (realMutexTryLock, "pthread_mutex_trylock") (mutex);
}

extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    brevaro::test::recordLock (__builtin_return_address (0));
    return next (realReadLock, "pthread_rwlock_rdlock") (lock);
}

extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    brevaro::test::recordLock (__builtin_return_address (0));
    return next (realWriteLock, "pthread_rwlock_wrlock") (lock);
}

#endif
