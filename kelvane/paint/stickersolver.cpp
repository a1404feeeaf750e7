// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "paint/stickersolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "mesh/meshquery.h"
#include "paint/surfacemath.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

using namespace surf;

StickerSolver& sharedStickerSolver() {
  static StickerSolver* solver = [] {
    StickerSolver* made = new StickerSolver();
    made->addReference();
    return made;
  }();
  return *solver;
}

namespace {

struct StickerCorners {
  Vector4 position[3], texcoord[3], normal[3], tangent[3], bitangent[3];
};

Vector4 stickerCornerAttribute(const Mesh& p_mesh, uint32_t p_slot, uint32_t p_vertex, uint32_t p_want, float p_w) {
  Vector4 out = {0, 0, 0, p_w};
  const float* data = p_mesh.attribute(p_slot);
  const uint32_t width = p_mesh.components(p_slot);
  if (!data) return out;
  float* o = &out.x;
  for (uint32_t k = 0; k < std::min(width, p_want); ++k) o[k] = data[size_t(width) * p_vertex + k];
  return out;
}

// Positions are needed; the other attributes read as zero where the mesh has none.
bool readStickerCorners(const Mesh& p_mesh, uint32_t p_triangle, StickerCorners& r_corners) {
  if (!readTrianglePositions(p_mesh, p_triangle, r_corners.position)) return false;
  const uint32_t* index = p_mesh.indices() + 3 * size_t(p_triangle);
  for (int k = 0; k < 3; ++k) {
    r_corners.texcoord[k] = stickerCornerAttribute(p_mesh, MESH_ATTR_TEXCOORD0, index[k], 2, 1.0f);
    r_corners.normal[k] = stickerCornerAttribute(p_mesh, MESH_ATTR_NORMAL, index[k], 3, 0.0f);
    r_corners.tangent[k] = stickerCornerAttribute(p_mesh, MESH_ATTR_TANGENT, index[k], 3, 0.0f);
    r_corners.bitangent[k] = stickerCornerAttribute(p_mesh, MESH_ATTR_BITANGENT, index[k], 3, 0.0f);
  }
  return true;
}

// True when the transform scales its axes by different amounts or shears them; r_metric is then
// its linear part over the mean axis scale (no translation).
bool unevenScale(const matrix& p_world, matrix& r_metric) {
  Vector4 axis[3];
  float lengths[3];
  for (int k = 0; k < 3; ++k) {
    axis[k] = transformDirection4(p_world, {k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f, 0.0f});
    lengths[k] = length(axis[k]);
    if (!(lengths[k] > 0.0f) || !std::isfinite(lengths[k])) return false;
  }
  const float largest = std::max({lengths[0], lengths[1], lengths[2]});
  bool uneven = false;
  for (int k = 0; k < 3; ++k) {
    const int l = (k + 1) % 3;
    if (std::fabs(lengths[k] - lengths[l]) > 1e-5f * largest ||
        std::fabs(dot(axis[k], axis[l])) > 1e-5f * lengths[k] * lengths[l])
      uneven = true;
  }
  if (!uneven) return false;
  const float mean = std::cbrt(lengths[0] * lengths[1] * lengths[2]);
  r_metric = p_world;
  for (int i = 0; i < 12; ++i) r_metric.m[i] /= mean;
  r_metric.m[12] = r_metric.m[13] = r_metric.m[14] = 0.0f;
  r_metric.m[15] = 1.0f;
  return true;
}

bool finiteSticker(const StickerTriangle& p_record) {
  for (const Vector4& s : p_record.sticker)
    if (!std::isfinite(s.x) || !std::isfinite(s.y)) return false;
  return true;
}

// The vertex grid of findOrAddVertex: cells of 1e-6 (ten times the distance at which positions
// are one vertex), their indices held within +-2^62.
constexpr double kVertexCell = 1e-6;
constexpr double kVertexCellLimit = 4611686018427387904.0;

// The unit normal of the plane through p_a, p_b and p_c, with +Y for a triangle of (almost) no
// area. A cross product past 0.001 always counts; below that the triangle is measured against
// its own longest edge, so that a small face of a model kept in metres (a centimetre or less
// across) is laid out in its own plane and not in a horizontal one.
Vector4 faceNormalOrUp(const Vector4& p_a, const Vector4& p_b, const Vector4& p_c) {
  const Vector4 e0 = sub(p_b, p_a), e1 = sub(p_c, p_b), e2 = sub(p_a, p_c);
  const Vector4 c = cross(sub(p_b, p_a), sub(p_c, p_a));
  const float area = length(c);
  const float longest = std::max({dot(e0, e0), dot(e1, e1), dot(e2, e2)});
  if (!std::isfinite(area) || !(area > 0.001f || area > 1e-5f * longest)) return Vector4{0, 1, 0, 0};
  return normalized(c);
}

// A triangle of (almost) no area: twice its area at most 1e-5 of its longest edge squared.
bool isSliver(const Mesh& p_mesh, uint32_t p_triangle) {
  Vector4 p[3];
  if (!readTrianglePositions(p_mesh, p_triangle, p)) return false;
  const Vector4 a = sub(p[1], p[0]), b = sub(p[2], p[1]), c = sub(p[0], p[2]);
  const float longest = std::max({dot(a, a), dot(b, b), dot(c, c)});
  return length(cross(a, b)) <= 1e-5f * longest;
}

// Whether two triangles that share an edge turn the same way: +1 when the shared edge runs
// one way in the first and the other way in the second (the normals of both windings lie on
// one side of the surface), -1 when it runs the same way in both (one of them is wound the
// other way), 0 when no edge of the first has both ends among the second's corners.
int windingAgreement(const Vector4 (&p_a)[3], const Vector4 (&p_b)[3]) {
  float longest = 0.0f;
  for (int k = 0; k < 3; ++k) {
    const Vector4 e = sub(p_a[(k + 1) % 3], p_a[k]);
    longest = std::max(longest, dot(e, e));
  }
  // Corners as near as the tracer's own position pass joins count as one (its squared
  // distance of 1e-7), and on large faces as near as a ten-thousandth of the longest edge.
  const float tolerance = std::max(1e-7f, 1e-8f * longest);
  auto cornerAt = [&](const Vector4& p_point) {
    for (int i = 0; i < 3; ++i) {
      const Vector4 d = sub(p_b[i], p_point);
      if (dot(d, d) <= tolerance) return i;
    }
    return -1;
  };
  for (int k = 0; k < 3; ++k) {
    const int i0 = cornerAt(p_a[k]), i1 = cornerAt(p_a[(k + 1) % 3]);
    if (i0 < 0 || i1 < 0 || i0 == i1) continue;
    if (i1 == (i0 + 1) % 3) return -1;
    if (i0 == (i1 + 1) % 3) return 1;
  }
  return 0;
}

// The mirrored flag of a triangle entered from one laid out with p_fromMirrored: it changes
// where the two are wound against each other.
bool mirroredAcross(const Mesh& p_mesh, uint32_t p_from, bool p_fromMirrored, uint32_t p_to) {
  Vector4 a[3], b[3];
  if (p_from == p_to || !readTrianglePositions(p_mesh, p_from, a) || !readTrianglePositions(p_mesh, p_to, b))
    return p_fromMirrored;
  return windingAgreement(a, b) < 0 ? !p_fromMirrored : p_fromMirrored;
}

SmartReference<Mesh> meshOfSubMesh(SubMeshSceneObject* p_subMesh) {
  if (!p_subMesh) return nullptr;
  MeshSceneObject* meshObject = p_subMesh->getParentMesh();
  return meshObject ? meshObject->mesh : nullptr;
}

}  // namespace

