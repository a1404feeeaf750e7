/*
 * Takes apart fused vertices that lie on duplicate edges, so that each fan of polygons around such
 * a vertex gets a vertex of its own where the mesh offers one. reAssignCoplanarVertices flags the
 * ends of the duplicate edges, then sorts the polygons around each flagged vertex into groups by
 * following shared edges and picks an unfused mesh vertex for each group. Only when every vertex
 * has its groups does it rewrite corners, polygon lists and valences, because the grouping reads
 * those same arrays. Vertices left without polygons are pinned in place.
 */
#include "mesh/subdivision/fusedmanifoldsolver.h"

#include <algorithm>

#include "core/check.h"
#include "core/log.h"
#include "mesh/subdivision/subdivlevel.h"

namespace orvo {

namespace {

// Counts the edges from p_from to p_to of polygon p_poly.
uint32_t countEdge(const SubDivLevel& p_level, uint32_t p_poly, uint32_t p_from, uint32_t p_to) {
  // Edges are directed, and the modulo closes the loop: in a polygon 4, 7, 9 the edge 9 to 4
  // counts, but 4 to 9 does not.
  const uint32_t s = p_level.polyStart[p_poly], n = p_level.polySize[p_poly];
  uint32_t count = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (p_level.polyCorners[s + i] == p_from && p_level.polyCorners[s + (i + 1) % n] == p_to) ++count;
  }
  return count;
}

bool groupHasEdge(const SubDivLevel& p_level, const LocalManifoldGroup& p_group, uint32_t p_from, uint32_t p_to) {
  for (uint32_t poly : p_group.polys) {
    if (countEdge(p_level, poly, p_from, p_to)) return true;
  }
  return false;
}

// The first corner of p_poly whose fused vertex is p_vertex, or the corner count.
uint32_t cornerAt(const SubDivLevel& p_level, uint32_t p_poly, uint32_t p_vertex) {
  // Returning the corner count for a missing vertex means callers must compare the result with the
  // polygon's size before using it as an index.
  const uint32_t s = p_level.polyStart[p_poly], n = p_level.polySize[p_poly];
  for (uint32_t i = 0; i < n; ++i) {
    if (p_level.polyCorners[s + i] == p_vertex) return i;
  }
  return n;
}

void sortUnique(std::vector<uint32_t>& r_values) {
  std::sort(r_values.begin(), r_values.end());
  r_values.erase(std::unique(r_values.begin(), r_values.end()), r_values.end());
}

}  // namespace

// Counts the flagged corners, which here means corners on a duplicate edge; no geometry is tested.
// A corner outside the flags is skipped with a warning, and the polygon then cannot count as
// allCoPlanar.
void NonManifoldFusedPoly::getNumCoPlanarVertices(const SubDivLevel& p_level, const std::vector<uint8_t>& p_flags) {
  numCoPlanarVertices = 0;
  for (uint32_t i = 0; i < cornerCount; ++i) {
    const uint32_t v = p_level.polyCorners[firstCorner + i];
    if (v >= p_flags.size()) {
      logWarning("NonManifoldFusedPoly::getNumCoPlanarVertices - Invalid vertexIndex %i", int(v));
      continue;
    }
    numCoPlanarVertices += p_flags[v] ? 1 : 0;
  }
  allCoPlanar = numCoPlanarVertices == cornerCount;
}

// Looks for the edge in reverse, from p_b to p_a, because consistently wound neighbours run along
// their shared edge in opposite directions. Succeeds on exactly one match. Several matches are
// ambiguous and fail with warnings, though r_position has then been set to the first; with no
// match it is left untouched.
bool LocalManifoldGroup::findPolyWithFusedAdjacentEdge(const SubDivLevel& p_level, uint32_t p_a, uint32_t p_b,
                                                       uint32_t& r_position) const {
  uint32_t matches = 0;
  for (uint32_t k = 0; k < polys.size(); ++k) {
    const uint32_t count = countEdge(p_level, polys[k], p_b, p_a);
    for (uint32_t c = 0; c < count; ++c) {
      if (matches == 1) {
        logWarning("LocalManifoldGroup::findPolyWithFusedAdjacentEdge - Edge %i %i encountered more than once in local group poly %i",
                   int(p_a), int(p_b), int(polys[r_position]));
      }
      if (matches >= 1) {
        logWarning("LocalManifoldGroup::findPolyWithFusedAdjacentEdge - Edge %i %i encountered more than once in local group poly %i",
                   int(p_a), int(p_b), int(polys[k]));
      }
      if (matches == 0) r_position = k;
      ++matches;
    }
  }
  if (matches > 1) {
    logWarning("LocalManifoldGroup::findPolyWithFusedAdjacentEdge - Edge %i %i encountered more than once in local group",
               int(p_a), int(p_b));
  }
  return matches == 1;
}

