// The wireframe pass: its line and dot geometry, built once per bake, and its draw per tile.
#include "bake/bakerpasswireframe.h"

#include <algorithm>
#include <cmath>

#include "bake/bakemeshdraw.h"
#include "bake/bakerequest.h"
#include "core/log.h"
#include "cpr/render.h"
#include "cpr/shader.h"
#include "mesh/mesh.h"

namespace orvo {

BakerPassWireframe::~BakerPassWireframe() = default;

void BakerPassWireframe::addEdge(const float p_p0[2], const float p_p1[2], int32_t p_width, int32_t p_height,
                                 std::vector<float>& r_positions, std::vector<uint32_t>& r_indices) const {
  const float D = wireThickness / 2.0f;
  const float ex = 1.0f / float(std::max(p_width, 1)), ey = 1.0f / float(std::max(p_height, 1));
  auto count = [&]() { return uint32_t(r_positions.size() / 2); };
  auto vertex = [&](float p_u, float p_v) {
    r_positions.push_back(p_u);
    r_positions.push_back(p_v);
  };
  // 1. The dot at the first end: a centre, a rim point, then 13 rim points each closing a
  // triangle with the one before, and the closing triangle.
  if (vertexRadius > 1.0f) {
    const uint32_t n = count();
    const float rx = ex * D * vertexRadius, ry = ey * D * vertexRadius;
    vertex(p_p0[0], p_p0[1]);
    vertex(p_p0[0] + rx, p_p0[1]);
    for (int i = 0; i <= 12; ++i) {
      const uint32_t m = count();
      r_indices.insert(r_indices.end(), {n, m - 1, m});
      const float a = float(i) / 12.0f * 2.0f * 3.1415927f;
      vertex(p_p0[0] + std::cos(a) * rx, p_p0[1] + std::sin(a) * ry);
    }
    r_indices.insert(r_indices.end(), {n, count() - 1, n + 1});
  }
  // 2. The line as a quad, flush at both ends. A line along the map's edge would lie half
  // outside it, and at one texel of thickness the rasterizer's tie rule drops it on two of the
  // four edges: it is drawn wholly inside instead.
  const float b = std::atan2(p_p0[1] - p_p1[1], p_p0[0] - p_p1[0]);
  const float o1[2] = {ex * D * std::cos(b + 1.5707964f), ey * D * std::sin(b + 1.5707964f)};
  const float o2[2] = {ex * D * std::cos(b - 1.5707964f), ey * D * std::sin(b - 1.5707964f)};
  auto inward = [](float p_a, float p_b, float p_texel, float p_half) {
    const float tolerance = p_texel * 1e-3f;
    if (std::fabs(p_a) <= tolerance && std::fabs(p_b) <= tolerance) return p_texel * p_half;
    if (std::fabs(p_a - 1.0f) <= tolerance && std::fabs(p_b - 1.0f) <= tolerance) return -p_texel * p_half;
    return 0.0f;
  };
  const float su = inward(p_p0[0], p_p1[0], ex, D), sv = inward(p_p0[1], p_p1[1], ey, D);
  const uint32_t n = count();
  vertex(p_p0[0] + o1[0] + su, p_p0[1] + o1[1] + sv);
  vertex(p_p0[0] + o2[0] + su, p_p0[1] + o2[1] + sv);
  vertex(p_p1[0] + o1[0] + su, p_p1[1] + o1[1] + sv);
  vertex(p_p1[0] + o2[0] + su, p_p1[1] + o2[1] + sv);
  r_indices.insert(r_indices.end(), {n, n + 1, n + 2, n + 1, n + 2, n + 3});
}

void BakerPassWireframe::beginBake(BakeContext& r_context) {
  // Whatever a bake that stopped early left behind.
  m_triangles.release();
  std::vector<float> positions;
  std::vector<uint32_t> indices;
  // 1-2. Every wire edge of every destination sub-mesh.
  for (uint32_t g = 0; g < r_context.groupCount; ++g) {
    for (const SmartReference<SubMeshSceneObject>& subMesh : r_context.groups[g].destinationSubMeshes) {
      MeshSceneObject* object = bakeParentMesh(subMesh.get());
      const Mesh* mesh = object ? object->mesh.get() : nullptr;
      if (!mesh || mesh->components(MESH_ATTR_TEXCOORD0) != 2 || !mesh->wireframeIndices()) continue;
      const float* uv = mesh->attribute(MESH_ATTR_TEXCOORD0);
      const uint32_t* wire = mesh->wireframeIndices();
      const SubMeshRange& range = subMesh->drawItem.currentRange;
      const uint32_t end = std::min(range.lineStart + range.lineCount, mesh->numWireframeIndices());
      for (uint32_t k = range.lineStart; k + 1 < end; k += 2) {
        const uint32_t a = wire[k], b = wire[k + 1];
        if (a >= mesh->numVertices() || b >= mesh->numVertices()) continue;
        const float p0[2] = {uv[2 * size_t(a)], uv[2 * size_t(a) + 1]};
        const float p1[2] = {uv[2 * size_t(b)], uv[2 * size_t(b) + 1]};
        if (!std::isfinite(p0[0]) || !std::isfinite(p0[1]) || !std::isfinite(p1[0]) || !std::isfinite(p1[1])) continue;
        addEdge(p0, p1, r_context.width, r_context.height, positions, indices);
      }
    }
  }
  // 3.
  if (!m_wireShader) {
    m_wireShader = getShaderResource("data/shader/bake/UV.vert", "data/shader/bake/UVColor.frag");
    if (ShaderResource* shader = readyBakeShader(m_wireShader)) {
      m_scaleBiasParam = shader->shader().findParameter("uScaleBias");
      m_colorParam = shader->shader().findParameter("uColor");
    }
  }
  ShaderResource* shader = readyBakeShader(m_wireShader);
  if (!shader) return;
  // 4.
  m_triangles.create(positions.data(), positions.size(), 2, indices.data(), indices.size(), shader->shader(),
                     "wireframe");
}

bool BakerPassWireframe::bake(BakeContext& r_context) {
  // 1.
  ShaderResource* shader = readyBakeShader(m_wireShader);
  if (!shader) return false;
  // 2-3.
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0);
  cpr::Render::setShader(&shader->shader());
  if (m_scaleBiasParam != cpr::Shader::kNotFound)
    cpr::Render::setVec4ArrayAt(m_scaleBiasParam, r_context.tileScaleBias, 1);
  else
    cpr::Render::setVec4Array("uScaleBias", r_context.tileScaleBias, 1);
  if (m_colorParam != cpr::Shader::kNotFound)
    cpr::Render::setVec3ArrayAt(m_colorParam, wireColor, 1);
  else
    cpr::Render::setVec3Array("uColor", wireColor, 1);
  // 4. Without wire edges the tile stays opaque black.
  m_triangles.draw();
  return true;
}

void BakerPassWireframe::finishBake(BakeContext& r_context) {
  (void)r_context;
  m_triangles.release();
}

}  // namespace orvo