void StickerSolver::reset() {
  std::vector<StickerTriangle>().swap(result);
  working.clear();
  vertices.clear();
  vertexSticker.clear();
  paths.clear();
  vertexLookup.clear();
  m_vertexCells.clear();
}

StickerTriangle StickerSolver::buildStickerTriangle(const matrix& p_world, const Mesh& p_mesh, uint32_t p_triangle,
                                                    const Vector4& p_origin, const Vector4& p_originSticker,
                                                    const Vector4& p_x, const Vector4& p_rotation, float p_scale,
                                                    bool* r_ok, const matrix* p_metric, bool p_mirrored) {
  StickerTriangle out;
  StickerCorners c;
  if (!readStickerCorners(p_mesh, p_triangle, c)) {
    if (r_ok) *r_ok = false;
    return out;
  }
  Vector4 flat[3] = {c.position[0], c.position[1], c.position[2]};
  Vector4 origin = p_origin, x = p_x;
  if (p_metric) {
    for (Vector4& p : flat) p = transformDirection4(*p_metric, p);
    origin = transformDirection4(*p_metric, p_origin);
    x = transformDirection4(*p_metric, p_x);
  }
  const Vector4 n = mul(triangleNormal(flat[0], flat[1], flat[2]), p_mirrored ? -1.0f : 1.0f);
  const Vector4 xh = normalized(x);
  const Vector4 yh = normalized(cross(n, xh));
  const Vector4 rot = mul(normalized({p_rotation.x, p_rotation.y, 0.0f, 0.0f}), p_scale);
  for (int k = 0; k < 3; ++k) {
    const Vector4 d = sub(flat[k], origin);
    const float a = dot(d, xh), b = dot(d, yh);
    out.sticker[k] = {rot.x * a - rot.y * b + p_originSticker.x, rot.y * a + rot.x * b + p_originSticker.y, 0.0f, 1.0f};
    out.position[k] = transformPoint4(p_world, c.position[k]);
    out.texcoord[k] = c.texcoord[k];
    out.normal[k] = c.normal[k];
    out.tangent[k] = c.tangent[k];
    out.bitangent[k] = c.bitangent[k];
  }
  out.triangle = int32_t(p_triangle);
  out.mirrored = p_mirrored;
  if (r_ok) *r_ok = true;
  return out;
}

