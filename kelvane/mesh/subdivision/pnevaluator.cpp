// PNEvaluator: one sample of a PN surface into the output mesh's streams.
#include "mesh/subdivision/pntrianglemesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mesh/vec3.h"

namespace orvo {

namespace {

// The corner a sample sits on exactly (u, v or w equal to 1), or -1.
int exactCorner(const float* p_bary) {
  // Exact comparison finds the corners because the sampling pattern yields exactly 1 there: its
  // apex row has u = 1 - 0, and the first and last samples of its opening row get v = 1 and w = 1.
  // The result follows the weights, so u = 1 names corner 1 and v = 1 corner 0.
  if (p_bary[0] == 1.0f) return 1;
  if (p_bary[1] == 1.0f) return 0;
  if (p_bary[2] == 1.0f) return 2;
  return -1;
}

}  // namespace

PNEvaluator::PNEvaluator(const PNTriangleMesh& p_surface, const Mesh* p_base, bool p_interpolate, Mesh& r_out)
    : m_surface(p_surface), m_out(r_out) {
  // With the streams left null, evaluateVertex writes positions and normals only and does not
  // touch the output's texture coordinates or colours.
  if (!p_base || !p_interpolate) return;
  if (p_base->components(MESH_ATTR_TEXCOORD0) == 2 && r_out.components(MESH_ATTR_TEXCOORD0) == 2) {
    m_texcoord0 = p_base->attribute(MESH_ATTR_TEXCOORD0);
  }
  if (p_base->components(MESH_ATTR_TEXCOORD1) == 2 && r_out.components(MESH_ATTR_TEXCOORD1) == 2) {
    m_texcoord1 = p_base->attribute(MESH_ATTR_TEXCOORD1);
  }
  const uint32_t colors = p_base->components(MESH_ATTR_COLOR);
  // One component count serves as the stride of both meshes, so colours are blended only when the
  // two agree; three against four components leaves them out.
  if (colors && r_out.components(MESH_ATTR_COLOR) == colors) {
    m_color = p_base->attribute(MESH_ATTR_COLOR);
    m_colorComponents = colors;
  }
}

float PNEvaluator::evaluateBezier(const float* p_points, const float* p_weights) {
  float sum = 0.0f;
  // The stride of 3 stays on one axis: evaluatePosition passes the block's start plus 0, 1 or 2
  // for x, y or z.
  for (uint32_t i = 0; i < 10; ++i) sum += p_points[i * 3] * p_weights[i];
  if (std::isfinite(sum)) return sum;
  // Control points near the float range can carry the float sum past it even where the weighted
  // point lies within: the sum again in double precision, within the range.
  double exact = 0.0;
  for (uint32_t i = 0; i < 10; ++i) exact += double(p_points[i * 3]) * p_weights[i];
  const double largest = std::numeric_limits<float>::max();
  // Clamping comes before the conversion because a double beyond the float range has no defined
  // float value. NaN skips the clamp and is returned as NaN.
  return std::isnan(exact) ? float(exact) : float(std::clamp(exact, -largest, largest));
}

void PNEvaluator::interpolateUV(const float* p_stream, const uint32_t* p_corners, const float* p_w, float* r_value) {
  interpolateAttribute(p_stream, 2, p_corners, p_w, r_value);
}

void PNEvaluator::interpolateAttribute(const float* p_stream, uint32_t p_components, const uint32_t* p_corners,
                                       const float* p_w, float* r_value) {
  // Corner 1 comes first since weight 0 is u: weights (0.25, 0.75, 0) give a quarter of corner 1
  // and three quarters of corner 0.
  const float* a = p_stream + size_t(p_corners[1]) * p_components;
  const float* b = p_stream + size_t(p_corners[0]) * p_components;
  const float* c = p_stream + size_t(p_corners[2]) * p_components;
  for (uint32_t i = 0; i < p_components; ++i) r_value[i] = p_w[0] * a[i] + p_w[1] * b[i] + p_w[2] * c[i];
}

void PNEvaluator::evaluatePosition(uint32_t p_triangle, uint32_t p_sample, float* r_position) const {
  const float* bary = m_surface.barycentrics.data() + size_t(p_sample) * 3;
  const PNTriangle& tri = m_surface.triangles[p_triangle];
  const int corner = exactCorner(bary);
  if (corner >= 0) {
    store(r_position, load(m_surface.sourcePositions + size_t(tri.corners[corner]) * 3));
    return;
  }
  const float* block = m_surface.controlPoints.data() + size_t(p_triangle) * PNTriangleMesh::kControlFloats;
  const float* weights = m_surface.bernsteinWeights.data() + size_t(p_sample) * 10;
  for (uint32_t c = 0; c < 3; ++c) r_position[c] = evaluateBezier(block + c, weights);
}

void PNEvaluator::evaluateNormal(uint32_t p_triangle, uint32_t p_sample, float* r_normal) const {
  const float* bary = m_surface.barycentrics.data() + size_t(p_sample) * 3;
  const PNTriangle& tri = m_surface.triangles[p_triangle];
  const float* normals = m_surface.sourceNormals;
  const int corner = exactCorner(bary);
  if (corner >= 0) {
    store(r_normal, load(normals + size_t(tri.corners[corner]) * 3));
    return;
  }
  // The normal is a blend of the source normals, not the perpendicular of the curved patch, so a
  // change of smoothing moves positions but leaves normals as they were.
  const Vec3 n = load(normals + size_t(tri.corners[0]) * 3) * bary[1] + load(normals + size_t(tri.corners[1]) * 3) * bary[0] +
                 load(normals + size_t(tri.corners[2]) * 3) * bary[2];
  store(r_normal, normalise(n));
}

void PNEvaluator::evaluateVertex(uint32_t p_index) {
  // Entry p_index of three parallel lists names the output vertex, the base triangle and the
  // pattern sample, so the pattern must still be the one the lists were built for.
  const uint32_t vertex = m_surface.evalVertices[p_index];
  const uint32_t triangle = m_surface.evalTriangles[p_index];
  const uint32_t sample = m_surface.evalSamples[p_index];
  const uint32_t* corners = m_surface.triangles[triangle].corners;
  const float* w = m_surface.barycentrics.data() + size_t(sample) * 3;
  if (m_texcoord0) interpolateUV(m_texcoord0, corners, w, m_out.attribute(MESH_ATTR_TEXCOORD0) + size_t(vertex) * 2);
  if (m_texcoord1) interpolateUV(m_texcoord1, corners, w, m_out.attribute(MESH_ATTR_TEXCOORD1) + size_t(vertex) * 2);
  if (m_color) {
    interpolateAttribute(m_color, m_colorComponents, corners, w,
                         m_out.attribute(MESH_ATTR_COLOR) + size_t(vertex) * m_colorComponents);
  }
  evaluatePosition(triangle, sample, m_out.attribute(MESH_ATTR_POSITION) + size_t(vertex) * 3);
  evaluateNormal(triangle, sample, m_out.attribute(MESH_ATTR_NORMAL) + size_t(vertex) * 3);
}

}  // namespace orvo
