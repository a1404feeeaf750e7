// One Catmull-Clark step directly on the adaptive grids, coarse to fine.
//
// New positions are kept in the full mesh's normal stream (rebuilt afterwards) at each point's
// fused index; used flags stop repeated work on points shared between grids.
#include <cstring>

#include "core/log.h"
#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"

namespace orvo {

// Holds the steps of one smoothing level. The linear pass writes provisional positions for the new
// points straight into the vertices. The later passes read positions but write to scratch, so no
// result depends on which neighbour was smoothed first.
struct AdaptiveSmoothing {
  AdaptiveMesh& mesh;
  float* scratch;

  // Three floats per point. The cast comes before the multiplication so that large indices do not
  // wrap in 32 bits.
  float* at(uint32_t p_index) const { return scratch + size_t(p_index) * 3; }
  // Used where a coordinate may leave the grid, such as column -h beside a left border. The calls
  // to at() in this struct stay on the surface's own points.
  AdaptiveVertex* get(const AdaptiveSurface& p_s, int32_t p_col, int32_t p_row) const {
    return mesh.getAdaptiveVertex(p_s, p_col, p_row);
  }
  // The sum is complete before r_out is written, so r_out may also be one of the inputs. The list
  // must not be empty, because its size is the divisor.
  static void average(float* r_out, std::initializer_list<const float*> p_values) {
    float sum[3] = {0, 0, 0};
    for (const float* v : p_values) {
      for (int c = 0; c < 3; ++c) sum[c] += v[c];
    }
    for (int c = 0; c < 3; ++c) r_out[c] = sum[c] / float(p_values.size());
  }
  // Keeps the fused vertex in step with a duplicate that was just moved. The address test avoids a
  // memcpy onto itself; 12 bytes are the three position floats.
  void copyToFused(AdaptiveVertex* p_v) const {
    AdaptiveVertex& fused = mesh.vertices[p_v->fusedIndex];
    if (&fused != p_v) std::memcpy(fused.position, p_v->position, 12);
  }

  // Places the points halfway between the existing ones, which sit p_a apart. With p_a = 4 on a 5
  // by 5 grid, (2,2) becomes the mean of the four corners and (2,0) the mean of (0,0) and (4,0).
  // These means matter later: edgePoint and vertexPoint read the centre positions as face points
  // and cornerEdgePoints hands the edge positions out as midpoints.
  void subdivideSurfaceLinear(const AdaptiveSurface& p_s, int32_t p_a) const {
    const int32_t h = p_a / 2, r = int32_t(p_s.gridResolution);
    // A step of 1 has no point in between, and h = 0 would make the averages read the target
    // itself.
    if (h < 1) return;
    for (int32_t y = h; y < r; y += p_a) {
      for (int32_t x = h; x < r; x += p_a) {
        AdaptiveVertex *c = p_s.at(x, y), *a = p_s.at(x - h, y - h), *b = p_s.at(x + h, y - h);
        AdaptiveVertex *d = p_s.at(x + h, y + h), *e = p_s.at(x - h, y + h);
        if (c && a && b && d && e) average(c->position, {a->position, b->position, d->position, e->position});
      }
    }
    // c runs along the grid lines that already exist, including the last one, since resolution
    // minus one is a multiple of p_a. d runs over the midpoints, once for rows and once for
    // columns.
    for (int32_t c = 0; c < r; c += p_a) {
      for (int32_t d = h; d < r; d += p_a) {
        AdaptiveVertex *m = p_s.at(d, c), *a = p_s.at(d - h, c), *b = p_s.at(d + h, c);
        if (m && a && b) {
          average(m->position, {a->position, b->position});
          copyToFused(m);
        }
        m = p_s.at(c, d), a = p_s.at(c, d - h), b = p_s.at(c, d + h);
        if (m && a && b) {
          average(m->position, {a->position, b->position});
          copyToFused(m);
        }
      }
    }
  }

  // Stores each face average in the scratch slot of the face's centre. It must run before the
  // vertex pass, because cornerAvgFace reads those slots.
  void avgFace(const AdaptiveSurface& p_s, int32_t p_a) const {
    const int32_t h = p_a / 2, r = int32_t(p_s.gridResolution);
    for (int32_t y = h; y < r; y += p_a) {
      for (int32_t x = h; x < r; x += p_a) {
        AdaptiveVertex* centre = get(p_s, x, y);
        AdaptiveVertex *a = p_s.at(x - h, y - h), *b = p_s.at(x + h, y - h), *c = p_s.at(x + h, y + h), *d = p_s.at(x - h, y + h);
        if (!centre || !a || !b || !c || !d) {
          logWarning("generateCatmullClarkAvgFace - missing face corners - invalid grid?");
          continue;
        }
        average(at(centre->fusedIndex), {a->position, b->position, c->position, d->position});
      }
    }
  }

