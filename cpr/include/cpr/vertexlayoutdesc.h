// The description record of vertex layouts (cpr::VertexLayoutDesc): the vertex attributes,
// their formats and buffers, the strides and the index format. A plain value.
#pragma once

#include <cstdint>

namespace cpr {

class Buffer;
class Shader;

enum AttribFormat : uint8_t {
  ATTRIB_FORMAT_FLOAT = 1,
  ATTRIB_FORMAT_FLOAT2 = 2,
  ATTRIB_FORMAT_FLOAT3 = 3,
  ATTRIB_FORMAT_FLOAT4 = 4,
  ATTRIB_FORMAT_HALF2 = 5,
  ATTRIB_FORMAT_HALF4 = 6,
  ATTRIB_FORMAT_UNORM16X2 = 7,
  ATTRIB_FORMAT_UNORM16X4 = 8,
  ATTRIB_FORMAT_SNORM16X2 = 9,
  ATTRIB_FORMAT_SNORM16X4 = 10,
  ATTRIB_FORMAT_UNORM10X3_2 = 11,
  ATTRIB_FORMAT_UNORM8X4 = 12,
  ATTRIB_FORMAT_UINT8X4 = 13,
};

enum IndexFormat : uint8_t {
  INDEX_FORMAT_NONE = 0,
  INDEX_FORMAT_16 = 1,
  INDEX_FORMAT_32 = 2,
};

constexpr uint32_t kMaxVertexAttribs = 16;
constexpr uint32_t kMaxVertexBuffers = 16;

// Byte sizes of the formats (0 out of range, and for attribute format 0).
uint32_t attribFormatSize(uint32_t p_format);
uint32_t indexFormatSize(uint32_t p_format);

struct VertexAttrib {
  uint8_t designator = 0;  // the n of shader input "ATTRIB" n, 0 to 15
  uint8_t format = 0;      // AttribFormat
  uint8_t offset = 0;      // bytes from the start of the vertex
  uint8_t buffer = 0;      // vertex buffer index, 0 to 15
};

struct VertexLayoutDesc {
  VertexAttrib attribs[kMaxVertexAttribs];
  uint8_t strides[kMaxVertexBuffers] = {};  // bytes per vertex of each buffer; 0 = computed
  uint16_t attribCount = 0;
  uint8_t indexFormat = INDEX_FORMAT_NONE;

  // Appends an attribute placed after the furthest one already added for the same buffer.
  bool add(uint32_t p_designator, uint32_t p_format, uint32_t p_buffer);
  bool valid(bool p_report) const;
};

}  // namespace cpr
