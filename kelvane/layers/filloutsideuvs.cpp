// SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
#include "layers/filloutsideuvs.h"

#include "cpr/render.h"
#include "layers/layerproject.h"
#include "layers/linkedgbuffer.h"
#include "resource/shaderresource.h"

namespace orvo {

// The checks come before the first change of render state here, so a false return leaves the bound
// output and shader alone. The six vertices have no vertex layout: the vertex shader must make the
// two triangles itself.
bool drawOutsideUVs(cpr::Output& r_output, const LayerProject& p_project, uint32_t p_width,
                    uint32_t p_height, const float p_rgba[4]) {
  LinkedGBuffer* gbuffer = p_project.gbufferOfSize(p_width, p_height);
  if (!gbuffer || !gbuffer->isValid()) return false;
  SmartReference<ShaderResource> shader =
      getShaderResource("data/shader/paint/quad.vert", "data/shader/paint/layer/uvmask.frag");
  if (!shader || !shader->waitForShader() || !shader->shader().valid(false)) return false;
  cpr::Output* previous = cpr::Render::getOutput();
  // Asked before bind, since the draw needs the G-buffer on the GPU. One that was evicted goes
  // back to the CPU afterwards, so a fill does not leave it holding GPU memory.
  const bool evicted = gbuffer->isEvicted();
  cpr::Render::setOutput(&r_output);
  cpr::Render::setShader(&shader->shader());
  gbuffer->bind();
  cpr::Render::setVec4Array("uMaskColor", p_rgba, 1);
  cpr::Render::setBlendState(nullptr);
  cpr::Render::setVertexLayout(nullptr);
  cpr::Render::setPrimitive(cpr::PRIMITIVE_TRIANGLES);
  cpr::Render::draw(6);
  cpr::Render::setShader(nullptr);
  cpr::Render::setOutput(previous);
  if (evicted) gbuffer->moveToCPU();
  return true;
}

bool fillOutsideUVs(BufferPool::Buffer& r_buffer, LayerProject* p_project, const float p_rgba[4]) {
  if (!p_project || !r_buffer.hasGpuTexture() || !r_buffer.colorOutput.valid()) return false;
  return drawOutsideUVs(r_buffer.colorOutput, *p_project, uint32_t(r_buffer.width()), uint32_t(r_buffer.height()),
                        p_rgba);
}

}  // namespace orvo
