// BakeTriangleList: the GPU copy of a triangle list that a pass without rays draws in texture
// space (the UV islands, the wireframe): one vertex buffer of floats at designator 0, 32-bit
// indices, drawn without culling and without depth.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cpr/buffer.h"
#include "cpr/depthstencilstate.h"
#include "cpr/rasterstate.h"
#include "cpr/vertexlayout.h"

namespace cpr {
class Shader;
}

namespace orvo {

class BakeTriangleList {
 public:
  // Uploads p_floats floats (p_components per vertex: 2 or 3) and p_count indices with a layout
  // for p_shader. Nothing to upload makes nothing; false (logged as p_owner's) when the device
  // refused a buffer or the layout.
  bool create(const float* p_vertices, size_t p_floats, uint32_t p_components, const uint32_t* p_indices,
              size_t p_count, const cpr::Shader& p_shader, const char* p_owner);
  void release();
  bool valid() const { return m_vertexLayout.valid(); }
  // Every index, with the current shader and parameters.
  void draw();

 private:
  cpr::Buffer m_vertexBuffer, m_indexBuffer;
  cpr::VertexLayout m_vertexLayout;
  cpr::RasterState m_rasterState;
  cpr::DepthStencilState m_noDepthState;
  uint32_t m_indexCount = 0;
};

}  // namespace orvo
