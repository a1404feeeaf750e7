// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/surfacesample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "cpr/pixelformat.h"
#include "layers/layerproject.h"
#include "mesh/meshquery.h"
#include "paint/brushsettings.h"
#include "paint/paintsurfacecontext.h"
#include "paint/surfacemath.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

using namespace surf;

// The one context is created on the first call and handed out by reference, so a list or hook set
// through it is seen by the picking functions below.
PaintSurfaceContext& paintSurfaceContext() {
  static PaintSurfaceContext context;
  return context;
}

// A list set in the context replaces the project's sub-meshes entirely; an empty one means no
// override. The result holds plain pointers and keeps nothing alive, and entries may be null, so
// callers test each one.
std::vector<SubMeshSceneObject*> paintSubMeshes() {
  const PaintSurfaceContext& context = paintSurfaceContext();
  if (!context.subMeshes.empty()) return context.subMeshes;
  std::vector<SubMeshSceneObject*> list;
  for (const SmartReference<SubMeshSceneObject>& sub : collectProjectSubMeshes(currentProject())) list.push_back(sub.get());
  return list;
}

namespace {

const char* const kNotAMeshChild = "SubMesh has somehow become the child of something other than a MeshObject";

// The sub-mesh's index range clamped to the mesh's index list.
void clampedRange(const SubMeshSceneObject& p_subMesh, const Mesh& p_mesh, uint32_t& r_first, uint32_t& r_count) {
  const SubMeshRange& range = p_subMesh.drawItem.currentRange;
  r_first = std::min(range.indexStart, p_mesh.numIndices());
  // Since r_first never exceeds the index count, the subtraction cannot wrap. With 900 indices, a
  // range of 600 from 600 becomes 300 from 600, and a range starting at 1000 becomes an empty one
  // at 900.
  r_count = std::min(range.indexCount, p_mesh.numIndices() - r_first);
}

// Attribute p_slot of vertex p_vertex as four floats (missing components 0, w p_w).
Vector4 vertexAttribute(const Mesh& p_mesh, uint32_t p_slot, uint32_t p_vertex, uint32_t p_want, float p_w) {
  Vector4 out = {0, 0, 0, p_w};
  const float* data = p_mesh.attribute(p_slot);
  const uint32_t width = p_mesh.components(p_slot);
  if (!data || width == 0) return out;
  // The component count is also the stride in floats from one vertex to the next.
  const float* v = data + size_t(width) * p_vertex;
  float* o = &out.x;
  // Copies what both the mesh and the caller have, writing through x, y, z, w as consecutive
  // floats, so p_want must not exceed 4. A three-component tangent read with p_want 4 keeps w =
  // p_w.
  for (uint32_t k = 0; k < std::min(width, p_want); ++k) o[k] = v[k];
  return out;
}

// normalized writes w = 0, so the incoming w is put back afterwards.
Vector4 normalizedKeepW(const Vector4& p) {
  Vector4 out = normalized(p);
  out.w = p.w;
  return out;
}

bool sameSubMesh(const std::vector<SubMeshSceneObject*>& p_list, const SubMeshSceneObject* p_subMesh) {
  return std::find(p_list.begin(), p_list.end(), p_subMesh) != p_list.end();
}

}  // namespace

