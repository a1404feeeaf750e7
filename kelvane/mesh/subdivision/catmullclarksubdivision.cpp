/*
 * Computes one Catmull-Clark step, one channel of values at a time. subdivPolygons points the
 * context at the level's arrays, bundles the position arrays and then the texture arrays into a
 * Channel, and hands each to runChannel, which picks the quad or general form of the passes.
 * facePass writes face points and plain edge midpoints, and edgePass and vertexPass both read
 * these, so it has to run first. Nothing is allocated inside the passes; the midpoint buffers live
 * in the context and are reused.
 */
#include "mesh/subdivision/catmullclarksubdivision.h"

#include "core/log.h"
#include "mesh/subdivision/meshsubdivisiondescriptor.h"
#include "mesh/subdivision/subdivlevel.h"

namespace orvo {

namespace {

// One channel of values in one topology: the three passes share these.
struct Channel {
  const uint32_t* corners;
  // Next-level vertex index of the edge from corner i to corner i + 1, in the slot of corner i.
  // Both polygons on an edge must hold the same number, as a midpoint written by one is read
  // through the other.
  const uint32_t* edgeDst;
  // The polygon across that edge plus 1, so that 0 can mean a border: neighbour polygon 0 is
  // stored as 1.
  const uint32_t* edgeNeighbours;
  // The polygons around vertex v take listCounts[v] entries from listStarts[v]; the corner lists
  // run parallel and give the place of v in each polygon.
  const uint32_t* listStarts;
  const uint32_t* listCounts;
  const uint32_t* listPolygons;
  const uint8_t* listCornerBytes;
  const uint32_t* listCorners;
  // Null stands for weight 0 at every vertex.
  const float* weights;
  const float* in;
  float* out;
  // Indexed by edge destination, like the output, so it spans the whole next level although the
  // slots of vertex and face points stay unused.
  float* midpoints;
};

// Sums are kept in double precision: the points are averages, so positions near the float range
// stay finite where a float sum of them would overflow.
template <uint32_t N>
struct Value {
  double v[N] = {};
  void add(const float* p, float s = 1.0f) {
    for (uint32_t c = 0; c < N; ++c) v[c] += double(p[c]) * s;
  }
  void store(float* p, float s = 1.0f) const {
    for (uint32_t c = 0; c < N; ++c) p[c] = float(v[c] * s);
  }
};

// The passes, for a fixed component count and for quads (p_quads: start 4p, size 4, byte
// corners) or general polygons.
template <uint32_t N, bool Quads>
struct Passes {
  const CatmullClarkContext& ctx;
  const Channel& ch;

  // The start and size arrays are null for quads, so they may be read only when Quads is false.
  uint32_t start(uint32_t p) const { return Quads ? p * 4 : ctx.polygonStarts[p]; }
  uint32_t size(uint32_t p) const { return Quads ? 4 : ctx.polygonSizes[p]; }
  const float* in(uint32_t v) const { return ch.in + size_t(v) * N; }
  float* out(uint32_t v) const { return ch.out + size_t(v) * N; }
  float* mid(uint32_t d) const { return ch.midpoints + size_t(d) * N; }
  // Each edge is handled by one polygon: a border's own polygon, else the higher index.
  bool owns(uint32_t p, uint32_t neighbour) const { return neighbour == 0 || p >= neighbour; }

  // Each face point is the corner average: quad corners 0, 2, 4 and 6 give 12 x 0.25 = 3 in slot V
  // + p.
  void facePass() const {
    const uint32_t V = ctx.vertexCount;
    for (uint32_t p = 0; p < ctx.polygonCount; ++p) {
      const uint32_t s = start(p), n = size(p);
      Value<N> sum;
      for (uint32_t i = 0; i < n; ++i) sum.add(in(ch.corners[s + i]));
      sum.store(out(V + p), 1.0f / float(n));
      for (uint32_t i = 0; i < n; ++i) {
        // For an edge between polygons 3 and 5, polygon 5 sees entry 4 and handles it (5 >= 4),
        // while polygon 3 sees entry 6 and skips it.
        if (!owns(p, ch.edgeNeighbours[s + i])) continue;
        Value<N> m;
        m.add(in(ch.corners[s + i]));
        m.add(in(ch.corners[s + (i + 1) % n]));
        m.store(mid(ch.edgeDst[s + i]), 0.5f);
      }
    }
  }

  // An inner edge point averages the two ends and the two face points: ends 0 and 4 with face
  // points 1 and 3 give 8 x 0.25 = 2. A border edge has one face, so its point stays at the
  // midpoint.
  void edgePass() const {
    const uint32_t V = ctx.vertexCount;
    for (uint32_t p = 0; p < ctx.polygonCount; ++p) {
      const uint32_t s = start(p), n = size(p);
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t neighbour = ch.edgeNeighbours[s + i];
        if (!owns(p, neighbour)) continue;
        const uint32_t d = ch.edgeDst[s + i];
        Value<N> e;
        if (neighbour != 0) {
          e.add(in(ch.corners[s + i]));
          e.add(in(ch.corners[s + (i + 1) % n]));
          e.add(out(V + p));
          e.add(out(V + neighbour - 1));
          e.store(out(d), 0.25f);
        } else {
          e.add(mid(d));
          e.store(out(d));
        }
      }
    }
  }

