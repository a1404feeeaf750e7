// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
// Mesh buffers made for a material: the mesh library builds a mesh's GPU buffers against one
// shader's vertex inputs; the material supplies its first pass shader as that shader.
//
// Main thread only, like the GPU library.
#pragma once

#include "core/smartreference.h"

namespace orvo {

class MaterialResource;
class Mesh;
class MeshBuffer;

// A new mesh buffer for the mesh, its layouts made for the material's first pass shader; empty
// on any failure (a missing mesh or material, a mesh without vertices or too large for GPU
// buffers, a material without a shader, a buffer or layout the device refused), with a warning
// in the log.
SmartReference<MeshBuffer> createMeshBuffer(const SmartReference<Mesh>& p_mesh,
                                            const SmartReference<MaterialResource>& p_material);

}  // namespace orvo