// Blends the hit triangle's corner attributes by the hit's weights, then carries the result to
// world space. p_hit.triangle counts from the sub-mesh's own indexStart. A missing mesh or a bad
// index returns a sample that names the sub-mesh but has no surface data filled in; attributes the
// mesh lacks count as zero and do not fail.
PaintSample getSurfaceData(SubMeshSceneObject* p_subMesh, const MeshHit& p_hit) {
  PaintSample sample;
  sample.subMesh = p_subMesh;
  if (!p_subMesh) return sample;
  MeshSceneObject* meshObject = p_subMesh->getParentMesh();
  if (!meshObject) {
    logWarning("%s", kNotAMeshChild);
    return initPaintSample();
  }
  if (!meshObject->mesh) return sample;
  const Mesh& mesh = *meshObject->mesh;
  const int64_t first = int64_t(p_subMesh->drawItem.currentRange.indexStart);
  // Worked out in 64 bits so that a large triangle number fails the range check below instead of
  // wrapping. With indexStart 300 and triangle 7 the corners are indices 321 to 323.
  const int64_t corner0 = first + 3 * int64_t(p_hit.triangle);
  if (corner0 < 0 || corner0 + 3 > int64_t(mesh.numIndices()) || !mesh.indices()) {
    logWarning("Bad face index in getSurfaceData().  (%i of %i, startIndex = %i)", int(corner0), int(mesh.numIndices()),
               int(first));
    return sample;
  }
  const uint32_t* index = mesh.indices() + corner0;
  // The index values are checked too, because vertexAttribute does no bounds check of its own.
  if (mesh.components(MESH_ATTR_POSITION) < 3 || index[0] >= mesh.numVertices() || index[1] >= mesh.numVertices() ||
      index[2] >= mesh.numVertices()) {
    logWarning("Bad face index in getSurfaceData().  (%i of %i, startIndex = %i)", int(corner0), int(mesh.numIndices()),
               int(first));
    return sample;
  }
  const matrix world = p_subMesh->getWorldTransform();
  Vector4 tangent = {0, 0, 0, 0}, bitangent = {0, 0, 0, 0}, normal = {0, 0, 0, 0}, position = {0, 0, 0, 0};
  Vector4 uv = {0, 0, 0, 0};
  Vector4 worldCorner[3];
  for (int k = 0; k < 3; ++k) {
    const float w = p_hit.weights[k];
    const Vector4 p = vertexAttribute(mesh, MESH_ATTR_POSITION, index[k], 3, 1.0f);
    worldCorner[k] = transformPoint4(world, p);
    const Vector4 t = vertexAttribute(mesh, MESH_ATTR_TANGENT, index[k], 4, 0.0f);
    const Vector4 b = vertexAttribute(mesh, MESH_ATTR_BITANGENT, index[k], 3, 0.0f);
    const Vector4 n = vertexAttribute(mesh, MESH_ATTR_NORMAL, index[k], 3, 0.0f);
    const Vector4 c = vertexAttribute(mesh, MESH_ATTR_TEXCOORD0, index[k], 2, 0.0f);
    tangent = {tangent.x + w * t.x, tangent.y + w * t.y, tangent.z + w * t.z, tangent.w + w * t.w};
    bitangent = add(bitangent, mul(b, w));
    normal = add(normal, mul(n, w));
    position = add(position, mul(p, w));
    uv = add(uv, mul(c, w));
  }
  // Taken from the corners after the world transform, so it is the flat normal of the triangle as
  // placed, independent of the vertex normals; a triangle of no area gives zero.
  sample.faceNormal = triangleNormal(worldCorner[0], worldCorner[1], worldCorner[2]);
  // Renumbered from the start of the mesh's index list: indexStart 300 and local triangle 7 give
  // 107.
  sample.triangle = int32_t(first / 3 + int64_t(p_hit.triangle));

  matrix frame;
  // The three direction rows carry w = 0 and the position row w = 1, so the transform's
  // translation moves the position alone.
  tangent.w = 0.0f;
  setRow(frame, 0, tangent);
  setRow(frame, 1, bitangent);
  setRow(frame, 2, normal);
  setRow(frame, 3, {position.x, position.y, position.z, 1.0f});
  frame = multiplyMatrix(meshObject->getWorldTransform(), frame);
  sample.tangent = normalizedKeepW(row(frame, 0));
  sample.bitangent = normalizedKeepW(row(frame, 1));
  sample.normal = normalized(row(frame, 2));
  sample.position = row(frame, 3);
  sample.uv = {uv.x, uv.y, 0.0f, 0.0f};
  // A default that finishSampleReference may replace according to the brush.
  sample.refNormal = sample.normal;
  // Mirrored texture coordinates give a left-handed frame. The first row is then rebuilt from the
  // other two before orthonormalising: tangent (-1, 0, 0), bitangent (0, 1, 0) and normal (0, 0,
  // 1) give a negative product, and the row becomes (1, 0, 0). Only the frame changes;
  // sample.tangent keeps the mirrored direction, which sampleNormalMap relies on.
  if (dot(sample.normal, cross(sample.tangent, sample.bitangent)) < 0.0f)
    setRow(frame, 0, cross(row(frame, 1), row(frame, 2)));
  orthonormalizeMatrix(frame);
  sample.frame = frame;
  return sample;
}

