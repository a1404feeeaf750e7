// The 64-bit FNV-1 hash that the layer model's change detection feeds field by field: start at
// the offset basis, per byte multiply by the prime, then exclusive-or the byte. Values wider
// than a byte are fed least significant byte first; to mix a 64-bit value is to feed its 8 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo {

constexpr uint64_t kLayerHashBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kLayerHashPrime = 0x100000001b3ull;

inline uint64_t layerHashBytes(uint64_t p_hash, const void* p_bytes, size_t p_size) {
  const uint8_t* byte = static_cast<const uint8_t*>(p_bytes);
  for (size_t i = 0; i < p_size; ++i) {
    p_hash *= kLayerHashPrime;
    p_hash ^= byte[i];
  }
  return p_hash;
}
inline uint64_t layerHashByte(uint64_t p_hash, uint8_t p_byte) { return layerHashBytes(p_hash, &p_byte, 1); }
inline uint64_t layerHashU32(uint64_t p_hash, uint32_t p_value) {
  for (int i = 0; i < 4; ++i) p_hash = layerHashByte(p_hash, uint8_t(p_value >> (8 * i)));
  return p_hash;
}
inline uint64_t layerHashMix(uint64_t p_hash, uint64_t p_value) {
  for (int i = 0; i < 8; ++i) p_hash = layerHashByte(p_hash, uint8_t(p_value >> (8 * i)));
  return p_hash;
}

}  // namespace orvo
