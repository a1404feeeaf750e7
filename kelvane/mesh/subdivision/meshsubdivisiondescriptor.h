// The subdivision settings and generated state of one mesh object.
//
// The mesh object stores the settings in its scene-file chunk and shows them in its panel; the
// subdivision code reads them and keeps what it generates here: the full subdivision mesh,
// the adaptive mesh that displays it and the sub-mesh ranges of the result.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/smartreference.h"
#include "mesh/mesh.h"

namespace orvo {

class AdaptiveMesh;
struct PosedSkinRig;
class PNTriangleMesh;
class SubdivisionOwner;

enum SubdivisionMode : uint32_t {
  SUBDIVISION_CATMULL_CLARK = 0,  // "Catmull-Clark"
  SUBDIVISION_REGULAR = 1,        // "Regular": bilinear through the same levels, no smoothing
  SUBDIVISION_PN_TRIANGLES = 2,   // "PN Triangles"
};

enum SubdivisionWireframeMode : uint32_t { SUBDIVISION_WIRE_ISOLINES = 0, SUBDIVISION_WIRE_POLYGONS = 1 };

// One sub-mesh as index ranges: {first triangle index, triangle index count, first wire index,
// wire index count}.
struct SubMeshRange {
  uint32_t indexStart = 0;
  uint32_t indexCount = 0;
  uint32_t lineStart = 0;
  uint32_t lineCount = 0;
};

class MeshSubdivisionDescriptor : public SmartReferenceObject {
 public:
  MeshSubdivisionDescriptor();
  ~MeshSubdivisionDescriptor() override;
  MeshSubdivisionDescriptor(const MeshSubdivisionDescriptor&) = delete;
  MeshSubdivisionDescriptor& operator=(const MeshSubdivisionDescriptor&) = delete;

  // Levels beyond 6 quadruple the faces per step past what a display can use (and soon past
  // 32-bit indices): the level is kept within 1 to 6.
  static constexpr uint32_t kMinLevel = 1;
  static constexpr uint32_t kMaxLevel = 6;
  void setLevel(int64_t p_level);
  // The highest PN tessellation: points inserted per base edge.
  static constexpr uint32_t kMaxPnTessellation = 16;
  // Clamps to 0..kMaxPnTessellation, so the counts derived from it stay bounded.
  void setPnTessellation(uint32_t p_value) { pnTessellation = p_value < kMaxPnTessellation ? p_value : kMaxPnTessellation; }

  // Back to no generated state: level 0 shown, generated data, rig and owner dropped, base
  // mesh, buffers and every range list released. The settings stay.
  void reset();
  // True when the user's settings agree (smoothing compared as a float).
  static bool sameSettings(const MeshSubdivisionDescriptor& p_a, const MeshSubdivisionDescriptor& p_b);

  // Settings.
  bool enabled = false;
  uint32_t wireframeMode = SUBDIVISION_WIRE_ISOLINES;
  uint32_t mode = SUBDIVISION_CATMULL_CLARK;
  uint32_t level = 1;
  uint32_t lastLevel = 0;     // last level applied successfully (Catmull-Clark and Regular)
  uint32_t reduction = 0;     // 0 "None", 1 "Low", 2 "Medium", 3 "High"
  float pnSmoothing = 1.0f;   // 0 to 1
  uint32_t pnTessellation = 0;
  uint32_t lastPnTessellation = 0;
  bool keepHardEdges = false;    // coincident vertices whose normals differ stay apart
  bool cornerHardEdges = false;  // and, with this, become fixed corners

  // Owner and base data. The owner is not counted; no owner means no deformers.
  SubdivisionOwner* owner = nullptr;  // the object's side of subdivision; not owned, null without owner
  SmartReference<Mesh> baseMesh;
  SmartReference<SmartReferenceObject> baseMeshBuffer;  // the GPU buffers of baseMesh
  std::vector<SubMeshRange> baseSubMeshRanges;
  std::vector<PolyGroup> polyGroupRanges;  // polygon groups of the displayed mesh
  std::vector<uint32_t> polyGroupOrigins;  // per group: its start triangle in the base mesh
  uint32_t appliedLevel = 0;               // 0 shows baseMesh
  uint32_t requestedLevel = 1;
  std::vector<SubMeshRange> subMeshRanges;
  std::vector<SubMeshRange> levelSubMeshRanges;
  bool interpolateUVs = true;      // texture coordinates and colours follow the subdivision
  bool sharpenCorners = true;      // border corner vertices stay fixed
  bool separateUVTopology = true;  // interpolateUVs, or the object has a deformer

  // Generated state.
  SmartReference<Mesh> fullSubdivisionMesh;
  std::unique_ptr<PosedSkinRig> skinRig;  // poses the full mesh's vertices (skinned objects)
  std::unique_ptr<AdaptiveMesh> adaptiveMesh;
  std::unique_ptr<PNTriangleMesh> pnTriangleMesh;  // PN mode's surface, reused across levels
  std::vector<uint32_t> polygonMaterials;        // sub-mesh of every input polygon
  std::vector<uint32_t> affectedVertices;        // base vertices whose surfaces need refreshing
  // Per full-mesh vertex its index in the reduced mesh, or 0xFFFFFFFF when that mesh does not
  // use it: the adaptive records' used flags and new indices as the last reduced mesh left
  // them, kept flat for the per-frame posing.
  std::vector<uint32_t> reducedIndexOfVertex;
  // skinRig's used vertices in the reduced mesh's order, so that per-frame posing writes the
  // displayed mesh front to back; made with the reduced mesh of a skinned object.
  std::unique_ptr<PosedSkinRig> displayedRig;
};

}  // namespace orvo
