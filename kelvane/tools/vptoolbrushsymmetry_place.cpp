// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// The symmetry tool's placement from the scene: the object or surface under the pointer, the
// face snapping of the clicked polygon and the frame written into the settings.
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "gui/control.h"
#include "mesh/mesh.h"
#include "mesh/meshquery.h"
#include "mesh/subdivision/wireframesubdivision.h"
#include "renderer/quickdraw.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"
#include "scene/xform.h"
#include "tools/painttooltarget.h"
#include "tools/vptoolbrushsymmetry.h"
#include "viewport/viewportcanvas.h"
#include "viewport/viewportpickhit.h"
#include "viewport/viewportscene.h"

namespace orvo {

namespace {

using Corner = std::array<float, 14>;

// Fetched anew on every call, so a change of the active project takes effect at once. Without a
// project the list is empty and nothing can be picked.
std::vector<SubMeshSceneObject*> eligibleMeshes() {
  PaintToolTarget* project = PaintToolTarget::active();
  return project ? project->subMeshes() : std::vector<SubMeshSceneObject*>();
}

// Compares addresses with each sub-mesh of the project, so a parent mesh object does not count as
// eligible even when its sub-meshes do. Callers must test the picked sub-mesh before moving up to
// its parent.
bool isEligible(const SceneObject* p_object) {
  if (!p_object) return false;
  for (SubMeshSceneObject* subMesh : eligibleMeshes())
    if (subMesh == p_object) return true;
  return false;
}

bool isSceneViewport(const Viewport* p_viewport) {
  return p_viewport && p_viewport->typeCode() == ViewportScene::kTypeCode;
}

// The sub-mesh under a viewport-local point, or an empty hit.
void pickAt(Viewport* p_viewport, float p_x, float p_y, ViewportPickHit& r_hit) {
  // The point is converted in place, hence the copies: callers pass viewport-local coordinates,
  // while pick takes those of the root control.
  float x = p_x, y = p_y;
  Control::toRoot(p_viewport, x, y);
  p_viewport->pick(r_hit, x, y, 0);
}

// These three accessors rely on the corner layout: position at 0 to 2, uv at 3 and 4, normal at 5
// to 7, tangent at 8 to 10. The bitangent fills the remaining three floats.
Vector3 position(const Corner& p_corner) { return {p_corner[0], p_corner[1], p_corner[2]}; }
Vector3 normalOf(const Corner& p_corner) { return {p_corner[5], p_corner[6], p_corner[7]}; }
Vector3 tangentOf(const Corner& p_corner) { return {p_corner[8], p_corner[9], p_corner[10]}; }

float length3(const Vector3& p_v) { return std::sqrt(p_v.x * p_v.x + p_v.y * p_v.y + p_v.z * p_v.z); }
Vector3 sub3(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 add3(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 cross3(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot3(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 scale3(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
// A zero or non-finite vector comes back unchanged instead of being divided by its length. Callers
// can't assume length 1; setPlaneFrame catches the zero case with its cross product test.
Vector3 unit3(const Vector3& a) {
  const float l = length3(a);
  return l > 0.0f && std::isfinite(l) ? scale3(a, 1.0f / l) : a;
}
bool finite3(const Vector3& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// Blends all 14 floats and does not renormalise, so the normal and tangent come out shorter than 1
// where the two corners differ in direction.
Corner average(const Corner& p_a, const Corner& p_b) {
  Corner out;
  for (size_t k = 0; k < out.size(); ++k) out[k] = 0.5f * (p_a[k] + p_b[k]);
  return out;
}

Corner cornerOf(const MeshTriangleVertices& p_triangle, int p_corner) {
  Corner out;
  std::copy(p_triangle.corner[p_corner], p_triangle.corner[p_corner] + 14, out.begin());
  return out;
}

}  // namespace

// Only the sub-mesh picked first counts: if something outside the project is hit, the result is 0
// and nothing behind it is tried.
uint64_t VPToolBrushSymmetry::objectUnderCursor(const ToolInput& p_input) {
  if (!isSceneViewport(p_input.viewport)) return 0;
  ViewportPickHit hit;
  pickAt(p_input.viewport, p_input.cursorX, p_input.cursorY, hit);
  return hit.object && isEligible(hit.object.get()) ? hit.object->uid : 0;
}

// Keeps the dominant axis and its sign: (0.2, -0.9, 0.4) gives (0, -1, 0). A tie such as (0.5,
// 0.5, 0) gives (1, 1, 0), which is not of unit length; setPlaneFrame normalises it later.
Vector3 VPToolBrushSymmetry::snapNormal(const Vector3& p_normal) {
  const float a[3] = {std::fabs(p_normal.x), std::fabs(p_normal.y), std::fabs(p_normal.z)};
  const float largest = std::max(a[0], std::max(a[1], a[2]));
  const float v[3] = {p_normal.x, p_normal.y, p_normal.z};
  float out[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 3; ++i)
    if (a[i] == largest) out[i] = v[i] > 0.0f ? 1.0f : -1.0f;
  return {out[0], out[1], out[2]};
}

// Finds the polygon group holding the triangle, collects all its triangles, then asks for the
// outline of that fan. On false the face may be partly filled, so callers must not use it then.
bool VPToolBrushSymmetry::facePolygon(const SmartReference<Mesh>& p_mesh, uint32_t p_triangle, Face& r_face) {
  r_face.triangles.clear();
  r_face.boundary.clear();
  if (!p_mesh || p_triangle >= p_mesh->numTriangles()) return false;
  // A triangle that belongs to no group is treated as a face of its own.
  uint32_t first = p_triangle, count = 1;
  for (const PolyGroup& group : p_mesh->polyGroups) {
    // Group starts count indices, three to a triangle: an indexStart of 12 with 2 triangles covers
    // triangles 4 and 5.
    const uint32_t start = group.indexStart / 3;
    if (start <= p_triangle && start + group.triangleCount > p_triangle) {
      first = start;
      count = group.triangleCount;
      break;
    }
  }
  for (uint32_t t = first; t < first + count; ++t) {
    MeshTriangleVertices corners;
    if (!getMeshTriangle(p_mesh, t, corners)) return false;
    for (int c = 0; c < 3; ++c) r_face.triangles.push_back(cornerOf(corners, c));
  }
  // The polygon's outline from its fan; a fan that does not chain keeps the hit triangle's.
  const float* positions = p_mesh->attribute(MESH_ATTR_POSITION);
  // The outline search gets positions packed as three floats per vertex. Any other component count
  // is repacked here, with missing components left at 0. The vector has to outlive the call below,
  // since positions then points into it.
  std::vector<float> tight;
  if (positions && p_mesh->components(MESH_ATTR_POSITION) != 3) {
    const uint32_t stride = p_mesh->components(MESH_ATTR_POSITION);
    tight.resize(size_t(p_mesh->numVertices()) * 3, 0.0f);
    for (uint32_t v = 0; v < p_mesh->numVertices(); ++v)
      for (uint32_t k = 0; k < std::min<uint32_t>(stride, 3); ++k) tight[size_t(v) * 3 + k] = positions[size_t(v) * stride + k];
    positions = tight.data();
  }
  // A fan of count triangles has count + 2 corners: two triangles make a quad with four.
  std::vector<uint32_t> loop(count + 2, 0);
  uint32_t n = 0;
  if (positions && p_mesh->indices() && count > 1)
    n = WireframeSubdivision::getPolygonIndices(positions, loop.data(), p_mesh->indices(), first, count, false);
  // Fewer than three indices means no usable outline, which includes the single triangle that
  // skipped the search.
  if (n >= 3) {
    for (uint32_t i = 0; i < n; ++i) {
      Corner corner;
      if (!getMeshVertex(p_mesh, loop[i], corner.data())) return false;
      r_face.boundary.push_back(corner);
    }
  } else {
    MeshTriangleVertices corners;
    if (!getMeshTriangle(p_mesh, p_triangle, corners)) return false;
    for (int c = 0; c < 3; ++c) r_face.boundary.push_back(cornerOf(corners, c));
  }
  return true;
}

// Compares distances in world space, so uneven object scale is taken into account, and returns the
// winner's frame in world space. The order of the candidate list matters, because kind and edge
// are read back from the winner's index.
bool VPToolBrushSymmetry::snapToFace(const Face& p_face, const matrix& p_world, const Vector3& p_hit, Snap& r_snap) {
  const size_t n = p_face.boundary.size();
  if (n < 3) return false;
  // Candidates: the corners, their mean, the edge midpoints with the tangent across the edge.
  std::vector<Corner> candidates(p_face.boundary.begin(), p_face.boundary.end());
  // A plain mean of the boundary corners, not weighted by area: extra corners along one side pull
  // the centre towards that side.
  Corner mean{};
  for (const Corner& corner : p_face.boundary)
    for (size_t k = 0; k < mean.size(); ++k) mean[k] += corner[k] / float(n);
  candidates.push_back(mean);
  for (size_t i = 0; i < n; ++i) {
    const Corner& a = p_face.boundary[i];
    // The modulo closes the loop, so the last edge runs from the last corner back to the first.
    const Corner& b = p_face.boundary[(i + 1) % n];
    Corner middle = average(a, b);
    // The cross product of the edge and the normal lies in the face at right angles to the edge,
    // so a snapped midpoint orients the frame by its edge and not by the mesh's uv tangent.
    const Vector3 across = unit3(cross3(sub3(position(a), position(b)), normalOf(middle)));
    middle[8] = across.x;
    middle[9] = across.y;
    middle[10] = across.z;
    candidates.push_back(middle);
  }
  float best = 999999.0f;
  size_t chosen = candidates.size();
  for (size_t i = 0; i < candidates.size(); ++i) {
    const float d = length3(sub3(transformPoint(p_world, position(candidates[i])), p_hit));
    // The strict comparison lets the earlier candidate win a tie, so corners go before the centre
    // and the centre before midpoints. A distance that is not a number never wins; if no candidate
    // does, the method returns false.
    if (d < best) {
      best = d;
      chosen = i;
    }
  }
  if (chosen == candidates.size()) return false;
  r_snap.position = transformPoint(p_world, position(candidates[chosen]));
  r_snap.normal = transformNormal(p_world, normalOf(candidates[chosen]));
  r_snap.tangent = transformDirection(p_world, tangentOf(candidates[chosen]));
  // For a quad, indices 0 to 3 are corners, 4 is the centre and 5 to 8 are midpoints. Index 7
  // gives kind 2 and edge 7 - 4 - 1 = 2, the edge from corner 2 to corner 3.
  r_snap.kind = chosen < n ? 0 : (chosen == n ? 1 : 2);
  r_snap.edge = chosen > n ? int32_t(chosen - n - 1) : 0;
  return true;
}

// Object alignment takes the frame from the picked object's transform. Geometry alignment either
// snaps to the face under the cursor or averages the surface around it. In a preview only face
// snapping draws anything here, and setPlaneFrame is never called.
bool VPToolBrushSymmetry::placeAtCursor(Viewport* p_viewport, float p_x, float p_y, bool p_preview) {
  if (!p_viewport) return false;
  const VPToolBrushSymmetrySettings& record = symmetrySettings();
  if (record.alignment == 0) {
    if (!isSceneViewport(p_viewport)) return false;
    ViewportPickHit hit;
    pickAt(p_viewport, p_x, p_y, hit);
    if (!hit.object || !isEligible(hit.object.get())) return false;
    // The object the sub-mesh belongs to carries the pivot the user set.
    SceneObject* object = hit.object.get();
    if (MeshSceneObject* mesh = hit.object->getParentMesh()) object = mesh;
    const matrix world = object->getWorldTransform();
    const Vector4 pivot = object->getPivot();
    const Vector3 origin = transformPoint(world, {pivot.x, pivot.y, pivot.z});
    // The object's Y axis serves as the normal and its X axis as the tangent. They may carry the
    // object's scale, since setPlaneFrame normalises both.
    if (!p_preview)
      setPlaneFrame(origin, {world.m[4], world.m[5], world.m[6]}, {world.m[0], world.m[1], world.m[2]});
    return true;
  }
  if (!isSceneViewport(p_viewport)) return false;
  const bool shift = shiftHeld || (lastInput.modifiers & 1u) != 0;
  // Shift inverts the default: with faceSnapByDefault at 1, holding it selects averaging; at 0,
  // holding it selects snapping.
  const bool faceSnapping = record.faceSnapByDefault ? !shift : shift;
  const GUIQuad& quad = p_viewport->getQuad();
  const float width = quad.right() - quad.left(), height = quad.top() - quad.bottom();
  const float cx = std::trunc(p_x), cy = std::trunc(p_y);
  Vector3 sumPosition{0, 0, 0}, sumNormal{0, 0, 0}, sumTangent{0, 0, 0};
  int counted = 0;
  // Up to 81 picks in a 9 by 9 square around the cursor smooth out small surface detail. Samples
  // outside the viewport, or on anything but the project's meshes, are left out and do not count.
  for (int dy = -4; dy <= 4; ++dy) {
    for (int dx = -4; dx <= 4; ++dx) {
      const float sx = cx + float(dx), sy = cy + float(dy);
      if (sx < 0.0f || sy < 0.0f || sx >= width || sy >= height) continue;
      ViewportPickHit hit;
      pickAt(p_viewport, sx, sy, hit);
      if (!hit.object || !isEligible(hit.object.get())) continue;
      MeshSceneObject* parent = hit.object->getParentMesh();
      if (!parent) {
        logWarning("SubMesh has somehow become the child of something other than a MeshObject");
        continue;
      }
      SmartReference<Mesh> mesh = parent->getMesh();
      MeshTriangleVertices corners;
      if (!mesh || !getMeshTriangle(mesh, uint32_t(hit.triangle), corners)) continue;
      float values[14];
      ViewportCanvas::interpolateTriangle(corners, hit.barycentric[0], hit.barycentric[1], hit.barycentric[2], values);
      const matrix world = hit.object->getWorldTransform();
      const Vector3 p = transformPoint(world, {values[0], values[1], values[2]});
      // Perpendicular to the surface as it is shown (an object scaled unevenly tilts its normals),
      // with the length the interpolated normal had.
      const Vector3 local{values[5], values[6], values[7]};
      const Vector3 normal = scale3(unit3(transformNormal(world, local)), length3(local));
      const Vector3 tangent = transformDirection(world, {values[8], values[9], values[10]});
      sumPosition = add3(sumPosition, p);
      sumNormal = add3(sumNormal, normal);
      sumTangent = add3(sumTangent, tangent);
      ++counted;
      // Snapping uses the centre sample alone and leaves both loops from here. If that sample hit
      // nothing eligible, the loops run to their end and the method returns false.
      if (faceSnapping && dx == 0 && dy == 0) {
        Face face;
        Snap snap;
        // The pick's world point p decides which candidate is nearest, so it must be in the same
        // space as the matrix given to snapToFace.
        if (!facePolygon(mesh, uint32_t(hit.triangle), face) || !snapToFace(face, world, p, snap)) return false;
        if (p_preview) {
          QuickDraw draw(QuickDraw::World);
          draw.depthMode = 0;
          draw.size = 2.0f;
          draw.setColor(0.3f, 0.3f, 0.3f, 1.0f);
          draw.begin(QuickDraw::LineLoop);
          for (const Corner& corner : face.boundary) {
            const Vector3 w = transformPoint(world, position(corner));
            draw.addVertex(w.x, w.y, w.z);
          }
          draw.end();
          // The highlight shows what was chosen: the whole face filled for its centre, one thick
          // edge for a midpoint, and for a corner just the point drawn below in every case.
          if (snap.kind == 1) {
            draw.setColor(1.0f, 0.7f, 0.1f, 0.5f);
            draw.begin(QuickDraw::Triangles);
            for (const Corner& corner : face.triangles) {
              const Vector3 w = transformPoint(world, position(corner));
              draw.addVertex(w.x, w.y, w.z);
            }
            draw.end();
          } else if (snap.kind == 2) {
            const size_t n = face.boundary.size();
            const Vector3 a = transformPoint(world, position(face.boundary[size_t(snap.edge)]));
            const Vector3 b = transformPoint(world, position(face.boundary[(size_t(snap.edge) + 1) % n]));
            draw.size = 4.0f;
            draw.setColor(1.0f, 0.7f, 0.1f, 0.8f);
            draw.begin(QuickDraw::Lines);
            draw.addVertex(a.x, a.y, a.z);
            draw.addVertex(b.x, b.y, b.z);
            draw.end();
          }
          draw.size = 8.0f;
          draw.setColors({1.0f, 0.6863f, 0.1f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f});
          draw.begin(QuickDraw::Points);
          draw.addVertex(snap.position.x, snap.position.y, snap.position.z);
          draw.end();
        } else {
          // The normal is turned to a world axis while the tangent stays as the face has it.
          // setPlaneFrame removes the part of the tangent that then lies along the normal.
          setPlaneFrame(snap.position, snapNormal(snap.normal), snap.tangent);
        }
        return true;
      }
    }
  }
  if (counted > 0 && !faceSnapping && !p_preview) {
    // The averages need no normalising here, as setPlaneFrame does that. Opposite normals can
    // cancel out to nearly zero; an exact zero is refused there.
    const float inverse = 1.0f / float(counted);
    return setPlaneFrame(scale3(sumPosition, inverse), scale3(sumNormal, inverse), scale3(sumTangent, inverse));
  }
  return false;
}

// Converts the world frame into the attachment's space, makes it orthonormal and stores it in the
// plane of the current mode, mirror or radial. The preset is changed first, so each later failure
// has to put the old one back.
bool VPToolBrushSymmetry::setPlaneFrame(const Vector3& p_position, const Vector3& p_normal, const Vector3& p_tangent) {
  if (!finite3(p_position) || !finite3(p_normal) || !finite3(p_tangent)) return false;
  BrushSymmetrySettings& settings = getSettings();
  const bool radial = settings.mode == SYMMETRY_RADIAL;
  int32_t& preset = radial ? settings.radialAxis : settings.mirrorAxis;
  const int32_t previousPreset = preset;
  // The frame is expressed in the base of a custom plane (the fixed presets have none).
  preset = AXIS_CUSTOM;
  matrix inverseBase = settings.attachmentFrame();
  // The matrix is inverted in place: up to here it holds the base, afterwards the way from world
  // to base.
  if (!invertAffineMatrix(inverseBase)) {
    preset = previousPreset;
    return false;
  }
  const Vector3 n = unit3(transformDirection(inverseBase, p_normal));
  Vector3 t = unit3(transformDirection(inverseBase, p_tangent));
  // For unit vectors this length is the sine of the angle between them, so anything within about
  // 5.7 degrees of parallel is refused. Normal (0, 1, 0) with tangent (0.05, 1, 0) gives about
  // 0.05 and fails. The negated form also refuses results that are not numbers.
  if (!(length3(cross3(n, t)) > 0.1f)) {
    preset = previousPreset;
    return false;
  }
  // A plane frame has no skew: the tangent keeps only its part across the normal.
  t = unit3(sub3(t, scale3(n, dot3(t, n))));
  const Vector3 b = unit3(cross3(t, n));
  // The normal becomes the X row in radial mode and the Y row in mirror mode. Negating the tangent
  // in the radial case keeps the frame right-handed: with t = X and n = Y the rows are Y, -X, Z,
  // and Y cross -X is Z.
  const Vector3 rows[3] = {radial ? n : t, radial ? scale3(t, -1.0f) : n, b};
  const Vector3 origin = transformPoint(inverseBase, p_position);
  matrix frame = matrix::identity();
  for (int r = 0; r < 3; ++r) {
    frame.m[4 * r] = rows[r].x;
    frame.m[4 * r + 1] = rows[r].y;
    frame.m[4 * r + 2] = rows[r].z;
  }
  // The axes fill the rows and the translation sits in elements 12 to 14, the same layout from
  // which placeAtCursor reads an object's axes.
  frame.m[12] = origin.x;
  frame.m[13] = origin.y;
  frame.m[14] = origin.z;
  // Only the plane of the current mode is written here, so a frame placed for mirroring is not
  // replaced by one placed for radial symmetry.
  XForm& plane = radial ? settings.radialPlane : settings.mirrorPlane;
  plane.setFromMatrix(frame);
  plane.updateMatrix();
  settings.validate();
  return true;
}

}  // namespace orvo
