// PN triangles: every base triangle becomes a cubic Bézier triangle whose ten control points
// follow from its corner positions and corner normals, sampled on a regular barycentric grid
// with `level` points inserted on every edge.
//
// The surface is set up once from the descriptor's base mesh (control points, neighbours across
// edges through fused positions and through vertex indices) and then reused: each generation
// builds the sampling pattern of the level once and applies it to every base triangle. The
// output mesh has positions, normals, texture coordinates and colours, fresh tangents, a
// wireframe of every small triangle, the sub-mesh ranges scaled to the level and, for a skinned
// owner, an auxiliary skin rig. Vertices on edges shared with the same vertex indices (seamless
// edges) are produced once; across a texture seam each side keeps its own vertices and the
// later side copies the earlier side's positions so the surface does not crack.
//
// Conventions: edge k runs from corner k to corner (k + 1) mod 3. A sample (u, v, w) weights
// corner 1 by u, corner 0 by v and corner 2 by w. A triangle's control points are ten float3 in
// the order P0, P1, P2 (corners), C (centre), E01, E10, E12, E21, E20, E02, Eij being the edge
// point next to corner i towards corner j.
//
// The smoothing s scales the corner normals to length s before the edge points are projected,
// so edge points move by s² times the standard projection: 1 is the standard PN triangle,
// 0 the flat one. Exact corners of the pattern copy the source positions and normals.
//
// Source positions and normals are not owned: they belong to the base mesh or, for a skinned
// owner, to its skeleton deformer, and must outlive the surface's use of them. Problems are
// logged as warnings "PNTriangleMesh::<operation> - <what>". Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/smartreference.h"
#include "mesh/mesh.h"

namespace orvo {

class MeshSubdivisionDescriptor;

// One base triangle and its neighbours across its three edges.
struct PNTriangle {
  uint32_t corners[3] = {0, 0, 0};           // vertex indices from the base triangle list
  uint32_t fusedNeighbour[3] = {0, 0, 0};    // triangle across edge k through fused positions, + 1; 0 none
  uint32_t vertexNeighbour[3] = {0, 0, 0};   // the same through vertex indices
  uint32_t fusedNeighbourEdge[3] = {0, 0, 0};   // the neighbour's edge number
  uint32_t vertexNeighbourEdge[3] = {0, 0, 0};
  uint32_t sharedEdges = 0;    // bit k: edge k has a fused neighbour with a lower index
  uint32_t seamlessEdges = 0;  // bit k: and that neighbour runs the edge over the same two vertices
};

class PNTriangleMesh {
 public:
  // Ten float3 per triangle.
  static constexpr uint32_t kControlFloats = 30;
  // The highest level generated; higher requests are clamped to it.
  static constexpr uint32_t kMaxLevel = 16;

  PNTriangleMesh() = default;
  PNTriangleMesh(const PNTriangleMesh&) = delete;
  PNTriangleMesh& operator=(const PNTriangleMesh&) = delete;

  // Sets up from the descriptor's base mesh: sources, triangles, control points, neighbours.
  // False (logged) when the base mesh lacks positions or normals or names a vertex it lacks.
  bool initFromMesh(MeshSubdivisionDescriptor& r_desc);
  // The output mesh for the descriptor's pnTessellation; empty (logged) when it cannot be made.
  SmartReference<Mesh> generateMesh(MeshSubdivisionDescriptor& r_desc);
  // Re-evaluates a mesh made by the last generateMesh in place (after a smoothing change):
  // positions, normals, texture coordinates and colours; tangents stay. False when the
  // surface is not set up or the mesh does not have that generation's vertex count.
  bool updateMesh(MeshSubdivisionDescriptor& r_desc, Mesh& r_mesh);
  // Reloads the corners from the sources and recomputes every control point.
  bool refreshOriginalVertices();
  // Scales every corner about the origin and recomputes the control points; false for a
  // factor of exactly 1 or a surface not set up.
  bool scaleControlPoints(float p_factor);
  // Takes the descriptor's pnSmoothing and recomputes every control point.
  void updateSmoothing(const MeshSubdivisionDescriptor& p_desc);
  // Fills C and the six edge points of a block whose P0..P2 are set, with the triangle's
  // corner normals from p_normals scaled to length p_smoothing.
  static void computeControlPoints(float* r_block, const uint32_t* p_corners, const float* p_normals,
                                   float p_smoothing);
  // The barycentrics, Bernstein weights, small triangles and wires of a level.
  void buildTessellationPattern(uint32_t p_level);
  // The evaluation list: every numbered slot once, except those on seamless edges.
  void processVertices();
  // Evaluates every listed vertex into the mesh, then copies positions across texture seams.
  void fillVertices(const MeshSubdivisionDescriptor& p_desc, Mesh& r_mesh) const;
  // Frees triangles and control points; the surface is no longer set up.
  void clear();

