#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace brevaro
{

/** Hands the newest value of type T from one writer thread to one reader thread without locks or waiting.

    Three slots on the heap: the writer always finds one that is neither the newest published value nor the
    one the reader is copying, so a publish never waits; the reader copies only the newest value and skips
    whatever was overwritten before it looked. Neither side allocates after construction.

    Every load and store of the two slot indices is sequentially consistent: the reader's mark must be seen
    by the writer before the reader checks the newest index again, and the writer's store of the newest
    index must be seen before it next reads the reader's mark. */
template <typename T> class TripleBuffer
{
public:
    /** Allocates the three slots, each holding T's default value. */
    TripleBuffer()
        : slots(std::make_unique<T[]>(slotCount))
    {
    }

    TripleBuffer(const TripleBuffer&) = delete;
    TripleBuffer& operator=(const TripleBuffer&) = delete;

    /** Writer only: copies value into a free slot and makes it the newest. Never blocks. */
    void publish(const T& value) noexcept(std::is_nothrow_copy_assignable_v<T>)
    {
        const auto reading = readerIndex.load();
        const auto latest = latestIndex.load();

        std::int32_t slot = 0;
        while (slot == reading || slot == latest)
            ++slot;

        slots[static_cast<std::size_t>(slot)] = value;
        latestIndex.store(slot);
        writeCount.fetch_add(1);
    }

    /** Reader only: copies the newest value into out and returns true when one was published since the last
        successful take. Returns false when nothing is new, or when a publish raced the take; the next call
        then tries again. A take that raced a publish may later deliver the same newest value once more, so
        readers that care tell values apart by their content (the builder's sequence numbers). */
    bool takeLatest(T& out) noexcept(std::is_nothrow_copy_assignable_v<T>)
    {
        const auto written = writeCount.load();
        if (written == readCount)
            return false;

        const auto latest = latestIndex.load();
        if (latest < 0)
            return false;

        // Mark first, then check again: a slot that is still the newest after the mark is one the writer
        // can no longer choose until the mark is released.
        readerIndex.store(latest);
        if (latestIndex.load() != latest)
        {
            readerIndex.store(-1);
            return false;
        }

        out = slots[static_cast<std::size_t>(latest)];
        readerIndex.store(-1);
        readCount = written;
        return true;
    }

private:
    static constexpr std::size_t slotCount = 3;

    std::unique_ptr<T[]> slots;
    std::atomic<std::int32_t> latestIndex { -1 }; // slot of the newest published value; -1 before the first
    std::atomic<std::int32_t> readerIndex { -1 }; // slot the reader is copying; -1 when none
    std::atomic<std::uint64_t> writeCount { 0 };  // publishes so far
    std::uint64_t readCount = 0;                  // writeCount as seen at the reader's last successful take

    static_assert(std::atomic<std::int32_t>::is_always_lock_free);
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
};

} // namespace brevaro
