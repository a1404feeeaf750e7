#include "core/memorystream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <mutex>

#include <sys/mman.h>

namespace orvo {

namespace {

// Blocks of 4 MiB and more are mapped from the system directly, asked to be backed by huge
// pages, and grow by remapping (no copy): a stream of a few hundred megabytes then takes a few
// hundred page faults rather than tens of thousands, which dominated writing many small
// blocks. A block is a mapping exactly when its capacity is at least kMappedBlock (capacities
// only grow, and every growth past it maps).
//
// The last mapping given back (up to kSpareLimit) is kept as a spare for the next large block,
// marked free to the kernel: pages the system did not reclaim meanwhile are used again without
// being faulted in and cleared, which is the rest of the cost of writing into fresh memory.
constexpr int64_t kMappedBlock = int64_t(4) << 20;
constexpr int64_t kHugePage = int64_t(2) << 20;
constexpr int64_t kSpareLimit = int64_t(512) << 20;

struct SpareBlock {
  std::mutex lock;
  char* block = nullptr;
  int64_t size = 0;
};

SpareBlock& spare() {
  static SpareBlock* s_spare = new SpareBlock();  // never destroyed: streams may end at exit
  return *s_spare;
}

// The spare mapping when there is one, else none.
char* takeSpare(int64_t& r_size) {
  SpareBlock& kept = spare();
  std::lock_guard<std::mutex> guard(kept.lock);
  char* block = kept.block;
  r_size = kept.size;
  kept.block = nullptr;
  kept.size = 0;
  return block;
}

void unmapBlock(char* p_block, int64_t p_size) {
  if (p_size > kSpareLimit) {
    munmap(p_block, size_t(p_size));
    return;
  }
  madvise(p_block, size_t(p_size), MADV_FREE);
  SpareBlock& kept = spare();
  char* dropped = p_block;
  int64_t droppedSize = p_size;
  {
    std::lock_guard<std::mutex> guard(kept.lock);
    if (!kept.block || kept.size < p_size) {
      std::swap(dropped, kept.block);
      std::swap(droppedSize, kept.size);
    }
  }
  if (dropped) munmap(dropped, size_t(droppedSize));
}

int64_t roundToHugePages(int64_t p_bytes) { return (p_bytes + kHugePage - 1) / kHugePage * kHugePage; }

// A mapping of at least r_bytes (the spare when it is large enough or can grow), r_bytes set to
// its size; null when none can be had.
char* mapBlock(int64_t& r_bytes) {
  int64_t spareSize = 0;
  if (char* block = takeSpare(spareSize)) {
    if (spareSize >= r_bytes) {
      r_bytes = spareSize;
      return block;
    }
    void* moved = mremap(block, size_t(spareSize), size_t(r_bytes), MREMAP_MAYMOVE);
    if (moved != MAP_FAILED) {
      madvise(static_cast<char*>(moved) + spareSize, size_t(r_bytes - spareSize), MADV_HUGEPAGE);
      return static_cast<char*>(moved);
    }
    munmap(block, size_t(spareSize));
  }
  void* at = mmap(nullptr, size_t(r_bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return nullptr;
  madvise(at, size_t(r_bytes), MADV_HUGEPAGE);  // advice only: without huge pages it still works
  return static_cast<char*>(at);
}

// Makes r_buffer at least p_capacity bytes, keeping its first p_used; false (block unchanged)
// when that fails.
bool reserveBlock(char*& r_buffer, int64_t& r_capacity, int64_t p_used, int64_t p_capacity) {
  if (p_capacity <= r_capacity) return true;
  if (p_capacity < kMappedBlock) {
    char* fresh = static_cast<char*>(std::realloc(r_buffer, static_cast<size_t>(p_capacity)));
    if (!fresh) return false;
    r_buffer = fresh;
    r_capacity = p_capacity;
    return true;
  }
  int64_t capacity = roundToHugePages(p_capacity);
  char* fresh = nullptr;
  if (r_capacity >= kMappedBlock) {
    void* moved = mremap(r_buffer, size_t(r_capacity), size_t(capacity), MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) return false;
    fresh = static_cast<char*>(moved);
    madvise(fresh + r_capacity, size_t(capacity - r_capacity), MADV_HUGEPAGE);
  } else {
    fresh = mapBlock(capacity);
    if (!fresh) return false;
    if (p_used > 0) std::memcpy(fresh, r_buffer, size_t(p_used));
    std::free(r_buffer);
  }
  r_buffer = fresh;
  r_capacity = capacity;
  return true;
}

}  // namespace

MemoryWriteStream::MemoryWriteStream(int64_t p_initialCapacity, int64_t p_growthStep)
    : m_growthStep(std::max<int64_t>(p_growthStep, 0)) {
  if (p_initialCapacity > 0) reserveBlock(m_buffer, m_capacity, 0, p_initialCapacity);
}

MemoryWriteStream::~MemoryWriteStream() {
  if (m_capacity >= kMappedBlock) unmapBlock(m_buffer, m_capacity);
  else std::free(m_buffer);
}

int64_t MemoryWriteStream::write(const void* p_source, int64_t p_count) {
  if (p_count <= 0) return 0;
  if (m_position + p_count > m_capacity) {
    const int64_t missing = m_position + p_count - m_capacity;
    if (!reserveBlock(m_buffer, m_capacity, m_size, m_capacity + std::max(m_growthStep, missing))) return 0;
  }
  std::memcpy(m_buffer + m_position, p_source, static_cast<size_t>(p_count));
  m_position += p_count;
  m_size = std::max(m_size, m_position);
  return p_count;
}

bool MemoryWriteStream::seek(int64_t p_position) {
  if (p_position < 0 || p_position > m_size) return false;
  m_position = p_position;
  return true;
}

MemoryReadStream::MemoryReadStream(const void* p_block, int64_t p_size)
    : m_cursor(static_cast<const char*>(p_block)),
      m_start(static_cast<const char*>(p_block)),
      m_size(std::max<int64_t>(p_size, 0)) {}

int64_t MemoryReadStream::read(void* p_destination, int64_t p_count) {
  if (p_count <= 0 || !m_start) return 0;
  int64_t left = m_size - (m_cursor - m_start);
  int64_t n = std::min(p_count, left);
  if (n <= 0) return 0;
  std::memcpy(p_destination, m_cursor, static_cast<size_t>(n));
  m_cursor += n;
  return n;
}

int64_t MemoryReadStream::readAt(int64_t p_position, void* p_destination, int64_t p_count) {
  if (p_count <= 0 || !m_start || p_position < 0 || p_position >= m_size) return 0;
  const int64_t n = std::min(p_count, m_size - p_position);
  std::memcpy(p_destination, m_start + p_position, static_cast<size_t>(n));
  return n;
}

bool MemoryReadStream::seek(int64_t p_position) {
  if (!m_start) return true;  // a null block has no bytes to move over
  m_cursor = m_start + std::clamp<int64_t>(p_position, 0, m_size);
  return true;
}

}  // namespace orvo
