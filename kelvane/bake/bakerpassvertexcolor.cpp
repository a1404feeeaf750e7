/*
 * Draws the high-poly vertex colours through the raycast pass: it names the intersection variant,
 * tells the shader how to read each source mesh and clears the first target.
 */
#include "bake/bakerpassvertexcolor.h"

#include "cpr/render.h"

namespace orvo {

void BakerPassVertexColor::clearOutput() {
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
}

void BakerPassVertexColor::addIntersectionDefines(ShaderDefines& r_defines) {
  r_defines.groups.push_back(ShaderDefineGroup{"bakeVertexColor", {}});
}

void BakerPassVertexColor::setSourceMeshParams(RaycastCallContext& r_call) {
  // A missing instance, record or mesh buffer counts as no colours: uValidValues is then 0.
  const MeshDrawRecord* record = r_call.sourceInstance ? r_call.sourceInstance->drawRecord : nullptr;
  const bool colors = record && record->meshBuffer && record->meshBuffer->colorBuffer().valid();
  cpr::Render::setFloat("uCurve", gammaCurve ? 2.2f : 1.0f);
  cpr::Render::setInt("uValidValues", colors ? 1 : 0);
}

}  // namespace orvo
