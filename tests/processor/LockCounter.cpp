#include "LockCounter.h"

#if defined(__SANITIZE_THREAD__)
#define BREVARO_LOCK_COUNTER_AVAILABLE 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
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

#if BREVARO_LOCK_COUNTER_AVAILABLE
#include <atomic>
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
    std::size_t locks = 0;
};

thread_local ThreadLockState threadState;

[[maybe_unused]] void recordLock() noexcept
{
    auto& state = threadState;
    if (state.armedDepth > 0)
        ++state.locks;
}
} // namespace

LockCounter::LockCounter() noexcept
    : locksAtStart (threadState.locks)
{
    ++threadState.armedDepth;
}

LockCounter::~LockCounter()
{
    --threadState.armedDepth;
}

std::size_t LockCounter::locks() const noexcept
{
    return threadState.locks - locksAtStart;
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
    brevaro::test::recordLock();
    return next (realMutexLock, "pthread_mutex_lock") (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    brevaro::test::recordLock();
    return next (realMutexTryLock, "pthread_mutex_trylock") (mutex);
}

extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    brevaro::test::recordLock();
    return next (realReadLock, "pthread_rwlock_rdlock") (lock);
}

extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    brevaro::test::recordLock();
    return next (realWriteLock, "pthread_rwlock_wrlock") (lock);
}

#endif
