/*
 * Copies a caller's triangle list into GPU buffers and draws it with its own raster and depth
 * states. create() drops the earlier geometry before it looks at the new, so a failed or empty
 * call leaves nothing to draw; draw() then returns at once, as valid() follows the vertex layout.
 */
#include "bake/baketrianglelist.h"

#include "bake/bakemeshdraw.h"
#include "core/log.h"
#include "cpr/render.h"

namespace orvo {

bool BakeTriangleList::create(const float* p_vertices, size_t p_floats, uint32_t p_components,
                              const uint32_t* p_indices, size_t p_count, const cpr::Shader& p_shader,
                              const char* p_owner) {
  release();
  // The raster state is not geometry: release() leaves it alone, so it is made once and reused by
  // later calls.
  if (!m_rasterState.valid()) {
    cpr::RasterStateDesc raster;
    raster.cullMode = cpr::CULL_NONE;
    m_rasterState.create(raster);
  }
  makeBakeNoDepthState(m_noDepthState);
  if (!p_vertices || !p_indices || p_floats == 0 || p_count == 0) return true;
  cpr::BufferDesc vertices;
  vertices.data = p_vertices;
  vertices.size = p_floats * sizeof(float);
  vertices.type = cpr::BUFFER_VERTEX;
  cpr::BufferDesc indices;
  indices.data = p_indices;
  indices.size = p_count * sizeof(uint32_t);
  indices.type = cpr::BUFFER_INDEX;
  cpr::VertexLayoutDesc layout;
  layout.add(0, p_components == 3 ? cpr::ATTRIB_FORMAT_FLOAT3 : cpr::ATTRIB_FORMAT_FLOAT2, 0);
  layout.indexFormat = cpr::INDEX_FORMAT_32;
  if (!m_vertexBuffer.create(vertices) || !m_indexBuffer.create(indices) ||
      !m_vertexLayout.createFromBuffers(layout, &p_shader, &m_indexBuffer, &m_vertexBuffer)) {
    logWarning("the %s pass could not make its buffers", p_owner);
    release();
    return false;
  }
  m_indexCount = uint32_t(p_count);
  return true;
}

void BakeTriangleList::release() {
  // The layout was made from the two buffers, so it goes before them.
  m_vertexLayout.destroy();
  m_vertexBuffer.destroy();
  m_indexBuffer.destroy();
  m_indexCount = 0;
}

void BakeTriangleList::draw() {
  if (!valid()) return;
  cpr::Render::setVertexLayout(&m_vertexLayout);
  cpr::Render::pushRasterState(&m_rasterState);
  cpr::Render::pushDepthStencilState(&m_noDepthState);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::drawIndexed(m_indexCount);
  // Popped in reverse order of the pushes, restoring the caller's states.
  cpr::Render::popDepthStencilState();
  cpr::Render::popRasterState();
  cpr::Render::setVertexLayout(nullptr);
}

}  // namespace orvo