PaintSample getSurfaceData(SubMeshSceneObject* p_subMesh, uint32_t p_localTriangle, const float (&p_weights)[3]) {
  MeshHit hit;
  hit.hit = true;
  hit.triangle = p_localTriangle;
  for (int k = 0; k < 3; ++k) hit.weights[k] = p_weights[k];
  return getSurfaceData(p_subMesh, hit);
}

// Replaces the interpolated reference normal for two settings: 0 takes the flat face normal, and 4
// takes the frame's first row, but only when p_frameRowMode is set. Other values leave refNormal
// as the caller had it.
void finishSampleReference(PaintSample& r_sample, const BrushSettings& p_brush, bool p_frameRowMode) {
  if (p_brush.projection.refNormal == 0) r_sample.refNormal = r_sample.faceNormal;
  if (p_frameRowMode && p_brush.projection.refNormal == 4) r_sample.refNormal = row(r_sample.frame, 0);
}

// Keeps the fractional part, counted upwards for negative values as well: -0.25 becomes 999.75 and
// then 0.75. The sum is done in double so that adding 1000 does not cost the float's low bits.
float wrapTextureCoordinate(float p_u) {
  const double shifted = double(p_u) + 1000.0;
  return float(shifted - std::floor(shifted));
}

void wrapSampleUV(PaintSample& r_sample) {
  r_sample.uv.x = wrapTextureCoordinate(r_sample.uv.x);
  r_sample.uv.y = wrapTextureCoordinate(r_sample.uv.y);
}

// Does nothing unless the brush projects by tangent wrap and the context has the hook. The hook
// receives the sample by reference and may rewrite it; the sub-mesh is passed only for
// contiguous-only brushes, otherwise null.
void applyTangentWrap(PaintSample& r_sample, const Vector4& p_view, const BrushSettings& p_brush) {
  if (p_brush.projection.mode != PROJECTION_TANGENT_WRAP) return;
  const PaintSurfaceContext& context = paintSurfaceContext();
  if (context.tangentWrapFrame)
    context.tangentWrapFrame(r_sample, p_view, p_brush, p_brush.projection.contiguousOnly ? r_sample.subMesh : nullptr);
}

bool pickSubMeshAtUV(const Vector4& p_uv, MeshHit& r_hit, SubMeshSceneObject*& r_subMesh) {
  r_subMesh = nullptr;
  r_hit = MeshHit();
  const float uv[2] = {p_uv.x, p_uv.y};
  for (SubMeshSceneObject* subMesh : paintSubMeshes()) {
    if (!subMesh) continue;
    MeshSceneObject* meshObject = subMesh->getParentMesh();
    if (!meshObject) {
      logWarning("%s", kNotAMeshChild);
      continue;
    }
    if (!meshObject->mesh) continue;
    uint32_t first = 0, count = 0;
    clampedRange(*subMesh, *meshObject->mesh, first, count);
    MeshTriangleHit hit;
    intersectMeshTrianglesUV(hit, meshObject->mesh, uv, first, count);
    // The strict comparison lets the earlier sub-mesh in the list win a tie.
    if (hit.hit && hit.distance < r_hit.distance) {
      // The triangle number is made relative to the unclamped indexStart, the base getSurfaceData
      // adds back. For a range that starts inside the mesh, the two offsets cancel.
      r_hit = {true, hit.distance, {hit.weight0, hit.weight1, hit.weight2}, hit.triangle + first / 3 - subMesh->drawItem.currentRange.indexStart / 3};
      r_subMesh = subMesh;
    }
  }
  return r_subMesh != nullptr;
}

