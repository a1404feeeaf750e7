// Index lists of the adaptive mesh: full, maximum, minimum and adaptive detail, and iso-lines.
#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "mesh/subdivision/adaptivemesh.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/subdivision/wireframesubdivision.h"

namespace orvo {

namespace {

// Closes the running material block whenever a surface of a later block comes; blocks must
// come in order, and the blocks passed over (sub-meshes without polygons) close empty.
struct BlockKeeper {
  std::vector<SubMeshRange>& ranges;
  const char* message;
  // False for line-only passes, which leave the index ranges already written alone.
  bool triangles;
  uint32_t running = 0;

  // Call before a surface's output is appended: the counts given become the end of the blocks
  // before p_block. Going from block 0 to 2 at 600 indices closes block 0 with 600 and block 1
  // with a count of 0. The block reached last stays open, so its range has to be closed after the
  // walk. With no ranges, any block is accepted.
  bool visit(uint32_t p_block, size_t p_triangles, size_t p_lines) {
    if (p_block == running || ranges.empty()) return true;
    if (p_block < running || p_block >= ranges.size()) {
      logWarning("%s", message);
      return false;
    }
    while (running < p_block) {
      close(p_triangles, p_lines);
      ++running;
    }
    return true;
  }
  // The start is derived from the block before, which must therefore be closed first.
  void close(size_t p_triangles, size_t p_lines) {
    if (ranges.empty()) return;
    SubMeshRange& r = ranges[running];
    const SubMeshRange previous = running ? ranges[running - 1] : SubMeshRange{};
    if (triangles) {
      r.indexStart = running ? previous.indexStart + previous.indexCount : 0;
      r.indexCount = uint32_t(p_triangles - r.indexStart);
    }
    r.lineStart = running ? previous.lineStart + previous.lineCount : 0;
    r.lineCount = uint32_t(p_lines - r.lineStart);
  }
};

// Runs of triangles from one base polygon, keyed by its first source triangle.
struct OriginRuns {
  std::vector<PolyGroup>& ranges;
  std::vector<uint32_t>& origins;
  bool begun = false;
  uint32_t key = 0;
  size_t start = 0;

  // Call before appending. A polygon surface and its sub-quads share a key, so neighbouring
  // surfaces with the same key extend one run.
  void visit(uint32_t p_key, size_t p_size) {
    if (!begun) {
      begun = true, key = p_key, start = p_size;
    } else if (p_key != key) {
      flush(p_size);
      key = p_key, start = p_size;
    }
  }
  // Must also be called once after the last surface, or its run is lost. The start counts indices
  // and the length counts triangles: a run from 12 to 36 becomes {12, 8}. A run without triangles
  // leaves no entry.
  void flush(size_t p_size) {
    if (begun && p_size > start) {
      ranges.push_back({uint32_t(start), uint32_t((p_size - start) / 3)});
      origins.push_back(key);
    }
  }
};

// Splits each cell along a to c. Every cell emits its whole outline, so an inner edge appears
// twice in the lines. Resolution 5 has 16 cells and gives 96 triangle indices and 128 line
// indices.
void emitCells(const AdaptiveSurface& p_surface, bool p_polygons, std::vector<uint32_t>& r_tris, std::vector<uint32_t>& r_lines,
               std::vector<PolyGroup>& r_groups) {
  const int32_t r = int32_t(p_surface.gridResolution);
  for (int32_t i = 0; i + 1 < r; ++i) {
    for (int32_t j = 0; j + 1 < r; ++j) {
      const uint32_t a = p_surface.vertexIndexAt(i, j), b = p_surface.vertexIndexAt(i + 1, j);
      const uint32_t c = p_surface.vertexIndexAt(i + 1, j + 1), d = p_surface.vertexIndexAt(i, j + 1);
      if (p_polygons) r_lines.insert(r_lines.end(), {a, b, b, c, c, d, d, a});
      r_groups.push_back({uint32_t(r_tris.size()), 2});
      r_tris.insert(r_tris.end(), {a, b, c, a, c, d});
    }
  }
}

// Appends the line from the previous chain vertex to p_vertex (none for the first or a repeat).
struct Chain {
  std::vector<uint32_t>& lines;
  const AdaptiveVertex* first = nullptr;
  const AdaptiveVertex* last = nullptr;
  bool produced = false;