  // Moves the old vertices from midpoints and face points gathered over their polygon list. It
  // reads no neighbouring vertex directly, so the order of vertices does not matter.
  void vertexPass() const {
    const uint32_t V = ctx.vertexCount;
    for (uint32_t v = 0; v < V; ++v) {
      const float* x = in(v);
      const float w = ch.weights ? ch.weights[v] : 0.0f;
      const uint32_t n = ch.listCounts[v];
      // An exact copy avoids rounding drift for fixed vertices, and a count of 0 would divide by
      // zero below.
      if (w == 1.0f || n == 0) {  // fixed, or used by no polygon
        for (uint32_t c = 0; c < N; ++c) out(v)[c] = x[c];
        continue;
      }
      Value<N> border, sum, faces;
      uint32_t k = 0;
      for (uint32_t e = ch.listStarts[v], end = e + n; e < end; ++e) {
        const uint32_t p = ch.listPolygons[e];
        const uint32_t corner = Quads ? ch.listCornerBytes[e] : ch.listCorners[e];
        const uint32_t s = start(p), m = size(p);
        // Edge slot i leaves corner i, so the edge arriving at the vertex is in the slot before
        // it: for corner 0 of a quad, (0 + 4 - 1) % 4 = 3.
        const uint32_t before = s + (corner + m - 1) % m, after = s + corner;
        for (uint32_t edge : {before, after}) {
          const float* midpoint = mid(ch.edgeDst[edge]);
          if (ch.edgeNeighbours[edge] == 0) {
            border.add(midpoint);
            ++k;
          }
          // An inner edge is met through both of its polygons, so its midpoint is added twice;
          // dividing by 2n below allows for that.
          sum.add(midpoint);
        }
        faces.add(out(V + p));
      }
      float* o = out(v);
      // One border edge is enough to select the border rule, which ignores faces and inner edges
      // so that the outline depends on the border alone. With x = 8 and border midpoints 4 and 6,
      // the result is (5 + 8) / 2 = 6.5.
      if (k > 0) {
        for (uint32_t c = 0; c < N; ++c) o[c] = float((border.v[c] / double(k) + x[c]) * 0.5);
        continue;
      }
      const double fn = double(n);
      for (uint32_t c = 0; c < N; ++c) {
        const double r = sum.v[c] / (2.0 * fn), q = faces.v[c] / fn;
        // With n = 4, q = 0, r = 4 and x = 8 this gives (0 + 8 + 8) / 4 = 4. Below three polygons
        // the factor n - 3 would turn negative, so fixed positive weights that sum to 1 are used
        // instead.
        const double y = n >= 3 ? (q + 2.0 * r + (fn - 3.0) * x[c]) / fn : r * 0.5 + q * 0.25 + x[c] * 0.25;
        // With y = 4, x = 8 and w = 0.25 the vertex lands at 3 + 2 = 5.
        o[c] = float(w == 0.0f ? y : y * (1.0 - w) + double(x[c]) * w);
      }
    }
  }

  void run() const {
    facePass();
    edgePass();
    vertexPass();
  }
};

template <uint32_t N>
void runChannel(const CatmullClarkContext& p_ctx, const Channel& p_channel) {
  if (p_ctx.allQuads) {
    Passes<N, true>{p_ctx, p_channel}.run();
  } else {
    Passes<N, false>{p_ctx, p_channel}.run();
  }
}

}  // namespace

