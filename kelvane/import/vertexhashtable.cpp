// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "import/vertexhashtable.h"

#include <algorithm>
#include <cstring>

namespace orvo {

uint64_t fnv1Hash64(const void* p_data, size_t p_size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(p_data);
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < p_size; ++i) {
    // Multiplying before the xor is what makes this FNV-1; the other order is FNV-1a and gives
    // different keys. Empty data returns the starting value.
    hash *= 0x100000001b3ull;
    hash ^= bytes[i];
  }
  return hash;
}

VertexHashTable::VertexHashTable() : m_buckets(new Bucket[kBuckets]) {}

VertexHashTable::~VertexHashTable() = default;

int64_t VertexHashTable::find(uint64_t p_key) const {
  // The mask equals a modulo only while kBuckets is a power of two: key 0x12345 goes to bucket
  // 0x2345.
  const Bucket& bucket = m_buckets[p_key & (kBuckets - 1)];
  for (uint32_t i = 0; i < bucket.count; ++i) {
    if (bucket.pairs[i].key == p_key) return bucket.pairs[i].vertex;
  }
  return -1;
}

void VertexHashTable::insert(uint64_t p_key, uint32_t p_vertex) {
  Bucket& bucket = m_buckets[p_key & (kBuckets - 1)];
  if (bucket.count == bucket.capacity) {
    // Capacities run 64, 96, 144. The +1 guarantees growth where the integer 3/2 would round back
    // to the same number.
    const uint32_t capacity = bucket.capacity == 0 ? 64 : std::max(bucket.capacity + 1, bucket.capacity * 3 / 2);
    std::unique_ptr<Pair[]> grown(new Pair[capacity]);
    if (bucket.count) std::memcpy(grown.get(), bucket.pairs.get(), sizeof(Pair) * bucket.count);
    bucket.pairs = std::move(grown);
    bucket.capacity = capacity;
  }
  bucket.pairs[bucket.count++] = {p_key, p_vertex};
}

}  // namespace orvo
