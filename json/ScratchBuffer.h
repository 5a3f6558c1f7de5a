// A growable buffer of trivially copyable items that keeps its first N
// items inside the object. A scanner made for one reply needs no heap
// memory for its work lists until the reply nests or grows beyond N.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace zapri::json {

template<typename T, size_t N> class ScratchBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    ScratchBuffer() = default;
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;
    ~ScratchBuffer()
    {
        if (m_data != m_inline)
            std::free(m_data);
    }

    T* data() { return m_data; }
    size_t size() const { return m_size; }
    void clear() { m_size = 0; }
    // Only shrinks: the items past the new size are dropped.
    void shrink(size_t size) { m_size = size; }

    void push_back(const T& item)
    {
        if (m_size == m_capacity) [[unlikely]]
            grow(m_size + 1);
        m_data[m_size++] = item;
    }
    void append(const T* items, size_t count)
    {
        if (m_capacity - m_size < count) [[unlikely]]
            grow(m_size + count);
        std::memcpy(m_data + m_size, items, count * sizeof(T));
        m_size += count;
    }

private:
    void grow(size_t needed)
    {
        size_t capacity = m_capacity * 2;
        while (capacity < needed)
            capacity *= 2;
        T* data = static_cast<T*>(std::malloc(capacity * sizeof(T)));
        if (!data)
            throw std::bad_alloc();
        std::memcpy(data, m_data, m_size * sizeof(T));
        if (m_data != m_inline)
            std::free(m_data);
        m_data = data;
        m_capacity = capacity;
    }

    T m_inline[N];
    T* m_data { m_inline };
    size_t m_size { 0 };
    size_t m_capacity { N };
};

} // namespace zapri::json