bool CatmullClarkSubdivision::subdivPolygons(CatmullClarkContext& r_ctx, const MeshSubdivisionDescriptor& p_desc,
                                             const SubDivLevel& p_level) {
  if (p_desc.mode != SUBDIVISION_CATMULL_CLARK) {
    logWarning(
        "CatmullClarkSubdivision::subdivPolygons subdiv pass not required for bilinear mode - now post-processing "
        "directly into surface grids..");
    return false;
  }
  const size_t next = p_level.numDstVertices;
  const bool uvs = p_desc.interpolateUVs && p_level.uvEdgeNeighbours && !p_level.uvEdgeDstVertices.empty();
  r_ctx.positionMidpoints.resize(next * 3);
  if (uvs) r_ctx.textureMidpoints.resize(next * 2);

  // A Catmull-Clark step cuts an n-sided polygon into n quads, so only level 0 can hold other
  // polygons and needs start and size arrays.
  const bool quads = p_level.level > 0;
  r_ctx.allQuads = quads ? 1 : 0;
  r_ctx.polygonCount = p_level.faceCount();
  r_ctx.vertexCount = p_level.numVertices;
  r_ctx.cornerVertices = p_level.cornerVertexArray();
  r_ctx.cornerTextureVertices = p_level.uvCornerVertexArray();
  r_ctx.cornerEdgeDestinations = p_level.edgeDstVertices.data();
  r_ctx.cornerEdgeNeighbours = p_level.edgeNeighbours;
  r_ctx.cornerTextureEdgeDestinations = p_level.uvEdgeDstVertices.data();
  r_ctx.cornerTextureEdgeNeighbours = p_level.uvEdgeNeighbours;
  r_ctx.polygonStarts = quads ? nullptr : p_level.polyStart.data();
  r_ctx.polygonSizes = quads ? nullptr : p_level.polySize.data();
  r_ctx.vertexCornerBytes = p_level.vertexFaceCornerBytes.data();
  r_ctx.vertexCorners = p_level.vertexFaceCorners.data();
  r_ctx.vertexListStarts = p_level.vertexFaceStart.data();
  r_ctx.vertexListCounts = p_level.valence.data();
  r_ctx.vertexPolygons = p_level.vertexFaces.data();
  r_ctx.textureVertexListCounts = p_level.uvValence.data();
  r_ctx.textureVertexPolygons = p_level.uvVertexFaces.data();
  r_ctx.textureCornerBytes = p_level.uvVertexFaceCornerBytes.data();
  r_ctx.textureCorners = p_level.uvVertexFaceCorners.data();
  r_ctx.textureVertexListStarts = p_level.uvVertexFaceStart.data();
  r_ctx.cornerWeights = p_level.cornerWeights.data();
  r_ctx.textureCornerWeights = p_level.uvCornerWeights.empty() ? nullptr : p_level.uvCornerWeights.data();
  r_ctx.inputPositions = p_level.positions;
  r_ctx.outputPositions = p_level.positionsOut;
  r_ctx.inputTexcoords = p_level.texcoords0;
  r_ctx.outputTexcoords = p_level.texcoords0Out;
  r_ctx.inputAttributes = p_level.extraStream;
  r_ctx.outputAttributes = p_level.extraStreamOut;
  r_ctx.attributeComponents = p_level.extraComponents;

  // Filled by position, and many neighbouring fields share a type, so a swapped pair would still
  // compile; keep the order of Channel's fields.
  const Channel positions{r_ctx.cornerVertices,        r_ctx.cornerEdgeDestinations, r_ctx.cornerEdgeNeighbours,
                          r_ctx.vertexListStarts,      r_ctx.vertexListCounts,       r_ctx.vertexPolygons,
                          r_ctx.vertexCornerBytes,     r_ctx.vertexCorners,          r_ctx.cornerWeights,
                          r_ctx.inputPositions,        r_ctx.outputPositions,        r_ctx.positionMidpoints.data()};
  runChannel<3>(r_ctx, positions);
  if (!uvs) return true;

  auto textureChannel = [&](const float* p_in, float* p_out, float* p_midpoints) {
    return Channel{r_ctx.cornerTextureVertices,   r_ctx.cornerTextureEdgeDestinations, r_ctx.cornerTextureEdgeNeighbours,
                   r_ctx.textureVertexListStarts, r_ctx.textureVertexListCounts,       r_ctx.textureVertexPolygons,
                   r_ctx.textureCornerBytes,      r_ctx.textureCorners,                r_ctx.textureCornerWeights,
                   p_in,                          p_out,                               p_midpoints};
  };
  if (p_level.texcoords0 && p_level.texcoords0Out) {
    runChannel<2>(r_ctx, textureChannel(p_level.texcoords0, p_level.texcoords0Out, r_ctx.textureMidpoints.data()));
  }
  if (p_level.texcoords1 && p_level.texcoords1Out) {
    // Sharing the midpoint buffer with the first set works because the runs follow each other and
    // facePass rewrites the midpoints before they are read.
    runChannel<2>(r_ctx, textureChannel(p_level.texcoords1, p_level.texcoords1Out, r_ctx.textureMidpoints.data()));
  }
  // Colours use the texture topology but need a midpoint buffer of their own width; other
  // component counts are left unrefined.
  if (p_level.extraStream && p_level.extraStreamOut && (p_level.extraComponents == 3 || p_level.extraComponents == 4)) {
    r_ctx.attributeMidpoints.resize(next * p_level.extraComponents);
    Channel colours = textureChannel(p_level.extraStream, p_level.extraStreamOut, r_ctx.attributeMidpoints.data());
    if (p_level.extraComponents == 3) {
      runChannel<3>(r_ctx, colours);
    } else {
      runChannel<4>(r_ctx, colours);
    }
  }
  return true;
}

}  // namespace orvo