StickerTriangle StickerSolver::unfoldAcrossEdge(const Mesh& p_mesh, const matrix& p_world,
                                                const StickerTriangle& p_parent, uint32_t p_neighbour, int p_edge,
                                                const matrix* p_metric) {
  Vector4 corners[3];
  if (!readTrianglePositions(p_mesh, p_neighbour, corners) || p_edge < 0 || p_edge > 2) return p_parent;
  matrix inverse = p_world;
  if (!invertAffineMatrix(inverse)) return p_parent;
  const Vector4 P0 = transformPoint4(inverse, p_parent.position[p_edge]);
  const Vector4 P1 = transformPoint4(inverse, p_parent.position[(p_edge + 1) % 3]);
  const Vector4 E = sub(P1, P0);
  const Vector4 S = sub(p_parent.sticker[(p_edge + 1) % 3], p_parent.sticker[p_edge]);
  if (length(E) < 0.0001f && length(S) < 0.0001f) return p_parent;
  const float edgeLength = p_metric ? length(transformDirection4(*p_metric, E)) : length(E);
  // The neighbour is laid beside the parent, across the shared edge, whichever way each of the
  // two is wound.
  Vector4 parentCorners[3];
  for (int k = 0; k < 3; ++k) parentCorners[k] = transformPoint4(inverse, p_parent.position[k]);
  const bool mirrored = windingAgreement(parentCorners, corners) < 0 ? !p_parent.mirrored : p_parent.mirrored;
  StickerTriangle out = buildStickerTriangle(p_world, p_mesh, p_neighbour, P0, p_parent.sticker[p_edge], E, S,
                                             length(S) / edgeLength, nullptr, p_metric, mirrored);
  out.generation = p_parent.generation + 1;
  return out;
}

bool StickerSolver::overlapsUnitSquare(const StickerTriangle& p_record) {
  const Vector4* st = p_record.sticker;
  for (int i = 0; i < 3; ++i)
    if (st[i].x >= 0 && st[i].x <= 1 && st[i].y >= 0 && st[i].y <= 1) return true;
  auto all = [&](auto p_test) { return p_test(st[0]) && p_test(st[1]) && p_test(st[2]); };
  if (all([](const Vector4& v) { return v.x > 1; }) || all([](const Vector4& v) { return v.x < 0; }) ||
      all([](const Vector4& v) { return v.y > 1; }) || all([](const Vector4& v) { return v.y < 0; }))
    return false;
  for (int i = 0; i < 3; ++i) {
    const Vector4& a = st[i];
    const Vector4& b = st[(i + 1) % 3];
    for (int j = 0; j < 2; ++j) {
      if (std::fabs(a.y - b.y) > 0.001f) {
        const float s = a.x + (float(j) - a.y) / ((b.y - a.y) / (b.x - a.x));
        if (s >= 0 && s <= 1) return true;
      }
      if (std::fabs(a.x - b.x) > 0.001f) {
        const float t = a.y + (float(j) - a.x) / ((b.x - a.x) / (b.y - a.y));
        if (t >= 0 && t <= 1) return true;
      }
    }
  }
  return false;
}