bool sampleAtUV(const Vector4& p_uv, PaintSample& r_sample, const BrushSettings& p_brush,
                SubMeshSceneObject** r_subMesh) {
  MeshHit hit;
  SubMeshSceneObject* subMesh = nullptr;
  if (!pickSubMeshAtUV(p_uv, hit, subMesh)) return false;
  if (r_subMesh) *r_subMesh = subMesh;
  r_sample = getSurfaceData(subMesh, hit);
  // There is no view ray here, so the view direction is taken as straight against the surface
  // normal.
  applyTangentWrap(r_sample, mul(r_sample.normal, -1.0f), p_brush);
  // Set again after the wrap because the hook may have changed the normal; finishSampleReference
  // must come last, as it can override this value or read the changed frame.
  r_sample.refNormal = r_sample.normal;
  finishSampleReference(r_sample, p_brush, true);
  return true;
}

bool castRayOverSubMeshes(const std::vector<SubMeshSceneObject*>& p_list, const Vector4& p_origin,
                          const Vector4& p_direction, MeshHit& r_hit, SubMeshSceneObject*& r_subMesh) {
  r_hit = MeshHit();
  r_subMesh = nullptr;
  // The outputs are already reset at this point, so a NaN or infinite ray reports a clean miss.
  if (!finite3(p_origin) || !finite3(p_direction)) return false;
  for (SubMeshSceneObject* subMesh : p_list) {
    if (!subMesh) continue;
    MeshSceneObject* meshObject = subMesh->getParentMesh();
    if (!meshObject) {
      logWarning("%s", kNotAMeshChild);
      continue;
    }
    if (!meshObject->mesh) continue;
    matrix inverse = meshObject->getWorldTransform();
    // A transform without an inverse, such as a scale of zero, leaves no object space to cast in,
    // and the mesh is passed over.
    if (!invertAffineMatrix(inverse)) continue;
    // The direction is not renormalised, so a parameter along the ray means the same world point
    // for every mesh. Under a scale of 2, direction (0, 0, 1) becomes (0, 0, 0.5), and parameter 4
    // is still 4 world units away.
    const Vector4 o = transformPoint4(inverse, p_origin), d = transformDirection4(inverse, p_direction);
    const float origin[3] = {o.x, o.y, o.z}, direction[3] = {d.x, d.y, d.z};
    uint32_t first = 0, count = 0;
    clampedRange(*subMesh, *meshObject->mesh, first, count);
    MeshTriangleHit hit;
    intersectMeshTriangles(hit, meshObject->mesh, origin, direction, true, first, count);
    if (hit.hit && hit.distance < r_hit.distance) {
      const uint32_t local = hit.triangle + first / 3 - subMesh->drawItem.currentRange.indexStart / 3;
      r_hit = {true, hit.distance, {hit.weight0, hit.weight1, hit.weight2}, local};
      r_subMesh = subMesh;
    }
  }
  return r_subMesh != nullptr;
}

bool sampleAlongRay(const Vector4& p_origin, const Vector4& p_direction, PaintSample& r_sample,
                    const BrushSettings& p_brush) {
  r_sample.subMesh = nullptr;
  MeshHit hit;
  SubMeshSceneObject* subMesh = nullptr;
  if (!castRayOverSubMeshes(paintSubMeshes(), p_origin, p_direction, hit, subMesh)) return false;
  r_sample = getSurfaceData(subMesh, hit);
  // World-space vector from the ray's origin to the hit; its length is the distance, not 1.
  r_sample.hitRay = sub(r_sample.position, p_origin);
  finishSampleReference(r_sample, p_brush, false);
  wrapSampleUV(r_sample);
  // Unlike in sampleAtUV, the hook runs last here, so it sees the wrapped coordinates and the
  // chosen reference normal.
  applyTangentWrap(r_sample, p_direction, p_brush);
  return true;
}