// Reports whether p_poly has an edge that exactly one polygon of the group runs along in the same
// direction. Two such polygons cannot be neighbours across that edge in one consistently wound
// fan. An empty group never conflicts.
bool LocalManifoldGroup::conflictsWith(const SubDivLevel& p_level, uint32_t p_poly) const {
  const uint32_t s = p_level.polyStart[p_poly], n = p_level.polySize[p_poly];
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t a = p_level.polyCorners[s + i], b = p_level.polyCorners[s + (i + 1) % n];
    uint32_t holders = 0;
    for (uint32_t poly : polys) holders += countEdge(p_level, poly, a, b) ? 1 : 0;
    if (holders == 1) return true;
  }
  return false;
}

// Gathers the unfused mesh vertices that the group's polygons use at the fused vertex. Mesh
// corners 7, 5, 7 become candidates 5, 7 with use counts 0, 0; the two lists run parallel, so
// sorting has to come before the counts are set up.
void LocalManifoldGroup::collectReplacementCandidates(const SubDivLevel& p_level) {
  potentialReplacementVertices.clear();
  for (uint32_t poly : polys) {
    const uint32_t s = p_level.polyStart[poly], n = p_level.polySize[poly];
    for (uint32_t i = 0; i < n; ++i) {
      if (p_level.polyCorners[s + i] == fusedVertex) potentialReplacementVertices.push_back(p_level.polyMeshCorners[s + i]);
    }
  }
  sortUnique(potentialReplacementVertices);
  potentialReplacementSharedUseCount.assign(potentialReplacementVertices.size(), 0);
}

// Builds the fans in order of certainty: first polygons with an unflagged corner, then those that
// touch exactly one fan, then those that touch several, and finally fans of a single polygon.
// Groups stay empty if no polygon has an unflagged corner, which tells the caller to use
// groupByUnfusedVertex.
bool LocalNonManifoldGroup::createLocalGroupsAroundCoplanarFusedVertex(const SubDivLevel& p_level, uint32_t p_vertex,
                                                                       const std::vector<uint8_t>& p_flags) {
  fusedVertex = p_vertex;
  groups.clear();
  polys.clear();
  for (uint32_t e = p_level.vertexFaceStart[p_vertex], end = e + p_level.valence[p_vertex]; e < end; ++e) {
    NonManifoldFusedPoly record;
    record.poly = p_level.vertexFaces[e];
    record.firstCorner = p_level.polyStart[record.poly];
    record.cornerCount = p_level.polySize[record.poly];
    record.getNumCoPlanarVertices(p_level, p_flags);
    polys.push_back(record);
  }
  // Polygons with the fewest flagged corners come first, as they have more edges that identify a
  // fan. The stable sort keeps list order among equals, so the result is repeatable.
  std::stable_sort(polys.begin(), polys.end(), [](const NonManifoldFusedPoly& a, const NonManifoldFusedPoly& b) {
    return a.numCoPlanarVertices < b.numCoPlanarVertices;
  });
  if (std::all_of(polys.begin(), polys.end(), [](const NonManifoldFusedPoly& p) { return p.allCoPlanar; })) return true;
  assignSurroundingPolysToGroups(p_level, p_flags);
  // Merging leaves emptied groups behind to keep indices valid; they can go only now that no list
  // of matches is in use.
  groups.erase(std::remove_if(groups.begin(), groups.end(), [](const LocalManifoldGroup& g) { return g.polys.empty(); }),
               groups.end());
  // Unambiguous polygons go first, since each one placed extends a fan and gives the second pass
  // more edges to work with.
  assignRemainingPolys(p_level, true);
  assignRemainingPolys(p_level, false);
  // A polygon that no fan took keeps a fan of its own, so that every polygon around the vertex
  // is given a vertex again.
  for (NonManifoldFusedPoly& record : polys) {
    if (record.assigned) continue;
    groups.push_back({});
    groups.back().fusedVertex = fusedVertex;
    groups.back().polys.push_back(record.poly);
    record.assigned = true;
  }
  return true;
}

