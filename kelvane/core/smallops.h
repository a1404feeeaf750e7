// Small shared operations: an integer rectangle from floats, a saturating float-to-int
// conversion, an integer triple, the distance
// from a point to the midpoint of two others, and byte-for-byte packing of
// 64-byte values.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/vector.h"

namespace orvo {

struct IntRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// x, y and width become 0 when negative and are otherwise truncated toward zero. The height
// first loses the part of the rectangle below y = 0 (height + y for a negative y), then becomes
// 0 when negative and is otherwise truncated. A negative x does not shorten the width.
IntRect makeIntRect(float p_x, float p_y, float p_width, float p_height);

struct IntTriple {
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
};

// The value truncated toward zero and held within int32_t: beyond the range it gives the
// nearest end, NaN gives 0 (a plain cast of such a float is undefined).
inline int32_t saturateToInt32(double p_value) {
  if (!(p_value == p_value)) return 0;
  if (p_value >= 2147483647.0) return INT32_MAX;
  if (p_value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(p_value);
}

inline IntTriple makeIntTriple(int32_t p_a, int32_t p_b, int32_t p_c) { return {p_a, p_b, p_c}; }

// The Euclidean distance from c to the midpoint of a and b.
float midpointDistance(const Vector3& p_a, const Vector3& p_b, const Vector3& p_c);

// Packing of plain 64-byte values (a matrix, for one), copied byte for byte.
inline uint32_t packedSizeValue64() { return 64; }
// Copies the value's 64 bytes into the buffer; returns 64.
template <class T>
uint32_t packValue64(const T& p_value, void* r_buffer) {
  static_assert(sizeof(T) == 64 && std::is_trivially_copyable_v<T>, "a plain 64-byte value");
  std::memcpy(r_buffer, &p_value, 64);
  return 64;
}
// Copies 64 bytes of the buffer into the value; returns 64.
template <class T>
uint32_t unpackValue64(T& r_value, const void* p_buffer) {
  static_assert(sizeof(T) == 64 && std::is_trivially_copyable_v<T>, "a plain 64-byte value");
  std::memcpy(&r_value, p_buffer, 64);
  return 64;
}

}  // namespace orvo