  // An edge point at (col, row) on an edge along (p_dx, p_dy) half steps.
  void edgePoint(const AdaptiveSurface& p_s, int32_t p_col, int32_t p_row, int32_t p_dx, int32_t p_dy) const {
    AdaptiveVertex* p = get(p_s, p_col, p_row);
    if (!p) return;
    AdaptiveVertex& fused = mesh.vertices[p->fusedIndex];
    // The flag sits on the fused vertex, so an edge shared by two grids is computed once, from
    // whichever grid comes first.
    if (fused.used) return;
    fused.used = 1;
    AdaptiveVertex* e1 = get(p_s, p_col - p_dx, p_row - p_dy);
    AdaptiveVertex* e2 = get(p_s, p_col + p_dx, p_row + p_dy);
    // Swapping dx and dy turns the direction by a right angle. For a vertical edge (0, h) the ends
    // lie h rows above and below, and the face centres h columns to the left and right.
    AdaptiveVertex* f1 = get(p_s, p_col - p_dy, p_row - p_dx);
    AdaptiveVertex* f2 = get(p_s, p_col + p_dy, p_row + p_dx);
    if (!e1 || !e2) {
      logWarning("Missing end points from %i %i edge HV %i %i res %i", int(p_col), int(p_row), int(p_dx), int(p_dy),
                 int(p_s.gridResolution));
      // The scratch slot keeps the linear position it was seeded with at the start of the level.
      return;
    }
    if (f1 && f2) {
      average(at(p->fusedIndex), {e1->position, e2->position, f1->position, f2->position});
    } else {
      // Without a face on both sides the edge is treated as a border, and its point stays at the
      // middle of its ends.
      average(at(p->fusedIndex), {e1->position, e2->position});
    }
  }

  void edgePoints(const AdaptiveSurface& p_s, int32_t p_a) const {
    const int32_t h = p_a / 2, r = int32_t(p_s.gridResolution);
    for (int32_t c = 0; c < r; c += p_a) {
      for (int32_t d = h; d < r; d += p_a) {
        edgePoint(p_s, c, d, 0, h);
        edgePoint(p_s, d, c, h, 0);
      }
    }
  }

  // A corner c with the points a and b half a step along its two edges. Each border flag belongs
  // to the edge of the same letter and is set when no surface lies across it.
  struct CornerPoints {
    AdaptiveVertex *c = nullptr, *a = nullptr, *b = nullptr;
    bool aBorder = false, bBorder = false;
  };

  // Finds the corner and its two edge midpoints for quad grids and polygon sub-quads alike.
  // Returns false when a sub-quad or a point is missing, and the caller then leaves that surface
  // out.
  bool cornerEdgePoints(const AdaptiveSurface& p_s, uint32_t p_k, int32_t p_h, CornerPoints& r_points) const {
    if (p_s.hasGrid()) {
      const int32_t e = int32_t(p_s.gridResolution) - 1, h = p_h;
      // Corners run (0,0), (e,0), (e,e), (0,e). Each flag must name the side its point lies on: in
      // case 0, a = (h,0) is on the top row, so it tests topNeighbor.
      switch (p_k & 3) {
        case 0: r_points = {p_s.at(0, 0), p_s.at(h, 0), p_s.at(0, h), !p_s.topNeighbor, !p_s.leftNeighbor}; break;
        case 1: r_points = {p_s.at(e, 0), p_s.at(e - h, 0), p_s.at(e, h), !p_s.topNeighbor, !p_s.rightNeighbor}; break;
        case 2: r_points = {p_s.at(e, e), p_s.at(e - h, e), p_s.at(e, e - h), !p_s.bottomNeighbor, !p_s.rightNeighbor}; break;
        default: r_points = {p_s.at(0, e), p_s.at(0, e - h), p_s.at(h, e), !p_s.leftNeighbor, !p_s.bottomNeighbor}; break;
      }
    } else {
      // In a sub-quad the polygon's corner lies at (e,e) and the polygon's centre at (0,0), so the
      // walk goes backwards from e.
      const AdaptiveSurface* sub = mesh.subQuadSurface(p_s, p_k);
      if (!sub || !sub->hasGrid()) {
        logWarning("!getCornerEdgePoints");
        return false;
      }
      const int32_t r = int32_t(sub->gridResolution), e = r - 1;
      if (p_h < r) {
        r_points = {sub->at(e, e), sub->at(e - p_h, e), sub->at(e, e - p_h), !sub->bottomNeighbor, !sub->rightNeighbor};
      } else {
        // When the half step is longer than the sub-grid, its far ends stand in for the midpoints.
        // Here a lies on the right column and b on the bottom row, so the flags swap too.
        r_points = {sub->at(e, e), sub->at(e, 0), sub->at(0, e), !sub->rightNeighbor, !sub->bottomNeighbor};
      }
    }
    if (!r_points.c || !r_points.a || !r_points.b) {
      logWarning("!getCornerEdgePoints");
      return false;
    }
    return true;
  }