  // Slots (samples x triangles) and small triangles of a level, in 64 bits; false when its
  // index lists would not fit 32-bit indices.
  static bool levelCounts(uint32_t p_level, uint32_t p_triangles, uint64_t& r_slots, uint64_t& r_small);
  // The sample indices along edge 0..2 of a level's pattern (level + 2 of them, from the
  // edge's first corner to its second).
  static std::vector<uint32_t> edgeSampleOrder(uint32_t p_level, uint32_t p_edge);

  uint32_t triangleCount = 0;
  std::vector<PNTriangle> triangles;
  const float* sourcePositions = nullptr;  // not owned
  const float* sourceNormals = nullptr;    // not owned
  uint32_t sourceVertexCount = 0;
  std::vector<float> controlPoints;  // kControlFloats per triangle
  float smoothing = 1.0f;            // what the control points were computed with
  uint32_t samplesPerTriangle = 0;   // (L + 2)(L + 3) / 2
  uint32_t level = 0;                // of the pattern
  std::vector<float> barycentrics;   // u, v, w per sample
  std::vector<float> bernsteinWeights;  // ten per sample, in control-point order
  std::vector<uint32_t> patternTriangles;  // three per small triangle
  std::vector<uint32_t> patternWires;      // six per small triangle
  std::vector<uint8_t> sampleEdges;        // bit k: the sample lies on edge k
  std::vector<uint32_t> evalVertices, evalTriangles, evalSamples;  // one entry per evaluation
  std::vector<uint32_t> seamPairs;  // (output vertex, output vertex whose position it copies)

 private:
  friend class PNEvaluator;
  // The slot map of the pattern: output vertex of every slot and the seam pairs.
  bool mapSlots(std::vector<uint32_t>& r_seams);
  // Neighbours across edges through the base mesh's fused positions and its vertex indices.
  void findNeighbours(const Mesh& p_base);
  // The skin weight rows of the output vertices and the rig over them.
  // True when the owner made one.
  bool buildSkinRig(MeshSubdivisionDescriptor& r_desc, const Mesh& p_final);
  void setSubMeshRanges(MeshSubdivisionDescriptor& r_desc, const Mesh& p_mesh) const;

  std::vector<uint32_t> m_slotMap;     // the slot leading every slot's set (itself when alone)
  std::vector<uint32_t> m_slotVertex;  // output vertex of every slot of the last generation
  uint32_t m_outputVertices = 0;       // vertices numbered by the last generation
  uint32_t m_finalVertices = 0;        // vertices of the mesh it returned
  // Per returned vertex, the numbered vertex it came from when the tangent generator welded
  // the vertices anew; empty when the returned mesh keeps the numbering.
  std::vector<uint32_t> m_finalSource;
};

// Evaluates the samples of a PN surface into an output mesh.
class PNEvaluator {
 public:
  PNEvaluator(const PNTriangleMesh& p_surface, const Mesh* p_base, bool p_interpolate, Mesh& r_out);

  // Position, normal, texture coordinates and colour of evaluation p_index.
  void evaluateVertex(uint32_t p_index);
  // The surface point of a sample; an exact corner copies the source position.
  void evaluatePosition(uint32_t p_triangle, uint32_t p_sample, float* r_position) const;
  void evaluateNormal(uint32_t p_triangle, uint32_t p_sample, float* r_normal) const;
  // The cubic of one component of the ten control points (stride 3) with ten weights.
  static float evaluateBezier(const float* p_points, const float* p_weights);
  // Blends the values of the triangle's three corners (corner 1 by p_w[0], corner 0 by
  // p_w[1], corner 2 by p_w[2]) of a stream with p_components floats per vertex.
  static void interpolateUV(const float* p_stream, const uint32_t* p_corners, const float* p_w, float* r_value);
  static void interpolateAttribute(const float* p_stream, uint32_t p_components, const uint32_t* p_corners,
                                   const float* p_w, float* r_value);

 private:
  const PNTriangleMesh& m_surface;
  const float* m_texcoord0 = nullptr;
  const float* m_texcoord1 = nullptr;
  const float* m_color = nullptr;
  uint32_t m_colorComponents = 0;
  Mesh& m_out;
};

}  // namespace orvo