// Returns the groups that p_poly continues, in ascending order, or the index of a new empty group
// if there are none, so the result always has a first element.
std::vector<uint32_t> LocalNonManifoldGroup::findMatchingGroups(const SubDivLevel& p_level,
                                                                const NonManifoldFusedPoly& p_poly,
                                                                const std::vector<uint8_t>& p_flags) {
  std::vector<uint32_t> matches;
  const uint32_t s = p_poly.firstCorner, n = p_poly.cornerCount;
  for (uint32_t g = 0; g < groups.size(); ++g) {
    if (groups[g].conflictsWith(p_level, p_poly.poly)) continue;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t x = p_level.polyCorners[s + i], y = p_level.polyCorners[s + (i + 1) % n];
      const bool xFlagged = x < p_flags.size() && p_flags[x], yFlagged = y < p_flags.size() && p_flags[y];
      // Only edges with one flagged end are followed. An edge with two flagged ends may be a
      // duplicate edge itself, where more than one fan can meet, and an edge with none does not
      // touch the fused vertex.
      if (xFlagged == yFlagged) continue;
      uint32_t position = 0;
      if (groups[g].findPolyWithFusedAdjacentEdge(p_level, x, y, position)) {
        matches.push_back(g);
        break;
      }
    }
  }
  if (matches.empty()) {
    matches.push_back(uint32_t(groups.size()));
    groups.push_back({});
    groups.back().fusedVertex = fusedVertex;
  }
  sortUnique(matches);
  return matches;
}

// A polygon that matches several groups is the missing link between them, so they are merged into
// the lowest one before it joins. For matches 0 and 2, the polygons of group 2 move to group 0.
void LocalNonManifoldGroup::assignSurroundingPolysToGroups(const SubDivLevel& p_level, const std::vector<uint8_t>& p_flags) {
  for (NonManifoldFusedPoly& record : polys) {
    if (record.allCoPlanar || record.assigned) continue;
    std::vector<uint32_t> matches = findMatchingGroups(p_level, record, p_flags);
    bool dropped = false;
    for (size_t m = 1; m < matches.size(); ++m) {
      if (!canMergeGroups(p_level, matches[0], matches[m]) || !mergeGroups(matches[m], matches[0])) dropped = true;
    }
    // If one merge was refused, the polygon is left for assignRemainingPolys; merges already made
    // for it stay.
    if (dropped) continue;
    groups[matches[0]].polys.push_back(record.poly);
    record.assigned = true;
  }
}

// Finds groups that share one of the polygon's two edges at the fused vertex. Unlike
// findMatchingGroups it accepts edges with two flagged ends, so it can place polygons whose
// corners are all flagged.
std::vector<uint32_t> LocalNonManifoldGroup::findAdjacentGroups(const SubDivLevel& p_level,
                                                                const NonManifoldFusedPoly& p_poly) const {
  std::vector<uint32_t> found;
  const uint32_t corner = cornerAt(p_level, p_poly.poly, fusedVertex);
  const uint32_t n = p_poly.cornerCount;
  if (corner >= n) return found;
  const uint32_t before = p_level.polyCorners[p_poly.firstCorner + (corner + n - 1) % n];
  const uint32_t after = p_level.polyCorners[p_poly.firstCorner + (corner + 1) % n];
  for (uint32_t g = 0; g < groups.size(); ++g) {
    if (groups[g].conflictsWith(p_level, p_poly.poly)) continue;
    // The polygon runs before, fused vertex, after, so a neighbour holds these edges reversed:
    // fused vertex to before, or after to fused vertex.
    if (groupHasEdge(p_level, groups[g], fusedVertex, before) || groupHasEdge(p_level, groups[g], after, fusedVertex)) {
      found.push_back(g);
    }
  }
  return found;
}