  // Returns the scratch slot of the face point next to corner p_k, or null. For a polygon whose
  // sub-grid is smaller than the half step, that point is the polygon's centre.
  const float* cornerAvgFace(const AdaptiveSurface& p_s, uint32_t p_k, int32_t p_h) const {
    const AdaptiveVertex* v = nullptr;
    if (p_s.hasGrid()) {
      const int32_t e = int32_t(p_s.gridResolution) - 1, h = p_h;
      const int32_t xy[4][2] = {{h, h}, {e - h, h}, {e - h, e - h}, {h, e - h}};
      if (p_k < 4) v = p_s.at(xy[p_k][0], xy[p_k][1]);
    } else {
      const AdaptiveSurface* sub = mesh.subQuadSurface(p_s, p_k);
      if (sub && sub->hasGrid()) {
        const int32_t e = int32_t(sub->gridResolution) - 1;
        v = p_h < e + 1 ? sub->at(e - p_h, e - p_h) : sub->at(0, 0);
      }
    }
    if (!v) {
      logWarning("!generateCornerAvgFace");
      return nullptr;
    }
    return at(v->fusedIndex);
  }

  // Smooths a surface corner, where any number of surfaces may meet. It gathers face points, edge
  // midpoints and border midpoints from each surface around the vertex, then picks a rule by
  // border count and valence. Returns false only when the vertex has no entry in the lookup, in
  // which case its position is kept.
  bool baseVertex(AdaptiveVertex& r_p, int32_t p_h) const {
    const uint32_t f = r_p.fusedIndex;
    if (f >= mesh.vertexSurfaces.size()) {
      logWarning("generateCatmullClarkBaseVertex no valence lookup fusedIndex %i", int(f));
      std::memcpy(at(f), r_p.position, 12);
      return false;
    }
    float q[3] = {0, 0, 0}, r[3] = {0, 0, 0}, border[3] = {0, 0, 0};
    uint32_t n = 0, borders = 0;
    const std::vector<uint32_t>& list = mesh.vertexSurfaces[f];
    for (size_t i = 0; i < list.size(); ++i) {
      const AdaptiveSurface& s = mesh.surfaces[list[i]];
      // vertexSurfaces and vertexCorners run in parallel: entry i gives a surface and the number
      // of the corner it has at this vertex.
      const uint32_t k = mesh.vertexCorners[f][i];
      CornerPoints points;
      if (!cornerEdgePoints(s, k, p_h, points)) continue;  // averaged over the surfaces that answer
      if (points.c->fusedIndex != f) {
        logWarning("Getting corner %i for surface expected v%i got v%i", int(k), int(f), int(points.c->fusedIndex));
      }
      const float* face = cornerAvgFace(s, k, p_h);
      if (!face) continue;
      for (int c = 0; c < 3; ++c) {
        q[c] += face[c];
        // Each surface adds two midpoints, so the sum holds 2n values, and an inner edge counts
        // twice, once from either side.
        r[c] += points.a->position[c] + points.b->position[c];
      }
      if (points.aBorder) {
        for (int c = 0; c < 3; ++c) border[c] += points.a->position[c];
        ++borders;
      }
      if (points.bBorder) {
        for (int c = 0; c < 3; ++c) border[c] += points.b->position[c];
        ++borders;
      }
      ++n;
    }
    float* out = at(f);
    const float* p = r_p.position;
    if (n == 0) {
      std::memcpy(out, p, 12);
      return true;
    }
    const float fn = float(n);
    for (int c = 0; c < 3; ++c) {
      if (borders > 0) {
        // The border points are midpoints, so this equals the usual 3/4, 1/8, 1/8 border rule.
        // With p = 0 and border neighbours 8 and 0, the midpoints are 4 and 0, their mean is 2,
        // and the result is 1.
        out[c] = (border[c] / float(borders) + p[c]) * 0.5f;
      } else if (n < 3) {
        // Below three surfaces the factor n - 3 would be negative, so the fixed weights 1/4, 1/2,
        // 1/4 of the four-surface case are used.
        out[c] = q[c] / fn / 4.0f + r[c] / (2.0f * fn) / 2.0f + p[c] / 4.0f;
      } else {
        out[c] = (q[c] / fn + 2.0f * r[c] / (2.0f * fn) + (fn - 3.0f) * p[c]) / fn;
      }
    }
    return true;
  }