float StickerSolver::stickerArea(const StickerTriangle& p_record) {
  const Vector4 a = sub(p_record.sticker[1], p_record.sticker[0]), b = sub(p_record.sticker[2], p_record.sticker[0]);
  return 0.5f * length(cross(a, b));
}

void StickerSolver::grow(SubMeshSceneObject* p_subMesh, std::vector<StickerTriangle>& r_list, size_t p_first) {
  const SmartReference<Mesh> mesh = meshOfSubMesh(p_subMesh);
  if (r_list.empty() || !mesh || p_first >= r_list.size()) return;
  // The flags live across steps, so that a step costs what it expands and not a pass over
  // every triangle of the mesh: a large sticker takes a step per ring.
  std::vector<uint8_t>& done = m_expanded;
  if (done.size() != tracer.triangleCount()) done.assign(tracer.triangleCount(), 0);
  struct ClearExpanded {
    std::vector<uint8_t>& flags;
    std::vector<uint32_t>& list;
    ~ClearExpanded() {
      for (uint32_t t : list) flags[t] = 0;
      list.clear();
    }
  } clearExpanded{done, m_expandedList};
  std::vector<StickerTriangle> queue(r_list.begin() + std::ptrdiff_t(p_first), r_list.end());
  std::stable_sort(queue.begin(), queue.end(),
                   [](const StickerTriangle& a, const StickerTriangle& b) { return a.generation > b.generation; });
  uint32_t appended = 0;
  while (!queue.empty()) {
    const StickerTriangle record = queue.back();
    queue.pop_back();
    const uint32_t t = uint32_t(record.triangle);
    if (record.triangle < 0 || t >= done.size() || done[t]) continue;
    done[t] = 1;
    m_expandedList.push_back(t);
    TriangleNeighbours neighbours;
    if (!tracer.getTriangleNeighbours(t, neighbours)) continue;
    for (int k = 0; k < 3; ++k) {
      const int32_t n = neighbours.neighbour[k];
      if (n < 0 || uint32_t(n) >= done.size() || reached.count(uint32_t(n)) || done[n]) continue;
      const StickerTriangle unfolded = unfoldAcrossEdge(*mesh, m_world, record, uint32_t(n), k, m_uneven ? &m_metric : nullptr);
      if (!finiteSticker(unfolded) || !overlapsUnitSquare(unfolded) || appended >= 99999) continue;
      r_list.push_back(unfolded);
      reached[uint32_t(unfolded.triangle)] = 1;
      ++appended;
      // A sliver of no area (a T-junction's collinear triangle) is no step on the surface: the
      // triangles beyond it are unfolded in this step too, before the covered area can stop the
      // growth with the sticker cut off at the sliver.
      if (isSliver(*mesh, uint32_t(n))) queue.push_back(unfolded);
    }
  }
}

