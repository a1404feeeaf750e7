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
#include <memory>

#include "cpr/vertexlayoutdesc.h"

namespace cpr {

class VulkanVertexLayout;

class Buffer;
class Shader;

class VertexLayout {
 public:
  VertexLayout();
  ~VertexLayout();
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
  const VulkanVertexLayout& gpu() const { return *m_gpu; }

 private:
  VertexLayoutDesc m_desc;
  std::unique_ptr<VulkanVertexLayout> m_gpu;  // the back end's half, never null
  bool m_created = false;
};

}  // namespace cpr