  // Smooths a point that existed before this level. Grid corners go to baseVertex because their
  // valence varies; the others are treated as having four neighbours.
  void vertexPoint(const AdaptiveSurface& p_s, int32_t p_col, int32_t p_row, int32_t p_h) const {
    AdaptiveVertex* p = get(p_s, p_col, p_row);
    if (!p || p->used) return;
    p->used = 1;
    const int32_t e = int32_t(p_s.gridResolution) - 1;
    if ((p_col == 0 || p_col == e) && (p_row == 0 || p_row == e)) {
      baseVertex(*p, p_h);
      return;
    }
    // Neighbours are a full step away, while face centres are half a step away on the diagonals.
    const int32_t a = 2 * p_h;
    AdaptiveVertex* up = get(p_s, p_col, p_row - a);
    AdaptiveVertex* down = get(p_s, p_col, p_row + a);
    AdaptiveVertex* left = get(p_s, p_col - a, p_row);
    AdaptiveVertex* right = get(p_s, p_col + a, p_row);
    AdaptiveVertex* f[4] = {get(p_s, p_col - p_h, p_row - p_h), get(p_s, p_col + p_h, p_row - p_h),
                            get(p_s, p_col + p_h, p_row + p_h), get(p_s, p_col - p_h, p_row + p_h)};
    const float* x = p->position;
    float m[3] = {0, 0, 0};
    uint32_t count = 0;
    for (AdaptiveVertex* nb : {up, down, left, right}) {
      if (!nb) continue;
      for (int c = 0; c < 3; ++c) m[c] += (x[c] + nb->position[c]) * 0.5f;
      ++count;
    }
    if (count) {
      for (float& c : m) c /= float(count);
    }
    float* out = at(p->fusedIndex);
    if (f[0] && f[1] && f[2] && f[3]) {
      for (int c = 0; c < 3; ++c) {
        const float q = (f[0]->position[c] + f[1]->position[c] + f[2]->position[c] + f[3]->position[c]) * 0.25f;
        // Weights are 1 for the point, 1 for the face mean and 2 for the midpoint mean. With x = 8
        // and all old neighbours 0, the face mean is 2 and the midpoint mean 4, so the result is
        // (8 + 2 + 8) / 4 = 4.5.
        out[c] = (x[c] + q + 2.0f * m[c]) * 0.25f;
      }
    } else if (up && down) {
      for (int c = 0; c < 3; ++c) out[c] = 0.75f * x[c] + 0.125f * (up->position[c] + down->position[c]);
    } else if (left && right) {
      for (int c = 0; c < 3; ++c) out[c] = 0.75f * x[c] + 0.125f * (left->position[c] + right->position[c]);
    } else {
      for (int c = 0; c < 3; ++c) out[c] = (x[c] + m[c]) * 0.5f;
    }
  }

