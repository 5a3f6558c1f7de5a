/*
 * Creates, grows and frees ValueArena memory. create puts the arena object and its first block in
 * one malloc, allocateSlow chains a new block onto m_blocks, newest first, when the current block
 * runs out, and destroy frees those blocks and then the arena. Each growth doubles the next block
 * size, up to 16 MiB.
 */
#include "platform/base/ValueArena.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace platform {

namespace {
// The header is rounded up to 16 so the first block starts 16-aligned: a 40-byte object gives 48.
constexpr size_t headerSize = (sizeof(ValueArena) + 15) & ~size_t(15);
constexpr size_t smallestBlock = 256;
constexpr size_t largestGrowth = size_t(16) << 20;
} // namespace

Ref<ValueArena> ValueArena::create(size_t firstBlockSize)
{
    // The arena object and its first block share one allocation, so a small
    // reply costs a single malloc.
    firstBlockSize = std::max(smallestBlock, (firstBlockSize + 15) & ~size_t(15));
    void* memory = std::malloc(headerSize + firstBlockSize);
    if (!memory)
        throw std::bad_alloc();
    auto* arena = new (memory) ValueArena;
    arena->m_cursor = static_cast<char*>(memory) + headerSize;
    arena->m_limit = arena->m_cursor + firstBlockSize;
    // For example, a request of 1000 rounds to 1008, so the next block is planned at 2016.
    arena->m_nextBlockSize = std::min(firstBlockSize * 2, largestGrowth);
    arena->m_reservedBytes = headerSize + firstBlockSize;
    return adoptRef(*arena);
}

void* ValueArena::allocateSlow(size_t size)
{
    // A request larger than the planned size gets a block exactly that size.
    size_t blockSize = std::max(m_nextBlockSize, size);
    // The 8 spare bytes cover the padding that aligns the block's start past the Block header.
    void* memory = std::malloc(sizeof(Block) + 8 + blockSize);
    if (!memory)
        throw std::bad_alloc();
    auto* block = static_cast<Block*>(memory);
    block->next = m_blocks;
    m_blocks = block;
    char* start = static_cast<char*>(memory) + ((sizeof(Block) + 7) & ~size_t(7));
    // The request is served from the start of the new block, and the rest of the block stays for
    // later allocations.
    m_cursor = start + size;
    m_limit = start + blockSize;
    m_nextBlockSize = std::min(m_nextBlockSize * 2, largestGrowth);
    m_reservedBytes += sizeof(Block) + 8 + blockSize;
    return start;
}

void ValueArena::destroy()
{
    // Values inside hold nothing outside the arena, so no destructor runs.
    for (Block* block = m_blocks; block;) {
        Block* next = block->next;
        // The first block is not in this list; it is freed together with the arena object below.
        std::free(block);
        block = next;
    }
    this->~ValueArena();
    std::free(this);
}

} // namespace platform
