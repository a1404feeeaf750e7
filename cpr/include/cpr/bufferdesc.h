// The description record of buffers (cpr::BufferDesc) with its type bits, element formats
// and map modes. A plain value: an omitted field keeps the default given here.
#pragma once

#include <cstdint>

namespace cpr {

// Type bits (any combination).
enum BufferType : uint8_t {
  BUFFER_VERTEX = 0x01,
  BUFFER_INDEX = 0x02,
  BUFFER_SHADER = 0x04,      // shader-readable: structured (automatic format) or typed
  BUFFER_SHADER_RAW = 0x08,  // shader-readable byte-address buffer
  BUFFER_LOAD_STORE = 0x10,  // shader-writable
  BUFFER_LOAD_STORE_RAW = 0x20,
  BUFFER_INDIRECT = 0x40,  // indirect draw or dispatch arguments
  BUFFER_ACCELERATION_STRUCTURE_GEOMETRY = 0x80,
};

// Element formats of shader views.
enum BufferFormat : uint8_t {
  BUFFER_FORMAT_AUTO = 0,  // structured with shaderStride, or raw
  BUFFER_FORMAT_INT8 = 1,
  BUFFER_FORMAT_INT16 = 2,
  BUFFER_FORMAT_INT32 = 3,
  BUFFER_FORMAT_UINT8 = 4,
  BUFFER_FORMAT_UINT16 = 5,
  BUFFER_FORMAT_UINT32 = 6,
  BUFFER_FORMAT_UINT32X4 = 7,  // four 32-bit unsigned channels: one 16-byte record per element
  BUFFER_FORMAT_UINT32X3 = 8,  // three 32-bit unsigned channels: one 12-byte record per element
};

// Map modes, shared with textures.
enum BufferMapMode : uint8_t {
  BUFFER_MAP_READ = 0,
  BUFFER_MAP_WRITE = 1,
};

struct BufferDesc {
  const void* data = nullptr;  // initial contents of `size` bytes, or null; not kept
  uint64_t size = 0;           // bytes
  uint16_t shaderStride = 4;   // element size of structured shader buffers
  uint8_t type = BUFFER_VERTEX;
  uint8_t format = BUFFER_FORMAT_AUTO;
  uint8_t global = 0;  // gets a global binding index

  bool valid(bool p_report) const;
};

// Bytes of one element of a buffer format (0 for automatic and out of range).
uint32_t bufferFormatSize(uint32_t p_format);

}  // namespace cpr