  // Smooths the centre of a polygon, whose valence is its corner count n. The points around it
  // come from the sub-quads, each of which has the centre at (0,0).
  void triFanCentre(const AdaptiveSurface& p_polygon, int32_t p_h) const {
    AdaptiveVertex* centre = mesh.centreVertex(p_polygon);
    const uint32_t n = mesh.cornerCount(p_polygon);
    if (!centre || n == 0) return;
    centre->used = 1;
    float q[3] = {0, 0, 0}, r[3] = {0, 0, 0};
    uint32_t faces = 0, sides = 0;
    for (uint32_t k = 0; k < n; ++k) {
      const AdaptiveSurface* sub = mesh.subQuadSurface(p_polygon, k);
      if (!sub || !sub->hasGrid()) continue;
      const AdaptiveVertex *a = sub->at(p_h, 0), *b = sub->at(0, p_h), *f = sub->at(p_h, p_h);
      if (a && b) {
        for (int c = 0; c < 3; ++c) r[c] += a->position[c] + b->position[c];
        ++sides;
      }
      if (!f) {
        logWarning("!generateCornerAvgFace");
        continue;
      }
      // Reads scratch although avgFace has not yet run on these sub-quads. That works because the
      // slots were seeded from positions the linear pass had already set to the face means.
      for (int c = 0; c < 3; ++c) q[c] += at(f->fusedIndex)[c];
      ++faces;
    }
    if (!faces || !sides) return;
    // Averaged over the sub-quads that answered.
    const float fn = float(n);
    float* out = at(centre->fusedIndex);
    for (int c = 0; c < 3; ++c) {
      out[c] = (q[c] / float(faces) + 2.0f * r[c] / (2.0f * float(sides)) + (fn - 3.0f) * centre->position[c]) / fn;
    }
  }