void StickerSolver::solve(SubMeshSceneObject* p_subMesh, float p_halfSize, uint32_t p_startTriangle, Vector4& r_start,
                          const Vector4& p_uDirection, int32_t p_rayCount) {
  const SmartReference<Mesh> mesh = meshOfSubMesh(p_subMesh);
  if (!mesh) return;
  tracer.setMesh(mesh);
  m_world = p_subMesh->getWorldTransform();
  reset();
  reached.clear();
  m_uneven = unevenScale(m_world, m_metric);
  const matrix* metric = m_uneven ? &m_metric : nullptr;
  matrix unmetric = matrix::identity();
  if (m_uneven) {
    unmetric = m_metric;
    if (!invertAffineMatrix(unmetric)) {
      m_uneven = false;
      metric = nullptr;
    }
  }
  Vector4 q[3];
  if (!readTrianglePositions(*mesh, p_startTriangle, q) || !(p_halfSize > 0.0f) || !std::isfinite(p_halfSize) ||
      !finite3(r_start))
    return;
  Vector4 w = barycentricCoordinates(r_start, q[0], q[1], q[2]);
  const bool inside = std::fabs(w.x + w.y + w.z - 1.0f) < 0.0001f && w.x > 0 && w.x < 1 && w.y > 0 && w.y < 1 &&
                      w.z > 0 && w.z < 1;
  if (!inside) {
    float c[3] = {std::clamp(w.x, 0.0f, 1.0f), std::clamp(w.y, 0.0f, 1.0f), std::clamp(w.z, 0.0f, 1.0f)};
    float sum = c[0] + c[1] + c[2];
    if (sum < 0.01f) sum = 0.01f;
    const float target[3] = {0.3333f, 0.3333f, 0.3334f};
    for (int k = 0; k < 3; ++k) {
      c[k] /= sum;
      c[k] += (target[k] - c[k]) * 0.001f;
    }
    const float keepW = r_start.w;
    r_start = add(add(mul(q[0], c[0]), mul(q[1], c[1])), mul(q[2], c[2]));
    r_start.w = keepW;
  }
  // On an unevenly scaled object the frame and the walks' lengths are taken in the world's
  // measure (over the mean scale) and the walk directions brought back to object space.
  auto flat = [&](const Vector4& p_v) { return metric ? transformDirection4(*metric, p_v) : p_v; };
  // A start face wound against its own normals is seen from the side they face: the sticker is
  // laid out as seen from there, the face counting as mirrored, or it read back to front (an "F"
  // came out reversed). Faces entered from it take their flags across their shared edges.
  bool startMirrored = false;
  StickerCorners startCorners;
  if (readStickerCorners(*mesh, p_startTriangle, startCorners)) {
    const Vector4 shading = add(add(startCorners.normal[0], startCorners.normal[1]), startCorners.normal[2]);
    startMirrored = dot(faceNormalOrUp(q[0], q[1], q[2]), shading) < 0.0f;
  }
  const Vector4 n = mul(faceNormalOrUp(flat(q[0]), flat(q[1]), flat(q[2])), startMirrored ? -1.0f : 1.0f);
  const Vector4 U = normalized(flat(p_uDirection));
  const Vector4 T = normalized(sub(U, mul(n, dot(n, U))));
  const Vector4 B = normalized(cross(n, T));
  const float d = p_halfSize;
  const int32_t rays = std::max(p_rayCount, 0);
  for (int32_t i = 0; i < rays; ++i) {
    const float theta = float(i) * 6.28318f / float(std::max(rays, 1)) + 1.570795f;
    const float ct = std::cos(theta), st = std::sin(theta);
    Vector4 D = add(mul(T, ct), mul(B, st));
    float reach = d / std::max(std::fabs(st), std::fabs(ct));
    if (metric) {
      // The same length in the world's measure: object units per flat unit along D.
      const Vector4 objectD = transformDirection4(unmetric, D);
      reach *= length(objectD);
      D = normalized(objectD);
    }
    const Vector4 startDirection = D;
    std::vector<TracePoint> path = tracer.trace(p_startTriangle, r_start, D, reach);
    float travelled = 0.0f;
    bool mirrored = startMirrored;
    for (size_t j = 0; j < path.size(); ++j) {
      if (j > 1 && j + 1 < path.size() && path[j - 1].triangle == path[j + 1].triangle) break;
      const TracePoint& record = path[j];
      if (j > 0) mirrored = mirroredAcross(*mesh, path[j - 1].triangle, mirrored, record.triangle);
      if (metric && j > 0) travelled += length(flat(sub(record.point, path[j - 1].point)));
      if (j > 0 && record.triangle == p_startTriangle) continue;
      const Vector4 origin = j == 0 ? r_start : record.point;
      const Vector4 x = j == 0 ? startDirection : record.direction;
      const float along = metric ? travelled : record.travelled;
      const Vector4 originSticker = {0.5f + 0.5f * ct * along / d, 0.5f + 0.5f * st * along / d, 0.0f, 1.0f};
      bool ok = false;
      StickerTriangle placed = buildStickerTriangle(m_world, *mesh, record.triangle, origin, originSticker, x,
                                                    {ct, st, 0, 0}, 0.5f / d, &ok, metric, mirrored);
      placed.generation = int32_t(j);
      if (ok && finiteSticker(placed)) working.push_back(placed);
    }
    paths.push_back(std::move(path));
  }
  for (const StickerTriangle& record : working) reached[uint32_t(record.triangle)] = 1;

  struct Best {
    int32_t generation = 9999999;
    float area = 0.0f;
  };
  std::vector<Best> best(tracer.triangleCount());
  double covered = 0.0;
  size_t first = 0;
  // Each step places one more ring of triangles, so a sticker many triangles across (a large
  // one on a dense mesh) takes as many steps, and its last rings, reaching into the square's
  // corners, add few triangles to many. The growth runs until the square is covered or a step
  // adds nothing, which every triangle being placed once bounds by the mesh's triangle count;
  // a fixed number of rings, or a step adding under a five-hundredth, left such a sticker cut
  // short of its corners.
  const size_t steps = std::max<size_t>(201, size_t(tracer.triangleCount()) + 1);
  for (size_t step = 0; step < steps; ++step) {
    const size_t before = working.size();
    grow(p_subMesh, working, first);
    const bool stalled = working.size() == before;
    const size_t scoreFrom = covered == 0.0 ? 0 : before;
    for (size_t r = scoreFrom; r < working.size(); ++r) {
      const StickerTriangle& record = working[r];
      if (record.triangle < 0 || size_t(record.triangle) >= best.size()) continue;
      Best& entry = best[size_t(record.triangle)];
      if (record.generation < entry.generation) {
        const float area = stickerArea(record);
        covered += double(area) - double(entry.area);
        entry = {record.generation, area};
      }
    }
    first = before;
    if (stalled || covered >= 1.15) break;
  }
  reached.clear();
  finalize();
  // A mirrored object turns its faces inside out in the world: the wrap, laid out against the
  // faces' object-space winding, would read mirrored there. Turning its t axis over about the
  // square's middle makes it read as on the unmirrored object.
  const Vector4 r0 = {m_world.m[0], m_world.m[1], m_world.m[2], 0}, r1 = {m_world.m[4], m_world.m[5], m_world.m[6], 0},
                r2 = {m_world.m[8], m_world.m[9], m_world.m[10], 0};
  if (dot(r0, cross(r1, r2)) < 0.0f)
    for (StickerTriangle& triangle : result)
      for (Vector4& corner : triangle.sticker) corner.y = 1.0f - corner.y;
}

