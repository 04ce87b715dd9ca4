#pragma once

#include <cstddef>

namespace brevaro::test
{

/** Counts the mutex and read-write-lock acquisitions made on the constructing thread while it lives.

    The processor test executable interposes the POSIX lock functions (pthread_mutex_lock and trylock,
    pthread_rwlock_rdlock and wrlock) and forwards them to the C library; juce::CriticalSection, std::mutex
    and the framework's other blocking locks all end there. Spin locks built on atomics are not seen.
    Not available under ThreadSanitizer, whose runtime owns these functions: isAvailable() says so. */
class LockCounter
{
public:
    /** Starts counting on this thread. */
    LockCounter() noexcept;

    /** Stops counting on this thread unless an enclosing counter is still alive. */
    ~LockCounter();

    LockCounter (const LockCounter&) = delete;
    LockCounter& operator= (const LockCounter&) = delete;

    /** Locks taken (or tried) on this thread since this counter was constructed. */
    [[nodiscard]] std::size_t locks() const noexcept;

    /** Of those, the locks taken directly by code lying in the caller range. */
    [[nodiscard]] std::size_t callerLocks() const noexcept;

    /** Sets the caller range: the code of one loaded module, say, so that a test hosting it can tell the
        module's own locks from the host's. Empty (the default) counts nothing as the caller's. */
    static void setCallerRange (const void* begin, const void* end) noexcept;

    /** False where the lock functions cannot be interposed. */
    [[nodiscard]] static bool isAvailable() noexcept;

private:
    std::size_t locksAtStart;
    std::size_t callerLocksAtStart;
};

} // namespace brevaro::test
