// Mesh files for the kvtool mesh verbs: the blocks of one or more meshes, or an ".obj" fixture.
#pragma once

#include <string>
#include <vector>

#include "core/smartreference.h"
#include "kvtool.h"
#include "mesh/mesh.h"

namespace kvtool {

// Every mesh of the file; false with r_error when the file cannot be read or a mesh is refused.
bool loadMeshes(const std::string& p_path, std::vector<orvo::SmartReference<orvo::Mesh>>& r_meshes, std::string& r_error);
bool writeMeshes(const std::string& p_path, const std::vector<orvo::SmartReference<orvo::Mesh>>& p_meshes);

// The verbs that rebuild vertices or fill directions (expand, weld, split-mirrored, tangents,
// normals, sanitize, tangent-method, shader-flags); -1 when p_args[0] is none of them.
int runMeshFrameVerb(const Args& p_args);

}  // namespace kvtool
