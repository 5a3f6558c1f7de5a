// A bump allocator that holds the values of one decoded document.
//
// Decoding a reply makes thousands of small immutable values. Instead of one
// heap allocation each, they are placed in an arena owned by the document:
// a value inside an arena forwards its reference count to the arena, so
// keeping any part of a document (a nested dictionary, one string) keeps the
// whole arena alive, and releasing the last part frees all of it at once.
// Values inside an arena refer to each other without counting; they must
// only refer to values of the same arena or to immortal shared values.
#pragma once

#include "platform/base/Ref.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

class ValueArena {
public:
    // firstBlockSize: bytes expected to be needed; later blocks double in size.
    static Ref<ValueArena> create(size_t firstBlockSize);

    ValueArena(const ValueArena&) = delete;
    ValueArena& operator=(const ValueArena&) = delete;

    void ref() const { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void deref() const
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            const_cast<ValueArena*>(this)->destroy();
    }

    // Memory aligned to 8 bytes, valid until the arena is freed. Not thread
    // safe: only the decoder that fills the arena allocates from it.
    void* allocate(size_t size)
    {
        size = (size + 7) & ~size_t(7);
        if (size > size_t(m_limit - m_cursor)) [[unlikely]]
            return allocateSlow(size);
        void* result = m_cursor;
        m_cursor += size;
        return result;
    }

    // Total bytes reserved from the system, for tests and measurements.
    size_t reservedBytes() const { return m_reservedBytes; }

private:
    struct Block {
        Block* next;
    };
    ValueArena() = default;
    ~ValueArena() = default;
    void* allocateSlow(size_t);
    void destroy();

    mutable std::atomic<uint32_t> m_refCount { 1 };
    char* m_cursor { nullptr };
    char* m_limit { nullptr };
    Block* m_blocks { nullptr };
    size_t m_nextBlockSize { 0 };
    size_t m_reservedBytes { 0 };
};

} // namespace platform