int32_t StickerSolver::findOrAddVertex(const Vector4& p_position) {
  unsigned char bytes[12];
  std::memcpy(bytes, &p_position.x, 4);
  std::memcpy(bytes + 4, &p_position.y, 4);
  std::memcpy(bytes + 8, &p_position.z, 4);
  uint64_t key = 14695981039346656037ull;
  for (unsigned char b : bytes) {
    key *= 1099511628211ull;
    key ^= b;
  }
  const auto found = vertexLookup.find(key);
  if (found != vertexLookup.end()) return found->second;
  // A position within 1e-7 of a vertex already listed is that vertex (the first listed, when
  // several are). Such a vertex lies in the same cell of a 1e-6 grid or in one next to it, so
  // only those cells' vertices are compared: a wrap of many thousand triangles finds its
  // vertices in time linear in their number.
  const bool finite = std::isfinite(p_position.x) && std::isfinite(p_position.y) && std::isfinite(p_position.z);
  int64_t cell[3] = {0, 0, 0};
  if (finite) {
    const float* c = &p_position.x;
    for (int k = 0; k < 3; ++k)
      cell[k] = int64_t(std::clamp(std::floor(double(c[k]) / kVertexCell), -kVertexCellLimit, kVertexCellLimit));
    int32_t nearest = -1;
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          const auto listed = m_vertexCells.find(spatialCellHash(cell[0] + dx, cell[1] + dy, cell[2] + dz));
          if (listed == m_vertexCells.end()) continue;
          for (int32_t i : listed->second) {
            if (nearest >= 0 && i >= nearest) continue;
            const Vector4 d = sub(vertices[size_t(i)], p_position);
            if (double(d.x) * d.x <= 1e-14 && double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z < 1e-14)
              nearest = i;
          }
        }
    if (nearest >= 0) {
      vertexLookup[key] = nearest;
      return nearest;
    }
  }
  // (A position that is not finite is near no vertex.)
  vertices.push_back(p_position);
  const int32_t index = int32_t(vertices.size() - 1);
  if (finite) m_vertexCells[spatialCellHash(cell[0], cell[1], cell[2])].push_back(index);
  vertexLookup[key] = index;
  return index;
}

