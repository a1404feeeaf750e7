// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "material/materialmeshbuffer.h"

#include "core/log.h"
#include "core/logconsole.h"
#include "cpr/render.h"
#include "material/materialresource.h"
#include "mesh/mesh.h"
#include "mesh/meshbuffer.h"

namespace orvo {

SmartReference<MeshBuffer> createMeshBuffer(const SmartReference<Mesh>& p_mesh,
                                            const SmartReference<MaterialResource>& p_material) {
  if (!p_mesh || !p_material || !MeshBuffer::canBuffer(*p_mesh)) return SmartReference<MeshBuffer>();
  // Asked only of a mesh that can be buffered: the first pass shader may wait for its compile.
  const cpr::Shader* shader = p_material->firstPassShader();
  if (!shader) {
    if (cpr::Render::isInitialized())
      logWarning("MeshBuffer::create - material has no shader to verify the vertex layouts against");
    else
      logDebug("MeshBuffer::create - no shader without a graphics device");
    return SmartReference<MeshBuffer>();
  }
  return MeshBuffer::create(p_mesh, shader);
}

}  // namespace orvo