// Polygons placed earlier in the same pass already count as part of their fan for later ones. When
// several groups fit and p_uniqueOnly is off, the lowest index wins.
void LocalNonManifoldGroup::assignRemainingPolys(const SubDivLevel& p_level, bool p_uniqueOnly) {
  for (NonManifoldFusedPoly& record : polys) {
    if (record.assigned) continue;
    std::vector<uint32_t> found = findAdjacentGroups(p_level, record);
    if (found.empty() || (p_uniqueOnly && found.size() != 1)) continue;
    groups[found[0]].polys.push_back(record.poly);
    record.assigned = true;
  }
}

// The two indices must differ, as the source list is emptied after the copy. The empty group keeps
// its place so that other indices still hold.
bool LocalNonManifoldGroup::mergeGroups(uint32_t p_source, uint32_t p_destination) {
  if (p_source >= groups.size() || p_destination >= groups.size()) {
    logWarning("LocalNonManifoldGroup::mergeGroups invalid src %i dst %i exceeds %i", int(p_source), int(p_destination),
               int(groups.size()));
    return false;
  }
  std::vector<uint32_t>& source = groups[p_source].polys;
  groups[p_destination].polys.insert(groups[p_destination].polys.end(), source.begin(), source.end());
  source.clear();
  return true;
}

bool LocalNonManifoldGroup::canMergeGroups(const SubDivLevel& p_level, uint32_t p_a, uint32_t p_b) const {
  // Both come from findMatchingGroups, which lists groups it has.
  if (!ORVO_CHECK_LT(p_a, groups.size()) || !ORVO_CHECK_LT(p_b, groups.size())) return false;
  for (uint32_t poly : groups[p_a].polys) {
    if (groups[p_b].conflictsWith(p_level, poly)) return false;
  }
  return true;
}

// Gives each group the candidate that the fewest other groups also use. With candidates 5, 7 in
// one group and 5 in another, the first takes 7 (count 0) and the second takes 5 (count 1). All
// candidate lists must be complete before the counting starts.
void LocalNonManifoldGroup::findReplacementVertices(const SubDivLevel& p_level) {
  for (LocalManifoldGroup& group : groups) {
    group.fusedVertex = fusedVertex;
    group.collectReplacementCandidates(p_level);
  }
  for (size_t j = 0; j < groups.size(); ++j) {
    for (size_t k = 0; k < groups.size(); ++k) {
      if (j == k) continue;
      LocalManifoldGroup& a = groups[j];
      const std::vector<uint32_t>& other = groups[k].potentialReplacementVertices;
      for (size_t c = 0; c < a.potentialReplacementVertices.size(); ++c) {
        a.potentialReplacementSharedUseCount[c] +=
            uint32_t(std::count(other.begin(), other.end(), a.potentialReplacementVertices[c]));
      }
    }
  }
  for (size_t g = 0; g < groups.size(); ++g) {
    LocalManifoldGroup& group = groups[g];
    if (group.polys.empty()) continue;
    if (group.potentialReplacementVertices.size() != group.potentialReplacementSharedUseCount.size()) {
      logWarning("LocalNonManifoldGroup::findReplacementVertices bad group %i", int(g));
      logWarning("group.potentialReplacementVertices.size() %i != group.potentialReplacementSharedUseCount.size() %i",
                 int(group.potentialReplacementVertices.size()), int(group.potentialReplacementSharedUseCount.size()));
      continue;
    }
    // The fused vertex itself remains the choice if the group has no candidates.
    group.replacementVertex = fusedVertex;
    uint32_t best = UINT32_MAX;
    for (size_t c = 0; c < group.potentialReplacementVertices.size(); ++c) {
      // The strict comparison on sorted candidates lets the lowest index win a tie.
      if (group.potentialReplacementSharedUseCount[c] < best) {
        best = group.potentialReplacementSharedUseCount[c];
        group.replacementVertex = group.potentialReplacementVertices[c];
      }
    }
  }
}

