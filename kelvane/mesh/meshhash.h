// The hash tables of mesh processing: exactly 16384 buckets chosen by the low 14 bits of a
// 64-bit FNV-1 hash of the key's bytes; each bucket is a growable array that reserves 64
// entries on first use and grows by half its capacity, appended to and searched linearly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvo {

constexpr uint64_t kFnv1OffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnv1Prime = 0x100000001b3ull;

// FNV-1 (multiply, then exclusive-or) over p_size bytes, continuing from p_hash.
inline uint64_t fnv1Hash(const void* p_bytes, size_t p_size, uint64_t p_hash = kFnv1OffsetBasis) {
  const uint8_t* byte = static_cast<const uint8_t*>(p_bytes);
  for (size_t i = 0; i < p_size; ++i) {
    p_hash *= kFnv1Prime;
    p_hash ^= byte[i];
  }
  return p_hash;
}

template <class Entry>
class MeshHashTable {
 public:
  static constexpr uint32_t kBuckets = 16384;

  MeshHashTable() : m_buckets(kBuckets) {}

  std::vector<Entry>& bucket(uint64_t p_hash) { return m_buckets[p_hash & (kBuckets - 1)]; }

  void append(uint64_t p_hash, const Entry& p_entry) {
    std::vector<Entry>& entries = bucket(p_hash);
    if (entries.capacity() == 0) {
      entries.reserve(64);
    } else if (entries.size() == entries.capacity()) {
      entries.reserve(entries.capacity() + entries.capacity() / 2);
    }
    entries.push_back(p_entry);
  }

 private:
  std::vector<std::vector<Entry>> m_buckets;
};

}  // namespace orvo