  // Null slots are skipped and the line bridges them. A vertex equal to the last one adds nothing,
  // which lets outline walks visit a corner twice.
  void add(const AdaptiveVertex* p_vertex) {
    if (!p_vertex) return;
    if (!first) first = p_vertex;
    if (last && last != p_vertex) {
      lines.push_back(last->vertexIndex);
      lines.push_back(p_vertex->vertexIndex);
      produced = true;
    }
    last = p_vertex;
  }
};

// The grid's outline: row 0 forward, the last column down, the last row back, column 0 up.
template <class Visit>
void walkOutline(const AdaptiveSurface& p_surface, Visit p_visit) {
  // The four loops share their corners, and the last returns to slot (0, 0), so a chain fed with
  // every slot closes itself.
  const int32_t e = int32_t(p_surface.gridResolution) - 1;
  for (int32_t c = 0; c <= e; ++c) p_visit(c, 0);
  for (int32_t r = 0; r <= e; ++r) p_visit(e, r);
  for (int32_t c = e; c >= 0; --c) p_visit(c, e);
  for (int32_t r = e; r >= 0; --r) p_visit(0, r);
}

}  // namespace

// Fills buffers sized in advance by the caller and succeeds only when both counts match the given
// sizes. Each grid is checked against the limits before any of it is copied.
bool AdaptiveMesh::generateFullIndices(MeshSubdivisionDescriptor& r_desc, uint32_t* r_triangles, uint32_t* r_lines,
                                       uint32_t p_maxIndices, uint32_t p_maxWireframeIndices, std::vector<PolyGroup>& r_groups) {
  const bool polygons = r_desc.wireframeMode == SUBDIVISION_WIRE_POLYGONS;
  // A copy, so a walk that fails leaves the descriptor's ranges as they were. The closed blocks
  // are written back afterwards.
  std::vector<SubMeshRange> ranges = r_desc.subMeshRanges;
  BlockKeeper blocks{ranges, "AdaptiveMesh::generateFullIndices - quad material blocks out of order", true};
  uint64_t indexCount = 0, lineCount = 0;
  for (const AdaptiveSurface& s : surfaces) {
    if (!blocks.visit(s.materialBlock, indexCount, lineCount)) return false;
    if (!s.hasGrid()) continue;
    const uint64_t cells = uint64_t(s.gridResolution - 1) * (s.gridResolution - 1);
    if (indexCount + cells * 6 > p_maxIndices) {
      logWarning("AdaptiveMesh::generateFullIndices - indexCnt %i + numExpectedIndices %i > maxIndices %i", int(indexCount),
                 int(cells * 6), int(p_maxIndices));
      return false;
    }
    if (polygons && lineCount + cells * 8 > p_maxWireframeIndices) {
      logWarning("AdaptiveMesh::generateFullIndices - windexCnt %i + numExpectedWindices %i > maxWireframeIndices %i",
                 int(lineCount), int(cells * 8), int(p_maxWireframeIndices));
      return false;
    }
    const int32_t r = int32_t(s.gridResolution);
    for (int32_t i = 0; i + 1 < r; ++i) {
      for (int32_t j = 0; j + 1 < r; ++j) {
        const uint32_t a = s.vertexIndexAt(i, j), b = s.vertexIndexAt(i + 1, j);
        const uint32_t c = s.vertexIndexAt(i + 1, j + 1), d = s.vertexIndexAt(i, j + 1);
        if (polygons) {
          const uint32_t quad[8] = {a, b, b, c, c, d, d, a};
          std::memcpy(r_lines + lineCount, quad, sizeof(quad));
          lineCount += 8;
        }
        r_groups.push_back({uint32_t(indexCount), 2});
        const uint32_t tris[6] = {a, b, c, a, c, d};
        std::memcpy(r_triangles + indexCount, tris, sizeof(tris));
        indexCount += 6;
      }
    }
  }
  // The ranges of the blocks before the last are those the walk closed; the last keeps the
  // range computed in advance.
  for (size_t m = 0; m + 1 < ranges.size() && m < blocks.running; ++m) {
    r_desc.subMeshRanges[m].indexStart = ranges[m].indexStart;
    r_desc.subMeshRanges[m].indexCount = ranges[m].indexCount;
    if (polygons) {
      r_desc.subMeshRanges[m].lineStart = ranges[m].lineStart;
      r_desc.subMeshRanges[m].lineCount = ranges[m].lineCount;
    }
  }
  if (indexCount != p_maxIndices) {
    logWarning("AdaptiveMesh::generateFullIndices - indexCnt %i != maxIndices %i", int(indexCount), int(p_maxIndices));
  }
  if (!polygons) {
    std::vector<uint32_t> iso;
    // Collected aside first because the number of iso-line indices is known only afterwards, and
    // r_lines must not be overrun.
    generateIsoLinesFull(r_desc, iso);
    if (iso.size() <= p_maxWireframeIndices) {
      std::copy(iso.begin(), iso.end(), r_lines);
      lineCount = iso.size();
      if (iso.size() != p_maxWireframeIndices) {
        logWarning("AdaptiveMesh::generateFullIndices - numIsoIndices %i != maxWireframeIndices %i", int(iso.size()),
                   int(p_maxWireframeIndices));
      }
    } else {
      logWarning("AdaptiveMesh::generateFullIndices - numIsoIndices %i > maxWireframeIndices %i", int(iso.size()),
                 int(p_maxWireframeIndices));
    }
  }
  return indexCount == p_maxIndices && lineCount == p_maxWireframeIndices;
}

// Draws the base polygons' edges at full resolution. Each surface starts its own chain, so no line
// joins two surfaces.
bool AdaptiveMesh::generateIsoLinesFull(MeshSubdivisionDescriptor& r_desc, std::vector<uint32_t>& r_lines) {
  for (SubMeshRange& r : r_desc.subMeshRanges) r.lineStart = r.lineCount = 0;
  BlockKeeper blocks{r_desc.subMeshRanges, "AdaptiveMesh::generateIsoLinesFull - quad material blocks out of order", false};
  for (const AdaptiveSurface& s : surfaces) {
    if (!blocks.visit(s.materialBlock, 0, r_lines.size())) return false;
    if (!s.hasGrid()) continue;
    const int32_t e = int32_t(s.gridResolution) - 1;
    Chain chain{r_lines};
    if (s.patchIndex < polygonCount) {
      walkOutline(s, [&](int32_t c, int32_t r) { chain.add(s.at(c, r)); });
    } else {
      // Of a sub-quad just the last column and the last row lie on the base polygon's outline. The
      // other two sides run to its centre and are left out.
      for (int32_t r = 0; r <= e; ++r) chain.add(s.at(e, r));
      for (int32_t c = e - 1; c >= 0; --c) chain.add(s.at(c, e));
    }
  }
  // Closes the last block reached. Blocks after it keep the zeros set above.
  blocks.close(0, r_lines.size());
  return true;
}

bool AdaptiveMesh::generateMaximumDetail(MeshSubdivisionDescriptor& r_desc, std::vector<uint32_t>& r_tris,
                                         std::vector<uint32_t>& r_lines, std::vector<PolyGroup>& r_groups,
                                         std::vector<PolyGroup>& r_groupRanges, std::vector<uint32_t>& r_groupOrigins) {
  const bool polygons = r_desc.wireframeMode == SUBDIVISION_WIRE_POLYGONS;
  BlockKeeper blocks{r_desc.subMeshRanges, "AdaptiveMesh::generateMaximumDetail - quad material blocks out of order", true};
  OriginRuns runs{r_groupRanges, r_groupOrigins};
  for (const AdaptiveSurface& s : surfaces) {
    // A polygon surface has no cells but starts the run that its sub-quads, which carry the same
    // source triangle, then fill.
    runs.visit(s.sourceTriangle, r_tris.size());
    if (!blocks.visit(s.materialBlock, r_tris.size(), r_lines.size())) break;
    if (s.hasGrid()) emitCells(s, polygons, r_tris, r_lines, r_groups);
  }
  runs.flush(r_tris.size());
  return true;
}

// Draws each base polygon from its corner vertices alone, plus the centre where it has more than
// four corners.
bool AdaptiveMesh::generateMinimumDetail(MeshSubdivisionDescriptor& r_desc, std::vector<uint32_t>& r_tris,
                                         std::vector<uint32_t>& r_lines, std::vector<PolyGroup>& r_groupRanges,
                                         std::vector<uint32_t>& r_groupOrigins) {
  for (AdaptiveVertex& v : vertices) v.used = 0;
  BlockKeeper blocks{r_desc.subMeshRanges, "AdaptiveMesh::generateMinimumDetail - quad material blocks out of order", true};
  OriginRuns runs{r_groupRanges, r_groupOrigins};
  auto tri = [&](const AdaptiveVertex* a, const AdaptiveVertex* b, const AdaptiveVertex* c) {
    if (a && b && c) r_tris.insert(r_tris.end(), {a->vertexIndex, b->vertexIndex, c->vertexIndex});
  };
  auto line = [&](const AdaptiveVertex* a, const AdaptiveVertex* b) {
    if (a && b) r_lines.insert(r_lines.end(), {a->vertexIndex, b->vertexIndex});
  };
  // The first polygonCount patches are the base polygons, so sub-quad surfaces are not met here.
  for (uint32_t i = 0; i < polygonCount; ++i) {
    const AdaptiveSurface& s = *patches[i].surface;
    runs.visit(s.sourceTriangle, r_tris.size());
    if (!blocks.visit(s.materialBlock, r_tris.size(), r_lines.size())) break;
    const uint32_t n = cornerCount(s);
    std::vector<AdaptiveVertex*> v(n);
    for (uint32_t k = 0; k < n; ++k) v[k] = cornerVertex(s, k);
    // A pentagon gives five triangles round its centre, a quad two that share corners 0 and 2, a
    // triangle one.
    if (n > 4) {
      const AdaptiveVertex* centre = centreVertex(s);
      for (uint32_t k = 0; k < n; ++k) tri(centre, v[k], v[(k + 1) % n]);
    } else if (n == 4) {
      tri(v[0], v[1], v[2]);
      tri(v[0], v[2], v[3]);
    } else if (n == 3) {
      tri(v[0], v[1], v[2]);
    }
    for (uint32_t k = 0; k < n; ++k) line(v[k], v[(k + 1) % n]);
  }
  runs.flush(r_tris.size());
  return true;
}

// The order matters: the ranges are reset first, reduced iso-lines read the used marks that the
// triangle step leaves, and the last block's range is computed when both lists are final.
bool AdaptiveMesh::generateIndices(MeshSubdivisionDescriptor& r_desc, std::vector<uint32_t>& r_tris,
                                   std::vector<uint32_t>& r_lines, std::vector<PolyGroup>& r_groups,
                                   std::vector<PolyGroup>& r_groupRanges, std::vector<uint32_t>& r_groupOrigins) {
  for (SubMeshRange& r : r_desc.subMeshRanges) r = SubMeshRange{};
  if (r_desc.reduction == 0) {
    generateMaximumDetail(r_desc, r_tris, r_lines, r_groups, r_groupRanges, r_groupOrigins);
  } else {
    std::vector<AdaptiveQuadPatch*> selected;
    selected.reserve(patchCount);
    // Past the end of the table the last threshold applies: with 4 entries, reduction 9 reads
    // entry 3.
    const float x = reductionThresholds.empty()
                        ? 0.0f
                        : reductionThresholds[std::min<size_t>(r_desc.reduction, reductionThresholds.size() - 1)];
    for (size_t i = 0; i < surfaces.size(); ++i) {
      AdaptiveSurface& s = surfaces[i];
      if (s.hasGrid()) {
        AdaptiveQuadPatch::refinePatch(s, selected, r_desc, *s.patch, s.adaptive != 0);
        continue;
      }
      const uint32_t n = cornerCount(s);
      AdaptiveQuadPatch& polygon = *s.patch;
      AdaptiveQuadPatch::computePatchDetail(polygon);
      AdaptiveSurface* first = subQuadSurface(s, 0);
      // A polygon taken whole becomes a single fan in generateAdaptiveDetail. Otherwise each of
      // its sub-quads is refined on its own.
      if (first && first->adaptive && polygon.detailX < x * x && r_desc.requestedLevel <= 1) {
        selected.push_back(&polygon);
      } else {
        for (uint32_t k = 0; k < n; ++k) {
          AdaptiveSurface* sub = subQuadSurface(s, k);
          if (sub && sub->hasGrid()) AdaptiveQuadPatch::refinePatch(*sub, selected, r_desc, *sub->patch, sub->adaptive != 0);
        }
      }
      i += n;  // its sub-quads follow it
    }
    generateAdaptiveDetail(r_desc, r_tris, r_lines, selected, r_groups, r_groupRanges, r_groupOrigins);
  }
  if (r_tris.empty()) {
    logWarning("AdaptiveMesh::generateIndices numTriangleIndices == 0");
    return false;
  }
  if (r_desc.wireframeMode == SUBDIVISION_WIRE_ISOLINES) {
    r_lines.clear();
    generateIsoLines(r_desc, r_lines, r_desc.reduction == 0);
  }
  // The block walk for the triangles leaves the last block open. It starts where the one before
  // ends, and a single block starts at the 0 set above.
  if (!r_desc.subMeshRanges.empty()) {
    SubMeshRange& last = r_desc.subMeshRanges.back();
    if (r_desc.subMeshRanges.size() >= 2) {
      const SubMeshRange& previous = r_desc.subMeshRanges[r_desc.subMeshRanges.size() - 2];
      last.indexStart = previous.indexStart + previous.indexCount;
      last.lineStart = previous.lineStart + previous.lineCount;
    }
    last.indexCount = uint32_t(r_tris.size() - last.indexStart);
    last.lineCount = uint32_t(r_lines.size() - last.lineStart);
  }
  return true;
}

// Registers every edge of the selection and marks its start used, decides from that which sides to
// split, then emits triangles. A split depends on the neighbours, so none can be decided before
// the whole selection is registered. On failure the lists keep what was appended so far.
bool AdaptiveMesh::generateAdaptiveDetail(MeshSubdivisionDescriptor& r_desc, std::vector<uint32_t>& r_tris,
                                          std::vector<uint32_t>& r_lines, const std::vector<AdaptiveQuadPatch*>& p_selected,
                                          std::vector<PolyGroup>& r_groups, std::vector<PolyGroup>& r_groupRanges,
                                          std::vector<uint32_t>& r_groupOrigins) {
  const bool polygons = r_desc.wireframeMode == SUBDIVISION_WIRE_POLYGONS;
  // Rows hold the edges leaving each fused vertex, up to the largest valence of the base mesh
  // (at least the four patch sides a grid vertex starts). They are stored back to back, each as
  // wide as the edges that leave its vertex (counted first, within that limit): rows all of the
  // largest width would make one base vertex of high valence widen every row of the full mesh.
  const uint32_t slots = std::max<uint32_t>(maxEntries, 4);
  for (AdaptiveVertex& v : vertices) v.used = 0;
  // Marks the record and its fused vertex, so that patches using another copy of the same point
  // see the mark.
  auto markUsed = [&](AdaptiveVertex* p_v) {
    p_v->used = 1;
    vertices[p_v->fusedIndex].used = 1;
  };
  // p_edge(from, to) for every edge of the selected patches, in order.
  auto forEachEdge = [&](bool p_log, auto p_edge) {
    // Runs twice, once to count and once to register, and must yield the same edges both times. It
    // logs in the second run only.
    for (AdaptiveQuadPatch* patch : p_selected) {
      if (patch->isPolygon()) {
        const uint32_t n = cornerCount(*patch->surface);
        for (uint32_t k = 0; k < n; ++k) {
          const AdaptiveQuadPatch* a = patch->subQuad(k);
          const AdaptiveQuadPatch* b = patch->subQuad((k + 1) % n);
          if (!a || !b) {
            if (p_log) logWarning(" missing subquads?");
            continue;
          }
          AdaptiveVertex* va = cornerVertex(*patch->surface, k);
          AdaptiveVertex* vb = cornerVertex(*patch->surface, (k + 1) % n);
          if (!va || !vb) {
            if (p_log) logWarning(" missing subquads corners");
            continue;
          }
          p_edge(va, vb);
        }
        continue;
      }
      for (uint32_t k = 0; k < 4; ++k) p_edge(patch->corner(k), patch->corner((k + 1) % 4));
    }
  };
  std::vector<uint32_t> rowStart(size_t(vertexCount) + 1, 0);
  // Counts are stored one place up so that the next loop can turn them into row starts in the same
  // array. With 4 slots, counts of 2 and 6 give the starts 0, 2 and 6.
  forEachEdge(false, [&](AdaptiveVertex* p_a, AdaptiveVertex*) { ++rowStart[size_t(p_a->fusedIndex) + 1]; });
  for (uint32_t v = 0; v < vertexCount; ++v) rowStart[v + 1] = rowStart[v] + std::min(rowStart[v + 1], slots);
  // 0 marks a free place, so entries are read as the fused index plus 1 and index 0 stays
  // representable.
  std::vector<uint32_t> registry(rowStart[vertexCount], 0);
  auto width = [&](uint32_t p_vertex) { return rowStart[size_t(p_vertex) + 1] - rowStart[p_vertex]; };
  auto registered = [&](const AdaptiveVertex* p_a, const AdaptiveVertex* p_b) {
    const uint32_t* row = registry.data() + rowStart[p_a->fusedIndex];
    for (uint32_t i = 0, n = width(p_a->fusedIndex); i < n && row[i]; ++i) {
      if (row[i] == p_b->fusedIndex + 1) return true;
    }
    return false;
  };
  forEachEdge(true, [&](AdaptiveVertex* p_a, AdaptiveVertex* p_b) {
    WireframeSubdivision::registerEdge(registry.data() + rowStart[p_a->fusedIndex], width(p_a->fusedIndex), 0,
                                       p_b->fusedIndex);
    // Marking the start is enough: the sides of a patch form a loop, so each corner starts one.
    markUsed(p_a);
  });
  for (AdaptiveQuadPatch* patch : p_selected) {
    if (patch->isPolygon()) {
      // A polygon keeps its split flags and gets no wire, as its fan below writes its own lines.
      for (uint32_t k = 0; k < 4; ++k) patch->setSplitAndWire(k, patch->split(k), false);
      continue;
    }
    for (uint32_t k = 0; k < 4; ++k) {
      const AdaptiveVertex* a = patch->corner(k);
      const AdaptiveVertex* b = patch->corner((k + 1) % 4);
      const AdaptiveVertex* m = patch->midpoint(k);
      // A neighbour of equal size runs the shared side the other way, b to a, and needs no split.
      // Otherwise a used midpoint means smaller patches lie across: a side from 10 to 20 whose
      // midpoint 15 is a neighbour's corner must split there, or a gap could open. At an open
      // border the midpoint is unused and the side stays whole.
      const bool split = !registered(b, a) && m && vertices[m->fusedIndex].used;
      patch->setSplitAndWire(k, split, polygons && !split);
    }
  }

  BlockKeeper blocks{r_desc.subMeshRanges, "AdaptiveMesh::generateAdaptiveDetail - quad material blocks out of order", true};
  OriginRuns runs{r_groupRanges, r_groupOrigins};
  r_tris.reserve(r_tris.size() + p_selected.size() * 12);
  bool ok = true;
  for (AdaptiveQuadPatch* patch : p_selected) {
    const AdaptiveSurface& s = *patch->surface;
    runs.visit(s.sourceTriangle, r_tris.size());
    if (!blocks.visit(s.materialBlock, r_tris.size(), r_lines.size())) {
      ok = false;
      break;
    }
    if (!patch->isPolygon()) {
      AdaptiveQuadPatch::generatePatchIndices(*patch, r_tris, r_lines, r_groups, polygons);
      continue;
    }
    // One fan around the polygon's centre through the used points of its outline.
    const AdaptiveVertex* centre = centreVertex(s);
    const uint32_t n = cornerCount(s);
    std::vector<AdaptiveVertex*> rim;
    for (uint32_t k = 0; k < n && ok; ++k) {
      const AdaptiveSurface* sub = subQuadSurface(s, k);
      if (!sub || !sub->hasGrid()) {
        logWarning("AdaptiveMesh::generateAdaptiveDetail - !getAdaptiveVertex");
        ok = false;
        break;
      }
      const int32_t e = int32_t(sub->gridResolution) - 1;
      auto visit = [&](int32_t c, int32_t r) {
        AdaptiveVertex* v = sub->at(c, r);
        if (!v) {
          logWarning("AdaptiveMesh::generateAdaptiveDetail - !getAdaptiveVertex");
          ok = false;
          return;
        }
        // Points no selected patch uses are left out, so the fan's rim has the same vertices as
        // its neighbours. Sub-quads meet at the middle of an edge, and the comparison with the
        // last entry keeps that vertex from entering twice.
        if ((v->used || vertices[v->fusedIndex].used) && (rim.empty() || rim.back() != v)) rim.push_back(v);
      };
      // Follows the sub-quad's two outer sides, from the middle of the edge before corner k, over
      // the corner, to the middle of the edge after it.
      for (int32_t r = 0; r <= e && ok; ++r) visit(e, r);
      for (int32_t c = e - 1; c >= 0 && ok; --c) visit(c, e);
    }
    if (!ok || !centre) {
      ok = false;
      break;
    }
    for (size_t i = 0; i < rim.size(); ++i) {
      markUsed(rim[i]);
      if (polygons) r_lines.insert(r_lines.end(), {centre->vertexIndex, rim[i]->vertexIndex});
      if (i == 0) continue;
      r_tris.insert(r_tris.end(), {centre->vertexIndex, rim[i - 1]->vertexIndex, rim[i]->vertexIndex});
      if (polygons) r_lines.insert(r_lines.end(), {rim[i - 1]->vertexIndex, rim[i]->vertexIndex});
    }
    // When the edge middle that starts the rim is used, the walk ends on it too and the ring is
    // already closed. With just its corners used, a pentagon has 5 rim points: 4 triangles above
    // and this fifth.
    if (rim.size() > 1 && rim.back() != rim.front()) {
      r_tris.insert(r_tris.end(), {centre->vertexIndex, rim.back()->vertexIndex, rim.front()->vertexIndex});
      if (polygons) r_lines.insert(r_lines.end(), {rim.front()->vertexIndex, rim.back()->vertexIndex});
    }
    // The centre is not on the rim and would otherwise stay unmarked.
    const_cast<AdaptiveVertex*>(centre)->used = 1;
  }
  runs.flush(r_tris.size());
  return ok;
}

// The full variant ignores the used marks. The reduced one draws between used vertices, so it has
// to run after generateAdaptiveDetail.
bool AdaptiveMesh::generateIsoLines(MeshSubdivisionDescriptor& r_desc, std::vector<uint32_t>& r_lines, bool p_full) {
  if (p_full) return generateIsoLinesFull(r_desc, r_lines);
  for (SubMeshRange& r : r_desc.subMeshRanges) r.lineStart = r.lineCount = 0;
  BlockKeeper blocks{r_desc.subMeshRanges, "AdaptiveMesh::generateIsoLines - quad material blocks out of order", false};
  for (uint32_t i = 0; i < polygonCount && i < patches.size(); ++i) {
    const AdaptiveQuadPatch& patch = patches[i];
    if (patch.depth > 0 || !patch.surface) break;
    const AdaptiveSurface& s = *patch.surface;
    if (!blocks.visit(s.materialBlock, 0, r_lines.size())) return false;
    Chain chain{r_lines};
    if (s.hasGrid()) {
      // An unused slot is passed over, so one line may span several cells, as the reduced
      // triangles do.
      walkOutline(s, [&](int32_t c, int32_t r) {
        if (vertexIsUsed(s, c, r)) chain.add(s.at(c, r));
      });
      continue;
    }
    const uint32_t n = cornerCount(s);
    // One chain runs across all sub-quads, so a side whose inner points are unused is drawn
    // straight from corner to corner.
    for (uint32_t k = 0; k < n; ++k) {
      const AdaptiveSurface* sub = subQuadSurface(s, k);
      if (!sub || !sub->hasGrid()) continue;
      const int32_t e = int32_t(sub->gridResolution) - 1;
      for (int32_t r = 0; r <= e; ++r) {
        if (vertexIsUsed(*sub, e, r)) chain.add(sub->at(e, r));
      }
      for (int32_t c = e; c >= 0; --c) {
        if (vertexIsUsed(*sub, c, e)) chain.add(sub->at(c, e));
      }
    }
    // The walk starts and ends at the middle of the same edge. If that point is unused, the first
    // and last vertices differ and the line between them closes the outline.
    if (chain.produced && chain.first != chain.last) {
      r_lines.insert(r_lines.end(), {chain.last->vertexIndex, chain.first->vertexIndex});
    }
  }
  return true;
}

}  // namespace orvo