void StickerSolver::finalize() {
  struct Entry {
    bool used = false;
    int32_t vertex[3] = {0, 0, 0};
    StickerTriangle attributes;
  };
  // One entry per triangle the wrap reached, found by its number: a small sticker on a mesh of
  // millions of triangles costs what it does on a small mesh.
  std::vector<Entry> entries;
  std::unordered_map<int32_t, size_t> entryOf;
  std::vector<std::vector<Vector4>> lists;
  for (const StickerTriangle& record : working) {
    if (record.triangle < 0) continue;
    const auto placed = entryOf.emplace(record.triangle, entries.size());
    if (placed.second) entries.emplace_back();
    Entry& entry = entries[placed.first->second];
    if (!entry.used) {
      entry.used = true;
      entry.attributes = record;
      for (int k = 0; k < 3; ++k) entry.vertex[k] = findOrAddVertex(record.position[k]);
      lists.resize(vertices.size());
    } else {
      entry.attributes.generation = std::min(entry.attributes.generation, record.generation);
    }
    for (int k = 0; k < 3; ++k) lists[size_t(entry.vertex[k])].push_back(record.sticker[k]);
  }
  vertexSticker.assign(vertices.size(), Vector4{0, 0, 0, 0});
  for (size_t v = 0; v < lists.size(); ++v) {
    double sum[4] = {0, 0, 0, 0}, weights = 0;
    for (size_t i = 0; i < lists[v].size(); ++i) {
      const double w = 0.5 * double(i) + 2.0;
      sum[0] += w * lists[v][i].x;
      sum[1] += w * lists[v][i].y;
      sum[2] += w * lists[v][i].z;
      sum[3] += w * lists[v][i].w;
      weights += w;
    }
    if (weights > 0)
      vertexSticker[v] = {float(sum[0] / weights), float(sum[1] / weights), float(sum[2] / weights),
                          float(sum[3] / weights)};
  }
  std::vector<std::pair<int32_t, size_t>> byTriangle(entryOf.begin(), entryOf.end());
  std::sort(byTriangle.begin(), byTriangle.end());
  result.clear();
  result.reserve(byTriangle.size());
  for (const auto& numbered : byTriangle) {
    const Entry& entry = entries[numbered.second];
    StickerTriangle out = entry.attributes;
    for (int k = 0; k < 3; ++k) {
      out.position[k] = vertices[size_t(entry.vertex[k])];
      out.position[k].w = 1.0f;
      out.sticker[k] = vertexSticker[size_t(entry.vertex[k])];
    }
    result.push_back(out);
  }
}