// Fallback for a vertex whose polygons have only flagged corners, where no edge can start a fan:
// polygons that use the same unfused mesh vertex here go together, and that vertex becomes the
// replacement.
void LocalNonManifoldGroup::groupByUnfusedVertex(const SubDivLevel& p_level) {
  for (NonManifoldFusedPoly& record : polys) {
    const uint32_t corner = cornerAt(p_level, record.poly, fusedVertex);
    const uint32_t d = corner < record.cornerCount ? p_level.polyMeshCorners[record.firstCorner + corner] : 0;
    auto group = std::find_if(groups.begin(), groups.end(),
                              [d](const LocalManifoldGroup& g) { return g.replacementVertex == d; });
    if (group == groups.end()) {
      groups.push_back({});
      groups.back().fusedVertex = fusedVertex;
      groups.back().replacementVertex = d;
      // push_back may have moved the array, so the iterator is taken again.
      group = groups.end() - 1;
    }
    group->polys.push_back(record.poly);
    record.assigned = true;
  }
}

// r_flags has one entry per vertex for quick tests, while r_vertices lists the same vertices once
// each in ascending order, although a vertex can end several duplicate edges.
void FusedManifoldSolver::collectCoplanarFusedVertices(const SubDivLevel& p_level, std::vector<uint32_t>& r_vertices,
                                                       std::vector<uint8_t>& r_flags) {
  r_flags.assign(p_level.numVertices, 0);
  r_vertices.clear();
  for (const DuplicateEdge& edge : p_level.duplicateEdges) {
    for (uint32_t v : {edge.from, edge.to}) {
      if (v >= p_level.numVertices) continue;
      r_flags[v] = 1;
      r_vertices.push_back(v);
    }
  }
  sortUnique(r_vertices);
}

bool FusedManifoldSolver::reAssignCoplanarVertices(SubDivLevel& r_level) {
  std::vector<uint32_t> vertices;
  std::vector<uint8_t> flags;
  collectCoplanarFusedVertices(r_level, vertices, flags);
  // One record per vertex holds its groups until the rewriting below, so that no grouping sees
  // corners already changed for another vertex.
  std::vector<LocalNonManifoldGroup> locals(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    locals[i].createLocalGroupsAroundCoplanarFusedVertex(r_level, vertices[i], flags);
    if (!locals[i].groups.empty()) {
      locals[i].findReplacementVertices(r_level);
    } else {
      locals[i].groupByUnfusedVertex(r_level);
    }
  }
  // All counts are cleared before any list is refilled. A replacement may itself be one of these
  // vertices, and clearing it later would lose polygons already given to it.
  for (uint32_t v : vertices) r_level.valence[v] = 0;
  for (size_t i = 0; i < vertices.size(); ++i) {
    const uint32_t v = vertices[i];
    for (const LocalManifoldGroup& group : locals[i].groups) {
      const uint32_t r = group.replacementVertex;
      if (r >= r_level.numVertices) continue;
      // Appends after whatever r already lists, so two groups may share a replacement: if the
      // first filled slots 0 to 2, the second starts at 3.
      const uint32_t first = r_level.valence[r];
      for (uint32_t k = 0; k < group.polys.size(); ++k) {
        const uint32_t poly = group.polys[k];
        const uint32_t corner = cornerAt(r_level, poly, v);
        if (corner >= r_level.polySize[poly]) {
          logWarning("FusedManifoldSolver::reAssignCoplanarVertices - No fused index match for group poly %i of %i, first corner %i",
                     int(k), int(group.polys.size()), int(r_level.polyStart[poly]));
          continue;
        }
        // The list of r holds at most maxValence entries (its stride); a vertex given more
        // polygons than that keeps the rest unlisted rather than writing into its neighbour's.
        if (first + k >= r_level.maxValence) continue;
        // The corner, the polygon list and the valence must change together, since refinement
        // reaches a vertex's polygons through its list and a polygon's vertices through its
        // corners.
        r_level.polyCorners[r_level.polyStart[poly] + corner] = r;
        const uint32_t entry = r_level.vertexFaceStart[r] + first + k;
        r_level.vertexFaces[entry] = poly;
        r_level.vertexFaceCorners[entry] = corner;
        r_level.valence[r] = std::max(r_level.valence[r], first + k + 1);
      }
    }
  }
  for (uint32_t v : vertices) {
    // Every polygon around the vertex has moved to another one, so there is nothing left to smooth
    // it with; weight 1 makes the refinement copy it unchanged.
    if (r_level.valence[v] == 0) r_level.cornerWeights[v] = 1.0f;
  }
  return true;
}

}  // namespace orvo
