// MeshDeform: material displacement of mesh objects on the GPU, without touching their meshes.
//
// For one sub-mesh range of a mesh object, the material's vertex compute pass (pass 9) writes
// displaced vertex records straight into the object's vertex buffer through its deformation
// staging; then three passes of our own run on the whole buffer:
//   fuseUVSeams     vertices split at texture seams take their group head's position again
//                   ("data/shader/scene/meshUVFuse.comp"), so displacement opens no cracks;
//   restoreNormals  the undeformed tangent frames back, once generated normals were switched
//                   off ("data/shader/scene/meshNormalsRestore.comp");
//   computeNormals  normals from the displaced triangles, when the displacement asks for them
//                   ("data/shader/scene/meshNormals.comp"); run by finalizeMeshBuffer, after one
//                   or several sub-mesh updates.
//
// Dispatch grid for n items: (n + 1, 1, 1) groups up to n = 65534, else (n mod 65535 + 1,
// n / 65535 + 1, 1); the shaders walk their items with the stride of the whole grid, whose x
// and y group counts they get as "uDeformGrid".
//
// The staging (scene/meshdeformstaging.h) holds every input buffer, the output and the flags;
// a staging failure, a vertex buffer larger than shaders can address or a failed normal pass
// clears its mEnabled for good. The pass shaders are shared through the resource cache and
// requested again at the next call when a request failed.
//
// Messages: errors for shaders that cannot be loaded, warnings for buffers. Nothing throws.
// Main thread only, like the GPU library.
#pragma once

#include <cstdint>
#include <vector>

namespace orvo {

class MaterialResource;
class MeshSceneObject;
struct SubMeshRange;

namespace MeshDeform {

struct Grid {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t z = 0;
};
Grid dispatchGrid(uint32_t p_workCount);

// What a material vertex pass dispatched; each mesh object keeps its last one.
struct PassRecord {
  Grid grid;
  uint32_t work = 0;
};

// The material's vertex pass over the range, then the seam pass; makes the object's mesh
// dynamic first. True when the passes ran.
bool updateDynamicMaterialMesh(MaterialResource* p_material, MeshSceneObject* p_object, const SubMeshRange& p_range);
// The same for several objects, one range each. False when the material has no displacement
// subroutine or its vertex pass shader cannot be used.
bool renderComputeMeshes(MaterialResource* p_material, const std::vector<MeshSceneObject*>& p_objects,
                         const std::vector<SubMeshRange>& p_ranges);
// Computes normals when a displacement asked for them. Always true.
bool finalizeMeshBuffer(MeshSceneObject* p_object);
// The undeformed vertex data back into the object's vertex buffer; true when uploaded.
bool restorePreviewMaterialMesh(MaterialResource* p_material, MeshSceneObject* p_object);

// The three own passes; true when dispatched.
bool fuseUVSeams(MeshSceneObject* p_object);
bool restoreNormals(MeshSceneObject* p_object);
bool computeNormals(MeshSceneObject* p_object);

}  // namespace MeshDeform

}  // namespace orvo
