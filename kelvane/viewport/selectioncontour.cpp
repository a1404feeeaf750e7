// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "viewport/selectioncontour.h"

#include "cpr/render.h"
#include "render/scenerendercontext.h"
#include "render/scenerenderoptions.h"
#include "renderer/drawmeshitems.h"
#include "renderer/scenerender.h"
#include "resource/shaderresource.h"
#include "scene/fourcc.h"
#include "scene/sceneobject.h"
#include "scene/submeshsceneobject.h"

namespace orvo {

namespace {

// The material stage that draws flat coverage (the wireframe pass of the materials).
constexpr int32_t kCoverageStage = 4;

// Draws an outline in two passes: the collected sub-meshes go white into the mask, then a
// full-screen triangle reads that mask and draws onto the main output. collectContourItems
// supplies the items as raw pointers into the scene objects, so those objects must outlive the
// draw. States are pushed and popped in matching pairs, and the output and shader are saved and
// put back by hand.
const cpr::DepthStencilState& coverageDepth() {
  static cpr::DepthStencilState s_state = [] {
    cpr::DepthStencilState state;
    cpr::DepthStencilStateDesc desc;
    // The mask shares the main depth: coverage is drawn without it, so hidden parts count too.
    desc.depthTest = 0;
    // Depth writes are off as well, so the coverage pass leaves the shared depth as the scene drew
    // it.
    desc.depthWrite = 0;
    state.create(desc);
    return state;
  }();
  return s_state;
}

}  // namespace

void collectContourItems(SceneObject& r_object, std::vector<SubMeshDrawItem*>& r_items, std::vector<uint64_t>* r_ids) {
  // The type code is what makes the static_cast below valid. A hidden object is only left out
  // itself; its children are still visited and tested on their own.
  if (r_object.getTypeCode() == fourCC("SMHO") && !r_object.isEffectivelyHidden()) {
    Bounds box;
    if (r_object.getBounds(box)) {
      r_items.push_back(&static_cast<SubMeshSceneObject&>(r_object).drawItem);
      // Pushed together with the item, so both lists stay parallel when they start at equal
      // length.
      if (r_ids) r_ids->push_back(r_object.uid);
    }
  }
  // The local list holds references, which keep the children alive during the recursion.
  const std::vector<SmartReference<SceneObject>> children = r_object.getChildren();
  for (const SmartReference<SceneObject>& child : children)
    if (child) collectContourItems(*child, r_items, r_ids);
}

bool drawSelectionContour(SceneRender& r_renderer, const CameraView& p_camera,
                          const std::vector<SubMeshDrawItem*>& p_items, ShaderResource& r_shader,
                          const SelectionContourStyle& p_style) {
  if (p_items.empty()) return false;
  cpr::Output* mask = r_renderer.auxMaskOutput();
  // Both early returns come before the output is changed, so there is nothing to restore.
  if (!mask || !r_shader.waitForShader()) return false;
  cpr::Output* before = cpr::Render::getOutput();
  SceneRenderOptions options;
  // Copies only the camera part; the remaining options keep their defaults.
  static_cast<CameraView&>(options) = p_camera;
  SceneRenderContext context(options);
  const float white[4] = {1, 1, 1, 1};
  std::copy(white, white + 4, context.drawColor);

  cpr::Render::setOutput(mask);
  // Only colour is cleared, because clearing depth would wipe the main buffer's depth too.
  cpr::Render::clear(cpr::Render::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
  cpr::Render::pushDepthStencilState(&coverageDepth());
  if (p_style.raster) cpr::Render::pushRasterState(p_style.raster);
  drawMeshItems(kCoverageStage, p_items, context, nullptr, nullptr, true);
  if (p_style.raster) cpr::Render::popRasterState();
  cpr::Render::popDepthStencilState();

  cpr::Render::setOutput(&r_renderer.frameBacking.mainOutput);
  // The triangle has no vertex buffer; the shader works from the vertex index alone.
  cpr::Render::setVertexLayout(nullptr);
  if (p_style.blend) cpr::Render::pushBlendState(p_style.blend);
  if (p_style.depth) cpr::Render::pushDepthStencilState(p_style.depth);
  if (p_style.raster) cpr::Render::pushRasterState(p_style.raster);
  cpr::Shader* shaderBefore = cpr::Render::getShader();
  cpr::Render::setShader(&r_shader.shader());
  cpr::Render::setTexture("tDepth", &r_renderer.auxMaskColor);
  cpr::Render::setVec2Array("uPixelSize", p_style.pixelSize, 1);
  cpr::Render::setVec4Array("uOutlineColor", p_style.colour, 1);
  cpr::Render::draw(3);
  cpr::Render::setShader(shaderBefore);
  // Popped in the reverse order of the pushes, under the same null tests, so the stacks stay
  // balanced.
  if (p_style.raster) cpr::Render::popRasterState();
  if (p_style.depth) cpr::Render::popDepthStencilState();
  if (p_style.blend) cpr::Render::popBlendState();
  cpr::Render::setOutput(before);
  return true;
}

}  // namespace orvo
