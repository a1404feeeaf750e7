/*
 * Chooses how finely each surface is drawn and turns the chosen patches into triangle and line
 * indices. refinePatch walks a patch tree over the surface's vertex grid, measures how far the
 * surface bends in each direction, and collects the patches that need no further split as leaves.
 * generatePatchIndices then triangulates one leaf from its corners, side midpoints and split
 * flags, so the corners and flags must be set before it runs. Along outer edges it also takes in
 * the grid points the mesh reports as used, which joins a coarse patch to finer neighbours. The
 * scratch chains for this belong to the mesh and are shared by all its patches.
 */
#include "mesh/subdivision/adaptivequadpatch.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/adaptivesurface.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"

namespace orvo {

namespace {

// Squared distance of p_mid from the middle of the chord p_a to p_b.
float deviation(const AdaptiveVertex* p_mid, const AdaptiveVertex* p_a, const AdaptiveVertex* p_b) {
  float d2 = 0.0f;
  for (int c = 0; c < 3; ++c) {
    const float d = p_mid->position[c] - 0.5f * (p_a->position[c] + p_b->position[c]);
    d2 += d * d;
  }
  return d2;
}

// Returns the squared limit, because deviation() is squared as well. An empty list gives 0, so any
// measurable bend then exceeds it.
float threshold(const AdaptiveMesh& p_mesh, const MeshSubdivisionDescriptor& p_desc) {
  const std::vector<float>& t = p_mesh.reductionThresholds;
  if (t.empty()) return 0.0f;
  // A list may be shorter than the reduction setting (a single 0.0 outside Catmull-Clark mode).
  const float x = t[std::min<size_t>(p_desc.reduction, t.size() - 1)];
  return x * x;
}

// generatePatchIndices passes the address of x on as an array of two ints, so y must directly
// follow x.
struct Point {
  int32_t x, y;
};

void pushLine(std::vector<uint32_t>& r_lines, const AdaptiveVertex* p_a, const AdaptiveVertex* p_b) {
  r_lines.push_back(p_a->vertexIndex);
  r_lines.push_back(p_b->vertexIndex);
}

void pushTriangle(std::vector<uint32_t>& r_triangles, const AdaptiveVertex* p_a, const AdaptiveVertex* p_b,
                  const AdaptiveVertex* p_c) {
  r_triangles.push_back(p_a->vertexIndex);
  r_triangles.push_back(p_b->vertexIndex);
  r_triangles.push_back(p_c->vertexIndex);
}

}  // namespace

// Returns null for an unset corner or a patch without a surface. p_k is not range-checked and must
// be 0 to 3.
AdaptiveVertex* AdaptiveQuadPatch::corner(uint32_t p_k) const {
  return corners[p_k] == kNone || !surface ? nullptr : &surface->mesh->vertices[corners[p_k]];
}

AdaptiveVertex* AdaptiveQuadPatch::midpoint(uint32_t p_k) const {
  return sideMidpoints[p_k] == kNone || !surface ? nullptr : &surface->mesh->vertices[sideMidpoints[p_k]];
}

AdaptiveQuadPatch* AdaptiveQuadPatch::child(uint32_t p_k) const {
  return p_k >= 4 || children[p_k] == kNone || !surface ? nullptr : &surface->mesh->patches[children[p_k]];
}

// Polygons with more than four edges keep their sub-patches in the mesh's shared edge list,
// starting at edges. Smaller ones use the four child slots.
AdaptiveQuadPatch* AdaptiveQuadPatch::subQuad(uint32_t p_k) const {
  if (numEdges > 4) {
    return p_k < numEdges && surface ? &surface->mesh->patches[surface->mesh->edgeLists[edges + p_k]] : nullptr;
  }
  return child(p_k);
}

// Split bits for all four sides and wire bits for sides 0 and 1 live in patchFlags; wire bits for
// sides 2 and 3 live in wireFlags. Only the addressed bits change, since patchFlags also carries
// the high-x and high-y marks that refinePatch reads.
void AdaptiveQuadPatch::setSplitAndWire(uint32_t p_side, bool p_split, bool p_wire) {
  const uint8_t split = uint8_t(kPatchSplitSide0 << p_side);
  patchFlags = uint8_t(p_split ? patchFlags | split : patchFlags & ~split);
  if (p_side < 2) {
    const uint8_t bit = uint8_t(kPatchWireSide0 << p_side);
    patchFlags = uint8_t(p_wire ? patchFlags | bit : patchFlags & ~bit);
  } else {
    const uint8_t bit = uint8_t(kPatchWireSide2 << (p_side - 2));
    wireFlags = uint8_t(p_wire ? wireFlags | bit : wireFlags & ~bit);
  }
}

// Looks up the vertex numbers for the patch's current grid rectangle. It must be repeated whenever
// the rectangle changes, as refinePatch does for each patch it visits.
void AdaptiveQuadPatch::setCornersFromGrid() {
  const AdaptiveSurface& s = *surface;
  const int32_t x = gridX, y = gridY, w = gridWidth, h = gridHeight;
  auto number = [&](int32_t p_col, int32_t p_row) {
    const AdaptiveVertex* v = s.at(p_col, p_row);
    // The pointer difference gives the vertex's index in the mesh array, which is what corner()
    // and midpoint() expect.
    return v ? uint32_t(v - s.mesh->vertices.data()) : kNone;
  };
  corners[0] = number(x, y), corners[1] = number(x + w, y), corners[2] = number(x + w, y + h), corners[3] = number(x, y + h);
  // A side one cell long has no middle point; halving it would give 0 and name the corner itself.
  // Sides run top, right, bottom, left, so 0 and 2 depend on the width and 1 and 3 on the height.
  sideMidpoints[0] = w >= 2 ? number(x + w / 2, y) : kNone;
  sideMidpoints[2] = w >= 2 ? number(x + w / 2, y + h) : kNone;
  sideMidpoints[1] = h >= 2 ? number(x + w, y + h / 2) : kNone;
  sideMidpoints[3] = h >= 2 ? number(x, y + h / 2) : kNone;
}

// Splits a patch in x, in y, in both or not at all, and recurses until it reaches leaves. In
// adaptive mode a patch splits only if it has children, lies above the requested level and bends
// more than the threshold. Otherwise it goes down as far as children exist. The return value is
// true on every path.
bool AdaptiveQuadPatch::refinePatch(AdaptiveSurface& r_surface, std::vector<AdaptiveQuadPatch*>& r_leaves,
                                    const MeshSubdivisionDescriptor& p_desc, AdaptiveQuadPatch& r_patch, bool p_adaptive) {
  // Must come first: computePatchDetail measures from these corners and midpoints, and the parent
  // may just have moved the rectangle.
  r_patch.setCornersFromGrid();
  const float t = threshold(*r_surface.mesh, p_desc);
  const bool hasChildren = r_patch.child(0) != nullptr;
  bool splitX = false, splitY = false;
  if (!p_adaptive) {
    splitX = splitY = hasChildren;
  } else if (hasChildren) {
    computePatchDetail(r_patch);
    if (r_patch.depth < p_desc.requestedLevel) {
      if (p_desc.reduction == 0) {
        splitX = splitY = true;
      } else {
        // The comparison is strict, so a direction with no midpoints, whose detail is 0, does not
        // split.
        splitX = t < r_patch.detailX;
        splitY = t < r_patch.detailY;
      }
    }
  }
  if (!splitX && !splitY) {
    r_leaves.push_back(&r_patch);
    return true;
  }
  // A single cell cannot be halved, so it becomes a leaf even if a split was asked for.
  if (r_patch.gridWidth <= 1 && r_patch.gridHeight <= 1) {
    r_leaves.push_back(&r_patch);
    return true;
  }
  const uint16_t halfW = uint16_t(r_patch.gridWidth / 2), halfH = uint16_t(r_patch.gridHeight / 2);
  auto place = [&](AdaptiveQuadPatch* p_child, uint16_t p_x, uint16_t p_y, uint16_t p_w, uint16_t p_h) {
    p_child->gridX = p_x, p_child->gridY = p_y, p_child->gridWidth = p_w, p_child->gridHeight = p_h;
    p_child->surface = &r_surface;
  };
  AdaptiveQuadPatch* c[4] = {r_patch.child(0), r_patch.child(1), r_patch.child(2), r_patch.child(3)};
  if (splitX && splitY) {
    for (int k = 0; k < 4; ++k) {
      // The high flags choose the quadrant. In an 8 by 8 patch at (0,0), a child with only the
      // high-x flag lands at (4,0) with size 4 by 4.
      if (!c[k]) continue;
      place(c[k], uint16_t(r_patch.gridX + ((c[k]->patchFlags & kPatchHighX) ? halfW : 0)),
            uint16_t(r_patch.gridY + ((c[k]->patchFlags & kPatchHighY) ? halfH : 0)), halfW, halfH);
    }
    for (int k = 0; k < 4; ++k) {
      if (c[k]) refinePatch(r_surface, r_leaves, p_desc, *c[k], p_adaptive);
    }
  } else if (splitX) {
    // A split in x alone reuses two children as full-height halves: an 8 by 8 patch at (0,0) gives
    // 4 by 8 patches at (0,0) and (4,0). This relies on all four children being present.
    place(c[0], r_patch.gridX, r_patch.gridY, halfW, r_patch.gridHeight);
    place(c[1], uint16_t(r_patch.gridX + halfW), r_patch.gridY, halfW, r_patch.gridHeight);
    // Zero width marks the two children that cover nothing in this split, replacing any size left
    // from an earlier placement.
    c[2]->gridWidth = c[3]->gridWidth = 0;
    refinePatch(r_surface, r_leaves, p_desc, *c[0], p_adaptive);
    refinePatch(r_surface, r_leaves, p_desc, *c[1], p_adaptive);
  } else {
    place(c[0], r_patch.gridX, r_patch.gridY, r_patch.gridWidth, halfH);
    // Child 3 is the lower half here, since children follow the corner order and number 3 sits
    // below number 0.
    place(c[3], r_patch.gridX, uint16_t(r_patch.gridY + halfH), r_patch.gridWidth, halfH);
    c[1]->gridWidth = c[2]->gridWidth = 0;
    refinePatch(r_surface, r_leaves, p_desc, *c[0], p_adaptive);
    refinePatch(r_surface, r_leaves, p_desc, *c[3], p_adaptive);
  }
  return true;
}

// Measures the bend in each direction as the squared distance between side midpoints and their
// chords. For x it compares the top and bottom sides, for y the right and left ones.
void AdaptiveQuadPatch::computePatchDetail(AdaptiveQuadPatch& r_patch) {
  if (!r_patch.isPolygon()) {
    AdaptiveVertex* const c[4] = {r_patch.corner(0), r_patch.corner(1), r_patch.corner(2), r_patch.corner(3)};
    AdaptiveVertex* const m[4] = {r_patch.midpoint(0), r_patch.midpoint(1), r_patch.midpoint(2), r_patch.midpoint(3)};
    // The smaller of the two values is kept, so both opposite sides must bend before the patch
    // splits that way.
    r_patch.detailX = (m[0] && m[2]) ? std::min(deviation(m[0], c[0], c[1]), deviation(m[2], c[3], c[2])) : 0.0f;
    r_patch.detailY = (m[1] && m[3]) ? std::min(deviation(m[1], c[1], c[2]), deviation(m[3], c[0], c[3])) : 0.0f;
    return;
  }
  // A polygon of up to four edges has no edge list, so its sub-patches are counted up to the first
  // empty child slot; a triangle gives 3.
  uint32_t n = r_patch.numEdges > 4 ? r_patch.numEdges : 0;
  if (!n) {
    while (n < 4 && r_patch.child(n)) ++n;
  }
  float detail = 0.0f;
  bool any = false;
  for (uint32_t k = 0; k < n; ++k) {
    const AdaptiveQuadPatch* a = r_patch.subQuad(k);
    const AdaptiveQuadPatch* b = r_patch.subQuad((k + 1) % n);
    if (!a || !b || !a->corner(2) || !a->corner(3) || !b->corner(2)) continue;
    // Corner 2 of a sub-patch is the polygon's corner and corner 3 the middle of the side leading
    // to the next one. Both details get the same value, so a polygon splits in both directions or
    // in neither.
    const float d = deviation(a->corner(3), a->corner(2), b->corner(2));
    detail = any ? std::min(detail, d) : d;
    any = true;
  }
  r_patch.detailX = r_patch.detailY = detail;
}

// Places the grid points on the bilinear patch spanned by the four grid corners, which must exist
// and already hold their final positions.
void AdaptiveQuadPatch::fillGridBilinear(AdaptiveSurface& r_surface) {
  if (!r_surface.hasGrid()) return;
  const int32_t e = int32_t(r_surface.gridResolution) - 1;
  const float* c00 = r_surface.at(0, 0)->position;
  const float* c10 = r_surface.at(e, 0)->position;
  const float* c11 = r_surface.at(e, e)->position;
  const float* c01 = r_surface.at(0, e)->position;
  for (int32_t j = 0; j <= e; ++j) {
    for (int32_t i = 0; i <= e; ++i) {
      // The corners are skipped because c00 to c01 point into them, and every other point is
      // computed from their values.
      if ((i == 0 || i == e) && (j == 0 || j == e)) continue;
      AdaptiveVertex* v = r_surface.at(i, j);
      if (!v) continue;
      const float u = float(i) / float(e), w = float(j) / float(e);
      for (int c = 0; c < 3; ++c) {
        // The four weights add up to 1. With e = 4, point (1,2) has u = 0.25 and w = 0.5, giving
        // 0.375 for c00 and c01 and 0.125 for c10 and c11.
        v->position[c] = (1 - u) * (1 - w) * c00[c] + u * (1 - w) * c10[c] + u * w * c11[c] + (1 - u) * w * c01[c];
      }
    }
  }
}

// Appends the used grid points strictly between two points, in walking order, to r_points. It
// handles rows and columns; a longer diagonal is logged and adds nothing. From (0,0) to (4,0) it
// visits x = 1, 2 and 3.
bool AdaptiveQuadPatch::findIntermediatePoints(const AdaptiveQuadPatch& p_patch, std::vector<AdaptiveVertex*>& r_points,
                                               int32_t p_fromX, int32_t p_fromY, int32_t p_toX, int32_t p_toY) {
  // Neighbouring points have nothing between them. This also lets diagonals of a single cell pass
  // without the log message below.
  if (std::abs(p_toX - p_fromX) <= 1 && std::abs(p_toY - p_fromY) <= 1) return true;
  int32_t dx = 0, dy = 0;
  if (p_fromX == p_toX) {
    dy = p_toY > p_fromY ? 1 : -1;
  } else if (p_fromY == p_toY) {
    dx = p_toX > p_fromX ? 1 : -1;
  } else {
    logInfo("AdaptiveQuadPatch::findIntermediatePointsFind invalid intermediate coords between local grid %i %i and %i %i",
            int(p_fromX), int(p_fromY), int(p_toX), int(p_toY));
    return true;
  }
  const AdaptiveSurface& s = *p_patch.surface;
  for (int32_t x = p_fromX + dx, y = p_fromY + dy; x != p_toX || y != p_toY; x += dx, y += dy) {
    AdaptiveVertex* v = s.at(x, y);
    if (!v) {
      logWarning("AdaptiveQuadPatch::findIntermediatePoints - Find intermediate points between local grid %i %i and %i %i",
                 int(p_fromX), int(p_fromY), int(p_toX), int(p_toY));
      logWarning("No vertex at %i %i", int(x), int(y));
      continue;
    }
    // A used point left out here would sit on the edge without being joined to it, and the surface
    // could show a crack there.
    if (s.mesh->vertexIsUsed(s, x, y)) r_points.push_back(v);
  }
  return true;
}

// Triangulates p0, p1, p2 while joining in the used points on p0-p1 (chain A, if p_first) and on
// p1-p2 (chain B, if p_second). The edge p2-p0 is not examined, so callers must put an edge that
// needs no extra points there. With a and b points in the chains the result is a + b + 1
// triangles, wound like the input.
bool AdaptiveQuadPatch::triangulatePatchCorner(const AdaptiveQuadPatch& p_patch, bool p_first, bool p_second,
                                               const int32_t* p_p0, const int32_t* p_p1, const int32_t* p_p2,
                                               std::vector<uint32_t>& r_tris, std::vector<uint32_t>& r_lines,
                                               std::vector<PolyGroup>& r_groups, bool p_lines) {
  const AdaptiveSurface& s = *p_patch.surface;
  AdaptiveMesh& mesh = *s.mesh;
  const AdaptiveVertex* v0 = s.at(p_p0[0], p_p0[1]);
  const AdaptiveVertex* v1 = s.at(p_p1[0], p_p1[1]);
  const AdaptiveVertex* v2 = s.at(p_p2[0], p_p2[1]);
  if (!v0 || !v1 || !v2) return true;
  // These buffers are shared through the mesh, so they must be cleared on each call, and two calls
  // on the same mesh must not overlap.
  std::vector<AdaptiveVertex*>& A = mesh.chainListA;
  std::vector<AdaptiveVertex*>& B = mesh.chainListB;
  A.clear();
  B.clear();
  if (p_first) findIntermediatePoints(p_patch, A, p_p0[0], p_p0[1], p_p1[0], p_p1[1]);
  if (p_second) findIntermediatePoints(p_patch, B, p_p1[0], p_p1[1], p_p2[0], p_p2[1]);
  const int32_t a = int32_t(A.size()), b = int32_t(B.size());
  // Records that the next two triangles form one quad. It stores the current index count, so it
  // must be called before they are pushed.
  auto group = [&]() { r_groups.push_back({uint32_t(r_tris.size()), 2}); };
  auto line = [&](const AdaptiveVertex* p_x, const AdaptiveVertex* p_y) {
    if (p_lines) pushLine(r_lines, p_x, p_y);
  };
  auto chainLines = [&](const std::vector<AdaptiveVertex*>& p_chain) {
    for (size_t i = 1; i < p_chain.size(); ++i) line(p_chain[i - 1], p_chain[i]);
  };
  if (a == 0 && b == 0) {
    pushTriangle(r_tris, v0, v1, v2);
    if (p_first) line(v0, v1);
    if (p_second) line(v1, v2);
    return true;
  }
  // With points on one edge only, a fan from the opposite corner covers the triangle.
  if (b == 0) {
    pushTriangle(r_tris, v2, v0, A[0]);
    for (int32_t i = 1; i < a; ++i) pushTriangle(r_tris, v2, A[i - 1], A[i]);
    pushTriangle(r_tris, v2, A[a - 1], v1);
    for (AdaptiveVertex* p : A) line(v2, p);
    chainLines(A);
    return true;
  }
  if (a == 0) {
    pushTriangle(r_tris, v0, v1, B[0]);
    for (int32_t i = 1; i < b; ++i) pushTriangle(r_tris, v0, B[i - 1], B[i]);
    pushTriangle(r_tris, v0, B[b - 1], v2);
    for (AdaptiveVertex* p : B) line(v0, p);
    chainLines(B);
    return true;
  }
  // With points on both edges, A[u] is paired with B[b-1-u], working from the p0-p2 edge towards
  // v1. The longer chain's surplus near v1 is fanned from the last point of the shorter one. For a
  // = 1 and b = 3 that is a quad, the tip at v1 and two fan triangles, five in all.
  if (a < b) {
    group();
    pushTriangle(r_tris, v2, v0, A[0]);
    pushTriangle(r_tris, v2, A[0], B[b - 1]);
    line(A[0], B[b - 1]);
    for (int32_t u = 1; u < a; ++u) {
      group();
      pushTriangle(r_tris, B[b - u], A[u - 1], A[u]);
      pushTriangle(r_tris, B[b - u], A[u], B[b - u - 1]);
      line(B[b - u], A[u]);
      line(A[u], B[b - u - 1]);
    }
    pushTriangle(r_tris, A[a - 1], v1, B[0]);
    for (int32_t u = 0; u < b - a; ++u) {
      pushTriangle(r_tris, A[a - 1], B[u], B[u + 1]);
      line(A[a - 1], B[u]);
    }
    line(A[a - 1], B[0]);
  } else {
    group();
    pushTriangle(r_tris, v0, B[b - 1], v2);
    pushTriangle(r_tris, v0, A[0], B[b - 1]);
    line(A[0], B[b - 1]);
    for (int32_t u = 1; u < b; ++u) {
      group();
      pushTriangle(r_tris, A[u - 1], B[b - u - 1], B[b - u]);
      pushTriangle(r_tris, A[u - 1], A[u], B[b - u - 1]);
      line(A[u - 1], B[b - u - 1]);
      line(A[u], B[b - u - 1]);
    }
    pushTriangle(r_tris, B[0], A[a - 1], v1);
    // The mirrored surplus fan, from B[0] over the rest of A. When both chains have the same
    // length it adds no triangle.
    for (int32_t u = 0; u < a - b; ++u) {
      pushTriangle(r_tris, B[0], A[b - 1 + u], A[b + u]);
      line(B[0], A[b + u]);
    }
    line(B[0], A[a - 1]);
  }
  chainLines(A);
  chainLines(B);
  return true;
}

// Emits one leaf patch. The number and position of its split sides choose a fixed triangle
// pattern, and triangulatePatchCorner refines the triangles that touch the outer edges. The
// patch's four corners must be set.
bool AdaptiveQuadPatch::generatePatchIndices(const AdaptiveQuadPatch& p_patch, std::vector<uint32_t>& r_tris,
                                             std::vector<uint32_t>& r_lines, std::vector<PolyGroup>& r_groups, bool p_lines) {
  AdaptiveVertex* const c[4] = {p_patch.corner(0), p_patch.corner(1), p_patch.corner(2), p_patch.corner(3)};
  AdaptiveVertex* const m[4] = {p_patch.midpoint(0), p_patch.midpoint(1), p_patch.midpoint(2), p_patch.midpoint(3)};
  for (uint32_t k = 0; k < 4; ++k) {
    if (p_patch.wire(k)) pushLine(r_lines, c[k], c[(k + 1) % 4]);
  }
  // r_tris may already hold other patches, so this start is kept for marking only the vertices
  // emitted here.
  const size_t firstIndex = r_tris.size();
  uint32_t s = 0, e = 4;
  bool split[4];
  for (uint32_t k = 0; k < 4; ++k) {
    // A split flag counts only when the side has a midpoint vertex. s becomes the number of split
    // sides and e the lowest of them, from which the patterns are rotated.
    split[k] = p_patch.split(k) && m[k];
    if (split[k]) {
      ++s;
      e = std::min(e, k);
    }
  }
  if (s == 0) {
    r_groups.push_back({uint32_t(r_tris.size()), 2});
    pushTriangle(r_tris, c[0], c[1], c[2]);
    pushTriangle(r_tris, c[0], c[2], c[3]);
  } else {
    const int32_t x = p_patch.gridX, y = p_patch.gridY, w = p_patch.gridWidth, h = p_patch.gridHeight;
    const Point cp[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    const Point mp[4] = {{x + w / 2, y}, {x + w, y + h / 2}, {x + w / 2, y + h}, {x, y + h / 2}};
    // The index wraps in both directions, so E0 - 1 with E0 = 0 gives corner 3.
    auto C = [&](int32_t k) { return &cp[(k % 4 + 4) % 4].x; };
    auto M = [&](int32_t k) { return &mp[(k % 4 + 4) % 4].x; };
    auto tri = [&](const int32_t* p0, const int32_t* p1, const int32_t* p2, bool first, bool second) {
      triangulatePatchCorner(p_patch, first, second, p0, p1, p2, r_tris, r_lines, r_groups, p_lines);
    };
    auto vertexAt = [&](const int32_t* p) { return p_patch.surface->at(p[0], p[1]); };
    auto inner = [&](const int32_t* p0, const int32_t* p1) {
      if (p_lines) pushLine(r_lines, vertexAt(p0), vertexAt(p1));
    };
    const int32_t E0 = int32_t(e);
    // D is the length of side e and Eacross the length of the sides next to it, both in grid
    // cells.
    const uint32_t D = (e % 2 == 0) ? uint32_t(w) : uint32_t(h);
    const uint32_t Eacross = (e % 2 == 0) ? uint32_t(h) : uint32_t(w);
    if (s == 1) {
      tri(C(E0), M(E0), C(E0 - 1), true, false);
      tri(C(E0 - 1), M(E0), C(E0 + 2), false, false);
      tri(M(E0), C(E0 + 1), C(E0 + 2), true, false);
      inner(M(E0), C(E0 + 2));
      inner(M(E0), C(E0 - 1));
    } else if (s == 2 && split[(e + 2) % 4]) {
      tri(C(E0), M(E0), C(E0 - 1), true, false);
      tri(M(E0 + 2), C(E0 - 1), M(E0), true, false);
      tri(C(E0 + 2), M(E0 + 2), M(E0), true, false);
      tri(M(E0), C(E0 + 1), C(E0 + 2), true, false);
      inner(M(E0), M(E0 + 2));
    } else if (s == 2) {
      const bool next = split[(e + 1) % 4];  // sides e and e+1; else sides 3 and 0 (e - 1 and e)
      // The longer side's midpoint becomes the fan centre. For w = 4, h = 2 and e = 0 the fan
      // starts from the top midpoint. The other split side has no triangle corner at its midpoint;
      // that point joins as an intermediate point if the mesh reports it as used.
      if (Eacross < D) {
        tri(M(E0), C(E0 + 2), C(E0 - 1), false, false);
        tri(M(E0), C(E0 + 1), C(E0 + 2), true, true);
        tri(C(E0 - 1), C(E0), M(E0), true, true);
        inner(M(E0), C(E0 + 2));
        inner(M(E0), C(E0 - 1));
        inner(C(E0 + 2), C(E0 - 1));
      } else if (next && Eacross == D) {
        tri(C(E0), C(E0 + 2), C(E0 - 1), false, false);
        tri(C(E0), M(E0), C(E0 + 2), true, false);
        tri(M(E0 + 1), C(E0 + 2), M(E0), true, false);
        tri(M(E0), C(E0 + 1), M(E0 + 1), true, true);
        inner(C(E0), C(E0 + 2));
        inner(C(E0 + 2), C(E0 - 1));
        inner(C(E0 - 1), C(E0));
        inner(M(E0), M(E0 + 1));
      } else if (next) {
        tri(M(E0 + 1), C(E0 - 1), C(E0), false, false);
        tri(M(E0 + 1), C(E0 + 2), C(E0 - 1), true, true);
        tri(C(E0), C(E0 + 1), M(E0 + 1), true, true);
        inner(M(E0 + 1), C(E0 - 1));
        inner(M(E0 + 1), C(E0));
        inner(C(E0 - 1), C(E0));
      } else if (Eacross == D) {
        tri(C(E0 - 1), C(E0 + 1), C(E0 + 2), false, false);
        tri(C(E0 - 1), M(E0 - 1), C(E0 + 1), true, false);
        tri(M(E0), C(E0 + 1), M(E0 - 1), true, false);
        tri(M(E0 - 1), C(E0), M(E0), true, true);
        inner(C(E0 - 1), C(E0 + 1));
        inner(C(E0 + 1), C(E0 + 2));
        inner(C(E0 + 2), C(E0 - 1));
        inner(M(E0 - 1), M(E0));
      } else {
        tri(M(E0 - 1), C(E0 + 1), C(E0 + 2), false, false);
        tri(M(E0 - 1), C(E0), C(E0 + 1), true, true);
        tri(C(E0 + 2), C(E0 - 1), M(E0 - 1), true, true);
        inner(M(E0 - 1), C(E0 + 1));
        inner(M(E0 - 1), C(E0 + 2));
        inner(C(E0 + 1), C(E0 + 2));
      }
    } else if (s == 3) {
      // p is the one unsplit side, and the loop ends because exactly one exists. The two triangles
      // along that side span it whole, and the three midpoints form the inner triangle.
      int32_t p = 0;
      while (split[p]) ++p;
      tri(M(p - 1), C(p), C(p + 1), true, false);
      tri(C(p + 1), M(p + 1), M(p - 1), true, false);
      tri(M(p + 1), M(p + 2), M(p - 1), false, false);
      tri(M(p + 1), C(p + 2), M(p + 2), true, true);
      tri(M(p + 2), C(p - 1), M(p - 1), true, true);
      inner(M(p - 1), M(p + 1));
      inner(M(p + 1), M(p + 2));
      inner(M(p + 2), M(p - 1));
    } else {
      // Cuts off all four corners; the two triangles after it fill the diamond between the
      // midpoints.
      for (int32_t k = 0; k < 4; ++k) tri(M(k), C(k + 1), M(k + 1), true, true);
      tri(M(0), M(1), M(3), false, false);
      tri(M(3), M(1), M(2), false, false);
      for (int32_t k = 0; k < 4; ++k) inner(M(k), M(k + 1));
    }
  }
  // The detail generation marks every vertex it emits.
  AdaptiveMesh& mesh = *p_patch.surface->mesh;
  for (size_t i = firstIndex; i < r_tris.size(); ++i) mesh.vertices[r_tris[i]].used = 1;
  return true;
}

}  // namespace orvo