  // Computes the new point on polygon side p_k at level 0, where the two ends are corners (e,e) of
  // neighbouring sub-quads. Both centres are read from scratch, so triFanCentre must have finished
  // for all surfaces first. p_k must be below the corner count, which also keeps the modulo away
  // from zero.
  void triFanEdgePoint(const AdaptiveSurface& p_polygon, uint32_t p_k) const {
    const uint32_t n = mesh.cornerCount(p_polygon);
    const AdaptiveSurface* here = mesh.subQuadSurface(p_polygon, p_k);
    const AdaptiveSurface* next = mesh.subQuadSurface(p_polygon, (p_k + 1) % n);
    if (!here || !next) return;
    const int32_t e = int32_t(here->gridResolution) - 1;
    AdaptiveVertex* edge = here->at(0, e);
    const AdaptiveVertex* v1 = here->at(e, e);
    const AdaptiveVertex* v2 = next->at(int32_t(next->gridResolution) - 1, int32_t(next->gridResolution) - 1);
    const AdaptiveVertex* own = mesh.centreVertex(p_polygon);
    if (!edge || !v1 || !v2 || !own) return;
    const AdaptiveSurface* across = here->bottomNeighbor;
    const AdaptiveVertex* otherCentre = across ? mesh.centreVertex(*across) : nullptr;
    float* out = at(edge->fusedIndex);
    if (otherCentre) {
      average(out, {v1->position, v2->position, at(own->fusedIndex), at(otherCentre->fusedIndex)});
    } else {
      average(out, {v1->position, v2->position});
    }
  }
};

// Runs one level in a fixed order: linear points, seeding, faces, edges, old vertices, copy back.
// Levels must run upward from 0, since each one starts from the positions the last one left.
void AdaptiveMesh::smoothSurfacesLevel(MeshSubdivisionDescriptor& r_desc, const std::vector<uint32_t>& p_work,
                                       uint32_t p_level) {
  if (!r_desc.fullSubdivisionMesh) return;
  AdaptiveSmoothing smooth{*this, r_desc.fullSubdivisionMesh->attribute(MESH_ATTR_NORMAL)};
  // a is the distance between existing points and h the distance to the new ones. With resolution
  // 9 the levels give a = 8, 4, 2, then 1, where h is 0 and nothing is left to insert.
  const int32_t a = int32_t(gridResolution - 1) >> p_level, h = a / 2;
  // The grids a step touches: base quads, and the sub-quads of polygon surfaces.
  auto grids = [&](auto p_visit) {
    for (uint32_t i : p_work) {
      AdaptiveSurface& s = surfaces[i];
      if (s.hasGrid()) {
        p_visit(s);
        continue;
      }
      const uint32_t n = cornerCount(s);
      for (uint32_t k = 0; k < n; ++k) {
        AdaptiveSurface* sub = subQuadSurface(s, k);
        if (sub && sub->hasGrid()) p_visit(*sub);
      }
    }
  };
  for (uint32_t i : p_work) {
    AdaptiveSurface& s = surfaces[i];
    if (s.hasGrid()) {
      smooth.subdivideSurfaceLinear(s, a);
    } else if (p_level == 0) {
      const uint32_t n = cornerCount(s);
      for (uint32_t k = 0; k < n; ++k) {
        AdaptiveVertex* v1 = cornerVertex(s, k);
        AdaptiveVertex* v2 = cornerVertex(s, (k + 1) % n);
        AdaptiveSurface* here = subQuadSurface(s, k);
        AdaptiveSurface* next = subQuadSurface(s, (k + 1) % n);
        if (!v1 || !v2 || !here || !next) continue;
        const int32_t e = int32_t(here->gridResolution) - 1;
        // A polygon side's midpoint exists in two sub-quads, as (0,e) of this one and (e,0) of the
        // next, and both copies are set.
        for (AdaptiveVertex* mid : {here->at(0, e), next->at(int32_t(next->gridResolution) - 1, 0)}) {
          if (!mid) continue;
          AdaptiveSmoothing::average(mid->position, {v1->position, v2->position});
          smooth.copyToFused(mid);
        }
      }
    } else if (a >= 2) {
      const uint32_t n = cornerCount(s);
      for (uint32_t k = 0; k < n; ++k) {
        AdaptiveSurface* sub = subQuadSurface(s, k);
        if (sub && sub->hasGrid()) smooth.subdivideSurfaceLinear(*sub, a);
      }
    }
  }
  // Seeding gives every grid point a valid slot, so points that no later pass writes come back
  // unchanged. Clearing the flags is just as necessary: the previous level ended by setting them,
  // and the edge and vertex passes would skip everything.
  grids([&](AdaptiveSurface& s) {
    const uint32_t count = s.gridResolution * s.gridResolution;
    for (uint32_t i = 0; i < count; ++i) {
      AdaptiveVertex* v = s.grid[i];
      if (!v) continue;
      std::memcpy(smooth.at(v->vertexIndex), v->position, 12);
      std::memcpy(smooth.at(v->fusedIndex), v->position, 12);
      v->used = 0;
      vertices[v->fusedIndex].used = 0;
    }
  });
  if (a >= 2) {
    for (uint32_t i : p_work) {
      AdaptiveSurface& s = surfaces[i];
      if (s.hasGrid()) {
        smooth.avgFace(s, a);
        continue;
      }
      smooth.triFanCentre(s, h);
      // At level 0 the whole polygon is a single face around its centre, so its sub-quads have no
      // faces of their own yet.
      if (p_level == 0) continue;
      const uint32_t n = cornerCount(s);
      for (uint32_t k = 0; k < n; ++k) {
        AdaptiveSurface* sub = subQuadSurface(s, k);
        if (sub && sub->hasGrid()) smooth.avgFace(*sub, a);
      }
    }
  }
  // Edge points lie at odd multiples of h and old vertices at multiples of a, so the flags set
  // here do not block the vertex pass.
  for (uint32_t i : p_work) {
    AdaptiveSurface& s = surfaces[i];
    if (s.hasGrid()) {
      if (a >= 2) smooth.edgePoints(s, a);
      continue;
    }
    const uint32_t n = cornerCount(s);
    if (p_level == 0) {
      for (uint32_t k = 0; k < n; ++k) smooth.triFanEdgePoint(s, k);
    } else if (a >= 2) {
      for (uint32_t k = 0; k < n; ++k) {
        AdaptiveSurface* sub = subQuadSurface(s, k);
        if (sub && sub->hasGrid()) smooth.edgePoints(*sub, a);
      }
    }
  }
  if (a >= 2) {
    for (uint32_t i : p_work) {
      AdaptiveSurface& s = surfaces[i];
      if (!s.hasGrid()) continue;
      const int32_t r = int32_t(s.gridResolution);
      for (int32_t row = 0; row < r; row += a) {
        for (int32_t col = 0; col < r; col += a) smooth.vertexPoint(s, col, row, h);
      }
    }
  }
  // Positions change only now, after every pass has read the old ones. Duplicates read the slot of
  // their fused vertex and so end up at the same place.
  grids([&](AdaptiveSurface& s) {
    const uint32_t count = s.gridResolution * s.gridResolution;
    for (uint32_t i = 0; i < count; ++i) {
      AdaptiveVertex* v = s.grid[i];
      if (!v) continue;
      std::memcpy(v->position, smooth.at(v->fusedIndex), 12);
      v->used = 1;
    }
  });
}

}  // namespace orvo
