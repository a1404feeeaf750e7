// The cage estimate pass's drawing: the destination's own meshes as the trace scene, the
// outward trace bias and the shading group that turns self-hit distances into offsets.
#include <algorithm>
#include <cmath>

#include "bake/bakerpassraycast.h"
#include "core/log.h"
#include "cpr/render.h"
#include "scene/meshsceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

// Prepares the cage estimate, which traces against the destination's own meshes instead of the
// source meshes. Its targets start as white with zero alpha. beginBake derives the trace bias from
// the bounds of the bake, buildIntersectionScene gathers the group's destination meshes, and
// setIntersectionParams hands the group's offset range to the shader.
void BakerPassCageEstimate::clearOutput() {
  cpr::Render::clear(cpr::Render::CLEAR_COLOR_ALL, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0);
}

void BakerPassCageEstimate::beginBake(BakeContext& r_context) {
  BakerPassRaycast::beginBake(r_context);
  float extent = 0.0f;
  // Takes the longest side of the bounds: sides of 2, 5 and 3 give 5 and a bias of 0.000005.
  // Starting from 0 keeps inverted bounds from producing a negative bias, and an infinite side
  // ends in a bias of 0.
  for (int a = 0; a < 3; ++a) extent = std::max(extent, r_context.boundsMax[a] - r_context.boundsMin[a]);
  traceBias = std::isfinite(extent) ? 0.000001f * extent : 0.0f;
}

bool BakerPassCageEstimate::buildIntersectionScene(RaycastCallContext& r_call) {
  std::vector<TraceableMesh*> meshes;
  for (const SmartReference<SubMeshSceneObject>& subMesh : r_call.group->destinationSubMeshes) {
    if (!subMesh || !subMesh->getParent()) continue;
    MeshSceneObject* mesh = subMesh->getParentMesh();
    if (!mesh) {
      logWarning("SubMesh has somehow become the child of something other than a MeshObject");
      continue;
    }
    TraceableMesh* traceable = static_cast<TraceableMesh*>(mesh);
    // Several sub-meshes can share one parent, and the search keeps that mesh from entering the
    // trace scene twice.
    if (std::find(meshes.begin(), meshes.end(), traceable) == meshes.end()) meshes.push_back(traceable);
  }
  if (!r_call.traceScene || !r_call.traceScene->prepareBakeScene(meshes, r_call.context->useTransforms)) {
    if (r_call.traceScene) r_call.traceScene->invalidate();
    return false;
  }
  return true;
}

void BakerPassCageEstimate::addIntersectionDefines(ShaderDefines& r_defines) {
  r_defines.groups.push_back(ShaderDefineGroup{"bakeCageEstimate", {}});
}

void BakerPassCageEstimate::setIntersectionParams(RaycastCallContext& r_call) {
  const float range[2] = {r_call.group->minOffset, r_call.group->maxOffset};
  cpr::Render::setVec2Array("uOffsetRange", range, 1);
}

}  // namespace orvo
