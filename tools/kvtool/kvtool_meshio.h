// Mesh files for the kvtool mesh verbs: the blocks of one or more meshes, or an ".obj" fixture.
#pragma once

#include <string>
#include <vector>

#include "core/smartreference.h"
#include "kvtool.h"
#include "mesh/mesh.h"
#include "mesh/meshbufferpacking.h"

namespace kvtool {

// Every mesh of the file; false with r_error when the file cannot be read or a mesh is refused.
bool loadMeshes(const std::string& p_path, std::vector<orvo::SmartReference<orvo::Mesh>>& r_meshes, std::string& r_error);
bool writeMeshes(const std::string& p_path, const std::vector<orvo::SmartReference<orvo::Mesh>>& p_meshes);

// The verbs that rebuild vertices or fill directions (expand, weld, split-mirrored, tangents,
// normals, sanitize, tangent-method, shader-flags); -1 when p_args[0] is none of them.
int runMeshFrameVerb(const Args& p_args);

// The buffers of a mesh buffer as raw little-endian files, and its summary line.
struct MeshBufferFiles {
  std::vector<uint8_t> vertex, index, wireframe, texcoord1, color, cage;
  uint32_t stride = 0;
  uint32_t indexBits = 16;
  orvo::TexCoordParams texCoord0, texCoord1;
};
// Writes "vertex.bin", "index.bin", "wireframe.bin" and, when not empty, "texcoord1.bin",
// "color.bin", "cage.bin" into p_folder and prints
// "stride=S index_bits=16|32 texcoord0=OFF,RANGE texcoord1=OFF,RANGE"; 0, or 1 on failure.
int writeMeshBufferFiles(const std::string& p_verb, const std::string& p_folder, const MeshBufferFiles& p_files);

// The verbs on the GPU device (upload, gather); -1 when p_args[0] is none of them.
int runMeshGpuVerb(const Args& p_args);

// The verbs of material displacement and the mesh draw routines (displace, sort-items, draw);
// -1 when p_args[0] is none of them.
int runMeshDeformVerb(const Args& p_args);

// packword and texcoord-packed; -1 when p_args[0] is neither.
int runMeshPackWordVerb(const Args& p_args);
// anim staging-defaults: a new deformation staging's state.
int runStagingDefaults(const Args& p_args);

}  // namespace kvtool