void StickerSolver::placeByRay(const std::vector<SubMeshSceneObject*>& p_subMeshes, float p_halfSize,
                               const matrix& p_frame, SubMeshSceneObject** r_hit) {
  StickerSolver& solver = sharedStickerSolver();
  solver.reset();
  if (r_hit) *r_hit = nullptr;
  if (p_subMeshes.empty()) return;
  const Vector4 D = mul(row(p_frame, 2), -1.0f);
  const Vector4 O = sub(row(p_frame, 3), mul(D, 0.1f * p_halfSize));
  float nearest = std::numeric_limits<float>::infinity();
  SubMeshSceneObject* hitSubMesh = nullptr;
  MeshTriangleHit best;
  matrix bestInverse = matrix::identity();
  for (SubMeshSceneObject* subMesh : p_subMeshes) {
    const SmartReference<Mesh> mesh = meshOfSubMesh(subMesh);
    if (!mesh) continue;
    matrix inverse = subMesh->getParentMesh()->getWorldTransform();
    if (!invertAffineMatrix(inverse)) continue;
    const Vector4 o = transformPoint4(inverse, O), d = transformDirection4(inverse, D);
    const float origin[3] = {o.x, o.y, o.z}, direction[3] = {d.x, d.y, d.z};
    const uint32_t first = std::min(subMesh->drawItem.currentRange.indexStart, mesh->numIndices());
    const uint32_t count = std::min(subMesh->drawItem.currentRange.indexCount, mesh->numIndices() - first);
    MeshTriangleHit hit;
    intersectMeshTriangles(hit, mesh, origin, direction, true, first, count);
    if (hit.hit && hit.distance < nearest) {
      nearest = hit.distance;
      hitSubMesh = subMesh;
      best = hit;
      best.triangle = hit.triangle + first / 3;
      bestInverse = inverse;
    }
  }
  if (!hitSubMesh) return;
  if (r_hit) *r_hit = hitSubMesh;
  const Vector4 u = normalized(transformDirection4(bestInverse, row(p_frame, 0)));
  const float* m = bestInverse.m;
  const float K = std::pow(length({m[0], m[1], m[2], 0}) * length({m[4], m[5], m[6], 0}) * length({m[8], m[9], m[10], 0}),
                           0.333f);
  const float objectHalf = std::max(0.0001f, K) * p_halfSize;
  Vector4 corners[3];
  Vector4 centre = transformPoint4(bestInverse, O);
  if (readTrianglePositions(*meshOfSubMesh(hitSubMesh), best.triangle, corners))
    centre = add(add(mul(corners[0], best.weight0), mul(corners[1], best.weight1)), mul(corners[2], best.weight2));
  solver.solve(hitSubMesh, objectHalf, best.triangle, centre, u, kPlaceByRayRays);
}

void StickerSolver::slideFrame(SubMeshSceneObject* p_subMesh, Vector4& r_displacement, int32_t& r_triangle,
                               matrix& r_frame, Vector4& r_uv) {
  const SmartReference<Mesh> mesh = meshOfSubMesh(p_subMesh);
  if (!mesh) return;
  tracer.setMesh(mesh);
  reset();
  Vector4 p[3];
  if (r_triangle < 0 || !readTrianglePositions(*mesh, uint32_t(r_triangle), p)) return;
  const Vector4 n = faceNormalOrUp(p[0], p[1], p[2]);
  const float keepW = r_displacement.w;
  r_displacement = sub(r_displacement, mul(n, dot(n, r_displacement)));
  r_displacement.w = keepW;
  const float L = length(r_displacement);
  Vector4 direction = normalized(r_displacement);
  const matrix world = p_subMesh->getWorldTransform();
  matrix inverse = world;
  if (!invertAffineMatrix(inverse)) return;
  const Vector4 start = transformPoint4(inverse, row(r_frame, 3));
  const std::vector<TracePoint> path = tracer.trace(uint32_t(r_triangle), start, direction, L);
  if (path.empty()) return;
  const TracePoint& last = path.back();
  const Vector4 origin = add(last.point, last.normal), down = mul(last.normal, -1.0f);
  const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {down.x, down.y, down.z};
  MeshTriangleHit hit;
  intersectMeshTriangles(hit, mesh, o, d, true, 3 * last.triangle, 3);
  if (!hit.hit) return;
  StickerCorners corners;
  if (!readStickerCorners(*mesh, last.triangle, corners)) return;
  const float w[3] = {hit.weight0, hit.weight1, hit.weight2};
  Vector4 uv = {0, 0, 0, 0}, normal = {0, 0, 0, 0}, tangent = {0, 0, 0, 0}, bitangent = {0, 0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    uv = add(uv, mul(corners.texcoord[k], w[k]));
    normal = add(normal, mul(corners.normal[k], w[k]));
    tangent = add(tangent, mul(corners.tangent[k], w[k]));
    bitangent = add(bitangent, mul(corners.bitangent[k], w[k]));
  }
  matrix local;
  setRow(local, 0, tangent);
  setRow(local, 1, bitangent);
  setRow(local, 2, normal);
  setRow(local, 3, {last.point.x, last.point.y, last.point.z, r_frame.m[15]});
  r_uv = {uv.x, uv.y, 0.0f, 0.0f};
  r_triangle = int32_t(last.triangle);
  r_frame = multiplyMatrix(world, local);
}

}  // namespace orvo