// The context's view pick goes first, and when it returns true its answer is final: a sub-mesh
// outside p_list yields an empty sample, with no ray cast as a second try. Otherwise p_offset
// serves as the ray direction. A sample from the cast is returned without the brush's reference
// normal, UV wrapping or tangent wrap.
PaintSample sampleNearRay(const std::vector<SubMeshSceneObject*>& p_list, const Vector4& p_origin,
                          const Vector4& p_offset) {
  const PaintSurfaceContext& context = paintSurfaceContext();
  PaintSample sample;
  if (context.viewPickNearRay && context.viewPickNearRay(p_list, p_origin, p_offset, sample)) {
    if (sample.subMesh && !sameSubMesh(p_list, sample.subMesh)) return initPaintSample();
    return sample;
  }
  MeshHit hit;
  SubMeshSceneObject* subMesh = nullptr;
  if (!castRayOverSubMeshes(p_list, p_origin, p_offset, hit, subMesh)) return initPaintSample();
  return getSurfaceData(subMesh, hit);
}

// Mode 3 returns the map's normal turned into the sample's tangent, bitangent and normal; other
// modes return it as decoded. The fallbacks match a flat texel (0, 0, 1), which mode 3 would turn
// into the sample's own normal.
Vector4 sampleNormalMap(const PaintSample& p_sample, int p_mode, const ImageHandle& p_normalMap) {
  const Image* image = p_normalMap.get();
  const bool readable = image && (image->format() == cpr::BGRA8 || image->format() == cpr::RGBA_FLOAT32) &&
                        image->depth() == 1 && image->level(0, 0).data;
  if (!readable) return p_mode == 3 ? p_sample.normal : Vector4{0, 0, 1, 0};
  PaintSample wrapped = p_sample;
  wrapSampleUV(wrapped);
  const uint32_t width = image->width(), height = image->height();
  // At width 4, u = 0.5 gives 1.5 and so texel 1. Below half a texel the value is negative and is
  // raised to 0 before the cast, since converting a negative float to unsigned is undefined.
  const uint32_t x = std::min(width - 1, uint32_t(std::max(0.0f, wrapped.uv.x * float(width) - 0.5f)));
  const uint32_t y = std::min(height - 1, uint32_t(std::max(0.0f, wrapped.uv.y * float(height) - 0.5f)));
  const ImageLevel& level = image->level(0, 0);
  float rgb[3] = {0.5f, 0.5f, 1.0f};
  if (image->format() == cpr::BGRA8) {
    const uint64_t pitch = uint64_t(width) * 4;
    // The level must hold the full image at a tightly packed pitch before any texel is addressed.
    if (pitch * height > level.byteSize) return p_mode == 3 ? p_sample.normal : Vector4{0, 0, 1, 0};
    const uint8_t* texel = level.data + pitch * y + 4u * x;
    // Bytes are stored blue first, so red is at offset 2.
    rgb[0] = texel[2] / 255.0f;
    rgb[1] = texel[1] / 255.0f;
    rgb[2] = texel[0] / 255.0f;
  } else {
    const uint64_t pitch = uint64_t(width) * 16;
    if (pitch * height > level.byteSize) return p_mode == 3 ? p_sample.normal : Vector4{0, 0, 1, 0};
    // Copies three of the texel's four floats; alpha is not used.
    std::memcpy(rgb, level.data + pitch * y + 16u * x, 12);
  }
  // Maps 0..1 to -1..1. An 8-bit channel has no exact zero: 128 gives about 0.004.
  const Vector4 n = {2 * rgb[0] - 1, 2 * rgb[1] - 1, 2 * rgb[2] - 1, 0};
  if (p_mode != 3) return n;
  const Vector4& t = p_sample.tangent;
  const Vector4& b = p_sample.bitangent;
  const Vector4& m = p_sample.normal;
  // A weighted sum of the three axes, left unnormalised.
  return {n.x * t.x + n.y * b.x + n.z * m.x, n.x * t.y + n.y * b.y + n.z * m.y, n.x * t.z + n.y * b.z + n.z * m.z,
          n.x * t.w + n.y * b.w + n.z * m.w};
}

}  // namespace orvo
