// cpr::VertexLayout: up to sixteen vertex buffers and an optional index buffer bound to a
// description of vertex attributes; made current with the render state's vertex layout.
//
// The description names, per attribute, the shader input it feeds ("ATTRIB" n, n = the
// designator), its format, its byte offset in the vertex and its vertex buffer; strides of 0
// are computed at creation from the attributes. The layout holds counted references to its
// buffers' memory, so a buffer destroyed while a layout uses it stays alive until the layout
// is re-created or destroyed.
#pragma once

#include <cstdint>

#include "vulkan/vkvertexlayout.h"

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

class VertexLayout {
 public:
  VertexLayout() = default;
  ~VertexLayout() { destroy(); }
  VertexLayout(const VertexLayout&) = delete;
  VertexLayout& operator=(const VertexLayout&) = delete;
  VertexLayout(VertexLayout&& p_other) noexcept;
  VertexLayout& operator=(VertexLayout&& p_other) noexcept;

  // The shader must be given (it is not examined). p_indexBuffer may be null.
  bool create(const VertexLayoutDesc& p_desc, const Shader* p_shader, const Buffer* p_indexBuffer,
              const Buffer* const* p_vertexBuffers, uint32_t p_count);
  bool createFromVertexBuffer(const VertexLayoutDesc& p_desc, const Shader* p_shader, const Buffer* p_vertexBuffer);
  bool createFromBuffers(const VertexLayoutDesc& p_desc, const Shader* p_shader, const Buffer* p_indexBuffer,
                         const Buffer* p_vertexBuffer);
  void destroy();
  // The created flag; otherwise "vertex layout has not been successfully created" when asked.
  bool valid(bool p_report = false) const;

  // The stored description, with the computed strides.
  const VertexLayoutDesc& getDesc() const { return m_desc; }
  const VulkanVertexLayout& gpu() const { return m_gpu; }

 private:
  VertexLayoutDesc m_desc;
  VulkanVertexLayout m_gpu;
  bool m_created = false;
};

}  // namespace cpr
