// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// VertexHashTable: the weld table of the mesh converters. A candidate vertex record is keyed
// by the 64-bit FNV-1 hash of its bytes; 16384 buckets by the key's low 14 bits hold
// (key, vertex index) pairs in insertion order. find answers the index of the first pair with
// the whole key; the converter reuses that vertex only when its record is byte-equal, else the
// record becomes a vertex of its own (a colliding record is never merged).
//
// One table per conversion call. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvo {

// 64-bit FNV-1: from 0xcbf29ce484222325, per byte multiply by 0x100000001b3 then xor the byte.
uint64_t fnv1Hash64(const void* p_data, size_t p_size);

class VertexHashTable {
 public:
  static constexpr uint32_t kBuckets = 16384;

  VertexHashTable();
  ~VertexHashTable();
  // The vertex index of the first pair with the key; -1 when none.
  int64_t find(uint64_t p_key) const;
  void insert(uint64_t p_key, uint32_t p_vertex);

 private:
  struct Pair {
    uint64_t key;
    uint32_t vertex;
  };
  struct Bucket {
    std::unique_ptr<Pair[]> pairs;
    uint32_t count = 0;
    uint32_t capacity = 0;
  };
  std::unique_ptr<Bucket[]> m_buckets;
};

}  // namespace orvo
